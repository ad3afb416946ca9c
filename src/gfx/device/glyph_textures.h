// Textures that do not come from a video-memory texture page: text glyphs
// from the glyph image block, the one composed image assembled from video
// memory tiles, and the copy of the previous frame's picture. The walker
// binds them for GlyphQuad, ImageSprite and ScreenCopy packets.
//
// The glyph image block (its address in the word at 0x865EE4) holds glyph n
// as 392 bytes at block + 392 n: 28 lines of 14 bytes, two pixels a byte, the
// high nibble the left pixel, each nibble an index into a 16-colour CLUT. A
// glyph that lies outside the block, or any glyph before a block is given, is
// never read: its texture is fully transparent.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

// One of the 256 glyph textures.
struct GlyphRecord {
    u16 glyph;     // +0: glyph number, kGlyphNone when the record holds none
    u16 clut;      // +2: CLUT word
    u32 version;   // +4: version of the CLUT's palette line when built
    u32 surface;   // +8: device surface, 32 x 32
    u32 texture;   // +12: its texture handle
    u16 used;      // +16: used in this frame (the walker clears it after every walk)
    u8 unused[2];  // +18
};
static_assert(sizeof(GlyphRecord) == 20);
static_assert(offsetof(GlyphRecord, surface) == 8);
static_assert(offsetof(GlyphRecord, used) == 16);

// The composed image: tiles of video memory drawn into one texture.
struct ComposedImage {
    u16 width;       // +0: W = box right - left
    u16 height;      // +2: H = box bottom - top
    u16 tex_width;   // +4: TW
    u16 tex_height;  // +6: TH
    i16 left;        // +8: box, in image units around the image's origin
    i16 right;       // +10
    i16 top;         // +12
    i16 bottom;      // +14
    u16 clut;        // +16
    u16 tile_count;  // +18
    u16 used;        // +20: used in this frame (the walker clears it after every walk)
    u16 uses;        // +22: use counter
    u32 checksum;    // +24: 32-bit sum of the two words of every tile record
    u32 version;     // +28: version of the CLUT's palette line when built
    u32 surface;     // +32: device surface, TW x TH
    u32 texture;     // +36: its texture handle
};
static_assert(sizeof(ComposedImage) == 40);
static_assert(offsetof(ComposedImage, left) == 8);
static_assert(offsetof(ComposedImage, clut) == 16);
static_assert(offsetof(ComposedImage, checksum) == 24);
static_assert(offsetof(ComposedImage, texture) == 36);

#pragma pack(pop)

inline constexpr GuestAddr kGlyphRecords = 0x8644C0;
inline constexpr u32 kGlyphRecordCount = 256;
inline constexpr u32 kGlyphNoRecord = kGlyphRecordCount;  // Glyph_Bind without a texture
inline constexpr u16 kGlyphNone = 0xFFFF;
inline constexpr u32 kGlyphBytes = 392;   // one glyph image in the block
inline constexpr u32 kGlyphSize = 28;     // pixels a side
inline constexpr u32 kGlyphTexSize = 32;  // its texture, pixels a side

inline constexpr GuestAddr kImageBlockWord = 0x865EE4;  // address of the glyph image block

// Glyph advance widths: 128 f32 by glyph code, 8.0 until a block is given.
inline constexpr GuestAddr kGlyphWidths = 0x723D4C;
inline constexpr u32 kGlyphWidthCount = 128;
inline constexpr f32 kGlyphWidthDefault = 8.0f;
inline constexpr f32 kGlyphWidthMin = 2.5f;
inline constexpr f32 kGlyphWidthMax = 12.0f;

inline constexpr GuestAddr kComposedImageAddr = 0x865D98;
inline constexpr u32 kImageNoRecord = 1;  // Image_Bind without a texture

// Screen-copy state.
inline constexpr GuestAddr kCaptureExistsWord = 0x865D48;    // u16: a capture of the previous frame exists
inline constexpr GuestAddr kScreenCopyMetWord = 0x865D4A;    // u16: a ScreenCopy packet was met in this walk
inline constexpr GuestAddr kCaptureWidthWord = 0x865D4C;     // u16: 320
inline constexpr GuestAddr kCaptureHeightWord = 0x865D4E;    // u16: 240
inline constexpr GuestAddr kScreenCopyTexWidth = 0x865D50;   // u16: TW
inline constexpr GuestAddr kScreenCopyTexHeight = 0x865D52;  // u16: TH
inline constexpr GuestAddr kCaptureScale = 0x865D54;         // f32: k
inline constexpr GuestAddr kCaptureSurfaceWord = 0x865D58;   // 320 x 240 capture surface
inline constexpr GuestAddr kScreenCopySurfaceWord = 0x865D5C;
inline constexpr GuestAddr kScreenCopyTextureWord = 0x865D60;

// ---- glyphs --------------------------------------------------------------------------

// Makes the texture of glyph g in CLUT c current (SetTexture stage 0), building
// it into a record not used in this frame when no record holds it with the
// palette line's current version. Returns the record number, or kGlyphNoRecord
// when every record is used in this frame (the glyph is drawn untextured).
u32 Glyph_Bind(u32 glyph, u32 clut) noexcept;
// Builds glyph g in CLUT c into record r (0..255).
void Glyph_Build(u32 record, u32 glyph, u32 clut) noexcept;

// Frees the previous glyph image block (Crt_free) and keeps the new one of
// size bytes; the advance width of every glyph code 0..127 it holds is taken
// from its image. The data-file loader gives it the PC-buffer chunk.
void Gfx_SetImageBlock(GuestAddr block, u32 size) noexcept;
// True when glyph g lies wholly inside the glyph image block.
bool Glyph_InBlock(u32 glyph) noexcept;

// Clears the used-in-this-frame word of the 256 glyph records and of the
// composed image (the walker, after every walk).
void Glyph_ClearUsed() noexcept;

// ---- composed image and screen copy ------------------------------------------------------

// Makes the composed image of count tiles from first tile, in CLUT c, current,
// building or redrawing it when needed; the walker then reads its box and
// sizes from the record. Returns 0 (the record), or kImageNoRecord when a
// second, different image comes in one frame (drawn untextured).
u32 Image_Bind(u32 first, u32 count, u32 clut) noexcept;
// Builds the composed image into the record (record 0 is the only one).
void Image_Build(u32 record, u32 first, u32 count, u32 clut) noexcept;
// Copies the finished picture into the screen-copy texture (made on the first
// call), for the ScreenCopy packets of the next frame.
void Screen_Capture() noexcept;

// A texture size for a wanted size: from the minimum, doubled until it
// reaches the wanted size when power-of-two sizes are required, then at most
// the maximum (the limits Gfx_Start writes).
u32 Tex_SizeFor(u32 want, bool height) noexcept;
