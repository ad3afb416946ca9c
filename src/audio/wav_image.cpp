// WAV images in guest memory loaded into mixer voices. The header is read at
// the fixed offsets of the canonical layout and is tolerated as the game's
// banks need it: no tag is checked, 0 channels counts as 1, rate 0 as 22050,
// any sample size other than 8 bits is read as signed 16-bit. Everything read
// stays inside the bytes the image may occupy.
#include <cstdlib>
#include <cstring>

#include "guest/memory.h"
#include "audio/mixer.h"
#include "audio/mixer_slots.h"

namespace {

constexpr u32 kHeaderBytes = 36;  // through the bits-per-sample field at +34
constexpr u32 kMaxChunks = 16;    // the first chunk after fmt and 15 more
constexpr u32 kDefaultRate = 22050;

// Little-endian reads from a host copy of the image's bytes.
u16 Le16(const u8* p) noexcept { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 Le32(const u8* p) noexcept {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// The voice slot a load goes to: 0 for the voice-over, else the first free
// bank slot; -1 when every bank slot is taken.
i32 PickSlot(i32 voice) noexcept {
    if (voice) return 0;
    for (u32 k = 1; k < kMixVoices; ++k)
        if (!Mix_VoiceSlot(k)->allocated) return static_cast<i32>(k);
    return -1;
}

// Where the data chunk lies: its offset and size in bytes, size cut to the
// bytes the image holds. Walks at most 16 chunks from the end of fmt, each
// following the last at +8 + size with no rounding; stops at the first chunk
// header that does not fit. No data chunk gives size 0.
struct DataSpan {
    u32 offset;
    u32 size;
};
DataSpan FindData(const u8* img, u32 limit) noexcept {
    u64 pos = 20 + static_cast<u64>(Le32(img + 16));
    for (u32 n = 0; n < kMaxChunks; ++n) {
        if (pos + 8 > limit) break;
        const u32 size = Le32(img + pos + 4);
        if (std::memcmp(img + pos, "data", 4) == 0) {
            const u64 room = limit - (pos + 8);
            return {static_cast<u32>(pos + 8), static_cast<u32>(size < room ? size : room)};
        }
        pos += 8 + static_cast<u64>(size);
    }
    return {0, 0};
}

}  // namespace

// Loads a WAV image of at most limit bytes at a guest address into a voice
// slot; the slot's old sound is released first. Returns the slot or -1.
i32 Snd_LoadWavImage(GuestAddr image, u32 limit, i32 voice) noexcept {
    const i32 slot = PickSlot(voice);
    if (slot < 0) return -1;
    SoundSlot& s = Mix_VoiceRecord(static_cast<u32>(slot));
    Mix_ReleaseSlot(s);

    limit = Mix_GuestSpan(image, limit);
    const u8* img = g_ptr(image);
    u32 channels = 1, rate = kDefaultRate, bytes_per_sample = 2;
    DataSpan data{0, 0};
    if (limit >= kHeaderBytes) {
        channels = Le16(img + 22);
        if (channels == 0) channels = 1;
        rate = Le32(img + 24);
        if (rate == 0) rate = kDefaultRate;
        bytes_per_sample = Le16(img + 34) == 8 ? 1 : 2;
        data = FindData(img, limit);
    }
    const u32 frames = data.size / (channels * bytes_per_sample);
    const size_t values = static_cast<size_t>(channels) * (frames > 0 ? frames : 1);
    i16* samples = static_cast<i16*>(std::calloc(values, sizeof(i16)));
    if (!samples) return -1;  // out of memory: the slot stays free
    const u8* src = img + data.offset;
    const size_t count = static_cast<size_t>(channels) * frames;
    if (bytes_per_sample == 1) {
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<i16>((src[i] - 128) * 256);
    } else {
        for (size_t i = 0; i < count; ++i) samples[i] = static_cast<i16>(Le16(src + 2 * i));
    }
    s.samples = samples;
    s.frames = frames;
    s.channels = channels;
    s.rate = rate;
    s.allocated = 1;
    s.volume = 0;
    s.pan = 0;
    Snd_GainsFromVolPan(s);
    return slot;
}
