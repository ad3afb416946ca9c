// Routines of the object, animation, room-loading and game-task modules that
// the script opcodes call, declared with their real signatures. Until those
// modules are in the tree, stubs_for_i28.cpp stands in for them: each reports
// itself once as not rewritten yet and does nothing (results are 0).
#pragma once
#include "guest/types.h"

// ---- Objects, parts and effect slots ----
// Clears object slot n: own index, scale 1.0, active, neutral colour, +0xFC 5.
void Obj_Init(u32 n) noexcept;
// The object's matrix from its angles and scale, then every part's.
void Obj_UpdateMatrix(GuestAddr object) noexcept;
// Unless the object is in top state 0, every part's position is saved.
void Obj_SyncLinks(GuestAddr object) noexcept;
// Shadow byte = placement | 0x80, sizes x and z (4096 = 1.0).
void Obj_Set118(GuestAddr object, u32 placement, u32 size_x, u32 size_z) noexcept;
// Head set-up for head mode `mode`.
void Obj_MoveReset(GuestAddr object, u32 mode) noexcept;
// Turns an attached object effect into a free-standing one where it stands.
void Eff_Detach(GuestAddr record) noexcept;
// Frees every shared effect object of the type.
void Eff_KillKind(u32 type) noexcept;
// Frees the shared effect objects of the room by their clean-up class.
void Eff_KillRoom() noexcept;
// Frees an object effect (its flags word cleared).
void Eff_Free(GuestAddr record) noexcept;
// (the area's base byte + room) & 0xFF: the room's global index.
u32 Room_GlobalIndex(u32 area, u32 room) noexcept;

// ---- Animation ----
// Starts animation `anim` of the object's set at key `key` with `blend` frames.
void Anim_Start(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;

// ---- Room, stage and camera loading ----
// The model file of a creature family with its colour variant.
u32 Enemy_LoadModel(u32 family, u32 variant) noexcept;
// The player's stage files and model for the weapon and sub-weapon.
u32 Stage_Load(u32 weapon, u32 sub) noexcept;
// Loads door file n.
u32 Door_Load(u32 n) noexcept;
// Loads armour file n (0 or 1).
u32 Armor_Load(u32 n) noexcept;
// Makes camera n current and wanted.
u32 Camera_Switch(u32 n) noexcept;

// ---- Game task ----
// Unless the game mode is already 4, runs the game-over sequence.
u32 GameOver_Start(u32 frames) noexcept;
