#include "platform/media_libs.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win_utf8.h"
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/macros.h>
}

namespace {

constexpr int kLibCount = 4;

// The sonames (DLL names on Windows) the headers were built for: a library
// of another major version has other entry-point types, so it is not taken.
const char* const kSonames[kLibCount] = {
#ifdef _WIN32
    "avutil-" AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR) ".dll",
    "swscale-" AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR) ".dll",
    "avcodec-" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) ".dll",
    "avformat-" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR) ".dll",
#else
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
#endif
};

#ifdef _WIN32
// The executable's folder is searched first, where the package puts them.
void* OpenLibrary(const char* name) noexcept { return LoadLibraryW(Win_Wide(name).c_str()); }
void CloseLibrary(void* h) noexcept { FreeLibrary(static_cast<HMODULE>(h)); }
void* LookUp(void* h, const char* name) noexcept {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
// The reason a library did not load, in the words dlerror would use.
std::string OpenError(const char* name) {
    const DWORD code = GetLastError();
    return std::string(name) + ": cannot open shared object file (Windows error " + std::to_string(code) + ")";
}
#else
void* OpenLibrary(const char* name) noexcept { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void CloseLibrary(void* h) noexcept { dlclose(h); }
void* LookUp(void* h, const char* name) noexcept { return dlsym(h, name); }
std::string OpenError(const char* name) {
    const char* e = dlerror();
    return e ? e : name;
}
#endif

struct Loader {
    std::mutex lock;
    std::atomic<const MediaLibs*> ready{nullptr};
    bool tried = false;
    bool reported = false;
    const char* const* names = kSonames;
    void* handles[kLibCount] = {};
    MediaLibs libs{};

    void CloseHandles() noexcept {
        for (int i = kLibCount - 1; i >= 0; --i) {
            if (handles[i]) CloseLibrary(handles[i]);
            handles[i] = nullptr;
        }
    }

    // Opens the libraries lowest first (each later one needs the earlier)
    // and looks every entry point up; the reason of the first failure, or
    // empty when all is there.
    std::string Load() noexcept {
        for (int i = 0; i < kLibCount; ++i) {
            handles[i] = OpenLibrary(names[i]);
            if (!handles[i]) return OpenError(names[i]);
        }
#define VSN_MEDIA_LOOKUP(lib, name) \
    libs.name = reinterpret_cast<decltype(&::name)>(LookUp(handles[lib], #name)); \
    if (!libs.name) return std::string(names[lib]) + " has no " #name;
        VSN_MEDIA_ENTRIES(VSN_MEDIA_LOOKUP)
#undef VSN_MEDIA_LOOKUP
        return {};
    }
};

Loader& TheLoader() noexcept {
    static Loader loader;
    return loader;
}

}  // namespace

const MediaLibs* Media_Libs() noexcept {
    Loader& l = TheLoader();
    if (const MediaLibs* p = l.ready.load(std::memory_order_acquire)) return p;
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.tried) return l.ready.load(std::memory_order_relaxed);
    l.tried = true;
    const std::string why = l.Load();
    if (why.empty()) {
        l.ready.store(&l.libs, std::memory_order_release);
        return &l.libs;
    }
    l.CloseHandles();
    l.libs = MediaLibs{};
    if (!l.reported) {
        std::fprintf(
            stderr,
            "Vessane: the media libraries could not be loaded (%s); movies are skipped and MP3 music is silent\n",
            why.c_str());
        l.reported = true;
    }
    return nullptr;
}

void Media_SetLibraryNames(const char* const* names) noexcept {
    Loader& l = TheLoader();
    std::lock_guard<std::mutex> guard(l.lock);
    // Handles stay open once loaded: decoders made earlier may still hold
    // the libraries' code.
    l.names = names ? names : kSonames;
    l.tried = false;
    l.reported = false;
    l.ready.store(nullptr, std::memory_order_release);
}
