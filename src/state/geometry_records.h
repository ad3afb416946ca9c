// The geometry library's plain records: a rotation with a translation and the
// 16- and 32-bit vectors. Records of every layer above the library hold them
// (the camera block of GameState, objects, body parts), so they are declared
// here and the library includes them.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

// A rotation (4.12, row-major) with a translation.
struct GeomMatrix {
    i16 m[3][3];  // +0: m[r][c] at +2 x (3r + c)
    u8 extra[2];  // +18: travels with the rotation
    i32 t[3];     // +20: translation
};

// A 16-bit vector; the two bytes at +6 are copied by the loads and not used
// (mesh records keep texture coordinates there).
struct ShortVector {
    i16 x, y, z;
    u8 extra[2];
};

// A 32-bit vector.
struct LongVector {
    i32 x, y, z;
    u8 extra[4];
};

#pragma pack(pop)

static_assert(sizeof(GeomMatrix) == 32);
static_assert(offsetof(GeomMatrix, extra) == 18);
static_assert(offsetof(GeomMatrix, t) == 20);
static_assert(sizeof(ShortVector) == 8);
static_assert(sizeof(LongVector) == 16);
static_assert(offsetof(LongVector, extra) == 12);
