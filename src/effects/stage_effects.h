// Services of the stage-effect pool (StageEffRecords, 52 bytes each).
#pragma once
#include "guest/types.h"

// Switches a StageEffRecord off: its flags byte (+0) is cleared.
void Eff_Off(GuestAddr record) noexcept;
