// LZSS decoding on guest memory, bounded to an output region.
#include "guest/lzss.h"

#include <cstring>

#include "guest/memory.h"

namespace {

constexpr u32 kMaxCount = 17;       // longest reference
constexpr u32 kMaxDistance = 4095;  // farthest reference
constexpr u32 kGroupOut = 8 * kMaxCount;
constexpr u32 kGroupIn = 8 * 2;

// Copies count bytes from `from` to `to` one byte at a time as the format
// says; wide steps where the distance lets them give the same bytes.
inline void CopyRef(u8* to, const u8* from, u32 count) noexcept {
    const size_t dist = static_cast<size_t>(to - from);
    if (dist >= 8) {
        while (count >= 8) {
            u64 v;
            std::memcpy(&v, from, 8);
            std::memcpy(to, &v, 8);
            to += 8;
            from += 8;
            count -= 8;
        }
    } else if (dist == 0) {
        return;  // the bytes already at the output position stay
    }
    while (count--) *to++ = *from++;
}

}  // namespace

// A fast loop for whole groups far from every bound, and a checked loop for
// the rest; both produce the same bytes.
LzssResult Lzss_DecodeInto(GuestAddr dst, GuestAddr src, u32 length, GuestAddr lo, GuestAddr hi) noexcept {
    if (lo < kGuestLow) lo = kGuestLow;
    if (hi > kGuestEnd) hi = kGuestEnd;
    if (src < kGuestLow || u64{src} + length > kGuestEnd) return {dst, false};
    if (length == 0) return {dst, true};
    if (dst < lo || dst >= hi) return {dst, false};

    u8* const base = g_guest_base;
    const u8* s = base + src;
    const u8* const s_end = s + length;
    u8* o = base + dst;
    u8* const o_end = base + hi;
    // A reference may read from here on; in the fast loop every reference of
    // a group starts at least this far in.
    const u8* const read_lo = base + kGuestLow;
    const u8* const fast_lo = read_lo + kMaxDistance;

    while (s < s_end) {
        u32 flags = *s++;
        if (s_end - s >= static_cast<ptrdiff_t>(kGroupIn) && o_end - o >= static_cast<ptrdiff_t>(kGroupOut) &&
            o >= fast_lo) {
            if (flags == 0xFF) {
                std::memmove(o, s, 8);  // packed data may lie under its own output
                o += 8;
                s += 8;
                continue;
            }
            for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
                if (flags & 1) {
                    *o++ = *s++;
                } else {
                    const u32 l = s[0], h = s[1];
                    s += 2;
                    const u32 count = (h >> 4) + 2;
                    CopyRef(o, o - (((h & 0x0F) << 8) | l), count);
                    o += count;
                }
            }
            continue;
        }
        for (int bit = 0; bit < 8 && s < s_end; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (o >= o_end) return {static_cast<GuestAddr>(o - base), false};
                *o++ = *s++;
                continue;
            }
            if (s_end - s < 2) return {static_cast<GuestAddr>(o - base), true};  // a cut reference ends the data
            const u32 l = s[0], h = s[1];
            s += 2;
            const u32 dist = ((h & 0x0F) << 8) | l;
            const u32 count = (h >> 4) + 2;
            if (o - read_lo < static_cast<ptrdiff_t>(dist) || o_end - o < static_cast<ptrdiff_t>(count))
                return {static_cast<GuestAddr>(o - base), false};
            CopyRef(o, o - dist, count);
            o += count;
        }
    }
    return {static_cast<GuestAddr>(o - base), true};
}

LzssResult Lzss_Decode(GuestAddr dst, GuestAddr src, u32 length) noexcept {
    return Lzss_DecodeInto(dst, src, length, kGuestLow, kGuestEnd);
}
