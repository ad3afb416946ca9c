// The wave mode's results screen (game mode entry 24, ResultTask): four
// results of the game graded on fixed bounds (health left, time left, hit
// ratio, points), their grade values summed into one of five ranks, the four
// grade labels and the rank label, and the rank's trophy turning in the
// rank's light colours (the directional buttons turn it). A confirm, menu or
// pause press after 210 passes leaves for the extra-modes menu.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

// One label: a title frame, drawn unanimated.
struct ResultLabel {
    GuestAddr first;  // +0x00
    GuestAddr frame;  // +0x04: current frame
    u32 palette;      // +0x08: palette offset
    u8 left;          // +0x0C: the frame's duration byte
    u8 flags;         // +0x0D: 1 when set
    u8 unused0e[2];
};

struct ResultWork {
    u8 step;  // +0x00: 0 init, 1 run, 2 end
    u8 sub;   // +0x01: sub-step of the run
    u8 unused02[2];
    i32 timer;             // +0x04
    ResultLabel label[5];  // +0x08: grades of the four categories, then the rank
    GeomMatrix colours;    // +0x58: light colour matrix (rows r, g, b; columns lights 0..2)
    i16 lights[3][4];      // +0x78: light directions (ShortVectors)
    u8 grade[4];           // +0x90: 0 best .. 4
    u8 rank;               // +0x94: 0 best .. 4
    u8 unused95[3];
};

#pragma pack(pop)

static_assert(sizeof(ResultLabel) == 16);
static_assert(offsetof(ResultLabel, left) == 0x0C);
static_assert(sizeof(ResultWork) == 152);
static_assert(offsetof(ResultWork, timer) == 0x04);
static_assert(offsetof(ResultWork, label) == 0x08);
static_assert(offsetof(ResultWork, colours) == 0x58);
static_assert(offsetof(ResultWork, lights) == 0x78);
static_assert(offsetof(ResultWork, grade) == 0x90);
static_assert(offsetof(ResultWork, rank) == 0x94);

inline constexpr GuestAddr kResultWork = 0x74D610;
inline constexpr GuestAddr kResultGradeFrames = 0x723AD8;  // 5 frame addresses by grade
inline constexpr GuestAddr kResultRankFrames = 0x723AEC;   // 5 frame addresses by rank
inline constexpr GuestAddr kResultGradeValues = 0x723B00;  // 5 bytes by grade
inline constexpr GuestAddr kResultSteps = 0x723B08;        // 3 routine ids
inline constexpr GuestAddr kResultModels = 0x723B14;       // 5 routine ids by rank
inline constexpr GuestAddr kResultAngles = 0x723B28;       // i16 pitch, yaw, z: kept between visits
inline constexpr GuestAddr kResultFileWork = 0x5EE9E8;     // the result file's work area
inline constexpr u32 kResultFileWorkBytes = 2648;
inline constexpr u32 kResultWaitPasses = 210;
inline constexpr u32 kRanks = 5;

inline ResultWork& ResultAt(GuestAddr a) noexcept { return g_ref<ResultWork>(a); }

u32 ResultTask(u32 unused = 0) noexcept;
u32 Result_Init(u32 work) noexcept;
u32 Result_Run(u32 work) noexcept;
u32 Result_End(u32 work) noexcept;
// Fills the grades and the rank; returns the rank.
u32 Result_Grade(GuestAddr work) noexcept;
void Result_Draw(GuestAddr work) noexcept;
u32 Result_Model0(u32 unused = 0) noexcept;
u32 Result_Model1(u32 unused = 0) noexcept;
u32 Result_Model2(u32 unused = 0) noexcept;
u32 Result_Model3(u32 unused = 0) noexcept;
u32 Result_Model4(u32 unused = 0) noexcept;
void Res_SetLabel(GuestAddr label, GuestAddr frame, u32 palette) noexcept;
void Res_DrawLabel(i32 x, i32 y, GuestAddr label) noexcept;
