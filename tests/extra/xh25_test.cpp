// The wave mode's character 11: its state set in the image and its record,
// the set-up, the calls and the super, the summons, a member's placement,
// set-up, life and bite, the one hit point in the wave mode, the pad
// control and the actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "creatures/creature_records.h"
#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/xh25.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::LateSpawnScript;
using fighter_test::LiveSpawners;

constexpr u8 kFiller = 0xFF;  // an active slot the object pass leaves alone
constexpr u32 kSet = 0x71D5D8, kLeapEffect = 0x667F00;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}

TEST(Xh25Image, TheStateSetIsInTheImage) {
    FreshGuest();
    // The shapes and the super's sequence, byte for byte.
    const u8 rows[0x3C] = {
        0, 0, 0,    0, 0,    0, 0x90, 1, 0x90, 1,    0,    0, 0,    0,    0, 0,  // object cylinder
        0, 0, 0,    0, 0,    0, 0x90, 1, 0x90, 1,    0,    0, 0,    0,    0, 0,  // wall cylinder
        0, 0, 0xC8, 0, 0xC8, 0, 0x58, 2, 0x58, 2,    0,    0,                    // hit sphere
        0, 0, 0,    0, 0x10, 0, 0x10, 0, 0,    0x40, 0x20, 0, 0xFF, 0xFF, 0, 0,  // 0x10, 0x10, down, 0x20
    };
    for (u32 i = 0; i < sizeof rows; ++i) EXPECT_EQ(g_u8(kSet + i), rows[i]) << "byte +" << i;
    const u32 N = rid::Nothing, react = rid::Xh25_HitReact;
    fighter_test::ExpectRoutineWords(0x71D614, {rid::Xh25_Init, rid::Xh25_Normal, rid::Xh25_Hit, rid::Xh25_Die});
    fighter_test::ExpectRoutineWords(0x71D624, {rid::Xh25_StandCtl, rid::Xh25_TurnCtl, N, rid::Xh25_WalkCtl,
                                                rid::Xh25_RunCtl, rid::Xh25_BackCtl, N, N, rid::Xh25_TurnPad});
    fighter_test::ExpectRoutineWords(0x71D648,
                                     {rid::Xh25_Stand, rid::Xh25_Turn, rid::Xh25_TurnToFoe, rid::Xh25_Walk,
                                      rid::Xh25_Run, rid::Xh25_Back, rid::Xh25_Spin, rid::Xh25_Call, rid::Xh25_Leap});
    fighter_test::ExpectRoutineWords(0x71D66C,
                                     {react, react, react, react, react, react, react, react, rid::Xh25_Flinch});
    fighter_test::ExpectRoutineWords(0x71D690, {N, N, N, N, N, N, N, N, rid::Xh25_Fall});
    fighter_test::ExpectRoutineWords(0x71D6B4, {N, N, N, N, N, N, N, N, rid::Xh25_SparkLeap});
    for (u32 a = 0; a < 10; ++a) EXPECT_EQ(g_i16(0x71D6D8 + 2 * a), a == 8 ? 100 : 0) << "power " << a;
    fighter_test::ExpectRoutineWords(0x71D6EC,
                                     {rid::Xh25_PackInit, rid::Xh25_PackRun, rid::Xh25_PackRun, rid::Xh25_PackRun});
    // The attack ids are read from work memory nothing writes.
    for (u32 a = 0; a < 9; ++a) EXPECT_EQ(g_u16(0x746D0C + 2 * a), 0u);
    // Kind 25 of area 9 runs the character.
    Area9_SetTables();
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 25), rid::Xh25_Handler);
    EXPECT_NE(Routine_Find(rid::Xh25_Pack), nullptr);
}

// The character in slot 0 of a room of 40 slots (members spawn above slot
// 2), area 9's kinds, the wave mode, its set at 0x665D00.
class Xh25Test : public FighterRoomTest {
   protected:
    GuestAddr xh_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetObjectPool(40, 2);
        Area9_SetTables();
        SetCharacter(11, 0, 1);
        Gs().progress.difficulty = 1;
        MakeWaveRoom();
        g_set_u16(kRand8State, 0x1234);
        xh_ = PlaceFighter(0, 25, 0, 0, 0);
    }
    // n frames of every active object of kind 25 in slot order, as the object pass runs them.
    void Frames(u32 n, const std::function<fighter_test::Pads(u32)>& pads = {}) {
        for (u32 i = 0; i < n; ++i) {
            const fighter_test::Pads p = pads ? pads(i) : fighter_test::Pads{};
            g_set_u16(kPad1HeldOn, p.held1);
            g_set_u16(kPad1PressedOn, p.pressed1);
            for (u32 slot = 0; slot < ObjectCount(); ++slot) {
                const ObjectRecord& o = ObjAt(Slot(slot));
                if ((o.flags & kObjActive) && o.kind == 25) RoutineCall(rid::Xh25_Handler, Slot(slot));
            }
        }
    }
    void Pressed(u16 pressed, u16 held = 0) {
        Frames(1, [&](u32) { return fighter_test::Pads{held, pressed, 0, 0}; });
    }
    // The super's pad sequence, one mask a frame.
    static fighter_test::Pads Sequence(u32 i) {
        constexpr u16 masks[4] = {0x10, 0x10, 0x4000, 0x20};
        return fighter_test::Pads{0, i < 4 ? masks[i] : u16(0), 0, 0};
    }
    // Members alive, and those in their first running frame (life 60).
    u32 Members(bool fresh = false) {
        u32 n = 0;
        for (u32 slot = 1; slot < ObjectCount(); ++slot) {
            const ObjectRecord& o = ObjAt(Slot(slot));
            if ((o.flags & kObjActive) && o.kind == 25 && o.spawn_param == 1 && (!fresh || o.variant == 60)) ++n;
        }
        return n;
    }
    void FillEnemySlots(u32 leave_free) {
        for (u32 slot = 3; slot < 40 - leave_free; ++slot) {
            ObjAt(Slot(slot)).flags = kObjActive;
            ObjAt(Slot(slot)).kind = kFiller;
        }
    }
    ObjectRecord& X() { return ObjAt(xh_); }
    Xh25Work& W() { return Xh25WorkOf(); }
};

// Its own set-up: the model and set saved for the pack, one hit point, the
// KComp shadow and head, +0xFE as the model left it, no member alive; the
// charge and the count-down survive it.
TEST_F(Xh25Test, InitSavesTheModelAndEmptiesThePack) {
    W().pack = 4;
    W().charge = 3;
    W().countdown = 8;
    Frames(1);
    EXPECT_EQ(X().state_word & 0xFFFF, Sw(1, 0) & 0xFFFF);
    EXPECT_EQ(W().model, X().model);
    EXPECT_EQ(W().model, fighter_test::kFighterModel1);
    EXPECT_EQ(W().anim_set, X().anim_set);
    EXPECT_EQ(W().anim_set, 0x665D00u);
    EXPECT_EQ(X().health, 1);
    EXPECT_EQ(X().max_health, 1);
    EXPECT_EQ(X().cylinders_b, kSet);
    EXPECT_EQ(X().cylinders_a, kSet + 0x10);
    EXPECT_EQ(X().hit_spheres, kSet + 0x20);
    EXPECT_EQ(X().head_part, 2);
    EXPECT_EQ(X().head_160, 1);
    EXPECT_EQ(X().pitch_step, 21);
    EXPECT_EQ(X().yaw_step, 32);
    EXPECT_NE(X().shadow & 0x20, 0);
    EXPECT_EQ(W().foe, xh_);
    EXPECT_EQ(W().pack, 0);
    EXPECT_EQ(W().charge, 3);
    EXPECT_EQ(W().countdown, 7);  // the frame's own count-down after the set-up
    EXPECT_NE(X().flags & kObjNoObjTest, 0u);
    // +0xFE untouched (the shared set-up would make it 3).
    X().draw_flags = 2;
    X().state_word = 0;
    Frames(1);
    EXPECT_EQ(X().draw_flags, 2);
}

// Calls raise the charge up to 5; the super takes the sequence, a charge
// above 2 or (0,11), and a count-down of 0, and empties the charge.
TEST_F(Xh25Test, CallsChargeTheSuper) {
    Frames(1);
    SetFighterAnim(3, 1);  // a 10-frame call
    for (u32 n = 0; n < 6; ++n) {
        Pressed(0x01);
        EXPECT_EQ(X().action, 7);
        Frames(12);
        EXPECT_EQ(X().state_word, Sw(1, 0, 1));
        EXPECT_EQ(W().charge, std::min<i32>(n + 1, 5));
    }
    struct Case {
        i16 charge;
        bool full_health;
        i16 countdown;
        bool started;
    } cases[] = {{0, false, 0, false}, {2, false, 0, false}, {3, false, 0, true},
                 {5, false, 0, true},  {0, true, 0, true},   {5, false, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "charge " << c.charge << " (0,11) " << c.full_health << " count-down "
                                        << c.countdown);
        SetUp();
        Frames(1);
        Flag_Set(kFlagFullHealth, c.full_health ? 1 : 0);
        W().charge = c.charge;
        W().countdown = c.countdown;
        SuperMove().flash = 0;
        Frames(4, Sequence);
        EXPECT_EQ(SuperMove_Active(), c.started);
        EXPECT_EQ(W().countdown, c.started ? 149 : std::max(c.countdown - 4, 0));
        EXPECT_EQ(W().charge, c.started ? 0 : c.charge);
    }
}

// A super's 150 frames: a summon on every odd count-down, 75 with free
// slots; none without, while the super still runs its count-down. The pack
// count and (7,27) follow the members.
TEST_F(Xh25Test, TheSuperSummonsSeventyFiveOrNoneWithoutSlots) {
    for (const u32 free_slots : {37u, 0u}) {
        SCOPED_TRACE(free_slots);
        SetUp();
        Frames(1);
        FillEnemySlots(free_slots);
        W().charge = 3;
        Frames(4, Sequence);
        ASSERT_EQ(W().countdown, 149);
        EXPECT_TRUE(SuperMove_Active());
        u32 spawned = 0, frames = 0;
        while (W().countdown != 0 && frames < 200) {
            const u32 before = Members();
            Frames(1);
            ++frames;
            spawned += Members(true);
            EXPECT_EQ(W().pack, static_cast<i16>(Members()));
            EXPECT_EQ(Flag_Check(kFlagSuperRunning), before + Members(true) != 0 ? 1u : 0u);
        }
        EXPECT_EQ(frames, 149u);
        EXPECT_EQ(spawned, free_slots != 0 ? 75u : 0u);
        Frames(61);
        EXPECT_EQ(Members(), 0u);
        EXPECT_EQ(W().pack, 0);
        EXPECT_EQ(Flag_Check(kFlagSuperRunning), 0u);
    }
}

// A member: 5000 + 2r from the foe-position copy turned by 16q, facing back
// round, y 0, the character's kind and the member mark; set up at once with
// the saved model and set, no collision tests, one hit point.
TEST_F(Xh25Test, ASummonPlacesAMemberAroundTheFoeAndSetsItUp) {
    for (const u16 seed : {u16(0x0001), u16(0x1234), u16(0xBEEF), u16(0x8000), u16(0x7F3A)}) {
        SCOPED_TRACE(seed);
        SetUp();
        const GuestAddr raptor = MakeTarget(3, 300, 0, 1700);
        Frames(1);
        Pressed(0x08);  // the raptor becomes the foe
        ASSERT_EQ(W().foe, raptor);
        EXPECT_EQ(W().foe_pos[0], 300);
        EXPECT_EQ(W().foe_pos[2], 1700);
        g_set_u16(kRand8State, seed);
        const i32 r = static_cast<i8>(Rand8() & 0xFF);
        const i32 q = static_cast<i32>(Rand8() & 0xFF) * 16;
        g_set_u16(kRand8State, seed);
        Xh25_Summon(xh_);
        const ObjectRecord& m = ObjAt(Slot(39));  // the highest free slot
        const double d = 5000 + 2 * r, th = q * 2 * M_PI / 4096;
        EXPECT_NEAR(m.x, 300 + d * std::sin(th), 3);
        EXPECT_NEAR(m.z, 1700 + d * std::cos(th), 3);
        EXPECT_EQ(m.y, 0);
        EXPECT_EQ(m.yaw, (-q) & 0xFFF);
        EXPECT_EQ(m.kind, 25);
        EXPECT_EQ(m.spawn_param, 1);
        EXPECT_EQ(m.flags, 0x33u);
        EXPECT_EQ(m.model, W().model);
        EXPECT_EQ(m.anim_set, 0x665D00u);
        EXPECT_EQ(m.health, 1);
        EXPECT_EQ(m.max_health, 1);
        EXPECT_EQ(m.cylinders_b, kSet);
        EXPECT_EQ(m.cylinders_a, kSet + 0x10);
        EXPECT_EQ(m.hit_spheres, kSet + 0x20);
        EXPECT_NE(m.shadow & 0x20, 0);
        EXPECT_EQ(m.state_word, Sw(1, 0));
        EXPECT_EQ(W().pack, 1);
    }
}

// A member that never bites goes after 60 frames; one biting on every odd
// life lives on; the count and (7,27) follow.
TEST_F(Xh25Test, AMemberLivesSixtyFramesUnlessItBites) {
    Frames(1);
    Xh25_Summon(xh_);
    const GuestAddr m = Slot(39);
    Frames(1);
    EXPECT_EQ(ObjAt(m).variant, 60);
    EXPECT_EQ(Flag_Check(kFlagSuperRunning), 1u);
    u32 frames = 0;
    while ((ObjAt(m).flags & kObjActive) && frames < 100) {
        RoutineCall(rid::Xh25_Handler, m);
        ++frames;
    }
    EXPECT_EQ(frames, 60u);
    EXPECT_EQ(W().pack, 0);
    Frames(1);
    EXPECT_EQ(Flag_Check(kFlagSuperRunning), 0u);

    // In front of a raptor with its bite open all the time.
    LateSpawnScript(kLeapEffect);
    SetFighterAnim(4, 60, {AttackBox{{0, 0, 600}, 800, 0, 250, 255, 0, 800, {0, 0}}});
    const GuestAddr raptor = MakeTarget(3, 0, 0, 3000);
    Xh25_Summon(xh_);
    RoutineCall(rid::Xh25_Handler, m);
    W().foe_pos[0] = 0;
    W().foe_pos[2] = 3000;
    u32 bites = 0;
    for (frames = 0; frames < 120 && (ObjAt(m).flags & kObjActive); ++frames) {
        ObjectRecord& r = ObjAt(m);
        r.x = 0;
        r.z = 3000 - 700;  // it runs on: kept in reach
        r.yaw = 0;
        r.attack_hit = -1;  // left so on a frame that tests nothing
        ObjAt(raptor).hit_damage = 0;
        ObjAt(raptor).hit_cooldown = 0;
        ObjAt(raptor).health = 1000;
        ObjAt(raptor).state_word = 1;
        RoutineCall(rid::Xh25_Handler, m);
        if (ObjAt(m).attack_hit >= 0) ++bites;
        if (frames > 0) {
            EXPECT_EQ(ObjAt(m).variant, 9);
        }
    }
    EXPECT_EQ(frames, 120u);
    EXPECT_EQ(bites, 119u);  // all but its first, even life
    EXPECT_GT(LiveSpawners(kLeapEffect, true), 0u);
    EXPECT_EQ(W().pack, 1);
}

// One hit point, and the wave mode halves the blow: 4 kills, 3 does not;
// the open window raises it by half first; (0,11) keeps it alive. The
// weight class follows the hit kind.
TEST_F(Xh25Test, OneHitPointInTheWaveMode) {
    struct Case {
        u16 damage;
        bool window, full_health, dies;
    } cases[] = {{3, false, false, false}, {4, false, false, true},   {2, true, false, false},
                 {3, true, false, true},   {100, false, true, false}, {0, false, false, false}};
    constexpr i16 kWeights[8] = {0, 1, 2, 2, 0, 1, 2, 3};
    u32 kind = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " window " << c.window << " (0,11) " << c.full_health);
        SetUp();
        Frames(1);
        Flag_Set(kFlagFullHealth, c.full_health ? 1 : 0);
        kind = (kind + 3) & 7;
        X().hit_damage = c.damage;
        X().fight_flags = c.window ? kFightWindow : 0;
        X().shadow_height = -30;
        X().y = -200;
        X().state_word = Sw(2, kind);
        Bits_Set(kXh25Record.bits, kXhFreeLook, 1);
        Frames(1);
        EXPECT_EQ(W().weight, kWeights[kind]);
        EXPECT_EQ(X().state_word & 0xFFFFFF, Sw(c.dies ? 3 : 2, 8, 1) & 0xFFFFFF);
        const i32 blow = (c.window ? c.damage * 3 / 2 : c.damage) / 2;
        EXPECT_EQ(X().health, c.dies ? -1 : c.full_health ? 1 : 1 - blow);
        EXPECT_EQ((X().flags & kObjTargetable) != 0, !c.dies);
        EXPECT_EQ(X().y, c.dies ? 0 : -30) << "the flinch stands on the floor, the fall lies at 0";
        EXPECT_EQ(Bits_Check(kXh25Record.bits, kXhFreeLook), 0u);
    }
}

// The fall in the wave mode ends in the game over.
TEST_F(Xh25Test, TheFallEndsTheGame) {
    FrameBuffers();  // the game over draws its last picture
    Frames(1);
    SetFighterAnim(1, 2);
    X().hit_damage = 4;
    X().state_word = Sw(2, 0);
    Frames(1);
    ASSERT_EQ(X().state, 3);
    for (u32 n = 0; n < 40 && X().step == 1; ++n) Frames(1);
    ASSERT_EQ(X().step, 2);
    EXPECT_EQ(X().flags & 0x30, 0x30u);
    Frames(1);
    EXPECT_EQ(Gs().game_mode, 4);
}

// The pad control, each routine alone with the work words: the first rule
// that holds chooses, none keeps the state, the turning ones turn by 100.
TEST_F(Xh25Test, ThePadControlFollowsItsRulesInOrder) {
    Frames(1);
    constexpr u32 kStay = fighter_test::kPickStays;
    const std::vector<fighter_test::PickCase> cases = {
        {rid::Xh25_StandCtl, 0, 0, 0x08, 5, 2, 0, 0},        {rid::Xh25_StandCtl, 0, 0x08, 0x04, 5, 2, 0, 0},
        {rid::Xh25_StandCtl, 0, 0x20, 0, 5, 8, 0, 0},        {rid::Xh25_StandCtl, 0, 0, 0x02, 5, 6, 0, 0},
        {rid::Xh25_StandCtl, 0, 0, 0x02, 0, 6, 1, 0},        {rid::Xh25_StandCtl, 0, 0x1040, 0, 5, 4, 0, 0},
        {rid::Xh25_StandCtl, 0, 0x1000, 0, 5, 3, 0, 0},      {rid::Xh25_StandCtl, 0, 0x4000, 0, 5, 5, 0, 0},
        {rid::Xh25_StandCtl, 0, 0x2000, 0, 5, 1, 0, 0},      {rid::Xh25_StandCtl, 0, 0, 0x01, 5, 7, 0, 0},
        {rid::Xh25_StandCtl, 0, 0, 0, 5, kStay, 0, 0},       {rid::Xh25_TurnCtl, 1, 0x2008, 0x08, 5, 2, 0, 100},
        {rid::Xh25_TurnCtl, 1, 0x2020, 0, 5, 8, 0, 100},     {rid::Xh25_TurnCtl, 1, 0x8000, 0x02, -4, 6, 1, -100},
        {rid::Xh25_TurnCtl, 1, 0x3040, 0, 5, 4, 0, 100},     {rid::Xh25_TurnCtl, 1, 0x6000, 0, 5, 5, 0, 100},
        {rid::Xh25_TurnCtl, 1, 0, 0x01, 5, 0, 0, 0},         {rid::Xh25_TurnCtl, 1, 0xA000, 0x01, 5, 7, 0, 0},
        {rid::Xh25_WalkCtl, 3, 0x08, 0, 5, 2, 0, 0},         {rid::Xh25_WalkCtl, 3, 0x20, 0, 5, 0, 0, 0},
        {rid::Xh25_WalkCtl, 3, 0x1020, 0, 5, 8, 0, 0},       {rid::Xh25_WalkCtl, 3, 0x1040, 0, 5, 4, 0, 0},
        {rid::Xh25_WalkCtl, 3, 0x9000, 0x01, 5, 7, 0, -100}, {rid::Xh25_WalkCtl, 3, 0x3000, 0, 5, kStay, 0, 100},
        {rid::Xh25_RunCtl, 4, 0x48, 0, 5, 2, 0, 0},          {rid::Xh25_RunCtl, 4, 0x1040, 0x02, 0, 6, 1, 0},
        {rid::Xh25_RunCtl, 4, 0x1000, 0, 5, 3, 0, 0},        {rid::Xh25_RunCtl, 4, 0x9040, 0, 5, kStay, 0, -100},
        {rid::Xh25_BackCtl, 5, 0x08, 0, 5, 2, 0, 0},         {rid::Xh25_BackCtl, 5, 0x1000, 0, 5, 0, 0, 0},
        {rid::Xh25_BackCtl, 5, 0x4020, 0, 5, 8, 0, 0},       {rid::Xh25_BackCtl, 5, 0x4000, 0x01, 5, 7, 0, 0},
        {rid::Xh25_BackCtl, 5, 0x6000, 0, 5, kStay, 0, 100}, {rid::Xh25_TurnPad, 8, 0xA000, 0x01, 5, kStay, 0, 0},
        {rid::Xh25_TurnPad, 8, 0x2000, 0, 5, kStay, 0, 100},
    };
    X().y = -5;
    X().shadow_height = -60;
    CheckPicks(xh_, kXh25Record.held, kXh25Record.pressed, kXh25Record.angle, cases,
               [&](const fighter_test::PickCase& c) {
                   // StandCtl puts the character on its floor when it leaves the stand.
                   const bool floored = c.pick == rid::Xh25_StandCtl && c.want != kStay;
                   EXPECT_EQ(X().y, floored ? -60 : -5);
                   X().y = -5;
               });
}

// The actions from their entry: the speeds frame by frame (from the entry
// frame; the Leap's only once it runs), Spin's half turn in eight frames,
// TurnToFoe ending at once without a foe, the Stand's floor at its end.
TEST_F(Xh25Test, TheActionsMoveTurnAndEnd) {
    Frames(1);
    struct Case {
        u32 body, action;
        i16 speed_in;
        std::vector<i16> speeds;
    } moves[] = {
        {rid::Xh25_Walk, 3, 0, {20, 40, 60, 80, 80}},
        {rid::Xh25_Run, 4, 0, {30, 60, 90, 120, 150}},
        {rid::Xh25_Back, 5, 0, {-30, -60, -70, -70, -70}},
        {rid::Xh25_Leap, 8, 50, {50, 80, 110, 140, 170}},
    };
    for (const Case& c : moves) {
        SCOPED_TRACE(c.body);
        X().state_word = Sw(1, c.action);
        X().move[0] = 5;
        X().move[2] = c.speed_in;
        const i32 shots = Gs().shots_fired;
        for (const i16 want : c.speeds) {
            RoutineCall(c.body, xh_);
            EXPECT_EQ(X().move[2], want);
        }
        EXPECT_EQ(X().move[0], c.action == 8 ? 0 : 5);
        EXPECT_EQ(Gs().shots_fired, shots + (c.action == 8 ? 1 : 0));
        EXPECT_EQ(Bits_Check(kXh25Record.bits, kXhFreeLook), c.action == 8 ? 0u : 1u);
    }
    for (const u32 v : {0u, 1u}) {
        X().yaw = 100;
        X().state_word = Sw(1, 6, 0, v);
        RoutineCall(rid::Xh25_Spin, xh_);
        u32 n = 0;
        for (; n < 20 && X().action == 6; ++n) RoutineCall(rid::Xh25_Spin, xh_);
        EXPECT_EQ(n, 8u);
        EXPECT_EQ(X().yaw, (100 + (v ? -2048 : 2048)) & 0xFFF);
    }
    // No foe but itself: TurnToFoe is Stand at once.
    X().state_word = Sw(1, 2);
    RoutineCall(rid::Xh25_TurnToFoe, xh_);
    EXPECT_EQ(X().state_word, Sw(1, 0));
    // The stand's loop end puts it on its floor.
    SetFighterAnim(22, 1);
    X().state_word = Sw(1, 0);
    X().y = -5;
    X().shadow_height = -60;
    RoutineCall(rid::Xh25_Stand, xh_);
    u32 n = 0;
    for (; n < 20 && X().y == -5; ++n) RoutineCall(rid::Xh25_Stand, xh_);
    EXPECT_EQ(n, 11u);  // its 10 frames, then the step that reports the end
    EXPECT_EQ(X().y, -60);
}

// TurnToFoe toward a raptor behind: the point kept where the foe stood,
// 250 a frame, Stand once facing it.
TEST_F(Xh25Test, TurnToFoeTurnsTowardTheFoesPoint) {
    const GuestAddr raptor = MakeTarget(3, 0, 0, -3000);
    Frames(1);
    SetFighterAnim(2, 60);
    Pressed(0x08);
    ASSERT_EQ(W().foe, raptor);
    EXPECT_EQ(X().state_word & 0xFFFF, Sw(1, 2) & 0xFFFF);
    EXPECT_EQ(W().turn_point[2], -3000);
    EXPECT_EQ(Bits_Check(kXh25Record.bits, kXhFreeLook), 1u);
    ObjAt(raptor).z = 3000;  // the turn keeps to the point it took
    std::vector<i32> yaws;
    for (u32 n = 0; n < 20 && X().action == 2; ++n) {
        Frames(1);
        yaws.push_back(X().yaw);
    }
    ASSERT_EQ(yaws.size(), 9u);  // eight full steps of 250 and the last bit of a half turn
    for (u32 n = 0; n < 8; ++n) EXPECT_EQ(std::abs(((yaws[n] - (n ? yaws[n - 1] : 0)) & 0xFFF) - 2048), 2048 - 250);
    EXPECT_NEAR(yaws.back(), 2048, 2);
    EXPECT_EQ(X().state_word & 0xFFFF, Sw(1, 0) & 0xFFFF);
}

// A Leap whose window reaches a raptor lands through the shot test with
// power 100; its spark runs on every landed frame.
TEST_F(Xh25Test, ALandedLeapSparks) {
    LateSpawnScript(kLeapEffect);
    SetFighterAnim(0, 4, {AttackBox{{0, 0, 600}, 800, 0, 255, 255, 0, 800, {0, 0}}});
    const GuestAddr raptor = MakeTarget(3, 0, 0, 600);
    Frames(1);
    Pressed(0x08);
    ASSERT_EQ(W().foe, raptor);
    X().state_word = Sw(1, 8);
    u32 landed = 0;
    for (u32 f = 0; f < 10; ++f) {
        X().x = 0;
        X().z = 0;
        X().yaw = 0;
        ObjAt(raptor).hit_damage = 0;
        ObjAt(raptor).hit_cooldown = 0;
        Frames(1);
        if (X().attack_hit >= 0) {
            ++landed;
            EXPECT_NE(ObjAt(raptor).hit_damage, 0);
        }
    }
    EXPECT_EQ(landed, 10u);
    EXPECT_GT(LiveSpawners(kLeapEffect, true), 0u);
}

}  // namespace
