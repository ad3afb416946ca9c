// Full-screen gadgets through the real frame loop on the OpenGL back end
// (offscreen, llvmpipe): a tint over the plate in blend modes 0, 1 and 2
// (the device's half mix, sum and darkening by one minus the colour), and the
// red pulse added over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "effects/effect_loop_gl_fixture.h"
#include "effects/stage_gadgets.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"

namespace {

using namespace effect_loop_gl;
using gltest::Rgb;
using gltest::RgbNear;

VSN_ROUTINE_TABLE(zz_gadget_frame_gl, RoutineEntry{kPlayTaskId, PlayTask, "Test_GadgetPlayTask"});

class GadgetFrameGl : public EffectLoopGl {
   protected:
    // A room whose one thread only waits, area `area`'s kind tables and the
    // player standing in it.
    void Room(u32 (*set_tables)(u32)) {
        ScriptAsm a;
        a.Sub(0);
        const ScriptAsm::Label end = a.Here();
        a.Wait(1);
        a.Branch(kCondAlways, end);
        InstallScript(a);
        set_tables(0);
        SetCollisionGroups(player_test::OpenRoomGroups());
        SetCharacter(0, 1);
        EnterPlayer(3000, 0, 3000, 0);
        Flag_Set(kFlagDrawStageEffects, 1);
    }
    // Stage-effect record 1 in use with the kind; its address.
    static GuestAddr Place(u8 kind) {
        const GuestAddr r = StageEffSlot(1);
        g_fill(r, 0, kStageEffSize);
        StageEffAt(r).flags = kStageEffInUse;
        StageEffAt(r).kind = kind;
        return r;
    }
    static bool Everywhere(u32 c) {
        for (auto [x, y] : {std::pair{2, 2}, {637, 2}, {2, 477}, {637, 477}, {320, 240}})
            if (!RgbNear(HeadlessGl_Pixel(x, y), c, 8)) return false;
        return true;
    }
};

u32 Clamp(double v) { return static_cast<u32>(std::clamp(v, 0.0, 255.0)); }

TEST_F(GadgetFrameGl, ATintCoversThePictureByItsBlendMode) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Room(Area1_SetTables);
    const double p = C8(8);
    struct Case {
        u8 blend;
        u32 want;
    };
    const Case cases[] = {
        {0, Rgb((p + 160) / 2, (p + 80) / 2, (p + 0) / 2)},
        {1, Rgb(Clamp(p + 160), Clamp(p + 80), Clamp(p))},
        // Mode 2 on this device scales the picture by one minus the colour.
        {2, Rgb(p * (1 - 160 / 255.0), p * (1 - 80 / 255.0), p)},
    };
    StartLoop();
    for (const Case& c : cases) {
        const GuestAddr r = Place(19);
        auto& t = TintOf(StageEffAt(r));
        t.value[0] = 160;
        t.value[1] = 80;
        t.value[2] = 0;
        t.max[0] = t.min[0] = 160;  // held at the start colour (limits in tens of the stored value)
        t.max[1] = t.min[1] = 80;
        t.max[2] = t.min[2] = 0;
        t.blend = c.blend;
        for (u32 pass = 0; pass < 4; ++pass) ASSERT_TRUE(Frame_Pass());
        EXPECT_TRUE(Everywhere(c.want)) << "blend " << int{c.blend} << ": " << std::hex << HeadlessGl_Pixel(320, 240)
                                        << " want " << c.want;
        StageEffAt(r).step = 2;  // the script frees it
        for (u32 pass = 0; pass < 3; ++pass) ASSERT_TRUE(Frame_Pass());
        EXPECT_TRUE(Everywhere(Plate())) << "blend " << int{c.blend} << " freed";
    }
}

TEST_F(GadgetFrameGl, ThePulseAddsItsRedOverThePicture) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Room(Area2_SetTables);
    const GuestAddr r = Place(21);
    PulseOf(StageEffAt(r)).period = 16;
    StartLoop();
    bool redder = false;
    for (u32 pass = 0; pass < 20; ++pass) {
        ASSERT_TRUE(Frame_Pass());
        const u32 px = HeadlessGl_Pixel(320, 240);
        const u32 red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF;
        EXPECT_NEAR(green, C8(8), 8) << "pass " << pass;
        if (red > C8(8) + 16) redder = true;
    }
    EXPECT_TRUE(redder) << "the red rises four a frame";
}

}  // namespace
