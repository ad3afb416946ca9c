// The quit request and the fatal-error report.
#include "guest/quit.h"

#include <cstdio>
#include <cstring>

namespace {
QuitMessageBoxFn g_box = nullptr;
bool g_requested = false;
int g_exit_code = 0;
}  // namespace

// Start-up installs the host's message box.
void Quit_SetMessageBox(QuitMessageBoxFn box) noexcept { g_box = box; }

// stderr first, so the text is kept even when the box cannot be shown.
void Quit_Fatal(const char* text) noexcept {
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (g_box) {
        char line[512];
        std::snprintf(line, sizeof line, "%s", text);
        const size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        g_box("Vessane", line);
    }
    Quit_Request(1);
}

// The first request decides the exit code.
void Quit_Request(int exit_code) noexcept {
    if (g_requested) return;
    g_requested = true;
    g_exit_code = exit_code;
}

// Whether the run is ending.
bool Quit_Requested() noexcept { return g_requested; }

// The code Shutdown returns.
int Quit_ExitCode() noexcept { return g_exit_code; }

// No request, exit code 0.
void Quit_Reset() noexcept {
    g_requested = false;
    g_exit_code = 0;
}
