// An area-1 spark field through the real frame loop on the OpenGL back end:
// room 1's script places the area controller (op 0x44, kind 20) over one
// effect slot; the slot's nine sparks light their dots at the places their
// record holds, and nothing else of the picture changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "effects/effect_loop_gl_fixture.h"
#include "effects/puffs_sparks.h"
#include "gfx/core/geometry.h"
#include "state/effect_object.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/pool_carving.h"

namespace {

using namespace effect_loop_gl;
using gltest::RgbNear;

// The play task's id is registered by the effect-loop test of this binary.

constexpr u8 kFirstSlot = 6;
constexpr u8 kGreatest = 160;  // the field's greatest r, g and b

class SparkFieldGl : public EffectLoopGl {
   protected:
    // Thread 0 places the area controller (stage slot 0, kind 20, effect slot
    // kFirstSlot, one slot, greatest colour kGreatest), then waits for ever.
    void Script() {
        ScriptAsm a;
        a.Sub(0).Wait(2);
        a.GameOp(0x44, {0, 20, kFirstSlot | 1 << 8, kGreatest | kGreatest << 8, kGreatest, 0, 0, 0}, true);
        const ScriptAsm::Label end = a.Here();
        a.Wait(1);
        a.Branch(kCondAlways, end);
        InstallScript(a);
        Area1_SetTables();
    }
    // Where spark k is drawn, on the 640 x 480 picture (two pixels a unit).
    static std::pair<int, int> Place(GuestAddr e, u32 k) {
        const GuestAddr b = e + kSparkSlots[k].block;
        const i32 phase = g_i16(b + 6);
        const i32 x = g_i16(b) + rcos((2 * phase) & 0xFFE) / 1024;
        const i32 y = g_i16(b + 2) + rsin(phase) / 512;
        return {2 * x, 2 * y};
    }
};

TEST_F(SparkFieldGl, NineDotsLightAtTheirPlaces) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Script();
    SetCollisionGroups(player_test::OpenRoomGroups());
    SetCharacter(0, 1);
    EnterPlayer(3000, 0, 3000, 0);
    StartLoop();
    const GuestAddr e = EffectSlot(kFirstSlot);
    for (u32 pass = 0; pass < 12; ++pass) ASSERT_TRUE(Frame_Pass());
    ASSERT_EQ(EffAt(e).type, 16);
    ASSERT_EQ(EffAt(e).flags & kEffInUse, kEffInUse);
    ASSERT_EQ(EffAt(e).state, 1);
    // The last frame's places: its draw came after its turn. The dots are
    // added onto the plate, so each is brighter than it.
    u32 on_screen = 0;
    for (u32 k = 0; k < kSparkCount; ++k) {
        const auto [x, y] = Place(e, k);
        if (x < 0 || y < 0 || x > 638 || y > 478) continue;
        ++on_screen;
        const u32 c = HeadlessGl_Pixel(x, y);
        EXPECT_FALSE(RgbNear(c, Plate(), 20)) << "spark " << k << " at " << x << "," << y;
        const u8 r = g_u8(e + kSparkSlots[k].r);
        EXPECT_GT(r, 0) << k;  // brightening by 8 a draw toward the greatest
        EXPECT_EQ(r % 8, 0) << k;
    }
    EXPECT_GE(on_screen, 7u);
    // Each dot is one unit (2 x 2 pixels): its neighbours two pixels off show
    // the plate, unless another spark lies near.
    for (u32 k = 0; k < kSparkCount; ++k) {
        const auto [x, y] = Place(e, k);
        if (x < 2 || y < 2 || x > 636 || y > 476) continue;
        bool alone = true;
        for (u32 j = 0; j < kSparkCount; ++j) {
            const auto [u, v] = Place(e, j);
            if (j != k && std::abs(u - x) <= 6 && std::abs(v - y) <= 6) alone = false;
        }
        if (!alone) continue;
        for (auto [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}})
            EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(x + dx, y + dy), Plate(), 6))
                << "spark " << k << " " << dx << "," << dy;
    }
}

}  // namespace
