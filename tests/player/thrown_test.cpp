// The projectiles and placed charges: the charge line, the counters and the
// blast, and the projectiles' flight, homing and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "audio/mixer.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "player/thrown.h"
#include "player/weapon_fire.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/aot_record.h"
#include "state/collision_data.h"
#include "state/game_flags.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/effect_slots.h"
#include "world/objects.h"

namespace {

using namespace player_test;

// The end effects and sounds of the records handled here.
constexpr GuestAddr kEnd5 = 0x679E30, kHit6 = 0x67A040, kEnd6 = 0x67A31C, kEnd7 = 0x678CF4, kBlastFx = 0x67DAE0;
// SetUp gives the id at position k bank entry k and its own wave, so no two ids share an entry.
constexpr u32 kSounds[] = {21, 22, 29, 35};

// The open room, with a wall across z = wall_z (its front toward smaller z)
// when asked.
std::vector<CollGroupDesc> OpenRoom(bool with_wall = false, i16 wall_z = 0) {
    // The wall spans x from 20000 to -20000, so neither the shots nor the jittered charges of
    // these tests can pass around its ends.
    std::vector<CollGroupDesc> g = OpenRoomGroups();
    if (with_wall) {
        CollGroupDesc w = Polyline({{20000, wall_z}, {-20000, wall_z}}, 0x0003);
        w.mask = kCollMaskNotFloor;
        g.push_back(w);
    }
    return g;
}

// Tests put records in place with Shoot, Fly or Mines_Place, call Pass once for each frame and
// then read the outcome. The Take helpers clear what they report, so each call covers only the
// time since the one before.
class Thrown : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCollisionGroups(OpenRoom());
        EnterPlayer(0, 0, -8000, 0);
        // Freed after the player has entered, so that any record taken on entry is free again: the
        // tests count on the first allocation being record 0.
        Eff_FreeAll();
        ClearPool();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        std::vector<sound_test::EntrySpec> entries;
        std::vector<std::vector<u8>> waves;
        for (u32 k = 0; k < std::size(kSounds); ++k) {
            entries.push_back({1, k, static_cast<u8>(k + 1), 0, 127, 64});
            waves.push_back(sound_test::ToneWav(4000, 440.0 + 50.0 * k));
            sound_test::SetDescriptor(kSounds[k], 0, 1, static_cast<u8>(k));
        }
        sound_test::MakeBank(0, entries, waves);
        // An empty spawn script at each end effect: its spawner stays.
        for (GuestAddr d : {kEnd5, kHit6, kEnd6, kEnd7, kBlastFx}) g_set_u32(d, 0xFFFFFFFF);
        // A fixed seed makes the charge jitter and the homing steps the same on each run.
        g_set_u16(kRand8State, 0x1234);
    }
    void TearDown() override {
        Mix_Reset();
        PlayerRoomTest::TearDown();
    }

    static GuestAddr Rec(u32 j) { return Gs().obj_effects + kObjEffSize * j; }
    static ObjEffRecord& R(u32 j) { return ObjEffAt(Rec(j)); }
    // Two pools are in play: the projectiles and charges are obj_effects records, freed by
    // Eff_FreeAll, while their markers and spawners are effect_objects, cleared here.
    static void ClearPool() { g_fill(Gs().effect_objects, 0, EffectCount() * kEffectObjectSize); }
    // The descriptors of the pool's spawners, then the pool cleared.
    static std::vector<GuestAddr> TakeSpawned() {
        std::vector<GuestAddr> v;
        for (u32 k = 0; k < EffectCount(); ++k) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + k * kEffectObjectSize);
            // Markers and other effect types are not reported, but the clearing below removes them
            // as well.
            if ((e.flags & kEffInUse) && e.type == kEffTypeSpawner) v.push_back(e.descriptor);
        }
        ClearPool();
        return v;
    }
    // The effect ids started since the last call, sorted.
    static std::vector<u32> TakeSounds() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        std::sort(ids.begin(), ids.end());
        // Without this a sound still playing would be reported again on the next call.
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        return ids;
    }
    // The next n values of the game's random generator, the state kept.
    static std::vector<u32> NextRand(u32 n) {
        // The state is put back after the draws, so the code under test draws the very same
        // values. Call this before the step whose randomness is to be predicted.
        const u16 state = g_u16(kRand8State);
        std::vector<u32> v;
        for (u32 i = 0; i < n; ++i) v.push_back(Rand8());
        g_set_u16(kRand8State, state);
        return v;
    }
    // A projectile of the type as the launchers make it: angles (1024, yaw),
    // velocity (0, speed, 0) in its own frame.
    static GuestAddr Shoot(u8 type, i16 x, i16 y, i16 z, i16 yaw, i16 speed) {
        const GuestAddr a = Eff_Alloc();
        EXPECT_NE(a, 0u);
        ObjEffRecord& r = ObjEffAt(a);
        r.flags = 3;
        r.kind = kThrownKind;
        r.state = type;
        r.pitch = 1024;
        r.yaw = yaw;
        // The matrix has to be built after the angles are set. A pitch of 1024 is a quarter turn
        // that points the record's own y axis along its facing, so with yaw 0 and speed 700 a shot
        // at z -2000 moves to -1300.
        RotMatrixYXZ(a + offsetof(ObjEffRecord, pitch), a + offsetof(ObjEffRecord, matrix));
        r.vel_y = speed;
        // The previous position starts equal to the current one, so that the record has no earlier
        // move behind it.
        r.x = r.prev_x = x;
        r.y = r.prev_y = y;
        r.z = r.prev_z = z;
        return a;
    }
    // A record with an identity matrix flying by the velocity as given.
    static GuestAddr Fly(u8 type, i16 x, i16 y, i16 z, i16 vx, i16 vy, i16 vz) {
        const GuestAddr a = Shoot(type, x, y, z, 0, 0);
        ObjEffRecord& r = ObjEffAt(a);
        r.matrix = GeomMatrix{};
        // 4096 stands for 1.0, so the velocity passes through unturned and vx, vy and vz are moves
        // along the room's own axes. The pitch of 1024 from Shoot stays in the record but no
        // longer matches the matrix.
        r.matrix.m[0][0] = r.matrix.m[1][1] = r.matrix.m[2][2] = 4096;
        r.vel_x = vx;
        r.vel_y = vy;
        r.vel_z = vz;
        return a;
    }
    static void Pass() { Thrown_Update(Gs().objects); }
    // The markers: effect objects of type 2 with the charge's look.
    static std::vector<GuestAddr> MarkerParents() {
        std::vector<GuestAddr> v;
        for (u32 k = 0; k < EffectCount(); ++k) {
            const EffectObject& e = g_ref<EffectObject>(Gs().effect_objects + k * kEffectObjectSize);
            // The looks are checked while collecting; what is returned is each marker's parent,
            // the address of the record it belongs to, sorted for comparison with a list of Rec()
            // addresses.
            if (!(e.flags & kEffInUse) || e.type != kEffTypeSubWeapon) continue;
            EXPECT_EQ(e.look, 3);
            EXPECT_EQ(e.size_x, 20);
            EXPECT_EQ(e.size_y, 20);
            EXPECT_EQ(e.r, 0);
            EXPECT_EQ(e.g, 0);
            EXPECT_EQ(e.b, 255);
            EXPECT_TRUE(e.draw_flags & 0x08);
            v.push_back(e.parent);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // The point the line starts from.
    GuestAddr Point(i16 x, i16 y, i16 z) {
        // Mines_Place takes its point by guest address, so the values are written into guest
        // memory; each call overwrites the point before.
        const GuestAddr p = Gs().objects + 0x1E0;  // PlayerWork's unused words
        g_set_i16(p, x);
        g_set_i16(p + 2, y);
        g_set_i16(p + 4, z);
        return p;
    }
};

// ---- Charges ----

struct Expected {
    i32 x, y, z;
};

// Charge positions from (x0, 0, z0) facing +z: 1200 apart, the jitter of two
// signed random low bytes x 4 on x and z.
std::vector<Expected> LineAt(i32 x0, i32 z0, const std::vector<u32>& rand, u32 n) {
    // Each charge is measured from the one before, jitter included, so the offsets add up along
    // the line. Five charges after the first use two values each, which is why callers ask for
    // ten.
    std::vector<Expected> v{{x0, 0, z0}};
    for (u32 i = 1; i < n; ++i) {
        // The low byte is read as signed: 0xFE is -2 and 0x10 is 16, which puts the next charge 8
        // to the left and 1200 + 64 = 1264 ahead.
        const i32 r1 = static_cast<i8>(rand[2 * (i - 1)] & 0xFF), r2 = static_cast<i8>(rand[2 * (i - 1) + 1] & 0xFF);
        v.push_back({v.back().x + 4 * r1, 0, v.back().z + 1200 + 4 * r2});
    }
    return v;
}

TEST_F(Thrown, ALineOfSixChargesAppearsOneFrameApartAndExplodesThreeApart) {
    ObjAt(player()).yaw = 0;
    // The values are predicted before the placement draws them; in the other order the positions
    // would not match.
    const std::vector<Expected> want = LineAt(0, -8000, NextRand(10), 6);
    ASSERT_EQ(Mines_Place(player(), Point(0, 0, -8000)), 6u);
    std::vector<GuestAddr> records;
    for (u32 i = 0; i < 6; ++i) {
        const ObjEffRecord& r = R(i);
        // Only the in-use bit is set at placement. The slot then delays the showing and the
        // counter the blast: charge i is visible from pass i + 1 and explodes on pass 3 + 3i, so
        // charge 5, with counter 17, explodes on pass 18.
        EXPECT_EQ(r.flags, kObjEffInUse) << i;
        EXPECT_EQ(r.kind, kThrownKind);
        EXPECT_EQ(r.state, kThrownCharge);
        EXPECT_EQ(r.mesh, kChargeMesh);
        EXPECT_EQ(r.owner, 0u);
        EXPECT_EQ(r.pitch, 2048);
        EXPECT_EQ(r.slot, i);
        EXPECT_EQ(r.counter, 2 + 3 * i);
        EXPECT_EQ(r.x, want[i].x) << i;
        EXPECT_EQ(r.y, 0) << i;
        EXPECT_EQ(r.z, want[i].z) << i;
        records.push_back(Rec(i));
    }
    EXPECT_EQ(R(6).flags, 0u);
    EXPECT_EQ(MarkerParents(), records);
    ClearPool();
    // Pass 1 is the frame of placement.
    for (u32 pass = 1; pass <= 18; ++pass) {
        Pass();
        for (u32 i = 0; i < 6; ++i) {
            const bool gone = pass >= 3 + 3 * i;
            EXPECT_EQ((R(i).flags & kObjEffInUse) == 0, gone) << "charge " << i << " pass " << pass;
            // Visibility is checked only while the record is in use.
            if (!gone) {
                EXPECT_EQ((R(i).flags & kObjEffVisible) != 0, pass >= i + 1) << "charge " << i << " pass " << pass;
            }
        }
        const std::vector<GuestAddr> fx = TakeSpawned();
        const std::vector<u32> heard = TakeSounds();
        // The six blasts fall on passes 3, 6 and so on to 18, one charge at a time, each with one
        // effect and one sound.
        const bool blast = pass >= 3 && pass % 3 == 0;
        EXPECT_EQ(fx, blast ? std::vector<GuestAddr>{kBlastFx} : std::vector<GuestAddr>{}) << pass;
        EXPECT_EQ(heard, blast ? std::vector<u32>{35} : std::vector<u32>{}) << pass;
    }
}

TEST_F(Thrown, AWallEndsTheLineAndTheChargeBeyondItIsNotPlaced) {
    const std::vector<Expected> want = LineAt(0, -8000, NextRand(10), 6);
    // The wall goes midway between the predicted third and fourth charges. Neighbours are at least
    // 1200 - 512 = 688 apart in z, so it stands clear of both.
    SetCollisionGroups(OpenRoom(true, static_cast<i16>((want[2].z + want[3].z) / 2)));
    ASSERT_EQ(Mines_Place(player(), Point(0, 0, -8000)), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).flags, kObjEffInUse) << i;
    EXPECT_EQ(R(3).flags, 0u) << "the fourth is freed";
    EXPECT_EQ(MarkerParents(), (std::vector<GuestAddr>{Rec(0), Rec(1), Rec(2)}));
}

TEST_F(Thrown, TheLineStopsWhenNoRecordIsFree) {
    // These shots only hold records; no pass runs, so they never move or end.
    for (u32 j = 0; j < 10; ++j) Shoot(8, 0, -100, 0, 0, 0);  // records 0 to 9 taken
    EXPECT_EQ(Mines_Place(player(), Point(0, 0, -8000)), 2u);
    EXPECT_EQ(MarkerParents(), (std::vector<GuestAddr>{Rec(10), Rec(11)}));
    ClearPool();
    // The call above took the last two records, so this one finds the pool full and returns 0.
    EXPECT_EQ(Mines_Place(player(), Point(0, 0, -8000)), 0u) << "none free";
    EXPECT_TRUE(MarkerParents().empty());
}

TEST_F(Thrown, ASingleChargeWithFuseZeroExplodesInItsFrameAndHitsWithKindNineteen) {
    const GuestAddr t = MakeTarget(2, 0, 0, -7000);
    const GuestAddr a = Eff_Alloc();
    ObjEffRecord& r = ObjEffAt(a);
    r.flags = kObjEffInUse;
    r.kind = kThrownKind;
    r.state = kThrownCharge;
    r.slot = 0;
    // With slot and counter both 0 the charge neither waits to appear nor counts down, so a single
    // pass sets it off. The dummy stands 300 away.
    r.counter = 0;
    r.x = 0;
    r.y = 0;
    r.z = -7300;
    Pass();
    EXPECT_EQ(r.flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjAt(t).hit_kind, 19);
    EXPECT_TRUE(ObjAt(t).hit_marks & 1);
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kBlastFx});
    EXPECT_EQ(TakeSounds(), std::vector<u32>{35});
}

// A record is moved only if both its kind and its state fit. The three cases are the right kind
// with state 0, a wrong kind with a projectile's state, and the right kind with state 17; each has
// a speed of 700, so any handling would show in z.
TEST_F(Thrown, RecordsOfOtherKindsAndStatesAreLeftAlone) {
    const GuestAddr hand = Shoot(0, 100, -100, 0, 0, 700);  // a hand model: kind 3, state 0
    const GuestAddr other = Shoot(5, 100, -100, 0, 0, 700);
    ObjEffAt(other).kind = 4;
    const GuestAddr late = Shoot(17, 100, -100, 0, 0, 700);
    Pass();
    for (GuestAddr a : {hand, other, late}) {
        EXPECT_EQ(ObjEffAt(a).flags, 3u);
        EXPECT_EQ(ObjEffAt(a).z, 0);
    }
}

// ---- Projectiles ----

TEST_F(Thrown, AShotHitsADummyWithItsKindEffectAndSound) {
    const GuestAddr t = MakeTarget(2, 0, 0, 0);
    // The height of -100 is above the floor at y 0, so the floor does not end the shot before it
    // reaches the dummy. The passes would take it from -2000 to -1300, -600 and 100.
    const GuestAddr a = Shoot(5, 0, -100, -2000, 0, 700);
    Pass();
    ASSERT_EQ(ObjEffAt(a).flags, 3u) << "still in flight after one frame";
    EXPECT_EQ(ObjEffAt(a).z, -1300) << "it flies along its facing";
    EXPECT_EQ(ObjEffAt(a).prev_z, -2000);
    EXPECT_EQ(ObjEffAt(a).x, 0);
    EXPECT_EQ(ObjEffAt(a).y, -100);
    EXPECT_TRUE(TakeSpawned().empty());
    Pass();
    Pass();
    EXPECT_EQ(ObjEffAt(a).flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjAt(t).hit_kind, 21);
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kEnd5});
    EXPECT_EQ(TakeSounds(), std::vector<u32>{22});
}

TEST_F(Thrown, AShotEndsAtAWallOnItsCrossingPoint) {
    SetCollisionGroups(OpenRoom(true, -500));
    // The full move would end at z -300, behind the wall. The shot is set back to the crossing,
    // 500/700 of the way, and the rounding of that fraction is why the check on z allows 1.
    const GuestAddr a = Shoot(5, 300, -100, -1000, 0, 700);
    Pass();
    EXPECT_EQ(ObjEffAt(a).flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjEffAt(a).x, 300);
    EXPECT_NEAR(ObjEffAt(a).z, -500, 1) << "the crossing in 1/1024 steps of the move";
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kEnd5});
    EXPECT_EQ(TakeSounds(), std::vector<u32>{22});
}

TEST_F(Thrown, AShotEndsAtTheFloorAtTheCrossingsXAndZ) {
    // y grows downward, so the shot drops from -300 to 200 and meets the floor after 300 of its
    // 500. The same share of the z move gives -4000 + 300 = -3700.
    const GuestAddr a = Fly(5, 100, -300, -4000, 0, 500, 500);
    Pass();
    EXPECT_EQ(ObjEffAt(a).flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjEffAt(a).x, 100);
    EXPECT_EQ(ObjEffAt(a).z, -3700) << "three fifths of the way down to y = 0";
    EXPECT_EQ(ObjEffAt(a).y, 200) << "y is left where the move took it";
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kEnd5});
}

TEST_F(Thrown, AShotLeavingTheBoxIsFreedWithoutAnEnd) {
    struct Case {
        i16 x, y, z, vx, vy, vz;
        bool freed;
    } cases[] = {
        {0, -100, 29500, 0, 0, 500, false},  // exactly 30000: still inside
        {0, -100, 29500, 0, 0, 501, true},
        {-29600, -100, 0, -500, 0, 0, true},
        {0, -29800, 0, 0, -300, 0, true},
    };
    for (const Case& c : cases) {
        // The first case leaves its shot in flight, so the records are freed before the next one.
        Eff_FreeAll();
        const GuestAddr a = Fly(9, c.x, c.y, c.z, c.vx, c.vy, c.vz);
        Pass();
        EXPECT_EQ((ObjEffAt(a).flags & kObjEffInUse) == 0, c.freed) << c.z << " " << c.vz;
        EXPECT_TRUE(TakeSpawned().empty());
        EXPECT_TRUE(TakeSounds().empty());
    }
}

TEST_F(Thrown, ADartHomesThenEndsWhenItsHomingRunsOutAndStopsThePass) {
    // The target off to the right (+x) of a dart flying +z.
    const GuestAddr t = MakeTarget(3, 6000, 0, -2000);
    const GuestAddr dart = Shoot(6, 0, -100, -8000, 0, 100);
    // Allocated after the dart, so it holds a later record and its turn in the pass comes after
    // the dart's.
    const GuestAddr after = Shoot(5, 0, -100, 10000, 0, 100);
    ObjEffAt(dart).slot = 2;  // homing frames
    // The first word names the object to home on, here object 3; 0 means no target.
    g_set_i16(kHomingTable, 3);
    g_set_i16(kHomingTable + 2, 1);
    i16 yaw = 0;
    for (u32 frame = 0; frame < 2; ++frame) {
        // Predicted before the pass draws it: 80 to 111 a frame. Two steps make 222 at most, short
        // of the 512 to the target's direction, so neither is cut off at the goal.
        const i32 step = 80 + static_cast<i32>(NextRand(1)[0] & 31);
        Pass();
        ObjEffRecord& d = ObjEffAt(dart);
        EXPECT_EQ(d.yaw, static_cast<i16>(yaw + step)) << frame << ": toward +x by 80 + rand & 31";
        yaw = d.yaw;
        EXPECT_EQ(d.slot, 1 - frame);
    }
    // Homing over: one move, the end, and the pass stops before the later record.
    ObjAt(t).flags &= ~0x8u;
    const i16 later_z = ObjEffAt(after).z;
    // Whatever the homing frames left is discarded, so the checks below see the dart's end alone.
    TakeSpawned();
    TakeSounds();
    Pass();
    EXPECT_EQ(ObjEffAt(dart).flags & kObjEffInUse, 0u);
    EXPECT_NE(ObjEffAt(dart).z, ObjEffAt(dart).prev_z) << "it moved once";
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kEnd6});
    EXPECT_EQ(TakeSounds(), std::vector<u32>{21});
    // A dart that runs out ends the whole pass, so records behind it lose a frame of movement. A
    // dart that hits something does not do this.
    EXPECT_EQ(ObjEffAt(after).z, later_z) << "not processed this frame";
    Pass();
    EXPECT_EQ(ObjEffAt(after).z, later_z + 100) << "processed on the next";
}

TEST_F(Thrown, AHomingDartIgnoresATargetThatCannotBeAimedAt) {
    const GuestAddr t = MakeTarget(3, 6000, 0, -2000);
    ObjAt(t).flags &= ~0x8u;
    const GuestAddr dart = Shoot(6, 0, -100, -8000, 0, 100);
    ObjEffAt(dart).slot = 2;
    g_set_i16(kHomingTable, 3);
    const u16 state = g_u16(kRand8State);
    Pass();
    EXPECT_EQ(ObjEffAt(dart).yaw, 0);
    // The unchanged generator state shows that the target is rejected before the random step is
    // drawn.
    EXPECT_EQ(g_u16(kRand8State), state) << "no step is drawn";
    // The second way to have no homing: the object can be aimed at again, but the table no longer
    // names it.
    g_set_i16(kHomingTable, 0);  // no target
    ObjAt(t).flags |= 0x8u;
    Pass();
    EXPECT_EQ(ObjEffAt(dart).yaw, 0);
}

TEST_F(Thrown, ADartHitEndsWithItsHitEffectAndTheScanGoesOn) {
    const GuestAddr t = MakeTarget(2, 0, 0, 0);
    const GuestAddr dart = Shoot(6, 0, -100, -450, 0, 200);
    // Homing frames are left over, so the dart ends by its hit and not by running out; the effect
    // is then kHit6 instead of kEnd6.
    ObjEffAt(dart).slot = 10;
    const GuestAddr after = Shoot(5, 0, -100, 10000, 0, 100);
    Pass();
    EXPECT_EQ(ObjEffAt(dart).flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjAt(t).hit_kind, 22);
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kHit6});
    EXPECT_EQ(ObjEffAt(after).z, 10100) << "a hit does not stop the pass";
}

TEST_F(Thrown, AHeavyShotEndsWithTheObjectProbeAtItsPosition) {
    // Weapon 11 is in hand because the probe's kind word of 48 checked below goes with it.
    SetCharacter(0, 11);
    SetCollisionGroups(OpenRoom(true, -500));
    Flag_Set(kFlagProbe, 0);
    Shoot(7, 300, -100, -1000, 0, 700);
    Pass();
    EXPECT_EQ(TakeSpawned(), std::vector<GuestAddr>{kEnd7});
    EXPECT_EQ(TakeSounds(), std::vector<u32>{22});
    EXPECT_TRUE(Flag_Check(kFlagProbe));
    EXPECT_EQ(g_i16(kProbePoint), 300);
    // The shot keeps its height of -100 and the probe point lies 700 below that, at 600. Its x and
    // z are the shot's place at the wall, not the player's.
    EXPECT_EQ(g_i16(kProbePoint + 2), -100 + 700);
    EXPECT_NEAR(g_i16(kProbePoint + 4), -500, 1);
    EXPECT_EQ(g_i16(kProbeKindWord), 48);
}

TEST_F(Thrown, AnObjectHitByOneShotIsNotHitByAnotherInTheSameFrame) {
    const GuestAddr t = MakeTarget(2, 0, 0, 0);
    Shoot(5, 0, -100, -500, 0, 700);
    // Same start but slower, and later in the pool, so the fast shot reaches the dummy first.
    const GuestAddr slow = Shoot(5, 0, -100, -500, 0, 300);
    // Run plays a whole frame where Pass runs the thrown objects alone; the rule tested here lasts
    // for one frame.
    Run(1);
    EXPECT_EQ(ObjAt(t).hit_kind, 21);
    EXPECT_EQ(ObjEffAt(slow).flags, 3u) << "the second shot flies on";
    // Zeroed so that the 21 found after the next frame can only come from the slow shot.
    ObjAt(t).hit_kind = 0;
    Run(1);
    EXPECT_EQ(ObjEffAt(slow).flags & kObjEffInUse, 0u);
    EXPECT_EQ(ObjAt(t).hit_kind, 21) << "hit on the next frame";
}

}  // namespace
