// Scene drawing: once per game frame, after the game logic has moved
// everything, Frame_Draw turns the room into primitive packets in the current
// buffer's 1024-slot scene table and links that table into screen entry 6.
//
// The frame: view matrices of every visible body, object effect and effect
// object; the letterbox bars; the background masks; the object models, lit
// per part and drawn from per-vertex results in the model work area; the
// ground shadows (after the models: they overwrite the objects' view
// matrices); object effects and effect objects; the texts; the stage
// effects' draw routines; the trail; and the splice, farthest slot first.
//
// A step behind a flag of group 3 runs only while that flag is set. Every
// packet comes from Packet_Alloc; a refused primitive is skipped.
#pragma once
#include "guest/types.h"

// The frame sequence.
void Frame_Draw() noexcept;
// View matrices of objects and their parts, object effects and effect objects.
void World_Matrices() noexcept;
// out's view matrix from the camera and out's position (+0x40), its rotation
// from m's; the rotation register must hold the camera rotation.
void Obj_ToView(GuestAddr out, GuestAddr m) noexcept;
// Every visible object's model.
void Obj_DrawAll() noexcept;
// Per part entry whose mask bit is set: its triangles, then its quads.
void Model_DrawGroups(GuestAddr model, u32 part_mask, u32 texture) noexcept;
// Gouraud-textured triangles / quads from the work area; texture is
// CLUT << 16 | texture page.
void Model_Tris(GuestAddr list, u32 count, u32 texture) noexcept;
void Model_Quads(GuestAddr list, u32 count, u32 texture) noexcept;
// Ground shadows of the objects that ask for one.
void Obj_DrawShadows() noexcept;
// The letterbox bars and their mode packet in screen entry 2.
void Dim_Bars() noexcept;
// Does nothing; its id fills the empty routine slots of guest tables.
u32 Nothing(u32) noexcept;
