// A fresh guest machine for a test: guest memory zeroed and loaded from the
// data image, with the heap and scratch stack forgotten, no failed file load
// kept and no end of the run pending (a data file an earlier test could not
// read leaves both behind, and then no task runs and the next load waits for
// ever).
#pragma once
#include <gtest/gtest.h>

#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"

inline void FreshGuest() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    File_Reset();
    Quit_Reset();
}

class GuestTest : public ::testing::Test {
protected:
    void SetUp() override { FreshGuest(); }
};
