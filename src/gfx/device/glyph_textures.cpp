// Glyph textures: the 256 records of glyph images turned into 32 x 32 device
// textures, the glyph image block they are read from, and the advance widths
// taken from its images.
#include "gfx/device/glyph_textures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/device/texture_cache.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace {

constexpr u32 kGlyphLineBytes = kGlyphSize / 2;  // 14

// The block the glyph words name and its length. It counts only while the
// guest word still holds that block, so a stale length never outlives it.
struct ImageBlock {
    GuestAddr block = 0;
    u32 size = 0;
};
ImageBlock g_block;

GlyphRecord& Record(u32 r) noexcept { return g_ref<GlyphRecord>(kGlyphRecords + sizeof(GlyphRecord) * r); }

// The advance of glyph g: its rightmost non-zero pixel column / 2 + 1,
// clamped to 2.5 .. 12.0; a glyph without a pixel keeps the default.
f32 WidthOf(GuestAddr glyph) noexcept {
    i32 right = -1;
    for (u32 line = 0; line < kGlyphSize; ++line)
        for (u32 b = 0; b < kGlyphLineBytes; ++b) {
            const u8 v = g_u8(glyph + kGlyphLineBytes * line + b);
            if (v & 0x0F) right = std::max<i32>(right, static_cast<i32>(2 * b + 1));
            else if (v & 0xF0) right = std::max<i32>(right, static_cast<i32>(2 * b));
        }
    if (right < 0) return kGlyphWidthDefault;
    return std::clamp(static_cast<f32>(right) / 2.0f + 1.0f, kGlyphWidthMin, kGlyphWidthMax);
}

}  // namespace

VSN_IMAGE_TABLES(gfx_glyph_textures) {
    std::array<u32, kGlyphWidthCount> widths;
    widths.fill(std::bit_cast<u32>(kGlyphWidthDefault));
    b.words(kGlyphWidths, widths);
}

bool Glyph_InBlock(u32 glyph) noexcept {
    const GuestAddr block = g_u32(kImageBlockWord);
    if (block == 0 || block != g_block.block) return false;
    return (u64{glyph} + 1) * kGlyphBytes <= g_block.size;
}

// Frees the old block (unless it is handed in again), keeps the new one and
// derives the width of every glyph code it holds; the others keep 8.0.
void Gfx_SetImageBlock(GuestAddr block, u32 size) noexcept {
    const GuestAddr old = g_u32(kImageBlockWord);
    if (old != 0 && old != block) Crt_free(old);
    g_set_u32(kImageBlockWord, block);
    const bool inside = block >= kGuestLow && u64{block} + size <= kGuestEnd;
    g_block = ImageBlock{block, inside ? size : 0};
    for (u32 g = 0; g < kGlyphWidthCount; ++g)
        g_set_f32(kGlyphWidths + 4 * g, Glyph_InBlock(g) ? WidthOf(block + kGlyphBytes * g) : kGlyphWidthDefault);
}

// A record holding glyph g in CLUT c at the line's current version is the
// answer; else the first record not used in this frame is built.
u32 Glyph_Bind(u32 glyph, u32 clut) noexcept {
    const u32 version = Palette_Version(clut >> 6);
    u32 answer = kGlyphNoRecord, candidate = kGlyphNoRecord;
    for (u32 r = 0; r < kGlyphRecordCount; ++r) {
        const GlyphRecord& rec = Record(r);
        if (rec.glyph != kGlyphNone && rec.glyph == glyph && rec.clut == clut && rec.version == version) {
            answer = r;
            break;
        }
        if (candidate == kGlyphNoRecord && rec.used == 0) candidate = r;
    }
    if (answer == kGlyphNoRecord) {
        if (candidate == kGlyphNoRecord) {
            Device_SetTexture(0, 0);
            return kGlyphNoRecord;
        }
        Device_EndScene();
        Glyph_Build(candidate, glyph, clut);
        Device_BeginScene();
        answer = candidate;
    }
    GlyphRecord& rec = Record(answer);
    Device_SetTexture(0, rec.texture);
    rec.used = 1;
    return answer;
}

// Draws the 28 x 28 glyph through its palette into the staging surface and
// copies it into the record's surface. A glyph outside the block is not read:
// it becomes fully transparent.
void Glyph_Build(u32 record, u32 glyph, u32 clut) noexcept {
    if (record >= kGlyphRecordCount) return;
    const GuestAddr pal_addr = Palette_Get(clut);
    if (pal_addr == 0) return;
    GlyphRecord& rec = Record(record);
    if (rec.surface == 0) {
        u32 s = 0, t = 0;
        if (!Tex_CreateSurface(kGlyphTexSize, kGlyphTexSize, kPixelFormatTexture, s, t)) return;
        rec.surface = s;
        rec.texture = t;
    }
    const u32 staging = g_u32(kDevStagingSurfaceWord);
    DevSurfaceDesc d{};
    if (Device_Lock(staging, nullptr, &d, 1) != 0 || d.surface == nullptr) return;
    if (d.width < kGlyphSize || d.height < kGlyphSize) {
        Device_Unlock(staging, nullptr);
        return;
    }
    u8* pixels = static_cast<u8*>(d.surface);
    const u16* pal = reinterpret_cast<const u16*>(g_ptr(pal_addr));
    const bool inside = Glyph_InBlock(glyph);
    const GuestAddr src = inside ? g_u32(kImageBlockWord) + kGlyphBytes * glyph : 0;
    for (u32 line = 0; line < kGlyphSize; ++line) {
        u16* row = reinterpret_cast<u16*>(pixels + static_cast<u32>(d.pitch) * line);
        for (u32 b = 0; b < kGlyphLineBytes; ++b) {
            const u8 v = inside ? g_u8(src + kGlyphLineBytes * line + b) : 0;
            row[2 * b] = inside ? pal[v >> 4] : 0;
            row[2 * b + 1] = inside ? pal[v & 15] : 0;
        }
    }
    Device_Unlock(staging, nullptr);
    const DevRect cell{0, 0, i32{kGlyphSize}, i32{kGlyphSize}};
    Device_Blt(rec.surface, &cell, staging, &cell, kBltWait, nullptr);
    rec.glyph = static_cast<u16>(glyph);
    rec.clut = static_cast<u16>(clut);
    rec.version = Palette_Version(clut >> 6);
}

void Glyph_ClearUsed() noexcept {
    for (u32 r = 0; r < kGlyphRecordCount; ++r) Record(r).used = 0;
    g_ref<ComposedImage>(kComposedImageAddr).used = 0;
}
