// The KOvi fighters: their state sets and tables in the image, init by side,
// what their pad rules change from the KRap's (the attack choice, the chain,
// the back hop), the spin, the shot-only attacks, the Leap's restart, the
// super, the hurts and the dying.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "creatures/ovi.h"
#include "extra/fight_core.h"
#include "extra/kovi.h"
#include "extra/krap.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}

TEST(KOviImage, TheStateSetsAndHitEffectTablesAreInTheImage) {
    FreshGuest();
    for (const GuestAddr set : {kKOviSet1, kKOviSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const bool two = set == kKOviSet2;
        const std::vector<u16> shapes = {
            0, 0,   0,      400,    400,    255,    0,      0,                  // body
            0, 70,  80,     370,    400,    0,      0,      0,                  // the cylinder
            0, 370, 0xFFCE, 420,    840,    0x100,  0,      0, 0, 250, 400, 3,  // spheres
            0, 0,   0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0,                  // the super's sequence
        };
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        auto id = [two](u32 one, u32 other) { return two ? other : one; };
        const u32 light = id(rid::KOvi1_HurtLight, rid::KOvi2_HurtLight),
                  back = id(rid::KOvi1_HurtBack, rid::KOvi2_HurtBack),
                  hard = id(rid::KOvi1_HurtHard, rid::KOvi2_HurtHard);
        const std::vector<u32> words = {
            id(rid::KOvi1_Init, rid::KOvi2_Init),
            id(rid::KOvi1_Normal, rid::KOvi2_Normal),
            id(rid::KOvi1_Hit, rid::KOvi2_Hit),
            rid::KOvi_Die,
            id(rid::KOvi1_Stand, rid::KOvi2_Stand),
            id(rid::KOvi1_Walk, rid::KOvi2_Walk),
            id(rid::KOvi1_Run, rid::KOvi2_Run),
            id(rid::KOvi1_Back, rid::KOvi2_Back),
            id(rid::KOvi1_Attack, rid::KOvi2_Attack),
            id(rid::KOvi1_Turn, rid::KOvi2_Turn),
            id(rid::KOvi1_Spin, rid::KOvi2_Spin),
            id(rid::KOvi1_Taunt, rid::KOvi2_Taunt),
            id(rid::KOvi1_Face8, rid::KOvi2_Face8),
            id(rid::KOvi1_Face9, rid::KOvi2_Face9),
            light,
            back,
            hard,
            hard,
            light,
            back,
            hard,
            hard,
            id(rid::KOvi1_Claw, rid::KOvi2_Claw),
            id(rid::KOvi1_Leap, rid::KOvi2_Leap),
            id(rid::KOvi1_Kick, rid::KOvi2_Kick),
            id(rid::KOvi1_Butt, rid::KOvi2_Butt),
            id(rid::KOvi1_Super, rid::KOvi2_Super),
        };
        fighter_test::ExpectRoutineWords(set + 0x48, words);
    }
    const std::vector<u32> offsets = {0x144E4, 0x145B0, 0x146F4, 0x14838, 0x1497C, 0x14BB0, 0x14CA4, 0x14D98};
    fighter_test::ExpectModelTable(0x7033F8, 0x662500, offsets);
    fighter_test::ExpectModelTable(0x703418, 0x633000, offsets);
    // The story Ovi's lists are the same model's.
    for (u32 i = 0; i < 0x38; ++i) EXPECT_EQ(g_u8(kOviBody + i), g_u8(kKOviSet1 + i)) << "byte " << i;
    EXPECT_EQ(kOviBody + 0x38, 0x7212C8u);
    EXPECT_EQ(rid::KOvi2_Init, rid::KOvi1_Init + 0x1740);
    EXPECT_EQ(rid::KOvi2_Stand, rid::KOvi1_Stand + 0x1870);
    EXPECT_EQ(rid::KOvi2_Super, 0x4691D0u);
    EXPECT_NE(Routine_Find(rid::KOvi2_Butt), Routine_Find(rid::KOvi1_Butt));
}

class KOviTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        MakeFighterModel(kVsModel1, kKOviAnimSet);
        MakeFighterModel(kVsModel2, kKOviAnimSet);
        Gs().game_type = 2;
        g_set_u16(kRand8State, 0x1234);
        s1_ = PlaceFighter(1, 31, 0, 0, 0, 0);
        s2_ = PlaceFighter(2, 32, 0, 0, 600, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KOvi1_Handler, s1_}, {rid::KOvi2_Handler, s2_}}, pads);
    }
    void Call(u32 id, u16 held = 0, u16 pressed = 0) {
        PadWorkOf(KOvi_Side(0).side).held = held;
        PadWorkOf(KOvi_Side(0).side).pressed = pressed;
        RoutineCall(id, s1_);
    }
};

TEST_F(KOviTest, InitSetsEachSideUpFromItsOwnRecord) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        const bool one = o == s1_;
        SCOPED_TRACE(one ? "side 1" : "side 2");
        EXPECT_EQ(r.health, 1000);
        EXPECT_EQ(r.state_word, Sw(1, 0, 1));
        EXPECT_EQ(r.anim_set, (one ? 0x662500u : 0x633000u) + 0x2078);
        EXPECT_EQ(r.hit_spheres, (one ? kKOviSet1 : kKOviSet2) + 0x20);
        EXPECT_EQ(r.key_index, one ? 7 : 0);
    }
}

// Only what differs from the KRap's rules: the attack choice, the turn of
// 100 and the Back's hop.
TEST_F(KOviTest, ThePadRulesTakeTheKOviChoiceTurnAndHop) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 routine, action;
        u16 held, pressed;
        u32 want;
        i32 turn;
    } cases[] = {
        {rid::KOvi1_Stand, 0, 0x1060, 0, Sw(1, 4, 1), 0},     // Leap
        {rid::KOvi1_Stand, 0, 0x4020, 0, Sw(1, 4, 0, 2), 0},  // Claw's second form
        {rid::KOvi1_Stand, 0, 0x0030, 0, Sw(1, 4, 3), 0},     // Butt, the 0x20 row
        {rid::KOvi1_Stand, 0, 0x4010, 0, Sw(1, 4, 2), 0},     // Kick
        {rid::KOvi1_Stand, 0, 0x8010, 0, Sw(1, 4, 0, 0), 0},  // Claw's first form
        {rid::KOvi1_Walk, 1, 0x3000, 0, kStay, 100},
        {rid::KOvi1_Back, 3, 0x4000, 0x40, Sw(1, 3, 2), 0},  // the hop
        {rid::KOvi1_Back, 3, 0x6000, 0x01, Sw(1, 7), 100},
        {rid::KOvi1_Back, 3, 0x0000, 0x40, Sw(1, 0), 0},  // down not held: no hop
        {rid::KOvi1_Turn, 5, 0x8000, 0, kStay, -100},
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

}  // namespace

namespace {

using fighter_test::AttackTrace;
using fighter_test::LateSpawnScript;
using fighter_test::LiveSpawners;

std::vector<i32> Frames(std::initializer_list<std::pair<i32, i32>> ranges) {
    std::vector<i32> v;
    for (const auto& [first, last] : ranges)
        for (i32 f = first; f <= last; ++f) v.push_back(f);
    return v;
}
// n keys of `frames` frames after `ones` keys of one frame.
std::vector<u32> Keys(u32 ones, u32 start, u32 n, u32 frames) {
    std::vector<u32> k(ones, 1);
    k.push_back(start);
    k.insert(k.end(), n, frames);
    return k;
}

class KOviAttackTest : public KOviTest {
   protected:
    void SetUp() override {
        KOviTest::SetUp();
        for (const u32 e : {kKOviShotEffect, kKOviHitEffect}) LateSpawnScript(kVsModel1 + e);
    }
    AttackTrace Attack(u32 state, u32 frames, u16 held = 0, bool far = false) {
        return TraceAttack(rid::KOvi1_Handler, s1_, s2_, state, frames, Pads{held, 0, 0, 0}, far);
    }
};

// The frames each attack lands on, its hit effect, the shot of the claw's
// first form on frame 24 (which itself tests nothing), and its end.
TEST_F(KOviAttackTest, EachAttackLandsOnItsWindowsOrFiresItsShot) {
    struct Case {
        const char* name;
        u32 state, anim;
        std::vector<u32> keys;
        std::vector<i32> hits;
        u32 hit_effects, shots;
        i32 end;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, Keys(10, 2, 6, 3), {}, 0, 1, 40},
        {"claw 2", Sw(1, 4, 0, 2), 18, Keys(4, 3, 14, 4), Frames({{13, 25}, {32, 38}, {45, 50}, {58, 64}}), 0, 0, 71},
        {"leap", Sw(1, 4, 1, 0), 8, Keys(6, 2, 8, 3), Frames({{13, 17}}), 0, 0, 28},
        {"kick", Sw(1, 4, 2, 0), 10, std::vector<u32>(10, 4), Frames({{16, 22}}), 1, 0, 40},
        {"butt", Sw(1, 4, 3, 0), 11, std::vector<u32>(10, 4), Frames({{12, 21}}), 1, 0, 34},
    };
    for (const bool far : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (far ? " far" : " in reach"));
            SetUp();
            SetFighterKeys(c.anim, c.keys);
            const AttackTrace t = Attack(c.state, 100, 0, far);
            EXPECT_EQ(Gs().shots_fired, 1);
            EXPECT_EQ(t.hits, far ? std::vector<i32>{} : c.hits);
            EXPECT_EQ(t.end, c.end);
            EXPECT_EQ(LiveSpawners(kVsModel1 + kKOviHitEffect) != 0, !far && c.hit_effects != 0);
            EXPECT_EQ(LiveSpawners(kVsModel1 + kKOviShotEffect), c.shots);
        }
    }
}

// The chains have no Leap: 0x20 held chains to Butt even with up and cancel.
TEST_F(KOviAttackTest, TheChainsTakeButtForConfirm) {
    struct Case {
        const char* name;
        u32 state, anim;
        std::vector<u32> keys;
        u16 held;
        i32 chain;
        u32 to;
    } cases[] = {
        {"claw", Sw(1, 4, 0, 0), 7, Keys(10, 2, 6, 3), 0x1060, 36, Sw(1, 4, 3)},
        {"kick", Sw(1, 4, 2, 0), 10, std::vector<u32>(10, 4), 0x1060, 30, Sw(1, 4, 3)},
        {"butt", Sw(1, 4, 3, 0), 11, std::vector<u32>(10, 4), 0x0010, 30, Sw(1, 4, 0, 0)},
        {"butt to kick", Sw(1, 4, 3, 0), 11, std::vector<u32>(10, 4), 0x4010, 30, Sw(1, 4, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFighterKeys(c.anim, c.keys);
        const AttackTrace t = Attack(c.state, 100, c.held, true);
        EXPECT_EQ(t.chain, c.chain);
        EXPECT_EQ(ObjAt(s1_).state_word, c.to);
    }
}

// At frame 25 pressed 0x20 restarts the Leap from key 10 and it runs on
// (its window again); without it the Leap ends after 27, into a Kick or the
// claw's first form when 0x10 is held.
TEST_F(KOviAttackTest, TheLeapRestartsAtFrame25WithConfirmPressed) {
    SetFighterKeys(8, {1, 1, 1, 1, 1, 1, 2, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3});  // key 6 at 12, key 10 at 10
    ObjAt(s1_).flags |= kObjNoObjTest;
    ObjAt(s1_).state_word = Sw(1, 4, 1, 0);
    std::vector<i32> hits;
    u32 restarts = 0;
    for (u32 i = 0; i < 60 && ObjAt(s1_).state_word != Sw(1, 0); ++i) {
        ObjAt(s2_).hit_cooldown = 0;
        FighterViewOf(s2_).pending_hit = 0;
        const bool press = ObjAt(s1_).anim_frame == 24 && restarts == 0;
        RunFighters(1, {{rid::KOvi1_Handler, s1_}}, [&](u32) { return Pads{0, u16(press ? 0x20 : 0), 0, 0}; });
        if (press) {
            ++restarts;
            EXPECT_EQ(ObjAt(s1_).anim_frame, 10);
            EXPECT_EQ(ObjAt(s1_).key_index, 10);
        }
        if (FighterViewOf(s2_).pending_hit) hits.push_back(ObjAt(s1_).anim_frame);
    }
    EXPECT_EQ(hits, Frames({{13, 17}, {13, 17}}));
    EXPECT_EQ(ObjAt(s1_).anim_frame, 28);
    for (const auto& [held, to] : {std::pair<u16, u32>{0x4010, Sw(1, 4, 2)}, {0x0010, Sw(1, 4, 0, 0)}}) {
        const AttackTrace t = Attack(Sw(1, 4, 1, 0), 60, held, true);
        EXPECT_EQ(t.chain, 28);
        EXPECT_EQ(ObjAt(s1_).state_word, to);
    }
}

// The back hop: no turning and no pad tests while it runs; after its frame
// 27 down held and cancel pressed hop again, else it ends in Stand.
TEST_F(KOviTest, TheBackHopRepeatsOnlyWithDownAndCancelAfter27) {
    SetFighterAnim(6, 4);  // from key 2 at 8, ends at 40
    ObjAt(s1_).state_word = Sw(1, 3, 2);
    ObjAt(s1_).yaw = 0;
    Call(rid::KOvi1_Back, 0x6000, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 3, 3));
    EXPECT_EQ(ObjAt(s1_).anim_frame, 8);
    u32 hops = 0;
    for (u32 i = 0; i < 100 && ObjAt(s1_).state_word != Sw(1, 0); ++i) {
        const i32 f = ObjAt(s1_).anim_frame;
        // Down and cancel every frame up to 27 change nothing; after it they hop once.
        Call(rid::KOvi1_Back, 0xE020, hops == 0 ? 0x41 : 0x01);
        if (ObjAt(s1_).step == 2) {
            EXPECT_GT(f + 1, 27);
            ++hops;
            Call(rid::KOvi1_Back, 0xE020, 0);
        }
    }
    EXPECT_EQ(hops, 1u);
    EXPECT_EQ(ObjAt(s1_).yaw, 0);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
}

// The spin turns only at its end: object and first part by half a turn,
// then standing (already running).
TEST_F(KOviTest, TheSpinTurnsHalfRoundAtItsEnd) {
    SetFighterAnim(3, 2);
    SetFighterAnim(9, 2);
    for (const i16 x : {i16{-3000}, i16{3000}}) {
        SCOPED_TRACE(x);
        ObjAt(s2_).x = x;
        ObjAt(s2_).z = 0;
        ObjAt(s1_).yaw = 100;
        ObjAt(s1_).state_word = Sw(1, 6);
        Call(rid::KOvi1_Spin);
        u32 n = 0;
        for (; n < 20 && ObjAt(s1_).state_word == Sw(1, 6, 1); ++n) {
            EXPECT_EQ(ObjAt(s1_).yaw, 100);
            Call(rid::KOvi1_Spin);
        }
        EXPECT_EQ(n, 1u);  // key 10 is the end key of the fixture's ten
        EXPECT_EQ(ObjAt(s1_).yaw, (100 - 2048) & 0xFFF);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0, 1));
    }
}

// The super sets (7,27) every frame, fires a shot on each frame that shows
// 24 in variants 1 to 12, restarts from key 21 after 27 in 1 to 11, and
// stands when variant 12's animation ends.
TEST_F(KOviAttackTest, TheSuperFiresAShotAtFrame24InEachRound) {
    std::vector<u32> keys(10, 1);
    keys.push_back(2);  // key 10 at 20
    keys.insert(keys.end(), 10, 1);
    keys.push_back(1);              // key 21 at 21
    keys.insert(keys.end(), 9, 3);  // to the end at 49
    SetFighterKeys(7, keys);
    ObjAt(s1_).state_word = Sw(1, 4, 4, 0);
    std::vector<u32> shot_variants;
    u32 frames = 0;
    for (; frames < 300 && ObjAt(s1_).state_word != Sw(1, 0); ++frames) {
        Flag_Set(kFlagSuperRunning, 0);
        const u32 v = ObjAt(s1_).variant;
        RunFighters(1, {{rid::KOvi1_Handler, s1_}});
        EXPECT_EQ(Flag_Check(kFlagSuperRunning), 1u);
        if (LiveSpawners(kVsModel1 + kKOviShotEffect, true) != 0) {
            EXPECT_EQ(ObjAt(s1_).anim_frame, 24);
            shot_variants.push_back(v);
        }
    }
    EXPECT_EQ(shot_variants, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
    EXPECT_EQ(Gs().shots_fired, 1);
}

// Hurts by hit kind: the light one's effect by bit 0x10 of Rand8, the
// others' a half's entry by its two low bits, both get-ups untargetable.
TEST_F(KOviTest, TheHurtsReactByHitKind) {
    struct Case {
        u8 kind;
        u32 anim;
        bool get_up;
        u32 half;  // the table half the effect comes from
    } cases[] = {{0, 12, false, 0}, {1, 13, true, 0}, {2, 14, true, 1}, {3, 14, true, 1},
                 {4, 12, false, 0}, {5, 13, true, 0}, {6, 14, true, 1}, {7, 14, true, 1}};
    for (const Case& c : cases) {
        for (const u16 seed : {u16{0x1111}, u16{0x2222}, u16{0x7777}}) {
            SCOPED_TRACE(testing::Message() << "hit kind " << int(c.kind) << " seed " << seed);
            SetUp();
            for (const u32 n : {12u, 13u, 14u, 15u}) SetFighterAnim(n, 1);
            for (u32 i = 0; i < 8; ++i) LateSpawnScript(g_u32(kKOviHits1 + 4 * i));
            for (const u32 e : kKOviLightEffects) LateSpawnScript(kVsModel1 + e);
            g_set_u16(kRand8State, seed);
            const u32 r = Rand8();
            g_set_u16(kRand8State, seed);
            ObjAt(s1_).hit_damage = 120;
            ObjAt(s1_).state_word = Sw(2, c.kind);
            RunFighters(1, {{rid::KOvi1_Handler, s1_}});
            EXPECT_EQ(ObjAt(s1_).health, 1000 - Damage_Scale(120));
            EXPECT_EQ(ObjAt(s1_).hit_cooldown, 9);
            EXPECT_EQ(ObjAt(s1_).anim_first_key, g_u32(ObjAt(s1_).anim_set + 4 * c.anim) + sizeof(AnimRecord));
            GuestAddr want = 0;
            if (c.anim == 12) want = kVsModel1 + kKOviLightEffects[(r & 0x10) ? 0 : 1];
            else want = g_u32(kKOviHits1 + 16 * c.half + 4 * (r & 3));
            EXPECT_EQ(LiveSpawners(want), 1u);
            u32 n = 0;
            for (; n < 40 && ObjAt(s1_).state == 2; ++n) {
                if (ObjAt(s1_).step == 2) {
                    EXPECT_EQ(ObjAt(s1_).flags & kObjTargetable, 0u);
                }
                RunFighters(1, {{rid::KOvi1_Handler, s1_}});
            }
            EXPECT_EQ(n, c.get_up ? 22u : 11u);
            EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
        }
    }
}

// The dying reports the bout over when its last animation starts, and again at its end.
TEST_F(KOviTest, TheDyingEndsTheBoutOneAnimationEarlier) {
    SetFighterAnim(16, 1);
    SetFighterAnim(17, 1);
    ObjAt(s1_).state_word = Sw(3, 0);
    i32 done = -1, second = -1;
    for (i32 i = 0; i < 40; ++i) {
        RunFighters(1, {{rid::KOvi1_Handler, s1_}});
        if (Flag_Check(kFlagFighterDone) && done < 0) {
            done = i;
            EXPECT_EQ(ObjAt(s1_).action, 2);
            Flag_Set(kFlagFighterDone, 0);
        } else if (Flag_Check(kFlagFighterDone) && second < 0) {
            second = i;
        }
    }
    EXPECT_EQ(done, 11);
    EXPECT_EQ(second, 22);
}

}  // namespace
