// Effect drawing: the depth modes, the screen-rejection test, the object
// effects' meshes, the effect objects' sprites and sprite quads, and the
// trail ribbon.
#include "gfx/draw/effect_draw.h"

#include <algorithm>

#include "gfx/core/geometry.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"

namespace {

constexpr u32 kFlagBehind = 0x80000000u;  // FLAG: a vertex at depth 0 or less
constexpr u32 kVisibleBits = kObjActive | kObjVisible;

constexpr u32 kMeshTriBytes = sizeof(ObjEffTri);
constexpr u32 kMeshQuadBytes = sizeof(ObjEffQuad);
constexpr u32 kSpriteEntryBytes = 8;
constexpr u32 kFlatColour = 0x2C808080;  // flat quads: code 0x2C, colour 128, 128, 128
constexpr u32 kRopeCode = 0x3A000000;    // gouraud quad, semi-transparent
constexpr u16 kRopeTpage = 0xA5;         // additive blending
constexpr u32 kSpriteSlotMask = 0x80;    // draw flags: 2D sprites
constexpr u32 kSlotFromFarthest = 0x04;  // draw flags: 3D quad slot from the farthest corner

// Link sizes of the packets.
constexpr u32 kSizeGT3 = 9, kSizeGT4 = 12, kSizeFT4 = 9, kSizeSprite = 4, kSizeG4 = 8;

u32 DepthCopy(u32 i) noexcept { return g_u32(kDepthCopies + 4 * i); }

u32 MinDepth(u32 n) noexcept {
    u32 m = DepthCopy(0);
    for (u32 i = 1; i < n; ++i) m = std::min(m, DepthCopy(i));
    return m;
}

u32 MaxDepth(u32 n) noexcept {
    u32 m = DepthCopy(0);
    for (u32 i = 1; i < n; ++i) m = std::max(m, DepthCopy(i));
    return m;
}

u32 CapSlot(u32 v) noexcept { return std::min(v, kLastSlot); }

// The screen-rejection test over the vertex offsets of a packet.
template <size_t N>
u32 ClipAt(GuestAddr packet, const u32 (&offsets)[N]) noexcept {
    f32 xy[2 * N];
    for (size_t i = 0; i < N; ++i) {
        xy[2 * i] = g_f32(packet + offsets[i]);
        xy[2 * i + 1] = g_f32(packet + offsets[i] + 4);
    }
    return Prim_Rejected(xy, N) ? 1 : 0;
}

// True when the last gte_rtpt put a vertex at or behind the eye, or the
// normal clip of its three points is negative (back-facing). The packet's
// first colour word lends its bytes for the register stores.
bool BehindOrBackFacing(GuestAddr packet) noexcept {
    gte_stflg(packet + 4);
    if (g_u32(packet + 4) & kFlagBehind) return true;
    gte_nclip();
    gte_stopz(packet + 4);
    return g_i32(packet + 4) < 0;
}

void OrCode(GuestAddr p, u8 code) noexcept { g_set_u8(p + kPacketCodeOffset, g_u8(p + kPacketCodeOffset) | code); }

// The mesh header of an object effect: triangle list, quad list, their counts.
struct Mesh {
    GuestAddr tris, quads;
    u32 tri_count, quad_count;
};
Mesh ReadMesh(GuestAddr h) noexcept {
    const ObjEffMesh& m = g_ref<ObjEffMesh>(h);
    return {m.tris, m.quads, m.tri_count, m.quad_count};
}

// One ShortVector (x, y, 0) at a.
void PutCorner(GuestAddr a, i32 x, i32 y) noexcept {
    g_set_i16(a, static_cast<i16>(x));
    g_set_i16(a + 2, static_cast<i16>(y));
    g_set_u32(a + 4, 0);
}

// The entries of a 2D sprite effect: textured rectangles at the effect's slot,
// then the mode packet with its texture page in front of them.
void DrawSprites2D(GuestAddr a, GuestAddr frame, u32 n) noexcept {
    const EffectObject& e = EffAt(a);
    const u32 slot = static_cast<u32>(std::clamp<i32>(e.z, 0, kLastSlot));
    const GuestAddr head = Draw_SceneSlot(slot);
    for (u32 k = 0; k < n; ++k) {
        const GuestAddr f = frame + kSpriteEntryBytes * k;
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        if (p == 0) break;
        SpritePacket& s = g_ref<SpritePacket>(p);
        Prim_InitSprite(p);  // code 0x64, z 0.01
        s.head.r = e.r;
        s.head.g = e.g;
        s.head.b = e.b;
        Prim_SetSemi(p, (e.prim_code & kCodeSemi) ? 1 : 0);
        s.pos.x = static_cast<f32>(e.x + static_cast<i8>(g_u8(f + 6)));
        s.pos.y = static_cast<f32>(e.y + static_cast<i8>(g_u8(f + 7)));
        s.u = g_u8(f);
        s.v = g_u8(f + 1);
        s.clut = static_cast<u16>(e.clut);
        s.w = g_u8(f + 2);
        s.h = g_u8(f + 3);
        Draw_LinkSized(head, p, kSizeSprite);
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, static_cast<u16>(e.tpage), 0);
    OtAdd(head, m);
}

// The entries of a 3D sprite effect: flat-textured quads through the
// effect's view matrix (loaded by the caller), corners in `corners` (24
// bytes of the scratch stack).
void DrawSpriteQuads(GuestAddr a, GuestAddr frame, u32 n, GuestAddr corners) noexcept {
    const EffectObject& e = EffAt(a);
    const i32 sx = e.size_x;
    const i32 sy = static_cast<u16>(e.size_y);
    const u32 shift = (Draw_DepthShift() - 2) & 31;
    for (u32 k = 0; k < n; ++k) {
        const GuestAddr f = frame + kSpriteEntryBytes * k;
        const i32 u = g_u8(f), v = g_u8(f + 1), w = g_u8(f + 2), h = g_u8(f + 3);
        const i32 dx = static_cast<i8>(g_u8(f + 6)), dy = static_cast<i8>(g_u8(f + 7));
        const GuestAddr p = Packet_Alloc<PolyFT4>();
        if (p == 0) return;
        PutCorner(corners, sx * dx, sy * dy);
        PutCorner(corners + 8, sx * (dx + w), sy * dy);
        PutCorner(corners + 16, sx * dx, sy * (dy + h));
        gte_ldv3c(corners);
        gte_rtpt();
        gte_stsxy3_g3(p);
        PutCorner(corners, sx * (dx + w), sy * (dy + h));
        gte_ldv0(corners);
        gte_rtps();
        gte_stsxy(p + offsetof(PolyFT4, xyz3));
        PC_stsz4_g4(p);
        PolyFT4& q = g_ref<PolyFT4>(p);
        g_set_u32(p + 4, g_u32(a + offsetof(EffectObject, r)));  // colour word, code byte included
        q.uv0 = PacketUv{static_cast<u8>(u), static_cast<u8>(v)};
        q.uv1 = PacketUv{static_cast<u8>(u + w - 1), static_cast<u8>(v)};
        q.uv2 = PacketUv{static_cast<u8>(u), static_cast<u8>(v + h - 1)};
        q.uv3 = PacketUv{static_cast<u8>(u + w - 1), static_cast<u8>(v + h - 1)};
        q.clut = static_cast<u16>(e.clut);
        q.tpage = static_cast<u16>(e.tpage | kTpageNoDepth);
        gte_stsz4(kDepthCopies);
        const u32 depth = (e.draw_flags & kSlotFromFarthest)
                              ? MaxDepth(4)
                              : (DepthCopy(0) + DepthCopy(1) + DepthCopy(2) + DepthCopy(3)) >> 4;
        Draw_LinkSized(Draw_SceneSlot(CapSlot(depth >> shift)), p, kSizeFT4);
    }
}

}  // namespace

// ---- depth modes and rejection ---------------------------------------------

u32 Prim_DepthSlot(u32 mode) noexcept {
    const u32 s = Draw_DepthShift();
    u32 slot;
    switch (mode) {
        case rid::Z_Fixed: {
            // Read unsigned: a slot of 1024 or more (or a negative word) is first made 1023.
            slot = g_u32(kWorkFixedSlot);
            if (slot >= kSceneOtSlots) {
                slot = kLastSlot;
                g_set_u32(kWorkFixedSlot, slot);
            }
            break;
        }
        case rid::Z_Min3: slot = CapSlot(MinDepth(3) >> s); break;
        case rid::Z_Min4: slot = CapSlot(MinDepth(4) >> s); break;
        case rid::Z_Max3: slot = CapSlot(MaxDepth(3) >> s); break;
        case rid::Z_Max4: slot = CapSlot(MaxDepth(4) >> s); break;
        default:
            // A depth routine of the data's own; what it leaves is kept inside the table.
            RoutineCall(mode, 0);
            slot = static_cast<u32>(std::clamp<i32>(g_i32(kDepthCopies), 0, kLastSlot));
            break;
    }
    g_set_u32(kDepthCopies, slot);
    return slot;
}

u32 Z_Fixed(u32) noexcept { return Prim_DepthSlot(rid::Z_Fixed); }
u32 Z_Min3(u32) noexcept { return Prim_DepthSlot(rid::Z_Min3); }
u32 Z_Min4(u32) noexcept { return Prim_DepthSlot(rid::Z_Min4); }
u32 Z_Max3(u32) noexcept { return Prim_DepthSlot(rid::Z_Max3); }
u32 Z_Max4(u32) noexcept { return Prim_DepthSlot(rid::Z_Max4); }

bool Prim_Rejected(const f32* xy, u32 n) noexcept { return Draw_OffScreen(xy, n); }

u32 Prim_ClipTri(GuestAddr packet, const u32 (&offsets)[3]) noexcept { return ClipAt(packet, offsets); }
u32 Prim_ClipQuad(GuestAddr packet, const u32 (&offsets)[4]) noexcept { return ClipAt(packet, offsets); }

// ---- object effects -----------------------------------------------------------

void Mesh_TriTex(GuestAddr list, u32 count, u32 mode) noexcept {
    count = Draw_ListCount(list, count, kMeshTriBytes);
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr t = list + kMeshTriBytes * i;
        gte_ldv3c(t);
        gte_rtpt();
        const GuestAddr p = Packet_Alloc<PolyGT3>();
        if (p == 0) return;
        gte_stsxy3_gt3(p);
        PC_stsz3_gt3(p);
        if (BehindOrBackFacing(p) || Prim_ClipTri(p, kClipGT3)) {
            Draw_DropPacket(p);
            continue;
        }
        const ObjEffTri& face = g_ref<ObjEffTri>(t);
        g_set_u32(p + 4, face.colour[0]);
        g_set_u32(p + offsetof(PolyGT3, rgb1), face.colour[1]);
        g_set_u32(p + offsetof(PolyGT3, rgb2), face.colour[2]);
        gte_stsz3(kDepthCopies);
        OrCode(p, kCodePolyGT3);
        PolyGT3& g = g_ref<PolyGT3>(p);
        g.tpage = static_cast<u16>(face.tpage | kTpageFog);
        g.clut = face.clut;
        g_set_u16(p + offsetof(PolyGT3, uv0), g_u16(t + 6));
        g_set_u16(p + offsetof(PolyGT3, uv1), g_u16(t + 14));
        g_set_u16(p + offsetof(PolyGT3, uv2), g_u16(t + 22));
        Draw_LinkSized(Draw_SceneSlot(Prim_DepthSlot(mode)), p, kSizeGT3);
    }
}

void Mesh_QuadTex(GuestAddr list, u32 count, u32 mode) noexcept {
    count = Draw_ListCount(list, count, kMeshQuadBytes);
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr q = list + kMeshQuadBytes * i;
        gte_ldv3c(q);
        gte_rtpt();
        const GuestAddr p = Packet_Alloc<PolyGT4>();
        if (p == 0) return;
        if (BehindOrBackFacing(p)) {
            Draw_DropPacket(p);
            continue;
        }
        gte_stsxy3_gt3(p);
        // The fourth vertex: projected, its depth not tested.
        gte_ldv0(q + 24);
        gte_rtps();
        gte_stsxy(p + offsetof(PolyGT4, xyz3));
        PC_stsz4_gt4(p);
        if (Prim_ClipQuad(p, kClipGT4)) {
            Draw_DropPacket(p);
            continue;
        }
        const ObjEffQuad& face = g_ref<ObjEffQuad>(q);
        g_set_u32(p + 4, face.colour[0]);
        g_set_u32(p + offsetof(PolyGT4, rgb1), face.colour[1]);
        g_set_u32(p + offsetof(PolyGT4, rgb2), face.colour[2]);
        g_set_u32(p + offsetof(PolyGT4, rgb3), face.colour[3]);
        gte_stsz4(kDepthCopies);
        OrCode(p, kCodePolyGT4);
        PolyGT4& g = g_ref<PolyGT4>(p);
        g.tpage = static_cast<u16>(face.tpage | kTpageFog);
        g.clut = face.clut;
        g_set_u16(p + offsetof(PolyGT4, uv0), g_u16(q + 6));
        g_set_u16(p + offsetof(PolyGT4, uv1), g_u16(q + 14));
        g_set_u16(p + offsetof(PolyGT4, uv2), g_u16(q + 22));
        g_set_u16(p + offsetof(PolyGT4, uv3), g_u16(q + 30));
        Draw_LinkSized(Draw_SceneSlot(Prim_DepthSlot(mode)), p, kSizeGT4);
    }
}

void Mesh_QuadFlat(GuestAddr list, u32 count, u32 mode) noexcept {
    count = Draw_ListCount(list, count, kMeshQuadBytes);
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr q = list + kMeshQuadBytes * i;
        gte_ldv3c(q);
        gte_rtpt();
        const GuestAddr p = Packet_Alloc<PolyFT4>();
        if (p == 0) return;
        if (BehindOrBackFacing(p)) {
            Draw_DropPacket(p);
            continue;
        }
        gte_stsxy3_g3(p);
        gte_ldv0(q + 24);
        gte_rtps();
        gte_stsxy(p + offsetof(PolyFT4, xyz3));
        PC_stsz4_g4(p);
        if (Prim_ClipQuad(p, kClipFT4)) {
            Draw_DropPacket(p);
            continue;
        }
        g_set_u32(p + 4, kFlatColour);
        gte_stsz4(kDepthCopies);
        PolyFT4& f = g_ref<PolyFT4>(p);
        f.tpage = static_cast<u16>(g_ref<ObjEffQuad>(q).tpage | kTpageFog);
        f.clut = g_ref<ObjEffQuad>(q).clut;
        g_set_u16(p + offsetof(PolyFT4, uv0), g_u16(q + 6));
        g_set_u16(p + offsetof(PolyFT4, uv1), g_u16(q + 14));
        g_set_u16(p + offsetof(PolyFT4, uv2), g_u16(q + 22));
        g_set_u16(p + offsetof(PolyFT4, uv3), g_u16(q + 30));
        Draw_LinkSized(Draw_SceneSlot(Prim_DepthSlot(mode)), p, kSizeFT4);
    }
}

// Per visible effect (an owner must be visible too), its view matrix into the
// registers and its mesh by the depth mode; quads before triangles.
void Eff_DrawAll() noexcept {
    const GuestAddr base = Gs().obj_effects;
    const u32 n = ObjEffCount();
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjEffSize * i;
        const ObjEffRecord& e = ObjEffAt(a);
        if ((e.flags & kVisibleBits) != kVisibleBits) continue;
        if (e.owner != 0 && !(g_u32(e.owner + offsetof(ObjectRecord, flags)) & kObjVisible)) continue;
        const u32 mode = static_cast<u16>(e.depth_mode);
        // Modes 5 and up draw nothing; a record without a mesh header has nothing to draw.
        if (mode > 4 || e.mesh == 0) continue;
        const Mesh m = ReadMesh(e.mesh);
        SetRotMatrix(a);
        SetTransMatrix(a);
        switch (mode) {
            case 0:
                Mesh_QuadTex(m.quads, m.quad_count, rid::Z_Min4);
                Mesh_TriTex(m.tris, m.tri_count, rid::Z_Min3);
                break;
            case 1:
                Mesh_QuadTex(m.quads, m.quad_count, rid::Z_Max4);
                Mesh_TriTex(m.tris, m.tri_count, rid::Z_Max3);
                break;
            case 2:
            case 3:
                if (mode == 2) {
                    g_set_u32(kWorkFixedSlot, static_cast<u16>(e.fixed_slot));
                } else {
                    // The slot of the record's origin: its depth through the registers.
                    g_fill(kWorkVector, 0, 8);
                    gte_ldv0(kWorkVector);
                    gte_rtps();
                    gte_stsz(kWorkVector);
                    g_set_u32(kWorkFixedSlot, CapSlot(g_u32(kWorkVector) >> s));
                }
                Mesh_QuadTex(m.quads, m.quad_count, rid::Z_Fixed);
                Mesh_TriTex(m.tris, m.tri_count, rid::Z_Fixed);
                break;
            case 4:
                Mesh_QuadFlat(m.quads, m.quad_count, rid::Z_Max4);
                Mesh_TriTex(m.tris, m.tri_count, rid::Z_Max3);
                break;
        }
    }
}

// ---- effect objects -------------------------------------------------------------

void Prop_DrawAll() noexcept {
    const GuestAddr base = Gs().effect_objects;
    const u32 n = EffectCount();
    const GuestAddr corners = Scratch_Alloc(24);
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kEffectObjectSize * i;
        const EffectObject& e = EffAt(a);
        if ((e.flags & kVisibleBits) != kVisibleBits) continue;
        if (e.parent != 0 && !(g_u32(e.parent + offsetof(EffectObject, flags)) & kEffVisible)) continue;
        // Without a sprite frame there is nothing to draw (it would be read at guest 0).
        const GuestAddr frame = e.anim_frame;
        if (frame == 0) continue;
        const u32 entries = Draw_ListCount(frame, g_u8(frame + 4) & 0x1F, kSpriteEntryBytes);
        if (e.draw_flags & kSpriteSlotMask) {
            DrawSprites2D(a, frame, entries);
        } else {
            SetRotMatrix(a);
            SetTransMatrix(a);
            DrawSpriteQuads(a, frame, entries, corners);
        }
    }
    Scratch_Free(24);
}

// ---- free matrices and the trail ------------------------------------------------

void Mat_ToView(GuestAddr in, GuestAddr out) noexcept {
    const GuestAddr rc = VSN_GS_ADDR(camera_matrix);
    const GameState& gs = Gs();
    const GuestAddr t = Scratch_Alloc(12);
    for (u32 k = 0; k < 3; ++k) g_set_i32(t + 4 * k, Draw_Sub(g_i32(in + 20 + 4 * k), gs.camera_target[k]));
    SetRotMatrix(rc);
    Draw_MulColumns(in, out);
    ApplyMatrixLV(rc, t, t);
    const i32 view[3] = {gs.view_offset[0], gs.view_offset[1], static_cast<u16>(gs.view_offset[2])};
    for (u32 k = 0; k < 3; ++k) g_set_i32(out + 20 + 4 * k, Draw_Add(g_i32(t + 4 * k), view[k]));
    Scratch_Free(12);
}

// One quad per segment between trail matrices i and i + 1, fading toward the
// end, each behind an additive mode packet in its slot.
void Rope_Draw() noexcept {
    if (!Flag_Check(3, 2) || ObjEffCount() == 0 || ObjectCount() == 0) return;
    const GuestAddr rec = Gs().obj_effects;
    const ObjEffRecord& e = ObjEffAt(rec);
    constexpr u32 kTrailBits = kObjEffInUse | kObjEffVisible | kObjEffTrail;
    if ((e.flags & kTrailBits) != kTrailBits) return;
    if (!(ObjAt(Gs().objects).flags & kObjVisible)) return;
    const i32 c = std::min<i32>(e.trail_count, kTrailMaxSegments);
    if (c <= 0) return;
    const bool first = e.state == 0;
    const GuestAddr edge_a = first ? kTrailEdgeA0 : kTrailEdgeA1;
    const GuestAddr edge_b = first ? kTrailEdgeB0 : kTrailEdgeB1;
    // The step index picks one of the table's two words.
    const u32 step_index = static_cast<u32>(std::clamp<i32>(g_i16(rec + offsetof(ObjEffRecord, trail_colour)), 0, 1));
    const u32 step = g_u32((first ? kTrailSteps0 : kTrailSteps1) + 4 * step_index);
    const u32 s = Draw_DepthShift();
    const GuestAddr m = Scratch_Alloc(32);
    for (i32 i = 0; i < c; ++i) {
        const GuestAddr p = Packet_Alloc<PolyG4>();
        if (p == 0) break;
        const GuestAddr xyz[4] = {p + 8, p + 24, p + 40, p + 56};  // the gouraud quad's points
        for (u32 end = 0; end < 2; ++end) {
            Mat_ToView(kTrailMatrices + 32 * static_cast<u32>(i + static_cast<i32>(end)), m);
            SetRotMatrix(m);
            SetTransMatrix(m);
            gte_ldv0(edge_a);
            gte_rtps();
            gte_stsxy(xyz[2 * end]);
            gte_ldv0(edge_b);
            gte_rtps();
            gte_stsxy(xyz[2 * end + 1]);
        }
        PC_stsz4_g4(p);
        const u32 near_colour = (step * static_cast<u32>(c - i)) | kRopeCode;
        const u32 far_colour = (step * static_cast<u32>(c - i - 1)) | kRopeCode;
        g_set_u32(p + 4, near_colour);
        g_set_u32(p + offsetof(PolyG4, rgb1), near_colour);
        g_set_u32(p + offsetof(PolyG4, rgb2), far_colour);
        g_set_u32(p + offsetof(PolyG4, rgb3), far_colour);
        gte_stsz(kWorkVector);
        const GuestAddr head = Draw_SceneSlot(CapSlot(g_u32(kWorkVector) >> s));
        Draw_LinkSized(head, p, kSizeG4);
        const GuestAddr mode = Packet_Alloc<DrawModePacket>();
        if (mode == 0) break;
        Prim_InitMode(mode, 1, 0, kRopeTpage, 0);
        OtAdd(head, mode);
    }
    Scratch_Free(32);
}

// The trail's edge points and colour steps.
VSN_IMAGE_TABLES(gfx_effect_draw) {
    b.halves(kTrailEdgeA0, {37, 88, 606, 0, 37, 88, 106, 0, 26, 50, 480, 0, 26, 35, 154, 0});
    b.words(kTrailSteps0, {0x202020, 0, 0x202010, 0x201020});
}

VSN_ROUTINE_TABLE(gfx_effect_draw, VSN_ROUTINE(Z_Fixed), VSN_ROUTINE(Z_Min3), VSN_ROUTINE(Z_Min4), VSN_ROUTINE(Z_Max3),
                  VSN_ROUTINE(Z_Max4));
