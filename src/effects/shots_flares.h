// The effect objects that fly and hit: the enemy shot (type 7) that hurts the
// player or the object standing in for him, the player-side shot (type 8)
// that goes through the shot test (or, in the versus mode, the fighters' foe
// test), the flare (type 12), the swinging piece (type 20 of area 1), the
// fume (type 16 of area 4), and the mounted gun's shell and sight glow (type
// 17 of area 4, by look). Every shot's end leaves its impact script's pieces.
#pragma once
#include "guest/data_image.h"
#include "guest/types.h"

inline constexpr GuestAddr kEShotStepTable = 0x721830;  // 3 steps by top state
inline constexpr GuestAddr kPShotStepTable = 0x721930;  // 3 steps
inline constexpr u32 kShotSteps = 3;
inline constexpr GuestAddr kFlareStepTable = 0x72193C;  // 5 steps
inline constexpr u32 kFlareSteps = 5;
inline constexpr GuestAddr kSwingStepTable = 0x7219E0;  // 2 steps
inline constexpr u32 kSwingSteps = 2;
inline constexpr GuestAddr kFumeStepTable = 0x721A48;  // 3 steps
inline constexpr u32 kFumeSteps = 3;
inline constexpr GuestAddr kShellStepTable = 0x721A54;  // 3 steps
inline constexpr u32 kShellSteps = 3;
inline constexpr GuestAddr kFlare17Table = 0x721A60;  // 2 routines by look
inline constexpr u32 kFlare17Looks = 2;
inline constexpr GuestAddr kEShotImpact = 0x721740;  // impact spawn scripts (240 bytes each)
inline constexpr GuestAddr kPShotImpact = 0x721840;
inline constexpr u32 kImpactScriptSize = 240;
// A spawn script's end marker alone (first word 0xFFFFFFFF, frame 0xFF):
// the scripts whose entries are not known are laid as this.
// Lays a script of n bytes (at least 16) as that marker and zeros.
void Lay_ScriptEnd(ImageBuilder& b, GuestAddr a, u32 n);

u32 K2_EShot(u32 e) noexcept;
u32 K2_PShot(u32 e) noexcept;
u32 K2Shot_Init(u32 e) noexcept;
u32 K2EShot_Move(u32 e) noexcept;
u32 K2PShot_Move(u32 e) noexcept;
// The move shared by both shots: previous position, velocity, floor layer
// and the animation (a run-out animation ends an uncounted-clear shot).
void K2Shot_Move(GuestAddr e) noexcept;
// The shot volume at point (radius 250, half-height 840) against the
// target's body (radius 380, half-height 400, centred 840 above its feet).
u32 K2EShot_Touch(GuestAddr point, GuestAddr target) noexcept;
// The foe a versus-mode player shot aims at: 2 when its firer (+0xA4) is in
// object slot 1, else 1 (also without a firer).
u32 K2PShot_Foe(GuestAddr e) noexcept;

u32 K2_Flare(u32 e) noexcept;
u32 K2Flare_Init(u32 e) noexcept;
u32 K2Flare_Grow(u32 e) noexcept;
u32 K2Flare_Wait(u32 e) noexcept;

u32 K2_Swing(u32 e) noexcept;
u32 K2Swing_Init(u32 e) noexcept;
u32 K2Swing_Move(u32 e) noexcept;

u32 K2_Fume(u32 e) noexcept;
u32 K2Fume_Init(u32 e) noexcept;
u32 K2_Gone(u32 e) noexcept;

u32 K2_Flare17(u32 e) noexcept;
u32 K2_FlareShot(u32 e) noexcept;
u32 K2FlareShot_Init(u32 e) noexcept;
u32 K2FlareShot_Fly(u32 e) noexcept;
// The shell's impact: an effect-slot controller of the impact script at the
// shell's place (when a stage-effect slot is free) and its sound.
void K2FlareShot_Light(GuestAddr e, u32 water) noexcept;
u32 K2_FlareGlow(u32 e) noexcept;
