// The routine lookup's table: a power of two of slots, at least four times
// the entries (so that nearly every id is found in its first slot), filled
// in list order with linear probing.
#include "guest/routine_lookup.h"

#include <cstdlib>

RoutineLookup::RoutineLookup(std::span<const RoutineEntry> entries) noexcept : entries_(entries) {
    u32 bits = 4;
    while ((size_t{1} << bits) < 4 * entries.size() && bits < 30) ++bits;
    const size_t count = size_t{1} << bits;
    slots_ = static_cast<Slot*>(std::calloc(count, sizeof(Slot)));
    if (slots_ == nullptr) return;
    mask_ = static_cast<u32>(count - 1);
    shift_ = 32 - bits;
    for (const RoutineEntry& e : entries) {
        u32 h = Hash(e.id);
        while (slots_[h].entry != nullptr && slots_[h].id != e.id) h = (h + 1) & mask_;
        if (slots_[h].entry != nullptr) continue;  // listed before: the first entry stays
        slots_[h] = Slot{e.id, e.fn, &e};
    }
}

RoutineLookup::~RoutineLookup() { std::free(slots_); }

const RoutineEntry* RoutineLookup::FindInList(u32 id) const noexcept {
    for (const RoutineEntry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}
