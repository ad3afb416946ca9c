// A room for the object-effect tests: 32 object effects (ScriptBlock byte +8
// = 20), 16 effect objects, 4 stage effects, a player (object 0) with a
// 15-part body, object 1 with a 5-part chain, a mesh of 2 triangles and 2
// quads, and helpers that place records as the script's effect op does and
// run the object-effect pass.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace objeff_test {

inline constexpr GuestAddr kPlayerModel = 0x660000;
inline constexpr GuestAddr kOtherModel = 0x661000;
inline constexpr GuestAddr kMesh = 0x670000;
inline constexpr GuestAddr kTris = kMesh + 0x10;
inline constexpr GuestAddr kQuads = kTris + 2 * sizeof(ObjEffTri);
inline constexpr u32 kMeshBytes = 0x10 + 2 * sizeof(ObjEffTri) + 2 * sizeof(ObjEffQuad);
inline constexpr u16 kClut = 0x7E00;

// Each part 100 above its parent, chained in entry order.
inline void MakeModel(GuestAddr at, u32 n) {
    ModelAt(at).part_count = n;
    for (u32 j = 0; j < n; ++j) {
        ModelPartEntry& e = ModelPartAt(at, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.offset[2] = 0;
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
}

// The colour words of every face, in mesh order.
inline std::vector<u32> MeshColours(GuestAddr mesh = kMesh) {
    std::vector<u32> out;
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    for (u32 i = 0; i < m.tri_count; ++i)
        for (u32 w : g_ref<ObjEffTri>(m.tris + sizeof(ObjEffTri) * i).colour) out.push_back(w);
    for (u32 i = 0; i < m.quad_count; ++i)
        for (u32 w : g_ref<ObjEffQuad>(m.quads + sizeof(ObjEffQuad) * i).colour) out.push_back(w);
    return out;
}

inline std::vector<u16> MeshCluts(GuestAddr mesh = kMesh) {
    std::vector<u16> out;
    const ObjEffMesh& m = g_ref<ObjEffMesh>(mesh);
    for (u32 i = 0; i < m.tri_count; ++i) out.push_back(g_ref<ObjEffTri>(m.tris + sizeof(ObjEffTri) * i).clut);
    for (u32 i = 0; i < m.quad_count; ++i) out.push_back(g_ref<ObjEffQuad>(m.quads + sizeof(ObjEffQuad) * i).clut);
    return out;
}

// The colour words every face would have after a shade of v (fourth bytes
// as the mesh was written: 0x30 + face index).
inline std::vector<u32> ShadedAs(u32 v) {
    std::vector<u32> out;
    for (u32 f = 0; f < 4; ++f)
        for (u32 k = 0; k < (f < 2 ? 3u : 4u); ++k) out.push_back(((0x30 + f) << 24) | (v & 0xFF) * 0x010101u);
    return out;
}

class ObjEffTest : public room_test::RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.objects_minus1 = 7, .effects = 16, .stages_minus1 = 3, .obj_effs_minus12 = 20});
        Gs().effect_chain_head = kChainEnd;
        Area0_SetTables();
        MakeBody(0, kPlayerModel, 15);
        MakeBody(1, kOtherModel, 5);
        WriteMesh();
    }
    static void MakeBody(u32 slot, GuestAddr model, u32 parts) {
        Obj_Init(slot);
        MakeModel(model, parts);
        Model_Setup(ObjectSlot(slot), model);
        Obj_UpdateMatrix(ObjectSlot(slot));
    }
    // Two triangles and two quads; colours 0x30+face / 0x112233, CLUT kClut + face.
    static void WriteMesh() {
        g_fill(kMesh, 0, kMeshBytes);
        ObjEffMesh& m = g_ref<ObjEffMesh>(kMesh);
        m = ObjEffMesh{kTris, kQuads, 2, 2};
        for (u32 f = 0; f < 4; ++f) {
            const u32 word = ((0x30 + f) << 24) | 0x112233;
            if (f < 2) {
                ObjEffTri& t = g_ref<ObjEffTri>(kTris + sizeof(ObjEffTri) * f);
                t.clut = static_cast<u16>(kClut + f);
                for (u32& w : t.colour) w = word;
            } else {
                ObjEffQuad& q = g_ref<ObjEffQuad>(kQuads + sizeof(ObjEffQuad) * (f - 2));
                q.clut = static_cast<u16>(kClut + f);
                for (u32& w : q.colour) w = word;
            }
        }
    }
    // Record 12 + n placed as the script's effect op places one: cleared,
    // flags 7, the kind, the mesh; step 0.
    static GuestAddr Place(u32 n, i8 kind, u8 state = 0, GuestAddr mesh = kMesh) {
        const GuestAddr a = ObjEffSlot(kObjEffAllocCount + n);
        g_fill(a, 0, kObjEffSize);
        ObjEffRecord& r = ObjEffAt(a);
        r.flags = kObjEffInUse | kObjEffVisible | kObjEffViewTest;
        r.kind = kind;
        r.state = state;
        r.mesh = mesh;
        return a;
    }
    static void Frame(u32 n = 1) {
        for (u32 i = 0; i < n; ++i) ObjEff_RunAll();
    }
    static ObjEffRecord& R(GuestAddr a) { return ObjEffAt(a); }
    static bool InUse(GuestAddr a) { return (ObjEffAt(a).flags & kObjEffInUse) != 0; }
    static GuestAddr Player() { return ObjectSlot(0); }
};

}  // namespace objeff_test
