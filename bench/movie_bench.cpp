// The movie player's cost per picture: decoding one 320 x 240 MPEG-1 picture
// and converting it to B, G, R, A (the work of a pass at 30 frames per
// second; the target is under 1 ms). The movie is made by the ffmpeg command:
// 10 s of the test picture with noise, at 1.5 Mbit/s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "movie/mpeg_stream.h"
#include "support/movie_maker.h"
#include "support/temp_folder.h"

namespace {

namespace mm = movie_maker;

void BM_MovieDecodeConvert320x240(benchmark::State& state) {
    TempFolder tmp;
    const std::string path = tmp / "movie.mpg";
    mm::MovieRecipe recipe;
    recipe.seconds = 10.0;
    recipe.video_kbps = 1500;
    recipe.noise = true;
    recipe.audio_rate = 0;
    if (!mm::MakeMovie(path, recipe)) {
        state.SkipWithError("the ffmpeg command could not make the movie");
        return;
    }
    std::vector<u8> frame(320 * 240 * 4);
    std::unique_ptr<MpegStream> stream;
    u32 w = 0, h = 0;
    const auto reopen = [&] {
        stream = std::make_unique<MpegStream>();
        return stream->Open(std::fopen(path.c_str(), "rb")) && stream->FindSequenceHeader(&w, &h);
    };
    if (!reopen()) {
        state.SkipWithError("the movie could not be opened");
        return;
    }
    for (auto _ : state) {
        f64 t = 0.0;
        if (!stream->DecodeFrame(&t)) {
            state.PauseTiming();
            reopen();
            state.ResumeTiming();
            stream->DecodeFrame(&t);
        }
        stream->ConvertFrame(frame.data(), w, h);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_MovieDecodeConvert320x240)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
