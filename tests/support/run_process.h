// Runs a program as a child process with a controlled environment and
// collects its exit code, standard output and standard error.
#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef far
#undef near

#include <psapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/message_box_closer.h"
#include "support/temp_folder.h"

#ifndef _WIN32
extern char** environ;
#endif

struct ProcessResult {
    int exit_code = -1;  // -1 when it could not be run; 128 + n when killed by signal n
    std::string out;
    std::string err;
    long peak_kb = 0;  // the child's peak resident memory (its rusage; its peak working set on Windows), in KB
};

// An environment change: set name to value, or remove name (nullopt).
using EnvChange = std::pair<std::string, std::optional<std::string>>;

#ifdef _WIN32
// One argument quoted as the C runtime splits a command line back.
inline std::wstring QuotedArgument(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, L'\\');
    return q + L"\"";
}

// Runs `program` with `args` (argv[0] is the program). The child gets this
// process's environment without its VSN_ variables, then `env`; its standard
// streams go to files. A message box it shows is closed as a player would
// (support/message_box_closer.h), so the run never waits on one.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<EnvChange>& env = {}) {
    ProcessResult r;
    std::vector<std::string> envs;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
            const std::string kv = Win_Utf8(e);
            if (_strnicmp(kv.c_str(), "VSN_", 4) == 0) continue;
            bool changed = false;
            for (const EnvChange& c : env)
                if (_strnicmp(kv.c_str(), (c.first + "=").c_str(), c.first.size() + 1) == 0) changed = true;
            if (!changed) envs.push_back(kv);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const EnvChange& c : env)
        if (c.second) envs.push_back(c.first + "=" + *c.second);
    std::sort(envs.begin(), envs.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    std::wstring block;
    for (const std::string& e : envs) block += Win_Wide(e) + L'\0';
    block += L'\0';

    // A POSIX-style path (the build's) is a path on the current drive.
    wchar_t full[4096];
    const std::wstring wprogram = Win_Wide(program);
    const DWORD n = GetFullPathNameW(wprogram.c_str(), 4096, full, nullptr);
    const std::wstring exe = n > 0 && n < 4096 ? std::wstring(full, n) : wprogram;
    std::wstring line = QuotedArgument(exe);
    for (const std::string& a : args) line += L" " + QuotedArgument(Win_Wide(a));

    TempFolder tmp;
    const std::string out_path = tmp / "out", err_path = tmp / "err";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const auto open_out = [&](const std::string& p) {
        return CreateFileW(Win_Wide(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE out = open_out(out_path), err = open_out(err_path);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        block.data(), nullptr, &si, &pi);
    const DWORD start_error = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        r.err = "RunProcess: the program could not be started (Windows error " + std::to_string(start_error) + ")\n";
        return r;
    }
    MessageBoxCloser_Watch(pi.dwProcessId);
    // The peak working set (the resident peak, as rusage gives it on Linux)
    // is read while the child runs as well as once it has ended: under wine
    // an ended process has no counters left to read (they came from its
    // Linux process). The peak only grows, so the last reading before the
    // end misses at most the growth of the last few milliseconds.
    SIZE_T peak = 0;
    const auto read_peak = [&] {
        PROCESS_MEMORY_COUNTERS mem{};
        if (GetProcessMemoryInfo(pi.hProcess, &mem, sizeof mem)) peak = std::max(peak, mem.PeakWorkingSetSize);
    };
    while (WaitForSingleObject(pi.hProcess, 5) == WAIT_TIMEOUT) read_peak();
    read_peak();
    MessageBoxCloser_Forget(pi.dwProcessId);
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(pi.hProcess, &code);
    const DWORD code_error = GetLastError();
    if (ended) r.exit_code = static_cast<int>(code);
    r.peak_kb = static_cast<long>(peak / 1024);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    r.out = ReadFile(out_path);
    r.err = ReadFile(err_path);
    if (!ended) r.err += "RunProcess: no exit code (Windows error " + std::to_string(code_error) + ")\n";
    return r;
}
#else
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
#endif
