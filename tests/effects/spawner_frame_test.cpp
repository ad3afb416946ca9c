// A spawner through the game frame: a one-entry script puts a look-3 sprite
// on body part 3 of an object; the sprite follows the part as it moves
// through the sprite's animation and the spawner is freed after its script.
// A script of only its end marker spawns nothing and is freed on the next
// frame.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/spawn_script.h"
#include "world/game_task.h"

namespace {

using namespace effect_test;

// Drives two spawners on one object through Game_Frame, one with a sprite entry and one with
// nothing but an end marker. SetUp writes both scripts and the three-frame animation into guest
// memory and hangs a chain of four parts on the object. The test attaches both spawners, looks for
// the one object they made, then moves its part before each frame and checks where the sprite
// stands.
constexpr GuestAddr kOneSprite = 0x67C290, kEndOnly = 0x67C264;

class SpawnerFrame : public EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagScriptTickOff, kFlagEnemySetsOff,
                           kFlagWeaponHudOff, kFlagLightPickOff, kFlagPlayerFrozen, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        // The look table has 8 bytes a look, and the word at +4 is the animation's address; the
        // index 3 must match the look in the script entry below.
        anim_ = g_u32(kEffectLookTable + 8 * 3 + 4);
        WriteAnim(anim_, {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
        source = ObjectSlot(1);
        ObjAt(source).flags = 1;
        ObjAt(source).scale_x = 4096;
        // Part 0 hangs on the object and each later part on the one before it. 4096 on the
        // diagonal stands for 1, so the parts add no turn or stretch.
        for (u32 k = 0; k < 4; ++k) {
            PartRecord& p = PartAt(PartSlot(k));
            p.flags = 1;
            p.next = k < 3 ? PartSlot(k + 1) : 0;
            p.parent = k == 0 ? source : PartSlot(k - 1);
            for (int r = 0; r < 3; ++r) p.world.m[r][r] = 4096;
        }
        ObjAt(source).parts = PartSlot(0);
        SpawnScriptEntry s{};
        std::memset(&s, 0, sizeof s);
        s.type = 3;
        s.look = 3;
        s.part = 3;
        s.width = s.height = 16;
        s.r = s.g = s.b = 128;
        s.extra = 0x2C;
        std::memcpy(&SpawnEntryAt(kOneSprite), &s, sizeof s);
        g_set_u32(kOneSprite + kSpawnEntrySize, kSpawnScriptEnd);
        // The fill also clears the marker's frame, which makes the marker due at clock 0.
        g_fill(kEndOnly, 0, kSpawnEntrySize);
        g_set_u32(kEndOnly, kSpawnScriptEnd);
    }
    GuestAddr anim_ = 0, source = 0;
};

TEST_F(SpawnerFrame, TheSpriteFollowsItsPartAndTheSpawnerEndsWithItsScript) {
    const GuestAddr s = Effect_Attach(source, kOneSprite);
    const GuestAddr empty = Effect_Attach(source, kEndOnly);
    ASSERT_NE(s, 0u);
    ASSERT_NE(empty, 0u);
    GuestAddr sprite = 0;
    // Effect_Attach has already played frame 0 of the script, so the sprite exists before the
    // first Game_Frame.
    for (u32 i = 0; i < EffectCount(); ++i) {
        const GuestAddr e = EffectSlot(i);
        if (e != s && e != empty && (EffAt(e).flags & kEffInUse) != 0) {
            ASSERT_EQ(sprite, 0u) << "one object only";
            sprite = e;
        }
    }
    ASSERT_NE(sprite, 0u);
    EXPECT_EQ(EffAt(sprite).parent, PartSlot(3));
    const GuestAddr frames[3] = {anim_, anim_ + 8, anim_ + 16};
    // The part moves before the frame runs, so the sprite must take up the new place in that same
    // frame: at f = 2, x is 200 and z is -40.
    for (int f = 0; f < 3; ++f) {
        PartAt(PartSlot(3)).x = static_cast<i16>(100 + 50 * f);
        PartAt(PartSlot(3)).z = static_cast<i16>(-20 * f);
        Game_Frame();
        EXPECT_EQ(EffAt(s).flags & kEffInUse, 0u) << f;
        EXPECT_EQ(EffAt(empty).flags & kEffInUse, 0u) << f;
        const EffectObject& x = EffAt(sprite);
        ASSERT_NE(x.flags & kEffInUse, 0u) << f;
        EXPECT_NE(x.flags & kEffVisible, 0u) << f;
        EXPECT_EQ(x.anim_frame, frames[f]) << f;
        EXPECT_EQ(x.frame.t[0], 100 + 50 * f) << f;
        EXPECT_EQ(x.frame.t[2], -20 * f) << f;
    }
    Game_Frame();
    EXPECT_EQ(EffAt(sprite).flags & kEffInUse, 0u);
}

}  // namespace
