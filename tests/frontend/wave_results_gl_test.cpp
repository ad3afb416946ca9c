// The results screen's trophy on real GL: a lit synthetic cube drawn as the
// rank's model at (250, 120), brighter under rank 0's light colours than
// under rank 4's.
#include <gtest/gtest.h>

#include "frontend/wave_results.h"
#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"

using gltest::UnitPixel;

namespace {

// A cube of side 1200 at `model`, its lists right behind it; every face
// twice, once each way round, so one of them faces the camera.
void BuildCube(GuestAddr model) {
    const GuestAddr verts = model + 0x40, norms = model + 0x80, quads = model + 0xC0;
    for (u32 i = 0; i < 9; ++i) {
        const i16 sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1, sz = (i & 4) ? 1 : -1;
        g_set_i16(verts + 8 * i, static_cast<i16>(600 * sx));
        g_set_i16(verts + 8 * i + 2, static_cast<i16>(600 * sy));
        g_set_i16(verts + 8 * i + 4, static_cast<i16>(600 * sz));
        g_set_i16(norms + 8 * i, static_cast<i16>(2365 * sx));
        g_set_i16(norms + 8 * i + 2, static_cast<i16>(2365 * sy));
        g_set_i16(norms + 8 * i + 4, static_cast<i16>(2365 * sz));
    }
    const u16 faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 6, 2}, {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
    u32 n = 0;
    for (const auto& f : faces) {
        const u16 ways[2][4] = {{f[0], f[1], f[2], f[3]}, {f[1], f[0], f[3], f[2]}};
        for (const auto& w : ways) {
            const u16 q[8] = {w[0], w[1], w[2], w[3], 0x0000, 0x003F, 0x3F00, 0x3F3F};
            for (u32 k = 0; k < 8; ++k) g_set_u16(quads + 16 * n + 2 * k, q[k]);
            ++n;
        }
    }
    ModelHeader& h = ModelAt(model);
    h.vertices = verts;
    h.normals = norms;
    h.part_count = 1;
    ModelPartEntry& e = ModelPartAt(model, 0);
    e.vertex_triples = 3;
    e.quads = quads;
    e.quad_count = static_cast<u16>(n);
    e.tris = quads;
    e.tri_count = 0;
}

class ResultsGl : public GuestGlTest {
   protected:
    // One pass of the trophy alone, as the run step draws it, for `rank`
    // with the rank's light colours.
    u32 Draw(u8 rank) {
        ResultWork& w = ResultAt(kResultWork);
        g_fill(kResultWork, 0, sizeof(ResultWork));
        w.rank = rank;
        const i16 lights[3][3] = {{1000, -1000, -1000}, {-1000, -1000, -1000}, {0, -1000, 1000}};
        for (u32 i = 0; i < 3; ++i)
            for (u32 k = 0; k < 3; ++k) w.lights[i][k] = lights[i][k];
        if (rank == 0) {
            w.colours.m[0][0] = 30000, w.colours.m[0][1] = 10000;
            w.colours.m[1][0] = 20000, w.colours.m[1][1] = 6000;
            w.colours.m[2][0] = 30000;
        } else {
            w.colours.m[0][0] = 10000;
            w.colours.m[1][0] = 11000;
            w.colours.m[2][0] = 10000;
        }
        g_set_i16(kResultAngles, 100);
        g_set_i16(kResultAngles + 2, 0);
        const GuestAddr a = Crt_malloc(8);
        g_fill(a, 0, 8);
        g_set_i16(a, -4048);
        RotMatrix(a, VSN_GS_ADDR(camera_matrix));
        gltest::BeginFrame();
        SetBackColor(64, 64, 64);
        Result_Draw(kResultWork);
        Frame_End();
        return UnitPixel(250, 120);
    }
};

TEST_F(ResultsGl, RankZeroShinesBrighter) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    SetDepthScale(16384.0f);  // depth scale and shift as play leaves them
    Gs().depth_shift = 4;
    BuildCube(0x5E0000);
    BuildCube(0x5EBC58);
    // The trophies' pages all index 1 (8-bit pages 142 and 158, 4-bit page 5).
    // Entry 1 of the lit passes' palettes is white; the palette of page 142,
    // which rank 4 draws with a fixed grey instead of lit colours, is nearly
    // black, so what shows is the light.
    WriteVram(896, 0, 128, 256, 0x0101);  // an 8-bit page spans 128 columns for its 256 texels
    WriteVram(896, 256, 128, 256, 0x0101);
    WriteVram(320, 0, 64, 256, 0x1111);
    WriteClut(0, 510, 0x7FFF);
    WriteClut(240, 496, 0x7FFF);
    WriteClut(0, 511, 0x0421);
    const u32 bright = Draw(0), dim = Draw(4);
    const u32 corner = UnitPixel(20, 20);
    auto sum = [](u32 c) { return gltest::R(c) + gltest::G(c) + gltest::B(c); };
    EXPECT_GT(sum(bright), sum(corner) + 100) << std::hex << bright;
    EXPECT_GT(sum(dim), sum(corner) + 100) << std::hex << dim;
    EXPECT_GT(sum(bright), sum(dim) + 12) << std::hex << bright << " " << dim;
}

}  // namespace
