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
#include "sound/sound_fixture.h"
#include "support/frame_fixture.h"
#include "world/screen_effects.h"

namespace frontend_fx {
inline std::function<void()> g_after_schedule;

inline void FileTick() noexcept { File_Tick(); }
inline void Schedule() noexcept {
    Task_Schedule();
    if (g_after_schedule) g_after_schedule();
}

// Interface sound ids 0 .. count-1 on test tones of bank 0; the group a
// channel plays is the id.
inline void InterfaceSounds(u32 count) {
    Mix_Reset();
    sound_test::SetOptions(1, 15, 15);
    std::vector<sound_test::EntrySpec> entries;
    std::vector<std::vector<u8>> waves;
    for (u32 id = 0; id < count; ++id) {
        entries.push_back(sound_test::EntrySpec{0, id, static_cast<u8>(id + 1), 0, 127, 64});
        waves.push_back(sound_test::ToneWav());
    }
    sound_test::MakeBank(0, entries, waves);
    for (u32 id = 0; id < count; ++id) sound_test::SetDescriptor(id, 0, 0, static_cast<u8>(id));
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
