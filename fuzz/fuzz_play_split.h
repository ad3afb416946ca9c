// The two files of one input: a first word giving the first file's length
// (clamped to what follows), the first file, then the second.
#pragma once
#include <cstring>
#include <string>
#include <utility>

#include "guest/types.h"

inline std::pair<std::string, std::string> FuzzPlay_Split(const u8* data, size_t size) {
    if (size < 4) return {std::string(reinterpret_cast<const char*>(data), size), std::string()};
    u32 n;
    std::memcpy(&n, data, 4);
    const size_t first = n < size - 4 ? n : size - 4;
    const char* p = reinterpret_cast<const char*>(data) + 4;
    return {std::string(p, first), std::string(p + first, size - 4 - first)};
}

// The other way round: one input of two files.
inline std::string FuzzPlay_Join(const std::string& first, const std::string& second) {
    const u32 n = static_cast<u32>(first.size());
    std::string s(reinterpret_cast<const char*>(&n), 4);
    return s + first + second;
}
