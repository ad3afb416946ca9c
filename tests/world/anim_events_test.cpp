// The sound events of an animation frame: a list of a sane length plays its
// entries; a list whose count is damaged plays nothing and is not walked.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/object_record.h"
#include "world/animation.h"

namespace {

using namespace sound_test;

constexpr GuestAddr kObject = 0x8F0000;
constexpr GuestAddr kList = 0x900000;  // a list of 8,062,208 entries fits below the end of guest memory
constexpr u32 kSound = 116;

class AnimEventCount : public SoundTest {};

// The first entry (visited last) fires in frame 0; the others name no sound.
// A damaged count (a spoiled model file had 8,062,208) made every frame
// visit millions of entries.
TEST_F(AnimEventCount, ADamagedCountPlaysNothing) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    SetDescriptor(kSound, 0, 1, 0);
    struct Case {
        u32 count;
        bool plays;
    } cases[] = {{1, true}, {kAnimMostEvents, true}, {kAnimMostEvents + 1, false}, {8062208, false}};
    for (const Case& c : cases) {
        for (u32 n : ChannelsInUse()) Effect_Channel(n).in_use = 0;
        ObjectRecord& o = ObjAt(kObject);
        o.anim_events = kList;
        o.anim_flags = 0;
        o.anim_frame = 0;
        o.frame_carry = 0;
        g_set_u32(kList, c.count);
        g_set_u16(kList + 4, 0);
        g_set_u16(kList + 6, kSound);
        Anim_Events(kObject, 2);
        EXPECT_EQ(!ChannelsInUse().empty(), c.plays) << "count " << c.count;
    }
}

}  // namespace
