// Batched draws: consecutive draws of one primitive type, state and texture
// go to the GL as one draw, and the picture is the one the draws give one by
// one, pixel for pixel.
#include <gtest/gtest.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/gl_backend.h"
#include "platform/host_gfx.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"

using namespace gltest;

namespace {

class GlBatch : public HeadlessGlTest {
   protected:
    void TearDown() override { GlBackend_SetBatching(true); }
};

u32 g_seed = 7;
u32 Next() {
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}
f32 Coord(u32 range) { return static_cast<f32>(Next() % range) + static_cast<f32>(Next() % 8) / 8.0f; }

// Two small textures, a 16-bit and a 32-bit one.
struct Textures {
    std::vector<u16> texels16 = std::vector<u16>(16 * 16);
    std::vector<u8> texels32 = std::vector<u8>(8 * 8 * 4);
    HostTexture t16{}, t32{};
    Textures() {
        for (size_t i = 0; i < texels16.size(); ++i) texels16[i] = static_cast<u16>(0x8000 | (i * 977u & 0x7FFF));
        for (size_t i = 0; i < texels32.size(); ++i) texels32[i] = static_cast<u8>(i * 37u);
        t16 = HostTexture{0x101, 1, 16, 16, 2, 32, texels16.data()};
        t32 = HostTexture{0x202, 1, 8, 8, 4, 32, texels32.data()};
    }
};

// A few draw states, so that runs of like draws form and break.
HostDrawState State(u32 k) {
    HostDrawState s{};
    switch (k % 5) {
        case 0: break;
        case 1:
            s.blend = 1;
            s.src_blend = 5;
            s.dst_blend = 6;
            break;
        case 2:
            s.depth_test = 1;
            s.depth_write = 1;
            s.depth_func = 4;
            s.flat = 1;
            break;
        case 3:
            s.fog = 1;
            s.fog_color = 0x203040;
            break;
        default:
            s.alpha_test = 1;
            s.alpha_func = 5;
            s.alpha_ref = 0x40;
            s.modulate2x = 1;
            s.linear_filter = 1;
            break;
    }
    return s;
}

// A busy frame: 1500 draws of every primitive type in runs of one to eight
// like draws, with varied colours, depths, fog values and textures, and one
// texture changing its pixels (its version) in the middle.
u32 DrawBusyFrame(const HostGfxOps* gl, Textures& tex) {
    g_seed = 7;
    tex.t16.version = 1;
    tex.texels16[5] = 0x8000;
    gl->clear(1, 1, 0x102030);
    u32 draws = 0;
    while (draws < 1500) {
        const u32 type = 1 + Next() % 6;
        const HostDrawState s = State(Next());
        const u32 pick = Next() % 3;
        const HostTexture* t = pick == 0 ? nullptr : pick == 1 ? &tex.t16 : &tex.t32;
        const u32 run = 1 + Next() % 8;
        for (u32 r = 0; r < run; ++r, ++draws) {
            if (draws == 700) {
                tex.texels16[5] = 0xFFFF;
                tex.t16.version = 2;
            }
            const u32 n = type == 1   ? 1 + Next() % 4
                          : type == 2 ? 2 * (1 + Next() % 3)
                          : type == 4 ? 3 * (1 + Next() % 2)
                                      : 3 + Next() % 4;
            const f32 x = Coord(600), y = Coord(440);
            std::vector<TlVertex> v;
            for (u32 i = 0; i < n; ++i) {
                const u32 colour = 0x80000000u | (Next() & 0xFFFFFF) | ((Next() & 0x7F) << 24);
                v.push_back(V(x + Coord(60), y + Coord(60), colour, 0.05f + Coord(90) / 100.0f, 0.5f + Coord(2),
                              (Next() & 0xFF) << 24, Coord(2), Coord(2)));
            }
            Draw(gl, type, v, s, t);
        }
    }
    return draws;
}

std::vector<u16> ReadPicture(const HostGfxOps* gl) {
    std::vector<u16> px(640 * 480);
    gl->read_back(px.data(), 640, 480, 640 * 2);
    return px;
}

TEST_F(GlBatch, ABusyFrameIsTheSameBatchedAndDrawnOneByOne) {
    Textures tex;
    HostStats* stats = Gl_Stats();

    GlBackend_SetBatching(false);
    stats->gl_draws = 0;
    const u32 draws = DrawBusyFrame(gl, tex);
    const std::vector<u16> alone = ReadPicture(gl);
    EXPECT_EQ(stats->gl_draws, draws);

    GlBackend_SetBatching(true);
    stats->gl_draws = 0;
    DrawBusyFrame(gl, tex);
    const std::vector<u16> batched = ReadPicture(gl);
    EXPECT_LT(stats->gl_draws, draws * 3 / 4) << "runs of like draws go as one";

    size_t differ = 0, first = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        if (alone[i] != batched[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at x " << first % 640 << " y " << first / 640;
    size_t lit = 0;
    for (u16 p : alone) lit += (p & 0x7FFF) != 0;
    EXPECT_GT(lit, alone.size() / 4) << "the frame covers the picture";
}

// What a held batch must not miss: a clear, a scissor change and a texture's
// deletion each come after the draws before them.
TEST_F(GlBatch, HeldDrawsComeBeforeTheNextOperation) {
    const HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 320, 480, 0xFFFF0000), s);
    DrawQuad(gl, Quad(320, 0, 640, 480, 0xFF00FF00), s);
    gl->clear(1, 0, 0x0000FF);  // over both quads
    EXPECT_EQ(HeadlessGl_Pixel(100, 100), 0x0000FFu);
    EXPECT_EQ(HeadlessGl_Pixel(500, 100), 0x0000FFu);

    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFFFF0000), s);
    gl->scissor(0, 0, 320, 480);  // the held quad covers the whole picture still
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF00FF00), s);
    gl->scissor(0, 0, 0, 0);
    EXPECT_EQ(HeadlessGl_Pixel(100, 100), 0x00FF00u);
    EXPECT_EQ(HeadlessGl_Pixel(500, 100), 0xFF0000u);
}

// On a software GL the heap keeps what is freed: llvmpipe allocates and frees
// thousands of 64 KB blocks a frame, and pages handed back to the kernel
// would be faulted in again, zeroed, by the next scene.
TEST_F(GlBatch, OnASoftwareGlFreedBlocksStayInTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's heap";
#elif defined(__GLIBC__)
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr || std::strstr(renderer, "llvmpipe") == nullptr) GTEST_SKIP() << "not llvmpipe";
    constexpr size_t kBlock = 64 * 1024;
    std::vector<void*> blocks(512);  // 32 MB, more than the heap holds free
    for (void*& b : blocks) {
        b = std::malloc(kBlock);
        ASSERT_NE(b, nullptr);
        std::memset(b, 1, kBlock);
    }
    const size_t peak = mallinfo2().arena;
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) std::free(*b);
    EXPECT_EQ(mallinfo2().arena, peak) << "the heap shrank";
#else
    GTEST_SKIP() << "glibc's heap only";
#endif
}

}  // namespace
