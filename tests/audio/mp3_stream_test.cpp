// MPEG audio streams: images made from tones by the ffmpeg command, decoded
// into stream slots and compared with the ffmpeg command's own decode by the
// same decoder; images that hold nothing decodable; streams in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "audio/mp3_decode.h"
#include "support/mixer_fixture.h"
#include "support/windows_compat.h"

namespace {

using namespace sound_test;
namespace am = audio_makers;

// An encoded image and the ffmpeg command's decode of it.
struct Encoded {
    std::vector<u8> image;
    std::vector<i16> decoded;  // interleaved in the image's own channel count
    u32 channels;
};

std::optional<Encoded> Make(u32 rate, u32 channels, u32 frames, const std::string& args, const char* decoder) {
    const std::vector<i16> tone = am::TonePcm(rate, channels, frames, {440.0, 660.0}, 12000.0);
    auto image = am::FfmpegEncode(am::PcmWav(tone, rate, static_cast<u16>(channels)), args);
    if (!image) return std::nullopt;
    auto decoded = am::FfmpegDecode(*image, decoder);
    if (!decoded) return std::nullopt;
    return Encoded{*image, *decoded, channels};
}

// The images the tests use, each made once when first wanted.
const std::optional<Encoded>& Stereo44() {  // layer III, 44100 Hz stereo, 128 kbit/s
    static const auto e = Make(44100, 2, 44100, am::Mp3Args(128), "mp3");
    return e;
}
const std::optional<Encoded>& Mono22() {  // layer III (MPEG-2), 22050 Hz mono
    static const auto e = Make(22050, 1, 18000, am::Mp3Args(64), "mp3");
    return e;
}
const std::optional<Encoded>& Layer2() {  // layer II, 48000 Hz stereo
    static const auto e = Make(48000, 2, 30000, am::Mp2Args(192), "mp2");
    return e;
}
const std::optional<Encoded>& Layer2At44() {  // layer II, 44100 Hz stereo
    static const auto e = Make(44100, 2, 20000, am::Mp2Args(192), "mp2");
    return e;
}

// The stereo the mixer makes from a decode: mono doubled onto both channels.
std::vector<i16> AsStereo(const std::vector<i16>& pcm, u32 channels) {
    if (channels == 2) return pcm;
    std::vector<i16> st(2 * pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) st[2 * i] = st[2 * i + 1] = pcm[i];
    return st;
}

// Opens an image placed in guest memory as a stream.
i32 Open(const std::vector<u8>& image, i32 loop = 0) {
    PutImage(image);
    return Strm_OpenMp3Image(kImageAt, static_cast<i32>(image.size()), loop);
}

// Compares a stream slot with the expected stereo samples: same count, every
// sample within 1.
void ExpectSlotHolds(const SoundSlot& s, const std::vector<i16>& want) {
    ASSERT_EQ(s.channels, 2u);
    ASSERT_EQ(static_cast<size_t>(s.frames) * 2, want.size());
    int worst = 0;
    for (size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::abs(s.samples[k] - want[k]));
    EXPECT_LE(worst, 1);
    EXPECT_GT(*std::max_element(want.begin(), want.end()), 5000);  // the tone is there
}

class Mp3Stream : public MixerTest {};

// Why the tests whose images the commands make cannot run on Windows.
constexpr const char* kCommandsAreLinuxPrograms =
    "the images are made by the Linux ffmpeg and lame commands, which a Windows process cannot start";

TEST_F(Mp3Stream, LayerThreeMatchesTheFfmpegDecode) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Stereo44();
    ASSERT_TRUE(e) << "the ffmpeg command could not make or decode the image";
    const i32 slot = Open(e->image, 1);
    ASSERT_EQ(slot, 0);
    const SoundSlot& s = *Mix_StreamSlot(0);
    EXPECT_EQ(s.allocated, 1);
    EXPECT_EQ(s.playing, 0);
    EXPECT_EQ(s.loop, 1);
    EXPECT_EQ(s.rate, 44100u);
    EXPECT_EQ(s.gain_left, 1.0f);
    ExpectSlotHolds(s, e->decoded);
    EXPECT_EQ(Mix_VoiceBytes(), static_cast<u64>(s.frames) * 4);
}

TEST_F(Mp3Stream, MonoFramesAtLowRateGiveAStereoSlot) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Mono22();
    ASSERT_TRUE(e);
    ASSERT_EQ(Open(e->image), 0);
    const SoundSlot& s = *Mix_StreamSlot(0);
    EXPECT_EQ(s.rate, 22050u);
    ExpectSlotHolds(s, AsStereo(e->decoded, 1));
}

TEST_F(Mp3Stream, LayerTwoMatchesTheFfmpegDecode) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Layer2();
    ASSERT_TRUE(e);
    ASSERT_EQ(Open(e->image), 0);
    EXPECT_EQ(Mix_StreamSlot(0)->rate, 48000u);
    ExpectSlotHolds(*Mix_StreamSlot(0), e->decoded);
}

TEST_F(Mp3Stream, LayerOneMatchesTheFfmpegDecode) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const std::vector<u8> image = am::Layer1Image(30, 7);
    const auto want = am::FfmpegDecode(image, "mp1");
    ASSERT_TRUE(want);
    ASSERT_EQ(want->size(), 30u * 384);
    ASSERT_EQ(Open(image), 0);
    EXPECT_EQ(Mix_StreamSlot(0)->rate, 44100u);
    ExpectSlotHolds(*Mix_StreamSlot(0), AsStereo(*want, 1));
}

TEST_F(Mp3Stream, EachFrameGoesToTheDecoderOfItsLayer) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const std::vector<u8> one = am::Layer1Image(12, 99);
    const auto one_decoded = am::FfmpegDecode(one, "mp1");
    const auto& two = Layer2At44();
    const auto& three = Stereo44();
    ASSERT_TRUE(one_decoded && two && three);
    // Layers I, II and III, then layer I again, in one image.
    std::vector<u8> image = one;
    image.insert(image.end(), two->image.begin(), two->image.end());
    image.insert(image.end(), three->image.begin(), three->image.end());
    image.insert(image.end(), one.begin(), one.end());
    std::vector<i16> want = AsStereo(*one_decoded, 1);
    want.insert(want.end(), two->decoded.begin(), two->decoded.end());
    want.insert(want.end(), three->decoded.begin(), three->decoded.end());
    const std::vector<i16> again = AsStereo(*one_decoded, 1);
    want.insert(want.end(), again.begin(), again.end());
    ASSERT_EQ(Open(image), 0);
    ExpectSlotHolds(*Mix_StreamSlot(0), want);
}

TEST_F(Mp3Stream, JunkBeforeTheFramesIsSkipped) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Stereo44();
    ASSERT_TRUE(e);
    std::vector<u8> image(777, 0x55);
    image.insert(image.end(), e->image.begin(), e->image.end());
    ASSERT_EQ(Open(image), 0);
    ExpectSlotHolds(*Mix_StreamSlot(0), e->decoded);
}

TEST_F(Mp3Stream, ACutImageDecodesAsFfmpegDecodesIt) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Stereo44();
    ASSERT_TRUE(e);
    const std::vector<u8> cut(e->image.begin(), e->image.end() - 100);
    const auto want = am::FfmpegDecode(cut, "mp3");
    ASSERT_TRUE(want);
    ASSERT_EQ(Open(cut), 0);
    ExpectSlotHolds(*Mix_StreamSlot(0), *want);
}

TEST_F(Mp3Stream, NothingDecodableGivesAnEmptySlot) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        i32 size;
    };
    const Case cases[] = {
        {"zeros", std::vector<u8>(5000, 0), 5000},
        {"bytes that never sync", std::vector<u8>(5000, 0x55), 5000},
        {"a WAV image", am::PcmWav(std::vector<i16>(2000, 300), 44100, 2), 8044},
        {"size 0", std::vector<u8>(100, 0xFF), 0},
        {"negative size", std::vector<u8>(100, 0xFF), -7},
    };
    for (const Case& c : cases) {
        PutImage(c.bytes);
        const i32 slot = Strm_OpenMp3Image(kImageAt, c.size, 0);
        ASSERT_GE(slot, 0) << c.name;
        const SoundSlot& s = *Mix_StreamSlot(static_cast<u32>(slot));
        EXPECT_EQ(s.allocated, 1) << c.name;
        EXPECT_EQ(s.frames, 0u) << c.name;
        EXPECT_EQ(s.channels, 2u) << c.name;
        EXPECT_EQ(s.rate, 44100u) << c.name;
        Mix_StrmPlay(slot);
        std::vector<i16> out(2 * 16);
        Mix_Run(out.data(), 16);
        EXPECT_EQ(s.playing, 0) << c.name;  // 0 frames: stopped in the first pass
        EXPECT_EQ(out, std::vector<i16>(32, 0)) << c.name;
        Mix_Reset();
    }
}

TEST_F(Mp3Stream, AStreamPlaysOnFromItsPositionAndLoops) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto& e = Stereo44();
    ASSERT_TRUE(e);
    const i32 slot = Open(e->image, 1);
    const SoundSlot& s = *Mix_StreamSlot(static_cast<u32>(slot));
    const std::vector<i16> samples(s.samples, s.samples + 2 * static_cast<size_t>(s.frames));
    Mix_StrmPlay(slot);
    Mix_StrmSetVolume(slot, 127);  // full: the mix is the samples themselves
    std::vector<i16> out(2 * 1000);
    Mix_Run(out.data(), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), samples.begin()));
    Mix_StrmStop(slot);
    Mix_Run(out.data(), 1000);
    EXPECT_EQ(out, std::vector<i16>(2000, 0));
    Mix_StrmPlay(slot);  // continues from frame 1000
    Mix_Run(out.data(), 1000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), samples.begin() + 2000));
    Mix_StrmPause(slot);
    EXPECT_EQ(s.playing, 0);
    Mix_StrmResume(slot);
    EXPECT_EQ(s.playing, 1);

    // Through the end and around: the frames after the wrap are the first ones.
    const u32 rest = s.frames - 2000;
    std::vector<i16> tail(2 * (static_cast<size_t>(rest) + 10));
    Mix_Run(tail.data(), rest + 10);
    EXPECT_TRUE(std::equal(tail.end() - 20, tail.end(), samples.begin()));
    EXPECT_EQ(s.playing, 1);

    Mix_StrmSetVolume(slot, 0);  // silence
    Mix_Run(out.data(), 1000);
    EXPECT_EQ(out, std::vector<i16>(2000, 0));
    Mix_StrmFree(slot);
    EXPECT_EQ(Mix_VoiceBytes(), 0u);
}

// ---- information frames ----------------------------------------------------------------

// A tone encoded by the lame command with the options, its ffmpeg decode (the
// command's default, which drops the encoder's delay and padding) and the tone.
struct LameEncoded {
    std::vector<u8> image;
    std::vector<i16> decoded;
    std::vector<i16> tone;
    u32 rate, channels;
};
std::optional<LameEncoded> MakeLame(u32 rate, u32 channels, u32 frames, const std::string& options) {
    // A whole number of cycles of both tones, so the tone loops seamlessly.
    const std::vector<i16> tone = am::TonePcm(rate, channels, frames, {441.0, 882.0}, 12000.0);
    auto image = am::LameEncode(am::PcmWav(tone, rate, static_cast<u16>(channels)), options);
    if (!image) return std::nullopt;
    auto decoded = am::FfmpegDecode(*image, "mp3");
    if (!decoded) return std::nullopt;
    return LameEncoded{*image, *decoded, tone, rate, channels};
}

// lame's default information frame (stereo 44.1 kHz, and MPEG-2 mono at
// 22.05 kHz) decodes as the ffmpeg command decodes it: the frame gives no
// audio and the encoder's delay and padding are gone, so exactly the tone's
// length remains; without the frame (-t) the stream decodes as before, every
// frame in full.
TEST_F(Mp3Stream, AnInformationFrameIsNoAudioAndItsDelayAndPaddingAreDropped) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const struct {
        const char* what;
        u32 rate, channels, frames;
        const char* options;
        bool info;
    } cases[] = {
        {"44.1 kHz stereo with the information frame", 44100, 2, 44100, "", true},
        {"22.05 kHz mono with the information frame", 22050, 1, 22050, "-b 64", true},
        {"44.1 kHz stereo without it", 44100, 2, 44100, "-t", false},
        {"22.05 kHz mono without it", 22050, 1, 22050, "-t -b 64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = MakeLame(c.rate, c.channels, c.frames, c.options);
        ASSERT_TRUE(e) << "the lame or ffmpeg command failed";
        Mp3InfoFrame info{};
        EXPECT_EQ(Mp3_FindInfoFrame(e->image.data(), e->image.size(), &info), c.info);
        if (c.info) {
            EXPECT_TRUE(info.gapless);
            EXPECT_EQ(e->decoded.size(), size_t{c.frames} * c.channels) << "the ffmpeg command's decode is gapless";
        } else {
            EXPECT_EQ(e->decoded.size() % (size_t{c.rate == 44100 ? 1152u : 576u} * c.channels), 0u);
        }
        ASSERT_EQ(Open(e->image), 0);
        ExpectSlotHolds(*Mix_StreamSlot(0), AsStereo(e->decoded, c.channels));
        Mix_Reset();
    }
}

// Played across its loop point, a looping stream made with the information
// frame shows no run of near-silence longer than the tone's own.
TEST_F(Mp3Stream, ALoopingStreamWithAnInformationFrameLoopsWithoutAGap) {
    VSN_SKIP_ON_WINDOWS(kCommandsAreLinuxPrograms);
    const auto e = MakeLame(44100, 2, 44100, "");
    ASSERT_TRUE(e);
    const auto longest_quiet = [](const i16* s, size_t frames) {
        size_t best = 0, run = 0;
        for (size_t i = 0; i < frames; ++i) {
            run = std::abs(s[2 * i]) < 300 && std::abs(s[2 * i + 1]) < 300 ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    const size_t tone_quiet = longest_quiet(e->tone.data(), e->tone.size() / 2);
    const i32 slot = Open(e->image, 1);
    ASSERT_EQ(slot, 0);
    const SoundSlot& s = *Mix_StreamSlot(0);
    ASSERT_EQ(s.frames, 44100u);
    Mix_StrmPlay(slot);
    Mix_StrmSetVolume(slot, 127);
    std::vector<i16> skip(2 * (s.frames - 4000));
    Mix_Run(skip.data(), s.frames - 4000);
    std::vector<i16> across(2 * 8000);  // 4000 frames before the loop point and 4000 after
    Mix_Run(across.data(), 8000);
    EXPECT_LE(longest_quiet(across.data(), 8000), tone_quiet + 4) << "the tone's own: " << tone_quiet;
}

}  // namespace
