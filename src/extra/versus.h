// The versus controller (area-9 stage-effect kind 21) and its hit dispatcher
// (area-9 object kind 17). The controller runs one bout: the introduction
// with its camera sweep and captions, the fight with its clock, each side's
// hits in a row, knock-back and cancel window, the knock-out, time-out or
// draw with their camera shots, captions and voices, and the way back to the
// extra-modes menu. Side 1 is object slot 1 (pad 1, FightLatch entry [0]),
// side 2 slot 2 (pad 2, entry [1]).
//
// Captions are object effects of the room (records 13 to 40 of the pool):
// the controller only shows, hides, places and hops them. A record at or
// past the pool's count is left alone and counts as a finished hop.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_flags.h"

#pragma pack(push, 1)

// The controller's view of its StageEffRecord.
struct VersusRecord {
    u8 flags;        // +0x00
    u8 kind;         // +0x01: 21
    u8 param;        // +0x02
    i8 step;         // +0x03: 0 Init .. 6 Exit
    u32 draw;        // +0x04: Vs_Hud once the fight starts
    u8 unused08[4];  // +0x08
    union {
        u32 step_word;  // +0x0C: the new step on every change (sub-step and pick restart at 0)
        struct {
            u8 step_copy;  // +0x0C
            u8 sub;        // +0x0D: sub-step of the step
            u8 pick;       // +0x0E: random camera variant 0..3
            u8 unused0f;
        };
    };
    i16 clock;  // +0x10: bout clock in frames
    i8 timer;   // +0x12: sub-step timer
    u8 unused13;
    i16 target_y;        // +0x14: camera target y (x is 0)
    i16 target_z;        // +0x16
    i16 pitch;           // +0x18
    i16 yaw;             // +0x1A
    u16 distance;        // +0x1C
    i8 row[2];           // +0x1E: hits in a row by side (at most 99)
    i8 shown[2];         // +0x20: hit count shown by side
    u8 shown_frames[2];  // +0x22: frames the shown count stays
    u8 winner;           // +0x24: 0 side 1, 1 side 2, 255 draw
    u8 unused25[15];
};

// One versus HUD sprite (guest table of 23 at 0x71ED10).
struct VsHudSprite {
    i16 x, y;    // +0x00
    u8 u, v;     // +0x04
    i16 w, h;    // +0x06
    u8 r, g, b;  // +0x0A
    u8 unused0d;
    u16 palette;  // +0x0E: CLUT = ((palette >> 4) & 0xFF) | 0x7EC0
};

#pragma pack(pop)

static_assert(sizeof(VersusRecord) == 52);
static_assert(offsetof(VersusRecord, step_word) == 0x0C);
static_assert(offsetof(VersusRecord, sub) == 0x0D);
static_assert(offsetof(VersusRecord, pick) == 0x0E);
static_assert(offsetof(VersusRecord, clock) == 0x10);
static_assert(offsetof(VersusRecord, timer) == 0x12);
static_assert(offsetof(VersusRecord, target_y) == 0x14);
static_assert(offsetof(VersusRecord, distance) == 0x1C);
static_assert(offsetof(VersusRecord, row) == 0x1E);
static_assert(offsetof(VersusRecord, shown) == 0x20);
static_assert(offsetof(VersusRecord, shown_frames) == 0x22);
static_assert(offsetof(VersusRecord, winner) == 0x24);
static_assert(sizeof(VsHudSprite) == 16);
static_assert(offsetof(VsHudSprite, r) == 0x0A);
static_assert(offsetof(VsHudSprite, palette) == 0x0E);

inline constexpr GuestAddr kVsStepTable = 0x71ECF0;   // 7 routine ids by step
inline constexpr GuestAddr kVsHudSprites = 0x71ED10;  // 23 VsHudSprite
inline constexpr u32 kVsHudSpriteCount = 23;
inline constexpr GuestAddr kVsCaptionOwner = 0x748090;  // the captions' owner block
inline constexpr u32 kVsSteps = 7;
inline constexpr i16 kVsClockStart = 2999;
inline constexpr u8 kVsDraw = 255;

inline constexpr GameFlag kFlagVsClockHeld{0, 20};

inline VersusRecord& VersusAt(GuestAddr a) noexcept { return g_ref<VersusRecord>(a); }

u32 Versus(u32 record) noexcept;
u32 Vs_Init(u32 record) noexcept;
u32 Vs_Intro(u32 record) noexcept;
u32 Vs_Fight(u32 record) noexcept;
u32 Vs_Win(u32 record) noexcept;
u32 Vs_Timeout(u32 record) noexcept;
u32 Vs_Draw(u32 record) noexcept;
u32 Vs_Exit(u32 record) noexcept;
u32 Vs_Hud(u32 record) noexcept;
u32 Ao17_Handler(u32 object) noexcept;

// The fight rules of side s (0/1) against side o for this frame.
void Vs_Pad(GuestAddr record, u32 s, u32 o, u16 pressed) noexcept;
// Ends the fight and enters step `next` (3, 4 or 5).
void Vs_RoundEnd(GuestAddr record, u32 next) noexcept;
// 0 side 1, 1 side 2, 255 a draw, by health x 6000 / maximum (0 for a maximum of 0).
u8 Vs_Winner() noexcept;
// One frame of a caption piece's drop and wobble; the record's timer + 1 when it ends.
void Vs_Hop(GuestAddr record, GuestAddr piece) noexcept;
// The camera from the record's camera words.
void Vs_Camera(GuestAddr record) noexcept;
// One HUD sprite from entry `entry` moved by dx, du, dv and dw narrower.
void Vs_HudBar(u32 entry, i32 dx, i32 du, i32 dv, i32 dw) noexcept;
// Object-effect record n of the room, 0 when it lies past the pool.
GuestAddr Vs_Caption(u32 n) noexcept;
