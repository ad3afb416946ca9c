// Fuzz target of a creature's model file: the input is the raptor's model
// file (its body, its animation set with frame flags, events and attack-box
// lists), in the road's Data folder of the raptor run: room 1's script places
// the raptor with op 0x1A as a creature of its family. Once it is there it is
// moved to stand in reach of the player, in its normal state, and 60 passes
// run its think, its attack tests and its animation events. A wild guest
// pointer ends the input (fuzz_play.h); a host fault is a finding.
#include <string>

#include "fuzz/fuzz_guest.h"
#include "fuzz/fuzz_play.h"
#include "guest/loader.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/road_folder.h"

namespace {

constexpr int kEntryPasses = 60;  // the room, the player's files, the script's placing and the model
constexpr int kPlayPasses = 60;

std::string g_model;  // the model file's name

ObjectRecord* Raptor() {
    const GuestAddr objects = Gs().objects;
    if (objects < kGuestLow || objects >= kGuestEnd) return nullptr;
    ObjectRecord& o = ObjAt(objects + sizeof(ObjectRecord) * kRoadRaptorSlot);
    return o.model != 0 ? &o : nullptr;
}

void Play(void*) {
    Task_Start(0, rid::GameTask);
    ObjectRecord* raptor = nullptr;
    for (int entry = 0; entry < kEntryPasses && !raptor; ++entry) {
        if (!FuzzPlay_Pass()) return;
        if (Gs().game_mode == 3 && !File_IsBusy()) raptor = Raptor();
    }
    if (raptor) {
        // A step ahead of the player at the entry, facing it, out of its walk-in.
        raptor->x = 0;
        raptor->z = 900;
        raptor->yaw = 2048;
        raptor->state_word = 0x10000;
    }
    for (int i = 0; i < kPlayPasses; ++i)
        if (!FuzzPlay_Pass()) return;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RoadOptions options;
    options.raptor = true;
    FuzzPlay_Start(options);
    g_model = Road_RaptorFile();
    FuzzGuest_Reset();  // Road_RaptorFile read the image on a fresh machine
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzPlay_WriteData(g_model, data, size);
    FuzzPlay_Guarded(Play, nullptr);
    FuzzPlay_Reset();
    return 0;
}
