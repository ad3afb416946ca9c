// Services of the stage-effect pool.
#include "effects/stage_effects.h"

#include "guest/memory.h"

// The record stays as it is; only its in-use and other flag bits go.
void Eff_Off(GuestAddr record) noexcept { g_set_u8(record, 0); }
