// WAV output of the mixed sound (VSN_WAV): a 44-byte PCM header for 44100 Hz
// stereo 16-bit, written with 0 frames when the file is opened and again with
// the final frame count at a normal end, and the sink that appends each mixed
// block. A run that ends otherwise leaves the header at 0 frames.
#pragma once
#include "guest/types.h"

inline constexpr u32 kWavRate = 44100;
inline constexpr u32 kWavHeaderSize = 44;
// Most stereo frames a WAV file can count: its sizes are 32-bit.
inline constexpr u32 kWavMaxFrames = (0xFFFFFFFFu - 36u) / 4u;

// The header for n frames: RIFF, 36 + 4n, WAVE, fmt (16, PCM, 2 channels,
// 44100 Hz, 176400 bytes per second, 4 bytes per frame, 16 bits), data, 4n.
void Wav_MakeHeader(u8 out[kWavHeaderSize], u32 frames) noexcept;
// Opens `path` for writing and writes the header with 0 frames. False (and no
// WAV output) when it cannot be created, with one stderr line
// "VSN_WAV: PATH cannot be created: REASON".
bool Wav_Open(const char* path) noexcept;
// The sink handed to the mixer: appends `count` interleaved stereo frames.
// Only frames actually written are counted, and nothing past the format's
// 4 GB limit is written (one stderr line when that is reached).
void Wav_Sink(const i16* frames, u32 count) noexcept;
// Writes the header again with the final count and closes the file.
void Wav_Finish() noexcept;
bool Wav_IsOpen() noexcept;
// Stereo frames written so far.
u32 Wav_FrameCount() noexcept;
