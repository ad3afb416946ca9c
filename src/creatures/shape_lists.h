// The shape lists a creature's model is measured by, as the data image lays
// them: 12-byte entries {x, y, z, radius, half-height, part, more} (the
// HitSphere form), every entry but a list's last marked "more". The story
// creatures and the versus fighters of the same model lay the same lists
// through one builder per model.
#pragma once
#include <array>
#include <initializer_list>

#include "guest/data_image.h"
#include "guest/types.h"

struct ShapeEntry {
    i16 x, y, z, radius, half_height;
    u8 part;
};

// The entries at `at`, the last one ending the list.
inline void Shapes_Put(ImageBuilder& b, GuestAddr at, std::initializer_list<ShapeEntry> es) {
    u32 n = 0;
    for (const ShapeEntry& e : es) {
        const u8 more = ++n < es.size() ? 1 : 0;
        b.halves(at, {static_cast<u16>(e.x), static_cast<u16>(e.y), static_cast<u16>(e.z), static_cast<u16>(e.radius),
                      static_cast<u16>(e.half_height), static_cast<u16>(e.part | more << 8)});
        at += 12;
    }
}
