// Fuzz target of the save file: the input is one SAVE05.DAT in a saves folder
// that also holds a good SAVE03.DAT. The boot's slot scan runs over the folder
// (as task 0, one pass), then the slot is read through Card_ReadSlot into the
// save screen's image, and applied when it reads as valid.
//
// The scan may write its flags, summaries and the save-exists byte, the game
// mode and pad words it clears and the task records; the read may write the
// image. Only a valid save may change the ProgressBlock and the mirror, and
// then to the image's own block; a broken one leaves both alone. SAVE03.DAT
// is never changed.
#include <cstring>
#include <fstream>
#include <string>

#include "audio/mixer.h"
#include "frontend/save_file.h"
#include "fuzz/fuzz_guest.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/progress_block.h"
#include "support/road_folder.h"
#include "support/temp_folder.h"

namespace {

constexpr u32 kSlot = 5;
constexpr GuestAddr kImage = kSaveScreenWork;
constexpr GuestAddr kProgress = VSN_GS_ADDR(progress);

TempFolder* g_saves = nullptr;
std::string g_other;  // SAVE03.DAT as written

void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) Fuzz_Fail("fuzz: cannot write %s\n", path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_saves = new TempFolder();
    g_other = Road_SaveImage(0, 3, 1, 1, 0);
    if (g_other.size() != kSaveImageSize) Fuzz_Fail("fuzz: no save image to keep beside the input\n");
    WriteFile(*g_saves / "SAVE03.DAT", g_other.data(), g_other.size());
    FuzzGuest_Start();
    FileApi_SetBaseFolder(g_saves->path());
    FileApi_SetSaveFolder(g_saves->path());
    Task_EndAll();
    Disc_CloseAll();
    File_Reset();
    Quit_Reset();
    Quit_SetMessageBox(nullptr);
    Mix_Reset();
    g_set_u32(kGameStatePtrWord, kGameState);
    FuzzGuest_Snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    WriteFile(*g_saves / "SAVE05.DAT", data, size);

    Task_Start(0, rid::Save_ScanTask);
    Task_Schedule();
    Task_EndAll();
    const u32 read = Card_ReadSlot(kSlot, kImage);
    FUZZ_CHECK(read == kCardBroken || read == kCardValid, "fuzz: the slot's file read as %u\n", read);
    const bool valid = read == kCardValid;
    FUZZ_CHECK(!valid || size == kSaveImageSize, "fuzz: a save of %zu bytes read as valid\n", size);
    if (valid) {
        Card_Apply(kImage);
        FUZZ_CHECK(std::memcmp(g_ptr(kProgress), g_ptr(kImage + offsetof(SaveImage, progress)), kProgressBlockSize) ==
                           0 &&
                       std::memcmp(g_ptr(kSaveMirror), g_ptr(kImage + offsetof(SaveImage, progress)),
                                   kProgressBlockSize) == 0,
                   "fuzz: a valid save did not load whole\n");
    }
    FUZZ_CHECK(ReadFile(*g_saves / "SAVE03.DAT") == g_other, "fuzz: another slot's file changed\n");

    const GuestAddr summaries = VSN_GS_ADDR(save_summaries);
    GuestSpan spans[] = {
        {kSaveSlotFlags, kSaveSlotFlags + 4 * kSaveSlots},
        {summaries, summaries + 16 * kSaveSlots},
        {kSaveExistsByte, kSaveExistsByte + 1},
        {VSN_GS_ADDR(game_mode), VSN_GS_ADDR(game_mode) + 4},
        {kPad1PressedOn, kPad1PressedOn + 2},
        {kPad1HeldOn, kPad1HeldOn + 2},
        {kPad1Held, kPad1Held + 2},
        {kPad1Pressed, kPad1Pressed + 2},
        {kTaskRecords, kCurrentTaskWord + 4},
        {kScratchBottom, kScratchTop},
        {kImage, kImage + kSaveImageSize},
        {kProgress, kProgress + (valid ? kProgressBlockSize : 0)},
        {kSaveMirror, kSaveMirror + (valid ? kProgressBlockSize : 0)},
    };
    FuzzGuest_Check(valid ? "the load of a valid save" : "the read of a broken save", spans, std::size(spans));
    Disc_CloseAll();
    File_Reset();
    Quit_Reset();
    FuzzGuest_Reset();
    return 0;
}
