// The extra-modes menu (game mode entry 25): a three-entry menu (the wave
// mode, the versus mode, back to the title), then a character select in
// which each player turns a carousel of 3D models with left and right, then
// the game task with the chosen game type and characters. The characters on
// offer are the unlock bits of the last saved or loaded progress; the versus
// entry is offered only once a creature character is unlocked.
//
// The carousel keeps three characters' textures in video memory (x 640, 768
// and 896 from y 256, 128 x 256 each) with their palettes in rows 509 to
// 511; a turn shifts them one place and loads the one that comes into view.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// One label: an animated title frame drawn at a point.
struct ExtraLabel {
    GuestAddr first;  // +0x00: first frame
    GuestAddr frame;  // +0x04: current frame
    u32 palette;      // +0x08: palette offset
    u8 left;          // +0x0C: passes left on this frame
    u8 flags;         // +0x0D: kLabel* bits
    u8 unused0e[2];
    i16 x, y;  // +0x10
};

struct ExtraWork {
    u8 step;              // +0x00: 0 menu, 1 select, 2 start
    u8 sub;               // +0x01
    u8 leave;             // +0x02: menu: leave step; select: turn direction or leave kind
    u8 turn_count;        // +0x03: 0..33
    u8 file_step;         // +0x04: 0..2
    u8 slide_done;        // +0x05
    u8 cursor;            // +0x06: 0 wave mode, 1 versus, 2 title
    u8 current;           // +0x07: select entry
    u8 palette;           // +0x08: label palette offset
    u8 player;            // +0x09: 0 first, 1 second
    u16 available;        // +0x0A: bit n = select entry n
    ExtraLabel label[4];  // +0x0C
    GuestAddr pad;        // +0x5C: the choosing player's pad record
};

// One select entry (12 at 0x723B30, by unlock bit).
struct ExtraChar {
    GuestAddr model;  // +0x00: model data, 0 none
    u16 file;         // +0x04: texture data file
    u8 character;     // +0x06: playable character number
    u8 zero;          // +0x07
    GuestAddr name;   // +0x08: name label frame, 0 none
    u32 scale;        // +0x0C: 4.12
    GuestAddr text;   // +0x10: description, 0 none
};

#pragma pack(pop)

static_assert(sizeof(ExtraLabel) == 20);
static_assert(offsetof(ExtraLabel, left) == 0x0C);
static_assert(offsetof(ExtraLabel, x) == 0x10);
static_assert(sizeof(ExtraWork) == 96);
static_assert(offsetof(ExtraWork, available) == 0x0A);
static_assert(offsetof(ExtraWork, label) == 0x0C);
static_assert(offsetof(ExtraWork, pad) == 0x5C);
static_assert(sizeof(ExtraChar) == 20);
static_assert(offsetof(ExtraChar, name) == 0x08);
static_assert(offsetof(ExtraChar, text) == 0x10);

inline constexpr GuestAddr kExtraWork = 0x74D6A8;
inline constexpr GuestAddr kExtraSteps = 0x723C20;     // 3 routine ids by step
inline constexpr GuestAddr kExtraSelSteps = 0x723C2C;  // 4 routine ids by select sub-step
inline constexpr GuestAddr kExtraChars = 0x723B30;     // 12 ExtraChar
inline constexpr u32 kExtraCharCount = 12;
inline constexpr GuestAddr kExtraTexts[3] = {0x729388, 0x7293F2, 0x729452};
inline constexpr GuestAddr kExtraModelParts = 0x60011C;    // the carousel's part pool (42)
inline constexpr GuestAddr kExtraModelObjects = 0x602294;  // its two objects
inline constexpr u32 kExtraModelBytes = 9784;
inline constexpr u8 kLabelAnimate = 1, kLabelDraw = 2;

inline ExtraWork& ExtraWorkAt(GuestAddr a) noexcept { return g_ref<ExtraWork>(a); }
inline const ExtraChar& ExtraCharAt(u32 n) noexcept { return g_ref<ExtraChar>(kExtraChars + 20 * n); }

u32 ExtraTask(u32 unused = 0) noexcept;
u32 Extra_Menu(u32 work) noexcept;
u32 Extra_Select(u32 work) noexcept;
u32 Extra_Start(u32 work) noexcept;
u32 Extra_SelInit(u32 work) noexcept;
u32 Extra_SelChoose(u32 work) noexcept;
u32 Extra_SelTurn(u32 work) noexcept;
u32 Extra_SelLeave(u32 work) noexcept;

// The next set bit of mask after `current` (direction >= 0) or before it,
// wrapping over 32 bits; `current` when there is none.
u32 Extra_NextChar(u32 mask, u32 current, i32 direction) noexcept;
// The versus fighter kind of (player, playable character), 0 for none.
u8 Extra_FighterKind(u32 player, u32 character) noexcept;
// Loads entry n's textures and moves them into the carousel slot at x with palette row `row`.
void Extra_LoadModel(GuestAddr rect, u32 n, i32 x, i32 row) noexcept;
void Extra_SelModels(GuestAddr work, u32 next, u32 direction) noexcept;
void Extra_FreeModels(GuestAddr work) noexcept;
void Extra_AnimLabels(GuestAddr work) noexcept;
void Extra_DrawLabels(GuestAddr work) noexcept;
void Extra_SetLabel(GuestAddr label, GuestAddr frame, u32 palette) noexcept;
