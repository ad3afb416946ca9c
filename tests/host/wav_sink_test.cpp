// The VSN_WAV output: header layout, the sink, and a standard reader's view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wav_sink.h"
#include "support/run_process.h"
#include "support/temp_folder.h"

namespace {
// Checks the WAV output byte by byte: the header alone, then files written through the sink, and
// last the same file as read by Python's wave module. The little-endian readers pick header fields
// out of raw bytes, and the tone maker supplies sample blocks that can be told apart. The sink
// calls take no handle, so the tests share one output: a test opens it, feeds blocks, and finishes
// it before reading the file back.
u32 Le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (u32{p[3]} << 24); }
u16 Le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

TEST(WavHeader, HasTheFieldsOfA44100HzStereo16BitFile) {
    u8 h[kWavHeaderSize];
    Wav_MakeHeader(h, 1000);
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    // The RIFF size leaves out its own 8 bytes of tag and length, so a 44-byte header adds 36;
    // 1000 frames of two 16-bit samples add 4000.
    EXPECT_EQ(Le32(h + 4), 36u + 4000u);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le32(h + 16), 16u);
    EXPECT_EQ(Le16(h + 20), 1);
    EXPECT_EQ(Le16(h + 22), 2);
    EXPECT_EQ(Le32(h + 24), 44100u);
    EXPECT_EQ(Le32(h + 28), 176400u);
    EXPECT_EQ(Le16(h + 32), 4);
    EXPECT_EQ(Le16(h + 34), 16);
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    EXPECT_EQ(Le32(h + 40), 4000u);
    Wav_MakeHeader(h, 0);
    EXPECT_EQ(Le32(h + 4), 36u);
    EXPECT_EQ(Le32(h + 40), 0u);
    Wav_MakeHeader(h, kWavMaxFrames);
    // The RIFF size is the data size plus 36, so a sum that overflowed 32 bits would come out
    // smaller than the data size.
    EXPECT_GE(Le32(h + 4), Le32(h + 40)) << "the largest count does not wrap";
}

std::vector<i16> Tone(u32 frames, int seed) {
    std::vector<i16> v(frames * 2);
    // The arithmetic is unsigned and the cast keeps the low 16 bits: sample 0 is 6425 for seed 1
    // and -19918 for seed 2, so swapped blocks would show.
    for (u32 i = 0; i < v.size(); ++i) v[i] = static_cast<i16>((i * 7919 + seed * 104729) % 65536 - 32768);
    return v;
}

TEST(WavSink, FileHoldsEveryBlockAndTheFinalCount) {
    TempFolder t;
    const std::string path = t / "out.wav";
    ASSERT_TRUE(Wav_Open(path.c_str()));
    EXPECT_TRUE(Wav_IsOpen());
    const std::vector<i16> a = Tone(1470, 1), b = Tone(735, 2);
    Wav_Sink(a.data(), 1470);
    // An empty block between two full ones must add neither frames nor bytes: 1470 + 0 + 735 =
    // 2205.
    Wav_Sink(b.data(), 0);
    Wav_Sink(b.data(), 735);
    EXPECT_EQ(Wav_FrameCount(), 2205u);
    Wav_Finish();
    EXPECT_FALSE(Wav_IsOpen());

    const std::string file = ReadFile(path);
    ASSERT_EQ(file.size(), kWavHeaderSize + 2205u * 4);
    u8 expect[kWavHeaderSize];
    Wav_MakeHeader(expect, 2205);
    EXPECT_EQ(std::memcmp(file.data(), expect, kWavHeaderSize), 0);
    EXPECT_EQ(std::memcmp(file.data() + 44, a.data(), 1470 * 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 44 + 1470 * 4, b.data(), 735 * 4), 0);

    // Python's wave module reads it back: format, count and samples.
#ifdef _WIN32
    GTEST_SKIP() << "python3, the standard reader, is a Linux program a Windows process cannot start";
#endif
    const std::string frames = t / "frames.raw";
    const ProcessResult r = RunProcess("/usr/bin/env",
                                       {"python3", "-c",
                                        "import sys, wave\n"
                                        "w = wave.open(sys.argv[1], 'rb')\n"
                                        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
                                        "open(sys.argv[2], 'wb').write(w.readframes(w.getnframes()))\n",
                                        path, frames});
    // env exits with 127 when it cannot find the program, so this has to come before the check for
    // 0.
    if (r.exit_code == 127) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2 2 44100 2205\n");
    EXPECT_EQ(ReadFile(frames), file.substr(44));
}

TEST(WavSink, AnUnopenableFileMeansNoOutput) {
    TempFolder t;
    const std::string path = t / "missing/out.wav";
    // Capturing has to begin before the open, which prints the message.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Wav_Open(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VSN_WAV: " + path + " cannot be created: No such file or directory\n")
        << "one line says why there is no WAV file";
    EXPECT_FALSE(Wav_IsOpen());
    const std::vector<i16> a = Tone(10, 1);
    Wav_Sink(a.data(), 10);  // nothing to write to: ignored
    Wav_Finish();
    EXPECT_FALSE(FileExists(path));
}

TEST(WavSink, OpenWritesTheZeroFrameHeader) {
    TempFolder t;
    const std::string path = t / "out.wav";
    ASSERT_TRUE(Wav_Open(path.c_str()));
    Wav_Finish();
    u8 expect[kWavHeaderSize];
    Wav_MakeHeader(expect, 0);
    // Comparing whole strings also checks the length, so a single byte after the header would
    // fail.
    EXPECT_EQ(ReadFile(path), std::string(reinterpret_cast<const char*>(expect), kWavHeaderSize));
}
}  // namespace
