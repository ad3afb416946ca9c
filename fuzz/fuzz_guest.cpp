// Guest memory snapshots, input placement, the write check and the cheap reset.
#include "fuzz/fuzz_guest.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guest/data_image.h"
#include "guest/heap.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define VSN_FUZZ_POISON 1
#endif
#endif

namespace {

constexpr u32 kPage = 4096;
constexpr u32 kPages = kGuestSize / kPage;
static_assert(kGuestLow % kPage == 0 && kGuestSize % kPage == 0);
constexpr u32 kPoisonBytes = 4096;  // below the input

// The standard error stream as it was before the fuzzer redirected it.
const int g_err_fd = dup(2);

std::vector<i32> g_snap_index(kPages, -1);  // page -> its copy in g_snap_bytes, -1: a zero page
std::vector<u8> g_snap_bytes;
std::vector<u8> g_resident(kPages);
bool g_have_snapshot = false;

const u8* g_input = nullptr;  // the fuzzer's copy of the placed input
GuestAddr g_input_begin = kGuestEnd;
GuestAddr g_input_end = kGuestEnd;
struct Poisoned {
    GuestAddr begin, end;
};
std::vector<Poisoned> g_poisoned;

u8 g_zero_page[kPage];

GuestAddr PageAddr(u32 page) noexcept { return kGuestLow + page * kPage; }

// Which pages of the usable range have been touched since they were last dropped.
void ReadResidency() noexcept {
    if (mincore(g_ptr(kGuestLow), kGuestSize, g_resident.data()) != 0)
        Fuzz_Fail("fuzz: mincore over guest memory failed\n");
}

// What a page held at the snapshot, with the placed input over it.
void ExpectedPage(u32 page, u8* out) noexcept {
    const i32 k = g_snap_index[page];
    std::memcpy(out, k < 0 ? g_zero_page : &g_snap_bytes[static_cast<size_t>(k) * kPage], kPage);
    const GuestAddr a = PageAddr(page), e = a + kPage;
    const GuestAddr lo = a > g_input_begin ? a : g_input_begin;
    const GuestAddr hi = e < g_input_end ? e : g_input_end;
    if (lo < hi) std::memcpy(out + (lo - a), g_input + (lo - g_input_begin), hi - lo);
}

// Removes every poisoned range.
void Unpoison() noexcept {
#ifdef VSN_FUZZ_POISON
    for (const Poisoned& p : g_poisoned) ASAN_UNPOISON_MEMORY_REGION(g_ptr(p.begin), p.end - p.begin);
#endif
    g_poisoned.clear();
}

}  // namespace

// Prints the failure on the saved error stream and aborts.
void Fuzz_Fail(const char* fmt, ...) noexcept {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
        const ssize_t w = write(g_err_fd >= 0 ? g_err_fd : 2, line, len);
        (void)w;
    }
    std::abort();
}

// Commits, zeroes and loads guest memory, as a fresh machine starts.
void FuzzGuest_Start() noexcept {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
}

// Copies every touched page; untouched pages are known to be zero.
void FuzzGuest_Snapshot() noexcept {
    ReadResidency();
    g_snap_bytes.clear();
    for (u32 p = 0; p < kPages; ++p) {
        g_snap_index[p] = -1;
        if (!(g_resident[p] & 1)) continue;
        const u8* src = g_ptr(PageAddr(p));
        if (std::memcmp(src, g_zero_page, kPage) == 0) continue;
        g_snap_index[p] = static_cast<i32>(g_snap_bytes.size() / kPage);
        g_snap_bytes.insert(g_snap_bytes.end(), src, src + kPage);
    }
    g_have_snapshot = true;
}

// Copies the input to the top of guest memory and poisons what lies below it.
GuestAddr FuzzGuest_PlaceInput(const u8* data, size_t size) noexcept {
    if (!g_have_snapshot) Fuzz_Fail("fuzz: an input was placed before the snapshot\n");
    if (size > kGuestSize - 2 * kPoisonBytes) Fuzz_Fail("fuzz: an input of %zu bytes does not fit\n", size);
    const GuestAddr a = kGuestEnd - static_cast<u32>(size);
    if (size) std::memcpy(g_ptr(a), data, size);
    FuzzGuest_ExpectInput(a, data, size);
    // Whole 8-byte granules only: the few bytes below an unaligned start stay open.
    FuzzGuest_Poison((a & ~7u) - kPoisonBytes, a & ~7u);
    return a;
}

// Where the check finds the input.
void FuzzGuest_ExpectInput(GuestAddr a, const u8* data, size_t size) noexcept {
    if (a < kGuestLow || a > kGuestEnd || size > kGuestEnd - a) Fuzz_Fail("fuzz: input outside guest memory\n");
    g_input = data;
    g_input_begin = a;
    g_input_end = a + static_cast<u32>(size);
}

// Marks a range unaddressable for AddressSanitizer; nothing without it.
void FuzzGuest_Poison(GuestAddr begin, GuestAddr end) noexcept {
    if (begin < kGuestLow || end > kGuestEnd || begin >= end) return;
#ifdef VSN_FUZZ_POISON
    ASAN_POISON_MEMORY_REGION(g_ptr(begin), end - begin);
    g_poisoned.push_back({begin, end});
#endif
}

// Compares every touched page with its expected bytes, outside the spans the
// reader may write.
void FuzzGuest_Check(const char* reader, const GuestSpan* may_write, size_t count) noexcept {
    Unpoison();
    ReadResidency();
    u8 expected[kPage];
    for (u32 p = 0; p < kPages; ++p) {
        if (!(g_resident[p] & 1)) continue;
        const GuestAddr a = PageAddr(p);
        bool whole = false;
        for (size_t k = 0; k < count; ++k) whole |= may_write[k].begin <= a && a + kPage <= may_write[k].end;
        if (whole) continue;
        ExpectedPage(p, expected);
        const u8* actual = g_ptr(a);
        if (std::memcmp(actual, expected, kPage) == 0) continue;
        for (u32 i = 0; i < kPage; ++i) {
            if (actual[i] == expected[i]) continue;
            bool allowed = false;
            for (size_t k = 0; k < count; ++k) allowed |= a + i >= may_write[k].begin && a + i < may_write[k].end;
            if (!allowed)
                Fuzz_Fail("fuzz: %s wrote guest %08X outside its region (%02X, was %02X)\n", reader, a + i, actual[i],
                          expected[i]);
        }
    }
}

// Drops the touched pages that were zero at the snapshot, in runs, and copies
// back the snapshot pages that changed.
void FuzzGuest_Reset() noexcept {
    Unpoison();
    ReadResidency();
    u32 run = 0, run_len = 0;
    const auto drop = [&]() {
        if (run_len && madvise(g_ptr(PageAddr(run)), static_cast<size_t>(run_len) * kPage, MADV_DONTNEED) != 0)
            Fuzz_Fail("fuzz: madvise over guest memory failed\n");
        run_len = 0;
    };
    for (u32 p = 0; p < kPages; ++p) {
        const bool touched = g_resident[p] & 1;
        const i32 k = g_snap_index[p];
        if (touched && k < 0) {
            if (run_len == 0) run = p;
            ++run_len;
            continue;
        }
        drop();
        if (k >= 0) {
            const u8* snap = &g_snap_bytes[static_cast<size_t>(k) * kPage];
            u8* page = g_ptr(PageAddr(p));
            if (std::memcmp(page, snap, kPage) != 0) std::memcpy(page, snap, kPage);
        }
    }
    drop();
    g_input = nullptr;
    g_input_begin = g_input_end = kGuestEnd;
}
