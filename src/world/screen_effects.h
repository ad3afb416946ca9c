// Fades, shakes and screen effects of the game world.
#pragma once
#include "guest/types.h"

// Advances the full-screen fade by one pass (the frame update calls it).
void Fade_Tick() noexcept;
// Starts a fade of `kind` (0 uncover, 1 cover) over `frames` in draw `mode`.
void Fade_Set(u32 kind, u32 frames, u32 mode) noexcept;
// Starts a shake from offset `start` to `end` over `duration` frames; a
// negative start stops the shake.
void Shake_Set(i32 start, i32 end, i32 duration) noexcept;
// Ends a cut-scene: the loader's busy word cleared and the voice-over stopped.
void Cutscene_End() noexcept;
// Releases the light slots of every active object and of GameState.
void Lights_Unmark() noexcept;
