// The Gig family: its data in the image, the start-up by mode, the attack
// choice, the combos, the roar's stun through the handler, the damage by
// mode, window, tallies and the kind-25 knock-down, and the bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/gig.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/frame_buffers.h"
#include "support/guest_machine.h"
#include "support/trex_room.h"
#include "world/animation.h"
#include "world/game_task.h"
#include "world/objects.h"

namespace creature_test {
namespace {

// Drives the Gig's routines against guest memory and compares what they leave in its record, its
// work area and the game state. GigImage reads the static tables; GigTest builds a Gig with
// MakeGig, which settles the mode at start-up, then puts it into a state, calls a routine and
// checks the result. Random decisions are made repeatable by choosing a seed whose next draws meet
// a condition. The creature bits, the flags and the player's record outlive a Gig, so tests that
// run through rows set again what a row depends on.
constexpr u32 kGigParts = 15;

class GigImage : public GuestTest {};

class GigTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x2345);
        Gs().progress.difficulty = 1;
        // Gives all 62 animations a known length of 100 frames, so the frame numbers used in the
        // tests are reached before an animation ends; tests that need another length set single
        // entries.
        for (u32 n = 0; n < 62; ++n) SetAnimLength(n, 100);
    }
    GigWork& W(GuestAddr g) { return GigAt(g); }
    // A Gig through Gig_Init in the mode's setting, then on the room's
    // animations.
    GuestAddr MakeGig(u32 slot, i16 x, i16 z, u32 mode, i16 yaw = 0) {
        GameState& gs = Gs();
        // Gig_Init derives the mode from these, so they have to be in place before the start-up:
        // stage 5 with room 3 gives mode 1, a game type other than 0 gives mode 2, the rest mode
        // 0.
        gs.progress.stage = mode == 1 ? 5 : 0;
        gs.progress.room = mode == 1 ? 3 : 0;
        gs.game_type = mode == 2 ? 1 : 0;
        const GuestAddr g = MakeCreature(slot, x, 0, z, yaw, 0);
        ObjAt(g).model = 0;
        StartUpWithModel(g, kGigModel, kGigParts, kGigAnims, Gig_Init);
        ObjectRecord& o = ObjAt(g);
        o.kind = 6;
        // The swap comes after Gig_Init so that the lengths given with SetAnimLength hold for this
        // Gig; an animation is then started again on the new set.
        o.anim_set = kRoomAnimSet;
        Anim_Start(g, 0, 0, 1, 0);
        Obj_UpdateMatrix(g);
        return g;
    }
    // The steering point straight ahead at the angle a (by the yaw), the
    // tracked distance d.
    void Steer(GuestAddr g, i32 a, u32 d) {
        ObjectRecord& o = ObjAt(g);
        // With the target along +z and heading 0, turning the Gig by -a makes the angle to the
        // target a: 128 gives yaw 3968. The tracked distance is set on its own and need not match
        // the 4000 to the target, so a row can vary one without the other.
        o.yaw = static_cast<i16>(-a & 4095);
        o.zone_target[0] = o.x;
        o.zone_target[1] = o.y;
        o.zone_target[2] = static_cast<i16>(o.z + 4000);
        o.zone_distance = d;
        o.zone_heading = 0;
    }
    void Hit(GuestAddr g, u16 damage, i16 hit_kind = 2, u8 attack_kind = 0, u16 attack_flags = 0) {
        Shoot(g, damage, hit_kind, 0, attack_flags);
        // Two kinds meet here: the parameter hit_kind goes through Shoot, while attack_kind ends
        // in the record's field named hit_kind. It is written after Shoot so that it is the value
        // the damage code finds.
        ObjAt(g).hit_kind = attack_kind;
    }
    // The bridge's fall with a fall animation (entry 34) of `length` frames,
    // in play (game mode 3); the Gig.
    GuestAddr StartFall(u32 length) {
        FrameBuffers();
        SetAnimLength(34, length);
        EnterPlayer(0, 0, 0, 0);
        Gs().game_mode = 3;
        const GuestAddr g = MakeGig(3, 0, 3000, 1);
        // The hold makes this Gig the player's holder, whose work area keeps the fall speed. The
        // tests call Gig_BridgeFall themselves, and the player's animation is started by hand
        // because its frames time the game over.
        Player_Hold(g, 0, rid::Anim_Step);
        Anim_Start(player(), g_u32(ObjAt(g).anim_set + 4 * 34), 0, 64, 0);
        return g;
    }
    // The game overs a hold starts: after each frame, Seen(frame) counts one
    // when the game mode has become 4 and notes the frame, then puts the
    // game mode back to 3 so that a second start would show.
    struct GameOvers {
        u32 count = 0, at = 0;
        void Seen(u32 frame) {
            if (Gs().game_mode != 4) return;
            ++count;
            at = frame;
            // A mode left at 4 would be counted again on each later frame; with it back at 3, a
            // count above 1 means a second start.
            Gs().game_mode = 3;
        }
    };
};

// ---- Image ------------------------------------------------------------------

TEST_F(GigImage, TheTablesDecodeAndFollowEachOther) {
    // Order is the point: the tables lie back to back, so one entry too many or too few moves all
    // that follow. The last fifteen entries line up with the actions 0 to 14: seven fillers, then
    // the bite's hit at 7 and so on, with a filler at 10 for the snatch.
    const std::vector<u32> want = {rid::Gig_Init,      rid::Gig_Normal,    rid::Gig_Hit,         rid::Gig_Die,
                                   rid::Generic_Step,  rid::Gig_ThinkWalk, rid::Gig_ThinkStand,  rid::Gig_ThinkRun,
                                   rid::Gig_ThinkFace, rid::Gig_ThinkFace, rid::Gig_ThinkFace,   rid::Gig_ThinkFace,
                                   rid::Gig_ThinkBite, rid::Gig_ThinkBite, rid::Gig_ThinkSwipe,  rid::Gig_ThinkSnatch,
                                   rid::Gig_ThinkMaul, rid::Gig_ThinkBite, rid::Gig_ThinkCharge, rid::Nothing,
                                   rid::Gig_Walk,      rid::Gig_Stand,     rid::Gig_Run,         rid::Gig_TurnStep,
                                   rid::Gig_Roar,      rid::Gig_Threat,    rid::Gig_Shake,       rid::Gig_Bite,
                                   rid::Gig_Bite2,     rid::Gig_Swipe,     rid::Gig_Snatch,      rid::Gig_Maul,
                                   rid::Gig_Lunge,     rid::Gig_Charge,    rid::Gig_Smash,       rid::Gig_Damage,
                                   rid::Gig_Flinch,    rid::Gig_Stagger,   rid::Gig_Down,        rid::Nothing,
                                   rid::Gig_Dead,      rid::Gig_Dead,      rid::Gig_Dead,        rid::Nothing,
                                   rid::Nothing,       rid::Nothing,       rid::Nothing,         rid::Nothing,
                                   rid::Nothing,       rid::Nothing,       rid::Gig_BiteHit,     rid::Gig_Bite2Hit,
                                   rid::Gig_SwipeHit,  rid::Nothing,       rid::Gig_MaulHit,     rid::Gig_LungeHit,
                                   rid::Gig_ChargeHit, rid::Gig_SmashHit};
    ASSERT_EQ(want.size(), (kGigImageEnd - kGigMain) / 4);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kGigMain + 4 * i), want[i]) << "entry " << i;
    EXPECT_EQ(Creature_Family(kFamGig).tables[kTabMain], kGigMain);
    EXPECT_TRUE(TablesChained(Creature_Family(kFamGig), kGigImageEnd));
    // The place in this table is the action number, the second byte of the state word: 14 is the
    // smash, and the combo rows below use 7 for the bite and 0x0D for the charge.
    EXPECT_STREQ(Routine_Name(g_u32(kGigAct + 4 * 14)), "Gig_Smash");
    // These two run as hold routines on the player, named by id in hold_routine, so the table
    // entries above do not cover them.
    EXPECT_NE(Routine_Find(rid::Gig_RoarStun), nullptr);
    EXPECT_NE(Routine_Find(rid::Gig_BridgeFall), nullptr);
    EXPECT_EQ(rid::Gig_Handler, 0x4C4038u);
}

TEST_F(GigImage, ShapesAndBridgeQuads) {
    // Spheres: parts 3, 2, 0 with more bits on the first two, all sizes 0;
    // the fourth slot, the cylinders and the body record are zero.
    const u8 parts[3] = {3, 2, 0};
    for (u32 i = 0; i < 3; ++i) {
        const HitSphere& s = g_ref<HitSphere>(kGigSpheres + 12 * i);
        EXPECT_EQ(s.offset[0] | s.offset[1] | s.offset[2] | s.radius | s.half_height, 0);
        EXPECT_EQ(s.part, parts[i]);
        EXPECT_EQ(s.more, i < 2 ? 1 : 0);
    }
    for (GuestAddr a = kGigSpheres + 36; a < kGigSpheres + 48; a += 4) EXPECT_EQ(g_u32(a), 0u);
    for (GuestAddr a = kGigCylinders; a < kGigSpheres; a += 4) EXPECT_EQ(g_u32(a), 0u);
    for (GuestAddr a = kGigBridgeQuads; a < kGigBridgeQuads + 32; a += 4) EXPECT_EQ(g_u32(a), 0u);
    EXPECT_EQ(g_i16(kGigBridgeEnd), 10056);
    // Indexed by section number, with the first three places unused. A section runs from the far
    // edge of the one before to its own, and section 3 starts at -3924.
    const i16 far[10] = {0, 0, 0, -1924, 76, 2076, 4076, 6076, 8076, 10056};
    for (u32 j = 3; j <= 9; ++j) {
        EXPECT_EQ(g_i16(kGigBridgeQuads + 16 * (j - 1) + 2), far[j]) << "section " << j;
        // The section's centre lies in its own quad and in no other.
        const GuestAddr pt = 0x700000 - 16;
        const i16 near = j == 3 ? -3924 : far[j - 1];
        g_set_i16(pt, 123);
        g_set_i16(pt + 2, 0);
        g_set_i16(pt + 4, static_cast<i16>((far[j] + near) / 2));
        // Section 6 spans 2076 to 4076, so its probe lies at z 3076 and must be inside quad 6
        // alone. With overlapping quads one point would belong to two sections.
        for (u32 k = 3; k <= 9; ++k)
            EXPECT_EQ(PointInQuad(pt, kGigBridgeQuads + 16 * (k - 1)) != 0, k == j) << j << " in " << k;
    }
}

// ---- Start-up and frame ------------------------------------------------------

TEST_F(GigTest, InitByStageRoomGameTypeAndDifficulty) {
    // A game type other than 0 wins over stage and room: 5/3 with type 1 is mode 2, not 1. Stage 5
    // with room 2 and stage 4 with room 3 are near misses that stay in mode 0. Difficulty 0 halves
    // the health to 15000, in mode 2 as well.
    struct Row {
        u8 stage, room, game_type, difficulty;
        i32 mode;
        i16 hp;
        u8 look_part;
    } rows[] = {
        {0, 0, 0, 1, 0, 30000, 7}, {5, 3, 0, 1, 1, 30000, 7}, {5, 2, 0, 2, 0, 30000, 7},
        {4, 3, 0, 0, 0, 15000, 7}, {5, 3, 1, 1, 2, 30000, 0}, {0, 0, 2, 0, 2, 15000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.stage) + "/" + std::to_string(r.room) + " type " + std::to_string(r.game_type));
        // Cleared for each row, so the check at the end shows that this start-up set it.
        Flag_Set(kFlagDamageTwice, 0);
        const GuestAddr g = MakeCreature(3, 100, 0, 200, 0, 0);
        GameState& gs = Gs();
        gs.progress.stage = r.stage;
        gs.progress.room = r.room;
        gs.game_type = r.game_type;
        gs.progress.difficulty = r.difficulty;
        ObjAt(g).model = 0;
        StartUpWithModel(g, kGigModel, kGigParts, kGigAnims, Gig_Init);
        const ObjectRecord& o = ObjAt(g);
        EXPECT_EQ(W(g).mode_word, r.mode);
        EXPECT_EQ(o.health, r.hp);
        EXPECT_EQ(o.max_health, r.hp);
        EXPECT_EQ(o.model, kGigModel);
        EXPECT_EQ(o.part_count, kGigParts);
        EXPECT_EQ(o.look_part, r.look_part);
        EXPECT_EQ(o.flags & 0xFF, 0x0Bu);
        EXPECT_EQ(o.state_word, kGigWalk);
        EXPECT_EQ(o.think_delay, 90);
        EXPECT_EQ(o.hit_spheres, kGigSpheres);
        EXPECT_EQ(o.fight_flags & 0x24, 0x24u);
        EXPECT_EQ((W(g).view.own_bits & kGigThreatens) != 0, r.mode == 2);
        EXPECT_NE(Flag_Check(kFlagDamageTwice), 0u);
    }
}

TEST_F(GigTest, TurnRateAndHealthByModeAndTheBridgeLine) {
    for (u32 mode : {0u, 1u, 2u}) {
        const GuestAddr g = MakeGig(3, 0, 20000, mode);
        ObjAt(g).health = 100;
        Gig_Handler(g);
        EXPECT_EQ(W(g).turn_rate, mode == 0 ? 15 : 20) << mode;
        EXPECT_EQ(ObjAt(g).health, mode == 1 ? 30000 : 100) << mode;
        // Both bits are forced on in all three modes: the combo raises the turn rate to 30
        // whatever it was, and being on the bridge puts x at -3000. Two frames have run by the
        // end, so the wait has gone from 90 to 88.
        W(g).view.own_bits |= kGigCombo | kGigOnBridge;
        Gig_Handler(g);
        EXPECT_EQ(W(g).turn_rate, 30);
        EXPECT_EQ(ObjAt(g).x, -3000);
        // The start wait runs down once a frame.
        EXPECT_EQ(ObjAt(g).think_delay, 88);
        Obj_Free(g);
    }
}

// ---- Decide -----------------------------------------------------------------

TEST_F(GigTest, DecideByModeDistanceAndDraws) {
    using V = std::vector<u32>;
    // The field draws describes the random numbers a row needs, and used is how many the decision
    // may take. The count matters as much as the result: an extra or missing draw would shift the
    // random choices that come after it.
    struct Row {
        const char* what;
        u32 mode;
        u32 d;
        i32 a;
        u32 f;
        bool (*draws)(const V&);
        u32 ret, state, used;
        i32 pause = 0;
        bool half = false;  // the player at half health
        bool lying = false;
    };
    auto any = [](const V&) { return true; };
    // The rows show the order of the draws. In mode 0, v[0] under 64 roars, else v[1] under 8
    // charges if the distance allows; at 9000 the charge is not even drawn, so one draw is used.
    // In mode 2 at half health the maul is drawn first: v[0] under 32 mauls although it is also
    // under the threat's 200. At full health that draw is left out, and threat, roar and charge
    // take the three.
    const Row rows[] = {
        {"angle 128: nothing", 0, 5000, 128, 0, +any, 0, kGigWalk, 0},
        {"mode 0 over 10999: nothing", 0, 11000, 0, 0, +any, 0, kGigWalk, 0},
        {"mode 0 roar", 0, 5000, 0, 0, [](const V& v) { return v[0] < 64; }, 1, kGigRoar, 1},
        {"mode 0 charge at 8000", 0, 8000, 0, 0, [](const V& v) { return v[0] >= 64 && v[1] < 8; }, 1, kGigCharge, 2},
        {"mode 0 no charge at 9000", 0, 9000, 0, 0, [](const V& v) { return v[0] >= 64; }, 0, kGigWalk, 1},
        {"f set: bite2", 0, 6999, 0, 1, [](const V& v) { return v[0] < 32; }, 1, kGigBite2, 1},
        {"f set: bite", 0, 6999, 0, 1, [](const V& v) { return v[0] >= 32 && v[1] < 128; }, 1, kGigBite, 2},
        {"f set: no bite", 0, 6999, 0, 1, [](const V& v) { return v[0] >= 32 && v[1] >= 128; }, 0, kGigWalk, 2},
        {"f set at 7000: nothing", 0, 7000, 0, 1, +any, 0, kGigWalk, 0},
        {"mode 2 threat", 2, 9000, 0, 0, [](const V& v) { return v[0] < 200; }, 1, kGigThreat, 1},
        {"mode 2 roar at 10500", 2, 10500, 0, 0, [](const V& v) { return v[0] < 64; }, 1, kGigRoar, 1},
        {"mode 2 f at 10000", 2, 10000, 0, 1, +any, 0, kGigWalk, 0},
        {"mode 2 maul", 2, 7999, 0, 0, [](const V& v) { return v[0] < 32; }, 1, kGigMaul, 1, 0, true},
        {"mode 2 no maul at full health", 2, 7999, 0, 0,
         [](const V& v) { return v[0] >= 200 && v[1] >= 64 && v[2] >= 8; }, 0, kGigWalk, 3},
        {"paused: snatch at 9001", 0, 9001, 0, 0, +any, 1, kGigSnatch, 0, 5, false, true},
        {"paused: no snatch at 10000", 0, 10000, 0, 0, +any, 0, kGigWalk, 0, 5, false, true},
        {"paused: no snatch standing", 0, 9500, 0, 0, +any, 0, kGigWalk, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const GuestAddr g = MakeGig(3, 0, 20000, r.mode);
        Steer(g, r.a, r.d);
        W(g).attack_pause = r.pause;
        ObjectRecord& p = ObjAt(player());
        p.health = r.half ? p.max_health / 2 : p.max_health;
        p.hit_marks = r.lying ? 2 : 0;
        CreatureBits_Put(0);
        // Sets the generator so that its next four draws satisfy the row and keeps the starting
        // point, from which DrawsSince counts.
        const u16 seed = SeedWhere(4, r.draws);
        EXPECT_EQ(Gig_Decide(g, r.f), r.ret);
        EXPECT_EQ(ObjAt(g).state_word & 0xFFFF, r.state);
        EXPECT_EQ(DrawsSince(seed), r.used);
        // The shared attack token is taken exactly when an attack was chosen; a Gig that decides
        // on nothing must leave it free.
        EXPECT_EQ((CreatureBits() & kCreatureToken) != 0, r.ret == 1);
        Obj_Free(g);
    }
}

TEST_F(GigTest, TurnStepNeedsCloseRangeOrTheOutsideArming) {
    const GuestAddr g = MakeGig(3, 0, 20000, 0);
    Steer(g, 300, 7000);
    CreatureBits_Put(0);
    EXPECT_EQ(Gig_Turn(g, 1), 0u);
    // Same angle and distance as before: the arming bit alone turns the refusal at 7000 into a
    // turn.
    CreatureBits_Put(kGigArmed);
    EXPECT_EQ(Gig_Turn(g, 1), 1u);
    EXPECT_EQ(ObjAt(g).state_word, kGigTurnStep);
    // Facing the player with nothing in the way: no turn.
    Steer(g, 0, 5000);
    EXPECT_EQ(Gig_Turn(g, 1), 0u);
    EXPECT_EQ(Gig_Turn(g, 0), 1u);
}

// ---- Combos -----------------------------------------------------------------

TEST_F(GigTest, CombosChainByCountAtTheirFrameWithinRange) {
    // In the state word the low byte is the top state and the next one the action: 0x00020D01 is
    // state 1, action 13, the charge. The third byte goes from 1 to 2, which tells a chained bite
    // from the bite already running. With A and B both set at count 2, A chains a bite and leaves
    // 1, then B finds 1 and replaces the bite with the charge, leaving 0.
    struct Row {
        const char* what;
        u32 bits;
        i16 count, toggle;
        u32 d;
        u32 want;  // 0: nothing
        i16 count_after;
    } rows[] = {
        {"A at 4: bite", kGigComboA, 4, 0, 5000, 0x00020701, 3},
        {"A at 1: charge", kGigComboA, 1, 0, 5000, 0x00020D01, 0},
        {"B at 2: bite2", kGigComboB, 2, 0, 5000, 0x00020801, 1},
        {"A+B at 2: A's bite then B's charge", kGigComboA | kGigComboB, 2, 0, 5000, 0x00020D01, 0},
        {"threat at 9: bite", kGigComboRoar, 9, 0, 12999, 0x00020701, 8},
        {"threat at 7: charge", kGigComboRoar, 7, 0, 5000, 0x00020D01, 6},
        {"threat at 5, toggle: bite", kGigComboRoar, 5, 1, 5000, 0x00020701, 4},
        {"threat at 5: lunge", kGigComboRoar, 5, 0, 5000, 0x00020C01, 4},
        {"threat at 13000: nothing", kGigComboRoar, 9, 0, 13000, 0, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const GuestAddr g = MakeGig(3, 0, 20000, 2);
        ObjectRecord& o = ObjAt(g);
        o.state_word = 0x00010701;
        o.anim_frame = 60;
        o.zone_distance = r.d;
        W(g).view.own_bits |= kGigCombo | r.bits;
        W(g).combo_count = r.count;
        W(g).combo_toggle = r.toggle;
        Gig_Combo(g, 60);
        EXPECT_EQ(o.state_word, r.want != 0 ? r.want : 0x00010701u);
        EXPECT_EQ(W(g).combo_count, r.count_after);
        // Another frame chains nothing.
        o.state_word = 0x00010701;
        Gig_Combo(g, 61);
        EXPECT_EQ(o.state_word, 0x00010701u);
        Obj_Free(g);
    }
    // The threat combo's coin at 6 sets the toggle: bite2 with 0, lunge with 1.
    for (const bool odd : {true, false}) {
        const GuestAddr g = MakeGig(3, 0, 20000, 2);
        ObjAt(g).anim_frame = 60;
        ObjAt(g).zone_distance = 100;
        W(g).view.own_bits |= kGigCombo | kGigComboRoar;
        W(g).combo_count = 6;
        // The results fit the toggle rows above: bite2 leaves the toggle at 0, so count 5 gives
        // the lunge, while the lunge leaves it at 1, so count 5 gives the bite. The lunge thus
        // does not come twice running.
        SeedWhere(1, [&](const std::vector<u32>& v) { return ((v[0] & 1) != 0) == odd; });
        Gig_Combo(g, 60);
        EXPECT_EQ(ObjAt(g).state_word, odd ? 0x00020801u : 0x00020C01u);
        EXPECT_EQ(W(g).combo_toggle, odd ? 0 : 1);
        Obj_Free(g);
    }
}

TEST_F(GigTest, TheBiteArmsKindsAThenBAndTheComboEnds) {
    const GuestAddr g = MakeGig(3, 0, 20000, 1);
    // A first draw under 128 arms kind A and a second one under 128 arms kind B, so both bits are
    // expected; the count then starts at 2.
    SeedWhere(2, [](const std::vector<u32>& v) { return v[0] < 128 && v[1] < 128; });
    ObjAt(g).state_word = kGigBite;
    Gig_Bite(g);
    EXPECT_EQ(W(g).view.own_bits & (kGigCombo | kGigComboA | kGigComboB), kGigCombo | kGigComboA | kGigComboB);
    EXPECT_EQ(W(g).combo_count, 2);
    // Mode 0 never arms.
    const GuestAddr s = MakeGig(4, 0, 20000, 0);
    ObjAt(s).state_word = kGigBite;
    // Mode 0 must not even draw, which the unchanged generator state shows.
    const u16 before = g_u16(kRand8State);
    Gig_Bite(s);
    EXPECT_EQ(W(s).view.own_bits & kGigCombo, 0u);
    EXPECT_EQ(g_u16(kRand8State), before);
    // The end of a chained attack: the threat combo roars, keeping the token.
    SetAnimLength(11, 10);
    ObjAt(g).state_word = kGigBite;
    // Assigned, not or-ed, so kinds A and B from the first part are gone and the threat combo
    // alone is left to end.
    W(g).view.own_bits = kGigCombo | kGigComboRoar | kGigToken;
    CreatureBits_Put(kCreatureToken);
    // The loop stops when the action leaves 7; the bound of 20 calls keeps a bite that does not
    // end from hanging the test.
    for (int i = 0; i < 20 && ObjAt(g).action == 7; ++i) Gig_Bite(g);
    EXPECT_EQ(ObjAt(g).state_word, kGigRoar);
    EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
    EXPECT_EQ(W(g).combo_count, 0);
}

// ---- The roar ------------------------------------------------------------------

TEST_F(GigTest, TheRoarStunsUnlessThePlayerKeepsAiming) {
    struct Row {
        const char* what;
        bool aim;
        u8 difficulty;
        bool knocked;
    } rows[] = {{"no aim: knocked down", false, 1, true},
                {"aim with a weapon: held at 10", true, 1, false},
                {"difficulty 0: never", false, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnterPlayer(0, 0, 0, 0);
        Gs().progress.difficulty = r.difficulty;
        Gs().progress.weapon_word = 1;
        const GuestAddr g = MakeGig(3, 0, 6000, 2, 2048);
        GameState& gs = Gs();
        gs.tint[0] = 0;
        ObjAt(g).state_word = kGigRoar;
        Gig_Roar(g);
        bool held = false, knocked = false;
        for (int i = 0; i < 80; ++i) {
            g_set_u16(kPad1HeldOn, r.aim ? kPadAim : 0);
            Gig_Roar(g);
            if (ObjAt(g).anim_frame == 44) {
                held = ObjAt(player()).state == 5 && gs.hold_routine == rid::Gig_RoarStun;
                EXPECT_EQ(gs.tint[0], 128);
            }
            // The object pass is not running here, so the hold routine is called by hand after the
            // roar for as long as the player is held. The next test does the same through the real
            // pass.
            if (ObjAt(player()).state == 5) Gig_RoarStun(player());
            if (ObjAt(player()).state == 2 && ObjAt(player()).action == 3) knocked = true;
        }
        EXPECT_TRUE(held);
        EXPECT_EQ(knocked, r.knocked);
        if (r.aim) {
            EXPECT_EQ(W(g).stun_time, 10);
        }
        Obj_Free(g);
    }
}

// The roar through the object pass, the player's handler running the stun:
// held from frame 44; with aim held and a weapon the stun stays at 10 and he
// is never knocked down; without aim the knock-down (kind 3, variant 50 in
// mode 2) comes 10 passes after the hold; never on difficulty 0.
TEST_F(GigTest, TheRoarsStunThroughTheObjectPass) {
    struct Row {
        const char* what;
        bool aim;
        u8 difficulty;
        int knocked_after;  // passes from the hold, -1: never
    } rows[] = {{"no aim", false, 1, 10}, {"aim with a weapon", true, 1, -1}, {"difficulty 0", false, 0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnterPlayer(0, 0, 0, 0);
        Gs().progress.difficulty = r.difficulty;
        Gs().progress.weapon_word = 1;
        Gs().hold_routine = 0;
        const GuestAddr g = MakeGig(3, 0, 6000, 2, 2048);
        ObjAt(g).state_word = kGigRoar;
        int held_at = -1, knocked_at = -1;
        for (int pass = 0; pass < 120 && ObjAt(g).action == 4; ++pass) {
            g_set_u16(kPad1HeldOn, r.aim ? kPadAim : 0);
            Obj_RunAll();
            const ObjectRecord& p = ObjAt(player());
            if (held_at < 0 && p.state == 5 && Gs().hold_routine == rid::Gig_RoarStun) held_at = pass;
            // Top state 2, kind 3 and variant 50 in the high byte make 0x32000302. The whole word
            // is compared, so a knock-down with another variant does not count.
            if (knocked_at < 0 && p.state_word == (0x0302u | 50u << 24)) knocked_at = pass;
            if (r.aim && held_at >= 0 && (W(g).view.own_bits & kGigRoarPush)) {
                EXPECT_EQ(W(g).stun_time, 10);
            }
        }
        // Without a hold the difference below would be taken from -1 and mean nothing.
        ASSERT_GE(held_at, 0) << "never held";
        if (r.knocked_after < 0) {
            EXPECT_EQ(knocked_at, -1);
        } else {
            EXPECT_EQ(knocked_at - held_at, r.knocked_after);
        }
        g_set_u16(kPad1HeldOn, 0);
        Obj_Free(g);
    }
}

// At frame 44 the roar holds only a free player: not one already hurt
// (top 2), held (top 5) or just hit (+0x174 bit 0), nor while grabs are off
// (2,26); the screen tint is set either way.
TEST_F(GigTest, TheRoarHoldsOnlyAFreePlayerAndTintsEitherWay) {
    struct Row {
        const char* what;
        u32 state_word;
        i16 marks;
        bool no_grabs;
        bool held;
    } rows[] = {{"free", 0x0001, 0, false, true},
                {"hurt", 0x0102, 0, false, false},
                {"held", 0x0005, 0, false, false},
                {"just hit", 0x0001, 1, false, false},
                {"grabs off", 0x0001, 0, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnterPlayer(0, 0, 0, 0);
        Flag_Set(kFlagNoGrabAttacks, r.no_grabs ? 1 : 0);
        GameState& gs = Gs();
        gs.hold_routine = 0;
        gs.tint[0] = gs.tint[1] = gs.tint[2] = 0;
        const GuestAddr g = MakeGig(3, 0, 6000, 0, 2048);
        ObjAt(g).state_word = kGigRoar;
        Gig_Roar(g);
        while (ObjAt(g).anim_frame < 43) Gig_Roar(g);
        // The player's state is changed between frames 43 and 44, so it is the check at the hold
        // frame itself that meets it.
        ObjAt(player()).state_word = r.state_word;
        ObjAt(player()).hit_marks = r.marks;
        Gig_Roar(g);
        ASSERT_EQ(ObjAt(g).anim_frame, 44);
        EXPECT_EQ(gs.hold_routine == rid::Gig_RoarStun, r.held);
        // A player already held is in state 5 as well, hence the second condition; the hold
        // routine tells the two cases apart.
        EXPECT_EQ(ObjAt(player()).state == 5, r.held || r.state_word == 0x0005);
        EXPECT_EQ(gs.tint[0], 128);
        EXPECT_EQ(gs.tint[2], 128);
        EXPECT_FALSE(ObjAt(g).flags & kObjTargetable);
        Obj_Free(g);
    }
    Flag_Set(kFlagNoGrabAttacks, 0);
}

// ---- The snatch and the maul -------------------------------------------------

// The snatch of a player lying knocked down holds him and starts the game
// over at frame 80 of its hold, once; a player who got up is let go.
TEST_F(GigTest, TheSnatchOfALyingPlayerEndsTheGameAtFrameEightyOnce) {
    FrameBuffers();  // the game over draws its wash
    // Entry 18 is made long enough to outlast frame 80, where the game over starts; the other two
    // are short, so the snatch's steps pass well inside the 200 calls.
    SetAnimLength(17, 30);
    SetAnimLength(18, 120);
    SetAnimLength(19, 30);
    for (const bool lying : {true, false}) {
        SCOPED_TRACE(lying ? "lying" : "got up");
        EnterPlayer(0, 0, 0, 0);
        Gs().game_mode = 3;
        const GuestAddr g = MakeGig(3, 0, 3000, 0, 2048);
        ObjectRecord& o = ObjAt(g);
        o.state_word = kGigSnatch;
        Gig_Snatch(g);
        ASSERT_EQ(o.step, 1);
        // Set after the snatch has begun, so the second case is a player who gets up during it.
        ObjAt(player()).hit_marks = lying ? 2 : 0;
        GameOvers overs;
        for (u32 i = 0; i < 200 && o.action == 10; ++i) {
            Gig_Snatch(g);
            overs.Seen(o.anim_frame);
            if (lying && o.step == 2 && o.anim_frame == 9) {
                EXPECT_EQ(ObjAt(player()).x, o.x);
                EXPECT_EQ(ObjAt(player()).z, o.z) << "set to the Gig's position at frame 8";
                EXPECT_EQ(ObjAt(player()).state, 5) << "held";
            }
        }
        if (lying) {
            EXPECT_EQ(overs.count, 1u);
            EXPECT_EQ(overs.at, 80u);
            EXPECT_FALSE(o.flags & kObjTargetable);
        } else {
            EXPECT_EQ(overs.count, 0u);
            EXPECT_NE(o.action, 10) << "the snatch of a standing player ends by mode";
        }
        Obj_Free(g);
    }
}

// The maul's hit seizes the player; its hold carries him with the Gig and
// starts the game over at frame 20, once.
TEST_F(GigTest, TheMaulsHitSeizesThePlayerAndEndsTheGameAtFrameTwenty) {
    FrameBuffers();
    SetAnimLength(13, 120);
    SetAnimLength(14, 60);
    EnterPlayer(0, 0, 0, 0);
    Gs().game_mode = 3;
    const GuestAddr g = MakeGig(3, 0, 2000, 0, 2048);
    ObjectRecord& o = ObjAt(g);
    o.state_word = kGigMaul;
    Gig_Maul(g);
    // The second call brings the maul to step 1, in which its hit can seize the player; the hit
    // then moves it on to step 2.
    Gig_Maul(g);
    ASSERT_EQ(o.step, 1);
    Gig_MaulHit(g);
    EXPECT_EQ(o.step, 2);
    EXPECT_EQ(ObjAt(player()).state, 5);
    EXPECT_FALSE(o.flags & kObjTargetable);
    GameOvers overs;
    for (u32 i = 0; i < 40; ++i) {
        // Moving the Gig by 10 each frame means that a player set down just once would fall behind
        // at the next check.
        o.x = static_cast<i16>(o.x + 10);  // the player follows the Gig every frame
        Gig_Maul(g);
        EXPECT_EQ(ObjAt(player()).x, o.x);
        EXPECT_EQ(ObjAt(player()).yaw, o.yaw);
        overs.Seen(o.anim_frame);
    }
    EXPECT_EQ(o.step, 3);
    EXPECT_EQ(overs.count, 1u);
    EXPECT_EQ(overs.at, 20u);
}

// ---- Attack hits --------------------------------------------------------------

// The hits by the yaw difference (the player facing the Gig: 2048; turned
// away, hit from behind: 0), the armed combo and the mode: damage, the
// player's hit kind and variant (his StateWord 0xVV0000KK02).
TEST_F(GigTest, AttackHitsByAngleComboAndMode) {
    // The dividing line is a yaw difference of 1024, a quarter turn: 1024 still counts as the
    // front and 1023 as behind. From behind, a hit outside a combo has kind 2, with variant 100 in
    // the mode 0 rows and 50 in mode 2, except that the smash has 100 in mode 2 as well. In a
    // combo the kind stays 1 and the damage is lower: bite2 drops from 250 to 83 in front and from
    // 300 to 150 behind.
    struct Row {
        const char* what;
        u32 (*hit)(u32);
        u32 mode;
        bool combo;
        i16 dy;
        u16 damage;
        u32 kind, variant;
    } rows[] = {
        {"bite2 face to face", Gig_Bite2Hit, 0, false, 2048, 250, 1, 0},
        {"bite2 at 1024: still the front", Gig_Bite2Hit, 0, false, 1024, 250, 1, 0},
        {"bite2 combo front", Gig_Bite2Hit, 0, true, 2048, 83, 1, 0},
        {"bite2 from behind, mode 0", Gig_Bite2Hit, 0, false, 1023, 300, 2, 100},
        {"bite2 from behind, mode 2", Gig_Bite2Hit, 2, false, 0, 300, 2, 50},
        {"bite2 combo from behind", Gig_Bite2Hit, 2, true, 0, 150, 1, 0},
        {"lunge front", Gig_LungeHit, 2, false, -2048, 300, 1, 0},
        {"lunge combo from behind", Gig_LungeHit, 0, true, -1023, 200, 1, 0},
        {"charge from behind", Gig_ChargeHit, 0, false, 0, 400, 2, 100},
        {"charge combo front", Gig_ChargeHit, 2, true, 2048, 100, 1, 0},
        {"swipe front", Gig_SwipeHit, 0, false, 2048, 250, 1, 0},
        {"swipe from behind, mode 2", Gig_SwipeHit, 2, false, 0, 300, 2, 50},
        {"smash from behind, mode 2", Gig_SmashHit, 2, false, 0, 400, 2, 100},
        {"smash front", Gig_SmashHit, 0, false, 2048, 300, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EnterPlayer(0, 0, 0, 0);
        Gs().progress.character = 0;
        const GuestAddr g = MakeGig(3, 0, 1500, r.mode, 2048);
        ObjAt(g).step = 1;
        if (r.combo) W(g).view.own_bits |= kGigCombo;
        ObjectRecord& p = ObjAt(player());
        // The Gig's yaw is 2048, so this sets the difference to dy: 2048 gives the player yaw 0,
        // face to face, and 0 gives yaw 2048, both looking the same way.
        p.yaw = static_cast<i16>((2048 - r.dy) & 4095);
        ASSERT_EQ(std::abs(Angle_Diff(ObjAt(g).yaw, p.yaw)), std::abs(r.dy));
        r.hit(g);
        EXPECT_EQ(p.state_word, 0x02u | r.kind << 8 | r.variant << 24) << std::hex << p.state_word;
        EXPECT_EQ(p.hit_damage, r.damage);
        // Outside step 1 nothing lands.
        EnterPlayer(0, 0, 0, 0);
        ObjAt(g).step = 2;
        r.hit(g);
        EXPECT_EQ(ObjAt(player()).hit_marks, 0);
        Obj_Free(g);
    }
}

// ---- Damage -----------------------------------------------------------------

TEST_F(GigTest, DamageByModeKindWindowAndTallies) {
    // A plain hit of 300 in mode 0 is 300 / 3 = 100, then 100 / 5 = 20. A third of 65535 is 21845,
    // over 30000 / 11 = 2727, so the Gig flinches; its health goes to -21745 and yet it does not
    // die. In mode 2 under immunity, 30000 costs a fifth, 6000. In a combo 6000 is under the
    // quarter, 7500, and costs 1200, while 8000 is over it and lands in full.
    struct Row {
        const char* what;
        u32 mode;
        u16 damage;
        i16 hit_kind;
        u8 attack_kind;
        u32 own, creature_bits;
        i16 immunity;
        i16 hp;
        u32 state;  // low 16 bits after the step (main ran again)
        i16 hp_after;
        bool mortal_after;
    };
    // Kind 25 in mode 0 hangs on the arming bit: without it 6000 does nothing, with it the full
    // 6000 comes off and the Gig goes down, or dies with its health set to -1 when just 5000 was
    // left.
    const Row rows[] = {
        // Mode 0: a third, then a fifth of a plain hit.
        {"mode 0 plain", 0, 300, 2, 0, 0, 0, 0, 30000, kGigWalk & 0xFFFF, 30000 - 20, false},
        {"mode 0 flinch over max/11 never kills", 0, 65535, 3, 0, 0, 0, 0, 100, 0x0102, 100 - 21845, false},
        {"mode 0 kind 25 unarmed: nothing", 0, 6000, 3, 25, 0, 0, 0, 30000, kGigWalk, 30000, false},
        {"mode 0 kind 25 armed: down", 0, 6000, 3, 25, 0, kGigArmed, 0, 30000, 0x0302, 24000, true},
        {"mode 0 kind 25 armed kills", 0, 6000, 3, 25, 0, kGigArmed, 0, 5000, 0x0303, -1, true},
        {"immunity: the tally waits", 2, 30000, 3, 0, 0, 0, 60, 30000, kGigWalk, 24000, false},
        {"maul window kind 3: stagger", 2, 30, 3, 0, kGigMaulWindow, 0, 60, 30000, 0x0202, 29970, false},
        {"combo under a quarter goes on", 2, 6000, 3, 0, kGigCombo, 0, 0, 30000, kGigWalk, 28800, false},
        {"combo over a quarter reacts", 2, 8000, 3, 0, kGigCombo, 0, 0, 30000, 0x0102, 22000, false},
        {"mode 2 dies below 0", 2, 6000, 3, 0, 0, 0, 0, 3000, 0x0103, -1, false},
        {"mode 1 keeps 1", 1, 6000, 3, 0, 0, 0, 0, 30000, 0x0102, 30000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const GuestAddr g = MakeGig(3, 0, 20000, r.mode);
        ObjectRecord& o = ObjAt(g);
        o.health = r.hp;
        // The state the Gig falls back to when a blow brings no reaction, which is why those rows
        // expect the walk.
        W(g).prev_state = kGigWalk;
        W(g).view.own_bits |= r.own;
        W(g).immunity = r.immunity;
        W(g).flinch_tally = 0;
        CreatureBits_Put(r.creature_bits);
        Hit(g, r.damage, r.hit_kind, r.attack_kind);
        Gig_Damage(g);
        EXPECT_EQ(o.state_word & 0xFFFF, r.state);
        if (r.mode == 1) {
            // Mode 1 is reset to full health at every frame; a fresh blow
            // leaves it at least 1.
            EXPECT_GE(o.health, 1);
        } else {
            EXPECT_EQ(o.health, r.hp_after);
        }
        EXPECT_EQ((CreatureBits() & kGigMortal) != 0, r.mortal_after);
        // The down's own flash frames once its first step has run.
        EXPECT_EQ(o.hit_cooldown, r.state == kGigDown ? 150 : 10);
        Obj_Free(g);
    }
}

TEST_F(GigTest, AKilledStoryGigMarksItsKillFlag) {
    const GuestAddr g = MakeGig(3, 0, 20000, 0);
    ObjAt(g).kill_flag = 9;
    ObjAt(g).health = 100;
    Flag_Set(kFlagGroupKills, 9, 0);
    W(g).prev_state = kGigWalk;
    // Without this bit a kind-25 blow does nothing in mode 0, and the Gig would live.
    CreatureBits_Put(kGigArmed);
    Hit(g, 6000, 3, 25);
    Gig_Damage(g);
    EXPECT_EQ(ObjAt(g).state, 3);
    EXPECT_NE(Flag_Check(kFlagGroupKills, 9), 0u);
}

// ---- The bridge ---------------------------------------------------------------

TEST_F(GigTest, TheBridgeStartsAndABoxDropsItsSectionAndThoseBefore) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr g = MakeGig(3, 0, 20000, 1);
    Flag_Set(6, 141, 1);
    Gig_Bridge(g);
    EXPECT_EQ(W(g).view.own_bits & (kGigBridgeStarted | kGigOnBridge), kGigBridgeStarted | kGigOnBridge);
    EXPECT_EQ(ObjAt(g).state_word, kGigShake);
    EXPECT_EQ(ObjAt(g).z, -4500);
    EXPECT_EQ(ObjAt(player()).y, -4000);
    // Section 6 ends at 4076 and that edge no longer belongs to it, so a player at 4075 falls with
    // it and one at 4076 stays up.
    struct Row {
        i16 player_z;
        bool falls;
    } rows[] = {{4075, true}, {4076, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.player_z);
        // Flags 16 to 24 of group 7 say that sections 1 to 9 are down. The first row breaks six of
        // them, so the second needs them cleared.
        for (u32 j = 1; j <= 9; ++j) Flag_Set(7, 15 + j, 0);
        ObjAt(player()).state_word = 1;
        Gs().hold_routine = 0;
        ObjAt(player()).z = r.player_z;
        ObjAt(g).x = 0;
        ObjAt(g).z = 3000;  // in section 6 (2076..4076)
        ObjAt(g).state_word = kGigCharge;
        SetBoxes(g, {AttackBox{{0, 0, 0}, 10, 0, 100, 255, 0, 100, {0, 0}}});
        EXPECT_EQ(Gig_Bridge(g), 1u);
        for (u32 j = 1; j <= 9; ++j) EXPECT_EQ(Flag_Check(7, 15 + j) != 0, j <= 6) << j;
        EXPECT_EQ(Gs().hold_routine == rid::Gig_BridgeFall, r.falls);
        // A fallen section never breaks again: the box finds nothing left.
        EXPECT_EQ(Gig_Bridge(g), 0u);
    }
}

TEST_F(GigTest, BridgeRuleWaitsForAPlayerAheadAndSmashesOtherwise) {
    EnterPlayer(0, 0, 0, 0);
    // At z 4000 the Gig keeps walking while the player is at least 500 ahead: 4500 is enough, 4499
    // is not. At 4001 a lead no longer helps, not even one of 1999. The smash is marked as
    // breaking at 4000 and 4001, but not at 2000.
    struct Row {
        i16 gig_z, player_z;
        u32 state;
        bool breaks;
    } rows[] = {{4000, 4500, kGigWalk, false},
                {4000, 4499, kGigSmash, true},
                {2000, 2300, kGigSmash, false},
                {4001, 6000, kGigSmash, true}};
    for (const Row& r : rows) {
        const GuestAddr g = MakeGig(3, 0, r.gig_z, 1);
        CreatureBits_Put(0);
        W(g).view.own_bits |= kGigOnBridge;
        ObjAt(player()).z = r.player_z;
        EXPECT_EQ(Gig_BridgeRule(g), 1u);
        EXPECT_EQ(ObjAt(g).state_word, r.state) << r.gig_z << " " << r.player_z;
        EXPECT_EQ((W(g).view.own_bits & kGigBreaks) != 0, r.breaks);
        Obj_Free(g);
    }
    // Once the last section is down the Gig leaves the bridge.
    const GuestAddr g = MakeGig(3, 0, 4000, 1);
    W(g).view.own_bits |= kGigOnBridge;
    // Flag 15 + 9 = 24 stands for section 9, the last one. Leaving the bridge clears one bit and
    // sets another: the Gig threatens from then on.
    Flag_Set(7, 24, 1);
    EXPECT_EQ(Gig_BridgeRule(g), 0u);
    EXPECT_EQ(W(g).view.own_bits & (kGigOnBridge | kGigThreatens), kGigThreatens);
}

// The bridge's fall ends the game at frame 70 of the player's fall, once;
// from then on (game mode 4) he falls no further.
TEST_F(GigTest, TheFallEndsTheGameAtFrameSeventyOnce) {
    StartFall(100);
    ObjectRecord& p = ObjAt(player());
    GameOvers overs;
    for (u32 i = 0; i < 90; ++i) {
        Gig_BridgeFall(player());
        // Read before the extra call below, which may move the animation on, so the frame noted is
        // the one at which the mode became 4. Seen has to come last, because it puts the mode back
        // to 3.
        const u32 frame = p.anim_frame;
        if (Gs().game_mode == 4) {
            const i16 y = p.y;
            Gig_BridgeFall(player());
            EXPECT_EQ(p.y, y) << "falling on in game mode 4";
        }
        overs.Seen(frame);
    }
    EXPECT_EQ(overs.count, 1u);
    EXPECT_EQ(overs.at, 70u);
}

// A fall animation shorter than 70 frames ends the game at its end, once;
// while the game goes on the fall speed stops at its largest value instead
// of wrapping round.
TEST_F(GigTest, AShortFallEndsTheGameAtItsEndAndItsSpeedSaturates) {
    const GuestAddr g = StartFall(40);
    const ObjectRecord& p = ObjAt(player());
    GameOvers overs;
    i16 speed = 0;
    // The first call raises the speed from 0 to 20. At that rate 1638 calls give 32760, and the
    // next must stop at 32767 instead of wrapping to -32756, so 2000 calls are enough to see it.
    // Seen puts the mode back to 3; left at 4, it would stop the fall.
    for (u32 i = 0; i < 2000; ++i) {
        Gig_BridgeFall(player());
        overs.Seen(p.anim_frame);
        ASSERT_GE(W(g).fall_speed, speed) << "frame " << i;
        speed = W(g).fall_speed;
    }
    EXPECT_EQ(overs.count, 1u);
    EXPECT_LT(overs.at, 70u);
    EXPECT_EQ(speed, 32767);
}

// Past the bridge's end the Gig takes no hit (its flash frames stay at 10)
// for as long as it is on the bridge, even when the player comes back.
TEST_F(GigTest, PastTheBridgesEndTheGigStaysUnhittable) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr g = MakeGig(3, 0, 3000, 1);
    ASSERT_EQ(W(g).mode_word, 1);
    W(g).view.own_bits |= kGigBridgeStarted | kGigOnBridge;
    ObjectRecord& o = ObjAt(g);
    ObjectRecord& p = ObjAt(player());
    // The rows share one Gig, so their order matters. At 10056, the bridge's end, it can still be
    // hit; 10057 starts the protection, and with the player back at 0 it holds because the passing
    // is remembered, not worked out anew from his position.
    struct Row {
        const char* name;
        i16 player_z;
        bool on_bridge;
        i16 cooldown;
    } rows[] = {
        {"at the end", 10056, true, 0},
        {"one past it", 10057, true, 10},
        {"back on the bridge", 0, true, 10},
        {"off the bridge", 10057, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.on_bridge) W(g).view.own_bits &= ~kGigOnBridge;
        // Cleared before each call, so a 10 afterwards was written by that call.
        o.hit_cooldown = 0;
        p.z = r.player_z;
        Gig_Bridge(g);
        EXPECT_EQ(o.hit_cooldown, r.cooldown);
    }
}

TEST_F(GigTest, TheFallCarriesThePlayerDownUnlessContinuing) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr g = MakeGig(3, 0, 3000, 1);
    // The link is set by hand in place of a hold; through it Gig_BridgeFall finds the Gig and with
    // it the fall speed.
    g_ref<PlayerWork>(player() + kCreatureViewAt).holder = g;
    ObjectRecord& p = ObjAt(player());
    W(g).fall_speed = 0;
    const i16 y = p.y, z = p.z;
    // The speed is raised before it is applied, so from 0 the first frame already moves y by 20; z
    // moves on by 130 in the same frame.
    Gig_BridgeFall(player());
    EXPECT_EQ(W(g).fall_speed, 20);
    EXPECT_EQ(p.y, y + 20);
    EXPECT_EQ(p.z, z + 130);
    Gs().game_mode = 4;
    Gig_BridgeFall(player());
    EXPECT_EQ(p.z, z + 130);
    // Nobody holding: nothing moves.
    g_ref<PlayerWork>(player() + kCreatureViewAt).holder = 0;
    // Back to 3, so that the missing holder and not the game mode is what stops the movement.
    Gs().game_mode = 3;
    Gig_BridgeFall(player());
    EXPECT_EQ(p.z, z + 130);
}

}  // namespace
}  // namespace creature_test
