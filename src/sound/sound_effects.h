// The game's sound-effect routines over the mixer's voices. An effect id
// selects an 8-byte descriptor; the descriptor names a sound bank and a short
// run of its entries; each entry names one wave of the bank with its level,
// pan, loop flag and playback rate. Every sample that starts takes one of 32
// effect channels, which keep its level and fade; Snd_Tick (music.h) advances
// the fades and frees the channels of finished sounds once per pass.
//
// Level and pan of a sample at an object follow its distance and direction
// from the camera eye; footstep-like ids are remapped by the room's sound
// zones, ids are shifted for the characters of the extra modes, and loud
// effects raise the noise flag (2,25) that waiting room objects listen to.
#pragma once
#include <cstddef>

#include "guest/flags.h"
#include "guest/types.h"
#include "sound/fade.h"
#include "state/game_state.h"

// ---- Guest places -----------------------------------------------------------

inline constexpr GuestAddr kEffectChannels = 0x87F980;  // 32 EffectChannel
inline constexpr u32 kEffectChannelCount = 32;
inline constexpr GuestAddr kSeDescriptors = 0x6EED00;  // 8 bytes per effect id
inline constexpr GuestAddr kSoundBanks = 0x87FBE0;     // 8 SoundBankSlot
inline constexpr u32 kSoundBankCount = 8;
inline constexpr u32 kBankWaveTable = 256;  // the wave table's offset in a bank's data
inline constexpr u32 kBankWaves = 32;       // records of the wave table
inline constexpr u8 kNoBank = 0xFF;         // a descriptor's bank byte for an id without sound

// ObjectRecord fields the sound routines read.
inline constexpr u32 kObjPosition = 0x40;  // 3 x i16
inline constexpr u32 kObjKind = 0x58;      // byte
inline constexpr u32 kObjFloor = 0x5A;     // i16: floor level

// Game flags of the sound routines.
inline constexpr u32 kNoiseGroup = 2, kNoiseBit = 25;      // a loud effect sounded this game frame
inline constexpr u32 kLoadingGroup = 2, kLoadingBit = 15;  // a room is loading

// Distances beyond which an effect is silent.
inline constexpr u32 kSeNearRange = 1000000;
inline constexpr u32 kSeFarRange = 5000000;  // objects of kind 3, 6 and 8

// ---- Guest records ----------------------------------------------------------

#pragma pack(push, 1)
// One of the 32 effect channels: the voice it started and its level and fade.
struct EffectChannel {
    i32 voice;        // +0x0: mixer voice slot
    i32 age;          // +0x4: frames since the last finished-check
    u8 in_use;        // +0x8: 1 while taken
    u8 group;         // +0x9: the effect id that started it (compared as a signed byte)
    u8 fade_flags;    // +0xA: 0 none, kFadeAndStop, or fade only
    u8 fade_step;     // +0xB: level change per frame
    i16 level;        // +0xC: 0..127
    i16 fade_target;  // +0xE
};

// The effect descriptor of one id.
struct SeDescriptor {
    u8 flags;    // +0: bit 1 fixed level and pan, bits 2-3 extra entries, bit 0 unused
    u8 bank;     // +1: 0..7, kNoBank for no sound
    u8 list;     // +2: bits 0-6 the list number
    u8 entry;    // +3: bits 4-7 the first entry of the list
    u8 more[4];  // +4: unpacked by Se_Info only
};

// What Se_Info unpacks from a descriptor.
struct SeInfoResult {
    u8 bank;          // +0
    u8 list;          // +1
    u8 first;         // +2
    u8 entry_bit3;    // +3: descriptor byte 3 bit 3
    u8 entry_low;     // +4: descriptor byte 3 bits 0-2
    u8 fixed;         // +5
    u8 extra;         // +6: extra entries 0..3
    u8 flags_bit0;    // +7: descriptor byte 0 bit 0
    u8 more_low;      // +8: descriptor byte 4 bits 0-4
    u8 more_bit5;     // +9: descriptor byte 4 bit 5
    u8 more_rest[3];  // +10: descriptor bytes 5..7
};

// One sound bank slot: the bank's data (a heap block) and its wave table.
struct SoundBankSlot {
    GuestAddr data;   // +0: 0 = empty
    GuestAddr waves;  // +4: data + 256
};

// One bank entry: a sample of the bank and how to play it.
struct BankEntry {
    u8 wave;   // +0: wave-table record, 0 ends a run
    u8 loop;   // +1: nonzero loops
    u8 level;  // +2: 0..127
    u8 pan;    // +3: 0..128, 64 centre
    u32 rate;  // +4: playback rate in Hz, 0 = as the mixer keeps it
};

// One record of a bank's wave table.
struct WaveRecord {
    u32 offset;  // +0: the WAV image's offset from the bank's data, 0 = no wave
    i32 voice;   // +4: the mixer voice it was loaded into
};

// One sound zone of a room: a floor level and an x/z quad.
struct SoundZone {
    u8 unused;    // +0
    u8 latch;     // +1: nonzero reports the foot to the splash latch
    i8 floor;     // +2: floor level
    i8 variant;   // +3: 0, 1, 2; 3 = no change
    i16 quad[8];  // +4: four corners (x, z)
};
#pragma pack(pop)

static_assert(sizeof(EffectChannel) == 16);
static_assert(offsetof(EffectChannel, in_use) == 0x8);
static_assert(offsetof(EffectChannel, fade_flags) == 0xA);
static_assert(offsetof(EffectChannel, level) == 0xC);
static_assert(offsetof(EffectChannel, fade_target) == 0xE);
static_assert(sizeof(SeDescriptor) == 8);
static_assert(sizeof(SeInfoResult) == 13);
static_assert(offsetof(SeInfoResult, more_rest) == 10);
static_assert(sizeof(SoundBankSlot) == 8);
static_assert(sizeof(BankEntry) == 8);
static_assert(offsetof(BankEntry, rate) == 4);
static_assert(sizeof(WaveRecord) == 8);
static_assert(sizeof(SoundZone) == 20);
static_assert(offsetof(SoundZone, quad) == 4);

// Guest addresses of the records.
inline constexpr GuestAddr EffectChannelAddr(u32 n) noexcept { return kEffectChannels + 16 * n; }
inline constexpr GuestAddr SoundBankAddr(u32 n) noexcept { return kSoundBanks + 8 * n; }
inline constexpr GuestAddr SeDescriptorAddr(u32 id) noexcept { return kSeDescriptors + 8 * id; }
EffectChannel& Effect_Channel(u32 n) noexcept;

// ---- Routines ---------------------------------------------------------------

// Plays an effect at an object's position (or flat, object 0): id 56 rule,
// extra-mode shift, floor-zone remap, then every entry of the descriptor's run.
void Se_Play(GuestAddr object, u32 id) noexcept;
// Plays every entry of the effect's run with the given level and pan (no
// remap, no shift, no distance); the channels' group is the id.
void Se_PlayFlat(u32 id, i32 level, i32 pan) noexcept;
// Every channel of the group (compared as a signed byte) fades out to 0 at 4
// per frame and is freed there.
void Se_StopGroup(i32 group) noexcept;
// Sets channel 0..31's fade step, target and flags; any other channel is left.
void Snd_SetFade(i32 channel, i32 step, i32 target, i32 flags) noexcept;
// Every channel in use fades out to 0 at 5 per frame and is freed there.
void Snd_FadeOutAll() noexcept;
// Every channel in use stops its voice (which stays loaded) and is freed.
void Snd_ReleaseAll() noexcept;
// Zeroes the 32 channels (no mixer calls).
void Snd_ClearSlots() noexcept;
// Empties bank slot 0..7: the voices of its waves are freed, its data block
// goes back to the heap (only when it is a real heap block), slot := {0, 0}.
void Snd_FreeBank(u32 bank) noexcept;
// Unpacks the descriptor of id into the 13-byte SeInfoResult at result.
void Se_Info(u32 id, GuestAddr result) noexcept;
// The level (i32 at level_out) and pan (i32 at pan_out) of a sample of the
// given level played at the object, silent beyond maximum.
void Se_Calc(GuestAddr object, i32 level, GuestAddr pan_out, GuestAddr level_out, u32 maximum) noexcept;
// The id after the floor-zone remap of footstep ids 80/81 and 48/49.
u32 Se_Remap(GuestAddr object, u32 id) noexcept;
// Takes a channel for the voice and starts it with the bank entry's rate and
// loop, at the pan and level (scaled by the effect volume option).
void Se_Start(i32 voice, GuestAddr object, GuestAddr entry, i32 pan, i32 level, i32 group) noexcept;
// The per-frame step of the effect channels: fades, then the 30-frame check
// that frees the channels of finished voices. Snd_Tick runs it.
void Se_TickChannels() noexcept;

// The effect volume option scaled into a level: level x option / 15.
i32 Se_ScaledLevel(i32 level) noexcept;
