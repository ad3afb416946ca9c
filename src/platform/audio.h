// The audio device: SDL's default output fed from a queue by the main thread.
#pragma once
#include <cstdint>

// Opens the audio output unless muted: the default device at 44100 Hz,
// signed 16-bit stereo, 1024-frame buffers, no callback, nothing changed by
// SDL; on success the device plays (start-up then gives the mixer Audio_Sink).
// When SDL's audio cannot start the game plays silent without a word; when
// the device cannot be opened "SDL audio: %s\n" goes to stderr first.
// Returns whether a device is open.
bool Audio_Start(bool mute) noexcept;
// Closes the device and SDL's audio (silent play from then on).
void Audio_Stop() noexcept;
// The open device's SDL id, 0 = none.
std::uint32_t Audio_Device() noexcept;
// The mixer sink: queues a block of interleaved s16 stereo frames while at
// most 35280 bytes (200 ms) are queued, else drops it.
void Audio_Sink(const std::int16_t* frames, std::uint32_t count) noexcept;
