// The sound-effect routines on guest fixtures: runs of bank entries, channel
// choice, level and pan from the camera, the floor-zone remap, the options,
// the extra-mode shift, the noise flag, fades, the finished-check and banks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/heap.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

constexpr u32 kId = 5;  // a quiet effect id (no noise flag)

// Each test builds a bank, points a descriptor at one of its entries, calls a play routine, then
// reads the result from the effect channels and the mixer slots. The order matters, since
// WaveVoiceOf and the play calls look up what MakeBank and SetDescriptor have written.
class SoundEffects : public SoundTest {
   protected:
    void SetUp() override {
        SoundTest::SetUp();
        // With the eye at the origin and yaw 0, object A starts straight ahead at distance 10000.
        // Tests that need another place or direction must set it themselves.
        SetCamera(0, 0, 0, 0);
        PlaceObject(kObjectA, 0, 0, 10000);
    }
    // Bank 0 with four waves and, in list 1, entries from 0 naming the given
    // waves (lists 0 and 1 lie before the wave table at +256).
    GuestAddr DefaultBank(const std::vector<u8>& waves_in_list = {1, 2, 3, 4, 0}) {
        std::vector<EntrySpec> entries;
        // An entry spec is list, entry, wave, loop flag, level, pan and an optional play rate.
        // Waves count from 1, because a wave of 0 ends a run; the default list ends in such a 0.
        for (u32 i = 0; i < waves_in_list.size(); ++i) entries.push_back({1, i, waves_in_list[i], 0, 127, 64});
        return MakeBank(0, entries, {ToneWav(), ToneWav(), ToneWav(), ToneWav()});
    }
    // The voices now playing, in channel order.
    std::vector<i32> PlayingVoices() {
        std::vector<i32> v;
        // The walk goes through the channels, so a voice playing without a channel would not be
        // listed. Callers compare the order too, which makes a change in channel choice show up.
        for (u32 n : ChannelsInUse())
            if (Mix_IsPlaying(Effect_Channel(n).voice)) v.push_back(Effect_Channel(n).voice);
        return v;
    }
};

// The extra count adds to the first entry: first 0 with extra 2 covers entries 0, 1 and 2. With
// first 2 and extra 3 the run would reach entry 5, but the 0 in entry 4 stops it after waves 3 and
// 4.
TEST_F(SoundEffects, ARunPlaysTheFirstEntryAndItsExtraEntriesUntilAWaveOfZero) {
    struct Case {
        std::vector<u8> waves;  // waves of list 1's entries from entry 0
        u8 first, extra;
        std::vector<u32> played;  // waves that sound
    } cases[] = {
        {{1, 2, 3, 4, 0}, 0, 2, {1, 2, 3}}, {{1, 2, 3, 4, 0}, 0, 0, {1}},    {{1, 0, 3, 4, 0}, 0, 2, {1}},
        {{0, 2, 3, 4, 0}, 0, 3, {}},        {{1, 2, 3, 4, 0}, 2, 3, {3, 4}},
    };
    for (const Case& c : cases) {
        // Each case needs its own bank and an empty mixer, otherwise voices left from the case
        // before would be counted as played.
        FreshGuest();
        Mix_Reset();
        SetOptions(1, 15, 15);
        DefaultBank(c.waves);
        SetDescriptor(kId, 0, 1, c.first, c.extra);
        Se_Play(0, kId);
        std::vector<i32> want;
        // Waves start in entry order on channels that are all free, so the expected voices can be
        // listed in the same order.
        for (u32 w : c.played) want.push_back(WaveVoiceOf(0, w));
        EXPECT_EQ(PlayingVoices(), want) << "first " << int(c.first) << " extra " << int(c.extra);
        // The scratch depth must be back at zero on every path, including the runs cut short by a
        // wave of 0 and the one that plays nothing.
        EXPECT_EQ(Scratch_Depth(), 0u);
    }
}

// Lists hold 16 entries and lie back to back, so a run counts on without regard to list borders:
// list 0 entry 15 is index 15, and index 16 is list 1 entry 0.
TEST_F(SoundEffects, ARunContinuesIntoTheNextList) {
    MakeBank(0, {{0, 15, 1, 0, 127, 64}, {1, 0, 2, 0, 127, 64}}, {ToneWav(), ToneWav()});
    SetDescriptor(kId, 0, 0, 15, 1);
    Se_Play(0, kId);
    EXPECT_EQ(PlayingVoices(), (std::vector<i32>{WaveVoiceOf(0, 1), WaveVoiceOf(0, 2)}));
}

TEST_F(SoundEffects, TheSameVoiceRestartsOnItsOwnChannel) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    SetDescriptor(kId + 1, 0, 1, 0);  // another id on the same wave
    Se_Play(0, kId);
    // The voice has to move off the start first, or the restart below could not be told from no
    // restart.
    Mix_Frame(1);
    const i32 voice = WaveVoiceOf(0, 1);
    EXPECT_GT(Mix_VoiceSlot(voice)->position, 0.0);
    Se_Play(0, kId);
    EXPECT_EQ(Mix_VoiceSlot(voice)->position, 0.0);  // restarted from the beginning
    Se_Play(0, kId + 1);
    // Channels are matched by voice, not by id: the second id names the same wave, so it takes
    // over channel 0 and leaves its own id there as the group.
    EXPECT_EQ(ChannelsInUse(), std::vector<u32>{0});
    EXPECT_EQ(Effect_Channel(0).group, kId + 1);
}

// A full turn is 4096 units. The level is 127 x (maximum - distance) / maximum, cut to an integer:
// at distance 10000 of 1000000 that is 125.73, so 125. Pan moves one step per 16 units, so an
// offset of 512 gives 64 + 32 = 96, and a quarter turn, which would give 128, stays at 127.
TEST_F(SoundEffects, LevelFollowsDistanceAndPanFollowsTheYawFromTheEye) {
    struct Case {
        i16 x, z;
        i32 yaw_offset;  // camera yaw = the object's direction - this
        u32 maximum;
        i32 level, pan;
    } cases[] = {
        {0, 10000, 0, 1000000, 125, 64},                                            // straight ahead
        {0, 10000, 1024, 1000000, 125, 127},                                        // a quarter turn right
        {0, 10000, 1023, 1000000, 125, 127},   {0, 10000, 2048, 1000000, 125, 63},  // behind
        {0, 10000, 3072, 1000000, 125, 0},                                          // a quarter turn left
        {0, 10000, 4095, 1000000, 125, 63},    {0, 10000, 1536, 1000000, 125, 95},
        {0, 0, 0, 1000000, 127, 64},  // at the eye
        {0, 20000, 0, 10000, 0, 64},  // beyond the maximum: silent, centred
        {30000, 30000, 512, 5000000, 125, 96},
    };
    for (const Case& c : cases) {
        PlaceObject(kObjectA, c.x, 0, c.z);
        const u32 dir = Angle_XZ(VSN_GS_ADDR(camera_eye), kObjectA + kObjPosition);
        // The yaw is derived from the measured direction, so a case fixes only the angle between
        // the two. The mask wraps a negative difference back into 0 to 4095.
        SetCamera(0, 0, 0, static_cast<u16>((dir - c.yaw_offset) & 0xFFF));
        const GuestAddr out = 0x614000;
        // Se_Calc writes two words through its pointers, the pan to the first and the level to the
        // second.
        Se_Calc(kObjectA, 127, out, out + 4, c.maximum);
        EXPECT_EQ(g_i32(out + 4), c.level) << c.x << "," << c.z << " offset " << c.yaw_offset;
        EXPECT_EQ(g_i32(out), c.pan) << c.x << "," << c.z << " offset " << c.yaw_offset;
    }
    // No object: the level as given, centred.
    Se_Calc(0, 99, 0x614000, 0x614004, 1000000);
    EXPECT_EQ(g_i32(0x614004), 99);
    EXPECT_EQ(g_i32(0x614000), 64);
}

TEST_F(SoundEffects, DirectionsFromTheEyeGiveTheirPans) {
    // With the camera looking along +z, the four directions of the world.
    struct Case {
        // The test above takes its direction from Angle_XZ and so checks relative angles only;
        // these cases tie the pans to the world axes, with +x on the right and -x on the left.
        // Straight behind is 63, one step off the 64 of straight ahead.
        i16 x, z;
        i32 pan;
    } cases[] = {{0, 5000, 64}, {5000, 0, 127}, {0, -5000, 63}, {-5000, 0, 0}};
    for (const Case& c : cases) {
        PlaceObject(kObjectA, c.x, 0, c.z);
        Se_Calc(kObjectA, 127, 0x614000, 0x614004, 1000000);
        EXPECT_EQ(g_i32(0x614000), c.pan) << c.x << "," << c.z;
    }
}

// A maximum of 1000000 gives 127 x 960949 / 1000000 = 122.04, and five times that gives 126.008.
// Both lie just above a whole number, so a maximum about one percent shorter would already lower
// the level by one.
TEST_F(SoundEffects, ObjectsOfFarKindsCarryFiveTimesFurther) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    const i32 voice = WaveVoiceOf(0, 1);
    PlaceObject(kObjectA, 25000, 0, 30000);
    const u32 d = Camera_Distance(VSN_GS_ADDR(camera_eye), kObjectA + kObjPosition);
    // The levels below are worked out for this distance, so the test ends here if it differs.
    ASSERT_EQ(d, 39051u);  // sqrt(25000² + 30000²)
    for (u8 kind : {0, 1, 3, 6, 8, 9}) {
        // Only the kind changes between rounds. Each play restarts the same voice and sets its
        // volume anew, so one slot serves all six kinds.
        g_set_u8(kObjectA + kObjKind, kind);
        Se_Play(kObjectA, kId);
        const bool far = kind == 3 || kind == 6 || kind == 8;
        const i32 level = far ? 126 : 122;  // 127 x (maximum - d) / maximum
        EXPECT_EQ(Mix_VoiceSlot(voice)->volume, EffectVolumeFor(level)) << int(kind);
    }
}

TEST_F(SoundEffects, FixedDescriptorsTakeTheEntrysLevelAndPan) {
    MakeBank(0, {{1, 0, 1, 0, 100, 10}}, {ToneWav()});
    // The last argument marks the descriptor as fixed: the level 100 and pan 10 of the entry are
    // used as they stand and the object's position has no say.
    SetDescriptor(kId, 0, 1, 0, 0, true);
    PlaceObject(kObjectA, 30000, 0, 30000);  // placed, it would sound at 123, pan 96
    const i32 voice = WaveVoiceOf(0, 1);
    const SoundSlot* s = Mix_VoiceSlot(voice);
    // The slot keeps its pan in the mixer's own form, so the expected value is read back after
    // setting 10. The pan is then moved to 64 so that the play itself has to bring it back.
    Mix_SetPan(voice, 10);
    const i32 pan10 = s->pan;
    Mix_SetPan(voice, 64);
    Se_Play(kObjectA, kId);
    EXPECT_EQ(s->volume, EffectVolumeFor(100));
    EXPECT_EQ(s->pan, pan10);
}

TEST_F(SoundEffects, FlatPlaysUseTheGivenLevelAndPanForEveryEntry) {
    DefaultBank();
    // One extra entry makes two channels. Both entries hold level 127, so a volume that matches 80
    // can only come from the argument.
    SetDescriptor(kId, 0, 1, 0, 1);
    Se_PlayFlat(kId, 80, 20);
    ASSERT_EQ(PlayingVoices().size(), 2u);
    for (u32 n : ChannelsInUse()) {
        const SoundSlot* s = Mix_VoiceSlot(Effect_Channel(n).voice);
        EXPECT_EQ(s->volume, EffectVolumeFor(80));
        EXPECT_EQ(Effect_Channel(n).group, kId);
    }
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(SoundEffects, EffectVolumeOptionScalesTheLevel) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    SetOptions(1, 15, 7);
    // Without an object there is no loss by distance, so the full 127 reaches the option's
    // scaling.
    Se_Play(0, kId);
    EXPECT_EQ(Mix_VoiceSlot(WaveVoiceOf(0, 1))->volume, EffectVolumeFor(59));  // 127 x 7 / 15
}

TEST_F(SoundEffects, StereoOptionAndFixesDecideThePan) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    const i32 voice = WaveVoiceOf(0, 1);
    PlaceObject(kObjectA, 5000, 0, 0);  // a quarter turn right: pan 127
    // Gives the slot's value for a pan from 0 to 127. It changes the voice, so the references are
    // taken before the cases run.
    auto pan_of = [&](u8 p) {
        Mix_SetPan(voice, p);
        return Mix_VoiceSlot(voice)->pan;
    };
    const i32 pan127 = pan_of(127), pan64 = pan_of(64), pan10 = pan_of(10);
    // With stereo on, the pan follows the object whether fixes are on or off. With stereo off,
    // fixes decide: on, the voice is centred; off, its pan is not written and the last one, 10,
    // stays.
    struct Case {
        u8 stereo;
        i32 fixes, pan;
    } cases[] = {{1, 1, pan127}, {1, 0, pan127}, {0, 1, pan64}, {0, 0, pan10}};
    for (const Case& c : cases) {
        SetOptions(c.stereo, 15, 15);
        g_fixes_on = c.fixes;
        // This has to come before every play, since the last case passes only if the earlier pan
        // is still there.
        Mix_SetPan(voice, 10);  // the pan it was last played with
        Se_Play(kObjectA, kId);
        EXPECT_EQ(Mix_VoiceSlot(voice)->pan, c.pan) << "stereo " << int(c.stereo) << " fixes " << c.fixes;
    }
}

TEST_F(SoundEffects, Effect56SoundsOnlyWithFixesAndForRealObjects) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    SetDescriptor(56, 0, 1, 0);
    const i32 voice = WaveVoiceOf(0, 1);
    // The object's address decides, not what is stored there: each address from kGuestLow up is
    // given the same placement before the play.
    struct Case {
        GuestAddr object;
        i32 fixes;
        bool sounds;
    } cases[] = {{kObjectA, 1, true},  {kObjectA, 0, false}, {0x5ED1BC, 1, false},
                 {0x5F2C6C, 1, false}, {0x1FFFFF, 1, false}, {0, 1, false}};
    for (const Case& c : cases) {
        // A voice still sounding from the case before would make a refused play look like a
        // success, so everything is stopped first.
        Snd_ReleaseAll();
        g_fixes_on = c.fixes;
        if (c.object >= kGuestLow) PlaceObject(c.object, 0, 0, 100);
        Se_Play(c.object, 56);
        EXPECT_EQ(Mix_IsPlaying(voice) != 0, c.sounds) << std::hex << c.object << " fixes " << c.fixes;
    }
}

// The shift adds 32 to the id, here 5 to 37. In type 2 kind 1 shifts; in type 1 kind 20 does and
// kinds 2, 19 and 27 do not; in type 3 kind 26 does. Without an object the id stays as it is.
TEST_F(SoundEffects, ExtraModesShiftTheirCharactersIds) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    // Both ids lead to the same entry, so either one sounds and the group left in the channel
    // shows which was used.
    for (u32 id : {kId, kId + 32}) SetDescriptor(id, 0, 1, 0);
    struct Case {
        u8 type, kind;
        bool object;
        u32 group;
    } cases[] = {{0, 1, true, kId},       {2, 1, true, kId + 32}, {1, 2, true, kId},  {1, 20, true, kId + 32},
                 {3, 26, true, kId + 32}, {1, 27, true, kId},     {1, 19, true, kId}, {2, 1, false, kId}};
    for (const Case& c : cases) {
        // Cleared channels make channel 0 the one taken in each case, which is where the group is
        // read.
        Snd_ClearSlots();
        g_set_u8(VSN_GS_ADDR(game_type), c.type);
        PlaceObject(kObjectA, 0, 0, 100, c.kind);
        Se_Play(c.object ? kObjectA : 0, kId);
        EXPECT_EQ(Effect_Channel(0).group, c.group) << "type " << int(c.type) << " kind " << int(c.kind);
    }
}

TEST_F(SoundEffects, LoudGroupsRaiseTheNoiseFlagEvenWhenNoChannelIsFree) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    // An entry takes 8 bytes and a list 16 entries, so list 1 entry 0 lies 128 bytes into the
    // bank.
    const GuestAddr entry = g_ref<SoundBankSlot>(SoundBankAddr(0)).data + 1 * 16 * 8;
    for (i32 group = 0; group < 64; ++group) {
        // The flag has to be lowered before each start, or one loud group would make all later
        // quiet ones fail.
        Flag_Set(kNoiseGroup, kNoiseBit, 0);
        Snd_ClearSlots();
        Se_Start(WaveVoiceOf(0, 1), 0, entry, 64, 127, group);
        // Loud means 16 to 47 without 17, 26 and 33. The id kId, 5, lies below that range.
        const bool loud = group >= 16 && group <= 47 && group != 17 && group != 26 && group != 33;
        EXPECT_EQ(Flag_Check(kNoiseGroup, kNoiseBit) != 0, loud) << group;
    }
    // Every channel busy with another voice: the sound is lost, the flag still set.
    for (u32 n = 0; n < kEffectChannelCount; ++n) {
        Effect_Channel(n).in_use = 1;
        // The voices differ from the one under test, so its start can neither reuse a channel by
        // voice nor find a free one.
        Effect_Channel(n).voice = 900 + static_cast<i32>(n);
    }
    Flag_Set(kNoiseGroup, kNoiseBit, 0);
    // The loop above left this voice playing; without the stop, the last check could not show that
    // the new start was lost.
    Mix_Stop(WaveVoiceOf(0, 1));
    Se_Start(WaveVoiceOf(0, 1), 0, entry, 64, 127, 20);
    EXPECT_TRUE(Flag_Check(kNoiseGroup, kNoiseBit));
    EXPECT_FALSE(Mix_IsPlaying(WaveVoiceOf(0, 1)));
}

TEST_F(SoundEffects, StartTakesAChannelWithFullLevelAndKeepsItsOldFadeStepAndTarget) {
    MakeBank(0, {{1, 0, 1, 1, 127, 64, 11025}}, {ToneWav()});
    // The channel is free but holds old values: voice 77, age 9, group 3, a stop fade with step 6
    // and target 40, level 12. Starting clears the fade flags, which alone makes the old step and
    // target harmless until Snd_SetFade writes new ones.
    Effect_Channel(0) = EffectChannel{77, 9, 0, 3, 0x80, 6, 12, 40};
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    const EffectChannel& c = Effect_Channel(0);
    EXPECT_EQ(c.voice, WaveVoiceOf(0, 1));
    EXPECT_EQ(c.age, 0);
    EXPECT_EQ(c.in_use, 1);
    EXPECT_EQ(c.group, kId);
    EXPECT_EQ(c.fade_flags, 0);
    EXPECT_EQ(c.level, 127);
    EXPECT_EQ(c.fade_step, 6);
    EXPECT_EQ(c.fade_target, 40);
    const SoundSlot* s = Mix_VoiceSlot(WaveVoiceOf(0, 1));
    EXPECT_EQ(s->play_rate, 11025u);
    EXPECT_EQ(s->loop, 1);
}

TEST_F(SoundEffects, ARateOfZeroKeepsTheVoicesPlayRate) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64, 11025}, {1, 1, 1, 0, 127, 64, 0}}, {ToneWav()});
    SetDescriptor(kId, 0, 1, 0);
    SetDescriptor(kId + 1, 0, 1, 1);
    // The order matters: the first entry sets 11025 on the voice, and the second, on the same
    // wave, must leave that in place instead of writing its 0.
    Se_Play(0, kId);
    Se_Play(0, kId + 1);
    EXPECT_EQ(Mix_VoiceSlot(WaveVoiceOf(0, 1))->play_rate, 11025u);
}

// ---- the floor-zone remap ------------------------------------------------

class SoundZones : public SoundEffects {
   protected:
    void SetUp() override {
        SoundEffects::SetUp();
        // The zone table is reached through a pointer in the game state and begins with its count,
        // so a count of 0 gives each test an empty table.
        g_set_u32(VSN_GS_ADDR(sound_zones), kZoneTable);
        g_set_u32(kZoneTable, 0);
        FootSplash_Latch(0);
    }
    // Appends a square zone from (x0, z0) to (x1, z1).
    void AddZone(u8 latch, i8 floor, i8 variant, i16 x0, i16 z0, i16 x1, i16 z1) {
        // Records of 20 bytes follow the 4-byte count: zone 0 is at +4, zone 1 at +24. Zones are
        // searched in the order they were added.
        const u32 n = g_u32(kZoneTable);
        SoundZone z{};
        z.latch = latch;
        z.floor = floor;
        z.variant = variant;
        // The corners go round the square in order, one x and z pair after another.
        const i16 q[8] = {x0, z0, x0, z1, x1, z1, x1, z0};
        for (int i = 0; i < 8; ++i) z.quad[i] = q[i];
        g_ref<SoundZone>(kZoneTable + 4 + 20 * n) = z;
        g_set_u32(kZoneTable, n + 1);
    }
};

// Footsteps 80 and 81 become id + 2 x (variant + 1): 80 with variant 1 gives 84, 81 with variant 2
// gives 87. Variant 3 leaves the id alone. A zone with a latch also posts 1 for 80 and 2 for 81.
// Ids 48 and 49 react only to zones with a latch, moving up by 2 and posting 225 and 226. Floors
// may be negative, and the neighbours 47 and 82 are not touched.
TEST_F(SoundZones, FootstepsTakeTheVariantOfTheFirstZoneOnTheirFloor) {
    struct Case {
        u32 id;
        i8 floor, variant;
        u8 latch;
        i16 obj_floor, x;
        u32 want;
        u32 posted;
    } cases[] = {
        {80, 0, 1, 0, 0, 50, 84, 0},   {80, 0, 1, 0, 1, 50, 80, 0},   {80, 0, 1, 0, 0, 500, 80, 0},
        {80, 0, 0, 0, 0, 50, 82, 0},   {81, 0, 0, 0, 0, 50, 83, 0},   {81, 0, 2, 0, 0, 50, 87, 0},
        {80, 0, 3, 1, 0, 50, 80, 1},   {81, 0, 1, 1, 0, 50, 85, 2},   {80, -2, 2, 0, -2, 50, 86, 0},
        {80, 0, 1, 0, 0, 100, 84, 0},  // on the edge
        {48, 0, 1, 1, 0, 50, 50, 225}, {49, 0, 1, 1, 0, 50, 51, 226}, {48, 0, 1, 0, 0, 50, 48, 0},
        {48, 0, 1, 1, 1, 50, 48, 0},   {47, 0, 1, 1, 0, 50, 47, 0},   {82, 0, 1, 1, 0, 50, 82, 0},
    };
    for (const Case& c : cases) {
        // A count of 0 drops the zone of the case before, so each case sees exactly one.
        g_set_u32(kZoneTable, 0);
        AddZone(c.latch, c.floor, c.variant, 0, 0, 100, 100);
        PlaceObject(kObjectA, c.x, 0, 50, 0, c.obj_floor);
        EXPECT_EQ(Se_Remap(kObjectA, c.id), c.want) << c.id << " variant " << int(c.variant);
        EXPECT_EQ(FootSplash_Latch(0), c.posted) << c.id;
    }
}

TEST_F(SoundZones, TheFirstMatchingZoneDecides) {
    AddZone(0, 1, 0, 0, 0, 100, 100);    // another floor
    AddZone(0, 0, 2, 200, 0, 300, 100);  // elsewhere
    AddZone(0, 0, 1, 0, 0, 100, 100);
    AddZone(1, 0, 0, 0, 0, 100, 100);
    PlaceObject(kObjectA, 50, 0, 50);
    // The first two zones fail on floor and on place, so the third gives 80 + 2 x 2 = 84. The
    // fourth also fits, but would have given 82 and posted to the latch.
    EXPECT_EQ(Se_Remap(kObjectA, 80), 84u);
    EXPECT_EQ(FootSplash_Latch(0), 0u);
    // 48 looks only at zones with a latch.
    EXPECT_EQ(Se_Remap(kObjectA, 48), 50u);
    EXPECT_EQ(FootSplash_Latch(0), 225u);
}

TEST_F(SoundZones, NothingChangesWithoutObjectZonesOrWhileLoading) {
    AddZone(1, 0, 1, 0, 0, 100, 100);
    PlaceObject(kObjectA, 50, 0, 50);
    // The zone fits and would turn 80 into 84, so every unchanged id below is due to the one
    // condition being tested.
    EXPECT_EQ(Se_Remap(0, 80), 80u);
    Flag_Set(kLoadingGroup, kLoadingBit, 1);
    EXPECT_EQ(Se_Remap(kObjectA, 80), 80u);
    EXPECT_EQ(Se_Remap(kObjectA, 48), 50u);  // the loading flag guards footsteps only
    // With the flag still up, the two checks that follow would pass for the wrong reason.
    Flag_Set(kLoadingGroup, kLoadingBit, 0);
    g_set_u32(kZoneTable, 0);
    EXPECT_EQ(Se_Remap(kObjectA, 80), 80u);
    g_set_u32(VSN_GS_ADDR(sound_zones), 0);
    EXPECT_EQ(Se_Remap(kObjectA, 80), 80u);
}

TEST_F(SoundZones, ZonesPastTheEndOfGuestMemoryAreNotRead) {
    // The count word and one 20-byte record end exactly at kGuestEnd, so a second record would
    // begin outside guest memory.
    const GuestAddr table = kGuestEnd - 4 - 20;  // room for one record
    g_set_u32(VSN_GS_ADDR(sound_zones), table);
    // The count promises far more records than there is room for, so the walk has to be ended by
    // the memory limit and not by the count.
    g_set_u32(table, 0xFFFFFFFF);
    SoundZone z{};
    z.floor = 5;  // another floor: the walk would go on past the end
    g_ref<SoundZone>(table + 4) = z;
    PlaceObject(kObjectA, 50, 0, 50);
    EXPECT_EQ(Se_Remap(kObjectA, 80), 80u);
}

TEST_F(SoundZones, PlayRemapsBeforeLookingUpTheDescriptor) {
    AddZone(0, 0, 1, 0, 0, 100, 100);
    MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}}, {ToneWav(), ToneWav()});
    // The two descriptors lead to different waves, so the voice shows which id was looked up: 80
    // would play wave 1, the remapped 84 plays wave 2.
    SetDescriptor(80, 0, 1, 0);
    SetDescriptor(84, 0, 1, 1);
    PlaceObject(kObjectA, 50, 0, 50);
    Se_Play(kObjectA, 80);
    EXPECT_EQ(PlayingVoices(), std::vector<i32>{WaveVoiceOf(0, 2)});
    EXPECT_EQ(Effect_Channel(0).group, 84);
}

// ---- fades and the finished-check ----------------------------------------

TEST_F(SoundEffects, AFadeWithStopFreesTheChannelAtItsTarget) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    const i32 voice = WaveVoiceOf(0, 1);
    // The arguments are channel, step, target and flags; 0x80 is the flag that frees the channel
    // when the target is reached.
    Snd_SetFade(0, 4, 0, 0x80);
    int frames = 0;
    // The limit of 100 turns a fade that never ends into a failed frame count. The mixer is not
    // advanced here, so the tone cannot finish by itself and the check at the thirtieth tick
    // leaves the channel alone.
    while (Effect_Channel(0).in_use && frames < 100) {
        Se_TickChannels();
        ++frames;
        if (Effect_Channel(0).in_use) {
            EXPECT_EQ(Mix_VoiceSlot(voice)->volume, EffectVolumeFor(Effect_Channel(0).level));
        }
    }
    EXPECT_EQ(frames, 32);  // 127 - 31 x 4 = 3, then 0
    EXPECT_FALSE(Mix_IsPlaying(voice));
    // The voice is stopped but not given up; it belongs to the bank and can be played again.
    EXPECT_TRUE(Mix_VoiceSlot(voice)->allocated);
    EXPECT_EQ(Effect_Channel(0).fade_flags, 0);
}

TEST_F(SoundEffects, AFadeWithoutStopEndsAtItsTarget) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    Effect_Channel(0).level = 50;
    Snd_SetFade(0, 4, 127, 2);
    // Nineteen steps of 4 lead from 50 to 126. The twentieth would give 130 and is held at the
    // target 127, which also clears the flags.
    for (int f = 0; f < 19; ++f) Se_TickChannels();
    EXPECT_EQ(Effect_Channel(0).level, 126);
    EXPECT_EQ(Effect_Channel(0).fade_flags, 2);
    Se_TickChannels();
    EXPECT_EQ(Effect_Channel(0).level, 127);
    EXPECT_EQ(Effect_Channel(0).fade_flags, 0);
    Snd_SetFade(0, 4, 20, 1);
    // Going down from 127, the 26th step reaches 23 and the 27th would pass 20, so it is held
    // there. The remaining ticks show that the level then rests and the channel stays taken.
    for (int f = 0; f < 40; ++f) Se_TickChannels();
    EXPECT_EQ(Effect_Channel(0).level, 20);
    EXPECT_TRUE(Effect_Channel(0).in_use);
    EXPECT_EQ(Mix_VoiceSlot(WaveVoiceOf(0, 1))->volume, EffectVolumeFor(20));
}

TEST_F(SoundEffects, AFinishedSoundKeepsItsChannelUntilTheThirtiethFrame) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav(100)});
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    Mix_Frame(1);  // 735 output frames: the 100-frame sample at 22050 Hz ends
    ASSERT_FALSE(Mix_IsPlaying(WaveVoiceOf(0, 1)));
    // The age counts ticks, and whether the voice still plays is looked at only when it reaches
    // 30. Until then a channel may be in use with nothing sounding.
    for (int f = 0; f < 29; ++f) Se_TickChannels();
    EXPECT_TRUE(Effect_Channel(0).in_use);
    Se_TickChannels();
    EXPECT_FALSE(Effect_Channel(0).in_use);
    EXPECT_EQ(Effect_Channel(0).age, 0);
}

TEST_F(SoundEffects, APlayingSoundKeepsItsChannelAcrossTheCheck) {
    MakeBank(0, {{1, 0, 1, 1, 127, 64}}, {ToneWav(100)});  // looping
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    // 95 ticks are three checks of 30 and 5 more. The age starts again at 0 after each check, also
    // when the voice is still playing.
    for (int f = 0; f < 95; ++f) Se_TickChannels();
    EXPECT_TRUE(Effect_Channel(0).in_use);
    EXPECT_EQ(Effect_Channel(0).age, 5);
}

TEST_F(SoundEffects, AWaveWithoutVoiceTakesAChannelUntilTheCheck) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    // Wave records take 8 bytes, so wave 1 is at +8. A voice of -1 plays nothing, yet the start
    // still takes a channel, and the next check gives it back because nothing is playing.
    g_ref<WaveRecord>(g_ref<SoundBankSlot>(SoundBankAddr(0)).waves + 8).voice = -1;
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    EXPECT_EQ(ChannelsInUse(), std::vector<u32>{0});
    for (int f = 0; f < 30; ++f) Se_TickChannels();
    EXPECT_TRUE(ChannelsInUse().empty());
}

TEST_F(SoundEffects, StopGroupComparesSignedBytes) {
    Effect_Channel(0).group = 200;
    Effect_Channel(1).group = 56;
    Effect_Channel(2).group = 200;
    // A group is compared as a signed byte: 200 - 256 = -56, so channels 0 and 2 match while 56
    // does not. The channels here were given only a group and were not marked in use, so the match
    // rests on the group alone.
    Se_StopGroup(-56);
    for (u32 n : {0u, 2u}) {
        EXPECT_EQ(Effect_Channel(n).fade_flags, 0x80);
        EXPECT_EQ(Effect_Channel(n).fade_step, 4);
        EXPECT_EQ(Effect_Channel(n).fade_target, 0);
    }
    EXPECT_EQ(Effect_Channel(1).fade_flags, 0);
}

TEST_F(SoundEffects, FadeOutReleaseAndClearOverTheChannelsInUse) {
    DefaultBank();
    SetDescriptor(kId, 0, 1, 0, 1);
    Se_Play(0, kId);
    Effect_Channel(5).group = 3;  // not in use
    // This fade uses step 5, where stopping a group uses 4, and it passes over channels not in
    // use, such as channel 5.
    Snd_FadeOutAll();
    for (u32 n : {0u, 1u}) {
        EXPECT_EQ(Effect_Channel(n).fade_flags, 0x80);
        EXPECT_EQ(Effect_Channel(n).fade_step, 5);
    }
    EXPECT_EQ(Effect_Channel(5).fade_flags, 0);
    Snd_ReleaseAll();
    EXPECT_TRUE(ChannelsInUse().empty());
    EXPECT_FALSE(Mix_IsPlaying(WaveVoiceOf(0, 1)));
    EXPECT_TRUE(Mix_VoiceSlot(WaveVoiceOf(0, 1))->allocated);
    Snd_ClearSlots();
    // The whole table has to be zero, 32 channels of 16 bytes, not just the channels that were
    // used.
    for (u32 a = kEffectChannels; a < kEffectChannels + 512; ++a) ASSERT_EQ(g_u8(a), 0) << std::hex << a;
}

TEST_F(SoundEffects, SetFadeTakesChannelsZeroToThirtyOne) {
    // Channel records take 16 bytes, so channel -1 would fall on the bytes before the table and
    // channel 32 on those right after it. The fill patterns show a write to either side.
    g_fill(kEffectChannels - 16, 0xAB, 16);
    g_fill(kEffectChannels + 512, 0xCD, 32);
    for (i32 ch : {-1, 32, 1000}) Snd_SetFade(ch, 4, 0, 0x80);
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(g_u8(kEffectChannels - 16 + k), 0xAB);
    for (u32 k = 0; k < 32; ++k) EXPECT_EQ(g_u8(kEffectChannels + 512 + k), 0xCD);
    Snd_SetFade(31, 3, 99, 7);
    EXPECT_EQ(Effect_Channel(31).fade_step, 3);
    EXPECT_EQ(Effect_Channel(31).fade_target, 99);
    EXPECT_EQ(Effect_Channel(31).fade_flags, 7);
}

// ---- descriptors and banks -----------------------------------------------

TEST_F(SoundEffects, InfoUnpacksEveryField) {
    const u8 d[8] = {0x0F, 0x03, 0xC5, 0xAD, 0x3F, 0x11, 0x22, 0x33};
    g_write(SeDescriptorAddr(7), d, 8);
    Se_Info(7, 0x614000);
    // Eight packed bytes are spread over thirteen, one field to a byte, and the failing index
    // names the field.
    const u8 want[13] = {0x03, 0x45, 0x0A, 1, 5, 1, 3, 1, 0x1F, 1, 0x11, 0x22, 0x33};
    for (u32 k = 0; k < 13; ++k) EXPECT_EQ(g_u8(0x614000 + k), want[k]) << k;
}

TEST_F(SoundEffects, WhatABankDoesNotHoldPlaysNothing) {
    struct Case {
        const char* what;
        std::vector<EntrySpec> entries;
        u8 bank, list, first;
    } cases[] = {
        {"bank 0xFF", {{1, 0, 1, 0, 127, 64}}, 0xFF, 1, 0},
        {"bank 8", {{1, 0, 1, 0, 127, 64}}, 8, 1, 0},
        {"empty bank slot", {{1, 0, 1, 0, 127, 64}}, 1, 1, 0},
        {"wave 32", {{1, 0, 32, 0, 127, 64}}, 0, 1, 0},
        {"wave 200", {{1, 0, 200, 0, 127, 64}}, 0, 1, 0},
        {"wave without image", {{1, 0, 5, 0, 127, 64}}, 0, 1, 0},
        {"entry past the block", {}, 0, 100, 0},
    };
    for (const Case& c : cases) {
        FreshGuest();
        Mix_Reset();
        SetOptions(1, 15, 15);
        MakeBank(0, c.entries, {ToneWav()});
        // Wave 1 at list 100 entry 0, far past the block, and bank slot 8
        // (past the eight slots) naming the bank.
        g_set_u8(g_ref<SoundBankSlot>(SoundBankAddr(0)).data + 100 * 16 * 8, 1);
        g_ref<SoundBankSlot>(SoundBankAddr(8)) = g_ref<SoundBankSlot>(SoundBankAddr(0));
        SetDescriptor(kId, c.bank, c.list, c.first);
        Se_Play(0, kId);
        EXPECT_TRUE(ChannelsInUse().empty()) << c.what;
        EXPECT_FALSE(Mix_IsPlaying(WaveVoiceOf(0, 1))) << c.what;
    }
}

TEST_F(SoundEffects, EntriesPastTheBankBlockAreNeverRead) {
    const GuestAddr block = MakeBank(0, {}, {ToneWav()});
    const u32 size = Crt_BlockSize(block);
    // The next heap block holds, just past the bank's end, what would be a
    // playable entry of wave 1.
    const GuestAddr next = Crt_malloc(64);
    ASSERT_EQ(next, block + size + 4);
    // Rounding down still gives an entry that starts beyond the block. For a size of 400 the index
    // would be 51, at offset 408, which the descriptor names as list 3 entry 3.
    const u32 index = (size + 8) / 8;
    const u8 bytes[8] = {1, 0, 127, 64, 0, 0, 0, 0};
    g_write(block + 8 * index, bytes, 8);
    SetDescriptor(kId, 0, static_cast<u8>(index / 16), static_cast<u8>(index % 16));
    Se_Play(0, kId);
    EXPECT_TRUE(ChannelsInUse().empty());
    // The same entry inside the block plays.
    g_write(block + 8 * 16, bytes, 8);
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    EXPECT_EQ(ChannelsInUse(), std::vector<u32>{0});
}

TEST_F(SoundEffects, ANonHeapBankPlaysNothingAndIsOnlyEmptied) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    const i32 voice = WaveVoiceOf(0, 1);
    // A copy of the bank outside the heap.
    const SoundBankSlot s = g_ref<SoundBankSlot>(SoundBankAddr(0));
    for (u32 k = 0; k < 512; ++k) g_set_u8(kNotHeap + k, g_u8(s.data + k));
    // The copied wave table still names bank 0's voice. If freeing bank 1 went through that table,
    // it would take the voice away from bank 0, which the last check rules out.
    g_ref<SoundBankSlot>(SoundBankAddr(1)) = SoundBankSlot{kNotHeap, kNotHeap + 256};
    SetDescriptor(kId, 1, 1, 0);
    Se_Play(0, kId);
    EXPECT_TRUE(ChannelsInUse().empty());
    testing::internal::CaptureStderr();
    Snd_FreeBank(1);
    // A block from outside the heap must not reach the heap's free routine; the slot is just set
    // to zero and nothing is reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_u32(SoundBankAddr(1)), 0u);
    EXPECT_EQ(g_u32(SoundBankAddr(1) + 4), 0u);
    EXPECT_TRUE(Mix_VoiceSlot(voice)->allocated);
}

TEST_F(SoundEffects, FreeBankFreesItsVoicesAndItsBlock) {
    const GuestAddr block = MakeBank(3, {{1, 0, 1, 0, 127, 64}}, {ToneWav(), ToneWav(), ToneWav()});
    // The voices are noted before the bank is freed, because the wave table they are read from
    // goes with the block.
    const std::vector<i32> voices = {WaveVoiceOf(3, 1), WaveVoiceOf(3, 2), WaveVoiceOf(3, 3)};
    const i32 other = LooseVoice(ToneWav());  // a voice of no bank
    for (i32 v : voices) ASSERT_TRUE(Mix_VoiceSlot(v)->allocated);
    Snd_FreeBank(3);
    for (i32 v : voices) EXPECT_FALSE(Mix_VoiceSlot(v)->allocated) << v;
    EXPECT_TRUE(Mix_VoiceSlot(other)->allocated);
    EXPECT_FALSE(Crt_IsBlock(block));
    EXPECT_EQ(g_u32(SoundBankAddr(3)), 0u);
    EXPECT_EQ(g_u32(SoundBankAddr(3) + 4), 0u);
    // Freeing again, an empty slot or a bank number past 7 does nothing.
    testing::internal::CaptureStderr();
    Snd_FreeBank(3);
    Snd_FreeBank(4);
    Snd_FreeBank(8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SoundEffects, AFreedBanksChannelsAreReleasedByTheCheck) {
    MakeBank(0, {{1, 0, 1, 1, 127, 64}}, {ToneWav()});
    SetDescriptor(kId, 0, 1, 0);
    Se_Play(0, kId);
    // The sound loops and would never end by itself. Once the bank's voice is gone, the check no
    // longer finds it playing and releases the channel.
    Snd_FreeBank(0);
    for (int f = 0; f < 30; ++f) Se_TickChannels();
    EXPECT_TRUE(ChannelsInUse().empty());
}

}  // namespace
