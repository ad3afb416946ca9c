// The frame loop's clock on SDL's timer and audio queue.
#include "host/platform/frame_clock.h"

#include <SDL.h>

#include <thread>

// SDL's performance counter and its rate.
u64 Clock_Now() noexcept { return SDL_GetPerformanceCounter(); }
u64 Clock_Frequency() noexcept { return SDL_GetPerformanceFrequency(); }

// Whole milliseconds with SDL_Delay while more than two are left, then short
// yields up to the deadline.
void Clock_WaitUntil(u64 deadline) noexcept {
    const u64 freq = SDL_GetPerformanceFrequency();
    for (;;) {
        const u64 now = SDL_GetPerformanceCounter();
        if (now >= deadline) return;
        const u64 left_ms = (deadline - now) * 1000 / freq;
        if (left_ms >= 2)
            SDL_Delay(static_cast<Uint32>(left_ms - 1));
        else
            std::this_thread::yield();
    }
}

// SDL's queue size of an open device.
i64 Clock_AudioQueuedBytes(u32 device) noexcept {
    if (device == 0) return -1;
    return static_cast<i64>(SDL_GetQueuedAudioSize(static_cast<SDL_AudioDeviceID>(device)));
}
