// A frame loop for the front-end screens: the recording table of
// frame_fixture.h with the real file tick over a synthetic Data folder and a
// fade model standing in for the fade tick. Pad words are set by the test
// before each pass (the recording input frame writes none).
//
// The fade model: a test calls StartFade(frames) from its observer when the
// routine under test starts a fade; flag (2,6) is then set and clears after
// that many fade ticks, as a running fade would.
#pragma once
#include <functional>

#include "guest/file_api.h"
#include "guest/loader.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"

namespace frontend_fx {
inline int g_fade_left = 0;
inline std::function<void()> g_after_schedule;

inline void FileTick() noexcept { File_Tick(); }
inline void Schedule() noexcept {
    Task_Schedule();
    if (g_after_schedule) g_after_schedule();
}
inline void FadeTick() noexcept {
    if (g_fade_left > 0 && --g_fade_left == 0) Flag_Set(kFlagFadeRunning, 0);
}
inline void StartFade(int frames) {
    g_fade_left = frames;
    Flag_Set(kFlagFadeRunning, 1);
}

inline FrameCalls Calls() {
    FrameCalls c = kRecordingCalls;
    c.file_tick = FileTick;
    c.schedule = Schedule;
    c.fade_tick = FadeTick;
    return c;
}
}  // namespace frontend_fx

class FrontendLoopTest : public FrameLoopTest {
protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Quit_SetMessageBox(nullptr);
        Disc_CloseAll();
        frontend_fx::g_fade_left = 0;
        frontend_fx::g_after_schedule = nullptr;
        calls_ = frontend_fx::Calls();
        Frame_SetCalls(&calls_);
        folder_.Use();
    }
    void TearDown() override {
        frontend_fx::g_after_schedule = nullptr;
        Disc_CloseAll();
        File_Reset();
        FrameLoopTest::TearDown();
    }
    DataFolder folder_;
    FrameCalls calls_{};
};
