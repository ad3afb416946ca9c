// A frame loop with every outside call replaced by a recorder: each call
// appends a line to one log ("set_display 87DCC0"), the clock is a number the
// test moves, the poll returns what the test says. Tasks are real; test task
// routines take ids of their own.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/tasks.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "platform/host_gfx.h"
#include "support/guest_machine.h"

struct FrameRecord {
    std::vector<std::string> log;
    // Clock: `now` only moves when the loop waits or the test moves it.
    u64 now = 1000000;
    u64 frequency = 1000000;
    u64 pass_cost = 0;  // ticks every poll adds (time spent in a pass)
    std::vector<u64> waits;
    i64 queued = -1;
    // Poll: pads per pass and the pass that asks to quit.
    FramePads pads{};
    u32 quit_at = 0xFFFFFFFF;
    std::vector<FramePads> host_pads;
    bool log_clock = false;  // clock and wait calls in the log too
};

inline FrameRecord g_rec;

inline std::string Hex(const char* what, u64 v) {
    char s[64];
    std::snprintf(s, sizeof s, "%s %llX", what, static_cast<unsigned long long>(v));
    return s;
}

namespace frame_rec {
inline u64 Now() noexcept {
    if (g_rec.log_clock) g_rec.log.push_back("clock");
    return g_rec.now;
}
inline u64 Frequency() noexcept { return g_rec.frequency; }
inline void WaitUntil(u64 t) noexcept {
    g_rec.waits.push_back(t);
    if (g_rec.log_clock) g_rec.log.push_back("wait");
    if (t > g_rec.now) g_rec.now = t;
}
inline i64 Queued() noexcept { return g_rec.queued; }
inline FramePads Poll(bool& quit) noexcept {
    g_rec.log.push_back("poll");
    g_rec.now += g_rec.pass_cost;
    quit = Frame_Number() == g_rec.quit_at;
    return g_rec.pads;
}
inline void SetHostPads(FramePads p) noexcept {
    g_rec.host_pads.push_back(p);
    g_rec.log.push_back(Hex("pads", p.pad1));
}
inline void SndTick() noexcept { g_rec.log.push_back("snd_tick"); }
inline void FileTick() noexcept { g_rec.log.push_back("file_tick"); }
inline void InputFrame() noexcept { g_rec.log.push_back("input_frame"); }
inline void Schedule() noexcept {
    g_rec.log.push_back("schedule");
    Task_Schedule();
}
inline void FadeTick() noexcept { g_rec.log.push_back("fade_tick"); }
inline void MsgFlush() noexcept { g_rec.log.push_back("msg_flush"); }
inline void MixFrame(u32 d) noexcept { g_rec.log.push_back(Hex("mix", d)); }
inline void SetDisplay(GuestAddr a) noexcept { g_rec.log.push_back(Hex("set_display", a)); }
inline void SetDrawEnv(GuestAddr a) noexcept { g_rec.log.push_back(Hex("set_draw_env", a)); }
inline void DrawPlate(GuestAddr pic, u32 shift) noexcept { g_rec.log.push_back(Hex("plate", pic) + Hex("", shift)); }
inline void OtDraw(GuestAddr a) noexcept { g_rec.log.push_back(Hex("ot_draw", a)); }
inline void ReleaseTextures() noexcept { g_rec.log.push_back("release_textures"); }
inline void ResetMachine() noexcept { g_rec.log.push_back("reset_machine"); }
}  // namespace frame_rec

inline const FrameCalls kRecordingCalls = {
    .clock_now = frame_rec::Now,
    .clock_frequency = frame_rec::Frequency,
    .wait_until = frame_rec::WaitUntil,
    .audio_queued = frame_rec::Queued,
    .poll = frame_rec::Poll,
    .set_host_pads = frame_rec::SetHostPads,
    .snd_tick = frame_rec::SndTick,
    .file_tick = frame_rec::FileTick,
    .input_frame = frame_rec::InputFrame,
    .schedule = frame_rec::Schedule,
    .fade_tick = frame_rec::FadeTick,
    .msg_flush = frame_rec::MsgFlush,
    .mix_frame = frame_rec::MixFrame,
    .set_display = frame_rec::SetDisplay,
    .set_draw_env = frame_rec::SetDrawEnv,
    .bg_draw_plate = frame_rec::DrawPlate,
    .ot_draw = frame_rec::OtDraw,
    .release_textures = frame_rec::ReleaseTextures,
    .reset_machine = frame_rec::ResetMachine,
};

// A fresh guest machine as start-up leaves it for the loop (GameState
// pointer, divider 2), no task, the loop at pass 0 with the recording table,
// and the configuration of a plain run (VSN_FAST off). The configuration and
// the draw log are put back afterwards.
class FrameLoopTest : public ::testing::Test {
   protected:
    void SetUp() override {
        saved_ = Host_Config();
        Fresh();
    }
    // The start state again, inside a test (a case of a table).
    static void Fresh() {
        Host_ConfigForStartup() = HostConfig{};
        Gl_Stats()->draw_log = 0;
        FreshGuest();
        Task_EndAll();
        File_Reset();
        Quit_Reset();
        g_set_u32(0x87DDF8, 0x87DE20);
        g_set_u32(kFrameDividerWord, 2);
        g_rec = FrameRecord{};
        Frame_SetCalls(&kRecordingCalls);
        Frame_LoopRestart();
    }
    void TearDown() override {
        Task_EndAll();
        Quit_Reset();
        Frame_SetCalls(nullptr);
        Frame_LoopRestart();
        Host_ConfigForStartup() = saved_;
        Gl_Stats()->draw_log = 0;
    }
    static HostConfig& Cfg() { return Host_ConfigForStartup(); }
    // Runs passes until the loop ends or n passes ran; returns the passes run.
    static u32 Run(u32 n) {
        u32 i = 0;
        while (i < n && Frame_Pass()) ++i;
        return i;
    }

   private:
    HostConfig saved_;
};
