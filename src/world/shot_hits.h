// The shot test: one shot, blow or blast given as a matrix (whose transpose
// maps world vectors into the shot's frame), an origin and an attack kind.
// It gathers the hit spheres of every hittable object into the shot's frame,
// sorts them by depth less radius, tests each against the kind's cone,
// checks walls, and writes the hit fields of what it hits.
//
// The hit list lives at 0x74E380 with room for 32 entries; the scratch
// effect object of the thrown objects follows it, so a shot that gathers
// more spheres carries on in a block of the scratch stack (up to 512).
#pragma once
#include "guest/types.h"
#include "state/attack_record.h"

inline constexpr GuestAddr kSubHitEffect = 0x67DAB0;  // the effect kinds 17 and 30 attach to the player
inline constexpr u32 kHitListMax = 512;

// One gathering of hit spheres into a shot's frame: the scratch it holds
// (taken by Hit_GatherBegin, given back by Hit_GatherEnd), the list (at
// kHitList, moved into a scratch block past 32 entries) and its entries.
struct HitGathering {
    GuestAddr frame = 0, sv = 0, lv = 0, probe = 0;  // transposed matrix, scratch vectors, a probe point
    GuestAddr list = kHitList;
    u32 block = 0;  // bytes of the scratch block the list moved to, 0 while at the fixed list
    u32 n = 0;
    i32 ox = 0, oy = 0, oz = 0;
};
// Kind 5 (the flame) reaches as far as its jet, at most 2200.
void Hit_FlameReach(u32 kind) noexcept;
void Hit_GatherBegin(HitGathering& g, GuestAddr matrix, GuestAddr origin) noexcept;
// Appends every sphere of the object in `slot`: false when the list is full
// (reported once) and the rest is skipped.
bool Hit_GatherObject(HitGathering& g, GuestAddr objects, u32 slot) noexcept;
void Hit_GatherEnd(HitGathering& g) noexcept;
// The kind's cone against one gathered entry: laterally, then vertically at
// the top, the bottom, or across the axis (probe is a scratch point).
bool Hit_InCone(GuestAddr entry, u32 kind, GuestAddr probe) noexcept;
// The record sphere n of the object hangs on: its part, or the object itself
// (part 255, or a chain shorter than the index).
GuestAddr Hit_SphereFrame(GuestAddr object, u32 sphere) noexcept;

// Number of objects hit.
u32 Weapon_Hit(GuestAddr matrix, GuestAddr origin, u32 kind) noexcept;

// The versus mode's hit of one foe (Kof_HitFoe), which the fighting core
// above the shots fills in when it is linked: the shots call it through
// Shot_HitFoe, which reports it missing and lands nothing while none is set.
using FoeHitFn = i32 (*)(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe_slot) noexcept;
void Shot_SetFoeHit(FoeHitFn fn) noexcept;
FoeHitFn Shot_FoeHit() noexcept;
i32 Shot_HitFoe(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe_slot) noexcept;
// Sorts entries first..last of a HitEntry list ascending by key, unsigned.
void Hit_Sort(GuestAddr list, i32 first, i32 last) noexcept;
// The lateral cone test: range and widths are (near | far << 16); apex is
// three i16 (lateral, vertical, depth); point is i16 x, depth, z, radius.
u32 Cone_HitX(u32 range, u32 widths, GuestAddr apex, GuestAddr point) noexcept;
// The vertical cone test on a point's depth (+2) and vertical (+4).
u32 Cone_HitZ(u32 range, u32 heights, GuestAddr apex, GuestAddr point) noexcept;
// One more shot on the hit counter of the results screen.
void Stat_Shot() noexcept;
