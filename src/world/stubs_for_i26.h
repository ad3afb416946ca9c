// Object, effect-slot, motion and animation services the room and camera
// loaders call, declared with their real signatures until their modules land
// (each stub reports itself once as missing and does nothing).
#pragma once
#include "guest/types.h"

// Carves and zeroes the pool block of the room whose header is at `header`.
void Room_AllocObjects(GuestAddr header) noexcept;
// Frees every shared effect object of the type.
void Eff_KillKind(u32 type) noexcept;
// Frees the first 12 object effects.
void Eff_FreeAll() noexcept;
// Returns the object's parts to the pool and forgets its body.
void Obj_Free(GuestAddr object) noexcept;
// Builds the object's body from the model.
void Model_Setup(GuestAddr object, GuestAddr model) noexcept;
// Part n of the chain starting at first; 0 when the chain ends before n links.
GuestAddr Obj_Part(GuestAddr first, u32 n) noexcept;
// The object's matrix from its angles, then each part's matrix and position.
void Obj_UpdateMatrix(GuestAddr object) noexcept;
// The position becomes the previous position.
void Obj_SavePos(GuestAddr object) noexcept;
// out (3 x i16) = (pitch, yaw + 2048, 0) looking from a toward b.
void Angles_LookAt(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// Starts an animation of the object and applies its first pose.
void Anim_Start(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
