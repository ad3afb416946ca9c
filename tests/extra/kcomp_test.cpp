// The KComp fighters: their state sets in the image, init, the super's
// swarm of pack members and its count-down, the spawn, a member's life and
// bite, the counters a bout leaves behind, the hurt body and the dying's
// end, and the input rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/kcomp.h"
#include "frontend/save_file.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u8 kFiller = 0xFF;  // an active slot the object pass leaves alone

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}

TEST(KCompImage, TheStateSetsAreInTheImage) {
    FreshGuest();
    static_assert(kKCompSet2 + kKCompSetBytes == kSaveIconSets, "side 2 ends where the save icons begin");
    for (const GuestAddr set : {kKCompSet1, kKCompSet2}) {
        SCOPED_TRACE(set);
        const u32 shift = set == kKCompSet1 ? 0 : 0x12D0;
        const std::vector<u16> shapes = {0, 0, 0, 400, 400, 0};
        for (u32 i = 0; i < 6; ++i) {
            EXPECT_EQ(g_u16(set + 2 * i), shapes[i]);         // the object cylinder
            EXPECT_EQ(g_u16(set + 0x10 + 2 * i), shapes[i]);  // the wall cylinder
        }
        const std::vector<u16> sphere = {0, 200, 200, 600, 600, 0};
        for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g_u16(set + 0x20 + 2 * i), sphere[i]);
        const std::vector<u16> combo = {0, 0, 0x10, 0x10, 0x4000, 0x20, 0xFFFF, 0};
        for (u32 i = 0; i < combo.size(); ++i) EXPECT_EQ(g_u16(set + 0x2C + 2 * i), combo[i]);
        const std::vector<u32> main = {rid::KComp1_Init, rid::KComp1_Normal, rid::KComp1_Hit, rid::KComp1_Die};
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(set + 0x3C + 4 * i), main[i] + shift);
        EXPECT_EQ(g_u32(set + 0x4C + 4 * 0), rid::KComp1_PickStand + shift);
        EXPECT_EQ(g_u32(set + 0x4C + 4 * 6), rid::Nothing);
        EXPECT_EQ(g_u32(set + 0x4C + 4 * 8), rid::KComp1_Steer8 + shift);
        EXPECT_EQ(g_u32(set + 0x70 + 4 * 7), rid::KComp1_Call + shift);
        EXPECT_EQ(g_u32(set + 0x70 + 4 * 8), rid::KComp1_Leap + shift);
        EXPECT_EQ(g_u32(set + 0x94 + 4 * 7), rid::KComp1_Hurt + shift);
        EXPECT_EQ(g_u32(set + 0x94 + 4 * 8), rid::KComp1_Flinch + shift);
        EXPECT_EQ(g_u32(set + 0xB8 + 4 * 7), rid::Nothing);
        EXPECT_EQ(g_u32(set + 0xB8 + 4 * 8), rid::KComp1_Dying + shift);
        EXPECT_EQ(g_u32(set + 0xDC + 4 * 8), rid::KComp1_LandLeap + shift);
        for (u32 a = 0; a < 10; ++a) EXPECT_EQ(g_i16(set + 0x100 + 2 * a), a == 8 ? 100 : 0);
        EXPECT_EQ(g_u32(set + 0x114), rid::KComp1_PackInit + shift);
        for (u32 i = 1; i < 4; ++i) EXPECT_EQ(g_u32(set + 0x114 + 4 * i), rid::KComp1_PackRun + shift);
    }
    EXPECT_EQ(rid::KComp2_PackRun, 0x46B710u);
}

// Both sides in slots 1 and 2 of a room of 40 slots (members spawn above
// slot 2), area 9's kinds, the versus game type.
class KCompTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetObjectPool(40, 2);
        Area9_SetTables();
        Gs().game_type = 2;
        MakeFighterModel(fighter_test::kFighterModel1, kKCompAnimSet);
        MakeFighterModel(fighter_test::kFighterModel2, kKCompAnimSet);
        g_set_u16(kRand8State, 0x1234);
        s1_ = PlaceFighter(1, 39, 0, 0, -1500);
        s2_ = PlaceFighter(2, 40, 0, 0, 1500, 2048);
        Frames(1);
    }
    // n frames of every active object above the player, in slot order, as the object pass runs them.
    void Frames(u32 n, const std::function<Pads(u32)>& pads = {}) {
        for (u32 i = 0; i < n; ++i) {
            const Pads p = pads ? pads(i) : Pads{};
            g_set_u16(KComp_Side(0).pad_held, p.held1);
            g_set_u16(KComp_Side(0).pad_pressed, p.pressed1);
            g_set_u16(KComp_Side(1).pad_held, p.held2);
            g_set_u16(KComp_Side(1).pad_pressed, p.pressed2);
            for (u32 slot = 1; slot < ObjectCount(); ++slot) {
                ObjectRecord& o = ObjAt(Slot(slot));
                if ((o.flags & kObjActive) && o.kind != kFiller)
                    RoutineCall(Kind_Routine(KindTable::Objects, o.kind), Slot(slot));
            }
        }
    }
    // The members alive (active objects of side 1's kind marked as members).
    u32 Members() {
        u32 n = 0;
        for (u32 slot = 1; slot < ObjectCount(); ++slot) {
            const ObjectRecord& o = ObjAt(Slot(slot));
            if ((o.flags & kObjActive) && o.kind == 39 && o.spawn_param == 1) ++n;
        }
        return n;
    }
    // The super's pad sequence on pad 1, one mask a frame.
    static Pads Sequence(u32 i) {
        constexpr u16 masks[4] = {0x10, 0x10, 0x4000, 0x20};
        return Pads{0, i < 4 ? masks[i] : u16(0), 0, 0};
    }
    KCompWork& W1() { return KCompWorkOf(KComp_Side(0)); }
    KCompWork& W2() { return KCompWorkOf(KComp_Side(1)); }
};

TEST_F(KCompTest, InitSetsTheFighterUpAndKeepsTheCounters) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        EXPECT_EQ(r.health, 1);
        EXPECT_EQ(r.max_health, 1);
        EXPECT_EQ(r.state_word, Sw(1, 0));
        EXPECT_EQ(r.head_part, 2);
        EXPECT_EQ(r.head_160, 1);
        EXPECT_EQ(r.pitch_step, 21);
        EXPECT_EQ(r.yaw_step, 32);
        EXPECT_EQ(r.yaw_limit, 512);
        EXPECT_NE(r.shadow & 0x20, 0);
        EXPECT_NE(r.flags & kObjNoObjTest, 0u) << "a fighter never collides with objects";
    }
    EXPECT_EQ(ObjAt(s1_).hit_spheres, kKCompSet1 + kKCompSpheres);
    EXPECT_EQ(ObjAt(s2_).cylinders_a, kKCompSet2 + kKCompWall);
    EXPECT_EQ(ObjAt(s1_).anim_set, fighter_test::kFighterModel1 + kKCompAnimSet);
    EXPECT_EQ(ObjAt(s2_).anim_set, 0x662D68u - 0x2A500u);
    // The counters outlive a bout.
    for (KCompWork* w : {&W1(), &W2()}) {
        w->spin = 7;
        w->countdown = 8;
        w->calls = 3;
        w->live = 4;
    }
    ObjAt(s1_).state_word = 0;
    ObjAt(s2_).state_word = 0;
    RoutineCall(rid::KComp1_Init, s1_);
    RoutineCall(rid::KComp2_Init, s2_);
    for (KCompWork* w : {&W1(), &W2()}) {
        EXPECT_EQ(w->spin, 7);
        EXPECT_EQ(w->countdown, 8);
        EXPECT_EQ(w->calls, 3);
        EXPECT_EQ(w->live, 0);
    }
}

// The super: the sequence, three calls or (0,11), and a count-down of 0
// start it with one store of 150 over the count-down and the calls.
TEST_F(KCompTest, TheSuperNeedsTheSequenceThreeCallsAndARunOutCountDown) {
    struct Case {
        i16 calls;
        bool full_health;
        i16 countdown;
        bool sequence;
        bool started;
    } cases[] = {
        {0, false, 0, true, false},  {2, false, 0, true, false},   {3, false, 0, true, true},
        {5, false, 0, true, true},   {0, true, 0, true, true},     {3, false, 0, false, false},
        {5, false, 10, true, false}, {5, false, 150, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "calls " << c.calls << " (0,11) " << c.full_health << " count-down "
                                        << c.countdown << " sequence " << c.sequence);
        SetUp();
        Flag_Set(kFlagFullHealth, c.full_health ? 1 : 0);
        W1().calls = c.calls;
        W1().countdown = c.countdown;
        SuperMove().flash = 0;
        Frames(4, [&](u32 i) { return c.sequence ? Sequence(i) : Pads{}; });
        EXPECT_EQ(SuperMove_Active(), c.started);
        if (c.started) {
            EXPECT_EQ(W1().countdown, 150 - 1);  // the frame's own count-down follows the store
            EXPECT_EQ(W1().calls, 0);
        } else {
            EXPECT_EQ(W1().calls, c.calls);
        }
    }
}

TEST_F(KCompTest, CallCountsUpToFive) {
    SetFighterAnim(3, 1);  // a 10-frame call
    for (u32 n = 0; n < 7; ++n) {
        ObjAt(s1_).state_word = Sw(1, 0, 1);
        Frames(1, [](u32) { return Pads{0, 0x01, 0, 0}; });
        EXPECT_EQ(ObjAt(s1_).action, 7);
        Frames(30);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0, 1));
        EXPECT_EQ(W1().calls, std::min<i32>(n + 1, 5));
    }
}

// The swarm: a member on every odd count-down in Normal, 75 with room; with
// three free slots never more than three at once, the next on the first odd
// frame after one ends; 150 frames of count-down either way; none while
// the fighter flinches.
TEST_F(KCompTest, TheSwarmSpawnsOnOddFramesWhileSlotsLast) {
    for (const u32 free_slots : {37u, 3u}) {
        SCOPED_TRACE(free_slots);
        SetUp();
        for (u32 slot = 3; slot < 40 - free_slots; ++slot) {
            ObjAt(Slot(slot)).flags = kObjActive;
            ObjAt(Slot(slot)).kind = kFiller;
        }
        W1().calls = 3;
        // Side 2 flinches: its own Normal would write (7,27) by its own count.
        ObjAt(s2_).state_word = Sw(2, 8, 1);
        Frames(4, Sequence);
        ASSERT_EQ(W1().countdown, 149);
        u32 spawned = 0, most = 0, frames = 0, waits = 0;
        bool pending = false;
        while (W1().countdown != 0 && frames < 200) {
            const i16 cd = W1().countdown;
            const u32 before = Members();
            Frames(1);
            ++frames;
            // A member's first frame leaves its life at 60: it ran again after the spawn.
            u32 fresh = 0;
            for (u32 slot = 3; slot < 40; ++slot) {
                const ObjectRecord& o = ObjAt(Slot(slot));
                if ((o.flags & kObjActive) && o.kind == 39 && o.variant == 60) ++fresh;
            }
            EXPECT_LE(fresh, 1u);
            if (fresh != 0) {
                EXPECT_EQ(cd & 1, 1) << "count-down " << cd;
            }
            if (pending && (cd & 1)) {
                EXPECT_EQ(fresh, 1u) << "the first odd frame after a member ended";
                pending = false;
                ++waits;
            }
            spawned += fresh;
            const u32 now = Members();
            if (now < before + fresh) pending = true;  // a member ended
            most = std::max(most, now);
            EXPECT_EQ(W1().live, static_cast<i16>(now));
            // Normal raises (7,27) before this frame's members run.
            EXPECT_EQ(Flag_Check(kFlagSuperRunning), before + fresh != 0 ? 1u : 0u);
        }
        EXPECT_EQ(frames, 149u);
        if (free_slots == 37) {
            EXPECT_EQ(spawned, 75u);
            Frames(61);
            EXPECT_EQ(Members(), 0u);
            EXPECT_EQ(W1().live, 0);
        } else {
            EXPECT_EQ(most, 3u);
            EXPECT_GT(waits, 0u);
        }
    }
    // A flinching fighter spawns nothing; its count-down still runs.
    SetUp();
    SetFighterAnim(1, 60);
    W1().countdown = 21;
    ObjAt(s1_).state_word = Sw(2, 8, 1);
    Frames(20);
    EXPECT_EQ(Members(), 0u);
    EXPECT_EQ(W1().countdown, 1);
    EXPECT_EQ(ObjAt(s1_).state, 2);
}

// The spawn: a free slot, an offset of 5000 + 2 s (s the first random
// byte, signed) turned by 16 x the second, the yaw turned back, the member
// mark and kind, and the member's init run at once.
TEST_F(KCompTest, ASpawnPlacesAMemberAroundTheFoeAndInitialisesIt) {
    for (const u16 seed : {u16(0x0001), u16(0x1234), u16(0xBEEF), u16(0x8000), u16(0x7F3A)}) {
        SCOPED_TRACE(seed);
        SetUp();
        ObjAt(s2_).x = 300;
        ObjAt(s2_).z = 1700;
        Frames(1);  // the foe's position into the work block
        g_set_u16(kRand8State, seed);
        const i32 s = static_cast<i8>(Rand8() & 0xFF);
        const i32 a = static_cast<i32>(Rand8() & 0xFF) * 16;
        g_set_u16(kRand8State, seed);
        const i16 live = W1().live;
        KComp_Summon(KComp_Side(0), s1_);
        const ObjectRecord& m = ObjAt(Slot(39));  // the highest free slot
        const double d = 5000 + 2 * s, th = a * 2 * M_PI / 4096;
        EXPECT_NEAR(m.x, 300 + d * std::sin(th), 3);
        EXPECT_NEAR(m.z, 1700 + d * std::cos(th), 3);
        EXPECT_EQ(m.y, 0);
        EXPECT_EQ(m.yaw, (-a) & 0xFFF);
        EXPECT_EQ(m.kind, 39);
        EXPECT_EQ(m.spawn_param, 1);
        EXPECT_EQ(m.flags, 0x33u);
        EXPECT_EQ(m.health, 1);
        EXPECT_EQ(m.state_word, Sw(1, 0));
        EXPECT_EQ(m.hit_spheres, kKCompSet1 + kKCompSpheres);
        EXPECT_EQ(W1().live, live + 1);
    }
}

// A member's life: 60 frames, a blow tested on the 30 odd ones, then its
// slot is free and the count falls; a bite landed at life 31 leaves it 9.
TEST_F(KCompTest, AMemberLivesSixtyFramesAndABiteGivesItTen) {
    KComp_Summon(KComp_Side(0), s1_);
    const GuestAddr m = Slot(39);
    RoutineCall(rid::KComp1_Handler, m);  // step 0: the life starts
    EXPECT_EQ(ObjAt(m).variant, 60);
    u32 frames = 0, tests = 0;
    while ((ObjAt(m).flags & kObjActive) && frames < 100) {
        ObjAt(m).attack_hit = 0x11;
        RoutineCall(rid::KComp1_Handler, m);
        ++frames;
        if (ObjAt(m).attack_hit != 0x11) ++tests;
    }
    EXPECT_EQ(frames, 60u);
    EXPECT_EQ(tests, 30u);
    EXPECT_EQ(W1().live, 0);
    EXPECT_EQ(ObjAt(m).parts, 0u);

    // A member right in front of the foe with its bite open all the time.
    SetFighterAnim(4, 60, {AttackBox{{0, 0, 600}, 800, 0, 250, 255, 0, 800, {0, 0}}});
    KComp_Summon(KComp_Side(0), s1_);
    RoutineCall(rid::KComp1_Handler, m);
    ObjectRecord& r = ObjAt(m);
    r.x = ObjAt(s2_).x;
    r.z = static_cast<i16>(ObjAt(s2_).z - 700);
    r.yaw = 0;
    r.variant = 31;
    RoutineCall(rid::KComp1_Handler, m);
    EXPECT_GE(ObjAt(m).attack_hit, 0);
    EXPECT_EQ(FighterViewOf(s2_).pending_hit, 1);
    EXPECT_EQ(ObjAt(m).variant, 9);
    ObjAt(s2_).flags &= ~kObjTargetable;  // nothing more lands
    frames = 0;
    while ((ObjAt(m).flags & kObjActive) && frames < 100) {
        RoutineCall(rid::KComp1_Handler, m);
        ++frames;
    }
    EXPECT_EQ(frames, 9u);
}

// The foe's blows aim at the foe's slot: a member in front of side 2's leap
// is never hit, and it is not targetable.
TEST_F(KCompTest, TheFoesBlowsNeverLandOnAMember) {
    SetFighterAnim(0, 60, {AttackBox{{0, 0, 600}, 1500, 0, 250, 255, 0, 1500, {0, 0}}});
    KComp_Summon(KComp_Side(0), s1_);
    const GuestAddr m = Slot(39);
    ObjAt(m).x = ObjAt(s2_).x;
    ObjAt(m).z = static_cast<i16>(ObjAt(s2_).z - 700);  // side 2 faces -z
    ObjAt(s1_).x = 9000;                                // side 2's own foe far away
    u32 tested = 0;
    for (u32 n = 0; n < 20; ++n) {
        Frames(1, [](u32) { return Pads{0, 0, 0x20, 0}; });
        if (ObjAt(s2_).action == 8 && ObjAt(s2_).attack_hit != -1) ++tested;
    }
    EXPECT_GT(tested, 0u);
    EXPECT_EQ(ObjAt(m).flags & kObjTargetable, 0u);
    EXPECT_EQ(FighterViewOf(m).pending_hit, 0);
}

// What a bout leaves behind: a side-2 count-down of 149 spawns on its odd
// Normal frames after Init and runs out within 149 frames; three calls left
// over allow a super without a new Call.
TEST_F(KCompTest, LeftOverCountersCarryIntoTheNextBout) {
    W2().countdown = 149;
    ObjAt(s2_).state_word = 0;
    ObjAt(s1_).state_word = Sw(2, 8, 1);  // side 1 flinches through it
    u32 frames = 0, spawned = 0;
    while (W2().countdown != 0 && frames < 200) {
        Frames(1);
        ++frames;
        for (u32 slot = 3; slot < 40; ++slot) {
            const ObjectRecord& o = ObjAt(Slot(slot));
            if ((o.flags & kObjActive) && o.kind == 40 && o.variant == 60) ++spawned;
        }
    }
    EXPECT_EQ(frames, 149u);
    EXPECT_EQ(spawned, 74u);  // the Init frame takes the count-down to 148: 147, 145, ..., 1 spawn

    SetUp();
    W1().calls = 3;
    Frames(4, Sequence);
    EXPECT_TRUE(SuperMove_Active());
    EXPECT_EQ(W1().calls, 0);
}

// The hurt body: one point of health, so a scaled blow of 1 or more kills
// unless (0,11) refills it; the own window raises the blow by half.
TEST_F(KCompTest, HurtFlinchesOrKills) {
    struct Case {
        u16 damage;
        bool window, full_health;
    } cases[] = {{1, false, false}, {2, false, false},  {100, false, false},
                 {2, true, false},  {100, false, true}, {0xFFFF, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " window " << c.window << " (0,11) " << c.full_health);
        SetUp();
        Flag_Set(kFlagFullHealth, c.full_health ? 1 : 0);
        ObjectRecord& o = ObjAt(s1_);
        o.hit_damage = c.damage;
        o.fight_flags = c.window ? kFightWindow : 0;
        o.state_word = Sw(2, 4);
        RoutineCall(rid::KComp1_Hurt, s1_);
        const u32 d = c.window ? std::min<u32>(c.damage + c.damage / 2, 0xFFFF) : c.damage;
        EXPECT_EQ(ObjAt(s1_).hit_damage, d);
        const i32 left = c.full_health ? 1 : 1 - Damage_Scale(static_cast<u16>(d));
        const bool dead = left < 0;
        EXPECT_EQ(ObjAt(s1_).health, dead ? -1 : left);
        EXPECT_EQ(ObjAt(s1_).state, dead ? 3 : 2);
        EXPECT_EQ(ObjAt(s1_).action, 8);
        EXPECT_EQ(ObjAt(s1_).step, 1);  // the reaction started in the same frame
        EXPECT_EQ(ObjAt(s1_).hit_cooldown, 10);
        EXPECT_EQ((ObjAt(s1_).flags & kObjTargetable) != 0, !dead);
        EXPECT_EQ(Fighter_Bit(KComp_Side(0), KComp_Layout(), kFighterHeadOn), false);
    }
}

TEST_F(KCompTest, TheFlinchEndsInTurnOrStand) {
    struct Case {
        u16 held;
        u32 then;
    } cases[] = {{0, 0}, {0x08, 2}, {0x1008, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        SetUp();
        SetFighterAnim(1, 2);  // 20 frames
        ObjAt(s1_).shadow_height = -40;
        ObjAt(s1_).state_word = Sw(2, 8);
        Frames(1, [&](u32) { return Pads{c.held, 0, 0, 0}; });
        EXPECT_EQ(ObjAt(s1_).y, -40) << "the flinch stands on the floor";
        u32 n = 0;
        for (; n < 40 && ObjAt(s1_).state == 2; ++n) Frames(1, [&](u32) { return Pads{c.held, 0, 0, 0}; });
        EXPECT_EQ(n, 21u);  // its 20 frames, then the step that reports the end
        EXPECT_EQ(ObjAt(s1_).state, 1);
        EXPECT_EQ(ObjAt(s1_).action, c.then);
    }
}

// The dying lies down (y 0), ends its animation untouchable, then ends the
// bout every frame in the versus or starts the game over elsewhere.
TEST_F(KCompTest, TheDyingEndsTheBoutOrTheGame) {
    for (const u8 game_type : {u8(2), u8(1)}) {
        SCOPED_TRACE(int(game_type));
        SetUp();
        FrameBuffers();  // the game over draws its last picture
        Gs().game_type = game_type;
        SetFighterAnim(1, 2);
        ObjAt(s1_).y = -300;
        ObjAt(s1_).health = -1;
        ObjAt(s1_).state_word = Sw(3, 8);
        RoutineCall(rid::KComp1_Handler, s1_);
        EXPECT_EQ(ObjAt(s1_).y, 0);
        for (u32 n = 0; n < 40 && ObjAt(s1_).step == 1; ++n) RoutineCall(rid::KComp1_Handler, s1_);
        ASSERT_EQ(ObjAt(s1_).step, 2);
        EXPECT_EQ(ObjAt(s1_).flags & 0x30, 0x30u);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
        u32 overs = 0;
        for (u32 n = 0; n < 3; ++n) {
            Flag_Set(kFlagFighterDone, 0);
            const u16 mode = Gs().game_mode;
            RoutineCall(rid::KComp1_Handler, s1_);
            EXPECT_EQ(Flag_Check(kFlagFighterDone), game_type == 2 ? 1u : 0u);
            if (Gs().game_mode == 4 && mode != 4) ++overs;
        }
        EXPECT_EQ(overs, game_type == 2 ? 0u : 1u);
    }
}

// The input rules, each Pick run alone with the work block's pad copies and
// angle: the first rule that holds chooses (1, action, 0, variant), none
// keeps the state, and the moving ones steer by 100 after the rule.
TEST_F(KCompTest, ThePicksFollowTheirRulesInOrder) {
    constexpr u32 kStay = fighter_test::kPickStays;
    const std::vector<fighter_test::PickCase> cases = {
        {rid::KComp1_PickStand, 0, 0, 0x08, 5, 2, 0, 0},       {rid::KComp1_PickStand, 0, 0x08, 0x04, 5, 2, 0, 0},
        {rid::KComp1_PickStand, 0, 0x20, 0, 5, 8, 0, 0},       {rid::KComp1_PickStand, 0, 0, 0x02, 5, 6, 0, 0},
        {rid::KComp1_PickStand, 0, 0, 0x02, 0, 6, 1, 0},       {rid::KComp1_PickStand, 0, 0x1040, 0, 5, 4, 0, 0},
        {rid::KComp1_PickStand, 0, 0x1000, 0, 5, 3, 0, 0},     {rid::KComp1_PickStand, 0, 0x4000, 0, 5, 5, 0, 0},
        {rid::KComp1_PickStand, 0, 0x8000, 0, 5, 1, 0, 0},     {rid::KComp1_PickStand, 0, 0, 0x01, 5, 7, 0, 0},
        {rid::KComp1_PickStand, 0, 0, 0, 5, kStay, 0, 0},      {rid::KComp1_PickWalk, 1, 0x2008, 0x08, 5, 2, 0, 100},
        {rid::KComp1_PickWalk, 1, 0x2020, 0, 5, 8, 0, 100},    {rid::KComp1_PickWalk, 1, 0x8000, 0x02, -4, 6, 1, -100},
        {rid::KComp1_PickWalk, 1, 0x3040, 0, 5, 4, 0, 100},    {rid::KComp1_PickWalk, 1, 0x6000, 0, 5, 5, 0, 100},
        {rid::KComp1_PickWalk, 1, 0, 0x01, 5, 0, 0, 0},        {rid::KComp1_PickWalk, 1, 0x2000, 0x01, 5, 7, 0, 100},
        {rid::KComp1_PickWalk, 1, 0xA000, 0, 5, kStay, 0, 0},  {rid::KComp1_PickOn, 3, 0x08, 0, 5, 2, 0, 0},
        {rid::KComp1_PickOn, 3, 0x20, 0, 5, 0, 0, 0},          {rid::KComp1_PickOn, 3, 0x1020, 0, 5, 8, 0, 0},
        {rid::KComp1_PickOn, 3, 0x1000, 0x02, 5, 6, 0, 0},     {rid::KComp1_PickOn, 3, 0x1040, 0, 5, 4, 0, 0},
        {rid::KComp1_PickOn, 3, 0x9000, 0x01, 5, 7, 0, -100},  {rid::KComp1_PickOn, 3, 0x3000, 0, 5, kStay, 0, 100},
        {rid::KComp1_PickRun, 4, 0x48, 0, 5, 2, 0, 0},         {rid::KComp1_PickRun, 4, 0x1060, 0, 5, 8, 0, 0},
        {rid::KComp1_PickRun, 4, 0x1040, 0x02, 0, 6, 1, 0},    {rid::KComp1_PickRun, 4, 0x1000, 0, 5, 3, 0, 0},
        {rid::KComp1_PickRun, 4, 0x1040, 0x01, 5, 7, 0, 0},    {rid::KComp1_PickRun, 4, 0x9040, 0, 5, kStay, 0, -100},
        {rid::KComp1_PickBack, 5, 0x08, 0, 5, 2, 0, 0},        {rid::KComp1_PickBack, 5, 0x1000, 0, 5, 0, 0, 0},
        {rid::KComp1_PickBack, 5, 0x4020, 0, 5, 8, 0, 0},      {rid::KComp1_PickBack, 5, 0x4000, 0x02, 5, 6, 0, 0},
        {rid::KComp1_PickBack, 5, 0x4000, 0x01, 5, 7, 0, 0},   {rid::KComp1_PickBack, 5, 0x6000, 0, 5, kStay, 0, 100},
        {rid::KComp1_Steer8, 8, 0xA000, 0x01, 5, kStay, 0, 0}, {rid::KComp1_Steer8, 8, 0x8000, 0, 5, kStay, 0, -100},
    };
    const GuestAddr w = KComp_Side(0).work;
    ObjAt(s1_).y = -5;
    ObjAt(s1_).shadow_height = -60;
    CheckPicks(s1_, w + offsetof(KCompWork, held), w + offsetof(KCompWork, pressed), w + offsetof(KCompWork, angle),
               cases, [&](const fighter_test::PickCase& c) {
                   // PickStand puts the fighter on its floor when it leaves the stand.
                   const bool floored = c.pick == rid::KComp1_PickStand && c.want != kStay;
                   EXPECT_EQ(ObjAt(s1_).y, floored ? -60 : -5);
                   ObjAt(s1_).y = -5;
               });
}

// The timed actions from their entry: the moves' speeds from the entry
// frame, Spin's half turn in eight frames, Turn's cap of 20 frames, the
// Leap's kept speed and attack count.
TEST_F(KCompTest, TheActionsMoveTurnAndEndAsGiven) {
    struct Case {
        u32 body, action, variant;
        i16 speed_in;
        i16 speed_after_1, speed_after_3;
    } moves[] = {
        {rid::KComp1_On, 3, 0, 0, 20, 60},
        {rid::KComp1_Run, 4, 0, 0, 30, 90},
        {rid::KComp1_Back, 5, 0, 0, -30, -70},
        {rid::KComp1_Leap, 8, 0, 50, 50, 110},
    };
    for (const Case& c : moves) {
        SCOPED_TRACE(c.body);
        ObjectRecord& o = ObjAt(s1_);
        o.state_word = Sw(1, c.action, 0, c.variant);
        o.move[0] = 5;
        o.move[2] = c.speed_in;
        const i32 shots = Gs().shots_fired;
        RoutineCall(c.body, s1_);
        EXPECT_EQ(ObjAt(s1_).move[2], c.speed_after_1);
        EXPECT_EQ(Gs().shots_fired, shots + (c.action == 8 ? 1 : 0));
        if (c.action == 8) {
            EXPECT_EQ(ObjAt(s1_).move[0], 0);
        }
        RoutineCall(c.body, s1_);
        RoutineCall(c.body, s1_);
        EXPECT_EQ(ObjAt(s1_).move[2], c.speed_after_3);
    }
    for (const u32 v : {0u, 1u}) {
        ObjectRecord& o = ObjAt(s1_);
        o.yaw = 100;
        o.state_word = Sw(1, 6, 0, v);
        RoutineCall(rid::KComp1_Spin, s1_);
        u32 n = 0;
        for (; n < 20 && ObjAt(s1_).action == 6; ++n) RoutineCall(rid::KComp1_Spin, s1_);
        EXPECT_EQ(n, 8u);
        EXPECT_EQ(ObjAt(s1_).yaw, (100 + (v ? -2048 : 2048)) & 0xFFF);
    }
    // The foe straight behind: 250 a frame is short of it after 8 frames, the cap ends it at 20... unless it faces it.
    ObjAt(s2_).x = 0;
    ObjAt(s2_).z = 1500;
    ObjAt(s1_).yaw = 2048;  // facing away
    ObjAt(s1_).state_word = Sw(1, 2);
    Frames(1);
    const u16 yaw0 = ObjAt(s1_).yaw;
    u32 n = 0;
    for (; n < 30 && ObjAt(s1_).action == 2; ++n) RoutineCall(rid::KComp1_Turn, s1_);
    EXPECT_LE(n, 20u);
    EXPECT_NE(ObjAt(s1_).yaw, yaw0);
    // With 20 frames a turn of 250 reaches any direction: the cap shows with a foe that moves away.
    ObjAt(s1_).state_word = Sw(1, 2);
    ObjAt(s1_).yaw = 0;
    Frames(1);
    n = 0;
    for (; n < 30 && ObjAt(s1_).action == 2; ++n) {
        g_set_i16(KComp_Side(0).work + offsetof(KCompWork, target), static_cast<i16>(n % 2 ? 4000 : -4000));
        RoutineCall(rid::KComp1_Turn, s1_);
    }
    EXPECT_EQ(n, 20u);
}

}  // namespace
