// Fuzz target of the room script interpreter: the input is a room's script
// block (its header with the pool sizes and the globals word, the thread
// table, the bytecode), laid where a room file puts it, its pools carved as
// the room set-up carves them; Script_Init starts it and Script_Tick runs 60
// passes. The interpreter must end every bad thread with its own line, never
// fault and never hang (each thread has its instruction budget).
//
// The block may be at most the room file's area from its script offset; a
// larger input is cut there, as a room file's copy chunk cannot place more.
#include <vector>

#include "audio/mixer.h"
#include "fuzz/fuzz_guest.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/tasks.h"
#include "support/data_files.h"
#include "support/frame_buffers.h"
#include "support/room_files.h"
#include "support/script_machine.h"
#include "world/script.h"

namespace {

constexpr int kPasses = 60;
constexpr size_t kMostBytes = kRoomFileEnd - kTestScriptBlock;

DataFolder* g_folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = new DataFolder();
    g_folder->Use();
    FuzzGuest_Start();
    Task_EndAll();
    File_Reset();
    Quit_Reset();
    Quit_SetMessageBox(nullptr);
    Mix_Reset();
    g_set_u32(kGameStatePtrWord, kGameState);
    // Opcodes that fade or shake draw their packets into the current buffer.
    FrameBuffers();
    FuzzGuest_Snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size == 0) return 0;  // no block to lay
    if (size > kMostBytes) size = kMostBytes;
    const std::vector<u8> block(data, data + size);
    Script_ForgetReports();
    InstallScriptBlock(block);
    Script_Init();
    for (int i = 0; i < kPasses && !Quit_Requested(); ++i) Script_Tick();
    Task_EndAll();
    Disc_CloseAll();
    Mix_Reset();
    File_Reset();
    Quit_Reset();
    FuzzGuest_Reset();
    return 0;
}
