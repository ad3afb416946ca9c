// The routine table: calls by routine id. Each module lists its routines once:
//
//   VSN_ROUTINE_TABLE(flags,
//       VSN_ROUTINE(Flag_Set),
//       VSN_ROUTINE(Flag_Check));
//
// and the routine table is the union of the module tables.
#pragma once
#include <iterator>
#include <span>

#include "guest/routine_ids.h"
#include "guest/types.h"

using RoutineFn = u32 (*)(u32);

struct RoutineEntry {
    u32 id;
    RoutineFn fn;
    const char* name;
};

struct RoutineTableReg {
    RoutineTableReg(const char* module, const RoutineEntry* entries, size_t count) noexcept;
};

#define VSN_ROUTINE(Name) \
    RoutineEntry { rid::Name, Name, #Name }
#define VSN_ROUTINE_TABLE(module, ...) \
    static const RoutineEntry module##_routines[] = {__VA_ARGS__}; \
    static const RoutineTableReg module##_routine_reg(#module, module##_routines, std::size(module##_routines))

// The native routine of a routine id, or nullptr. Silent: callers that run an
// optional routine look it up themselves.
RoutineFn Routine_Find(u32 id) noexcept;
// Runs the routine of an id; an id without one (but the on-purpose ids of
// routine_ids.h, which do nothing silently) is reported once on stderr
// ("not rewritten yet: handler 0x%06X (skipped)") and the call returns 0.
u32 RoutineCall(u32 id, u32 arg) noexcept;
// The missing-routine report for a routine that is called directly and not
// written yet (a stub with its real signature): reported once by name.
void Routine_ReportMissing(const char* name) noexcept;
// The name of a routine id, or nullptr.
const char* Routine_Name(u32 id) noexcept;
// Every entry of the routine table, in table order.
std::span<const RoutineEntry> Routine_All() noexcept;

// A test-only observer of calls: it sees every RoutineCall (the routine's
// name, or "handler 0x%06X" for an id without one), every
// Routine_ReportMissing (the name, each call, not only the first) and every
// Task_Change ("Task_Change " and the name). nullptr (the default): none.
using CallObserver = void (*)(const char* what);
void Routine_SetObserver(CallObserver fn) noexcept;
// The name an id has in the id list (written or not), or nullptr.
const char* Routine_IdName(u32 id) noexcept;
// Hands one call to the observer, if any.
void Routine_Observe(const char* what) noexcept;
