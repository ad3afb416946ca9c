// The water grids: their steps, and their quads against a model of the grid
// written in doubles (an identity camera, so a corner's view point is its
// world point less the target plus the view distance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect_fixture.h"
#include "effects/water_grids.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "world/object_motion.h"

namespace {

using effect_test::EffectTest;

// Checks the step routines Water and Water2, the draw routines Water_Draw and Water2_Draw, and the
// Water_Level lookup, all driven directly on a stage effect record. A drawing test fills the
// record, calls the draw routine, builds the same grid with Model and hands it to ExpectQuads,
// which reads the packets back from ordering table 0. The fixture's projection and camera values
// are repeated as plain numbers in Model, so the two must change together.
constexpr i32 kH = 256, kView = 3000;

class WaterTest : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        FrameBuffers();
        InitGeom();
        SetGeomOffset(160, 120);
        SetGeomScreen(kH);
        GeomMatrix& m = Gs().camera_matrix;
        m = GeomMatrix{};
        // 4096 is 1.0 in the matrix's fixed point, so this is the identity and view axes equal
        // world axes.
        for (int k = 0; k < 3; ++k) m.m[k][k] = 4096;
        Gs().camera_target[0] = 100;
        Gs().camera_target[1] = -200;
        Gs().camera_target[2] = 300;
        Gs().camera_distance = kView;
        Gs().depth_shift = 6;  // slot = depth >> 4
        rec = StageEffSlot(1);
        StageEffRecord& r = StageEffAt(rec);
        r.flags = kStageEffInUse;
        r.kind = kStageKindWater;
    }
    StageEffRecord& R() const { return StageEffAt(rec); }
    static std::vector<ottest::Linked> Quads() { return ottest::Contents(SceneOt_Addr(0), kSceneOtSlots); }
    GuestAddr rec = 0;
};

// ---- steps ----------------------------------------------------------------------

struct WobbleRow {
    const char* what;
    u8 flags;
    // Both are signed bytes, so a rate and the resulting height can run either way from zero.
    i8 rate, wobble;
    int lo, hi;  // the heights seen over 40 frames
};

TEST_F(WaterTest, WobbleOverFortyFrames) {
    const WobbleRow rows[] = {
        {"still", 0, 5, 7, 7, 7},
        {"bob alone swings to about 55", kWaterBob, 5, 0, -55, 55},
        {"ripple moves the height too", kWaterRipple, 5, 0, -55, 55},
        {"a negative rate goes down first", kWaterBob, -7, 0, -56, 56},
    };
    for (const WobbleRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Step 0 makes the next Water call run its set-up again. The set-up keeps a rate that is
        // not zero, so the row's own value is what gets tested.
        R().step = 0;
        R().water.wflags = row.flags;
        R().water.rate = row.rate;
        R().water.wobble = row.wobble;
        // Both start outside the range of an i8, so the first frame's height replaces them
        // whatever it is.
        int lo = 1000, hi = -1000;
        for (int f = 0; f < 40; ++f) {
            Water(rec);
            lo = std::min<int>(lo, R().water.wobble);
            hi = std::max<int>(hi, R().water.wobble);
        }
        EXPECT_EQ(lo, row.lo);
        EXPECT_EQ(hi, row.hi);
    }
}

// Water's phase counts down and wraps by adding 9600, so 3 - 7 = -4 becomes 9596. Water2's counts
// up and restarts at 0 instead of keeping the excess: 9589 + 10 = 9599, then the next 10 gives 0,
// not 9.
TEST_F(WaterTest, InitDefaultsAndBothScrollsWrap) {
    R().water.speed = 7;
    Water(rec);
    EXPECT_EQ(R().step, 1);
    EXPECT_EQ(R().water.rate, 5);
    EXPECT_EQ(R().water.unit, 2);
    EXPECT_EQ(R().draw, rid::Water_Draw);
    EXPECT_NE(Flag_Check(kFlagDrawStageEffects), 0u);
    EXPECT_EQ(R().water.phase, 9600 - 7) << "the first step runs at once";
    R().water.phase = 3;
    Water(rec);
    EXPECT_EQ(R().water.phase, 9596);
    // Frozen stops the scroll while the palette still advances, and 63 is its last value before 0.
    R().water.wflags = kWaterFrozen | kWaterPalette;
    R().water.palette = 63;
    Water(rec);
    EXPECT_EQ(R().water.phase, 9596);
    EXPECT_EQ(R().water.palette, 0);

    const GuestAddr w2 = StageEffSlot(2);
    StageEffRecord& s = StageEffAt(w2);
    s.flags = kStageEffInUse;
    FlatWaterOf(s).speed = 10;
    FlatWaterOf(s).unit = 6;
    Water2(w2);
    EXPECT_EQ(FlatWaterOf(s).phase, 10);
    EXPECT_EQ(FlatWaterOf(s).unit, 6);
    EXPECT_EQ(s.draw, rid::Water2_Draw);
    FlatWaterOf(s).phase = 9589;
    Water2(w2);
    EXPECT_EQ(FlatWaterOf(s).phase, 9599);
    Water2(w2);
    EXPECT_EQ(FlatWaterOf(s).phase, 0);
}

// ---- drawing --------------------------------------------------------------------

// One quad of the model: the four corners' screen points and depths.
struct ModelQuad {
    double sx[4], sy[4], sz[4];
    int u[4], v[4];
};

// Builds quads row by row, the order in which the packets are expected to be allocated. Height is
// the level of the whole grid and w the wobble added to it; q is the scroll already turned into
// texels.
std::vector<ModelQuad> Model(i32 ox, i32 oz, i32 height, i32 cols, i32 rows, i32 cell, i32 w, bool ripple, i32 q,
                             i32 texels) {
    std::vector<ModelQuad> out;
    for (i32 r = 0; r < rows; ++r) {
        // With ripple the far edge of a row takes the opposite wobble and becomes the next row's
        // near edge, so neighbouring rows share their heights. A wobble of 40 runs 40 to -40, then
        // -40 to 40.
        const i32 w2 = ripple ? -w : w;
        // Rows step down the texture and wrap at 192. For phase 4321, q is 86 and the three rows
        // start at 150, 214 - 192 = 22 and 278 - 192 = 86.
        const int vn = (q + texels + texels * r) % 192;
        for (i32 c = 0; c < cols; ++c) {
            ModelQuad m{};
            // Corner order is near left, near right, far left, far right: bit 0 of k picks the
            // column and k >= 2 the far edge, which the u and v lines below rely on.
            const double x[4] = {double(c * cell), double((c + 1) * cell), double(c * cell), double((c + 1) * cell)};
            const double y[4] = {double(w), double(w), double(w2), double(w2)};
            const double z[4] = {double(r * cell), double(r * cell), double((r + 1) * cell), double((r + 1) * cell)};
            for (int k = 0; k < 4; ++k) {
                // The first corner of the flat 2 by 3 grid gives vx = -600 - 100 = -700, vy = -300
                // + 200 = -100 and vz = 200 - 300 + 3000 = 2900, so it lands near (98, 111).
                const double vx = ox + x[k] - 100, vy = height + y[k] + 200, vz = oz + z[k] - 300 + kView;
                m.sx[k] = 160 + vx * kH / vz;
                m.sy[k] = 120 + vy * kH / vz;
                m.sz[k] = vz;
                m.u[k] = (k & 1) ? texels : 0;
                m.v[k] = (vn + (k >= 2 ? texels : 0)) & 0xFF;
            }
            out.push_back(m);
        }
        w = w2;
    }
    return out;
}

// Compares the packets with the model one to one. A fixed value of 0 means each quad is sorted by
// its own depth.
void ExpectQuads(const std::vector<ModelQuad>& model, u16 fixed) {
    // The packets in allocation order.
    std::vector<ottest::Linked> got = ottest::Contents(SceneOt_Addr(0), kSceneOtSlots);
    // Table order follows depth, so sorting by address restores the order in which the quads were
    // written.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    // A wrong count must stop here, since the loop indexes the model by packet number. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), model.size());
    for (size_t n = 0; n < got.size(); ++n) {
        SCOPED_TRACE(n);
        const PolyFT4& p = g_ref<PolyFT4>(got[n].at);
        const PacketXyz* xyz[4] = {&p.xyz0, &p.xyz1, &p.xyz2, &p.xyz3};
        const PacketUv* uv[4] = {&p.uv0, &p.uv1, &p.uv2, &p.uv3};
        double least = 1e9;
        for (int k = 0; k < 4; ++k) {
            // One pixel of slack covers the rounding between integer projection and the model's
            // doubles.
            EXPECT_NEAR(xyz[k]->x, model[n].sx[k], 1) << "corner " << k;
            EXPECT_NEAR(xyz[k]->y, model[n].sy[k], 1) << "corner " << k;
            EXPECT_EQ(uv[k]->u, model[n].u[k]) << "corner " << k;
            EXPECT_EQ(uv[k]->v, model[n].v[k]) << "corner " << k;
            least = std::min(least, model[n].sz[k]);
        }
        EXPECT_EQ(got[n].size, 9u);
        EXPECT_EQ(p.head.code, 0x2E);
        // The nearest corner decides the slot: a least depth of 2900 gives 2900 >> 4 = 181. Either
        // kind of slot is capped at 1023, the last one.
        const u32 slot = fixed != 0 ? std::min<u32>(fixed, 1023) : std::min<u32>(u32(least) >> 4, 1023);
        EXPECT_NEAR(double(got[n].slot), double(slot), 1);
    }
}

struct GridRow {
    const char* what;
    u8 flags;
    i8 wobble;
    i16 slot;
    u16 phase;
};

TEST_F(WaterTest, AGridOfTwoByThreeMatchesTheModel) {
    const GridRow rows[] = {
        {"flat, slots by depth", 0, 0, 0, 0},
        {"bobbing, scrolled", kWaterBob, 30, 0, 4321},
        {"rippled rows alternate", kWaterRipple, 40, 0, 9599},
        {"a fixed slot", 0, 0, 7, 100},
        {"a fixed slot past the table is capped", 0, 0, 2000, 100},
        {"a negative fixed slot is read unsigned and capped", 0, 0, -1, 100},
    };
    for (const GridRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs fresh buffers, or the quads of the row before would be counted again.
        FrameBuffers();
        StageEffRecord& r = R();
        r.water.x = -600;
        r.water.z = 200;
        r.water.level = -3;
        r.water.width = 2;
        r.water.depth = 3;
        r.water.unit = 2;
        r.water.wflags = row.flags;
        r.water.wobble = row.wobble;
        r.water.slot = row.slot;
        r.water.phase = static_cast<i16>(row.phase);
        r.water.blend = 1;
        r.water.palette = 13;
        Water_Draw(rec);
        // Level -3 stands for a height of -300 and unit 2 for cells of 1000, while the phase moves
        // the texture one texel per 50.
        ExpectQuads(Model(-600, 200, -300, 2, 3, 1000, row.wobble, (row.flags & kWaterRipple) != 0, row.phase / 50, 64),
                    static_cast<u16>(row.slot));
        for (const auto& l : Quads()) {
            const PolyFT4& p = g_ref<PolyFT4>(l.at);
            EXPECT_EQ(p.clut, 0x7E80 + 3);
            // Blend ends up five bits higher in the page word: 1 gives 32 here, and 2 gives 64 in
            // the Water2 test.
            EXPECT_EQ(p.tpage, 32 | 0x417);
            EXPECT_EQ(p.head.r, 128);
            EXPECT_EQ(p.head.b, 128);
        }
    }
}

TEST_F(WaterTest, Water2DrawsFlatWithItsOwnLook) {
    StageEffRecord& r = R();
    FlatWaterOf(r).x = 0;
    FlatWaterOf(r).z = 0;
    FlatWaterOf(r).width = 3;
    FlatWaterOf(r).depth = 2;
    FlatWaterOf(r).unit = 2;  // cell 500
    FlatWaterOf(r).height = -25;
    FlatWaterOf(r).phase = 2500;
    FlatWaterOf(r).blend = 2;
    Water2_Draw(rec);
    // Water2 has its own scales: height -25 becomes -250, unit 2 a cell of 500, and phase 2500 /
    // 50 = 50. Its tiles are 48 texels, so the rows start at 98 and 146.
    ExpectQuads(Model(0, 0, -250, 3, 2, 500, 0, false, 50, 48), 0);
    for (const auto& l : Quads()) {
        const PolyFT4& p = g_ref<PolyFT4>(l.at);
        EXPECT_EQ(p.clut, 0x7F00);
        EXPECT_EQ(p.tpage, 64 | 0x418);
        EXPECT_EQ(p.head.g, 64);
        EXPECT_EQ(p.head.b, 64);
    }
}

// An empty or negative size must not stop the scroll or take packet memory, whichever of the two
// dimensions it is in.
TEST_F(WaterTest, NoRowsOrColumnsDrawNothingButStep) {
    for (const i8 n : {i8{0}, i8{-1}}) {
        FrameBuffers();
        R().step = 0;
        R().water.width = 4;
        R().water.depth = n;
        R().water.speed = 1;
        Water(rec);
        Water(rec);
        Water_Draw(rec);
        R().water.width = n;
        R().water.depth = 4;
        Water_Draw(rec);
        EXPECT_TRUE(Quads().empty());
        EXPECT_EQ(g_u32(kPacketPointerWord), PacketArea_Addr(0));
        // Set-up puts the phase back to 9600 on each pass, and two steps of speed 1 leave 9598.
        EXPECT_EQ(R().water.phase, 9598);
    }
}

TEST_F(WaterTest, ANearlyFullPacketAreaEndsTheGrid) {
    R().water.width = 4;
    R().water.depth = 4;
    R().water.unit = 2;
    const GuestAddr end = PacketArea_Addr(0) + kPacketAreaSize;
    // Leaves room for two quads and 10 bytes, so the third of the 16 no longer fits and the grid
    // must end there without writing past the area.
    g_set_u32(kPacketPointerWord, end - 2 * sizeof(PolyFT4) - 10);
    Water_Draw(rec);
    EXPECT_EQ(Quads().size(), 2u);
    EXPECT_LE(g_u32(kPacketPointerWord), end);
}

TEST_F(WaterTest, WaterLevelFindsThePlacedGrid) {
    R().water.x = 1000;
    R().water.z = 2000;
    R().water.width = 3;
    R().water.depth = 2;
    R().water.level = -4;
    // The step has to run first, because it fills in the default unit that gives the grid its
    // extent: x from 1000 to 4000, z from 2000 to 4000.
    Water(rec);  // unit 2: 3000 x 2000
    const GuestAddr pt = 0xB00000;
    g_set_i16(pt, 3500);
    g_set_i16(pt + 2, 0);
    g_set_i16(pt + 4, 3500);
    EXPECT_EQ(Water_Level(pt), -400);
    // 4500 lies past the far x edge at 4000, so this grid's level must not be returned; what comes
    // back instead is left open.
    g_set_i16(pt, 4500);
    EXPECT_NE(Water_Level(pt), -400);
}

}  // namespace
