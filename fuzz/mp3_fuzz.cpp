// Fuzz target of the music stream opener: the input is an MP3 image lying at
// the top of guest memory, decoded whole into a stream slot and played. The
// decoder writes no guest memory.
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

// Opens one input as a looping stream, plays it and checks the slot.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const GuestAddr src = FuzzGuest_PlaceInput(data, size);
    const i32 slot = Strm_OpenMp3Image(src, static_cast<i32>(size), 1);
    FUZZ_CHECK(slot == 0, "fuzz: the stream went to slot %d\n", slot);
    const SoundSlot* s = Mix_StreamSlot(0);
    FUZZ_CHECK(s->allocated && s->channels == 2 && s->rate > 0, "fuzz: stream slot 0 is not usable\n");
    // No MPEG audio frame yields more than 24 sample frames per byte; the
    // bound is loose, it only catches output that grows without input.
    FUZZ_CHECK(u64{s->frames} <= 64 * u64{size} + 4608, "fuzz: %u frames from %zu bytes\n", s->frames, size);
    Mix_StrmPlay(0);
    Mix_Run(g_out, 700);
    FuzzGuest_Check("Strm_OpenMp3Image", {});
    Mix_Reset();
    FuzzGuest_Reset();
    return 0;
}
