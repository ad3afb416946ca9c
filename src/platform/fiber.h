// Fibers: cooperative execution contexts on one thread, each with a stack of
// its own. The tasks use four operations: make a fiber of the running thread,
// create a fiber with a stack and a start routine, switch to a fiber, delete a
// fiber that is not running.
//
// On Windows these are the system's fibers. Elsewhere every created fiber has
// an mmap'd stack with an inaccessible guard page below it, so a stack
// overflow faults at once (and reaches the crash guard, which runs on an
// alternate signal stack) instead of writing over other memory. The switch is
// a few instructions that save and restore the callee-saved registers; under
// AddressSanitizer every switch is announced to it.
#pragma once
#include <cstddef>

struct Fiber;
using FiberProc = void (*)(void* param);

// The fiber of the running thread, made on the first call (later calls return
// the same one). Must be called before the first Fiber_Switch.
Fiber* Fiber_ConvertThread() noexcept;
// A new fiber with at least stack_bytes of stack; proc(param) runs at the
// first switch to it. proc must never return: a fiber ends by switching away
// for the last time (Fiber_Exit) and being deleted by another fiber.
// nullptr when the system refuses the stack.
Fiber* Fiber_Create(size_t stack_bytes, FiberProc proc, void* param) noexcept;
// Suspends the running fiber and resumes `to`; returns when some fiber
// switches back to the caller's fiber.
void Fiber_Switch(Fiber* to) noexcept;
// Switches to `to` for the last time: the running fiber is never resumed and
// is only waiting to be deleted.
[[noreturn]] void Fiber_Exit(Fiber* to) noexcept;
// Frees a created fiber and its stack. Never the running fiber, never the
// thread's own fiber.
void Fiber_Delete(Fiber* f) noexcept;
// The running fiber (nullptr before Fiber_ConvertThread).
Fiber* Fiber_Current() noexcept;
// The usable stack of a created fiber: its lowest byte and its size (the guard
// page lies just below). nullptr and 0 for the thread's own fiber.
void Fiber_StackRange(const Fiber* f, const void** lowest, size_t* size) noexcept;

// For the crash guard: called in a signal handler that is about to leave the
// faulting fiber with siglongjmp for the thread's own fiber, and right after
// landing there. They keep the running-fiber bookkeeping (and AddressSanitizer's
// idea of the current stack) right.
void Fiber_BeforeEscape() noexcept;
void Fiber_AfterEscape() noexcept;
#ifdef _WIN32
// For the crash guard on Windows: leaves the running fiber for the thread's
// own fiber through SwitchToFiber, so that Windows' own record of the running
// fiber and its stack stays true, and calls land() there (land must not
// return). On the thread's own fiber already, land() is called at once.
[[noreturn]] void Fiber_EscapeToThread(void (*land)()) noexcept;
#endif
