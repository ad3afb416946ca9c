// Type-3 sprites through the game frame's effect-object pass: a sprite lives
// exactly its animation's frames and is freed the frame after the end; bit 4
// keeps it on its first frame; bit 3 outlives the end and its owner.
#include <gtest/gtest.h>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/stage_eff_record.h"
#include "world/game_task.h"

namespace {

using namespace effect_test;

class EffectFrame : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        // Only the effect-object pass has work: everything else stands still.
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagScriptTickOff, kFlagEnemySetsOff,
                           kFlagWeaponHudOff, kFlagLightPickOff, kFlagPlayerFrozen, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        anim_ = g_u32(kEffectLookTable + 8 * 3 + 4);
        WriteAnim(anim_, {{1, 0, 1}, {2, 0, 1}, {1, 1, 1}});
    }
    GuestAddr anim_ = 0;
};

TEST_F(EffectFrame, ASpriteLivesItsThreeFramesThroughTheGameFrame) {
    const GuestAddr e = Sprite(3);
    const GuestAddr frames[3] = {anim_, anim_ + 8, anim_ + 24};
    for (GuestAddr f : frames) {
        Game_Frame();
        ASSERT_NE(EffAt(e).flags & kEffInUse, 0u);
        EXPECT_NE(EffAt(e).flags & kEffVisible, 0u);
        EXPECT_EQ(EffAt(e).anim_frame, f);
    }
    Game_Frame();
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
}

TEST_F(EffectFrame, Bit4StaysOnItsFirstFrameAndBit3OutlivesItsEndAndOwner) {
    const GuestAddr owner = Owner(kStageKindSlots, 2);
    const GuestAddr still = Sprite(3, 0, kDrawNoAnim);
    const GuestAddr kept = Sprite(3, owner, kDrawUncounted);
    Game_Frame();
    EXPECT_EQ(StageEffAt(owner).slots.live, 1);
    StageEffAt(owner).flags = 0;
    for (int i = 0; i < 8; ++i) Game_Frame();
    EXPECT_NE(EffAt(still).flags & kEffInUse, 0u);
    EXPECT_EQ(EffAt(still).anim_frame, anim_);
    EXPECT_NE(EffAt(kept).flags & kEffInUse, 0u);
    EXPECT_EQ(EffAt(kept).anim_frame, anim_ + 24);
    EXPECT_EQ(StageEffAt(owner).slots.live, 1);
}

}  // namespace
