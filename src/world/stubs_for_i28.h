// Routines of the room-loading and game-task modules that the script opcodes
// call, declared with their real signatures. Until those modules are in the
// tree, stubs_for_i28.cpp stands in for them: each reports itself once as not
// rewritten yet and does nothing (results are 0).
#pragma once
#include "guest/types.h"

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
