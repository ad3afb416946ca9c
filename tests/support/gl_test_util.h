// Small helpers shared by the back-end tests: vertices, quads, draw states
// and colour comparison.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "guest/types.h"
#include "platform/host_gfx.h"

namespace gltest {

// The arguments put colour ahead of depth, so the return line reorders them into the field order.
// A caller giving just x, y and diffuse gets depth 0.5, rhw 1 and a specular of zero colour with
// 0xFF in its top byte.
inline TlVertex V(f32 x, f32 y, u32 diffuse, f32 z = 0.5f, f32 rhw = 1.0f, u32 specular = 0xFF000000u, f32 u = 0.0f,
                  f32 v = 0.0f) {
    return TlVertex{x, y, z, rhw, diffuse, specular, u, v};
}

// A rectangle as a triangle strip of four vertices, uv 0..1 over it.
inline std::vector<TlVertex> Quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 diffuse, f32 z = 0.5f, u32 specular = 0xFF000000u,
                                  f32 rhw = 1.0f) {
    // Strip order is top left, top right, bottom left, bottom right: two triangles sharing a
    // diagonal. Swapping the last two would make them overlap.
    return {V(x0, y0, diffuse, z, rhw, specular, 0, 0), V(x1, y0, diffuse, z, rhw, specular, 1, 0),
            V(x0, y1, diffuse, z, rhw, specular, 0, 1), V(x1, y1, diffuse, z, rhw, specular, 1, 1)};
}

inline void Draw(const HostGfxOps* gl, u32 type, const std::vector<TlVertex>& v, const HostDrawState& s,
                 const HostTexture* t = nullptr) {
    gl->draw(type, v.data(), static_cast<u32>(v.size()), &s, t);
}

inline void DrawQuad(const HostGfxOps* gl, const std::vector<TlVertex>& q, const HostDrawState& s,
                     const HostTexture* t = nullptr) {
    Draw(gl, kPrimTriangleStrip, q, s, t);
}

inline u8 R(u32 c) { return static_cast<u8>(c >> 16); }
inline u8 G(u32 c) { return static_cast<u8>(c >> 8); }
inline u8 B(u32 c) { return static_cast<u8>(c); }

inline u32 Rgb(double r, double g, double b) {
    // Clamps before packing, else a value of 300 would spill into the next channel; 127.5 rounds
    // to 128.
    auto q = [](double v) { return static_cast<u32>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return q(r) << 16 | q(g) << 8 | q(b);
}

// Each channel within tol of the expected one.
inline ::testing::AssertionResult RgbNear(u32 got, u32 want, int tol) {
    // Compares the three colour bytes, so a differing top byte still passes, as does a difference
    // of exactly tol.
    for (int sh : {16, 8, 0}) {
        const int d = static_cast<int>((got >> sh) & 0xFF) - static_cast<int>((want >> sh) & 0xFF);
        if (d > tol || d < -tol)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace gltest
