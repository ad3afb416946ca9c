// The host file API: guest names to host paths, the 16 slots, reads with
// retries, and guest ranges kept inside guest memory.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "guest/file_api.h"
#include "guest/memory.h"
#include "platform/folders.h"
#include "support/guest_machine.h"
#include "support/temp_folder.h"

namespace {
// Drives the file API as guest code would: a name is written to guest memory, opened or created
// into a numbered slot, and data then moves between that slot and a guest buffer. Results are
// checked from both sides, through guest memory and through the real files in two temporary
// folders. Slots and folder settings are shared by the whole process, so the fixture sets the
// folders before each test and closes the slots after it. The retry tests bypass slots and feed
// DiscRead a stream that fails on demand.
constexpr GuestAddr kName = 0x2000000;  // a guest file name
constexpr GuestAddr kBuf = 0x2100000;   // a guest buffer

// The base and save folders are separate temporaries, so a mapped path shows by itself which of
// the two was chosen.
class FileApi : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        ASSERT_FALSE(base_.path().empty());
        FileApi_SetBaseFolder(base_.path());
        FileApi_SetSaveFolder(save_.path());
    }
    void TearDown() override {
        // A slot left open would outlive its test and shift the numbers later ones expect, such as
        // slot 0 for a first open.
        Disc_CloseAll();
        FileApi_SetSaveFolder("");
        FileApi_SetBaseFolder(".");
    }
    // Puts a name in guest memory and returns its address.
    GuestAddr Name(const std::string& s, GuestAddr at = kName) {
        // The extra byte copies the terminator, which marks the end of the name in guest memory. A
        // second name at the same address replaces the first.
        g_write(at, s.c_str(), static_cast<u32>(s.size() + 1));
        return at;
    }
    // Calls the mapping directly on a host string, without guest memory or slots. `size` is the
    // room the mapping is told it has, terminator included, so a test can make it too small on
    // purpose.
    std::string Map(const std::string& name, size_t size = kDiscPathMax) {
        std::string out(size, '\0');
        if (!MapGuestPath(name.c_str(), out.data(), size)) return "(refused)";
        return out.c_str();
    }
    TempFolder base_;
    TempFolder save_;
};

TEST_F(FileApi, MapsNamesUnderTheBaseOrSaveFolder) {
    const std::string b = base_.path(), s = save_.path();
    // Longer than the 255 characters one path part may hold: the mapping splits it into parts of
    // 255 and 45. The split also matters for refusal: 255 letters followed by ".." leave ".." as a
    // part of its own, so that name is refused.
    const std::string long_part = std::string(300, 'L');
    // The save folder is chosen when the name itself begins with "save" in any case.
    // "data\SAVE01.DAT" and "\SAVE01.DAT" therefore stay under the base, as does "sav.dat", which
    // is a letter short. Runs of either slash count as one, and those at the ends are dropped. A
    // part that is exactly ".." or holds a colon refuses the whole name, while "..." and "a..b"
    // are ordinary names.
    struct Case {
        std::string name, path;
    } cases[] = {
        {"data\\CORE.DAT", b + "/data/CORE.DAT"},
        {"SAVE03.DAT", s + "/SAVE03.DAT"},
        {"Save01.dat", s + "/Save01.dat"},
        {"sAvE", s + "/sAvE"},
        {"data\\SAVE01.DAT", b + "/data/SAVE01.DAT"},
        {"\\SAVE01.DAT", b + "/SAVE01.DAT"},
        {"sav.dat", b + "/sav.dat"},
        {"\\data\\\\CORE.DAT\\", b + "/data/CORE.DAT"},
        {"data\\\\\\CORE.DAT", b + "/data/CORE.DAT"},
        {"//\\data/x", b + "/data/x"},
        {"data/sub\\x.bin", b + "/data/sub/x.bin"},
        {"", b},
        {"...", b + "/..."},
        {"a..b\\.", b + "/a..b/."},
        {long_part, b + "/" + std::string(255, 'L') + "/" + std::string(45, 'L')},
        {"..", "(refused)"},
        {"data\\..\\..\\x", "(refused)"},
        {"..\\SAVE01.DAT", "(refused)"},
        {"C:\\x", "(refused)"},
        {"data\\d:x", "(refused)"},
        {std::string(255, 'L') + "..", "(refused)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Map(c.name), c.path) << c.name;
}

TEST_F(FileApi, SaveNamesGoUnderTheBaseWhenNoSaveFolderIsSet) {
    FileApi_SetSaveFolder("");
    EXPECT_EQ(Map("SAVE03.DAT"), base_ / "SAVE03.DAT");
}

TEST_F(FileApi, APathThatDoesNotFitIsRefused) {
    const std::string full = base_ / "data/CORE.DAT";
    // The exact fit: the path's characters plus one byte for the terminator. One byte less must
    // refuse rather than cut the path short.
    EXPECT_EQ(Map("data\\CORE.DAT", full.size() + 1), full);
    EXPECT_EQ(Map("data\\CORE.DAT", full.size()), "(refused)");
    EXPECT_EQ(Map("data\\CORE.DAT", 4), "(refused)");
    char out[8];
    EXPECT_FALSE(MapGuestPath("x", out, 0));
}

TEST_F(FileApi, LooksEachPartUpWithoutRegardToCase) {
    ASSERT_TRUE(WriteFile(base_ / "DATA/core.dat", "lower"));
    ASSERT_TRUE(WriteFile(save_ / "save02.dat", "s2"));
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(Map("data\\CORE.DAT"), base_ / "DATA/core.dat");
    EXPECT_EQ(Map("SAVE02.DAT"), save_ / "save02.dat");
    // The folder is found as DATA, but the missing file keeps the asked spelling, so a create can
    // use the path.
    EXPECT_EQ(Map("data\\MISSING.DAT"), base_ / "DATA/MISSING.DAT");
#ifndef _WIN32
    // The exact spelling wins over a case-blind match (a case-blind file
    // system, as Windows has, holds only one of the two).
    ASSERT_TRUE(WriteFile(base_ / "data/CORE.DAT", "exact"));
    EXPECT_EQ(Map("data\\CORE.DAT"), base_ / "data/CORE.DAT");
#endif

    const i32 slot = Disc_Open(Name("Data\\Core.Dat"));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 5), 5u);
    EXPECT_EQ(std::memcmp(g_ptr(kBuf), "lower", 5), 0) << "Data and Core.Dat match DATA and core.dat only";
}

TEST_F(FileApi, ParentPartsOpenNothing) {
    ASSERT_TRUE(WriteFile(base_ / "inside.dat", "x"));
    ASSERT_TRUE(FileExists(base_ / "inside.dat"));
    // With the base moved down to "sub", "..\inside.dat" names a file that does exist. The open
    // below therefore fails because of the parent part and not for want of a file.
    FileApi_SetBaseFolder(base_ / "sub");
    ASSERT_TRUE(WriteFile(base_ / "sub/x", ""));
    EXPECT_EQ(Disc_Open(Name("..\\inside.dat")), -1);
    EXPECT_EQ(Disc_Create(Name("..\\made.dat")), -1);
    EXPECT_FALSE(FileExists(base_ / "made.dat"));
}

TEST_F(FileApi, ReadsSizesAndSeeks) {
    std::string bytes(1000, '\0');
    // The step of 13 is odd, so a value comes back only after 256 bytes. A read from a slightly
    // wrong position cannot match by luck.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    ASSERT_TRUE(WriteFile(base_ / "data/FILE.BIN", bytes));
    const i32 slot = Disc_Open(Name("data\\FILE.BIN"));
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 100), 100u);
    EXPECT_EQ(std::memcmp(g_ptr(kBuf), bytes.data(), 100), 0);
    EXPECT_EQ(Disc_Size(slot), 1000u);
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 100), 100u) << "Disc_Size does not move the position";
    EXPECT_EQ(std::memcmp(g_ptr(kBuf), bytes.data() + 100, 100), 0);

    const u32 retries = Disc_RetryCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Disc_SeekStart(slot, 960), 0);
    // From 960 only 40 of the 1000 bytes are left. The end of the file must not be taken for a
    // failed read, so neither a message nor a retry may appear.
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 100), 40u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a short read at the end is no error";
    EXPECT_EQ(Disc_RetryCount(), retries);
    EXPECT_EQ(std::memcmp(g_ptr(kBuf), bytes.data() + 960, 40), 0);

    // The last argument picks the origin: 0 is the start, 1 the current position and 2 the end.
    // Ten back from the end of 1000 bytes is 990.
    EXPECT_EQ(Disc_Seek(slot, -10, 2), 0);
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 10), 10u);
    EXPECT_EQ(std::memcmp(g_ptr(kBuf), bytes.data() + 990, 10), 0);
    EXPECT_EQ(Disc_Seek(slot, 0, 0), 0);
    EXPECT_EQ(Disc_Seek(slot, 5, 1), 0);
    EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 1), 1u);
    EXPECT_EQ(g_u8(kBuf), static_cast<u8>(bytes[5]));
    // An unknown origin and a target before the start of the file both report failure.
    EXPECT_NE(Disc_Seek(slot, 0, 3), 0);
    EXPECT_NE(Disc_Seek(slot, -5, 0), 0);
}

// Sizes keep all their bits: a file of 4 GiB and more is not read as its size
// modulo 4 GiB (sparse files, so nothing big is written).
TEST_F(FileApi, SizesOf4GiBAndMoreAreWhole) {
    const std::string path = base_ / "BIG.BIN";
    ASSERT_TRUE(WriteFile(path, "start"));
    // The first size is the largest that fits 32 bits. Cut to 32 bits, the others would read as 0,
    // 1524 and 5.
    for (const u64 size : {u64{0xFFFFFFFF}, u64{0x100000000}, u64{0x100000000} + 1524, u64{0x2300000005}}) {
        SCOPED_TRACE(size);
        std::error_code ec;
        std::filesystem::resize_file(path, size, ec);
        if (ec) GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
        const i32 slot = Disc_Open(Name("BIG.BIN"));
        ASSERT_GE(slot, 0);
        // Takes "st" from "start", so the later read returns "art" only if Disc_Size put the
        // position back.
        EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 2), 2u);
        EXPECT_EQ(Disc_Size(slot), size);
        EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 3), 3u) << "the position stays";
        EXPECT_EQ(std::memcmp(g_ptr(kBuf), "art", 3), 0);
        Disc_Close(slot);
    }
}

// Seeks from the end of files of 2 GiB and more land where they should: the
// last bytes read back (sparse files, the tail written through a 64-bit seek).
TEST_F(FileApi, SeeksFromTheEndOfFilesOf2GiBAndMore) {
    const std::string path = base_ / "BIG.BIN";
    // 0x80000008 is negative as a signed 32-bit number, and the two larger sizes would shrink to 8
    // and 5 if their upper bits were lost.
    for (const u64 size : {u64{0x80000000} + 8, u64{0x100000000} + 8, u64{0x2300000005}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteFile(path, "start"));
        std::error_code ec;
        std::filesystem::resize_file(path, size, ec);
        if (ec) GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
        std::FILE* f = Folders_Open(path, "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(Folders_Seek(f, -4, SEEK_END));
        EXPECT_EQ(Folders_Tell(f), static_cast<i64>(size - 4));
        ASSERT_EQ(std::fwrite("tail", 1, 4, f), 4u);
        std::fclose(f);
        const i32 slot = Disc_Open(Name("BIG.BIN"));
        ASSERT_GE(slot, 0);
        ASSERT_EQ(Disc_Seek(slot, -4, 2), 0);
        // Asking for 8 bytes and getting 4 shows that the seek landed exactly four bytes before
        // the end.
        EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 8), 4u);
        EXPECT_EQ(std::memcmp(g_ptr(kBuf), "tail", 4), 0);
        Disc_Close(slot);
    }
}

TEST_F(FileApi, SixteenSlotsAndNoMore) {
    ASSERT_TRUE(WriteFile(base_ / "A.DAT", "a"));
    // The same file may be open many times at once, and each open takes the lowest free slot.
    for (i32 i = 0; i < kDiscSlots; ++i) ASSERT_EQ(Disc_Open(Name("A.DAT")), i);
    EXPECT_EQ(Disc_Open(Name("A.DAT")), -1) << "the seventeenth open";
    // Creating draws on the same 16 slots as opening, so it fails too.
    EXPECT_EQ(Disc_Create(Name("B.DAT")), -1);
    Disc_Close(5);
    EXPECT_EQ(Disc_Open(Name("A.DAT")), 5);
    Disc_CloseAll();
    // All slots are free again here, so this -1 comes from the missing file and not from a full
    // table.
    EXPECT_EQ(Disc_Open(Name("MISSING.DAT")), -1);
}

TEST_F(FileApi, ClosedAndInvalidSlotsDoNothing) {
    // Slots 0 and 15 are valid numbers with nothing open; the others lie outside the table. Both
    // kinds must give the same harmless answers.
    for (i32 slot : {-1, 0, 15, 16, 1000}) {
        EXPECT_EQ(Disc_ReadGuest(slot, kBuf, 4), 0u);
        EXPECT_EQ(Disc_Write(slot, kBuf, 4), 0u);
        EXPECT_EQ(Disc_Size(slot), 0u);
        EXPECT_NE(Disc_Seek(slot, 0, 0), 0);
        Disc_Close(slot);
        // The name of an unused slot is an empty string rather than null, so it can be printed or
        // compared without a check.
        EXPECT_STREQ(Disc_SlotName(slot), "");
    }
}

TEST_F(FileApi, CreateWritesAndKeepsTheName) {
    const i32 slot = Disc_Create(Name("SAVE04.DAT"));
    ASSERT_EQ(slot, 0);
    EXPECT_STREQ(Disc_SlotName(slot), "SAVE04.DAT");
    // The values 0 to 63 include zero and the line-end codes, so a write that stopped at a zero or
    // translated line ends would change the file.
    for (u32 i = 0; i < 64; ++i) g_set_u8(kBuf + i, static_cast<u8>(i));
    EXPECT_EQ(Disc_Write(slot, kBuf, 64), 64u);
    Disc_Close(slot);
    EXPECT_STREQ(Disc_SlotName(slot), "");
    const std::string file = ReadFile(save_ / "SAVE04.DAT");
    ASSERT_EQ(file.size(), 64u);
    EXPECT_EQ(std::memcmp(file.data(), g_ptr(kBuf), 64), 0);

    // An existing file of another case is the one written (and truncated).
    ASSERT_TRUE(WriteFile(save_ / "save05.dat", "an older and longer save"));
    const i32 again = Disc_Create(Name("SAVE05.DAT"));
    ASSERT_GE(again, 0);
    EXPECT_EQ(Disc_Write(again, kBuf, 3), 3u);
    Disc_Close(again);
    EXPECT_EQ(ReadFile(save_ / "save05.dat").size(), 3u);
    EXPECT_FALSE(HasEntry(save_.path(), "SAVE05.DAT"));

    const std::string long_name = std::string(100, 'n');
    const i32 named = Disc_Create(Name(long_name));
    ASSERT_GE(named, 0);
    // The slot keeps just the first 63 characters for display. The file itself is created under
    // all 100, as the last check shows.
    EXPECT_EQ(std::string(Disc_SlotName(named)), std::string(63, 'n'));
    EXPECT_TRUE(Disc_Close(named));
    EXPECT_TRUE(FileExists(base_ / long_name));
}

TEST_F(FileApi, GuestRangesStopAtTheEndOfGuestMemory) {
    std::string bytes(200, 'r');
    ASSERT_TRUE(WriteFile(base_ / "R.DAT", bytes));
    const i32 slot = Disc_Open(Name("R.DAT"));
    ASSERT_GE(slot, 0);
    testing::internal::CaptureStderr();
    // The range starts 10 bytes before the end of guest memory, so 10 of the 100 bytes are read
    // and the cut is reported. The read still counts as a success for those 10.
    EXPECT_EQ(Disc_ReadGuest(slot, kGuestEnd - 10, 100), 10u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: a read of 100 bytes at guest 02886FF6 cut to 10 bytes (end of guest memory)\n");
    EXPECT_EQ(g_u8(kGuestEnd - 1), 'r');

    testing::internal::CaptureStderr();
    // This range starts below guest memory, so nothing can be kept, and the message gives a
    // different reason from a range that runs over the end.
    EXPECT_EQ(Disc_ReadGuest(slot, 0x100, 4), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: a read of 4 bytes at guest 00000100 cut to 0 bytes (outside guest memory)\n");

    const i32 out = Disc_Create(Name("W.DAT"));
    ASSERT_GE(out, 0);
    testing::internal::CaptureStderr();
    // Start plus length would wrap in 32 bits: 0x02886FFC + 0xFFFFFFFF gives 0x02886FFB, which
    // looks like an end inside guest memory. The length has to be limited by the room left, here 4
    // bytes.
    EXPECT_EQ(Disc_Write(out, kGuestEnd - 4, 0xFFFFFFFF), 4u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: a write of 4294967295 bytes at guest 02886FFC cut to 4 bytes (end of guest memory)\n");
    // A write cut short is not a whole file: the close refuses to put it in place.
    EXPECT_FALSE(Disc_Close(out));
    EXPECT_FALSE(FileExists(base_ / "W.DAT"));
    EXPECT_FALSE(FileExists(base_ / "W.DAT.tmp"));
}

TEST_F(FileApi, NamesMustEndInsideGuestMemory) {
    // The last three bytes of guest memory hold letters and no terminator, so the search for the
    // name's end reaches the limit.
    g_fill(kGuestEnd - 3, 'A', 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Disc_Open(kGuestEnd - 3), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: a file name at guest 02886FFD runs past the end of guest memory\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Disc_Open(0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "disc: a file name at guest 00000000 lies outside guest memory\n");
    // Exactly kGuestNameMax letters with the terminator right after them. The name is refused
    // because the terminator needs a place in the buffer as well.
    g_fill(kName, 'A', kGuestNameMax);
    g_set_u8(kName + kGuestNameMax, 0);
    EXPECT_EQ(Disc_Create(kName), -1) << "a name longer than its buffer";
}

#ifdef __GLIBC__
// A stream whose reads fail a given number of times before they succeed; its
// bytes are `data` from file position `start` on.
struct FlakySource {
    // Drops by one with each failing read; at zero the reads succeed.
    int failures_left;
    // When false, every seek fails, as on a pipe, and the stream has no position to return to.
    bool seekable;
    i64 start = 0;
    i64 pos = 0;
    std::string data;
};

// The read callback for fopencookie: -1 is an error, 0 the end of the data, anything else the
// number of bytes delivered. Because a failure moves the position by 3, a retry that does not seek
// back first ends at the wrong place, which the position check in the test below catches.
ssize_t FlakyRead(void* c, char* buf, size_t n) {
    auto* s = static_cast<FlakySource*>(c);
    if (s->failures_left > 0) {
        --s->failures_left;
        s->pos += 3;  // a failed read may still move the position
        return -1;
    }
    const i64 at = s->pos - s->start;
    // Nothing exists before `start`. A retry from 5 GiB + 3 that lost its upper bits would go to 1
    // GiB + 3 and fail here.
    if (at < 0) return -1;
    const size_t left = at < static_cast<i64>(s->data.size()) ? s->data.size() - static_cast<size_t>(at) : 0;
    const size_t k = n < left ? n : left;
    std::memcpy(buf, s->data.data() + at, k);
    s->pos += static_cast<i64>(k);
    return static_cast<ssize_t>(k);
}

// The seek callback for fopencookie. `off` comes in as an offset from the origin `whence` and must
// go out as the new absolute position, which the C library relies on for telling as well as
// seeking.
int FlakySeek(void* c, off64_t* off, int whence) {
    auto* s = static_cast<FlakySource*>(c);
    if (!s->seekable) return -1;
    const i64 end = s->start + static_cast<i64>(s->data.size());
    const i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : end;
    s->pos = base + static_cast<i64>(*off);
    *off = s->pos;
    return 0;
}

std::FILE* OpenFlaky(FlakySource& src) {
    // There is no write or close callback, so closing the stream leaves `src` untouched. The
    // stream holds a pointer to it, and `src` must outlive the stream.
    cookie_io_functions_t io{FlakyRead, nullptr, FlakySeek, nullptr};
    std::FILE* f = fopencookie(&src, "rb", io);
    // Without a buffer the library does not read ahead, so the source's position and failure count
    // follow what DiscRead asks for.
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

struct RetryCase {
    int failures;
    bool seekable;
    i64 start;  // where the read begins: past 4 GiB the retry seeks back there whole
    size_t result;
    u32 retries;
    const char* message;
};

TEST(DiscRead, RetriesShortReadsFromTheSamePosition) {
    constexpr i64 k5GiB = i64{5} << 30;
    // A read is tried again at most four times. Four failures still end in 100 bytes on the fifth
    // attempt, while five use up the first attempt and all the retries, giving 0 bytes and the
    // message.
    const RetryCase cases[] = {
        {0, true, 0, 100, 0, ""},         {1, true, 0, 100, 1, ""},
        {4, true, 0, 100, 4, ""},         {5, true, 0, 0, 4, "disc: a read of 100 bytes failed\n"},
        {1, false, 0, 0, 1, ""},  // no position: the error is cleared once, no second read
        {1, true, k5GiB + 3, 100, 1, ""}, {4, true, k5GiB + 3, 100, 4, ""},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures from " << c.start);
        // The position begins at `start`, so the first read needs no seek. The 300 bytes are more
        // than the 100 asked for, which keeps the end of the data out of these cases.
        FlakySource src{c.failures, c.seekable, c.start, c.start, std::string(300, 'q')};
        std::FILE* f = OpenFlaky(src);
        ASSERT_NE(f, nullptr);
        char buf[100] = {};
        // The count runs on across tests, so only its growth during this read is compared.
        const u32 before = Disc_RetryCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(DiscRead(buf, sizeof buf, f), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(Disc_RetryCount() - before, c.retries);
        if (c.result == 100) {
            EXPECT_EQ(std::string(buf, 100), std::string(100, 'q'));
            EXPECT_EQ(Folders_Tell(f), c.start + 100) << "read again from where the first read began";
        }
        std::fclose(f);
    }
}
#endif
}  // namespace

namespace {
// A written file takes the final name only at its close: until then the old
// file stays and the bytes sit in the temporary beside it.
TEST_F(FileApi, AWrittenFileReplacesTheOldOneOnlyAtItsClose) {
    ASSERT_TRUE(WriteFile(save_ / "SAVE06.DAT", "old"));
    // Creating over an existing file must not empty it: the old contents are read back below,
    // after the new bytes have been written.
    const i32 slot = Disc_Create(Name("SAVE06.DAT"));
    ASSERT_GE(slot, 0);
    for (u32 i = 0; i < 8; ++i) g_set_u8(kBuf + i, static_cast<u8>('a' + i));
    EXPECT_EQ(Disc_Write(slot, kBuf, 8), 8u);
    EXPECT_EQ(ReadFile(save_ / "SAVE06.DAT"), "old");
    // The temporary is the final name with ".tmp" added, in the same folder.
    EXPECT_TRUE(FileExists(save_ / "SAVE06.DAT.tmp"));
    EXPECT_TRUE(Disc_Close(slot));
    EXPECT_EQ(ReadFile(save_ / "SAVE06.DAT"), "abcdefgh");
    EXPECT_FALSE(FileExists(save_ / "SAVE06.DAT.tmp"));
    // A read slot closes as true; a slot that is not open as false.
    const i32 r = Disc_Open(Name("SAVE06.DAT"));
    ASSERT_GE(r, 0);
    EXPECT_TRUE(Disc_Close(r));
    EXPECT_FALSE(Disc_Close(r));
}
}  // namespace
