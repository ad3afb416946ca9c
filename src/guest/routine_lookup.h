// The lookup behind calls by routine id: an open-addressing hash of the ids,
// built once over the routine table, that finds an id in one or two reads
// (the slot holds the routine itself) however long the table is. For an id
// listed twice, the first entry of the list wins, as the table's module
// order asks.
#pragma once
#include <cstddef>
#include <span>

#include "guest/routines.h"

class RoutineLookup {
   public:
    RoutineLookup() noexcept = default;
    // Builds the lookup over entries (which must outlive it); without memory
    // for its slots it searches the list from its first entry instead.
    explicit RoutineLookup(std::span<const RoutineEntry> entries) noexcept;
    ~RoutineLookup();
    RoutineLookup(const RoutineLookup&) = delete;
    RoutineLookup& operator=(const RoutineLookup&) = delete;

    // The entry of an id, or nullptr.
    const RoutineEntry* Find(u32 id) const noexcept {
        if (slots_ == nullptr) return FindInList(id);
        for (u32 h = Hash(id);; h = (h + 1) & mask_) {
            const Slot& s = slots_[h];
            if (s.entry == nullptr) return nullptr;
            if (s.id == id) return s.entry;
        }
    }
    // The routine of an id, or nullptr.
    RoutineFn FindFn(u32 id) const noexcept {
        if (slots_ == nullptr) [[unlikely]] {
            const RoutineEntry* e = FindInList(id);
            return e != nullptr ? e->fn : nullptr;
        }
        return SlotFn(id);
    }
    // The routine of an id as the slots hold it, one slot read in the common
    // case: nullptr also for a lookup without slots, whose ids only FindFn
    // finds. An empty slot holds no routine, so a probe that reaches one (or
    // an empty slot whose zero id matches) gives nullptr without a test of
    // its own.
    RoutineFn SlotFn(u32 id) const noexcept {
        if (slots_ == nullptr) [[unlikely]]
            return nullptr;
        for (u32 h = Hash(id);; h = (h + 1) & mask_) {
            const Slot& s = slots_[h];
            if (s.id == id || s.entry == nullptr) [[likely]]
                return s.fn;
        }
    }

   private:
    struct Slot {
        u32 id;
        RoutineFn fn;
        const RoutineEntry* entry;  // nullptr: an empty slot, which ends a probe
    };
    // Fibonacci hashing: the ids are mostly multiples of 4 in one band, and
    // the multiply spreads them over the high bits the slot number takes.
    u32 Hash(u32 id) const noexcept { return (id * 0x9E3779B1u) >> shift_; }
    const RoutineEntry* FindInList(u32 id) const noexcept;

    std::span<const RoutineEntry> entries_;
    Slot* slots_ = nullptr;
    u32 mask_ = 0;
    u32 shift_ = 32;
};
