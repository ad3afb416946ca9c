// Bounded calls through a table of routine ids: an index at or past the
// table's entries runs nothing, since reading on would run a routine of
// whatever table follows on the record. Each name is reported once, on
// stderr: "<name> index <n> past its table (skipped)"; without a name the
// index is reported as a call of id 0 (the missing-routine report, once).
#pragma once
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/types.h"

// An index past its table: the report (or the call of id 0 without a name).
u32 Dispatch_PastTable(u32 index, u32 record, const char* name) noexcept;

// Runs entry `index` of the `entries` routine ids at `table` with `record`;
// its result, or 0 when the index is past the table.
inline u32 Dispatch(GuestAddr table, u32 entries, u32 index, u32 record, const char* name) noexcept {
    if (index >= entries) [[unlikely]]
        return Dispatch_PastTable(index, record, name);
    return RoutineCall(g_u32(table + 4 * index), record);
}
// Forgets which names were reported (tests).
void Dispatch_ResetReports() noexcept;
