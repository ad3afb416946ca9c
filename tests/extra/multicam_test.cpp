// The multi-actor camera against a model of its framings written here: who
// counts in the averages, the slide and the blend frame by frame, the eye
// distance clamps, the kept average, the wave change and the versus hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "extra/fight_core.h"
#include "extra/multicam.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/guest_machine.h"

namespace {

constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kParts = 0x920000;   // one root part per object
constexpr GuestAddr kModels = 0x930000;  // one model block per object
constexpr GuestAddr kRecord = 0x940000;
constexpr i32 kScreen = 512;  // the projection distance: the eye rule's factor
constexpr i32 kEye = -1000;   // the actors' height: the player's lifted point, the creatures' model word

struct P3 {
    i32 x = 0, y = 0, z = 0;
    bool operator==(const P3&) const = default;
};

class MultiCamTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        SetGeomScreen(kScreen);
        g_fill(kObjects, 0, kObjectSize * 8);
        g_fill(kRecord, 0, sizeof(StageEffRecord));
        Gs().objects = kObjects;
        Gs().progress.character = 2;  // minimum distance 0
        SetCount(1);
        // The player stands at y 0; its root part gives x and z.
        Actor(0, 0, 0, 0);
        ObjAt(kObjects).y = 0;
    }

    static void SetCount(u32 n) { g_set_u32(kObjectCount, n); }
    static GuestAddr Obj(u32 slot) { return kObjects + kObjectSize * slot; }
    // Slot `slot` live at (x, h, z): its root part holds x and z (the object's
    // own are elsewhere, so a read of the wrong ones shows), its model word h.
    static void Actor(u32 slot, i32 x, i32 z, i32 h = kEye, i16 health = 100) {
        ObjectRecord& o = ObjAt(Obj(slot));
        o.flags = kObjActive;
        o.health = health;
        o.x = static_cast<i16>(x + 7);
        o.z = static_cast<i16>(z - 7);
        o.parts = kParts + kObjectSize * slot;
        ObjAt(o.parts).x = static_cast<i16>(x);
        ObjAt(o.parts).z = static_cast<i16>(z);
        o.model = kModels + 0x40 * slot;
        g_set_i16(o.model + 0x1E, static_cast<i16>(h));
        if (slot + 1 > ObjectCount()) SetCount(slot + 1);
    }
    static std::vector<u8> RecordBytes() {
        std::vector<u8> v;
        for (u32 i = 0; i < sizeof(StageEffRecord); ++i) v.push_back(g_u8(kRecord + i));
        return v;
    }
    static StageEffRecord& Rec() { return g_ref<StageEffRecord>(kRecord); }
    static P3 Target() { return {Gs().camera_target[0], Gs().camera_target[1], Gs().camera_target[2]}; }
    static P3 Eye() { return {Gs().camera_eye[0], Gs().camera_eye[1], Gs().camera_eye[2]}; }
    static void SetTarget(P3 p) {
        Gs().camera_target[0] = static_cast<i16>(p.x);
        Gs().camera_target[1] = static_cast<i16>(p.y);
        Gs().camera_target[2] = static_cast<i16>(p.z);
    }
    static void SetEye(P3 p) {
        Gs().camera_eye[0] = static_cast<i16>(p.x);
        Gs().camera_eye[1] = static_cast<i16>(p.y);
        Gs().camera_eye[2] = static_cast<i16>(p.z);
    }
    // The eye rule: screen distance x reference distance / 120, raised to the
    // minimum, then cut to the maximum.
    static i32 EyeRule(i32 dist, i32 lo, i32 hi) { return std::min(std::max(ReadGeomScreen() * dist / 120, lo), hi); }
    static i32 Blend(i32 old_v, i32 new_v, i32 a) { return (old_v * a + new_v * (4096 - a)) >> 12; }
    static i32 Length(P3 a, P3 b) {
        const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return static_cast<i32>(std::sqrt(dx * dx + dy * dy + dz * dz) + 0.5);
    }
};

// One creature placed at dx from the player (same height) in the average
// framing: whether it counts, the average, the target's sixteenth step and the eye.
struct AvgCase {
    const char* what;
    i32 dx;
    i16 health;
    u32 flags;
    bool counts;
};

TEST_F(MultiCamTest, TheAverageFramingTakesCreaturesWithin2500) {
    const AvgCase cases[] = {
        {"inside", 2400, 100, kObjActive, true},    {"on the radius", 2500, 100, kObjActive, true},
        {"outside", 2600, 100, kObjActive, false},  {"dead", 1200, -1, kObjActive, false},
        {"at health 0", 1200, 0, kObjActive, true}, {"inactive", 1200, 100, 0, false},
    };
    for (const AvgCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Actor(0, 1000, 500);
        Actor(1, 1000 + c.dx, 500, kEye, c.health);
        ObjAt(Obj(1)).flags = c.flags;
        Gs().camera_distance = 123;
        MultiCam_Avg(kRecord);
        const P3 p{1000, kEye, 500};
        const P3 avg = c.counts ? P3{(2000 + c.dx) / 2, kEye, 500} : p;
        EXPECT_EQ((P3{Rec().camera.average[0], Rec().camera.average[1], Rec().camera.average[2]}), avg);
        const P3 t{p.x + (avg.x - p.x) / 16, kEye, 500};
        EXPECT_EQ(Target(), t);
        // The start's matrix turns about x only, so the eye lies along x.
        const i32 d = EyeRule(c.counts ? c.dx : 0, 0, 30000);
        EXPECT_EQ(Eye(), (P3{t.x + d, t.y, t.z}));
        EXPECT_EQ(Rec().camera.distance, d);
        EXPECT_EQ(Gs().camera_distance, 4000 + (d - 4000) / 16);
        EXPECT_EQ(Gs().view_offset[0], 0);
        EXPECT_EQ(Gs().view_offset[1], 0);
        EXPECT_EQ(Rec().camera.max_distance, 30000);
        EXPECT_EQ(Gs().camera_angles[0], -256);
    }
}

TEST_F(MultiCamTest, TheAverageFramingRaisesTheEyeToTheCharactersMinimum) {
    Gs().progress.character = 9;
    Actor(0, 0, 0);
    MultiCam_Avg(kRecord);
    EXPECT_EQ(Rec().camera.min_distance, 12000);
    EXPECT_EQ(Eye(), (P3{12000, kEye, 0}));
}

TEST_F(MultiCamTest, TheFollowFramingZoomsOnlyForCreaturesWithin4000) {
    for (const i32 dx : {3900, 4000, 4100}) {
        SCOPED_TRACE(dx);
        SetUp();
        Actor(0, 0, 0);
        Actor(1, 0, dx);
        Actor(2, 0, -dx / 2);  // nearer: the farthest within the radius is the reference
        Rec().step = 2;
        Rec().camera.max_distance = 30000;
        Gs().camera_matrix = GeomMatrix{};
        for (u32 i = 0; i < 3; ++i) Gs().camera_matrix.m[i][i] = 4096;
        MultiCam_Follow(kRecord);
        EXPECT_EQ(Target(), (P3{0, kEye, 0}));
        const i32 d = EyeRule(dx <= 4000 ? dx : dx / 2, 0, 30000);
        EXPECT_EQ(Eye(), (P3{d, kEye, 0}));
    }
}

TEST_F(MultiCamTest, TheFollowFramingSlidesOntoThePlayerOver64Frames) {
    Actor(0, 200, -300);
    SetTarget({5000, 3000, 7000});
    P3 model{5000, 3000, 7000};
    const P3 p{200, kEye, -300};
    for (i32 k = 0; k <= 64; ++k) {
        SCOPED_TRACE(k);
        MultiCam_Follow(kRecord);
        const i32 a = (64 - k) * 64;
        model = {Blend(model.x, p.x, a), Blend(model.y, p.y, a), Blend(model.z, p.z, a)};
        EXPECT_EQ(Target(), model);
        EXPECT_EQ(Rec().step, k < 64 ? 1 : 2);
    }
    EXPECT_EQ(Target(), p);
    Actor(0, 900, 100);
    MultiCam_Follow(kRecord);
    EXPECT_EQ(Target(), (P3{900, kEye, 100}));
}

TEST_F(MultiCamTest, TheGroupBlendRunsSixteenFramesThenHoldsAndFocuses) {
    Actor(0, 0, 0);
    Actor(1, 4000, 0);
    Actor(2, 4000, 1000);
    SetTarget({8000, 0, 8000});
    i32 tx = 8000;
    for (i32 k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        MultiCam_Group3(kRecord);
        tx = Blend(tx, 0, 4096 - 256 * k);
        EXPECT_EQ(Target().x, tx);
        EXPECT_EQ(Rec().step, k > 15 ? 3 : 2);
    }
    EXPECT_EQ(Target().x, 0);
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 3);
    ObjAt(Obj(2)).health = -1;
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 4);
    // The focus framing: halfway between the player and the one creature left.
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Target(), (P3{2000, kEye, 0}));
}

TEST_F(MultiCamTest, TheGroupFramingWaitsForCreaturesAndHoldsOnASingleOne) {
    // Nobody but the player: step 0 does nothing.
    SetTarget({8000, 0, 8000});
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 0);
    EXPECT_EQ(Target(), (P3{8000, 0, 8000}));
    // A dead creature is no creature.
    Actor(1, 3000, 0, kEye, -1);
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 0);
    // One live creature: the framing snaps onto the player and stays in step 1.
    ObjAt(Obj(1)).health = 5;
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 1);
    EXPECT_EQ(Target().x, 0);
    EXPECT_EQ(Target().z, 0);
    MultiCam_Group3(kRecord);
    EXPECT_EQ(Rec().step, 1);
}

TEST_F(MultiCamTest, TheGroupEyeStandsBeyondThePlayerAndTheHeightsSwap) {
    Actor(0, 1000, 1000);
    Actor(1, 6000, 1000);
    Rec().camera.min_distance = 3000;
    MultiCam_Group(kRecord, 0);
    // Away from the creature (which stands at +x), at the minimum distance.
    EXPECT_NEAR(Eye().x, 1000 - 3000, 2);
    EXPECT_NEAR(Eye().z, 1000, 2);
    EXPECT_EQ(Target().x, 1000);
    EXPECT_EQ(Gs().view_offset[0], 0);
    EXPECT_EQ(Gs().camera_distance, Length(Eye(), Target()));
    // Weight 4096 keeps both points, but their heights change places.
    SetTarget({100, 111, 200});
    SetEye({300, 999, 400});
    MultiCam_Group(kRecord, 4096);
    EXPECT_EQ(Target(), (P3{100, 999, 200}));
    EXPECT_EQ(Eye(), (P3{300, 111, 400}));
}

TEST_F(MultiCamTest, TheFocusKeepsTheLastCreatureAverage) {
    Actor(0, 0, 0, -600);
    Actor(1, 3000, 1000, -1400);
    Actor(2, 1000, 3000, -1000);
    MultiCam_Focus(kRecord);
    EXPECT_EQ(g_i16(kCamKeptAverage + 0), 2000);
    EXPECT_EQ(g_i16(kCamKeptAverage + 2), -1200);
    EXPECT_EQ(g_i16(kCamKeptAverage + 4), 2000);
    EXPECT_EQ(Target(), (P3{1000, -900, 1000}));
    // Both die: the framing still looks toward where they were.
    ObjAt(Obj(1)).health = -1;
    ObjAt(Obj(2)).flags = 0;
    Actor(0, 600, 0, -600);
    MultiCam_Focus(kRecord);
    EXPECT_EQ(Target(), (P3{1300, -900, 1000}));
    EXPECT_EQ(g_i16(kCamKeptAverage + 0), 2000);
}

TEST_F(MultiCamTest, TheFocusWaveWaitsForACreatureThenFocusesEveryFrame) {
    Actor(0, 0, 0);
    SetTarget({5, 5, 5});
    MultiCam_Focus4(kRecord);
    EXPECT_EQ(Rec().step, 0);
    EXPECT_EQ(Target(), (P3{5, 5, 5}));
    Actor(1, 2000, 0);
    MultiCam_Focus4(kRecord);
    EXPECT_EQ(Rec().step, 1);
    EXPECT_EQ(Target(), (P3{1000, kEye, 0}));
    ObjAt(Obj(1)).health = -1;
    Actor(0, 400, 0);
    MultiCam_Focus4(kRecord);
    EXPECT_EQ(Target(), (P3{1200, kEye, 0}));
}

TEST_F(MultiCamTest, CharacterThreeMakesEveryHeightMinus3000) {
    Gs().progress.character = 3;
    Actor(0, 0, 0, 500);
    Actor(1, 2000, 0, 800);
    MultiCam_Focus(kRecord);
    EXPECT_EQ(Target().y, -3000);
    EXPECT_EQ(g_i16(kCamKeptAverage + 2), -3000);
    // The average framing's player point is the lifted one, whatever the character.
    SetUp();
    Gs().progress.character = 3;
    Actor(0, 0, 0, 500);
    MultiCam_Avg(kRecord);
    EXPECT_EQ(Target().y, kEye);
}

// The pair framing's minimum by the first chosen fighter's kind a: the larger
// of the table's entries a - 29 and a - 30, 6000 outside the table.
TEST_F(MultiCamTest, ThePairMinimumComesFromTheFighterTable) {
    const std::pair<u8, u16> cases[] = {{29, 6000}, {33, 8000}, {35, 12000}, {36, 12000}, {39, 6000},
                                        {40, 6000}, {41, 6000}, {0, 6000},   {31, 7000},  {38, 9000}};
    for (const auto& [kind, min] : cases) {
        SCOPED_TRACE(kind);
        SetUp();
        Gs().chosen_character = kind;
        MultiCam_Pair(kRecord);
        EXPECT_EQ(Rec().camera.min_distance, min);
        EXPECT_EQ(Rec().camera.max_distance, 30000);
        EXPECT_EQ(Rec().step, 1);
    }
}

TEST_F(MultiCamTest, ThePairFramingClampsTheEyeDistance) {
    struct Case {
        i32 apart;
        i32 expect;
    };
    const i32 between = ReadGeomScreen() * 3000 / 120;
    ASSERT_GT(between, 8000);
    ASSERT_LT(between, 30000);
    for (const Case c : {Case{1000, 8000}, Case{6000, between}, Case{40000, 30000}}) {
        SCOPED_TRACE(c.apart);
        SetUp();
        Gs().chosen_character = 33;
        Actor(0, 0, 0);
        Actor(1, -c.apart / 2, 2000);
        Actor(2, c.apart / 2, 2000);
        MultiCam_Pair(kRecord);
        EXPECT_EQ(Target(), (P3{0, kEye, 2000}));
        EXPECT_NEAR(Gs().camera_distance, c.expect, 4);
        EXPECT_NEAR(Length(Eye(), Target()), c.expect, 4);
        // A side view: the eye stands off the line between the fighters.
        EXPECT_NEAR(Eye().x, 0, 4);
    }
}

TEST_F(MultiCamTest, ThePairFramingNeedsBothFighterSlots) {
    Actor(0, 0, 0);
    Actor(1, 500, 0);
    SetTarget({1, 2, 3});
    MultiCam_Pair(kRecord);
    EXPECT_EQ(Rec().step, 1);
    EXPECT_EQ(Target(), (P3{1, 2, 3}));
}

TEST_F(MultiCamTest, ANewWaveRestartsTheFramingAndTheVersusFlagHoldsIt) {
    Actor(0, 0, 0);
    Gs().wave_byte = 1;
    MultiCam(kRecord);
    EXPECT_EQ(Rec().camera.wave, 1);
    EXPECT_EQ(Rec().step, 1);
    for (u32 i = 0; i < 5; ++i) MultiCam(kRecord);
    EXPECT_EQ(Rec().camera.counter, 6);
    // Wave 2 uses the same framing, yet its slide starts again.
    Gs().wave_byte = 2;
    MultiCam(kRecord);
    EXPECT_EQ(Rec().camera.wave, 2);
    EXPECT_EQ(Rec().camera.counter, 1);
    // The plate flag is cleared every frame the camera runs ...
    Flag_Set(kFlagPlateDrawn, 1);
    MultiCam(kRecord);
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);
    // ... and nothing at all moves while the versus controller has the camera.
    Flag_Set(kFlagPlateDrawn, 1);
    Flag_Set(kFlagVersusCamera, 1);
    Gs().wave_byte = 0;
    SetTarget({9, 9, 9});
    const std::vector<u8> before = RecordBytes();
    MultiCam(kRecord);
    EXPECT_EQ(RecordBytes(), before);
    EXPECT_EQ(Target(), (P3{9, 9, 9}));
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 1u);
}

}  // namespace
