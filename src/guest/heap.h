// The guest scratch stack and the guest heap.
//
// The scratch stack holds short-lived records (vectors, matrices, text
// buffers): it grows down from guest 0x887000 and every routine gives back
// what it took, last taken first given back.
//
// The heap holds loaded files and buffers: 32 MB from guest 0x887000, a chain
// of blocks, each a u32 header (data size, bit 0 set while in use) followed by
// its data. Allocation is first fit from the start of the area; free blocks
// are merged lazily, when an allocation's scan reaches them.
#pragma once
#include "guest/memory.h"
#include "guest/types.h"

inline constexpr GuestAddr kScratchTop = 0x887000;     // the stack grows down from here
inline constexpr GuestAddr kScratchBottom = 0x880000;  // lowest byte the stack may use
inline constexpr GuestAddr kHeapFirst = kScratchTop;   // first block header
inline constexpr GuestAddr kHeapEnd = kGuestEnd;       // one past the last heap byte
inline constexpr u32 kHeapFirstHeader = 0x1FFFFFC;     // the whole area as one free block

// Takes n bytes (rounded up to 4) of the scratch stack; returns their address.
GuestAddr Scratch_Alloc(u32 n) noexcept;
// Gives back n bytes (rounded the same way); frees mirror allocations in reverse.
void Scratch_Free(u32 n) noexcept;
// Bytes of the scratch stack in use.
u32 Scratch_Depth() noexcept;

// First-fit allocation of n bytes (rounded up to 16); the data's guest address,
// or 0 when the heap has no block large enough.
GuestAddr Crt_malloc(u32 n) noexcept;
// Marks the block whose data starts at a free; 0 does nothing.
void Crt_free(GuestAddr a) noexcept;
// True when a is the data address of a block in use (not a freed block, not
// any other address): what Crt_free would release.
bool Crt_IsBlock(GuestAddr a) noexcept;
// The data size of the block in use at a, or 0 when Crt_IsBlock(a) is false.
u32 Crt_BlockSize(GuestAddr a) noexcept;
// The highest end of any block handed out, in bytes from the start of the heap.
u32 Crt_HeapPeak() noexcept;

// Turns the log of blocks above 64 KB on or off (start-up sets it from VSN_HEAPLOG).
void Heap_SetLog(bool on) noexcept;
// The data file being processed, named in the allocation log (set by the loader).
void Heap_SetFileNumber(u32 file) noexcept;

// Forgets the heap and the scratch stack, for a guest memory that was cleared:
// the next allocation formats the area again.
void Heap_Reset() noexcept;

// n bytes of the scratch stack for the life of a native scope, given back
// when it ends (scopes nest, so frees mirror allocations).
class ScratchBlock {
   public:
    explicit ScratchBlock(u32 n) noexcept : n_(n), a_(Scratch_Alloc(n)) {}
    ~ScratchBlock() { Scratch_Free(n_); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    // The address of the byte at off.
    GuestAddr operator[](u32 off) const noexcept { return a_ + off; }

   private:
    u32 n_;
    GuestAddr a_;
};
