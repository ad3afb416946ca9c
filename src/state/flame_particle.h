// FlameParticle: one of the 32 sprites of the flame weapon's jet, a ring at
// 0x748160 that the flame stage effect (record 0 of the stage-effect pool)
// fills while the weapon fires. The weapon's set-up clears the whole ring and
// switching the lights off clears every particle's flags.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

struct FlameParticle {
    GeomMatrix rot;           // +0x00: identity; the translation (+0x14) the view position at draw time
    i16 x, y, z;              // +0x20: world position
    u8 emit_frame;            // +0x26: emission frame (copied, not read)
    u8 copied;                // +0x27: a byte copied with the entry
    i16 vel_x, vel_y, vel_z;  // +0x28: velocity
    i16 frames_left;          // +0x2E: frames left on the current sprite frame
    i16 size_x, size_y;       // +0x30: sprite size factors
    u32 flags;                // +0x34: kFlameAlive, kFlameDrawn
    i16 range;                // +0x38: range left
    u8 unused3a;
    u8 shot;         // +0x3B: takes part in the shot test
    i16 prev_x;      // +0x3C
    i16 range_used;  // +0x3E: range used per frame
    i16 prev_z;      // +0x40
    u8 unused42[2];
    GuestAddr frame;  // +0x44: the current sprite frame
};

// One 8-byte frame of the flame's sprite list.
struct FlameFrame {
    u8 u, v;              // +0: texel origin
    u8 width, height;     // +2: in texels
    u8 control;           // +4: low 5 bits frames to advance, top 3 bits end marker
    u8 duration;          // +5: in frames
    i8 scale_x, scale_y;  // +6
};

#pragma pack(pop)

static_assert(sizeof(FlameParticle) == 72);
static_assert(offsetof(FlameParticle, x) == 0x20);
static_assert(offsetof(FlameParticle, emit_frame) == 0x26);
static_assert(offsetof(FlameParticle, vel_x) == 0x28);
static_assert(offsetof(FlameParticle, frames_left) == 0x2E);
static_assert(offsetof(FlameParticle, size_x) == 0x30);
static_assert(offsetof(FlameParticle, flags) == 0x34);
static_assert(offsetof(FlameParticle, range) == 0x38);
static_assert(offsetof(FlameParticle, shot) == 0x3B);
static_assert(offsetof(FlameParticle, prev_x) == 0x3C);
static_assert(offsetof(FlameParticle, range_used) == 0x3E);
static_assert(offsetof(FlameParticle, prev_z) == 0x40);
static_assert(offsetof(FlameParticle, frame) == 0x44);
static_assert(sizeof(FlameFrame) == 8);

inline constexpr GuestAddr kFlameParticles = 0x748160;
inline constexpr u32 kFlameParticleCount = 32;
inline constexpr u32 kFlameParticlesSize = kFlameParticleCount * sizeof(FlameParticle);
inline constexpr u32 kFlameAlive = 1u << 0;
inline constexpr u32 kFlameDrawn = 1u << 1;

inline GuestAddr FlameParticleAt(u32 k) noexcept { return kFlameParticles + sizeof(FlameParticle) * (k & 31); }
inline FlameParticle& FlameP(u32 k) noexcept { return g_ref<FlameParticle>(FlameParticleAt(k)); }
