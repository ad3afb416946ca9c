// The task scheduler, the task fibers and their life cycle.
#include "guest/tasks.h"

#include <cstdint>
#include <cstdio>

#include "guest/data_image.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "platform/fiber.h"

namespace {

// Native side of one task.
struct TaskSlot {
    Fiber* fiber = nullptr;             // none until the first start
    u32 entry = 0;                      // the routine id the fiber runs
    u32 last_start = 0;                 // routine id of the last start or change
    const void* sleep_place = nullptr;  // return address of the last Task_Sleep
};

constexpr int kMaxDoomed = 8;

TaskSlot g_tasks[kTaskCount];
Fiber* g_main_fiber = nullptr;  // the thread's own fiber, made at the first start
int g_running = -1;             // index of the running task, -1 on the main fiber
Fiber* g_doomed[kMaxDoomed];    // fibers that ended or were replaced while running
int g_doomed_count = 0;
// The main fiber's wait bound (Task_SetMainWaitBound).
u32 g_main_wait_bound = 0, g_main_idle_sleeps = 0;
TaskStuckFn g_main_stuck = nullptr;

// The task that Task_Sleep and Task_Change act on: word / 32 of the
// current-task word, which during a task's turn names that task. The running
// index is used inside a task, so guest code that overwrites the word cannot
// make a task suspend into another task's slot; on the main fiber a word that
// names no task counts as task 0 (the native table is never indexed outside).
int CurrentTaskIndex() noexcept {
    if (g_running >= 0) return g_running;
    const u32 n = g_u32(kCurrentTaskWord) / 32;
    return n < kTaskCount ? static_cast<int>(n) : 0;
}

// Puts the running fiber on the deletion list. The list cannot fill up: at
// most one fiber (the one that ran) is added between two emptyings.
void Doom(Fiber* f) noexcept {
    if (g_doomed_count < kMaxDoomed) g_doomed[g_doomed_count++] = f;
}

// Deletes every fiber on the deletion list, last first (main fiber only).
void DeleteDoomed() noexcept {
    while (g_doomed_count > 0) Fiber_Delete(g_doomed[--g_doomed_count]);
}

VSN_ROUTINE_TABLE(guest_tasks, VSN_ROUTINE(Task_Kill));

// The TaskRecords and the current-task word are zero at start; the chunk also
// keeps any other table from being laid over them.
VSN_IMAGE_TABLES(guest_tasks) {
    static const u8 zero[kCurrentTaskWord + 4 - kTaskRecords] = {};
    b.bytes(kTaskRecords, zero, sizeof zero);
}

}  // namespace

TaskRecord& Task_Record(int n) noexcept { return g_ref<TaskRecord>(Task_RecordAddr(n)); }

// Task n becomes ready at routine id on a fresh fiber; the old fiber is deleted
// now, or after the switch back when it is the one running this call.
void Task_Start(int n, u32 id) noexcept {
    if (n < 0 || n >= kTaskCount) return;
    TaskSlot& t = g_tasks[n];
    Task_Record(n).state = kTaskReady;
    t.entry = id;
    t.last_start = id;
    if (!g_main_fiber) g_main_fiber = Fiber_ConvertThread();
    if (t.fiber) {
        if (t.fiber == Fiber_Current()) Doom(t.fiber);
        else Fiber_Delete(t.fiber);
        t.fiber = nullptr;
    }
    t.fiber = Fiber_Create(kTaskStackBytes, Task_FiberMain, reinterpret_cast<void*>(static_cast<intptr_t>(n)));
    if (!t.fiber) {
        // The system refused the stack: the task cannot run, so it is freed.
        std::fprintf(stderr, "task %d: no memory for a fiber stack (task stopped)\n", n);
        Task_Record(n).state = kTaskFree;
    }
}

// The running task restarts at routine id from the next pass.
void Task_Change(u32 id) noexcept {
    {
        char what[64];
        const char* name = Routine_IdName(id);
        if (name == nullptr) name = Routine_Name(id);
        if (name != nullptr) std::snprintf(what, sizeof what, "Task_Change %s", name);
        else std::snprintf(what, sizeof what, "Task_Change 0x%06X", id);
        Routine_Observe(what);
    }
    Task_Start(CurrentTaskIndex(), id);
    if (g_running >= 0) Fiber_Exit(g_main_fiber);
}

// Sleeps the running task for n passes, or runs the file tick n times on the
// main fiber, stopping once the end of the run is requested. Not inlined: the
// return address is where the task slept.
__attribute__((noinline)) void Task_Sleep(u32 n) noexcept {
    if (g_running < 0) {
        for (u32 i = 0; i < n && !Quit_Requested(); ++i) File_Tick();
        if (Quit_Requested() && g_main_stuck != nullptr && ++g_main_idle_sleeps >= g_main_wait_bound) {
            g_main_idle_sleeps = 0;
            g_main_stuck();
        }
        return;
    }
    g_tasks[g_running].sleep_place = __builtin_return_address(0);
    TaskRecord& r = Task_Record(CurrentTaskIndex());
    r.state = kTaskSleeping;
    r.wait = static_cast<u16>(n);
    Fiber_Switch(g_main_fiber);
}

// Frees task n: the first 24 bytes of its record zeroed, its entry cleared.
u32 Task_Kill(u32 n) noexcept {
    if (n >= kTaskCount) return 0;
    g_fill(Task_RecordAddr(static_cast<int>(n)), 0, 24);
    g_tasks[n].entry = 0;
    return 0;
}

// Visits tasks 0..3: counts down the sleepers, runs the ready ones. Once the
// end of the run is requested no task runs again: a task waiting for data
// that could not be read must not go on without it.
void Task_Schedule() noexcept {
    if (g_running >= 0 || Quit_Requested()) return;  // only ever from the main fiber
    for (int n = 0; n < kTaskCount; ++n) {
        g_set_u32(kCurrentTaskWord, 32u * static_cast<u32>(n));
        TaskRecord& r = Task_Record(n);
        if (r.state == kTaskSleeping) {
            if (--r.wait != 0) continue;
            r.state = kTaskReady;
        }
        if (r.state != kTaskReady || !g_tasks[n].fiber) continue;
        g_running = n;
        Fiber_Switch(g_tasks[n].fiber);
        DeleteDoomed();
        g_running = -1;
    }
}

// Runs task n's entry routine; when it returns (or is missing) the task is
// freed and its fiber waits on the deletion list. A fiber that was already
// replaced by a new start of its task leaves the task to the new fiber.
void Task_FiberMain(void* param) noexcept {
    const int n = static_cast<int>(reinterpret_cast<intptr_t>(param));
    const u32 id = g_tasks[n].entry;
    if (RoutineFn fn = Routine_Find(id)) fn(0);
    else std::fprintf(stderr, "task %d: 0x%06X not rewritten yet (task stopped)\n", n, id);
    Fiber* self = Fiber_Current();
    if (g_tasks[n].fiber == self) {
        Task_Record(n).state = kTaskFree;
        Doom(self);
        g_tasks[n].fiber = nullptr;
    }
    Fiber_Exit(g_main_fiber);
}

u32 Task_LastStart(int n) noexcept { return n >= 0 && n < kTaskCount ? g_tasks[n].last_start : 0; }

void Task_SetMainWaitBound(u32 sleeps, TaskStuckFn stuck) noexcept {
    g_main_wait_bound = sleeps;
    g_main_stuck = stuck;
    g_main_idle_sleeps = 0;
}

const void* Task_SleepPlace(int n) noexcept { return n >= 0 && n < kTaskCount ? g_tasks[n].sleep_place : nullptr; }

int Task_Running() noexcept { return g_running; }

// Deletes every task fiber and clears the native table and the TaskRecords.
void Task_EndAll() noexcept {
    if (g_running >= 0) return;
    DeleteDoomed();
    for (int n = 0; n < kTaskCount; ++n) {
        Fiber_Delete(g_tasks[n].fiber);
        g_tasks[n] = TaskSlot{};
        g_fill(Task_RecordAddr(n), 0, sizeof(TaskRecord));
    }
    g_set_u32(kCurrentTaskWord, 0);
}

void Task_Escaped() noexcept {
    Fiber_AfterEscape();
    g_running = -1;
}
