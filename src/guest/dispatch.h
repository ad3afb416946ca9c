// Bounded calls through a table of routine ids: an index at or past the
// table's entries runs nothing, since reading on would run a routine of
// whatever table follows on the record. Each name is reported once, on
// stderr: "<name> index <n> past its table (skipped)"; without a name the
// index is reported as a call of id 0 (the missing-routine report, once).
#pragma once
#include "guest/types.h"

// Runs entry `index` of the `entries` routine ids at `table` with `record`;
// its result, or 0 when the index is past the table.
u32 Dispatch(GuestAddr table, u32 entries, u32 index, u32 record, const char* name) noexcept;
// Forgets which names were reported (tests).
void Dispatch_ResetReports() noexcept;
