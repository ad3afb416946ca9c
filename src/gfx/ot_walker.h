// The ordering-table walker: visits a list from its first node and turns
// every primitive packet into device draws.
#pragma once
#include "guest/types.h"

// Walks and draws the list entered at `start` (the frame end passes screen
// list entry 7).
void OtDraw(GuestAddr start) noexcept;
