// UTF-8 and the wide texts of the Windows calls (Windows builds only). Every
// path inside the program is UTF-8; the W forms of the system calls take it
// converted, so a folder whose name is outside the system's code page works.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>

// UTF-8 to UTF-16; "" for an empty or malformed text.
inline std::wstring Win_Wide(const std::string& s) {
    std::wstring w;
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n > 0) {
        w.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    }
    return w;
}

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
inline std::string Win_Utf8(const wchar_t* w, int length = -1) {
    std::string s;
    if (!w) return s;
    if (length < 0) length = static_cast<int>(wcslen(w));
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        s.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    }
    return s;
}
#endif
