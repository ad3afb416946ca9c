// The KTri fighters: their state sets in the image, the twin ids with the two
// given exceptions, init, a reaction on every hit, the charge's rules, the
// super's gates, its rush by frame and its landing on side 2's addresses,
// the reactions' ends and the plain dying.
#include <gtest/gtest.h>

#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/ktri.h"
#include "extra/versus.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/collision_data.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

// Packs a fighter's state word from the low byte up: top state, action, step, variant. Nothing is
// masked, so each value has to fit in a byte or it spills into its neighbour. Sw(2, 10) gives
// 0x0A02, and Sw(1, 8, 0, 1) gives 0x01000801.
constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return top | action << 8 | step << 16 | variant << 24;
}

TEST(KTriImage, BothStateSetsHoldTheirRows) {
    FreshGuest();
    // The start of a state set, read as unsigned halfwords; that is why -200 is cast and compared
    // as 0xFF38. The order matters, since half i is looked up at byte 2 * i.
    const std::vector<u16> shapes = {0,      static_cast<u16>(-200),
                                     0,      600,
                                     1400,   0x10C,
                                     0,      300,
                                     900,    900,
                                     1500,   0x108,
                                     0,      500,
                                     0,      900,
                                     1600,   0,
                                     0,      0,  // cylinders, 4 zero bytes
                                     0,      500,
                                     0,      1000,
                                     1600,   0x0C00,
                                     0,      0,  // wall (more byte 0x0C), 4 zero bytes
                                     0,      static_cast<u16>(-200),
                                     0,      800,
                                     1400,   0x10C,
                                     0,      300,
                                     900,    1100,
                                     1500,   0x108,
                                     0,      700,
                                     0,      1100,
                                     2000,   0,
                                     0,      0,
                                     0x1000, 0x4000,
                                     0x1000, 0x0020,
                                     0xFFFF, 0};  // combo
    const u32 N = rid::Nothing;
    for (const GuestAddr set : {kKTriSet1, kKTriSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const bool two = set == kKTriSet2;
        // Turns a side 1 id into the one expected in the set under test. Empty entries stay empty
        // on both sides, and the two landings are named outright because the fixed distance of
        // 0x12D0 doesn't hold for them.
        auto id = [two](u32 one) -> u32 {
            if (!two || one == rid::Nothing) return one;
            if (one == rid::KTri1_Land7) return rid::KTri2_Land7;
            if (one == rid::KTri1_Land8) return rid::KTri2_Land8;
            return one + 0x12D0;
        };
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        // The routine tables lie back to back from kKTriMain, so one running index covers them: 4
        // top states, then 10 picks, 10 actions, 11 hit, 11 die and 10 land entries. Within a
        // table the position is the action number. Action 2, the turn, thus has no pick, and
        // action 9, the super, shares Land7 with the gore, action 7.
        const std::vector<u32> tables = {
            rid::KTri1_Init, rid::KTri1_Normal, rid::KTri1_Hit, rid::KTri1_Die,
            // Pick
            rid::KTri1_PickStand, rid::KTri1_PickWalk, N, rid::KTri1_PickOn, rid::KTri1_PickCharge, rid::KTri1_PickBack,
            rid::KTri1_Steer6, rid::KTri1_Steer7, rid::KTri1_Steer8, rid::KTri1_PickSuper,
            // Action
            rid::KTri1_Stand, rid::KTri1_Walk, rid::KTri1_Turn, rid::KTri1_On, rid::KTri1_Charge, rid::KTri1_Back,
            rid::KTri1_Roar, rid::KTri1_Gore, rid::KTri1_Swipe, rid::KTri1_Super,
            // Hit
            rid::KTri1_Hurt, rid::KTri1_Hurt, rid::KTri1_Hurt, rid::KTri1_Hurt, rid::KTri1_Hurt, rid::KTri1_Hurt,
            rid::KTri1_Hurt, rid::KTri1_Hurt, rid::KTri1_Flinch8, rid::KTri1_Flinch9, rid::KTri1_Knock,
            // Die
            N, N, N, N, N, N, N, N, rid::KTri1_Dying, rid::KTri1_Dying, rid::KTri1_Dying,
            // Land
            N, N, N, N, rid::KTri1_Land4, N, N, rid::KTri1_Land7, rid::KTri1_Land8, rid::KTri1_Land7};
        for (u32 i = 0; i < tables.size(); ++i)
            EXPECT_EQ(g_u32(set + kKTriMain + 4 * i), id(tables[i])) << "entry " << i;
        // Both rows are indexed by action. The gore and the swipe (7 and 8) carry 200, the super
        // (9) 2500, all with id 3; the charge (4) has zeros in both rows.
        const i16 power[10] = {0, 0, 0, 0, 0, 0, 0, 200, 200, 2500}, ids[10] = {0, 0, 0, 0, 0, 0, 0, 3, 3, 3};
        for (u32 a = 0; a < 10; ++a) {
            EXPECT_EQ(g_i16(set + kKTriPower + 2 * a), power[a]);
            EXPECT_EQ(g_i16(set + kKTriAttackId + 2 * a), ids[a]);
        }
        EXPECT_EQ(g_u32(set + kKTriSetBytes - 4), 0u);
    }
}

TEST(KTriImage, TwinIdsFollowTheirSideOneIdsButForTheTwoLandings) {
// Expands the routine list into pairs of side 1 and side 2 ids, so a routine added to that list is
// checked here without touching the test.
#define KTRI_PAIR(Name) {rid::KTri1_##Name, rid::KTri2_##Name},
    const std::vector<std::pair<u32, u32>> ktri = {VSN_KTRI_ROUTINES(KTRI_PAIR)};
#undef KTRI_PAIR
    for (const auto& [one, two] : ktri) {
        SCOPED_TRACE(Routine_Name(one));
        // These two break the fixed distance and are compared with their full addresses after the
        // loop.
        if (one == rid::KTri1_Land7 || one == rid::KTri1_Land8) continue;
        EXPECT_EQ(two, one + 0x12D0);
        EXPECT_NE(Routine_Find(two), nullptr);
    }
    EXPECT_EQ(rid::KTri2_Land7, 0x465F00u);
    EXPECT_EQ(rid::KTri2_Land8, 0x465F30u);
    EXPECT_STREQ(Routine_Name(rid::KTri2_Land7), "KTri2_Land7");
    // The loop checks distances alone, so a shift common to both sides would pass it. Full
    // addresses near the start and the end of the routines pin them down.
    EXPECT_EQ(rid::KTri2_Handler, 0x465070u);
    EXPECT_EQ(rid::KTri2_Dying, 0x466280u);
}

// Places two KTri fighters 2000 apart, kind 37 on side 1 and kind 38 on side 2, the second turned
// by 2048 so that it looks toward -z at the first. Several tests call SetUp again inside their
// loops to start a case from this same state.
class KTriTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        MakeFighterModel(fighter_test::kFighterModel1, kKTriAnimSet);
        MakeFighterModel(fighter_test::kFighterModel2, kKTriAnimSet);
        Gs().game_type = 2;
        s1_ = PlaceFighter(1, 37, 0, 0, -1500);
        s2_ = PlaceFighter(2, 38, 0, 0, 500, 2048);
        // One frame lets both fighters go through their init, so the tests start in top state 1
        // and may then overwrite the state word.
        Run(1);
    }
    // Runs both handlers for the given number of frames, side 1 before side 2. Tests that want one
    // side to stand still call RunFighters with a single handler instead.
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KTri1_Handler, s1_}, {rid::KTri2_Handler, s2_}}, pads);
    }
    // Side 1's work record. KTri_Side counts from 0, while PlaceFighter counts the sides from 1.
    KTriWork& W1() { return KTriWorkOf(KTri_Side(0)); }
    // Works the animation number back from the address of its first key. The division drops an
    // offset inside the block, so an animation entered at a later key, as the super's second one
    // is, still gives its own number.
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock;
    }
};

TEST_F(KTriTest, InitSetsTheFighterUpAndNeverLeavesTheObjectTest) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        EXPECT_EQ(r.health, 2200);
        EXPECT_EQ(r.max_health, 2200);
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.head_part, 12);
        EXPECT_EQ(r.head_160, 8);
        EXPECT_EQ(r.pitch_step, 21);
        EXPECT_EQ(r.yaw_step, 32);
        EXPECT_EQ(r.pitch_limit, 0);
        EXPECT_EQ(r.yaw_limit, 512);
        EXPECT_EQ(r.shadow, 0xA0);
        EXPECT_EQ(r.shadow_size_z, 30000);
    }
    // Each side's animation set is its own model base plus the same offset 0x2DC4. The two bases
    // lie 0x2A500 apart, the distance that the super's landing test uses again.
    EXPECT_EQ(ObjAt(s1_).anim_set, 0x662500u + 0x2DC4);
    EXPECT_EQ(ObjAt(s2_).anim_set, 0x638000u + 0x2DC4);
    EXPECT_EQ(ObjAt(s2_).cylinders_a, kKTriSet2 + kKTriWall);
    EXPECT_EQ(ObjAt(s2_).hit_spheres, kKTriSet2 + kKTriSpheres);
    ObjAt(s2_).kind = 29;  // a foe the KRex would leave out
    // The flag must stay clear over further frames too, with the foe's kind changed after init.
    Run(3);
    EXPECT_EQ(ObjAt(s1_).flags & kObjNoObjTest, 0u);
}

// Every hit makes a reaction: Flinch8, Flinch9 once the accumulator passes
// 160, Knock for id 3; the damage x1.5 in the own window.
TEST_F(KTriTest, EveryHitReacts) {
    // One blow: the accumulator before it, the action the hit state starts from, the raw damage
    // and whether the own window is open, then the expected reaction, accumulator and damage
    // taken. Starting action 7 stands for id 3. The limit is passed, not reached: 150 + 10 = 160
    // gives Flinch8 and keeps 160, while 151 + 10 = 161 gives Flinch9 and clears it. In the window
    // 50 becomes 75, and 100 + 75 = 175 passes the limit where 150 would not. Knock wins over both
    // flinches, but 200 + 10 still clears the accumulator.
    struct Case {
        i32 acc;
        u32 action;
        u16 damage;
        bool window;
        u32 want;
        i32 want_acc;
        u16 taken;
    } cases[] = {
        {0, 4, 10, false, 8, 10, 10}, {150, 5, 10, false, 8, 160, 10}, {151, 6, 10, false, 9, 0, 10},
        {100, 4, 50, true, 9, 0, 75}, {0, 7, 10, false, 10, 10, 10},   {200, 7, 10, false, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "acc " << c.acc << " action " << c.action << " damage " << c.damage);
        ObjectRecord& o = ObjAt(s1_);
        // The cases share one fighter, so health is refilled for each. The targetable flag is
        // cleared to show that the hit sets it again.
        o.health = 2200;
        o.flags &= ~kObjTargetable;
        W1().acc = c.acc;
        o.state_word = Sw(2, c.action);
        o.hit_damage = c.damage;
        o.fight_flags = c.window ? kFightWindow : 0;
        RoutineCall(rid::KTri1_Hurt, s1_);
        const ObjectRecord& r = ObjAt(s1_);
        // Step 1 shows that the chosen reaction has already run its first step within the same
        // call.
        EXPECT_EQ(r.state_word, Sw(2, c.want, 1));
        EXPECT_EQ(W1().acc, c.want_acc);
        // The expected loss goes through Damage_Scale, as the taken damage depends on the
        // difficulty; the accumulator above counts the unscaled amount.
        EXPECT_EQ(r.health, 2200 - Damage_Scale(c.taken));
        EXPECT_EQ(r.hit_cooldown, 10);
        EXPECT_NE(r.flags & kObjTargetable, 0u);
        EXPECT_EQ(r.move[2], 0);
    }
    // The accumulator drains by 3 a frame, here from 100 to 97, so blows spread out in time may
    // not add up to a Flinch9.
    W1().acc = 100;
    Run(1);
    EXPECT_EQ(W1().acc, 97);
}

// The reactions stand on their frames (no turn): Turn when 0x08 is held
// without up, else Stand.
TEST_F(KTriTest, TheReactionsEndOnTheirFrames) {
    // Flinch8 and Flinch9 share animation 8 and differ in the frame they end on, 1 against 24. The
    // held word 0x1008 has both 0x08 and up, so that case ends in Stand.
    struct Case {
        u32 action, anim;
        i32 last;  // the last frame of the reaction
        u16 held;
        u32 then;
    } cases[] = {{8, 8, 1, 0, 0}, {9, 8, 24, 0x0008, 2}, {10, 9, 41, 0x1008, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetUp();
        // Gives every animation 60 frames, more than the longest reaction needs, so an end at
        // frame 1, 24 or 41 comes from the routine's own limit and not from the animation running
        // out.
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterKeys(n, std::vector<u32>(30, 2));
        W1().held = c.held;
        ObjAt(s1_).yaw = 300;
        ObjAt(s1_).state_word = Sw(2, c.action);
        i32 last = -1;
        for (u32 n = 0; n < 100 && ObjAt(s1_).state == 2; ++n) {
            // Read before the call, so after the loop this is the frame on which the reaction was
            // left. The bound of 100 keeps a reaction that fails to end from hanging the test.
            last = ObjAt(s1_).anim_frame;
            RoutineCall(rid::KTri1_Hit, s1_);
            if (n == 0) {
                EXPECT_EQ(AnimOf(s1_), c.anim);
            }
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, c.then));
        EXPECT_EQ(ObjAt(s1_).yaw, 300);
    }
}

// Calls the pick routines directly with hand-set pads and compares the resulting state word and
// yaw. Held 0x2000 turns by +50 and 0x8000 by -50, also on a frame that changes the action, as the
// walk's roar case shows.
TEST_F(KTriTest, PicksFollowTheirRulesInOrder) {
    // Marks cases where the pick must leave the state word alone.
    constexpr u32 kStay = 0xFFFFFFFF;
    // The swipe's variant follows the sign of the angle: -5 gives variant 1 and 7 gives variant 0.
    // Pressing 0x01 in the charge roars while 0x1040 is held, but gives Stand once 0x40 is let go.
    struct Case {
        u32 pick, action;
        u16 held, pressed;
        i16 angle;
        u32 want, variant;
        i32 turn;
    } cases[] = {
        {rid::KTri1_PickCharge, 4, 0x0008, 0, 5, 2, 0, 0},    {rid::KTri1_PickCharge, 4, 0x0000, 0, 5, 0, 0, 0},
        {rid::KTri1_PickCharge, 4, 0x1020, 0, 5, 7, 0, 0},    {rid::KTri1_PickCharge, 4, 0x1010, 0, -5, 8, 1, 0},
        {rid::KTri1_PickCharge, 4, 0x1040, 0x01, 5, 6, 0, 0}, {rid::KTri1_PickCharge, 4, 0x3040, 0, 5, kStay, 0, 50},
        {rid::KTri1_PickCharge, 4, 0x1000, 0x01, 5, 0, 0, 0},  // 0x40 released: Stand, not a roar
        {rid::KTri1_PickStand, 0, 0x1040, 0, 5, 4, 0, 0},     {rid::KTri1_PickStand, 0, 0x1000, 0, 5, 3, 0, 0},
        {rid::KTri1_PickStand, 0, 0x0010, 0, 7, 8, 0, 0},     {rid::KTri1_PickStand, 0, 0, 0x08, 5, 2, 0, 0},
        {rid::KTri1_PickWalk, 1, 0x0000, 0, 5, 0, 0, 0},      {rid::KTri1_PickWalk, 1, 0x8000, 0x01, 5, 6, 0, -50},
        {rid::KTri1_PickOn, 3, 0x1040, 0, 5, 4, 0, 0},        {rid::KTri1_PickOn, 3, 0x0008, 0, 5, 2, 0, 0},
        {rid::KTri1_PickBack, 5, 0x4020, 0, 5, 7, 0, 0},      {rid::KTri1_PickBack, 5, 0x2000, 0, 5, 0, 0, 50},
        {rid::KTri1_Steer7, 7, 0x2000, 0, 5, kStay, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Routine_Name(c.pick) << " held " << std::hex << c.held << " pressed "
                                        << c.pressed);
        ObjectRecord& o = ObjAt(s1_);
        // Starts at step 1 because a new action begins at step 0. Even a pick that chose the
        // running action again would therefore show as a change.
        o.state_word = Sw(1, c.action, 1, 0);
        o.yaw = 1000;
        W1().held = c.held;
        W1().head.pressed = c.pressed;
        W1().angle = c.angle;
        RoutineCall(c.pick, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, c.want == kStay ? Sw(1, c.action, 1, 0) : Sw(1, c.want, 0, c.variant));
        EXPECT_EQ(ObjAt(s1_).yaw, 1000 + c.turn);
    }
    // The super steers only in its first two steps.
    for (const u32 step : {0u, 1u, 2u}) {
        ObjAt(s1_).state_word = Sw(1, 9, step);
        ObjAt(s1_).yaw = 1000;
        W1().held = 0x2000;
        RoutineCall(rid::KTri1_PickSuper, s1_);
        EXPECT_EQ(ObjAt(s1_).yaw, step <= 1 ? 1050 : 1000) << "step " << step;
    }
}

// Half of the full 2200 is 1100, and that value itself already opens the super while 1101 does
// not. A fighter already in action 9 can't start it again.
TEST_F(KTriTest, TheSuperOpensAtHalfHealth) {
    struct Case {
        i16 health;
        u32 action;
        bool starts;
    } cases[] = {{1101, 0, false}, {1100, 0, true}, {1100, 9, false}, {600, 3, true}};
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " action " << c.action);
        SetUp();
        ObjAt(s1_).health = c.health;
        ObjAt(s1_).state_word = Sw(1, c.action, 1);
        g_set_u32(kKTriSet1 + kKTriCombo, 0);
        bool started = false;
        // Presses one button of the combo per frame with up held throughout. The result is
        // overwritten on each pass, so what counts is the state after the fourth press.
        for (u32 i = 0; i < 4; ++i) {
            SuperMove().flash = 0;
            RunFighters(1, {{rid::KTri1_Handler, s1_}}, [&](u32) { return Pads{0x1000, combo[i], 0, 0}; });
            started = SuperMove_Active() && ObjAt(s1_).action == 9;
        }
        EXPECT_EQ(started, c.starts);
    }
}

// The super's rush by frame: still through its first animation, then
// toward 9600 by 300 up to frame 15 and back toward 300 by 30, stopped at
// its end.
TEST_F(KTriTest, TheSuperRushesUpToFrameFifteen) {
    SetFighterAnim(1, 2);                        // 20 frames
    SetFighterKeys(5, std::vector<u32>(30, 1));  // from key 12: frames 12..30
    ObjAt(s1_).state_word = Sw(1, 9);
    RoutineCall(rid::KTri1_Super, s1_);
    EXPECT_EQ(AnimOf(s1_), 1u);
    while (ObjAt(s1_).step == 1) {
        RoutineCall(rid::KTri1_Super, s1_);
        // The call that ends the first animation also moves the step on, so its speed is left out
        // of this check.
        if (ObjAt(s1_).step == 1) {
            EXPECT_EQ(ObjAt(s1_).move[2], 0);
        }
    }
    EXPECT_EQ(AnimOf(s1_), 5u);
    EXPECT_EQ(ObjAt(s1_).anim_frame, 12);
    // A second model of the speed, kept in step with the routine. Up to frame 15 a call adds 300,
    // so 600 becomes 900; later calls take off 30, so 900 becomes 870, and the speed settles at
    // 300 from either side.
    i32 v = 0;
    u32 n = 0;
    for (; n < 60 && ObjAt(s1_).action == 9; ++n) {
        RoutineCall(rid::KTri1_Super, s1_);
        // The call that ends the super clears the speed, so the model no longer applies; the end
        // state is checked after the loop.
        if (ObjAt(s1_).action != 9) break;
        const i32 f = ObjAt(s1_).anim_frame;
        if (f <= 15) v = std::min(v + 300, 9600);
        else v = v > 300 ? std::max(v - 30, 300) : std::min(v + 30, 300);
        EXPECT_EQ(ObjAt(s1_).move[2], v) << "frame " << f;
    }
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
    EXPECT_EQ(ObjAt(s1_).move[2], 0);
}

// The rush through the whole frame, walls tested from the previous position:
// it stops in front of a wall at z = -4000 that faces the room (+z).
TEST_F(KTriTest, TheRushStaysInFrontOfTheWall) {
    std::vector<CollGroupDesc> groups = player_test::RoomGroups();
    CollGroupDesc wall = Polyline({{-5000, -4000}, {5000, -4000}}, 0x0001);
    wall.mask = kCollMaskNotFloor;
    groups.push_back(wall);
    SetCollisionGroups(groups);
    SetFighterAnim(1, 1);  // 10 frames
    SetFighterKeys(5, std::vector<u32>(30, 1));
    ObjAt(s1_).yaw = 2048;  // toward -z
    ObjAt(s1_).state_word = Sw(1, 9);
    i16 nearest = 0;
    for (u32 n = 0; n < 40; ++n) {
        RunFighters(1, {{rid::KTri1_Handler, s1_}});
        nearest = std::min(nearest, ObjAt(s1_).z);
        EXPECT_GT(ObjAt(s1_).z, -4000) << "frame " << n;
    }
    // Needed beside the check in the loop, which a fighter that didn't move would pass as well.
    // The circle puts the stop near -4000 + 1000 = -3000, and -2900 leaves some slack.
    EXPECT_LT(nearest, -2900);  // it did rush up to the wall (its wall circle 1000 wide)
}

// Side 2's super lands on side 1 with power 2500 and runs the gore's landing
// on side 2's addresses (side 1's less 0x2A500); the charge never tests.
TEST_F(KTriTest, SuperHitsRunTheGoresLandingOnSideTwosAddresses) {
    // An attack box open from frame 0 to 255 and far larger than the gap between the fighters.
    // With it the charge would hit if it tested at all, so the missing hit below means something.
    const AttackBox wide{{0, 0, 0}, 4000, 0, 255, 255, 0, 2000, {0, 0}};
    SetFighterAnim(0, 4, {wide});
    ObjAt(s2_).state_word = Sw(1, 4);
    for (u32 n = 0; n < 20; ++n) {
        // Puts the fighter back each frame, so the charge can't carry it away from side 1. Pad 2
        // holds 0x1040, which keeps the charge going.
        ObjAt(s2_).z = 500;
        RunFighters(1, {{rid::KTri2_Handler, s2_}}, [](u32) { return Pads{0, 0, 0x1040, 0}; });
    }
    EXPECT_EQ(ObjAt(s2_).action, 4);
    EXPECT_EQ(FighterViewOf(s1_).pending_hit, 0);
    SetFighterAnim(1, 4, {wide});
    ObjAt(s2_).state_word = Sw(1, 9);
    // Empties the light slot first, so the script found afterwards must come from this landing.
    ObjAt(s2_).lights[0] = {};
    RunFighters(1, {{rid::KTri2_Handler, s2_}});
    EXPECT_EQ(FighterViewOf(s1_).pending_hit, 1);
    EXPECT_EQ(ObjAt(s1_).hit_damage, 2500);
    EXPECT_EQ(ObjAt(s2_).lights[0].script, 0x6785D8u - 0x2A500);
}

TEST_F(KTriTest, TheDyingIsPlainAndEndsTheBoutOrTheGame) {
    for (const u8 game_type : {u8{2}, u8{0}}) {
        SCOPED_TRACE(int(game_type));
        SetUp();
        FrameBuffers();
        // Has to follow SetUp, which sets the game type back to 2.
        Gs().game_type = game_type;
        SetFighterAnim(10, 4);  // 40 frames
        ObjectRecord& o = ObjAt(s1_);
        // The blow takes more than the health left. Health then ends at exactly -1, however large
        // the overshoot, and the same call goes on to the first step of the dying instead of a
        // flinch.
        o.health = 10;
        o.hit_damage = 500;
        o.state_word = Sw(2, 4);
        RoutineCall(rid::KTri1_Hurt, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(3, 8, 1));
        EXPECT_EQ(ObjAt(s1_).health, -1);
        EXPECT_EQ(AnimOf(s1_), 10u);
        // Cleared beforehand so that the check after the animation shows that the dying starts no
        // shake.
        Flag_Set(kFlagShakeRunning, 0);
        for (u32 n = 0; n < 100 && ObjAt(s1_).step == 1; ++n) RunFighters(1, {{rid::KTri1_Handler, s1_}});
        ASSERT_EQ(ObjAt(s1_).step, 2);
        EXPECT_EQ(Flag_Check(kFlagShakeRunning), 0u);
        EXPECT_EQ(ObjAt(s1_).lights[0].script, 0u);
        EXPECT_EQ(ObjAt(s1_).flags & 0x30, 0x30u);
        // Reaching step 2 doesn't yet report the end; the next frame does. Game type 2 then raises
        // the done flag, while type 0 switches the game mode to 4.
        EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
        RunFighters(1, {{rid::KTri1_Handler, s1_}});
        EXPECT_EQ(Flag_Check(kFlagFighterDone), game_type == 2 ? 1u : 0u);
        EXPECT_EQ(Gs().game_mode == 4, game_type != 2);
    }
}

// A bout in the room: KTri side 1 (kind 37) against KRex side 2 (kind 36,
// its animation set at 0x63AC54), the versus hit dispatcher run after the
// two handlers every pass. Pad 1 presses 0x20 every 50 passes: each landed
// gore (power 200, id 3, no own window on the KRex) staggers the KRex and
// costs it 200 until it dies. The control without the presses: 2000 stays.
TEST_F(KTriTest, GoresStaggerAKRexUntilItDies) {
    for (const bool presses : {true, false}) {
        SCOPED_TRACE(presses ? "gores" : "control");
        SetUp();
        // MakeFighterModel takes an offset from the model base, so the KRex's full address is
        // reduced by that base.
        MakeFighterModel(fighter_test::kFighterModel2, 0x63AC54 - fighter_test::kFighterModel2);
        // The gore from key 12 of 2-frame keys: frames 24..42, its window on 28..38.
        SetFighterKeys(5, std::vector<u32>(30, 2), {AttackBox{{0, 0, 1200}, 800, 28, 38, 255, 0, 800, {0, 0}}});
        SetFighterKeys(24, std::vector<u32>(30, 2));  // the stagger: 60 frames from key 1
        // Takes side 2 over from the KTri that SetUp placed there; s2_ is not run in this test.
        const GuestAddr rex = PlaceFighter(2, 36, 0, 0, 500, 2048);
        Gs().progress.difficulty = 1;  // blows at their power
        const GuestAddr dispatcher = Slot(3);
        std::vector<i32> health = {};
        std::vector<u32> reactions;
        // Presses fall on passes 10, 60, 110 and so on, 24 of them within the bound, while 11
        // landed gores are enough.
        for (u32 pass = 0; pass < 1200 && ObjAt(rex).state != 3; ++pass) {
            const bool press = presses && pass % 50 == 10;
            const Pads p{static_cast<u16>(press ? 0x20 : 0), static_cast<u16>(press ? 0x20 : 0), 0, 0};
            RunFighters(1, {{rid::KTri1_Handler, s1_}, {rid::KRex2_Handler, rex}}, [&](u32) { return p; });
            // Comes after both handlers, so a gore that landed in this pass is dealt with in the
            // same pass.
            Ao17_Handler(dispatcher);
            // Stores changes alone, so the list's length counts the blows, and in the control it
            // stays at one entry.
            if (health.empty() || health.back() != ObjAt(rex).health) health.push_back(ObjAt(rex).health);
            // Samples a stagger at one fixed frame, so that it isn't added again on each of its
            // passes. The mask keeps top state and action, and 0x0A02 is Sw(2, 10).
            if (ObjAt(rex).state == 2 && ObjAt(rex).step == 1 && ObjAt(rex).anim_frame == 2)
                reactions.push_back(ObjAt(rex).state_word & 0xFFFF);
        }
        ASSERT_FALSE(health.empty());
        EXPECT_EQ(health.front(), 2000);
        if (!presses) {
            EXPECT_EQ(health.size(), 1u);
            continue;
        }
        const i32 blow = Damage_Scale(200);
        ASSERT_EQ(blow, 200);
        // Leaves out the last entry, because the deadly blow writes -1 and not the true
        // difference.
        for (size_t i = 1; i + 1 < health.size(); ++i) EXPECT_EQ(health[i - 1] - health[i], blow) << "blow " << i;
        // The list runs 2000, 1800 and on down to 0, then -1, which makes 2000 / 200 + 2 = 12
        // entries. At 0 the KRex still lives.
        EXPECT_EQ(health.back(), -1);
        EXPECT_EQ(ObjAt(rex).state, 3);
        // Down to 0 and then below it: the first blow that leaves less than 0.
        EXPECT_EQ(health.size(), static_cast<size_t>(2000 / blow + 2));
        for (const u32 r : reactions) EXPECT_EQ(r, 0x0A02u);
        // The loop above passes on an empty list, so this makes sure that a stagger was seen.
        EXPECT_FALSE(reactions.empty());
    }
}

}  // namespace
