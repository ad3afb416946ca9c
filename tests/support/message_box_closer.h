// Closes error message boxes in a test run as a player would, by pressing
// their button, so that no run waits on one (Windows only: there the tests
// need the system's own video driver for OpenGL, and under it SDL shows its
// boxes; elsewhere the tests run on SDL's offscreen driver, which shows none).
// A thread looks every 50 ms for dialog windows of this process and of the
// child processes being watched; each one closed writes a line on the error
// stream with its title.
#pragma once
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef far
#undef near

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win_utf8.h"

namespace message_box_closer {
struct State {
    std::mutex lock;
    std::set<DWORD> pids{GetCurrentProcessId()};
    bool started = false;
};
inline State& TheState() {
    static State s;
    return s;
}

// Presses the first button of a dialog (its OK), else closes it.
inline void Press(HWND box) {
    wchar_t title[256] = {};
    GetWindowTextW(box, title, 256);
    std::fprintf(stderr, "message box closed by the test run: \"%s\"\n", Win_Utf8(title).c_str());
    std::fflush(stderr);
    HWND button = FindWindowExW(box, nullptr, L"Button", nullptr);
    if (button) PostMessageW(button, BM_CLICK, 0, 0);
    else PostMessageW(box, WM_CLOSE, 0, 0);
}

inline BOOL CALLBACK OnWindow(HWND w, LPARAM) {
    wchar_t cls[32] = {};
    if (!IsWindowVisible(w) || !GetClassNameW(w, cls, 32) || wcscmp(cls, L"#32770") != 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    State& s = TheState();
    bool ours;
    {
        std::lock_guard<std::mutex> g(s.lock);
        ours = s.pids.count(pid) != 0;
    }
    if (ours) Press(w);
    return TRUE;
}

inline void Start() {
    State& s = TheState();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.started) return;
    s.started = true;
    std::thread([] {
        for (;;) {
            EnumWindows(OnWindow, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
}
}  // namespace message_box_closer

// Starts the closer for this process (the test programs' entry does).
inline void MessageBoxCloser_Start() { message_box_closer::Start(); }
// Boxes of a child process are closed too while it is watched.
inline void MessageBoxCloser_Watch(DWORD pid) {
    message_box_closer::Start();
    std::lock_guard<std::mutex> g(message_box_closer::TheState().lock);
    message_box_closer::TheState().pids.insert(pid);
}
inline void MessageBoxCloser_Forget(DWORD pid) {
    std::lock_guard<std::mutex> g(message_box_closer::TheState().lock);
    message_box_closer::TheState().pids.erase(pid);
}
#else
inline void MessageBoxCloser_Start() {}
#endif
