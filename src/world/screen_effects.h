// Fades, shakes and screen effects of the game world.
#pragma once
#include "guest/types.h"

// Advances the full-screen fade by one pass (the frame update calls it).
void Fade_Tick() noexcept;
