// The burst at a point (stage-effect kind 4): one of two fixed spawn scripts
// of sixteen sprites, played from its first entry every frame. Script 0
// throws its sprites up at once; script 1 lets them go on its fourteenth
// frame, turned by the record's angles. The enemy sets place it where a
// creature comes out; room scripts place it with op 0x44.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kBurstScripts = 0x71E1D0;  // two scripts of 17 entries
inline constexpr u32 kBurstScriptSize = 680;
inline constexpr u32 kBurstScriptCount = 2;

// The whole kind, once per frame; the record frees itself after 256 frames.
u32 FxBurst(u32 record) noexcept;
