// Fuzz target of the data-file loader: the input is a whole directory file
// (its 2048-byte chunk directory, then the chunks' data), written as
// data\CORE.DAT, requested and carried out by the file tick as the game does.
//
// The heap is laid out before the tick so that the block the file's data is
// read into ends exactly at the end of guest memory (the few bytes the block
// holds beyond the file are poisoned): a read past the data faults. Below the
// block a free gap takes the heap copies the chunks make.
//
// The loader may write its directory and request, the scratch stack, the heap
// but for the file's own block, video memory with the palette and texture
// caches over it, the texture work area, the bank and stream records, the
// glyph block and its widths, the words it keeps, and what the chunks
// themselves name: a copy's destination and size, an unpack's destination and
// the most its packed bytes can make. Nothing else may change.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_guest.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "audio/mixer.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "support/data_files.h"

namespace {

constexpr u32 kFile = 21;           // CORE.DAT: no fix runs before it
constexpr u64 kLzssOutPerByte = 9;  // a 2-byte reference makes at most 17 bytes

DataFolder* g_folder = nullptr;

// Lays out the heap for a block of n bytes (n > 0) and returns where the
// loader's first fit will put it: blocks are a 4-byte header and data rounded
// up to 16, a free block is split when 32 bytes or more are left over.
GuestAddr ArrangeHeap(u32 n) {
    const u32 r = (n + 15) & ~15u;
    const u32 whole = kHeapEnd - kHeapFirst - 4;  // data bytes of the formatted heap
    if (r >= 48) {
        // A gap of r - 16 (freed again), 16 bytes, then a filler leaving exactly r.
        const u32 gap = r - 16;
        const GuestAddr g = Crt_malloc(gap);
        Crt_malloc(16);
        Crt_malloc(whole - (4 + gap) - (4 + 16) - 4 - 4 - r);
        Crt_free(g);
        return kHeapEnd - r;
    }
    // A filler leaving a 40-byte block, which a request of 16 or 32 takes whole.
    Crt_malloc(whole - 4 - 40);
    return kHeapEnd - 40;
}

// The span a chunk entry names as its own destination, if any.
void AddChunkSpan(u32 kind, u32 size, u32 dest, std::vector<GuestSpan>& spans) {
    if (dest < kGuestLow || dest >= kGuestEnd) return;
    u64 end = dest;
    if (kind == kChunkCopy) end += size;
    else if (kind == kChunkUnpack) end += kLzssOutPerByte * size + 17;
    else return;
    spans.push_back({dest, static_cast<GuestAddr>(std::min<u64>(end, kGuestEnd))});
}

// Every destination the directory at dir (64 entries) names.
void AddDirectorySpans(const u8* dir, std::vector<GuestSpan>& spans) {
    for (u32 i = 0; i < kChunkEntries; ++i) {
        ChunkEntry e;
        std::memcpy(&e, dir + 32 * i, sizeof e);
        AddChunkSpan(e.kind, e.size, e.dest, spans);
    }
}

// Loads the file once and checks what the loader wrote. At the end, the
// file's block ends guest memory and the heap copies share the gap below it
// (a copy larger than the gap cannot be had); otherwise the heap is as the
// game has it, the block first and the copies after it.
void LoadOnce(const u8* data, size_t size, bool at_end) {
    Heap_Reset();
    const u32 amount = size > kChunkAlign ? static_cast<u32>(size - kChunkAlign) : 0;
    GuestAddr block = 0;
    if (amount > 0) {
        block = at_end ? ArrangeHeap(amount) : kHeapFirst + 4;
        FuzzGuest_ExpectInput(block, data + kChunkAlign, amount);
        if (at_end) FuzzGuest_Poison(block + amount, kGuestEnd);
    }
    FUZZ_CHECK(File_RequestLoad(kFile) == 1, "fuzz: the request was refused\n");
    File_Tick();

    std::vector<GuestSpan> spans = {
        {kChunkDirectory, kChunkDirectory + 32 * kChunkEntries},
        {kFileRequestAddr, kFileRequestAddr + sizeof(FileRequest)},
        {kLoadCounter, kLoadCounter + 4},
        {kScratchBottom, kScratchTop},
        {kClutCache, kVram + kVramBytes},  // the palette cache, the texture cache, video memory
        {kTextureWork, kTextureWorkEnd},
        {kSoundBanks, kSoundBanks + sizeof(SoundBankSlot) * kSoundBankCount},
        {kStreamChannels, kStreamChannels + sizeof(StreamChannel) * kStreamChannelCount},
        {kPcBufferWord, kPcBufferWord + 4},
        {kRelocBlockWord, kRelocBlockWord + 4},
        {kImageBlockWord, kImageBlockWord + 4},
        {kGlyphWidths, kGlyphWidths + 4 * kGlyphWidthCount},
    };
    // The heap, but for the bytes of the file's block.
    if (block == 0) {
        spans.push_back({kHeapFirst, kHeapEnd});
    } else {
        spans.push_back({kHeapFirst, block});
        spans.push_back({block + amount, kHeapEnd});
    }
    const size_t fixed = spans.size();
    if (size >= kChunkAlign) AddDirectorySpans(data, spans);
    AddDirectorySpans(g_ptr(kChunkDirectory), spans);  // as walked, when a chunk rewrote it
    // A chunk that writes into the heap may damage its headers; the heap
    // then hands out blocks anywhere in its area, never outside it.
    const auto named = [&](GuestAddr begin, GuestAddr end) {
        for (size_t i = fixed; i < spans.size(); ++i)
            if (spans[i].begin < end && spans[i].end > begin) return true;
        return false;
    };
    if (named(kHeapFirst, kHeapEnd)) spans.push_back({kHeapFirst, kHeapEnd});
    // Either the file went through, or it was reported and the request kept
    // (unless a chunk wrote over the request itself).
    if (!named(kFileRequestAddr, kFileRequestAddr + sizeof(FileRequest)))
        FUZZ_CHECK((File_IsBusy() == 0) != Quit_Requested(), "fuzz: busy %u after the tick, quit %d\n", File_IsBusy(),
                   Quit_Requested());
    FuzzGuest_Check("the data-file loader", spans.data(), spans.size());

    Disc_CloseAll();
    Mix_Reset();
    File_Reset();
    Quit_Reset();
    FuzzGuest_Reset();
}

}  // namespace

// A Data folder under the temporary folder and one guest machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = new DataFolder();
    g_folder->Use();
    FuzzGuest_Start();
    File_Reset();
    Quit_Reset();
    Quit_SetMessageBox(nullptr);
    Mix_Reset();
    g_fixes_on = 1;
    FuzzGuest_Snapshot();
    return 0;
}

// Writes one input as the data file and loads it in both heap layouts.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (g_folder->Add(kFile, std::string(reinterpret_cast<const char*>(data), size)).empty())
        Fuzz_Fail("fuzz: cannot write the data file\n");
    LoadOnce(data, size, true);
    LoadOnce(data, size, false);
    return 0;
}
