// The clock the frame loop paces itself by: SDL's performance counter, a
// wait that ends at a given count, and how much sound is queued on an open
// audio device.
#pragma once
#include "guest/types.h"

// The performance counter now, and its counts per second.
u64 Clock_Now() noexcept;
u64 Clock_Frequency() noexcept;
// Returns once the performance counter has reached `deadline` (at once when
// it already has). Sleeps for all but the last millisecond, so the wait ends
// close to the deadline without keeping a core busy.
void Clock_WaitUntil(u64 deadline) noexcept;
// Bytes queued on an open SDL audio device; -1 for device 0 (none).
i64 Clock_AudioQueuedBytes(u32 device) noexcept;
