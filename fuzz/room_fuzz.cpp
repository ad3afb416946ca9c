// Fuzz target of the room loader: the input is room 1's room file (ST101.DAT)
// and, after it (fuzz_play_split.h), its camera file (ST101.DBS), both in the
// road's Data folder. A new game enters room 1 through the room loader and
// plays 60 passes there. A damaged camera block is reported and skipped, a
// wild guest pointer ends the input (the guard of fuzz_play.h); a host fault
// or a sanitizer report is a finding.
#include "fuzz/fuzz_play.h"
#include "fuzz/fuzz_play_split.h"
#include "guest/loader.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "state/game_state.h"

namespace {

constexpr int kEntryPasses = 40;  // the room file, the camera and the player's files
constexpr int kPlayPasses = 60;

// A new game into room 1, then the passes in it.
void Play(void*) {
    Task_Start(0, rid::GameTask);
    for (int entry = 0; entry < kEntryPasses; ++entry) {
        if (!FuzzPlay_Pass()) return;
        if (Gs().game_mode == 3 && !File_IsBusy() && Gs().loaded_room_file >= 0) break;
    }
    for (int i = 0; i < kPlayPasses; ++i)
        if (!FuzzPlay_Pass()) return;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzPlay_Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const auto [room, camera] = FuzzPlay_Split(data, size);
    FuzzPlay_WriteData("ST101.DAT", room);
    FuzzPlay_WriteData("ST101.DBS", camera);
    FuzzPlay_Guarded(Play, nullptr);
    FuzzPlay_Reset();
    return 0;
}
