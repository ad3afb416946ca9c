// Sound banks and music stream channels as the data-file loader fills them:
// the eight bank slots, the four StreamChannel records, and the two routines
// that empty a bank or a channel before a new chunk takes its place.
#pragma once
#include <cstddef>

#include "guest/types.h"

inline constexpr GuestAddr kSoundBankSlots = 0x87FBE0;  // SoundBankSlot[8]
inline constexpr u32 kSoundBanks = 8;
inline constexpr u32 kBankWaveTable = 256;  // the wave table's offset in a bank's data
inline constexpr u32 kBankWaves = 32;
inline constexpr GuestAddr kStreamChannels = 0x87FB80;  // StreamChannel[4]
inline constexpr u32 kStreamChannelCount = 4;

#pragma pack(push, 1)
// One bank slot: the bank's data (a guest heap block) and its wave table; 0 = empty.
struct SoundBankSlot {
    GuestAddr data;   // +0
    GuestAddr waves;  // +4: data + 256
};
static_assert(sizeof(SoundBankSlot) == 8);
static_assert(offsetof(SoundBankSlot, waves) == 4);

// One record of a bank's wave table.
struct BankWave {
    u32 offset;  // +0: the WAV image's offset from the bank's data start; 0 = no wave
    i32 voice;   // +4: the mixer voice slot the loader loaded it into
};
static_assert(sizeof(BankWave) == 8);
static_assert(offsetof(BankWave, voice) == 4);

// One music stream channel.
struct StreamChannel {
    i32 slot;        // +0x00: mixer stream slot
    GuestAddr source;  // +0x04: heap block holding the MP3 image; 0 = empty
    u8 active;       // +0x08
    u8 pad09;        // +0x09
    i16 level;       // +0x0A: 0..127
    i16 target;      // +0x0C: fade target
    i16 saved;       // +0x0E: level saved by the ducking; -1 = none
    u8 fade_flags;   // +0x10
    u8 fade_step;    // +0x11
    u8 unused[2];    // +0x12
};
#pragma pack(pop)
static_assert(sizeof(StreamChannel) == 20);
static_assert(offsetof(StreamChannel, source) == 0x04);
static_assert(offsetof(StreamChannel, active) == 0x08);
static_assert(offsetof(StreamChannel, level) == 0x0A);
static_assert(offsetof(StreamChannel, saved) == 0x0E);
static_assert(offsetof(StreamChannel, fade_flags) == 0x10);
static_assert(offsetof(StreamChannel, unused) == 0x12);

// Guest address of bank slot b and of stream channel n.
constexpr GuestAddr Snd_BankSlotAddr(u32 b) noexcept { return kSoundBankSlots + 8 * b; }
constexpr GuestAddr Snd_StreamChannelAddr(u32 n) noexcept { return kStreamChannels + 20 * n; }

// Empties bank b (0..7) when it holds data: frees the voice of every wave
// with a nonzero offset and the bank's heap block; the slot becomes {0, 0}.
void Snd_FreeBank(u32 bank) noexcept;
// Empties stream channel n (0..3) when it has a source: frees its mixer
// stream slot and the source block, and zeroes the 20-byte record.
void Snd_FreeStream(u32 channel) noexcept;
