// Reservation and commitment of guest memory.
#include "guest/memory.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

u8* g_guest_base = nullptr;

namespace {
constexpr u64 kReserve = (u64{1} << 32) + 0x10000;

void Commit() noexcept {
#ifdef _WIN32
    if (!VirtualAlloc(g_guest_base + kGuestLow, kGuestSize, MEM_COMMIT, PAGE_READWRITE)) {
        std::fprintf(stderr, "guest memory: cannot commit %u bytes\n", kGuestSize);
        std::exit(1);
    }
#else
    // A fresh anonymous mapping over the usable range: zero pages, cheap to redo.
    void* p = mmap(g_guest_base + kGuestLow, kGuestSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("guest memory: mmap");
        std::exit(1);
    }
#endif
}
}  // namespace

// Reserves 4 GiB + 64 KiB with no access and commits the usable range.
void Guest_Init() noexcept {
    if (g_guest_base) return;
#ifdef _WIN32
    void* p = VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_NOACCESS);
    if (!p) {
        std::fprintf(stderr, "guest memory: cannot reserve the address space\n");
        std::exit(1);
    }
#else
    void* p = mmap(nullptr, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("guest memory: cannot reserve the address space");
        std::exit(1);
    }
#endif
    g_guest_base = static_cast<u8*>(p);
    Commit();
}

// Zero-fills the usable range again.
void Guest_Clear() noexcept {
    if (!g_guest_base) {
        Guest_Init();
        return;
    }
#ifdef _WIN32
    // Decommitted and committed again: zero pages, as cheap as a fresh mapping.
    VirtualFree(g_guest_base + kGuestLow, kGuestSize, MEM_DECOMMIT);
#endif
    Commit();
}
