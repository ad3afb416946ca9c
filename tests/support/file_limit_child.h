// Runs a piece of a test in a child process whose files may only grow to a
// limit: a write past it fails (the size signal is ignored) instead of
// stopping the process, as on a full disc.
#pragma once
#ifdef _WIN32
// Windows has neither fork nor a file size limit: the tests that need them
// are skipped there (VSN_SKIP_ON_WINDOWS); this only lets them compile.
template <typename Body>
int RunWithFileLimit(unsigned long long, Body) {
    return -1;
}
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

// Runs body() in the child and returns what it returned (0 to 255) as the
// child's exit code; -1 when the child could not start or did not exit.
template <typename Body>
int RunWithFileLimit(rlim_t bytes, Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        rlimit lim{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::signal(SIGXFSZ, SIG_IGN);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
#endif
