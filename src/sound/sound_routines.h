// The game's sound routines over the mixer: effect channels, music streams
// and the voice-over, advanced once per pass.
#pragma once
#include "guest/types.h"

// The per-pass step: fades of every effect and music channel, finished
// effect channels freed, a finished voice-over ended.
void Snd_Tick() noexcept;
