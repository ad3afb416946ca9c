// The pause redraws the last displayed picture every pass through four
// screen-copy packets, which makes the walker capture the whole picture.
// One pass of a room-like frame (a full-screen background sprite and 300
// sprites in the scene table) through the real end of frame on the offscreen
// driver (Mesa llvmpipe), at window scale 1 and 4: the play pass alone, and
// the pause pass (the same frame with the pause box, its two entries and the
// inset picture). Target: the pause adds under 2 ms per pass at scale 1.
// BM_PausePassGlCopy asks the back end for the capture's copies on the GL
// side, which it leaves off on a software renderer such as this one.
// The ...Drawn forms wait at the end of every pass until the GL has drawn
// the frame: the offscreen driver's swap does not wait, so a play pass alone
// leaves its drawing queued, while the capture waits for the whole frame. They
// compare the two passes with their drawing in both.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <GL/gl.h>

#include "bench_guest.h"
#include "frontend/pause.h"
#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/device.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "platform/gl_backend.h"
#include "platform/window.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"

namespace {

constexpr u32 kSprites = 300;

// Three-frame lists for the box and the entries.
void PauseLists() {
    for (GuestAddr list : {kPauseBoxList, kPauseOptionsList, kPauseResumeList})
        for (u32 i = 0; i < 3; ++i)
            g_ref<SpriteFrame>(list + 8 * i) = SpriteFrame{static_cast<u8>(32 * i), 0, 32, 16,
                                                           static_cast<i8>(32 * i), 0, 3,  0};
}

// The current buffer with cleared lists and a room-like scene linked into entry 6.
void SceneFrame() {
    const u32 b = g_u32(kBufferIndexWord) & 1;
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
    OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
    const GuestAddr ot = SceneOt_Addr(b);
    OtClear(ot, kSceneOtSlots);
    u32 seed = 7;
    for (u32 i = 0; i <= kSprites; ++i) {
        seed = seed * 1103515245u + 12345u;
        SpritePacket s{};
        s.head = PrimHead{0, 0x80, 0x80, 0x80, kCodeSprite};
        const bool back = i == 0;
        s.pos = PacketXyz{back ? 0.0f : static_cast<f32>((seed >> 8) % 300),
                          back ? 0.0f : static_cast<f32>((seed >> 16) % 220), 0.5f};
        s.clut = 0x7C00;
        s.w = back ? 320 : 24;
        s.h = back ? 240 : 24;
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        g_write(p, &s, sizeof s);
        OtAdd(ot + 4 * (back ? kSceneOtSlots - 1 : (seed >> 4) % kSceneOtSlots), p);
    }
    OtAddList(ScreenList_Entry(b, 6), ot + 4 * (kSceneOtSlots - 1), ot);
}

void PausePacketsOnTop() {
    Pause_Box(80);
    g_set_u16(kPauseInset, 2);
    Pause_Back();
}

void Pass(benchmark::State& state, bool paused, int gl_copies = -1, bool drawn = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    GlBackend_SetTextureCopies(gl_copies);
    const i32 scale = static_cast<i32>(state.range(0));
    const HostGfxOps* gl = Platform_Init(640, 480, scale, 0);
    if (gl == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    bench::FreshGuest();
    g_set_u32(kGameStatePtrWord, kGameState);
    Gfx_Start(gl, 640, 480);
    Video_Start();
    Frame_SetCalls(&Frame_RealCalls());
    PauseLists();
    for (auto _ : state) {
        SceneFrame();
        if (paused) PausePacketsOnTop();
        Frame_End();
        if (drawn) glFinish();
    }
    Frame_SetCalls(nullptr);
    Platform_Shutdown();
    GlBackend_SetTextureCopies(-1);
}

void BM_PlayPass(benchmark::State& state) { Pass(state, false); }
void BM_PausePass(benchmark::State& state) { Pass(state, true); }
void BM_PausePassGlCopy(benchmark::State& state) { Pass(state, true, 1); }
void BM_PlayPassDrawn(benchmark::State& state) { Pass(state, false, -1, true); }
void BM_PausePassDrawn(benchmark::State& state) { Pass(state, true, -1, true); }
void BM_PausePassGlCopyDrawn(benchmark::State& state) { Pass(state, true, 1, true); }
BENCHMARK(BM_PlayPass)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausePass)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausePassGlCopy)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayPassDrawn)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausePassDrawn)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PausePassGlCopyDrawn)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
