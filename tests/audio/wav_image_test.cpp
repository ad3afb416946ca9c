// WAV images: the header oddities the loader tolerates, the chunk walk, and
// images whose lengths do not add up (nothing outside the image is read).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mixer_fixture.h"

// WAV images are described with designated initializers that name only what
// differs from the canonical file; the other members keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace sound_test;
using audio_makers::BuildWav;
using audio_makers::PcmBytes;
using audio_makers::WavParts;

const std::vector<i16> kPcm = {1000, -2000, 3000, -4000, 5000, -6000};

// Loads an image with the given limit and returns the slot it went to.
const SoundSlot& LoadLimited(const std::vector<u8>& bytes, u32 limit) {
    PutImage(bytes);
    const i32 slot = Snd_LoadWavImage(kImageAt, limit, 0);
    EXPECT_GT(slot, 0);
    return *Mix_VoiceSlot(static_cast<u32>(slot));
}

// The samples a slot holds (channels x frames values).
std::vector<i16> Samples(const SoundSlot& s) {
    return std::vector<i16>(s.samples, s.samples + static_cast<size_t>(s.channels) * s.frames);
}

class WavImage : public MixerTest {};

TEST_F(WavImage, HeaderOdditiesAreTolerated) {
    struct Case {
        const char* name;
        WavParts wav;
        u32 frames, channels, rate;
        std::vector<i16> samples;
    };
    const std::vector<u8> pcm = PcmBytes(kPcm);
    std::vector<Case> cases = {
        {"canonical", {.data = pcm}, 6, 1, 22050, kPcm},
        {"no tags checked",
         {.riff = "RIFX", .wave = "AVI ", .fmt = "junk", .format = 85, .rate = 11025, .data = pcm},
         6,
         1,
         11025,
         kPcm},
        {"0 channels count as 1", {.channels = 0, .data = pcm}, 6, 1, 22050, kPcm},
        {"rate 0 counts as 22050", {.rate = 0, .data = pcm}, 6, 1, 22050, kPcm},
        {"stereo", {.channels = 2, .rate = 44100, .data = pcm}, 3, 2, 44100, kPcm},
        {"8-bit unsigned", {.bits = 8, .data = {0, 128, 255, 1}}, 4, 1, 22050, {-32768, 0, 32512, -32512}},
        {"12 bits read as 16", {.bits = 12, .data = pcm}, 6, 1, 22050, kPcm},
        {"24 bits read as 16", {.bits = 24, .data = pcm}, 6, 1, 22050, kPcm},
        {"0 bits read as 16", {.bits = 0, .data = pcm}, 6, 1, 22050, kPcm},
        {"longer fmt chunk", {.fmt_size = 18, .data = pcm}, 6, 1, 22050, kPcm},
        {"odd data size: whole frames only", {.channels = 2, .data = {1, 0, 2, 0, 3, 0, 4}}, 1, 2, 22050, {1, 2}},
        {"chunks before data, odd sizes unpadded",
         {.before = {{"LIST", {1, 2, 3}}, {"fact", {4}}, {"cue ", {}}}, .data = pcm},
         6,
         1,
         22050,
         kPcm},
        {"no data chunk", {.before = {{"LIST", {1, 2}}}, .has_data = false}, 0, 1, 22050, {}},
        {"a DATA tag is not data", {.data_tag = "DATA", .data = pcm}, 0, 1, 22050, {}},
    };
    // Data as the 16th chunk after fmt is found; as the 17th it is not.
    WavParts fifteen{.data = pcm};
    for (int k = 0; k < 15; ++k) fifteen.before.push_back({"pad ", {static_cast<u8>(k)}});
    cases.push_back({"data is the 16th chunk", fifteen, 6, 1, 22050, kPcm});
    WavParts sixteen = fifteen;
    sixteen.before.push_back({"pad ", {}});
    cases.push_back({"data is the 17th chunk", sixteen, 0, 1, 22050, {}});

    for (const Case& c : cases) {
        const std::vector<u8> bytes = BuildWav(c.wav);
        const SoundSlot& s = LoadLimited(bytes, static_cast<u32>(bytes.size()));
        EXPECT_EQ(s.allocated, 1) << c.name;
        EXPECT_EQ(s.playing, 0) << c.name;
        EXPECT_EQ(s.frames, c.frames) << c.name;
        EXPECT_EQ(s.channels, c.channels) << c.name;
        EXPECT_EQ(s.rate, c.rate) << c.name;
        EXPECT_EQ(Samples(s), c.samples) << c.name;
        ASSERT_NE(s.samples, nullptr) << c.name;  // room for one frame even when empty
        EXPECT_EQ(s.gain_left, 1.0f) << c.name;
        Mix_Reset();
    }
}

TEST_F(WavImage, LengthFaultsStayInsideTheImage) {
    const std::vector<u8> good = BuildWav({.data = PcmBytes(kPcm)});  // 44 header bytes + 12
    // fmt size field overwritten with a huge value: the chunk list would
    // start far beyond the image.
    std::vector<u8> huge_fmt = good;
    huge_fmt[16] = 0xF0, huge_fmt[17] = 0xFF, huge_fmt[18] = 0xFF, huge_fmt[19] = 0xFF;
    // A LIST chunk whose size reaches past the end: the walk stops there.
    std::vector<u8> long_list = BuildWav({.before = {{"LIST", {0, 0, 0, 0}}}, .data = PcmBytes(kPcm)});
    long_list[40] = 0x00, long_list[41] = 0x01;  // LIST size 256
    const auto size = [](const std::vector<u8>& v) { return static_cast<u32>(v.size()); };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        u32 limit;
        u32 frames;
    };
    const Case cases[] = {
        {"whole image", good, size(good), 6},
        {"limit cuts the data", good, 44 + 7, 3},
        {"limit inside the data chunk header", good, 40, 0},
        {"limit inside the fixed header", good, 30, 0},
        {"no bytes", good, 0, 0},
        {"data size claims more than is left", BuildWav({.data = PcmBytes(kPcm), .data_size = 0x7FFFFFF0}), size(good),
         6},
        {"data size near 4 GB", BuildWav({.data = PcmBytes(kPcm), .data_size = 0xFFFFFFFF}), size(good), 6},
        {"fmt size beyond the image", huge_fmt, size(huge_fmt), 0},
        {"chunk before data runs past the image", long_list, size(long_list), 0},
    };
    for (const Case& c : cases) {
        // Bytes after the limit hold a second, valid data chunk that must
        // never be seen.
        std::vector<u8> bytes(c.bytes.begin(), c.bytes.begin() + std::min<size_t>(c.limit, c.bytes.size()));
        const std::vector<u8> trap = BuildWav({.data = std::vector<u8>(400, 0x7F)});
        bytes.insert(bytes.end(), trap.begin() + 36, trap.end());
        const SoundSlot& s = LoadLimited(bytes, c.limit);
        EXPECT_EQ(s.allocated, 1) << c.name;
        EXPECT_EQ(s.frames, c.frames) << c.name;
        EXPECT_EQ(Samples(s), std::vector<i16>(kPcm.begin(), kPcm.begin() + c.frames)) << c.name;
        Mix_Reset();
    }
}

TEST_F(WavImage, OnlyTheFirstDataChunkCounts) {
    WavParts w{.before = {{"data", PcmBytes({11, 22})}}, .data = PcmBytes(kPcm)};
    const std::vector<u8> bytes = BuildWav(w);
    const SoundSlot& s = LoadLimited(bytes, static_cast<u32>(bytes.size()));
    EXPECT_EQ(Samples(s), (std::vector<i16>{11, 22}));
}

TEST_F(WavImage, AnImageOutsideGuestMemoryGivesAnEmptySlot) {
    for (GuestAddr at : {0x0u, 0x3FFFF0u, 0x2887000u - 20, 0xFFFFFFF0u}) {
        const i32 slot = Snd_LoadWavImage(at, 1000, 0);
        ASSERT_GT(slot, 0) << std::hex << at;
        EXPECT_EQ(Mix_VoiceSlot(static_cast<u32>(slot))->frames, 0u) << std::hex << at;
    }
}

TEST_F(WavImage, EightBitVoiceMixesOnTheSixteenBitScale) {
    const i32 a = LoadWav(BuildWav({.rate = 44100, .bits = 8, .data = {0, 64, 128, 192, 255}}));
    Mix_Play(a, 0, 0);
    std::vector<i16> out(2 * 5);
    Mix_Run(out.data(), 5);
    EXPECT_EQ(out, (std::vector<i16>{-32768, -32768, -16384, -16384, 0, 0, 16384, 16384, 32512, 32512}));
}

}  // namespace
