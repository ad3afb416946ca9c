// A loaded camera on the real OpenGL back end (offscreen, llvmpipe): the
// picture on screen is the decoder's picture as the plate presents it, and a
// mask tile covers a quad in a farther ordering-table slot but not one in a
// nearer slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/device.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/quit.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/room_header.h"
#include "state/room_records.h"
#include "support/data_files.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "support/jpeg_maker.h"
#include "support/room_files.h"
#include "world/camera.h"
#include "world/room_load.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kQuads = 0x680000;  // the test's own packets
constexpr u32 kFarSlot = 600, kTileSlot = 300, kNearSlot = 100;

double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }
u32 Rgb15(u16 p) { return gltest::Rgb(C8(p & 31), C8((p >> 5) & 31), C8((p >> 10) & 31)); }

class CameraGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        Disc_CloseAll();
        Quit_Reset();
        folder.Use();
        GameState& gs = Gs();
        gs.progress.stage = 1;
        gs.progress.room = 0;
        gs.game_mode = 3;
        gs.depth_shift = 4;
    }

    // One pass: the two quads in their slots, then the frame's drawing (the
    // masks and the scene table into the screen list).
    void DrawPass() {
        gltest::BeginFrame();
        // Green far quad over the tile's left half, blue near quad over its right half.
        Quad(kQuads, 150, 168, 0, 0xFF, 0, kFarSlot);
        Quad(kQuads + 64, 168, 190, 0, 0, 0xFF, kNearSlot);
        Frame_Draw();
    }
    // A flat quad from x0 to x1 (picture units), rows 100..140, at a slot.
    static void Quad(GuestAddr p, f32 x0, f32 x1, u8 r, u8 g, u8 b, u32 slot) {
        PolyF4 q{};
        q.head = PrimHead{0, r, g, b, kCodePolyF4};
        const f32 z = static_cast<f32>(slot << 4) / (2048 << 4);
        q.xyz0 = PacketXyz{x0, 100, z};
        q.xyz1 = PacketXyz{x1, 100, z};
        q.xyz2 = PacketXyz{x0, 140, z};
        q.xyz3 = PacketXyz{x1, 140, z};
        g_write(p, &q, sizeof q);
        OtAdd(SceneOt_Addr(g_u32(kBufferIndexWord)) + 4 * slot, p);
    }

    DataFolder folder;
};

TEST_F(CameraGl, ThePictureIsShownAndAMaskTileCoversOnlyWhatLiesBehindIt) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    CameraBlockDesc cam;
    cam.jpeg = JpegEncode(MakeTestPicture(320, 240, 11));
    cam.masks = {{10, 7, static_cast<i16>(kTileSlot)}};  // picture (160, 112) to (176, 128)
    cam.pixels = MaskCells(1, 0x801F, 0x801F);           // opaque red
    std::vector<CameraBlockPlace> places;
    const u32 camera_file = static_cast<u32>(RoomRecordAt(Room_Record(1, 0)).camera_file);
    folder.Add(camera_file, CameraFile({cam}, &places));
    RoomDesc room;
    room.cameras.resize(1);
    SetCameraPlaces(room, places);
    const std::string data = RoomData(room);
    g_write(kRoomFileBase, data.data(), static_cast<u32>(data.size()));
    Room_SetPointers(kRoomHeader);
    CamZones_Init();
    Gs().camera = 0;
    Gs().camera_wanted = 0;
    Camera_Load();
    ASSERT_EQ(Gs().mask_count, 1);
    Flag_Set(kFlagDrawMasks, 1);

    // The decoder's own picture of the same bytes.
    const GuestAddr src = Crt_malloc(static_cast<u32>(cam.jpeg.size()));
    const GuestAddr ref = Crt_malloc(320 * 240 * 2);
    g_write(src, cam.jpeg.data(), static_cast<u32>(cam.jpeg.size()));
    Bg_DecodeJpeg(ref, src, static_cast<u32>(cam.jpeg.size()), kBgModePixels15);

    for (u32 pass = 0; pass < 2; ++pass) {
        DrawPass();
        Frame_End();
    }
    // The plate: every 16th picture pixel away from the quads. The plate is
    // scaled up with filtering, so each screen pixel lies, channel by channel,
    // within the range of the picture pixel and its eight neighbours.
    int wrong = 0;
    for (u32 y = 4; y < 240; y += 16)
        for (u32 x = 4; x < 320; x += 16) {
            if (y >= 96 && y <= 144 && x >= 146 && x <= 194) continue;
            const u32 got = HeadlessGl_Pixel(2 * static_cast<i32>(x) + 1, 2 * static_cast<i32>(y) + 1);
            bool inside = true;
            for (u32 shift : {16u, 8u, 0u}) {
                int lo = 255, hi = 0;
                for (u32 dy = y - 1; dy <= y + 1; ++dy)
                    for (u32 dx = x - 1; dx <= x + 1; ++dx) {
                        const int c = static_cast<int>((Rgb15(g_u16(ref + 2 * (320 * dy + dx))) >> shift) & 0xFF);
                        lo = std::min(lo, c);
                        hi = std::max(hi, c);
                    }
                const int g = static_cast<int>((got >> shift) & 0xFF);
                if (g < lo - 4 || g > hi + 4) inside = false;
            }
            if (!inside) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "plate pixels that differ from the decoded picture";

    const struct Point {
        const char* name;
        i32 x, y;  // picture units
        u32 want;
    } points[] = {
        {"far quad outside the tile", 155, 120, gltest::Rgb(0, 255, 0)},
        {"tile over the far quad", 164, 120, gltest::Rgb(255, 0, 0)},
        {"near quad over the tile", 172, 120, gltest::Rgb(0, 0, 255)},
        {"near quad outside the tile", 185, 120, gltest::Rgb(0, 0, 255)},
    };
    for (const Point& p : points) EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(2 * p.x + 1, 2 * p.y + 1), p.want, 8)) << p.name;
}

}  // namespace
