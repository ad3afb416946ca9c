// Puffs (type 13: smoke, dust and the floor drops of Effect_Drops), the
// pulsing screen glow (type 14), lone pieces (type 15, type 16 in area 2:
// a sprite whose animation an emitter or controller handed over), and the
// spark field (nine twinkling screen dots per record) with its burst variant
// (seven falling dots). Sparks and bursts build their own tiles; the effect
// draw pass never draws them (their visible bit is cleared).
//
// A spark field runs state 1 in the effect-object pass and state 2 from its
// area controller's draw routine. The burst field (states 4 and 5) is a path
// no caller enters; piece 0's motion block lies on the StateWord.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kPuffStepTable = 0x721998;  // 5 steps by top state
inline constexpr u32 kPuffSteps = 5;
inline constexpr GuestAddr kPuffLooks = 0x721950;  // 9 EffectLooks
inline constexpr u32 kPuffLookCount = 9;
inline constexpr GuestAddr kGlowStepTable = 0x7219AC;  // 3 steps
inline constexpr u32 kGlowSteps = 3;
inline constexpr GuestAddr kLoneStepTable = 0x7219B8;  // 3 steps
inline constexpr u32 kLoneSteps = 3;
inline constexpr GuestAddr kSparksStepTable = 0x7219C4;  // 7 steps
inline constexpr u32 kSparksSteps = 7;

// The nine sparks of a field: an 8-byte block (x, y, depth, phase as i16),
// three colour bytes and an i16 timer, at these record offsets.
struct SparkSlot {
    u8 block, r, g, b, timer;
};
inline constexpr u32 kSparkCount = 9;
inline constexpr SparkSlot kSparkSlots[kSparkCount] = {
    {0x20, 0x74, 0x75, 0x76, 0x92}, {0x28, 0x78, 0x79, 0x77, 0x94}, {0x30, 0x7A, 0x7B, 0x7C, 0x96},
    {0x38, 0x7E, 0x7F, 0x7D, 0x98}, {0x40, 0x80, 0x81, 0x82, 0x9A}, {0x48, 0x84, 0x85, 0x83, 0x9C},
    {0x5C, 0x88, 0x89, 0x8A, 0x9E}, {0x64, 0x8C, 0x8D, 0x8B, 0xA0}, {0x6C, 0x8E, 0x8F, 0x90, 0x5A},
};
// The seven pieces of a burst field: position (3 x i16), motion (i16
// vertical speed, i16 yaw), fade (three colour bytes and the horizontal
// speed byte) and an i16 timer.
struct BurstSlot {
    u8 position, motion, fade, timer;
};
inline constexpr u32 kBurstPieces = 7;
inline constexpr BurstSlot kBurstSlots[kBurstPieces] = {
    {0x20, 0x54, 0x76, 0x26}, {0x28, 0x66, 0x7A, 0x2E}, {0x30, 0x6A, 0x7E, 0x36}, {0x38, 0x6E, 0x82, 0x3E},
    {0x40, 0x72, 0x86, 0x46}, {0x48, 0x98, 0x8A, 0x4E}, {0x5C, 0x9C, 0x8E, 0x62},
};
// Every field lies inside the 172-byte record.
consteval bool FieldsFit() {
    for (const SparkSlot& s : kSparkSlots)
        if (s.block + 8 > 172 || s.timer + 2 > 172 || s.r >= 172 || s.g >= 172 || s.b >= 172) return false;
    for (const BurstSlot& s : kBurstSlots)
        if (s.position + 6 > 172 || s.motion + 4 > 172 || s.fade + 4 > 172 || s.timer + 2 > 172) return false;
    return true;
}
static_assert(FieldsFit());
inline constexpr u32 kSparkMaxColour = 0x55;  // greatest r, g, b: the action, step and variant bytes
inline constexpr u32 kSparkCamera = 0x59;     // the camera number the sparks were placed for
inline constexpr u32 kBurstFaded = 0x59;      // pieces that have faded out
inline constexpr u32 kBurstCentre = 0x92;     // the field's centre in camera space (3 x i16)

u32 K2_Puff(u32 e) noexcept;
u32 K2Puff_Init(u32 e) noexcept;
u32 K2Puff_Move(u32 e) noexcept;
u32 K2Puff_Wait(u32 e) noexcept;
u32 K2Puff_Shrink(u32 e) noexcept;

u32 K2_Glow(u32 e) noexcept;
u32 K2Glow_Init(u32 e) noexcept;
u32 K2Glow_Dim(u32 e) noexcept;
u32 K2Glow_Brighten(u32 e) noexcept;

u32 K2_Lone(u32 e) noexcept;
u32 K2Lone_Init(u32 e) noexcept;
u32 K2Lone_Move(u32 e) noexcept;
u32 K2Lone_End(u32 e) noexcept;

u32 K2_Sparks(u32 e) noexcept;
u32 K2Sparks_Init(u32 e) noexcept;
u32 K2Sparks_Turn(u32 e) noexcept;
u32 K2Sparks_Draw(u32 e) noexcept;
u32 K2Sparks_Off(u32 e) noexcept;
u32 K2Bursts_Init(u32 e) noexcept;
u32 K2Bursts_Run(u32 e) noexcept;
// One spark placed anew: block, colour bytes and timer are guest addresses.
void K2Spark_New(GuestAddr block, GuestAddr r, GuestAddr g, GuestAddr b, GuestAddr timer) noexcept;
// One spark's tile and mode packet, then its ageing (none while paused).
void K2Spark_Draw(GuestAddr e, GuestAddr block, GuestAddr r, GuestAddr g, GuestAddr b, GuestAddr timer) noexcept;
// One burst piece's start: speeds, turn and timer.
void K2Burst_New(GuestAddr motion, GuestAddr fade, GuestAddr timer) noexcept;
// One burst piece's frame: its move, its tile and its fade.
void K2Burst_Draw(GuestAddr e, GuestAddr position, GuestAddr motion, GuestAddr fade, GuestAddr timer) noexcept;

// Frees the effect object; a kind-1 owner counts it (shared by the kinds of
// these files).
void K2_FreeCounted(GuestAddr e) noexcept;
// The attach count-down of the shots, puffs, bursts and things: decremented
// every frame (from 0 too, wrapping), detaching on its 1 -> 0 step.
void K2_CountDownAlways(GuestAddr e) noexcept;
// The count-down of the lone pieces and their likes: only while non-zero,
// detaching at 0 only with a parent.
void K2_CountDownLive(GuestAddr e) noexcept;
// The rotation of the record's frame (+0x20) := identity.
void K2_Identity(GuestAddr e) noexcept;
// Position += velocity, each to 16 bits.
void K2_Fly(GuestAddr e) noexcept;
// Previous position := position.
void K2_KeepPrev(GuestAddr e) noexcept;
// A non-zero owner out of use (whatever its kind) takes the object along
// unless it is uncounted.
void K2_FollowOwner(GuestAddr e, GuestAddr owner) noexcept;
