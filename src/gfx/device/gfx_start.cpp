// Graphics start-up: builds the device on the host table, clears the caches
// the layer keeps in guest memory, writes the pixel formats, limits, scales
// and screen rectangles, makes the layer's first handles, sets the device
// defaults and applies the stored fog before a first clear.
#include <cstddef>
#include <initializer_list>

#include "gfx/device/clear_screen.h"
#include "gfx/device/device.h"
#include "gfx/device/device_internal.h"
#include "gfx/device/fog.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/texture_cache.h"
#include "gfx/device/walker.h"
#include "guest/memory.h"

namespace {

// The screen-copy state cleared at start: the capture words up to the
// screen-copy texture word.
constexpr u32 kScreenCopyStateBytes = kScreenCopyTextureWord + 4 - kCaptureExistsWord;

constexpr u32 kTexelEntries = 256;
constexpr u32 kStagingSize = 256;

// The one pixel format the program installs: 16 bits, A1R5G5B5.
GuestPixelFormat PixelFormat() noexcept {
    GuestPixelFormat f{};
    f.bits = 16;
    f.bytes = 2;
    f.r_shift = 9;
    f.g_shift = 14;
    f.b_shift = 19;
    f.r_mask = 0x7C00;
    f.g_mask = 0x3E0;
    f.b_mask = 0x1F;
    f.a_mask = 0x8000;
    f.dd = DevPixelFormat{32, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
    return f;
}

// Step 2: the texture, palette, glyph, composed-image and screen-copy records.
void ClearCaches() noexcept {
    g_fill(kTexCache, 0, TexCache_Entry(kTexPages, 0) - kTexCache);
    g_fill(kClutCache, 0, kClutCacheLines * sizeof(ClutCacheEntry));
    Tex_ForgetBind();
    g_fill(kGlyphRecords, 0, kGlyphRecordCount * sizeof(GlyphRecord));
    for (u32 i = 0; i < kGlyphRecordCount; ++i) g_set_u16(kGlyphRecords + sizeof(GlyphRecord) * i, kGlyphNone);
    g_fill(kComposedImageAddr, 0, sizeof(ComposedImage));
    g_fill(kCaptureExistsWord, 0, kScreenCopyStateBytes);
}

// Steps 3 to 7: the guest words the rest of the layer reads.
void WriteGuestWords(u32 width, u32 height) noexcept {
    const GuestPixelFormat f = PixelFormat();
    for (GuestAddr a : {kPixelFormatTexture, kPixelFormatSecond, kPixelFormatPicture}) g_ref<GuestPixelFormat>(a) = f;

    g_fill(kRendererModeWord - 4, 0, 8);
    for (u32 i = 0; i < kWalkerStateCacheWords; ++i) g_set_u32(kCacheFog + 4 * i, 0xFFFFFFFF);

    for (u32 i = 0; i < kTexelEntries; ++i) g_set_f32(kTexelTable + 4 * i, static_cast<f32>(i / 256.0 + 0.002));

    g_set_u8(kTexSizeFlags, 2);
    g_set_u32(kTexMinWidth, 8);
    g_set_u32(kTexMinHeight, 8);
    g_set_u32(kTexMaxWidth, 1024);
    g_set_u32(kTexMaxHeight, 1024);
    g_set_u32(kFogModeWord, 2);
    g_set_u8(kRendererByte, 1);

    const DevRect screen{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    for (GuestAddr a : {kClearRect, kScreenRect}) g_write(a, &screen, sizeof screen);
    g_set_f32(kScaleY, static_cast<f32>(height) / 240.0f);
    g_set_f32(kScaleX, static_cast<f32>(width) / 320.0f);
}

// A handle made by start-up itself, in a fresh table.
u32 MakeHandle(DevKind kind, u32 width = 0, u32 height = 0, u8 frame = 0) noexcept {
    const u32 h = Dev_TakeHandle(kind);
    if (h != 0 && kind == kDevSurface) {
        DevHandle& s = g_dev.handles[h];
        s.width = width;
        s.height = height;
        s.bytes_per_pixel = 2;
        s.frame = frame;
    }
    return h;
}

// Step 8: handles 1 to 8 and the guest words that keep them.
void MakeHandles(u32 width, u32 height) noexcept {
    g_set_u32(kDevPlaceholder1Word, MakeHandle(kDevPlaceholder1));
    g_set_u32(kDevPlaceholder2Word, MakeHandle(kDevPlaceholder2));
    g_set_u32(kDevPlaceholder3Word, MakeHandle(kDevPlaceholder3));
    g_set_u32(kDevFrontSurfaceWord, MakeHandle(kDevSurface, width, height, 1));
    g_set_u32(kDevBackSurfaceWord, MakeHandle(kDevSurface, width, height, 1));
    g_set_u32(kDevStagingSurfaceWord, MakeHandle(kDevSurface, kStagingSize, kStagingSize));
    g_set_u32(kDevViewportWord, MakeHandle(kDevViewport));
    g_set_u32(kDevMaterialWord, MakeHandle(kDevMaterial));
}

// Step 9: modulated, clamped, linearly filtered texturing on stage 0, stage 1
// off; depth, alpha test and blending on, fog off.
void SetDefaults() noexcept {
    static constexpr u32 kStage0[][2] = {
        {kTssColorOp, 4},   {kTssColorArg1, 2}, {kTssColorArg2, 0}, {kTssAlphaOp, 4},   {kTssAlphaArg1, 2},
        {kTssAlphaArg2, 0}, {kTssAddress, 3},   {kTssMagFilter, 2}, {kTssMinFilter, 2},
    };
    for (const auto& s : kStage0) Device_SetTextureStageState(0, s[0], s[1]);
    Device_SetTextureStageState(1, kTssColorOp, 1);
    Device_SetTextureStageState(1, kTssAlphaOp, 1);

    static constexpr u32 kRender[][2] = {
        {kRsTexturePerspective, 1}, {kRsZEnable, 1},   {kRsZWriteEnable, 1},   {kRsAlphaTestEnable, 1},
        {kRsAlphaBlendEnable, 1},   {kRsFogEnable, 0}, {kRsSpecularEnable, 0}, {kRsFogTableMode, 0},
        {kRsCullMode, 1},           {kRsZFunc, 4},     {kRsAlphaRef, 8},       {kRsAlphaFunc, 5},
    };
    for (const auto& s : kRender) Device_SetRenderState(s[0], s[1]);
}

}  // namespace

// Steps 1 to 12, in order, on a fresh device.
void Gfx_Start(const HostGfxOps* host, u32 width, u32 height) noexcept {
    Dev_Reset();
    g_dev.host = host;
    Dev_SetTable(Dev_DeviceOps());

    ClearCaches();
    WriteGuestWords(width, height);
    MakeHandles(width, height);
    SetDefaults();

    for (u32 i = 0; i < 4; ++i)
        g_set_u32(kWalkerVertices + sizeof(TlVertex) * i + offsetof(TlVertex, diffuse), 0xFFFFFFFF);

    if (host != nullptr && host->frame_hook != nullptr) host->frame_hook();

    Fog_SetColor(g_u32(kFogColourWord), g_f32(kFogStart), g_f32(kFogEnd));
    Fog_Enable(g_u32(kFogOnWord));
    Gfx_ClearScreen(1);
}
