// The camera's eye from its target, offset and angles, and the rebuild the
// script's camera fields run after every write. Both work on the camera block
// of GameState (+0x778..+0x7B5) and the geometry library.
#pragma once
#include "guest/types.h"

// out = position + RotMatrixYXZ(angles) x (-offset); all four are guest
// addresses of three i16 (out may be any of them). Uses 40 bytes of the
// scratch stack.
void Camera_LookAt(GuestAddr position, GuestAddr offset, GuestAddr angles, GuestAddr out) noexcept;
// The camera angles masked to 12 bits, the eye point from the target point,
// the offset and the angles, and the view matrix = RotMatrix(-x, -y, z).
void Camera_Rebuild() noexcept;
