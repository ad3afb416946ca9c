// Reading ordering tables back: the nodes a walk draws, in the walker's
// order, and the packets linked into each slot of a table with the size
// byte each was linked with.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "gfx/core/packets.h"
#include "guest/memory.h"

namespace ottest {

// Follows link words from the node at start to the end node and returns every
// node that would be drawn (top byte not 0), in drawing order. Gives up after
// a bound so that a broken link shows as a failure, not a hang.
inline std::vector<GuestAddr> Walk(GuestAddr start) {
    std::vector<GuestAddr> drawn;
    GuestAddr node = start;
    for (int steps = 0; steps < 1000000; ++steps) {
        const u32 link = g_u32(node);
        if (link == kLinkEnd) return drawn;
        if (Link_IsPrim(link)) drawn.push_back(node);
        node = Link_Next(link);
    }
    ADD_FAILURE() << "list does not end";
    return drawn;
}

// A packet linked into a table.
struct Linked {
    u32 slot;      // the slot it hangs from
    GuestAddr at;  // the packet
    u32 size;      // the top byte of its link word
};

// Every packet of an n-slot table in drawing order (slot n - 1 first; within
// a slot the last linked first).
inline std::vector<Linked> Contents(GuestAddr table, u32 n) {
    std::vector<Linked> out;
    for (u32 k = n; k-- > 0;) {
        GuestAddr node = g_u32(table + 4 * k) & kLinkAddrMask;
        for (int steps = 0; steps < 1000000; ++steps) {
            if (node >= table && node < table + 4 * n) break;  // reached the next slot
            const u32 link = g_u32(node);
            if (link == kLinkEnd || !Link_IsPrim(link)) break;  // the end, or a list the table goes on to
            out.push_back({k, node, link >> 24});
            node = link & kLinkAddrMask;
        }
    }
    return out;
}

// The packets hanging from slot k only.
inline std::vector<Linked> InSlot(GuestAddr table, u32 n, u32 k) {
    std::vector<Linked> out;
    for (const Linked& l : Contents(table, n))
        if (l.slot == k) out.push_back(l);
    return out;
}

}  // namespace ottest
