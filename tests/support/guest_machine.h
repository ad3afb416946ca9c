// A fresh guest machine for a test: guest memory zeroed and loaded from the
// data image, with the heap and scratch stack forgotten, no failed file load
// kept and no end of the run pending (a data file an earlier test could not
// read leaves both behind, and then no task runs and the next load waits for
// ever). A wait on the main fiber that can no longer end (the loader's, for
// a file the test did not give) ends the test program, naming the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/tasks.h"

// Sleeps on the main fiber after the end of the run was requested before a
// test counts as stuck: every real wait has ended long before.
inline constexpr u32 kStuckWaitSleeps = 1000;

[[noreturn]] inline void StopStuckWait() noexcept {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s.%s: a wait on the main fiber can never end: the end of the run was requested "
                 "(see the message above) and the code still waits\n",
                 t ? t->test_suite_name() : "?", t ? t->name() : "?");
    std::fflush(stderr);
    std::_Exit(1);
}

inline void FreshGuest() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    File_Reset();
    Quit_Reset();
    Task_SetMainWaitBound(kStuckWaitSleeps, StopStuckWait);
}

class GuestTest : public ::testing::Test {
   protected:
    void SetUp() override { FreshGuest(); }
};
