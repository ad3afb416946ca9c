// What ties a surface-swimming creature to its water: two flat ripple rings
// where the neck breaks the surface, the shading and hiding of body parts by
// their depth against the water level, the leap's extra push along the root
// motion, the spacing test that keeps two of them apart, the attack wait
// after the player was hurt, and the plain turn toward the player. Every
// family that uses them keeps the fields of WaterView at these offsets.
#pragma once
#include <cstddef>

#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The fields of a water creature's private area (ObjectRecord +0x1C0) that
// the services read; the bytes between them are the family's own.
struct WaterView {
    CreatureView view;   // +0x1C0: OwnBits
    u8 family1c4[0x14];  // +0x1C4
    i32 attack_wait;     // +0x1D8: no attack while not 0
    u8 family1dc[0x16];  // +0x1DC
    i16 leap_shift;      // +0x1F2: 0 or 1, set by the leap actions
    u8 family1f4[0x14];  // +0x1F4
    i16 water_level;     // +0x208: the y of the surface
    u8 family20a[6];     // +0x20A
    GuestAddr ring_a;    // +0x210: EffectObject of ripple ring A, 0 none
    GuestAddr ring_b;    // +0x214: ... of ring B
};
#pragma pack(pop)

static_assert(sizeof(WaterView) == 0x58);
static_assert(offsetof(WaterView, attack_wait) == 0x1D8 - 0x1C0);
static_assert(offsetof(WaterView, leap_shift) == 0x1F2 - 0x1C0);
static_assert(offsetof(WaterView, water_level) == 0x208 - 0x1C0);
static_assert(offsetof(WaterView, ring_a) == 0x210 - 0x1C0);
static_assert(offsetof(WaterView, ring_b) == 0x214 - 0x1C0);

inline WaterView& WaterAt(GuestAddr creature) noexcept { return g_ref<WaterView>(creature + kCreatureViewAt); }

// Ples_Effect's operations.
enum PlesEffectOp : u32 { kRingsCreate, kRingsGrow, kRingsShrink, kRingsFull, kRingsFollow };

// The ripple rings of the creature: create, grow, shrink, full size or
// follow the neck; any other op does nothing.
void Ples_Effect(GuestAddr creature, u32 op) noexcept;
// Hides the parts more than 300 under the surface and shades every part by
// its height against it; 0.
u32 Ples_PartsWater(u32 creature) noexcept;
// One leap push: the root-motion step turned by the angles, shifted by the
// leap shift, added to the position.
void Ples_LeapMove(GuestAddr creature) noexcept;
// 1 when another active object (the player left out) stands within 4000 on
// the ground plane, else 0.
u32 Ples_NearOther(GuestAddr creature) noexcept;
// The attack wait of +0x1D8 after this frame's update.
i32 Ples_Wait(GuestAddr creature) noexcept;
// Turns toward the player at rate 25.
u32 Ples_TurnToPlayer(u32 creature) noexcept;

// One frame of an attack wait: less 1 while not 0, then 60 (120 on
// difficulty 0) while the player is hurt, held or hit this frame. The wait
// after the update.
i32 Water_AttackWait(i32& wait) noexcept;
