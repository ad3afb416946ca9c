// Fuzz target of the WAV image loader: the input is a voice-over or bank
// sample lying at the top of guest memory, loaded into a voice slot and
// played, once straight and once looping. The loader writes no guest memory.
#include "fuzz/fuzz_guest.h"
#include "audio/mixer.h"

namespace {
i16 g_out[2 * 700];
}

// One guest machine and a fresh mixer for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzGuest_Start();
    FuzzGuest_Snapshot();
    Mix_Reset();
    return 0;
}

// Loads one input as the voice-over, plays it and checks the slot.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const GuestAddr src = FuzzGuest_PlaceInput(data, size);
    const i32 slot = Snd_LoadWavImage(src, static_cast<u32>(size), 1);
    FUZZ_CHECK(slot == 0, "fuzz: the voice-over went to slot %d\n", slot);
    const SoundSlot* s = Mix_VoiceSlot(0);
    FUZZ_CHECK(s->allocated && s->samples && s->channels >= 1 && s->rate > 0, "fuzz: voice slot 0 is not usable\n");
    // Every sample frame comes from bytes of the image.
    FUZZ_CHECK(u64{s->frames} * s->channels <= size, "fuzz: %u frames of %u channels from %zu bytes\n", s->frames,
               s->channels, size);
    Mix_Play(0, 0, 0);
    Mix_Run(g_out, 700);
    Mix_Play(0, 0, 1);
    Mix_Run(g_out, 700);
    FuzzGuest_Check("Snd_LoadWavImage", {});
    Mix_Reset();
    FuzzGuest_Reset();
    return 0;
}
