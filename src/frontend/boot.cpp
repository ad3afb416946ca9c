// The boot task and the picture loader.
#include "frontend/boot.h"

#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "world/screen_effects.h"

namespace {

// Runs the start-up sequence as an endless task that calls one state routine per pass, picked from
// the boot table by RootWork's state. The first state loads the core data file, the next two drive
// Root_Picture through its steps, and the last hands the task over to the save scan. RootWork
// carries the progress between passes, so the state routines return quickly except where a file
// load makes the task sleep.
constexpr u16 kSkipButtons = kPadConfirm | kPadPause;  // confirm, pause

RootWork& Work(GuestAddr a) noexcept { return g_ref<RootWork>(a); }

void SleepWhileBusy() noexcept {
    while (File_IsBusy()) Task_Sleep(1);
}

// The picture copied to its buffer and shown as the plate.
void LoadPicture(u32 n) noexcept {
    // The first wait lets an earlier request finish; the second holds back the plate flag until
    // the buffer is filled.
    SleepWhileBusy();
    // The low half of the table word is the file number: picture 7 gives file 18, picture 9 file
    // 483. Nothing checks n, so it must stay below kPictureCount.
    File_RequestRaw(g_u32(kPictureTable + 4 * n) & 0xFFFF, kPictureBuffer, kPictureLimit);
    SleepWhileBusy();
    Flag_Set(kFlagPlateDrawn, 1);
    Gs().plate_picture = kPictureBuffer;
}

}  // namespace

u32 RootTask(u32) noexcept {
    // Clears state, step and skipped together; hold is set later, by picture step 0.
    g_set_u32(kRootWork, 0);
    for (;;) {
        RoutineCall(g_u32(kBootTable + 4 * u32{Work(kRootWork).state}), kRootWork);
        Task_Sleep(1);
    }
}

u32 Root_Boot(u32 work) noexcept {
    // The sleeps below happen inside this call, so RootTask reaches state 1 only after the core
    // file has loaded.
    Work(work).state = 1;
    g_set_u8(kBootDoneByte, 1);
    g_set_u32(kFrameDividerWord, 0);  // the host's unpaced-menu rate while the pictures show
    Flag_Set(kFlagPlateDrawn, 0);
    Gs().plate_picture = kPictureBuffer;
    SleepWhileBusy();
    File_RequestLoad(kCoreDataFile);
    SleepWhileBusy();
    return 0;
}

void Root_Picture(GuestAddr work, u32 n, u32 skippable) noexcept {
    RootWork& w = Work(work);
    switch (w.step) {
        case 0:
            w.step = 1;
            LoadPicture(n);
            w.hold = kPictureHold;
            Flag_Set(kFlagPlateDrawn, 1);
            Fade_Set(0, kPictureFade, 1);
            break;
        case 1:
            if (!Flag_Check(kFlagFadeRunning)) w.step = 2;
            break;
        case 2:
            // Counts from 180 to 0, one per pass; a skip zeroes it so that the fade-out starts in
            // the same pass.
            w.hold = static_cast<i16>(w.hold - 1);
            // The raw word: a skip works even while input is off.
            if (skippable && (g_u16(kPad1RawPressed) & kSkipButtons)) {
                w.hold = 0;
                w.skipped = 1;
            }
            if (w.hold == 0) {
                w.step = 3;
                Fade_Set(1, kPictureFade, 1);
            }
            break;
        case 3:
            if (!Flag_Check(kFlagFadeRunning)) {
                Flag_Set(kFlagPlateDrawn, 0);
                // Both pictures share this work block, so the step must return to 0 before the
                // next state uses it.
                w.step = 0;
                w.state = static_cast<u8>(w.state + 1);
            }
            break;
        default: break;
    }
}

// State 1 shows the warning picture, state 2 the logo: the routine names are
// the other way round, as the boot table has them.
u32 Root_Logo(u32 work) noexcept {
    Root_Picture(work, kPictureWarning, 0);
    return 0;
}

u32 Root_Warning(u32 work) noexcept {
    RootWork& w = Work(work);
    // On the pass after a skip, state 2 becomes 3 at once, without waiting for the fade-out.
    if (w.skipped) {
        w.state = static_cast<u8>(w.state + 1);
        return 0;
    }
    Root_Picture(work, kPictureLogo, 1);
    return 0;
}

u32 Root_ToTitle(u32) noexcept {
    g_set_u32(kFrameDividerWord, 2);
    Task_Change(rid::Save_ScanTask);
    return 0;
}

u32 Screen_LoadImage(u32 n) noexcept {
    LoadPicture(n);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_boot, VSN_ROUTINE(RootTask), VSN_ROUTINE(Root_Boot), VSN_ROUTINE(Root_Logo),
                  VSN_ROUTINE(Root_Warning), VSN_ROUTINE(Root_ToTitle), VSN_ROUTINE(Screen_LoadImage));

VSN_IMAGE_TABLES(frontend_boot) {
    // The order is the state number, which Root_Boot and Root_Picture advance.
    b.ids(kBootTable, {rid::Root_Boot, rid::Root_Logo, rid::Root_Warning, rid::Root_ToTitle});
    b.words(kPictureTable, {229, 229, 231, 232, 233, 118, 237, 18, 487, 483, 485, 484, 486, 488, 238});
}

}  // namespace
