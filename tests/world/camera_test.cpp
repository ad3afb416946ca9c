// Camera zones and camera loading on the recording host, with room data and
// camera files from the test writers: which zone selects the camera, the
// reset and ticks, and what a camera load writes (picture, palette, mask
// texture and tiles, view) or, for a missing file or a damaged block, that it
// writes nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/vram.h"
#include "gfx/device/masks.h"
#include "gfx/draw/jpeg_background.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "state/camera_records.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "support/data_files.h"
#include "support/device_fixture.h"
#include "support/jpeg_maker.h"
#include "support/room_files.h"
#include "world/camera.h"
#include "world/objects.h"
#include "world/room_load.h"

namespace {

// Builds rooms and camera files from descriptions, puts them in guest memory and a data folder,
// runs the camera code and checks the state it leaves. The fixture sets up stage 1, room 0; a test
// then fills the room description, stores each block's place in it and installs it, since
// installing turns the description into bytes and later edits do not reach the guest. Zone tests
// move the player and tick the camera; load tests go through a wrapper that returns the error
// output. Tests that run a table of cases reset the guest and repeat the setup for each case, so
// no state carries over.
constexpr u32 kObjects = 4;

// FNV-1a over a guest range.
u64 Hash(GuestAddr a, GuestAddr end) {
    // The end is exclusive. Each byte is xored in before the multiply, so the order of the bytes
    // counts as well as their values, and an empty range gives the start value.
    u64 h = 1469598103934665603ull;
    for (GuestAddr p = a; p < end; ++p) h = (h ^ g_u8(p)) * 1099511628211ull;
    return h;
}

class CameraTest : public devtest::DeviceTest {
   protected:
    // Also called by hand between the cases of a table. It leaves the room member as it was, so a
    // test that changes camera records in a loop assigns a new RoomDesc afterwards.
    void SetUp() override {
        DeviceTest::SetUp();
        Disc_CloseAll();
        Quit_Reset();
        folder.Use();
        GameState& gs = Gs();
        gs.progress.stage = 1;
        gs.progress.room = 0;
        gs.game_mode = 3;
        // Looked up with the stage and room set just above, so the file a test adds under this
        // number is the one Camera_Load asks for. For this room that is ST100.DBS.
        camera_file = static_cast<u32>(RoomRecordAt(Room_Record(1, 0)).camera_file);
        objects = Crt_malloc(kObjects * kObjectSize);
        g_fill(objects, 0, kObjects * kObjectSize);
    }

    // The room's data at 0x5E0000 with its pointers taken and zones started,
    // and the test's objects in place of the pools.
    void Install(RoomDesc& room) {
        const std::string data = RoomData(room, &layout);
        g_write(kRoomFileBase, data.data(), static_cast<u32>(data.size()));
        // The output is dropped. The capture has to end here because gtest allows only one stderr
        // capture at a time and Load starts its own.
        testing::internal::CaptureStderr();
        Room_SetPointers(kRoomHeader);
        testing::internal::GetCapturedStderr();
        CamZones_Init();
        // Set last, so that the test's own objects win over whatever pool address and count the
        // calls above may have stored.
        Gs().objects = objects;
        g_set_u32(kObjectCount, kObjects);
    }
    // A camera file of the blocks, a room with one record per block, camera n current.
    void Room(const std::vector<CameraBlockDesc>& blocks, u8 n = 0) {
        std::vector<CameraBlockPlace> places;
        // The writer reports where each block landed in the file. Those places must be in the
        // camera records before Install writes the room out, or the guest's records would not lead
        // to the blocks.
        folder.Add(camera_file, CameraFile(blocks, &places));
        // Resizing keeps the zones, and any camera settings already made for the records that
        // remain, so a test may fill those in before calling Room.
        room.cameras.resize(blocks.size());
        SetCameraPlaces(room, places);
        Install(room);
        Gs().camera = n;
        Gs().camera_wanted = n;
    }
    // Camera_Load with its stderr, less the one-time reports of services not
    // in the tree yet.
    std::string Load() {
        testing::internal::CaptureStderr();
        Camera_Load();
        const std::string err = testing::internal::GetCapturedStderr();
        std::string out;
        size_t at = 0;
        // Walks the text line by line and keeps each newline; a last line without one runs to the
        // end of the text. "not rewritten yet: x" followed by "Vessane: y" comes back as the
        // second line alone.
        while (at < err.size()) {
            size_t end = err.find('\n', at);
            end = end == std::string::npos ? err.size() : end + 1;
            const std::string line = err.substr(at, end - at);
            // With a start position of 0, rfind matches only at the beginning of the line, so a
            // line that merely contains the phrase further on is kept.
            if (line.rfind("not rewritten yet: ", 0) != 0) out += line;
            at = end;
        }
        return out;
    }
    // Refers straight into guest memory, so writes take effect at once. The index must be below
    // kObjects, as nothing here checks it.
    ObjectRecord& Obj(u32 i) { return ObjAt(objects + kObjectSize * i); }

    // A full camera: picture, three tiles, a palette and three mask cells.
    CameraBlockDesc FullCamera() {
        CameraBlockDesc c;
        c.jpeg = JpegEncode(MakeTestPicture(320, 240, 7));
        // Each entry is cell x, cell y and depth. The second has a high digit in its y to show
        // that it is masked off: 0x13 x 16 is 0x130, and & 0xF0 leaves 48, the same row as the
        // first entry's 3 x 16.
        c.masks = {{2, 3, 40}, {5, 0x13, 300}, {19, 14, 1023}};
        // 0x421 adds one to each of the three 5-bit colour fields, so this is a grey ramp with the
        // top bit set, from 0x8000 to 0xBDEF, and no two entries are equal.
        for (u32 i = 0; i < 16; ++i) c.palette.push_back(static_cast<u16>(0x8000 | (i * 0x421)));
        c.pixels = MaskCells(3, 0x801F, 0x7FFF);
        // A cell is 324 values of 2 bytes, 648 bytes in all. Flipping a different colour field in
        // the second and third cells makes a swapped or repeated cell show up in the comparison.
        for (u32 k = 0; k < 324; ++k) c.pixels[324 + k] ^= 0x03E0;  // cells that differ
        for (u32 k = 0; k < 324; ++k) c.pixels[648 + k] ^= 0x7C00;
        return c;
    }

    DataFolder folder;
    RoomDesc room;
    RoomLayout layout;
    u32 camera_file = 0;
    GuestAddr objects = 0;
};

// ---- Camera zones ----

class ZoneTest : public CameraTest {
   protected:
    void Zones(std::vector<CameraZoneDesc> zones) {
        room.zones = std::move(zones);
        // Four records, so that the camera numbers 0 to 3 used by the zones all exist. Camera 0 is
        // made current, which lets a result of 0 stand for no switch.
        room.cameras.resize(4);
        Install(room);
        Gs().camera = 0;
    }
    void PlayerAt(i16 x, i16 z, i16 level) {
        Obj(0).x = x;
        Obj(0).z = z;
        Obj(0).floor_layer = level;
    }
};

// A zone covers the levels from level_low to level_low + level_span inclusive, so low 2 with span
// 1 takes 2 and 3 and refuses 1 and 4. Where no zone matches, camera, zone and tag are all
// expected to keep their starting 0.
TEST_F(ZoneTest, TheFirstZoneThatCountsSelectsItsCamera) {
    const QuadXz left = RectQuad(-1000, -1000, 0, 1000), right = RectQuad(0, -1000, 1000, 1000);
    struct Case {
        const char* what;
        std::vector<CameraZoneDesc> zones;
        i16 x, level;
        u8 camera, zone, tag;
    } cases[] = {
        {"levels 2 and 3 count",
         {{.camera = 1, .tag = 5, .level_low = 2, .level_span = 1, .trigger = left}},
         -10,
         2,
         1,
         0,
         5},
        {"level 3 counts",
         {{.camera = 1, .tag = 5, .level_low = 2, .level_span = 1, .trigger = left}},
         -10,
         3,
         1,
         0,
         5},
        {"level 1 does not",
         {{.camera = 1, .tag = 5, .level_low = 2, .level_span = 1, .trigger = left}},
         -10,
         1,
         0,
         0,
         0},
        {"level 4 does not",
         {{.camera = 1, .tag = 5, .level_low = 2, .level_span = 1, .trigger = left}},
         -10,
         4,
         0,
         0,
         0},
        {"outside the quad", {{.camera = 1, .tag = 5, .trigger = left}}, 10, 0, 0, 0, 0},
        {"the earlier of two overlapping zones",
         {{.camera = 2, .tag = 1, .trigger = left}, {.camera = 3, .tag = 2, .trigger = left}},
         -10,
         0,
         2,
         0,
         1},
        {"a zone that is off is passed over",
         {{.flags = 0x80, .camera = 2, .trigger = left}, {.camera = 3, .tag = 2, .trigger = left}},
         -10,
         0,
         3,
         1,
         2},
        {"other flag bits do not", {{.flags = 0x7F, .camera = 2, .tag = 4, .trigger = left}}, -10, 0, 2, 0, 4},
        {"the second quad",
         {{.camera = 2, .trigger = left}, {.camera = 3, .tag = 6, .trigger = right}},
         10,
         0,
         3,
         1,
         6},
    };
    for (const Case& c : cases) {
        // Camera_Tick changes the camera, zone, tag and switch flag, and the cases without a match
        // expect these still at 0, so each case needs a fresh start.
        FreshGuest();
        SetUp();
        Zones(c.zones);
        PlayerAt(c.x, 0, c.level);
        Camera_Tick();
        const GameState& gs = Gs();
        EXPECT_EQ(gs.camera, c.camera) << c.what;
        EXPECT_EQ(gs.camera_zone, c.zone) << c.what;
        EXPECT_EQ(gs.camera_zone_tag, c.tag) << c.what;
        // Every case starts on camera 0, so a nonzero expected camera means a switch, and only
        // then must the flag be up.
        EXPECT_EQ(Flag_Check(kFlagCameraSwitch) != 0, c.camera != 0) << c.what;
        if (c.camera != 0) {
            EXPECT_EQ(gs.camera_wanted, c.camera) << c.what;
        }
    }
}

TEST_F(ZoneTest, AZoneOfTheCurrentCameraUpdatesItsIndexAndTagWithoutASwitch) {
    Zones({{.camera = 2, .trigger = RectQuad(-1000, -1000, -500, 1000)},
           {.camera = 0, .tag = 9, .trigger = RectQuad(-1000, -1000, 1000, 1000)}});
    // A marker value that no zone here uses: it must survive, because this tick changes no camera
    // even though it updates the zone index and tag.
    Gs().camera_prev = 7;
    PlayerAt(0, 0, 0);
    Camera_Tick();
    EXPECT_EQ(Gs().camera, 0);
    EXPECT_EQ(Gs().camera_zone, 1);
    EXPECT_EQ(Gs().camera_zone_tag, 9);
    EXPECT_EQ(Gs().camera_prev, 7);
    EXPECT_FALSE(Flag_Check(kFlagCameraSwitch));
}

TEST_F(ZoneTest, TheTicksSkipTheCheckUnderFlag110AndTheZoneTickKeepsThePreviousCamera) {
    Zones({{.camera = 2, .trigger = RectQuad(-1000, -1000, 1000, 1000)}});
    PlayerAt(0, 0, 0);
    // The player stands inside the zone of camera 2, so only this flag keeps both ticks from
    // switching. Once it is cleared, the same position switches at the next tick.
    Flag_Set(kFlagCamZonesOff, 1);
    Camera_Tick();
    Camera_ZoneTick();
    EXPECT_EQ(Gs().camera, 0);
    EXPECT_EQ(Gs().camera_prev, 0);
    Flag_Set(kFlagCamZonesOff, 0);
    Camera_ZoneTick();
    EXPECT_EQ(Gs().camera, 2);
    EXPECT_EQ(Gs().camera_prev, 2) << "previous := current after the switch";
}

TEST_F(ZoneTest, APlayerOnAPartProbesWithPart8AndItsOwnFloorLevel) {
    // Both zones have the same quad, so only the level tells them apart: camera 1 takes the
    // player's level 0, camera 2 the level 5 of the part's height. Getting camera 1 shows that the
    // position came from part 8 and the level from the player.
    Zones({{.camera = 1, .level_low = 0, .level_span = 0, .trigger = RectQuad(2000, -100, 3000, 100)},
           {.camera = 2, .level_low = 5, .level_span = 0, .trigger = RectQuad(2000, -100, 3000, 100)}});
    // A chain of nine parts; part 8 stands in the zones, the player outside.
    const GuestAddr parts = Crt_malloc(9 * kPartSize);
    g_fill(parts, 0, 9 * kPartSize);
    for (u32 i = 0; i < 9; ++i) {
        PartRecord& p = PartAt(parts + kPartSize * i);
        p.flags = kPartUsed;
        // The chain ends with a next of 0 after part 8, so the part the probe needs is also the
        // last one there is.
        p.next = i < 8 ? parts + kPartSize * (i + 1) : 0;
    }
    PartAt(parts + kPartSize * 8).x = 2500;
    PartAt(parts + kPartSize * 8).y = -5000;  // part 8's own level would be 5
    Obj(0).parts = parts;
    Obj(0).flags = kObjActive | kObjOnPart;
    PlayerAt(0, 0, 0);
    Camera_Tick();
    EXPECT_EQ(Gs().camera, 1);
    Obj(0).flags = kObjActive;
    // Put back by hand, since the first tick left camera 1 current and the second result could not
    // be told from it otherwise.
    Gs().camera = 0;
    Camera_Tick();
    EXPECT_EQ(Gs().camera, 0) << "without the flag the player's own position probes";
}

TEST_F(ZoneTest, FindForCameraGivesTheFirstZoneOfTheCameraOrNone) {
    Zones({{.camera = 1}, {.camera = 2}, {.camera = 2}});
    const GuestAddr first = Gs().camera_zones;
    Gs().camera = 2;
    // Zone records are 44 bytes apart. The second and third zones both name camera 2, and the
    // earlier one must be returned, so first + 44 and not first + 88.
    EXPECT_EQ(CamZones_FindForCamera(VSN_GS_ADDR(camera_matrix), first), first + 44);
    Gs().camera = 3;
    EXPECT_EQ(CamZones_FindForCamera(VSN_GS_ADDR(camera_matrix), first), 0u);
    // The search is bounded by the count: the record for camera 1 is still in memory, but with a
    // count of 0 it must not be found.
    Gs().camera_zone_count = 0;
    Gs().camera = 1;
    EXPECT_EQ(CamZones_FindForCamera(VSN_GS_ADDR(camera_matrix), first), 0u);
}

TEST_F(CameraTest, ResetClearsTheCameraBlockAndSetsTheStartView) {
    // Fills past both ends of the range that is reset, so the bytes at 0x777 and 0x804 can show
    // that the clearing stops exactly at its limits.
    g_fill(GsAddr(0x770), 0xAB, 0xA0);
    Camera_Reset();
    for (u32 off = 0x778; off < 0x804; ++off) {
        // These three halfwords get nonzero start values, which are checked by field name after
        // the loop.
        if (off == 0x798 || off == 0x799 || off == 0x7A2 || off == 0x7A3 || off == 0x7AC || off == 0x7AD) continue;
        ASSERT_EQ(g_u8(GsAddr(off)), 0) << std::hex << off;
    }
    EXPECT_EQ(Gs().camera_angles[0], -256);
    EXPECT_EQ(Gs().camera_target[1], -1500);
    EXPECT_EQ(Gs().camera_distance, 4096);
    EXPECT_EQ(g_u8(GsAddr(0x777)), 0xAB);
    EXPECT_EQ(g_u8(GsAddr(0x804)), 0xAB);
}

// ---- Camera_Load ----

TEST_F(CameraTest, AFullCameraLoadsPictureMasksAndView) {
    CameraBlockDesc c = FullCamera();
    // The first zone belongs to another camera, so the view zone found must be the second record,
    // 44 bytes in.
    room.zones = {{.camera = 1}, {.camera = 0, .view = RectQuad(-5, -5, 5, 5)}};
    room.cameras.resize(1);
    std::vector<CameraBlockPlace> places;
    folder.Add(camera_file, CameraFile({c}, &places));
    SetCameraPlaces(room, places);
    room.cameras[0].eye = {1200, -2100, -3500};
    room.cameras[0].target = {-300, -900, 800};
    room.cameras[0].projection = 310;
    room.cameras[0].roll = 40;
    Install(room);
    Gs().camera = 0;
    Gs().camera_wanted = 0;
    // This and the two flags below start out set, because the load has to clear them and a zero
    // start would prove nothing.
    Gs().resumed_from_shop = 1;
    Flag_Set(kFlagCameraCut, 1);
    Flag_Set(kFlagCameraSwitch, 1);
    Obj(0).flags = kObjActive;
    Obj(2).flags = kObjActive;
    Obj(1).draw_flags = 0x10;
    const u32 loads = g_u32(kLoadCounter);
    // Where the block will be read to: the first place its size fits.
    const GuestAddr block = Crt_malloc(places[0].length);
    Crt_free(block);

    EXPECT_EQ(Load(), "");
    GameState& gs = Gs();
    EXPECT_EQ(g_u32(kLoadCounter), loads + 1);

    // The picture, as the decoder makes it from the same bytes.
    const GuestAddr ref = Crt_malloc(320 * 240 * 2);
    // The reference picture is decoded from a copy placed at a fixed address, after the load has
    // finished, so it cannot disturb the result under test.
    g_write(0x6F0000, c.jpeg.data(), static_cast<u32>(c.jpeg.size()));
    Bg_DecodeJpeg(ref, 0x6F0000, static_cast<u32>(c.jpeg.size()), kBgModePixels15);
    EXPECT_EQ(std::memcmp(g_ptr(kPictureBuffer), g_ptr(ref), 320 * 240 * 2), 0);
    EXPECT_EQ(gs.plate_picture, kPictureBuffer);
    EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));

    // Palette, texture block and tiles.
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u16(Vram_Addr(i, 496)), c.palette[i]) << i;
    const GuestAddr pixels = gs.mask_texture_block;
    ASSERT_NE(pixels, 0u);
    EXPECT_EQ(g_u32(kMaskPixelBufferWord), pixels);
    EXPECT_EQ(std::memcmp(g_ptr(pixels), c.pixels.data(), 2 * c.pixels.size()), 0);
    EXPECT_EQ(gs.mask_count, 3);
    EXPECT_EQ(gs.mask_list, kMaskEntries);
    // Three tiles of six vertices each.
    EXPECT_EQ(g_u32(kMaskVertexCountWord), 18u);
    // Collected in a set because the order of the tiles in the vertex array is not part of what is
    // checked.
    std::set<std::tuple<u32, u32, u32>> tiles;
    for (u32 n = 0; n < 3; ++n) {
        const GuestAddr q = g_u32(kMaskVertexArrayWord) + sizeof(MaskQuad) * n;
        tiles.insert({g_u32(q + kMaskQuadCellX), g_u32(q + kMaskQuadCellY), g_u32(q + kMaskQuadDepth)});
    }
    const std::set<std::tuple<u32, u32, u32>> want = {{32, 48, 40}, {80, 48, 300}, {304, 224, 1023}};
    EXPECT_EQ(tiles, want) << "x = cell x 16, y = (cell y x 16) & 0xF0";
    EXPECT_EQ(g_i32(kMaskShiftApplied), 0);

    // The view.
    EXPECT_EQ(gs.camera_eye[0], 1200);
    EXPECT_EQ(gs.camera_target[2], 800);
    EXPECT_EQ(ReadGeomScreen(), 310);
    const GuestAddr look = Scratch_Alloc(8);
    g_fill(look, 0, 8);
    Angles_LookAt(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(camera_eye), look);
    EXPECT_EQ(gs.camera_angles[0], g_i16(look));
    EXPECT_EQ(gs.camera_angles[1], g_i16(look + 2));
    EXPECT_EQ(gs.camera_angles[2], 40);
    // The view matrix is rebuilt from the negated first two angles and the unchanged roll. Only
    // its first 18 bytes are compared, nine 16-bit elements of rotation; what follows them is left
    // out.
    g_set_i16(look, static_cast<i16>(-gs.camera_angles[0]));
    g_set_i16(look + 2, static_cast<i16>(-gs.camera_angles[1]));
    g_set_i16(look + 4, 40);
    const GuestAddr m = Crt_malloc(32);
    g_fill(m, 0, 32);
    RotMatrixZXY(look, m);
    Scratch_Free(8);
    EXPECT_EQ(std::memcmp(g_ptr(VSN_GS_ADDR(camera_matrix)), g_ptr(m), 18), 0);
    EXPECT_EQ(gs.view_offset[0], 0);
    EXPECT_EQ(gs.view_offset[1], 0);
    EXPECT_EQ(gs.camera_distance, Camera_Distance(VSN_GS_ADDR(camera_eye), VSN_GS_ADDR(camera_target)));
    EXPECT_EQ(gs.camera_view_zone, gs.camera_zones + 44) << "the camera's first zone";

    // Objects, flags, the block.
    EXPECT_EQ(Obj(0).draw_flags & 2, 2);
    EXPECT_EQ(Obj(2).draw_flags & 2, 2);
    EXPECT_EQ(Obj(1).draw_flags, 0x10) << "inactive objects keep their lights";
    EXPECT_FALSE(Flag_Check(kFlagCameraCut));
    EXPECT_FALSE(Flag_Check(kFlagCameraSwitch));
    EXPECT_EQ(gs.resumed_from_shop, 0);
    // The address may have been handed out again to something smaller that outlives the load. So
    // either no block starts there, or the one that does is too small to be the camera block.
    EXPECT_TRUE(!Crt_IsBlock(block) || Crt_BlockSize(block) < places[0].length) << "the block was freed";
}

TEST_F(CameraTest, InTheContinueModeThePlateFlagStays) {
    Room({FullCamera()});
    // The fixture's mode is 3, in which the load raises the flag. Here the picture is still
    // loaded, but the flag must stay down.
    Gs().game_mode = 4;
    EXPECT_EQ(Load(), "");
    EXPECT_FALSE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
}

TEST_F(CameraTest, AVideoMemoryTextureIsUnpackedAtTheWorkAreaAndWritten) {
    CameraBlockDesc c = FullCamera();
    c.texture = MaskTexture::Vram;
    c.texture_rect = {640, 16, 64, 32};
    c.pixels.assign(64 * 32, 0);
    // 37 is odd, so the 2048 values stay distinct even after wrapping to 16 bits, and a shifted or
    // misplaced row cannot pass by chance.
    for (u32 i = 0; i < c.pixels.size(); ++i) c.pixels[i] = static_cast<u16>(i * 37 + 1);
    // A stale value, so that the 0 expected after the load must have been written by it.
    Gs().mask_texture_block = 0x1234;
    Room({c});
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(Gs().mask_texture_block, 0u);
    EXPECT_EQ(g_u32(kMaskPixelBufferWord), 0u);
    EXPECT_EQ(std::memcmp(g_ptr(kCameraTextureWork), c.pixels.data(), 2 * c.pixels.size()), 0);
    for (u32 y = 0; y < 32; y += 7)
        for (u32 x = 0; x < 64; x += 5) EXPECT_EQ(g_u16(Vram_Addr(640 + x, 16 + y)), c.pixels[64 * y + x]);
    EXPECT_EQ(g_u32(kMaskVertexCountWord), 18u) << "the tiles are set up without a pixel block";
}

TEST_F(CameraTest, ADummCameraLoadsPictureViewAndTilesButNoTexture) {
    CameraBlockDesc c = FullCamera();
    c.texture = MaskTexture::Dumm;
    Gs().mask_texture_block = 0x1234;
    Room({c});
    // Taken after the room is installed and just before the load, so a palette or texture write by
    // the load changes the hash.
    const u64 vram = Hash(kVram, kVram + kVramBytes);
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(Hash(kVram, kVram + kVramBytes), vram) << "no palette, no texture";
    EXPECT_EQ(Gs().mask_texture_block, 0u);
    EXPECT_EQ(Gs().mask_count, 3);
    EXPECT_EQ(g_u32(kMaskVertexCountWord), 18u);
    EXPECT_EQ(g_u32(kMaskPixelBufferWord), 0u);
    EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
}

TEST_F(CameraTest, TheExtraModesOnlySetTheProjection) {
    Room({FullCamera()});
    Gs().game_type = 1;
    // An unchanged load counter and picture buffer show that this mode returns without loading the
    // camera block, although a complete one is present.
    const u32 loads = g_u32(kLoadCounter);
    const u64 plate = Hash(kPictureBuffer, kPictureBuffer + 320 * 240 * 2);
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(ReadGeomScreen(), 230);
    EXPECT_EQ(g_u32(kLoadCounter), loads);
    EXPECT_EQ(Hash(kPictureBuffer, kPictureBuffer + 320 * 240 * 2), plate);
}

// Everything a load may write, hashed.
struct Snapshot {
    u64 work, masks, vram, camera;
    u32 flags;
    static Snapshot Take() {
        // The first range takes in the installed room at 0x5E0000 as well as the work area below
        // it. The two flags are packed into bits 0 and 1.
        return {Hash(0x5A0000, 0x600000), Hash(0x6B9500, 0x6E6D00), Hash(kVram, kVram + kVramBytes),
                Hash(GsAddr(0x778), GsAddr(0x7D0)), Flag_Check(kFlagCameraCut) | Flag_Check(kFlagCameraSwitch) << 1};
    }
    // The defaulted comparison covers every member, so a range added to the struct is compared as
    // soon as Take fills it.
    bool operator==(const Snapshot&) const = default;
};

TEST_F(CameraTest, AMissingFileChangesNothingAndSaysSo) {
    room.cameras.resize(1);
    // The room is installed but no camera file is added to the folder, which is what makes the
    // open fail.
    Install(room);
    Gs().resumed_from_shop = 1;
    Flag_Set(kFlagCameraCut, 1);
    Flag_Set(kFlagCameraSwitch, 1);
    const Snapshot before = Snapshot::Take();
    EXPECT_EQ(Load(), "Vessane: camera file ST100.DBS could not be opened.\n");
    EXPECT_TRUE(Snapshot::Take() == before);
    EXPECT_EQ(Gs().resumed_from_shop, 1);
}

TEST_F(CameraTest, DamagedBlocksAreRefusedWholeWithTheirLine) {
    struct Case {
        const char* what;
        void (*damage)(CameraBlockDesc&);
        i32 trim;  // bytes cut from the block's length in the room's record
    } cases[] = {
        {"a list over 0x8000 bytes", [](CameraBlockDesc& c) { c.list_length = 0x8004; }, 0},
        {"a list past the block",
         [](CameraBlockDesc& c) {
             // Just under the 0x8000 limit, so the size limit alone would accept it. The short
             // picture and absent texture keep the block smaller than the list claims to be.
             c.list_length = 0x7FF0;
             c.texture = MaskTexture::Dumm;
             c.jpeg.resize(64);
         },
         0},
        {"a picture past the block",
         [](CameraBlockDesc& c) { c.jpeg_length = static_cast<u32>(c.jpeg.size()) + 0x10000; }, 0},
        {"a picture length that wraps", [](CameraBlockDesc& c) { c.jpeg_length = 0xFFFFF800; }, 0},
        {"a palette over its 2048 bytes",
         [](CameraBlockDesc& c) {
             // 1025 entries of 2 bytes are 2050 bytes, one entry over the limit.
             c.palette_rect = {0, 496, 1025, 1};
         },
         0},
        {"a palette past the block", [](CameraBlockDesc& c) { c.packed = ""; }, 2048 - 16},
        {"a texture past the block", [](CameraBlockDesc& c) { c.packed_length = 0x100000; }, 0},
        {"a block shorter than its header", [](CameraBlockDesc&) {}, -1},
    };
    for (const Case& c : cases) {
        FreshGuest();
        SetUp();
        room = RoomDesc{};
        CameraBlockDesc cam = FullCamera();
        c.damage(cam);
        std::vector<CameraBlockPlace> places;
        folder.Add(camera_file, CameraFile({cam}, &places));
        room.cameras.resize(1);
        SetCameraPlaces(room, places);
        // Only the length in the room's record shrinks; the file stays complete, so the refusal
        // has to come from the record. A negative trim is a mark, not a count, and sets a length
        // of 0x40.
        if (c.trim > 0) room.cameras[0].length -= static_cast<u32>(c.trim);
        if (c.trim < 0) room.cameras[0].length = 0x40;
        Install(room);
        Gs().camera = 0;
        Gs().camera_wanted = 0;
        Flag_Set(kFlagCameraSwitch, 1);
        const Snapshot before = Snapshot::Take();
        EXPECT_EQ(Load(), "Vessane: camera 0 of ST100.DBS is damaged.\n") << c.what;
        EXPECT_TRUE(Snapshot::Take() == before) << c.what;
    }
}

TEST_F(CameraTest, AStreamUnpackingPast256KbStopsAtTheWorkAreaEnd) {
    CameraBlockDesc c = FullCamera();
    c.texture = MaskTexture::Vram;
    // 0x48000 bytes are 0x8000 more than the 256 KB work area, so an unpacker without a limit
    // would run on into the room data at 0x5E0000.
    c.pixels.assign(0x24000, 0x5A5A);  // 0x48000 bytes
    Room({c});
    const u64 room_data = Hash(0x5E0000, 0x600000);
    EXPECT_EQ(Load(), "");
    // Reads 64 bytes before the end, to show that the output was cut at the limit and not refused
    // altogether.
    EXPECT_EQ(g_u16(0x5DFFC0), 0x5A5A) << "unpacked up to the end of the work area";
    EXPECT_EQ(Hash(0x5E0000, 0x600000), room_data) << "the room at 0x5E0000 is never overwritten";
}

TEST_F(CameraTest, MaskCountsAreLimitedByTheListAndThePixelBlock) {
    struct Case {
        const char* what;
        // An empty optional leaves the value to the file writer, so each case changes one number
        // and keeps the other consistent with the data.
        std::optional<i16> count;
        std::optional<u32> texture_length;
        i16 want;
    } cases[] = {
        {"count above the list", 10, {}, 3},
        {"negative count", -2, {}, 0},
        {"pixel block of two cells", {}, 2 * 648 + 100, 2},
        {"no block the heap can hold", {}, 0x7FFFFFF0, 3},
        {"decoded length 0", {}, 0, 3},
    };
    for (const Case& c : cases) {
        FreshGuest();
        SetUp();
        room = RoomDesc{};
        CameraBlockDesc cam = FullCamera();
        cam.mask_count = c.count;
        cam.texture_length = c.texture_length;
        Room({cam});
        // Looks only for the program's own prefix, so other output, for instance about a failed
        // allocation, does not fail the case.
        EXPECT_EQ(Load().find("Vessane:"), std::string::npos) << c.what;
        EXPECT_EQ(Gs().mask_count, c.want) << c.what;
        // A block is kept only if there are tiles to use it and its length is nonzero and
        // obtainable. 0x10000 merely separates the 1396-byte case from the one that is too large
        // for the heap.
        const bool kept = c.want != 0 && (!c.texture_length || (*c.texture_length != 0 && *c.texture_length < 0x10000));
        EXPECT_EQ(Gs().mask_texture_block != 0, kept) << c.what;
        EXPECT_EQ(g_u32(kMaskPixelBufferWord), Gs().mask_texture_block) << c.what;
    }
}

TEST_F(CameraTest, AHeapTextureWithoutTilesIsFreedAtOnce) {
    CameraBlockDesc c = FullCamera();
    // With no tiles nothing would use the pixels, so the load must not leave a block behind in
    // mask_texture_block.
    c.masks.clear();
    Room({c});
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(Gs().mask_count, 0);
    EXPECT_EQ(Gs().mask_texture_block, 0u);
    const GuestAddr a = Crt_malloc(static_cast<u32>(2 * c.pixels.size()));
    const GuestAddr b = Crt_malloc(static_cast<u32>(2 * c.pixels.size()));
    EXPECT_TRUE(Crt_IsBlock(a) && Crt_IsBlock(b));
}

TEST_F(CameraTest, NoZoneForTheCameraLeavesNoViewZone) {
    room.zones = {{.camera = 3}};
    Room({FullCamera()});
    // A stale address that the load has to replace with 0 when no zone names camera 0.
    Gs().camera_view_zone = 0x5E0100;
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(Gs().camera_view_zone, 0u);
}

TEST_F(CameraTest, TheWantedCameraGivesTheBlockAndTheCurrentOneTheView) {
    CameraBlockDesc a = FullCamera(), b = FullCamera();
    // A different picture from the first block's, so the decoded result tells which block was
    // read.
    b.jpeg = JpegEncode(MakeTestPicture(320, 240, 99));
    Room({a, b}, 0);
    room.cameras[1].eye = {7, -7, 7};
    // Installed a second time because the eye was changed after Room had already written the
    // records to the guest.
    Install(room);
    Gs().camera = 1;
    Gs().camera_wanted = 1;
    EXPECT_EQ(Load(), "");
    EXPECT_EQ(Gs().camera_eye[0], 7);
    const GuestAddr ref = Crt_malloc(320 * 240 * 2);
    g_write(0x6F0000, b.jpeg.data(), static_cast<u32>(b.jpeg.size()));
    Bg_DecodeJpeg(ref, 0x6F0000, static_cast<u32>(b.jpeg.size()), kBgModePixels15);
    EXPECT_EQ(std::memcmp(g_ptr(kPictureBuffer), g_ptr(ref), 320 * 240 * 2), 0);
}

}  // namespace
