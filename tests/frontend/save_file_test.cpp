// Save images: the builder against images laid out here byte by byte, the
// checks a read image must pass, the slot scan over a real saves folder and
// safe writes on real files, including a write the file system refuses.
#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef far
#undef near
#else
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/save_file.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "support/file_limit_child.h"
#include "support/guest_machine.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"

namespace {

// The image shares its start address with the save screen's work area. The slot and clock words of
// that area must lie beyond the image's 1524 bytes: a test below fills the image with 0xCC and
// still expects the slot number to survive.
constexpr GuestAddr kImage = kSaveScreenWork;
constexpr GuestAddr kPlayer = 0x800000;  // a player ObjectRecord for the tests
// 0x184 is 388, so the block begins right after the bytes that the header sum covers. It runs to
// 0x5E4, where the 16 option bytes follow and bring the image to 1524 bytes.
constexpr u32 kProg = 0x184;             // the ProgressBlock in the image

// Turns a UTF-8 literal of this file into the Shift JIS bytes that a save title holds. The buffers
// have room for 256 units, far more than the 58-byte titles used here.
std::string Sjis(const std::string& utf8) {
#ifdef _WIN32
    // Code page 932 is Windows' Shift JIS.
    std::wstring wide(256, L'\0');
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0, which the next check reports, instead
    // of slipping in replacement characters.
    const int nw = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                       wide.data(), static_cast<int>(wide.size()));
    EXPECT_GT(nw, 0);
    std::string out(256, '\0');
    const int n = WideCharToMultiByte(932, 0, wide.data(), nw, out.data(), static_cast<int>(out.size()), nullptr,
                                      nullptr);
    EXPECT_GT(n, 0);
    // A failed conversion returns 0; the result is then empty, so the comparison fails as well.
    out.resize(n > 0 ? n : 0);
    return out;
#else
    iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8, out(256, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    // iconv advances both pointers and counts both lengths down. Afterwards ol is the space still
    // free, so the converted length is the buffer size minus ol.
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
#endif
}

// A plain sum of unsigned bytes. Even 1524 bytes of 0xFF add up to 388620, so 32 bits cannot
// overflow for an image.
u32 Sum(const std::vector<u8>& v, size_t n) {
    u32 s = 0;
    for (size_t i = 0; i < n; ++i) s += v[i];
    return s;
}
// Low byte first, as the image stores its words. Bits above the lowest 16 are dropped.
void Put16(std::vector<u8>& v, size_t at, u32 x) {
    v[at] = static_cast<u8>(x);
    v[at + 1] = static_cast<u8>(x >> 8);
}
void Put32(std::vector<u8>& v, size_t at, u32 x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
}
// Returns a copy, so later writes to guest memory do not change a snapshot taken with it.
std::vector<u8> Guest(GuestAddr a, u32 n) { return std::vector<u8>(g_ptr(a), g_ptr(a) + n); }
std::string AsString(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

// Every test gets its own folder with a saves folder inside, a progress block that passes the
// range checks, a player record and slot 7 as the chosen slot. Build runs the real builder on that
// state. Expected lays the same image out by separate code, so the two agree only if the builder
// follows the layout.
class SaveTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Files and tasks left by an earlier test are ended before the folders change under them.
        Disc_CloseAll();
        Task_EndAll();
        saves_ = tmp_ / "saves";
        std::filesystem::create_directories(saves_);
        FileApi_SetBaseFolder(tmp_.path());
        FileApi_SetSaveFolder(saves_);
        // Icon sets of the test's own, so the chosen set shows.
        for (u32 i = 0; i < 3 * kSaveIconSetBytes; ++i) g_set_u8(kSaveIconSets + i, static_cast<u8>(i * 7 + 1));
        // A progress block whose every field is in range, bytes that show.
        ProgressBlock& p = Gs().progress;
        // The pattern goes in first and the named fields after it, because the pattern alone would
        // break the ranges: offset 0x28 would name weapon 40, where 19 is the last valid one. A
        // period of 251 also keeps bytes that lie 256 apart from being equal.
        for (u32 i = 0; i < kProgressBlockSize; ++i) g_set_u8(VSN_GS_ADDR(progress) + i, static_cast<u8>(i % 251));
        p.continue_count = 4;
        p.clear_count = 2;
        p.difficulty = 1;
        p.character = 1;
        p.room = 3;
        p.stage = 2;
        p.unlock_bits = 0xA55A;
        p.bonus_bits = 0x81;
        p.destination = 2;
        p.weapon_word = 0x0203;
        for (u16& w : p.stored_weapon_words) w = 0x0101;
        // The weapon slots are marked used and hold a valid item. The recovery slots are marked
        // free and hold item 200, beyond the limit of 79, so a check that ignored the mark would
        // reject an ordinary image.
        for (InventorySlot& s : p.weapons) s = InventorySlot{1, 5, 0, 0, 10, 20};
        for (InventorySlot& s : p.recovery) s = InventorySlot{0, 200, 0, 0, 0, 0};
        g_set_u8(VSN_GS_ADDR(progress) + 0x196, 11);
        // 60 ticks make a second: 216000 for one hour, 7200 for two minutes and 180 for three
        // seconds, so the title must read 01:02:03.
        p.play_clock = 223380;
        for (u32 i = 0; i < 16; ++i) Gs().options[i] = static_cast<u8>(0x30 + i);
        Gs().objects = kPlayer;
        // These values differ from each other and one is negative, so a mixed-up field or a lost
        // sign shows in the image.
        g_set_i16(kPlayer + 0x40, -1234);
        g_set_i16(kPlayer + 0x42, 55);
        g_set_i16(kPlayer + 0x44, 4321);
        g_set_i16(kPlayer + 0x4A, 0x0C00);
        g_set_i16(kPlayer + 0x108, 345);
        g_set_i16(kPlayer + 0x17E, 7);
        g_set_u32(kSaveScreenWork + kSaveWorkSlot, 7);
    }
    void TearDown() override {
        Disc_CloseAll();
        FileApi_SetSaveFolder("");
    }
    // The image Card_Build makes now, as bytes.
    std::vector<u8> Build() {
        Card_Build(kImage, kSaveScreenWork);
        return Guest(kImage, kSaveImageSize);
    }
    // The image laid out from the table: what the builder must make now.
    std::vector<u8> Expected(u32 slot) {
        // Bytes that nothing below sets stay zero, so the builder must clear the gaps too. The
        // slot must be under 100, since its two digits index the table of ten.
        std::vector<u8> v(kSaveImageSize, 0);
        const GameState& gs = Gs();
        v[0] = 'S';
        v[1] = 'C';
        v[2] = 0x11;
        v[3] = 0x01;
        const u32 f = gs.play_clock;
        char title[160];
        const char* d[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
        // The divisors are the ticks in ten hours, one hour, ten minutes, one minute, ten seconds
        // and one second. For 223380 they give 0, 1, 0, 2, 0 and 3. The clock must stay below 100
        // hours, or the first index would run past the digit table.
        std::snprintf(title, sizeof title, "ＶＥＳＳＡＮＥ　　　　　　ＮＯ．%s%s　［%s%s：%s%s：%s%s］", d[slot / 10],
                      d[slot % 10], d[f / 2160000], d[f / 216000 % 10], d[f % 216000 / 36000],
                      d[f % 216000 / 3600 % 10], d[f % 3600 / 600], d[f % 3600 / 60 % 10]);
        const std::string sj = Sjis(title);
        // 29 characters of two bytes each. The title starts at byte 4 and so ends at 0x3E, where a
        // zero byte follows.
        EXPECT_EQ(sj.size(), 58u);
        std::memcpy(&v[4], sj.data(), sj.size());
        const u32 c = gs.progress.character;
        // Characters 0 and 2 share the first icon set, 1 has the second, and other numbers take
        // the third.
        const u32 set = c == 0 || c == 2 ? 0 : c == 1 ? 1 : 2;
        for (u32 i = 0; i < 160; ++i) v[0x60 + i] = g_u8(kSaveIconSets + 160 * set + i);
        // The 16 bytes from 0x100 are the slot's summary: the first six progress bytes, the unlock
        // and bonus bits, and the clock at 0x10C. Card_WriteSlot is later expected to copy them to
        // save_summaries.
        for (u32 i = 0; i < 6; ++i) v[0x100 + i] = g_u8(VSN_GS_ADDR(progress) + i);
        Put16(v, 0x106, gs.progress.unlock_bits);
        v[0x108] = gs.progress.bonus_bits;
        Put32(v, 0x10C, f);
        Put32(v, 0x110, 0x20000710);
        // The whole block is copied before the fields below, which lie inside it and overwrite
        // parts of it. In the other order the copy would undo them.
        for (u32 i = 0; i < kProgressBlockSize; ++i) v[kProg + i] = g_u8(VSN_GS_ADDR(progress) + i);
        // In room 0x0101 the player record is left out: both health words are 1200, the word at
        // 0x2F8 is 0, and the position keeps what the progress block held.
        if (gs.room_word == 0x0101) {
            Put16(v, 0x2F8, 0);
            Put16(v, 0x2F0, 1200);
            Put16(v, 0x2F4, 1200);
        } else {
            Put16(v, 0x1A4, static_cast<u16>(g_i16(kPlayer + 0x40)));
            Put16(v, 0x1A6, static_cast<u16>(g_i16(kPlayer + 0x42)));
            Put16(v, 0x1A8, static_cast<u16>(g_i16(kPlayer + 0x44)));
            Put16(v, 0x1AA, static_cast<u16>(g_i16(kPlayer + 0x4A)));
            const u16 h = static_cast<u16>(g_i16(kPlayer + 0x108));
            Put16(v, 0x2FA, h);
            // The current health goes to the word of the character in play and the other word gets
            // 1200. With character 1 and health 345, 0x2F0 holds 1200 and 0x2F4 holds 345; for the
            // other characters it is the reverse.
            Put16(v, 0x2F0, c == 1 ? 1200 : h);
            Put16(v, 0x2F4, c == 1 ? h : 1200);
            Put16(v, 0x2F8, static_cast<u16>(g_i16(kPlayer + 0x17E)));
        }
        for (u32 i = 0; i < 16; ++i) v[0x5E4 + i] = gs.options[i];
        // Both sums are taken while both sum fields are still zero. The header's 388 bytes include
        // the file sum field at 0x180, so storing the file sum first would change the header sum.
        const u32 file_sum = Sum(v, 1524), header_sum = Sum(v, 388);
        Put32(v, 0x180, file_sum);
        Put32(v, 0x17C, header_sum);
        return v;
    }
    // Two digits with a leading zero, so slot 7 is SAVE07.DAT. Tests that put something in the way
    // of a save start from this path.
    std::string SlotPath(u32 slot) const {
        char n[32];
        std::snprintf(n, sizeof n, "/SAVE%02u.DAT", slot);
        return saves_ + n;
    }
    TempFolder tmp_;
    std::string saves_;
};

TEST_F(SaveTest, BuiltImagesMatchTheLayout) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"character 1 with health h", [] {}},
        {"the new-game room", [] { Gs().room_word = 0x0101; }},
        {"character 0", [] { Gs().progress.character = 0; }},
        {"character 2", [] { Gs().progress.character = 2; }},
        {"character 5", [] { Gs().progress.character = 5; }},
        {"the clock at its cap", [] { Gs().play_clock = kPlayClockMax; }},
        {"slot 42", [] { g_set_u32(kSaveScreenWork + kSaveWorkSlot, 42); }},
    };
    // Each case starts again from this snapshot, so the changes of one do not add to those of the
    // next. The slot word lies outside GameState and is therefore set back separately.
    const std::vector<u8> gs_before = Guest(kGameState, kGameStateSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_write(kGameState, gs_before.data(), kGameStateSize);
        g_set_u32(kSaveScreenWork + kSaveWorkSlot, 7);
        c.set();
        g_fill(kImage, 0xCC, kSaveImageSize);  // every byte is the builder's
        const std::vector<u8> got = Build();
        const std::vector<u8> want = Expected(g_u32(kSaveScreenWork + kSaveWorkSlot));
        // Stops at the first byte that differs; its offset in the message leads to the field in
        // Expected.
        for (u32 i = 0; i < kSaveImageSize; ++i) ASSERT_EQ(got[i], want[i]) << "image byte 0x" << std::hex << i;
        // The builder also leaves the clock it used in the work area, next to the slot number it
        // was given.
        EXPECT_EQ(g_u32(kSaveScreenWork + kSaveWorkClock), Gs().play_clock);
        EXPECT_TRUE(Card_Verify(kImage));
    }
}

TEST_F(SaveTest, TheTitleReadsSlotAndPlayTime) {
    const std::vector<u8> v = Build();
    // The slot text begins after 13 characters: 4 + 26 = 0x1E. The time begins after 20: 4 + 40 =
    // 0x2C. Fixed offsets tie the test to the layout without going through Expected.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[0x1E]), 14), Sjis("ＮＯ．０７　［"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[0x2C]), 18), Sjis("０１：０２：０３］"));
    Gs().play_clock = kPlayClockMax;
    const std::vector<u8> m = Build();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[0x2C]), 18), Sjis("９９：５９：５９］"));
    // The last character ends at 0x3D even at the longest play time, so the zero that ends the
    // title stays in place.
    EXPECT_EQ(m[0x3E], 0);
}

// Building must not look like saving. The summary and the mirror change only when a write has
// succeeded, as the write tests below check.
TEST_F(SaveTest, BuildingLeavesTheSummaryAndTheMirrorAlone) {
    g_fill(VSN_GS_ADDR(save_summaries), 0xEE, 1600);
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    Build();
    for (u32 i = 0; i < 1600; ++i) ASSERT_EQ(Gs().save_summaries[i], 0xEE);
    for (u32 i = 0; i < kProgressBlockSize; ++i) ASSERT_EQ(g_u8(kSaveMirror + i), 0xEE);
}

TEST_F(SaveTest, CardSumAddsBytes) {
    g_fill(0x800000, 0xFF, 16);
    EXPECT_EQ(Card_Sum(0x800000, 0), 0u);
    // 0xFF has to count as 255. Read as signed bytes, the sixteen would add up to -16 instead of
    // 4080.
    EXPECT_EQ(Card_Sum(0x800000, 16), 16u * 255u);
}

TEST_F(SaveTest, SaveFormatNameFormatsTheSlot) {
    char b[16];
    EXPECT_EQ(Save_FormatName(b, sizeof b, "SAVE%02u.DAT", 3), 10u);
    EXPECT_STREQ(b, "SAVE03.DAT");
    EXPECT_EQ(Save_FormatName(b, sizeof b, "SAVE%02u.DAT", 99), 10u);
    // A short buffer gives the number of characters that fit, not the full length that snprintf
    // would return: five bytes hold "SAVE" and its end mark, so the answer is 4.
    EXPECT_EQ(Save_FormatName(b, 5, "SAVE%02u.DAT", 99), 4u);
    EXPECT_STREQ(b, "SAVE");
}

// ---- reading back -----------------------------------------------------------

struct ReadCase {
    std::string what;
    std::function<void(std::vector<u8>&)> change;
    u32 result;
};

TEST_F(SaveTest, ReadImagesAreValidOrBroken) {
    const std::vector<u8> good = Build();
    // Raises one byte of the image and, with fix, the stored file sum by the same 1. That matches
    // only if the byte was not 0xFF, since a wrap to 0 lowers the real sum by 255.
    auto at = [](u32 off, bool fix) {
        return [off, fix](std::vector<u8>& v) {
            v[off] = static_cast<u8>(v[off] + 1);
            if (fix) {
                u32 s;
                std::memcpy(&s, &v[0x180], 4);
                Put32(v, 0x180, s + 1);
            }
        };
    };
    // Offsets here count from the start of the progress block, unlike those of at. The file sum is
    // worked out afresh with both sum fields at zero, so a broken result comes from the range
    // check and not from the sum. The header sum stays 0, which is accepted because reading does
    // not check it.
    auto field = [](u32 off, u32 value, bool wide = false) {
        return [off, value, wide](std::vector<u8>& v) {
            if (wide) Put16(v, kProg + off, value);
            else v[kProg + off] = static_cast<u8>(value);
            Put32(v, 0x180, 0);
            Put32(v, 0x17C, 0);
            Put32(v, 0x180, Sum(v, 1524));
        };
    };
    // Two kinds of damage are told apart: a wrong length or file sum, and a field out of range
    // under a correct sum. The all-zero image has a matching sum of 0 and must be rejected all the
    // same.
    std::vector<ReadCase> cases = {
        {"as built", [](std::vector<u8>&) {}, kCardValid},
        {"the header sum field alone", at(0x17D, false), kCardValid},
        {"a wrong header sum", [](std::vector<u8>& v) { Put32(v, 0x17C, 1); }, kCardValid},
        {"the file sum field", at(0x182, false), kCardBroken},
        {"empty", [](std::vector<u8>& v) { v.clear(); }, kCardBroken},
        {"1523 bytes", [](std::vector<u8>& v) { v.pop_back(); }, kCardBroken},
        {"1525 bytes", [](std::vector<u8>& v) { v.push_back(0); }, kCardBroken},
        {"all zero", [](std::vector<u8>& v) { v.assign(1524, 0); }, kCardBroken},
        // Each checked field at its last valid value and one past it.
        {"difficulty 2", field(0x02, 2), kCardValid},
        {"difficulty 3", field(0x02, 3), kCardBroken},
        {"character 12", field(0x03, 12), kCardValid},
        {"character 13", field(0x03, 13), kCardBroken},
        {"stage 9 room 6",
         [&](std::vector<u8>& v) {
             // The stage is set before field runs, because field recomputes the sum and has to see
             // both changes. Stage 9 ends at room 6, so 6 passes and 7 does not.
             v[kProg + 5] = 9;
             field(0x04, 6)(v);
         },
         kCardValid},
        {"stage 9 room 7",
         [&](std::vector<u8>& v) {
             v[kProg + 5] = 9;
             field(0x04, 7)(v);
         },
         kCardBroken},
        {"stage 10",
         [&](std::vector<u8>& v) {
             // Room 0 keeps the room out of question, leaving the stage as the one value out of
             // range.
             v[kProg + 4] = 0;
             field(0x05, 10)(v);
         },
         kCardBroken},
        {"destination 2", field(0x1E, 2), kCardValid},
        {"destination 3", field(0x1E, 3), kCardBroken},
        {"weapon 19 sub 9", field(0x28, 0x0913, true), kCardValid},
        {"weapon 20", field(0x28, 0x0014, true), kCardBroken},
        {"sub-weapon 10", field(0x28, 0x0A00, true), kCardBroken},
        {"stored weapon word 2 at 20", field(0x2E, 0x0014, true), kCardBroken},
        {"used weapon slot item 79", field(0x30 + 1, 79), kCardValid},
        {"used weapon slot item 80", field(0x30 + 12 * 19 + 1, 80), kCardBroken},
        {"used recovery slot item 80",
         [&](std::vector<u8>& v) {
             // The first byte of a slot marks it used. Slots are 12 bytes, so this is recovery
             // slot 5; once it is marked, item 80 is checked and refused, while the free slot in
             // the next case may hold 200.
             v[kProg + 0x120 + 12 * 5] = 1;
             field(0x120 + 12 * 5 + 1, 80)(v);
         },
         kCardBroken},
        {"free recovery slot item 200", field(0x120 + 1, 200), kCardValid},
        {"map-request group 11", field(0x196, 11), kCardValid},
        {"map-request group 12", field(0x196, 12), kCardBroken},
    };
    // One byte in every region, with and without the file sum made to match.
    for (u32 off : {0x000u, 0x003u, 0x010u, 0x03Fu, 0x050u, 0x070u, 0x0A0u, 0x105u, 0x10Du, 0x112u, 0x150u, 0x17Bu,
                    0x200u, 0x4F0u, 0x5E8u, 0x5F3u}) {
        char w[64];
        std::snprintf(w, sizeof w, "byte 0x%03X", off);
        cases.push_back({w, at(off, false), kCardBroken});
        // With the sum made to match, these bytes are accepted even at 0x000, in the first letter
        // of the image. The file sum is what guards bytes outside the checked fields.
        cases.push_back({std::string(w) + " with the sum made to match", at(off, true), kCardValid});
    }
    // Reading a slot must not load it: putting the progress into GameState is left to Card_Apply,
    // so this copy has to match after every case, valid or broken.
    const std::vector<u8> progress = Guest(VSN_GS_ADDR(progress), kProgressBlockSize);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> v = good;
        c.change(v);
        ASSERT_TRUE(WriteFile(SlotPath(9), AsString(v)));
        const u32 r = Card_ReadSlot(9, kImage);
        EXPECT_EQ(r, c.result);
        // The buffer is compared for valid reads alone; what a broken read leaves in it is not
        // promised here.
        if (r == kCardValid) {
            EXPECT_EQ(Guest(kImage, kSaveImageSize), v) << "the image read as it is";
        }
        EXPECT_EQ(Guest(VSN_GS_ADDR(progress), kProgressBlockSize), progress) << "GameState untouched";
    }
    std::filesystem::remove(SlotPath(9));
    // A slot without a file has its own answer, apart from a broken one.
    EXPECT_EQ(Card_ReadSlot(9, kImage), kCardMissing);
}

// A save of 4 GiB + 1524 bytes whose first 1524 bytes are a good save is not
// 1524 bytes long: broken, in the read and in the scan's size test alike.
TEST_F(SaveTest, ASaveOf4GiBAndItsOwnSizeIsBroken) {
    ASSERT_TRUE(WriteFile(SlotPath(8), AsString(Build())));
    // Shows that the image is good at its own size, so the answer after the resize comes from the
    // length.
    ASSERT_EQ(Card_ReadSlot(8, kImage), kCardValid);
    std::error_code ec;
    // The new length has 1524 in its low 32 bits, so a size cut to 32 bits would look right. The
    // file grows by a hole where the file system allows it; otherwise the test is skipped.
    std::filesystem::resize_file(SlotPath(8), u64{0x100000000} + kSaveImageSize, ec);
    if (ec) GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
    EXPECT_EQ(Card_ReadSlot(8, kImage), kCardBroken);
    std::filesystem::remove(SlotPath(8));
}

TEST_F(SaveTest, ApplyPutsTheProgressBackAndKeepsTheOptions) {
    const std::vector<u8> v = Build();
    const std::vector<u8> options = Guest(VSN_GS_ADDR(options), 16);
    // With the progress cleared and the image's option bytes changed to 0x77, the checks show
    // which parts Card_Apply takes: the 1120 progress bytes go to GameState and to the mirror,
    // while the options in memory stay.
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    g_fill(kImage + 0x5E4, 0x77, 16);
    Card_Apply(kImage);
    EXPECT_EQ(Guest(VSN_GS_ADDR(progress), kProgressBlockSize), std::vector<u8>(v.begin() + kProg, v.begin() + 0x5E4));
    EXPECT_EQ(Guest(kSaveMirror, kProgressBlockSize), std::vector<u8>(v.begin() + kProg, v.begin() + 0x5E4));
    EXPECT_EQ(Guest(VSN_GS_ADDR(options), 16), options);
}

// ---- the scan ---------------------------------------------------------------

TEST_F(SaveTest, TheScanFillsFlagsAndSummariesAndStartsTheTitle) {
    // One scan meets many kinds of slot: a good file, one byte short, one byte long, empty, a
    // stage out of range at the right length, a folder, a lower-case name and no file at all.
    const std::vector<u8> good = Build();
    ASSERT_TRUE(WriteFile(SlotPath(1), AsString(good)));
    ASSERT_TRUE(WriteFile(SlotPath(2), AsString(good).substr(0, 1523)));
    ASSERT_TRUE(WriteFile(SlotPath(3), AsString(good) + "x"));
    ASSERT_TRUE(WriteFile(SlotPath(4), ""));
    std::vector<u8> far = good;
    // Byte 5 of the progress block is the stage, and 9 is the last valid one. The length is right,
    // so a size test alone would not mark this slot broken.
    far[388 + 5] = 10;  // the summary names stage 10
    ASSERT_TRUE(WriteFile(SlotPath(5), AsString(far)));
    std::filesystem::create_directories(SlotPath(6));
    ASSERT_TRUE(WriteFile(saves_ + "/save10.dat", AsString(good)));  // any case

    // The fill shows that the scan writes every slot it covers: 100 summaries of 16 bytes and 100
    // flag groups of 4. Missing slots must end up as zeros, not as left-over 0xEE.
    g_fill(VSN_GS_ADDR(save_summaries), 0xEE, 1600);
    g_fill(kSaveSlotFlags, 0xEE, 400);
    // Held and pressed buttons and the old game mode must be gone when the title starts, or it
    // would act on input from before the scan.
    for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed}) g_set_u16(pad, 0xFFFF);
    g_set_u32(VSN_GS_ADDR(game_mode), 0x00030003);
    Task_Start(0, rid::Save_ScanTask);
    testing::internal::CaptureStderr();
    // One scheduling round runs the scan to its end and starts the title. What it prints to stderr
    // is captured and dropped.
    Task_Schedule();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Task_LastStart(0), rid::TitleTask);
    // A depth of zero means that the scan gave back the scratch memory it took.
    EXPECT_EQ(Scratch_Depth(), 0u);

    struct Want {
        u32 slot;
        u8 has, save, broken;
        bool summary_from_file;
    };
    // A broken file still counts as present, so the first two flags are 1 beside the broken flag.
    // Slot 10 proves that the lower-case name is found, and slots 0 and 99 cover both ends of the
    // range.
    const Want wants[] = {{0, 0, 0, 0, false}, {1, 1, 1, 0, true},  {2, 1, 1, 1, false},
                          {3, 1, 1, 1, false}, {4, 1, 1, 1, false}, {5, 1, 1, 1, false},
                          {6, 1, 1, 1, false}, {10, 1, 1, 0, true}, {99, 0, 0, 0, false}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.slot);
        const GuestAddr f = SaveSlotFlagsAddr(w.slot);
        EXPECT_EQ(g_u8(f), w.has);
        EXPECT_EQ(g_u8(f + 1), w.save);
        EXPECT_EQ(g_u8(f + 2), w.broken);
        EXPECT_EQ(g_u8(f + 3), 0xEE) << "byte 3 not used";
        const std::vector<u8> s(Gs().save_summaries + 16 * w.slot, Gs().save_summaries + 16 * w.slot + 16);
        // For a good file the summary is the first 16 bytes of its progress block, at 388 to 403.
        // Broken and missing slots get 16 zeros, so nothing from an unusable file is shown.
        if (w.summary_from_file) EXPECT_EQ(s, std::vector<u8>(good.begin() + 388, good.begin() + 404));
        else EXPECT_EQ(s, std::vector<u8>(16, 0));
    }
    EXPECT_EQ(g_u8(kSaveExistsByte), 1);
    for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed}) EXPECT_EQ(g_u16(pad), 0);
    EXPECT_EQ(g_u32(VSN_GS_ADDR(game_mode)), 0u);
}

TEST_F(SaveTest, AScanWithNoSaveClearsTheSaveExistsByte) {
    g_set_u8(kSaveExistsByte, 1);
    // The one file here is too short. A broken save must not count as an existing one, so the byte
    // preset to 1 has to drop to 0.
    ASSERT_TRUE(WriteFile(SlotPath(4), "short"));
    Task_Start(0, rid::Save_ScanTask);
    testing::internal::CaptureStderr();
    Task_Schedule();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_u8(kSaveExistsByte), 0);
}

// ---- safe writes -------------------------------------------------------------

bool NoTemporaries(const std::string& folder) {
    // The temporary is the slot's path with .tmp added, as in SAVE05.DAT.tmp, so its extension is
    // .tmp and not .DAT.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".tmp") return false;
    return true;
}

TEST_F(SaveTest, WritesPutTheWholeImageInPlaceAndThenUpdateMemory) {
    const std::vector<u8> first = Build();
    ASSERT_EQ(Card_WriteSlot(7, kImage), 1u);
    EXPECT_EQ(ReadFile(SlotPath(7)), AsString(first));
    EXPECT_TRUE(NoTemporaries(saves_));
    // Slot 7's summary starts at 7 * 16 = 112 and must equal the image's 16 bytes at 0x100. It and
    // the mirror now describe the file just written.
    EXPECT_EQ(std::vector<u8>(Gs().save_summaries + 112, Gs().save_summaries + 128),
              std::vector<u8>(first.begin() + 0x100, first.begin() + 0x110));
    EXPECT_EQ(Guest(kSaveMirror, kProgressBlockSize), std::vector<u8>(first.begin() + kProg, first.begin() + 0x5E4));

    // Over an existing file.
    Gs().play_clock = 999;
    const std::vector<u8> second = Build();
    ASSERT_EQ(Card_WriteSlot(7, kImage), 1u);
    EXPECT_EQ(ReadFile(SlotPath(7)), AsString(second));
    EXPECT_TRUE(NoTemporaries(saves_));
    EXPECT_EQ(Card_ReadSlot(7, kImage), kCardValid);
}

TEST_F(SaveTest, AnExistingFileOfAnotherCaseIsReplaced) {
    ASSERT_TRUE(WriteFile(saves_ + "/save03.dat", "old"));
    const std::vector<u8> v = Build();
    // The slot's name is matched without regard to case, so this write has to land in the
    // lower-case file.
    ASSERT_EQ(Card_WriteSlot(3, kImage), 1u);
    EXPECT_EQ(ReadFile(saves_ + "/save03.dat"), AsString(v));
    // One entry of that name in any case, spelt as it was: no second file
    // beside it (on a case-blind file system both spellings name the one).
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(saves_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"save03.dat"});
}

TEST_F(SaveTest, ADirectoryWhereTheFileGoesFailsTheWrite) {
    std::filesystem::create_directories(SlotPath(8));
    // Slot 8's summary is at 8 * 16 = 128. It and the mirror are marked because a failed write
    // must leave them alone: memory may change only after the file is in place.
    g_fill(VSN_GS_ADDR(save_summaries) + 128, 0xEE, 16);
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    Build();
    EXPECT_EQ(Card_WriteSlot(8, kImage), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(SlotPath(8)));
    EXPECT_TRUE(NoTemporaries(saves_));
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(Gs().save_summaries[128 + i], 0xEE);
    EXPECT_EQ(g_u8(kSaveMirror), 0xEE);
}

TEST_F(SaveTest, AWriteTheFileSystemRefusesLeavesEverythingAsItWas) {
    VSN_SKIP_ON_WINDOWS("there is no file size limit (RLIMIT_FSIZE) and no fork to make a write fail");
    ASSERT_TRUE(WriteFile(SlotPath(5), "the old save, byte for byte"));
    g_fill(VSN_GS_ADDR(save_summaries) + 80, 0xEE, 16);
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    Build();
    const std::vector<u8> gs = Guest(kGameState, kGameStateSize);
    const std::vector<u8> mirror = Guest(kSaveMirror, kProgressBlockSize);
    // Files may grow to 1000 bytes, so the write fails.
    const int exit_code = RunWithFileLimit(1000, [&] {
        int code = 0;
        if (Card_WriteSlot(5, kImage) != 0) code |= 1;
        if (Guest(kGameState, kGameStateSize) != gs) code |= 2;
        if (Guest(kSaveMirror, kProgressBlockSize) != mirror) code |= 4;
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "-1 the child did not run or exit; 1 result, 2 GameState, 4 mirror";
    // The file system is shared with the child, so the parent can check that the old save is
    // intact and that the partial temporary was removed.
    EXPECT_EQ(ReadFile(SlotPath(5)), "the old save, byte for byte");
    EXPECT_TRUE(NoTemporaries(saves_));
}

// A stray entry where the temporary goes never redirects the save: a link
// is removed rather than followed or written through, so slot 6 keeps its
// bytes while slot 5 is saved.
TEST_F(SaveTest, AStrayTemporaryNeverRedirectsTheWrite) {
    VSN_SKIP_ON_WINDOWS("symbolic links need a privilege there; the temporary is opened exclusively all the same");
    // The entries below are planted under the name the write uses for its temporary.
    const std::string tmp5 = SlotPath(5) + ".tmp";
    const std::string nowhere = saves_ + "/nowhere";
    struct Case {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a symbolic link to slot 6", [&] { return symlink(SlotPath(6).c_str(), tmp5.c_str()); }},
        {"a hard link to slot 6", [&] { return link(SlotPath(6).c_str(), tmp5.c_str()); }},
        {"a link to a missing file", [&] { return symlink(nowhere.c_str(), tmp5.c_str()); }},
        {"an old temporary", [&] { return WriteFile(tmp5, "partial") ? 0 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(SlotPath(5));
        // Slot 6 is written before the entry is made, because a hard link needs an existing file.
        // Emptying or writing through that link would change slot 6 itself, as both names share
        // one file.
        ASSERT_TRUE(WriteFile(SlotPath(6), "slot six"));
        ASSERT_EQ(c.make(), 0);
        const std::vector<u8> v = Build();
        ASSERT_EQ(Card_WriteSlot(5, kImage), 1u);
        // symlink_status does not follow links. A link renamed into slot 5's place would therefore
        // fail here, even if reading through it gave the right bytes.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(SlotPath(5))));
        EXPECT_EQ(ReadFile(SlotPath(5)), AsString(v));
        EXPECT_EQ(ReadFile(SlotPath(6)), "slot six");
        // Opening the dangling link for writing would have created its target.
        EXPECT_FALSE(std::filesystem::exists(nowhere));
        EXPECT_TRUE(NoTemporaries(saves_));
    }
}

// A temporary name held by a folder cannot be removed: the save fails with
// its line, the folder and memory stay.
TEST_F(SaveTest, AFolderNamedLikeTheTemporaryFailsTheSave) {
    std::filesystem::create_directories(SlotPath(5) + ".tmp");
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    Build();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Card_WriteSlot(5, kImage), 0u);
    // The line must name the path in the way, so that a player can tell why the save failed.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(SlotPath(5) + ".tmp cannot be removed"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(SlotPath(5) + ".tmp"));
    // The write must fail as a whole and not fall back to writing the slot file directly.
    EXPECT_FALSE(FileExists(SlotPath(5)));
    EXPECT_EQ(g_u8(kSaveMirror), 0xEE);
}

// A FIFO named like a slot never blocks the scan or a load: it shows as a
// broken save, reads as broken, and a save replaces it by the rename. The
// steps run in a child with an alarm, so an open that waits for a writer
// fails the test instead of hanging it.
TEST_F(SaveTest, AFifoNamedLikeASlotIsBrokenAndASaveReplacesIt) {
    VSN_SKIP_ON_WINDOWS("there are no FIFOs");
    ASSERT_EQ(mkfifo(SlotPath(7).c_str(), 0644), 0);
    const std::vector<u8> v = Build();
    // No limit is wanted here; the helper is used for its child process. If an open blocks,
    // SIGALRM ends the child after ten seconds and the code becomes -1.
    const int code = RunWithFileLimit(RLIM_INFINITY, [&] {
        alarm(10);
        int bits = 0;
        Task_Start(0, rid::Save_ScanTask);
        Task_Schedule();
        const GuestAddr f = SaveSlotFlagsAddr(7);
        if (g_u8(f) != 1 || g_u8(f + 1) != 1 || g_u8(f + 2) != 1) bits |= 1;
        // Reads into a buffer 0x1000 bytes further on, so the image at kImage, built before the
        // child started, is still whole for the write that follows.
        if (Card_ReadSlot(7, kSaveScreenWork + 0x1000) != kCardBroken) bits |= 2;
        if (Card_WriteSlot(7, kImage) != 1) bits |= 4;
        return bits;
    });
    EXPECT_EQ(code, 0) << "-1 the child did not exit (an open blocked); 1 scan flags, 2 load, 4 save";
    // This has to be an ASSERT: if the FIFO were still there, the ReadFile below would wait for a
    // writer and hang the parent, which has no alarm.
    ASSERT_TRUE(std::filesystem::is_regular_file(SlotPath(7))) << "the FIFO is still there";
    EXPECT_EQ(ReadFile(SlotPath(7)), AsString(v));
    EXPECT_TRUE(NoTemporaries(saves_));
}

}  // namespace
