// The two forms of the normal-colour step give the same colours, over the
// whole range of matrices, normals, back colours and colour bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gfx/core/geometry_lighting.h"

namespace {

#if VSN_GEOM_SSE2
// A 16-bit value, often one of the extremes.
i16 Any16(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return -32768;
        case 1: return 32767;
        case 2: return static_cast<i16>(static_cast<i32>(rng() % 8193) - 4096);
        default: return static_cast<i16>(rng());
    }
}

TEST(NormalColorForms, Sse2AgreesWithTheIntegerForm) {
    std::mt19937 rng(77);
    u8 light[18], colour[18], bk[6];
    for (int i = 0; i < 300000; ++i) {
        for (int k = 0; k < 9; ++k) {
            const i16 a = Any16(rng), b = Any16(rng);
            std::memcpy(light + 2 * k, &a, 2);
            std::memcpy(colour + 2 * k, &b, 2);
        }
        for (int k = 0; k < 3; ++k) {
            const i16 v = (i % 2) ? Any16(rng) : static_cast<i16>(16 * static_cast<i32>(rng() % 256));
            std::memcpy(bk + 2 * k, &v, 2);
        }
        const i32 nx = Any16(rng), ny = Any16(rng), nz = Any16(rng);
        const u32 c = rng() & 0xFFFFFF;
        ASSERT_EQ(geom::NormalColorSse2(light, colour, bk, nx, ny, nz, c),
                  geom::NormalColorScalar(light, colour, bk, nx, ny, nz, c))
            << i;
    }
}
#endif

}  // namespace
