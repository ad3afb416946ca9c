// The vehicle controller and the blast prop: their image rows, the strips'
// scroll by the forward speed with its wrap, the strip move against a model
// of the rotation on column-coded video memory, model part 1's tilt and spin,
// the effects attached once; the prop's set-up and its blow as a table
// (spawn parameter, linked slot, a free debris record or none, scale).
#include <gtest/gtest.h>

#include <vector>

#include "extra/vehicle.h"
#include "gfx/core/vram.h"
#include "gfx/device/texture_cache.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"
#include "world/shot_hits.h"

namespace {

using player_test::PlayerRoomTest;

TEST(VehicleImage, StepsCylindersAndPropStates) {
    FreshGuest();
    const u32 steps[] = {rid::Vehicle_Init, rid::Vehicle_Step, rid::Vehicle_Fx1, rid::Vehicle_Fx2};
    const u32 states[] = {rid::Ao19_Init, rid::Nothing, rid::Ao19_Blow, rid::Ao19_Gone};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(g_u32(0x71EE80 + 4 * i), steps[i]);
        EXPECT_EQ(g_u32(0x721390 + 4 * i), states[i]);
    }
    const HitSphere& a = g_ref<HitSphere>(0x721348);
    const HitSphere& b = g_ref<HitSphere>(0x721348 + sizeof(HitSphere));
    EXPECT_EQ(a.offset[0], -1000);
    EXPECT_EQ(b.offset[0], 1000);
    for (const HitSphere* s : {&a, &b}) {
        EXPECT_EQ(s->offset[1], 0);
        EXPECT_EQ(s->offset[2], 0);
        EXPECT_EQ(s->radius, 500);
        EXPECT_EQ(s->half_height, 1000);
        EXPECT_EQ(s->part, 0);
    }
    EXPECT_EQ(a.more, 1);
    EXPECT_EQ(b.more, 0);
}

class VehicleTest : public PlayerRoomTest {
   protected:
    GuestAddr rec_ = 0;
    void SetUp() override {
        PlayerRoomTest::SetUp();
        EnterPlayer(0, 0, 0, 0);
        rec_ = Crt_malloc(52);
        g_fill(rec_, 0, 52);
        VehicleAt(rec_).kind = 18;
        VehicleAt(rec_).spin = 40;
    }
    PartRecord& Part1() { return PartAt(Obj_Part1()); }
    GuestAddr Obj_Part1() { return ObjAt(player()).parts + kPartSize; }
    // Source strips coded by column and line.
    static u16 Src(u32 col, u32 line) { return static_cast<u16>(col | line << 8); }
    static void CodeStrips() {
        for (u32 y = 440; y < 512; ++y)
            for (u32 x = 640; x < 732; ++x) g_set_u16(Vram_Addr(x, y), Src(x - 640, y - 440));
        for (u32 y = 184; y < 256; ++y)
            for (u32 x = 896; x < 988; ++x) g_set_u16(Vram_Addr(x, y), 0xFFFF);
    }
};

TEST_F(VehicleTest, ScrollBySpeedAndWrap) {
    struct Case {
        i16 speed, from, to;
    };
    const Case cases[] = {
        {19, 50, 50}, {-19, 50, 50}, {20, 50, 51}, {-40, 50, 48}, {-45, 50, 48},
        {20, 184, 0}, {-20, 0, 184}, {40, 183, 0}, {-40, 1, 184}, {400, 170, 0},
    };
    Vehicle(rec_);  // init
    ASSERT_EQ(VehicleAt(rec_).step, 1);
    EXPECT_EQ(g_i16(kStripOffsetA), 0);
    EXPECT_EQ(Part1().pitch, 1024);
    for (const Case& c : cases) {
        g_set_i16(kStripOffsetA, c.from);
        g_set_i16(kStripOffsetB, c.from);
        ObjAt(player()).move[2] = c.speed;
        Vehicle_Step(rec_);
        EXPECT_EQ(g_i16(kStripOffsetA), c.to) << c.speed << " from " << c.from;
        EXPECT_EQ(g_i16(kStripOffsetB), c.to) << c.speed << " from " << c.from;
    }
}

TEST_F(VehicleTest, PartOneTiltedAndSpinning) {
    Vehicle(rec_);
    Part1().pitch = 0;
    Part1().roll = 4000;
    Vehicle(rec_);
    Vehicle(rec_);
    EXPECT_EQ(Part1().pitch, 1024);
    EXPECT_EQ(Part1().roll, 4080);
    // A body without a second part: the strips still move.
    ObjAt(player()).parts = 0;
    ObjAt(player()).move[2] = 40;
    g_set_i16(kStripOffsetA, 10);
    Vehicle(rec_);
    EXPECT_EQ(g_i16(kStripOffsetA), 12);
}

// The shown strip is the source rotated left by offset / 2 pixels; the moves
// copy pixel pairs, so an odd width leaves its last column.
TEST_F(VehicleTest, MoveAgainstTheRotation) {
    for (i32 a : {0, 1, 2, 92, 183, 184}) {
        CodeStrips();
        Vehicle_Move(a, 440, 184);
        const i32 half = a / 2, rest = (184 - a) / 2;
        for (i32 line = 0; line < 36; ++line) {
            for (i32 i = 0; i < 92; ++i) {
                u16 want = 0xFFFF;
                if (i < (rest & ~1)) want = Src(static_cast<u32>(half + i), static_cast<u32>(line));
                else if (i >= rest && i - rest < (half & ~1))
                    want = Src(static_cast<u32>(i - rest), static_cast<u32>(line));
                ASSERT_EQ(g_u16(Vram_Addr(static_cast<u32>(896 + i), static_cast<u32>(184 + line))), want)
                    << "offset " << a << " column " << i << " line " << line;
            }
        }
        EXPECT_EQ(g_u16(Vram_Addr(896, 220)), 0xFFFF);  // strip B's place is not touched
    }
    // Even offsets show every column once.
    CodeStrips();
    Vehicle_Move(92, 476, 220);
    for (u32 i = 0; i < 92; ++i) EXPECT_EQ(g_u16(Vram_Addr(896 + i, 220)), Src((i + 46) % 92, 36)) << i;
}

// A hundred scrolled frames leave the cached textures of other pages alone;
// those under the strips are converted again on their next use.
TEST_F(VehicleTest, CachedTexturesOfOtherPagesStayValid) {
    const u32 pages[] = {0, 13, 14, 15, 30, 31};
    for (u32 p : pages) {
        g_fill(TexCache_Entry(p, 0), 0, 2 * sizeof(TexCacheEntry));
        g_ref<TexCacheEntry>(TexCache_Entry(p, 0)).state = kTexValid;
        g_ref<TexCacheEntry>(TexCache_Entry(p, 0)).mode = 0;  // 4-bit: 64 columns wide
    }
    Vehicle(rec_);
    ObjAt(player()).move[2] = 100;
    for (u32 f = 0; f < 100; ++f) Vehicle(rec_);
    for (u32 p : pages) {
        const bool under = p == 14 || p == 15;  // x 896..1023, lines 0..255
        EXPECT_EQ(g_ref<TexCacheEntry>(TexCache_Entry(p, 0)).state, under ? kTexStale : kTexValid) << p;
    }
}

// Steps 2 and 3 attach their effect for one frame and go back to step 1.
TEST_F(VehicleTest, EffectsAttachedOnce) {
    auto attached = [this](GuestAddr descriptor) {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + i * sizeof(EffectObject));
            if (e.type == 6 && e.descriptor == descriptor && e.source == player()) ++n;
        }
        return n;
    };
    // Each script: one entry late in time, so the spawner stays.
    for (GuestAddr d : {kVehicleFx1, kVehicleFx2}) {
        g_fill(d, 0, 2 * sizeof(SpawnScriptEntry));
        g_ref<SpawnScriptEntry>(d).frame = 100;
        g_set_u32(d + sizeof(SpawnScriptEntry), 0xFFFFFFFF);
    }
    Vehicle(rec_);
    for (i8 step : {2, 3}) {
        const GuestAddr d = step == 2 ? kVehicleFx1 : kVehicleFx2;
        VehicleAt(rec_).step = step;
        Vehicle(rec_);
        EXPECT_EQ(VehicleAt(rec_).step, 1);
        EXPECT_EQ(attached(d), 1u) << int(step);
        Vehicle(rec_);
        Vehicle(rec_);
        EXPECT_EQ(attached(d), 1u) << int(step);
    }
}

// ---- the blast prop -----------------------------------------------------------------------

class PropTest : public PlayerRoomTest {
   protected:
    GuestAddr prop_ = 0;
    void SetUp() override {
        PlayerRoomTest::SetUp();
        prop_ = MakeTarget(5, 1000, 0, 2000);
        ObjAt(prop_).state_word = 0;
        ObjAt(prop_).kind = 19;
        ObjAt(prop_).kill_flag = 7;
    }
    GuestAddr Stage(u32 i) { return Gs().stage_effects + i * sizeof(StageEffRecord); }
    u32 Spawners() {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + i * sizeof(EffectObject));
            if (e.type == 6) ++n;
        }
        return n;
    }
};

TEST_F(PropTest, InitStandsHalfSizeAndTinted) {
    for (i16 param : {0, 10}) {
        ObjAt(prop_).state_word = 0;
        ObjAt(prop_).spawn_param = param;
        Ao19_Handler(prop_);
        const ObjectRecord& o = ObjAt(prop_);
        EXPECT_EQ(o.state, 1);
        EXPECT_EQ(o.flags, 0x1040Bu);
        EXPECT_EQ(o.cylinders_b, kAo19Cylinders);
        EXPECT_EQ(o.hit_spheres, kAo19Cylinders);
        EXPECT_EQ(o.scale_x, 0x800);
        EXPECT_EQ(o.scale_z, 0x800);
        ASSERT_NE(o.parts, 0u);
        const PartRecord& p = PartAt(o.parts);
        EXPECT_EQ(p.r, param == 10 ? 64 : 128) << param;
        EXPECT_EQ(p.b, 128);
    }
}

TEST_F(PropTest, BlowAsATable) {
    struct Case {
        i16 param, linked;
        bool pool_full;
        i32 scale;
        bool blows, debris;
        i32 rise;
    };
    const Case cases[] = {
        {0, 3, false, 0x800, true, true, 750},
        {0, 0, false, 0x800, true, true, 750},   // slot 0: the player is set off
        {0, 9, false, 0x800, true, false, 750},  // past the count: no state, no debris
        {0, -1, false, 0x800, true, false, 750},
        {0, 3, true, 0x800, true, false, 750},    // no record: the debris waits
        {0, 3, false, 0x2000, true, true, 3000},  // above 4096: 1500 x scale / 4096
        {0, 3, false, 0, true, true, 0},
        {10, 3, false, 0x800, false, false, 0},  // tinted: never explodes
        {5, 3, false, 0x800, false, false, 0},
    };
    const GuestAddr linked3 = Gs().objects + 3 * kObjectSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << " " << c.linked << " " << c.pool_full << " " << c.scale);
        for (u32 i = 0; i < StageEffCount(); ++i) g_fill(Stage(i), 0, sizeof(StageEffRecord));
        for (u32 i = 0; i < EffectCount(); ++i)
            g_fill(Gs().effect_objects + i * sizeof(EffectObject), 0, sizeof(EffectObject));
        if (c.pool_full)
            for (u32 i = 0; i < StageEffCount(); ++i) StageEffAt(Stage(i)).flags = 1;
        ObjAt(prop_).flags = 0x1040B;
        ObjAt(prop_).state_word = 2;
        ObjAt(prop_).spawn_param = c.param;
        ObjAt(prop_).scale_y = c.scale;
        g_set_i16(prop_ + 0x1C0, c.linked);
        ObjAt(linked3).state_word = 1;
        ObjAt(player()).state_word = 1;
        Flag_Set(4, 7, 0);
        const u32 before = Spawners();
        Ao19_Blow(prop_);
        EXPECT_EQ(Spawners() - before, c.blows ? 1u : 0u);
        EXPECT_EQ(ObjAt(linked3).state, c.blows && c.linked == 3 ? 2 : 1);
        EXPECT_EQ(ObjAt(player()).state, c.blows && c.linked == 0 ? 2 : 1);
        u32 debris = 0;
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const StageEffRecord& s = StageEffAt(Stage(i));
            if (s.kind != 6) continue;
            ++debris;
            EXPECT_EQ(s.param, 1);
            EXPECT_EQ(g_u32(Stage(i) + 0x0C), kAo19Debris);
            EXPECT_EQ(g_i16(Stage(i) + 0x10), c.linked);
            EXPECT_EQ(g_i16(Stage(i) + 0x12), 1);
        }
        EXPECT_EQ(debris, c.debris ? 1u : 0u);
        const bool done = c.blows && !c.pool_full;
        EXPECT_EQ((ObjAt(prop_).flags & (1u << 30)) != 0, done);
        EXPECT_EQ(Flag_Check(4, 7) != 0, done);
        if (c.blows) {
            // The explosion's point: the prop's position raised by the scale.
            bool found = false;
            for (u32 i = 0; i < EffectCount() && !found; ++i) {
                const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + i * sizeof(EffectObject));
                if (e.type != 6) continue;
                found = true;
                EXPECT_EQ(e.x, 1000);
                EXPECT_EQ(e.y, -c.rise);
                EXPECT_EQ(e.z, 2000);
            }
            EXPECT_TRUE(found);
        }
        if (c.pool_full) {
            // Once a record is free the debris follows; the explosion does not come again.
            Ao19_Blow(prop_);
            EXPECT_EQ(Spawners() - before, 1u);
            StageEffAt(Stage(StageEffCount() - 1)).flags = 0;
            Ao19_Blow(prop_);
            EXPECT_EQ(StageEffAt(Stage(StageEffCount() - 1)).kind, 6);
            EXPECT_EQ(Spawners() - before, 1u);
            EXPECT_NE(ObjAt(prop_).flags & (1u << 30), 0u);
            EXPECT_TRUE(Flag_Check(4, 7));
        }
    }
}

// A shot from the origin down +z through the prop's left cylinder puts it in
// its Hit state; its next frame blows it and removes it.
TEST_F(PropTest, ARealShotBlowsIt) {
    ObjAt(prop_).x = 500;
    ObjAt(prop_).z = 700;  // before the room's ledge
    ObjAt(prop_).spawn_param = 0;
    g_set_i16(prop_ + 0x1C0, 9);  // no linked object
    Ao19_Handler(prop_);
    ASSERT_EQ(ObjAt(prop_).state, 1);
    const GuestAddr m = Crt_malloc(sizeof(GeomMatrix));
    g_ref<GeomMatrix>(m) = GeomMatrix{};
    g_ref<GeomMatrix>(m).m[0][0] = 4096;
    g_ref<GeomMatrix>(m).m[1][2] = 4096;
    g_ref<GeomMatrix>(m).m[2][1] = 4096;
    const GuestAddr origin = Crt_malloc(8);
    g_fill(origin, 0, 8);
    Gs().progress.character = 1;
    Flag_Set(4, 7, 0);
    ASSERT_EQ(Weapon_Hit(m, origin, 1), 1u);
    EXPECT_EQ(ObjAt(prop_).state, 2);
    Ao19_Handler(prop_);
    EXPECT_TRUE(Flag_Check(4, 7));
    EXPECT_EQ(ObjAt(prop_).flags & kObjActive, 0u);
}

TEST_F(PropTest, GoneAndRemoved) {
    ObjAt(prop_).state_word = 0;
    Ao19_Handler(prop_);
    ObjAt(prop_).state_word = 3;
    Flag_Set(4, 7, 0);
    Ao19_Handler(prop_);
    EXPECT_TRUE(Flag_Check(4, 7));
    EXPECT_EQ(ObjAt(prop_).flags & kObjActive, 0u);  // disabled at the end of the frame
}

}  // namespace
