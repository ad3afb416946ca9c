// The fresh guest machine the benchmarks start from.
#pragma once
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace bench {

// Guest memory zeroed and loaded from the data image, the heap forgotten.
inline void FreshGuest() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
}

}  // namespace bench
