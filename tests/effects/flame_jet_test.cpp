// The flame jet, run as the stage-effect pass runs record 0 every frame,
// against a small model of the nozzle: emission, the reach and its wall test,
// the jet's length, the sprite frames, smoke, the light, the sound toggle and
// the drawn quads.
#include <gtest/gtest.h>

#include <vector>

#include "effects/flame_jet.h"
#include "gadget_fixture.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "support/collision_data.h"
#include "support/ot_reader.h"

using gadget_test::Gadgets;

namespace {

// The nozzle (the player's part 3) stands 100 ahead of the player and 1000
// up, unturned; the entries' offsets then run up the y axis and z is the
// only horizontal part of their distance to the player.
constexpr i16 kNozzleY = -1000, kNozzleZ = 100;
constexpr u32 kBurst[10] = {1, 1, 2, 2, 2, 1, 1, 2, 2, 2};  // entries per burst frame

class FlameTest : public Gadgets {
   protected:
    void SetUp() override {
        Gadgets::SetUp();
        Body(16);
        nozzle = Obj_Part(ObjAt(ObjectSlot(0)).parts, 3);
        PartAt(nozzle).x = 0;
        PartAt(nozzle).y = kNozzleY;
        PartAt(nozzle).z = kNozzleZ;
        ObjectRecord& p = ObjAt(ObjectSlot(0));
        p.x = p.y = p.z = 0;
        p.action = 6;
        Gs().progress.weapon_word = 5;
        // Sprite frames: a long first frame, then an end frame. Negative
        // scales put the scale point up and left of the centre.
        Frames({{1, 2, 16, 8, 1, 30, -2, -3}, {0, 0, 8, 8, 0x20, 2, -1, -1}});
        rec = StageEffSlot(0);
        g_fill(rec, 0, kStageEffSize);
        StageEffAt(rec).flags = kStageEffInUse;
        StageEffAt(rec).kind = 5;
    }
    static void Frames(std::initializer_list<FlameFrame> fs) {
        GuestAddr a = kFlameFrameList;
        for (const FlameFrame& f : fs) {
            g_ref<FlameFrame>(a) = f;
            a += sizeof(FlameFrame);
        }
    }
    // One frame with the trigger held (the fire routine sets the switch).
    void Fire() const {
        StageEffAt(rec).flame.on = 1;
        Flame(rec);
    }
    static u32 Alive() {
        u32 n = 0;
        for (u32 k = 0; k < kFlameParticleCount; ++k) n += (FlameP(k).flags & kFlameAlive) != 0;
        return n;
    }
    StageEffRecord& R() const { return StageEffAt(rec); }
    GuestAddr rec = 0, nozzle = 0;
};

TEST_F(FlameTest, ABurstEmitsItsSixteenEntriesOverTenFramesIntoTheRing) {
    u32 emitted = 0;
    for (u32 f = 0; f < 10; ++f) {
        Fire();
        emitted += kBurst[f];
        EXPECT_EQ(R().flame.slot, emitted & 31) << "frame " << f;
        EXPECT_EQ(Alive(), emitted) << "frame " << f;
    }
    EXPECT_EQ(R().step, 1);
    EXPECT_EQ(R().draw, rid::Flame_Draw);
    EXPECT_EQ(R().flame.on, 0) << "the burst's end clears the switch";
    EXPECT_EQ(R().flame.index, 0);
    EXPECT_EQ(R().flame.counter, 255);
    // Entry 0 and entry 8 take part in the shot test, no other.
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(FlameP(k).shot, k == 0 || k == 8 ? 1 : 0) << k;
    // Entry 0 left the nozzle at its offset and has moved nine frames since.
    const FlameParticle& p = FlameP(0);
    EXPECT_EQ(p.x, -80);
    EXPECT_EQ(p.y, kNozzleY + 848 + 9 * 120);
    EXPECT_EQ(p.z, kNozzleZ + 64);
    EXPECT_EQ(p.range_used, 120);
    // 182: the distance of (-80, 164) from the player.
    EXPECT_EQ(p.range + 9 * 120, 5000 - 182) << "the reach less its distance, used up nine times";
    EXPECT_EQ(p.frame, kFlameFrameList);
    EXPECT_EQ(p.frames_left, 30 - 9);
}

TEST_F(FlameTest, TheNozzleTurnsTheOffsetsAndVelocities) {
    // A quarter turn about x: y goes to z.
    GeomMatrix& m = PartAt(nozzle).world;
    m = GeomMatrix{};
    m.m[0][0] = 4096;
    m.m[1][2] = -4096;
    m.m[2][1] = 4096;
    Fire();
    const FlameParticle& p = FlameP(0);
    EXPECT_EQ(p.x, -80);
    EXPECT_EQ(p.y, kNozzleY - 64);
    EXPECT_EQ(p.z, kNozzleZ + 848);
    EXPECT_EQ(p.vel_z, 120);
    EXPECT_EQ(p.vel_y, 0);
}

// A body of three parts has no nozzle: the jet leaves from the player's own
// position, unturned (the player's own matrix is not taken for the nozzle's).
TEST_F(FlameTest, ABodyWithoutTheNozzlePartFiresFromThePlayerUnturned) {
    PartAt(Obj_Part(ObjAt(ObjectSlot(0)).parts, 2)).next = 0;
    ObjectRecord& pl = ObjAt(ObjectSlot(0));
    pl.x = 300;
    pl.y = -500;
    pl.z = 200;
    pl.world = GeomMatrix{};
    pl.world.m[0][0] = 4096;
    pl.world.m[1][2] = -4096;
    pl.world.m[2][1] = 4096;
    for (u32 f = 0; f < 10; ++f) Fire();
    EXPECT_EQ(R().flame.nozzle, 0u);
    const FlameParticle& p = FlameP(0);
    EXPECT_EQ(p.x, 300 - 80);
    EXPECT_EQ(p.y, -500 + 848 + 9 * 120);
    EXPECT_EQ(p.z, 200 + 64);
    EXPECT_EQ(p.vel_y, 120);
    EXPECT_EQ(p.vel_z, 0);
    const GameState& gs = Gs();
    EXPECT_EQ(gs.scene_light_pos[0], 300);
    EXPECT_EQ(gs.scene_light_pos[1], -500);
    EXPECT_EQ(gs.scene_light_pos[2], 200 + 800);
    // The player's own handler runs such a body for long: so does the jet.
    for (u32 f = 0; f < 200; ++f) Fire();
    EXPECT_EQ(R().flags & kStageEffInUse, kStageEffInUse);
}

TEST_F(FlameTest, AWallCloserThanTheStartsLeavesOneStillParticleABurst) {
    // A wall 100 ahead, met from its front (points from +x to -x), on layer 1.
    SetCollisionGroups({Polyline({{5000, 120}, {-5000, 120}}, 0x2)});
    for (u32 f = 0; f < 10; ++f) Fire();
    // The crossing is found in 1/1024 steps of the 3000-long ray.
    EXPECT_NEAR(R().flame.reach, 120, 3);
    EXPECT_EQ(Alive(), 1u);
    const FlameParticle& p = FlameP(0);
    EXPECT_EQ(p.vel_x | p.vel_y | p.vel_z, 0);
    EXPECT_EQ(p.range, 0);
    EXPECT_EQ(p.y, kNozzleY + 848) << "it stands still at the nozzle";
    EXPECT_EQ(FlameP(3).y, kNozzleY + 1600) << "a skipped slot is still overwritten";
    EXPECT_EQ(FlameP(3).flags, 0u);
}

TEST_F(FlameTest, TheRayKeepsWallsMetFromTheFrontOnItsLayerOnly) {
    struct Case {
        const char* what;
        CollGroupDesc group;
        u32 reach;
    };
    auto wall = [](i16 z, u16 layers = 0x2, bool reversed = false) {
        return reversed ? Polyline({{-5000, z}, {5000, z}}, layers) : Polyline({{5000, z}, {-5000, z}}, layers);
    };
    CollGroupDesc mask8 = wall(900), mask16 = wall(900), soft = wall(900), masked_seg = wall(900);
    mask8.mask = 0x08;
    mask16.mask = 0x10;
    soft.flags = {SegFlags(0)};
    masked_seg.flags = {SegFlags(1, 0x10)};
    const Case cases[] = {
        {"front", wall(900), 900},
        {"back side", wall(900, 0x2, true), 5000},
        {"other layer", wall(900, 0x1), 5000},
        {"beyond the ray", wall(3500), 5000},
        {"group mask 8", mask8, 5000},
        {"group mask 16", mask16, 5000},
        {"not solid", soft, 5000},
        {"segment mask 16", masked_seg, 5000},
    };
    for (const Case& c : cases) {
        SetCollisionGroups({c.group, wall(2000)});
        R().flame.on = 1;
        Flame_Aim(rec);
        EXPECT_NEAR(R().flame.reach, c.reach == 5000 ? 2000 : c.reach, 3) << c.what;
        SetCollisionGroups({c.group});
        Flame_Aim(rec);
        EXPECT_NEAR(R().flame.reach, static_cast<i32>(c.reach), c.reach == 5000 ? 0 : 3) << c.what;
    }
}

TEST_F(FlameTest, TheJetGrowsWhileParticlesMoveStaysInsideTheReachAndFallsToOne) {
    Fire();
    EXPECT_EQ(R().flame.jet, 0) << "nothing moved before the first step";
    for (i16 f = 1; f < 5; ++f) {
        Fire();
        EXPECT_EQ(R().flame.jet, 220 * f);
    }
    SetCollisionGroups({Polyline({{5000, 1000}, {-5000, 1000}}, 0x2)});
    for (u32 f = 0; f < 3; ++f) Fire();
    EXPECT_EQ(R().flame.jet, R().flame.reach) << "the reach caps it";
    EXPECT_NEAR(R().flame.jet, 1000, 3);
    // Let every particle die: the first frame runs 30 ticks, the second 2.
    ObjAt(ObjectSlot(0)).action = 0;
    for (u32 f = 0; f < 40 && Alive() != 0; ++f) Flame(rec);
    EXPECT_EQ(Alive(), 0u);
    Flame(rec);
    EXPECT_EQ(R().flame.jet, 1);
}

TEST_F(FlameTest, SpriteFramesAdvanceAndEnd) {
    struct Case {
        const char* what;
        std::vector<FlameFrame> frames;
        u32 ticks_alive;  // steps the particle survives after its emission
    };
    const Case cases[] = {
        {"ends on its last tick", {{0, 0, 8, 8, 0x20, 3, 1, 1}}, 2},
        {"advances then ends", {{0, 0, 8, 8, 1, 2, 1, 1}, {0, 0, 8, 8, 0x20, 3, 1, 1}}, 4},
        {"a one-tick end frame ends at once", {{0, 0, 8, 8, 1, 2, 1, 1}, {0, 0, 8, 8, 0x20, 1, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        g_fill(kFlameParticles, 0, kFlameParticlesSize);
        GuestAddr a = kFlameFrameList;
        for (const FlameFrame& f : c.frames) {
            g_ref<FlameFrame>(a) = f;
            a += sizeof(FlameFrame);
        }
        R().step = 1;
        R().flame.frames = kFlameFrameList;
        R().flame.nozzle = nozzle;
        R().flame.reach = 5000;
        R().flame.index = R().flame.counter = 0;
        R().flame.slot = 0;
        R().flame.on = 1;
        Flame_Emit(rec);
        ASSERT_EQ(FlameP(0).flags, kFlameAlive | kFlameDrawn) << c.what;
        u32 ticks = 0;
        while (ticks < 20) {
            Flame_Step(rec);
            if ((FlameP(0).flags & kFlameAlive) == 0) break;
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks_alive) << c.what;
    }
}

TEST_F(FlameTest, EverySecondStopLeavesRisingSmoke) {
    // Reach 300: entry 0 starts 164 away with 136 to go, 120 a frame.
    SetCollisionGroups({Polyline({{5000, 300}, {-5000, 300}}, 0x2)});
    std::vector<GuestAddr> smoke;
    for (u32 f = 0; f < 10; ++f) Fire();
    for (u32 f = 0; f < 6; ++f) Flame(rec);
    for (u32 i = 0; i < EffectCount(); ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) smoke.push_back(e);
    }
    u32 stopped = 0;
    for (u32 k = 0; k < kFlameParticleCount; ++k)
        if (FlameP(k).flags != 0 && FlameP(k).range_used == 0) ++stopped;
    ASSERT_GT(stopped, 1u);
    EXPECT_EQ(smoke.size(), stopped / 2);
    for (GuestAddr e : smoke) {
        const EffectObject& s = EffAt(e);
        EXPECT_EQ(s.type, 1);
        EXPECT_EQ(s.look, 1);
        EXPECT_EQ(s.size_x, 15);
        EXPECT_LE(s.vel_y, -25);
        EXPECT_GE(s.vel_y, -56);
    }
}

TEST_F(FlameTest, TheLightFlickersAtTheNozzleWhileParticlesMove) {
    Fire();
    Fire();
    const GameState& gs = Gs();
    EXPECT_EQ(gs.scene_light_on, 1);
    EXPECT_EQ(gs.scene_light_colour[0], 6 * 1) << "one particle moved";
    EXPECT_EQ(gs.scene_light_colour[1], 3 * 1);
    EXPECT_EQ(gs.scene_light_pos[0], 0);
    EXPECT_EQ(gs.scene_light_pos[1], kNozzleY);
    EXPECT_EQ(gs.scene_light_pos[2], kNozzleZ + 800);
    EXPECT_EQ(gs.scene_light_radius, 2000);
    EXPECT_EQ(gs.scene_light_strength, 4096);
}

TEST_F(FlameTest, TheJetSoundAlternatesOnceEveryOtherBurst) {
    // The toggle as each burst's first entry has gone out.
    std::vector<u8> toggles;
    for (u32 f = 0; f < 60; ++f) {
        Fire();
        if (R().flame.index == 1) toggles.push_back(R().flame.sound);
    }
    EXPECT_EQ(toggles, (std::vector<u8>{1, 1, 0, 0, 1, 1}));
}

TEST_F(FlameTest, AnotherWeaponOrALoweredOneStopsTheJet) {
    Fire();
    ObjAt(ObjectSlot(0)).action = 5;
    ObjAt(ObjectSlot(0)).step = 1;
    const u32 alive = Alive();
    Fire();
    EXPECT_EQ(Alive(), alive) << "lowered: nothing emitted";
    EXPECT_EQ(R().flame.on, 0);
    EXPECT_EQ(R().flame.counter, 0);
    EXPECT_EQ(g_u8(kFlameSoundCount), 1);
    ObjAt(ObjectSlot(0)).step = 6;  // backing with the weapon raised still fires
    Fire();
    EXPECT_EQ(Alive(), alive + 1);
    Gs().progress.weapon_word = 3;
    Fire();
    EXPECT_EQ(R().flags & kStageEffInUse, 0) << "another weapon frees the record";
}

TEST_F(FlameTest, TheDrawMakesOneScreenAlignedQuadPerParticleAndSkipsUnsuitableFrames) {
    GeomMatrix& m = Gs().camera_matrix;
    m = GeomMatrix{};
    for (int k = 0; k < 3; ++k) m.m[k][k] = 4096;
    Gs().camera_target[0] = Gs().camera_target[1] = Gs().camera_target[2] = 0;
    Gs().view_offset[0] = Gs().view_offset[1] = 0;
    Gs().view_offset[2] = 4000;
    Gs().depth_shift = 4;
    SetGeomOffset(160, 120);
    SetGeomScreen(256);
    Fire();
    ASSERT_EQ(Alive(), 1u);
    Flame_Draw(rec);
    std::vector<GuestAddr> quads;
    for (u32 s = 0; s < kSceneOtSlots; ++s) {
        for (GuestAddr q = g_u32(SceneOt_Addr(0) + 4 * s) & 0xFFFFFF;
             q >= PacketArea_Addr(0) && q < PacketArea_Addr(0) + kPacketAreaSize; q = g_u32(q) & 0xFFFFFF)
            quads.push_back(q);
    }
    ASSERT_EQ(quads.size(), 1u);
    const PolyFT4& q = g_ref<PolyFT4>(quads[0]);
    EXPECT_EQ(q.head.code, 0x2E);
    EXPECT_EQ(q.head.r, 128);
    EXPECT_EQ(q.clut, 0x7E0B);
    EXPECT_EQ(q.tpage, 0x2A);
    EXPECT_EQ(q.uv0.u, 1);
    EXPECT_EQ(q.uv0.v, 2);
    EXPECT_EQ(q.uv3.u, 1 + 16 - 1);
    EXPECT_EQ(q.uv3.v, 2 + 8 - 1);
    // Symmetric about the centre, whole half sizes, one depth.
    const f32 cx = (q.xyz0.x + q.xyz1.x) / 2, cy = (q.xyz0.y + q.xyz2.y) / 2;
    EXPECT_EQ(q.xyz1.x - cx, cx - q.xyz0.x);
    EXPECT_EQ(q.xyz2.y - cy, cy - q.xyz0.y);
    EXPECT_EQ(q.xyz3.x, q.xyz1.x);
    EXPECT_EQ(q.xyz3.y, q.xyz2.y);
    EXPECT_EQ(q.xyz0.z, q.xyz3.z);
    EXPECT_GT(q.xyz1.x - q.xyz0.x, 0.0f);
    // The view position of the particle is its world position seen from 4000 away.
    EXPECT_EQ(FlameP(0).rot.t[2], FlameP(0).z + 4000);

    // A frame whose scale turns the quad inside out is not drawn.
    g_ref<FlameFrame>(kFlameFrameList).scale_x = 2;
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    const GuestAddr before = g_u32(kPacketPointerWord);
    Flame_Draw(rec);
    EXPECT_EQ(g_u32(kPacketPointerWord), before);
}

}  // namespace
