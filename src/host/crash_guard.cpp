// The crash guard around the frame loop.
#include "host/crash_guard.h"

#include <csignal>
#include <cstdio>

#include "state/game_state.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "platform/fiber.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace {

// The handler reads GameState at its fixed address rather than through the
// GameState pointer word (the same record, and one guest read fewer while
// something is already broken).

const u32* g_frame = nullptr;
volatile std::sig_atomic_t g_armed = 0;
volatile std::sig_atomic_t g_signal = 0;

// Prints the guard's line for the signal that fired.
void PrintLine(int signal) noexcept {
    const u32 frame = g_frame ? *g_frame : 0;
    u32 mode = 0, stage = 0, room = 0;
    if (g_guest_base) {
        mode = Gs().game_mode;
        stage = Gs().stage;
        room = Gs().room;
    }
    std::printf("frame %4d: stopped by %s: data of code not rewritten yet (game mode %u, room %X%02X)\n",
                static_cast<int>(frame), signal == SIGFPE ? "SIGFPE" : "SIGSEGV", mode, stage, room);
    std::fflush(stdout);
}

#ifdef _WIN32
// ---------------------------------------------------------------- Windows
// Windows runs the runtime's signal handlers for SIGSEGV and SIGFPE from its
// exception dispatch, on the faulting stack, while the system still counts the
// faulting fiber as running (the thread's fiber record and stack limits). A
// longjmp from there onto the thread's own stack would leave that record
// wrong: a later DeleteFiber of the task's fiber would end the thread, and the
// dispatch of any later exception would refuse the frames it walks. So the
// guard is a vectored exception handler instead: for a fault on the guarded
// thread it ends the exception by resuming the thread in Escape, on a stack of
// the guard's own (the faulting one may be exhausted), which goes back to the
// thread's fiber with SwitchToFiber and only then jumps into CrashGuard_Run.
// The jump restores registers without unwinding, as siglongjmp does.
void* g_jump[5];
DWORD g_thread = 0;
PVOID g_handler = nullptr;
alignas(16) unsigned char g_escape_stack[64 * 1024];

// On the thread's own fiber again: into CrashGuard_Run's landing.
void Land() { __builtin_longjmp(g_jump, 1); }

// Where the faulting thread resumes, on the escape stack.
[[noreturn]] void Escape() { Fiber_EscapeToThread(Land); }

// The signal a Windows exception stands for; 0 when it is not the guard's.
int SignalOf(DWORD code) noexcept {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_STACK_OVERFLOW: return SIGSEGV;
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:  // INT_MIN / -1
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_STACK_CHECK: return SIGFPE;
        default: return 0;
    }
}

LONG CALLBACK Host_OnException(EXCEPTION_POINTERS* e) {
    const int sig = SignalOf(e->ExceptionRecord->ExceptionCode);
    if (!sig || !g_armed || GetCurrentThreadId() != g_thread) return EXCEPTION_CONTINUE_SEARCH;
    g_armed = 0;
    g_signal = sig;
    CONTEXT* c = e->ContextRecord;
    // As after a call: the stack 16-byte aligned less the return address.
    c->Rsp = (reinterpret_cast<DWORD64>(g_escape_stack + sizeof g_escape_stack) & ~DWORD64{15}) - 8;
    c->Rip = reinterpret_cast<DWORD64>(&Escape);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Not inlined: the jump's landing needs a frame of its own.
__attribute__((noinline)) int RunArmed(int (*loop)(void*), void* arg) noexcept {
    if (__builtin_setjmp(g_jump) == 0) {
        g_armed = 1;
        const int result = loop(arg);
        g_armed = 0;
        return result;
    }
    return -1;
}
}  // namespace

// Installs the handler, runs the loop, removes it.
int CrashGuard_Run(int (*loop)(void*), void* arg) noexcept {
    g_thread = GetCurrentThreadId();
    g_handler = AddVectoredExceptionHandler(1, Host_OnException);
    g_signal = 0;
    int result = RunArmed(loop, arg);
    if (g_signal) {
        Task_Escaped();
        PrintLine(g_signal);
        result = 2;
    }
    if (g_handler) RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
    return result;
}

#else
// ---------------------------------------------------------------- POSIX
sigjmp_buf g_jump;
pthread_t g_thread;
struct sigaction g_old_segv;
struct sigaction g_old_fpe;
stack_t g_old_stack;
void* g_alt_stack = nullptr;
size_t g_alt_size = 0;

// The previous action of a guarded signal comes back.
void RestoreAction(int sig) noexcept { sigaction(sig, sig == SIGFPE ? &g_old_fpe : &g_old_segv, nullptr); }

// The guard's handler, on the alternate signal stack. On the guarded thread
// while the loop runs: records the signal and jumps back into CrashGuard_Run.
// Anything else is handed on: the previous action is restored and a signal
// that was sent (not caused) is raised again; a real fault returns, runs the
// faulting instruction again and meets the previous action.
void Host_OnSignal(int sig, siginfo_t* info, void*) {
    if (g_armed && pthread_equal(pthread_self(), g_thread)) {
        g_armed = 0;
        g_signal = sig;
        Fiber_BeforeEscape();
        siglongjmp(g_jump, 1);
    }
    RestoreAction(sig);
    if (!info || info->si_code <= 0) raise(sig);
}

// The alternate signal stack, mapped once: room for the handler even when the
// fault was a stack overflow.
bool InstallAltStack() noexcept {
    if (!g_alt_stack) {
        const size_t size = std::max<size_t>(SIGSTKSZ, 0x10000);
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        g_alt_stack = p;
        g_alt_size = size;
    }
    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = g_alt_size;
    ss.ss_flags = 0;
    return sigaltstack(&ss, &g_old_stack) == 0;
}

// Puts back the alternate stack that was there before.
void RestoreAltStack() noexcept {
    stack_t ss = g_old_stack;
    if (ss.ss_flags & SS_DISABLE) {
        ss.ss_sp = nullptr;
        ss.ss_size = 0;
        ss.ss_flags = SS_DISABLE;
    } else {
        ss.ss_flags = 0;
    }
    sigaltstack(&ss, nullptr);
}
}  // namespace

// Installs the guard, runs the loop under it, removes it.
int CrashGuard_Run(int (*loop)(void*), void* arg) noexcept {
    const bool alt = InstallAltStack();
    g_thread = pthread_self();
    struct sigaction sa {};
    sa.sa_sigaction = Host_OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_old_segv);
    sigaction(SIGFPE, &sa, &g_old_fpe);
    int result = 2;
    // The signal mask is saved too: the jump out of the handler must unblock
    // the signal it was handling.
    if (sigsetjmp(g_jump, 1) == 0) {
        g_armed = 1;
        result = loop(arg);
        g_armed = 0;
    } else {
        Task_Escaped();
        PrintLine(g_signal);
        result = 2;
    }
    RestoreAction(SIGSEGV);
    RestoreAction(SIGFPE);
    if (alt) RestoreAltStack();
    return result;
}
#endif

// The frame loop's pass counter, read when the line is printed.
void CrashGuard_SetFrameSource(const u32* frame) noexcept { g_frame = frame; }
