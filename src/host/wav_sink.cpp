// The VSN_WAV output file.
#include "host/wav_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/folders.h"

namespace {
std::FILE* g_wav = nullptr;
u32 g_wav_frames = 0;
bool g_wav_full_reported = false;

void Put16(u8* p, u16 v) noexcept {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
void Put32(u8* p, u32 v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// Writes the header for the current count at the start of the file and goes
// back to its end.
void WriteHeader() noexcept {
    u8 h[kWavHeaderSize];
    Wav_MakeHeader(h, g_wav_frames);
    if (std::fseek(g_wav, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, g_wav) != sizeof h)
        std::fprintf(stderr, "wav: the header could not be written\n");
    std::fseek(g_wav, 0, SEEK_END);
}
}  // namespace

void Wav_MakeHeader(u8 out[kWavHeaderSize], u32 frames) noexcept {
    const u32 data = frames * 4u;
    std::memcpy(out + 0, "RIFF", 4);
    Put32(out + 4, 36u + data);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, "fmt ", 4);
    Put32(out + 16, 16);
    Put16(out + 20, 1);  // PCM
    Put16(out + 22, 2);  // channels
    Put32(out + 24, kWavRate);
    Put32(out + 28, kWavRate * 4u);  // bytes per second
    Put16(out + 32, 4);              // bytes per frame
    Put16(out + 34, 16);             // bits per sample
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, data);
}

// A file that cannot be created means no WAV output, and one stderr line.
bool Wav_Open(const char* path) noexcept {
    if (g_wav || !path) return false;
    g_wav = Folders_Open(path, "wb");
    if (!g_wav) {
        std::fprintf(stderr, "VSN_WAV: %s cannot be created: %s\n", path, std::strerror(errno));
        return false;
    }
    g_wav_frames = 0;
    g_wav_full_reported = false;
    WriteHeader();
    return true;
}

// Appends whole frames (4 bytes each) and counts those that reached the file.
void Wav_Sink(const i16* frames, u32 count) noexcept {
    if (!g_wav || !frames || count == 0) return;
    const u32 room = kWavMaxFrames - g_wav_frames;
    if (count > room) {
        if (!g_wav_full_reported)
            std::fprintf(stderr, "wav: the file is full (4 GB), the rest of the sound is not written\n");
        g_wav_full_reported = true;
        count = room;
    }
    g_wav_frames += static_cast<u32>(std::fwrite(frames, 4, count, g_wav));
}

void Wav_Finish() noexcept {
    if (!g_wav) return;
    WriteHeader();
    std::fclose(g_wav);
    g_wav = nullptr;
}

bool Wav_IsOpen() noexcept { return g_wav != nullptr; }
u32 Wav_FrameCount() noexcept { return g_wav_frames; }
