// ---- Integration point of the sound mixer ----
// The four mixer routines the data-file loader and the bank and stream frees
// call, with the mixer's own signatures. Until the mixer lands they are stubs
// that report themselves once as missing; when it lands this header and its
// .cpp are deleted and their users include "sound/mixer.h" instead.
#pragma once
#include "guest/types.h"

// Loads the WAV image at image, of which at most limit bytes belong to it,
// into a voice slot; the slot, or -1 (the stub loads nothing).
i32 Snd_LoadWavImage(GuestAddr image, u32 limit, i32 voice) noexcept;
// Decodes the MP3 image into a free stream slot; the slot, or -1.
i32 Strm_OpenMp3Image(GuestAddr image, i32 size, i32 loop) noexcept;
// Frees a voice slot / a stream slot.
void Mix_Free(i32 slot) noexcept;
void Mix_StrmFree(i32 slot) noexcept;
