// The music routines on guest fixtures: stream starts, fades and halts, the
// music option, ducking, leaving a room, the room sound table and its
// accessors, the voice-over from a file, and a stream heard in the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/routines.h"
#include "sound_fixture.h"
#include "support/temp_folder.h"

namespace {

using namespace sound_test;

// The word Door_Dest reads: the door record being passed.
constexpr GuestAddr kCurrentDoor = 0x7593B4;

// The door record the LeaveRoom tests fill in themselves: kCurrentDoor is pointed here, and the
// destination's room goes at offset 8 and its area at offset 9.
constexpr GuestAddr kDoorRecord = 0x615000;

// A stream chunk as the loader leaves it: a heap block with an MPEG audio
// image, opened into a stream slot, in channel n (inactive).
void LoadStream(u32 n, u32 mpeg_frames = 40, u32 seed = 1) {
    // Adding the channel number to the seed gives channels loaded with the same base seed
    // different images.
    const std::vector<u8> image = audio_makers::Layer1Image(mpeg_frames, seed + n);
    const GuestAddr block = Crt_malloc(static_cast<u32>(image.size()));
    ASSERT_NE(block, 0u);
    g_write(block, image.data(), static_cast<u32>(image.size()));
    StreamChannel& c = Stream_Channel(n);
    // The old record is overwritten without releasing what it held, so a test that loads the same
    // channel twice calls Snd_FreeStream in between. Otherwise the earlier heap block and stream
    // slot would stay taken.
    c = StreamChannel{};
    c.source = block;
    c.slot = Strm_OpenMp3Image(block, static_cast<i32>(image.size()), 1);
    ASSERT_GE(c.slot, 0);
}

// The mixer's volume for a stream level, from a stream slot set to it.
i32 StreamVolumeFor(i32 level) {
    // The expected volume comes from the mixer itself, through a throwaway one-frame stream, so
    // the tests need no copy of the level curve. Slot and block are given back before returning,
    // which lets the tests call this while their own channels are loaded; it does need one free
    // stream slot and some heap.
    const std::vector<u8> image = audio_makers::Layer1Image(1, 9);
    const GuestAddr block = Crt_malloc(static_cast<u32>(image.size()));
    g_write(block, image.data(), static_cast<u32>(image.size()));
    const i32 slot = Strm_OpenMp3Image(block, static_cast<i32>(image.size()), 0);
    Mix_StrmSetVolume(slot, level);
    const i32 v = Mix_StreamSlot(static_cast<u32>(slot))->volume;
    Mix_StrmFree(slot);
    Crt_free(block);
    return v;
}

// The channel must hold an open slot. Snd_FreeStream zeroes the record, after which this would
// return slot 0 whatever the channel had before, so tests that look at a slot after freeing keep
// its number in a variable.
const SoundSlot* SlotOf(u32 n) { return Mix_StreamSlot(static_cast<u32>(Stream_Channel(n).slot)); }

// Base of the tests below. The room sound table is filled with its defaults before each test, so a
// test can change single records and rely on the rest.
class Music : public SoundTest {
   protected:
    void SetUp() override {
        SoundTest::SetUp();
        Snd_InitRoomTables();
    }
    // Ticks until the channel is no longer active; the frames it took.
    int TicksUntilHalted(u32 n, int limit = 400) {
        // The limit keeps a fade that does not end from hanging the test: the function then
        // returns 400, which fails the caller's comparison with the expected count.
        int f = 0;
        while (Stream_Channel(n).active && f < limit) {
            Snd_Tick();
            ++f;
        }
        return f;
    }
};

TEST_F(Music, StartPlaysAtFullLevelAndFadeWithHaltStopsAtTheTarget) {
    LoadStream(0);
    Strm_Start(0);
    const StreamChannel& c = Stream_Channel(0);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.level, 127);
    EXPECT_EQ(c.fade_target, 127);
    EXPECT_TRUE(SlotOf(0)->playing);
    EXPECT_EQ(SlotOf(0)->volume, StreamVolumeFor(127));
    // Flag 0x80 asks for a halt once the target is reached; the step is 4 levels per tick.
    Strm_SetFade(0, 4, 0, 0x80);
    Snd_Tick();
    EXPECT_EQ(c.level, 123);
    EXPECT_EQ(SlotOf(0)->volume, StreamVolumeFor(123));
    EXPECT_EQ(TicksUntilHalted(0), 31);  // 32 frames in all: 127 - 31 x 4 = 3, then 0
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.fade_target, 0);
    EXPECT_EQ(c.fade_flags, 0);
    EXPECT_FALSE(SlotOf(0)->playing);
    EXPECT_TRUE(SlotOf(0)->allocated);  // halted, still loaded
    // A halted stream's volume stands at -10000 hundredths of a decibel, the bottom of the mixer's
    // scale, not at the value of its last audible level.
    EXPECT_EQ(SlotOf(0)->volume, -10000);
}

TEST_F(Music, StartDuringAPendingHaltRisesBackWithoutRestarting) {
    LoadStream(0);
    Strm_Start(0);
    // Mixing moves the play position off zero. Without it a restart from the beginning could not
    // be told from a stream that simply went on.
    Mix_Frame(2);
    Strm_SetFade(0, 4, 0, 0x80);
    for (int f = 0; f < 5; ++f) Snd_Tick();
    // Five ticks of 4 take 127 down to 107, well short of the halt, so the stream still plays when
    // it is started again.
    ASSERT_EQ(Stream_Channel(0).level, 107);
    const f64 position = SlotOf(0)->position;
    ASSERT_GT(position, 0.0);
    Strm_Start(0);
    EXPECT_EQ(SlotOf(0)->position, position);
    // The pending halt has been replaced by a rising fade, flag 2.
    EXPECT_EQ(Stream_Channel(0).fade_flags, 2);
    std::vector<i16> levels;
    // The rise goes by 5 per tick, not by the 4 of the cancelled fade: 107, 112, 117, 122, then
    // 127 by clamping. The last two ticks check that the level stays there.
    for (int f = 0; f < 6; ++f) {
        Snd_Tick();
        levels.push_back(Stream_Channel(0).level);
    }
    EXPECT_EQ(levels, (std::vector<i16>{112, 117, 122, 127, 127, 127}));
    EXPECT_EQ(Stream_Channel(0).fade_flags, 0);
    EXPECT_TRUE(Stream_Channel(0).active);
    // Starting a channel that plays without a pending halt changes nothing.
    Strm_SetFade(0, 3, 60, 1);
    Strm_Start(0);
    EXPECT_EQ(Stream_Channel(0).fade_flags, 1);
    EXPECT_EQ(Stream_Channel(0).fade_target, 60);
}

// Streams and effect channels fade alike: each fade reaches its target on
// the given frame and no earlier, also when it lands on it exactly, and a
// rising fade ends there. A falling fade without the stop bit ends there too
// on a stream, while an effect channel keeps its flags and stands at the
// target; with the stop bit a stream halts and an effect channel is freed.
TEST_F(Music, FadesOfStreamsAndEffectChannelsEndOnTheFrameTheyReachTheirTarget) {
    struct Case {
        const char* what;
        bool stream;
        i16 from;
        u8 step;
        i16 target;
        u8 flags;
        int frames;  // the frame the target is reached on
        u8 flags_after;
        bool stopped;
    };
    // The frame count is the distance divided by the step, rounded up. From 47 to 127 by 4 is 80 /
    // 4 = 20; from 50 it is 77 / 4, also 20, with the last step cut short; from 100 to 50 by 7 is
    // 50 / 7, so 8.
    const Case cases[] = {
        {"stream rising, lands exactly", true, 47, 4, 127, 2, 20, 0, false},
        {"stream rising, passes the target", true, 50, 4, 127, 2, 20, 0, false},
        {"stream falling, lands exactly", true, 100, 5, 50, 1, 10, 0, false},
        {"stream falling, passes the target", true, 100, 7, 50, 1, 8, 0, false},
        {"stream falling with halt, lands exactly", true, 100, 4, 0, 0x80, 25, 0, true},
        {"effect rising, lands exactly", false, 47, 4, 127, 2, 20, 0, false},
        {"effect rising, passes the target", false, 50, 4, 127, 2, 20, 0, false},
        {"effect falling, lands exactly", false, 100, 5, 50, 1, 10, 1, false},
        {"effect falling, passes the target", false, 100, 7, 50, 1, 8, 1, false},
        {"effect falling with stop, lands exactly", false, 100, 4, 0, 0x80, 25, 0, true},
        {"effect falling with stop, passes the target", false, 20, 3, 0, 0x81, 7, 0, true},
    };
    LoadStream(0);
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    SetDescriptor(5, 0, 1, 0);
    // The voice is looked up through the bank entry, not through the channel, so it can still be
    // examined after a stop has freed the channel.
    const i32 voice = WaveVoiceOf(0, 1);
    const StreamChannel& s = Stream_Channel(0);
    const EffectChannel& e = Effect_Channel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stream) {
            Strm_Start(0);
            ASSERT_TRUE(s.active);
            // Starting leaves the channel at level 127, so the row's start level is written
            // straight into the record before the fade is set.
            Stream_Channel(0).level = c.from;
            Strm_SetFade(0, c.step, c.target, c.flags);
        } else {
            Se_Play(0, 5);
            ASSERT_TRUE(e.in_use);
            Effect_Channel(0).level = c.from;
            Snd_SetFade(0, c.step, c.target, c.flags);
        }
        // Both lambdas read through references to the live records, so a call after a tick sees
        // the new values.
        const auto level = [&] { return c.stream ? s.level : e.level; };
        const auto flags = [&] { return c.stream ? s.fade_flags : e.fade_flags; };
        // These are the ticks before the last one. Neither the target level nor a change of the
        // flags may show up here, which is what catches a fade that ends a frame early.
        for (int f = 1; f < c.frames; ++f) {
            Snd_Tick();
            ASSERT_NE(level(), c.target) << "frame " << f;
            ASSERT_EQ(flags(), c.flags) << "frame " << f;
        }
        Snd_Tick();
        EXPECT_EQ(level(), c.target);
        EXPECT_EQ(flags(), c.flags_after);
        if (c.stream) {
            EXPECT_EQ(s.active == 0, c.stopped);
            EXPECT_EQ(SlotOf(0)->playing, !c.stopped);
            EXPECT_EQ(SlotOf(0)->volume, c.stopped ? -10000 : StreamVolumeFor(c.target));
        } else {
            EXPECT_EQ(e.in_use == 0, c.stopped);
            EXPECT_EQ(Mix_IsPlaying(voice) == 0, c.stopped);
            // A stopped effect has no level left to compare, so the voice's volume is checked just
            // for the rows that keep playing.
            if (!c.stopped) {
                EXPECT_EQ(Mix_VoiceSlot(voice)->volume, EffectVolumeFor(c.target));
            }
        }
        // Extra ticks show that the level holds. This matters for the falling effect rows, whose
        // flags stay set after the target is reached: the level must not go on below it.
        for (int f = 0; f < 3; ++f) Snd_Tick();
        EXPECT_EQ(level(), c.target) << "stands at the target";
        EXPECT_EQ(flags(), c.flags_after);
        // Both kinds of channel are cleared between rows. The next Strm_Start then begins from a
        // halted stream, and the next Se_Play gets effect channel 0 again, the one that e refers
        // to.
        Strm_Halt(0);
        Snd_ReleaseAll();
    }
}

TEST_F(Music, WithFixesTheMusicOptionReachesAnIdleStreamEveryFrame) {
    for (i32 fixes : {1, 0}) {
        LoadStream(0);
        g_fixes_on = fixes;
        // The second argument is the music option and the third the effect option. At 15 the music
        // level is passed on unscaled.
        SetOptions(1, 15, 15);
        Strm_Start(0);
        // The option changes while no fade is running, so the following tick has no fade step that
        // could carry the new value to the mixer.
        SetOptions(1, 5, 15);
        Snd_Tick();
        // With g_fixes_on set the tick applies the option anyway: 127 x 5 / 15 is 42 in whole
        // numbers. With it clear the stream keeps the volume it was started with.
        EXPECT_EQ(SlotOf(0)->volume, StreamVolumeFor(fixes ? 42 : 127)) << fixes;  // 127 x 5 / 15
        // A fade carries the new option in both modes.
        Strm_SetFade(0, 1, 126, 1);
        // One tick takes 127 to 126, and 126 x 5 / 15 is again 42, now expected in both modes
        // because the fade step updates the volume.
        Snd_Tick();
        EXPECT_EQ(SlotOf(0)->volume, StreamVolumeFor(126 * 5 / 15)) << fixes;
        Snd_FreeStream(0);
    }
}

// Channel n starts when bit n or bit n + 4 is set. 0x82 has bits 1 and 7, so channels 1 and 3
// start; 0x50 has bits 4 and 6, so channels 0 and 2 do; 0x100 lies above the eight bits and starts
// nothing.
TEST_F(Music, StartMaskStartsChannelsByTheLowEightBits) {
    struct Case {
        u32 mask;
        std::vector<u32> active;
    } cases[] = {{0x01, {0}}, {0x82, {1, 3}}, {0x50, {0, 2}}, {0x100, {}}, {0xFF, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        for (u32 n = 0; n < 4; ++n) {
            // Freed before loading, because LoadStream would drop the previous row's block and
            // slot. On the first row the channels are still empty, which Snd_FreeStream accepts.
            Snd_FreeStream(static_cast<i32>(n));
            LoadStream(n, 2);
        }
        Strm_StartMask(c.mask);
        std::vector<u32> active;
        for (u32 n = 0; n < 4; ++n)
            if (Stream_Channel(n).active) active.push_back(n);
        EXPECT_EQ(active, c.active) << std::hex << c.mask;
    }
}

TEST_F(Music, MusicOffStartsNothingButFadesGoOn) {
    LoadStream(0, 2);
    LoadStream(1, 2);
    // Channel 1 has to be started before the music-off flag is set, since a start is refused
    // afterwards.
    Strm_Start(1);
    Strm_SetFade(1, 10, 0, 0x80);
    Flag_Set(kMusicOffGroup, kMusicOffBit, 1);
    Strm_Start(0);
    // The mask includes channel 1, whose halt is pending. With music on, this start would turn the
    // fade into a rise, as in StartDuringAPendingHaltRisesBackWithoutRestarting.
    Strm_StartMask(0xFF);
    EXPECT_FALSE(Stream_Channel(0).active);
    EXPECT_EQ(Stream_Channel(1).fade_flags, 0x80);  // the pending halt is not cancelled
    // 127 at 10 per tick takes 12.7 steps, so the level reaches 0 on the 13th tick.
    EXPECT_EQ(TicksUntilHalted(1), 13);
}

TEST_F(Music, ChannelsWithoutSourceAndChannelNumbersPastThreeAreLeftAlone) {
    // Four records of 20 bytes end at offset 80. A routine that took channel number 4 at face
    // value would write there, so the pattern must survive the calls below.
    g_fill(kStreamChannels + 80, 0xEE, 2);  // the bytes after the four channels
    for (i32 ch : {-1, 4, 100}) {
        Strm_Start(ch);
        Strm_SetFade(ch, 1, 2, 3);
        Strm_Halt(ch);
        Snd_FreeStream(ch);
    }
    EXPECT_EQ(g_u16(kStreamChannels + 80), 0xEEEE);
    // Channel 2 empty but marked active: no routine touches it.
    Stream_Channel(2).active = 1;
    // A level above its target with a halt pending is a fade that would move on the next tick, so
    // a routine or tick that failed to look at the source would change these values.
    Stream_Channel(2).level = 50;
    Stream_Channel(2).fade_target = 0;
    Stream_Channel(2).fade_flags = 0x80;
    Stream_Channel(2).fade_step = 4;
    Strm_Start(2);
    Strm_SetFade(2, 1, 90, 1);
    Strm_Halt(2);
    Snd_FadeAll();
    for (int f = 0; f < 5; ++f) Snd_Tick();
    EXPECT_EQ(Stream_Channel(2).level, 50);
    EXPECT_EQ(Stream_Channel(2).fade_target, 0);
    EXPECT_EQ(Stream_Channel(2).active, 1);
}

// Strm_HaltAll halts every started channel that has a source, whatever its
// fade; an empty channel marked active and a loaded one not started stay.
TEST_F(Music, HaltAllStopsEveryStartedChannelWithASource) {
    LoadStream(0);
    LoadStream(1);
    LoadStream(3);
    // Starts channels 0 and 1 and leaves 3 loaded but idle, giving the halt one channel of each
    // kind to tell apart.
    Strm_StartMask(0x03);
    Strm_SetFade(1, 2, 60, 1);
    Stream_Channel(2).active = 1;  // no source
    Stream_Channel(2).level = 50;
    Strm_HaltAll();
    for (u32 n : {0u, 1u}) {
        const StreamChannel& c = Stream_Channel(n);
        EXPECT_FALSE(c.active) << n;
        EXPECT_EQ(c.level, 0) << n;
        EXPECT_EQ(c.fade_target, 0) << n;
        EXPECT_EQ(c.fade_flags, 0) << n;
        // The step is cleared along with the flags and target, so nothing of channel 1's running
        // fade is left behind.
        EXPECT_EQ(c.fade_step, 0) << n;
        EXPECT_FALSE(SlotOf(n)->playing) << n;
        EXPECT_TRUE(SlotOf(n)->allocated) << n;
    }
    EXPECT_TRUE(Stream_Channel(2).active);
    EXPECT_EQ(Stream_Channel(2).level, 50);
    EXPECT_FALSE(Stream_Channel(3).active);
    EXPECT_TRUE(SlotOf(3)->allocated);
}

TEST_F(Music, FreeStreamReleasesTheSlotAndOnlyRealHeapBlocks) {
    LoadStream(1);
    // Block and slot are remembered before the call, because Snd_FreeStream zeroes the record that
    // names them.
    const GuestAddr block = Stream_Channel(1).source;
    const i32 slot = Stream_Channel(1).slot;
    Strm_Start(1);
    Snd_FreeStream(1);
    EXPECT_FALSE(Mix_StreamSlot(static_cast<u32>(slot))->allocated);
    EXPECT_FALSE(Crt_IsBlock(block));
    // The loop covers the whole 20-byte record, so fields without a check of their own are
    // included.
    for (u32 k = 0; k < 20; ++k) EXPECT_EQ(g_u8(StreamChannelAddr(1) + k), 0) << k;
    // A source a script left that is no heap block: the slot is freed, the
    // record zeroed, nothing handed to the heap.
    LoadStream(1);
    const i32 slot2 = Stream_Channel(1).slot;
    // The real block is freed by hand first: once source is overwritten, nothing else refers to
    // it.
    Crt_free(Stream_Channel(1).source);
    Stream_Channel(1).source = kNotHeap;
    testing::internal::CaptureStderr();
    Snd_FreeStream(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Mix_StreamSlot(static_cast<u32>(slot2))->allocated);
    EXPECT_EQ(Stream_Channel(1).source, 0u);
}

TEST_F(Music, DuckSavesTargetsAboveNinetyAndUnduckRestoresThem) {
    for (u32 n = 0; n < 4; ++n) LoadStream(n, 2);
    Strm_StartMask(0x0F);
    // The level is still 127 here and just the target is lowered. Ducking decides by the target,
    // so this channel is left as it is and gets saved = -1, the mark for nothing to restore.
    Stream_Channel(1).fade_target = 80;  // already below the ducked level
    Stream_Channel(2).level = 40;        // fading up to 127
    Strm_SetFade(2, 2, 127, 2);
    Strm_SetFade(3, 4, 0, 0x80);  // fading out to a halt
    Snd_Duck();
    EXPECT_EQ(Stream_Channel(0).saved, 127);
    EXPECT_EQ(Stream_Channel(0).fade_target, 90);
    EXPECT_EQ(Stream_Channel(0).fade_step, 1);
    EXPECT_EQ(Stream_Channel(0).fade_flags, 1);
    EXPECT_EQ(Stream_Channel(1).saved, -1);
    EXPECT_EQ(Stream_Channel(1).fade_target, 80);
    // The saved value is the target 127, not the level 40 the channel had reached, so a fade
    // interrupted by ducking can still end where it was heading.
    EXPECT_EQ(Stream_Channel(2).saved, 127);
    EXPECT_EQ(Stream_Channel(2).fade_target, 90);
    EXPECT_EQ(Stream_Channel(3).saved, -1);
    EXPECT_EQ(Stream_Channel(3).fade_flags, 0x80);
    Snd_Tick();
    EXPECT_EQ(Stream_Channel(0).level, 126);
    EXPECT_EQ(Stream_Channel(2).level, 41);  // towards 90, 1 per frame
    // Enough for the slowest change: channel 2 needs 50 ticks from 40 to 90 and channel 0 needs 37
    // from 127 to 90. Channel 3 fades out meanwhile, after 32 ticks of 4.
    for (int f = 0; f < 60; ++f) Snd_Tick();
    EXPECT_EQ(Stream_Channel(0).level, 90);
    EXPECT_EQ(Stream_Channel(2).level, 90);
    Snd_Unduck();
    EXPECT_EQ(Stream_Channel(0).fade_target, 127);
    EXPECT_EQ(Stream_Channel(0).fade_step, 2);
    EXPECT_EQ(Stream_Channel(0).fade_flags, 2);
    EXPECT_EQ(Stream_Channel(1).fade_target, 80);
    EXPECT_FALSE(Stream_Channel(3).active);  // halted meanwhile, not raised
    // 37 levels at 2 per tick take 18.5 steps, so 127 is reached on tick 19.
    for (int f = 0; f < 19; ++f) Snd_Tick();
    EXPECT_EQ(Stream_Channel(0).level, 127);
    EXPECT_EQ(Stream_Channel(0).fade_flags, 0);
}

TEST_F(Music, DuckWritesTheSavedLevelOfChannelsItCannotFade) {
    // An odd value is planted so that the write of saved shows up even though the fade itself is
    // refused.
    Stream_Channel(0).saved = 55;
    Stream_Channel(0).fade_target = 127;  // no source: the fade is refused
    Snd_Duck();
    EXPECT_EQ(Stream_Channel(0).saved, 127);
    EXPECT_EQ(Stream_Channel(0).fade_target, 127);
    Stream_Channel(0).fade_target = 0;  // as Strm_Halt and Snd_FreeStream leave it
    Snd_Duck();
    // A target of 0 is not above 90, so the 127 left by the previous duck is replaced by -1.
    EXPECT_EQ(Stream_Channel(0).saved, -1);
}

TEST_F(Music, DuckAndUnduckMovePlayingEffectsOnly) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}, {1, 2, 3, 0, 127, 64}},
             {ToneWav(), ToneWav(), ToneWav()});
    // The last argument counts the entries after the first one: 2 means three sounds, which take
    // effect channels 0, 1 and 2.
    SetDescriptor(5, 0, 1, 0, 2);
    Se_Play(0, 5);
    Mix_Stop(Effect_Channel(1).voice);  // finished, not yet freed
    Snd_SetFade(2, 3, 0, 0x80);         // fading out with a stop
    Snd_Duck();
    EXPECT_EQ(Effect_Channel(0).fade_target, 50);
    EXPECT_EQ(Effect_Channel(0).fade_step, 4);
    EXPECT_EQ(Effect_Channel(0).fade_flags, 1);
    EXPECT_EQ(Effect_Channel(1).fade_flags, 0);
    EXPECT_EQ(Effect_Channel(2).fade_flags, 0x80);
    EXPECT_EQ(Effect_Channel(2).fade_step, 3);
    // Effects duck to 50 by 4 per tick: 77 levels take 19.25 steps, so 20 ticks.
    for (int f = 0; f < 20; ++f) Snd_Tick();
    EXPECT_EQ(Effect_Channel(0).level, 50);
    Snd_Unduck();
    EXPECT_EQ(Effect_Channel(0).fade_target, 127);
    EXPECT_EQ(Effect_Channel(0).fade_flags, 2);
    for (int f = 0; f < 20; ++f) Snd_Tick();
    EXPECT_EQ(Effect_Channel(0).level, 127);
}

TEST_F(Music, FadeAllFadesStartedStreamsAndEveryEffectChannelInUse) {
    LoadStream(0, 2);
    LoadStream(1, 2);
    Strm_Start(0);
    // The channel is marked in use by hand, with no voice behind it. Snd_FadeAll still gives it a
    // fade, whereas Snd_Duck passes over a channel whose voice has stopped.
    Effect_Channel(4).in_use = 1;
    Effect_Channel(4).voice = -1;
    Effect_Channel(5).fade_step = 9;  // not in use
    Snd_FadeAll();
    EXPECT_EQ(Stream_Channel(0).fade_flags, 0x80);
    EXPECT_EQ(Stream_Channel(0).fade_step, 4);
    EXPECT_EQ(Stream_Channel(1).fade_flags, 0);
    EXPECT_EQ(Effect_Channel(4).fade_flags, 0x80);
    EXPECT_EQ(Effect_Channel(4).fade_step, 4);
    EXPECT_EQ(Effect_Channel(5).fade_step, 9);
}

TEST_F(Music, PauseAndResumeCoverEffectsInUseAndStartedStreams) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
    SetDescriptor(5, 0, 1, 0);
    Se_Play(0, 5);
    LoadStream(0, 2);
    LoadStream(1, 2);
    Strm_Start(0);
    Mix_StrmPlay(Stream_Channel(1).slot);  // playing in the mixer, but not started
    Snd_PauseAll();
    EXPECT_FALSE(Mix_IsPlaying(Effect_Channel(0).voice));
    EXPECT_FALSE(SlotOf(0)->playing);
    EXPECT_TRUE(SlotOf(1)->playing);
    Snd_ResumeAll();
    EXPECT_TRUE(Mix_IsPlaying(Effect_Channel(0).voice));
    EXPECT_TRUE(SlotOf(0)->playing);
}

// ---- leaving a room --------------------------------------------------------

class LeaveRoom : public Music {
   protected:
    // The tests begin with four streams playing at level 127 and a door being passed, so whatever
    // fades afterwards was chosen by Snd_LeaveRoom.
    void SetUp() override {
        Music::SetUp();
        for (u32 n = 0; n < 4; ++n) LoadStream(n, 2);
        Strm_StartMask(0x0F);
        g_set_u32(kCurrentDoor, kDoorRecord);
    }
    // The destination door leads to (area, room), whose record gets music and mask.
    void Destination(u8 area, u8 room, u16 music, u16 mask) {
        // The record written below belongs to the room sound table itself, so area and room must
        // be ones the table has; other rooms share a spare record that is reset on lookup.
        g_set_u8(kDoorRecord + 9, area);
        g_set_u8(kDoorRecord + 8, room);
        g_ref<RoomSound>(Room_SoundSlot(area, room)) = RoomSound{music, mask};
    }
    // Lists the channels whose flags are exactly 0x80, a fade out that ends in a halt.
    std::vector<u32> Fading() {
        std::vector<u32> v;
        for (u32 n = 0; n < 4; ++n)
            if (Stream_Channel(n).fade_flags == 0x80) v.push_back(n);
        return v;
    }
};

// A stream goes on when the destination's music code has the same upper byte as the current one
// and the mask has both bit n and bit n + 4. 0xA6 has bits 1, 2, 5 and 7, so channel 1 keeps
// playing, 2 and 3 have one bit each and fade, and 0 has none. 0x0105 still matches 0x0100, while
// 0x0200 makes the streams fade despite mask 0xFF.
TEST_F(LeaveRoom, ChannelsKeepPlayingOnlyWhenBothTheirBitsAreSet) {
    struct Case {
        u16 current, music, mask;
        std::vector<u32> fading;
    } cases[] = {
        {0x0100, 0x0100, 0x11, {1, 2, 3}}, {0x0100, 0x0100, 0x01, {0, 1, 2, 3}}, {0x0100, 0x0105, 0xFF, {}},
        {0x0100, 0x0100, 0xA6, {0, 2, 3}}, {0x0100, 0x0200, 0xFF, {0, 1, 2, 3}}, {0xFFFF, 0xFFFF, 0x33, {2, 3}},
    };
    for (const Case& c : cases) {
        // No tick runs between the rows, so levels and started streams are unchanged and clearing
        // the flags is enough to undo the previous row.
        for (u32 n = 0; n < 4; ++n) Stream_Channel(n).fade_flags = 0;
        g_set_u16(kMusicCode, c.current);
        Destination(1, 3, c.music, c.mask);
        Snd_LeaveRoom();
        EXPECT_EQ(Fading(), c.fading) << std::hex << c.current << " -> " << c.music << " mask " << c.mask;
    }
}

TEST_F(LeaveRoom, WithoutADestinationEveryStreamFades) {
    g_set_u32(kCurrentDoor, 0);
    g_set_u16(kMusicCode, 0x0100);
    Snd_LeaveRoom();
    EXPECT_EQ(Fading(), (std::vector<u32>{0, 1, 2, 3}));
}

TEST_F(LeaveRoom, PlayingEffectsFadeOutAndAFadedStreamRisesWhenStartedAgain) {
    MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}, {1, 2, 3, 0, 127, 64}},
             {ToneWav(), ToneWav(), ToneWav()});
    SetDescriptor(5, 0, 1, 0, 2);
    Se_Play(0, 5);
    Mix_Stop(Effect_Channel(1).voice);
    // This effect is already fading towards a stop, and leaving the room must keep its own step
    // and target.
    Snd_SetFade(2, 1, 30, 0x81);
    g_set_u16(kMusicCode, 0x0100);
    Destination(6, 2, 0x0100, 0x11);
    Snd_LeaveRoom();
    EXPECT_EQ(Effect_Channel(0).fade_flags, 0x80);
    EXPECT_EQ(Effect_Channel(0).fade_step, 4);
    EXPECT_EQ(Effect_Channel(0).fade_target, 0);
    EXPECT_EQ(Effect_Channel(1).fade_flags, 0);
    EXPECT_EQ(Effect_Channel(2).fade_flags, 0x81);
    EXPECT_EQ(Effect_Channel(2).fade_target, 30);
    for (int f = 0; f < 3; ++f) Snd_Tick();
    // Three ticks of 4 below 127. Mask 0x11 keeps channel 0 alone, so channel 1 is among the
    // fading ones.
    EXPECT_EQ(Stream_Channel(1).level, 115);
    Strm_StartMask(0x02);  // the next room starts channel 1 again
    // The restart rises by 5 per tick: 120, 125, then 127 by clamping, so three ticks are just
    // enough.
    for (int f = 0; f < 3; ++f) Snd_Tick();
    EXPECT_EQ(Stream_Channel(1).level, 127);
    EXPECT_TRUE(Stream_Channel(1).active);
    EXPECT_EQ(Stream_Channel(0).level, 127);
}

// ---- the room sound table --------------------------------------------------

TEST_F(Music, InitCopiesTheDefaultsOfEveryArea) {
    // SetUp has already filled the table, so it is overwritten first; otherwise the checks would
    // pass even if this call copied nothing.
    g_fill(VSN_GS_ADDR(room_sounds), 0x5A, 352);
    g_set_u8(VSN_GS_ADDR(options), 0x77);
    Snd_InitRoomTables();
    struct Case {
        u32 area, room;
        u16 music, mask;
    } cases[] = {{0, 0, 0x0003, 0x82}, {0, 5, 0x0005, 0x41}, {1, 16, 0x0000, 0x07}, {2, 1, 0xFFFF, 0x00},
                 {3, 6, 0x0A00, 0x00}, {4, 3, 0x1A00, 0x41}, {4, 8, 0x0400, 0x83},  {5, 4, 0x1900, 0x00},
                 {6, 0, 0x0100, 0x07}, {7, 2, 0x0202, 0x21}, {8, 6, 0x0004, 0xC0},  {9, 0, 0x0D00, 0x20},
                 {9, 5, 0xFFFF, 0x00}};
    for (const Case& c : cases) {
        const RoomSound& r = g_ref<RoomSound>(Room_SoundSlot(c.area, c.room));
        EXPECT_EQ(r.music, c.music) << c.area << "," << c.room;
        EXPECT_EQ(r.mask, c.mask) << c.area << "," << c.room;
    }
    // 88 records fill the table exactly, up to the OptionSettings.
    EXPECT_EQ(std::memcmp(g_ptr(VSN_GS_ADDR(room_sounds)), g_ptr(kRoomSoundDefaults), 352), 0);
    // The options begin right behind the table, so this byte would change if the copy ran too far.
    EXPECT_EQ(g_u8(VSN_GS_ADDR(options)), 0x77);
}

TEST_F(Music, RoomSlotsAndMapSections) {
    // Records are 4 bytes, so room 3 lies 12 bytes into its area. Area 0 spans 0x138C to 0x13A4,
    // 24 bytes or six rooms. An area number above 9 gives the first record of area 0, whatever the
    // room.
    EXPECT_EQ(Room_SoundSlot(4, 3), kGameState + 0x141C + 12);
    EXPECT_EQ(Room_SoundSlot(0, 0), kGameState + 0x138C);
    EXPECT_EQ(Room_SoundSlot(1, 16), kGameState + 0x13A4 + 64);
    EXPECT_EQ(Room_SoundSlot(9, 5), kGameState + 0x14E8);
    EXPECT_EQ(Room_SoundSlot(10, 0), kGameState + 0x138C);
    EXPECT_EQ(Room_SoundSlot(255, 7), kGameState + 0x138C);
    // Area 4 is split: rooms 7 to 10 belong to section 5 and its other rooms to section 4. The
    // areas after it therefore move up by one, as in 5 to 6 and 9 to 10.
    struct Case {
        u32 area, room, section;
    } sections[] = {{0, 3, 0},  {3, 0, 3},  {4, 6, 4}, {4, 7, 5}, {4, 8, 5},
                    {4, 10, 5}, {4, 11, 4}, {5, 0, 6}, {7, 0, 8}, {9, 2, 10}};
    for (const Case& c : sections) EXPECT_EQ(Area_SoundArea(c.area, c.room), c.section) << c.area << "," << c.room;
}

TEST_F(Music, RoomsTheTableLacksGetASpareRecordWithNoMusic) {
    // Known option values are set because they sit where room 6 of area 9 would be, directly after
    // the last record.
    SetOptions(1, 12, 13);
    for (auto [area, room] : {std::pair{9u, 6u}, {0u, 6u}, {1u, 17u}, {8u, 200u}}) {
        const GuestAddr a = Room_SoundSlot(area, room);
        EXPECT_EQ(a, kSpareRoomSound) << area << "," << room;
        EXPECT_EQ(g_ref<RoomSound>(a).music, kNoMusic);
        EXPECT_EQ(g_ref<RoomSound>(a).mask, 0);
        g_ref<RoomSound>(a) = RoomSound{0x0300, 0xFF};  // a script writing to it
    }
    // The loop has just written 0x0300 to the spare record, so finding no music again shows that a
    // lookup resets it. A script's write does not last past the next lookup of a missing room.
    EXPECT_EQ(g_ref<RoomSound>(Room_SoundSlot(9, 6)).music, kNoMusic);
    EXPECT_EQ(g_u8(VSN_GS_ADDR(options) + kOptMusicVolume), 12);
    EXPECT_EQ(g_u8(VSN_GS_ADDR(options) + kOptEffectVolume), 13);
    // Room 6 of area 0 would fall on this record, the first of area 1, if the room number were not
    // checked against the area's size.
    EXPECT_EQ(g_ref<RoomSound>(Room_SoundSlot(1, 0)).music, 0x0003);
}

TEST_F(Music, RoomMusicRecordsChangesOfTheCode) {
    // In the first row the upper bytes agree but the codes differ, so bit 3 is added to the room's
    // code: 0x0201 becomes 0x0209, both returned and stored.
    struct Case {
        u16 current, room_code, result, now, previous;
    } cases[] = {
        {0x0200, 0x0201, 0x0209, 0x0209, 0x0200},  // same upper byte: bit 3 set
        {0x0200, 0x0300, 0x0300, 0x0300, 0x0200},
        {0x0300, 0x0300, 0x0300, 0x0300, 0x1111},  // unchanged
        {0x0300, 0xFFFF, 0xFFFF, 0x0300, 0x1111},  // no music
    };
    for (const Case& c : cases) {
        g_set_u16(kMusicCode, c.current);
        // A marker that differs from the codes in the table, so the last two rows can show that
        // the previous code was not written.
        g_set_u16(kMusicPrevCode, 0x1111);
        g_set_u8(VSN_GS_ADDR(stage), 7);
        g_set_u8(VSN_GS_ADDR(room), 1);
        g_ref<RoomSound>(Room_SoundSlot(7, 1)).music = c.room_code;
        EXPECT_EQ(Snd_RoomMusic(), c.result) << std::hex << c.room_code;
        EXPECT_EQ(g_u16(kMusicCode), c.now);
        EXPECT_EQ(g_u16(kMusicPrevCode), c.previous);
    }
}

TEST_F(Music, RoomSoundInitStartsTheCurrentRoomsMask) {
    for (u32 n = 0; n < 4; ++n) LoadStream(n, 2);
    g_set_u8(VSN_GS_ADDR(stage), 4);
    g_set_u8(VSN_GS_ADDR(room), 4);  // 1A00 / 61: channels 0, 1 (bit 5), 2 (bit 6)
    // One bit of a pair is enough to start a channel here, whereas Snd_LeaveRoom wants both bits
    // before it lets one go on.
    Room_SoundInit();
    std::vector<u32> active;
    for (u32 n = 0; n < 4; ++n)
        if (Stream_Channel(n).active) active.push_back(n);
    EXPECT_EQ(active, (std::vector<u32>{0, 1, 2}));
}

// ---- the voice-over --------------------------------------------------------

TEST_F(Music, VoiceVolumeByTypeAndEffectOption) {
    // The type picks a base level, 120 for type 1, 127 for type 2 and 110 for types 0 and 3, which
    // is scaled by option / 15 and rounded down: 120 x 8 / 15 = 64, 127 x 7 / 15 = 59, 110 x 3 /
    // 15 = 22.
    struct Case {
        i32 type;
        u8 option;
        i32 level;
    } cases[] = {{1, 15, 120}, {1, 8, 64}, {2, 15, 127}, {2, 7, 59}, {0, 15, 110}, {3, 3, 22}, {1, 0, 0}};
    for (const Case& c : cases) {
        SetOptions(1, 15, c.option);
        EXPECT_EQ(Voice_Volume(c.type), c.level) << c.type << " " << int(c.option);
    }
}

// Adds a temporary base folder with a Speech folder in it, so Voice_Play reads real files through
// the guest file routines.
class VoiceOver : public Music {
   protected:
    void SetUp() override {
        Music::SetUp();
        ASSERT_FALSE(base_.path().empty());
        FileApi_SetBaseFolder(base_.path());
        std::filesystem::create_directory(base_ / "Speech");
    }
    void TearDown() override {
        // Open files are closed and the base folder is put back while base_ still exists; as a
        // member it is destroyed after TearDown.
        Disc_CloseAll();
        FileApi_SetBaseFolder(".");
        Music::TearDown();
    }
    void WriteLine(const char* name, const std::vector<u8>& wav) {
        ASSERT_TRUE(audio_makers::WriteFile(base_ / (std::string("Speech/") + name), wav));
    }
    // The reference points into guest memory and shows the current state, so a test that needs the
    // block's address after a stop must copy it first.
    const VoiceOverBlock& Block() { return g_ref<VoiceOverBlock>(kVoiceOver); }
    TempFolder base_;
};

TEST_F(VoiceOver, ALinePlaysOnVoiceSlotZeroAtTheLevelOfItsType) {
    const std::vector<u8> wav = ToneWav(3000);
    // The line number becomes a four-digit file name padded with zeros, so 42 is read from
    // 0042.DAT.
    WriteLine("0042.DAT", wav);
    SetOptions(1, 15, 8);
    Voice_Play(1, 42);
    EXPECT_TRUE(Flag_Check(kVoiceGroup, kVoiceBit));
    EXPECT_EQ(Block().slot, 0);
    EXPECT_TRUE(Crt_IsBlock(Block().block));
    // The heap block holds the file unchanged from its first byte, header included.
    EXPECT_EQ(std::memcmp(g_ptr(Block().block), wav.data(), wav.size()), 0);
    const SoundSlot* s = Mix_VoiceSlot(0);
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->frames, 3000u);
    EXPECT_EQ(s->volume, EffectVolumeFor(64));
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(VoiceOver, ALineThatCannotBeOpenedPlaysNothingAfterStoppingTheOldOne) {
    WriteLine("0001.DAT", ToneWav(3000));
    Voice_Play(2, 1);
    const GuestAddr old_block = Block().block;
    Voice_Play(2, 2);
    EXPECT_FALSE(Flag_Check(kVoiceGroup, kVoiceBit));
    EXPECT_FALSE(Mix_VoiceSlot(0)->allocated);
    EXPECT_FALSE(Crt_IsBlock(old_block));
    EXPECT_EQ(Block().block, 0u);
}

TEST_F(VoiceOver, ALineTheHeapCannotHoldPlaysNothing) {
    WriteLine("0003.DAT", ToneWav(30000));
    // Takes nearly the whole heap, leaving about 4096 bytes, far too little for a line of 30000
    // samples.
    const GuestAddr hog = Crt_malloc(kHeapEnd - kHeapFirst - 4096);
    ASSERT_NE(hog, 0u);
    testing::internal::CaptureStderr();
    Voice_Play(1, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Crt_malloc: out of heap"), std::string::npos) << err;
    EXPECT_FALSE(Flag_Check(kVoiceGroup, kVoiceBit));
    EXPECT_FALSE(Mix_VoiceSlot(0)->allocated);
    // The file was closed: every slot is free again.
    for (i32 k = 0; k < kDiscSlots; ++k) EXPECT_EQ(Disc_SlotName(k)[0], '\0');
    // With the heap free again the same line plays, which shows that the failed attempt left
    // nothing behind that blocks a later one.
    Crt_free(hog);
    Voice_Play(1, 3);
    EXPECT_TRUE(Flag_Check(kVoiceGroup, kVoiceBit));
}

// A line of 4 GiB and more is too large for the heap whatever its low bits:
// a good line grown to 4 GiB + its own size (a sparse file) plays nothing.
TEST_F(VoiceOver, ALineOf4GiBAndMorePlaysNothing) {
    const std::vector<u8> wav = ToneWav(3000);
    WriteLine("0004.DAT", wav);
    std::error_code ec;
    // The error code overload does not throw, so a file system that refuses such a size leads to a
    // skipped test, not a failed one.
    std::filesystem::resize_file(base_ / "Speech/0004.DAT", u64{0x100000000} + wav.size(), ec);
    if (ec) GTEST_SKIP() << "no sparse file of that size here: " << ec.message();
    Voice_Play(1, 4);
    EXPECT_FALSE(Flag_Check(kVoiceGroup, kVoiceBit));
    EXPECT_FALSE(Mix_VoiceSlot(0)->allocated);
    for (i32 k = 0; k < kDiscSlots; ++k) EXPECT_EQ(Disc_SlotName(k)[0], '\0');
}

TEST_F(VoiceOver, AFinishedLineIsReleasedWithinThirtyFrames) {
    WriteLine("0005.DAT", ToneWav(1000));  // 1000 frames at 22050: two output passes
    Voice_Play(0, 5);
    const GuestAddr block = Block().block;
    int frames = 0;
    // The bound of 100 ends the loop if the line is never released.
    while (Flag_Check(kVoiceGroup, kVoiceBit) && frames < 100) {
        Snd_Tick();
        Mix_Frame(1);
        ++frames;
    }
    // The sound itself is over after two passes, but the flag stays set until tick 30: the end is
    // noticed by a check that does not run on each tick.
    EXPECT_EQ(frames, 30);
    EXPECT_FALSE(Mix_VoiceSlot(0)->allocated);
    EXPECT_FALSE(Crt_IsBlock(block));
    // A second stop (the cut-scene's end) frees nothing more.
    const GuestAddr other = Crt_malloc(16);
    EXPECT_EQ(other, block);  // the freed block is handed out again
    // The new block has the old line's address, so a stop that still held on to that address would
    // free it here.
    Voice_Stop();
    EXPECT_TRUE(Crt_IsBlock(other));
}

TEST_F(VoiceOver, NamesAreFoundWithoutRegardToCase) {
    // The folder made in SetUp goes first. Where names ignore case, SPEECH would be the same
    // folder and could not be created with this spelling.
    std::filesystem::remove_all(base_ / "Speech");
    std::filesystem::create_directory(base_ / "SPEECH");
    ASSERT_TRUE(audio_makers::WriteFile(base_ / "SPEECH/0123.dat", ToneWav(500)));
    Voice_Play(1, 123);
    EXPECT_TRUE(Flag_Check(kVoiceGroup, kVoiceBit));
}

// ---- a stream in the mix ---------------------------------------------------

// The root mean square of the left channel of the frames the sink received
// from index `from` on.
double Rms(size_t from) {
    // The samples are interleaved in pairs, left first, so frame from begins at index 2 x from and
    // the step of 2 skips the right channel. With no frames from there on the result is 0.
    const std::vector<i16>& f = g_sink_log.frames;
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 2 * from; i < f.size(); i += 2, ++n) sum += static_cast<double>(f[i]) * f[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

TEST_F(Music, AStreamIsHeardStartedDuckedAndFadedOut) {
    LoadStream(0, 2000);  // about 17 seconds of noise, looping
    // One pass of the frame loop: the frame update's tick, then the mix.
    auto pass = [](int n) {
        for (int k = 0; k < n; ++k) {
            Snd_Tick();
            Mix_Frame(2);
        }
    };
    pass(5);
    EXPECT_EQ(Rms(0), 0.0);  // loaded, not started
    Strm_Start(0);
    // The log holds two samples per frame; halving its size gives the frame index from which the
    // next measurement starts, leaving out what was mixed before.
    size_t mark = g_sink_log.frames.size() / 2;
    pass(10);
    const double full = Rms(mark);
    // The level must be clearly audible, since it is the divisor of the ratio below.
    ASSERT_GT(full, 500.0);
    Snd_Duck();
    pass(40);  // 127 -> 90 at 1 per frame
    ASSERT_EQ(Stream_Channel(0).level, 90);
    mark = g_sink_log.frames.size() / 2;
    pass(10);
    const double ducked = Rms(mark);
    // The stream law: 90 gives -2913 hundredths of a decibel.
    const double want = std::pow(10.0, StreamVolumeFor(90) / 2000.0);
    // Hundredths of a decibel become an amplitude factor by 10^(v / 2000), so -2913 gives about
    // 0.035. The tolerance of a tenth allows for the two measurements covering different stretches
    // of noise.
    EXPECT_NEAR(ducked / full, want, want * 0.1);
    Snd_Unduck();
    Snd_FadeAll();  // at 4 per frame from 90 (+2 of the unduck lost to the fade)
    // 90 levels at 4 per tick take 22.5 steps, so the stream halts on pass 23.
    pass(23);
    EXPECT_FALSE(Stream_Channel(0).active);
    mark = g_sink_log.frames.size() / 2;
    pass(5);
    EXPECT_EQ(Rms(mark), 0.0);
}

}  // namespace
