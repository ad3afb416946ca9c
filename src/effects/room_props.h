// The room props Drop, Shell, Mover, Bird and Rock: scenery objects of the
// ObjectRecord array with small behaviours of their own, each run by its
// kind's handler through a MAIN table by top state and, for most, a Normal
// table by action. Drop and sliding Mover share the corner turn; the flying
// Mover and the Bird their steering.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"

// The props' tables, back to back from the end of the TRex's.
inline constexpr GuestAddr kDropNormal = 0x720274, kDropMain = 0x720284;
inline constexpr GuestAddr kShellShapes = 0x720290, kShellFlashScript = 0x7202A0, kShellMain = 0x720340;
inline constexpr GuestAddr kMoverSliding = 0x72034C, kMoverFlying = 0x72035C, kMoverMain = 0x72036C;
inline constexpr GuestAddr kBirdHops = 0x720378, kBirdNormal = 0x7203A4, kBirdMain = 0x7203B4;
inline constexpr GuestAddr kRockShapes = 0x7203C0, kRockMain = 0x7203CC;
inline constexpr u32 kPropMainSteps = 3, kPropNormalSteps = 4, kRockMainSteps = 4;
inline constexpr u32 kBirdHopCount = 22;
inline constexpr u32 kShellFlashSize = kShellMain - kShellFlashScript;

#pragma pack(push, 1)

// Drop (+0x1C0 of the ObjectRecord).
struct DropView {
    u16 option;        // +0x1C0: kPropOpt* bits, low 4 bits the surface code
    i16 speed;         // +0x1C2: local z speed
    i16 delay;         // +0x1C4: start delay
    i16 leg[2];        // +0x1C6: first and second leg length
    i16 corner_pitch;  // +0x1CA: added at the corner
    i16 corner_yaw;    // +0x1CC
    i16 swell;         // +0x1CE: amplitude added to the scale words
    i16 leg_start[3];  // +0x1D0
    u8 unused1d6[2];   // +0x1D6
    i16 swell_wait;    // +0x1D8
    u8 repeats;        // +0x1DA
    u8 phase;          // +0x1DB
    u8 phase_frames;   // +0x1DC
};

// Mover: sliding (surface codes 0-4) or flying (above 4).
struct MoverView {
    u16 option;  // +0x1C0
    u16 speed;   // +0x1C2: sliding: speed; flying: low byte speed, high byte deceleration
    i16 delay;   // +0x1C4
    union {
        struct {
            i16 leg[2];        // +0x1C6
            i16 corner_pitch;  // +0x1CA
            i16 corner_yaw;    // +0x1CC
        } slide;
        struct {
            i16 first[3];   // +0x1C6: first way point
            i16 second[3];  // +0x1CC: second way point
        } fly;
    };
    u16 speed2;        // +0x1D2: low byte speed, high byte deceleration of the second leg
    i16 leg_start[3];  // +0x1D4
    u8 unused1da[2];   // +0x1DA
    i32 leg_length;    // +0x1DC
    i16 decel;         // +0x1E0: current deceleration
};

struct ShellView {
    i16 flash;      // +0x1C0: non-zero flashes on arrival
    u16 page;       // +0x1C2: page word of the flash
    i16 target[3];  // +0x1C4
    u16 clut;       // +0x1CA: CLUT word of the flash
    i16 speed;      // +0x1CC
};

struct BirdView {
    u8 option;  // +0x1C0: bit 0 takes off on the trigger word
    u8 unused1c1;
    i16 speed;         // +0x1C2
    i16 first[3];      // +0x1C4
    i16 second[3];     // +0x1CA
    i16 trigger;       // +0x1D0: set from outside
    i16 pitch;         // +0x1D2: flight pitch
    i16 leg_start[3];  // +0x1D4
    u8 unused1da[2];   // +0x1DA
    i32 leg_length;    // +0x1DC
    u8 hop_step;       // +0x1E0
    u8 hop_count;      // +0x1E1
    u8 bob;            // +0x1E2
};

#pragma pack(pop)

static_assert(offsetof(DropView, speed) == 0x02 && offsetof(DropView, corner_pitch) == 0x0A);
static_assert(offsetof(DropView, leg_start) == 0x10 && offsetof(DropView, swell_wait) == 0x18);
static_assert(offsetof(DropView, phase_frames) == 0x1C);
static_assert(offsetof(MoverView, slide.corner_pitch) == 0x0A && offsetof(MoverView, slide.corner_yaw) == 0x0C);
static_assert(offsetof(MoverView, fly.second) == 0x0C && offsetof(MoverView, speed2) == 0x12);
static_assert(offsetof(MoverView, leg_start) == 0x14 && offsetof(MoverView, leg_length) == 0x1C);
static_assert(offsetof(MoverView, decel) == 0x20);
static_assert(offsetof(ShellView, target) == 0x04 && offsetof(ShellView, clut) == 0x0A &&
              offsetof(ShellView, speed) == 0x0C);
static_assert(offsetof(BirdView, trigger) == 0x10 && offsetof(BirdView, leg_start) == 0x14);
static_assert(offsetof(BirdView, leg_length) == 0x1C && offsetof(BirdView, bob) == 0x22);
static_assert(sizeof(BirdView) <= sizeof(ObjectRecord::family));

inline constexpr u32 kPropFamily = offsetof(ObjectRecord, family);
template <class V>
inline V& PropView(GuestAddr o) noexcept {
    return g_ref<V>(o + kPropFamily);
}

// Option word bits of Drop and Mover.
inline constexpr u16 kPropOptSurface = 0xF;
inline constexpr u16 kPropOptNeverStarts = 1u << 4;
inline constexpr u16 kPropOptTurnA = 1u << 5;
inline constexpr u16 kPropOptTurnB = 1u << 6;
inline constexpr u16 kPropOptOnFlag = 1u << 7;
inline constexpr u16 kPropOptHidden = 1u << 8;
inline constexpr u16 kPropOptSound = 1u << 9;

u32 Drop_Handler(u32 o) noexcept;
u32 Drop_Init(u32 o) noexcept;
u32 Drop_Normal(u32 o) noexcept;
u32 Drop_Wait(u32 o) noexcept;
u32 Drop_Move(u32 o) noexcept;
u32 Drop_MoveOn(u32 o) noexcept;
u32 Shell_Handler(u32 o) noexcept;
u32 Shell_Init(u32 o) noexcept;
u32 Shell_Fly(u32 o) noexcept;
u32 Mover_Handler(u32 o) noexcept;
u32 Mover_Init(u32 o) noexcept;
u32 Mover_Normal(u32 o) noexcept;
u32 Mover_Wait(u32 o) noexcept;
u32 Mover_Move(u32 o) noexcept;
u32 Mover_MoveOn(u32 o) noexcept;
u32 Mover_ToFirst(u32 o) noexcept;
u32 Mover_ToSecond(u32 o) noexcept;
u32 Bird_Handler(u32 o) noexcept;
u32 Bird_Init(u32 o) noexcept;
u32 Bird_Normal(u32 o) noexcept;
u32 Bird_Sit(u32 o) noexcept;
u32 Bird_ToFirst(u32 o) noexcept;
u32 Bird_ToSecond(u32 o) noexcept;
u32 Rock_Handler(u32 o) noexcept;
u32 Rock_Init(u32 o) noexcept;
u32 Rock_Wait(u32 o) noexcept;
u32 Rock_Hit(u32 o) noexcept;

// The corner turn of Drop and sliding Mover at the end of the first leg.
void Prop_TurnCorner(GuestAddr o) noexcept;
// The pitch (0..4095) of the way from `from` to `to` seen with the yaw.
i32 Mover_Pitch(GuestAddr from, GuestAddr to, i32 yaw) noexcept;
// One frame of the flying Mover's pulsing steer toward the point.
void Mover_Steer(GuestAddr o, GuestAddr point, i32 step, i32 speed) noexcept;
// One frame of the Bird's flight toward the point; it moves the position itself.
void Bird_Steer(GuestAddr o, GuestAddr point) noexcept;
