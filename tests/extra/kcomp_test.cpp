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

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) { return Fighter_StateWord(top, action, step, variant); }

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
                if ((o.flags & kObjActive) && o.kind != kFiller) RoutineCall(Kind_Routine(KindTable::Objects, o.kind), Slot(slot));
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
        {0, false, 0, true, false}, {2, false, 0, true, false}, {3, false, 0, true, true},
        {5, false, 0, true, true},  {0, true, 0, true, true},   {3, false, 0, false, false},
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

}  // namespace
