// Counts every host allocation of the benchmark program: include it in one
// source file only (it replaces the global operator new and delete). The
// replaced pair calls malloc and free, which GCC cannot match through the
// replacement.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

#include "guest/types.h"

namespace {
std::atomic<u64> g_host_allocations{0};
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
    g_host_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
