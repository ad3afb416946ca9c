// The wave mode's armed tracked vehicle (object kind 43 of area 9, the
// player in slot 0), driven with pad 1: forward and back with a ram in front
// and behind, turns on the spot, a turret (model part 1) on the shoulder
// buttons, a main gun whose gate the Meter refills, six homing missiles that
// Thrown_Update flies, and tread strips in video memory scrolled by the
// speed. One Normal routine reads the pad; its sub-state only starts and
// stops the engine sound.
#pragma once
#include "guest/types.h"

// Shapes by game type (type 0, other types), one 12-byte entry each.
inline constexpr GuestAddr kVgunWall0 = 0x73B1D8, kVgunWall1 = 0x73B1E4;
inline constexpr GuestAddr kVgunBody0 = 0x73B1F0, kVgunBody1 = 0x73B1FC;
inline constexpr GuestAddr kVgunSphere0 = 0x73B208, kVgunSphere1 = 0x73B214;
inline constexpr GuestAddr kVgunMain = 0x73B220;  // 6 routine ids by top state
inline constexpr GuestAddr kVgunSub = 0x73B238;   // 4 routine ids by action
inline constexpr u32 kVgunMainEntries = 6, kVgunSubEntries = 4;
// i16 knock-back by hit direction 0-3: for a hit of action 0, of any other.
inline constexpr GuestAddr kVgunKnockLight = 0x7047A8, kVgunKnockHeavy = 0x7047B0;

// The vehicle words.
inline constexpr GuestAddr kVgunTreadA = 0x759EE8;       // i16 0..184
inline constexpr GuestAddr kVgunTreadB = 0x759EEA;       // i16 0..184
inline constexpr GuestAddr kVgunTurretState = 0x759EEC;  // u8: 0 still, 1 turning +40, 2 turning -40
inline constexpr GuestAddr kVgunTurretAngle = 0x759EEE;  // i16

inline constexpr GuestAddr kVgunLaunchFx = 0x667080;
inline constexpr GuestAddr kVgunMissile0 = 0x66674C, kVgunMissile1 = 0x6668FC;  // by game type
inline constexpr u32 kVgunGunRecord = 12, kVgunRamRecord = 33;
inline constexpr u8 kVgunMissiles = 6, kVgunMissileCooldown = 40;
inline constexpr i16 kVgunHealth0 = 1200, kVgunHealth1 = 2400;

u32 Vgun_Handler(u32 object) noexcept;
u32 Vgun_Init(u32 object) noexcept;
u32 Vgun_Normal(u32 object) noexcept;
u32 Vgun_Hit(u32 object) noexcept;
u32 Vgun_Die(u32 object) noexcept;
u32 Vgun_Still(u32 object) noexcept;
u32 Vgun_Turn(u32 object) noexcept;
// The tread strip at VRAM x 640, row y, shown at x 896, row y2, rotated by
// s / 2 pixels; the rectangle is built in the record at +0x18.
void Vgun_DrawStrip(GuestAddr record, i32 s, i32 y, i32 y2) noexcept;
