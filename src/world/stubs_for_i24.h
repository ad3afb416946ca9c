// Object services of the object module and the motion maths that the
// animation, the generic figures and the props call, declared with their real
// signatures. Until that module is in the tree, stubs_for_i24.cpp stands in
// for them: each reports itself once as not rewritten yet and does nothing.
#pragma once
#include "guest/types.h"

// Builds the object's body from the model.
void Model_Setup(GuestAddr object, GuestAddr model) noexcept;
// The object's matrix from its angles and scale, then every part's.
void Obj_UpdateMatrix(GuestAddr object) noexcept;
// An active object is switched off and its parts returned.
u32 Obj_Disable(u32 object) noexcept;
// The routine that does nothing (empty entries of guest tables).
u32 Nothing(u32 unused) noexcept;
// Look-at point, head angles, wanted angles and +0x144 cleared; mode 0.
void Head_Reset(GuestAddr object) noexcept;
// Runs the head routine of the object's mode.
void Head_Update(GuestAddr object) noexcept;
// Shadow byte = placement | 0x80, sizes x and z.
void Obj_Set118(GuestAddr object, u32 placement, u32 size_x, u32 size_z) noexcept;
// The two foot parts are parts a and b of the body; anchoring off.
void Obj_SetFeet(GuestAddr object, u32 a, u32 b) noexcept;
// Cancels the chosen foot's slide of this frame; 1 when anchoring acted.
u32 Obj_AnchorFoot(GuestAddr object) noexcept;
// The object's position += (its matrix rotation x vector) >> 12, 16-bit.
void Obj_MoveLocal(GuestAddr object, GuestAddr vector) noexcept;
