// The task scheduler: pass order, sleeping, changing, ending and killing tasks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "guest/routines.h"
#include "guest/tasks.h"
#include "support/guest_machine.h"

namespace {

// What the test routines did, in order: "p<pass> t<task> <event>".
std::vector<std::string> g_log;
int g_pass = 0;
u32 g_sleep_frames = 1;

void Log(const char* event) {
    g_log.push_back("p" + std::to_string(g_pass) + " t" + std::to_string(Task_Running()) + " " + event);
}

// Test routine ids, outside the band and away from the ids other tests keep missing.
constexpr u32 kLooper = 0x4DD600;
constexpr u32 kStarter = 0x4DD604;
constexpr u32 kSleeper = 0x4DD608;
constexpr u32 kChanger = 0x4DD60C;
constexpr u32 kOnce = 0x4DD610;
constexpr u32 kDeepStack = 0x4DD614;
constexpr u32 kTwoPlaces = 0x4DD618;
constexpr u32 kRestartsItself = 0x4DD61C;
constexpr u32 kChangesToItself = 0x4DD620;
constexpr u32 kWordCheck = 0x4DD624;
constexpr u32 kMissing = 0x4DD7F0;  // no routine

// Logs every turn and sleeps one pass, for ever.
u32 Test_Looper(u32) {
    for (;;) {
        Log("loop");
        Task_Sleep(1);
    }
}

// Starts tasks 3 and 0, then loops.
u32 Test_Starter(u32) {
    Log("starter");
    Task_Start(3, kLooper);
    Task_Start(0, kLooper);
    for (;;) Task_Sleep(1);
}

// Sleeps g_sleep_frames, logs the resume, ends.
u32 Test_Sleeper(u32) {
    Log("sleep");
    Task_Sleep(g_sleep_frames);
    Log("resumed");
    return 0;
}

// Changes to the looper; what follows the change never runs.
u32 Test_Changer(u32) {
    Log("change");
    Task_Change(kLooper);
    Log("after change");
    return 0;
}

u32 Test_Once(u32) {
    Log("once");
    return 0;
}

// Uses 200 KB of its 256 KB stack.
u32 Test_DeepStack(u32) {
    volatile u8 big[200 * 1024];
    u32 expected = 0;
    for (size_t i = 0; i < sizeof big; i += 512) {
        big[i] = static_cast<u8>(i / 512);
        expected += static_cast<u8>(i / 512);
    }
    u32 sum = 0;
    for (size_t i = 0; i < sizeof big; i += 512) sum += big[i];
    Log(sum == expected ? "deep ok" : "deep bad");
    return 0;
}

const void* g_places[2];
// Sleeps at two different call sites and notes the sleep place after each.
u32 Test_TwoPlaces(u32) {
    Task_Sleep(1);
    g_places[0] = Task_SleepPlace(Task_Running());
    Task_Sleep(1);
    g_places[1] = Task_SleepPlace(Task_Running());
    return 0;
}

// Starts its own task over at the looper, then returns.
u32 Test_RestartsItself(u32) {
    Log("restart");
    Task_Start(Task_Running(), kLooper);
    return 0;
}

// Changes to itself every pass.
u32 Test_ChangesToItself(u32) {
    Task_Change(kChangesToItself);
    return 0;
}

// Checks the current-task word during its own turn.
u32 Test_WordCheck(u32) {
    for (;;) {
        Log(g_u32(kCurrentTaskWord) == 32u * static_cast<u32>(Task_Running()) ? "word ok" : "word bad");
        Task_Sleep(1);
    }
}

VSN_ROUTINE_TABLE(zz_test_tasks, RoutineEntry{kLooper, Test_Looper, "Test_Looper"},
                  RoutineEntry{kStarter, Test_Starter, "Test_Starter"},
                  RoutineEntry{kSleeper, Test_Sleeper, "Test_Sleeper"},
                  RoutineEntry{kChanger, Test_Changer, "Test_Changer"}, RoutineEntry{kOnce, Test_Once, "Test_Once"},
                  RoutineEntry{kDeepStack, Test_DeepStack, "Test_DeepStack"},
                  RoutineEntry{kTwoPlaces, Test_TwoPlaces, "Test_TwoPlaces"},
                  RoutineEntry{kRestartsItself, Test_RestartsItself, "Test_RestartsItself"},
                  RoutineEntry{kChangesToItself, Test_ChangesToItself, "Test_ChangesToItself"},
                  RoutineEntry{kWordCheck, Test_WordCheck, "Test_WordCheck"});

class TaskTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Task_EndAll();
        g_log.clear();
        g_pass = 0;
    }
    void TearDown() override { Task_EndAll(); }

    static void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            Task_Schedule();
            ++g_pass;
        }
    }
    static u16 State(int n) { return Task_Record(n).state; }
};

using Log_t = std::vector<std::string>;

TEST_F(TaskTest, PassVisitsTasksInIndexOrderAndLeavesTheWordAt96) {
    for (int n : {3, 1, 0, 2}) Task_Start(n, kWordCheck);
    Passes(2);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 word ok", "p0 t1 word ok", "p0 t2 word ok", "p0 t3 word ok", "p1 t0 word ok",
                            "p1 t1 word ok", "p1 t2 word ok", "p1 t3 word ok"}));
    EXPECT_EQ(g_u32(kCurrentTaskWord), 96u);
    EXPECT_EQ(Task_Running(), -1);
}

TEST_F(TaskTest, TaskStartedInAPassRunsAtTheNextVisitOfItsIndex) {
    Task_Start(1, kStarter);
    Passes(2);
    // Task 3 is visited later in the same pass; task 0 only in the next one.
    EXPECT_EQ(g_log, (Log_t{"p0 t1 starter", "p0 t3 loop", "p1 t0 loop", "p1 t3 loop"}));
}

TEST_F(TaskTest, SleepOfKPassesResumesKPassesLater) {
    for (u32 k : {1u, 10u, 30u}) {
        Task_EndAll();
        g_log.clear();
        g_pass = 0;
        g_sleep_frames = k;
        Task_Start(2, kSleeper);
        Passes(1);
        EXPECT_EQ(State(2), kTaskSleeping) << k;
        EXPECT_EQ(Task_Record(2).wait, k) << k;
        Passes(static_cast<int>(k) + 1);
        EXPECT_EQ(g_log, (Log_t{"p0 t2 sleep", "p" + std::to_string(k) + " t2 resumed"})) << k;
        EXPECT_EQ(State(2), kTaskFree) << k;
    }
}

TEST_F(TaskTest, ChangeFromTaskZeroLetsTheOthersRunAndStartsAfreshNextPass) {
    Task_Start(0, kChanger);
    Task_Start(1, kLooper);
    Task_Start(2, kLooper);
    Passes(1);
    EXPECT_EQ(State(0), kTaskReady);
    EXPECT_EQ(Task_LastStart(0), kLooper);
    Passes(1);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 change", "p0 t1 loop", "p0 t2 loop", "p1 t0 loop", "p1 t1 loop", "p1 t2 loop"}));
}

TEST_F(TaskTest, ReturningRoutineFreesItsTaskAtTheEndOfThePass) {
    Task_Start(0, kOnce);
    Task_Start(3, kLooper);
    Passes(1);
    EXPECT_EQ(State(0), kTaskFree);
    EXPECT_EQ(State(3), kTaskSleeping);
    Passes(1);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 once", "p0 t3 loop", "p1 t3 loop"}));
    Task_Kill(3);
    for (int n = 0; n < kTaskCount; ++n) EXPECT_EQ(State(n), kTaskFree);
}

TEST_F(TaskTest, KilledSleepingTaskNeverResumesAndCanStartAgain) {
    Task_Start(1, kLooper);
    Passes(1);
    g_fill(Task_RecordAddr(1) + 4, 0xAA, 28);
    EXPECT_EQ(RoutineCall(rid::Task_Kill, 1), 0u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(g_u8(Task_RecordAddr(1) + i), 0) << i;
    for (int i = 24; i < 32; ++i) EXPECT_EQ(g_u8(Task_RecordAddr(1) + i), 0xAA) << i;
    Passes(3);
    EXPECT_EQ(g_log, (Log_t{"p0 t1 loop"}));
    Task_Start(1, kOnce);  // deletes the killed task's fiber
    Passes(1);
    EXPECT_EQ(g_log, (Log_t{"p0 t1 loop", "p4 t1 once"}));
    // Task numbers from guest data outside 0..3 touch nothing.
    g_fill(kTaskRecords + 128, 0x77, 4);
    Task_Kill(4);
    Task_Kill(0xFFFFFFFF);
    EXPECT_EQ(g_u32(kTaskRecords + 128), 0x77777777u);
}

TEST_F(TaskTest, StartLeavesTheWaitCountAndReservedBytes) {
    Task_Record(2).wait = 7;
    g_fill(Task_RecordAddr(2) + 4, 0x55, 28);
    Task_Start(2, kLooper);
    EXPECT_EQ(State(2), kTaskReady);
    EXPECT_EQ(Task_Record(2).wait, 7);
    for (int i = 4; i < 32; ++i) EXPECT_EQ(g_u8(Task_RecordAddr(2) + i), 0x55) << i;
}

TEST_F(TaskTest, MissingEntryRoutineIsReportedAtEachStartAndFreesTheTask) {
    Task_Start(0, kLooper);
    Task_Start(2, kMissing);
    testing::internal::CaptureStderr();
    Passes(1);
    Task_Start(2, kMissing);
    Passes(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "task 2: 0x4DD7F0 not rewritten yet (task stopped)\n"
              "task 2: 0x4DD7F0 not rewritten yet (task stopped)\n");
    EXPECT_EQ(State(2), kTaskFree);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 loop", "p1 t0 loop"}));
}

TEST_F(TaskTest, SleepOnTheMainFiberRunsTheFileTickAndReturns) {
    Task_Start(0, kLooper);
    constexpr GuestAddr kRand8State = 0x87DE10;
    g_set_u16(kRand8State, 0x1234);
    Task_Sleep(3);
    const u16 after_sleep = g_u16(kRand8State);
    // The file tick with nothing loading steps Rand8 once; three ticks, three steps.
    g_set_u16(kRand8State, 0x1234);
    if (RoutineFn rand8 = Routine_Find(rid::Rand8))
        for (int i = 0; i < 3; ++i) rand8(0);
    EXPECT_EQ(after_sleep, g_u16(kRand8State));
    EXPECT_TRUE(g_log.empty());  // no task ran
    EXPECT_EQ(State(0), kTaskReady);
}

TEST_F(TaskTest, TaskStackHoldsMostOf256KB) {
    Task_Start(0, kDeepStack);
    Passes(1);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 deep ok"}));
}

TEST_F(TaskTest, SleepPlaceIsTheCallSite) {
    EXPECT_EQ(Task_SleepPlace(0), nullptr);
    Task_Start(0, kTwoPlaces);
    Passes(3);
    EXPECT_NE(g_places[0], nullptr);
    EXPECT_NE(g_places[1], nullptr);
    EXPECT_NE(g_places[0], g_places[1]);
}

// A task that starts itself over and then returns keeps its new start: the
// ended fiber does not free the task that has moved on to a new fiber.
TEST_F(TaskTest, TaskRestartingItselfThenReturningKeepsTheNewStart) {
    Task_Start(0, kRestartsItself);
    Passes(2);
    EXPECT_EQ(g_log, (Log_t{"p0 t0 restart", "p1 t0 loop"}));
    EXPECT_EQ(State(0), kTaskSleeping);
}

// Every change deletes the fiber it leaves: no mapping is left behind.
TEST_F(TaskTest, ChangesDeleteTheirOldFibers) {
    auto mappings = [] {
        std::ifstream maps("/proc/self/maps");
        int n = 0;
        for (std::string line; std::getline(maps, line);) ++n;
        return n;
    };
    Task_Start(1, kChangesToItself);
    Passes(2);
    const int before = mappings();
    Passes(300);
    EXPECT_LE(mappings(), before + 2);
    EXPECT_EQ(State(1), kTaskReady);
}

TEST_F(TaskTest, ChangeOnTheMainFiberRestartsTheTaskTheWordNames) {
    g_set_u32(kCurrentTaskWord, 64);
    Task_Change(kOnce);
    EXPECT_EQ(State(2), kTaskReady);
    Passes(1);
    EXPECT_EQ(g_log, (Log_t{"p0 t2 once"}));
}

}  // namespace
