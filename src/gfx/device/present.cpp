// Frame presentation (present, display and draw descriptions) and the
// background plate.
#include "gfx/device/present.h"

#include <bit>
#include <cstring>

#include "gfx/device/fog.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/core/packets.h"
#include "gfx/device/walker.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"

namespace {

constexpr u32 kFlipWait = 1;
constexpr u32 kLockWait = 1;
constexpr u32 kDrawFlags = 1;
constexpr u32 kPictureRowBytes = 2 * kPlateWidth;

// The plate's sample sum stands for a picture only once one was uploaded:
// until then every picture counts as new, whatever its samples add up to.
bool g_plate_has_sum = false;

// Vertex i of the plate's strip.
TlVertex& PlateVertex(u32 i) noexcept { return g_ref<TlVertex>(kPlateStrip + sizeof(TlVertex) * i); }

// Releases a handle that was made.
void ReleaseIf(u32 handle) noexcept {
    if (handle != 0) Device_Release(handle);
}

// First call: the 320x240 surface, the texture and its handle, and the strip
// over the whole window. False (nothing kept) when the device refuses one.
bool SetUpPlate() noexcept {
    if (g_u32(kPlateSetUp) != 0) return true;
    const u32 tw = Tex_SizeFor(kPlateWidth, false);
    const u32 th = Tex_SizeFor(kPlateHeight, true);
    const DevSurfaceDesc plate = Dev_SurfaceDesc(kPlateWidth, kPlateHeight, kPixelFormatPicture, kDevCapsSystemMemory);
    const DevSurfaceDesc texture = Dev_SurfaceDesc(tw, th, kPixelFormatPicture, kDevCapsTexture);
    u32 surface = 0, tex_surface = 0, tex = 0;
    if (Device_CreateSurface(&plate, &surface) != 0 || surface == 0 ||
        Device_CreateSurface(&texture, &tex_surface) != 0 || tex_surface == 0 ||
        Device_GetAttachedSurface(tex_surface, kDevCapsTexture, &tex) != 0 || tex == 0) {
        ReleaseIf(tex);
        ReleaseIf(tex_surface);
        ReleaseIf(surface);
        return false;
    }
    g_set_u32(kPlateSurface, surface);
    g_set_u32(kPlateTexSurface, tex_surface);
    g_set_u32(kPlateTexture, tex);
    g_set_u32(kPlateTexWidth, tw);
    g_set_u32(kPlateTexHeight, th);

    const f32 right = static_cast<f32>(kPlateWidth) * g_f32(kScaleX);
    const f32 u = static_cast<f32>(kPlateWidth) / static_cast<f32>(tw);
    const f32 v = static_cast<f32>(kPlateHeight) / static_cast<f32>(th);
    PlateVertex(1).x = PlateVertex(3).x = right;
    PlateVertex(1).u = PlateVertex(3).u = u;
    PlateVertex(2).v = PlateVertex(3).v = v;
    g_set_u32(kPlateSetUp, 1);
    g_plate_has_sum = false;
    return true;
}

// The change test: 20 words 32 bytes apart in every 16th row, added as
// wrapping 32-bit integers.
u32 SampleSum(GuestAddr picture) noexcept {
    u32 sum = 0;
    for (u32 row = 0; row < kPlateHeight; row += 16)
        for (u32 k = 0; k < 20; ++k) sum += g_u32(picture + kPictureRowBytes * row + 32 * k);
    return sum;
}

// Converts the picture into the plate surface and copies that into the
// top-left of the texture; the texels past its right and bottom edges repeat
// its last column and row (the corner its last pixel), so the linear filter
// at those edges blends the picture with itself instead of with the empty
// rest of the texture. Nothing when the surface cannot be locked.
void UploadPlate(GuestAddr picture) noexcept {
    const u32 surface = g_u32(kPlateSurface);
    DevSurfaceDesc out{};
    if (Device_Lock(surface, nullptr, &out, kLockWait) != 0 || out.surface == nullptr) return;
    const GuestPixelFormat& f = g_ref<GuestPixelFormat>(kPixelFormatPicture);
    const u32 bpp = f.bytes == 4 ? 4 : 2;
    const u32 rows = out.height < kPlateHeight ? out.height : kPlateHeight;
    const u32 cols = out.width < kPlateWidth ? out.width : kPlateWidth;
    const u8* src = g_ptr(picture);
    for (u32 y = 0; y < rows; ++y) {
        u8* dst = static_cast<u8*>(out.surface) + static_cast<size_t>(out.pitch) * y;
        for (u32 x = 0; x < cols; ++x) {
            u16 p;
            std::memcpy(&p, src + kPictureRowBytes * y + 2 * x, 2);
            const u32 c = Plate_ConvertPixel(p, f) | f.a_mask;
            std::memcpy(dst + bpp * x, &c, bpp);
        }
    }
    Device_Unlock(surface, nullptr);
    const i32 w = static_cast<i32>(kPlateWidth), h = static_cast<i32>(kPlateHeight);
    const i32 tw = static_cast<i32>(g_u32(kPlateTexWidth)), th = static_cast<i32>(g_u32(kPlateTexHeight));
    const u32 tex = g_u32(kPlateTexSurface);
    const DevRect whole{0, 0, w, h};
    Device_Blt(tex, &whole, surface, &whole, kBltWait, nullptr);
    const DevRect last_column{w - 1, 0, w, h}, last_row{0, h - 1, w, h}, last_pixel{w - 1, h - 1, w, h};
    const DevRect right{w, 0, tw, h}, below{0, h, w, th}, corner{w, h, tw, th};
    if (tw > w) Device_Blt(tex, &right, surface, &last_column, kBltWait, nullptr);
    if (th > h) Device_Blt(tex, &below, surface, &last_row, kBltWait, nullptr);
    if (tw > w && th > h) Device_Blt(tex, &corner, surface, &last_pixel, kBltWait, nullptr);
}

// No blending, alpha test, depth or fog, flat: the states the plate draws
// with, written to the walker's caches where it shares them.
void PlateStates() noexcept {
    Device_SetRenderState(kRsAlphaBlendEnable, 0);
    Device_SetRenderState(kRsAlphaTestEnable, 0);
    if (g_u32(kCacheDepth) != kTpageNoDepth) {
        g_set_u32(kCacheDepth, kTpageNoDepth);
        Device_SetRenderState(kRsZWriteEnable, 0);
        Device_SetRenderState(kRsZFunc, 8);
        Device_SetRenderState(kRsZEnable, 0);
    }
    if (g_u32(kFogOnWord) != 0 && g_u32(kCacheFog) != 0) {
        g_set_u32(kCacheFog, 0);
        Device_SetRenderState(kRsFogEnable, 0);
    }
    if (g_u32(kCacheShade) != 1) {
        Device_SetRenderState(kRsShadeMode, 1);
        g_set_u32(kCacheShade, 1);
    }
}

}  // namespace

// The rectangle every clear takes and the plate's strip, as the program starts.
VSN_IMAGE_TABLES(gfx_present) {
    b.words(kClearRect, {0, 0, 640, 480});
    const u32 z = std::bit_cast<u32>(0.99f), rhw = std::bit_cast<u32>(10.0f);
    b.words(kPlateStrip, {0, 0, z, rhw, 0xFFFFFFFF, 0, 0, 0, 0, 0, z, rhw, 0xFFFFFFFF, 0, 0, 0,
                          0, 0, z, rhw, 0xFFFFFFFF, 0, 0, 0, 0, 0, z, rhw, 0xFFFFFFFF, 0, 0, 0});
}

// Each channel moved to bits 19-23, shifted right by the format's shift and
// masked with its mask.
u32 Plate_ConvertPixel(u32 p, const GuestPixelFormat& f) noexcept {
    const u32 r = (((p << 19) & 0xF80000) >> (f.r_shift & 31)) & f.r_mask;
    const u32 g = (((p << 14) & 0xF80000) >> (f.g_shift & 31)) & f.g_mask;
    const u32 b = (((p << 9) & 0xF80000) >> (f.b_shift & 31)) & f.b_mask;
    return r | g | b;
}

// The flip shows the finished picture; the clear then readies the target.
void Gfx_Present() noexcept {
    const u32 front = g_u32(kDevFrontSurfaceWord);
    if (Device_Flip(front, g_u32(kDevBackSurfaceWord), kFlipWait) == kDevSurfaceLost) Device_Restore(front);
    const bool clear_colour = g_u8(kDrawEnvCopy + offsetof(DrawEnv, clear)) != 0;
    Device_Clear(g_u32(kDevViewportWord), 1, kClearRect, clear_colour ? kClearTarget | kClearZBuffer : kClearZBuffer);
}

// The two screen buffers display at different y, so every frame presents.
void Gfx_SetDisplay(GuestAddr env) noexcept {
    if (g_i16(env + 2) != g_i16(kDisplayEnvCopy + 2)) Gfx_Present();
    std::memmove(g_ptr(kDisplayEnvCopy), g_ptr(env), sizeof(DisplayEnv));
}

// The clear colour goes to the device as the material's diffuse colour.
void Gfx_SetDrawEnv(GuestAddr env) noexcept {
    const DrawEnv& e = g_ref<DrawEnv>(env);
    const DrawEnv& cur = g_ref<DrawEnv>(kDrawEnvCopy);
    if (e.clear_r != cur.clear_r || e.clear_g != cur.clear_g || e.clear_b != cur.clear_b) {
        DevMaterial m{};
        m.size = sizeof m;
        m.diffuse_r = e.clear_r / 255.0f;
        m.diffuse_g = e.clear_g / 255.0f;
        m.diffuse_b = e.clear_b / 255.0f;
        Device_SetMaterial(g_u32(kDevMaterialWord), &m);
    }
    std::memmove(g_ptr(kDrawEnvCopy), g_ptr(env), sizeof(DrawEnv));
}

// Set up on the first call (again on the next call if that fails), upload on
// a new sample sum, then the strip cut by shift rows at the bottom.
void Bg_DrawPlate(GuestAddr picture, u32 shift) noexcept {
    if (!SetUpPlate()) return;
    if (picture >= kGuestLow && picture <= kGuestEnd && kGuestEnd - picture >= kPictureRowBytes * kPlateHeight) {
        const u32 sum = SampleSum(picture);
        if (!g_plate_has_sum || sum != g_u32(kPlateSampleSum)) {
            g_set_u32(kPlateSampleSum, sum);
            g_plate_has_sum = true;
            UploadPlate(picture);
        }
    }
    const f32 rows = static_cast<f32>(shift & 0xFF);
    PlateVertex(2).y = PlateVertex(3).y = (static_cast<f32>(kPlateHeight) - rows) * g_f32(kScaleY);
    PlateVertex(0).v = PlateVertex(1).v = rows / static_cast<f32>(g_u32(kPlateTexHeight));
    PlateStates();
    Device_BeginScene();
    Device_SetTexture(0, g_u32(kPlateTexture));
    Device_DrawPrimitive(kPrimTriangleStrip, kDevFvfTl, kPlateStrip, 4, kDrawFlags);
    Device_EndScene();
    Device_SetRenderState(kRsAlphaBlendEnable, 1);
    Device_SetRenderState(kRsAlphaTestEnable, 1);
}
