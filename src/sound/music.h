// The music streams, the voice-over and the room sound table. Music plays on
// four stream channels, each bound to a mixer stream slot that the loader
// filled from a data file's stream chunk; the channels start, fade, halt and
// duck under the game's control. A per-room table inside the saved progress
// names each room's music and the channels that play there. Voice-over
// lines are WAV files "Speech\%04d.DAT" read whole and played on mixer voice
// slot 0. Snd_Tick runs once per pass of the frame loop: stream fades, the
// effect channels' step (sound_effects.h) and the end of a finished line.
#pragma once
#include <cstddef>

#include "guest/types.h"

// ---- Guest places -----------------------------------------------------------

inline constexpr GuestAddr kStreamChannels = 0x87FB80;  // 4 StreamChannel
inline constexpr u32 kStreamChannelCount = 4;
inline constexpr GuestAddr kMusicPrevCode = 0x87FBD2;      // u16: the previous music code
inline constexpr GuestAddr kMusicCode = 0x87FBD4;          // u16: the current music code
inline constexpr GuestAddr kSpareRoomSound = 0x87FBD8;     // RoomSound handed out for rooms the table lacks
inline constexpr GuestAddr kVoiceOver = 0x7598C8;          // VoiceOverBlock
inline constexpr GuestAddr kRoomSoundDefaults = 0x704014;  // the ten default tables in the data image
inline constexpr u32 kSoundAreas = 10;
inline constexpr u32 kRoomSoundRecords = 88;
inline constexpr u16 kNoMusic = 0xFFFF;

// Game flags of the music routines.
inline constexpr u32 kVoiceGroup = 2, kVoiceBit = 0;         // a voice-over line is loaded
inline constexpr u32 kMusicOffGroup = 0, kMusicOffBit = 10;  // music off

// ---- Guest records ----------------------------------------------------------

#pragma pack(push, 1)
// One of the four music channels.
struct StreamChannel {
    i32 slot;         // +0x00: mixer stream slot
    u32 source;       // +0x04: heap block of the MP3 image, 0 = empty
    u8 active;        // +0x08: 1 while started
    u8 pad;           // +0x09
    i16 level;        // +0x0A: 0..127
    i16 fade_target;  // +0x0C
    i16 saved;        // +0x0E: target saved by Snd_Duck, -1 = none
    u8 fade_flags;    // +0x10: 0 none, kFadeAndStop halts at the target, else fade only
    u8 fade_step;     // +0x11
    u8 unused[2];     // +0x12
};

// The voice-over line that is loaded.
struct VoiceOverBlock {
    i32 slot;    // +0: mixer voice slot (0)
    u32 block;   // +4: heap block holding the file
    i32 frames;  // +8: frames since the last finished-check
};

// One room's record of the room sound table.
struct RoomSound {
    u16 music;  // +0: music code, kNoMusic = none
    u16 mask;   // +2: bit i starts stream channel i & 3
};
#pragma pack(pop)

static_assert(sizeof(StreamChannel) == 20);
static_assert(offsetof(StreamChannel, source) == 0x04);
static_assert(offsetof(StreamChannel, active) == 0x08);
static_assert(offsetof(StreamChannel, level) == 0x0A);
static_assert(offsetof(StreamChannel, fade_target) == 0x0C);
static_assert(offsetof(StreamChannel, saved) == 0x0E);
static_assert(offsetof(StreamChannel, fade_flags) == 0x10);
static_assert(offsetof(StreamChannel, fade_step) == 0x11);
static_assert(sizeof(VoiceOverBlock) == 12);
static_assert(sizeof(RoomSound) == 4);

inline constexpr GuestAddr StreamChannelAddr(u32 n) noexcept { return kStreamChannels + 20 * n; }
StreamChannel& Stream_Channel(u32 n) noexcept;

// ---- Routines ---------------------------------------------------------------

// Once per pass: stream fades (and, with the PC fixes, every active stream's
// volume following the music option), the effect channels' step, and the
// voice-over's finished-check every 30 frames.
void Snd_Tick() noexcept;
// Starts channel 0..3, or turns its pending halt into a rise back to 127.
void Strm_Start(i32 channel) noexcept;
// Strm_Start(i & 3) for every set bit i of bits 0..7.
void Strm_StartMask(u32 mask) noexcept;
// Sets the fade of a started channel 0..3 that has a source.
void Strm_SetFade(i32 channel, i32 step, i32 target, i32 flags) noexcept;
// Stops a started channel 0..3 that has a source (its stream stays loaded at
// its position) and silences it.
void Strm_Halt(i32 channel) noexcept;
// Strm_Halt of the four channels.
void Strm_HaltAll() noexcept;
// Empties channel 0..3: its stream slot is freed, its source goes back to the
// heap (only when it is a real heap block), the record is zeroed.
void Snd_FreeStream(i32 channel) noexcept;
// Every started stream and every effect channel in use fades out and stops.
void Snd_FadeAll() noexcept;
// At the start of a door scene: fades out the streams the destination room
// does not keep, and every playing effect.
void Snd_LeaveRoom() noexcept;
// Lowers music (to 90) and playing effects (to 50) for a menu.
void Snd_Duck() noexcept;
// Raises them back after Snd_Duck.
void Snd_Unduck() noexcept;
// Pauses / resumes the voices of the effect channels in use and the started streams.
void Snd_PauseAll() noexcept;
void Snd_ResumeAll() noexcept;
// Plays voice-over line n ("Speech\%04d.DAT") at the level of its type.
void Voice_Play(i32 type, i32 n) noexcept;
// Stops and frees the voice-over line.
void Voice_Stop() noexcept;
// effect volume option x (120 for type 1, 127 for type 2, 110 otherwise) / 15.
i32 Voice_Volume(i32 type) noexcept;
// The guest address of a room's RoomSound; an area above 9 gives the first
// record; a room the area's table lacks gives the spare record, refilled with
// no music on every call.
GuestAddr Room_SoundSlot(u32 area, u32 room) noexcept;
// Copies the ten default tables of the data image into the room sound table.
void Snd_InitRoomTables() noexcept;
// Starts the channels of the current room's mask.
void Room_SoundInit() noexcept;
// The current room's music code, recording a change in the music code words.
u32 Snd_RoomMusic() noexcept;
// The map section of a room.
u32 Area_SoundArea(u32 area, u32 room) noexcept;
