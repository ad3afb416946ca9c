// Fades, shakes, the letterbox, the trail history of object effect 0 and the
// small room-level colour routines of play.
//
// The fade record lives in GameState +0x804; Fade_Tick runs the routine of its
// draw mode from the table at 0x7224A4 (0 nothing, 1..3 Fade_Draw). A fade of
// n frames takes n calls; after an uncover the tile is gone, after a cover it
// stays at full strength until the next fade. The shake moves the geometry
// offset down on every other frame; the frame end reads the previous and the
// current offset (+0xC26, +0xC27).
#pragma once
#include "gfx/draw/effect_draw.h"
#include "guest/types.h"

// The fade routine table: [Nothing, Fade_Draw, Fade_Draw, Fade_Draw].
inline constexpr GuestAddr kFadeRoutineTable = 0x7224A4;
inline constexpr u32 kFadeModes = 4;
// The trail history: four GeomMatrix entries, the newest first.
inline constexpr GuestAddr kTrailHistory = kTrailMatrices;
inline constexpr u32 kTrailEntries = 4;

// Advances the full-screen fade by one pass (the frame update calls it): the
// routine of the record's draw mode; a mode above 3 runs nothing.
void Fade_Tick() noexcept;
// Starts a fade of `kind` (0 uncover, 1 cover) over `frames` in draw `mode`;
// nothing when the kind is the record's kind already. 0 frames counts as 1.
void Fade_Set(u32 kind, u32 frames, u32 mode) noexcept;
// Advances (unless the world is frozen or a creature model loads) and draws
// the fade of the record at `record`, in the mode read at the start.
u32 Fade_Draw(u32 record) noexcept;
// One full-rectangle tile of the record's level, grey or red only, and its
// blend-mode packet (2 subtract, 1 add), both linked into screen entry 2 so
// that the mode packet is walked first. Nothing when the packet area is full.
void Fade_Tile(GuestAddr record, u32 red, u32 blend) noexcept;
// Starts a shake from offset `start` to `end` over `duration` frames (0 runs
// until stopped); a negative start stops the shake.
void Shake_Set(i32 start, i32 end, i32 duration) noexcept;
// One frame of the running shake, after drawing.
void Shake_Tick() noexcept;
// Current and previous offsets 0, geometry offset centred; the shake goes on.
void Shake_Off() noexcept;
// One frame of the letterbox strength.
void Dim_Tick() noexcept;
// One frame of the trail history of object effect 0.
void Eff0_Trail() noexcept;
// Ambient colour from the room's first light set.
void Room_SetLighting() noexcept;
// Far colour 0xBBGGRR into both screen buffers' clear colour.
u32 Light_SetFar(u32 colour) noexcept;
// Ends a cut-scene: the loader's busy word cleared and a playing voice-over stopped.
void Cutscene_End() noexcept;
// Releases the light slots of every active object and of GameState.
void Lights_Unmark() noexcept;
