// Image offsets of code addresses (see the header).
#include "platform/code_place.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// Asks the system's loader which image holds the address and subtracts that image's load base, so
// the base address itself also gives 0.
uint64_t Code_ImageOffset(const void* address) noexcept {
    if (address == nullptr) return 0;
#ifdef _WIN32
    HMODULE image = nullptr;
    // The lookup leaves the module's reference count alone, so no FreeLibrary is owed.
    const DWORD how = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExA(how, static_cast<LPCSTR>(address), &image) || image == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(image);
#else
    Dl_info info{};
    // dladdr reports failure with 0, not -1.
    if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
#endif
}
