// The frame loop, the frame update, the end of frame, the pacing and the reset.
#include "host/frame_loop.h"

#include <algorithm>
#include <cstdio>

#include "audio/mixer.h"
#include "frontend/pc_input.h"
#include "gfx/core/ordering_table.h"
#include "gfx/device/device.h"
#include "gfx/device/present.h"
#include "gfx/device/texture_cache.h"
#include "gfx/device/walker.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/config.h"
#include "host/diagnostics.h"
#include "host/wav_sink.h"
#include "movie/movie_player.h"
#include "platform/audio.h"
#include "platform/frame_clock.h"
#include "platform/host_gfx.h"
#include "sound/music.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "world/input_frame.h"
#include "world/messages.h"
#include "world/screen_effects.h"

namespace {

constexpr GuestAddr kPausedByte = 0x74D749;  // nonzero while the game is paused
constexpr u32 kScreenListLast = 0x8C;        // ScreenBuffer: screen list entry 7, walked first

// The input devices' pad words with the live bindings.
FramePads PollDevices(bool& quit) noexcept {
    const PadWords w = PcIn_Poll(quit);
    return {w.pad[0], w.pad[1]};
}

// The host pad words for the input layer's Input_Frame.
void SetHostPads(FramePads pads) noexcept { Pad_SetHostWords(pads.pad1, pads.pad2); }

// The pass's sound: divider / 60 s of it into the sink.
void MixFrame(u32 divider) noexcept { Mix_Frame(divider); }

// Sound queued on the device that plays the mix: none without a device,
// under VSN_MUTE, or while the WAV file takes the mix.
i64 AudioQueued() noexcept {
    if (Host_Config().env.mute || Wav_IsOpen()) return -1;
    return Clock_AudioQueuedBytes(Audio_Device());
}

// Every cached texture released (VSN_DROPTEX at a room change).
void ReleaseTextures() noexcept { Gfx_ReleaseTextures(); }

// The loader's per-pass step and the guest input words, in the table's form.
void FileTick() noexcept { File_Tick(); }
void InputFrame() noexcept { Input_Frame(0); }

const FrameCalls kRealCalls = {
    .clock_now = Clock_Now,
    .clock_frequency = Clock_Frequency,
    .wait_until = Clock_WaitUntil,
    .audio_queued = AudioQueued,
    .poll = PollDevices,
    .set_host_pads = SetHostPads,
    .snd_tick = Snd_Tick,
    .file_tick = FileTick,
    .input_frame = InputFrame,
    .schedule = Task_Schedule,
    .fade_tick = Fade_Tick,
    .msg_flush = Msg_Flush,
    .mix_frame = MixFrame,
    .set_display = Gfx_SetDisplay,
    .set_draw_env = Gfx_SetDrawEnv,
    .bg_draw_plate = Bg_DrawPlate,
    .ot_draw = OtDraw,
    .release_textures = ReleaseTextures,
    .reset_machine = Frame_ReleaseMachine,
};

// The loop's own state.
struct LoopState {
    u32 frame = 0;  // the pass number
    FramePacer pacer;
    bool reset_pending = false;  // flag (2,5) seen in this pass
    bool droptex_read = false;   // VSN_DROPTEX is read at the first frame end
    bool droptex = false;
    bool room_seen = false;
    u16 last_room = 0;
};

const FrameCalls* g_calls = &kRealCalls;
LoopState g_loop;


// The scripted pad bits of pass p, with a line for each press of p and each
// hold that starts at p.
u32 ScriptedBits(const ScriptedPad& pad, u32 p) noexcept {
    const i64 frame = p;
    u32 bits = 0;
    for (i32 i = 0; i < pad.press_count && i < kScriptedMax; ++i) {
        const ScriptedPress& s = pad.presses[i];
        if (s.frame != frame) continue;
        bits |= s.bits;
        std::printf("frame %4d: press %X\n", static_cast<int>(p), s.bits);
    }
    for (i32 i = 0; i < pad.hold_count && i < kScriptedMax; ++i) {
        const ScriptedHold& h = pad.holds[i];
        if (frame < h.first || frame > h.last) continue;
        bits |= h.bits;
        if (h.first == frame) std::printf("frame %4d: hold %X until %d\n", static_cast<int>(p), h.bits, h.last);
    }
    return bits;
}

// The draw log of the back end: on from the first draw-log pass for
// VSN_DRAWLOG_N passes (2 by default).
void SetDrawLog(const HostConfig& cfg, u32 p) noexcept {
    const i64 first = cfg.drawlog_first;
    const i64 count = cfg.env.drawlog_n;
    const i64 frame = p;
    Gl_Stats()->draw_log = first >= 0 && frame >= first && frame < first + count ? 1 : 0;
}

// Waits for the pass's deadline unless VSN_FAST.
void Pace(const HostConfig& cfg) noexcept {
    if (cfg.env.fast) return;
    const FrameCalls& c = *g_calls;
    const u64 now = c.clock_now();
    const u64 deadline = Pacer_NextDeadline(g_loop.pacer, now, g_u32(kFrameDividerWord), c.audio_queued(),
                                            c.clock_frequency());
    if (deadline > now) c.wait_until(deadline);
}

// The frame end's own state back to its start (after a reset).
void FrameEndRestart() noexcept {
    g_loop.room_seen = false;
    g_loop.last_room = 0;
}

}  // namespace

// The table, the pass number and the loop's state.
const FrameCalls& Frame_RealCalls() noexcept { return kRealCalls; }

void Frame_SetCalls(const FrameCalls* calls) noexcept { g_calls = calls ? calls : &kRealCalls; }

u32 Frame_Number() noexcept { return g_loop.frame; }

const u32* Frame_NumberSource() noexcept { return &g_loop.frame; }

void Frame_LoopRestart() noexcept {
    g_loop = LoopState{};
    Diag_Reset();
}

// Frame counter, the current buffer's words and lists, then the per-pass
// routines and the scheduler.
void Frame_Update() noexcept {
    const FrameCalls& c = *g_calls;
    Gs().frame_counter += 1;

    const u32 b = g_u32(kBufferIndexWord) & 1;
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
    OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(b), kSceneOtSlots);
    OtClear(MsgOt_Addr(b), kMsgOtSlots);
    OtClear(TextOt_Addr(b), kTextOtSlots);

    c.snd_tick();
    if (!Flag_Check(2, 23)) c.file_tick();
    if (Quit_Requested()) return;  // a data file could not be read: the run ends in this pass

    if (!Flag_Check(2, 34)) {
        const u64 step = std::max<u32>(g_u32(kFrameDividerWord), 1);
        const u64 clock = u64{Gs().play_clock} + step;
        Gs().play_clock = static_cast<u32>(std::min<u64>(clock, kPlayClockMax));
    }

    c.input_frame();

    // A reset request: the game restarts at the end of this pass.
    if (Flag_Check(2, 5)) {
        if (!g_loop.reset_pending) std::fputs("reset requested\n", stdout);
        g_loop.reset_pending = true;
        return;
    }

    c.schedule();
    c.fade_tick();
    c.msg_flush();
}

// Present the previous picture, set up the next, draw the plate, walk the
// current buffer, flip.
void Frame_End() noexcept {
    const FrameCalls& c = *g_calls;
    if (!g_loop.droptex_read) {
        g_loop.droptex = Host_Config().env.droptex;
        g_loop.droptex_read = true;
    }
    if (g_loop.droptex) {
        const u16 room = Gs().room_word;
        if (g_loop.room_seen && room != g_loop.last_room) c.release_textures();
        g_loop.last_room = room;
        g_loop.room_seen = true;
    }

    const u32 b = g_u32(kBufferIndexWord) & 1;
    const GuestAddr sb = ScreenBuffer_Addr(b);
    c.set_display(sb + offsetof(ScreenBuffer, display));
    c.set_draw_env(sb + offsetof(ScreenBuffer, draw));

    if (Flag_Check(3, 0) && g_u8(kPausedByte) == 0) {
        c.bg_draw_plate(Gs().plate_picture, Gs().plate_cut);
        if (Gs().shake_ended != 0) {
            Gs().shake_ended = 0;
            Gs().plate_cut = 0;
        }
    }

    c.ot_draw(sb + kScreenListLast);
    g_set_u32(kBufferIndexWord, g_u32(kBufferIndexWord) ^ 1);
}

// One pass, in the order the game relies on.
bool Frame_Pass() noexcept {
    const HostConfig& cfg = Host_Config();
    const FrameCalls& c = *g_calls;
    const u32 p = g_loop.frame;

    if (cfg.frame_limit > 0 && p >= static_cast<u32>(cfg.frame_limit)) return false;
    File_TraceLoad(static_cast<i32>(p));
    const u32 scripted = ScriptedBits(cfg.pad, p);

    if (!cfg.env.fast && !g_loop.pacer.started) Pacer_StartPass(g_loop.pacer, c.clock_now());
    bool quit = false;
    FramePads pads = c.poll(quit);
    SetDrawLog(cfg, p);
    if (quit) return false;

    pads.pad1 = static_cast<u16>(pads.pad1 | scripted);
    c.set_host_pads(pads);
    Frame_Update();
    if (Quit_Requested()) return false;
    Stuck_Check(p, pads.pad1);

    if (cfg.env.dump_set && static_cast<i64>(cfg.env.dump) == static_cast<i64>(p)) {
        std::printf("state at frame %d:\n", static_cast<int>(p));
        State_Dump();
    }

    c.mix_frame(g_u32(kFrameDividerWord));
    Frame_End();

    if (g_loop.reset_pending) {
        c.reset_machine();
        g_loop.reset_pending = false;
        FrameEndRestart();
        Diag_Reset();
    }

    Pace(cfg);

    Diag_PassTraces(p);
    if (Diag_TaskMask(p) == 0) {
        std::printf("frame %4d: no task left\n", static_cast<int>(p));
        return false;
    }
    ++g_loop.frame;
    return true;
}

// Passes until one ends the loop.
int Frame_Loop(void*) noexcept {
    while (Frame_Pass()) {
    }
    return 0;
}

// Everything the game holds goes.
void Frame_ReleaseMachine() noexcept {
    Task_EndAll();
    File_Reset();
    Movie_Close();
    for (u32 i = 0; i < kMixVoices; ++i) Mix_Free(static_cast<i32>(i));
    for (u32 i = 0; i < kMixStreams; ++i) Mix_StrmFree(static_cast<i32>(i));
    Mix_SetCapture(nullptr);
    // Released one by one, so the host forgets the texture of every surface.
    for (u32 h = 1; h <= kDevHandleCount; ++h) {
        const DevHandle* d = Dev_Handle(h);
        if (d != nullptr && d->kind != kDevFree) Device_Release(h);
    }
}

// ---- pacing ----

// The first pass sets the origin every deadline counts from.
void Pacer_StartPass(FramePacer& pacer, u64 now) noexcept {
    if (pacer.started) return;
    pacer.started = true;
    pacer.origin = now;
    pacer.deadline60 = 0;
}

// A hundredth of the queue's error, within a quarter millisecond.
i64 Pacer_Nudge(i64 queued, u64 frequency) noexcept {
    if (queued < 0) return 0;
    // (queued - target) bytes are (queued - target) / 176.4 ms of sound; a
    // hundredth of that in ms, as 60ths of a tick: x frequency x 60 / 1000.
    // Beyond 25 ms either way the nudge is at its limit, so the difference is
    // cut first and the product stays far inside 64 bits.
    const i64 limit = static_cast<i64>(frequency) * 60 / 4000;  // 0.25 ms
    const i64 diff = std::clamp<i64>(queued - kPaceQueueTarget, -1000000, 1000000);
    const i64 nudge = diff * static_cast<i64>(frequency) / (kPaceQueueTarget * 1000 / 60);
    return std::clamp<i64>(nudge, -limit, limit);
}

// The last deadline plus a slot and the nudge, or now after falling behind.
u64 Pacer_NextDeadline(FramePacer& pacer, u64 now, u32 divider, i64 queued, u64 frequency) noexcept {
    const i64 slot = static_cast<i64>(std::max<u32>(divider, 1)) * static_cast<i64>(frequency);
    const i64 now60 = static_cast<i64>(now - pacer.origin) * 60;
    i64 next = pacer.deadline60 + slot + Pacer_Nudge(queued, frequency);
    if (now60 - next > slot) next = now60;  // more than a slot behind: a new schedule
    pacer.deadline60 = next;
    return pacer.origin + static_cast<u64>((next + 59) / 60);
}
