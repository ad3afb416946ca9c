// Light picking for the 3D models and the timed light slots.
//
// Every visible object's parts get three lights: lights 0 and 1 from the
// current camera's light set (a fixed light or the first point light of its
// list that reaches the part), light 2 from the scene's point light. Lights 0
// and 1 are picked again every second frame (phase 0, which clears the colours
// first); light 2 is tried every frame. A light slot runs a light script once a
// frame through the runner of its flags bit 1 until its sequences end.
#pragma once
#include <cstddef>

#include "guest/types.h"

// The runner table: [Light_Run0, Light_Run1].
inline constexpr GuestAddr kLightRunnerTable = 0x737A50;
// Light sets of the room: one per camera.
inline constexpr u32 kLightSetSize = 664;

#pragma pack(push, 1)
// One camera's light set.
struct LightSet {
    u8 ambient[3];        // +0x00: the room's ambient colour (first set only)
    u8 unused03[5];       // +0x03
    u8 fixed1_dir[6];     // +0x08: fixed light 1 direction (3 x i16; copied as 8 bytes with the counts)
    u8 count_a;           // +0x0E: point lights of list A
    u8 count_b;           // +0x0F: point lights of list B
    u8 fixed1_colour[3];  // +0x10
    u8 fixed_bits;        // +0x13: bit 0 light 0 is fixed light 1, bit 1 light 1 is fixed light 2
    u8 fixed2_dir[8];     // +0x14
    u8 fixed2_colour[3];  // +0x1C
    u8 unused1f;          // +0x1F
    // +0x20: 20-byte point lights, list A then list B
};
// A point light (also the scene light in GameState +0x00C).
struct PointLight {
    u8 r, g, b;      // +0x00
    u8 on;           // +0x03: bit 0
    i16 x, y, z;     // +0x04
    i16 radius;      // +0x0A
    u8 unused0c[2];  // +0x0C
    i16 strength;    // +0x0E
    u8 unused10[4];  // +0x10
};
#pragma pack(pop)
static_assert(sizeof(LightSet) == 0x20);
static_assert(offsetof(LightSet, count_a) == 0x0E && offsetof(LightSet, fixed_bits) == 0x13);
static_assert(offsetof(LightSet, fixed2_dir) == 0x14 && offsetof(LightSet, fixed2_colour) == 0x1C);
static_assert(offsetof(PointLight, radius) == 0x0A && offsetof(PointLight, strength) == 0x0E);
static_assert(sizeof(PointLight) == 20);

// Light picking for every visible object (takes no argument; one passed is ignored).
u32 Obj_PickLights(u32 unused = 0) noexcept;
// The three lights of one part in phase 0, or only light 2 in phase 1.
void Part_Lights(GuestAddr part, u32 phase) noexcept;
// Tests one point light against the part and, in range, writes it as light
// n: 1 when used, 0 when out of range.
u32 Light_Try(GuestAddr part, GuestAddr light, u32 n) noexcept;
// Runs every light slot in use: each active object's two, then GameState's ten.
u32 Lights_Run(u32 unused = 0) noexcept;
// The sequence runner: a toggling sequence A and a ramping sequence B.
u32 Light_Run0(u32 slot) noexcept;
// The count-down runner: in use for count + 1 runs.
u32 Light_Run1(u32 slot) noexcept;

// A free GameState light slot, cleared and in use; 0 when none is free or
// while flashes are off (flag (2,4)).
GuestAddr Flash_Alloc() noexcept;
// The same over the object's two light slots (+0x190 first, then +0x1A8).
GuestAddr Flash_AllocObj(GuestAddr object) noexcept;
// A light flash of the flash record in a free light slot of the object (0:
// the room's slots); the slot, or 0 when none was free.
GuestAddr Flash_Play(GuestAddr object, GuestAddr record) noexcept;
// A flash of n + 1 frames at level 1 in a slot of the object (GameState's
// for object 0), run by the count-down runner; the slot or 0.
GuestAddr Flash_Start(GuestAddr object, u32 frames) noexcept;
// The same at the given level, marked as started here (bit 2).
GuestAddr Flash_StartFor(GuestAddr object, u32 frames, u32 level) noexcept;
