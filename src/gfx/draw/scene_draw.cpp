// Scene drawing: the frame sequence, the view-matrix pass, the object model
// drawer with its lighting, the ground shadows and the letterbox bars.
#include "gfx/draw/scene_draw.h"

#include <algorithm>

#include "gfx/device/masks.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/effect_draw.h"
#include "gfx/draw/text_draw.h"
#include "gfx/draw/world_calls.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"

namespace {

constexpr u32 kVisibleBits = kObjActive | kObjVisible;
constexpr u32 kFlagsOffset = offsetof(ObjectRecord, flags);  // the same in every record with a body
constexpr u32 kLightEveryPart = 0x01;                        // ObjectRecord +0xFE
constexpr u8 kEffWorldOriented = 0x01;                       // EffectObject draw flags
constexpr u8 kEff2dSprites = 0x80;

constexpr u32 kModelTriBytes = 12;
constexpr u32 kModelQuadBytes = 16;
constexpr u32 kSizeGT3 = 9, kSizeGT4 = 12, kSizeFT4 = 9;
constexpr u32 kMaskBits = 32;  // part mask: one bit per part entry

// Shadows.
constexpr u8 kShadowOn = 0x80;
constexpr u8 kShadowHeight = 0x30;  // height source bits
constexpr u8 kShadowOwnY = 0x10;
constexpr u8 kShadowFloor = 0x20;
constexpr u8 kShadowPart = 0x0F;
constexpr u32 kShadowColour = 0x2E202020;  // textured quad, semi-transparent, colour 32
constexpr u16 kShadowClut = 0x7DC1;
constexpr u16 kShadowTpage = 0x44B;        // depth test off, subtractive, page x 704
constexpr i16 kShadowCorner = 400;
constexpr u32 kShadowScratch = 56;         // angles 8, scale 16, corners 32

// Letterbox.
constexpr f32 kBarHeight = 28.0f;
constexpr f32 kLowerBarY = 212.0f;
constexpr i16 kBarWidth = 320;

// The view rotation of the camera.
GuestAddr CameraMatrix() noexcept { return VSN_GS_ADDR(camera_matrix); }

bool Shown(u32 flags) noexcept { return (flags & kVisibleBits) == kVisibleBits; }

u32 RecordFlags(GuestAddr a) noexcept { return g_u32(a + kFlagsOffset); }

// Light matrix rows = the part's world rotation transposed x each of its three
// light directions (through the rotation register, 16-bit results), colour
// matrix = the part's light colour matrix.
void SetUpLights(GuestAddr part) noexcept {
    TransposeMatrix(part + offsetof(PartRecord, world), kWorkMatrix);
    SetRotMatrix(kWorkMatrix);
    gte_ldv3c(part + offsetof(PartRecord, light_dirs));
    gte_rtv0();
    gte_stsv(kWorkMatrix);
    gte_rtv1();
    gte_stsv(kWorkMatrix + 6);
    gte_rtv2();
    gte_stsv(kWorkMatrix + 12);
    SetLightMatrix(kWorkMatrix);
    SetColorMatrix(part + offsetof(PartRecord, light_colour));
}

// One triple of the model through the part's registers into the work area at
// vertex v: screen points, depths (a depth past slot 1023 made 1023 << s),
// slots and lit colours.
void TransformTriple(GuestAddr vertices, GuestAddr normals, u32 v, u32 s) noexcept {
    gte_ldv3c(vertices + 8 * v);
    gte_rtpt();
    gte_stsxy3c(kWorkScreen + 8 * v);
    gte_stsz3(kWorkDepth + 4 * v);
    gte_ldv3c(normals + 8 * v);
    gte_ncct();
    gte_strgb3(kWorkColour + 4 * v);
    for (u32 k = v; k < v + 3; ++k) {
        u32 depth = g_u32(kWorkDepth + 4 * k);
        if ((depth >> s) >= kSceneOtSlots) {
            depth = kLastSlot << s;
            g_set_u32(kWorkDepth + 4 * k, depth);
        }
        g_set_i16(kWorkSlot + 2 * k, static_cast<i16>(depth >> s));
    }
}

// The work-area values of one polygon vertex.
struct WorkVertex {
    f32 x, y;
    u32 depth;
    u32 colour;
    u32 slot;
};

WorkVertex ReadWork(u32 v) noexcept {
    const i32 slot = g_i16(kWorkSlot + 2 * v);
    return {g_f32(kWorkScreen + 8 * v), g_f32(kWorkScreen + 8 * v + 4), g_u32(kWorkDepth + 4 * v),
            g_u32(kWorkColour + 4 * v), static_cast<u32>(std::clamp<i32>(slot, 0, kLastSlot))};
}

// The normal clip of three work-area vertices through the library.
i32 NormalClipOf(u32 a, u32 b, u32 c) noexcept {
    const i32 opz = Gte_NormalClip3(kWorkScreen + 8 * a, kWorkScreen + 8 * b, kWorkScreen + 8 * c);
    g_set_i32(kWorkVector, opz);
    return opz;
}

// One model polygon's vertices from the work area; false when it is dropped.
template <size_t N>
bool LoadPolygon(const u32 (&idx)[N], WorkVertex (&w)[N]) noexcept {
    for (size_t k = 0; k < N; ++k)
        if (idx[k] >= kWorkVertices) return false;  // past the work area: not transformed
    if (NormalClipOf(idx[0], idx[1], idx[2]) < 0) return false;
    f32 xy[2 * N];
    for (size_t k = 0; k < N; ++k) {
        w[k] = ReadWork(idx[k]);
        xy[2 * k] = w[k].x;
        xy[2 * k + 1] = w[k].y;
    }
    if (Prim_Rejected(xy, N)) return false;
    for (size_t k = 0; k < N; ++k)
        if (w[k].depth == 0) return false;  // z would be 0: at or behind the eye
    return true;
}

// Screen point and z of a work vertex into a packet vertex.
void PutXyz(GuestAddr at, const WorkVertex& w, u32 s) noexcept {
    g_ref<PacketXyz>(at) = PacketXyz{w.x, w.y, Draw_DepthZ(w.depth, s)};
}

// Objects and their part chains.
void ObjectMatrices() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (!Shown(RecordFlags(a))) continue;
        Obj_ToView(a, a + offsetof(ObjectRecord, world));
        for (GuestAddr p = ObjAt(a).parts; p != 0; p = PartAt(p).next) Obj_ToView(p, p + offsetof(PartRecord, world));
    }
}

// Object effects: free-standing ones from the camera; those of a visible
// owner in the owner's view frame; those of a hidden owner keep their matrix.
void ObjEffMatrices() noexcept {
    const GuestAddr base = Gs().obj_effects;
    const u32 n = ObjEffCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjEffSize * i;
        const ObjEffRecord& e = ObjEffAt(a);
        if (!Shown(e.flags)) continue;
        if (e.owner == 0) {
            SetRotMatrix(CameraMatrix());
            Obj_ToView(a, a + offsetof(ObjEffRecord, matrix));
            continue;
        }
        if (!(RecordFlags(e.owner) & kObjVisible)) continue;
        SetRotMatrix(e.owner);
        gte_ldv0(a + offsetof(ObjEffRecord, x));
        gte_rtv0();
        gte_stlvnl(kWorkVector);
        for (u32 k = 0; k < 3; ++k)
            g_set_i32(a + 20 + 4 * k, Draw_Add(g_i32(kWorkVector + 4 * k), g_i32(e.owner + 20 + 4 * k)));
        MulMatrix0(e.owner, a + offsetof(ObjEffRecord, matrix), a);
    }
}

// Effect objects other than 2D sprites: rotation from the angles, placed at
// the world point (in the parent's frame when there is one); turned into the
// world by draw flag bit 0, else left screen-aligned.
void EffectMatrices() noexcept {
    const GuestAddr rc = CameraMatrix();
    const GuestAddr base = Gs().effect_objects;
    const u32 n = EffectCount();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kEffectObjectSize * i;
        const EffectObject& e = EffAt(a);
        if (!Shown(e.flags) || (e.draw_flags & kEff2dSprites)) continue;
        const GuestAddr frame = a + offsetof(EffectObject, frame);
        RotMatrix(a + offsetof(EffectObject, pitch), a);
        if (e.parent == 0) {
            g_set_i32(kWorkVector, e.x);
            g_set_i32(kWorkVector + 4, e.y);
            g_set_i32(kWorkVector + 8, e.z);
        } else {
            ApplyMatrix(frame, a + offsetof(EffectObject, x), kWorkVector);
            for (u32 k = 0; k < 3; ++k)
                g_set_i32(kWorkVector + 4 * k, Draw_Add(g_i32(kWorkVector + 4 * k), g_i32(frame + 20 + 4 * k)));
        }
        for (u32 k = 0; k < 3; ++k)
            g_set_i32(kWorkVector + 4 * k, Draw_Sub(g_i32(kWorkVector + 4 * k), g_i16(kWorkCamTarget + 2 * k)));
        ApplyMatrixLV(rc, kWorkVector, a + 20);
        Draw_AddViewTrans(a + 20);
        if (e.draw_flags & kEffWorldOriented) {
            if (e.parent != 0) {
                SetRotMatrix(frame);
                Draw_MulColumns(a, a);
            }
            SetRotMatrix(rc);
            Draw_MulColumns(a, a);
        }
    }
}

// One object's model: lights, part mask, every part's triples into the work
// area (420 vertices at most), then the polygons.
void DrawObject(GuestAddr a, u32 s) noexcept {
    const ObjectRecord& o = ObjAt(a);
    const GuestAddr model = o.model;
    const GuestAddr first = o.parts;
    if (model == 0 || first == 0) return;
    const ModelHeader& mh = ModelAt(model);
    // Vertices past the work area, or past the end of guest memory, are not transformed.
    const u32 limit = std::min({kWorkVertices, Draw_ListCount(mh.vertices, kWorkVertices, 8),
                                Draw_ListCount(mh.normals, kWorkVertices, 8)});
    SetUpLights(first);
    u32 mask = ~0u;
    u32 k = 0;
    for (GuestAddr p = first; p != 0; p = PartAt(p).next, ++k)
        if ((PartAt(p).flags & kPartHidePolygons) && k < kMaskBits) mask &= ~(1u << k);
    u32 v = 0;
    bool full = false;
    for (GuestAddr p = first; p != 0 && !full; p = PartAt(p).next) {
        if (o.draw_flags & kLightEveryPart) SetUpLights(p);
        gte_ldrgb(p + offsetof(PartRecord, r));
        SetRotMatrix(p);
        SetTransMatrix(p);
        const u32 triples = PartAt(p).vertex_triples;
        for (u32 j = 0; j < triples; ++j, v += 3) {
            if (v + 3 > limit) {
                full = true;
                break;
            }
            TransformTriple(mh.vertices, mh.normals, v, s);
        }
    }
    Model_DrawGroups(model, mask, u32{o.clut} << 16 | o.tpage);
}

// One object's shadow quad, its view matrix laid flat under part P.
void DrawShadow(u32 index, GuestAddr a, GuestAddr scratch, u32 s) noexcept {
    ObjectRecord& o = ObjAt(a);
    const GuestAddr first = o.parts;
    if (first == 0) return;
    const GuestAddr angles = scratch, scale = scratch + 8, corners = scratch + 24;
    g_set_i16(angles, 0);
    g_set_i16(angles + 2, static_cast<i16>(o.yaw + PartAt(first).yaw));
    g_set_i16(angles + 4, 0);
    RotMatrix(angles, kWorkMatrix);
    g_set_i32(scale, o.shadow_size_x);
    g_set_i32(scale + 4, 0);
    g_set_i32(scale + 8, o.shadow_size_z);
    ScaleMatrix(kWorkMatrix, scale);
    const GuestAddr part = Draw_WorldCalls().obj_part(first, o.shadow & kShadowPart);
    if (part == 0) return;  // no such part: nothing to lie under
    const PartRecord& pr = PartAt(part);
    i32 h;
    switch (o.shadow & kShadowHeight) {
    case kShadowOwnY: h = o.y; break;
    case kShadowFloor: {
        const u32 mask = (o.flags & kObjWallClass20) ? 32 : index == 0 ? 128 : 64;
        const GuestAddr at = part + offsetof(PartRecord, x);
        h = Draw_WorldCalls().floor_height(at, at, mask, 0);
        o.shadow_height = static_cast<i16>(h);
        break;
    }
    default: h = o.floor_layer * -1000; break;  // 0x00, and 0x30 taken as 0x00
    }
    const GuestAddr rc = CameraMatrix();
    MulMatrix0(rc, kWorkMatrix, a);
    g_set_i32(kWorkVector, Draw_Sub(pr.x, g_i16(kWorkCamTarget)));
    g_set_i32(kWorkVector + 4, Draw_Sub(h, g_i16(kWorkCamTarget + 2)));
    g_set_i32(kWorkVector + 8, Draw_Sub(pr.z, g_i16(kWorkCamTarget + 4)));
    ApplyMatrixLV(rc, kWorkVector, a + 20);
    Draw_AddViewTrans(a + 20);

    const GuestAddr p = Packet_Alloc<PolyFT4>();
    if (p == 0) return;
    SetRotMatrix(a);
    SetTransMatrix(a);
    gte_ldv3c(corners);
    gte_rtpt();
    gte_stsxy3_g3(p);
    gte_ldv0(corners + 24);
    gte_rtps();
    gte_stsxy(p + offsetof(PolyFT4, xyz3));
    PC_stsz4_g4(p);
    g_set_u32(p + 4, kShadowColour);
    PolyFT4& q = g_ref<PolyFT4>(p);
    q.uv0 = PacketUv{0, 72};
    q.uv1 = PacketUv{47, 72};
    q.uv2 = PacketUv{0, 119};
    q.uv3 = PacketUv{47, 119};
    q.clut = kShadowClut;
    q.tpage = kShadowTpage;
    gte_stsz4(kDepthCopies);
    u32 deepest = 0;
    for (u32 k = 0; k < 4; ++k) deepest = std::max(deepest, g_u32(kDepthCopies + 4 * k));
    Draw_LinkSized(Draw_SceneSlot(std::min(deepest >> s, kLastSlot)), p, kSizeFT4);
}

}  // namespace

// ---- view matrices ---------------------------------------------------------------

void Obj_ToView(GuestAddr out, GuestAddr m) noexcept {
    MulMatrix0(CameraMatrix(), m, out);
    for (u32 k = 0; k < 3; ++k)
        g_set_i32(kWorkVector + 4 * k, Draw_Sub(g_i16(out + 0x40 + 2 * k), g_i16(kWorkCamTarget + 2 * k)));
    ApplyRotMatrixLV(kWorkVector, out + 20);
    Draw_AddViewTrans(out + 20);
}

// The camera rotation in the register and the frame's camera copies, then
// the four kinds of record.
void World_Matrices() noexcept {
    const GameState& gs = Gs();
    SetRotMatrix(CameraMatrix());
    for (u32 k = 0; k < 3; ++k) g_set_i16(kWorkCamTarget + 2 * k, gs.camera_target[k]);
    g_set_i32(kWorkViewTrans, gs.view_offset[0]);
    g_set_i32(kWorkViewTrans + 4, gs.view_offset[1]);
    g_set_i32(kWorkViewTrans + 8, static_cast<u16>(gs.view_offset[2]));
    ObjectMatrices();
    ObjEffMatrices();
    EffectMatrices();
}

// ---- models ----------------------------------------------------------------------

void Obj_DrawAll() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (Shown(RecordFlags(a))) DrawObject(a, s);
    }
}

void Model_DrawGroups(GuestAddr model, u32 part_mask, u32 texture) noexcept {
    const u32 parts = std::min(ModelAt(model).part_count, kMaskBits);
    for (u32 j = 0; j < parts; ++j) {
        if (!(part_mask & (1u << j))) continue;
        const ModelPartEntry& e = ModelPartAt(model, j);
        Model_Tris(e.tris, e.tri_count, texture);
        Model_Quads(e.quads, e.quad_count, texture);
    }
}

void Model_Tris(GuestAddr list, u32 count, u32 texture) noexcept {
    count = Draw_ListCount(list, count, kModelTriBytes);
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr t = list + kModelTriBytes * i;
        const u32 idx[3] = {g_u16(t), g_u16(t + 2), g_u16(t + 4)};
        WorkVertex w[3];
        if (!LoadPolygon(idx, w)) continue;
        const GuestAddr p = Packet_Alloc<PolyGT3>();
        if (p == 0) return;
        PolyGT3& g = g_ref<PolyGT3>(p);
        g_set_u32(p + 4, w[0].colour);
        g_set_u32(p + offsetof(PolyGT3, rgb1), w[1].colour);
        g_set_u32(p + offsetof(PolyGT3, rgb2), w[2].colour);
        PutXyz(p + offsetof(PolyGT3, xyz0), w[0], s);
        PutXyz(p + offsetof(PolyGT3, xyz1), w[1], s);
        PutXyz(p + offsetof(PolyGT3, xyz2), w[2], s);
        g_set_u16(p + offsetof(PolyGT3, uv0), g_u16(t + 8));
        g_set_u16(p + offsetof(PolyGT3, uv1), g_u16(t + 10));
        g_set_u16(p + offsetof(PolyGT3, uv2), g_u16(t + 6));
        g.head.code |= kCodePolyGT3;
        g.tpage = static_cast<u16>(texture | kTpageFog);
        g.clut = static_cast<u16>(texture >> 16);
        const u32 slot = std::max({w[0].slot, w[1].slot, w[2].slot});
        Draw_LinkSized(Draw_SceneSlot(slot), p, kSizeGT3);
    }
}

void Model_Quads(GuestAddr list, u32 count, u32 texture) noexcept {
    count = Draw_ListCount(list, count, kModelQuadBytes);
    const u32 s = Draw_DepthShift();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr q = list + kModelQuadBytes * i;
        const u32 idx[4] = {g_u16(q), g_u16(q + 2), g_u16(q + 4), g_u16(q + 6)};
        WorkVertex w[4];
        if (!LoadPolygon(idx, w)) continue;
        const GuestAddr p = Packet_Alloc<PolyGT4>();
        if (p == 0) return;
        PolyGT4& g = g_ref<PolyGT4>(p);
        g_set_u32(p + 4, w[0].colour);
        g_set_u32(p + offsetof(PolyGT4, rgb1), w[1].colour);
        g_set_u32(p + offsetof(PolyGT4, rgb2), w[2].colour);
        g_set_u32(p + offsetof(PolyGT4, rgb3), w[3].colour);
        PutXyz(p + offsetof(PolyGT4, xyz0), w[0], s);
        PutXyz(p + offsetof(PolyGT4, xyz1), w[1], s);
        PutXyz(p + offsetof(PolyGT4, xyz2), w[2], s);
        PutXyz(p + offsetof(PolyGT4, xyz3), w[3], s);
        g_set_u16(p + offsetof(PolyGT4, uv0), g_u16(q + 8));
        g_set_u16(p + offsetof(PolyGT4, uv1), g_u16(q + 10));
        g_set_u16(p + offsetof(PolyGT4, uv2), g_u16(q + 12));
        g_set_u16(p + offsetof(PolyGT4, uv3), g_u16(q + 14));
        g.head.code |= kCodePolyGT4;
        g.tpage = static_cast<u16>(texture | kTpageFog);
        g.clut = static_cast<u16>(texture >> 16);
        const u32 slot = std::max({w[0].slot, w[1].slot, w[2].slot, w[3].slot});
        Draw_LinkSized(Draw_SceneSlot(slot), p, kSizeGT4);
    }
}

// ---- shadows and bars --------------------------------------------------------------

void Obj_DrawShadows() noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    const u32 s = Draw_DepthShift();
    const GuestAddr scratch = Scratch_Alloc(kShadowScratch);
    static constexpr i16 kCorners[4][2] = {{-kShadowCorner, kShadowCorner},
                                           {kShadowCorner, kShadowCorner},
                                           {-kShadowCorner, -kShadowCorner},
                                           {kShadowCorner, -kShadowCorner}};
    for (u32 k = 0; k < 4; ++k) {
        const GuestAddr c = scratch + 24 + 8 * k;
        g_set_i16(c, kCorners[k][0]);
        g_set_i16(c + 2, 0);
        g_set_i16(c + 4, kCorners[k][1]);
        g_set_i16(c + 6, 0);
    }
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr a = base + kObjectSize * i;
        if (Shown(RecordFlags(a)) && (ObjAt(a).shadow & kShadowOn)) DrawShadow(i, a, scratch, s);
    }
    Scratch_Free(kShadowScratch);
}

void Dim_Bars() noexcept {
    const i16 a = Gs().letterbox;
    const GuestAddr entry = Draw_ScreenEntry(2);
    if (a == 0 || entry == 0) return;
    const u8 c = static_cast<u8>(a);
    for (const f32 y : {0.0f, kLowerBarY}) {
        const GuestAddr p = Packet_Alloc<TilePacket>();
        if (p == 0) return;
        TilePacket& t = g_ref<TilePacket>(p);
        t.head = PrimHead{0, c, c, c, 0};
        Prim_InitTile(p);
        Prim_SetSemi(p, 1);
        t.pos.x = 0.0f;
        t.pos.y = y;
        t.w = kBarWidth;
        t.h = static_cast<i16>(kBarHeight);
        OtAdd(entry, p);
    }
    // Linked last, so walked first: subtractive blending for the bars.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, Tpage_Make(0, 2, 320, 256), 0);
    OtAdd(entry, m);
}

u32 Nothing(u32) noexcept { return 0; }

// ---- the frame ----------------------------------------------------------------------

void Frame_Draw() noexcept {
    World_Matrices();
    if (Flag_Check(2, 18)) DrawSync(0);
    Dim_Bars();
    if (Flag_Check(3, 5)) Masks_Draw(CameraMatrix(), Gs().mask_shift);
    if (Flag_Check(3, 1)) Obj_DrawAll();
    if (Flag_Check(3, 3)) Obj_DrawShadows();
    if (Flag_Check(3, 2)) Eff_DrawAll();
    if (Flag_Check(3, 4)) Prop_DrawAll();
    Text_DrawAll();
    if (Flag_Check(3, 8)) {
        // A draw routine may change the table or its count: both are read again after each call.
        for (u32 i = 0; i < StageEffCount(); ++i) {
            const GuestAddr a = Gs().stage_effects + kStageEffSize * i;
            const StageEffRecord& r = StageEffAt(a);
            if ((r.flags & kStageEffInUse) && r.draw != 0) RoutineCall(r.draw, a);
        }
    }
    Rope_Draw();
    const GuestAddr entry6 = Draw_ScreenEntry(6);
    if (entry6 != 0) {
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(entry6, ot + 4 * kLastSlot, ot);
    }
}

VSN_ROUTINE_TABLE(gfx_scene_draw, VSN_ROUTINE(Nothing));
