// The mounted gun (aim, shots, drawing) and the charge blasts (arming,
// placement, target flags, the explosion).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mounted_gun.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/draw/draw_common.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/collision_data.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "support/player_room.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/pool_carving.h"

namespace {

// Runs the gun and charge routines by hand on prepared stage-effect records, with no frame loop:
// each call to a step routine stands for one frame. GunTest sets up a room with an empty effect
// chain and one cleared record for the gun; BlastTest builds on it and swaps in its own record
// pool holding a meter and a charge. The init or arm routine has to come first, since it fills the
// state that the later steps count down. Results are read back from the records, the effect pool,
// the group 7 flags and the ordering table. Angles are 4096 to a turn, so kTurn turns them into
// radians.
constexpr double kTurn = 6.283185307179586 / 4096.0;

class GunTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        Gs().effect_chain_head = kChainEnd;
        FrameBuffers();
        std::vector<CollGroupDesc> g = player_test::OpenRoomGroups();
        SetCollisionGroups(g);
        gun_ = Record(2);
    }
    // Clears the whole record before marking it in use, so kind, param, step and countdown all
    // start at 0. Callers must set the kind and any other field afterwards, and a second call on
    // the same slot wipes it.
    static GuestAddr Record(u32 slot) {
        const GuestAddr r = StageEffSlot(slot);
        g_fill(r, 0, kStageEffSize);
        StageEffAt(r).flags = kStageEffInUse;
        return r;
    }
    // The look matters as much as the type: the gun's own object is type 17 look 1 and its shells
    // are type 17 look 0, so Live(17, 0) counts shells only.
    static std::vector<GuestAddr> Live(u8 type, u8 look) {
        std::vector<GuestAddr> out;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            if ((e.flags & kEffInUse) != 0 && e.type == type && e.look == look) out.push_back(EffectSlot(i));
        }
        return out;
    }
    // The held word stays as written until the next call, so a test that steps several frames
    // keeps the same buttons down.
    static void Pad(u16 held) { g_set_u16(kPad1HeldOn, held); }
    GuestAddr gun_ = 0;
};

TEST_F(GunTest, InitTakesItsObjectAndStartAngles) {
    Gun_Init(gun_);
    const StageEffRecord& r = StageEffAt(gun_);
    EXPECT_EQ(r.step, 1);
    EXPECT_EQ(r.draw, rid::Gun_Draw);
    EXPECT_EQ(GunOf(r).pitch, 3949);
    EXPECT_EQ(GunOf(r).yaw, 2814);
    ASSERT_NE(GunOf(r).object, 0u);
    EXPECT_EQ(EffAt(GunOf(r).object).flags, 3u);
    EXPECT_EQ(EffAt(GunOf(r).object).type, 17);
    EXPECT_EQ(EffAt(GunOf(r).object).look, 1);
}

// A held direction moves its angle by 20 a frame, and the result is clamped, not refused: pitch
// 4140 + 20 = 4160 becomes 4149. Pitch stays within 3769 to 4149 and yaw within 2494 to 3134. The
// countdown drops by one whether or not a limit was met.
TEST_F(GunTest, PadsAimWithinTheLimits) {
    struct Case {
        u16 pad;
        i16 pitch, yaw, want_pitch, want_yaw;
    } cases[] = {
        {kPadUp | kPadDown, 3949, 2814, 3969, 2814},     // up wins
        {kPadLeft | kPadRight, 3949, 2814, 3949, 2834},  // right wins
        {kPadDown, 3949, 2814, 3929, 2814},
        {kPadLeft, 3949, 2814, 3949, 2794},
        {kPadUp, 4140, 2814, 4149, 2814},
        {kPadDown, 3780, 2814, 3769, 2814},
        {kPadRight, 3949, 3130, 3949, 3134},
        {kPadLeft, 3949, 2500, 3949, 2494},
    };
    Gun_Init(gun_);
    for (const Case& c : cases) {
        // Both angles are set afresh for each case, so no case depends on where the one before
        // left the gun.
        GunOf(StageEffAt(gun_)).pitch = c.pitch;
        GunOf(StageEffAt(gun_)).yaw = c.yaw;
        GunOf(StageEffAt(gun_)).countdown = 5;
        Pad(c.pad);
        Gun_Step(gun_);
        EXPECT_EQ(GunOf(StageEffAt(gun_)).pitch, c.want_pitch) << c.pad;
        EXPECT_EQ(GunOf(StageEffAt(gun_)).yaw, c.want_yaw) << c.pad;
        EXPECT_EQ(GunOf(StageEffAt(gun_)).countdown, 4);
    }
}

// A shot needs the button held and the countdown at 0, and it sets the countdown to 15. Fired on
// frame 0, it reaches 0 on frame 15 and the next shot falls on frame 16. After the shot on frame
// 32, frames 33 to 39 take off seven, which leaves 8.
TEST_F(GunTest, ConfirmHeldFiresEverySixteenFramesAlongTheAim) {
    Gun_Init(gun_);
    std::vector<u32> shots;
    for (u32 f = 0; f < 40; ++f) {
        const size_t before = Live(17, 0).size();
        Pad(kPadConfirm);
        Gun_Step(gun_);
        if (Live(17, 0).size() > before) shots.push_back(f);
    }
    EXPECT_EQ(shots, (std::vector<u32>{0, 16, 32}));
    EXPECT_EQ(GunOf(StageEffAt(gun_)).countdown, 15 - 7);
    EXPECT_EQ(Gs().shake_frames, 5);
    // The shell: the third row of RotX(-pitch) RotY(-yaw), placed at the muzzle.
    const std::vector<GuestAddr> s = Live(17, 0);
    ASSERT_FALSE(s.empty());
    // Any shell would do here: the aim never changes during the test, so all three leave with the
    // same velocity and place.
    const EffectObject& e = EffAt(s.back());
    // The velocity is a unit direction scaled to 4096. Pitch 3949 is 147 short of a full turn, so
    // its negative acts as +147, about 12.9 degrees, and vel_y comes to about 916.
    const double p = -3949 * kTurn, y = -2814 * kTurn;
    EXPECT_NEAR(e.vel_x, -std::cos(p) * std::sin(y) * 4096, 3);
    EXPECT_NEAR(e.vel_y, std::sin(p) * 4096, 3);
    EXPECT_NEAR(e.vel_z, std::cos(p) * std::cos(y) * 4096, 3);
    EXPECT_EQ(e.x, 7014);
    EXPECT_EQ(e.y, -5847);
    EXPECT_EQ(e.z, 12073);
    EXPECT_EQ(e.size_x, 10);
    EXPECT_EQ(e.size_y, 10);
    EXPECT_EQ(e.pitch, 3949 - 1024);
    EXPECT_EQ(e.yaw, 2814 - 1024);
    EXPECT_EQ(e.roll, 1024);
}

// With every effect object taken no shell can be made, yet the shake and the 15-frame countdown
// must still start, so neither may depend on the allocation succeeding.
TEST_F(GunTest, AFullPoolStillShakesAndCountsDown) {
    Gun_Init(gun_);
    for (u32 i = 0; i < EffectCount(); ++i) {
        EffAt(EffectSlot(i)).flags |= kEffInUse;
        EffAt(EffectSlot(i)).chain_newer = static_cast<u8>(i);
    }
    Gs().effect_chain_head = kChainEnd;
    Pad(kPadConfirm);
    Gun_Step(gun_);
    EXPECT_EQ(Live(17, 0).size(), 0u);
    EXPECT_EQ(GunOf(StageEffAt(gun_)).countdown, 15);
    EXPECT_EQ(Gs().shake_frames, 5);
}

TEST_F(GunTest, DrawIsOneTexturedQuadInSlotEighty) {
    Gun_Init(gun_);
    const GuestAddr e = GunOf(StageEffAt(gun_)).object;
    const GuestAddr frame = 0x600000;
    // The first four bytes are the texture corner and size: u 10, v 20, 30 wide, 40 high. The far
    // corner is inclusive, so uv3 is 10 + 30 - 1 = 39 and 20 + 40 - 1 = 59. The last two bytes are
    // minus half the width and height.
    const u8 bytes[8] = {10, 20, 30, 40, 0, 1, static_cast<u8>(-15), static_cast<u8>(-20)};
    g_write(frame, bytes, 8);
    EffectObject& x = EffAt(e);
    x.anim_frame = frame;
    x.size_x = x.size_y = 4;
    x.x = 0;
    x.y = 0;
    x.z = 3000;
    x.r = x.g = x.b = 100;
    x.prim_code = 0x2C;
    x.clut = 0x7E10;
    x.tpage = 0x1C;
    Gs().camera_distance = 0;
    // An identity camera in 4096 fixed point, so the object at z 3000 lies straight ahead.
    for (u32 i = 0; i < 3; ++i) Gs().camera_matrix.m[i][i] = 4096;
    SetGeomScreen(290);
    SetGeomOffset(160, 120);
    Gun_Draw(gun_);
    const auto all = ottest::Contents(SceneOt_Addr(0), kSceneOtSlots);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].slot, 80u);
    EXPECT_EQ(all[0].size, 9u);
    const PolyFT4& q = g_ref<PolyFT4>(all[0].at);
    EXPECT_EQ(q.head.code, 0x2E);
    EXPECT_EQ(q.head.r, 100);
    EXPECT_EQ(q.uv0.u, 10);
    EXPECT_EQ(q.uv0.v, 20);
    EXPECT_EQ(q.uv3.u, 39);
    EXPECT_EQ(q.uv3.v, 59);
    EXPECT_EQ(q.clut, 0x7E10);
    EXPECT_EQ(q.tpage, 0x1C | 0x400);
    EXPECT_LT(q.xyz0.x, q.xyz1.x);
    EXPECT_LT(q.xyz0.y, q.xyz2.y);

    // No drawing while hidden, without an object, or with a frame outside
    // guest memory.
    struct Case {
        const char* what;
        bool hidden;
        GuestAddr object, frame;
    } cases[] = {{"hidden", true, e, frame}, {"no object", false, 0, frame}, {"no frame", false, e, 0}};
    for (const Case& c : cases) {
        // Fresh buffers for each case, or the quad drawn above would still be found. Each case
        // spoils one condition only and restores the others.
        FrameBuffers();
        Flag_Set(7, 23, c.hidden ? 1 : 0);
        GunOf(StageEffAt(gun_)).object = c.object;
        x.anim_frame = c.frame;
        Gun_Draw(gun_);
        EXPECT_TRUE(ottest::Contents(SceneOt_Addr(0), kSceneOtSlots).empty()) << c.what;
    }
}

// ---- charges and blasts ----

class BlastTest : public GunTest {
   protected:
    // The base set-up must run first, as it builds the room whose pool is replaced here. The gun
    // record was made in the earlier pool, so the blast tests work with meter_ and charge_ only.
    void SetUp() override {
        GunTest::SetUp();
        // A pool of 10 records, the script's slots 1 and 2.
        Gs().stage_effects = Crt_malloc(10 * kStageEffSize);
        g_fill(Gs().stage_effects, 0, 10 * kStageEffSize);
        g_set_u32(kStageEffCount, 10);
        Gs().stage_effect_reserve = 2;
        meter_ = Record(1);
        StageEffAt(meter_).step = 4;
        charge_ = Record(2);
        StageEffAt(charge_).kind = 22;
    }
    GuestAddr Charge(i16 x, i16 y, i16 z) {
        StageEffRecord& c = StageEffAt(charge_);
        BlastOf(c).pos[0] = x;
        BlastOf(c).pos[1] = y;
        BlastOf(c).pos[2] = z;
        return charge_;
    }
    // The blasts in use, the charge excepted.
    std::vector<GuestAddr> Blasts() const {
        std::vector<GuestAddr> out;
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const GuestAddr r = StageEffSlot(i);
            if (r != charge_ && (StageEffAt(r).flags & kStageEffInUse) && StageEffAt(r).kind == 22 &&
                StageEffAt(r).param == 1)
                out.push_back(r);
        }
        return out;
    }
    // Arming sets the countdown to 40; forty calls use it up and the forty-first fires, hence the
    // <= in the loop.
    void Go() {
        Fx_Charge_Arm(charge_);
        for (u32 f = 0; f <= 40; ++f) Fx_Charge_Fire(charge_);
    }
    GuestAddr meter_ = 0, charge_ = 0;
};

// Arming looks at the meter in record 1: at step 4 the charge goes to step 1 with 40 frames to
// run, at another step such as 1 the charge is freed.
TEST_F(BlastTest, ArmingNeedsTheMeterHolding) {
    Fx_Charge_Arm(charge_);
    EXPECT_EQ(StageEffAt(charge_).step, 1);
    EXPECT_EQ(BlastOf(StageEffAt(charge_)).countdown, 40);
    StageEffAt(charge_).step = 0;
    StageEffAt(meter_).step = 1;
    Fx_Charge_Arm(charge_);
    EXPECT_EQ(StageEffAt(charge_).flags & kStageEffInUse, 0);
    // No record 1 at all: freed, nothing read from past the pool.
    StageEffAt(charge_).flags = kStageEffInUse;
    StageEffAt(meter_).step = 4;
    // The old meter bytes still say step 4 beyond the shortened pool, so only a check against the
    // count can free the charge here.
    g_set_u32(kStageEffCount, 1);
    Fx_Charge_Arm(charge_);
    EXPECT_EQ(StageEffAt(charge_).flags & kStageEffInUse, 0);
}

TEST_F(BlastTest, FourBlastsAroundTheCharge) {
    // The ground one storey up and half a storey raised: a floor at -500.
    std::vector<CollGroupDesc> g = player_test::OpenRoomGroups();
    g[1].layers = 0x0002;
    g[1].height = 5;
    SetCollisionGroups(g);
    Charge(12000, -3000, 0);  // no target quad within reach
    ObjAt(Gs().objects).yaw = 300;
    g_set_u16(kRand8State, 0x1234);
    Fx_Charge_Arm(charge_);
    for (u32 f = 0; f < 40; ++f) Fx_Charge_Fire(charge_);
    EXPECT_TRUE(Blasts().empty());
    // What the three side countdowns will draw.
    const u16 seed = g_u16(kRand8State);
    i16 frames[3];
    // Each side countdown lies between 15 and 29: a random byte of 200 gives 200 % 15 + 15 = 20.
    // The seed is put back afterwards so the charge draws the same three numbers, in side-blast
    // order.
    for (i16& f : frames) f = static_cast<i16>((Rand8() & 0xFF) % 15 + 15);
    g_set_u16(kRand8State, seed);
    Fx_Charge_Fire(charge_);
    EXPECT_EQ(StageEffAt(charge_).flags & kStageEffInUse, 0);
    EXPECT_EQ(StageEffAt(meter_).step, 1);
    EXPECT_EQ(StageEffAt(meter_).meter.fired, 1);
    const std::vector<GuestAddr> b = Blasts();
    ASSERT_EQ(b.size(), 4u);
    // Light_Alloc hands records out from the top: the main blast first.
    const StageEffRecord& m = StageEffAt(b[3]);
    EXPECT_EQ(BlastOf(m).pos[0], 12000);
    EXPECT_EQ(BlastOf(m).pos[1], -3000);
    EXPECT_EQ(BlastOf(m).pos[2], 0);
    EXPECT_EQ(BlastOf(m).countdown, 15);
    EXPECT_EQ(BlastOf(m).sound, 1);
    EXPECT_EQ(m.step, 0);
    // The side blasts stand 2500 from the charge, a third of a turn apart (1365 of 4096), starting
    // from the player's yaw. For yaw 300 the first is near x 14240, z -1110. They take the floor's
    // height, -500, while the main blast keeps the charge's own -3000.
    for (u32 j = 0; j < 3; ++j) {
        const StageEffRecord& s = StageEffAt(b[2 - j]);
        const double a = (300 + 1365 * static_cast<i32>(j)) * kTurn;
        EXPECT_NEAR(BlastOf(s).pos[0], 12000 + 2500 * std::cos(a), 2) << j;
        EXPECT_NEAR(BlastOf(s).pos[2], 0 - 2500 * std::sin(a), 2) << j;
        EXPECT_EQ(BlastOf(s).pos[1], -500) << j;
        EXPECT_EQ(BlastOf(s).countdown, frames[j]) << j;
        EXPECT_EQ(BlastOf(s).sound, static_cast<i16>(j & 1)) << j;
        EXPECT_EQ(BlastOf(s).target, 0);
    }
}

// Quad n answers to flag 16 + n of group 7. A blast inside a quad whose flag is clear takes that
// flag as its target and starts at step 1; the others have target 0 and start at step 0.
TEST_F(BlastTest, OneBlastTakesTheFirstClearTargetQuad) {
    struct Case {
        const char* what;
        i16 x, z, yaw;
        u32 set;          // a flag of group 7 set beforehand, 0 none
        i16 main, side0;  // the targets of the main blast and the first side blast
    } cases[] = {
        {"charge in quad 0", -1000, 5000, 0, 0, 16, 0},
        {"a side blast in quad 2", -9000, -4000, 1024, 0, 0, 18},
        {"quad 2 already set", -9000, -4000, 1024, 18, 0, 0},
    };
    // In the second case yaw 1024 is a quarter turn, so the first side blast lands at x -9000, z
    // -4000 - 2500 = -6500, inside quad 2, while the charge itself is outside. The third case
    // differs only in flag 18 being set already.
    for (const Case& c : cases) {
        for (u32 k = 16; k < 20; ++k) Flag_Set(7, k, 0);
        if (c.set != 0) Flag_Set(7, c.set, 1);
        // Wipes the blasts of the case before, which would otherwise be counted again, and with
        // them the meter and charge, so both are rebuilt below.
        for (u32 i = 1; i < StageEffCount(); ++i) g_fill(StageEffSlot(i), 0, kStageEffSize);
        meter_ = Record(1);
        StageEffAt(meter_).step = 4;
        charge_ = Record(2);
        StageEffAt(charge_).kind = 22;
        Charge(c.x, 0, c.z);
        ObjAt(Gs().objects).yaw = c.yaw;
        Go();
        const std::vector<GuestAddr> b = Blasts();
        ASSERT_EQ(b.size(), 4u) << c.what;
        EXPECT_EQ(BlastOf(StageEffAt(b[3])).target, c.main) << c.what;
        EXPECT_EQ(StageEffAt(b[3]).step, c.main != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(BlastOf(StageEffAt(b[2])).target, c.side0) << c.what;
        EXPECT_EQ(StageEffAt(b[2]).step, c.side0 != 0 ? 1 : 0) << c.what;
        EXPECT_EQ(BlastOf(StageEffAt(b[1])).target, 0) << c.what;
        EXPECT_EQ(BlastOf(StageEffAt(b[0])).target, 0) << c.what;
    }
}

TEST_F(BlastTest, AFullPoolLeavesTheBlastsOut) {
    // Record 0 stays free, yet no blast may land in it: the search for a free record must not
    // reach it. The charge is used up even though nothing came of it.
    for (u32 i = 3; i < StageEffCount(); ++i) StageEffAt(StageEffSlot(i)).flags = kStageEffInUse;
    Go();
    EXPECT_TRUE(Blasts().empty());
    EXPECT_EQ(StageEffAt(charge_).flags & kStageEffInUse, 0);
}

// Three calls in turn: the first runs the countdown from 1 to 0, the second probes and moves to
// step 1, the third explodes, sets the target's flag and frees the record.
TEST_F(BlastTest, AMissExplodesAFrameLater) {
    const GuestAddr b = Record(3);
    StageEffRecord& r = StageEffAt(b);
    r.kind = 22;
    r.param = 1;
    BlastOf(r).pos[0] = 5000;
    BlastOf(r).pos[1] = -100;
    BlastOf(r).pos[2] = -9000;
    BlastOf(r).countdown = 1;
    BlastOf(r).sound = 1;
    BlastOf(r).target = 19;
    Fx_Blasts(b);
    EXPECT_EQ(r.step, 0);
    Fx_Blasts(b);  // the probe meets nothing
    EXPECT_EQ(r.step, 1);
    // Cleared just before the last call, so the 5 read below can only come from the explosion.
    Gs().shake_frames = 0;
    Fx_Blasts(b);
    EXPECT_EQ(r.flags & kStageEffInUse, 0);
    EXPECT_NE(Flag_Check(7, 19), 0u);
    EXPECT_EQ(Gs().shake_frames, 5);
    // The explosion: an effect-slot controller at the blast.
    GuestAddr slots = 0;
    for (u32 i = 0; i < StageEffCount(); ++i)
        if ((StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) && StageEffAt(StageEffSlot(i)).kind == 1)
            slots = StageEffSlot(i);
    ASSERT_NE(slots, 0u);
    const StageEffRecord& s = StageEffAt(slots);
    EXPECT_EQ(s.param, 3);
    EXPECT_EQ(s.slots.base, 0x5E2CE4u);
    EXPECT_EQ(s.slots.entry, kBlastScript);
    EXPECT_EQ(s.slots.offset[0], 5000);
    EXPECT_EQ(s.slots.offset[1], -100);
    EXPECT_EQ(s.slots.offset[2], -9000);
}

// The target stands exactly where the blast is and the countdown is already 0, so the first call
// probes and hits. The record is freed at once and flag 19 stays clear, since only the explosion
// after a miss sets it.
TEST_F(BlastTest, AHitFreesTheBlastUnexploded) {
    MakeTarget(2, 5000, -100, -9000);
    const GuestAddr b = Record(3);
    StageEffRecord& r = StageEffAt(b);
    r.kind = 22;
    r.param = 1;
    BlastOf(r).pos[0] = 5000;
    BlastOf(r).pos[1] = -100;
    BlastOf(r).pos[2] = -9000;
    BlastOf(r).target = 19;
    Flag_Set(7, 19, 0);
    Fx_Blasts(b);
    EXPECT_EQ(r.flags & kStageEffInUse, 0);
    EXPECT_EQ(Flag_Check(7, 19), 0u);
}

}  // namespace
