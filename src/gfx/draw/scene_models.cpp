// Model drawing for the ending scenes and the results screen: the scene
// camera and model matrix, the transform passes, the list drawers, the
// per-polygon drawers and the rectangle sprite.
#include "gfx/draw/scene_models.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/world_calls.h"
#include "guest/heap.h"
#include "state/model_header.h"

namespace {

constexpr u32 kTriBytes = 12;
constexpr u32 kQuadBytes = 16;
constexpr u32 kSizeGT3 = 9, kSizeGT4 = 12, kSizeG3 = 6, kSizeG4 = 8, kSizeSprite = 4;
constexpr u8 kRectGrey = 128;

// The scene drawers' slot of a raw depth: depth >> 4, at most 1023.
u32 DepthSlot(u32 depth) noexcept { return std::min(depth >> 4, kLastSlot); }

// A slot array's value used as a slot. The values come from a transform pass
// (0..1023); anything else is kept inside the table.
u32 DirectSlot(u32 value) noexcept { return std::min(value, kLastSlot); }

struct MeshLists {
    GuestAddr tris, quads;
    u32 tri_count, quad_count;
};

MeshLists ReadMesh(GuestAddr mesh) noexcept {
    const ModelPartEntry& e = g_ref<ModelPartEntry>(mesh);
    return {e.tris, e.quads, Draw_ListCount(e.tris, e.tri_count, kTriBytes),
            Draw_ListCount(e.quads, e.quad_count, kQuadBytes)};
}

// The normal clip of three points of a position array through the library;
// the packet's first colour word lends its bytes for the store.
i32 NormalClip(GuestAddr positions, u32 a, u32 b, u32 c, GuestAddr packet) noexcept {
    const i32 opz = Gte_NormalClip3(positions + 8 * a, positions + 8 * b, positions + 8 * c);
    g_set_i32(packet + 4, opz);
    return opz;
}

// A screen point of a position array and a z into a packet vertex.
void PutVertex(GuestAddr at, GuestAddr positions, u32 v, f32 z) noexcept {
    g_set_f32(at, g_f32(positions + 8 * v));
    g_set_f32(at + 4, g_f32(positions + 8 * v + 4));
    g_set_f32(at + 8, z);
}

// The environment coordinates of one vertex from its normal: the normal is
// turned into the view (rtv), u goes once round 256 texels per turn about the
// view axis, v follows the tilt. The scratch words at `ir` take the turned
// normal.
void EnvUv(u32 k, GuestAddr ir, GuestAddr at) noexcept {
    if (k == 0) gte_rtv0();
    if (k == 1) gte_rtv1();
    if (k == 2) gte_rtv2();
    gte_stsv(ir);
    const i32 nx = g_i16(ir), ny = g_i16(ir + 2), nz = g_i16(ir + 4);
    const i32 u = ratan2(static_cast<f32>(nx), static_cast<f32>(nz)) >> 4;
    const i32 w = ratan2(static_cast<f32>(std::abs(nz)), static_cast<f32>(ny)) >> 3;
    g_set_u8(at, static_cast<u8>(u));
    g_set_u8(at + 1, static_cast<u8>(w));
}

// The environment coordinates depend on nothing but the rotation register and
// the normals, and the scenes draw the same normals under the same rotation
// again and again (scene 1's camera stands still, scene 2's flyers share one
// turn per frame). A few recent results are kept, each with the rotation and
// a copy of the normals it was made from; a pass whose rotation and normals
// match byte for byte takes the stored coordinates instead of working them
// out again. Scene 2's spin goes round in 16 steps of 256 and it draws two
// models, so 32 results hold every rotation it comes back to.
struct UvMemo {
    GuestAddr normals = 0;
    u32 triples = 0;  // 0: empty
    i16 rotation[9] = {};
    u8 normal_bytes[24 * kEnvMaxTriples] = {};
    u8 uv[6 * kEnvMaxTriples] = {};
};
constexpr u32 kUvMemos = 32;
UvMemo g_uv_memo[kUvMemos];
u32 g_uv_memo_next = 0;

bool Overlaps(GuestAddr a, u32 an, GuestAddr b, u32 bn) noexcept { return a < b + bn && b < a + an; }

// The rotation register as it stands.
void ReadRotation(i16 (&r)[9]) noexcept { std::memcpy(r, g_ptr(kGeomRotationReg), sizeof r); }

// The memo holding this pass's coordinates, or null.
const UvMemo* FindUv(GuestAddr normals, u32 triples, const i16 (&rot)[9]) noexcept {
    for (const UvMemo& m : g_uv_memo)
        if (m.triples == triples && m.normals == normals && std::memcmp(m.rotation, rot, sizeof rot) == 0 &&
            std::memcmp(m.normal_bytes, g_ptr(normals), 24 * triples) == 0)
            return &m;
    return nullptr;
}

void StoreUv(GuestAddr normals, u32 triples, const i16 (&rot)[9], const u8* normal_bytes, GuestAddr uv) noexcept {
    UvMemo& m = g_uv_memo[g_uv_memo_next];
    g_uv_memo_next = (g_uv_memo_next + 1) % kUvMemos;
    m.normals = normals;
    m.triples = triples;
    std::memcpy(m.rotation, rot, sizeof rot);
    std::memcpy(m.normal_bytes, normal_bytes, 24 * triples);
    std::memcpy(m.uv, g_ptr(uv), 6 * triples);
}

// The transform pass shared by Mesh_Light and EnvMapDraw: depths are stored
// raw or as slots. The scratch stack lends 20 bytes: three depths and the
// rotated normal.
void LightPass(u32 triples, GuestAddr vertices, GuestAddr normals, GuestAddr positions, GuestAddr depths, bool raw,
               GuestAddr colours, GuestAddr uv) noexcept {
    triples = std::min({triples, Draw_ListCount(vertices, triples, 24), Draw_ListCount(normals, triples, 24)});
    const GuestAddr scratch = Scratch_Alloc(20);
    const GuestAddr sz = scratch, ir = scratch + 12;
    // A stored result serves only where nothing the pass writes can reach
    // the normals or the vertices before they are read: then the
    // coordinates are a function of the rotation and the normals alone,
    // and writing them after the loop leaves memory as writing them inside
    // it would.
    const u32 n = 3 * triples;
    bool memo = uv != 0 && triples > 0 && triples <= kEnvMaxTriples && Draw_ListCount(uv, n, 2) == n &&
                !Overlaps(uv, 2 * n, vertices, 8 * n) && !Overlaps(uv, 2 * n, normals, 8 * n) &&
                !Overlaps(uv, 2 * n, positions, 8 * n) && !Overlaps(uv, 2 * n, depths, 4 * n) &&
                !Overlaps(normals, 8 * n, positions, 8 * n) && !Overlaps(normals, 8 * n, depths, 4 * n) &&
                !Overlaps(uv, 2 * n, scratch, 20) && !Overlaps(normals, 8 * n, scratch, 20) &&
                !Overlaps(uv, 2 * n, kGeomRegisters, kGeomRegistersEnd - kGeomRegisters) &&
                !Overlaps(normals, 8 * n, kGeomRegisters, kGeomRegistersEnd - kGeomRegisters) &&
                (colours == 0 || (!Overlaps(uv, 2 * n, colours, 4 * n) && !Overlaps(normals, 8 * n, colours, 4 * n)));
    i16 rot[9];
    const UvMemo* found = nullptr;
    u8 normal_bytes[24 * kEnvMaxTriples];
    if (memo) {
        ReadRotation(rot);
        found = FindUv(normals, triples, rot);
        if (found == nullptr) std::memcpy(normal_bytes, g_ptr(normals), 24 * triples);
    }
    for (u32 j = 0; j < triples; ++j) {
        const u32 v = 3 * j;
        gte_ldv3c(vertices + 8 * v);
        gte_rtpt();
        gte_stsxy3c(positions + 8 * v);
        gte_stsz3(sz);
        const bool last = j + 1 == triples;
        if (colours != 0 || (uv != 0 && (found == nullptr || last))) gte_ldv3c(normals + 8 * v);
        if (colours != 0) {
            gte_ncct();
            gte_strgb3(colours + 4 * v);
        }
        for (u32 k = 0; k < 3; ++k) {
            const u32 d = g_u32(sz + 4 * k);
            g_set_u32(depths + 4 * (v + k), raw ? d : DepthSlot(d));
        }
        if (uv == 0) continue;
        if (found == nullptr) {
            for (u32 k = 0; k < 3; ++k) EnvUv(k, ir, uv + 2 * (v + k));
        } else if (last) {
            // The registers and the scratch words end as the last vertex's
            // turn leaves them.
            gte_rtv2();
            gte_stsv(ir);
        }
    }
    if (found != nullptr) g_write(uv, found->uv, 6 * triples);
    else if (memo) StoreUv(normals, triples, rot, normal_bytes, uv);
    Scratch_Free(20);
}

// The textured list drawers: n vertices per polygon (3 or 4).
template <u32 N>
void TexList(GuestAddr list, u32 count, GuestAddr texture, GuestAddr positions, GuestAddr depths, GuestAddr colours,
             GuestAddr uv, u32 slot_mode) noexcept {
    constexpr bool kQuad = N == 4;
    constexpr u32 kRecord = kQuad ? kQuadBytes : kTriBytes;
    const SceneTexture& t = g_ref<SceneTexture>(texture);
    const u32 s = Draw_DepthShift();
    const u8 code = static_cast<u8>((kQuad ? kCodePolyGT4 : kCodePolyGT3) |
                                    ((t.flags & kSceneTexSemi) ? kCodeSemi : 0));
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr r = list + kRecord * i;
        u32 idx[N];
        for (u32 k = 0; k < N; ++k) idx[k] = g_u16(r + 2 * k);
        const GuestAddr p = Packet_Alloc(kQuad ? sizeof(PolyGT4) : sizeof(PolyGT3));
        if (p == 0) return;
        if (NormalClip(positions, idx[0], idx[1], idx[2], p) < 0) {
            Draw_DropPacket(p);
            continue;
        }
        u32 largest = 0;
        for (u32 k = 0; k < N; ++k) {
            const u32 d = g_u32(depths + 4 * idx[k]);
            largest = std::max(largest, d);
            // Vertex k: colour word at +4 + 20k, point at +8 + 20k, texel pair at +20 + 20k.
            const GuestAddr vtx = p + 20 * k;
            g_set_u32(vtx + 4, (t.flags & kSceneTexVertexColours) ? g_u32(colours + 4 * idx[k]) : t.colour);
            PutVertex(vtx + 8, positions, idx[k], Draw_DepthZ(d, s));
            g_set_u16(vtx + 20, g_u16(uv + 2 * idx[k]));
        }
        g_set_u8(p + kPacketCodeOffset, code);
        g_set_u16(p + offsetof(PolyGT3, tpage), static_cast<u16>(t.tpage));
        g_set_u16(p + offsetof(PolyGT3, clut), static_cast<u16>(t.clut));
        const u32 slot = slot_mode == 1 ? DirectSlot(largest) : DepthSlot(largest);
        Draw_LinkSized(Draw_SceneSlot(slot), p, kQuad ? kSizeGT4 : kSizeGT3);
    }
}

// The shaded list drawers: gouraud packets with vertex k at +8 + 16k and its
// colour word at +4 + 16k.
template <u32 N>
void ShadeList(GuestAddr list, u32 count, GuestAddr positions, GuestAddr slots, GuestAddr colours, u32 cull,
               u32 code) noexcept {
    constexpr bool kQuad = N == 4;
    constexpr u32 kRecord = kQuad ? kQuadBytes : kTriBytes;
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr r = list + kRecord * i;
        u32 idx[N];
        for (u32 k = 0; k < N; ++k) idx[k] = g_u16(r + 2 * k);
        const GuestAddr p = Packet_Alloc(kQuad ? sizeof(PolyG4) : sizeof(PolyG3));
        if (p == 0) return;
        if (cull != 0 && NormalClip(positions, idx[0], idx[1], idx[2], p) < 0) {
            Draw_DropPacket(p);
            continue;
        }
        u32 largest = 0;
        for (u32 k = 0; k < N; ++k) {
            const u32 value = g_u32(slots + 4 * idx[k]);
            largest = std::max(largest, value);
            PutVertex(p + 8 + 16 * k, positions, idx[k], Draw_DepthZ(value, s));
            g_set_u32(p + 4 + 16 * k, g_u32(colours + 4 * idx[k]));
        }
        g_set_u8(p + kPacketCodeOffset, static_cast<u8>(code));
        Draw_LinkSized(Draw_SceneSlot(DirectSlot(largest)), p, kQuad ? kSizeG4 : kSizeG3);
    }
}

}  // namespace

// ---- camera and matrices ------------------------------------------------------

// The angles are taken from the eye toward the target and then negated into
// the rotation, and the eye lands on the view axis at the eye-to-target
// distance (Scene_Matrix), so the view looks from the target toward the eye.
// The ending scenes are placed for exactly this camera: it is not to be
// "fixed" to look the other way.
void Scene_Camera(GuestAddr camera) noexcept {
    const DrawWorldCalls& w = Draw_WorldCalls();
    SceneCamera& c = g_ref<SceneCamera>(camera);
    const GuestAddr eye = camera + offsetof(SceneCamera, eye);
    const GuestAddr target = camera + offsetof(SceneCamera, target);
    w.angles_look_at(eye, target, camera + offsetof(SceneCamera, angles));
    c.angles[2] = 0;
    const GuestAddr a = Scratch_Alloc(8);
    g_set_i16(a, static_cast<i16>(-c.angles[0]));
    g_set_i16(a + 2, static_cast<i16>(-c.angles[1]));
    g_set_i16(a + 4, 0);
    RotMatrixZXY(a, camera);
    Scratch_Free(8);
    c.view[0] = 0;
    c.view[1] = 0;
    c.view[2] = static_cast<i16>(w.camera_distance(target, eye));
}

void Scene_Matrix(GuestAddr camera, GuestAddr m, i32 x, i32 y, i32 z) noexcept {
    const SceneCamera& c = g_ref<SceneCamera>(camera);
    MulMatrix0(camera, m, m);
    const GuestAddr t = Scratch_Alloc(12);
    g_set_i32(t, Draw_Sub(x, c.eye[0]));
    g_set_i32(t + 4, Draw_Sub(y, c.eye[1]));
    g_set_i32(t + 8, Draw_Sub(z, c.eye[2]));
    ApplyMatrixLV(camera, t, t);
    const i32 view[3] = {c.view[0], c.view[1], static_cast<u16>(c.view[2])};
    for (u32 k = 0; k < 3; ++k) g_set_i32(m + 20 + 4 * k, Draw_Add(g_i32(t + 4 * k), view[k]));
    Scratch_Free(12);
}

// ---- transform passes ---------------------------------------------------------------

void Mesh_Light(u32 triples, GuestAddr vertices, GuestAddr normals, GuestAddr positions, GuestAddr slots,
                GuestAddr colours, GuestAddr uv) noexcept {
    LightPass(triples, vertices, normals, positions, slots, false, colours, uv);
}

void EnvMapDraw(GuestAddr model) noexcept {
    const ModelHeader& mh = ModelAt(model);
    // A larger model would write past the fixed arrays.
    const u32 triples = std::min<u32>(g_ref<ModelPartEntry>(model + kSceneMesh).vertex_triples, kEnvMaxTriples);
    LightPass(triples, mh.vertices, mh.normals, kEnvScreen, kEnvDepth, true, kEnvColour, kEnvUv);
}

// ---- list drawers ------------------------------------------------------------------

void Mesh_TexQuads(GuestAddr mesh, GuestAddr texture, GuestAddr positions, GuestAddr depths, GuestAddr colours,
                   GuestAddr uv, u32 slot_mode) noexcept {
    const MeshLists m = ReadMesh(mesh);
    TexList<4>(m.quads, m.quad_count, texture, positions, depths, colours, uv, slot_mode);
}

void Mesh_TexTris(GuestAddr mesh, GuestAddr texture, GuestAddr positions, GuestAddr depths, GuestAddr colours,
                  GuestAddr uv, u32 slot_mode) noexcept {
    const MeshLists m = ReadMesh(mesh);
    TexList<3>(m.tris, m.tri_count, texture, positions, depths, colours, uv, slot_mode);
}

void Mesh_ShadeQuads(GuestAddr mesh, GuestAddr positions, GuestAddr slots, GuestAddr colours, u32 cull,
                     u32 code) noexcept {
    const MeshLists m = ReadMesh(mesh);
    ShadeList<4>(m.quads, m.quad_count, positions, slots, colours, cull, code);
}

void Mesh_ShadeTris(GuestAddr mesh, GuestAddr positions, GuestAddr slots, GuestAddr colours, u32 cull,
                    u32 code) noexcept {
    const MeshLists m = ReadMesh(mesh);
    ShadeList<3>(m.tris, m.tri_count, positions, slots, colours, cull, code);
}

void Model_SetTexture(GuestAddr model, GuestAddr texture) noexcept {
    Mesh_TexQuads(model + kSceneMesh, texture, kEnvScreen, kEnvDepth, kEnvColour, kEnvUv, 0);
    Mesh_TexTris(model + kSceneMesh, texture, kEnvScreen, kEnvDepth, kEnvColour, kEnvUv, 0);
}

// ---- per-polygon drawers --------------------------------------------------------------

void MeshDrawGT4(GuestAddr vertices, GuestAddr normals, GuestAddr mesh, u32 tpage, u32 clut) noexcept {
    const MeshLists m = ReadMesh(mesh);
    const GuestAddr sz = Scratch_Alloc(24);
    for (u32 i = 0; i < m.quad_count; ++i) {
        const GuestAddr q = m.quads + kQuadBytes * i;
        const u32 a = g_u16(q), b = g_u16(q + 2), c = g_u16(q + 4), d = g_u16(q + 6);
        const GuestAddr p = Packet_Alloc<PolyGT4>();
        if (p == 0) break;
        gte_ldv3(vertices + 8 * a, vertices + 8 * b, vertices + 8 * c);
        gte_rtpt();
        gte_stsxy3_gt3(p);
        gte_nclip();
        gte_stopz(sz);
        if (g_i32(sz) < 0) {
            Draw_DropPacket(p);
            continue;
        }
        gte_ldv3(normals + 8 * a, normals + 8 * b, normals + 8 * c);
        gte_ncct();
        gte_strgb3_gt3(p);
        gte_ldv0(vertices + 8 * d);
        gte_rtps();
        gte_stsxy(p + offsetof(PolyGT4, xyz3));
        gte_ldv0(normals + 8 * d);
        gte_nccs();
        gte_strgb(p + offsetof(PolyGT4, rgb3));
        PC_stsz4_gt4(p);
        g_set_u16(p + offsetof(PolyGT4, uv0), g_u16(q + 8));
        g_set_u16(p + offsetof(PolyGT4, uv1), g_u16(q + 10));
        g_set_u16(p + offsetof(PolyGT4, uv2), g_u16(q + 12));
        g_set_u16(p + offsetof(PolyGT4, uv3), g_u16(q + 14));
        g_set_u16(p + offsetof(PolyGT4, tpage), static_cast<u16>(tpage));
        g_set_u16(p + offsetof(PolyGT4, clut), static_cast<u16>(clut));
        g_set_u8(p + kPacketCodeOffset, kCodePolyGT4);
        gte_stsz4(sz);
        u32 largest = 0;
        for (u32 k = 0; k < 4; ++k) largest = std::max(largest, g_u32(sz + 4 * k));
        Draw_LinkSized(Draw_SceneSlot(DepthSlot(largest)), p, kSizeGT4);
    }
    Scratch_Free(24);
}

void MeshDrawGT3(GuestAddr vertices, GuestAddr normals, GuestAddr mesh, u32 tpage, u32 clut) noexcept {
    const MeshLists m = ReadMesh(mesh);
    const GuestAddr sz = Scratch_Alloc(16);
    for (u32 i = 0; i < m.tri_count; ++i) {
        const GuestAddr t = m.tris + kTriBytes * i;
        const u32 a = g_u16(t), b = g_u16(t + 2), c = g_u16(t + 4);
        const GuestAddr p = Packet_Alloc<PolyGT3>();
        if (p == 0) break;
        gte_ldv3(vertices + 8 * a, vertices + 8 * b, vertices + 8 * c);
        gte_rtpt();
        gte_stsxy3_gt3(p);
        gte_nclip();
        gte_stopz(sz);
        if (g_i32(sz) < 0) {
            Draw_DropPacket(p);
            continue;
        }
        gte_ldv3(normals + 8 * a, normals + 8 * b, normals + 8 * c);
        gte_ncct();
        gte_strgb3_gt3(p);
        PC_stsz3_gt3(p);
        g_set_u16(p + offsetof(PolyGT3, uv0), g_u16(t + 8));
        g_set_u16(p + offsetof(PolyGT3, uv1), g_u16(t + 10));
        g_set_u16(p + offsetof(PolyGT3, uv2), g_u16(t + 6));
        g_set_u16(p + offsetof(PolyGT3, tpage), static_cast<u16>(tpage));
        g_set_u16(p + offsetof(PolyGT3, clut), static_cast<u16>(clut));
        g_set_u8(p + kPacketCodeOffset, kCodePolyGT3);
        gte_stsz3(sz);
        u32 largest = 0;
        for (u32 k = 0; k < 3; ++k) largest = std::max(largest, g_u32(sz + 4 * k));
        Draw_LinkSized(Draw_SceneSlot(DepthSlot(largest)), p, kSizeGT3);
    }
    Scratch_Free(16);
}

void Model_DrawTex(GuestAddr model, u32 tpage, u32 clut) noexcept {
    const ModelHeader& mh = ModelAt(model);
    MeshDrawGT4(mh.vertices, mh.normals, model + kSceneMesh, tpage, clut);
    MeshDrawGT3(mh.vertices, mh.normals, model + kSceneMesh, tpage, clut);
}

// ---- rectangle ----------------------------------------------------------------------------

void Scene_Rect(u32 slot, f32 x, f32 y, u32 v, u32 w, u32 h, u32 clut) noexcept {
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    SpritePacket& s = g_ref<SpritePacket>(p);
    s.head = PrimHead{0, kRectGrey, kRectGrey, kRectGrey, 0};
    Prim_InitSprite(p);
    s.pos.x = x;
    s.pos.y = y;
    s.u = 0;
    s.v = static_cast<u8>(v);
    s.clut = static_cast<u16>(clut);
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    Draw_LinkSized(Draw_SceneSlot(DirectSlot(slot)), p, kSizeSprite);
}
