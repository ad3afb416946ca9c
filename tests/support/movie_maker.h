// Movies for the tests and benchmarks: MPEG-1 program streams made by the
// ffmpeg command from its test picture and tones, and the ffmpeg command's
// own decode of them (pictures as B, G, R, A bytes, sound as s16) to compare
// with. Header only, so the benchmarks can use it too.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "guest/types.h"
#include "support/temp_folder.h"

namespace movie_maker {

// What to make.
struct MovieRecipe {
    u32 width = 320;
    u32 height = 240;
    u32 fps = 30;            // 15 is made with -strict unofficial
    f64 seconds = 2.0;       // of video
    u32 audio_rate = 44100;  // 0: no audio stream
    u32 audio_channels = 2;
    f64 audio_seconds = 0.0;  // 0: as long as the video
    u32 video_kbps = 1000;
    bool noise = false;  // noise over the picture, so it does not compress
    bool video = true;   // false: a stream of sound only
};

// Whether the ffmpeg command can be run.
inline bool HaveFfmpeg() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

// Runs a shell command quietly; true when it succeeded.
inline bool Run(const std::string& cmd) { return std::system((cmd + " </dev/null").c_str()) == 0; }

// Makes the program stream of a recipe at path (test picture, a 440 Hz tone on
// the left channel and 660 Hz on the right, or 440 Hz in mono).
inline bool MakeMovie(const std::string& path, const MovieRecipe& s) {
    char video[200];
    std::snprintf(video, sizeof video, "testsrc=size=%ux%u:rate=%u:duration=%g", s.width, s.height, s.fps, s.seconds);
    std::string cmd = "ffmpeg -hide_banner -loglevel error -y";
    if (s.video) cmd += " -f lavfi -i '" + std::string(video) + "'";
    if (s.audio_rate != 0) {
        char audio[200];
        const f64 secs = s.audio_seconds > 0.0 ? s.audio_seconds : s.seconds;
        if (s.audio_channels == 2)
            std::snprintf(audio, sizeof audio, "aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=%u:d=%g",
                          s.audio_rate, secs);
        else std::snprintf(audio, sizeof audio, "aevalsrc=0.4*sin(2*PI*440*t):s=%u:d=%g", s.audio_rate, secs);
        cmd += " -f lavfi -i '" + std::string(audio) + "'";
    }
    if (s.video) {
        if (s.noise) cmd += " -vf noise=alls=30:allf=t";
        cmd += " -c:v mpeg1video -b:v " + std::to_string(s.video_kbps) + "k";
        if (s.fps == 15) cmd += " -strict unofficial";
    }
    if (s.audio_rate != 0) cmd += " -c:a mp2 -b:a 192k";
    cmd += " -f mpeg '" + path + "'";
    return Run(cmd);
}

// The whole file as bytes, or nullopt.
inline std::optional<std::string> Bytes(const std::string& path) {
    if (!FileExists(path)) return std::nullopt;
    return ReadFile(path);
}

// Every picture the ffmpeg command decodes from a movie, in display order,
// as width x height x 4 bytes (B, G, R, A) each.
inline std::vector<std::string> DecodePictures(const std::string& path, u32 width, u32 height) {
    TempFolder tmp;
    const std::string raw = tmp / "pictures.raw";
    std::vector<std::string> out;
    if (!Run("ffmpeg -hide_banner -loglevel error -y -i '" + path +
             "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt bgra '" + raw + "'"))
        return out;
    const std::string all = ReadFile(raw);
    const size_t n = static_cast<size_t>(width) * height * 4;
    for (size_t at = 0; n != 0 && at + n <= all.size(); at += n) out.push_back(all.substr(at, n));
    return out;
}

// The ffmpeg command's decode of a movie's soundtrack (with the fixed-point
// MPEG audio layer II decoder): interleaved s16 in its own channel count.
inline std::vector<i16> DecodeSound(const std::string& path) {
    TempFolder tmp;
    const std::string raw = tmp / "sound.raw";
    std::vector<i16> pcm;
    if (!Run("ffmpeg -hide_banner -loglevel error -y -c:a mp2 -i '" + path + "' -map 0:a -f s16le -c:a pcm_s16le '" +
             raw + "'"))
        return pcm;
    const std::string all = ReadFile(raw);
    pcm.resize(all.size() / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), all.data(), pcm.size() * 2);
    return pcm;
}

}  // namespace movie_maker
