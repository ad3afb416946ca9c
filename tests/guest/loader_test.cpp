// The data-file loader: the FileTable, the requests, the file tick, every
// chunk kind from synthetic files into guest memory and video memory, the
// FixesOn adjustments, the load-file trace, and the report of files that
// cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "gfx/device/fog.h"
#include "audio/mixer.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "support/audio_makers.h"
#include "support/data_files.h"
#include "support/guest_machine.h"

namespace {

// Checks the loader from end to end: a test builds a small data file, puts it in a temporary Data
// folder, makes a request, runs one file tick and then looks at guest memory, video memory, the
// mixer and stderr. A request fills a record and a chunk directory in guest memory and stays busy
// until a tick has carried it out. A file that fails keeps its request busy and asks the program
// to quit, so tests that load several files reset the file and quit state between them. Video
// memory is filled with a known value first, so that stray writes show up.
constexpr GuestAddr kVram = 0x76448C;
constexpr u32 kFileCore = 21;  // CORE.DAT

// Video memory is 1024 x 512 pixels of 16 bits, so a row is 2048 bytes. Nothing here checks x: a
// value of 1024 reads the first pixel of the next row.
u16 Vram(u32 x, u32 y) { return g_u16(kVram + 2048 * y + 2 * x); }
void FillVram(u16 v) {
    for (u32 i = 0; i < 1024 * 512; ++i) g_set_u16(kVram + 2 * i, v);
}

std::string Read(GuestAddr a, u32 n) { return std::string(reinterpret_cast<const char*>(g_ptr(a)), n); }

// A pattern of w x h pixels, different for every seed.
std::vector<u16> Pattern(u32 w, u32 h, u32 seed) {
    std::vector<u16> p(w * h);
    // The step of 31 is odd, so the 16-bit values repeat only after 65536 pixels, and a tile that
    // lands in the wrong place does not match by chance. Seed 0 starts 1, 32, 63.
    for (u32 i = 0; i < w * h; ++i) p[i] = static_cast<u16>(seed * 7919 + i * 31 + 1);
    return p;
}

// Counts the pixels of the rectangle that differ from the pattern.
int VramDiffers(u32 x, u32 y, u32 w, u32 h, const std::vector<u16>& p) {
    int bad = 0;
    for (u32 j = 0; j < h; ++j)
        for (u32 i = 0; i < w; ++i) bad += Vram(x + i, y + j) != p[j * w + i];
    return bad;
}

// Counts the pixels of the rectangle that are not v.
int VramNot(u32 x, u32 y, u32 w, u32 h, u16 v) {
    int bad = 0;
    for (u32 j = 0; j < h; ++j)
        for (u32 i = 0; i < w; ++i) bad += Vram(x + i, y + j) != v;
    return bad;
}

std::string Message(u32 n, const char* name) {
    // Must match the loader's stderr line to the character, newline included; one test compares it
    // with the whole output.
    char s[128];
    std::snprintf(s, sizeof s, "Vessane: data file %u (%s) could not be read.\n", n, name);
    return s;
}

// A fresh machine with a synthetic Data folder as its base folder.
class LoaderTest : public GuestTest {
   protected:
    // The base class sets up the guest machine first; the calls after it clear what the loader,
    // the quit state, the open files, the tasks and the mixer may still hold from the test before.
    // With no message box set, a report is read from stderr alone.
    void SetUp() override {
        GuestTest::SetUp();
        File_Reset();
        Quit_Reset();
        Quit_SetMessageBox(nullptr);
        Disc_CloseAll();
        Task_EndAll();
        Mix_Reset();
        folder_.Use();
        g_fixes_on = 1;
    }
    void TearDown() override {
        Quit_Reset();
        File_Reset();
        Disc_CloseAll();
        // Some tests switch the fixes off, so the flag goes back to 1 for whatever runs next.
        g_fixes_on = 1;
    }

    // Runs one file tick and returns what it printed on stderr.
    std::string Tick() {
        // Only one stderr capture can be active at a time in GoogleTest, so a test must not start
        // its own around this call.
        testing::internal::CaptureStderr();
        File_Tick();
        return testing::internal::GetCapturedStderr();
    }
    // Writes a directory file as file n, requests it and carries it out;
    // returns stderr.
    std::string LoadFile(u32 n, const std::string& bytes) {
        folder_.Add(n, bytes);
        // The request must be accepted for the tick to mean anything. It is refused while an
        // earlier one is still busy, for example after a reported file that was not followed by
        // File_Reset.
        EXPECT_EQ(File_RequestLoad(n), 1u);
        return Tick();
    }
    std::string Load(const std::vector<DataChunk>& chunks) { return LoadFile(kFileCore, ChunkFile(chunks)); }

    // The loader finished the request cleanly.
    void ExpectDone(const std::string& err) {
        EXPECT_EQ(File_IsBusy(), 0u);
        EXPECT_FALSE(Quit_Requested());
        EXPECT_EQ(err.find("could not be read"), std::string::npos) << err;
    }
    // The loader reported file n and kept the request.
    void ExpectReported(const std::string& err, u32 n, const char* name) {
        // Searches for the line rather than comparing the whole text, because the heap may print
        // its own message before the loader's. The request staying busy is part of the rule: the
        // game must not go on as if the file had arrived.
        EXPECT_NE(err.find(Message(n, name)), std::string::npos) << err;
        EXPECT_EQ(File_IsBusy(), 1u);
        EXPECT_TRUE(Quit_Requested());
        EXPECT_EQ(Quit_ExitCode(), 1);
    }

    DataFolder folder_;
};

// ---- The FileTable ----

TEST_F(LoaderTest, FileTableNamesTheFilesInGuestMemory) {
    const struct {
        u32 n;
        const char* name;  // nullptr: no file
    } cases[] = {
        {0, nullptr},          {14, nullptr},         {15, "ARMOR00.DAT"},   {21, "CORE.DAT"},
        {22, "CORE00.DAT"},    {34, "CORE12.DAT"},    {35, "DEMO00.TRG"},    {38, "DEMO03.TRG"},
        {39, nullptr},         {45, "DOOR03.DAT"},    {51, "DOOR09.DAT"},    {57, "DOOR10.DAT"},
        {66, "DOOR19.DAT"},    {67, "DOOR1900.DAT"},  {74, "DOOR20.DAT"},    {83, "DOOR29.DAT"},
        {86, "DOOR2E.DAT"},    {119, "FILE.DAT"},     {121, "ITEM.DAT"},     {138, "MAP.DAT"},
        {139, "MAP_ST0.DAT"},  {143, "MAP_ST4.DAT"},  {144, "MAP_ST51.DAT"}, {146, "MAP_ST6.DAT"},
        {149, "MAP_ST9.DAT"},  {180, "MS_0000.DAT"},  {186, "MS_0006.DAT"},  {187, "MS_00_01.DAT"},
        {192, "MS_00_06.DAT"}, {194, "MS_0300.DAT"},  {197, "MS_0303.DAT"},  {198, "MS_03_00.DAT"},
        {201, "MS_03_03.DAT"}, {234, nullptr},        {236, "M_TITLE.DAT"},  {245, nullptr},
        {247, nullptr},        {249, "SC01.DAT"},     {260, "SC12.DAT"},     {261, nullptr},
        {262, "SC14.DAT"},     {271, "SC23.DAT"},     {272, nullptr},        {273, "SC25.DAT"},
        {295, "SC47.DAT"},     {296, nullptr},        {299, "SC60.DAT"},     {300, "ST000.DAT"},
        {301, "ST000.DBS"},    {311, "ST005.DBS"},    {312, "ST100.DAT"},    {332, "ST10A.DAT"},
        {344, "ST110.DAT"},    {345, "ST110.DBS"},    {346, "ST200.DAT"},    {376, "ST402.DAT"},
        {476, "ST906.DAT"},    {477, "ST906.DBS"},    {478, "SUBSCR3.DAT"},  {489, "WEP_P000.DAT"},
        {490, nullptr},        {494, "WEP_P005.DAT"}, {497, "WEP_P008.DAT"}, {498, nullptr},
        {530, "WEP_PT11.DAT"}, {531, "WEP_SUB0.DAT"}, {540, "WEP_SUB9.DAT"}, {542, nullptr},
        {559, nullptr},        {564, "WP84A.DAT"},
    };
    for (const auto& c : cases) {
        // The table holds one 4-byte guest address per file number, and 0 means that the number
        // has no file. File_DefaultName has to agree with it in both cases.
        const GuestAddr a = g_u32(kFileTable + 4 * c.n);
        if (!c.name) {
            EXPECT_EQ(a, 0u) << c.n;
            EXPECT_EQ(File_DefaultName(c.n), nullptr) << c.n;
            continue;
        }
        ASSERT_NE(a, 0u) << c.n;
        EXPECT_STREQ(reinterpret_cast<const char*>(g_ptr(a)), c.name) << c.n;
        EXPECT_STREQ(File_DefaultName(c.n), c.name) << c.n;
    }
    // The last valid number is 564, so this is the first one past the table.
    EXPECT_EQ(File_DefaultName(565), nullptr);
}

TEST_F(LoaderTest, EveryNameIsADistinctPoolString) {
    std::vector<std::string> seen;
    for (u32 n = 0; n < kFileCount; ++n) {
        const GuestAddr a = g_u32(kFileTable + 4 * n);
        if (a == 0) continue;
        EXPECT_GE(a, 0x4E0000u);
        EXPECT_LT(a, 0x500000u);
        const std::string name = reinterpret_cast<const char*>(g_ptr(a));
        EXPECT_NE(name.find('.'), std::string::npos) << n;
        EXPECT_LE(name.size(), 12u) << n;
        // Each name is compared with all those before it, so two numbers that share a string or
        // spell the same name both fail.
        for (const std::string& s : seen) EXPECT_NE(s, name) << n;
        seen.push_back(name);
    }
    EXPECT_GT(seen.size(), 400u);
}

// ---- Requests ----

TEST_F(LoaderTest, RequestsAreRefusedWhileOneIsBusy) {
    EXPECT_EQ(File_IsBusy(), 0u);
    EXPECT_EQ(File_RequestLoad(kFileCore), 1u);
    EXPECT_EQ(g_u32(kLoadCounter), 1u);
    EXPECT_EQ(File_IsBusy(), 1u);
    // The record and the whole directory are saved so that a refused request is shown to leave no
    // trace. Writing its entries before testing the busy flag would spoil the load already under
    // way.
    const std::string request = Read(kFileRequestAddr, 16);
    const std::string dir = Read(kChunkDirectory, 2048);
    EXPECT_EQ(File_RequestLoad(15), 0u);
    EXPECT_EQ(File_RequestRaw(15, 0x600000), 0u);
    EXPECT_EQ(Item_LoadIcon(1), 0u);
    EXPECT_EQ(Map_LoadPage(1), 0u);
    EXPECT_EQ(File_LoadPicture(1), 0u);
    EXPECT_EQ(g_u32(kLoadCounter), 1u);
    EXPECT_EQ(Read(kFileRequestAddr, 16), request);
    EXPECT_EQ(Read(kChunkDirectory, 2048), dir);
}

TEST_F(LoaderTest, RequestsWriteTheirRecordAndDirectory) {
    struct Want {
        u32 kind, size, dest, extent;
    };
    // Places and extents are packed as x | y << 16 and width | height << 16. The icon's image
    // entry is 64 x 64 pixels at (768, 192), and 64 * 64 * 2 gives its 8192 bytes. An entry of
    // kind kDummKind closes each list.
    const struct {
        std::function<u32()> request;
        u16 file, mode, page;
        std::vector<Want> entries;
    } cases[] = {
        {[] { return Item_LoadIcon(3); },
         121,
         kModeIcon,
         3,
         {{1, 8192, 768 | 192 << 16, 64 | 64 << 16}, {2, 512, 0 | 497 << 16, 256 | 1 << 16}, {kDummKind, 0, 0, 0}}},
        {[] { return Map_LoadPage(7); },
         138,
         kModeMap,
         7,
         {{1, 0x8000, 448, 64 | 256 << 16},
          {1, 0x8000, 384, 64 | 256 << 16},
          {2, 512, 0 | 500 << 16, 256 | 1 << 16},
          {kDummKind, 0, 0, 0}}},
        {[] { return File_LoadPicture(2); },
         119,
         kModePicture,
         2,
         {{1, 12288, 384 | 256 << 16, 64 | 96 << 16}, {2, 512, 0 | 497 << 16, 256 | 1 << 16}, {kDummKind, 0, 0, 0}}},
        {[] { return File_RequestRaw(480, 0x6C1500); }, 480, kModeRaw, 0, {{0, 0, 0x6C1500, 0}, {kDummKind, 0, 0, 0}}},
    };
    u32 count = 0;
    for (const auto& c : cases) {
        // No tick runs in this loop, so the busy flag is cleared by hand or the next request would
        // be refused. The page is cleared too, so that a number left by the request before cannot
        // pass for the one expected.
        File_Request().busy = 0;
        File_Request().page = 0;
        ASSERT_EQ(c.request(), 1u);
        EXPECT_EQ(g_u32(kLoadCounter), ++count);
        const FileRequest& rq = File_Request();
        EXPECT_EQ(rq.file, c.file);
        EXPECT_EQ(rq.mode, c.mode);
        EXPECT_EQ(rq.page, c.page);
        EXPECT_EQ(rq.busy, 1);
        EXPECT_EQ(rq.cursor, kChunkDirectory);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const ChunkEntry& e = g_ref<ChunkEntry>(kChunkDirectory + 32 * static_cast<u32>(i));
            EXPECT_EQ(e.kind, c.entries[i].kind) << c.file << " entry " << i;
            EXPECT_EQ(e.size, c.entries[i].size) << c.file << " entry " << i;
            EXPECT_EQ(e.dest, c.entries[i].dest) << c.file << " entry " << i;
            EXPECT_EQ(e.extent, c.entries[i].extent) << c.file << " entry " << i;
        }
    }
}

TEST_F(LoaderTest, DirectoryRequestOrsItsBitIntoTheModeAndIsReadAsADirectoryFile) {
    ASSERT_EQ(Item_LoadIcon(0), 1u);
    File_Request().busy = 0;
    folder_.Add(kFileCore, ChunkFile({CopyChunk(0x600000, "core")}));
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    // The icon bit left by the earlier request is still in the mode, yet the file must be read as
    // a directory file and not as an icon page.
    EXPECT_EQ(File_Request().mode, kModeIcon | kModeDirectory);
    ExpectDone(Tick());
    EXPECT_EQ(Read(0x600000, 4), "core");
}

// ---- The tick ----

TEST_F(LoaderTest, TickWithNothingBusyStepsRand8Once) {
    g_set_u16(kRand8State, 0);
    File_Tick();
    EXPECT_EQ(g_u16(kRand8State), 0x101);
    File_Tick();
    g_set_u16(kRand8State, 0x101);
    // The expected state comes from Rand8 itself, started from 0x101. That call moves the state
    // on, so it is set back before the tick is measured.
    const u32 next = Rand8();
    g_set_u16(kRand8State, 0x101);
    File_Tick();
    EXPECT_EQ(g_u16(kRand8State), next & 0xFFFF);
}

TEST_F(LoaderTest, TickCarriesOutTheRequestAndFreesItsBlock) {
    g_set_u16(kRand8State, 0x1234);
    ExpectDone(Load({CopyChunk(0x600000, "abc")}));
    EXPECT_EQ(g_u16(kRand8State), 0x1234);  // a tick that loads does not step Rand8
    EXPECT_EQ(Read(0x600000, 3), "abc");
    // The file's block was given back: the next block takes its place.
    const GuestAddr again = Crt_malloc(16);
    // The heap hands out the first block that fits, so the new block can only be at the very start
    // if the file's block there was freed.
    EXPECT_EQ(again, kHeapFirst + 4);
}

TEST_F(LoaderTest, FileRoutinesAreInTheRoutineTable) {
    folder_.Add(kFileCore, ChunkFile({CopyChunk(0x600000, "id")}));
    EXPECT_EQ(RoutineCall(rid::File_RequestLoad, kFileCore), 1u);
    EXPECT_EQ(RoutineCall(rid::File_IsBusy, 0), 1u);
    RoutineCall(rid::File_Tick, 0);
    EXPECT_EQ(RoutineCall(rid::File_IsBusy, 0), 0u);
    EXPECT_EQ(Read(0x600000, 2), "id");
    for (u32 id : {rid::Item_LoadIcon, rid::Map_LoadPage, rid::File_LoadPicture, rid::File_Process})
        EXPECT_NE(Routine_Find(id), nullptr) << std::hex << id;
}

// ---- Copy chunks and the walk ----

TEST_F(LoaderTest, EveryChunkOfAFullDirectoryIsHandledOnce) {
    const std::string a(100, 'a'), b(2048, 'b'), c(5000, 'c');
    // A chunk of a kind without a handler is skipped but takes its room.
    DataChunk skipped{9, 0x600000, 0, std::string(3000, 'x'), {}};
    // Chunks start on 2048-byte units, so the skipped 3000 bytes take 4096. If the walk did not
    // count them, the chunk for 0x620000 would be filled with x. The cursor ends four entries on,
    // one for each chunk, the skipped one included.
    ExpectDone(Load({CopyChunk(0x610000, a), skipped, CopyChunk(0x620000, b), CopyChunk(0x630000, c)}));
    EXPECT_EQ(Read(0x610000, 100), a);
    EXPECT_EQ(g_u8(0x610000 + 100), 0);
    EXPECT_EQ(Read(0x620000, 2048), b);
    EXPECT_EQ(Read(0x630000, 5000), c);
    EXPECT_EQ(g_u8(0x630000 + 5000), 0);
    EXPECT_EQ(g_u8(0x600000), 0);
    EXPECT_EQ(File_Request().amount, 0u);
    EXPECT_EQ(File_Request().cursor, kChunkDirectory + 4 * 32);
}

TEST_F(LoaderTest, ALastChunkWithoutPaddingIsHandled) {
    ExpectDone(LoadFile(kFileCore,
                        ChunkFile({CopyChunk(0x610000, std::string(2048, 'p')), CopyChunk(0x620000, "tail")}, false)));
    EXPECT_EQ(Read(0x620000, 4), "tail");
}

// A spare zero unit after the last chunk makes the walk reach a zero entry
// (kind 0, size 0, destination 0): it copies nothing and the file loads.
TEST_F(LoaderTest, AZeroEntryReachedByTheWalkIsNoError) {
    const std::string bytes(100, 'z');
    // The extra unit leaves 2048 bytes unread after the only chunk, so the walk does not end there
    // and goes on to the second, empty entry.
    ExpectDone(LoadFile(kFileCore, ChunkFile({CopyChunk(0x610000, bytes)}) + std::string(2048, '\0')));
    EXPECT_EQ(Read(0x610000, 100), bytes);
}

TEST_F(LoaderTest, ARawFileLandsItsExactSize) {
    const std::string bytes = std::string(3000, 'r') + "end";
    folder_.Add(480, bytes);
    g_fill(0x6C1500, 0xAB, 8192);
    ASSERT_EQ(File_RequestRaw(480, 0x6C1500), 1u);
    ExpectDone(Tick());
    EXPECT_EQ(Read(0x6C1500, 3003), bytes);
    EXPECT_EQ(g_u8(0x6C1500 + 3003), 0xAB);
    // The request leaves the size at 0; the tick fills in the real length of the file, unrounded.
    EXPECT_EQ(g_ref<ChunkEntry>(kChunkDirectory).size, 3003u);
}

// A raw file may fill its destination exactly; one byte more is a bad file,
// reported, and nothing lands. The picture destination's size is known to the
// two-argument form; the limit form takes the caller's.
TEST_F(LoaderTest, ARawFileLargerThanItsDestinationIsReportedAndWritesNothing) {
    constexpr GuestAddr kPicture = 0x6C1500;
    constexpr u32 kPictureBytes = 153600;
    const struct {
        const char* what;
        GuestAddr dest;
        u32 bytes;
        std::optional<u32> limit;
        bool lands;
    } cases[] = {
        {"a picture of exactly its size", kPicture, kPictureBytes, {}, true},
        {"a picture one byte longer", kPicture, kPictureBytes + 1, {}, false},
        {"a file of exactly the caller's limit", 0x65F500, 5000, 5000, true},
        {"a file one byte over the caller's limit", 0x65F500, 5001, 5000, false},
        {"a file up to the end of guest memory", kGuestEnd - 4096, 4096, {}, true},
        {"a file past the end of guest memory", kGuestEnd - 4096, 4097, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        File_Reset();
        Quit_Reset();
        // The room is what may be written: the caller's limit, the known picture size, or the last
        // 4096 bytes of guest memory, and never more than the file itself. For the picture one
        // byte too long it is 153600.
        const u32 room = std::min<u32>(c.bytes, c.limit.value_or(c.dest == kPicture ? kPictureBytes : 4096));
        std::string bytes(c.bytes, 'r');
        // The different last byte makes the comparison fail if a file that fits exactly is cut
        // short by one.
        bytes.back() = 'e';
        folder_.Add(137, bytes);
        g_fill(c.dest, 0xAB, room);
        // What follows the destination (the picture is followed by the loader's directory).
        const bool after = c.dest != kPicture && c.dest + room < kGuestEnd;
        if (after) g_set_u8(c.dest + room, 0xCD);
        ASSERT_EQ(c.limit ? File_RequestRaw(137, c.dest, *c.limit) : File_RequestRaw(137, c.dest), 1u);
        const std::string err = Tick();
        if (c.lands) {
            ExpectDone(err);
            EXPECT_TRUE(Read(c.dest, c.bytes) == bytes);
        } else {
            ExpectReported(err, 137, File_DefaultName(137));
            // The whole destination must still hold the fill, so the size has to be checked before
            // the first byte is written, not when the room runs out.
            EXPECT_TRUE(Read(c.dest, room) == std::string(room, '\xAB'));
        }
        if (after) {
            EXPECT_EQ(g_u8(c.dest + room), 0xCD);
        }
    }
}

// Sizes are checked whole: a picture file of 4 GiB + 153,600 bytes, or a data
// file of 4 GiB and a small directory file, is too large for its place, not
// its size modulo 4 GiB (sparse files, so nothing big is written).
TEST_F(LoaderTest, FilesOf4GiBAndMoreAreTooLargeWhateverTheirLowBits) {
    constexpr GuestAddr kPicture = 0x6C1500;
    constexpr u64 k4G = 0x100000000;
    const std::string picture = folder_.Add(137, std::string(153600, 'p'));
    std::error_code ec;
    // The low 32 bits of the new size are 153600, exactly what the picture's place holds, so a
    // size cut to 32 bits would be accepted.
    std::filesystem::resize_file(picture, k4G + 153600, ec);
    if (ec) GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
    g_fill(kPicture, 0xAB, 153600);
    ASSERT_EQ(File_RequestRaw(137, kPicture), 1u);
    ExpectReported(Tick(), 137, File_DefaultName(137));
    EXPECT_EQ(g_u8(kPicture), 0xAB) << "nothing lands";
    std::filesystem::remove(picture);

    FreshGuest();
    File_Reset();
    Quit_Reset();
    const std::string core = folder_.Add(kFileCore, ChunkFile({CopyChunk(0x610000, "core")}));
    // Cut to 32 bits, this is the size of the small file with its one chunk, and the text core
    // would land at 0x610000.
    std::filesystem::resize_file(core, k4G + std::filesystem::file_size(core), ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    ExpectReported(Tick(), kFileCore, File_DefaultName(kFileCore));
    EXPECT_EQ(g_u8(0x610000), 0) << "no chunk of it ran";
    std::filesystem::remove(core);
}

TEST_F(LoaderTest, WalkEndsAfterSixtyFourEntries) {
    // 64 entries of size 0 and data after them: the walk stops at the
    // directory's end instead of reading past it.
    std::string file;
    for (int i = 0; i < 64; ++i) file += ChunkEntryBytes(kChunkCopy, 0, 0x600000, 0);
    file += std::string(4096, 'd');
    // The directory is 64 * 32 = 2048 bytes. Entries of size 0 use up no data, so the 4096 bytes
    // left over cannot end the walk; only the entry limit does. A 65th step would find this
    // planted copy entry and write to 0x610000.
    g_set_u32(kChunkDirectory + 2048, kChunkCopy);  // what lies after the directory is never an entry
    g_set_u32(kChunkDirectory + 2048 + 4, 16);
    g_set_u32(kChunkDirectory + 2048 + 8, 0x610000);
    ExpectDone(LoadFile(kFileCore, file));
    EXPECT_EQ(g_u8(0x610000), 0);
}

TEST_F(LoaderTest, AnOversizedSkippedChunkEndsTheWalkWithoutWrapping) {
    // Taking this size from the 4096 bytes left would wrap in 32 bits to 8192, and the walk would
    // go on to the copy entry with data that is not there. The chunk has no handler, so its size
    // is no error and the load still ends cleanly.
    std::string file = ChunkEntryBytes(9, 0xFFFFF000, 0, 0) + ChunkEntryBytes(kChunkCopy, 4, 0x610000, 0);
    file.resize(2048, '\0');
    file += std::string(4096, 'w');
    ExpectDone(LoadFile(kFileCore, file));
    EXPECT_EQ(g_u8(0x610000), 0);
}

// ---- Video memory chunks ----

TEST_F(LoaderTest, ImageTilesLandInVideoMemory) {
    const struct {
        u32 x, y, w, h;
    } cases[] = {{0, 0, 64, 64}, {512, 100, 96, 40}, {960, 448, 64, 64}, {200, 300, 48, 32}};
    for (const auto& c : cases) {
        FillVram(0x7777);
        File_Reset();
        const std::vector<u16> p = Pattern(c.w, c.h, c.x);
        ExpectDone(Load({TilesChunk(c.x, c.y, c.w, c.h, TileImage(c.w, c.h, p))}));
        EXPECT_EQ(VramDiffers(c.x, c.y, c.w, c.h, p), 0) << c.x;
        // A tile is 32 pixels wide: a row ending inside a tile writes the tile's zeros.
        const u32 wide = (c.w + 31) / 32 * 32;
        EXPECT_EQ(VramNot(c.x + c.w, c.y, wide - c.w, c.h, 0), 0) << c.x;
        if (c.x + wide < 1024) {
            EXPECT_EQ(VramNot(c.x + wide, c.y, 1, c.h, 0x7777), 0) << c.x;
        }
        if (c.y + c.h < 512) {
            EXPECT_EQ(VramNot(c.x, c.y + c.h, c.w, 1, 0x7777), 0) << c.x;
        }
        if (c.y > 0) {
            EXPECT_EQ(VramNot(c.x, c.y - 1, c.w, 1, 0x7777), 0) << c.x;
        }
    }
}

TEST_F(LoaderTest, AnImageWritesAtMost255Tiles) {
    FillVram(0x7777);
    const std::vector<u16> p = Pattern(1024, 256, 3);  // 32 x 8 = 256 tiles
    ExpectDone(Load({TilesChunk(0, 0, 1024, 256, TileImage(1024, 256, p))}));
    int bad = 0;
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 1024; ++x) {
            // Tiles run row by row, so number 256 is the one at the bottom right, from (992, 224).
            // It must keep the fill while the other 255 hold the pattern.
            const bool last_tile = x >= 992 && y >= 224;
            bad += last_tile ? Vram(x, y) != 0x7777 : Vram(x, y) != p[y * 1024 + x];
        }
    EXPECT_EQ(bad, 0);
}

// An image (or texture) whose rectangle lies inside video memory loads even
// where its last 32-wide tile of a row passes the right edge: that tile alone is
// refused, the tiles wholly inside land, and the chunk after it too.
TEST_F(LoaderTest, AnImageAtTheRightEdgeLoadsAndOnlyTheTilePassingTheEdgeIsLeftOut) {
    const struct {
        u32 x, y, w, h;
        u32 inside_w;  // the columns of the tiles wholly inside
        bool texture;  // a packed texture chunk instead of an image
    } cases[] = {{1008, 10, 16, 16, 0, false}, {976, 40, 48, 64, 32, false}, {976, 40, 48, 64, 32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.texture ? "texture" : "image");
        FreshGuest();
        File_Reset();
        Quit_Reset();
        FillVram(0x7777);
        const std::vector<u16> p = Pattern(c.w, c.h, c.x);
        const std::string tiles = TileImage(c.w, c.h, p);
        const DataChunk chunk = c.texture ? TextureChunk(c.x, c.y, c.w, c.h, LzssEncode(tiles))
                                          : TilesChunk(c.x, c.y, c.w, c.h, tiles);
        ExpectDone(Load({chunk, CopyChunk(0x610000, "after")}));
        int bad = 0;
        for (u32 j = 0; j < c.h; ++j)
            for (u32 i = 0; i < c.w; ++i) bad += Vram(c.x + i, c.y + j) != (i < c.inside_w ? p[j * c.w + i] : 0x7777);
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(VramNot(0, c.y - 1, 1024, 1, 0x7777), 0);
        // Pixels written past column 1023 would appear at the left of the next row. This row and
        // the check of the columns left of the image would catch them.
        EXPECT_EQ(VramNot(0, c.y + c.h, 1024, 1, 0x7777), 0);
        EXPECT_EQ(VramNot(0, c.y, c.x, c.h, 0x7777), 0);
        EXPECT_EQ(Read(0x610000, 5), "after");
    }
}

TEST_F(LoaderTest, AnImageAtY640IsWrittenAt128AndItsRectangleKeptUntilTheLaterImage) {
    FillVram(0x7777);
    const std::vector<u16> kept = Pattern(64, 128, 1);
    const std::vector<u16> later = Pattern(128, 256, 2);
    ExpectDone(Load({TilesChunk(832, 640, 64, 128, TileImage(64, 128, kept))}));
    EXPECT_EQ(VramDiffers(832, 128, 64, 128, kept), 0);
    const GuestAddr block = g_u32(kRelocBlockWord);
    ASSERT_NE(block, 0u);
    for (u32 j = 0; j < 128; ++j)
        for (u32 i = 0; i < 64; ++i) ASSERT_EQ(g_u16(block + 2 * (64 * j + i)), kept[64 * j + i]);

    // The 128 x 256 image at (768, 0) covers the rectangle; it is put back after it.
    ExpectDone(Load({TilesChunk(768, 0, 128, 256, TileImage(128, 256, later))}));
    EXPECT_EQ(VramDiffers(832, 128, 64, 128, kept), 0);
    int bad = 0;
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 768; x < 896; ++x)
            if (!(x >= 832 && y >= 128)) bad += Vram(x, y) != later[y * 128 + (x - 768)];
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(g_u32(kRelocBlockWord), 0u);
    // Bit 0 of the heap header in front of the block tells whether it is in use. The address was
    // saved earlier because the word that held it is now 0.
    EXPECT_EQ(g_u32(block - 4) & 1, 0u) << "the kept block was freed";
}

TEST_F(LoaderTest, PaletteChunkLandsInVideoMemory) {
    FillVram(0x7777);
    const std::vector<u16> p = Pattern(256, 2, 9);
    ExpectDone(Load({ClutChunk(16, 480, 256, 2, PixelBytes(p))}));
    EXPECT_EQ(VramDiffers(16, 480, 256, 2, p), 0);
    EXPECT_EQ(Vram(15, 480), 0x7777);
    EXPECT_EQ(Vram(272, 481), 0x7777);
    EXPECT_EQ(Vram(16, 482), 0x7777);
}

TEST_F(LoaderTest, TextureIsUnpackedToItsWorkAreaAndTiled) {
    FillVram(0x7777);
    const std::vector<u16> p = Pattern(64, 40, 4);
    const std::string tiles = TileImage(64, 40, p);
    ExpectDone(Load({TextureChunk(256, 256, 64, 40, LzssEncode(tiles))}));
    EXPECT_EQ(VramDiffers(256, 256, 64, 40, p), 0);
    // The image is 40 lines high, so its second row of tiles has only 8 lines to write. The 24
    // lines below them, 296 to 319, must keep the fill.
    EXPECT_EQ(VramNot(256, 296, 64, 24, 0x7777), 0) << "a tile writes only the image's lines";
    EXPECT_EQ(Read(kTextureWork, static_cast<u32>(tiles.size())), tiles);
}

TEST_F(LoaderTest, PageRequestsReadTheirPage) {
    struct Rect {
        u32 x, y, w, h;
    };
    const struct {
        std::function<u32(u32)> request;
        u32 file, page_bytes;
        std::vector<Rect> images;
        Rect clut;
    } cases[] = {
        {Item_LoadIcon, 121, 0x2800, {{768, 192, 64, 64}}, {0, 497, 256, 1}},
        {Map_LoadPage, 138, 0x10800, {{448, 0, 64, 256}, {384, 0, 64, 256}}, {0, 500, 256, 1}},
        {File_LoadPicture, 119, 0x3800, {{384, 256, 64, 96}}, {0, 497, 256, 1}},
    };
    for (const auto& c : cases) {
        FillVram(0x7777);
        std::string file;
        for (u32 page = 0; page < 5; ++page) {
            std::string bytes;
            for (size_t k = 0; k < c.images.size(); ++k) {
                const Rect& r = c.images[k];
                // Each image of each page gets its own seed, with 9 in the last digit for the
                // palette. Page 3 therefore uses 30, 31 and 39, the seeds the checks below
                // rebuild.
                bytes += TileImage(r.w, r.h, Pattern(r.w, r.h, page * 10 + static_cast<u32>(k)));
            }
            bytes += PixelBytes(Pattern(c.clut.w, c.clut.h, page * 10 + 9));
            bytes.resize(c.page_bytes, '\0');
            file += bytes;
        }
        folder_.Add(c.file, file);
        File_Request().busy = 0;
        ASSERT_EQ(c.request(3), 1u);
        ExpectDone(Tick());
        for (size_t k = 0; k < c.images.size(); ++k) {
            const Rect& r = c.images[k];
            EXPECT_EQ(VramDiffers(r.x, r.y, r.w, r.h, Pattern(r.w, r.h, 30 + static_cast<u32>(k))), 0) << c.file;
        }
        EXPECT_EQ(VramDiffers(c.clut.x, c.clut.y, c.clut.w, c.clut.h, Pattern(c.clut.w, c.clut.h, 39)), 0) << c.file;
    }
}

// ---- Other chunk kinds ----

TEST_F(LoaderTest, UnpackChunkDecodesToItsDestination) {
    std::string data;
    for (int i = 0; i < 500; ++i) data += "room " + std::to_string(i % 37) + "; ";
    // The fill runs 4 bytes past the text, so a decoder that writes beyond the end of its output
    // is caught.
    g_fill(0x640000, 0xAB, static_cast<u32>(data.size()) + 4);
    ExpectDone(Load({UnpackChunk(0x640000, LzssEncode(data))}));
    EXPECT_EQ(Read(0x640000, static_cast<u32>(data.size())), data);
    EXPECT_EQ(g_u8(0x640000 + static_cast<u32>(data.size())), 0xAB);
}

// Voice slots 1..1023 that hold a sound.
int VoicesHeld() {
    int n = 0;
    // The count starts at 1 because a wave record uses voice 0 to say that it has no sound.
    for (u32 k = 1; k < kMixVoices; ++k) n += Mix_VoiceSlot(k)->allocated;
    return n;
}

TEST_F(LoaderTest, SoundBankGoesToItsSlotAndItsWavesToTheMixer) {
    // The last wave claims 20000 bytes of samples; only its 3 samples are in the bank.
    std::string cut = WavImage(11025, {1, 2, 3});
    // The length of the samples is at byte 40 of this WAV header, low byte first: 0x4E20 is 20000.
    // The mixer must get 3 frames, as many as the bank really holds.
    cut.replace(40, 4, std::string("\x20\x4E\x00\x00", 4));
    const std::string bank = BankData({WavImage(22050, std::vector<i16>(100, 1000)), cut});
    ExpectDone(Load({BankChunk(2, bank)}));
    const SoundBankSlot& slot = g_ref<SoundBankSlot>(SoundBankAddr(2));
    ASSERT_NE(slot.data, 0u);
    EXPECT_EQ(slot.waves, slot.data + 256);
    EXPECT_EQ(Read(slot.data, 256), bank.substr(0, 256));
    // The wave table between bytes 256 and 511 is not compared with the file, since loading puts
    // the mixer's voice numbers into it.
    EXPECT_EQ(Read(slot.data + 512, static_cast<u32>(bank.size()) - 512), bank.substr(512));
    const u32 frames[] = {100, 3}, rates[] = {22050, 11025};
    for (u32 i = 0; i < 32; ++i) {
        const WaveRecord& w = g_ref<WaveRecord>(slot.waves + 8 * i);
        EXPECT_EQ(w.offset != 0, i < 2) << i;
        if (i >= 2) {
            EXPECT_EQ(w.voice, 0) << i;
            continue;
        }
        const SoundSlot* v = Mix_VoiceSlot(static_cast<u32>(w.voice));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_GE(w.voice, 1) << i;
        EXPECT_TRUE(v->allocated) << i;
        EXPECT_EQ(v->frames, frames[i]) << i;
        EXPECT_EQ(v->rate, rates[i]) << i;
    }
    // Loading bank 2 again frees the first copy and its voices first.
    const GuestAddr first = slot.data;
    ExpectDone(Load({BankChunk(2, bank)}));
    EXPECT_EQ(g_ref<SoundBankSlot>(SoundBankAddr(2)).data, first);
    EXPECT_EQ(VoicesHeld(), 2);
    EXPECT_EQ(g_ref<SoundBankSlot>(SoundBankAddr(1)).data, 0u);
    Snd_FreeBank(2);
    EXPECT_EQ(VoicesHeld(), 0);
    EXPECT_EQ(g_ref<SoundBankSlot>(SoundBankAddr(2)).data, 0u);
}

TEST_F(LoaderTest, StreamChunkGoesToItsChannel) {
    const std::vector<u8> image = audio_makers::Layer1Image(40, 7);
    const std::string mp3(image.begin(), image.end());
    ExpectDone(Load({StreamChunk(3, mp3, 1)}));
    const StreamChannel& c = g_ref<StreamChannel>(StreamChannelAddr(3));
    ASSERT_NE(c.source, 0u);
    EXPECT_EQ(Read(c.source, static_cast<u32>(mp3.size())), mp3);
    const SoundSlot* s = Mix_StreamSlot(static_cast<u32>(c.slot));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->allocated);
    EXPECT_GT(s->frames, 0u);
    EXPECT_EQ(s->loop, 1);
    EXPECT_EQ(c.active, 0) << "the channel stays inactive until started";
    // Loading channel 3 again frees its source and its mixer stream first.
    const GuestAddr first = c.source;
    ExpectDone(Load({StreamChunk(3, mp3, 0)}));
    EXPECT_EQ(g_ref<StreamChannel>(StreamChannelAddr(3)).source, first);
    int held = 0;
    for (u32 k = 0; k < kMixStreams; ++k) held += Mix_StreamSlot(k)->allocated;
    EXPECT_EQ(held, 1);
    Snd_FreeStream(3);
    // Freeing clears all 20 bytes of the channel, its source address and slot number included.
    EXPECT_EQ(Read(StreamChannelAddr(3), 20), std::string(20, '\0'));
    EXPECT_FALSE(Mix_StreamSlot(static_cast<u32>(c.slot))->allocated);
}

TEST_F(LoaderTest, OnlyTheFirstPcBufferIsKept) {
    ExpectDone(Load({PcBufferChunk(std::string(392 * 3, 'g'))}));
    const GuestAddr block = g_u32(kPcBufferWord);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Read(block, 392 * 3), std::string(392 * 3, 'g'));
    ExpectDone(Load({PcBufferChunk(std::string(392, 'h'))}));
    // A second buffer chunk is no error, but it must change neither the address nor the bytes of
    // the first. Code that holds the address from the first load can go on using it.
    EXPECT_EQ(g_u32(kPcBufferWord), block);
    EXPECT_EQ(Read(block, 392 * 3), std::string(392 * 3, 'g'));
}

// ---- FixesOn ----

TEST_F(LoaderTest, ExtraModesMenuClearsTheFightersStateWordsWithTheFixesOn) {
    for (int fixes : {1, 0}) {
        File_Reset();
        g_fixes_on = fixes;
        g_set_u32(0x746CE6, 0xFFFFFFFF);
        g_set_u32(0x74B52E, 0xFFFFFFFF);
        // The file is loaded once with the fixes on and once with them off. The chunk itself goes
        // to 0x600000, far from both words, so a cleared word can only come from the adjustment.
        ExpectDone(LoadFile(kFileExtraMenu, ChunkFile({CopyChunk(0x600000, "m")})));
        const u32 want = fixes ? 0 : 0xFFFFFFFF;
        EXPECT_EQ(g_u32(0x746CE6), want) << fixes;
        EXPECT_EQ(g_u32(0x74B52E), want) << fixes;
    }
}

TEST_F(LoaderTest, GameOverFileSwitchesFogAndFarColourOffWithTheFixesOn) {
    // The far colour's routine is not written yet: its call is reported once by its id.
    char far[64];
    std::snprintf(far, sizeof far, "handler 0x%06X", rid::Light_SetFar);
    const struct {
        u32 file;
        int fixes;
        // Two cases hold back one condition each: the right file with the fixes off, then another
        // file with them on. Only the last meets both and may switch the fog off.
        bool adjusted;
    } cases[] = {{kFileGameOver, 0, false}, {376, 1, false}, {kFileGameOver, 1, true}};
    for (const auto& c : cases) {
        File_Reset();
        g_fixes_on = c.fixes;
        g_set_u32(kFogOnWord, 1);
        const std::string err = LoadFile(c.file, ChunkFile({CopyChunk(0x600000, "g")}));
        ExpectDone(err);
        EXPECT_EQ(g_u32(kFogOnWord), c.adjusted ? 0u : 1u) << c.file << " fixes " << c.fixes;
        if (!c.adjusted) {
            EXPECT_EQ(err.find(far), std::string::npos) << c.file;
        } else if (!Routine_Find(rid::Light_SetFar)) {
            EXPECT_NE(err.find(far), std::string::npos) << err;
        }
    }
}

// ---- Files that cannot be read ----

TEST_F(LoaderTest, AFileThatCannotBeHadIsReportedOnceAndKeepsTheRequest) {
    const struct {
        u32 file;
        bool write;
        const char* name;
    } cases[] = {
        {39, false, "?"},                // no FileTable name
        {600, false, "?"},               // above 564
        {kFileCore, false, "CORE.DAT"},  // no such file
    };
    for (const auto& c : cases) {
        FreshGuest();
        File_Reset();
        Quit_Reset();
        ASSERT_EQ(File_RequestLoad(c.file), 1u);
        const std::string err = Tick();
        EXPECT_EQ(err, Message(c.file, c.name));
        ExpectReported(err, c.file, c.name);
        // The request is still busy, so the second tick meets the same file again. It must stay
        // quiet, or the message would come back with every tick.
        EXPECT_EQ(Tick(), "") << "reported once";
        EXPECT_EQ(File_RequestLoad(15), 0u) << "the request stays busy";
    }
}

TEST_F(LoaderTest, TheReportGoesToTheMessageBox) {
    static std::string title, text;
    // The callback is a plain function pointer and its lambda can capture nothing, so the two
    // strings are static. The text it gets has no newline at the end, unlike the line on stderr.
    Quit_SetMessageBox([](const char* t, const char* s) noexcept {
        title = t;
        text = s;
        return false;
    });
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    Tick();
    EXPECT_EQ(title, "Vessane");
    EXPECT_EQ(text, "Vessane: data file 21 (CORE.DAT) could not be read.");
}

TEST_F(LoaderTest, AHeapThatCannotHoldTheFileIsReported) {
    // Everything but 3000 bytes of the heap is taken.
    ASSERT_NE(Crt_malloc(kHeapFirstHeader - 4 - 3000), 0u);
    folder_.Add(kFileCore, ChunkFile({CopyChunk(0x600000, std::string(5000, 'x'))}));
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    const std::string err = Tick();
    EXPECT_NE(err.find("Crt_malloc: out of heap"), std::string::npos) << err;
    ExpectReported(err, kFileCore, "CORE.DAT");
    EXPECT_EQ(g_u8(0x600000), 0);
}

TEST_F(LoaderTest, AHeapThatCannotHoldAChunksCopyIsReported) {
    const std::vector<DataChunk> cases[] = {
        {BankChunk(0, BankData({std::string(500, 'w')}))},
        {StreamChunk(0, std::string(1500, 's'), 0)},
        {PcBufferChunk(std::string(1500, 'p'))},
        {TilesChunk(832, 640, 64, 32, std::string(2048, 'i'))},  // the kept rectangle's block
    };
    for (const auto& chunks : cases) {
        FreshGuest();
        File_Reset();
        Quit_Reset();
        // The file's 2048-byte block fits in the 3000 free bytes; nothing more does.
        ASSERT_NE(Crt_malloc(kHeapFirstHeader - 4 - 3000), 0u);
        const std::string err = Load(chunks);
        ExpectReported(err, kFileCore, "CORE.DAT");
        // A chunk that gets no memory must leave its words at 0. An address stored before the
        // allocation was checked would be taken for loaded data later.
        EXPECT_EQ(g_u32(kPcBufferWord), 0u);
        EXPECT_EQ(g_u32(kRelocBlockWord), 0u);
        EXPECT_EQ(g_ref<SoundBankSlot>(SoundBankAddr(0)).data, 0u);
        EXPECT_EQ(g_ref<StreamChannel>(StreamChannelAddr(0)).source, 0u);
    }
}

TEST_F(LoaderTest, AFileBreakingARuleIsReportedAndWritesNothingOutsideItsRegion) {
    const std::string small(64, 'q');
    const std::string big_packed = LzssEncode(std::string(300000, 'z'));
    // The entry claims 5000 bytes, but only one unit of 2048 follows the directory.
    std::string dir_only = ChunkEntryBytes(kChunkCopy, 5000, 0x600000, 0);
    dir_only.resize(2048, '\0');
    dir_only += std::string(2048, 'o');
    std::string offset_out = BankData({std::string(100, 'w')});
    // Byte 256 is where the wave table starts, so this replaces the offset of the first wave. The
    // bank is 256 + 256 + 100 = 612 bytes long.
    offset_out.replace(256, 4, std::string("\x00\x10\x00\x00", 4));  // wave at 4096 in a 612-byte bank
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"a directory file under 2048 bytes", std::string(100, 'd')},
        {"a chunk larger than the bytes left", dir_only},
        {"a copy below guest memory", ChunkFile({CopyChunk(0x3FF000, small)})},
        {"a copy past the end of guest memory", ChunkFile({CopyChunk(kGuestEnd - 32, small)})},
        {"an unpack running past the end of guest memory", ChunkFile({UnpackChunk(kGuestEnd - 16, LzssEncode(small))})},
        {"an unpack reaching back before guest memory",
         ChunkFile({UnpackChunk(kGuestLow, std::string("\x00\x05\x10", 3))})},
        {"a texture unpacking past its work area", ChunkFile({TextureChunk(0, 0, 32, 32, big_packed)})},
        {"an image right of video memory", ChunkFile({TilesChunk(1000, 0, 64, 32, std::string(4096, 'i'))})},
        {"an image below video memory", ChunkFile({TilesChunk(0, 500, 32, 32, std::string(2048, 'i'))})},
        {"an image passing the right edge by less than a tile",
         ChunkFile({TilesChunk(1020, 0, 16, 32, std::string(2048, 'i'))})},
        {"a palette outside video memory", ChunkFile({ClutChunk(900, 511, 256, 1, std::string(512, 'c'))})},
        {"a palette larger than its data", ChunkFile({ClutChunk(0, 500, 256, 2, std::string(512, 'c'))})},
        {"a texture outside video memory", ChunkFile({TextureChunk(0, 496, 32, 32, LzssEncode(small))})},
        {"bank 8", ChunkFile({BankChunk(8, BankData({}))})},
        {"a bank without room for its wave table", ChunkFile({BankChunk(0, std::string(300, 'b'))})},
        {"a wave outside its bank", ChunkFile({BankChunk(0, offset_out)})},
        {"stream 4", ChunkFile({StreamChunk(4, small, 0)})},
    };
    for (const auto& c : cases) {
        FreshGuest();
        File_Reset();
        Quit_Reset();
        FillVram(0x7777);
        // The marked places are the first bytes after the texture work area, the end of guest
        // memory and the destination of the chunk with too little data. A check made too late
        // would overwrite one of them.
        g_fill(kTextureWorkEnd, 0xCD, 64);
        g_fill(kGuestEnd - 64, 0xCD, 64);
        g_fill(0x600000, 0xCD, 64);
        const std::string err = LoadFile(kFileCore, c.file);
        SCOPED_TRACE(c.what);
        ExpectReported(err, kFileCore, "CORE.DAT");
        EXPECT_EQ(g_u8(kTextureWorkEnd), 0xCD);
        EXPECT_EQ(g_u8(0x600000), 0xCD);
        // This is the first byte the copy to kGuestEnd - 32 would write, so that copy must be
        // refused whole. The unpack starts 16 bytes higher, since its length is not known until it
        // has run.
        EXPECT_EQ(g_u8(kGuestEnd - 32), 0xCD);
        EXPECT_EQ(VramNot(0, 0, 1024, 512, 0x7777), 0);
        EXPECT_EQ(g_ref<SoundBankSlot>(SoundBankAddr(0)).data, 0u);
    }
}

TEST_F(LoaderTest, APageBeyondTheFileIsReported) {
    folder_.Add(121, std::string(0x2800 * 2, 'i'));
    // The file has pages 0 and 1 only, and page 5 would start at 5 * 0x2800. The request is still
    // accepted, because the file is not looked at until the tick.
    ASSERT_EQ(Item_LoadIcon(5), 1u);
    ExpectReported(Tick(), 121, "ITEM.DAT");
}

// ---- The end of the run ----

constexpr u32 kQuitProbe = 0x4DD680;  // a test task, away from the other tests' ids
int g_probe_runs = 0;
u32 Test_QuitProbe(u32) {
    ++g_probe_runs;
    return 0;
}
// Puts the probe in the routine table under its id, which is how Task_Start names the routine to
// run.
VSN_ROUTINE_TABLE(zz_test_loader, RoutineEntry{kQuitProbe, Test_QuitProbe, "Test_QuitProbe"});

TEST_F(LoaderTest, AfterTheReportNoTaskRunsAndAMainFiberSleepStops) {
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    Tick();
    ASSERT_TRUE(Quit_Requested());
    Task_Start(1, kQuitProbe);
    g_probe_runs = 0;
    Task_Schedule();
    // The task was started after the report and must wait while the quit is pending. It is not
    // dropped: once the quit state is reset, the next schedule runs it.
    EXPECT_EQ(g_probe_runs, 0);
    // With nothing busy a sleep on the main fiber would step Rand8 once a tick.
    File_Request().busy = 0;
    g_set_u16(kRand8State, 0x1234);
    Task_Sleep(5);
    // An unchanged state shows that the sleep ran no file ticks at all, as each idle tick would
    // have stepped it.
    EXPECT_EQ(g_u16(kRand8State), 0x1234);
    Quit_Reset();
    Task_Schedule();
    EXPECT_EQ(g_probe_runs, 1);
    Task_EndAll();
}

// ---- The load-file trace ----

TEST_F(LoaderTest, LoadTracePrintsEachNewFileWhileBusy) {
    folder_.Add(kFileCore, ChunkFile({CopyChunk(0x600000, "t")}));
    testing::internal::CaptureStdout();
    // Nothing is busy yet, so this prints nothing, and neither does frame 7 after the tick. Frame
    // 6 is silent because file 21 was printed for frame 5.
    File_TraceLoad(0);
    File_RequestLoad(kFileCore);
    File_TraceLoad(5);
    File_TraceLoad(6);
    File_Tick();
    File_TraceLoad(7);
    File_RequestLoad(kFileCore);
    File_TraceLoad(8);  // the same file as last printed
    File_Tick();
    // A number without a name is still traced, with a question mark for the name. No tick follows,
    // so the file is not reported as unreadable here.
    File_RequestLoad(39);
    File_TraceLoad(1234);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "frame    5: load file 21 CORE.DAT\n"
              "frame 1234: load file 39 ?\n");
}

}  // namespace
