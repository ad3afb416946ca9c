// Synthetic data files for tests: chunk-directory files built from a list of
// chunks, a greedy LZSS encoder for the loader's packed chunks, images cut
// into the loader's 32 x 32 tiles, sound banks, small WAV images, and a
// temporary Data folder holding the files a test names.
//
// Bytes are kept in std::string, as the file helpers of temp_folder.h take them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guest/types.h"
#include "support/temp_folder.h"

// One chunk of a chunk-directory file: its directory entry and its data.
struct DataChunk {
    u32 kind = 0;
    u32 dest = 0;    // entry +0x08: address, bank or stream number, or x | y << 16
    u32 extent = 0;  // entry +0x0C: w | h << 16, or a stream's loop word
    std::string data;
    std::optional<u32> size;  // the size written into the entry when it is not data.size()
};

DataChunk CopyChunk(GuestAddr dest, std::string data);
// An image chunk (kind 1) of tiles as TileImage cuts them.
DataChunk TilesChunk(u32 x, u32 y, u32 w, u32 h, std::string tiles);
DataChunk ClutChunk(u32 x, u32 y, u32 w, u32 h, std::string pixels);
DataChunk BankChunk(u32 bank, std::string bank_data);
DataChunk StreamChunk(u32 channel, std::string mp3, u32 loop);
DataChunk UnpackChunk(GuestAddr dest, std::string packed);
DataChunk TextureChunk(u32 x, u32 y, u32 w, u32 h, std::string packed);
DataChunk PcBufferChunk(std::string data);

// The 32 bytes of one directory entry.
std::string ChunkEntryBytes(u32 kind, u32 size, u32 dest, u32 extent);
// A chunk-directory file: the 2048-byte directory (64 entries, the unused ones
// zero), then each chunk's data padded to a multiple of 2048 bytes (the last
// one too unless pad_last is false).
std::string ChunkFile(const std::vector<DataChunk>& chunks, bool pad_last = true);

// Greedy LZSS: at each position the longest earlier match (distance 1..4095,
// 3..17 bytes, the nearest on a tie), else a literal.
std::string LzssEncode(std::string_view data);

// 16-bit pixels as little-endian bytes.
std::string PixelBytes(const std::vector<u16>& pixels);
// A w x h image (pixels row by row) cut into the loader's tiles: 32 x 32
// pixels each, rows of tiles from the top, tiles of a row from the left; the
// parts of a tile outside the image are 0.
std::string TileImage(u32 w, u32 h, const std::vector<u16>& pixels);
// A sound bank's data: 256 bytes of bank entries, the 32-record wave table
// with the offset of each wave, then the waves, each at a 4-byte boundary.
std::string BankData(const std::vector<std::string>& waves, const std::string& entries = {});
// A PCM WAV image: 16-bit mono samples at rate Hz.
std::string WavImage(u32 rate, const std::vector<i16>& samples);

// A temporary base folder with a data/ folder, removed at the end.
class DataFolder {
   public:
    DataFolder();
    const std::string& base() const { return tmp_.path(); }
    // Writes data/<name>; the host path, or "" on failure.
    std::string Add(const std::string& name, const std::string& bytes) const;
    // Writes the file that file number n names in the FileTable.
    std::string Add(u32 n, const std::string& bytes) const;
    // Makes the file API open names under this base folder.
    void Use() const;

   private:
    TempFolder tmp_;
};
