// A fresh guest for a test that runs tasks and reads files.
#pragma once
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/tasks.h"
#include "support/guest_machine.h"

// A fresh guest machine with no task, no file load under way, no quit asked
// for and no disc file open, the game record's address in its start-up word.
inline void FreshRun() {
    FreshGuest();
    Task_EndAll();
    Disc_CloseAll();
    g_set_u32(kGameStatePtrWord, kGameState);
}
