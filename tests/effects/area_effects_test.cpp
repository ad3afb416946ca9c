// The area kinds in the player room: bursts and their looks steps, bouncing
// drops, the splash ring, and the thrown things with their light and pieces
// (against a model of the random draws written here).
#include <gtest/gtest.h>

#include <vector>

#include "effect_fixture.h"
#include "effects/area_effects.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

using effect_test::WriteAnim;

struct RandModel {
    u16 s;
    u32 Next() {
        const u32 t = 3u * s;
        u32 n = (t & 0xFF00u) | ((s + (t >> 8)) & 0xFFu);
        if ((n & 0xFFFF) == s) n += 0x101;
        s = static_cast<u16>(n);
        return n & 0xFF;
    }
};

class AreaTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCollisionGroups(player_test::OpenRoomGroups());
        Gs().effect_chain_head = kChainEnd;
    }
    static GuestAddr Make(u8 type, u8 look) {
        const GuestAddr e = K2_AllocBack();
        EffAt(e).type = type;
        EffAt(e).look = look;
        return e;
    }
    static void Run(GuestAddr e) {
        if ((EffAt(e).flags & kEffInUse) == 0) return;
        RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
    static u32 InUse() {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) n += (EffAt(EffectSlot(i)).flags & kEffInUse) != 0;
        return n;
    }
    static u32 FramesTo(GuestAddr e, u8 state, u32 limit) {
        for (u32 f = 1; f <= limit; ++f) {
            Run(e);
            if (EffAt(e).state == state) return f;
        }
        return 0;
    }
};

// A look-0 burst becomes three objects; without room for both followers it
// is freed in the frame it is set up. An in-use kind-1 owner counts it
// whatever its uncounted bit says.
TEST_F(AreaTest, ALookZeroBurstNeedsTwoMoreSlots) {
    for (u32 free_slots : {0u, 1u, 2u}) {
        SetUp();
        Area8_SetTables();
        const GuestAddr a0 = WriteAnim(0x690000, {{1, 3, 0}});
        const GuestAddr a1 = WriteAnim(0x690100, {{1, 3, 0}});
        g_set_u32(kBurstLooks8 + 8, a0);
        g_set_u32(kBurstLooks8 + 12 + 8, a1);
        const GuestAddr owner = StageEffSlot(1);
        StageEffAt(owner).flags = kStageEffInUse;
        StageEffAt(owner).kind = kStageKindSlots;
        StageEffAt(owner).slots.live = 3;
        const GuestAddr e = Make(21, 0);
        EffAt(e).owner = owner;
        EffAt(e).draw_flags = kDrawUncounted;
        EffAt(e).size_y = 80;
        // Every other shared slot but free_slots is taken.
        std::vector<GuestAddr> fill;
        while (InUse() + free_slots < EffectCount() - Gs().front_effect_reserve) fill.push_back(K2_AllocBack());
        Run(e);
        EXPECT_EQ(StageEffAt(owner).slots.live, 2) << free_slots;
        EXPECT_EQ((EffAt(e).flags & kEffInUse) != 0, free_slots == 2) << free_slots;
        EXPECT_EQ(EffAt(e).tpage, 58);
        EXPECT_EQ(EffAt(e).clut, 0x7F80);
        if (free_slots != 2) {
            EXPECT_EQ(InUse(), fill.size() + 0) << free_slots;
            continue;
        }
        std::vector<GuestAddr> made;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const GuestAddr s = EffectSlot(i);
            if (s != e && (EffAt(s).flags & kEffInUse) != 0 && EffAt(s).type == 21) made.push_back(s);
        }
        ASSERT_EQ(made.size(), 2u);
        // K2_AllocBack hands out from the back: the first follower lies higher.
        const EffectObject& first = EffAt(made[1]);
        const EffectObject& second = EffAt(made[0]);
        EXPECT_EQ(first.yaw, 1024);
        EXPECT_EQ(first.anim_loop, a0);
        EXPECT_EQ(second.pitch, 1024);
        EXPECT_EQ(second.anim_loop, a1);
        EXPECT_EQ(second.size_x, 30);
        EXPECT_EQ(second.size_y, 30);
        EXPECT_EQ(EffAt(e).draw_flags & 1, 1);
    }
}

// The looks steps fill a table's animations from a base and the lengths
// after it, and free the object at once.
TEST_F(AreaTest, LooksStepsFillTheAnimationWords) {
    const GuestAddr e = Make(21, 0);
    g_set_u32(e + 0x98, 0x5E1000);
    for (u32 i = 0; i < 8; ++i) g_set_u16(e + 0x9E + 2 * i, static_cast<u16>(0x10 * (i + 1)));
    K2Burst21_Looks(e);
    u32 a = 0x5E1000;
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_EQ(g_u32(kBurstLooks8 + 12 * i + 8), a) << i;
        if (i < 8) a += 0x10 * (i + 1);
    }
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);

    const GuestAddr f = Make(16, 0);
    g_set_u32(f + 0x98, 0x5E2000);
    for (u32 i = 0; i < 5; ++i) g_set_u16(f + 0x9E + 2 * i, 8);
    g_set_u16(f + 0xAA, 0x20);
    K2Burst7_Looks(f);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g_u32(kBurstLooks7 + 12 * i + 8), 0x5E2000u + 8 * i) << i;
    EXPECT_EQ(g_u32(kBurstLooks7 + 12 * 6 + 8), 0x682410u);
    EXPECT_EQ(g_u32(kBurstLooks7 + 12 * 7 + 8), 0x682430u);
    EXPECT_EQ(g_u32(kBurstLooks7 + 12 * 8 + 8), 0x682430u + g_u16(f + 0xAC));
}

// A drop falling through the floor is put back and bounces at 3/5 of its
// speed, toward zero; in the air it falls on.
TEST_F(AreaTest, DropsBounceOffTheFloor) {
    Area8_SetTables();
    const GuestAddr anim = WriteAnim(0x690000, {{1, 3, 0}});
    struct Row {
        i16 y, vy;
        i16 y_after, vy_after;
    };
    for (const Row& r : {Row{-150, 301, -150, -180}, Row{-150, 299, -150, -179}, Row{-2000, 301, -1699, 301}}) {
        const GuestAddr e = Make(17, 0);
        EffAt(e).sprite_anim = anim;
        EffAt(e).y = r.y;
        EffAt(e).vel_y = r.vy;
        Run(e);
        EXPECT_EQ(EffAt(e).state, 1);
        Run(e);
        EXPECT_EQ(EffAt(e).y, r.y_after) << r.y << " " << r.vy;
        EXPECT_EQ(EffAt(e).vel_y, r.vy_after) << r.y << " " << r.vy;
        K2_Unlink(e);
    }
}

// The splash ring rises (mode 0) or runs out along its direction.
TEST_F(AreaTest, SplashRingSetUp) {
    Area8_SetTables();
    WriteAnim(0x5E0290, {{1, 3, 0}});
    const GuestAddr e = Make(19, 0);
    EffectObject& x = EffAt(e);
    x.p1 = 1;
    x.p2 = 400;
    x.p3 = 1024;  // along -cos = 0, sin = 1
    x.p5 = 12;
    x.p6 = -7;
    g_set_u8(e + 0xA6, 10);
    Run(e);
    EXPECT_EQ(x.size_x, 12);
    EXPECT_EQ(x.r, 10);
    EXPECT_EQ(x.vel_x, 0);
    EXPECT_EQ(x.vel_z, 400);
    EXPECT_EQ(x.vel_y, -7);
    x.p4 = 2;
    Run(e);
    EXPECT_EQ(x.z, 400);
    EXPECT_EQ(x.vel_y, -9);
    EXPECT_EQ(x.size_x, 13);
}

// ---- The area-0 thing -----------------------------------------------------------------

class ThingTest : public AreaTest {
   protected:
    void SetUp() override {
        AreaTest::SetUp();
        Area0_SetTables();
        for (GuestAddr a : {0x5E0030u, 0x5E0038u, 0x5E0090u, 0x5E0148u, 0x5E0270u, 0x5E01E0u, 0x5E0220u, 0x681EB8u})
            WriteAnim(a, {{1, 3, 0}});
    }
};

// Falling below y = 0 and being hit in one frame ends as look 4: the hit is
// tested after the fall.
TEST_F(ThingTest, FallAndHitInOneFrameEndAsLookFour) {
    MakeTarget(2, 0, 100, 0, 0);
    const GuestAddr e = Make(16, 3);
    EffAt(e).y = -5;
    EffAt(e).vel_y = 10;
    EffAt(e).p4 = 100;
    Run(e);
    EXPECT_EQ(EffAt(e).tpage, 1 * 32 + 25);
    EXPECT_EQ(EffAt(e).clut, 0x7EC0 + 1);
    Run(e);
    EXPECT_EQ(EffAt(e).look, 4);
    EXPECT_EQ(EffAt(e).size_x, 50);
    EXPECT_EQ(EffAt(e).state, 0);
    EXPECT_EQ(EffAt(e).vel_y, 0);
}

TEST_F(ThingTest, LifeCountAndFall) {
    // Falling only: look 5, 22 x 22.
    const GuestAddr e = Make(16, 3);
    EffAt(e).y = -5;
    EffAt(e).vel_y = 10;
    EffAt(e).p4 = 100;
    Run(e);
    Run(e);
    EXPECT_EQ(EffAt(e).look, 5);
    EXPECT_EQ(EffAt(e).size_x, 22);
    EXPECT_EQ(EffAt(e).state, 0);
    // A run-out life count shrinks it by 2 a frame.
    const GuestAddr f = Make(16, 3);
    EffAt(f).y = -3000;
    EffAt(f).p4 = 1;
    Run(f);
    EffAt(f).size_x = EffAt(f).size_y = 4;
    Run(f);
    EXPECT_EQ(EffAt(f).size_x, 2);
    Run(f);
    EXPECT_EQ(EffAt(f).size_x, 0);
    EXPECT_EQ(EffAt(f).state, 2);
}

// Look 2 is the effect light for one frame.
TEST_F(ThingTest, LookTwoLightsOneFrame) {
    const GuestAddr e = Make(16, 2);
    Run(e);
    EXPECT_EQ(Gs().scene_light_on, 1);
    EXPECT_EQ(EffAt(e).flags & kEffVisible, 0u);
    Run(e);
    EXPECT_EQ(Gs().scene_light_on, 0);
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
}

// Look 5 ticks its animation twice a frame; looks 5-9 end past z 32000.
TEST_F(ThingTest, LookFiveRunsTwiceAsFastAndFarThingsEnd) {
    WriteAnim(0x5E0090, {{1, 0, 8}, {1, 1, 8}});
    WriteAnim(0x5E0148, {{1, 0, 8}, {1, 1, 8}});
    const GuestAddr five = Make(16, 5), six = Make(16, 6);
    const u32 f5 = FramesTo(five, 2, 100), f6 = FramesTo(six, 2, 100);
    // The set-up frame, then 15 ticks (two frames of 8, less the start's).
    EXPECT_EQ(f6, 1u + 15u);
    EXPECT_EQ(f5, 1u + 8u);
    const GuestAddr seven = Make(16, 7);
    EffAt(seven).z = 31500;
    Run(seven);
    EXPECT_EQ(EffAt(seven).tpage, 39);
    EXPECT_EQ(EffAt(seven).clut, 0x7E43);
    Run(seven);
    EXPECT_EQ(EffAt(seven).state, 2);
}

// ---- The area-8 thing -------------------------------------------------------------------

class Thing8Test : public AreaTest {
   protected:
    void SetUp() override {
        AreaTest::SetUp();
        Area8_SetTables();
        for (GuestAddr a : {0x5E0090u, 0x5E00F8u, 0x5E02B8u, 0x5E02C8u, 0x5E02D8u, 0x5E02E0u, 0x5E02E8u, 0x5E02F0u,
                            0x5E02F8u, 0x5E0300u})
            WriteAnim(a, {{1, 3, 0}});
        g_set_u16(kRand8State, 0x4321);
    }
};

TEST_F(Thing8Test, PiecesAreDrawnInTheNamedOrder) {
    const GuestAddr r = ObjEffSlot(1);
    ObjEffAt(r).x = 9000;
    ObjEffAt(r).z = 700;
    RandModel m{0x4321};
    for (u32 dir : {0u, 1u}) {
        const GuestAddr before = K2_AllocBack();  // the piece takes the slot below
        K2_Unlink(before);
        K2Thing8_Piece(r, dir);
        const EffectObject& p = EffAt(before);
        EXPECT_EQ(p.type, 20);
        EXPECT_EQ(p.look, (m.Next() & 7) + 5);
        EXPECT_EQ(p.x, 9000);
        EXPECT_EQ(p.y, 4 * static_cast<i8>(m.Next()) - 2000);
        EXPECT_EQ(p.z, 700 + 4 * static_cast<i8>(m.Next()) - 2000);
        const i32 rx = static_cast<i32>(m.Next());
        EXPECT_EQ(p.vel_x, dir != 0 ? 50 - rx : rx - 50);
        EXPECT_EQ(p.vel_y, 4 * static_cast<i32>(m.Next()) - 800);
        EXPECT_EQ(p.vel_z, 5 * static_cast<i32>(m.Next()) - 2625);
        EXPECT_EQ(p.size_y, static_cast<i32>(m.Next() % 14 + 22));
        EXPECT_EQ(p.size_x, static_cast<i32>(m.Next() % 14 + 22));
        EXPECT_EQ(p.p1, 80);
        EXPECT_EQ(p.p2, 25);
        EXPECT_EQ(p.p3, 128);
        EXPECT_EQ(p.p4, 60);
        EXPECT_EQ(p.p5, static_cast<i32>(m.Next() % 150) * 4 - 300);
        EXPECT_EQ(g_u16(kRand8State), m.s);
        // A piece at the ground bounces by one of four responses (one draw).
        EffectObject& q = EffAt(before);
        q.flags = kEffInUse;
        q.state = 1;
        q.y = -400;
        q.vel_y = 0;
        q.vel_x = 64;
        q.roll = 40;
        q.z = 0;
        const i16 spin = q.p5;
        Run(before);
        const u32 k = m.Next() & 3;
        const i16 vx[4] = {32, -32, -16, 8};
        const i16 roll[4] = {-10, 10, 20, 80};
        EXPECT_EQ(q.vel_x, vx[k]);
        EXPECT_EQ(q.roll, roll[k] + spin);
        EXPECT_EQ(q.vel_y, 128 * 80 / -256);
        K2_Unlink(before);
    }
}

// A look-3 thing carries its object effect and throws pieces past |x| 8000
// for its first 8 frames; an index past the pool touches nothing.
TEST_F(Thing8Test, LookThreeThrowsPiecesAndCarriesItsRecord) {
    for (i16 index : {i16{2}, i16{50}}) {
        SetUp();
        const GuestAddr e = Make(20, 3);
        EffAt(e).p5 = index;
        EffAt(e).p4 = 1000;
        EffAt(e).x = 8500;
        EffAt(e).vel_x = 10;
        EffAt(e).y = -3000;
        Run(e);
        for (int f = 0; f < 12; ++f) Run(e);
        u32 pieces = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& x = EffAt(EffectSlot(i));
            pieces += (x.flags & kEffInUse) != 0 && x.type == 20 && x.look >= 5;
        }
        if (index == 2) {
            EXPECT_EQ(pieces, 8u);
            EXPECT_EQ(ObjEffAt(ObjEffSlot(2)).x, EffAt(e).x);
            EXPECT_EQ(ObjEffAt(ObjEffSlot(2)).flags & 2, 2u);
        } else {
            EXPECT_EQ(pieces, 0u);
        }
        EXPECT_EQ(g_i16(e + 0xA2), 12);
    }
}

// A hit makes the kind-2 light on the carried record and hides both.
TEST_F(Thing8Test, AHitLightsTheRecord) {
    MakeTarget(2, 0, 100, 0, 0);
    const GuestAddr e = Make(20, 3);
    EffAt(e).p5 = 0;
    EffAt(e).p4 = 1000;
    EffAt(e).y = -5;
    Run(e);
    Run(e);
    EXPECT_EQ(EffAt(e).state, 2);
    EXPECT_EQ(EffAt(e).flags & kEffVisible, 0u);
    EXPECT_EQ(ObjEffAt(ObjEffSlot(0)).flags & 2, 0u);
    GuestAddr light = 0;
    for (u32 i = 0; i < StageEffCount(); ++i)
        if ((StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) != 0) light = StageEffSlot(i);
    ASSERT_NE(light, 0u);
    const StageEffRecord& l = StageEffAt(light);
    EXPECT_EQ(l.kind, kStageKindEmit);
    EXPECT_EQ(l.emit.source, ObjEffSlot(0));
    EXPECT_EQ(l.emit.entry, kThingLightData);
    EXPECT_EQ(g_u16(light + 0x1C), 0x7F00);
    EXPECT_EQ(g_u16(light + 0x1E), 27);
    EXPECT_EQ(l.emit.emit_flags & 4, 4u);
}

}  // namespace
