// The scripted camera object against a model of each mode written in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_fixture.h"
#include "effects/camera_object.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"

namespace {

using effect_test::EffectTest;

// Drives CamFx one mode at a time and checks the camera globals it leaves behind. A test places
// objects in guest memory, with slot 0 as the player, then sets the step of one stage effect
// record and calls CamFx on it for a number of frames. The results are read back from the target,
// eye, distance, angles and matrix in Gs(). The follow mode carries state from frame to frame, so
// it runs beside a model in doubles that is advanced in step with it. The other modes are checked
// against fixed values worked out from the placed points.
constexpr GuestAddr kBodies = 0xA00000;  // parts and models, 0x400 per object

struct V3 {
    double x, y, z;
};
double Len(V3 a, V3 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// One object of a row: its point and its health; no_model leaves it without one.
struct Body {
    i16 x, y, z;
    // Below zero the follow model and the average of CamFx_FrameTwo drop the object; zero still
    // counts. Rows rely on the member order, so {3000, 0, 0, -1} sets the health and a fifth value
    // sets no_model.
    i16 health = 10;
    bool no_model = false;
};

// The base SetUp has to run first, since the frame buffers, the geometry state and the effect
// record are written into the guest memory it prepares.
class CamFxTest : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        FrameBuffers();
        InitGeom();
        GeomMatrix& m = Gs().camera_matrix;
        m = GeomMatrix{};
        // 4096 stands for 1.0 in the matrix, so this is the identity; the assignment above has
        // zeroed the rest.
        for (int k = 0; k < 3; ++k) m.m[k][k] = 4096;
        rec = StageEffSlot(1);
        StageEffAt(rec).flags = kStageEffInUse;
        StageEffAt(rec).kind = 0;
    }
    // Object n's point: part x, z and the model height; the object's own
    // position is the point too (the follow mode takes the player's).
    static void Place(u32 n, const Body& b) {
        // Each object owns 0x400 bytes: its part at the start and its model 0x200 in, so
        // neighbouring objects never overlap.
        const GuestAddr o = ObjectSlot(n), part = kBodies + 0x400 * n, model = part + 0x200;
        ObjectRecord& r = ObjAt(o);
        r.flags |= kObjActive;
        r.x = b.x;
        r.y = b.y;
        r.z = b.z;
        r.health = b.health;
        r.parts = part;
        // Only the pointer is cleared. The height below is still written to the model's bytes, but
        // the object no longer leads to them.
        r.model = b.no_model ? 0 : model;
        g_set_i16(part + 0x40, b.x);
        g_set_i16(part + 0x44, b.z);
        g_set_i16(model + 0x1E, b.y);
    }
    // The step is set once before the loop, so a step changed by CamFx carries over into the
    // remaining frames and stays visible to the test afterwards.
    void Run(i8 step, int frames = 1) const {
        StageEffAt(rec).step = step;
        for (int k = 0; k < frames; ++k) CamFx(rec);
    }
    static V3 Target() {
        return {double(Gs().camera_target[0]), double(Gs().camera_target[1]), double(Gs().camera_target[2])};
    }
    static V3 Eye() { return {double(Gs().camera_eye[0]), double(Gs().camera_eye[1]), double(Gs().camera_eye[2])}; }
    GuestAddr rec = 0;
};

// ---- follow ---------------------------------------------------------------------

struct FollowRow {
    const char* what;
    i32 h;  // projection distance
    Body player;
    // Placed in object slots 1 and up, after the player in slot 0.
    std::vector<Body> others;
};

// The follow mode for a number of frames: with the angles 0 the rotation is
// the identity, so the eye lies at the target + (distance, 0, 0).
struct FollowModel {
    // Carried over between frames, as the guest's camera is; both sides must start from zero.
    V3 target{0, 0, 0};
    double view = 0;
    double zoom = 0;
    void Frame(const FollowRow& row) {
        V3 far{double(row.player.x), double(row.player.y), double(row.player.z)};
        // The player starts as the farthest point, whatever its distance: the limit of 6000 below
        // applies to the others alone.
        double fd = Len(far, target);
        // The player enters the average with 1000 taken off its y. With one other object in the
        // group the shift of the average is therefore 500.
        V3 sum{double(row.player.x), double(row.player.y) - 1000, double(row.player.z)};
        int count = 1;
        for (const Body& b : row.others) {
            if (b.health < 0 || b.no_model) continue;
            V3 p{double(b.x), double(b.y), double(b.z)};
            double d = std::floor(Len(p, target));
            // The distance is cut to a whole number first, so 6000.9 still joins and 6001 does
            // not.
            if (d > 6000) continue;
            sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
            ++count;
            // On a tie the earlier point stays the farthest.
            if (d > fd) far = p, fd = d;
        }
        // Truncation follows integer division: for the group of three, z is (300 - 900 + 2500) / 3
        // = 633.
        V3 group{std::trunc(sum.x / count), std::trunc(sum.y / count), std::trunc(sum.z / count)};
        // Measured from the target before it moves below, so moving the target first would change
        // the zoom.
        const double z = row.h * std::floor(Len(far, target));
        // The bounds meet the division without a jump: 480000 / 120 is 4000, and 1800119 / 120
        // truncates to 15000.
        zoom = z < 480000 ? 4000 : z > 1800119 ? 15000 : std::trunc(z / 120);
        // Closes a sixteenth of the gap: from 0 towards 4000 the first step is 250. Once the gap
        // is under 16 the step truncates to 0, so the value stops short of the zoom.
        view += std::trunc((zoom - view) / 16);
        target = {target.x + std::trunc((group.x - target.x) / 16), target.y + std::trunc((group.y - target.y) / 16),
                  target.z + std::trunc((group.z - target.z) / 16)};
    }
};

// The labels describe the first frame, when the target is still the origin. The object at 6001 is
// out then, but the target moves 100 / 16 = 6 towards the player, which leaves 5995, and the
// object joins in the second frame.
const FollowRow kFollow[] = {
    {"the player alone: zoom from its own distance", 1000, {960, 0, 0}, {}},
    {"an object at 6000 joins", 1000, {100, 1000, 0}, {{6000, 0, 0}}},
    {"an object at 6001 is left out", 1000, {100, 1000, 0}, {{6001, 0, 0}}},
    {"a dying object is left out", 1000, {100, 1000, 0}, {{3000, 0, 0, -1}}},
    {"an object without a model is left out", 1000, {100, 1000, 0}, {{3000, 0, 0, 10, true}}},
    {"z 479999 gives 4000", 13, {30000, 0, 0}, {}},
    {"z 480000 gives its 120th, 4000 too", 16, {30000, 0, 0}, {}},
    {"z 1800060 gives its fifteen thousandth", 60, {30001, 0, 0}, {}},
    {"z 1800120 gives 15000", 60, {30002, 0, 0}, {}},
    {"a group of three", 1000, {-2000, 500, 300}, {{1500, 200, -900}, {-400, -300, 2500}}},
};

TEST_F(CamFxTest, FollowMatchesTheModelAfterOneAndSixteenFrames) {
    for (const FollowRow& row : kFollow) {
        SCOPED_TRACE(row.what);
        // The target and the view distance build up over frames, so each row needs new guest
        // memory and a new record before its model starts from zero.
        FreshGuest();
        SetUp();
        SetGeomScreen(row.h);
        Place(0, row.player);
        for (u32 k = 0; k < row.others.size(); ++k) Place(k + 1, row.others[k]);
        FollowModel m;
        for (int f = 1; f <= 16; ++f) {
            Run(3);
            m.Frame(row);
            // The first frame checks a single step and the sixteenth the sum of the steps; both
            // sides still advance in the frames between.
            if (f != 1 && f != 16) continue;
            EXPECT_NEAR(Gs().camera_distance, m.view, 1) << "frame " << f;
            EXPECT_NEAR(CamOf(StageEffAt(rec)).last_dist, m.zoom, 1) << "frame " << f;
            EXPECT_NEAR(Target().x, m.target.x, 1) << "frame " << f;
            EXPECT_NEAR(Target().y, m.target.y, 1) << "frame " << f;
            EXPECT_NEAR(Target().z, m.target.z, 1) << "frame " << f;
        }
        EXPECT_EQ(StageEffAt(rec).step, 3) << "no mode writes the step";
    }
}

TEST_F(CamFxTest, FollowZoomInsideTheBounds) {
    Place(0, {960, 0, 0});
    Run(3);
    EXPECT_EQ(CamOf(StageEffAt(rec)).last_dist, 8000);  // 1000 x 960 / 120
    // The eye stands the full 8000 from the target of 0 that the frame began with, not from the
    // moved target of 60 and not at the smoothed distance of 500.
    EXPECT_EQ(Gs().camera_eye[0], 8000);
    EXPECT_EQ(Gs().camera_distance, 500);
    EXPECT_EQ(Gs().camera_target[0], 60);  // (960 - 0) / 16
}

TEST_F(CamFxTest, FollowPrintsTheViewDistanceUnlessAMovieRuns) {
    Place(0, {960, 0, 0});
    Run(3);
    EXPECT_EQ(ottest::Walk(MsgOt_Addr(0) + 4).size() > 0, true);
    // The tables are set up anew so that the second walk finds only what the second run links.
    FrameBuffers();
    Flag_Set(kFlagFileTickOff, 1);
    Run(3);
    EXPECT_TRUE(ottest::Walk(MsgOt_Addr(0) + 4).empty());
}

// ---- the other modes ------------------------------------------------------------

TEST_F(CamFxTest, BetweenKeepsTheFloorAndRenormalisesTwoRows) {
    Place(0, {0, -500, 0});
    Place(1, {400, -500, 300});
    Gs().camera_angles[0] = 11;
    Gs().camera_angles[1] = 22;
    Gs().camera_angles[2] = 33;
    // The midpoint is (200, -500, 150). Steps of a sixteenth would cover less than half of the way
    // in eight frames, so the exact values below show that this mode sets the target outright.
    Run(4, 8);
    EXPECT_EQ(Gs().camera_target[0], 200);
    EXPECT_EQ(Gs().camera_target[1], -500);
    EXPECT_EQ(Gs().camera_target[2], 150);
    EXPECT_NEAR(Len(Eye(), Target()), 5000, 2);
    EXPECT_NEAR(Gs().camera_distance, 5000, 2);
    EXPECT_EQ(Gs().view_offset[0], 0);
    const GeomMatrix& m = Gs().camera_matrix;
    for (int r = 0; r < 2; ++r) {
        // A unit row is 4096 long. Repeated frames would let rounding errors grow if the rows were
        // not brought back to length.
        const double len = std::sqrt(double(m.m[r][0]) * m.m[r][0] + double(m.m[r][1]) * m.m[r][1] +
                                     double(m.m[r][2]) * m.m[r][2]);
        EXPECT_NEAR(len, 4096, 8) << "row " << r;
    }
    EXPECT_EQ(Gs().camera_angles[0], 11);
    EXPECT_EQ(Gs().camera_angles[2], 33) << "the angles are not written";
}

TEST_F(CamFxTest, BehindStandsThreeThousandBack) {
    Place(0, {1000, 0, -2000});
    // Half a turn is 2048 units, so 1024 is a quarter turn. The eye is raised by 256 units, or
    // 22.5 degrees, so of its 3000 about 2772 lies along x.
    ObjAt(ObjectSlot(0)).yaw = 1024;
    Gs().camera_angles[2] = 99;
    Run(5);
    EXPECT_EQ(Gs().camera_target[0], 1000);
    EXPECT_EQ(Gs().camera_target[1], -1000);
    EXPECT_EQ(Gs().camera_target[2], -2000);
    EXPECT_NEAR(Len(Eye(), Target()), 3000, 2);
    EXPECT_NEAR(Gs().camera_distance, 3000, 2);
    // The eye lies along the player's facing axis (yaw 1024: x), above it.
    EXPECT_NEAR(std::fabs(Eye().x - 1000), 3000 * std::cos(256 * M_PI / 2048), 30);
    EXPECT_NEAR(Eye().z, -2000, 30);
    EXPECT_EQ(Gs().camera_angles[2], 0);
}

TEST_F(CamFxTest, ResetLeavesRotationAnglesAndEye) {
    Place(0, {700, 200, 800});
    Gs().camera_angles[1] = 300;
    // These odd values are markers: the mode must leave the eye, the angles and the matrix as they
    // are, while view_offset below has to be zeroed.
    Gs().camera_eye[0] = 1234;
    Gs().camera_matrix.m[0][1] = 77;
    Gs().view_offset[0] = 5;
    Run(6);
    EXPECT_EQ(Gs().camera_target[0], 700);
    EXPECT_EQ(Gs().camera_target[1], 200 - 1000);
    EXPECT_EQ(Gs().camera_target[2], 800);
    EXPECT_EQ(Gs().camera_distance, 10000);
    EXPECT_EQ(Gs().view_offset[0], 0);
    EXPECT_EQ(Gs().camera_angles[1], 300);
    EXPECT_EQ(Gs().camera_eye[0], 1234);
    EXPECT_EQ(Gs().camera_matrix.m[0][1], 77);
}

TEST_F(CamFxTest, OverWithNobodyLooksAtTheOrigin) {
    // The player is 5000 from the origin on the ground (3000, 4000). An eye 5000 beyond it is
    // about 10000 out, while one on the near side would fall on the origin, which the check for
    // more than 5000 rules out.
    Place(0, {3000, 400, 4000});
    Run(7);
    EXPECT_EQ(Gs().camera_target[0], 0);
    EXPECT_EQ(Gs().camera_target[2], 0);
    EXPECT_EQ(Gs().camera_eye[1], 0) << "the eye takes the others' height";
    const double h = std::hypot(Eye().x - 3000, Eye().z - 4000);
    EXPECT_NEAR(h, 5000, 2);
    // Beyond the player, away from the origin.
    EXPECT_GT(std::hypot(Eye().x, Eye().z), 5000.0);
    EXPECT_NEAR(Gs().camera_distance, Len(Eye(), Target()), 2);
}

// Decision: a player without a model leaves the whole camera block alone.
TEST_F(CamFxTest, APlayerWithoutAPointLeavesTheBlockAlone) {
    Place(0, {500, 0, 500, 10, true});
    Place(1, {800, 0, 800});
    for (i8 step : {3, 4, 5, 6, 7}) {
        SCOPED_TRACE(int(step));
        // Refilled for each mode, so that a write by one step is not blamed on the next. Object 1
        // has a model, which shows that the player's missing one is enough to stop the mode.
        g_fill(VSN_GS_ADDR(camera_matrix), 0x5A, 0x40);
        const std::vector<u8> before(g_ptr(VSN_GS_ADDR(camera_matrix)), g_ptr(VSN_GS_ADDR(camera_matrix)) + 0x40);
        Run(step);
        const std::vector<u8> after(g_ptr(VSN_GS_ADDR(camera_matrix)), g_ptr(VSN_GS_ADDR(camera_matrix)) + 0x40);
        EXPECT_EQ(before, after);
    }
}

// The expected matrix comes from the negated x and y angles with z as 0. It is the same in both
// passes, so the outside z of 55 must not enter the rotation even though it stays in memory.
TEST_F(CamFxTest, LookAtClearsZOnlyForTheBlocksOwnAngles) {
    const GuestAddr angles = 0xB00000, m = 0xB00100, expect = 0xB00200, neg = 0xB00300;
    for (const bool own : {false, true}) {
        const GuestAddr a = own ? VSN_GS_ADDR(camera_angles) : angles;
        const GuestAddr mat = own ? VSN_GS_ADDR(camera_matrix) : m;
        g_set_i16(a, 300);
        g_set_i16(a + 2, -700);
        g_set_i16(a + 4, 55);
        g_set_i16(neg, -300);
        g_set_i16(neg + 2, 700);
        g_set_i16(neg + 4, 0);
        RotMatrixZXY(neg, expect);
        CamFx_LookAt(mat, a);
        for (u32 k = 0; k < 9; ++k) EXPECT_EQ(g_i16(mat + 2 * k), g_i16(expect + 2 * k)) << k;
        EXPECT_EQ(g_i16(a + 4), own ? 0 : 55);
    }
}

TEST_F(CamFxTest, FrameTwoAveragesTowardZeroElseTheFallback) {
    const GuestAddr out = 0xB00000, fb = 0xB00010;
    g_set_i16(fb, 1);
    g_set_i16(fb + 2, 2);
    g_set_i16(fb + 4, 3);
    CamFx_FrameTwo(out, fb);
    EXPECT_EQ(g_i16(out), 1);
    EXPECT_EQ(g_i16(out + 4), 3);
    // The sums are -15, -3 and 19; halved towards zero they give -7, -1 and 9, where rounding down
    // would give -8 and -2. Object 3 has negative health and would pull the average far off if it
    // counted.
    Place(1, {-7, -1, 9});
    Place(2, {-8, -2, 10});
    Place(3, {-100, -100, -100, -5});
    CamFx_FrameTwo(out, fb);
    EXPECT_EQ(g_i16(out), -7);
    EXPECT_EQ(g_i16(out + 2), -1);
    EXPECT_EQ(g_i16(out + 4), 9);
}

TEST_F(CamFxTest, StepsZeroOneTwoAndOnePastTheTable) {
    Place(0, {0, 0, 0});
    Run(0);
    EXPECT_EQ(StageEffAt(rec).step, 1);
    // A marker value: the idle step 1 and the step outside the table must not touch the camera.
    Gs().camera_distance = 321;
    Run(1, 3);
    EXPECT_EQ(Gs().camera_distance, 321);
    EXPECT_EQ(StageEffAt(rec).step, 1);
    // As a signed byte 200 becomes -56, so this covers a negative step. The record must stay in
    // use; step 2 is the one that frees it.
    Run(static_cast<i8>(200));
    EXPECT_EQ(Gs().camera_distance, 321);
    EXPECT_EQ(StageEffAt(rec).flags, kStageEffInUse);
    Run(2);
    EXPECT_EQ(StageEffAt(rec).flags, 0);
}

}  // namespace
