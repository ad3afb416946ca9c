// Guest memory under a fuzz target. The target builds its machine once and
// takes a snapshot; each input is then placed so that it ends exactly at
// kGuestEnd (a read past it faults in the reservation), and after the reader
// has run every guest byte outside the reader's own region is compared with
// the snapshot: a change anywhere else is a failure. Between inputs only the
// pages touched since the snapshot are dropped (madvise) or copied back, so a
// run costs what the reader touched, not the 36 MB of guest memory.
//
// The crash guard is never installed here: a fault must reach the fuzzer.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "guest/memory.h"
#include "guest/types.h"

// A guest range [begin, end).
struct GuestSpan {
    GuestAddr begin;
    GuestAddr end;
};

// A fresh guest machine: memory committed and zeroed, loaded from the data
// image, the guest heap forgotten. Call once, then any set-up of the target's
// own, then FuzzGuest_Snapshot.
void FuzzGuest_Start() noexcept;
// Records guest memory as it is now: every input is checked against it and
// every reset returns to it.
void FuzzGuest_Snapshot() noexcept;

// Copies an input so that its last byte is the last usable guest byte, and
// poisons the 4 KiB below it for AddressSanitizer (reads before the input are
// caught too). Returns the input's guest address.
GuestAddr FuzzGuest_PlaceInput(const u8* data, size_t size) noexcept;
// For a reader that puts the input into guest memory itself: the check
// expects these bytes at a (data stays valid until the reset).
void FuzzGuest_ExpectInput(GuestAddr a, const u8* data, size_t size) noexcept;
// Poisons a guest range for AddressSanitizer until the check or the reset
// (a start inside an 8-byte granule leaves the bytes of that granule below it open).
void FuzzGuest_Poison(GuestAddr begin, GuestAddr end) noexcept;

// After the reader: every guest byte outside `may_write` must still hold what
// the snapshot (with the placed input over it) held. Fails the run naming the
// reader and the first byte that changed.
void FuzzGuest_Check(const char* reader, const GuestSpan* may_write, size_t count) noexcept;
inline void FuzzGuest_Check(const char* reader, std::initializer_list<GuestSpan> may_write) noexcept {
    FuzzGuest_Check(reader, may_write.begin(), may_write.size());
}

// Returns guest memory to the snapshot and removes the poison.
void FuzzGuest_Reset() noexcept;

// Prints a failure line (on the standard error stream the target started
// with, which the fuzzer's -close_fd_mask leaves open) and aborts, so the
// fuzzer keeps the input as a crash.
[[noreturn]] void Fuzz_Fail(const char* fmt, ...) noexcept __attribute__((format(printf, 1, 2)));
// Fails unless cond holds.
#define FUZZ_CHECK(cond, ...) \
    do { \
        if (!(cond)) Fuzz_Fail(__VA_ARGS__); \
    } while (0)
