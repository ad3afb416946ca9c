// The data-file loader: LZSS decoding in MB of output per second, and the load
// of a 2 MB directory file of mixed chunks from a synthetic Data folder.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench_guest.h"
#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/lzss.h"
#include "guest/memory.h"
#include "support/data_files.h"

namespace {

constexpr GuestAddr kSrc = 0x1000000;
constexpr GuestAddr kDst = 0x1800000;

void FreshMachine() {
    bench::FreshGuest();
    File_Reset();
}

std::string Noise(size_t n, std::mt19937& rng) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Game-like data: structured records with small numbers, text, runs and
// stretches of noise, so that literals and references of every length mix.
std::string GameLikeBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        switch (rng() % 5) {
            case 0: s += Noise(rng() % 24, rng); break;
            case 1: s += std::string(rng() % 40, static_cast<char>(rng() & 3)); break;
            case 2:
                for (int k = 0; k < 8; ++k) {
                    const u32 v = rng() % 512;
                    s += static_cast<char>(v & 0xFF);
                    s += static_cast<char>(v >> 8);
                    s += '\0';
                    s += '\0';
                }
                break;
            case 3:
                if (s.size() > 64)
                    s += s.substr(s.size() - 1 - rng() % std::min<size_t>(s.size() - 1, 4000), rng() % 24);
                break;
            default: s += "KRap1_Normal door scene enemy set 0x0A01 ";
        }
    }
    s.resize(n);
    return s;
}

// Decodes one packed megabyte per iteration; bytes processed = output bytes.
void DecodeBench(benchmark::State& state, const std::string& data) {
    FreshMachine();
    const std::string packed = LzssEncode(data);
    g_write(kSrc, packed.data(), static_cast<u32>(packed.size()));
    for (auto _ : state) {
        const LzssResult r = Lzss_Decode(kDst, kSrc, static_cast<u32>(packed.size()));
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(data.size());
}

void BM_LzssDecodeGameLike(benchmark::State& state) { DecodeBench(state, GameLikeBytes(1 << 20, 1)); }
BENCHMARK(BM_LzssDecodeGameLike);

void BM_LzssDecodeNoise(benchmark::State& state) {
    std::mt19937 rng(2);
    DecodeBench(state, Noise(1 << 20, rng));
}
BENCHMARK(BM_LzssDecodeNoise);

void BM_LzssDecodeRuns(benchmark::State& state) { DecodeBench(state, std::string(1 << 20, 'r')); }
BENCHMARK(BM_LzssDecodeRuns);

// A 2 MB file of copies, images, palettes, packed data and textures, loaded
// (opened, read whole, walked, freed) once per iteration.
void BM_LoadMixedFile2MB(benchmark::State& state) {
    FreshMachine();
    DataFolder folder;
    folder.Use();
    std::mt19937 rng(3);
    std::vector<u16> pixels(128 * 128);
    for (u16& p : pixels) p = static_cast<u16>(rng());
    const std::string tiles = TileImage(128, 128, pixels);
    const std::string texture = LzssEncode(tiles);
    std::vector<DataChunk> chunks;
    for (u32 k = 0; k < 8; ++k) {
        chunks.push_back(CopyChunk(0x600000 + 0x20000 * k, GameLikeBytes(64 << 10, k)));
        chunks.push_back(TilesChunk(128 * k, 0, 128, 128, tiles));
        chunks.push_back(ClutChunk(0, 480 + k, 256, 1, std::string(512, static_cast<char>(k))));
        chunks.push_back(UnpackChunk(0x700000 + 0x20000 * k, LzssEncode(GameLikeBytes(96 << 10, 10 + k))));
        chunks.push_back(TextureChunk(128 * k, 256, 128, 128, texture));
    }
    // One more copy chunk fills the file up to 2 MB.
    const size_t used = ChunkFile(chunks).size();
    constexpr size_t kFileBytes = 2u << 20;
    if (used + kChunkAlign < kFileBytes) chunks.push_back(CopyChunk(0x1000000, GameLikeBytes(kFileBytes - used, 99)));
    const std::string file = ChunkFile(chunks);
    folder.Add(21, file);
    for (auto _ : state) {
        File_RequestLoad(21);
        File_Tick();
        if (File_IsBusy()) {
            state.SkipWithError("the file was not loaded");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
}
BENCHMARK(BM_LoadMixedFile2MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
