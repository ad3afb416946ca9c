// The mixer's slot services shared by the files of the audio module that load
// sounds (the WAV and MP3 loaders); nothing outside src/audio includes this.
#pragma once
#include "audio/mixer.h"

// The voice slot record itself (index below kMixVoices).
SoundSlot& Mix_VoiceRecord(u32 slot) noexcept;
// Releases the samples and zeroes the whole record.
void Mix_ReleaseSlot(SoundSlot& s) noexcept;
// Recomputes the linear gains from volume and pan.
void Snd_GainsFromVolPan(SoundSlot& s) noexcept;
// Whether the VSN_SNDLOG lines are on.
bool Mix_LogOn() noexcept;
// Bytes of guest memory readable from a guest address, at most want: 0 when
// the address lies outside guest memory.
u32 Mix_GuestSpan(GuestAddr a, u64 want) noexcept;
