// The equipment screen (screen 1 of the in-game menu): the choice of main
// weapon or sub-weapon, a 3D ring of the weapons the character can carry,
// Equip or Check, and the ratings page with the weapon's picture and
// description. Its one lasting result is the weapon word.
//
// A list with no entries (the usual case while ItemInfo lists no character
// bits) draws no ring item, name or arrows, keeps the angle 0, and ignores
// left, right and confirm; with no main weapon to choose, cancel and the back
// step leave the screen even without one.
#pragma once
#include "guest/types.h"

// The step table: 10 routine ids, Equip_Init .. Equip_NoWeapon.
inline constexpr GuestAddr kEquipSteps = 0x739D64;
inline constexpr u32 kEquipStepCount = 10;
// Entries a weapon list holds (its bytes in the MenuBlock).
inline constexpr u32 kEquipListMax = 8;

u32 Screen_Equip(u32 block) noexcept;
u32 Equip_Init(u32 block) noexcept;
u32 Equip_Choose(u32 block) noexcept;
u32 Equip_WeaponRing(u32 block) noexcept;
u32 Equip_WeaponSel(u32 block) noexcept;
u32 Equip_WeaponView(u32 block) noexcept;
u32 Equip_SubRing(u32 block) noexcept;
u32 Equip_SubSel(u32 block) noexcept;
u32 Equip_SubView(u32 block) noexcept;
u32 Equip_Back(u32 block) noexcept;
u32 Equip_NoWeapon(u32 block) noexcept;

// Clears both lists and builds them from the weapon slots; sets the counts and
// returns the start positions (main in the low byte, sub in the next).
u32 Equip_BuildLists(GuestAddr block) noexcept;
// The ring of list `main` (1 main, 0 sub), its name and its arrows.
void Equip_Ring(GuestAddr block, u32 main) noexcept;
void Equip_RingItem(GuestAddr block, i32 x, i32 y, u32 selected, u32 slot, u32 colour, u32 depth) noexcept;
void Equip_ArrowsR(i32 x, i32 y) noexcept;
void Equip_ArrowsL(i32 x, i32 y) noexcept;
void Equip_Options(GuestAddr block) noexcept;
void Equip_Stats(GuestAddr block, u32 main) noexcept;
// The weapon word after equipping main weapon `item` over `word` for the
// character; sub-weapon `item` with sub true.
u16 Equip_WordFor(u16 word, u32 item, bool sub, u32 character) noexcept;
