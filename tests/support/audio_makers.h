// Sound fixtures made in code: tones, WAV images with any header the tests
// need, and MPEG audio images made from a tone by the ffmpeg or lame command
// in a temporary folder (with the ffmpeg command's own decode to compare with).
// Header-only, so the benchmarks can use it as well as the tests.
#pragma once
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "guest/types.h"

namespace audio_makers {

// Appends little-endian values and tags to a byte vector.
inline void Put16(std::vector<u8>& v, u32 x) {
    v.push_back(static_cast<u8>(x));
    v.push_back(static_cast<u8>(x >> 8));
}
inline void Put32(std::vector<u8>& v, u32 x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
inline void PutTag(std::vector<u8>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// Interleaved s16 tone: a sine per channel (channel c at freq[c]), amplitude
// given on the 16-bit scale.
inline std::vector<i16> TonePcm(u32 rate, u32 channels, u32 frames, const std::vector<double>& freq, double amplitude) {
    std::vector<i16> pcm(static_cast<size_t>(frames) * channels);
    for (u32 i = 0; i < frames; ++i)
        for (u32 c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<i16>(
                std::lround(amplitude * std::sin(2.0 * M_PI * freq[c % freq.size()] * i / rate)));
    return pcm;
}

// Parts of a WAV image; the fields default to a canonical mono 16-bit file.
struct WavParts {
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    const char* fmt = "fmt ";
    u16 format = 1;
    u16 channels = 1;
    u32 rate = 22050;
    u16 bits = 16;
    u32 fmt_size = 16;                                            // fmt bytes beyond 16 are zero
    std::vector<std::pair<std::string, std::vector<u8>>> before;  // chunks between fmt and data
    bool has_data = true;
    const char* data_tag = "data";
    std::vector<u8> data;
    std::optional<u32> data_size;  // the size field; default the data's length
};

// Builds the bytes of a WAV image from its parts (chunk sizes as given, no
// padding to even sizes).
inline std::vector<u8> BuildWav(const WavParts& w) {
    std::vector<u8> v;
    PutTag(v, w.riff);
    Put32(v, 0);
    PutTag(v, w.wave);
    PutTag(v, w.fmt);
    Put32(v, w.fmt_size);
    Put16(v, w.format);
    Put16(v, w.channels);
    Put32(v, w.rate);
    const u32 bytes = w.bits == 8 ? 1 : 2;
    Put32(v, w.rate * w.channels * bytes);
    Put16(v, w.channels * bytes);
    Put16(v, w.bits);
    for (u32 k = 16; k < w.fmt_size; ++k) v.push_back(0);
    for (const auto& [tag, body] : w.before) {
        PutTag(v, tag.c_str());
        Put32(v, static_cast<u32>(body.size()));
        v.insert(v.end(), body.begin(), body.end());
    }
    if (w.has_data) {
        PutTag(v, w.data_tag);
        Put32(v, w.data_size.value_or(static_cast<u32>(w.data.size())));
        v.insert(v.end(), w.data.begin(), w.data.end());
    }
    const u32 riff_size = static_cast<u32>(v.size() - 8);
    std::memcpy(v.data() + 4, &riff_size, 4);
    return v;
}

// Little-endian bytes of s16 samples.
inline std::vector<u8> PcmBytes(const std::vector<i16>& pcm) {
    std::vector<u8> v(pcm.size() * 2);
    std::memcpy(v.data(), pcm.data(), v.size());
    return v;
}

// A canonical 16-bit WAV file holding the samples.
inline std::vector<u8> PcmWav(const std::vector<i16>& pcm, u32 rate, u16 channels) {
    WavParts w;
    w.channels = channels;
    w.rate = rate;
    w.data = PcmBytes(pcm);
    return BuildWav(w);
}

// A temporary folder, removed with everything in it.
class TempDir {
   public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vsn_audio_XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string File(const char* name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

// Whole-file read and write.
inline bool WriteFile(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}
inline std::optional<std::vector<u8>> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A layer I image written bit by bit (no encoder makes layer I): MPEG-1,
// 44100 Hz mono, 64 kbit/s, 68-byte frames whose two lowest subbands carry
// pseudo-random 15-bit samples, so the decode is a busy low-pitched noise.
inline std::vector<u8> Layer1Image(u32 frames, u32 seed) {
    std::vector<u8> out;
    u32 x = seed;
    for (u32 f = 0; f < frames; ++f) {
        std::vector<u8> frame(68, 0);
        u32 bit = 0;
        const auto put = [&](u32 v, u32 n) {
            for (u32 i = n; i-- > 0; ++bit)
                if ((v >> i) & 1) frame[bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
        };
        put(0xFFF, 12), put(1, 1), put(3, 2), put(1, 1);          // sync, MPEG-1, layer I, no CRC
        put(2, 4), put(0, 2), put(0, 1), put(0, 1);               // 64 kbit/s, 44100 Hz, no padding
        put(3, 2), put(0, 2), put(0, 4);                          // mono
        for (u32 sb = 0; sb < 32; ++sb) put(sb < 2 ? 14 : 0, 4);  // 15-bit samples in subbands 0, 1
        put(12, 6), put(12, 6);                                   // scale factors
        for (u32 k = 0; k < 12 * 2; ++k) {
            x = x * 1103515245u + 12345u;
            put((x >> 9) % 0x7FFF, 15);  // never the all-ones code
        }
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Whether the ffmpeg command can be run.
inline bool HaveFfmpeg() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

// Encoder settings for the ffmpeg command: layer III through lame at a bit
// rate in kbit/s, without info frame or tags; layer II as a raw stream.
inline std::string Mp3Args(u32 kbps) {
    return "-c:a libmp3lame -b:a " + std::to_string(kbps) + "k -write_xing 0 -id3v2_version 0 -write_id3v1 0 -f mp3";
}
inline std::string Mp2Args(u32 kbps) { return "-c:a mp2 -b:a " + std::to_string(kbps) + "k -f mp2"; }

// Encodes a WAV file with the ffmpeg command and the given encoder settings.
inline std::optional<std::vector<u8>> FfmpegEncode(const std::vector<u8>& wav, const std::string& codec_args) {
    TempDir dir;
    if (!dir.ok() || !WriteFile(dir.File("in.wav"), wav)) return std::nullopt;
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i '" + dir.File("in.wav") + "' " + codec_args +
                            " '" + dir.File("out.mp3") + "' </dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return ReadFile(dir.File("out.mp3"));
}

// Whether the lame command can be run.
inline bool HaveLame() { return std::system("lame --version >/dev/null 2>&1") == 0; }

// Encodes a WAV file with the lame command and the given options ("" gives
// its default information frame with the encoder's delay and padding; "-t"
// writes none).
inline std::optional<std::vector<u8>> LameEncode(const std::vector<u8>& wav, const std::string& options) {
    TempDir dir;
    if (!dir.ok() || !WriteFile(dir.File("in.wav"), wav)) return std::nullopt;
    const std::string cmd = "lame --quiet " + options + " '" + dir.File("in.wav") + "' '" + dir.File("out.mp3") +
                            "' </dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return ReadFile(dir.File("out.mp3"));
}

// The ffmpeg command's decode of an MPEG audio image with the named decoder
// ("mp3", "mp2"): interleaved s16 in the image's own channel count.
inline std::optional<std::vector<i16>> FfmpegDecode(const std::vector<u8>& image, const char* decoder) {
    TempDir dir;
    if (!dir.ok() || !WriteFile(dir.File("in.mp3"), image)) return std::nullopt;
    const std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -y -c:a ") + decoder + " -i '" +
                            dir.File("in.mp3") + "' -f s16le -c:a pcm_s16le '" + dir.File("out.raw") + "' </dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const auto raw = ReadFile(dir.File("out.raw"));
    if (!raw) return std::nullopt;
    std::vector<i16> pcm(raw->size() / 2);
    std::memcpy(pcm.data(), raw->data(), pcm.size() * 2);
    return pcm;
}

}  // namespace audio_makers
