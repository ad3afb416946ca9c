// The few POSIX calls the tests use, for the Windows build of the tests
// (included ahead of every test source there; empty elsewhere). Where Windows
// has nothing of the kind (links, FIFOs, resource limits, fork) the test
// that needs it is skipped with VSN_SKIP_ON_WINDOWS and its reason; the
// stand-ins below only let its body compile and fail if ever reached.
#pragma once
#ifdef _WIN32
#define _USE_MATH_DEFINES  // M_PI, as glibc gives it
#include <direct.h>
#include <io.h>
#include <process.h>
#include <time.h>
#include <unistd.h>  // usleep

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    // _putenv_s changes the process's own environment block too, which SDL reads.
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// A fresh folder from a template ending in XXXXXX.
inline char* mkdtemp(char* tmpl) {
    const size_t n = std::strlen(tmpl);
    if (n < 6) return nullptr;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned v = static_cast<unsigned>(_getpid()) * 2654435761u + static_cast<unsigned>(clock()) +
                     (++counter * 7919u);
        for (size_t i = n - 6; i < n; ++i) {
            tmpl[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
            v /= 36;
        }
        if (_mkdir(tmpl) == 0) return tmpl;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// A stream over a copy of the bytes: a temporary file that goes when closed.
inline std::FILE* fmemopen(void* buf, size_t size, const char*) {
    char* name = _tempnam(std::getenv("TEMP"), "vsn");
    if (!name) return nullptr;
    std::FILE* f = std::fopen(name, "w+bD");
    std::free(name);
    if (!f) return nullptr;
    if (std::fwrite(buf, 1, size, f) != size) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

using rlim_t = unsigned long long;
inline constexpr rlim_t RLIM_INFINITY = ~rlim_t{0};
struct rlimit {
    rlim_t rlim_cur, rlim_max;
};
inline constexpr int RLIMIT_NOFILE = 7;
inline int setrlimit(int, const rlimit*) { return -1; }
inline int symlink(const char*, const char*) { return -1; }
inline int link(const char*, const char*) { return -1; }
inline int mkfifo(const char*, int) { return -1; }
inline unsigned alarm(unsigned) { return 0; }
inline int fork() { return -1; }
inline int waitpid(int, int*, int) { return -1; }
inline int kill(int, int) { return -1; }
inline constexpr int SIGKILL = 9;
#define WIFEXITED(s) false
#define WEXITSTATUS(s) (s)
#define WIFSIGNALED(s) false
#define WTERMSIG(s) 0

#define VSN_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "skipped on Windows: " << reason
#else
#define VSN_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
