// The flame weapon's jet (stage-effect kind 5, always record 0 of the pool).
// While the weapon fires it emits a ten-frame burst from a fixed emission
// table into the ring of 32 FlameParticles, moves and animates them as
// screen-aligned sprites, tests them against creatures as shot kind 27,
// stops them at the reach (the nearest wall ahead), leaves smoke where they
// stop, lights the scene with a flickering light and plays the jet sound.
#pragma once
#include "guest/types.h"

// Tables in the data image.
inline constexpr GuestAddr kFlameEmission = 0x71EE90;  // 20-byte entries, ended by frame 0xFF
inline constexpr u32 kFlameEmissionSize = 20;
inline constexpr GuestAddr kFlameSoundCount = 0x71EFE4;  // byte: bursts until the next jet sound
inline constexpr GuestAddr kFlameSteps = 0x71EFE8;       // Flame_Init, Flame_Step, Eff_Off
inline constexpr GuestAddr kFlameSounds = 0x71EFF4;      // u32 effect ids [23, 24] by the toggle
inline constexpr GuestAddr kFlameFrameList = 0x682398;   // the sprite frames (loaded weapon data)
inline constexpr i32 kFlameFarReach = 5000;

// The kind routine and its steps.
u32 Flame(u32 record) noexcept;
u32 Flame_Init(u32 record) noexcept;
u32 Flame_Step(u32 record) noexcept;
// The draw routine: one textured quad per drawn particle.
u32 Flame_Draw(u32 record) noexcept;

// Measures the reach along the player's facing.
void Flame_Aim(GuestAddr record) noexcept;
// Emits this frame's entries of the burst.
void Flame_Emit(GuestAddr record) noexcept;

// A wall test from (x1, z1) toward (x2, z2) on one floor layer.
struct FlameRay {
    i16 x1, z1, x2, z2;
    i32 layer;
    u32 skip_mask;  // groups whose mask byte shares a bit with it are passed over
};
// The horizontal distance from the player to the nearest wall the ray
// crosses from its front, or 0 when it crosses none.
u32 Flame_Ray(const FlameRay& ray) noexcept;
