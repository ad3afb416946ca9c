// A guest machine ready for the scene, effect and scene-model drawers: the
// geometry library with projection distance 1000 and screen offset (160,
// 120), a camera with the identity rotation at the origin (so a view point
// (x, y, z) projects to (160 + 1000 x / z, 120 + 1000 y / z)), buffer 0's
// lists cleared, the room pools at fixed test addresses, and the world
// routines the drawing calls replaced by small models of their rules.
// Every test ends with the scratch stack as it found it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/world_calls.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/guest_machine.h"
#include "support/ot_reader.h"

namespace drawtest {

inline constexpr GuestAddr kObjects = 0x600000;  // 8 objects
inline constexpr GuestAddr kParts = 0x602000;    // parts, 204 bytes each
inline constexpr GuestAddr kObjEffs = 0x610000;
inline constexpr GuestAddr kEffects = 0x618000;
inline constexpr GuestAddr kStageEffs = 0x620000;
inline constexpr GuestAddr kModels = 0x630000;  // models and their lists
inline constexpr GuestAddr kMeshes = 0x660000;  // mesh headers and lists, sprite frames

inline GeomMatrix Matrix(i16 xx = 4096, i16 yy = 4096, i16 zz = 4096, i32 tx = 0, i32 ty = 0, i32 tz = 0) {
    GeomMatrix m{};
    m.m[0][0] = xx;
    m.m[1][1] = yy;
    m.m[2][2] = zz;
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

// A view point's screen coordinates under the test camera.
inline f32 ScreenX(double x, double z) { return static_cast<f32>(160.0 + 1000.0 * x / z); }
inline f32 ScreenY(double y, double z) { return static_cast<f32>(120.0 + 1000.0 * y / z); }

inline GuestAddr Obj(u32 i) { return kObjects + kObjectSize * i; }
inline GuestAddr Part(u32 i) { return kParts + kPartSize * i; }
inline GuestAddr ObjEff(u32 i) { return kObjEffs + kObjEffSize * i; }
inline GuestAddr Effect(u32 i) { return kEffects + kEffectObjectSize * i; }

// Part n of a body, as the world's routine finds it.
inline GuestAddr TestObjPart(GuestAddr first, u32 n) noexcept {
    GuestAddr p = first;
    for (u32 i = 0; i < n && p != 0; ++i) p = PartAt(p).next;
    return p;
}

// The floor routine: records its arguments, answers a set height.
struct FloorQuery {
    GuestAddr p1, p2;
    u32 mask;
    GuestAddr out;
};
inline std::vector<FloorQuery> g_floor_queries;
inline i32 g_floor_height = 0;
inline i32 TestFloorHeight(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept {
    g_floor_queries.push_back({p1, p2, mask, out});
    return g_floor_height;
}

// The look-at angles of the world's routine: pitch from the height
// difference over the ground distance, yaw + 2048.
inline void TestLookAt(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    const i32 dx = g_i16(b) - g_i16(a), dy = g_i16(b + 2) - g_i16(a + 2), dz = g_i16(b + 4) - g_i16(a + 4);
    const i32 h = static_cast<i32>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dz) * dz));
    g_set_i16(out, static_cast<i16>(ratan2(static_cast<f32>(dy), static_cast<f32>(h))));
    g_set_i16(out + 2, static_cast<i16>(ratan2(static_cast<f32>(dx), static_cast<f32>(dz)) + 2048));
    g_set_i16(out + 4, 0);
}


// ---- the box model -----------------------------------------------------------

// Part 0: a box 200 wide and high and 1000 deep about its centre (vertices
// 0-7 and a spare 8) with its front quad (0, 1, 2, 3), its back quad
// (5, 4, 7, 6) facing away from a camera in front, and one triangle
// (0, 4, 2); part 1: one triangle over vertices 9-11, 100 wide.
inline constexpr GuestAddr kBox = kModels;
inline constexpr GuestAddr kBoxVertices = kModels + 0x100;
inline constexpr GuestAddr kBoxNormals = kModels + 0x200;
inline constexpr GuestAddr kBoxTris0 = kModels + 0x300;
inline constexpr GuestAddr kBoxQuads0 = kModels + 0x340;
inline constexpr GuestAddr kBoxTris1 = kModels + 0x380;
inline constexpr u16 kBoxTpage = 0x000C;
inline constexpr u16 kBoxClut = 0x7C00;

inline void SetShort(GuestAddr a, i16 x, i16 y, i16 z) {
    g_set_i16(a, x);
    g_set_i16(a + 2, y);
    g_set_i16(a + 4, z);
    g_set_i16(a + 6, 0);
}

inline void BuildBox() {
    const i16 v[12][3] = {{-100, -100, -500}, {100, -100, -500}, {-100, 100, -500}, {100, 100, -500},
                          {-100, -100, 500},  {100, -100, 500},  {-100, 100, 500},  {100, 100, 500},
                          {0, 0, 0},          {-50, -50, 0},     {50, -50, 0},      {-50, 50, 0}};
    for (u32 i = 0; i < 12; ++i) {
        SetShort(kBoxVertices + 8 * i, v[i][0], v[i][1], v[i][2]);
        SetShort(kBoxNormals + 8 * i, 0, 0, -4096);
    }
    ModelHeader& h = ModelAt(kBox);
    h.vertices = kBoxVertices;
    h.normals = kBoxNormals;
    h.part_count = 2;
    h.tpage = kBoxTpage;
    h.clut = kBoxClut;
    ModelPartEntry& e0 = ModelPartAt(kBox, 0);
    e0.vertex_triples = 3;
    e0.tris = kBoxTris0;
    e0.tri_count = 1;
    e0.quads = kBoxQuads0;
    e0.quad_count = 2;
    ModelPartEntry& e1 = ModelPartAt(kBox, 1);
    e1.parent = 0;
    e1.vertex_triples = 1;
    e1.tris = kBoxTris1;
    e1.tri_count = 1;
    // Triangles: a, b, c, then the texel pairs of c, a, b.
    const u16 t0[6] = {0, 4, 2, 0x3F00, 0x0000, 0x0F0F};
    const u16 t1[6] = {9, 10, 11, 0x2010, 0x0102, 0x0304};
    // Quads: a, b, c, d, then their texel pairs.
    const u16 q[2][8] = {{0, 1, 2, 3, 0x0000, 0x003F, 0x3F00, 0x3F3F}, {5, 4, 7, 6, 0, 0, 0, 0}};
    for (u32 k = 0; k < 6; ++k) {
        g_set_u16(kBoxTris0 + 2 * k, t0[k]);
        g_set_u16(kBoxTris1 + 2 * k, t1[k]);
    }
    for (u32 j = 0; j < 2; ++j)
        for (u32 k = 0; k < 8; ++k) g_set_u16(kBoxQuads0 + 16 * j + 2 * k, q[j][k]);
}

// Object i shown with the box: parts 2i and 2i + 1, their view matrices
// straight ahead at depths z0 and z1, colours (100, 150, 200) and (50, 60, 70).
inline ObjectRecord& ShowBox(u32 i, i32 z0 = 1500, i32 z1 = 1000) {
    g_set_u32(kObjectCount, std::max(ObjectCount(), i + 1));
    ObjectRecord& o = ObjAt(Obj(i));
    o.flags = kObjActive | kObjVisible;
    o.model = kBox;
    o.parts = Part(2 * i);
    o.tpage = kBoxTpage;
    o.clut = kBoxClut;
    PartRecord& p0 = PartAt(Part(2 * i));
    PartRecord& p1 = PartAt(Part(2 * i + 1));
    p0.next = Part(2 * i + 1);
    p0.flags = p1.flags = kPartUsed | kPartVisible;
    p0.vertex_triples = 3;
    p1.vertex_triples = 1;
    p0.r = 100, p0.g = 150, p0.b = 200;
    p1.r = 50, p1.g = 60, p1.b = 70;
    g_ref<GeomMatrix>(Part(2 * i)) = Matrix(4096, 4096, 4096, 0, 0, z0);
    g_ref<GeomMatrix>(Part(2 * i + 1)) = Matrix(4096, 4096, 4096, 0, 0, z1);
    return o;
}

class DrawTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        InitGeom();
        SetGeomOffset(160, 120);
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        NextFrame();
        GameState& gs = Gs();
        gs.camera_matrix = Matrix();
        gs.depth_shift = 4;
        gs.objects = kObjects;
        gs.parts = kParts;
        gs.obj_effects = kObjEffs;
        gs.effect_objects = kEffects;
        gs.stage_effects = kStageEffs;
        SetDepthScale(1024 << 4);
        g_floor_queries.clear();
        g_floor_height = 0;
        Draw_WorldCalls() = DrawWorldCalls{TestObjPart, TestLookAt, TestFloorHeight, Camera_Distance};
    }
    void TearDown() override {
        Draw_WorldCalls() = Draw_DefaultWorldCalls();
        EXPECT_EQ(Scratch_Depth(), 0u) << "every routine gives back the scratch bytes it took";
    }

    // The lists of buffer 0 cleared and its packet area from the start.
    static void NextFrame() {
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        OtClear(TextOt_Addr(0), kTextOtSlots);
    }
    // Every packet of the scene table, farthest slot first.
    static std::vector<ottest::Linked> Scene() { return ottest::Contents(SceneOt_Addr(0), kSceneOtSlots); }
    static u32 PacketBytes() { return g_u32(kPacketPointerWord) - kPacketArea0; }
};

}  // namespace drawtest
