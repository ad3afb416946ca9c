// Bounded table calls (see the header).
#include "guest/dispatch.h"

#include <cstdio>
#include <cstring>

#include "guest/memory.h"
#include "guest/routines.h"

namespace {

// The names reported so far; past the last slot every report is printed.
constexpr u32 kReportSlots = 64;
const char* g_reported[kReportSlots];
u32 g_reported_count = 0;

bool FirstReport(const char* name) noexcept {
    for (u32 i = 0; i < g_reported_count; ++i) {
        if (g_reported[i] == name || std::strcmp(g_reported[i], name) == 0) return false;
    }
    if (g_reported_count < kReportSlots) g_reported[g_reported_count++] = name;
    return true;
}

}  // namespace

u32 Dispatch_PastTable(u32 index, u32 record, const char* name) noexcept {
    if (name == nullptr) return RoutineCall(0, record);
    if (FirstReport(name)) std::fprintf(stderr, "%s index %u past its table (skipped)\n", name, index);
    return 0;
}

void Dispatch_ResetReports() noexcept { g_reported_count = 0; }
