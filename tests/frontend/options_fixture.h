// A fresh machine for the options screen and the pause: buffer 0 current
// with empty lists, three test sounds (effect ids 0, 1, 2 on waves of their
// own, so the channel a press takes names its sound), a Data folder, and a
// call observer that writes down every call by id and task change. Pass()
// runs one pass of the tasks with a pad word given.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "frontend/options.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/frame_buffers.h"
#include "support/fresh_run.h"
#include "support/guest_machine.h"

namespace optfx {

using namespace sound_test;

constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000, kConfirm = 0x20, kCancel = 0x40;

inline std::vector<std::string> g_trace;
inline void Record(const char* what) { g_trace.emplace_back(what); }
inline bool Has(const std::string& what) { return std::find(g_trace.begin(), g_trace.end(), what) != g_trace.end(); }

inline OptionState& Opt() { return g_ref<OptionState>(kOptionState); }
inline OptionSettings& Settings() { return Gs().option_settings; }

// A fresh machine with three test sounds: effect ids 0, 1 and 2 play lists 1..3
// of bank 0, so the channel a press takes names its sound.
class OptionsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshRun();
        Mix_Reset();
        folder_.Use();
        MakeBank(0, {{1, 0, 1, 0, 127, 64}, {2, 0, 2, 0, 127, 64}, {3, 0, 3, 0, 127, 64}},
                 {ToneWav(), ToneWav(), ToneWav()});
        for (u8 id = 0; id < 3; ++id) SetDescriptor(id, 0, static_cast<u8>(id + 1), 0);
        SetOptions(1, 15, 15);
        g_trace.clear();
        sounds_.clear();
        Routine_SetObserver(Record);
        FrameBuffers();
    }
    void TearDown() override {
        Routine_SetObserver(nullptr);
        Task_EndAll();
        Quit_Reset();
        Mix_Reset();
    }
    // One pass of task 0 with `pressed` newly pressed; the sounds it started are kept.
    void Pass(u16 pressed) {
        g_set_u16(kPad1Pressed, pressed);
        FrameBuffers();
        ++Gs().frame_counter;
        File_Tick();
        Task_Schedule();
        for (u32 n = 0; n < kEffectChannelCount; ++n) {
            EffectChannel& c = Effect_Channel(n);
            if (!c.in_use) continue;
            sounds_.push_back(c.group);
            c.in_use = 0;
        }
    }
    DataFolder folder_;
    std::vector<int> sounds_;
};


}  // namespace optfx
