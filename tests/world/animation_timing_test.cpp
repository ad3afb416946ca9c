// Timing of the animation: step sizes and the frame counter, sound events
// through the real sound routines, wraps and ends, progress starts, and the
// objects and animations that are not there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "anim_fixture.h"
#include "sound/sound_fixture.h"

namespace {

using namespace anim_test;

class AnimTiming : public AnimTest {};

// A long animation of a 1-part body: 10 keys of 8 units.
GuestAddr LongAnim(GuestAddr at = kAnims, GuestAddr events = 0, GuestAddr bitmap = 0) {
    std::vector<Key> keys;
    for (i32 i = 0; i < 10; ++i) keys.push_back(MakeKey(8, 1, {i, 0, 0}, {0, 0, 10 * i}, {100 * i, 0, 0}));
    return MakeAnim(at, 1, keys, events, bitmap);
}

TEST_F(AnimTiming, FastStepsMoveTheFrameByTwoAndSlowStepsByOneEveryOtherStep) {
    struct Case {
        u32 flags;
        std::vector<u16> frames;  // after each step
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},
        {kAnimFast, {2, 4, 6, 8, 10, 12}},
        {kAnimSlow, {0, 1, 1, 2, 2, 3}},
        {kAnimSlow | kAnimFast, {0, 1, 1, 2, 2, 3}},  // slow wins
    };
    MakeBody(1, 1);
    const GuestAddr anim = LongAnim();
    for (const Case& c : cases) {
        Anim_Start(Slot(1), anim, 0, c.flags, 0);
        EXPECT_EQ(O(1).anim_frame, 0);
        std::vector<u16> frames;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            Anim_Step(Slot(1));
            frames.push_back(O(1).anim_frame);
        }
        EXPECT_EQ(frames, c.frames) << c.flags;
    }
}

TEST_F(AnimTiming, StartingAtAKeyStartsItsFrameAndClampsTheKeys) {
    MakeBody(1, 1);
    const GuestAddr anim = LongAnim();
    Anim_Start(Slot(1), anim, 8, 0, 0);
    EXPECT_EQ(O(1).anim_frame, 32);  // (8 x 8) >> 1
    EXPECT_EQ(O(1).key_index, 8);
    EXPECT_EQ(O(1).keys[1], KeyAddr(anim, 1, 8));
    EXPECT_EQ(O(1).keys[2], KeyAddr(anim, 1, 9));
    EXPECT_EQ(O(1).keys[3], KeyAddr(anim, 1, 9));  // clamped to N - 1
    EXPECT_EQ(O(1).keys[0], KeyAddr(anim, 1, 8));  // no earlier animation: K0 = K1
    const GuestAddr k1 = O(1).keys[1];
    Anim_Start(Slot(1), anim, 2, 0x80000000u | kAnimRootMotion, 0);
    EXPECT_EQ(O(1).keys[0], k1);                                      // the old K1
    EXPECT_EQ(O(1).anim_flags, kAnimRootMotion | kAnimNoRootMotion);  // bit 31 stored as bit 9, bit 6 restored
}

TEST_F(AnimTiming, ALoopingAnimationReportsEveryWrapAndANonLoopingOneItsEndOnce) {
    MakeBody(1, 1);
    const GuestAddr anim = MakeAnim(kAnims, 1,
                                    {MakeKey(4, 1, {}, {0, 0, 0}, {0, 0, 0}),
                                     MakeKey(4, 1, {}, {0, 0, 40}, {400, 0, 0}),
                                     MakeKey(4, 1, {}, {0, 0, 80}, {800, 0, 0})});
    // Three keys of two steps: a wrap every six steps.
    Anim_Start(Slot(1), anim, 0, kAnimLoop, 0);
    std::vector<u32> r;
    for (int i = 0; i < 12; ++i) r.push_back(Anim_Step(Slot(1)));
    EXPECT_EQ(r, (std::vector<u32>{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(O(1).anim_frame, 0);
    EXPECT_EQ(O(1).key_index, 0);

    Anim_Start(Slot(1), anim, 0, 0, 0);
    r.clear();
    for (int i = 0; i < 6; ++i) r.push_back(Anim_Step(Slot(1)));
    EXPECT_EQ(r, (std::vector<u32>{0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(O(1).anim_flags & kAnimStopped);
    EXPECT_EQ(O(1).key_index, 2);
    EXPECT_EQ(Get(PartOf(1, 0) + offsetof(PartRecord, pitch))[0], 800);  // the last key
    const std::vector<u8> before(g_ptr(kObjects), g_ptr(kPartPool + 2 * kPartsPerObject * kPartSize));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Anim_Step(Slot(1)), 0u);
    EXPECT_EQ(std::vector<u8>(g_ptr(kObjects), g_ptr(kPartPool + 2 * kPartsPerObject * kPartSize)), before);
}

TEST_F(AnimTiming, RootMotionRunsBetweenKeysButNotInTheStepThatEnds) {
    MakeBody(1, 1);
    const GuestAddr anim = MakeAnim(kAnims, 1, {MakeKey(4, 1, {}, {0, 0, 0}, {}), MakeKey(4, 1, {}, {0, 0, 40}, {})});
    Anim_Start(Slot(1), anim, 0, kAnimRootMotion, 0);
    std::vector<i32> z;
    for (int i = 0; i < 4; ++i) {
        Anim_Step(Slot(1));
        z.push_back(O(1).z);
    }
    // The object follows the root's z: 0 -> 22 -> 40 over the first key, 42
    // inside the last key (its curve keeps its incoming tangent). Step 4
    // ends the animation: the root goes back to the key's 40, the object
    // stays.
    EXPECT_EQ(z, (std::vector<i32>{22, 40, 42, 42}));
    EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_pos))[2], 40);
    EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_prev))[2], 42);  // saved before the pose
    EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_move))[2], 2);   // from step 3

    Anim_Start(Slot(1), anim, 0, kAnimRootMotion | kAnimStartNoRootMotion, 0);
    O(1).z = 0;
    Anim_Step(Slot(1));
    Anim_Step(Slot(1));
    EXPECT_EQ(O(1).z, 0);  // bit 9: no root motion
}

TEST_F(AnimTiming, AProgressStartContinuesTheOldAnimationsProgress) {
    MakeBody(1, 1);
    std::vector<Key> ten, fifteen;
    for (i32 i = 0; i < 10; ++i) ten.push_back(MakeKey(2, 1, {}, {}, {}));
    for (i32 i = 0; i < 15; ++i) fifteen.push_back(MakeKey(6, 1, {}, {}, {}));
    const GuestAddr old_anim = MakeAnim(kAnims, 1, ten);
    const GuestAddr new_anim = MakeAnim(kAnims + 0x1000, 1, fifteen);
    const GuestAddr high_anim = MakeAnim(kAnims + 0x2000, 1, fifteen, 0, 0, 0x10000);  // u32 count 0x1000F
    struct Case {
        GuestAddr anim;
        u32 flags;
        u32 want_key;
    } cases[] = {
        // b = e + ((2 N_new) / S_old x frame) / ((2 N_old) / S_new), frame 7.
        {new_anim, kAnimProgress, 1 + (30 / 2 * 7) / (20 / 2)},              // 11
        {new_anim, kAnimProgress | kAnimSlow, 2 + (30 / 2 * 7) / (20 / 1)},  // 7
        {new_anim, kAnimProgress | kAnimFast, 0 + (30 / 2 * 7) / (20 / 4)},  // 21: past the end, keys clamped
        {high_anim, kAnimProgress, 1 + (0x2001Eu / 2 * 7) / (20 / 2)},       // the whole u32 count
    };
    for (const Case& c : cases) {
        Anim_Start(Slot(1), old_anim, 0, 0, 0);
        for (int i = 0; i < 7; ++i) Anim_Step(Slot(1));
        ASSERT_EQ(O(1).anim_frame, 7);
        Anim_Start(Slot(1), c.anim, 3, c.flags, 0);
        EXPECT_EQ(O(1).key_index, static_cast<i16>(c.want_key)) << c.flags;
        EXPECT_EQ(O(1).keys[1], KeyAddr(c.anim, 1, std::min(c.want_key, 14u))) << c.flags;
        EXPECT_EQ(O(1).anim_frame, static_cast<u16>(c.want_key * 6 >> 1)) << c.flags;
    }
}

TEST_F(AnimTiming, AProgressStartWithNoAnimationYetStartsAtItsFirstKeyNumber) {
    MakeBody(1, 1);
    std::vector<Key> keys;
    for (i32 i = 0; i < 5; ++i) keys.push_back(MakeKey(4, 1, {}, {}, {}));
    const GuestAddr anim = MakeAnim(kAnims, 1, keys);
    for (auto [flags, want] :
         {std::pair{u32{kAnimProgress}, 1}, {kAnimProgress | kAnimSlow, 2}, {kAnimProgress | kAnimFast, 0}}) {
        O(1).key_count = 0;  // no animation yet: the divisor is 0
        O(1).keys[1] = 0;
        Anim_Start(Slot(1), anim, 4, flags, 0);
        EXPECT_EQ(O(1).key_index, want) << flags;
    }
}

TEST_F(AnimTiming, ANeverStartedObjectDoesNothing) {
    MakeBody(1, 3);
    O(1).anim_frame = 5;
    const std::vector<u8> before(g_ptr(Slot(1)), g_ptr(Slot(1)) + kObjectSize);
    EXPECT_EQ(Anim_Step(Slot(1)), 0u);
    EXPECT_EQ(std::vector<u8>(g_ptr(Slot(1)), g_ptr(Slot(1)) + kObjectSize), before);
}

TEST_F(AnimTiming, AnAnimationThatIsNotThereStartsNothingAndIsReportedOnce) {
    MakeBody(1, 2);
    std::vector<Key> keys{MakeKey(4, 2, {1, 1, 1}, {2, 2, 2}, {3, 3, 3})};
    const GuestAddr good = MakeAnim(kAnims, 2, keys);
    O(1).anim_set = kSet;
    g_set_u32(kSet, 0);             // an empty entry
    g_set_u32(kSet + 4, 0x3FFFFC);  // below guest memory
    g_set_u32(kSet + 8, good);
    Anim_Start(Slot(1), 2, 0, 0, 0);
    ASSERT_EQ(O(1).keys[1], KeyAddr(good, 2, 0));
    const std::vector<u8> obj(g_ptr(Slot(1)), g_ptr(Slot(1)) + kObjectSize);
    const std::vector<u8> parts(g_ptr(PartOf(1, 0)), g_ptr(PartOf(1, 2)));

    const GuestAddr empty = MakeAnim(kAnims + 0x1000, 2, {});  // no keys
    testing::internal::CaptureStderr();
    Anim_Start(Slot(1), 0, 0, 0, 0);  // empty set entry
    Anim_Start(Slot(1), 1, 0, 0, 0);  // an entry below guest memory
    Anim_Set(Slot(1), 0, 0, 0, 0);
    Anim_Start(Slot(1), 0x2887000 - 8, 0, 0, 0);  // a record past the end of guest memory
    Anim_Start(Slot(1), empty, 0, 0, 0);
    O(1).anim_set = 0x3FFFF0;  // a set that is not loaded: its entries are not read
    Anim_Start(Slot(1), 3, 0, 0, 0);
    O(1).anim_set = kSet;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "anim: no animation 0x0 for object 0x" + [] {
            char b[16];
            std::snprintf(b, sizeof b, "%06X", Slot(1));
            return std::string(b);
        }() + "\n");
    EXPECT_EQ(std::vector<u8>(g_ptr(Slot(1)), g_ptr(Slot(1)) + kObjectSize), obj);
    EXPECT_EQ(std::vector<u8>(g_ptr(PartOf(1, 0)), g_ptr(PartOf(1, 2))), parts);
}

// Events through the real sound routines: ids 5, 6, 7 each play their own
// wave, so the channels taken in a step tell which ids fired in it.
class AnimEvents : public sound_test::SoundTest {
   protected:
    void SetUp() override {
        SoundTest::SetUp();
        Gs().objects = kObjects;
        Gs().parts = kPartPool;
        sound_test::SetCamera(0, 0, 0, 0);
        O(1).flags = kObjActive;
        sound_test::PlaceObject(Slot(1), 0, 0, 100);
        MakeBody(1, 1);
        using sound_test::EntrySpec;
        sound_test::MakeBank(0,
                             {EntrySpec{1, 0, 1, 0, 127, 64}, EntrySpec{1, 1, 2, 0, 127, 64},
                              EntrySpec{1, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(), sound_test::ToneWav()});
        for (u32 i = 0; i < 3; ++i) sound_test::SetDescriptor(5 + i, 0, 1, static_cast<u8>(i));
    }
    // The ids played by one step.
    std::multiset<u32> Step() {
        Snd_ClearSlots();
        Anim_Step(Slot(1));
        std::multiset<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.insert(Effect_Channel(n).group);
        return ids;
    }
};

TEST_F(AnimEvents, AnEventOnFrameTenFiresOnceAtEachSpeed) {
    const GuestAddr events = MakeEvents(kLists, {{10, 5}});
    const GuestAddr anim = LongAnim(kAnims, events);
    for (u32 flags : {0u, u32{kAnimFast}, u32{kAnimSlow}}) {
        Anim_Start(Slot(1), anim, 0, flags, 0);
        int fired = 0, fired_at = -1;
        for (int i = 0; i < 30; ++i) {
            const std::multiset<u32> ids = Step();
            if (ids.count(5)) {
                ++fired;
                fired_at = O(1).anim_frame;
            }
        }
        EXPECT_EQ(fired, 1) << flags;
        EXPECT_EQ(fired_at, 10) << flags;
    }
}

TEST_F(AnimEvents, EveryEventOfAFrameFiresAndTheNoSoundBitSilencesThem) {
    const GuestAddr events = MakeEvents(kLists, {{3, 5}, {2, 6}, {3, 7}, {3, 6}});
    const GuestAddr anim = LongAnim(kAnims, events);
    Anim_Start(Slot(1), anim, 0, 0, 0);
    EXPECT_EQ(Step(), (std::multiset<u32>{}));
    EXPECT_EQ(Step(), (std::multiset<u32>{6}));
    EXPECT_EQ(Step(), (std::multiset<u32>{5, 6, 7}));
    EXPECT_EQ(Step(), (std::multiset<u32>{}));
    Anim_Start(Slot(1), anim, 0, kAnimNoSound, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Step(), (std::multiset<u32>{})) << i;
}

TEST_F(AnimTiming, FrameFlagsReadTheBitOfTheCurrentFrame) {
    g_set_u32(kLists, 0x80000001u);  // frames 0 and 31
    g_set_u32(kLists + 4, 0x2u);     // frame 33
    MakeBody(1, 1);
    std::vector<Key> keys;
    for (i32 i = 0; i < 40; ++i) keys.push_back(MakeKey(2, 1, {}, {}, {}));
    const GuestAddr anim = MakeAnim(kAnims, 1, keys, 0, kLists);
    Anim_Start(Slot(1), anim, 0, 0, 0);
    for (auto [frame, want] : {std::pair{0, 1u}, {31, 1u}, {32, 0u}, {33, 1u}, {30, 0u}}) {
        O(1).anim_frame = static_cast<u16>(frame);
        EXPECT_EQ(Anim_FrameFlag(Slot(1)), want) << frame;
    }
    O(1).frame_flags = 0;
    O(1).anim_frame = 0;
    EXPECT_EQ(Anim_FrameFlag(Slot(1)), 0u);
}

// The attack-box list address comes from the animation record: one outside
// guest memory is taken as no list.
TEST_F(AnimTiming, AnAttackBoxListOutsideGuestMemoryIsNoList) {
    MakeBody(1, 1);
    for (auto [boxes, want] : {std::pair<GuestAddr, GuestAddr>{kLists, kLists},
                               {0x1000, 0},
                               {0x3FFFF0, 0},
                               {0x2887000, 0},
                               {0xFFFFFFF0u, 0}}) {
        O(1).attack_boxes = 0x12345678;
        Anim_Start(Slot(1), MakeAnim(kAnims, 1, {MakeKey(2, 1, {}, {}, {})}, 0, 0, 0, boxes), 0, 0, 0);
        EXPECT_EQ(O(1).attack_boxes, want) << std::hex << boxes;
    }
}

}  // namespace
