// The frame loop's clock on SDL's timer and audio queue.
#include "platform/frame_clock.h"

#include <SDL.h>

#include <thread>

// SDL's performance counter and its rate.
std::uint64_t Clock_Now() noexcept { return SDL_GetPerformanceCounter(); }
std::uint64_t Clock_Frequency() noexcept { return SDL_GetPerformanceFrequency(); }

// Whole milliseconds with SDL_Delay while more than two are left, then short
// yields up to the deadline.
void Clock_WaitUntil(std::uint64_t deadline) noexcept {
    const std::uint64_t freq = SDL_GetPerformanceFrequency();
    for (;;) {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        const std::uint64_t left_ms = (deadline - now) * 1000 / freq;
        if (left_ms >= 2) SDL_Delay(static_cast<Uint32>(left_ms - 1));
        else std::this_thread::yield();
    }
}

// SDL's queue size of an open device.
std::int64_t Clock_AudioQueuedBytes(std::uint32_t device) noexcept {
    if (device == 0) return -1;
    return static_cast<std::int64_t>(SDL_GetQueuedAudioSize(static_cast<SDL_AudioDeviceID>(device)));
}
