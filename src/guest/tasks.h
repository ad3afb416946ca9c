// The four cooperative tasks that run all game logic. Each task runs its entry
// routine on a fiber of its own, so a routine can wait for frames in the middle
// of its code (Task_Sleep) and continue there later. Once per frame the
// scheduler, on the main fiber, visits tasks 0 to 3 in order and lets each
// ready task run until it sleeps, changes its routine or ends. Tasks switch
// only at those points, so nothing needs a lock.
#pragma once
#include <cstddef>

#include "guest/types.h"

// One task's guest record; four of them from kTaskRecords, zero at start.
#pragma pack(push, 1)
struct TaskRecord {
    u16 state;         // +0x00: TaskState
    u16 wait;          // +0x02: passes left while sleeping
    u8 reserved[20];   // +0x04: cleared by Task_Kill
    u8 reserved_b[8];  // +0x18
};
#pragma pack(pop)
static_assert(sizeof(TaskRecord) == 32);
static_assert(offsetof(TaskRecord, state) == 0x00);
static_assert(offsetof(TaskRecord, wait) == 0x02);
static_assert(offsetof(TaskRecord, reserved) == 0x04);
static_assert(offsetof(TaskRecord, reserved_b) == 0x18);

enum TaskState : u16 { kTaskFree = 0, kTaskSleeping = 1, kTaskReady = 2 };

inline constexpr GuestAddr kTaskRecords = 0x73C870;      // TaskRecord[4]
inline constexpr GuestAddr kCurrentTaskWord = 0x73C8F0;  // 32 x n of the task being visited
inline constexpr int kTaskCount = 4;
inline constexpr size_t kTaskStackBytes = 0x40000;  // 256 KB per task fiber

// Guest address of task n's record.
constexpr GuestAddr Task_RecordAddr(int n) noexcept { return kTaskRecords + 32u * static_cast<u32>(n); }
// Task n's record in guest memory.
TaskRecord& Task_Record(int n) noexcept;

// Task n (0..3) starts at routine id from the beginning on a new fiber; it
// first runs at the scheduler's next visit of task n.
void Task_Start(int n, u32 id) noexcept;
// The running task ends its routine here and starts over at routine id in the
// next pass; the call does not return. From the main fiber it only restarts
// the task the current-task word names.
void Task_Change(u32 id) noexcept;
// Inside a task: waits n scheduler passes, then returns. On the main fiber:
// runs the file tick n times and returns.
void Task_Sleep(u32 n) noexcept;
// A bound for programs that run game code on the main fiber (the tests):
// once the end of the run is requested a sleep there runs nothing, so a loop
// of such sleeps (the loader's wait after a file that could not be read)
// never ends. After `sleeps` of them `stuck` is called, which should end the
// process. Setting it (nullptr: no bound) restarts the count.
using TaskStuckFn = void (*)() noexcept;
void Task_SetMainWaitBound(u32 sleeps, TaskStuckFn stuck) noexcept;
// Frees task n at once (routine id Task_Kill); its fiber stays until the next
// start of that task. Returns 0.
u32 Task_Kill(u32 n) noexcept;
// One scheduler pass over tasks 0 to 3 (called once per frame on the main fiber).
void Task_Schedule() noexcept;
// The start routine of every task fiber: runs the task's entry routine, then
// frees the task. param is the task index.
void Task_FiberMain(void* param) noexcept;

// What the state dump shows of task n: the routine id of its last start or
// change, and the return address at which it last slept (nullptr if never).
u32 Task_LastStart(int n) noexcept;
const void* Task_SleepPlace(int n) noexcept;
// The index of the task now running, -1 while the main fiber runs.
int Task_Running() noexcept;
// Ends every task: fibers deleted, native table and TaskRecords cleared (a
// reset of the machine, and a fresh start for tests). Main fiber only.
void Task_EndAll() noexcept;
// A fault guard's jump landed on the main fiber: the fibers are told so
// (Fiber_AfterEscape) and no task runs any more, so the scheduler and
// Task_EndAll work again (a task that faulted keeps its fiber until then).
void Task_Escaped() noexcept;
