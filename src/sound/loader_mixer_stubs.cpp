// ---- Integration point of the sound mixer: stubs, deleted when it lands ----
// Each reports itself once; the slot-returning ones answer -1, the mixer's
// own "no slot", so nothing is taken for a loaded sound.
#include "sound/loader_mixer_stubs.h"

#include "guest/routines.h"

i32 Snd_LoadWavImage(GuestAddr, u32, i32) noexcept {
    Routine_ReportMissing("Snd_LoadWavImage");
    return -1;
}

i32 Strm_OpenMp3Image(GuestAddr, i32, i32) noexcept {
    Routine_ReportMissing("Strm_OpenMp3Image");
    return -1;
}

void Mix_Free(i32) noexcept { Routine_ReportMissing("Mix_Free"); }

void Mix_StrmFree(i32) noexcept { Routine_ReportMissing("Mix_StrmFree"); }
