// The software mixer under the game's sound routines: 1024 voice slots (slot 0
// carries the voice-over, 1..1023 the bank samples) and 16 stream slots (the
// music, decoded whole when opened). Once per pass of the frame loop
// Mix_Frame mixes the frames that pass lasts, lets the capture hook add the
// movie soundtrack, converts to signed 16-bit stereo and hands the block to
// the sink chosen at start-up.
//
// Levels follow a decibel model in hundredths of a decibel: volume -10000..0,
// pan -10000 (left only) .. +10000 (right only). Every operation on a slot
// ignores an index out of range (compared unsigned, so -1 is out of range)
// and, unless noted, a slot that holds no sound. Everything runs on the main
// thread; nothing here is touched by the audio device's own thread.
#pragma once
#include "guest/types.h"

inline constexpr u32 kMixVoices = 1024;
inline constexpr u32 kMixStreams = 16;
inline constexpr u32 kMixMaxFrames = 8192;  // frames mixed in one piece / one pass at most
inline constexpr u32 kMixDefaultRate = 44100;

// One voice or stream: fully decoded signed 16-bit frames (interleaved when
// stereo) and how they are being played.
struct SoundSlot {
    i16* samples;   // owned by the slot
    u32 frames;     // sample frames held
    u32 channels;   // 1 or 2
    u32 rate;       // native rate in Hz
    u32 play_rate;  // playback rate in Hz; 0 = rate
    f64 position;   // read position in source frames, fraction kept
    u8 allocated;   // the slot holds a sound
    u8 playing;     // the slot is being mixed
    u8 loop;        // wrap at the end instead of stopping
    u8 paused;      // playing was cleared by a pause and a resume restores it
    f32 gain_left;  // linear gains from volume and pan
    f32 gain_right;
    i32 volume;  // -10000..0
    i32 pan;     // -10000..+10000, 0 = centre
};

// Receives each mixed block: interleaved s16 stereo frames and their count.
using MixSinkFn = void (*)(const i16* frames, u32 count);
// Adds its own sound into the float mix buffer (left, right per frame).
using MixCaptureFn = void (*)(f32* mix, u32 frames);

// Output rate (0 means 44100) and the sink (nullptr: mixed blocks are discarded).
void Mix_SetOutput(u32 rate, MixSinkFn sink) noexcept;
// The output rate in Hz.
u32 Mix_Rate() noexcept;
// Installs or removes (nullptr) the capture hook.
void Mix_SetCapture(MixCaptureFn hook) noexcept;
// Turns the VSN_SNDLOG lines on the standard error stream on or off
// (start-up reads the variable once and sets this).
void Mix_SetLog(bool on) noexcept;

// Mixes one pass of the frame loop at the given frame divider and delivers it
// to the sink: rate x divider / 60 frames with the fraction carried to the
// next pass, at most 8192.
void Mix_Frame(u32 divider) noexcept;
// Mixes n frames of every playing slot into out (2 x n values).
void Mix_Run(i16* out, u32 n) noexcept;

// Loads the WAV image at a guest address, of which at most limit bytes
// belong to it, into a voice slot (slot 0 when voice is nonzero, else the
// first free of 1..1023). Returns the slot or -1 when none is free.
i32 Snd_LoadWavImage(GuestAddr image, u32 limit, i32 voice) noexcept;
// Decodes the MP3 image at a guest address into the first free stream slot.
// Returns the slot or -1 when none is free.
i32 Strm_OpenMp3Image(GuestAddr image, i32 size, i32 loop) noexcept;

// Voice operations.
void Mix_Play(i32 slot, u32 play_rate, i32 loop) noexcept;
void Mix_SetVolume(i32 slot, i32 level) noexcept;
void Mix_SetPan(i32 slot, i32 pan) noexcept;
i32 Mix_IsPlaying(i32 slot) noexcept;
void Mix_Stop(i32 slot) noexcept;
void Mix_Free(i32 slot) noexcept;
void Mix_Pause(i32 slot) noexcept;
void Mix_Resume(i32 slot) noexcept;

// Stream operations.
void Mix_StrmPlay(i32 slot) noexcept;
void Mix_StrmStop(i32 slot) noexcept;
void Mix_StrmSetVolume(i32 slot, i32 level) noexcept;
void Mix_StrmFree(i32 slot) noexcept;
void Mix_StrmPause(i32 slot) noexcept;
void Mix_StrmResume(i32 slot) noexcept;

// Bytes of sample memory held now by all voice and stream slots.
u64 Mix_VoiceBytes() noexcept;

// Read-only view of a slot for diagnostics and tests; nullptr out of range.
const SoundSlot* Mix_VoiceSlot(u32 slot) noexcept;
const SoundSlot* Mix_StreamSlot(u32 slot) noexcept;
// Frees every slot and restores the start state (output 44100, no sink, no
// capture hook, no carried fraction, log off): a fresh mixer.
void Mix_Reset() noexcept;
