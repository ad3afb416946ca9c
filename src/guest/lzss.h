// The LZSS decoder of the game's packed data.
//
// Packed data is a run of groups: a flag byte, then up to 8 items, one per
// flag bit from the lowest up. Bit 1: a literal byte. Bit 0: a reference of
// two bytes lo, hi: distance (hi & 0x0F) x 256 + lo back from the output
// position, count (hi >> 4) + 2; the count bytes are copied one at a time, so
// a distance below the count repeats a pattern, and distance 0 leaves the
// bytes already at the output position. Decoding ends as soon as the packed
// bytes consumed reach the given length; the output has no length of its own.
#pragma once
#include "guest/types.h"

struct LzssResult {
    GuestAddr end;  // one past the last byte written (the destination when none)
    bool ok;        // false: stopped where the output would leave its region,
                    // a reference would read outside guest memory, or the
                    // packed data does not lie in guest memory
};

// Decodes length packed bytes at src to dst, writing only inside [lo, hi) and
// reading references only from committed guest memory. Nothing outside the
// region is ever written: decoding stops before the item that would.
LzssResult Lzss_DecodeInto(GuestAddr dst, GuestAddr src, u32 length, GuestAddr lo, GuestAddr hi) noexcept;
// The game's Lzss_Decode: the output may go anywhere in committed guest memory.
LzssResult Lzss_Decode(GuestAddr dst, GuestAddr src, u32 length) noexcept;
