// Frame presentation: the display change that presents the previous picture,
// the draw description of the next one and the room's background plate.
#pragma once
#include "guest/types.h"

// Takes the display description at env (20 bytes); presents when its
// displayed rectangle moved.
void Gfx_SetDisplay(GuestAddr env) noexcept;
// Takes the draw description at env (92 bytes), with its clear colour.
void Gfx_SetDrawEnv(GuestAddr env) noexcept;
// Draws the 320x240 picture at `picture` as the backmost layer, cut by
// `shift` rows.
void Bg_DrawPlate(GuestAddr picture, u32 shift) noexcept;
