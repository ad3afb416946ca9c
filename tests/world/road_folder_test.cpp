// The road's Data folder read back through the program's own readers, in
// this process: every directory file walks to its end through the real
// loader, the pictures are whole and flat, the JPEGs decode to their colours
// and both rooms load through the room and camera loading into a fresh
// guest machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/vram.h"
#include "gfx/draw/jpeg_background.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "sound/sound_effects.h"
#include "state/room_header.h"
#include "state/room_records.h"
#include "support/road_folder.h"
#include "world/animation.h"
#include "state/model_header.h"
#include "support/temp_folder.h"
#include "world/camera.h"
#include "world/load_fixture.h"
#include "world/room_load.h"

#if __has_include("frontend/save_file.h")
#include "frontend/save_file.h"
#define VSN_ROAD_HAS_SAVE_FILE 1
#endif

using namespace loadtest;

namespace {

class RoadFolderTest : public LoadTest {
   protected:
    void SetUp() override {
        road = WriteRoadFolder(tmp.path());
        ASSERT_TRUE(road.error.empty()) << road.error;
        LoadTest::SetUp();  // the maker leaves a fresh machine; the loader is reset here
        FileApi_SetBaseFolder(road.base);
    }
    void TearDown() override {
        LoadTest::TearDown();
        FileApi_SetBaseFolder(".");
    }
    u32 Number(const std::string& name) {
        EXPECT_EQ(road.files.count(name), 1u) << name;
        return road.files[name];
    }
    // Loads a directory file in one tick; what the loader said on stderr.
    std::string LoadDirectory(u32 n) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(File_RequestLoad(n), 1u);
        File_Tick();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(File_IsBusy(), 0u) << n;
        EXPECT_FALSE(Quit_Requested()) << n;
        return err;
    }

    TempFolder tmp;
    RoadFolder road;
};

// The names the table gives, each under its own number.
TEST_F(RoadFolderTest, TheFilesAreTheOnesTheFileTableNames) {
    for (const char* name : {"CORE.DAT", "WARNINGE.PXL", "ZORLOGO.PXL", "TITLE.DAT", "OPENING.DAT", "ST101.DAT",
                             "ST101.DBS", "ST102.DAT", "ST102.DBS", "DEMO00.TRG", "DEMO03.TRG"}) {
        const u32 n = Number(name);
        EXPECT_STREQ(File_DefaultName(n), name);
        EXPECT_TRUE(FileExists(road.data + "/" + name)) << name;
    }
    for (const char* name : kRoadPlayerFiles) {
        EXPECT_STREQ(File_DefaultName(Number(name)), name);
        EXPECT_TRUE(FileExists(road.data + "/" + name)) << name;
    }
    EXPECT_EQ(Number("ST101.DAT"), static_cast<u32>(RoomRecordAt(Room_Record(1, 1)).room_file));
    EXPECT_EQ(Number("ST102.DBS"), static_cast<u32>(RoomRecordAt(Room_Record(1, 2)).camera_file));
    EXPECT_TRUE(std::filesystem::is_directory(road.saves));
    EXPECT_TRUE(std::filesystem::is_empty(road.saves)) << "no save unless the save run asks for it";
}

// The entries of a file's directory that hold data.
u32 ChunkCount(const std::string& file) {
    u32 n = 0;
    for (u32 i = 0; i < kChunkEntries && 32 * i + 8 <= file.size(); ++i) {
        u32 size = 0;
        std::memcpy(&size, file.data() + 32 * i + 4, 4);
        if (size != 0) ++n;
    }
    return n;
}

// Every directory file walks to its end: no chunk is refused, the walk stops
// after the last entry with data, and no byte of the file is left over.
TEST_F(RoadFolderTest, EveryDirectoryFileLoadsWholeThroughTheLoader) {
    std::vector<std::string> names = {"CORE.DAT", "TITLE.DAT", "OPENING.DAT", "ST101.DAT", "ST102.DAT"};
    names.insert(names.end(), std::begin(kRoadPlayerFiles), std::end(kRoadPlayerFiles));
    for (const std::string& name : names) {
        const std::string file = ReadFile(road.data + "/" + name);
        EXPECT_EQ(file.size() % 2048, 0u) << name;
        EXPECT_EQ(LoadDirectory(Number(name)), "") << name;
        EXPECT_EQ(File_Request().cursor, kChunkDirectory + 32 * ChunkCount(file)) << name;
        EXPECT_EQ(File_Request().amount, 0u) << name;
    }
}

// The player's common file leaves the body at the player's model address,
// the weapon file the animation set with every entry an animation.
TEST_F(RoadFolderTest, ThePlayersFilesLeaveTheBodyAndTheAnimationSet) {
    ASSERT_EQ(LoadDirectory(Number(kRoadPlayerFiles[0])), "");
    EXPECT_EQ(ModelAt(kPlayerModel).part_count, kRoadBodyParts);
    EXPECT_EQ(ModelPartAt(kPlayerModel, 0).parent, -1);
    EXPECT_EQ(ModelPartAt(kPlayerModel, kRoadBodyParts - 1).parent, static_cast<i8>(kRoadBodyParts - 2));
    ASSERT_EQ(LoadDirectory(Number(kRoadPlayerFiles[1])), "");
    for (u32 n = 0; n < kRoadAnimCount; ++n) {
        const GuestAddr a = g_u32(kRoadAnimSet + 4 * n);
        ASSERT_GT(a, kRoadAnimSet + 4 * (kRoadAnimCount - 1)) << n;
        EXPECT_EQ(g_ref<AnimRecord>(a).key_count, 2u) << n;
    }
}

// Each placed creature's model file (and one with an attack-box list added)
// loads whole and leaves its body at the model address, every entry of its
// set an animation of two keys after the set, the first key as long as the
// row asks, the attack boxes chained on their animation, and an end marker
// at every descriptor the row names.
TEST_F(RoadFolderTest, TheCreatureFilesLeaveBodyAnimationsBoxesAndEndMarkers) {
    std::vector<RoadCreature> rows = Road_Creatures();
    RoadCreature boxed = rows[0];
    AttackBox box{};
    box.radius = 300;
    box.part = 4;
    boxed.attack_boxes = {{5, {box, box}}};
    rows.push_back(boxed);
    for (const RoadCreature& c : rows) {
        SCOPED_TRACE(c.family);
        const std::string name = Road_CreatureFile(c.kind);
        ASSERT_FALSE(name.empty());
        const std::vector<GuestAddr> markers = c.end_markers ? c.end_markers() : std::vector<GuestAddr>{};
        const std::string file = Road_CreatureDat(c);
        ASSERT_TRUE(WriteFile(road.data + "/" + name, file));
        LoadTest::SetUp();  // the makers leave a fresh machine
        FileApi_SetBaseFolder(road.base);
        ASSERT_EQ(LoadDirectory(static_cast<u32>(Road_FileNumber(name))), "");
        EXPECT_EQ(File_Request().cursor, kChunkDirectory + 32 * ChunkCount(file));
        EXPECT_EQ(ModelAt(c.model).part_count, c.parts);
        EXPECT_EQ(ModelPartAt(c.model, c.parts - 1).parent, static_cast<i8>(c.parts - 2));
        EXPECT_EQ(ModelPartAt(c.model, 1).offset[1], -c.spacing);
        for (u32 n = 0; n < c.anim_count; ++n) {
            const GuestAddr a = g_u32(c.anims + 4 * n);
            ASSERT_GT(a, c.anims + 4 * (c.anim_count - 1)) << n;
            EXPECT_EQ(g_ref<AnimRecord>(a).key_count, 2u) << n;
            EXPECT_EQ(g_ref<AnimKey>(a + sizeof(AnimRecord)).duration, static_cast<i16>(2 * c.anim_frames)) << n;
            const auto list = std::find_if(c.attack_boxes.begin(), c.attack_boxes.end(),
                                           [&](const RoadAttackBoxes& l) { return l.anim == n; });
            const GuestAddr boxes = g_ref<AnimRecord>(a).attack_boxes;
            if (list == c.attack_boxes.end()) {
                EXPECT_EQ(boxes, 0u) << n;
                continue;
            }
            ASSERT_NE(boxes, 0u) << n;
            for (size_t i = 0; i < list->boxes.size(); ++i) {
                const AttackBox& got = g_ref<AttackBox>(boxes + static_cast<u32>(sizeof(AttackBox) * i));
                EXPECT_EQ(got.radius, list->boxes[i].radius);
                EXPECT_EQ(got.part, list->boxes[i].part);
                EXPECT_EQ(got.more, i + 1 < list->boxes.size() ? 1 : 0) << i;
            }
        }
        for (GuestAddr d : markers) EXPECT_EQ(g_u32(d), 0xFFFFFFFFu) << std::hex << d;
        if (c.tone_c) {
            EXPECT_NE(g_u32(SoundBankAddr(kRoadCreatureBank)), 0u);
            for (u32 id : kRoadToneCIds) EXPECT_EQ(g_u8(SeDescriptorAddr(id) + 1), kRoadCreatureBank) << id;
        }
    }
}

// CORE.DAT leaves the glyph block, both CLUTs, the cursor image, bank 0 and
// the tones' descriptors; list 0 is empty.
TEST_F(RoadFolderTest, CoreDatLeavesGlyphsCursorBankAndDescriptors) {
    ASSERT_EQ(LoadDirectory(Number("CORE.DAT")), "");
    const GuestAddr glyphs = g_u32(kPcBufferWord);
    ASSERT_NE(glyphs, 0u);
    EXPECT_EQ(g_u8(glyphs), 0x11);
    EXPECT_EQ(g_u8(glyphs + 128 * 392 - 1), 0x11);
    EXPECT_EQ(g_u16(Vram_Addr(192, 503)), 0u) << "colour 0 is transparent";
    EXPECT_EQ(g_u16(Vram_Addr(193, 503)), 0x7FFFu);
    EXPECT_EQ(g_u16(Vram_Addr(209, 503)), 0x7FFFu);
    EXPECT_EQ(g_u16(Vram_Addr(704, 240)), 0x1111u) << "texture page 43 at v 240";
    EXPECT_EQ(g_u16(Vram_Addr(735, 255)), 0x1111u);
    EXPECT_EQ(g_u16(Vram_Addr(768, 0)), 0x1111u) << "the HUD's page 12, every texel index 1";
    EXPECT_EQ(g_u16(Vram_Addr(831, 255)), 0x1111u);
    EXPECT_EQ(g_u16(Vram_Addr(240, 498)), 0u) << "CLUT 0x7C8F";
    EXPECT_EQ(g_u16(Vram_Addr(241, 498)), 0x7FFFu);

    const GuestAddr bank = g_u32(SoundBankAddr(0));
    ASSERT_NE(bank, 0u);
    EXPECT_EQ(g_u8(bank), 0u) << "list 0 entry 0: wave 0";
    EXPECT_EQ(g_u8(bank + 16 * 8), 1u);
    EXPECT_EQ(g_u8(bank + 17 * 8), 2u);
    EXPECT_EQ(g_u8(SeDescriptorAddr(kRoadToneAId) + 2), 1u);
    EXPECT_EQ(g_u8(SeDescriptorAddr(kRoadToneBId) + 3), 0x10u);
    EXPECT_EQ(g_u32(SeDescriptorAddr(89)), 0u) << "the title's sounds keep zero descriptors";
}

TEST_F(RoadFolderTest, TitleDatUnpacksItsBluePicture) {
    ASSERT_EQ(LoadDirectory(Number("TITLE.DAT")), "");
    for (u32 i = 0; i < 320 * 240; i += 997) ASSERT_EQ(g_u16(0x600000 + 2 * i), kRoadTitleColour) << i;
    EXPECT_EQ(g_u16(0x600000 + kRoadPictureBytes - 2), kRoadTitleColour);
}

// Raw pictures: exactly 153,600 bytes, flat.
TEST_F(RoadFolderTest, ThePicturesAreWholeAndFlat) {
    const struct {
        const char* name;
        u16 colour;
    } pictures[] = {{"WARNINGE.PXL", kRoadWarningColour}, {"ZORLOGO.PXL", kRoadLogoColour}};
    for (const auto& p : pictures) {
        const std::string bytes = ReadFile(road.data + "/" + p.name);
        ASSERT_EQ(bytes.size(), kRoadPictureBytes) << p.name;
        EXPECT_EQ(bytes, Road_Picture(p.colour)) << p.name;
        g_fill(kPictureBuffer, 0, kRoadPictureBytes);
        ASSERT_EQ(File_RequestRaw(Number(p.name), kPictureBuffer), 1u);
        File_Tick();
        EXPECT_EQ(g_u16(kPictureBuffer), p.colour) << p.name;
        EXPECT_EQ(g_u16(kPictureBuffer + kRoadPictureBytes - 2), p.colour) << p.name;
    }
}

// Each channel of a 15-bit pixel within 1 of the colour's.
void ExpectNear(u16 px, RoadRgb c, const char* what) {
    const int want[3] = {c.r >> 3, c.g >> 3, c.b >> 3};
    const int got[3] = {px & 31, (px >> 5) & 31, (px >> 10) & 31};
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 1) << what << " channel " << k;
}

TEST_F(RoadFolderTest, TheRoomPicturesDecodeToTheirColours) {
    const struct {
        RoadRgb rgb;
        const char* what;
    } rooms[] = {{kRoadRoom1Rgb, "yellow"}, {kRoadRoom2Rgb, "cyan"}};
    for (const auto& r : rooms) {
        const std::vector<uint8_t> jpeg = Road_RoomJpeg(r.rgb);
        g_write(0x6F0000, jpeg.data(), static_cast<u32>(jpeg.size()));
        const GuestAddr out = Crt_malloc(kRoadPictureBytes);
        ASSERT_NE(out, 0u);
        Bg_DecodeJpeg(out, 0x6F0000, static_cast<u32>(jpeg.size()), kBgModePixels15);
        for (u32 i = 0; i < 320 * 240; i += 1231) ExpectNear(g_u16(out + 2 * i), r.rgb, r.what);
        Crt_free(out);
    }
}

// Both rooms through the room loading and the camera loading: the header's
// pointers, the zone around the origin, the script block where the maker
// says, and the camera's picture on the plate.
TEST_F(RoadFolderTest, BothRoomsLoadThroughTheRoomAndCameraLoading) {
    const struct {
        u32 room;
        GuestAddr script;
        RoadRgb rgb;
    } rooms[] = {{1, road.room1_script, kRoadRoom1Rgb}, {2, road.room2_script, kRoadRoom2Rgb}};
    for (const auto& r : rooms) {
        SCOPED_TRACE(r.room);
        Gs().progress.stage = 1;
        Gs().progress.room = static_cast<u8>(r.room);
        Gs().loaded_room_file = -1;
        Gs().game_mode = 3;
        testing::internal::CaptureStderr();
        const auto loads = RunTask([] {
            Room_LoadDat();
            Room_SetPointers(kRoomHeader);
            CamZones_Init();
        });
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(Files(loads), std::vector<u32>({static_cast<u32>(RoomRecordAt(Room_Record(1, r.room)).room_file)}));
        EXPECT_FALSE(Quit_Requested());
        EXPECT_EQ(RoomHeaderAt(kRoomHeader).script_block, r.script);
        Gs().camera = 0;
        Gs().camera_wanted = 0;
        g_fill(kPictureBuffer, 0, kRoadPictureBytes);
        testing::internal::CaptureStderr();
        Camera_Load();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Quit_Requested());
        ExpectNear(g_u16(kPictureBuffer), r.rgb, "first pixel");
        ExpectNear(g_u16(kPictureBuffer + kRoadPictureBytes - 2), r.rgb, "last pixel");
    }
}

// The area-0 room file is stage 0 room 0's, and it loads as room 1's with
// its script block where room 1's lies, and with the Pt2's body and set,
// which no file of the kind brings; the Compso's body comes in its own file.
TEST_F(RoadFolderTest, TheAreaZeroRoomCarriesThePt2BesideRoomOnesScript) {
    RoadOptions options;
    options.area0 = true;
    options.pt2 = true;
    options.compso = true;
    TempFolder base;
    const RoadFolder area0 = WriteRoadFolder(base.path(), options);
    ASSERT_TRUE(area0.error.empty()) << area0.error;
    LoadTest::SetUp();
    FileApi_SetBaseFolder(area0.base);
    road = area0;
    EXPECT_EQ(Number("ST000.DAT"), static_cast<u32>(RoomRecordAt(Room_Record(0, 0)).room_file));
    EXPECT_EQ(Number("ST000.DBS"), static_cast<u32>(RoomRecordAt(Room_Record(0, 0)).camera_file));
    EXPECT_EQ(road.files.count(Road_CreatureFile(13)), 1u) << "the Compso's model file";
    ASSERT_EQ(LoadDirectory(Number("ST000.DAT")), "");
    EXPECT_EQ(RoomHeaderAt(kRoomHeader).script_block, road.room1_script);
    const RoadCreature* pt2 = Road_Area0Creature(24);
    ASSERT_TRUE(pt2);
    EXPECT_EQ(ModelAt(pt2->model).part_count, pt2->parts);
    for (u32 n = 0; n < pt2->anim_count; ++n) {
        const GuestAddr a = g_u32(pt2->anims + 4 * n);
        ASSERT_GT(a, pt2->anims + 4 * (pt2->anim_count - 1)) << n;
        EXPECT_EQ(g_ref<AnimRecord>(a).key_count, 2u) << n;
    }
#ifdef VSN_ROAD_HAS_SAVE_FILE
    EXPECT_TRUE(road.save_written) << road.save_missing;
#endif
}

// Room 1's message lies where op 0x11's offset from the subroutine table
// (28 bytes into the block) points: "Hello", the prompt, the end.
TEST_F(RoadFolderTest, RoomOnesMessageLiesWhereItsOpPoints) {
    Gs().progress.stage = 1;
    Gs().progress.room = 1;
    Gs().loaded_room_file = -1;
    RunTask([] { Room_LoadDat(); });
    EXPECT_EQ(road.room1_script + 28 + road.room1_text_offset, road.room1_text);
    const u16 want[] = {'H', 'e', 'l', 'l', 'o', 0x6000, 0xF000};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(g_u16(road.room1_text + 2 * i), want[i]) << i;
}

// Room 2's wait is an op 0x28 at the address the maker reports, inside its
// script block.
TEST_F(RoadFolderTest, RoomTwosWaitLiesInItsScriptBlock) {
    Gs().progress.stage = 1;
    Gs().progress.room = 2;
    Gs().loaded_room_file = -1;
    RunTask([] { Room_LoadDat(); });
    ASSERT_GT(road.room2_wait, road.room2_script);
    EXPECT_EQ(g_u8(road.room2_wait), road.room2_wait_op);
    EXPECT_EQ(road.room2_wait_op, 0x28);
}

// The demo records start at stage 1 room 1 and hold their pad entries.
TEST_F(RoadFolderTest, TheDemoRecordsStartInRoomOne) {
    const std::string d = ReadFile(road.data + "/DEMO02.TRG");
    ASSERT_EQ(d.size(), 4u + 1120u + 16u * kRoadDemoPadEntries);
    EXPECT_EQ(static_cast<u8>(d[4 + 4]), 1u) << "room";
    EXPECT_EQ(static_cast<u8>(d[4 + 5]), 1u) << "stage";
}

// The save run's SAVE03.DAT passes the game's own slot read, and the demos'
// ProgressBlocks its progress check.
TEST_F(RoadFolderTest, TheSaveAndTheDemosPassTheSaveFileChecks) {
#ifdef VSN_ROAD_HAS_SAVE_FILE
    TempFolder other;
    RoadOptions options;
    options.save = true;
    const RoadFolder saved = WriteRoadFolder(other.path(), options);
    ASSERT_TRUE(saved.save_written) << saved.save_missing;
    EXPECT_EQ(ReadFile(saved.saves + "/SAVE03.DAT").size(), 1524u);
    FileApi_SetBaseFolder(saved.base);
    FileApi_SetSaveFolder(saved.saves);
    EXPECT_EQ(Card_ReadSlot(kRoadSaveSlot, 0x900000), kCardValid);
    FileApi_SetSaveFolder("");

    const std::string demo = Road_DemoRecord();
    g_write(0x900000, demo.data() + 4, 1120);
    EXPECT_TRUE(Card_CheckProgress(0x900000));
#else
    GTEST_SKIP() << "not in this build yet: Card_Build, Card_ReadSlot, Card_CheckProgress";
#endif
}

}  // namespace
