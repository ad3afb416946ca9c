// Byte encoders of collision groups and zone tables.
#include "support/collision_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"

namespace {

// Builds little-endian byte strings from the descriptions: the Put helpers append, and the Set
// helpers fill in space reserved earlier, once an offset is known. Offsets count from the start of
// the string, so they hold wherever PlaceBytes copies it in the guest heap. SetCollisionGroups and
// SetZones chain these steps and store the resulting address in GameState.
void Put8(std::string& s, u32 v) { s.push_back(static_cast<char>(v & 0xFF)); }
void Put16(std::string& s, u32 v) {
    Put8(s, v);
    Put8(s, v >> 8);
}
void Put32(std::string& s, u32 v) {
    Put16(s, v);
    Put16(s, v >> 16);
}
// Overwrites four bytes that must already exist; the string is not extended.
void Set32(std::string& s, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Set16(std::string& s, size_t at, u32 v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

CollGroupDesc Polyline(std::vector<CollPointDesc> points, u16 layers) {
    CollGroupDesc g;
    g.layers = layers;
    g.points = std::move(points);
    return g;
}

CollGroupDesc Outline(std::vector<CollPointDesc> corners, u16 layers) {
    // The repeated corner gives the closing side: three corners become four points and so three
    // segments. An empty list has no front to repeat and stays empty.
    if (!corners.empty()) corners.push_back(corners.front());
    return Polyline(std::move(corners), layers);
}

std::string EncodeCollisionGroups(const std::vector<CollGroupDesc>& groups) {
    std::string s;
    Put8(s, static_cast<u32>(groups.size()));
    s.append(7, '\0');
    const size_t table = s.size();
    s.append(4 * groups.size(), '\0');
    for (size_t i = 0; i < groups.size(); ++i) {
        const CollGroupDesc& g = groups[i];
        // Segments join neighbouring points, so there is one fewer than points. The empty case is
        // split off because size() - 1 would wrap.
        const size_t n = g.points.empty() ? 0 : g.points.size() - 1;
        // The segment count is stored in one byte, and flags must be left out or given once per
        // segment.
        if (n > 255 || (!g.flags.empty() && g.flags.size() != n)) {
            std::fprintf(stderr, "EncodeCollisionGroups: group %zu has %zu segments, %zu flags\n", i, n,
                         g.flags.size());
            std::abort();
        }
        while (s.size() % 4) s.push_back('\0');
        // Taken after the padding, so each group starts on a multiple of 4. With two groups the
        // table fills bytes 8 to 15 and the first group starts at 16.
        Set32(s, table + 4 * i, static_cast<u32>(s.size()));
        Put8(s, g.kind);
        Put8(s, static_cast<u32>(n));
        Put8(s, g.byte2);
        Put8(s, g.mask);
        Put16(s, g.layers);
        Put8(s, g.height);
        Put8(s, g.byte7);
        for (size_t k = 0; k < n; ++k) Put32(s, g.flags.empty() ? SegFlags(1) : g.flags[k]);
        for (const CollPointDesc& p : g.points) {
            Put16(s, static_cast<u16>(p.x));
            Put16(s, static_cast<u16>(p.z));
        }
    }
    return s;
}

std::string EncodeZones(const std::vector<ZoneDesc>& zones) {
    return EncodeZones(zones, static_cast<i16>(zones.size()));
}

// The count goes into the header only; the records written always follow zones.size(), so a test
// can make the two differ.
std::string EncodeZones(const std::vector<ZoneDesc>& zones, i16 count) {
    std::string s;
    Put16(s, static_cast<u16>(count));
    Put16(s, 0);
    const size_t first = s.size();
    s.append(20 * zones.size(), '\0');
    for (size_t i = 0; i < zones.size(); ++i) {
        const ZoneDesc& z = zones[i];
        const size_t r = first + 20 * i;
        u32 bits = 0;
        for (const auto& [n, len] : z.links) bits |= 1u << (n & 31);
        Set32(s, r + 4, bits);
        Set16(s, r + 8, static_cast<u16>(z.x));
        Set16(s, r + 10, static_cast<u16>(z.y));
        Set16(s, r + 12, static_cast<u16>(z.z));
        Set16(s, r + 14, z.layer);
        // The path lengths are appended behind all the records, so the current size is where this
        // zone's lengths begin. For the first of two zones that is 4 + 40 = 44.
        Set16(s, r + 16, static_cast<u32>(s.size()));
        std::vector<std::pair<u32, u16>> links = z.links;
        // The lengths carry no zone number, so their order has to match the link bits from the
        // highest down. Links to zones 1 and 4 set bits 0x12 and store the length for 4 first.
        std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [n, len] : links) Put16(s, len);
    }
    return s;
}

GuestAddr PlaceBytes(const std::string& bytes) {
    // The 16 extra bytes keep the request above zero even for an empty string.
    const GuestAddr a = Crt_malloc(static_cast<u32>(bytes.size()) + 16);
    if (a == 0) {
        std::fprintf(stderr, "PlaceBytes: guest heap full\n");
        std::abort();
    }
    g_write(a, bytes.data(), static_cast<u32>(bytes.size()));
    return a;
}

GuestAddr SetCollisionGroups(const std::vector<CollGroupDesc>& groups) {
    const GuestAddr a = PlaceBytes(EncodeCollisionGroups(groups));
    Gs().collision_groups = a;
    return a;
}

GuestAddr SetZones(const std::vector<ZoneDesc>& zones) { return SetZones(zones, static_cast<i16>(zones.size())); }

GuestAddr SetZones(const std::vector<ZoneDesc>& zones, i16 count) {
    const GuestAddr a = PlaceBytes(EncodeZones(zones, count));
    Gs().zones = a;
    return a;
}
