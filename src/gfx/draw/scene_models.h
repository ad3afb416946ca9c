// Model drawing for the ending scenes and the results screen: figures, logos
// and backdrops drawn outside the room machinery, with a scene camera of
// their own and per-scene vertex arrays.
//
// A scene camera is built from an eye and a target; a scene model's view
// matrix from the camera and a world position. A transform pass projects,
// lights and (optionally) environment-maps a model's vertices into arrays;
// list drawers turn the model's triangle and quad lists into packets from
// those arrays; two drawers transform and light polygon by polygon; and a
// rectangle sprite. Everything goes into the current buffer's scene table.
// The caller loads the geometry, light and colour registers.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

// The camera of a scene.
struct SceneCamera {
    GeomMatrix rotation;  // +0: its translation words are not used
    i16 angles[3];        // +32: from the eye to the target
    u8 unused38[2];
    i16 eye[3];  // +40
    u8 unused46[2];
    i16 view[3];  // +48: 0, 0, eye-to-target distance (read unsigned)
    u8 unused54[2];
    i16 target[3];  // +56
    u8 unused62[2];
};

// How the textured list drawers texture and colour a model.
struct SceneTexture {
    i16 tpage;   // +0
    i16 clut;    // +2
    u32 colour;  // +4: every vertex's colour word unless per-vertex colours are asked
    u8 flags;    // +8: kSceneTexSemi, kSceneTexVertexColours
};

#pragma pack(pop)

static_assert(sizeof(SceneCamera) == 64);
static_assert(offsetof(SceneCamera, angles) == 32);
static_assert(offsetof(SceneCamera, eye) == 40);
static_assert(offsetof(SceneCamera, view) == 48);
static_assert(offsetof(SceneCamera, target) == 56);
static_assert(sizeof(SceneTexture) == 9);
static_assert(offsetof(SceneTexture, flags) == 8);

inline constexpr u8 kSceneTexSemi = 0x01;
inline constexpr u8 kSceneTexVertexColours = 0x02;

// The mesh of a scene model is its first part entry.
inline constexpr u32 kSceneMesh = 0x1C;

// The fixed arrays of the environment-mapped pass, 500 vertices each.
inline constexpr GuestAddr kEnvColour = 0x74E630;  // u32 per vertex
inline constexpr GuestAddr kEnvDepth = 0x74EE00;   // u32 raw depth per vertex
inline constexpr GuestAddr kEnvScreen = 0x74F5D0;  // {f32 x, f32 y} per vertex
inline constexpr GuestAddr kEnvUv = 0x750570;      // {u8 u, v} per vertex
inline constexpr u32 kEnvVertices = 500;
inline constexpr u32 kEnvMaxTriples = kEnvVertices / 3;  // 166: 498 vertices

// Angles, rotation and view translation of a camera from its eye and target.
void Scene_Camera(GuestAddr camera) noexcept;
// The view matrix m of a model at world position (x, y, z).
void Scene_Matrix(GuestAddr camera, GuestAddr m, i32 x, i32 y, i32 z) noexcept;
// Transform pass of `triples` vertex triples: screen points into positions,
// slots min(depth >> 4, 1023) (i32) into slots, lit colours when colours is
// not 0, environment coordinates when uv is not 0.
void Mesh_Light(u32 triples, GuestAddr vertices, GuestAddr normals, GuestAddr positions, GuestAddr slots,
                GuestAddr colours, GuestAddr uv) noexcept;
// Transform pass of a whole model into the fixed arrays with raw depths,
// colours and coordinates (166 triples at most).
void EnvMapDraw(GuestAddr model) noexcept;
// Textured quads (GT4) / triangles (GT3) from the arrays. Slot mode 1: the
// largest depth value is the slot; mode 0: min(largest >> 4, 1023).
void Mesh_TexQuads(GuestAddr mesh, GuestAddr texture, GuestAddr positions, GuestAddr depths, GuestAddr colours,
                   GuestAddr uv, u32 slot_mode) noexcept;
void Mesh_TexTris(GuestAddr mesh, GuestAddr texture, GuestAddr positions, GuestAddr depths, GuestAddr colours,
                  GuestAddr uv, u32 slot_mode) noexcept;
// Untextured gouraud quads (G4) / triangles (G3) with the given code; with
// cull 0 back faces are drawn too.
void Mesh_ShadeQuads(GuestAddr mesh, GuestAddr positions, GuestAddr slots, GuestAddr colours, u32 cull,
                     u32 code) noexcept;
void Mesh_ShadeTris(GuestAddr mesh, GuestAddr positions, GuestAddr slots, GuestAddr colours, u32 cull,
                    u32 code) noexcept;
// The textured lists of a model from the fixed arrays (after EnvMapDraw).
void Model_SetTexture(GuestAddr model, GuestAddr texture) noexcept;
// Per-polygon transform, lighting and packets of a mesh's quads / triangles.
void MeshDrawGT4(GuestAddr vertices, GuestAddr normals, GuestAddr mesh, u32 tpage, u32 clut) noexcept;
void MeshDrawGT3(GuestAddr vertices, GuestAddr normals, GuestAddr mesh, u32 tpage, u32 clut) noexcept;
// MeshDrawGT4 then MeshDrawGT3 of a model's mesh.
void Model_DrawTex(GuestAddr model, u32 tpage, u32 clut) noexcept;
// One textured rectangle (u 0, v) of w x h at (x, y), linked at a slot.
void Scene_Rect(u32 slot, f32 x, f32 y, u32 v, u32 w, u32 h, u32 clut) noexcept;
