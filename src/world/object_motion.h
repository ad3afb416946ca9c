// Object services on top of the motion maths: head tracking (a body part that
// turns toward a point or an object within limits and relaxes back to the
// animation), the shadow set-up, foot anchoring (a planted foot that the
// animation does not slide), the alternating update group, and the water
// level under a point. The head routines act on the head part, part +0x15F of
// the body; a body too short to have one is left alone.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kHeadRoutineTable = 0x737A64;  // 5 routine ids by head mode
inline constexpr u32 kHeadModes = 5;
inline constexpr i32 kNoWater = -32769;

// Look-at point, head angles, wanted angles and +0x144 cleared; mode 0.
void Head_Reset(GuestAddr object) noexcept;
// Head set-up for mode + 1: head part 7, steps 80, limits 512 and 768.
void Obj_MoveReset(GuestAddr object, u32 mode) noexcept;
// Runs the head routine of the object's mode; a mode of 5 or more runs none.
void Head_Update(GuestAddr object) noexcept;
// Head mode 1: each axis goes back to the animation's angle by its step.
u32 Head_Relax(u32 object) noexcept;
// Head mode 2: looks at object slot +0x15D (its part +0x15E unless 255).
u32 Head_LookAtObj(u32 object) noexcept;
// Head mode 3: looks at the look-at point.
u32 Head_LookAtPoint(u32 object) noexcept;
// Head mode 4: turns toward the wanted angles within the limits.
u32 Head_Turn(u32 object) noexcept;
// Shadow byte = placement | 0x80, sizes x and z (4096 = 1.0).
void Obj_SetShadow(GuestAddr object, u32 placement, u32 size_x, u32 size_z) noexcept;
// The two foot parts are parts a and b of the body; anchoring off.
void Obj_SetFeet(GuestAddr object, u32 a, u32 b) noexcept;
// Cancels the chosen foot's slide of this frame; 1 when anchoring acted.
u32 Obj_AnchorFoot(GuestAddr object) noexcept;
// Chooses the object's update group (+0xFD) to balance the active objects.
void Obj_PickGroup(GuestAddr object) noexcept;
// The water level under the point (level x 100 of the first water surface
// whose quad holds it), or -32769.
i32 Water_Level(GuestAddr point) noexcept;
