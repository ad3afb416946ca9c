// The sound routines over what the real loader leaves: a bank chunk played
// through its descriptors, a stream chunk started and faded, and both
// chunks loaded again over the old ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "sound_fixture.h"
#include "support/data_files.h"

namespace {

using namespace sound_test;

constexpr u32 kFileCore = 21;  // CORE.DAT

class LoadedSound : public SoundTest {
   protected:
    void SetUp() override {
        SoundTest::SetUp();
        File_Reset();
        Quit_Reset();
        Disc_CloseAll();
        folder_.Use();
    }
    void TearDown() override {
        File_Reset();
        Quit_Reset();
        Disc_CloseAll();
        FileApi_SetBaseFolder(".");
        SoundTest::TearDown();
    }
    void Load(const std::vector<DataChunk>& chunks) {
        folder_.Add(kFileCore, ChunkFile(chunks));
        ASSERT_EQ(File_RequestLoad(kFileCore), 1u);
        File_Tick();
        ASSERT_EQ(File_IsBusy(), 0u);
    }
    DataFolder folder_;
};

// Bank entries of list 0: entry 0 wave 1, entry 1 wave 2 (looping), entry 2 wave 0.
std::string Entries() {
    std::string e(256, '\0');
    const u8 rows[3][8] = {{1, 0, 127, 64, 0, 0, 0, 0}, {2, 1, 100, 30, 0x11, 0x2B, 0, 0}, {0}};
    for (int i = 0; i < 3; ++i) e.replace(8 * i, 8, reinterpret_cast<const char*>(rows[i]), 8);
    return e;
}

// A bank whose waves are numbered from 1, as bank entries name them: the
// wave table of BankData moved up by one record.
std::string BankFromOne(const std::vector<std::string>& waves, const std::string& entries) {
    std::string s = BankData(waves, entries);
    s.replace(256 + 8, 31 * 8, s.substr(256, 31 * 8));
    s.replace(256, 8, std::string(8, '\0'));
    return s;
}

TEST_F(LoadedSound, ALoadedBankPlaysThroughItsDescriptors) {
    const std::string bank = BankFromOne({WavImage(22050, std::vector<i16>(3000, 4000)),
                                          WavImage(11025, std::vector<i16>(500, -4000))},
                                         Entries());
    Load({BankChunk(4, bank)});
    SetDescriptor(9, 4, 0, 0, 3);  // up to four entries; the third has wave 0
    Se_Play(0, 9);
    ASSERT_EQ(ChannelsInUse(), (std::vector<u32>{0, 1}));
    const SoundSlot* a = Mix_VoiceSlot(static_cast<u32>(Effect_Channel(0).voice));
    const SoundSlot* b = Mix_VoiceSlot(static_cast<u32>(Effect_Channel(1).voice));
    EXPECT_EQ(a->frames, 3000u);
    EXPECT_EQ(b->frames, 500u);
    EXPECT_EQ(b->play_rate, 11025u);  // 0x2B11
    EXPECT_EQ(b->loop, 1);
    // Mixed: the sum of the two voices at their levels is heard.
    Mix_Frame(1);
    ASSERT_FALSE(g_sink_log.frames.empty());
    EXPECT_NE(g_sink_log.frames[0], 0);
    // A second bank chunk for slot 4 frees the first one's voices before
    // loading; the channels that played them are freed by the next check.
    Load({BankChunk(4, bank)});
    u32 held = 0;
    for (u32 k = 0; k < kMixVoices; ++k) held += Mix_VoiceSlot(k)->allocated;
    EXPECT_EQ(held, 2u);
    for (int f = 0; f < 30; ++f) Snd_Tick();
    EXPECT_TRUE(ChannelsInUse().empty());
    Se_Play(0, 9);
    EXPECT_EQ(ChannelsInUse(), (std::vector<u32>{0, 1}));
}

TEST_F(LoadedSound, ALoadedStreamStartsFadesAndIsReplaced) {
    const std::vector<u8> image = audio_makers::Layer1Image(60, 3);
    const std::string mp3(image.begin(), image.end());
    Load({StreamChunk(2, mp3, 1)});
    Strm_Start(2);
    const StreamChannel& c = Stream_Channel(2);
    ASSERT_TRUE(c.active);
    EXPECT_TRUE(Mix_StreamSlot(static_cast<u32>(c.slot))->playing);
    Strm_SetFade(2, 64, 0, 0x80);
    Snd_Tick();
    Snd_Tick();
    EXPECT_FALSE(c.active);
    const GuestAddr first = c.source;
    Load({StreamChunk(2, mp3, 0)});
    EXPECT_EQ(c.source, first);  // the freed block is taken again
    EXPECT_FALSE(c.active);
    u32 held = 0;
    for (u32 k = 0; k < kMixStreams; ++k) held += Mix_StreamSlot(k)->allocated;
    EXPECT_EQ(held, 1u);
}

}  // namespace
