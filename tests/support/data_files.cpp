// Synthetic data files for tests.
#include "support/data_files.h"

#include <algorithm>
#include <cstring>

#include "guest/file_api.h"
#include "guest/loader.h"

namespace {

// Little-endian appends and stores.
void PutU16(std::string& s, u16 v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& s, u32 v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void SetU32(std::string& s, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr u32 Pos(u32 x, u32 y) { return x | (y << 16); }

// Zero bytes up to a multiple of unit.
void PadTo(std::string& s, size_t unit) { s.resize((s.size() + unit - 1) / unit * unit, '\0'); }

}  // namespace

// One chunk of each kind, its entry words laid out as the loader reads them.
DataChunk CopyChunk(GuestAddr dest, std::string data) { return {kChunkCopy, dest, 0, std::move(data), {}}; }
DataChunk TilesChunk(u32 x, u32 y, u32 w, u32 h, std::string tiles) {
    return {kChunkImage, Pos(x, y), Pos(w, h), std::move(tiles), {}};
}
DataChunk ClutChunk(u32 x, u32 y, u32 w, u32 h, std::string pixels) {
    return {kChunkClut, Pos(x, y), Pos(w, h), std::move(pixels), {}};
}
DataChunk BankChunk(u32 bank, std::string bank_data) { return {kChunkBank, bank, 0, std::move(bank_data), {}}; }
DataChunk StreamChunk(u32 channel, std::string mp3, u32 loop) {
    return {kChunkStream, channel, loop, std::move(mp3), {}};
}
DataChunk UnpackChunk(GuestAddr dest, std::string packed) { return {kChunkUnpack, dest, 0, std::move(packed), {}}; }
DataChunk TextureChunk(u32 x, u32 y, u32 w, u32 h, std::string packed) {
    return {kChunkTexture, Pos(x, y), Pos(w, h), std::move(packed), {}};
}
DataChunk PcBufferChunk(std::string data) { return {kChunkPcBuffer, 0, 0, std::move(data), {}}; }

// kind, size, destination, extent, then 16 zero bytes.
std::string ChunkEntryBytes(u32 kind, u32 size, u32 dest, u32 extent) {
    std::string e;
    PutU32(e, kind);
    PutU32(e, size);
    PutU32(e, dest);
    PutU32(e, extent);
    e.resize(32, '\0');
    return e;
}

// The directory first, then the data in the order of the entries.
std::string ChunkFile(const std::vector<DataChunk>& chunks, bool pad_last) {
    std::string dir;
    std::string body;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const DataChunk& c = chunks[i];
        dir += ChunkEntryBytes(c.kind, c.size ? *c.size : static_cast<u32>(c.data.size()), c.dest, c.extent);
        body += c.data;
        if (pad_last || i + 1 < chunks.size()) PadTo(body, kChunkAlign);
    }
    dir.resize(kChunkAlign, '\0');
    return dir + body;
}

// Hash chains over 3-byte prefixes; each position remembers the previous
// one with the same hash inside the window.
std::string LzssEncode(std::string_view in) {
    constexpr size_t kWindow = 4095, kMinMatch = 3, kMaxMatch = 17, kMaxTries = 512;
    constexpr size_t kHashBits = 15;
    const size_t n = in.size();
    std::vector<i64> head(size_t{1} << kHashBits, -1);
    std::vector<i64> prev(n, -1);
    auto hash = [&](size_t i) -> size_t {
        const u32 v = static_cast<u8>(in[i]) | (static_cast<u8>(in[i + 1]) << 8) | (static_cast<u8>(in[i + 2]) << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        if (i + kMinMatch > n) return;
        const size_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<i64>(i);
    };

    std::string out;
    out.reserve(n + n / 8 + 1);
    size_t i = 0;
    while (i < n) {
        const size_t flag_at = out.size();
        out.push_back('\0');
        u8 flags = 0;
        for (int bit = 0; bit < 8 && i < n; ++bit) {
            size_t best_len = 0, best_dist = 0;
            if (i + kMinMatch <= n) {
                const size_t limit = std::min(kMaxMatch, n - i);
                size_t tries = 0;
                for (i64 p = head[hash(i)]; p >= 0 && i - static_cast<size_t>(p) <= kWindow && tries < kMaxTries;
                     p = prev[static_cast<size_t>(p)], ++tries) {
                    size_t len = 0;
                    while (len < limit && in[static_cast<size_t>(p) + len] == in[i + len]) ++len;
                    if (len > best_len) {
                        best_len = len;
                        best_dist = i - static_cast<size_t>(p);
                        if (len == limit) break;
                    }
                }
            }
            if (best_len >= kMinMatch) {
                out.push_back(static_cast<char>(best_dist & 0xFF));
                out.push_back(static_cast<char>(((best_len - 2) << 4) | (best_dist >> 8)));
                for (size_t k = 0; k < best_len; ++k) insert(i + k);
                i += best_len;
            } else {
                flags |= static_cast<u8>(1u << bit);
                out.push_back(in[i]);
                insert(i);
                ++i;
            }
        }
        out[flag_at] = static_cast<char>(flags);
    }
    return out;
}

// Two bytes a pixel, low byte first.
std::string PixelBytes(const std::vector<u16>& pixels) {
    std::string s;
    s.reserve(pixels.size() * 2);
    for (u16 p : pixels) PutU16(s, p);
    return s;
}

// Tiles of 32 x 32 in the loader's order, zero outside the image.
std::string TileImage(u32 w, u32 h, const std::vector<u16>& pixels) {
    std::string s;
    for (u32 r = 0; r < h; r += 32) {
        for (u32 c = 0; c < w; c += 32) {
            for (u32 ty = 0; ty < 32; ++ty) {
                for (u32 tx = 0; tx < 32; ++tx) {
                    const u32 x = c + tx, y = r + ty;
                    PutU16(s, x < w && y < h ? pixels[y * w + x] : 0);
                }
            }
        }
    }
    return s;
}

// Entries, wave table, waves.
std::string BankData(const std::vector<std::string>& waves, const std::string& entries) {
    std::string s = entries;
    s.resize(256, '\0');
    s.resize(256 + 32 * 8, '\0');
    for (size_t i = 0; i < waves.size() && i < 32; ++i) {
        PadTo(s, 4);
        SetU32(s, 256 + 8 * i, static_cast<u32>(s.size()));
        s += waves[i];
    }
    return s;
}

// The canonical 44-byte header, then the samples.
std::string WavImage(u32 rate, const std::vector<i16>& samples) {
    const u32 data_bytes = static_cast<u32>(samples.size() * 2);
    std::string s = "RIFF";
    PutU32(s, 36 + data_bytes);
    s += "WAVEfmt ";
    PutU32(s, 16);
    PutU16(s, 1);  // PCM
    PutU16(s, 1);  // mono
    PutU32(s, rate);
    PutU32(s, rate * 2);
    PutU16(s, 2);
    PutU16(s, 16);
    s += "data";
    PutU32(s, data_bytes);
    for (i16 v : samples) PutU16(s, static_cast<u16>(v));
    return s;
}

// The base folder and its empty data/ folder.
DataFolder::DataFolder() {
    std::error_code ec;
    std::filesystem::create_directories(tmp_ / "data", ec);
}

// data/<name> under the base folder.
std::string DataFolder::Add(const std::string& name, const std::string& bytes) const {
    const std::string path = tmp_ / ("data/" + name);
    return WriteFile(path, bytes) ? path : std::string();
}

// The FileTable's name of n; nothing for a number without one.
std::string DataFolder::Add(u32 n, const std::string& bytes) const {
    const char* name = File_DefaultName(n);
    return name ? Add(name, bytes) : std::string();
}

// Base folder for the file API; no save folder.
void DataFolder::Use() const {
    FileApi_SetBaseFolder(tmp_.path());
    FileApi_SetSaveFolder("");
}
