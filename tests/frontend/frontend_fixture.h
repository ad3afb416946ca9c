// A frame loop for the front-end screens: the recording table of
// frame_fixture.h with the real file tick over a synthetic Data folder and
// the real fade tick. Pad words are set by the test before each pass (the
// recording input frame writes none).
#pragma once
#include <functional>

#include "guest/file_api.h"
#include "guest/loader.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"
#include "world/screen_effects.h"

namespace frontend_fx {
inline std::function<void()> g_after_schedule;

inline void FileTick() noexcept { File_Tick(); }
inline void Schedule() noexcept {
    Task_Schedule();
    if (g_after_schedule) g_after_schedule();
}

inline FrameCalls Calls() {
    FrameCalls c = kRecordingCalls;
    c.file_tick = FileTick;
    c.schedule = Schedule;
    c.fade_tick = Fade_Tick;
    return c;
}
}  // namespace frontend_fx

class FrontendLoopTest : public FrameLoopTest {
protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Quit_SetMessageBox(nullptr);
        Disc_CloseAll();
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
