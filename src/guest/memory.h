// Guest memory: the 32-bit address space the game's data and tables were laid
// out for. Guest address A is the byte at g_guest_base + A. The whole 4 GiB
// (plus a 64 KiB tail for unaligned reads near the top) is reserved with no
// access; only 0x400000..0x2887000 is usable, so a null or wild guest pointer
// faults inside our own reservation instead of touching host memory.
#pragma once
#include <cstring>
#include <type_traits>

#include "guest/types.h"

inline constexpr GuestAddr kGuestLow = 0x400000;
inline constexpr GuestAddr kGuestEnd = 0x2887000;  // one past the last usable byte
inline constexpr u32 kGuestSize = kGuestEnd - kGuestLow;

extern u8* g_guest_base;

// Reserves the address space and commits the usable range, zero-filled.
// Idempotent: the block is allocated once for the life of the process.
void Guest_Init() noexcept;
// Zeroes the usable range again (a fresh machine for tests and restarts).
void Guest_Clear() noexcept;

// Host pointer of a guest address; no bound check, as for every guest access.
inline u8* g_ptr(GuestAddr a) noexcept { return g_guest_base + a; }

inline u8 g_u8(GuestAddr a) noexcept { return g_guest_base[a]; }
inline i8 g_i8(GuestAddr a) noexcept { return static_cast<i8>(g_guest_base[a]); }
inline u16 g_u16(GuestAddr a) noexcept {
    u16 v;
    std::memcpy(&v, g_guest_base + a, 2);
    return v;
}
inline i16 g_i16(GuestAddr a) noexcept { return static_cast<i16>(g_u16(a)); }
inline u32 g_u32(GuestAddr a) noexcept {
    u32 v;
    std::memcpy(&v, g_guest_base + a, 4);
    return v;
}
inline i32 g_i32(GuestAddr a) noexcept { return static_cast<i32>(g_u32(a)); }
inline f32 g_f32(GuestAddr a) noexcept {
    f32 v;
    std::memcpy(&v, g_guest_base + a, 4);
    return v;
}

inline void g_set_u8(GuestAddr a, u8 v) noexcept { g_guest_base[a] = v; }
inline void g_set_u16(GuestAddr a, u16 v) noexcept { std::memcpy(g_guest_base + a, &v, 2); }
inline void g_set_i16(GuestAddr a, i16 v) noexcept { std::memcpy(g_guest_base + a, &v, 2); }
inline void g_set_u32(GuestAddr a, u32 v) noexcept { std::memcpy(g_guest_base + a, &v, 4); }
inline void g_set_i32(GuestAddr a, i32 v) noexcept { std::memcpy(g_guest_base + a, &v, 4); }
inline void g_set_f32(GuestAddr a, f32 v) noexcept { std::memcpy(g_guest_base + a, &v, 4); }

// A packed guest record at a guest address. Records are declared with
// #pragma pack(push, 1) and pinned with static_asserts on size and offsets.
template <typename T>
inline T& g_ref(GuestAddr a) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) == 1, "guest records are packed");
    return *reinterpret_cast<T*>(g_guest_base + a);
}

// Copies between host buffers and guest memory.
inline void g_read(GuestAddr a, void* dst, u32 n) noexcept { std::memcpy(dst, g_guest_base + a, n); }
inline void g_write(GuestAddr a, const void* src, u32 n) noexcept { std::memcpy(g_guest_base + a, src, n); }
inline void g_fill(GuestAddr a, u8 v, u32 n) noexcept { std::memset(g_guest_base + a, v, n); }
