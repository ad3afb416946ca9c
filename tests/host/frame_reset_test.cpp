// A reset request restarts the game at the end of its pass: task 0 back at
// the root task, guest memory exactly as start-up leaves it, the pass number
// going on, and nothing piling up over many resets.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/frame_fixture.h"
#include "gfx/device/device.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "host/startup.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "audio/mixer.h"
#include "support/audio_makers.h"
#include "support/recording_host_gfx.h"

namespace {

constexpr u32 kDirty = 0x4DD760;  // messes up the machine, then asks for a reset
constexpr u32 kSleeper = 0x4DD764;
constexpr u32 kResetAtStep = 3;

u32 Sleeper(u32) {
    for (;;) Task_Sleep(1);
}

int g_captures = 0;
void CountCapture(f32*, u32) { ++g_captures; }

// A guest heap copy of a byte image.
GuestAddr ToHeap(const std::vector<u8>& bytes) {
    const GuestAddr a = Crt_malloc(static_cast<u32>(bytes.size()));
    if (a) g_write(a, bytes.data(), static_cast<u32>(bytes.size()));
    return a;
}

// What a room holds natively: a surface with pixels, a voice-over, a bank
// voice, a music stream and the capture hook of a movie.
void HoldNativeThings() {
    DevSurfaceDesc desc{};
    desc.size = sizeof desc;
    desc.width = 64;
    desc.height = 32;
    desc.format.bit_count = 16;
    u32 surface = 0;
    Device_CreateSurface(&desc, &surface);
    DevSurfaceDesc locked{};
    Device_Lock(surface, nullptr, &locked, 0);
    Device_Unlock(surface, nullptr);

    const std::vector<u8> wav = audio_makers::PcmWav(audio_makers::TonePcm(22050, 1, 2000, {440.0}, 0.5), 22050, 1);
    const GuestAddr w = ToHeap(wav);
    Mix_Play(Snd_LoadWavImage(w, static_cast<u32>(wav.size()), 1), 0, 1);
    Mix_Play(Snd_LoadWavImage(w, static_cast<u32>(wav.size()), 0), 0, 1);
    const std::vector<u8> music = audio_makers::Layer1Image(8, 7);
    Mix_StrmPlay(Strm_OpenMp3Image(ToHeap(music), static_cast<i32>(music.size()), 1));
    Mix_SetCapture(CountCapture);
}

// Uses the machine as a game would: heap blocks, writes all over GameState
// and the heap, more tasks; then the reset flag.
u32 Dirty(u32) {
    for (u32 step = 0;; ++step) {
        const GuestAddr block = Crt_malloc(0x10000 + 0x1000 * step);
        if (block) g_fill(block, 0x5A, 0x10000);
        g_fill(0x87DE20 + 0x100, static_cast<u8>(step + 1), 0x400);
        g_set_u32(0x700000 + 4 * step, 0xC0FFEE);
        if (step == 0) HoldNativeThings();
        if (step == 1) {
            Task_Start(1, kSleeper);
            Task_Start(3, kSleeper);
        }
        if (step == kResetAtStep) Flag_Set(2, 5, 1);
        Task_Sleep(1);
    }
}

VSN_ROUTINE_TABLE(zz_test_frame_reset, RoutineEntry{kDirty, Dirty, "Test_Dirty"},
                  RoutineEntry{kSleeper, Sleeper, "Test_ResetSleeper"});

// Device handles in use and mixer slots holding a sound.
u32 UsedHandles() {
    u32 n = 0;
    for (u32 h = 1; h <= kDevHandleCount; ++h) n += Dev_Handle(h)->kind != kDevFree;
    return n;
}
u32 UsedMixerSlots() {
    u32 n = 0;
    for (u32 i = 0; i < kMixVoices; ++i) n += Mix_VoiceSlot(i)->allocated;
    for (u32 i = 0; i < kMixStreams; ++i) n += Mix_StreamSlot(i)->allocated;
    return n;
}

// Guard pages of the process: every fiber stack has one (an inaccessible
// mapping of a single page just below it).
size_t GuardPageCount() {
    size_t n = 0;
#ifdef _WIN32
    // Windows marks a fiber stack's guard page PAGE_GUARD.
    MEMORY_BASIC_INFORMATION m{};
    for (const char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;
         p = static_cast<const char*>(m.BaseAddress) + m.RegionSize)
        if (m.State == MEM_COMMIT && (m.Protect & PAGE_GUARD)) ++n;
#else
    std::ifstream maps("/proc/self/maps");
    const unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    for (std::string line; std::getline(maps, line);) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && hi - lo == page &&
            std::string(perms) == "---p")
            ++n;
    }
#endif
    return n;
}

class FrameResetTest : public FrameLoopTest {
   protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        calls_ = kRecordingCalls;
        calls_.reset_machine = Startup_Reset;  // the real reset
        Frame_SetCalls(&calls_);
        Cfg().env.fast = true;
        Mix_Reset();
        Startup_SetHostGfx(host_.ops());
        Startup_Restart();  // guest memory, graphics, game state and task 0 as start-up leaves them
        after_startup_.assign(g_ptr(kGuestLow), g_ptr(kGuestLow) + kGuestSize);
        handles_after_startup_ = UsedHandles();
        surface_bytes_after_startup_ = Dev_SurfaceBytes();
    }
    void TearDown() override {
        Startup_SetHostGfx(nullptr);
        Mix_Reset();
        FrameLoopTest::TearDown();
    }
    // Guest memory differs from the start-up copy: the first differing address, or 0.
    GuestAddr FirstDifference() const {
        const u8* now = g_ptr(kGuestLow);
        for (u32 i = 0; i < kGuestSize; i += 4096)
            if (std::memcmp(now + i, after_startup_.data() + i, std::min<u32>(4096, kGuestSize - i)) != 0)
                for (u32 j = i;; ++j)
                    if (now[j] != after_startup_[j]) return kGuestLow + j;
        return 0;
    }
    RecordingHostGfx host_;
    FrameCalls calls_{};
    std::vector<u8> after_startup_;
    u32 handles_after_startup_ = 0;
    u32 surface_bytes_after_startup_ = 0;
};

TEST_F(FrameResetTest, AResetRestartsTheRootTaskOnGuestMemoryAsAfterStartUp) {
    EXPECT_EQ(Task_LastStart(0), rid::RootTask);
    size_t guards_after_second = 0;
    std::string out;
    for (int reset = 0; reset < 10; ++reset) {
        SCOPED_TRACE(reset);
        Task_Start(0, kDirty);  // the game in place of the root task
        const u32 first = Frame_Number();
        testing::internal::CaptureStdout();
        bool ran = true;
        for (u32 i = 0; i < kResetAtStep; ++i) ran = ran && Frame_Pass();
        const bool dirty = FirstDifference() != 0 && Task_Record(1).state != 0 &&
                           UsedHandles() == handles_after_startup_ + 1 && UsedMixerSlots() == 3;
        std::vector<u32> surfaces;
        for (u32 h = 1; h <= kDevHandleCount; ++h)
            if (Dev_Handle(h)->kind == kDevSurface) surfaces.push_back(h);
        host_.calls.clear();
        // The flag is set in the next pass and seen in the one after: the
        // tasks stop, and the machine restarts after that pass's frame end.
        ran = ran && Frame_Pass() && Frame_Pass();
        out += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ran);
        ASSERT_TRUE(dirty) << "the game has changed guest memory, started tasks, made a surface and sounds";
        EXPECT_EQ(Frame_Number(), first + kResetAtStep + 2) << "the pass number goes on";
        EXPECT_EQ(g_rec.log.back(), "ot_draw 87DD4C") << "the reset ran";
        g_rec.log.clear();

        EXPECT_EQ(Task_Record(0).state, kTaskReady);
        EXPECT_EQ(Task_LastStart(0), rid::RootTask);
        for (int n = 1; n < kTaskCount; ++n) EXPECT_EQ(Task_Record(n).state, kTaskFree) << n;
        EXPECT_EQ(FirstDifference(), 0u);
        EXPECT_EQ(UsedHandles(), handles_after_startup_);
        EXPECT_EQ(Dev_SurfaceBytes(), surface_bytes_after_startup_);
        std::vector<u32> forgotten;
        for (const RecordedHostCall* c : host_.Of(HostCall::DeleteTexture)) forgotten.push_back(c->a);
        EXPECT_EQ(forgotten, surfaces) << "the host forgets the texture of every surface";
        EXPECT_EQ(UsedMixerSlots(), 0u);
        EXPECT_EQ(Mix_VoiceBytes(), 0u);
        g_captures = 0;
        Mix_Frame(2);
        EXPECT_EQ(g_captures, 0) << "the capture hook is gone";
        EXPECT_EQ(Crt_malloc(16), kHeapFirst + 4) << "the heap is empty again";
        Startup_Restart();  // undo the test's allocation for the next round
        if (reset == 1) guards_after_second = GuardPageCount();
        if (reset == 9) {
            EXPECT_LE(GuardPageCount(), guards_after_second) << "no fiber stacks left behind";
        }
    }
    size_t lines = 0;
    for (size_t at = out.find("reset requested\n"); at != std::string::npos; at = out.find("reset requested\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << "one line per reset, not per pass";
}

// Start-up covers the screen in one frame before task 0 starts, and a reset
// does it again: the boot's first uncover then has a cover to undo.
TEST_F(FrameResetTest, StartUpAndAResetLeaveTheScreenCoveredForOneFrame) {
    auto expect_cover = [] {
        const GameState& gs = Gs();
        EXPECT_EQ(gs.fade_kind, 1u);
        EXPECT_EQ(gs.fade_frames, 0u);
        EXPECT_EQ(gs.fade_draw, 1u);
        EXPECT_EQ(gs.fade_level, 0);
        EXPECT_EQ(gs.fade_step, 0x1000000);
        EXPECT_EQ(gs.fade_rect[2], 320);
        EXPECT_EQ(gs.fade_rect[3], 240);
        EXPECT_EQ(Flag_Check(kFlagFadeRunning), 1u);
    };
    expect_cover();
    Gs().fade_kind = 0;
    Gs().fade_draw = 0;
    Flag_Set(kFlagFadeRunning, 0);
    Startup_Reset();
    expect_cover();
}

TEST_F(FrameResetTest, TracesStartAfreshAfterAReset) {
    Task_Start(0, kDirty);
    testing::internal::CaptureStdout();
    // The flag is set in pass 3 and seen by the frame update of pass 4.
    for (u32 i = 0; i <= kResetAtStep + 1; ++i) ASSERT_TRUE(Frame_Pass());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "frame    0: root mode 0 step 0\n"
              "frame    0: tasks running 1\n"
              "frame    1: tasks running B\n"
              "reset requested\n"
              "frame    4: root mode 0 step 0\n"
              "frame    4: tasks running 1\n");
}

}  // namespace
