// Runs a piece of a test in a child process that is stopped after a time
// limit, so a call that would wait for ever (an open of a FIFO, a read of a
// device that never ends) fails the test instead of holding it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Runs body() in the child and returns what it returned (0 to 255) as the
// child's exit code; -1 when the child could not start, was still running
// after `seconds` (it is then stopped) or did not exit.
template <typename Body>
int RunWithin(unsigned seconds, Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        alarm(seconds);  // the alarm's default action ends the child
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
