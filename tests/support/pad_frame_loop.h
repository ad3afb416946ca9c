// The frame loop with real pads: the poll gives pad 1 what the test's function
// says for each pass (counted from 0), the pads go through the input layer's
// words (Pad_SetHostWords, Input_Frame) and the tasks are scheduled for real;
// every other outside call is the recorder's (frame_fixture.h).
#pragma once
#include <functional>
#include <utility>

#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "support/frame_fixture.h"
#include "world/input_frame.h"

namespace pad_loop {

inline std::function<u16(u32 pass)> g_pad1;
inline u32 g_polls = 0;

inline FramePads Poll(bool& quit) noexcept {
    quit = false;
    const u16 pad1 = g_pad1 ? g_pad1(g_polls) : 0;
    ++g_polls;
    return {pad1, 0};
}
inline void HostPads(FramePads p) noexcept { Pad_SetHostWords(p.pad1, p.pad2); }
inline void InputFrame() noexcept { Input_Frame(0); }
inline void Schedule() noexcept { Task_Schedule(); }

inline FrameCalls& Calls() {
    static FrameCalls c = [] {
        FrameCalls k = kRecordingCalls;
        k.poll = Poll;
        k.set_host_pads = HostPads;
        k.input_frame = InputFrame;
        k.schedule = Schedule;
        return k;
    }();
    return c;
}

// No task, divider 2, pass 0, the real pads' table in place.
inline void Start(std::function<u16(u32 pass)> pad1 = {}) {
    Task_EndAll();
    g_pad1 = std::move(pad1);
    g_polls = 0;
    g_set_u32(kFrameDividerWord, 2);
    g_rec = FrameRecord{};
    Frame_SetCalls(&Calls());
    Frame_LoopRestart();
}
inline void Stop() {
    Task_EndAll();
    g_pad1 = {};
    Frame_SetCalls(nullptr);
    Frame_LoopRestart();
}

}  // namespace pad_loop
