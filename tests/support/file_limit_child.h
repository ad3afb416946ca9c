// Runs a piece of a test in a child process: one whose files may only grow to
// a limit (a write past it fails, the size signal ignored, as on a full
// disc), or one that is stopped after a time limit (so a call that would wait
// for ever, an open of a FIFO or a read of a device that never ends, fails
// the test instead of holding it).
#pragma once
#ifdef _WIN32
// Windows has neither fork nor a file size limit: the tests that need them
// are skipped there (VSN_SKIP_ON_WINDOWS); these only let them compile.
template <typename Body>
int RunWithFileLimit(unsigned long long, Body) {
    return -1;
}
template <typename Body>
int RunWithin(unsigned, Body) {
    return -1;
}
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

// Runs prepare() and then body() in the child and returns what body returned
// (0 to 255) as the child's exit code; -1 when the child could not start or
// did not exit (a signal stopped it).
template <typename Prepare, typename Body>
int RunInChild(Prepare prepare, Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        prepare();
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// body() with the child's files limited to `bytes`.
template <typename Body>
int RunWithFileLimit(rlim_t bytes, Body body) {
    return RunInChild(
        [bytes] {
            rlimit lim{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &lim);
            std::signal(SIGXFSZ, SIG_IGN);
        },
        body);
}

// body() stopped after `seconds` (-1 then).
template <typename Body>
int RunWithin(unsigned seconds, Body body) {
    return RunInChild([seconds] { alarm(seconds); }, body);  // the alarm's default action ends the child
}
#endif
