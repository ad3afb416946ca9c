// Effect drawing: object effects (meshes that move with an object or stand
// free), effect objects (2D sprites and 3D sprite quads) and the trail
// ribbon, drawn into the frame's scene table after the object models; and the
// two services the model drawer shares: the depth modes that pick a
// primitive's slot from its vertex depths, and the screen-rejection test.
//
// The view matrices used here are the ones the scene pass builds at the start
// of the frame. Every packet comes from Packet_Alloc; a refused or rejected
// primitive is skipped.
#pragma once
#include "guest/types.h"

// The trail's constants in the data image: the two edge points of each
// selector (ShortVectors) and the colour steps ({step 0, step 1} per selector).
inline constexpr GuestAddr kTrailEdgeA0 = 0x721428;
inline constexpr GuestAddr kTrailEdgeB0 = 0x721430;
inline constexpr GuestAddr kTrailEdgeA1 = 0x721438;
inline constexpr GuestAddr kTrailEdgeB1 = 0x721440;
inline constexpr GuestAddr kTrailSteps0 = 0x721448;
inline constexpr GuestAddr kTrailSteps1 = 0x721450;
// The trail matrices, newest first (written by the trail's effect routine).
inline constexpr GuestAddr kTrailMatrices = 0x74AFB0;
inline constexpr u32 kTrailMaxSegments = 3;  // the history holds four matrices

// Vertex x offsets of the screen-rejection test (y is 4 bytes after each).
inline constexpr u32 kClipGT3[3] = {8, 28, 48};
inline constexpr u32 kClipGT4[4] = {8, 28, 48, 68};
inline constexpr u32 kClipFT4[4] = {8, 24, 40, 56};

// The slot of a primitive into d0 of the depth copies, by depth-mode id
// (Z_Fixed, Z_Min3, Z_Min4, Z_Max3, Z_Max4 computed here; any other id is
// called with argument 0 and its d0 kept within 0..1023). Returns d0.
u32 Prim_DepthSlot(u32 mode) noexcept;
// The five depth modes as routines: each leaves its slot in d0 and returns it.
u32 Z_Fixed(u32) noexcept;
u32 Z_Min3(u32) noexcept;
u32 Z_Min4(u32) noexcept;
u32 Z_Max3(u32) noexcept;
u32 Z_Max4(u32) noexcept;

// 1 when every vertex of the packet lies beyond one screen edge (all x < 0,
// all x > 320, all y < 0 or all y > 240), else 0.
u32 Prim_ClipTri(GuestAddr packet, const u32 (&offsets)[3]) noexcept;
u32 Prim_ClipQuad(GuestAddr packet, const u32 (&offsets)[4]) noexcept;
// The same test on n points already at hand.
bool Prim_Rejected(const f32* xy, u32 n) noexcept;

// Every visible object effect by its depth mode.
void Eff_DrawAll() noexcept;
// Gouraud-textured triangles (40-byte records) with the registers as loaded.
void Mesh_TriTex(GuestAddr list, u32 count, u32 mode) noexcept;
// Gouraud-textured quads (52-byte records).
void Mesh_QuadTex(GuestAddr list, u32 count, u32 mode) noexcept;
// Flat-textured quads in neutral colour (52-byte records, colours ignored).
void Mesh_QuadFlat(GuestAddr list, u32 count, u32 mode) noexcept;
// Every visible effect object: 2D sprites or 3D sprite quads.
void Prop_DrawAll() noexcept;
// The trail ribbon of object effect 0.
void Rope_Draw() noexcept;
// The view matrix of a free world matrix (rotation and translation).
void Mat_ToView(GuestAddr in, GuestAddr out) noexcept;
