// Primitive packets: the records game routines write into the frame's packet
// area and link into ordering tables, and the small routines that fill them.
//
// Every packet starts with a link word (bits 0-23 the next node, bits 24-31
// zero for a pure link and non-zero for a primitive) and keeps its code in
// byte 7. For drawing codes bytes 4-6 are the first colour; code bit 0 means
// raw texture (not modulated), bit 1 semi-transparent, bit 2 textured. The
// walker dispatches on code AND 0xFC. Positions are three f32 (x, y in the
// 320x240 drawing space, z the packet depth); texel coordinates are bytes
// inside a 256x256 texture page.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/screen_buffer.h"

// ---- link word ---------------------------------------------------------------

inline constexpr u32 kLinkEnd = 0xFFFFFFFFu;       // a node holding this ends the list
inline constexpr u32 kLinkAddrMask = 0x00FFFFFFu;  // links are 24-bit
inline constexpr u32 kLinkLimit = 0x01000000u;     // nothing is linked at or above this
inline constexpr u32 kLinkPrim = 0x80000000u;      // top byte the link routines set for a primitive

// The guest address a link word points at.
constexpr GuestAddr Link_Next(u32 link) noexcept { return link & kLinkAddrMask; }
// True when the node is a primitive to draw rather than a pure link.
constexpr bool Link_IsPrim(u32 link) noexcept { return (link >> 24) != 0; }

// ---- codes -------------------------------------------------------------------

inline constexpr u8 kCodeRaw = 0x01;       // texture colour not modulated
inline constexpr u8 kCodeSemi = 0x02;      // semi-transparent
inline constexpr u8 kCodeTextured = 0x04;  // textured
inline constexpr u8 kCodeKindMask = 0xFC;  // what the walker dispatches on

enum PacketCode : u8 {
    kCodePolyF3 = 0x20,
    kCodePolyFT3 = 0x24,
    kCodePolyF4 = 0x28,
    kCodePolyFT4 = 0x2C,
    kCodePolyG3 = 0x30,
    kCodePolyGT3 = 0x34,
    kCodePolyG4 = 0x38,
    kCodePolyGT4 = 0x3C,
    kCodeLineF2 = 0x40,
    kCodeLineF3 = 0x48,
    kCodeLineF4 = 0x4C,
    kCodeLineG2 = 0x50,
    kCodeLineG3 = 0x58,
    kCodeLineG4 = 0x5C,
    kCodeTile = 0x60,
    kCodeSprite = 0x64,
    kCodeTile1 = 0x68,
    kCodeGlyphQuad = 0x6C,
    kCodeSprite8 = 0x74,
    kCodeSprite16 = 0x7C,
    kCodeSpriteHalf = 0x80,
    kCodeImageSprite = 0x84,
    kCodeMaskRun = 0x88,
    kCodeScreenCopy = 0x8C,
    // Mode packets.
    kCodeDrawModeE0 = 0xE0,
    kCodeDrawArea = 0xE4,
    kCodeDrawMode = 0xE8,
    kCodeMoveImage = 0xEC,
    kCodeTexWindow = 0xF0,
    kCodeMoveClut = 0xFC,
};

// ---- texture-page and CLUT words ----------------------------------------------

// Texture-page word: bits 0-3 page x (64-pixel units), bit 4 page y (256-line
// units), bits 5-6 semi-transparency mode, bits 7-8 colour mode (0 4-bit,
// 1 8-bit, 2 16-bit). The game sets the three switches below itself.
inline constexpr u16 kTpageNoDepth = 0x0400;      // depth test and depth write off
inline constexpr u16 kTpageDepthAlways = 0x0800;  // depth test passes, depth still written
inline constexpr u16 kTpageFog = 0x2000;          // fog on for this primitive

// CLUT word: bits 0-5 CLUT x in 16-pixel units, bits 6-14 the CLUT line.
inline constexpr u16 kClutXMask = 0x003F;
inline constexpr u16 kClutLineShift = 6;

// ---- packet records -------------------------------------------------------------

#pragma pack(push, 1)

// Link word and first colour with the code: the first 8 bytes of every drawing packet.
struct PrimHead {
    u32 link;    // +0
    u8 r, g, b;  // +4
    u8 code;     // +7
};
static_assert(sizeof(PrimHead) == 8);

struct PacketXyz {
    f32 x, y, z;
};
static_assert(sizeof(PacketXyz) == 12);

// Texel coordinates inside a 256x256 texture page.
struct PacketUv {
    u8 u, v;
};
static_assert(sizeof(PacketUv) == 2);

// A further vertex colour: three bytes and one not read.
struct PacketRgb {
    u8 r, g, b, pad;
};
static_assert(sizeof(PacketRgb) == 4);

struct PolyF3 {
    PrimHead head;
    PacketXyz xyz0, xyz1, xyz2;  // +8, +20, +32
};
static_assert(sizeof(PolyF3) == 44);

struct PolyFT3 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketUv uv0;    // +20
    u16 clut;        // +22
    PacketXyz xyz1;  // +24
    PacketUv uv1;    // +36
    u16 tpage;       // +38
    PacketXyz xyz2;  // +40
    PacketUv uv2;    // +52
    u16 pad;         // +54: not read
};
static_assert(sizeof(PolyFT3) == 56);
static_assert(offsetof(PolyFT3, clut) == 22 && offsetof(PolyFT3, tpage) == 38 && offsetof(PolyFT3, uv2) == 52);

struct PolyF4 {
    PrimHead head;
    PacketXyz xyz0, xyz1, xyz2, xyz3;  // +8, +20, +32, +44
};
static_assert(sizeof(PolyF4) == 56);

struct PolyFT4 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketUv uv0;    // +20
    u16 clut;        // +22
    PacketXyz xyz1;  // +24
    PacketUv uv1;    // +36
    u16 tpage;       // +38
    PacketXyz xyz2;  // +40
    PacketUv uv2;    // +52
    u16 pad2;        // +54
    PacketXyz xyz3;  // +56
    PacketUv uv3;    // +68
    u16 pad3;        // +70: not read
};
static_assert(sizeof(PolyFT4) == 72);
static_assert(offsetof(PolyFT4, xyz3) == 56 && offsetof(PolyFT4, uv3) == 68);

struct PolyG3 {
    PrimHead head;   // colour 0 and code
    PacketXyz xyz0;  // +8
    PacketRgb rgb1;  // +20
    PacketXyz xyz1;  // +24
    PacketRgb rgb2;  // +36
    PacketXyz xyz2;  // +40
};
static_assert(sizeof(PolyG3) == 52);
static_assert(offsetof(PolyG3, rgb1) == 20 && offsetof(PolyG3, xyz2) == 40);

struct PolyGT3 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketUv uv0;    // +20
    u16 clut;        // +22
    PacketRgb rgb1;  // +24
    PacketXyz xyz1;  // +28
    PacketUv uv1;    // +40
    u16 tpage;       // +42
    PacketRgb rgb2;  // +44
    PacketXyz xyz2;  // +48
    PacketUv uv2;    // +60
    u16 pad;         // +62
};
static_assert(sizeof(PolyGT3) == 64);
static_assert(offsetof(PolyGT3, rgb1) == 24 && offsetof(PolyGT3, tpage) == 42 && offsetof(PolyGT3, xyz2) == 48);

struct PolyG4 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketRgb rgb1;  // +20
    PacketXyz xyz1;  // +24
    PacketRgb rgb2;  // +36
    PacketXyz xyz2;  // +40
    PacketRgb rgb3;  // +52
    PacketXyz xyz3;  // +56
};
static_assert(sizeof(PolyG4) == 68);
static_assert(offsetof(PolyG4, rgb3) == 52 && offsetof(PolyG4, xyz3) == 56);

struct PolyGT4 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketUv uv0;    // +20
    u16 clut;        // +22
    PacketRgb rgb1;  // +24
    PacketXyz xyz1;  // +28
    PacketUv uv1;    // +40
    u16 tpage;       // +42
    PacketRgb rgb2;  // +44
    PacketXyz xyz2;  // +48
    PacketUv uv2;    // +60
    u16 pad2;        // +62
    PacketRgb rgb3;  // +64
    PacketXyz xyz3;  // +68
    PacketUv uv3;    // +80
    u16 pad3;        // +82
};
static_assert(sizeof(PolyGT4) == 84);
static_assert(offsetof(PolyGT4, rgb3) == 64 && offsetof(PolyGT4, xyz3) == 68 && offsetof(PolyGT4, uv3) == 80);

struct LineF2 {
    PrimHead head;
    PacketXyz xyz0, xyz1;  // +8, +20
};
static_assert(sizeof(LineF2) == 32);

struct LineF3 {
    PrimHead head;
    PacketXyz xyz0, xyz1, xyz2;  // +8, +20, +32
};
static_assert(sizeof(LineF3) == 44);

struct LineF4 {
    PrimHead head;
    PacketXyz xyz0, xyz1, xyz2, xyz3;  // +8 .. +44
};
static_assert(sizeof(LineF4) == 56);

struct LineG2 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketRgb rgb1;  // +20
    PacketXyz xyz1;  // +24
};
static_assert(sizeof(LineG2) == 36);

struct LineG3 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketRgb rgb1;  // +20
    PacketXyz xyz1;  // +24
    PacketRgb rgb2;  // +36
    PacketXyz xyz2;  // +40
};
static_assert(sizeof(LineG3) == 52);

struct LineG4 {
    PrimHead head;
    PacketXyz xyz0;  // +8
    PacketRgb rgb1;  // +20
    PacketXyz xyz1;  // +24
    PacketRgb rgb2;  // +36
    PacketXyz xyz2;  // +40
    PacketRgb rgb3;  // +52
    PacketXyz xyz3;  // +56
};
static_assert(sizeof(LineG4) == 68);

// A plain rectangle.
struct TilePacket {
    PrimHead head;
    PacketXyz pos;  // +8
    i16 w, h;       // +20
};
static_assert(sizeof(TilePacket) == 24);

// A textured rectangle (also the layout of SpriteHalf, code 0x80, where a
// unit covers two texels).
struct SpritePacket {
    PrimHead head;
    PacketXyz pos;  // +8
    u8 u, v;        // +20
    u16 clut;       // +22
    i16 w, h;       // +24
};
static_assert(sizeof(SpritePacket) == 28);
static_assert(offsetof(SpritePacket, clut) == 22 && offsetof(SpritePacket, w) == 24);

// A single point.
struct Tile1Packet {
    PrimHead head;
    PacketXyz pos;  // +8
};
static_assert(sizeof(Tile1Packet) == 20);

// A fixed-size textured square: 8x8 (Sprite8, 0x74) or 16x16 (Sprite16, 0x7C).
struct SpriteFixedPacket {
    PrimHead head;
    PacketXyz pos;  // +8
    u8 u, v;        // +20
    u16 clut;       // +22
};
static_assert(sizeof(SpriteFixedPacket) == 24);

// One corner of a text glyph. u and v count 2-texel steps in the glyph's 32x32
// texture. The word is the CLUT at corner 0, the glyph number at corner 1 and
// not used at corners 2 and 3.
struct GlyphCorner {
    f32 x, y;
    u8 u, v;
    u16 word;
};
static_assert(sizeof(GlyphCorner) == 12);

struct GlyphQuadPacket {
    PrimHead head;
    GlyphCorner corner[4];  // +8, +20, +32, +44
};
static_assert(sizeof(GlyphQuadPacket) == 56);

// An image composed of tiles from the ImageSprite tile list.
struct ImageSpritePacket {
    PrimHead head;
    f32 x, y;              // +8, +12
    f32 scale_x, scale_y;  // +16, +20
    u16 first_tile;        // +24
    u16 tile_count;        // +26
    u16 clut;              // +28
    u16 tpage;             // +30: bit 10 mirrors the image horizontally
};
static_assert(sizeof(ImageSpritePacket) == 32);
static_assert(offsetof(ImageSpritePacket, first_tile) == 24 && offsetof(ImageSpritePacket, tpage) == 30);
inline constexpr u16 kImageSpriteMirror = 0x0400;

// A run of background mask quads.
struct MaskRunPacket {
    u32 link;          // +0
    u32 code_word;     // +4: 0x88000000
    u32 first_vertex;  // +8
    u16 vertex_count;  // +12
    u16 mask_page;     // +14
};
static_assert(sizeof(MaskRunPacket) == 16);

// A rectangle of the previous picture drawn again.
struct ScreenCopyPacket {
    PrimHead head;
    f32 x, y;   // +8, +12
    u16 u;      // +16
    u8 v;       // +18
    u8 blend;   // +19: bits 5-6 the semi-transparency mode
    u16 w, h;   // +20
    u16 src_w;  // +24
    u16 src_h;  // +26
};
static_assert(sizeof(ScreenCopyPacket) == 28);
static_assert(offsetof(ScreenCopyPacket, blend) == 19 && offsetof(ScreenCopyPacket, src_h) == 26);

// ImageSprite tile n is the record at kImageTileList + 8 x (first tile + n).
struct ImageTile {
    i16 x;      // +0: x offset
    u8 y;       // +2: y offset
    u8 size;    // +3: low nibble x 8 = width, high nibble x 8 = height
    u16 tpage;  // +4: bits 0-4 page, 7-8 colour mode, 0x200 and 0x400 mirror x and y
    u8 u, v;    // +6
};
static_assert(sizeof(ImageTile) == 8);
inline constexpr GuestAddr kImageTileList = 0x75CEB8;
inline constexpr u16 kImageTileMirrorX = 0x0200;
inline constexpr u16 kImageTileMirrorY = 0x0400;

// ---- mode packets -----------------------------------------------------------------

// Sets the current tpage, the draw-into-display and dither flags and, when the
// window address is not 0, the texture window (codes 0xE0 and 0xE8).
struct DrawModePacket {
    u32 link;    // +0
    u16 tpage;   // +4
    u8 flags;    // +6: bit 0 draw into the displayed area, bit 1 dither
    u8 code;     // +7
    u32 window;  // +8: guest address of a GfxRect, or 0
};
static_assert(sizeof(DrawModePacket) == 12);
inline constexpr u8 kDrawModeOnDisplay = 0x01;
inline constexpr u8 kDrawModeDither = 0x02;

// The drawing area: the draws after it in the walk land only inside it. The
// caller writes the corners, 10 bits a coordinate: the top-left one in the
// code word's low bits, the bottom-right one (inclusive) in the next word.
struct DrawAreaPacket {
    u32 link;       // +0
    u32 code_word;  // +4: 0xE4000000
    u32 area;       // +8: written by the caller
};
static_assert(sizeof(DrawAreaPacket) == 12);

// Moves (0xEC) or copies with palette refresh (0xFC) a rectangle of video
// memory; the rectangle is rewritten with the clipped size and destination.
struct MoveImagePacket {
    u32 link;       // +0
    u32 code_word;  // +4: 0xEC000000 or 0xFC000000
    GfxRect rect;   // +8
    i32 dest_x;     // +16
    i32 dest_y;     // +20
};
static_assert(sizeof(MoveImagePacket) == 24);

// Sets the current texture window.
struct TexWindowPacket {
    u32 link;       // +0
    u32 code_word;  // +4: code 0xF0 in its top byte
    u32 window;     // +8: guest address of a GfxRect
};
static_assert(sizeof(TexWindowPacket) == 12);

#pragma pack(pop)

// Byte offset of the code in every packet.
inline constexpr u32 kPacketCodeOffset = 7;

// The code byte of the packet at p.
u8 Prim_Code(GuestAddr p) noexcept;

// ---- routines -----------------------------------------------------------------------

// Sprite packet: code 0x64 and depth 0.01; the colour is left as it is.
void Prim_InitSprite(GuestAddr p) noexcept;
// Tile packet: code 0x60 and depth 0.01; the colour is left as it is.
void Prim_InitTile(GuestAddr p) noexcept;
// Semi-transparency (code bit 1) := bit 0 of on.
void Prim_SetSemi(GuestAddr p, u32 on) noexcept;
// DrawArea packet: word +4 := 0xE4000000.
void Prim_InitDrawArea(GuestAddr p) noexcept;
// DrawMode packet (code 0xE8) with a tpage, two flags and a texture window (0: keep).
void Prim_InitMode(GuestAddr p, u32 on_display, u32 dither, u32 tpage, GuestAddr window) noexcept;
// MoveImage packet: the rectangle at rect moved to (x, y).
void Prim_InitMove(GuestAddr p, GuestAddr rect, u32 x, u32 y) noexcept;
// MaskRun packet: word +4 := 0x88000000.
void Prim_InitMaskRun(GuestAddr p) noexcept;
// Fills a MaskRun packet for the run starting at mask vertex a; returns the run's depth.
i32 Masks_RunPacket(u32 a, GuestAddr p) noexcept;
// The texture-page word of a page of video memory.
u16 Tpage_Make(u32 mode, u32 blend, u32 x, u32 y) noexcept;
// The four i16 of a rectangle record.
void Gfx_SetRect(GuestAddr record, u32 x, u32 y, u32 w, u32 h) noexcept;
// A draw description drawing at (x, y, w, h) with the full texture window,
// dither and draw-into-display on, and no clear.
void Gfx_InitDrawEnv(GuestAddr env, u32 x, u32 y, u32 w, u32 h) noexcept;
// Waits for nothing: drawing is done when the frame is walked.
u32 DrawSync(u32 arg) noexcept;

// Guest word holding the GuestAddr of the background mask vertex array (32-byte vertices).
inline constexpr GuestAddr kMaskVertexArrayWord = 0x864490;
