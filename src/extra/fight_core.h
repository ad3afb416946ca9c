// The fighting core of the extra modes: what the fighters and the versus
// shots share. Only the foe hit test is declared so far; it reports itself
// missing until the fighting core is written.
#pragma once
#include "guest/types.h"

// One attack (matrix, origin point, attack kind) against foe slot 1 or 2:
// 1 when it landed.
i32 Kof_HitFoe(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe) noexcept;
