// The movie player: the guest's movie table and steps over the native movie
// state (the stream, the frame buffer, the frame timing and the soundtrack).
#include "movie/movie_player.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "state/game_state.h"
#include "guest/frame_words.h"
#include "guest/data_image.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "gfx/device/clear_screen.h"
#include "gfx/device/device.h"
#include "movie/mpeg_stream.h"
#include "platform/folders.h"
#include "audio/mixer.h"
#include "audio/mp3_decode.h"
#include "state/screen_buffer.h"

namespace {
// VSN_NOMOVIES: every movie is skipped (set once by start-up).
bool g_movies_off = false;
}  // namespace

void Movie_SetAllSkipped(bool on) noexcept { g_movies_off = on; }

namespace {


// The full-screen fade record in GameState (its fields at their offsets).
constexpr GuestAddr kFade = VSN_GS_ADDR(fade);
constexpr GuestAddr kFadeRect = kFade + 0x00;    // i16 x, y, width, height
constexpr GuestAddr kFadeStep = kFade + 0x08;    // i32, level change per frame
constexpr GuestAddr kFadeLevel = kFade + 0x0C;   // i32, 16.16
constexpr GuestAddr kFadeKind = kFade + 0x10;    // u8: 0 uncover, 1 cover
constexpr GuestAddr kFadeFrames = kFade + 0x11;  // u8: frames left minus one
constexpr GuestAddr kFadeMode = kFade + 0x12;    // u8: draw mode

// The clear-background bytes of the two drawing buffers.
constexpr GuestAddr kClearOffset = offsetof(ScreenBuffer, draw) + offsetof(DrawEnv, clear);
static_assert(kClearOffset == 0x2C);

constexpr u32 kAudioQueueWant = 2048;  // bytes the feed likes queued before it decodes a frame
constexpr u32 kAudioDefaultRate = 44100;

// The native movie state; all of it is dropped by Movie_Close.
struct MovieState {
    std::unique_ptr<MpegStream> stream;  // file, demultiplexer, video decoder
    std::unique_ptr<Mp3Decoder> audio;   // the soundtrack's frame decoder
    std::vector<i16> pcm;                // the decoded audio frame, interleaved
    u32 samples = 0;                     // its sample frames
    u32 channels = 0;
    u32 rate = 0;           // 0 before the first audio frame
    f64 position = 0.0;     // read position inside the decoded frame
    std::vector<u8> frame;  // width x height x 4, B, G, R, A
    u32 width = 0, height = 0;
    i32 x = 0, y = 0;
    bool have_first = false;  // the first frame's time is known
    f64 first_time = 0.0;
    f64 elapsed = 0.0;     // movie time of the passes so far
    bool pending = false;  // a decoded frame waits for its time
    f64 pending_time = 0.0;
    u32 converted = 0;
    bool ended = false;
    bool running = false;
};
MovieState g_movie;

// The entry of movie n (n below kMovieCount).
MovieEntry Entry(i32 n) noexcept { return g_ref<MovieEntry>(kMovieTable + sizeof(MovieEntry) * static_cast<u32>(n)); }

// The current movie when it names an entry of the table, else -1.
i32 CurrentMovie() noexcept {
    const i32 n = g_i32(kMovieCurrent);
    return n >= 0 && static_cast<u32>(n) < kMovieCount ? n : -1;
}

// Sets the clear-background byte of both drawing buffers.
void SetClearBytes(u8 v) noexcept {
    g_set_u8(kScreenBuffer0 + kClearOffset, v);
    g_set_u8(kScreenBuffer1 + kClearOffset, v);
}

// Sets up a one-frame full-screen fade of a kind from a level (an uncover
// from 0xFF0000 or a cover from 0) and raises the fade flag (2,6).
void SetOneFrameFade(u8 kind, i32 level) noexcept {
    g_set_i16(kFadeRect + 0, 0);
    g_set_i16(kFadeRect + 2, 0);
    g_set_i16(kFadeRect + 4, 320);
    g_set_i16(kFadeRect + 6, 240);
    g_set_i32(kFadeStep, 0x1000000);
    g_set_i32(kFadeLevel, level);
    g_set_u8(kFadeKind, kind);
    g_set_u8(kFadeFrames, 0);
    g_set_u8(kFadeMode, 1);
    Flag_Set(2, 6, 1);
}

// Length of the guest string at a; limit when it has no terminator within
// limit bytes or before the end of guest memory.
u32 GuestStrLen(GuestAddr a, u32 limit) noexcept {
    if (a < kGuestLow || a >= kGuestEnd) return limit;
    u32 n = 0;
    while (n < limit && a + n < kGuestEnd && g_u8(a + n) != 0) ++n;
    return a + n < kGuestEnd ? n : limit;
}

// A float corner truncated to an integer (out-of-range values clamped).
i32 Corner(f32 v) noexcept {
    if (!(v > -2147483648.0f)) return v < 0.0f ? INT32_MIN : 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<i32>(v);
}

// Draws the frame buffer over the picture's rectangle of the window, the
// 320 x 240 screen scaled by the renderer's factors (kScaleX, kScaleY).
void DrawFrame() noexcept {
    MovieState& m = g_movie;
    const f32 sx = g_f32(kScaleX), sy = g_f32(kScaleY);
    const i32 x0 = Corner(static_cast<f32>(m.x) * sx);
    const i32 y0 = Corner(static_cast<f32>(m.y) * sy);
    const i32 x1 = Corner(static_cast<f32>(m.x + static_cast<i32>(m.width)) * sx);
    const i32 y1 = Corner(static_cast<f32>(m.y + static_cast<i32>(m.height)) * sy);
    Gfx_DrawImage(kMovieImageId, m.converted, m.frame.data(), m.width, m.height, 4, x0, y0, x1, y1);
}

// Decodes the next audio frame from the queue into the movie's samples,
// demultiplexing first while fewer than 2048 bytes are queued. False when
// the feed must end for this pass (nothing queued, or no frame in what is,
// which is then dropped).
bool NextAudioFrame() noexcept {
    MovieState& m = g_movie;
    MpegStream& s = *m.stream;
    m.samples = 0;
    while (s.AudioQueued() < kAudioQueueWant)
        if (!s.DemuxForAudio()) break;
    if (s.AudioQueued() == 0) return false;
    const Mp3Frame f = m.audio->DecodeFrame(s.AudioData(), s.AudioQueued());
    if (f.bytes == 0) {
        s.AudioDiscard();
        return false;
    }
    s.AudioConsume(f.bytes);
    if (f.samples > 0 && (f.channels == 1 || f.channels == 2) && f.pcm) {
        m.pcm.assign(f.pcm, f.pcm + static_cast<size_t>(f.samples) * f.channels);
        m.samples = f.samples;
        m.channels = f.channels;
    }
    if (f.rate != 0) m.rate = f.rate;
    return true;
}

}  // namespace

// Builds the movie's file name on the scratch stack and opens it; on success
// the divider, the movie state words and the flags are set for the movie.
void Movie_Start(i32 n) noexcept {
    if (n < 0 || static_cast<u32>(n) >= kMovieCount) {
        g_set_i32(kMovieCurrent, -1);
        return;
    }
    const MovieEntry e = Entry(n);
    // The formatted name must fit its 40 bytes.
    const u32 fits = GuestStrLen(kMovieNameFormat, kMovieNameBytes) + GuestStrLen(e.name, kMovieNameBytes) + 1;
    u32 r = kMovieNone;
    if (fits <= kMovieNameBytes) {
        const GuestAddr name = Scratch_Alloc(kMovieNameBytes);
        Guest_Sprintf1(name, kMovieNameFormat, e.name);
        r = Movie_Open(name, e.x, e.y);
        Scratch_Free(kMovieNameBytes);
    }
    if (r != kMovieReady) {
        g_set_i32(kMovieCurrent, -1);
        return;
    }
    g_set_u32(kMovieSavedDivider, g_u32(kFrameDividerWord));
    g_set_i32(kMovieCurrent, n);
    g_set_u32(kFrameDividerWord, e.divider);
    g_set_u32(kLoadCounter, g_u32(kLoadCounter) + 1);
    g_set_i32(kMovieStep, 0);
    Flag_Set(2, 23, 1);
    Flag_Set(2, 30, 0);
    Flag_Set(3, 0, 0);
}

// Calls the step table's routine of the current step.
void Movie_Tick() noexcept {
    if (CurrentMovie() < 0) return;
    const u32 step = g_u32(kMovieStep);
    if (step >= 3) return;
    RoutineCall(g_u32(kMovieStepTable + 4 * step), 0);
}

// Step 0: the screen cleared (full-screen movies also without the
// background clear of the drawing buffers), the sound on, and any fade in
// place lifted after one frame.
u32 Movie_StepStart(u32) noexcept {
    g_set_i32(kMovieStep, 1);
    const i32 n = CurrentMovie();
    if (n >= 0 && Entry(n).y == 0) SetClearBytes(0);
    Gfx_ClearScreen(1);
    Movie_AudioOn();
    if (g_u8(kFadeKind) != 0) SetOneFrameFade(0, 0xFF0000);
    return 0;
}

// Step 1: one pass of video; the end, or a newly pressed button in a
// skippable movie, moves on to step 2.
u32 Movie_StepPlay(u32) noexcept {
    if (Movie_Advance() == 1) {
        g_set_i32(kMovieStep, 2);
        return 0;
    }
    const i32 n = CurrentMovie();
    if (n >= 0 && Entry(n).skippable != 0 && g_u16(kPad1Pressed) != 0) {
        Movie_AudioOff();
        Flag_Set(2, 30, 1);
        g_set_i32(kMovieStep, 2);
    }
    return 0;
}

// Step 2: the clear bytes back, the movie closed (a skipped one stays open,
// silent, until the next open or close), the screen cleared and covered for
// a frame (not after movies 0 and 10 played out), the divider restored and
// the movie flag cleared.
u32 Movie_StepEnd(u32) noexcept {
    const i32 n = g_i32(kMovieCurrent);
    if (Flag_Check(2, 30)) {
        SetClearBytes(1);
    } else {
        Movie_Close();
        if (n == 0 || n == 10) {
            if (n == 0) SetClearBytes(1);
            g_set_u32(kFrameDividerWord, g_u32(kMovieSavedDivider));
            Flag_Set(2, 23, 0);
            return 0;
        }
        SetClearBytes(1);
    }
    Gfx_ClearScreen(1);
    if (g_u8(kFadeKind) != 1) SetOneFrameFade(1, 0);
    g_set_u32(kFrameDividerWord, g_u32(kMovieSavedDivider));
    Flag_Set(2, 23, 0);
    return 0;
}

// Opens the file, finds the video's sequence header for the picture size and
// installs the soundtrack's capture hook.
u32 Movie_Open(GuestAddr name, i32 x, i32 y) noexcept {
    Movie_Close();
    if (g_movies_off) return kMovieNone;
    char guest_name[kGuestNameMax];
    const u32 len = GuestStrLen(name, kGuestNameMax);
    if (len >= kGuestNameMax) return kMovieNone;  // no name that ends in time
    g_read(name, guest_name, len);
    guest_name[len] = 0;
    char path[kDiscPathMax];
    if (!MapGuestPath(guest_name, path, sizeof path)) return kMovieNone;
    // A FIFO or a device of that name is no movie: it is skipped as a missing
    // file is, instead of holding the title while it waits.
    std::FILE* file = Folders_OpenRegular(path);
    if (!file) return kMovieNone;

    MovieState& m = g_movie;
    m.stream = std::make_unique<MpegStream>();
    m.audio = std::make_unique<Mp3Decoder>();
    u32 w = 0, h = 0;
    if (!m.stream->Open(file) || !m.stream->FindSequenceHeader(&w, &h)) {
        Movie_Close();
        return kMovieNoSequence;
    }
    m.width = w;
    m.height = h;
    m.frame.assign(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 3; i < m.frame.size(); i += 4) m.frame[i] = 255;
    m.x = x;
    m.y = y;
    m.have_first = false;
    Mix_SetCapture(Movie_FeedAudio);
    return kMovieReady;
}

// Drops the stream, the decoders and the buffers and removes the hook.
void Movie_Close() noexcept {
    g_movie = MovieState{};
    Mix_SetCapture(nullptr);
}

// Lets the movie decode and sound, when one is open.
void Movie_AudioOn() noexcept {
    if (g_movie.stream) g_movie.running = true;
}

// Stops the movie's decoding and sound; it stays open.
void Movie_AudioOff() noexcept { g_movie.running = false; }

// While running, converts every frame whose time has come against the passes'
// time and advances that time by one pass; then shows the frame buffer. The
// pass that converts the last frame still shows it; the next one closes the
// movie and reports the end.
u32 Movie_Advance() noexcept {
    MovieState& m = g_movie;
    if (!m.stream) return 1;
    if (m.ended) {
        Movie_Close();
        return 1;
    }
    if (m.running) {
        u32 converted_now = 0;
        for (;;) {
            if (!m.pending) {
                f64 t = 0.0;
                if (!m.stream->DecodeFrame(&t)) {
                    m.ended = true;
                    if (converted_now == 0) {
                        Movie_Close();
                        return 1;
                    }
                    break;
                }
                m.pending = true;
                m.pending_time = t;
                if (!m.have_first) {
                    m.have_first = true;
                    m.first_time = t;
                }
            }
            if (m.elapsed + 0.000001 >= m.pending_time - m.first_time) {
                m.stream->ConvertFrame(m.frame.data(), m.width, m.height);
                ++m.converted;
                ++converted_now;
                m.pending = false;
            } else {
                const u32 divider = g_u32(kFrameDividerWord);
                m.elapsed += divider != 0 ? static_cast<f64>(divider) / 60.0 : 1.0 / 60.0;
                break;
            }
        }
    }
    if (m.converted > 0) DrawFrame();
    return 0;
}

// Adds the soundtrack, resampled to the output rate by taking the nearest
// earlier sample, into the mix at full level (the volume options do not
// apply to movies). Audio frames are decoded as the samples are needed.
void Movie_FeedAudio(f32* mix, u32 frames) noexcept {
    MovieState& m = g_movie;
    if (!m.running || !m.stream || !m.audio || !mix) return;
    const f64 out_rate = static_cast<f64>(Mix_Rate() ? Mix_Rate() : kMixDefaultRate);
    f64 step = static_cast<f64>(m.rate ? m.rate : kAudioDefaultRate) / out_rate;
    for (u32 k = 0; k < frames; ++k) {
        while (m.position >= static_cast<f64>(m.samples)) {
            m.position -= static_cast<f64>(m.samples);
            if (!NextAudioFrame()) return;
            step = static_cast<f64>(m.rate ? m.rate : kAudioDefaultRate) / out_rate;
        }
        const size_t i = static_cast<size_t>(m.position);
        const i16 left = m.channels == 2 ? m.pcm[2 * i] : m.pcm[i];
        const i16 right = m.channels == 2 ? m.pcm[2 * i + 1] : m.pcm[i];
        mix[2 * k] += static_cast<f32>(left);
        mix[2 * k + 1] += static_cast<f32>(right);
        m.position += step;
    }
}

// A copy of the native state's figures, with the frame buffer's address.
MovieView Movie_GetView() noexcept {
    const MovieState& m = g_movie;
    MovieView v{};
    v.open = m.stream != nullptr;
    v.running = m.running;
    v.ended = m.ended;
    v.width = m.width;
    v.height = m.height;
    v.x = m.x;
    v.y = m.y;
    v.converted = m.converted;
    v.elapsed = m.elapsed;
    v.pixels = m.frame.empty() ? nullptr : m.frame.data();
    if (m.stream) {
        v.file_bytes_read = m.stream->FileBytesRead();
        v.video_bytes_queued = m.stream->VideoBytesQueued();
        v.audio_bytes_queued = m.stream->AudioQueued();
    }
    return v;
}

VSN_ROUTINE_TABLE(movie, VSN_ROUTINE(Movie_StepStart), VSN_ROUTINE(Movie_StepPlay), VSN_ROUTINE(Movie_StepEnd));

// The movie table (names in the string pool), the file-name format and the
// step table.
VSN_IMAGE_TABLES(movie) {
    struct Row {
        const char* name;
        u16 x, y, divider, skippable;
    };
    static const Row kRows[kMovieCount] = {
        {"TITLE15", 0, 0, 2, 0},   {"DIGEST30", 0, 40, 2, 1}, {"E3_15", 0, 0, 4, 1},     {"OPEN_30", 0, 40, 2, 1},
        {"ST402_30", 0, 40, 2, 1}, {"EISEI15", 0, 40, 4, 1},  {"ST504_15", 0, 40, 4, 1}, {"END30", 0, 40, 2, 0},
        {"STAFF_30", 0, 40, 2, 0}, {"ST80A_30", 0, 40, 2, 1}, {"PROLOG15", 0, 24, 4, 1},
    };
    MovieEntry table[kMovieCount];
    for (u32 i = 0; i < kMovieCount; ++i)
        table[i] = MovieEntry{b.pool_string(kRows[i].name), kRows[i].x, kRows[i].y, kRows[i].divider,
                              kRows[i].skippable};
    b.bytes(kMovieTable, table, sizeof table);
    b.string(kMovieNameFormat, "movie\\%s.dat");
    b.ids(kMovieStepTable, {rid::Movie_StepStart, rid::Movie_StepPlay, rid::Movie_StepEnd});
}
