// The routine table, its lookup and the missing-routine reports.
#include "guest/routines.h"

#include "guest/routine_ids.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "guest/routine_lookup.h"

namespace {
struct Reg {
    const char* module;
    const RoutineEntry* entries;
    size_t count;
};

std::vector<Reg>& Registry() {
    static std::vector<Reg> regs;
    return regs;
}

// The union of the module tables, in the order of the module names.
const std::vector<RoutineEntry>& Table() {
    static const std::vector<RoutineEntry> table = [] {
        std::vector<Reg> regs = Registry();
        std::stable_sort(regs.begin(), regs.end(),
                         [](const Reg& a, const Reg& b) { return std::strcmp(a.module, b.module) < 0; });
        std::vector<RoutineEntry> t;
        for (const Reg& r : regs) t.insert(t.end(), r.entries, r.entries + r.count);
        return t;
    }();
    return table;
}

// The lookup over the table, built on the first lookup (before any game
// routine runs) and kept for the run; once built, a lookup reads one pointer.
std::atomic<const RoutineLookup*> g_lookup{nullptr};

[[gnu::noinline]] const RoutineLookup& BuildLookup() noexcept {
    // Never destroyed: routines may still be called while the process exits.
    static const RoutineLookup& lookup = *new RoutineLookup(std::span<const RoutineEntry>(Table()));
    g_lookup.store(&lookup, std::memory_order_release);
    return lookup;
}

inline const RoutineLookup& Lookup() noexcept {
    const RoutineLookup* l = g_lookup.load(std::memory_order_acquire);
    return l != nullptr ? *l : BuildLookup();
}

// Missing ids remembered (at most 64) with their names, and the names reported.
constexpr int kMaxMissing = 64;
struct Missing {
    u32 id;
    char name[24];
};
Missing g_missing[kMaxMissing];
int g_missing_count = 0;
const char* g_reported[kMaxMissing * 2];
int g_reported_count = 0;

void ReportOnce(const char* name) noexcept {
    for (int i = 0; i < g_reported_count; ++i)
        if (std::strcmp(g_reported[i], name) == 0) return;
    if (g_reported_count >= static_cast<int>(std::size(g_reported))) return;
    g_reported[g_reported_count++] = name;
    std::fprintf(stderr, "not rewritten yet: %s (skipped)\n", name);
}
}  // namespace

RoutineTableReg::RoutineTableReg(const char* module, const RoutineEntry* entries, size_t count) noexcept {
    Registry().push_back({module, entries, count});
}

RoutineFn Routine_Find(u32 id) noexcept { return Lookup().FindFn(id); }

const char* Routine_Name(u32 id) noexcept {
    const RoutineEntry* e = Lookup().Find(id);
    return e ? e->name : nullptr;
}

std::span<const RoutineEntry> Routine_All() noexcept {
    const std::vector<RoutineEntry>& t = Table();
    return {t.data(), t.size()};
}

namespace {
CallObserver g_observer = nullptr;
}  // namespace

void Routine_SetObserver(CallObserver fn) noexcept { g_observer = fn; }

const char* Routine_IdName(u32 id) noexcept {
    struct IdName {
        u32 id;
        const char* name;
    };
#define VSN_ID_NAME(name, value) IdName{value, #name},
    static constexpr IdName kNames[] = {VSN_ALL_IDS(VSN_ID_NAME)};
#undef VSN_ID_NAME
    for (const IdName& n : kNames)
        if (n.id == id) return n.name;
    return nullptr;
}

void Routine_Observe(const char* what) noexcept {
    if (g_observer != nullptr) g_observer(what);
}

namespace {

// The routine a call of an id without one runs instead: nothing, and 0.
u32 NoRoutine(u32) noexcept { return 0; }

// An id without a routine: reported once (but the on-purpose ids of the
// game's tables, which hold them for "nothing to do", since no piece is
// missing); the call runs NoRoutine.
[[gnu::noinline]] RoutineFn MissingRoutine(u32 id) noexcept {
    if (id == rid::kDuelDrawNone || id == rid::kSub8SetupNone) return NoRoutine;
    for (int i = 0; i < g_missing_count; ++i)
        if (g_missing[i].id == id) {
            ReportOnce(g_missing[i].name);
            return NoRoutine;
        }
    if (g_missing_count < kMaxMissing) {
        Missing& m = g_missing[g_missing_count++];
        m.id = id;
        std::snprintf(m.name, sizeof m.name, "handler 0x%06X", id);
        ReportOnce(m.name);
    }
    return NoRoutine;
}

// A call by id the common path hands on: seen by the observer, under the
// routine's name, or of an id without a routine (then NoRoutine runs), or
// the first call, which builds the lookup.
[[gnu::noinline]] u32 SlowCall(u32 id, u32 arg) noexcept {
    if (g_observer != nullptr) {
        char hex[24];
        const char* name = Routine_IdName(id);
        if (name == nullptr) name = Routine_Name(id);
        if (name == nullptr) {
            std::snprintf(hex, sizeof hex, "handler 0x%06X", id);
            name = hex;
        }
        g_observer(name);
    }
    RoutineFn fn = Lookup().FindFn(id);
    if (fn == nullptr) fn = MissingRoutine(id);
    return fn(arg);
}

}  // namespace

// The common call is one lookup and a jump to the routine; everything else
// is SlowCall's.
u32 RoutineCall(u32 id, u32 arg) noexcept {
    const RoutineLookup* lookup = g_lookup.load(std::memory_order_acquire);
    if (g_observer != nullptr || lookup == nullptr) [[unlikely]]
        return SlowCall(id, arg);
    const RoutineFn fn = lookup->SlotFn(id);
    if (fn == nullptr) [[unlikely]]
        return SlowCall(id, arg);
    return fn(arg);
}

void Routine_ReportMissing(const char* name) noexcept {
    Routine_Observe(name);
    ReportOnce(name);
}
