// Runs a program as a child process with a controlled environment and
// collects its exit code, standard output and standard error.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

struct ProcessResult {
    int exit_code = -1;  // -1 when it could not be run; 128 + n when killed by signal n
    std::string out;
    std::string err;
    long peak_kb = 0;  // the child's peak resident memory (its rusage), in KB
};

// An environment change: set name to value, or remove name (nullopt).
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `program` with `args` (argv[0] is the program). The child inherits this
// process's environment without its VSN_ variables, then `env` is applied.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<EnvChange>& env = {}) {
    ProcessResult r;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("VSN_", 0) == 0) continue;
        bool changed = false;
        for (const EnvChange& c : env)
            if (kv.rfind(c.first + "=", 0) == 0) changed = true;
        if (!changed) envs.push_back(kv);
    }
    for (const EnvChange& c : env)
        if (c.second) envs.push_back(c.first + "=" + *c.second);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    TempFolder tmp;
    const std::string out_path = tmp / "out", err_path = tmp / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return r;
    r.peak_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    r.out = ReadFile(out_path);
    r.err = ReadFile(err_path);
    return r;
}
