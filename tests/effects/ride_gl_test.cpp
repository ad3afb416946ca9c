// The ride's hit flash on the OpenGL back end (offscreen, llvmpipe): a room
// drawn white far back in the scene table, then the ride's drawing with a
// running hit timer: its two subtracting quads leave (255, 255 - t, 255 - t)
// over both halves of the screen, and nothing without a hit.
#include <gtest/gtest.h>

#include "effects/ride.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/stage_eff_record.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"

namespace {

class RideGl : public GuestGlTest {
   protected:
    // One frame: the white room in the farthest slot, the ride's drawing,
    // the scene into screen entry 6 as the scene pass links it.
    void Frame(i16 hit_timer) {
        Rw().hit_timer = hit_timer;
        const u32 b = gltest::BeginFrame();
        const GuestAddr p = Packet_Alloc<PolyF4>();
        ASSERT_NE(p, 0u);
        PolyF4 q{};
        q.head = PrimHead{0, 255, 255, 255, kCodePolyF4};
        q.xyz0 = PacketXyz{0, 0, 0.99f};  // far back: the depth test keeps what is nearer
        q.xyz1 = PacketXyz{320, 0, 0.99f};
        q.xyz2 = PacketXyz{0, 240, 0.99f};
        q.xyz3 = PacketXyz{320, 240, 0.99f};
        g_write(p, &q, sizeof q);
        Draw_LinkSized(Draw_SceneSlot(kLastSlot), p, 5);
        const GuestAddr record = Crt_malloc(kStageEffSize);
        g_fill(record, 0, kStageEffSize);
        Flag_Set(kFlagBusy, 1);  // no gauge: the picture is the room and the flash alone
        Ride_Draw(record);
        gltest::LinkScene(b, 6);
        Frame_End();
    }
};

TEST_F(RideGl, TheHitFlashTurnsAWhiteRoomRed) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    struct Row {
        i16 timer;
        u32 rgb;
    };
    // The timer's low byte is the cyan taken away; 0 draws no flash.
    const Row rows[] = {{0, 0xFFFFFF}, {240, 0xFF0F0F}, {0x1FF, 0xFF0000}, {128, 0xFF7F7F}};
    for (const Row& r : rows) {
        Frame(r.timer);
        // Both quads: left of x 255 and right of it, in drawing units.
        for (const auto& [x, y] : {std::pair{40.0f, 60.0f}, {200.0f, 200.0f}, {300.0f, 30.0f}})
            EXPECT_TRUE(gltest::RgbNear(gltest::UnitPixel(x, y), r.rgb, 2))
                << "timer " << r.timer << " at " << x << "," << y << ": " << std::hex << gltest::UnitPixel(x, y);
    }
}

}  // namespace
