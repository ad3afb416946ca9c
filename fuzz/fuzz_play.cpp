// The play harness of the passes-playing targets and its fault guard.
#include "fuzz/fuzz_play.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>

#include "audio/mixer.h"
#include "fuzz/fuzz_guest.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/tasks.h"
#include "platform/fiber.h"
#include "state/screen_buffer.h"
#include "support/temp_folder.h"
#include "host/frame_loop.h"

namespace {

constexpr uint64_t kReservation = (uint64_t{1} << 32) + 0x10000;  // the guest reservation's bytes

TempFolder* g_base = nullptr;
RoadFolder* g_road = nullptr;

sigjmp_buf g_jump;
volatile sig_atomic_t g_armed = 0;
pthread_t g_thread;
struct sigaction g_old_segv, g_old_bus;

bool InReservation(const void* p) noexcept {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(g_guest_base);
    return a >= base && a - base < kReservation;
}

// A guest fault while passes run jumps back into FuzzPlay_Guarded; anything
// else meets the previous handler (a fault that was caused runs again and
// meets it, a signal that was sent is raised again).
void OnFault(int sig, siginfo_t* info, void* ctx) {
    if (g_armed && pthread_equal(pthread_self(), g_thread) && info && info->si_code > 0 &&
        InReservation(info->si_addr)) {
        g_armed = 0;
        Fiber_BeforeEscape();
        siglongjmp(g_jump, 1);
    }
    const struct sigaction& old = sig == SIGBUS ? g_old_bus : g_old_segv;
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
        old.sa_sigaction(sig, info, ctx);
        return;
    }
    if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        old.sa_handler(sig);
        return;
    }
    sigaction(sig, &old, nullptr);
    if (!info || info->si_code <= 0) raise(sig);
}

// The handlers and the alternate stack they run on (a task that overflows its
// fiber stack still reaches them), installed once after the sanitizer's own.
void InstallGuard() {
    static void* stack = nullptr;
    constexpr size_t kStack = 0x20000;
    if (!stack) {
        stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED) Fuzz_Fail("fuzz: no alternate signal stack\n");
    }
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = kStack;
    sigaltstack(&ss, nullptr);
    g_thread = pthread_self();
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_old_segv);
    sigaction(SIGBUS, &sa, &g_old_bus);
}

}  // namespace

const RoadFolder& FuzzPlay_Start(const RoadOptions& options) {
    g_base = new TempFolder();
    g_road = new RoadFolder(WriteRoadFolder(g_base->path(), options));
    if (!g_road->error.empty()) Fuzz_Fail("fuzz: the road folder could not be made: %s\n", g_road->error.c_str());
    FuzzGuest_Start();
    FileApi_SetBaseFolder(g_road->base);
    FileApi_SetSaveFolder(g_road->saves);
    Task_EndAll();
    Disc_CloseAll();
    File_Reset();
    Quit_Reset();
    Quit_SetMessageBox(nullptr);
    Mix_Reset();
    g_set_u32(kGameStatePtrWord, kGameState);
    Frame_SetCalls(nullptr);
    InstallGuard();
    FuzzGuest_Snapshot();
    return *g_road;
}

void FuzzPlay_WriteData(const std::string& name, const u8* data, size_t size) {
    std::ofstream f(g_road->data + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) Fuzz_Fail("fuzz: cannot write %s\n", name.c_str());
}

void FuzzPlay_WriteData(const std::string& name, const std::string& bytes) {
    FuzzPlay_WriteData(name, reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}

bool FuzzPlay_Guarded(void (*body)(void*), void* arg) noexcept {
    if (sigsetjmp(g_jump, 1) == 0) {
        g_armed = 1;
        body(arg);
        g_armed = 0;
        return true;
    }
    Task_Escaped();
    return false;
}

bool FuzzPlay_Pass() noexcept {
    Frame_Update();
    // The frame end's flip of the two screen buffers (nothing is drawn).
    g_set_u32(kBufferIndexWord, g_u32(kBufferIndexWord) ^ 1);
    return !Quit_Requested() && Task_Record(0).state != kTaskFree;
}

void FuzzPlay_Reset() noexcept {
    Task_EndAll();
    Disc_CloseAll();
    Mix_Reset();
    File_Reset();
    Quit_Reset();
    FuzzGuest_Reset();
}
