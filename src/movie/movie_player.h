// The movie player: full-motion movies "movie\%s.dat" (MPEG-1 program
// streams) shown straight into the window while the game waits.
//
// Callers start movie n of the MovieEntry table with Movie_Start and then call
// Movie_Tick once per frame pass for as long as game flag (2,23) is set. A
// tick runs the current step of the step table by routine id: start (clear
// the screen, sound on), play (show the frames due by the passes' time, watch
// for a skip) and end (divider and flags restored, the screen covered). While
// a movie plays the frame divider is the movie's own, the soundtrack is added
// into the mix through the mixer's capture hook, and (2,23) also stops the
// loader's per-frame work. A movie that cannot be opened leaves (2,23) as it
// was, so the caller goes on at once.
#pragma once
#include <cstddef>

#include "guest/types.h"

// The guest side.
inline constexpr GuestAddr kMovieTable = 0x7375A8;  // 11 MovieEntry records
inline constexpr u32 kMovieCount = 11;
inline constexpr GuestAddr kMovieNameFormat = 0x7376A8;    // "movie\%s.dat"
inline constexpr GuestAddr kMovieStepTable = 0x73762C;     // routine ids of the three steps
inline constexpr GuestAddr kMovieSavedDivider = 0x74DB80;  // u32: the frame divider before the movie
inline constexpr GuestAddr kMovieCurrent = 0x74DB84;       // i32: the current movie, -1 = none
inline constexpr GuestAddr kMovieStep = 0x74DB88;          // i32: 0 start, 1 play, 2 end
inline constexpr u32 kMovieNameBytes = 40;                 // scratch bytes the file name is built in
inline constexpr u32 kMovieImageId = 0x7FFFFF00;           // the device image the frames are drawn as

#pragma pack(push, 1)
// One movie of the table.
struct MovieEntry {
    GuestAddr name;  // +0: the name put into "movie\%s.dat"
    u16 x;           // +4: picture position in the 320 x 240 screen
    u16 y;           // +6: 0 = full screen
    u16 divider;     // +8: frame divider while it plays
    u16 skippable;   // +10: nonzero: a newly pressed button ends it
};
#pragma pack(pop)
static_assert(sizeof(MovieEntry) == 12);
static_assert(offsetof(MovieEntry, divider) == 8);

// What Movie_Open returns.
enum : u32 {
    kMovieReady = 0,
    kMovieNone = 1,        // movies disabled (VSN_NOMOVIES), or the file cannot be opened
    kMovieNoSequence = 8,  // no video sequence header found
};

// VSN_NOMOVIES: when on, every movie opens as missing and is skipped.
void Movie_SetAllSkipped(bool on) noexcept;
// Opens movie n of the table and sets the game up for it; on failure the
// current movie becomes -1 and nothing else changes.
void Movie_Start(i32 n) noexcept;
// Runs the current step of the current movie.
void Movie_Tick() noexcept;
// The three steps (routine form; the argument is unused).
u32 Movie_StepStart(u32 unused) noexcept;
u32 Movie_StepPlay(u32 unused) noexcept;
u32 Movie_StepEnd(u32 unused) noexcept;

// Opens and prepares the movie file named by the guest string at name, to be
// shown at (x, y) of the 320 x 240 screen (any open movie is closed first).
u32 Movie_Open(GuestAddr name, i32 x, i32 y) noexcept;
// Releases everything of the open movie and removes the capture hook.
void Movie_Close() noexcept;
// Sound and decoding on (when a movie is open) and off.
void Movie_AudioOn() noexcept;
void Movie_AudioOff() noexcept;
// One frame pass of video: the frames due are converted, the last of them
// shown. 1 when the movie has ended (it is closed then) or none is open.
u32 Movie_Advance() noexcept;
// The mixer's capture hook: adds the soundtrack to frames stereo frames of
// the float mix buffer.
void Movie_FeedAudio(f32* mix, u32 frames) noexcept;

// A read-only view of the native movie state, for diagnostics and tests.
struct MovieView {
    bool open;
    bool running;
    bool ended;
    u32 width, height;
    i32 x, y;
    u32 converted;     // frames converted into the frame buffer so far
    f64 elapsed;       // movie time of the passes so far, seconds
    const u8* pixels;  // the frame buffer, width x height x 4 (B, G, R, A)
    u64 file_bytes_read;
    size_t video_bytes_queued;
    size_t audio_bytes_queued;
};
MovieView Movie_GetView() noexcept;
