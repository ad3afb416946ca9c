// The small runtime services game routines use on guest memory: two random
// generators, formatting into guest strings and the sort with a guest
// comparator.
#pragma once
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/types.h"

inline constexpr GuestAddr kRand8State = 0x87DE10;  // u16, the game's random state

// The runtime library's generator: state = state x 214013 + 2531011, result
// (state >> 16) & 0x7FFF. The state starts at 1.
u32 Host_Rand() noexcept;
// Sets the state of Host_Rand (the runtime library's srand).
void Host_SRand(u32 seed) noexcept;

// Steps the game's random state at guest 0x87DE10 and returns the new value;
// callers take its low byte or fewer bits. Routine form: the argument is unused.
u32 Rand8(u32 unused = 0) noexcept;

// The runtime library's sprintf into guest memory with up to three integer
// arguments; "%s" takes its argument as a guest string address. Returns the
// characters written; the output stops at the end of guest memory.
u32 Guest_Sprintf(GuestAddr dst, GuestAddr fmt, u32 a = 0, u32 b = 0, u32 c = 0) noexcept;
// The same with one argument: a guest string for "%s", an integer otherwise.
u32 Guest_Sprintf1(GuestAddr dst, GuestAddr fmt, u32 v) noexcept;

// Sorts count elements of size bytes at base in place with the runtime
// library's quicksort, comparing through the routine of cmp_id (see
// Crt_Comparator). A comparator id without a routine compares everything equal.
void Crt_qsort(GuestAddr base, u32 count, u32 size, u32 cmp_id) noexcept;

#pragma pack(push, 1)
// What Crt_qsort hands its comparator routine: the two elements to compare.
struct SortPair {
    GuestAddr a;  // +0
    GuestAddr b;  // +4
};
#pragma pack(pop)
static_assert(sizeof(SortPair) == 8);

// The routine form of a comparator Compare(a, b) (negative, 0 or positive):
// Crt_qsort calls the comparator's routine with the guest address of a
// SortPair. Register it with VSN_COMPARATOR(Name).
template <i32 (*Compare)(GuestAddr, GuestAddr)>
u32 Crt_Comparator(u32 pair) noexcept {
    const SortPair& p = g_ref<SortPair>(pair);
    return static_cast<u32>(Compare(p.a, p.b));
}

#define VSN_COMPARATOR(Name) \
    RoutineEntry { rid::Name, Crt_Comparator<Name>, #Name }
