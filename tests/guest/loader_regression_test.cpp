// Inputs the loader's fuzz target found, kept as regression cases.
#include <gtest/gtest.h>

#include <string>

#include "guest/file_api.h"
#include "guest/fixes_on.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "audio/mixer.h"
#include "support/data_files.h"
#include "support/guest_machine.h"

namespace {

constexpr u32 kFileCore = 21;

class LoaderRegression : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        File_Reset();
        Quit_Reset();
        Quit_SetMessageBox(nullptr);
        Disc_CloseAll();
        Mix_Reset();
        folder_.Use();
        g_fixes_on = 1;
    }
    void TearDown() override {
        Quit_Reset();
        File_Reset();
        Disc_CloseAll();
    }
    DataFolder folder_;
};

// Pads bytes with zeros to a whole number of 2048-byte units.
std::string Padded(const unsigned char* bytes, size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    s.resize((n + 2047) / 2048 * 2048, '\0');
    return s;
}

// A copy chunk may write anywhere in guest memory, the heap included. Here it
// writes the header of the free block after the file's own block (the file's
// 4096 data bytes sit first in a fresh heap, so that header is at 0x888004)
// with a size that ends the block 2 bytes before the end of guest memory;
// the glyph chunk's heap copy then walks the heap. The walk read a 4-byte
// header at those last 2 bytes, past the end of guest memory.
TEST_F(LoaderRegression, ADamagedHeapHeaderNeverTakesTheHeapWalkPastGuestMemory) {
    const unsigned char directory[] = {
        0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x80, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00,  // copy
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x07, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // glyph block
    };
    const unsigned char copy[] = {0xF6, 0xEF, 0xFF, 0x01};  // 0x1FFEFF6: 0x888008 + it = the end - 2
    const unsigned char glyphs[16] = {};
    folder_.Add(kFileCore,
                Padded(directory, sizeof directory) + Padded(copy, sizeof copy) + Padded(glyphs, sizeof glyphs));
    ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
    File_Tick();
    EXPECT_EQ(File_IsBusy(), 0u);
    EXPECT_FALSE(Quit_Requested());
}

// The same at the heap itself: a damaged free header, and a damaged header
// of a block in use, each sending the walk to 2 bytes before the end. The
// free block is still handed out up to its end; past the block in use the
// heap has nothing more.
TEST_F(LoaderRegression, TheHeapWalkStopsAtAHeaderThatDoesNotFit) {
    for (const u32 in_use : {0u, 1u}) {
        FreshGuest();
        const GuestAddr first = Crt_malloc(16);
        ASSERT_EQ(first, kHeapFirst + 4);
        const GuestAddr next = first + 16;  // the free block's header
        g_set_u32(next, (kHeapEnd - 2 - (next + 4)) | in_use);
        EXPECT_EQ(Crt_malloc(64), in_use ? 0u : next + 4) << "in use " << in_use;
    }
}

}  // namespace
