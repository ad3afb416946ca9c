// Fibers on Windows fibers, or on mmap'd stacks with a small register switch.
#include "platform/fiber.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(VSN_SANITIZE)
#define VSN_FIBER_ASAN 1
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#else
#define VSN_FIBER_ASAN 0
#endif

#ifdef _WIN32
// ---------------------------------------------------------------- Windows
#include <windows.h>

struct Fiber {
    LPVOID handle;
    FiberProc proc;
    void* param;
    bool thread_own;
    const void* stack_low;  // the lowest usable stack byte, learnt when the fiber first runs
    size_t stack_size;
    Fiber* creator;  // where the first run goes back to
};

namespace {
Fiber g_thread_fiber{nullptr, nullptr, nullptr, true, nullptr, 0, nullptr};
Fiber* g_current = nullptr;
void (*g_landing)() = nullptr;  // what the thread's fiber runs when an escape resumes it

// The floating-point control words (SSE and x87), kept per fiber as the
// register switch of the other systems keeps them: each switch saves the
// leaving fiber's on its own stack and puts them back when it resumes. A new
// fiber starts with the defaults.
struct FpControl {
    unsigned mxcsr;
    unsigned short x87;
};
inline FpControl SaveFp() noexcept {
    FpControl c;
    __asm__ volatile("stmxcsr %0" : "=m"(c.mxcsr));
    __asm__ volatile("fnstcw %0" : "=m"(c.x87));
    return c;
}
inline void RestoreFp(const FpControl& c) noexcept {
    __asm__ volatile("ldmxcsr %0" : : "m"(c.mxcsr));
    __asm__ volatile("fldcw %0" : : "m"(c.x87));
}
constexpr FpControl kDefaultFp{0x1F80, 0x037F};

// Back on the thread's own fiber after a switch: an escape that brought it
// back goes on to its landing.
void AfterResume() noexcept {
    if (g_landing && g_current == &g_thread_fiber) {
        void (*land)() = g_landing;
        g_landing = nullptr;
        land();
    }
}

// The usable stack of the running fiber, from the thread block: the stack
// limit (the guard page lies just below) up to the base. (GCC 12 takes the
// gs-segment read of NtCurrentTeb for an access past a zero-length array.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
void LearnStack(Fiber* self) noexcept {
    const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    self->stack_low = tib->StackLimit;
    self->stack_size = static_cast<size_t>(static_cast<const char*>(tib->StackBase) -
                                           static_cast<const char*>(tib->StackLimit));
}
#pragma GCC diagnostic pop

// The start routine handed to CreateFiberEx. Its first run, right at
// creation, only learns the stack and goes back to the creator; the next
// runs the fiber's routine, which must not return (a returning fiber routine
// would end the thread).
void WINAPI FiberStart(LPVOID p) {
    Fiber* self = static_cast<Fiber*>(p);
    LearnStack(self);
    if (Fiber* creator = self->creator) {
        self->creator = nullptr;
        SwitchToFiber(creator->handle);
    }
    RestoreFp(kDefaultFp);
    self->proc(self->param);
    std::fputs("fiber: start routine returned\n", stderr);
    std::abort();
}
}  // namespace

// Makes the thread a fiber (or takes the fiber it already is).
// GetCurrentFiber reads the thread block through the gs segment, which GCC 12
// takes for an access past a zero-length array: a false -Warray-bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
Fiber* Fiber_ConvertThread() noexcept {
    if (g_current) return &g_thread_fiber;
    LPVOID h = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    if (!h) return nullptr;
    g_thread_fiber.handle = h;
    g_current = &g_thread_fiber;
    return &g_thread_fiber;
}
#pragma GCC diagnostic pop

// A system fiber whose stack is the size given, all of it committed (as the
// mapped stacks of the other systems are); Windows places its guard page. The new fiber runs
// once at once to learn its stack range (when the creator is a fiber).
Fiber* Fiber_Create(size_t stack_bytes, FiberProc proc, void* param) noexcept {
    Fiber* f = static_cast<Fiber*>(std::malloc(sizeof(Fiber)));
    if (!f) return nullptr;
    *f = Fiber{nullptr, proc, param, false, nullptr, 0, g_current};
    f->handle = CreateFiberEx(stack_bytes, stack_bytes, 0, FiberStart, f);
    if (!f->handle) {
        std::free(f);
        return nullptr;
    }
    if (g_current) {
        const FpControl fp = SaveFp();
        SwitchToFiber(f->handle);
        RestoreFp(fp);
    }
    return f;
}

// Switches to another fiber.
void Fiber_Switch(Fiber* to) noexcept {
    if (to == g_current) return;
    g_current = to;
    const FpControl fp = SaveFp();
    SwitchToFiber(to->handle);
    RestoreFp(fp);
    AfterResume();
}

// Switches away for the last time.
void Fiber_Exit(Fiber* to) noexcept {
    g_current = to;
    SwitchToFiber(to->handle);
    std::abort();
}

// Deletes a created fiber that is not running.
void Fiber_Delete(Fiber* f) noexcept {
    if (!f || f->thread_own || f == g_current) return;
    DeleteFiber(f->handle);
    std::free(f);
}

Fiber* Fiber_Current() noexcept { return g_current; }

// The usable stack of a created fiber, as its first run found it.
void Fiber_StackRange(const Fiber* f, const void** lowest, size_t* size) noexcept {
    const bool own = f && !f->thread_own;
    *lowest = own ? f->stack_low : nullptr;
    *size = own ? f->stack_size : 0;
}

void Fiber_BeforeEscape() noexcept {}

// The crash guard landed on the thread's own fiber.
void Fiber_AfterEscape() noexcept {
    if (g_current) g_current = &g_thread_fiber;
}

void Fiber_EscapeToThread(void (*land)()) noexcept {
    if (!g_current || g_current == &g_thread_fiber) {
        land();
        std::abort();
    }
    // The thread's fiber is suspended in Fiber_Switch (it starts every task
    // switch); it resumes there and goes to the landing.
    g_landing = land;
    g_current = &g_thread_fiber;
    SwitchToFiber(g_thread_fiber.handle);
    std::abort();
}

#else
// ---------------------------------------------------------------- POSIX
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#if (defined(__x86_64__) && !defined(VSN_FIBER_UCONTEXT))
#define VSN_FIBER_ASM 1
#else
#define VSN_FIBER_ASM 0
#include <ucontext.h>
#endif

struct Fiber {
#if VSN_FIBER_ASM
    void* sp;   // saved stack pointer while suspended
#else
    ucontext_t ctx;
#endif
    void* map;  // the whole mapping (guard page, stack, this record); nullptr for the thread's fiber
    size_t map_size;
    void* stack_low;    // lowest usable stack byte
    size_t stack_size;  // usable stack bytes
    FiberProc proc;
    void* param;
#if VSN_FIBER_ASAN
    void* fake_stack;         // AddressSanitizer's fake stack of this fiber while suspended
    const void* asan_bottom;  // the stack as AddressSanitizer knows it (learnt for the thread's fiber)
    size_t asan_size;
#endif
};

namespace {
thread_local Fiber t_thread_fiber{};
thread_local Fiber* t_current = nullptr;
#if VSN_FIBER_ASAN
thread_local Fiber* t_previous = nullptr;  // the fiber that switched to the running one
#endif

size_t PageSize() noexcept {
    static const size_t page = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t{4096};
    }();
    return page;
}

// First code of every created fiber: finishes the switch that brought it here
// and runs the start routine, which must never return.
[[noreturn]] void FiberStart(Fiber* self) noexcept {
#if VSN_FIBER_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &t_previous->asan_bottom, &t_previous->asan_size);
#endif
    self->proc(self->param);
    std::fputs("fiber: start routine returned\n", stderr);
    std::abort();
}
}  // namespace

#if VSN_FIBER_ASM
// vsn_fiber_swap(save, next): pushes the callee-saved registers and the
// floating-point control words on the running stack, stores the stack pointer
// in *save, takes `next` as the stack pointer and pops the same set from it.
// A new fiber's stack is laid out so that the first swap to it "returns" into
// vsn_fiber_entry with the Fiber record in r12 and FiberStart in r13.
extern "C" void vsn_fiber_swap(void** save, void* next) noexcept;
extern "C" void vsn_fiber_entry() noexcept;
__asm__(
    ".text\n"
    ".p2align 4\n"
    ".globl vsn_fiber_swap\n"
    ".type vsn_fiber_swap,@function\n"
    "vsn_fiber_swap:\n"
    "    pushq %rbp\n"
    "    pushq %rbx\n"
    "    pushq %r12\n"
    "    pushq %r13\n"
    "    pushq %r14\n"
    "    pushq %r15\n"
    "    subq $8, %rsp\n"
    "    stmxcsr (%rsp)\n"
    "    fnstcw 4(%rsp)\n"
    "    movq %rsp, (%rdi)\n"
    "    movq %rsi, %rsp\n"
    "    ldmxcsr (%rsp)\n"
    "    fldcw 4(%rsp)\n"
    "    addq $8, %rsp\n"
    "    popq %r15\n"
    "    popq %r14\n"
    "    popq %r13\n"
    "    popq %r12\n"
    "    popq %rbx\n"
    "    popq %rbp\n"
    "    ret\n"
    ".size vsn_fiber_swap,.-vsn_fiber_swap\n"
    ".p2align 4\n"
    ".globl vsn_fiber_entry\n"
    ".type vsn_fiber_entry,@function\n"
    "vsn_fiber_entry:\n"
    "    movq %r12, %rdi\n"
    "    callq *%r13\n"
    "    ud2\n"
    ".size vsn_fiber_entry,.-vsn_fiber_entry\n");

namespace {
// The first frame of a new fiber, as vsn_fiber_swap pops it.
struct InitialFrame {
    uint32_t mxcsr;
    uint16_t fpu_cw;
    uint16_t pad;
    void* r15;
    void* r14;
    void* r13;
    void* r12;
    void* rbx;
    void* rbp;
    void* ret;
};
static_assert(sizeof(InitialFrame) == 64);

void PrepareStack(Fiber* f) noexcept {
    // After the final `ret` the stack pointer must be 16-byte aligned, so that
    // the call in vsn_fiber_entry enters FiberStart as the ABI expects.
    uintptr_t top = (reinterpret_cast<uintptr_t>(f->stack_low) + f->stack_size) & ~uintptr_t{15};
    auto* frame = reinterpret_cast<InitialFrame*>(top - 16 - sizeof(InitialFrame));
    *frame = InitialFrame{0x1F80,  0x037F,
                          0,       nullptr,
                          nullptr, reinterpret_cast<void*>(&FiberStart),
                          f,       nullptr,
                          nullptr, reinterpret_cast<void*>(&vsn_fiber_entry)};
    f->sp = frame;
}

inline void SwapTo(Fiber* from, Fiber* to) noexcept { vsn_fiber_swap(&from->sp, to->sp); }
}  // namespace
#else
namespace {
// makecontext passes int arguments only: the record's address in two halves.
void UcontextStart(unsigned hi, unsigned lo) noexcept {
    FiberStart(reinterpret_cast<Fiber*>((static_cast<uintptr_t>(hi) << 32) | lo));
}

void PrepareStack(Fiber* f) noexcept {
    getcontext(&f->ctx);
    f->ctx.uc_stack.ss_sp = f->stack_low;
    f->ctx.uc_stack.ss_size = f->stack_size;
    f->ctx.uc_link = nullptr;
    const uintptr_t p = reinterpret_cast<uintptr_t>(f);
    makecontext(&f->ctx, reinterpret_cast<void (*)()>(&UcontextStart), 2, static_cast<unsigned>(p >> 32),
                static_cast<unsigned>(p & 0xFFFFFFFFu));
}

inline void SwapTo(Fiber* from, Fiber* to) noexcept { swapcontext(&from->ctx, &to->ctx); }
}  // namespace
#endif

// The thread's own fiber: its stack is the thread's stack.
Fiber* Fiber_ConvertThread() noexcept {
    if (!t_current) t_current = &t_thread_fiber;
    return &t_thread_fiber;
}

// Maps guard page + stack + the record, with the guard page inaccessible.
Fiber* Fiber_Create(size_t stack_bytes, FiberProc proc, void* param) noexcept {
    const size_t page = PageSize();
    const size_t body = (stack_bytes + sizeof(Fiber) + 64 + page - 1) / page * page;
    const size_t total = page + body;
    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
    if (map == MAP_FAILED) return nullptr;
    if (mprotect(map, page, PROT_NONE) != 0) {
        munmap(map, total);
        return nullptr;
    }
    // The record sits at the top of the mapping, the stack below it.
    std::uint8_t* base = static_cast<std::uint8_t*>(map);
    uintptr_t rec = (reinterpret_cast<uintptr_t>(base) + total - sizeof(Fiber)) & ~uintptr_t{63};
    Fiber* f = new (reinterpret_cast<void*>(rec)) Fiber{};
    f->map = map;
    f->map_size = total;
    f->stack_low = base + page;
    f->stack_size = rec - reinterpret_cast<uintptr_t>(f->stack_low);
    f->proc = proc;
    f->param = param;
#if VSN_FIBER_ASAN
    f->asan_bottom = f->stack_low;
    f->asan_size = f->stack_size;
#endif
    PrepareStack(f);
    return f;
}

// Saves the running fiber's registers on its stack and resumes `to`.
void Fiber_Switch(Fiber* to) noexcept {
    Fiber* from = t_current;
    if (to == from || !from) return;
    t_current = to;
#if VSN_FIBER_ASAN
    t_previous = from;
    __sanitizer_start_switch_fiber(&from->fake_stack, to->asan_bottom, to->asan_size);
#endif
    SwapTo(from, to);
#if VSN_FIBER_ASAN
    __sanitizer_finish_switch_fiber(from->fake_stack, &t_previous->asan_bottom, &t_previous->asan_size);
#endif
}

// Leaves the running fiber for good; its fake stack (under AddressSanitizer)
// is released at once.
void Fiber_Exit(Fiber* to) noexcept {
    Fiber* from = t_current;
    t_current = to;
#if VSN_FIBER_ASAN
    t_previous = from;
    __sanitizer_start_switch_fiber(nullptr, to->asan_bottom, to->asan_size);
#endif
    SwapTo(from, to);
    std::abort();
}

// Unmaps a created fiber's stack. Its shadow memory is cleared first, so a
// later mapping at the same place does not inherit stale poisoning.
void Fiber_Delete(Fiber* f) noexcept {
    if (!f || !f->map || f == t_current) return;
    void* map = f->map;
    const size_t size = f->map_size;
#if VSN_FIBER_ASAN
    __asan_unpoison_memory_region(static_cast<std::uint8_t*>(map) + PageSize(), size - PageSize());
#endif
    munmap(map, size);
}

Fiber* Fiber_Current() noexcept { return t_current; }

// The usable stack of a created fiber.
void Fiber_StackRange(const Fiber* f, const void** lowest, size_t* size) noexcept {
    const bool own = f && f->map;
    *lowest = own ? f->stack_low : nullptr;
    *size = own ? f->stack_size : 0;
}

// A signal handler is leaving the running fiber for the thread's own fiber.
void Fiber_BeforeEscape() noexcept {
#if VSN_FIBER_ASAN
    if (t_current && t_current != &t_thread_fiber && t_thread_fiber.asan_bottom)
        __sanitizer_start_switch_fiber(nullptr, t_thread_fiber.asan_bottom, t_thread_fiber.asan_size);
#endif
}

// The signal handler's jump landed on the thread's own fiber.
void Fiber_AfterEscape() noexcept {
    if (!t_current || t_current == &t_thread_fiber) return;
#if VSN_FIBER_ASAN
    if (t_thread_fiber.asan_bottom) __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
    t_current = &t_thread_fiber;
}
#endif
