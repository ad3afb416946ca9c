// The frame loop: one pass per displayed frame. A pass reads the input
// devices, runs the frame update (sound tick, file tick, play clock, input
// words, the task scheduler with all game logic, fade, message flush), mixes
// the pass's sound, ends the frame on the graphics side (the previous picture
// is presented, the current buffer drawn and the buffers flipped, so the
// display lags the drawing by one pass), waits for its deadline and prints
// the traces.
//
// Pacing keeps the nominal rate exactly: every pass lasts max(divider, 1)
// sixtieths of a second on deadlines kept in the performance counter's units,
// and while an audio device plays, each deadline moves by at most 0.25 ms
// toward keeping about 100 ms of sound queued on it, so the two clocks cannot
// drift apart.
//
// A reset request (flag (2,5)) restarts the game at the end of its pass:
// every task, voice, stream, movie and device handle goes, guest memory is
// filled from the data image again and task 0 starts at the root task; the
// window, the audio device and the configuration stay.
#pragma once
#include "guest/frame_words.h"
#include "guest/types.h"


// Both host pad words of one poll.
struct FramePads {
    u16 pad1 = 0;
    u16 pad2 = 0;
};

// Everything the loop calls outside itself, one entry per call, in the order
// of a pass. The real table calls the real routines; a test installs its own
// to see the order or to stand in for the parts of the system it leaves out.
struct FrameCalls {
    // The clock and the audio queue of the pacing.
    u64 (*clock_now)() noexcept;
    u64 (*clock_frequency)() noexcept;
    void (*wait_until)(u64 deadline) noexcept;
    // Bytes of sound queued on the open audio device; -1 when no device
    // plays the mixed sound (none open, VSN_MUTE, VSN_WAV).
    i64 (*audio_queued)() noexcept;
    // The input devices' pad words; sets quit on the platform's quit request.
    FramePads (*poll)(bool& quit) noexcept;
    // Hands the host pad words (the devices' words with the scripted input) to the input layer.
    void (*set_host_pads)(FramePads pads) noexcept;
    // The frame update.
    void (*snd_tick)() noexcept;
    void (*file_tick)() noexcept;
    void (*input_frame)() noexcept;
    void (*schedule)() noexcept;
    void (*fade_tick)() noexcept;
    void (*msg_flush)() noexcept;
    // The mix and the end of the frame.
    void (*mix_frame)(u32 divider) noexcept;
    void (*set_display)(GuestAddr env) noexcept;
    void (*set_draw_env)(GuestAddr env) noexcept;
    void (*bg_draw_plate)(GuestAddr picture, u32 shift) noexcept;
    void (*ot_draw)(GuestAddr start) noexcept;
    void (*release_textures)() noexcept;
    // The machine part of a reset. The real table only releases the machine
    // (Frame_ReleaseMachine); start-up installs its own reset that also builds
    // the game again, so the loop never calls start-up itself.
    void (*reset_machine)() noexcept;
};

// The table of the real routines.
const FrameCalls& Frame_RealCalls() noexcept;
// Installs a table (nullptr: the real one again). The table must outlive its use.
void Frame_SetCalls(const FrameCalls* calls) noexcept;

// One pass of the loop; false when the loop ends (frame limit, the
// platform's quit request, no task left, or the run's quit request of a
// fatal data error, guest/quit.h, seen after the file tick).
bool Frame_Pass() noexcept;
// Passes until the loop ends; returns 0 (the shutdown gives the run's exit
// code). The form CrashGuard_Run takes.
int Frame_Loop(void* unused) noexcept;
// The loop back at its start: pass 0, a fresh pacing schedule, no pending
// reset, the traces and the stuck detector afresh.
void Frame_LoopRestart() noexcept;

// The frame update of one pass.
void Frame_Update() noexcept;
// The graphics side of the end of a pass.
void Frame_End() noexcept;

// The number of the current pass, counting from 0.
u32 Frame_Number() noexcept;
// Where the crash guard reads it.
const u32* Frame_NumberSource() noexcept;

// The release half of a reset: every task ended, the loader's native state
// forgotten, every mixer voice and stream freed with the capture hook, an open
// movie closed, every device handle released.
void Frame_ReleaseMachine() noexcept;

// ---- pacing ----------------------------------------------------------------

// The schedule of deadlines. Times are kept in 60ths of a counter tick from
// the first pass, so every slot of max(divider, 1) / 60 s is exact.
struct FramePacer {
    bool started = false;
    u64 origin = 0;      // counter at the start of the first pass
    i64 deadline60 = 0;  // the last deadline, 60ths of a tick after origin
};

inline constexpr i64 kPaceQueueTarget = 17640;  // bytes: 100 ms of 44100 Hz stereo 16-bit

// The start of a pass (just before the input poll): the first one starts the schedule.
void Pacer_StartPass(FramePacer& pacer, u64 now) noexcept;
// The nudge toward kPaceQueueTarget queued bytes, in 60ths of a tick: 0.01 ms
// per ms of sound above (later) or below (earlier) the target, at most
// 0.25 ms either way; 0 when no device plays (queued < 0).
i64 Pacer_Nudge(i64 queued, u64 frequency) noexcept;
// The next deadline in counter ticks: the last one plus max(divider, 1) x
// frequency / 60 and the nudge. A pass that ends more than one slot behind it
// starts a new schedule at `now` instead of bursting to catch up.
u64 Pacer_NextDeadline(FramePacer& pacer, u64 now, u32 divider, i64 queued, u64 frequency) noexcept;
