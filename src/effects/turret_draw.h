// Everything the turret sequence draws: the frame picture and its fades in
// the wait, the row glitches, the sky panorama and the cloud layer, the
// combo counter, the two durability bars, the route gauge, the red hit tint,
// and the sight with its tape, ladder, warning arrows and target marks over
// a line grid. Packets come from Packet_Alloc and are skipped when refused;
// unless said otherwise they go into slot 1 of the current buffer's scene
// table, where the packets linked later are drawn earlier.
#pragma once
#include "guest/types.h"

// Room-file sprite lists of the sight.
inline constexpr GuestAddr kTurretSightLeft = 0x5E02A8;
inline constexpr GuestAddr kTurretSightRight = 0x5E02D8;

u32 Turret_DrawWait(u32 record) noexcept;
u32 Turret_Draw(u32 record) noexcept;

// The frame picture at level a, and its overlay.
void Turret_DrawFrame(GuestAddr record, i32 a) noexcept;
void Turret_DrawClouds(GuestAddr record) noexcept;
void Turret_DrawSky(GuestAddr record) noexcept;
void Turret_DrawCombo(GuestAddr record) noexcept;
void Turret_DrawGauge(GuestAddr record) noexcept;
void Turret_DrawBar(i32 value, i32 palette_step) noexcept;
void Turret_DrawHit(GuestAddr record) noexcept;
void Turret_Hud(GuestAddr record) noexcept;
void Turret_Mark(GuestAddr creature) noexcept;
// One sprite per frame of a SpriteFrameList (as the menus read them), then
// the texture page's mode packet.
void Sprites_Draw(GuestAddr list, i32 x, i32 y, u32 page, u32 clut, u32 colour) noexcept;
// A deferred copy moving the rows row..row+height of the drawn buffer right
// by shift (a negative shift copies them onto themselves); nothing for 0.
void Screen_ShiftRows(i32 shift, i32 row, i32 height) noexcept;
