// The screen-light flashes of creatures: the spawn-script stage effect each
// builds, and the sound (and shake) that follow also when the stage-effect
// pool is full.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/creature_services.h"
#include "guest/memory.h"
#include "sound/sound_fixture.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

using namespace sound_test;

constexpr u32 kObjects = 6, kStages = 8, kStageScript = 3;

class CreatureFlash : public SoundTest {
   protected:
    void SetUp() override {
        SoundTest::SetUp();
        // One voice for each flash sound, then the room's pools.
        MakeBank(0, {{1, 0, 1, 0, 127, 64}, {2, 0, 2, 0, 127, 64}}, {ToneWav(), ToneWav()});
        SetDescriptor(116, 0, 1, 0);
        SetDescriptor(103, 0, 2, 0);
        room_test::WriteRoom({.objects_minus1 = kObjects - 1,
                              .effects = 10,
                              .stages_minus1 = kStages - 1,
                              .stage_script = kStageScript});
        Room_AllocObjects(kRoomHeader);
        for (u32 n = 0; n < kObjects; ++n) Obj_Init(n);
    }
    // The voice volumes of the channels playing the effect.
    static std::vector<i32> VolumesOf(u32 id) {
        std::vector<i32> v;
        for (u32 n : ChannelsInUse())
            if (Effect_Channel(n).group == id) v.push_back(Mix_VoiceSlot(Effect_Channel(n).voice)->volume);
        return v;
    }
};

StageEffRecord& Top() { return StageEffAt(StageEffSlot(kStages - 1)); }
// A word of the top record (the one Light_Alloc hands out first).
u32 TopU32(u32 off) { return g_u32(StageEffSlot(kStages - 1) + off); }

TEST_F(CreatureFlash, LightFlashAtTheObject) {
    ObjectRecord& o = ObjAt(ObjectSlot(2));
    o.x = -1234;
    o.y = 777;
    o.z = 4321;
    Light_Flash(ObjectSlot(2));
    const StageEffRecord& r = Top();
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.param, 3);
    EXPECT_EQ(TopU32(0x0C), 0x5EE670u);
    EXPECT_EQ(TopU32(0x10), 0x5F0E88u);
    EXPECT_EQ(g_i16(StageEffSlot(kStages - 1) + 0x1A), -1234);
    EXPECT_EQ(g_i16(StageEffSlot(kStages - 1) + 0x1C), 0);
    EXPECT_EQ(g_i16(StageEffSlot(kStages - 1) + 0x1E), 4321);
    EXPECT_EQ(g_u8(StageEffSlot(kStages - 1) + 0x14), 0);
    EXPECT_EQ(VolumesOf(116), std::vector<i32>{EffectVolumeFor(95)});
    EXPECT_NE(EffectVolumeFor(95), EffectVolumeFor(127));
}

TEST_F(CreatureFlash, BossFlashNamesTheSlot) {
    struct Case {
        GuestAddr object;
        u32 second;
        u8 target;
        u32 script;
    };
    const Case cases[] = {
        {ObjectSlot(3), 0, 3, 0x5E3274},   {ObjectSlot(5), 1, 5, 0x5E3520},
        {ObjectSlot(1), 7, 1, 0x5E3520},   {ObjectSlot(0), 0, kObjects, 0x5E3274},  // slot 0 is not searched
        {0x610000, 0, kObjects, 0x5E3274},                                          // not in the array
    };
    for (const Case& c : cases) {
        Top().flags = 0;
        Boss_Flash(c.object, c.second);
        const StageEffRecord& r = Top();
        SCOPED_TRACE(testing::Message() << std::hex << c.object);
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.param, 1);
        EXPECT_EQ(TopU32(0x0C), 0x5E2CE4u);
        EXPECT_EQ(TopU32(0x10), c.script);
        EXPECT_EQ(g_u8(StageEffSlot(kStages - 1) + 0x14), c.target);
        EXPECT_EQ(g_u16(StageEffSlot(kStages - 1) + 0x1A), 0);
    }
    EXPECT_EQ(VolumesOf(103), std::vector<i32>{EffectVolumeFor(100)});
}

// With every stage effect above the script's slots in use, nothing is
// written, and the sound still plays.
TEST_F(CreatureFlash, FullStagePoolStillSounds) {
    for (u32 n = 0; n < kStages; ++n) StageEffAt(StageEffSlot(n)).flags = kStageEffInUse;
    Light_Flash(ObjectSlot(2));
    Boss_Flash(ObjectSlot(2), 1);
    for (u32 n = 0; n < kStages; ++n) {
        EXPECT_EQ(StageEffAt(StageEffSlot(n)).kind, 0) << n;
        EXPECT_EQ(g_u32(StageEffSlot(n) + 0x10), 0u) << n;
    }
    EXPECT_EQ(VolumesOf(116), std::vector<i32>{EffectVolumeFor(95)});
    EXPECT_EQ(VolumesOf(103), std::vector<i32>{EffectVolumeFor(100)});
}

}  // namespace
