// A water grid through the real frame loop on the OpenGL back end
// (offscreen, llvmpipe): the camera looks straight down on a 2 x 2 grid
// whose texture rows are bands of two colours; where the grid lies the
// picture shows each band's texel half mixed with the plate (blend 0), as
// a model of the grid's texture rows gives them, and the bands move with
// the scroll. The bands repeat every three (48 rows), so that a row offset
// by a cell's 64 rows shows too.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effect_loop_gl_fixture.h"
#include "effects/water_grids.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "state/stage_eff_record.h"

namespace {

using namespace effect_loop_gl;
using gltest::Rgb;
using gltest::RgbNear;

VSN_ROUTINE_TABLE(zz_water_frame_gl, RoutineEntry{kPlayTaskId, PlayTask, "Test_WaterPlayTask"});

constexpr i32 kDepth = 2000, kScreen = 256;
constexpr i16 kCorner = -500;  // x and z of the grid's corner
constexpr u8 kUnit = 1;        // cells of 500
constexpr i32 kCell = 500;
constexpr i32 kBand = 16;  // texture rows of one colour
// Index 2 (blue) in every third band, index 1 (red) in the others.
constexpr bool Blue(u32 v) { return (v / kBand) % 3 == 0; }
constexpr u16 kRed = 31, kBlue = 31 << 10;

// Screen pixels of one world unit at the grid's depth.
constexpr double kScale = double(kScreen) / kDepth;

class WaterFrameGl : public EffectLoopGl {
   protected:
    void SetUp() override {
        EffectLoopGl::SetUp();
        if (gl == nullptr) return;
        // Looking down: view x = world x, view y = -world z, depth = world y
        // from the target plus the distance.
        SetGeomScreen(kScreen);
        GameState& gs = Gs();
        gs.camera_matrix = GeomMatrix{};
        gs.camera_matrix.m[0][0] = 4096;
        gs.camera_matrix.m[1][2] = -4096;
        gs.camera_matrix.m[2][1] = 4096;
        for (i16& t : gs.camera_target) t = 0;
        for (i16& o : gs.view_offset) o = 0;
        gs.camera_distance = kDepth;
        ScriptAsm a;
        a.Sub(0);
        const ScriptAsm::Label end = a.Here();
        a.Wait(1);
        a.Branch(kCondAlways, end);
        InstallScript(a);
        SetCollisionGroups(player_test::OpenRoomGroups());
        SetCharacter(0, 1);
        EnterPlayer(3000, 0, 3000, 0);
        // Page 0x417 (x 448, y 256, 4-bit): texture rows in bands of index
        // 1 and 2; CLUT 0x7E80 (x 0, y 506): 1 red, 2 blue.
        for (i16 v = 0; v < 256; v += kBand) WriteVram(448, 256 + v, 32, kBand, Blue(v) ? 0x2222 : 0x1111);
        WriteVram(0, 506, 16, 1, 0);
        WriteVram(1, 506, 1, 1, kRed);
        WriteVram(2, 506, 1, 1, kBlue);
    }
    // The grid in stage-effect record 1, its scroll standing.
    static GuestAddr Place() {
        const GuestAddr r = StageEffSlot(1);
        g_fill(r, 0, kStageEffSize);
        StageEffRecord& e = StageEffAt(r);
        e.flags = kStageEffInUse;
        e.kind = kStageKindWater;
        e.water.x = kCorner;
        e.water.z = kCorner;
        e.water.width = 2;
        e.water.depth = 2;
        e.water.unit = kUnit;
        e.water.speed = 100;
        e.water.wflags = kWaterFrozen;
        return r;
    }
    // The band colour of texture row v over the plate by blend 0.
    static u32 Mixed(u32 v) {
        const double p = C8(8), full = 255;
        return Blue(v) ? Rgb(p / 2, p / 2, (p + full) / 2) : Rgb((p + full) / 2, p / 2, p / 2);
    }
    // Every sample down the picture's middle column against the model of
    // the grid's rows at this phase: row r's near edge (world z kCorner +
    // r x cell) at texture row (q + 64 + 64r) mod 192, 64 rows to its far
    // edge; samples within two rows of a band's edge are left out. The
    // texture rows seen, in order.
    static std::vector<u32> CheckRows(i16 phase) {
        std::vector<u32> seen;
        const i32 q = phase / 50;
        for (i32 row = 0; row < 2; ++row) {
            const u32 vn = static_cast<u32>((q + 64 + 64 * row) % 192);
            const double near_y = 120 - (kCorner + row * kCell) * kScale;
            for (u32 d = 4; d < 64; d += 8) {
                const u32 v = vn + d;
                if (v % kBand < 2 || v % kBand > kBand - 2) continue;
                const i32 y = static_cast<i32>(2 * (near_y - d * kCell / 64.0 * kScale));
                EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, y), Mixed(v), 8))
                    << "row " << row << " texture row " << v << " at y " << y << ": " << std::hex
                    << HeadlessGl_Pixel(320, y) << " want " << Mixed(v);
                seen.push_back(v);
            }
        }
        return seen;
    }
    static bool PlateAt(i32 x, i32 y) { return RgbNear(HeadlessGl_Pixel(x, y), Plate(), 6); }
};

TEST_F(WaterFrameGl, TheGridShowsItsTextureRowsByBlendZeroAndTheyMoveWithTheScroll) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const GuestAddr r = Place();
    StartLoop();
    for (u32 pass = 0; pass < 3; ++pass) ASSERT_TRUE(Frame_Pass());
    ASSERT_EQ(StageEffAt(r).water.phase, 0);
    const std::vector<u32> before = CheckRows(0);
    // Beside the grid (x 96 to 224, y 56 to 184 of the 320 x 240 screen) the plate.
    for (auto [x, y] : {std::pair{150, 240}, {490, 240}, {320, 90}, {320, 390}})
        EXPECT_TRUE(PlateAt(x, y)) << x << "," << y;

    // Eight passes of scrolling: the phase falls by 800 (16 texture rows, a
    // band): the samples of two bands in three change colour.
    StageEffAt(r).water.wflags = 0;
    for (u32 pass = 0; pass < 8; ++pass) ASSERT_TRUE(Frame_Pass());
    StageEffAt(r).water.wflags = kWaterFrozen;
    for (u32 pass = 0; pass < 2; ++pass) ASSERT_TRUE(Frame_Pass());
    const i16 phase = StageEffAt(r).water.phase;
    ASSERT_EQ(phase, 9600 - 800);
    const std::vector<u32> after = CheckRows(phase);
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += Blue(before[i]) != Blue(after[i]);
    EXPECT_GE(3 * changed, before.size()) << "the bands stand";
}

}  // namespace
