// The KRap fighters: their state sets and tables in the image, init by side,
// the pad rules, the attacks frame by frame against a foe in reach, the
// super, the hurts and the dying, and a landed claw through the versus hit
// dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "creatures/raptor.h"
#include "extra/fight_core.h"
#include "extra/krap.h"
#include "extra/versus.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::AttackTrace;
using fighter_test::LateSpawnScript;
using fighter_test::LiveSpawners;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}

TEST(KRapImage, TheStateSetsAndHitEffectTablesAreInTheImage) {
    FreshGuest();
    for (const GuestAddr set : {kKRapSet1, kKRapSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const bool two = set == kKRapSet2;
        // Body, cylinders and spheres: {x, y, z, radius, half-height, part | more << 8}.
        const std::vector<u16> shapes = {
            0, 0xFCE0, 0,      600,    800,    255,    0,      0,                      // body, +0x0C..+0x0F not given
            0, 240,    0,      480,    380,    0x100,  0,      0,   288, 380, 300, 2,  // cylinders
            0, 340,    0,      500,    700,    0x101,  0,      200, 0,   500, 500, 0x103,
            0, 0,      0xFE70, 390,    440,    13,                 // spheres
            0, 0,      0x8000, 0x2000, 0x1000, 0x0020, 0xFFFF, 0,  // the super's sequence
        };
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        auto id = [two](u32 one, u32 other) { return two ? other : one; };
        const std::vector<u32> words = {
            id(rid::KRap1_Init, rid::KRap2_Init),
            id(rid::KRap1_Normal, rid::KRap2_Normal),
            id(rid::KRap1_Hit, rid::KRap2_Hit),
            rid::KRap_Die,
            id(rid::KRap1_Stand, rid::KRap2_Stand),
            id(rid::KRap1_Walk, rid::KRap2_Walk),
            id(rid::KRap1_Run, rid::KRap2_Run),
            id(rid::KRap1_Back, rid::KRap2_Back),
            id(rid::KRap1_Attack, rid::KRap2_Attack),
            id(rid::KRap1_Turn, rid::KRap2_Turn),
            id(rid::KRap1_Spin, rid::KRap2_Spin),
            id(rid::KRap1_Taunt, rid::KRap2_Taunt),
            id(rid::KRap1_Face8, rid::KRap2_Face8),
            id(rid::KRap1_Face9, rid::KRap2_Face9),
            id(rid::KRap1_HurtLight, rid::KRap2_HurtLight),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtLight, rid::KRap2_HurtLight),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtBack, rid::KRap2_HurtBack),
            id(rid::KRap1_HurtHard, rid::KRap2_HurtHard),
            id(rid::KRap1_Claw, rid::KRap2_Claw),
            id(rid::KRap1_Leap, rid::KRap2_Leap),
            id(rid::KRap1_Kick, rid::KRap2_Kick),
            id(rid::KRap1_Bite, rid::KRap2_Bite),
            id(rid::KRap1_Super, rid::KRap2_Super),
        };
        fighter_test::ExpectRoutineWords(set + 0x5C, words);
    }
    const std::vector<u32> offsets = {0x15CFC, 0x15EB8, 0x16168, 0x15FFC, 0x162AC, 0x164B8, 0x166EC, 0x168D0};
    fighter_test::ExpectModelTable(0x7033B8, 0x662500, offsets);
    fighter_test::ExpectModelTable(0x7033D8, 0x633000, offsets);
    // The story raptor's lists are the same model's.
    for (u32 i = 0; i < 0x4C; ++i) EXPECT_EQ(g_u8(kRaptorBody + i), g_u8(kKRapSet1 + i)) << "byte " << i;
    EXPECT_EQ(kRaptorBody + 0x4C, 0x72002Cu);
}

TEST(KRapImage, TheTwinsHaveTheirOwnIdsAndOneBodyEach) {
    const u32 ones[] = {rid::KRap1_Handler,  rid::KRap1_Init,     rid::KRap1_Normal, rid::KRap1_HurtLight,
                        rid::KRap1_HurtBack, rid::KRap1_HurtHard, rid::KRap1_Hit,    rid::KRap1_Stand,
                        rid::KRap1_Walk,     rid::KRap1_Run,      rid::KRap1_Back,   rid::KRap1_Attack,
                        rid::KRap1_Turn,     rid::KRap1_Spin,     rid::KRap1_Taunt,  rid::KRap1_Face8,
                        rid::KRap1_Face9,    rid::KRap1_Claw,     rid::KRap1_Leap,   rid::KRap1_Kick,
                        rid::KRap1_Bite,     rid::KRap1_Super};
    const u32 twos[] = {rid::KRap2_Handler,  rid::KRap2_Init,     rid::KRap2_Normal, rid::KRap2_HurtLight,
                        rid::KRap2_HurtBack, rid::KRap2_HurtHard, rid::KRap2_Hit,    rid::KRap2_Stand,
                        rid::KRap2_Walk,     rid::KRap2_Run,      rid::KRap2_Back,   rid::KRap2_Attack,
                        rid::KRap2_Turn,     rid::KRap2_Spin,     rid::KRap2_Taunt,  rid::KRap2_Face8,
                        rid::KRap2_Face9,    rid::KRap2_Claw,     rid::KRap2_Leap,   rid::KRap2_Kick,
                        rid::KRap2_Bite,     rid::KRap2_Super};
    for (u32 i = 0; i < std::size(ones); ++i) {
        EXPECT_EQ(twos[i], ones[i] + (i < 7 ? 0x1A30u : 0x1B50u)) << Routine_Name(ones[i]);
        EXPECT_NE(Routine_Find(ones[i]), Routine_Find(twos[i]));
        EXPECT_NE(Routine_Find(twos[i]), nullptr);
    }
    EXPECT_EQ(rid::KRap_Die, 0x458310u);
}

// Both KRaps in the fighter room, side 2's model at 0x633000, facing each
// other 600 apart.
class KRapTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        for (const GuestAddr m : {kVsModel1, kVsModel2}) {
            MakeFighterModel(m, kKRapAnimSet);
            // The Kick's three parts hang from part 3, beside the claw's part 4.
            for (u32 j = 14; j <= 16; ++j) {
                ModelPartAt(m, j).parent = 3;
                ModelPartAt(m, j).offset[1] = 0;
            }
        }
        Gs().game_type = 2;
        g_set_u16(kRand8State, 0x1234);
        s1_ = PlaceFighter(1, 29, 0, 0, 0, 0);
        s2_ = PlaceFighter(2, 30, 0, 0, 600, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KRap1_Handler, s1_}, {rid::KRap2_Handler, s2_}}, pads);
    }
    // One routine of side 1 on its own with the work block's pad copies set.
    void Call(u32 id, u16 held = 0, u16 pressed = 0) {
        PadWorkOf(KRap_Side(0)).held = held;
        PadWorkOf(KRap_Side(0)).pressed = pressed;
        RoutineCall(id, s1_);
    }
};

TEST_F(KRapTest, InitSetsEachSideUpFromItsOwnRecord) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        const bool one = o == s1_;
        SCOPED_TRACE(one ? "side 1" : "side 2");
        EXPECT_EQ(r.health, 1200);
        EXPECT_EQ(r.max_health, 1200);
        EXPECT_EQ(r.flags & 0x0B, 0x0Bu);
        EXPECT_EQ(r.state_word, Sw(1, 0, 1));
        EXPECT_EQ(r.anim_set, (one ? 0x662500u : 0x633000u) + 0x2550);
        EXPECT_EQ(r.cylinders_a, one ? kKRapSet1 : kKRapSet2);
        EXPECT_EQ(r.cylinders_b, (one ? kKRapSet1 : kKRapSet2) + 0x10);
        EXPECT_EQ(r.hit_spheres, (one ? kKRapSet1 : kKRapSet2) + 0x28);
        EXPECT_EQ(r.key_index, one ? 7 : 0);  // the idle animation's first key
        EXPECT_EQ(r.head_part, 3);
        EXPECT_EQ(r.yaw_limit, 640);
        EXPECT_NE(r.shadow & 0x20, 0);
    }
    EXPECT_EQ(g_u32(kKRapWork1 + 4), s1_ + 0x1C0);
    EXPECT_EQ(g_u32(kKRapWork2 + 4), s2_ + 0x1C0);
}

// The pad rules of the moving states, first match writes; Walk, Run, Back
// and Turn turn by 90 first.
TEST_F(KRapTest, ThePadRulesChooseInTheirOrder) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 routine, action;
        u16 held, pressed;
        u32 want;
        i32 turn;
    } cases[] = {
        {rid::KRap1_Stand, 0, 0x0030, 0, Sw(1, 4, 0, 0), 0},  // 0x20 with 0x10: the 0x20 row
        {rid::KRap1_Stand, 0, 0x1060, 0, Sw(1, 4, 1, 0), 0},  // Leap
        {rid::KRap1_Stand, 0, 0x4020, 0, Sw(1, 4, 0, 2), 0},  // Claw's second form
        {rid::KRap1_Stand, 0, 0x8010, 0, Sw(1, 4, 2, 0), 0},  // Kick
        {rid::KRap1_Stand, 0, 0x2010, 0, Sw(1, 4, 2, 1), 0},
        {rid::KRap1_Stand, 0, 0x0010, 0, Sw(1, 4, 3, 0), 0},  // Bite
        {rid::KRap1_Stand, 0, 0x0020, 0x08, Sw(1, 8), 0},     // Face8 before the attacks
        {rid::KRap1_Stand, 0, 0x0008, 0x04, Sw(1, 9), 0},
        {rid::KRap1_Stand, 0, 0x1000, 0x02, Sw(1, 6), 0},
        {rid::KRap1_Stand, 0, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Stand, 0, 0x1000, 0, Sw(1, 1), 0},
        {rid::KRap1_Stand, 0, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Stand, 0, 0x8000, 0x01, Sw(1, 5), 0},
        {rid::KRap1_Stand, 0, 0, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Stand, 0, 0, 0, kStay, 0},
        {rid::KRap1_Walk, 1, 0x3000, 0, kStay, 90},
        {rid::KRap1_Walk, 1, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Walk, 1, 0x1000, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Walk, 1, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Walk, 1, 0x0008, 0, Sw(1, 8), 0},
        {rid::KRap1_Walk, 1, 0xA000, 0, Sw(1, 0), 0},  // right and left: both turns
        {rid::KRap1_Walk, 1, 0x0008, 0x04, Sw(1, 9), 0},
        {rid::KRap1_Run, 2, 0x1048, 0x0C, kStay, 0},  // no Face tests in Run
        {rid::KRap1_Run, 2, 0x1000, 0, Sw(1, 1), 0},
        {rid::KRap1_Run, 2, 0x9040, 0x01, Sw(1, 7), -90},
        {rid::KRap1_Run, 2, 0, 0x02, Sw(1, 6), 0},
        {rid::KRap1_Run, 2, 0x0008, 0, Sw(1, 8), 0},
        {rid::KRap1_Back, 3, 0x4000, 0, kStay, 0},
        {rid::KRap1_Back, 3, 0x4000, 0x01, Sw(1, 7), 0},
        {rid::KRap1_Back, 3, 0x4040, 0x40, kStay, 0},  // no hop for the KRap
        {rid::KRap1_Back, 3, 0x1040, 0, Sw(1, 2), 0},
        {rid::KRap1_Back, 3, 0x2000, 0, Sw(1, 0), 90},
        {rid::KRap1_Back, 3, 0x0018, 0, Sw(1, 4, 3), 0},
        {rid::KRap1_Turn, 5, 0x2000, 0, kStay, 90},
        {rid::KRap1_Turn, 5, 0x2000, 0x01, Sw(1, 7), 90},
        {rid::KRap1_Turn, 5, 0, 0, Sw(1, 0), 0},
        {rid::KRap1_Turn, 5, 0x4000, 0, Sw(1, 3), 0},
        {rid::KRap1_Turn, 5, 0x8000, 0x08, Sw(1, 8), -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << std::hex << " held " << c.held << " pressed "
                                        << c.pressed);
        ObjAt(s1_).state_word = Sw(1, c.action, 1);
        ObjAt(s1_).yaw = 1000;
        Call(c.routine, c.held, c.pressed);
        EXPECT_EQ(ObjAt(s1_).state_word, c.want == kStay ? Sw(1, c.action, 1) : c.want);
        EXPECT_EQ(ObjAt(s1_).yaw, 1000 + c.turn);
    }
}

TEST_F(KRapTest, TheEntryFrameStartsTheStateAndTestsThePads) {
    ObjAt(s1_).state_word = Sw(1, 2);  // Run's entry
    ObjAt(s1_).move[2] = 33;
    Call(rid::KRap1_Run, 0x1040, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 2, 1));
    EXPECT_EQ(ObjAt(s1_).move[2], 33);  // entry keeps the forward speed
    Call(rid::KRap1_Run, 0x1040, 0);
    EXPECT_EQ(ObjAt(s1_).move[2], 210);
    ObjAt(s1_).state_word = Sw(1, 0);  // Stand's entry with up held: Walk at once
    Call(rid::KRap1_Stand, 0x1000, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 1));
}

}  // namespace


namespace {

// One attack of side 1, frame by frame, against the foe in reach or far:
// the foe's flash frames and pending hit cleared before each frame.
class KRapAttackTest : public KRapTest {
   protected:
    AttackTrace Attack(u32 state, u32 frames, u16 held = 0, bool far = false) {
        return TraceAttack(rid::KRap1_Handler, s1_, s2_, state, frames, Pads{held, 0, 0, 0}, far);
    }
};

// The Kick starts at key 17: keys of 2 frames but a 1-frame key 17, so it
// starts at frame 17 and its looping animation wraps to frame 0 at 44.
std::vector<u32> KickKeys() {
    std::vector<u32> k(31, 2);
    k[17] = 1;
    return k;
}

std::vector<i32> Frames(i32 first, i32 last) {
    std::vector<i32> v;
    for (i32 f = first; f <= last; ++f) v.push_back(f);
    return v;
}

TEST_F(KRapAttackTest, EachAttackLandsOnItsWindowFramesWithItsEffect) {
    struct Case {
        const char* name;
        u32 state;
        u32 anim;
        std::vector<u32> keys;  // frames per key
        std::vector<i32> hits;
        u32 effect;  // model-relative, 0 for none
        i32 end;
        u16 hit_damage;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, std::vector<u32>(10, 4), Frames(25, 28), kKRapClawEffect, 36, 120},
        {"claw 2", Sw(1, 4, 0, 2), 18, std::vector<u32>(14, 3), Frames(20, 25), kKRapClawEffect, 36, 120},
        {"leap", Sw(1, 4, 1, 0), 8, {6, 6, 6, 6, 6, 2, 6, 6, 6, 6}, Frames(13, 17), kKRapLeapEffect, 28, 120},
        {"kick", Sw(1, 4, 2, 0), 10, KickKeys(), Frames(29, 39), 0, 0, 80},
        {"kick 2", Sw(1, 4, 2, 1), 9, KickKeys(), Frames(29, 39), 0, 0, 80},
        {"bite", Sw(1, 4, 3, 0), 11, std::vector<u32>(10, 4), Frames(14, 24), kKRapBiteEffect, 40, 120},
    };
    for (const bool far : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (far ? " far" : " in reach"));
            SetUp();
            for (const u32 e : {kKRapClawEffect, kKRapLeapEffect, kKRapBiteEffect}) LateSpawnScript(kVsModel1 + e);
            SetFighterKeys(c.anim, c.keys);
            const i32 shots = Gs().shots_fired;
            const AttackTrace t = Attack(c.state, 80, 0, far);
            EXPECT_EQ(Gs().shots_fired, shots + 1);
            EXPECT_EQ(t.hits, far ? std::vector<i32>{} : c.hits);
            EXPECT_EQ(t.end, c.end);
            if (!far) {
                EXPECT_EQ(ObjAt(s2_).hit_damage, c.hit_damage);
            }
            // A spawn for each landed blow while the pool's shared slots last.
            for (const u32 e : {kKRapClawEffect, kKRapLeapEffect, kKRapBiteEffect})
                EXPECT_EQ(LiveSpawners(kVsModel1 + e) != 0, !far && e == c.effect) << std::hex << e;
            if (!far && c.effect == kKRapClawEffect) {
                EXPECT_EQ(LiveSpawners(kVsModel1 + c.effect), c.hits.size());
            }
        }
    }
}

// With 0x10 held the chain windows rewrite the attack as a Bite; right held
// steers the claws and the Leap by 22 a frame and not the Kick or Bite.
TEST_F(KRapAttackTest, TheChainWindowsAndTheSteering) {
    struct Case {
        const char* name;
        u32 state, anim;
        std::vector<u32> keys;
        i32 chain;
        bool steers;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, std::vector<u32>(10, 4), 32, true},
        {"leap", Sw(1, 4, 1, 0), 8, {6, 6, 6, 6, 6, 2, 6, 6, 6, 6}, 24, true},
        {"kick", Sw(1, 4, 2, 0), 10, KickKeys(), 40, false},
        {"bite", Sw(1, 4, 3, 1), 11, std::vector<u32>(10, 4), 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFighterKeys(c.anim, c.keys);
        // The bite's running frames from its entry.
        const u32 start = c.state == Sw(1, 4, 3, 1) ? Sw(1, 4, 3, 0) : c.state;
        const AttackTrace t = Attack(start, 80, 0x0010, true);
        EXPECT_EQ(t.chain, c.chain);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 4, 3, 0));
        const AttackTrace r = Attack(start, 6, 0x2000, true);
        EXPECT_EQ(r.turned, c.steers ? 22 * 5 : 0);  // the entry frame does not steer
    }
}

}  // namespace


namespace {

// The super frame by frame with right held: the variant, the frames on which
// a swipe (record 13) or the finisher (record 15) landed, (7,27) and the
// steering every frame.
TEST_F(KRapAttackTest, TheSuperRunsItsVariantsAndHitsOnTheirWindows) {
    SetFighterKeys(11, std::vector<u32>(10, 3));  // frame 27 at key 9
    SetFighterKeys(7, std::vector<u32>(12, 3));   // key 4 at 12, key 7 at 21, 36 frames
    SetFighterKeys(18, std::vector<u32>(12, 3));
    SetFighterKeys(8, {3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3});  // key 6 at frame 6, wraps at 22
    ObjAt(s1_).flags |= kObjNoObjTest;
    ObjAt(s1_).state_word = Sw(1, 4, 4, 0);
    ObjAt(s1_).yaw = 0;
    struct Hit {
        u32 variant;
        i32 frame;
        u8 kind;
        bool operator==(const Hit&) const = default;
    };
    std::vector<Hit> hits;
    std::vector<u32> variants;
    u32 frames = 0;
    for (; frames < 200 && ObjAt(s1_).state_word != Sw(1, 0); ++frames) {
        ObjAt(s2_).hit_cooldown = 0;
        FighterViewOf(s2_).pending_hit = 0;
        Flag_Set(kFlagSuperRunning, 0);
        const u32 v = ObjAt(s1_).variant;
        const i32 tested = ObjAt(s1_).anim_frame + 1;  // the frame the windows test (before a restart)
        RunFighters(1, {{rid::KRap1_Handler, s1_}}, [](u32) { return Pads{0x2000, 0, 0, 0}; });
        EXPECT_EQ(Flag_Check(kFlagSuperRunning), 1u) << "frame " << frames;
        if (FighterViewOf(s2_).pending_hit != 0) hits.push_back({v, tested, ObjAt(s2_).hit_kind});
        if (variants.empty() || variants.back() != ObjAt(s1_).variant) variants.push_back(ObjAt(s1_).variant);
        if (frames == 1) {
            EXPECT_EQ(ObjAt(s1_).variant, 2);  // variant 1 ran as 2 in the same frame
            EXPECT_EQ(ObjAt(s1_).anim_frame, 1);
        }
    }
    EXPECT_EQ(variants, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    std::vector<Hit> want;
    for (u32 v = 3; v <= 6; ++v)
        for (i32 f = 24; f <= 27; ++f) want.push_back({v, f, 13});
    for (i32 f = 22; f <= 25; ++f) want.push_back({7, f, 13});  // restarted at 21, frame 27 moves on
    for (i32 f = 12; f <= 17; ++f) want.push_back({8, f, 15});
    EXPECT_EQ(hits.size(), want.size());
    for (u32 i = 0; i < std::min(hits.size(), want.size()); ++i) {
        EXPECT_EQ(hits[i].variant, want[i].variant) << i;
        EXPECT_EQ(hits[i].frame, want[i].frame) << i;
        EXPECT_EQ(hits[i].kind, want[i].kind) << i;
    }
    EXPECT_EQ(ObjAt(s1_).yaw, static_cast<i16>((22 * frames) & 0xFFF));
    EXPECT_EQ(Gs().shots_fired, 1);
}

// The super is offered at half health or under (0,11), never in an attack
// or at step 4; the sequence left, right, up, confirm starts it in the frame
// it completes, and Normal clears (7,27) whenever it offers it.
TEST_F(KRapTest, TheSuperIsOfferedAtHalfHealthOrInTraining) {
    struct Case {
        const char* name;
        i16 health;
        bool training;
        u32 state;
        bool starts;
    } cases[] = {
        {"600 of 1200", 600, false, Sw(1, 0, 1), true},      {"601 of 1200", 601, false, Sw(1, 0, 1), false},
        {"601 in training", 601, true, Sw(1, 0, 1), true},   {"at step 4", 600, false, Sw(1, 0, 4), false},
        {"in an attack", 600, false, Sw(1, 4, 3, 1), false},
    };
    const u16 sequence[] = {0x8000, 0x2000, 0x1000, 0x0020};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetFighterAnim(11, 10);  // a Bite that outlasts the sequence
        Flag_Set(kFlagFullHealth, c.training ? 1 : 0);
        ObjAt(s1_).health = c.health;
        ObjAt(s1_).state_word = c.state;
        Flag_Set(kFlagSuperRunning, 1);
        for (u32 i = 0; i < 4; ++i) {
            RunFighters(1, {{rid::KRap1_Handler, s1_}}, [&](u32) { return Pads{0, sequence[i], 0, 0}; });
            if (i == 0) {
                EXPECT_EQ(Flag_Check(kFlagSuperRunning), c.starts ? 0u : 1u);
            }
        }
        EXPECT_EQ(ObjAt(s1_).state_word == Sw(1, 4, 4, 1), c.starts);
        EXPECT_EQ(SuperMove_Active(), c.starts);
    }
}

// Hurts by hit kind: the reaction's animation and flash frames, the damage,
// the light one's effect (the table entry Rand8 & 3), targetability through
// the get-ups, and the end in Stand or Face8.
TEST_F(KRapTest, TheHurtsReactByHitKind) {
    struct Case {
        u8 kind;
        u32 anim;
        u8 flash;  // +0x17B after the first frame (the handler counts one down)
        bool get_up, untargetable;
        bool training;
    } cases[] = {
        {0, 12, 9, false, false, false}, {1, 13, 9, true, true, false},   {2, 13, 9, true, true, false},
        {3, 13, 9, true, true, false},   {4, 12, 9, false, false, true},  {5, 13, 9, true, true, false},
        {6, 13, 9, true, true, false},   {7, 14, 11, true, false, false},
    };
    for (const Case& c : cases) {
        for (const u16 held : {u16{0}, u16{0x08}}) {
            SCOPED_TRACE(testing::Message() << "hit kind " << int(c.kind) << " held " << held);
            SetUp();
            for (const u32 n : {12u, 13u, 14u, 15u}) SetFighterAnim(n, 1);  // 10 frames each
            for (u32 i = 0; i < 4; ++i) LateSpawnScript(g_u32(kKRapHits1 + 4 * i));
            Flag_Set(kFlagFullHealth, c.training ? 1 : 0);
            g_set_u16(kRand8State, 0x4321);
            const u32 entry = Rand8() & 3;
            g_set_u16(kRand8State, 0x4321);
            ObjectRecord& o = ObjAt(s1_);
            o.hit_damage = 120;
            o.state_word = Sw(2, c.kind);
            auto frame = [&] { RunFighters(1, {{rid::KRap1_Handler, s1_}}, [&](u32) { return Pads{held, 0, 0, 0}; }); };
            frame();
            EXPECT_EQ(ObjAt(s1_).state_word, Sw(2, c.kind, 1));
            EXPECT_EQ(ObjAt(s1_).health, c.training ? 1200 : 1200 - Damage_Scale(120));
            EXPECT_EQ(ObjAt(s1_).hit_cooldown, c.flash);
            EXPECT_EQ(ObjAt(s1_).anim_first_key, g_u32(ObjAt(s1_).anim_set + 4 * c.anim) + sizeof(AnimRecord));
            for (u32 i = 0; i < 4; ++i)
                EXPECT_EQ(LiveSpawners(g_u32(kKRapHits1 + 4 * i)), c.anim == 12 && i == entry ? 1u : 0u) << i;
            u32 n = 0;
            for (; n < 40 && ObjAt(s1_).state == 2; ++n) {
                if (ObjAt(s1_).step == 2) {
                    EXPECT_EQ((ObjAt(s1_).flags & kObjTargetable) == 0, c.untargetable);
                }
                frame();
            }
            EXPECT_EQ(ObjAt(s1_).state_word, held ? Sw(1, 8) : Sw(1, 0));
            EXPECT_NE(ObjAt(s1_).flags & kObjTargetable, 0u);
            EXPECT_EQ(ObjAt(s1_).hit_cooldown, c.get_up ? 4 : 0);  // 5 at the end of a get-up, one counted down
            EXPECT_EQ(n, c.get_up ? 22u : 11u);                    // ten frames and the end key per animation
        }
    }
}

TEST_F(KRapTest, AFatalBlowDiesAndStrongBlowsDoNotWrap) {
    ObjectRecord& o = ObjAt(s1_);
    o.health = 10;
    o.hit_damage = 0xFFFF;
    o.state_word = Sw(2, 4);
    RunFighters(1, {{rid::KRap1_Handler, s1_}});
    EXPECT_LT(ObjAt(s1_).health, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(3, 0));
    EXPECT_EQ(ObjAt(s1_).flags & kObjTargetable, 0u);
}

// The dying: 16, then 17 with y on its floor level, (7,30) when 17 ends.
TEST_F(KRapTest, TheDyingEndsTheBoutWhenItsLastAnimationEnds) {
    SetFighterAnim(16, 1);
    SetFighterAnim(17, 1);
    ObjAt(s1_).state_word = Sw(3, 0);
    std::vector<u32> steps;
    i32 done = -1;
    for (i32 i = 0; i < 40 && done < 0; ++i) {
        RunFighters(1, {{rid::KRap1_Handler, s1_}});
        steps.push_back(ObjAt(s1_).action);
        if (Flag_Check(kFlagFighterDone)) done = i;
    }
    EXPECT_EQ(steps[0], 1u);
    EXPECT_EQ(ObjAt(s1_).flags & kObjTargetable, 0u);
    EXPECT_EQ(steps[10], 1u);  // animation 16's ten frames and its end key
    EXPECT_EQ(steps[11], 2u);
    EXPECT_EQ(done, 22);  // and 17's
    EXPECT_EQ(ObjAt(s1_).y, 0);
}

// Through the versus hit dispatcher: a landed claw of either side puts the
// other in (2, 4, 0, 0), and the next frame runs its light hurt.
TEST_F(KRapAttackTest, ALandedClawHurtsTheOtherSideThroughTheDispatcher) {
    SetFighterAnim(7, 4);
    for (const u32 side : {0u, 1u}) {
        SCOPED_TRACE(side ? "side 2 on pad 2" : "side 1 on pad 1");
        SetUp();
        SetFighterAnim(7, 4);
        const GuestAddr att = side ? s2_ : s1_, foe = side ? s1_ : s2_;
        ObjAt(att).flags |= kObjNoObjTest;
        ObjAt(foe).flags |= kObjNoObjTest;
        const GuestAddr dispatcher = Slot(3);
        auto frame = [&](u16 held) {
            RunFighters(1, {{rid::KRap1_Handler, s1_}, {rid::KRap2_Handler, s2_}, {rid::Ao17_Handler, dispatcher}},
                        [&](u32) {
                            return side ? Pads{0, 0, held, 0} : Pads{held, 0, 0, 0};
                        });
        };
        u32 n = 0;
        for (; n < 60 && ObjAt(foe).state != 2; ++n) frame(0x0020);
        EXPECT_EQ(ObjAt(foe).state_word, Sw(2, 4));
        EXPECT_EQ(ObjAt(att).action, 4);
        frame(0);
        EXPECT_EQ(ObjAt(foe).state_word, Sw(2, 4, 1));
        EXPECT_EQ(ObjAt(foe).health, 1200 - Damage_Scale(120));
    }
}

TEST_F(KRapAttackTest, NothingLandsInTheBackHurtsGetUp) {
    SetFighterAnim(13, 1);
    SetFighterAnim(15, 40);
    SetFighterAnim(7, 4);
    ObjAt(s2_).state_word = Sw(2, 5);
    ObjAt(s2_).hit_damage = 0;
    for (u32 n = 0; n < 12; ++n) RunFighters(1, {{rid::KRap2_Handler, s2_}});
    ASSERT_EQ(ObjAt(s2_).state_word, Sw(2, 5, 2));
    const AttackTrace t = Attack(Sw(1, 4, 0, 0), 40);
    EXPECT_EQ(t.hits, std::vector<i32>{});
}

// A 13-part body has none of the Kick's parts: the test is a miss and reads nothing.
TEST_F(KRapTest, AKickOfABodyWithoutItsPartsTestsNothing) {
    MakeFighterModel(kVsModel1, kKRapAnimSet, 13);
    s1_ = PlaceFighter(1, 29, 0, 0, 0, 0);
    RunFighters(1, {{rid::KRap1_Handler, s1_}});
    ASSERT_EQ(ObjAt(s1_).part_count, 13u);
    const u8 kick[] = {14, 15, 16, 255}, none[] = {255};
    EXPECT_EQ(PadFighter_HitFoe(KRap_Side(0), s1_, kick, 14), 0);
    EXPECT_EQ(PadFighter_HitFoe(KRap_Side(0), s1_, none, 13), 0);
    EXPECT_EQ(FighterViewOf(s2_).pending_hit, 0);
}

}  // namespace

namespace {

// A hurt keeps the fighter on the floor: above its floor (the raised one at
// -2000, the ground at 0) it comes down 200 a frame and stops on it; below
// the ground it is put on it at once.
TEST_F(KRapTest, HurtsKeepTheFighterOnTheFloor) {
    SetFighterAnim(12, 10);
    struct Case {
        i16 z, y;
        std::vector<i16> ys;
        i16 layer;
    } cases[] = {{2000, -2600, {-2400, -2200, -2000}, 2}, {0, -500, {-300, -100, 0}, 0}, {0, 300, {0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        ObjectRecord& o = ObjAt(s1_);
        o.x = o.prev_x = 0;
        o.z = o.prev_z = c.z;
        o.y = o.prev_y = c.y;
        o.state_word = Sw(2, 0);
        o.hit_damage = 0;
        std::vector<i16> ys;
        for (u32 i = 0; i < c.ys.size(); ++i) {
            ObjAt(s1_).prev_y = ObjAt(s1_).y;
            RoutineCall(rid::KRap1_HurtLight, s1_);
            ys.push_back(ObjAt(s1_).y);
        }
        EXPECT_EQ(ys, c.ys);
        EXPECT_EQ(ObjAt(s1_).floor_layer, c.layer);
    }
}

// Spin turns by 103 a frame toward the foe's side; Face turns by 250 a
// frame to the foe and stands when there.
TEST_F(KRapTest, SpinAndFaceTurnTowardTheFoe) {
    SetFighterAnim(19, 1);
    SetFighterAnim(20, 1);
    for (const i16 x : {i16{-3000}, i16{3000}}) {
        SCOPED_TRACE(x);
        ObjAt(s2_).x = x;
        ObjAt(s2_).z = 0;
        ObjAt(s1_).yaw = 0;
        ObjAt(s1_).state_word = Sw(1, 6);
        Call(rid::KRap1_Spin);
        const i16 spin = PadFighterWordsOf(s1_).spin;
        EXPECT_EQ(std::abs(spin), 103);
        EXPECT_EQ(ObjAt(s1_).yaw, 0);
        Call(rid::KRap1_Spin);
        EXPECT_EQ(ObjAt(s1_).yaw, spin & 0xFFF);
        ObjAt(s1_).yaw = 0;
        ObjAt(s1_).state_word = Sw(1, 8);
        Call(rid::KRap1_Face8);
        const i16 target = PadFighterWordsOf(s1_).face_target;
        EXPECT_EQ(target & 0xFFF, x > 0 ? 1024 : 3072);
        u32 n = 0;
        for (; n < 10 && ObjAt(s1_).state_word != Sw(1, 0); ++n) Call(rid::KRap1_Face8);
        EXPECT_EQ(ObjAt(s1_).yaw, target & 0xFFF);
        EXPECT_EQ(n, 6u);  // 1024 in 250s, and the frame that turns nothing
    }
}

}  // namespace

namespace {

// A hit kind past the hurt table (an attack id of 4 or more through the
// hit dispatcher) runs nothing until the next blow, reported once.
TEST_F(KRapTest, AHitKindPastTheHurtTableRunsNothing) {
    Dispatch_ResetReports();
    FighterViewOf(s2_).pending_hit = 1;
    FighterViewOf(s2_).attack_id = 4;
    RoutineCall(rid::Ao17_Handler, Slot(3));
    ASSERT_EQ(ObjAt(s2_).state_word, Sw(2, 8));
    testing::internal::CaptureStderr();
    RunFighters(3, {{rid::KRap2_Handler, s2_}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ObjAt(s2_).state_word, Sw(2, 8));
    EXPECT_EQ(ObjAt(s2_).health, 1200);
    EXPECT_EQ(err, "extra: KRap hurt index 8 past its table (skipped)\n");
}

}  // namespace
