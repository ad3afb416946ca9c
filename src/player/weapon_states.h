// The weapon state layer: while the aim button is held with a firearm, the
// player's action 5 runs the weapon's WState routine, which keeps the hold
// counter and fire gate and then runs one of nine slots (raise, hold, lower,
// next target, turn back, walk, back off, turn, none) by the step byte. The
// named slot routines are thin wrappers that hand the weapon's parameters to
// one shared body per slot.
#pragma once
#include "guest/types.h"
#include "state/inventory_slot.h"

inline constexpr GuestAddr kWeaponSlotTables = 0x73B44C;  // 12 rows of 9 routine ids
inline constexpr u32 kWeaponSlotCount = 9;

// StateWords this layer writes.
inline constexpr u32 kWsReady = 0x00000501, kWsHold = 0x00010501, kWsLower = 0x00020501;
inline constexpr u32 kWsNextTarget = 0x00030501, kWsTurnBack = 0x00040501, kWsWalk = 0x00050501;
inline constexpr u32 kWsBack = 0x00060501, kWsTurn = 0x00070501, kWsFire = 0x00000601;
inline constexpr u32 kWsSubUse = 0x00000A01, kWsJump = 0x00000901, kWsPlainTurnBack = 0x00000701;
inline constexpr u32 kWsStand = 0x00010001;

// Body kinds: bit 0 heavy (cancel jumps), bit 1 bare (never fires).
inline constexpr u32 kWeaponHeavy = 1, kWeaponBare = 2;

// The weapon states, by weapon number.
u32 WState_0(u32 object) noexcept;
u32 WState_1(u32 object) noexcept;
u32 WState_2(u32 object) noexcept;
u32 WState_3(u32 object) noexcept;
u32 WState_4(u32 object) noexcept;
u32 WState_5(u32 object) noexcept;
u32 WState_6(u32 object) noexcept;
u32 WState_7(u32 object) noexcept;
u32 WState_8(u32 object) noexcept;
u32 WState_9(u32 object) noexcept;
u32 WState_10(u32 object) noexcept;
u32 WState_11(u32 object) noexcept;

// The shared slot bodies.
void Weapon_ReadyBody(GuestAddr object, i32 preset, u32 kind) noexcept;
void Weapon_HoldBody(GuestAddr object, u32 heavy) noexcept;
void Weapon_LowerBody(GuestAddr object, i32 preset, u32 heavy) noexcept;
void Weapon_TurnBody(GuestAddr object, i32 rate, u32 kind) noexcept;
u32 Gun_NextTarget(u32 object) noexcept;
u32 Gun_TurnBack(u32 object) noexcept;

// The cancel button before a slot's own decisions: the heavy kinds jump, the
// others may dodge. 1 when the frame's decisions end here (the StateWord is written).
u32 Weapon_CancelPrologue(GuestAddr object, u32 kind) noexcept;
// A new press of the sub-weapon button with a sub-weapon equipped: the use
// starts unless Player_SubDone refuses it. 1 for any such press.
u32 Weapon_SubRequest(GuestAddr object) noexcept;
// 1 when a cancel press became a dodge (the StateWord is written), else 0.
u32 Weapon_CancelCheck(GuestAddr object) noexcept;
// (yaw << 16) | (pitch & 0xFFFF) from the gun point (offset 1) or the
// player's position (offset 0), 1000 up, to the target's hit part.
u32 Weapon_AimAngles(GuestAddr object, GuestAddr target, u32 offset) noexcept;
// The recovery step of the single-shot fire routines; mode 0, 1 or 2.
void Weapon_AfterShot(GuestAddr object, u32 layered, u32 mode) noexcept;

// The used weapon slot holding the item, or nullptr when none does: the one
// lookup every ammunition check and use goes through.
InventorySlot* Ammo_Slot(u32 item) noexcept;
// n when the equipped weapon has n rounds or ammunition is unlimited, else 0.
u32 Ammo_Check(u32 n) noexcept;
// The pitch weight of a pitch: 0 below -512, 4096 above 512, else 4p + 2048.
i32 Aim_Weight(i32 pitch) noexcept;
