// The guest scratch stack and the first-fit guest heap.
#include "guest/heap.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "guest/memory.h"

namespace {

constexpr u32 kScratchLimit = kScratchTop - kScratchBottom;  // 0x7000 bytes
constexpr u32 kLogThreshold = 65535;                         // blocks above this are logged
constexpr u32 kSplitSpare = 32;                              // least spare room worth a split

u32 g_scratch_depth = 0;
bool g_scratch_reported = false;

bool g_heap_ready = false;
u32 g_heap_peak = 0;
bool g_heap_log = false;
u32 g_heap_file = 0;

// One bit per possible header position (every header is 4-aligned): set while
// the block at that header is handed out. Crt_free uses it to tell a live
// block from any other address.
constexpr u32 kHeaderSlots = (kHeapEnd - kHeapFirst) / 4;
u64 g_live[kHeaderSlots / 64];

u32 SlotOf(GuestAddr header) noexcept { return (header - kHeapFirst) / 4; }
bool IsLive(GuestAddr header) noexcept { return (g_live[SlotOf(header) / 64] >> (SlotOf(header) % 64)) & 1; }
void SetLive(GuestAddr header, bool live) noexcept {
    const u32 s = SlotOf(header);
    const u64 mask = u64{1} << (s % 64);
    g_live[s / 64] = live ? (g_live[s / 64] | mask) : (g_live[s / 64] & ~mask);
}

// Formats the whole area as one free block at the first allocation.
void EnsureFormatted() noexcept {
    if (g_heap_ready) return;
    g_set_u32(kHeapFirst, kHeapFirstHeader);
    g_heap_ready = true;
}

// Grows a free block over every free block that directly follows it and
// rewrites its header; returns the grown size. Sizes are kept in 64 bits so
// that a damaged header can never wrap the walk around, and a header that
// would not fit before the end of the heap ends the walk (a damaged size need
// not be a multiple of 4).
u64 AbsorbFollowing(GuestAddr header, u64 size) noexcept {
    for (;;) {
        const u64 next = u64{header} + 4 + size;
        if (next + 4 > kHeapEnd) break;
        const u32 h = g_u32(static_cast<GuestAddr>(next));
        if (h & 1) break;
        size += u64{h & ~1u} + 4;
    }
    g_set_u32(header, static_cast<u32>(size));
    return size;
}

// Hands out the free block at header for a request of size bytes: splits off
// the rest when it is worth a block of its own, marks it in use, raises the peak.
GuestAddr TakeBlock(GuestAddr header, u32 block, u32 size) noexcept {
    if (block >= size + kSplitSpare) {
        g_set_u32(header + 4 + size, block - size - 4);
        block = size;
    }
    g_set_u32(header, block | 1);
    SetLive(header, true);
    const u32 end = header + 4 + block - kHeapFirst;
    if (end > g_heap_peak) g_heap_peak = end;
    if (g_heap_log && size > kLogThreshold)
        std::fprintf(stderr, "heap: %u KB at +%u KB (file %u)\n", size / 1024, (header - kHeapFirst) / 1024,
                     g_heap_file);
    return header + 4;
}

}  // namespace

// Takes n bytes of the scratch stack: the stack grows down from 0x887000.
GuestAddr Scratch_Alloc(u32 n) noexcept {
    g_scratch_depth += (n + 3) & ~3u;
    if (g_scratch_depth > kScratchLimit && !g_scratch_reported) {
        g_scratch_reported = true;
        std::fprintf(stderr, "Scratch_Alloc: scratch stack overflow (%u bytes in use)\n", g_scratch_depth);
        assert(!"scratch stack overflow");
    }
    return kScratchTop - g_scratch_depth;
}

// Gives back the bytes of the most recent scratch allocation.
void Scratch_Free(u32 n) noexcept { g_scratch_depth -= (n + 3) & ~3u; }

// Bytes of the scratch stack in use.
u32 Scratch_Depth() noexcept { return g_scratch_depth; }

// First fit from the start of the heap, merging free neighbours on the way.
GuestAddr Crt_malloc(u32 n) noexcept {
    EnsureFormatted();
    const u64 size = (u64{n} + 15) & ~u64{15};
    GuestAddr header = kHeapFirst;
    for (;;) {
        const u32 h = g_u32(header);
        u64 block = h & ~1u;
        if (!(h & 1)) {
            block = AbsorbFollowing(header, block);
            if (block >= size && u64{header} + 4 + block <= kHeapEnd)
                return TakeBlock(header, static_cast<u32>(block), static_cast<u32>(size));
        }
        const u64 next = u64{header} + 4 + block;
        if (next + 4 > kHeapEnd) break;  // no room for another header
        header = static_cast<GuestAddr>(next);
    }
    std::fprintf(stderr, "Crt_malloc: out of heap (%" PRIu64 " bytes)\n", size);
    return 0;
}

// Clears the in-use bit of a live block; any other address is ignored with a line.
void Crt_free(GuestAddr a) noexcept {
    if (a == 0) return;
    const GuestAddr header = a - 4;
    if (!Crt_IsBlock(a)) {
        std::fprintf(stderr, "Crt_free: 0x%08X is not a heap block (ignored)\n", a);
        return;
    }
    const u32 h = g_u32(header);
    const u32 size = h & ~1u;
    if (g_heap_log && size > kLogThreshold)
        std::fprintf(stderr, "heap: free %u KB at +%u KB\n", size / 1024, (a - (kHeapFirst + 4)) / 1024);
    g_set_u32(header, size);
    SetLive(header, false);
}

// Whether a is the data of a live block: inside the heap, on a header
// position, marked live.
bool Crt_IsBlock(GuestAddr a) noexcept {
    const GuestAddr header = a - 4;
    const bool in_heap = a >= kHeapFirst + 4 && a < kHeapEnd && (header - kHeapFirst) % 4 == 0;
    return g_heap_ready && in_heap && IsLive(header);
}

// The size of a live block from its header; 0 for anything that is not one.
u32 Crt_BlockSize(GuestAddr a) noexcept { return Crt_IsBlock(a) ? g_u32(a - 4) & ~1u : 0; }

// The heap's peak, in bytes from its start.
u32 Crt_HeapPeak() noexcept { return g_heap_peak; }

// Switches the log of large blocks.
void Heap_SetLog(bool on) noexcept { g_heap_log = on; }

// Records the data file being processed, for the allocation log.
void Heap_SetFileNumber(u32 file) noexcept { g_heap_file = file; }

// Forgets every block, the peak and the scratch depth.
void Heap_Reset() noexcept {
    g_heap_ready = false;
    g_heap_peak = 0;
    std::memset(g_live, 0, sizeof g_live);
    g_scratch_depth = 0;
    g_scratch_reported = false;
}
