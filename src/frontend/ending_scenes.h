// The work records of the three ending scenes that run in task 2 behind the
// results, and the pieces of them that stand on their own: the scrolling
// strip of the first scene and the key-frame spline of the third.
//
// The third scene's creature is animated from 20 key frames (462 vertices
// and as many normals each); End3_Anim interpolates the frame in between
// with a cubic Hermite spline in 14-bit fixed point, 15 frames a key.
#pragma once
#include <cstddef>

#include "frontend/title.h"
#include "gfx/draw/scene_models.h"
#include "guest/loader.h"
#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

struct End1Work {
    u8 state;  // +0x00
    u8 unused1[3];
    i16 light[3][3];  // +0x04, +0x0A, +0x10: three light vectors
    u8 unused16[6];
    GeomMatrix colours;  // +0x1C: colour matrix
    SceneCamera camera;  // +0x3C
    u8 unused7C[0x4C];
    u16 scroll;      // +0xC8: strip scroll, 9 bits
    i16 projection;  // +0xCA
    u8 unusedCC[4];
};
static_assert(sizeof(End1Work) == 0xD0);
static_assert(offsetof(End1Work, colours) == 0x1C);
static_assert(offsetof(End1Work, camera) + offsetof(SceneCamera, eye) == 0x64);
static_assert(offsetof(End1Work, camera) + offsetof(SceneCamera, target) == 0x74);
static_assert(offsetof(End1Work, scroll) == 0xC8);

struct End3Work {
    u8 state;  // +0x00
    u8 unused1[3];
    u8 frame;    // +0x04: frame within the key, 0-14
    u8 key;      // +0x05: key 0-19
    u8 variant;  // +0x06: end picture
    u8 unused7;
    i16 light[3][3];  // +0x08, +0x0E, +0x14
    u8 unused1A[6];
    GeomMatrix colours;  // +0x20
    SceneCamera camera;  // +0x40
    u8 unused80[0x4C];
    i32 count;   // +0xCC: vertices to interpolate
    u8 back[3];  // +0xD0: back colour
    u8 unusedD3;
    u32 base_colour;  // +0xD4
    i16 projection;   // +0xD8
    u8 unusedDA[6];
};
static_assert(sizeof(End3Work) == 0xE0);
static_assert(offsetof(End3Work, colours) == 0x20);
static_assert(offsetof(End3Work, camera) + offsetof(SceneCamera, eye) == 0x68);
static_assert(offsetof(End3Work, camera) + offsetof(SceneCamera, target) == 0x78);
static_assert(offsetof(End3Work, count) == 0xCC);
static_assert(offsetof(End3Work, back) == 0xD0);
static_assert(offsetof(End3Work, base_colour) == 0xD4);
static_assert(offsetof(End3Work, projection) == 0xD8);

struct End2Flyer {
    i16 x, y, z;  // +0: position this frame
    i16 pad;
    GuestAddr track;  // +8: 1200 frames of {i16 x, y, z}
    u32 active;       // +12
};
static_assert(sizeof(End2Flyer) == 16);

struct End2Work {
    u8 state;  // +0x00
    u8 unused1[3];
    End2Flyer flyer[12];  // +0x04
    SceneCamera camera;   // +0xC4
    u8 unused104[0x4C];
    i16 projection;  // +0x150
    u8 unused152[2];
    i32 frame;  // +0x154: track frame 0-1199
};
static_assert(sizeof(End2Work) == 0x158);
static_assert(offsetof(End2Work, camera) + offsetof(SceneCamera, eye) == 0xEC);
static_assert(offsetof(End2Work, camera) + offsetof(SceneCamera, target) == 0xFC);
static_assert(offsetof(End2Work, projection) == 0x150);
static_assert(offsetof(End2Work, frame) == 0x154);

#pragma pack(pop)

inline constexpr GuestAddr kEnd1Work = 0x750958;
inline constexpr GuestAddr kEnd2Work = 0x752D60;
inline constexpr GuestAddr kEnd1States = 0x738A64;  // [End1_Init, End1_Run]
inline constexpr GuestAddr kEnd2States = 0x738A6C;  // [End2_Init, End2_Run]
inline constexpr GuestAddr kEnd3States = 0x738B18;  // [End3_Init, End3_Run]
inline constexpr GuestAddr kEnd1Scroll = 0x7519C8;  // byte: environment scroll, 0-127
inline constexpr GuestAddr kEnd2Spin = 0x752EB8;    // three i16 angles
inline constexpr GuestAddr kEnd2Tracks = 0x600900;
inline constexpr u32 kEnd2TrackStride = 0x1C20, kEnd2Frames = 1200, kEnd2Flyers = 12;
inline constexpr GuestAddr kEnd3Work = 0x7551E8;
inline constexpr GuestAddr kEnd3Keys = 0x738A78;  // 20 x {vertex frame, normal frame}
inline constexpr u32 kEnd3KeyCount = 20, kEnd3KeyFrames = 15;
inline constexpr GuestAddr kEnd3VertexFrames = 0x603610;
inline constexpr GuestAddr kEnd3NormalFrames = 0x6156D0;
inline constexpr u32 kEnd3KeyStride = 0xE70;  // 462 vertices of 8 bytes
inline constexpr u32 kEnd3MaxVertices = kEnd3KeyStride / 8;
inline constexpr GuestAddr kEnd3Vertices = 0x757208;    // interpolated vertices
inline constexpr GuestAddr kEnd3Normals = 0x7552C8;     // interpolated normals
inline constexpr GuestAddr kEnd3Model = kTitlePicture;  // the creature's model header
inline constexpr u32 kModelTriplesByte = 0x23;
inline constexpr u32 kEndStripSlot = 1023;

// The scene tasks (task 2): work cleared, then state 0 and state 1 per pass.
u32 End1Task(u32 unused = 0) noexcept;
u32 End2Task(u32 unused = 0) noexcept;
u32 End3Task(u32 unused = 0) noexcept;
u32 End1_Init(u32 work) noexcept;
u32 End1_Run(u32 work) noexcept;
u32 End2_Init(u32 work) noexcept;
u32 End2_Run(u32 work) noexcept;
u32 End3_Init(u32 work) noexcept;
u32 End3_Run(u32 work) noexcept;
// The first scene's vertex pass of one model: lit colours and environment
// coordinates whose u moves on with the scroll byte (at most 166 triples).
void End1_Verts(GuestAddr model) noexcept;

// The first scene's strip: the scroll one step on, then 8 rows of 16 x 16
// sprites from a 512 x 128 picture kept as two 256 x 128 halves, and the
// strip's mode word, all at slot 1023.
u32 End1_Ground(u32 work) noexcept;
// The third scene's animation: the vertex count from the model, vertices and
// normals interpolated, the frame and key stepped.
u32 End3_Anim(u32 work) noexcept;
// Interpolates the key frames of kind 0 (vertices) or 1 (normals) at the
// work's key and frame into their buffer (at most 462 vertices).
void End3_Interp(GuestAddr work, u32 normals) noexcept;
// One coordinate of the spline between P1 and P2 at frame f (0-14).
i16 End3_Spline(i32 p0, i32 p1, i32 p2, i32 p3, u32 f) noexcept;
