// The menu drawing kit: the 2D operations of the in-game menu and front-end
// screens. Each builds a few packets at the packet pointer and links them at
// the head of a slot (0-1023) of the current buffer's scene table, where a
// smaller slot is drawn on top and, within a slot, the packet linked last is
// drawn first; an operation that uses a texture page therefore links its
// mode packet after its primitives. Colours are {r, g, b} words, low byte
// first; where a colour is marked "semi" its bit 31 asks for the
// semi-transparent code. Rectangles {i16 x, y, w, h} and point lists (i16
// {x, y} pairs: top-left, top-right, bottom-left, bottom-right) are guest
// records the callers build on the scratch stack.
#pragma once
#include "guest/types.h"

inline constexpr u32 kMenuSemi = 0x80000000u;  // colour bit: semi-transparent
// The highlight frame sets of the lists (the narrow one draws the arrows too).
inline constexpr GuestAddr kMenuHighlightNarrow = 0x685108, kMenuHighlightWide = 0x685178;
inline constexpr u16 kMenuSheetClut = 0x7DCE;  // the 8-bit sheet's CLUT (code-0x80 sprites)
inline constexpr u16 kMenuDigitClut = 0x7C8F;

// SpriteFrameList: a picture of 8-byte frames; the first frame's count byte
// gives the number of frames.
#pragma pack(push, 1)
struct SpriteFrame {
    u8 u, v;
    u8 w;  // 0 means 256
    u8 h;
    i8 dx, dy;  // offset from the picture's position
    u8 count;   // first frame only: frames in the picture
    u8 flags;   // bit 1: a code-0x80 sprite of the 8-bit sheet
};
#pragma pack(pop)
static_assert(sizeof(SpriteFrame) == 8);
inline constexpr u8 kFrameSheet = 0x02;

// The chain of dots around a rectangle (cursor boxes, borders, the status
// page): positions 0.. run clockwise from the top-left corner just outside
// the rectangle, `size` apart.
struct DotPath {
    i32 x, y;    // top-left corner of the path (the rectangle moved up and left by size)
    i32 across;  // w / size
    i32 down;    // h / size
    i32 size;
    i32 length;  // (across + down) x 2 + 4 positions
};
// The path of a rectangle record; the record itself is moved up and left by
// size, as the callers expect. A size of 0 or less gives an empty path.
DotPath Menu_DotPath(GuestAddr rect, i32 size) noexcept;
// Position k (0 <= k < length) of a path.
void Menu_DotAt(const DotPath& path, i32 k, i32& x, i32& y) noexcept;

// ---- basic primitives ---------------------------------------------------------
void Menu_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi, u32 slot) noexcept;
// Code 0x80 from the 8-bit sheet: CLUT 0x7DCE whatever clut is.
void Menu_Sprite80(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi, u32 slot) noexcept;
// Blend 0 opaque; blend 1-4 semi-transparent with texture page 32 x blend - 20.
void Menu_Tile(GuestAddr rect, u32 colour, u32 blend, u32 slot) noexcept;
void Menu_Line(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 semi, u32 slot) noexcept;
void Menu_LineFlat(i16 x0, i16 y0, i16 x1, i16 y1, u32 colour, u32 slot) noexcept;
void Menu_LineFlatSemi(i16 x0, i16 y0, i16 x1, i16 y1, u32 colour, u32 slot) noexcept;
void Menu_PolyF3(GuestAddr points, u32 colour_semi, u32 slot) noexcept;
// A flat quad of four points (top-left, top-right, bottom-left, bottom-right).
void Menu_PolyF4(GuestAddr points, u32 colour_semi, u32 slot) noexcept;
void Menu_PolyG3(GuestAddr points, u32 c0_semi, u32 c1, u32 c2, u32 slot) noexcept;
// Then texture page 13.
void Menu_PolyG4(GuestAddr points, u32 c0, u32 c1, u32 c2, u32 c3, u32 semi, u32 slot) noexcept;
// Always semi-transparent; then texture page 13.
void Menu_ShadeQuad(GuestAddr points, u32 c0, u32 c1, u32 c2, u32 c3, u32 slot) noexcept;
// A drawing-area packet (y + 256 in display buffer 1); the walker passes it over.
void Menu_DrawArea(i32 x, i32 y, i32 w, i32 h, u32 slot) noexcept;
// The drawing-area packet of Menu_DrawArea linked into the list head at `list`.
void Menu_DrawAreaInto(GuestAddr list, i32 x, i32 y, i32 w, i32 h) noexcept;
// The frames of the SpriteFrameList at `list`: its first frame's count, or 0
// when the list is at no address or its frames would run out of guest memory.
u32 Menu_FrameCount(GuestAddr list) noexcept;
// One sprite per frame of a SpriteFrameList, then the texture page's mode packet.
void Menu_DrawFrames(GuestAddr list, i32 x, i32 y, u32 tpage, u32 clut, u32 colour_semi, u32 slot) noexcept;
// A video-memory copy into screen entry 1 moving the band of rows y..y+height
// left by shift (shift > 0); nothing when shift is 0.
void Menu_ShiftLine(i32 shift, i32 y, i32 height) noexcept;
void Menu_NoiseLine(i32 shift, i32 y) noexcept;

// ---- numbers and texts ---------------------------------------------------------
// The digit of value at place `place` (0 the highest) of `digits` places:
// (value / 10^(digits - 1 - place)) mod 10.
u32 Menu_DigitOf(u32 value, i32 place, i32 digits) noexcept;
// `digits` places from the highest, leading zeros left empty unless keep_zeros;
// the units digit is always drawn. Returns the digits drawn.
u32 Menu_Number8(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept;
u32 Menu_Number11(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept;
u32 Menu_Number12(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept;
// The tiny lowercase font, up to max characters: 1 at the terminating zero,
// 0 when the limit ran out.
u32 Menu_SmallText(GuestAddr text, i32 x, i32 y, i32 max, u32 colour_semi, u32 slot) noexcept;
// "Yes" and "No" with a green tile under the chosen one (0 yes, else no).
void Menu_YesNo(i32 x, i32 y, u32 choice, u32 slot) noexcept;

// ---- animated ornaments ----------------------------------------------------------
void Menu_Arrows(i32 x, i32 y) noexcept;
// Direction is a signed byte: 1 draws the ticks to the right, 255 to the left.
void Menu_Sweep(i32 x, i32 y, i32 phase, u32 direction) noexcept;
void Menu_CursorBox(GuestAddr rect, i32 phase) noexcept;
void Menu_Border(GuestAddr rect, i32 phase, i32 dots, i32 size, u32 colour) noexcept;
// The common frame and the moving background of the menu screens.
void Menu_Frame(GuestAddr block) noexcept;
void Menu_Backdrop(GuestAddr block) noexcept;
