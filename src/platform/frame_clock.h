// The clock the frame loop paces itself by: SDL's performance counter, a
// wait that ends at a given count, and how much sound is queued on an open
// audio device.
#pragma once
#include <cstdint>

// The performance counter now, and its counts per second.
std::uint64_t Clock_Now() noexcept;
std::uint64_t Clock_Frequency() noexcept;
// Returns once the performance counter has reached `deadline` (at once when
// it already has). Sleeps for all but the last millisecond, so the wait ends
// close to the deadline without keeping a core busy.
void Clock_WaitUntil(std::uint64_t deadline) noexcept;
// Bytes queued on an open SDL audio device; -1 for device 0 (none).
std::int64_t Clock_AudioQueuedBytes(std::uint32_t device) noexcept;
