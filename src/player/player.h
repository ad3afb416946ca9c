// The player: object 0 of the room. Its kind routine Player_Handler runs once a
// game frame and does the player's work in a fixed order: save the position,
// run the state of the StateWord through the player's state tables, move,
// bleed and breathe, anchor the feet, collide, fly the thrown objects and
// count down every object's hit cool-down. The states choose the next
// StateWord from the pad; the tables by the weapon word pick the weapon's
// states, fire routines and sub-weapon routines.
#pragma once
#include "guest/types.h"

// State tables of routine ids.
inline constexpr GuestAddr kPlayerMainStates = 0x7380FC;    // 7, by top state
inline constexpr GuestAddr kPlayerLandStates = 0x738118;    // 12, by action
inline constexpr GuestAddr kPlayerWaterStates = 0x738148;   // 12, by action (character 2)
inline constexpr GuestAddr kPlayerHitStates = 0x738178;     // 4, by action in top state 2
inline constexpr GuestAddr kPlayerScriptStates = 0x737A5C;  // 2, by action in top state 4
inline constexpr u32 kPlayerMainCount = 7, kPlayerActionCount = 12, kPlayerHitCount = 4, kPlayerScriptCount = 2;

// The weapon tables, by the weapon byte or by the sub-weapon byte.
inline constexpr GuestAddr kWeaponSetups = 0x737FA0;  // 20, by weapon
inline constexpr GuestAddr kSubSetups = 0x737FF0;     // 10, by sub-weapon
inline constexpr GuestAddr kWeaponStates = 0x738018;  // 12, by weapon & 15
inline constexpr GuestAddr kWeaponFires = 0x738048;   // 12, by weapon & 15
inline constexpr GuestAddr kSubUses = 0x738078;       // 10, by sub-weapon
inline constexpr GuestAddr kSubPutBacks = 0x7380A0;   // 10, by sub-weapon
inline constexpr u32 kWeaponCount = 20, kSubCount = 10;

// The player's collision and hit spheres.
inline constexpr GuestAddr kPlayerWallSphere = 0x7380C8;       // walls, characters other than 2
inline constexpr GuestAddr kPlayerWallSphereWater = 0x7380D4;  // walls, character 2
inline constexpr GuestAddr kPlayerObjSphere = 0x7380E0;        // other objects
inline constexpr GuestAddr kPlayerHitSpheres = 0x7380F0;       // the hit-sphere list

// Constant tables of the movement and set-up.
inline constexpr GuestAddr kHoldCounterStarts = 0x7034AC;  // 16 signed bytes by weapon & 15
inline constexpr GuestAddr kDodgeMotion = 0x7034C8;        // 20 i16, cumulative backward offsets
inline constexpr u32 kDodgeMotionCount = 20;
inline constexpr GuestAddr kWeaponModelFiles = 0x7034F0;  // 8 i16 by weapon - 12

// The effect descriptors of the underwater character's breath and bleeding
// (in the character's data file).
inline constexpr GuestAddr kBreathEffect = 0x6825D8;
inline constexpr GuestAddr kBleedEffectWater = 0x682A44;

// The weapon files' animation sets.
inline constexpr GuestAddr kAnimSetWeapon = 0x665D00;
inline constexpr GuestAddr kAnimSetHeavy = 0x665D7C;

// ---- The core ---------------------------------------------------------------

// Set-up at room entry (and object kind 15 of area 9): kind byte, weapon word
// and weapon-model file of the character, then the kind routine once.
u32 Player_Setup(u32 object) noexcept;
// The per-frame kind routine.
u32 Player_Handler(u32 object) noexcept;
// Main states 0, 1, 2, 4, 5 and 6.
u32 Player_Init(u32 object) noexcept;
// The head words every character with the player's duties starts with: the
// head part and its second part, no look target, and the player's pitch and
// yaw steps, aims and limits.
void Player_HeadWords(GuestAddr object, u8 head_part, u8 second_part) noexcept;
u32 Player_Normal(u32 object) noexcept;
u32 Player_State2(u32 object) noexcept;
u32 Player_Scripted(u32 object) noexcept;
u32 Player_State5(u32 object) noexcept;
u32 Player_State6(u32 object) noexcept;
// Sub-states 5, 10 and 6: the weapon states, the sub-weapon use, aiming and firing.
u32 Player_WeaponState(u32 object) noexcept;
u32 Player_SubState(u32 object) noexcept;
u32 Player_Aim(u32 object) noexcept;
// The put-back routine of the current sub-weapon.
u32 Player_Weapon(u32 object) noexcept;
// The breathing rate: 112 for characters 4 and 7..12, else by the action, 32..224.
u32 Player_Breath(u32 object) noexcept;
// The object matrix, then each foot part's position into its saved position.
u32 Obj_SaveFeet(u32 object) noexcept;
// Clears the local move vector and the action byte.
u32 Obj_Stop(u32 object) noexcept;
// Floor level under the object, stored in +0x5A and returned (sign-extended).
u32 Player_FloorLevel(u32 object) noexcept;
// n when the equipped sub-weapon has n rounds (or ammunition is unlimited), else 0.
u16 Ammo_Have(u32 n) noexcept;
// 1 when a press of the sub-weapon button is used up without a use: a thrown
// or placed sub-weapon (3, 4, 6) with no round left.
u32 Player_SubDone() noexcept;
// The signed move from current toward target of at most step, no wrap-around.
i32 Angle_Step(i32 current, i32 step, i32 target) noexcept;

// ---- Movement states and probes -----------------------------------------------

u32 Player_Stand(u32 object) noexcept;
u32 Player_Walk(u32 object) noexcept;
u32 Player_Turn(u32 object) noexcept;
u32 Player_Back(u32 object) noexcept;
u32 Player_TurnBack(u32 object) noexcept;
u32 Player_Climb(u32 object) noexcept;
u32 Player_Push(u32 object) noexcept;  // the dodge, direction in the step byte
u32 Player_WaterStand(u32 object) noexcept;
u32 Player_WaterWalk(u32 object) noexcept;
// 1 when a climb starts; with act held and no climb, (2,13) := 1.
u32 Player_TryClimb(u32 object) noexcept;
// Jump (character 2) or dodge on cancel, then the climb: 1 when one started.
u32 Player_TryDodge(u32 object) noexcept;
// The underwater character's jump, sub-weapon, act and turn back: 1 when a state was chosen.
u32 Player_WaterKeys(u32 object) noexcept;
// 1 when a ledge (a wall met from its front) lies within distance straight ahead;
// its flags byte goes to +0x11A.
u32 Wall_Ahead(GuestAddr object, i32 distance) noexcept;
// 1 when a step up (or down) lies ahead at the heading: a ledge across both
// rails, nothing in the way on the target level, and equal far floors.
u32 Step_Ahead(GuestAddr object, i32 reach, i32 half_width, i32 angle) noexcept;
// Clears the shadow's draw bit.
u32 Obj_ShadowOff(u32 object) noexcept;
