// A fresh guest machine for a test: guest memory zeroed and loaded from the
// data image, with the heap and scratch stack forgotten.
#pragma once
#include <gtest/gtest.h>

#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"

inline void FreshGuest() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
}

class GuestTest : public ::testing::Test {
protected:
    void SetUp() override { FreshGuest(); }
};
