// Shots, flares, the swinging piece, the shell and the sight glow in the
// player room (walls at +-5000, the ground at y = 0 for z below 1000, dummy
// targets), run through the area's effect-object type table.
#include <gtest/gtest.h>

#include "world/shot_hits.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/effect_core.h"
#include "effects/shots_flares.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/stage_eff_record.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "effect_fixture.h"
#include "sound/sound_fixture.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

using effect_test::WriteAnim;

class ShotTest : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SolidRoom(false);
        Gs().effect_chain_head = kChainEnd;
        WriteAnim(0x6822B0, {{1, 3, 0}});  // the shots' animation: one frame that holds
        ObjectRecord& p = ObjAt(player());
        p.x = 0;
        p.y = 0;
        p.z = 0;
    }
    // A shot of the type and look at (x, y, z) flying (vx, vy, vz), its set-up run.
    static GuestAddr Shot(u8 type, u8 look, i16 x, i16 y, i16 z, i16 vx, i16 vy, i16 vz) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& s = EffAt(e);
        s.type = type;
        s.look = look;
        s.x = x;
        s.y = y;
        s.z = z;
        s.vel_x = vx;
        s.vel_y = vy;
        s.vel_z = vz;
        Run(e);
        return e;
    }
    // The room with walls effects meet (solid, their front inside) and no
    // ledge; water makes the floors flagged ones.
    static void SolidRoom(bool water) {
        std::vector<CollGroupDesc> g = player_test::RoomGroups();
        CollGroupDesc walls = Outline({{5000, -5000}, {5000, 5000}, {-5000, 5000}, {-5000, -5000}}, 0x0007);
        walls.mask = kCollMaskNotFloor;
        walls.flags.assign(4, SegFlags(kSegSolid));
        std::vector<CollGroupDesc> out = {walls, g[1], g[2]};
        if (water)
            for (CollGroupDesc& d : out)
                if (d.kind == 0x41) d.mask |= kCollMaskSpecial;
        SetCollisionGroups(out);
    }
    static void Run(GuestAddr e) {
        if ((EffAt(e).flags & kEffInUse) == 0) return;
        RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
    // Spawners made over the script with flags 32 (they end at once: the
    // script is its end marker alone).
    static u32 Impacts(GuestAddr script) {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& x = EffAt(EffectSlot(i));
            n += x.type == kEffTypeSpawner && x.param_a4 == 32 && g_u32(EffectSlot(i) + 0x98) != 0 &&
                 x.descriptor >= script && x.descriptor < script + kImpactScriptSize;
        }
        return n;
    }
};

// The touch box: at most 630 across and 1240 up or down from 840 above the
// target's feet.
TEST_F(ShotTest, TouchBoxAroundTheTarget) {
    struct Row {
        i16 x, y, z;
        u32 touch;
    };
    const Row rows[] = {
        {630, -840, 0, 1}, {631, -840, 0, 0}, {0, -840, -630, 1}, {0, -840, 631, 0},
        {0, 400, 0, 1},    {0, 401, 0, 0},    {0, -2080, 0, 1},   {0, -2081, 0, 0},
    };
    const GuestAddr pt = 0x610000;
    for (const Row& r : rows) {
        g_set_i16(pt, r.x);
        g_set_i16(pt + 2, r.y);
        g_set_i16(pt + 4, r.z);
        EXPECT_EQ(K2EShot_Touch(pt, player()), r.touch) << r.x << " " << r.y << " " << r.z;
    }
}

TEST_F(ShotTest, EnemyShotHurtsThePlayerAndEndsWithItsImpact) {
    const GuestAddr e = Shot(7, 1, 0, -840, 800, 0, 0, -100);
    EXPECT_EQ(EffAt(e).state, 1);
    EXPECT_EQ(EffAt(e).tpage, 43);
    EXPECT_EQ(EffAt(e).clut, 0x7DC7);
    EXPECT_EQ(EffAt(e).wall_layer, 16);
    Run(e);  // z 700: too far
    EXPECT_EQ(EffAt(e).state, 1);
    EXPECT_EQ(ObjAt(player()).hit_marks, 0);
    Run(e);  // z 600: touches
    const ObjectRecord& p = ObjAt(player());
    EXPECT_EQ(p.state_word, 0x102u);
    EXPECT_EQ(p.hit_marks, 1);
    EXPECT_EQ(p.hit_damage, 160);
    EXPECT_EQ(p.hit_flags, -1);
    EXPECT_EQ(EffAt(e).state, 2);
    EXPECT_EQ(Impacts(kEShotImpact), 1u);
    Run(e);
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
}

// A player already hit this frame lets the shot test his stand-in; a stand-in
// hit already (or none) lets it fly on.
TEST_F(ShotTest, AHitPlayerPassesTheShotToTheStandIn) {
    for (bool standin_hit : {false, true}) {
        SetUp();
        const GuestAddr s = ObjectSlot(3);
        ObjAt(s).x = 0;
        ObjAt(s).z = 0;
        ObjAt(s).hit_marks = standin_hit ? 1 : 0;
        Gs().player_standin = s;
        ObjAt(player()).hit_marks = 1;
        ObjAt(player()).state_word = 0x11;
        const GuestAddr e = Shot(7, 1, 0, -840, 200, 0, 0, -100);
        Run(e);
        EXPECT_EQ(ObjAt(player()).state_word, 0x11u);
        if (standin_hit) {
            EXPECT_EQ(EffAt(e).state, 1);
            EXPECT_EQ(Impacts(kEShotImpact), 0u);
        } else {
            EXPECT_EQ(ObjAt(s).state_word, 0x2u);
            EXPECT_EQ(ObjAt(s).hit_damage, 160);
            EXPECT_EQ(EffAt(e).state, 2);
            EXPECT_EQ(Impacts(kEShotImpact), 1u);
        }
    }
}

// Walls and plain floor crossings (rising through the ground: the test runs
// from the new place back to the old) end a shot before any touch test; a
// flagged floor (water) lets it fly on; look 0 tests nothing.
TEST_F(ShotTest, WallsAndFloorsEndShots) {
    struct Row {
        const char* what;
        u8 look;
        bool water;
        i16 x, y, z, vx, vy, vz;
        bool ends;
    };
    const Row rows[] = {
        {"wall", 1, false, 4950, -840, -3000, 100, 0, 0, true},
        {"floor", 1, false, 2000, 150, -3000, 0, -300, 0, true},
        {"water", 1, true, 2000, 150, -3000, 0, -300, 0, false},
        {"look 0 at a wall", 0, false, 4950, -840, -3000, 100, 0, 0, false},
        {"look 0 at the player", 0, false, 0, -840, 100, 0, 0, -100, false},
        {"open air", 1, false, 2000, -840, -3000, 0, 0, 10, false},
    };
    for (const Row& r : rows) {
        SetUp();
        if (r.water) SolidRoom(true);
        const GuestAddr e = Shot(7, r.look, r.x, r.y, r.z, r.vx, r.vy, r.vz);
        Run(e);
        EXPECT_EQ(EffAt(e).state, r.ends ? 2 : 1) << r.what;
        EXPECT_EQ(Impacts(kEShotImpact), r.ends ? 1u : 0u) << r.what;
        EXPECT_EQ(ObjAt(player()).hit_marks, 0) << r.what;
    }
}

// The player-side shot hits a dummy through the shot test with kind 13.
// (The shot's frame is the identity: the kind's cone runs along world y.)
TEST_F(ShotTest, PlayerShotHitsADummyWithKindThirteen) {
    const GuestAddr t = MakeTarget(2, 0, 0, -2000, 0);
    const GuestAddr e = Shot(8, 1, 0, -100, -2010, 0, 0, 10);
    for (int f = 0; f < 8 && EffAt(e).state == 1; ++f) Run(e);
    EXPECT_EQ(EffAt(e).state, 2);
    EXPECT_EQ(ObjAt(t).hit_marks & 1, 1);
    EXPECT_EQ(g_u8(t + 0x17D), 13);
    EXPECT_EQ(Impacts(kPShotImpact), 1u);
    EXPECT_EQ(Impacts(kEShotImpact), 0u);
}

// Versus: the foe is 2 for a shot fired by slot 1, else 1 (also without a
// firer); the flying shot asks the foe hit for that foe.
std::vector<u32> g_foes;
TEST_F(ShotTest, VersusShotsAimAtTheFoeBySlot) {
    struct Row {
        GuestAddr firer;
        u8 slot;
        u32 foe;
    };
    const GuestAddr a = ObjectSlot(1), b = ObjectSlot(2);
    for (const Row& r : {Row{0, 0, 1}, Row{a, 1, 2}, Row{b, 2, 1}, Row{b, 0, 1}}) {
        if (r.firer != 0) g_set_u8(r.firer + 0xFF, r.slot);
        const GuestAddr e = K2_AllocBack();
        EffAt(e).param_a4 = static_cast<i32>(r.firer);
        EXPECT_EQ(K2PShot_Foe(e), r.foe) << std::hex << r.firer;
        K2_Unlink(e);
    }
    Gs().game_type = 2;
    g_set_u8(a + 0xFF, 1);
    const GuestAddr e = Shot(8, 1, 0, -900, 600, 0, 0, 100);
    EffAt(e).param_a4 = static_cast<i32>(a);
    g_foes.clear();
    const FoeHitFn real = Shot_FoeHit();
    Shot_SetFoeHit([](GuestAddr, GuestAddr, u32, u32 foe) noexcept -> i32 {
        g_foes.push_back(foe);
        return 0;
    });
    Run(e);
    Shot_SetFoeHit(real);
    EXPECT_EQ(g_foes, std::vector<u32>{2}) << "one foe test, of the foe of slot 1";
    EXPECT_EQ(EffAt(e).state, 1) << "no hit: the shot flies on";
}

// The set-up keeps the firer only for a shot not made by an object effect.
TEST_F(ShotTest, FirerIsTheOwnerUnlessTheParentIsAnObjectEffect) {
    const GuestAddr oe = ObjEffSlot(0);
    const GuestAddr e = K2_AllocBack();
    EffAt(e).type = 7;
    EffAt(e).parent = oe;
    EffAt(e).param_a4 = 0x1234;
    Run(e);
    EXPECT_EQ(EffAt(e).param_a4, 0x1234);
    const GuestAddr f = K2_AllocBack();
    EffAt(f).type = 7;
    EffAt(f).param_a4 = 0x1234;
    Run(f);
    EXPECT_EQ(EffAt(f).param_a4, 0);  // no parent: no owner
}

// ---- Flares -------------------------------------------------------------------------

TEST_F(ShotTest, FlaresGrowInTheStoryAndNeverAppearInTheExtraModes) {
    WriteAnim(0x681E28, {{1, 3, 0}});
    struct Row {
        u8 game_type, look;
        i16 p1, p2, p3, p4;
        bool in_use;
        i16 size_after, p4_after;
    };
    const Row rows[] = {
        {0, 0, 2, 6, 1, 9, true, 6, 0},    // grows by 2 every second frame to 6, then stays
        {0, 2, 2, 6, 1, 9, true, 6, 0},    // look 2 starts at its size
        {0, 1, 3, 7, 0, 0, true, 9, 0},    // the size is reached or passed
        {1, 0, 2, 6, 1, 0, false, 0, 90},  // freed at once; a wait of 0 seconds is 3
        {2, 2, 2, 6, 1, 2, false, 6, 60},
    };
    for (const Row& r : rows) {
        SetUp();
        WriteAnim(0x681E28, {{1, 3, 0}});
        Gs().game_type = r.game_type;
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        x.type = 12;
        x.look = r.look;
        x.p1 = r.p1;
        x.p2 = r.p2;
        x.p3 = r.p3;
        x.p4 = r.p4;
        Flag_Set(3, 10, 1);  // drawn wherever it is
        Run(e);
        EXPECT_EQ((x.flags & kEffInUse) != 0, r.in_use) << int{r.look};
        EXPECT_EQ(x.tpage, r.game_type == 0 ? 11 : 43);
        EXPECT_EQ(x.pitch, 1024);
        EXPECT_EQ(x.p4, r.p4_after);
        for (int f = 0; f < 20; ++f) Run(e);
        if (r.in_use) {
            EXPECT_EQ(x.size_y, r.size_after) << int{r.look};
            EXPECT_EQ(x.size_x, r.size_after) << int{r.look};
            EXPECT_EQ(x.state, 1) << int{r.look};
        }
    }
}

// The extra-mode branches of grow and wait, by direct call; the death fade
// frees a look-0 flare only.
TEST_F(ShotTest, FlareWaitAndDeathFade) {
    const GuestAddr e = K2_AllocBack();
    EffectObject& x = EffAt(e);
    x.size_y = 6;
    x.p2 = 6;
    x.p6 = 5;
    Gs().game_type = 1;
    K2Flare_Grow(e);
    EXPECT_EQ(x.p6, 0);
    EXPECT_EQ(x.state, 2);
    x.p4 = 2;
    K2Flare_Wait(e);
    K2Flare_Wait(e);
    EXPECT_EQ(x.state, 2);
    K2Flare_Wait(e);
    EXPECT_EQ(x.state, 3);
    Gs().game_type = 0;
    for (u8 look : {u8{1}, u8{0}}) {
        x.flags = kEffInUse;
        x.type = 12;
        x.look = look;
        x.state = 1;
        x.size_y = 6;
        Flag_Set(kFlagCameraCut, 1);
        Run(e);
        EXPECT_EQ((x.flags & kEffInUse) == 0, look == 0);
    }
}

// ---- The swinging piece -------------------------------------------------------------

TEST_F(ShotTest, SwingTurnsTowardItsTargetRocksAndEndsOnPOneZero) {
    Area1_SetTables();
    WriteAnim(0x6822A8, {{1, 3, 0}});
    const GuestAddr e = K2_AllocBack();
    EffectObject& x = EffAt(e);
    x.type = 20;
    x.p1 = 1000;  // the target point (1000, 0, 0)
    x.p4 = 50;    // forward speed
    g_set_u16(e + 0xA0, 100);
    g_set_u16(e + 0xA2, 2);
    Run(e);
    EXPECT_EQ(x.state, 1);
    Run(e);
    EXPECT_EQ(g_i16(e + 0xA6), 100);
    EXPECT_GE(x.x, 7);  // 50 along yaw 100
    EXPECT_LE(x.x, 8);
    EXPECT_GE(x.z, 49);
    EXPECT_LE(x.z, 50);
    EXPECT_EQ(x.roll, 4);
    Run(e);
    EXPECT_EQ(x.roll, 12);
    Run(e);  // rocking 2 -> 1 flips the direction
    EXPECT_EQ(g_i16(e + 0xA4), 1);
    EXPECT_EQ(x.roll, 8);
    x.p1 = 0;
    Run(e);
    EXPECT_EQ(x.flags & kEffInUse, 0u);
}

// ---- The shell and the sight glow ---------------------------------------------------

class ShellTest : public ShotTest {
   protected:
    void SetUp() override {
        ShotTest::SetUp();
        Area4_SetTables();
        WriteAnim(0x5EE670, {{1, 3, 0}});
        sound_test::AnswerEffects({99u, 112u});
    }
    void TearDown() override {
        Mix_Reset();
        ShotTest::TearDown();
    }
    GuestAddr Shell(i16 x, i16 y, i16 z, i16 vx, i16 vy, i16 vz) {
        const GuestAddr e = Shot(17, 0, x, y, z, vx, vy, vz);
        EXPECT_EQ(EffAt(e).flags, kEffInUse);
        return e;
    }
    // The impact light the shell made: its stage effect, or 0.
    static GuestAddr Light() {
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const StageEffRecord& r = StageEffAt(StageEffSlot(i));
            if ((r.flags & kStageEffInUse) != 0 && r.kind == kStageKindSlots) return StageEffSlot(i);
        }
        return 0;
    }
};

// The impacts sound 99 in water and 112 on a floor or wall.
TEST_F(ShellTest, ImpactsMakeTheirLightAtTheShell) {
    struct Row {
        const char* what;
        bool water;
        i16 x, y, z, vx, vy, vz;
        GuestAddr script;  // 0: no light
        std::vector<u32> sounds;
    };
    const Row rows[] = {
        {"water", true, 2000, 150, -3000, 0, -300, 0, 0x5F0EDC, {99}},
        {"floor", false, 2000, 150, -3000, 0, -300, 0, 0x5F05E0, {112}},
        {"wall", false, 4950, -840, -3000, 100, 0, 0, 0x5F05E0, {112}},
        {"air", false, 2000, -840, -3000, 0, 0, 10, 0, {}},
    };
    for (const Row& r : rows) {
        SetUp();
        if (r.water) SolidRoom(true);
        const GuestAddr e = Shell(r.x, r.y, r.z, r.vx, r.vy, r.vz);
        sound_test::TakeSounds();
        Run(e);
        EXPECT_EQ(sound_test::TakeSounds(), r.sounds) << r.what;
        const GuestAddr l = Light();
        EXPECT_EQ(EffAt(e).state, r.script != 0 ? 2 : 1) << r.what;
        if (r.script == 0) {
            EXPECT_EQ(l, 0u) << r.what;
            continue;
        }
        ASSERT_NE(l, 0u) << r.what;
        const StageEffRecord& s = StageEffAt(l);
        EXPECT_EQ(s.param, 3) << r.what;
        EXPECT_EQ(s.slots.base, 0x5EE670u) << r.what;
        EXPECT_EQ(s.slots.entry, r.script) << r.what;
        EXPECT_EQ(s.slots.offset[0], EffAt(e).x) << r.what;
        EXPECT_EQ(s.slots.offset[1], EffAt(e).y) << r.what;
        EXPECT_EQ(s.slots.offset[2], EffAt(e).z) << r.what;
    }
}

// A hit ends the shell without a light; it lives at most 10 frames.
TEST_F(ShellTest, AHitEndsItDarkAndItLivesTenFrames) {
    const GuestAddr t = MakeTarget(2, 0, 0, -2000, 0);
    const GuestAddr e = Shell(0, -1500, -2010, 0, 0, 10);
    for (int f = 0; f < 8 && EffAt(e).state == 1; ++f) Run(e);
    EXPECT_EQ(EffAt(e).state, 2);
    EXPECT_EQ(g_u8(t + 0x17D), 32);
    EXPECT_EQ(Light(), 0u);
    EXPECT_TRUE(sound_test::TakeSounds().empty());

    SetUp();
    const GuestAddr f = Shell(2000, -840, -3000, 0, 0, 1);
    u32 frames = 0;
    while ((EffAt(f).flags & kEffInUse) != 0 && frames < 50) {
        Run(f);
        ++frames;
    }
    EXPECT_EQ(frames, 11u);  // ten flying frames, then the end step
}

// The sight glow sits 3 units along the gun's aim from its fixed point.
TEST_F(ShellTest, SightGlowFollowsTheGunsAim) {
    WriteAnim(0x5EEA58, {{1, 3, 0}});
    const GuestAddr gun = StageEffSlot(2);
    g_set_u16(gun + 0x18, 0);     // pitch
    g_set_u16(gun + 0x1A, 1024);  // yaw: a quarter turn
    const GuestAddr e = K2_AllocBack();
    EffAt(e).type = 17;
    EffAt(e).look = 1;
    Run(e);
    const EffectObject& x = EffAt(e);
    EXPECT_EQ(x.state, 1);
    EXPECT_EQ(x.size_x, 48);
    EXPECT_EQ(x.flags, kEffInUse);
    EXPECT_EQ(x.draw_flags, 0x40);
    EXPECT_EQ(g_u32(e + 0x98), StageEffSlot(1));
    EXPECT_EQ(x.y, -5847);
    EXPECT_EQ(std::abs(x.x - 7014) + std::abs(x.z - 12073), 3 * 4096);
}

}  // namespace
