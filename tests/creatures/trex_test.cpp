// The TRex family: its data in the image, the start-up, the frame, the
// attack choice, the gate charges and gates, the wander points, the snatch and
// the seizing charge through the object pass, and the attack hits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/trex.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "support/guest_machine.h"
#include "support/trex_room.h"
#include "world/animation.h"
#include "world/game_task.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace creature_test {
namespace {

// Reads tables and shapes straight from the image and makes no creature, so a failure here means
// that the data or an address is wrong and not the behaviour. The routine order and the empty gate
// quads checked here are what the tests further down build on.
class TRexImage : public GuestTest {};

// Base for the tests that put a TRex in a room and call its routines one at a time or through
// TRex_Handler. They set the fields a routine reads, mostly the state word, the steering point and
// the player's place, and then check what it wrote.
class TRexTest : public TRexRoomTest {
   protected:
    TRexWork& W(GuestAddr t) { return TRexAt(t); }
    // Puts the steering point straight ahead at distance d (the angle a is
    // made by turning the TRex), the tracked distance d.
    void Steer(GuestAddr t, i32 a, u32 d) {
        ObjectRecord& o = ObjAt(t);
        // The target lies on +z, so the angle comes from the TRex's own turn: a = 31 gives yaw
        // -31, kept in 0 to 4095 as 4065, and the target is then 31 to the side. A full turn is
        // 4096.
        o.yaw = static_cast<i16>(-a & 4095);
        o.zone_target[0] = o.x;
        o.zone_target[1] = o.y;
        o.zone_target[2] = static_cast<i16>(o.z + 4000);
        // The distance is set by itself and need not agree with the point, which stays 4000 away;
        // the attack choice is tested against this number.
        o.zone_distance = d;
    }
    // A set flag means that the gate is broken. Gate i is flag 16 + i of the group.
    bool Gate(u32 i) { return Flag_Check(kFlagGroupRoom7, kFlagTRexGateFirst + i) != 0; }
};

// ---- Image ------------------------------------------------------------------

TEST_F(TRexImage, TheTablesFollowEachOtherAndDecodeToTheirNames) {
    // Seven tables in one run: 4 main entries, one step, 12 think, 12 act, 4 hit, 4 die and 12
    // attack-hit routines, 49 in all. The action number is the index in think, act and attack-hit
    // alike, so action 8 means the bite in all three, and moving one entry would pair an action
    // with the wrong routine.
    const std::vector<u32> want = {
        rid::TRex_Init,        rid::TRex_Normal,      rid::TRex_Hit,       rid::TRex_Die,       rid::Generic_Step,
        rid::TRex_ThinkStand,  rid::TRex_ThinkWalk,   rid::TRex_ThinkRoar, rid::TRex_ThinkLook, rid::TRex_ThinkSnatch,
        rid::Nothing,          rid::Nothing,          rid::Nothing,        rid::TRex_ThinkBite, rid::TRex_ThinkWalkBite,
        rid::TRex_ThinkCharge, rid::Nothing,          rid::TRex_Stand,     rid::TRex_Walk,      rid::TRex_Roar,
        rid::TRex_Look,        rid::TRex_Snatch,      rid::TRex_Recoil,    rid::TRex_Burst,     rid::TRex_Stagger,
        rid::TRex_Bite,        rid::TRex_WalkBite,    rid::TRex_Charge,    rid::TRex_Lunge,     rid::TRex_Damage,
        rid::TRex_Flinch,      rid::TRex_FlinchHard,  rid::TRex_Reel,      rid::Nothing,        rid::TRex_Down,
        rid::TRex_Dead,        rid::TRex_Dead,        rid::Nothing,        rid::Nothing,        rid::Nothing,
        rid::Nothing,          rid::Nothing,          rid::Nothing,        rid::Nothing,        rid::Nothing,
        rid::TRex_BiteHit,     rid::TRex_WalkBiteHit, rid::TRex_ChargeHit, rid::TRex_LungeHit};
    // An assertion that stops the test, because with a different length the loop would read past
    // the tables or miss their end. An entry is 4 bytes.
    ASSERT_EQ(want.size(), (kTRexImageEnd - kTRexMain) / 4);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kTRexMain + 4 * i), want[i]) << "entry " << i;
    // The descriptor's tables are these, one after the other.
    EXPECT_EQ(Creature_Family(kFamTRex).tables[kTabMain], kTRexMain);
    EXPECT_TRUE(TablesChained(Creature_Family(kFamTRex), kTRexImageEnd));
    // Entry 6 of the act table and entry 10 of the attack-hit table are the actions in state words
    // 0x0601 and 0x0A01.
    EXPECT_STREQ(Routine_Name(g_u32(kTRexAct + 4 * 6)), "TRex_Burst");
    EXPECT_STREQ(Routine_Name(g_u32(kTRexAttackHitTab + 4 * 10)), "TRex_ChargeHit");
    // The held player's two routines are routines of the table.
    EXPECT_NE(Routine_Find(rid::TRex_PlSnatched), nullptr);
    EXPECT_NE(Routine_Find(rid::TRex_PlBitten), nullptr);
    EXPECT_EQ(rid::TRex_Handler, 0x4C402Cu);
}

TEST_F(TRexImage, ShapesGatePointsAndQuads) {
    const i16 points[3][3] = {{8506, 0, -5919}, {-2168, 0, 1370}, {-3068, 0, 4070}};
    for (u32 k = 0; k < 3; ++k) {
        // A point takes 8 bytes: x, y and z as 16-bit numbers, then a word that must be 0.
        for (u32 c = 0; c < 3; ++c) EXPECT_EQ(g_i16(kTRexGatePoints + 8 * k + 2 * c), points[k][c]);
        EXPECT_EQ(g_i16(kTRexGatePoints + 8 * k + 6), 0);
    }
    // Modes 0 and 2 take the species' lists: {x, y, z, radius, half-height, part}.
    struct Row {
        i16 x, y, z, radius, half_height;
        u8 part;
    };
    const Row cylinders[4] = {{0, 0, 200, 1000, 1100, 2},
                              {0, 0, 400, 600, 900, 3},
                              {0, 1200, 0, 1400, 2200, 0},
                              {0, 0, -800, 800, 1000, 16}};
    const Row spheres[4] = {{0, 0, 600, 1300, 1300, 2},
                            {0, 0, 900, 1000, 1100, 3},
                            {0, 1200, 0, 1500, 2400, 0},
                            {0, 0, -800, 900, 1200, 16}};
    const Row body = {0, 1200, 0, 1400, 2200, 0};
    auto expect = [](GuestAddr at, const Row* rows, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << std::hex << at << " entry " << i);
            // Entries are 12 bytes apart. A list carries no count: the more byte is 1 on an entry
            // that has a follower and 0 on the last, so a wrong byte would cut the list short or
            // run on into the next one.
            const HitSphere& s = g_ref<HitSphere>(at + 12 * i);
            EXPECT_EQ(s.offset[0], rows[i].x);
            EXPECT_EQ(s.offset[1], rows[i].y);
            EXPECT_EQ(s.offset[2], rows[i].z);
            EXPECT_EQ(s.radius, rows[i].radius);
            EXPECT_EQ(s.half_height, rows[i].half_height);
            EXPECT_EQ(s.part, rows[i].part);
            EXPECT_EQ(s.more, i + 1 < n ? 1 : 0);
        }
    };
    expect(kTRexCylinders, cylinders, 4);
    expect(kTRexSpheres, spheres, 4);
    expect(kTRexBody, &body, 1);
    // Mode 1's: parts 2, 3, 0, 16 with its own radii (half-height the radius,
    // offsets 0), one cylinder on part 0 of radius 0, and a zero body.
    const i16 radii1[4] = {900, 675, 1050, 600};
    const u8 parts[4] = {2, 3, 0, 16};
    for (u32 i = 0; i < 4; ++i) {
        const HitSphere& s = g_ref<HitSphere>(kTRexSpheres1 + 12 * i);
        EXPECT_EQ(s.offset[0] | s.offset[1] | s.offset[2], 0);
        EXPECT_EQ(s.radius, radii1[i]);
        EXPECT_EQ(s.half_height, radii1[i]);
        EXPECT_EQ(s.part, parts[i]);
        EXPECT_EQ(s.more, i < 3 ? 1 : 0);
    }
    // Read as bytes of the same 12-byte entry: the part at 0xA, the follower mark at 0xB and the
    // radius at 6. With the mark at 0 the list ends after this single entry.
    EXPECT_EQ(g_u8(kTRexCylinders1 + 0xA), 0);
    EXPECT_EQ(g_u8(kTRexCylinders1 + 0xB), 0);
    EXPECT_EQ(g_i16(kTRexCylinders1 + 6), 0);
    for (GuestAddr a = kTRexBody + 12; a < kTRexSpheres; a += 4) EXPECT_EQ(g_u32(a), 0u);
    // Gate quads of 16 bytes from index 16 on are zero in the image. The test of the gates patches
    // number 17 and counts on its neighbours holding no point.
    for (GuestAddr a = kTRexGateQuads + 16 * 16; a < kTRexGatePoints; a += 4) EXPECT_EQ(g_u32(a), 0u);
}

// ---- Start-up ---------------------------------------------------------------

TEST_F(TRexTest, InitByStageRoomGameTypeAndDifficulty) {
    // The mode comes from the place and the game type: stage 9, room 3 gives mode 1 for game type
    // 0 alone, and game types 1 and 2 give mode 2 there or elsewhere. The health follows the
    // difficulty and not the mode: 5000, 10000 and 20000 for 0, 1 and 2.
    struct Row {
        u8 stage, room, game_type, difficulty;
        i32 mode;
        i16 hp;
        GuestAddr cyl, spheres;
        u16 shadow_x, shadow_z;
        u8 look_part;
    } rows[] = {
        {0, 0, 0, 1, 0, 10000, kTRexCylinders, kTRexSpheres, 20000, 30000, 7},
        {9, 3, 0, 1, 1, 10000, kTRexCylinders1, kTRexSpheres1, 14000, 20000, 7},
        {9, 2, 0, 2, 0, 20000, kTRexCylinders, kTRexSpheres, 20000, 30000, 7},
        {8, 3, 0, 0, 0, 5000, kTRexCylinders, kTRexSpheres, 20000, 30000, 7},
        // The extra modes win over the set piece's room, and the head looks at part 0.
        {9, 3, 1, 1, 2, 10000, kTRexCylinders, kTRexSpheres, 20000, 30000, 0},
        {0, 0, 2, 0, 2, 5000, kTRexCylinders, kTRexSpheres, 20000, 30000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.stage) + "/" + std::to_string(r.room) + " type " + std::to_string(r.game_type) +
                     " difficulty " + std::to_string(r.difficulty));
        const GuestAddr t = MakeCreature(3, 100, 0, 200, 0, 0);
        GameState& gs = Gs();
        gs.progress.stage = r.stage;
        gs.progress.room = r.room;
        gs.game_type = r.game_type;
        gs.progress.difficulty = r.difficulty;
        // The flag, the shared creature bits and the knock-down count get values that differ from
        // the expected ones first. Without this the checks would pass even if the start-up left
        // them alone.
        Flag_Set(kFlagDamageTwice, 0);
        CreatureBits_Put(0xFFFFFFFF);
        ObjAt(t).state_word = 0;
        W(t).knock_downs = 3;
        InitTRex(t);
        const ObjectRecord& o = ObjAt(t);
        EXPECT_EQ(W(t).mode_word, r.mode);
        EXPECT_EQ(o.health, r.hp);
        EXPECT_EQ(o.max_health, r.hp);
        EXPECT_EQ(o.cylinders_b, r.cyl);
        EXPECT_EQ(o.hit_spheres, r.spheres);
        EXPECT_EQ(o.cylinders_a, r.mode == 1 ? kTRexBody1 : kTRexBody);
        EXPECT_EQ(o.shadow_size_x, r.shadow_x);
        EXPECT_EQ(o.shadow_size_z, r.shadow_z);
        EXPECT_EQ(o.look_part, r.look_part);
        EXPECT_EQ(o.state_word, 0x0001u);
        EXPECT_EQ(o.flags, 0x0Bu);
        EXPECT_EQ(o.draw_flags, 3);
        EXPECT_NE(o.fight_flags & 0x20, 0u);
        EXPECT_EQ(o.head_part, 3);
        EXPECT_EQ(o.yaw_limit, 768);
        EXPECT_EQ(o.anim_set, kTRexAnims);
        EXPECT_NE(W(t).view.own_bits & kTRexLooks, 0u);
        EXPECT_EQ(W(t).knock_downs, 0);
        EXPECT_EQ(Flag_Check(kFlagDamageTwice), 1u);
        EXPECT_EQ(CreatureBits(), 0u);
        Obj_Free(t);
    }
}

// ---- The frame --------------------------------------------------------------

TEST_F(TRexTest, ModeZeroNeverFallsBelowHalfAndMarksNinetyPercent) {
    // The floor is half of 10000, so 4999 is lifted to 5000 and 5000 stays. The hurt flag is set
    // below 9000 and not at it, hence the pair 8999 and 9000.
    struct Row {
        i16 hp;
        i16 after;
        u32 hurt;
    } rows[] = {{4999, 5000, 1}, {5000, 5000, 1}, {8999, 8999, 1}, {9000, 9000, 0}, {10000, 10000, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hp);
        // Cleared per row, or the flag set by a row with low health would still be there for the
        // two rows that expect it clear.
        Flag_Set(kFlagTRexHurt, 0);
        const GuestAddr t = MakeTRex(3, 0, 3000, 0);
        ObjAt(t).health = r.hp;
        ObjAt(t).step = 5;  // no act routine runs
        TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).health, r.after);
        EXPECT_EQ(Flag_Check(kFlagTRexHurt), r.hurt);
    }
    // The other modes have no floor.
    const GuestAddr t = MakeTRex(3, 0, 3000, 2);
    ObjAt(t).health = 100;
    ObjAt(t).step = 5;
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).health, 100);
}

TEST_F(TRexTest, FootAnchoringByActionAndFrameFlag) {
    for (u32 flag = 0; flag < 2; ++flag) {
        for (u32 action = 0; action < 12; ++action) {
            SCOPED_TRACE("action " + std::to_string(action) + " flag " + std::to_string(flag));
            const GuestAddr t = MakeTRex(3, 0, 3000, 0);
            SetFrameFlag(0, flag);
            Anim_Start(t, 0, 0, 1, 0);
            // Step 5 keeps the act routines out of the way, so the foot mode read afterwards is
            // the one the frame chose from the action number and the frame flag.
            ObjAt(t).state_word = 0x00050001 | action << 8;
            TRex_Handler(t);
            // Actions 0 to 3 and 9 (stand, walk, roar, look and walk-bite) leave the feet free
            // whatever the flag says. The others anchor them, with 1 or 17 by the frame flag.
            const u8 want = (action <= 3 || action == 9) ? 0 : (flag ? 1 : 17);
            EXPECT_EQ(ObjAt(t).foot_mode, want);
        }
    }
}

TEST_F(TRexTest, CountDownsAndTheWanderRest) {
    const GuestAddr t = MakeTRex(3, 0, 3000, 0);
    TRexWork& w = W(t);
    ObjAt(t).step = 5;
    w.flinch_tally = 5;
    // A counter already at 0 has to stay there and not go on to -1.
    w.stagger_tally = 0;
    w.snatch_pause = 5;
    w.look_time = 1;
    // The rest starts when the wander time comes down to 1, one frame before it runs out. So the
    // first frame shows 1 and 60, and the second 0 and 59.
    w.wander_time = 2;
    w.wander_rest = 0;
    w.gate_pause = 5;
    w.attack_pause = 3;
    w.stagger_hold = 7;  // the stagger counts it, not the frame
    TRex_Handler(t);
    EXPECT_EQ(w.flinch_tally, 4);
    EXPECT_EQ(w.stagger_tally, 0);
    EXPECT_EQ(w.snatch_pause, 4);
    EXPECT_EQ(w.look_time, 0);
    EXPECT_EQ(w.wander_time, 1);
    EXPECT_EQ(w.wander_rest, 60);  // the wander time reached 1
    EXPECT_EQ(w.gate_pause, 4);
    EXPECT_EQ(w.attack_pause, 2);
    EXPECT_EQ(w.stagger_hold, 7);
    TRex_Handler(t);
    EXPECT_EQ(w.wander_time, 0);
    EXPECT_EQ(w.wander_rest, 59);
}

TEST_F(TRexTest, TheAttackPauseIsHeldWhileThePlayerIsHitOrHeld) {
    // From 5 the pause either counts down to 4 or is set back to 30, or to 60 on difficulty 0. It
    // is set back while the player is in state 2 or 5 or has hit mark 1. Mark 2, and a player in
    // state 3, do not hold it, as the last row shows.
    struct Row {
        u32 player_state;
        i16 marks;
        u8 difficulty;
        i32 want;
    } rows[] = {{0x0001, 0, 1, 4},  {0x0102, 0, 1, 30}, {0x0205, 0, 1, 30},
                {0x0001, 1, 1, 30}, {0x0102, 0, 0, 60}, {0x0003, 2, 2, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.player_state);
        const GuestAddr t = MakeTRex(3, 0, 3000, 0);
        W(t).attack_pause = 5;
        Gs().progress.difficulty = r.difficulty;
        ObjAt(player()).state_word = r.player_state;
        ObjAt(player()).hit_marks = r.marks;
        // Called directly and not through the frame, so the result is exactly one step of the
        // counter.
        EXPECT_EQ(TRex_Timer(t), 0u);
        EXPECT_EQ(W(t).attack_pause, r.want);
    }
}

TEST_F(TRexTest, PassesThroughOthersUnlessTheCharacterPushes) {
    for (u32 c = 0; c <= 12; ++c) {
        SCOPED_TRACE(c);
        Gs().progress.character = static_cast<u8>(c);
        const GuestAddr t = MakeTRex(3, 0, 3000, 0);
        ObjAt(t).step = 5;
        // The bit is cleared first, so the frame has to set it again for the characters that do
        // not push; for 3, 8, 9 and 10 it must be clear afterwards.
        ObjAt(t).flags &= ~kObjNoObjTest;
        TRex_Handler(t);
        const bool pushes = c == 3 || c == 8 || c == 9 || c == 10;
        EXPECT_EQ((ObjAt(t).flags & kObjNoObjTest) == 0, pushes);
        EXPECT_EQ(W(t).character_flag, c != 0 ? 1 : 0);
    }
}

TEST_F(TRexTest, TheWanderPointIsTrackedAndTheTokenIsKept) {
    const GuestAddr t = MakeTRex(3, 0, 3000, 0);
    ObjAt(t).step = 5;
    // While this time runs, the steering point is the wander point and not the player, which is
    // why the target below is (7000, -2000).
    W(t).wander_time = 50;
    W(t).wander[0] = 7000;
    W(t).wander[1] = 0;
    W(t).wander[2] = -2000;
    // The player's exertion past 128 frees no token of this family.
    Enemy_BiteOn(t);
    g_set_u16(player() + 0x1FA, 200);
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).zone_target[0], 7000);
    EXPECT_EQ(ObjAt(t).zone_target[2], -2000);
    EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
    // The frame ends by recording its state word. The damage reads this copy on the next hit,
    // which is why the damage tests write prev_state by hand.
    EXPECT_EQ(TRexAt(t).prev_state, ObjAt(t).state_word);
}

// ---- The attack choice ------------------------------------------------------

TEST_F(TRexTest, DecideByLevelDistanceAngleAndDraws) {
    // The reasons for which the first step, the attack choice proper, is skipped. Later rules
    // still run, so a lying player gives a recoil and a near target on another level a roar.
    enum Block { kNone, kZonePath, kToken, kPause, kWander };
    struct Row {
        const char* what;
        i32 mode;
        bool same;
        u32 d;
        i32 a;
        u32 f;
        bool lying;
        Block block;
        i16 snatch_pause;
        // The first draws must pass this (nullptr: any).
        bool (*draws)(const std::vector<u32>&);
        u32 ret;
        u32 state;  // 0: unchanged
        u32 used;   // draws taken
    };
    // Conditions on the random draws. A snatch from another level needs a first draw of 3 or less.
    // On the player's level a charge needs 15 or less, and when it fails a second draw under 32
    // can still give a snatch.
    auto lo3 = [](const std::vector<u32>& v) { return v[0] <= 3; };
    auto hi3 = [](const std::vector<u32>& v) { return v[0] > 3; };
    auto lo15 = [](const std::vector<u32>& v) { return v[0] <= 15; };
    auto hi15lo31 = [](const std::vector<u32>& v) { return v[0] > 15 && v[1] < 32; };
    auto hi15 = [](const std::vector<u32>& v) { return v[0] > 15 && v[1] > 31; };
    auto lo31 = [](const std::vector<u32>& v) { return v[0] < 32; };
    auto mid = [](const std::vector<u32>& v) { return v[0] >= 2 && v[0] < 32; };
    auto hi31 = [](const std::vector<u32>& v) { return v[0] > 31; };
    // The first draw asks for a random bite variant and the second picks it by its remainder by 3.
    // Here that is 2, so the state word is 0x02000801.
    auto lo31v2 = [](const std::vector<u32>& v) { return v[0] <= 31 && v[1] % 3 == 2; };
    // Pairs of rows sit on both sides of a limit: 4999 and 5000 for the lunge, 3500 and 3501 for
    // the charge, 11999 and 12000 for the snatch, 511 and 512 for the bite's angle. Without the
    // random choice the bite's variant follows the angle: below 32 gives 1, exactly 32 gives 2 and
    // above it 0. The lunge and the charge take the frame flag as their variant.
    const Row rows[] = {
        // Another level.
        {"lunge at 4999, 127", 0, false, 4999, 127, 1, false, kNone, 0, nullptr, 1, 0x01000B01, 0},
        {"no lunge at 128", 0, false, 4999, 128, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"no lunge, player lying: recoil", 0, false, 4999, 128, 0, true, kNone, 0, nullptr, 1, 0x0501, 0},
        {"5000 falls through", 0, false, 5000, 0, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"5000 falls through, lying", 0, false, 5000, 0, 0, true, kNone, 0, nullptr, 1, 0x0501, 0},
        {"snatch at 5001", 0, false, 5001, 255, 0, false, kNone, 0, +lo3, 1, 0x0401, 1},
        {"no snatch on the draw", 0, false, 11999, 0, 0, false, kNone, 0, +hi3, 0, 0, 1},
        {"no snatch while paused", 0, false, 8000, 0, 0, false, kNone, 5, +lo3, 0, 0, 1},
        {"no snatch at 256", 0, false, 8000, 256, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"no snatch with the frame flag", 0, false, 8000, 0, 1, false, kNone, 0, nullptr, 0, 0, 0},
        {"nothing at 12000", 0, false, 12000, 0, 0, false, kNone, 0, nullptr, 0, 0, 0},
        // The player's level.
        {"charge at 3501", 0, true, 3501, 255, 1, false, kNone, 0, +lo15, 1, 0x01000A01, 1},
        {"charge at 5499", 0, true, 5499, -255, 0, false, kNone, 0, +lo15, 1, 0x0A01, 1},
        {"no charge at 3500: a bite", 0, true, 3500, 0, 0, false, kNone, 0, +hi31, 1, 0x01000801, 1},
        {"no charge, snatch at 5499", 0, true, 5499, 0, 0, false, kNone, 0, +hi15lo31, 1, 0x0401, 2},
        {"no charge, no snatch", 0, true, 5499, 0, 0, false, kNone, 0, +hi15, 0, 0, 2},
        {"snatch at 11999", 0, true, 11999, 0, 0, false, kNone, 0, +lo31, 1, 0x0401, 1},
        {"mode 1 takes 2 in 256", 1, true, 11999, 0, 0, false, kNone, 0, +mid, 0, 0, 1},
        {"no snatch at 256, same level", 0, true, 8000, 256, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"nothing at 12000, same level", 0, true, 12000, 0, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"bite at 2001, 511: variant 0", 0, true, 2001, 511, 0, false, kNone, 0, +hi31, 1, 0x0801, 1},
        {"bite, a 31: variant 1", 0, true, 3000, 31, 0, false, kNone, 0, +hi31, 1, 0x01000801, 1},
        {"bite, a 32: variant 2", 0, true, 3000, 32, 0, false, kNone, 0, +hi31, 1, 0x02000801, 1},
        {"bite, a 33: variant 0", 0, true, 3000, 33, 0, false, kNone, 0, +hi31, 1, 0x0801, 1},
        {"bite, a -300: variant 1", 0, true, 3000, -300, 0, false, kNone, 0, +hi31, 1, 0x01000801, 1},
        {"bite, random variant", 0, true, 3000, 33, 0, false, kNone, 0, +lo31v2, 1, 0x02000801, 2},
        {"no bite at 512", 0, true, 3000, 512, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"nothing at 2000", 0, true, 2000, 0, 0, false, kNone, 0, nullptr, 0, 0, 0},
        {"nothing at 2000, lying", 0, true, 2000, 0, 0, true, kNone, 0, nullptr, 1, 0x0501, 0},
        // Step 1 skipped.
        {"zone path, same level", 0, true, 3000, 0, 0, false, kZonePath, 0, nullptr, 0, 0, 0},
        {"zone path, other level: nothing waits", 0, false, 3000, 0, 0, false, kZonePath, 0, nullptr, 0, 0, 0},
        {"token, other level: roar", 0, false, 4999, 0, 0, false, kToken, 0, nullptr, 1, 0x0201, 0},
        {"token, other level, 5000: nothing", 0, false, 5000, 0, 0, false, kToken, 0, nullptr, 0, 0, 0},
        {"pause, same level", 0, true, 3000, 0, 0, false, kPause, 0, nullptr, 0, 0, 0},
        {"pause, lying", 0, true, 3000, 0, 0, true, kPause, 0, nullptr, 1, 0x0501, 0},
        {"wander, other level: roar", 0, false, 1000, 0, 0, false, kWander, 0, nullptr, 1, 0x0201, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const GuestAddr t = MakeTRex(3, 0, -3000, r.mode);
        SetFrameFlag(0, r.f);
        Anim_Start(t, 0, 0, 1, 0);
        Steer(t, r.a, r.d);
        CreatureBits_Put(r.block == kToken ? kCreatureToken : 0);
        ObjAt(t).zone_heading = r.block == kZonePath ? 1 : 0;
        W(t).attack_pause = r.block == kPause ? 9 : 0;
        W(t).wander_time = r.block == kWander ? 9 : 0;
        W(t).snatch_pause = r.snatch_pause;
        // Set beforehand so that a charge, which has to clear it, can be seen doing so.
        W(t).view.own_bits |= kTRexAtGate;
        // The choice splits on whether the two floor layers are equal, so one layer more is enough
        // to stand for another level.
        ObjAt(player()).floor_layer = static_cast<i16>(r.same ? ObjAt(t).floor_layer : ObjAt(t).floor_layer + 1);
        ObjAt(player()).hit_marks = r.lying ? 2 : 0;
        // Picks a random state whose coming draws pass the row's condition. Two draws are looked
        // at because some conditions read the second one.
        if (r.draws != nullptr) SeedWhere(2, r.draws);
        // Read after the seed is chosen, so the count of used draws covers TRex_Decide alone. A
        // draw too many or too few would shift the random choices that come after it.
        const u16 seed = g_u16(kRand8State);
        const u32 before = ObjAt(t).state_word;
        EXPECT_EQ(TRex_Decide(t), r.ret);
        // A row with state 0 expects the word to be as it was, not to be zero.
        EXPECT_EQ(ObjAt(t).state_word, r.state != 0 ? r.state : before);
        EXPECT_EQ(DrawsSince(seed), r.used);
        // An attack takes the token; a roar, a recoil or nothing takes none.
        const u32 action = ObjAt(t).action;
        // Result 1 also covers the roar (2) and the recoil (5), which change the action but are
        // not attacks and so must not take the token.
        const bool attack = r.ret == 1 && action != 2 && action != 5;
        // In the token rows the bit was set before the call, so it says nothing about the choice.
        if (r.block != kToken) {
            EXPECT_EQ((CreatureBits() & kCreatureToken) != 0, attack);
        }
        if ((r.state & 0xFFFF) == 0x0A01) {
            EXPECT_EQ(W(t).view.own_bits & kTRexAtGate, 0u);
        }
        Obj_Free(t);
    }
}

TEST_F(TRexTest, AThinkRoutineStopsAtTheFirstChoice) {
    // A snatch chosen at 8000 stays a snatch: the distance rule (walk past
    // 6500) does not overwrite it.
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    SetFrameFlag(0, 0);
    Anim_Start(t, 0, 0, 1, 0);
    // Step 1 is past the start of the action, where the think routine makes its choice.
    ObjAt(t).step = 1;
    Steer(t, 0, 8000);
    // One layer apart puts the TRex under the rules for another level, where 8000 lies in the
    // snatch range and a first draw of 3 or less takes it.
    ObjAt(player()).floor_layer = static_cast<i16>(ObjAt(t).floor_layer + 1);
    Gs().progress.character = 0;
    ObjAt(player()).x = 0;
    // Every gate broken: no gate point is considered.
    for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, 1);
    SeedWhere(1, [](const std::vector<u32>& v) { return v[0] <= 3; });
    TRex_ThinkStand(t);
    EXPECT_EQ(ObjAt(t).state_word, 0x0401u);
    // Without an attack the same distance walks.
    const GuestAddr u = MakeTRex(4, 0, -3000, 0);
    ObjAt(u).step = 1;
    Steer(u, 0, 8000);
    SeedWhere(1, [](const std::vector<u32>& v) { return v[0] > 3; });
    TRex_ThinkStand(u);
    // Action 1 with variant 1: the walk that the distance rule gives when no attack was chosen.
    EXPECT_EQ(ObjAt(u).state_word, 0x01000101u);
    // A walk-bite chosen at 3000 stays: the stand rule (5499 and less) does not overwrite it.
    const GuestAddr b = MakeTRex(5, 0, -3000, 0);
    ObjAt(b).state_word = 0x00010101;
    Steer(b, 0, 3000);
    ObjAt(player()).floor_layer = ObjAt(b).floor_layer;
    // The snatch above took the token, and while it is out no attack is chosen, so it is cleared
    // for the walk-bite.
    CreatureBits_Put(0);
    TRex_ThinkWalk(b);
    // The low half alone is compared; the variant is left open here.
    EXPECT_EQ(ObjAt(b).state_word & 0xFFFF, 0x0901u);
    EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
}

TEST_F(TRexTest, TargetTakesAGatePoint) {
    struct Row {
        const char* what;
        i16 tx, tz;  // the TRex, facing +z
        i16 px, pz;  // the player
        u32 gates;   // gate flags set, bit i for (7, 16 + i)
        i16 gate_pause;
        bool (*draws)(const std::vector<u32>&);
        u32 ret;
        i16 k;
        u32 used;
    };
    auto lo7 = [](const std::vector<u32>& v) { return v[0] <= 7; };
    auto hi7 = [](const std::vector<u32>& v) { return v[0] > 7; };
    // The TRex faces +z and stands below a point in z, so the distance is a subtraction: -5919 +
    // 8919 = 3000 aims at once, 5000 needs a draw of 7 or less, and 6000 is too far. The player's
    // place also has to fit the point: x 8999 passes for point 0 and 9000 does not. Gate bits of
    // earlier points are set in the later rows so that those points drop out.
    const Row rows[] = {
        {"point 0 ahead", 8506, -8919, 8999, 0, 0, 0, nullptr, 1, 0, 0},
        {"point 0 not with the player past 8999", 8506, -8919, 9000, 0, 0, 0, nullptr, 0, 0, 0},
        {"point 0 broken", 8506, -8919, 0, 0, 1, 0, nullptr, 0, 0, 0},
        {"the gate-charge pause", 8506, -8919, 0, 0, 0, 1, nullptr, 0, 0, 0},
        {"point 0 far: on the draw", 8506, -10919, 0, -5000, 0, 0, +lo7, 1, 0, 1},
        {"point 0 far: not on the draw", 8506, -10919, 0, -5000, 0, 0, +hi7, 0, 0, 1},
        {"point 0 too far", 8506, -11919, 0, -5000, 0, 0, nullptr, 0, 0, 0},
        {"point 1 ahead", -2168, -1630, -4000, 0, 1, 0, nullptr, 1, 1, 0},
        {"point 1 skipped by the player's place", -2168, -1630, -3999, 499, 5, 0, nullptr, 0, 0, 0},
        {"point 2 ahead", -3068, 1070, -3999, 499, 3, 0, nullptr, 1, 2, 0},
        {"point 2 broken", -3068, 1070, -3999, 499, 4 | 3, 0, nullptr, 0, 0, 0},
        {"point 2 not with the player at -1000", -3068, 1070, -1000, 499, 3, 0, nullptr, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, (r.gates >> i) & 1);
        const GuestAddr t = MakeTRex(3, r.tx, r.tz, 0);
        SetFrameFlag(0, 1);
        Anim_Start(t, 0, 0, 1, 0);
        CreatureBits_Put(0);
        W(t).gate_pause = r.gate_pause;
        ObjAt(player()).x = r.px;
        ObjAt(player()).z = r.pz;
        if (r.draws != nullptr) SeedWhere(1, r.draws);
        const u16 seed = g_u16(kRand8State);
        EXPECT_EQ(TRex_Target(t), r.ret);
        EXPECT_EQ(DrawsSince(seed), r.used);
        if (r.ret == 1) {
            EXPECT_EQ(ObjAt(t).state_word, 0x01000A01u);
            // The two bits mark the charge as one at a gate. Its hit later reads the gate-charge
            // bit and strikes plainly without seizing the player.
            EXPECT_EQ(W(t).view.own_bits & (kTRexAtGate | kTRexGateCharge), kTRexAtGate | kTRexGateCharge);
            EXPECT_EQ(W(t).gate, r.k);
            // The new pause of 60 keeps the next frames from aiming at a gate again; the fourth
            // row shows that even 1 is enough to refuse.
            EXPECT_EQ(W(t).gate_pause, 60);
            EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
        } else {
            EXPECT_EQ(ObjAt(t).state_word, 0x0001u);
        }
        Obj_Free(t);
    }
    // Only the pursuer aims at gates.
    for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, 0);
    // The place and the intact gates of the first row, which aims in mode 0, so the refusal can
    // only come from mode 1.
    const GuestAddr t = MakeTRex(3, 8506, -8919, 1);
    ObjAt(player()).x = 0;
    EXPECT_EQ(TRex_Target(t), 0u);
}

// ---- Gates and wander points --------------------------------------------------

TEST_F(TRexTest, AnAttackBoxInAGateQuadBreaksTheGate) {
    // Gate i has quad 16 + i, so number 17 belongs to gate 1. A quad is four x, z pairs of 16-bit
    // numbers, 16 bytes.
    const GuestAddr quad = kTRexGateQuads + 16 * 17;
    // A square of side 2000 around (5000, 5000), patched into the image.
    const i16 corners[8] = {4000, 6000, 6000, 6000, 6000, 4000, 4000, 4000};
    for (u32 i = 0; i < 8; ++i) g_set_i16(quad + 2 * i, corners[i]);
    // The action decides in the standing state: the charge and the bite break the gate, the stand
    // and the stagger do not, although the same box lies in the quad. The hit state 0x0102 breaks
    // it too. In the last row the charge is right but x = 8000 lies outside 4000 to 6000, and a
    // radius of 100 does not reach it.
    struct Row {
        u32 state;
        i16 x;
        bool broken;
    } rows[] = {{0x0A01, 5000, true},  {0x0801, 5000, true}, {0x0001, 5000, false},
                {0x0701, 5000, false}, {0x0102, 5000, true}, {0x0A01, 8000, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // The flags stay set once a gate is broken, so they are cleared before the next row.
        for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, 0);
        const GuestAddr t = MakeTRex(3, r.x, 5000, 0);
        SetBoxes(t, {AttackBox{{0, 0, 0}, 100, 0, 100, 255, 0, 100, {0, 0}}});
        ObjAt(t).state_word = r.state;
        TRex_Gates(t);
        EXPECT_EQ(Gate(1), r.broken);
        // The zero quads of the other two gates hold nothing.
        EXPECT_FALSE(Gate(0));
        EXPECT_FALSE(Gate(2));
        Obj_Free(t);
    }
    // Through the frame, before main: a charge box in the quad.
    for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, 0);
    const GuestAddr t = MakeTRex(3, 5000, 5000, 0);
    // Step 5 keeps the charge routine from running, so the broken gate comes from the frame's own
    // check.
    ObjAt(t).state_word = 0x00050A01;
    SetBoxes(t, {AttackBox{{0, 0, 0}, 100, 0, 100, 255, 0, 100, {0, 0}}});
    TRex_Handler(t);
    EXPECT_TRUE(Gate(1));
}

TEST_F(TRexTest, WanderPointsByGateFlagsAndPlace) {
    // The gate bits and the TRex's x choose among four fixed points. With only gate 2 broken, x
    // 100 gives the point at -13000 and x 0 the one at 10000; x 7000 and 7001 straddle the other
    // limit.
    struct Row {
        u32 gates;
        i16 x, z;
        i16 want[3];
    } rows[] = {
        {4, 100, 0, {-13000, 0, 2000}}, {4, 0, 0, {10000, 0, 8000}},    {5, 7001, 0, {-13000, 0, 2000}},
        {2, 7001, 0, {2000, 0, -3000}}, {1, 7000, 0, {10000, 0, 8000}}, {3, 9000, 0, {2000, 0, -3000}},
        {0, 0, 1, {11000, 0, -7000}},   {0, 9000, 0, {10000, 0, 8000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.gates) + " at " + std::to_string(r.x) + ", " + std::to_string(r.z));
        for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, (r.gates >> i) & 1);
        const GuestAddr t = MakeTRex(3, r.x, r.z, 0);
        TRex_ChooseWander(t);
        for (u32 c = 0; c < 3; ++c) EXPECT_EQ(W(t).wander[c], r.want[c]);
        EXPECT_EQ(W(t).wander_time, 90);
        Obj_Free(t);
    }
    // The stand chooses one near its target when the rest is over.
    for (u32 i = 0; i < 3; ++i) Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + i, 0);
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    ObjAt(t).step = 1;
    ObjAt(player()).z = 9000;
    Flag_Set(kFlagGroupRoom7, kFlagTRexGateFirst + 2, 1);
    // The attack pause below keeps the attack choice from answering first, which would end the
    // think routine before it came to wandering.
    Steer(t, 0, 2999);
    W(t).attack_pause = 5;  // no attack
    W(t).wander_rest = 1;
    // With one frame of rest left no point is chosen. At 0 the next call chooses one for 90
    // frames: the TRex is at x 0 with gate 2 broken, the second row's case, hence 10000.
    TRex_ThinkStand(t);
    EXPECT_EQ(W(t).wander_time, 0);
    W(t).wander_rest = 0;
    TRex_ThinkStand(t);
    EXPECT_EQ(W(t).wander_time, 90);
    EXPECT_EQ(W(t).wander[0], 10000);
}

// ---- Scripts of the set piece -------------------------------------------------

TEST_F(TRexTest, TheSetPieceBurstsInAndComesBackAtTwoCameras) {
    const GuestAddr t = MakeTRex(3, 0, 0, 1);
    GameState& gs = Gs();
    // The order of the cameras matters. 12 makes the frame set the cue bit and the script answers
    // it with the burst; 16 then brings the TRex back into a snatch; 9 does so at another place
    // and clears both bits.
    gs.camera = 12;
    ObjAt(t).state_word = 0x00050001;
    TRex_Handler(t);  // the event sees the cue
    EXPECT_NE(W(t).view.own_bits & kTRexBurstCue, 0u);
    EXPECT_EQ(TRex_Script(t), 1u);
    EXPECT_EQ(ObjAt(t).state_word, 0x0601u);
    EXPECT_EQ(ObjAt(t).hit_cooldown, 10);
    EXPECT_EQ(TRex_Script(t), 0u);  // camera 12 again: nothing
    gs.camera = 16;
    // Cleared so that the token found after the second script step was taken by that step.
    CreatureBits_Put(0);
    EXPECT_EQ(TRex_Script(t), 1u);
    EXPECT_EQ(ObjAt(t).state_word, 0x0401u);
    EXPECT_EQ(ObjAt(t).x, 5108);
    EXPECT_EQ(ObjAt(t).y, -1000);
    EXPECT_EQ(ObjAt(t).z, 1330);
    EXPECT_EQ(ObjAt(t).yaw, 0);
    EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
    EXPECT_EQ(TRex_Script(t), 0u);  // only once
    gs.camera = 9;
    EXPECT_EQ(TRex_Script(t), 1u);
    EXPECT_EQ(ObjAt(t).x, -5482);
    EXPECT_EQ(ObjAt(t).z, -23726);
    EXPECT_EQ(ObjAt(t).yaw, 3072);
    // With both bits clear the script is back where it began.
    EXPECT_EQ(W(t).view.own_bits & (kTRexBurstCue | kTRexBurstDone), 0u);
    // The pursuer has no script.
    const GuestAddr p = MakeTRex(4, 0, 0, 0);
    // The cue is set by hand, so the refusal comes from the mode and not from a missing cue.
    W(p).view.own_bits |= kTRexBurstCue;
    EXPECT_EQ(TRex_Script(p), 0u);
}

// ---- Snatch and seizing charge through the object pass ---------------------

class TRexHoldTest : public TRexTest {
   protected:
    void SetUp() override {
        TRexTest::SetUp();
        Gs().progress.difficulty = 1;
        // Known health for the player, so that a loss shows as less than 1200.
        ObjAt(player()).health = 1200;
        ObjAt(player()).max_health = 1200;
    }
    void Pass(u32 n = 1) {
        // Runs whole object passes, in which the TRex and the player both act. The hold needs both
        // sides: the TRex starts it, and the player's hold routine carries it on and ends it.
        for (u32 i = 0; i < n; ++i) Obj_RunAll();
    }
};

TEST_F(TRexHoldTest, TheSnatchHoldsPushesAndLetsGo) {
    SetAnimLength(5, 100);   // the snatch
    SetAnimLength(32, 300);  // the held player's entries
    SetAnimLength(33, 10);
    const GuestAddr t = MakeTRex(3, 0, -2000, 0);
    ObjAt(t).state_word = 0x0401;
    Enemy_BiteOn(t);
    Pass(1);
    // Entering the snatch leaves this pause running; while it is not 0 the attack choice takes no
    // further snatch.
    EXPECT_EQ(W(t).snatch_pause, 239);
    while (ObjAt(t).anim_frame < 55) Pass(1);
    // At frame 55 nothing has happened yet: the grab, the tint and the loss of the target bit
    // belong to frame 56 alone.
    EXPECT_NE(ObjAt(t).flags & kObjTargetable, 0u);
    EXPECT_NE(ObjAt(player()).state_word, 0x0205u);
    Pass(1);
    ASSERT_EQ(ObjAt(t).anim_frame, 56);
    EXPECT_EQ(ObjAt(player()).state_word, 0x0205u);
    EXPECT_EQ(Gs().hold_routine, rid::TRex_PlSnatched);
    // The player keeps the address of its holder; the hold routine in the game state and this
    // address have to be set together.
    EXPECT_EQ(g_ref<PlayerWork>(player() + kCreatureViewAt).holder, t);
    EXPECT_EQ(ObjAt(t).flags & kObjTargetable, 0u);
    EXPECT_EQ(Gs().tint[0], 128);
    EXPECT_EQ(Gs().tint[2], 128);
    EXPECT_NE(W(t).view.own_bits & kTRexPushing, 0u);
    // Pushed 10 a frame along the TRex's facing (+z) while the push window is open.
    const i16 z0 = ObjAt(player()).z;
    Pass(1);
    // One pass, one push of 10. The facing is 0, so it goes wholly into z.
    EXPECT_EQ(ObjAt(player()).z, z0 + 10);
    while (ObjAt(t).anim_frame < 80) Pass(1);
    EXPECT_EQ(W(t).view.own_bits & kTRexPushing, 0u);
    const i16 z1 = ObjAt(player()).z;
    // After frame 80 the push bit is off, and two further passes must not move the player although
    // it is still held.
    Pass(2);
    EXPECT_EQ(ObjAt(player()).z, z1);
    // The snatch ends: the TRex lets go and is a target again.
    for (u32 i = 0; i < 40 && ObjAt(t).action == 4; ++i) Pass(1);
    EXPECT_EQ(ObjAt(t).action, 0);
    EXPECT_NE(ObjAt(t).flags & kObjTargetable, 0u);
    // The token goes back when the snatch ends, while the player may still be playing its own last
    // phase, so the loop below waits for the player by itself.
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
    // Phase 1 plays entry 33 to its end, then the player stands again.
    for (u32 i = 0; i < 30 && ObjAt(player()).state != 1; ++i) Pass(1);
    EXPECT_EQ(ObjAt(player()).state, 1);
}

TEST_F(TRexHoldTest, TheSnatchHoldsNobodyHurtHeldOrInARoomWithoutGrabs) {
    struct Row {
        const char* what;
        u32 player_state;
        i16 marks;
        bool no_grab;
    } rows[] = {{"hurt", 0x0102, 0, false},
                {"held", 0x0205, 0, false},
                {"reacting", 0x0001, 1, false},
                {"no grabs", 0x0001, 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Flag_Set(kFlagNoGrabAttacks, r.no_grab ? 1 : 0);
        // The tint and the hold routine are cleared per row, so that what is found afterwards was
        // written by this row's snatch.
        Gs().tint[0] = 0;
        Gs().hold_routine = 0;
        const GuestAddr t = MakeTRex(3, 0, -2000, 0);
        ObjAt(t).state_word = 0x0401;
        TRex_Snatch(t);
        while (ObjAt(t).anim_frame < 55) TRex_Snatch(t);
        // The player's state is set just before the grab frame, because that is when the snatch
        // looks at it. TRex_Snatch is called directly, so no pass changes the player in between.
        ObjAt(player()).state_word = r.player_state;
        ObjAt(player()).hit_marks = r.marks;
        TRex_Snatch(t);
        ASSERT_EQ(ObjAt(t).anim_frame, 56);
        EXPECT_EQ(ObjAt(player()).state_word, r.player_state);
        EXPECT_EQ(Gs().hold_routine, 0u);
        // The snatch goes on as if it had caught something: the tint and the lost target bit come
        // at frame 56 all the same, and just the hold is left out.
        EXPECT_EQ(Gs().tint[0], 128);
        EXPECT_EQ(ObjAt(t).flags & kObjTargetable, 0u);
        Obj_Free(t);
    }
}

TEST_F(TRexHoldTest, AGateChargeHitsPlainly) {
    // Either reason is enough for a plain hit: the gate-charge bit or the flag against grabs. A
    // player facing the same way as the TRex is struck from behind and gets 0x0A000202; one turned
    // by 2048, half a turn, gets 0x0102. The damage is 250 both ways.
    struct Row {
        bool gate, no_grab;
        i16 player_yaw;
        u32 state;
    } rows[] = {{true, false, 0, 0x0A000202}, {true, false, 2048, 0x0102}, {false, true, 0, 0x0A000202}};
    for (const Row& r : rows) {
        const GuestAddr t = MakeTRex(3, 0, -1000, 0);
        Flag_Set(kFlagNoGrabAttacks, r.no_grab ? 1 : 0);
        ObjAt(t).state_word = 0x00010A01;
        if (r.gate) W(t).view.own_bits |= kTRexGateCharge;
        ObjAt(player()).state_word = 0x0001;
        ObjAt(player()).yaw = r.player_yaw;
        TRex_ChargeHit(t);
        EXPECT_EQ(ObjAt(player()).state_word, r.state);
        EXPECT_EQ(ObjAt(player()).hit_damage, 250);
        // The step stays 1, where a seizing charge would go on to step 2.
        EXPECT_EQ(ObjAt(t).step, 1);
        EXPECT_EQ(ObjAt(t).lights[0].script, 0x65BA5Cu);
        Obj_Free(t);
    }
}

TEST_F(TRexHoldTest, ASeizingChargeCarriesThePlayerAndThrowsItDown) {
    for (u32 variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Puts the player back at the start, since the first variant leaves it knocked down.
        EnterPlayer(0, 0, 0, 0);
        ObjAt(player()).health = 1200;
        Flag_Set(kFlagNoGrabAttacks, 0);
        SetAnimLength(15, 40);
        SetAnimLength(17, 40);
        SetAnimLength(34, 30);
        SetAnimLength(35, 30);
        const GuestAddr t = MakeTRex(3, 300, -1000, 0, 0);
        ObjAt(t).state_word = 0x00010A01 | variant << 24;
        Enemy_BiteOn(t);
        TRex_ChargeHit(t);
        // Step 2 is the carrying part of the charge. The attack hits do nothing in that step, so
        // the player is not struck again while it is carried.
        EXPECT_EQ(ObjAt(t).step, 2);
        EXPECT_EQ(ObjAt(t).flags & kObjTargetable, 0u);
        EXPECT_EQ(ObjAt(player()).state_word, 0x0205u);
        EXPECT_EQ(Gs().hold_routine, rid::TRex_PlBitten);
        // Both bits must be on while the player is carried and off again after the throw, and so
        // must the flag that stops the camera tick. A hold that ended without undoing them would
        // leave the player and the camera in that state.
        EXPECT_EQ(ObjAt(player()).flags & 0x120, 0x120u);
        EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 1u);
        // The player is put exactly on the TRex's place, 300 and -1000, and not left where it was
        // caught.
        EXPECT_EQ(ObjAt(player()).x, 300);
        EXPECT_EQ(ObjAt(player()).z, -1000);
        EXPECT_LT(ObjAt(player()).health, 1200);
        // Carried: the player's wall shift moves the TRex, the player follows.
        Pass(1);
        // The walls act on the carried player, and its shift of 7 is handed to the TRex. The
        // player is then placed by the TRex, so the two stay together and neither is pressed
        // through a wall.
        ObjAt(player()).wall_dx = 7;
        const i16 x0 = ObjAt(t).x;
        TRex_Charge(t);
        EXPECT_EQ(ObjAt(t).x, x0 + 7);
        EXPECT_EQ(ObjAt(player()).x, ObjAt(t).x);
        // Set back to 0, or the following passes could go on shifting the TRex.
        ObjAt(player()).wall_dx = 0;
        // The player's own entry ends in a knock-down turned by the variant.
        for (u32 i = 0; i < 60 && ObjAt(player()).state == 5; ++i) Pass(1);
        // The mask drops the top byte, so the same value serves for both variants: state 2, action
        // 3, step 3.
        EXPECT_EQ(ObjAt(player()).state_word & 0x00FFFFFF, 0x030302u);
        EXPECT_EQ(ObjAt(player()).flags & 0x120, 0u);
        EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 0u);
        // The charge ends: a target again, the token given back.
        for (u32 i = 0; i < 60 && ObjAt(t).action == 10; ++i) Pass(1);
        EXPECT_NE(ObjAt(t).flags & kObjTargetable, 0u);
        EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
        Obj_Free(t);
    }
}

TEST_F(TRexHoldTest, PlBittenTurnsThePlayerByTheVariant) {
    for (u32 variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        EnterPlayer(0, 0, 0, 1000);
        SetAnimLength(34, 3);
        const GuestAddr t = MakeTRex(3, 0, -1000, 0);
        ObjAt(t).variant = static_cast<u8>(variant);
        Player_Hold(t, 0, rid::TRex_PlBitten);
        Anim_Start(player(), g_u32(kRoomAnimSet + 4 * 34), 0, 64, 0);
        // Set after the hold has begun, so that the turn starts from a known 1000 whatever the
        // hold did to the yaw.
        ObjAt(player()).yaw = 1000;
        for (u32 i = 0; i < 10 && ObjAt(player()).state == 5; ++i) TRex_PlBitten(player());
        EXPECT_EQ(ObjAt(player()).state_word, 0x00030302u);
        // The throw turns the player a quarter turn by the variant: 1 adds 1024 and gives 2024, 0
        // takes it away and gives -24, kept in range as 4072.
        EXPECT_EQ(ObjAt(player()).yaw, variant ? 2024 : (1000 - 1024 + 4096));
        Obj_Free(t);
    }
}

// ---- Attack hits ---------------------------------------------------------------

TEST_F(TRexHoldTest, AttackHitsByTableFacingAndCharacter) {
    // A player yaw under a quarter turn from the TRex's counts as struck from behind, so 1023 is
    // behind and 1024 in front. From behind the damage is higher and the reaction is 0x0A000202.
    // The last row stands behind too, but character 3 gets the plain reaction and half of 300.
    struct Row {
        u32 (*hit)(u32);
        const char* what;
        u8 variant;
        i16 player_yaw;  // the TRex faces 0
        u8 character;
        GuestAddr flash;
        u32 state;
        u16 damage;
    } rows[] = {
        {TRex_BiteHit, "bite from behind", 2, 1023, 0, 0x65BA4C, 0x0A000202, 250},
        {TRex_BiteHit, "bite from the front", 0, 1024, 0, 0x65BA4C, 0x0102, 200},
        {TRex_WalkBiteHit, "walk-bite from behind", 1, -1000, 0, 0x65BA84, 0x0A000202, 250},
        {TRex_WalkBiteHit, "walk-bite from the front", 0, 2048, 0, 0x65BA84, 0x0102, 220},
        {TRex_LungeHit, "lunge from behind", 0, 0, 0, 0x65BA98, 0x0A000202, 300},
        {TRex_LungeHit, "lunge from the front", 1, 2048, 0, 0x65BA98, 0x0102, 250},
        // Character 3 takes the plain hit at half the damage.
        {TRex_LungeHit, "lunge on character 3", 1, 0, 3, 0x65BA98, 0x0102, 150},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Gs().progress.character = r.character;
        const GuestAddr t = MakeTRex(3, 0, -1000, 0);
        // Step 1 is what lets the hit land; with step 2 further down the same call must do
        // nothing.
        ObjAt(t).state_word = 0x00010801 | u32{r.variant} << 24;
        ObjAt(player()).state_word = 0x0001;
        ObjAt(player()).hit_damage = 0;
        // Brings a negative yaw into 0 to 4095: -1000 becomes 3096, still within a quarter turn of
        // 0.
        ObjAt(player()).yaw = static_cast<i16>(r.player_yaw & 4095);
        r.hit(t);
        EXPECT_EQ(ObjAt(player()).state_word, r.state);
        EXPECT_EQ(ObjAt(player()).hit_damage, r.damage);
        EXPECT_EQ(ObjAt(t).lights[0].script, r.flash);
        // Not in step 0 or 2.
        ObjAt(player()).hit_damage = 0;
        ObjAt(t).step = 2;
        r.hit(t);
        EXPECT_EQ(ObjAt(player()).hit_damage, 0);
        Obj_Free(t);
    }
}


// ---- Actions ---------------------------------------------------------------------

// Animation n gets `keys` keys of one frame each, so a start key can be read back.
void ManyKeys(u32 n, u32 keys) {
    const GuestAddr a = g_u32(kRoomAnimSet + 4 * n);
    AnimRecord& r = g_ref<AnimRecord>(a);
    r.key_count = keys;
    // The size of one key: 6 bytes a part plus 16, rounded up to a multiple of 4. It must agree
    // with the size the animation code uses, or the start key read back below would be wrong.
    const u32 size = (6 * kTRexParts + 19) & ~3u;
    for (u32 k = 0; k < keys; ++k) g_set_i16(a + sizeof(AnimRecord) + size * k + 2, 2);
}

TEST_F(TRexTest, StandAndWalkKeepTheStride) {
    ManyKeys(0, 40);
    ManyKeys(1, 40);
    struct Row {
        // The key at which the new animation starts depends on the frame the old one was left at,
        // on the variant and on the frame flag: the stand from frame 50 with variant 0 starts at
        // key 15 with the flag and at key 3 without. Variant 1 with the flag starts at key 0.
        u32 action;  // 0 stand, 1 walk
        u8 variant;
        u32 flag;
        u16 frame_left;
        u32 key;
    } rows[] = {
        {0, 1, 0, 10, 4}, {0, 1, 0, 93, 11}, {0, 1, 1, 0, 0}, {0, 0, 1, 50, 15}, {0, 0, 0, 50, 3},
        {1, 1, 0, 50, 9}, {1, 1, 0, 93, 0},  {1, 1, 1, 0, 0}, {1, 0, 1, 50, 13}, {1, 0, 0, 50, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.action) + " variant " + std::to_string(r.variant) + " from " +
                     std::to_string(r.frame_left));
        const GuestAddr t = MakeTRex(3, 0, -3000, 0);
        SetFrameFlag(0, r.flag);
        Anim_Start(t, 0, 0, 1, 0);
        ObjectRecord& o = ObjAt(t);
        // Written after Anim_Start, which begins the animation anew; this is the frame at which
        // the last action is supposed to have left it.
        o.anim_frame = r.frame_left;
        o.state_word = u32{r.variant} << 24 | r.action << 8 | 1;
        o.move[0] = 5;
        o.move[2] = 77;
        W(t).view.own_bits &= ~kTRexLooks;
        (r.action == 0 ? TRex_Stand : TRex_Walk)(t);
        EXPECT_EQ(o.step, 1);
        // Turns the key's address back into its number: the distance from the first key divided by
        // the size of one key.
        EXPECT_EQ((o.keys[1] - o.anim_first_key) / o.key_size, r.key);
        EXPECT_EQ(o.move[0], 0);
        EXPECT_EQ(o.move[2], 77);  // the forward speed is kept
        EXPECT_NE(W(t).view.own_bits & kTRexLooks, 0u);
        // Then the speed approaches 63 (stand) or 190 (walk) by 20.
        (r.action == 0 ? TRex_Stand : TRex_Walk)(t);
        // From 77 the stand needs just 14 to come down to 63, less than a step of 20, so it lands
        // on 63 exactly. The walk goes up by a full step, 77 + 20 = 97, still short of 190.
        EXPECT_EQ(o.move[2], r.action == 0 ? 63 : 97);
        Obj_Free(t);
    }
}

TEST_F(TRexTest, FootstepsShakeAndFlash) {
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    ObjAt(t).state_word = 0x0101;
    TRex_Walk(t);
    // Cleared after the first call, so a shake found later comes from the step at frame 10 and not
    // from the start of the walk.
    Gs().shake_frames = 0;
    while (ObjAt(t).anim_frame < 9) TRex_Walk(t);
    EXPECT_EQ(Gs().shake_frames, 0);
    TRex_Walk(t);
    EXPECT_EQ(ObjAt(t).anim_frame, 10);
    EXPECT_EQ(Gs().shake_frames, 30);
    EXPECT_EQ(ObjAt(t).lights[0].script, 0x65B9ECu);
}

TEST_F(TRexTest, TheBurstWalksInJumpsAndLands) {
    SetAnimLength(2, 40);
    const GuestAddr t = MakeTRex(3, 0, -20000, 1, 1024);
    ObjectRecord& o = ObjAt(t);
    o.state_word = 0x0601;
    o.move[2] = 50;
    TRex_Burst(t);
    EXPECT_EQ(o.step, 1);
    // The start of the burst keeps the speed it came with; the next call raises it by 20 to 70.
    EXPECT_EQ(o.move[2], 50);
    EXPECT_EQ(o.flags & 0x60, 0x60u);
    TRex_Burst(t);
    EXPECT_EQ(o.step, 1);  // not there yet
    EXPECT_EQ(o.move[2], 70);
    // Moves the TRex past the place where the walk ends, so that the jump begins on the next call
    // without walking there.
    o.x = 3001;
    o.z = -22001;
    TRex_Burst(t);
    EXPECT_EQ(o.step, 2);
    EXPECT_NE(o.hit_marks & 4, 0);
    EXPECT_NE(o.flags & kObjNoWalls, 0u);
    EXPECT_EQ(o.move[2], 0);
    // Puts the body under the floor line on purpose: the jump must bring y back to 0 on the same
    // call.
    o.y = 300;
    TRex_Burst(t);
    EXPECT_EQ(o.y, 0);  // held at or below 0
    for (u32 i = 0; i < 60 && o.state_word != 0x0001; ++i) TRex_Burst(t);
    EXPECT_EQ(o.state_word, 0x0001u);
    EXPECT_EQ(o.hit_marks & 4, 0);
    // The landing takes back what the burst switched on: the two bits 0x60 set at the start, 0x10
    // as well, and the mark 4 of the jump.
    EXPECT_EQ(o.flags & 0x70, 0u);
    EXPECT_EQ(o.floor_layer, 0);
}

TEST_F(TRexTest, AttackActionsEndByGivingTheTokenBack) {
    struct Row {
        u32 (*act)(u32);
        u32 state;
        u32 anim;
        u32 end_state;
    } rows[] = {
        {TRex_Recoil, 0x0501, 6, 0x0001},        {TRex_WalkBite, 0x0901, 19, 0x0001},
        {TRex_WalkBite, 0x01000901, 18, 0x0001}, {TRex_Lunge, 0x0B01, 20, 0x0201},
        {TRex_Charge, 0x01000A01, 16, 0x0001},   {TRex_Roar, 0x0201, 4, 0x0301},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // The other animations get 100 frames and the row's own 20. Ending in under 40 calls then
        // shows that the action plays the animation named in the row and ends with it.
        for (u32 n = 0; n < 30; ++n) SetAnimLength(n, 100);
        SetAnimLength(r.anim, 20);
        const GuestAddr t = MakeTRex(3, 0, -3000, 0);
        ObjAt(t).state_word = r.state;
        Enemy_BiteOn(t);
        W(t).view.own_bits |= kTRexGateCharge;
        u32 frames = 0;
        // Compares the state and the action alone, since the step changes while the action runs.
        // The limit of 200 ends the loop if it never finishes.
        while ((ObjAt(t).state_word & 0xFFFF) == (r.state & 0xFFFF) && frames < 200) {
            r.act(t);
            ++frames;
        }
        EXPECT_LT(frames, 40u) << "the animation of 20 frames ends it";
        EXPECT_EQ(ObjAt(t).state_word, r.end_state);
        // The roar goes on into the look and is not an attack, so nothing is asked of the token
        // there.
        if (r.end_state != 0x0301) {
            EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
        }
        // A gate-charge bit left over would turn the next seizing charge into a plain hit.
        if (r.act == TRex_Charge) {
            EXPECT_EQ(W(t).view.own_bits & kTRexGateCharge, 0u);
        }
        Obj_Free(t);
    }
    // The bite ends past frame 74, not at its animation's end.
    SetAnimLength(11, 200);
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    ObjAt(t).state_word = 0x0801;
    u32 frames = 0;
    while (ObjAt(t).action == 8 && frames < 300) {
        TRex_Bite(t);
        ++frames;
    }
    // The animation has 200 frames here, so stopping at 75 shows that the bite ends by its frame
    // number.
    EXPECT_EQ(ObjAt(t).anim_frame, 75);
}


TEST_F(TRexTest, TheLookLastsTenToNineteenFramesOfItsThink) {
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    ObjAt(t).state_word = 0x0301;
    // Looks at the coming draw without using it up, so the look below gets the same one. The
    // remainder by 10 plus 10 gives 10 to 19: a draw of 37 would give 17.
    const u32 draw = Draws(1)[0];
    TRex_Look(t);
    EXPECT_EQ(W(t).look_time, static_cast<i16>(draw % 10 + 10));
    // The think routine does not count the time itself, the frame does. So 1 still holds the look
    // and 0 ends it in the stand.
    W(t).look_time = 1;
    TRex_ThinkLook(t);
    EXPECT_EQ(ObjAt(t).state_word & 0xFFFF, 0x0301u);
    W(t).look_time = 0;
    TRex_ThinkLook(t);
    EXPECT_EQ(ObjAt(t).state_word, 0x0001u);
}

}  // namespace
}  // namespace creature_test

namespace creature_test {
namespace {

// The names of the routines seen, in order. They are kept outside the test because the observer is
// a plain function with no place for a pointer to it.
std::vector<std::string> g_trex_calls;
void SeeTRexCall(const char* what) { g_trex_calls.emplace_back(what); }

// The handler's calls made by id, in order, as the call-trace hook sees them:
// MAIN[top] with the think and act routines it runs, then the head step
// (look at the steering point straight ahead while bit 1 is set, relax when
// the bite has cleared it). Without an open attack window no ATTACK-HIT entry
// follows. The direct calls show in the fields they write (the tests above).
TEST_F(TRexTest, TheHandlerCallsMainThenTheHeadStep) {
    // The expected order for three state words at step 0. The dead row has action 0, whose entry
    // in the die table is Nothing, so that name appears where an action's routine would stand.
    const struct {
        const char* what;
        u32 state_word;
        std::vector<std::string> calls;
    } rows[] = {
        {"stand", 0x00000001, {"TRex_Normal", "TRex_ThinkStand", "TRex_Stand", "Head_LookAtObj"}},
        {"bite", 0x00000801, {"TRex_Normal", "TRex_ThinkBite", "TRex_Bite", "Head_Relax"}},
        {"dead", 0x00000003, {"TRex_Die", "Nothing", "Head_LookAtObj"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const GuestAddr t = MakeTRex(3, 0, 3000, 0);
        ObjAt(t).state_word = r.state_word;
        Steer(t, 0, 2000);
        // Emptied after the set-up, and the observer is on just around the handler, so calls made
        // while building the TRex do not get into the list.
        g_trex_calls.clear();
        Routine_SetObserver(SeeTRexCall);
        TRex_Handler(t);
        // Taken off before the check, or routines run by later tests would still be written into
        // the list.
        Routine_SetObserver(nullptr);
        EXPECT_EQ(g_trex_calls, r.calls);
        Obj_Free(t);
    }
}

}  // namespace
}  // namespace creature_test
