// Object slots and bodies: slot initialisation, the part pool, model set-up
// with its chains and branches (and the damaged models it survives), the
// matrix update against an integer model of parent x own, position saving,
// freeing, visibility and the room kill counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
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

namespace {

using namespace room_test;

constexpr GuestAddr kModel = 0x620000;
constexpr GuestAddr kZone = 0x621000;

struct Entry {
    i16 x, y, z;
    i8 parent;
};

// A model with the given entries (part count as given unless `count` says
// otherwise).
void WriteModel(const std::vector<Entry>& entries, u32 count = ~0u, GuestAddr at = kModel) {
    ModelHeader& h = ModelAt(at);
    h.part_count = count == ~0u ? static_cast<u32>(entries.size()) : count;
    h.tpage = 0x1234;
    h.clut = 0x5678;
    for (u32 j = 0; j < entries.size(); ++j) {
        ModelPartEntry& e = ModelPartAt(at, j);
        e.offset[0] = entries[j].x;
        e.offset[1] = entries[j].y;
        e.offset[2] = entries[j].z;
        e.parent = entries[j].parent;
        e.vertex_triples = static_cast<u8>(10 + j);
    }
}

// The parts of a body in chain order.
std::vector<GuestAddr> Chain(GuestAddr object) {
    std::vector<GuestAddr> parts;
    for (GuestAddr p = ObjAt(object).parts; p != 0 && parts.size() < 64; p = PartAt(p).next) parts.push_back(p);
    return parts;
}

// ---- An integer model of the body transform, written apart from the code ----

struct M3 {
    i32 m[9];
};

M3 Load(GuestAddr a) {
    M3 r;
    for (int i = 0; i < 9; ++i) r.m[i] = g_i16(a + 2 * i);
    return r;
}

// (a x b) >> 12 per cell, kept to 16 bits as the matrix stores it.
M3 Mul(const M3& a, const M3& b) {
    M3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            i32 s = 0;
            for (int k = 0; k < 3; ++k) s += a.m[3 * row + k] * b.m[3 * k + col];
            r.m[3 * row + col] = static_cast<i16>(s >> 12);
        }
    return r;
}

class Objects : public RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.objects_minus1 = 3, .obj_effs_minus12 = 4});
    }
};

TEST_F(Objects, InitGivesAFreshActiveSlot) {
    g_fill(ObjectSlot(2), 0xEE, 608);
    Obj_Init(2);
    const ObjectRecord& o = ObjAt(ObjectSlot(2));
    EXPECT_EQ(o.slot, 2);
    EXPECT_EQ(o.flags, kObjActive);
    EXPECT_EQ(o.scale_x, 4096);
    EXPECT_EQ(o.scale_y, 4096);
    EXPECT_EQ(o.scale_z, 4096);
    EXPECT_EQ(o.r, 128);
    EXPECT_EQ(o.b, 128);
    EXPECT_EQ(o.init_mark, 5);
    EXPECT_EQ(o.parts, 0u);
    EXPECT_EQ(o.state_word, 0u);
    EXPECT_EQ(g_u8(ObjectSlot(3)), 0);  // the next slot is untouched
}

TEST_F(Objects, PartsComeFromTheFirstFreeSlot) {
    const GuestAddr a = Part_Alloc();
    const GuestAddr b = Part_Alloc();
    EXPECT_EQ(a, Gs().parts);
    EXPECT_EQ(b, Gs().parts + 204);
    const PartRecord& p = PartAt(a);
    EXPECT_EQ(p.flags, 3u);
    EXPECT_EQ(p.light_colour.m[0][0], 4096);
    EXPECT_EQ(p.light_colour.m[1][0], 4096);
    EXPECT_EQ(p.light_colour.m[2][0], 4096);
    EXPECT_EQ(p.light_colour.m[0][1], 0);
    PartAt(a).flags = 0;
    EXPECT_EQ(Part_Alloc(), a);
    for (u32 i = 2; i < 100; ++i) ASSERT_NE(Part_Alloc(), 0u) << i;
    EXPECT_EQ(Part_Alloc(), 0u);
}

// Entries with parents -1, 0, 1, 0: a chain of three and a branch from the
// root. Every part ends at parent + (parent matrix x offset) >> 12 with the
// matrix parent x own.
TEST_F(Objects, ModelBuildsChainAndBranchAndTheMatrixUpdatePlacesThem) {
    WriteModel({{10, -300, 20, -1}, {0, -250, 40, 0}, {120, 30, -90, 1}, {-200, 15, 60, 0}});
    Obj_Init(1);
    const GuestAddr obj = ObjectSlot(1);
    Model_Setup(obj, kModel);
    ObjectRecord& o = ObjAt(obj);
    const std::vector<GuestAddr> parts = Chain(obj);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(o.model, kModel);
    EXPECT_EQ(o.part_count, 4u);
    EXPECT_EQ(o.key_size, ((36 * 4 + 31) >> 5) * 4 + 12);
    EXPECT_EQ(o.draw_flags, 2);
    EXPECT_EQ(o.tpage, 0x1234);
    EXPECT_EQ(o.clut, 0x5678);
    EXPECT_EQ(PartAt(parts[0]).parent, obj);
    EXPECT_EQ(PartAt(parts[1]).parent, parts[0]);
    EXPECT_EQ(PartAt(parts[2]).parent, parts[1]);
    EXPECT_EQ(PartAt(parts[3]).parent, parts[0]);
    EXPECT_EQ(PartAt(parts[3]).next, 0u);
    for (u32 j = 0; j < 4; ++j) {
        EXPECT_EQ(PartAt(parts[j]).vertex_triples, 10 + j);
        EXPECT_EQ(PartAt(parts[j]).r, 128);
    }

    o.x = 32000;  // the root's position wraps past 32767
    o.y = -1500;
    o.z = 700;
    o.pitch = 300;
    o.yaw = 1100;
    o.roll = -200;
    o.scale_y = 5000;
    const i16 angles[4][3] = {{100, 0, 0}, {0, 700, 50}, {-400, 20, 0}, {0, 0, 900}};
    for (u32 j = 0; j < 4; ++j) {
        PartAt(parts[j]).pitch = angles[j][0];
        PartAt(parts[j]).yaw = angles[j][1];
        PartAt(parts[j]).roll = angles[j][2];
    }
    Obj_UpdateMatrix(obj);

    // The object: rotation of its angles with its columns scaled.
    const GuestAddr own = 0x622000;
    RotMatrixYXZ(obj + offsetof(ObjectRecord, pitch), own);
    M3 expect_obj = Load(own);
    const i32 scale[3] = {o.scale_x, o.scale_y, o.scale_z};
    for (int i = 0; i < 9; ++i) expect_obj.m[i] = static_cast<i16>((expect_obj.m[i] * scale[i % 3]) >> 12);
    const M3 got_obj = Load(obj + 0x20);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got_obj.m[i], expect_obj.m[i]) << i;

    for (u32 j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const GuestAddr parent = PartAt(parts[j]).parent;
        const M3 pm = Load(parent + 0x20);
        RotMatrixYXZ(parts[j] + offsetof(PartRecord, pitch), own);
        const M3 want = Mul(pm, Load(own));
        const M3 got = Load(parts[j] + 0x20);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got.m[i], want.m[i]) << i;
        const PartRecord& p = PartAt(parts[j]);
        for (int r = 0; r < 3; ++r) {
            const i32 rotated = (pm.m[3 * r] * p.offset[0] + pm.m[3 * r + 1] * p.offset[1] +
                                 pm.m[3 * r + 2] * p.offset[2]) >>
                                12;
            EXPECT_EQ(g_i16(parts[j] + 0x40 + 2 * r), static_cast<i16>(rotated + g_i16(parent + 0x40 + 2 * r))) << r;
        }
    }
}

// The object's matrix is its rotation with each column scaled by its own
// scale: a scale of one in every column leaves the rotation, any other scale
// (one column alone among them) scales its column.
TEST_F(Objects, EachColumnOfTheObjectsMatrixTakesItsOwnScale) {
    Obj_Init(1);
    const GuestAddr obj = ObjectSlot(1);
    ObjectRecord& o = ObjAt(obj);
    o.pitch = 700;
    o.yaw = -1300;
    o.roll = 250;
    const GuestAddr own = 0x622000;
    RotMatrixYXZ(obj + offsetof(ObjectRecord, pitch), own);
    const M3 rotation = Load(own);
    const i32 scales[][3] = {{4096, 4096, 4096}, {4096, 4096, 2048},  {4096, 5000, 4096}, {8192, 4096, 4096},
                             {0, 0, 0},          {-4096, 4096, 4096}, {4097, 4096, 4096}};
    for (const auto& sc : scales) {
        SCOPED_TRACE(testing::Message() << sc[0] << " " << sc[1] << " " << sc[2]);
        o.scale_x = sc[0];
        o.scale_y = sc[1];
        o.scale_z = sc[2];
        g_fill(obj + offsetof(ObjectRecord, world), 0x5A, 18);  // nothing of a previous matrix is kept
        Obj_UpdateMatrix(obj);
        const M3 got = Load(obj + offsetof(ObjectRecord, world));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got.m[i], static_cast<i16>((rotation.m[i] * sc[i % 3]) >> 12)) << i;
    }
}

// The cases a damaged model or a crowded pool can bring: each builds what it
// can, says so once, and leaves a chain that ends.
TEST_F(Objects, DamagedModelsEndWithoutAFault) {
    // A parent index naming a later entry hangs the part from the object.
    WriteModel({{0, 0, 0, -1}, {0, 10, 0, 0}, {0, 20, 0, 5}});
    Obj_Init(0);
    Model_Setup(ObjectSlot(0), kModel);
    std::vector<GuestAddr> parts = Chain(ObjectSlot(0));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(PartAt(parts[2]).parent, ObjectSlot(0));
    Obj_UpdateMatrix(ObjectSlot(0));

    // 0 parts: no body.
    WriteModel({}, 0, kModel + 0x400);
    Obj_Init(1);
    Model_Setup(ObjectSlot(1), kModel + 0x400);
    EXPECT_EQ(ObjAt(ObjectSlot(1)).parts, 0u);
    EXPECT_EQ(ObjAt(ObjectSlot(1)).part_count, 0u);

    // 32 parts: 31 built, said once however often it happens.
    std::vector<Entry> big(32, Entry{0, 5, 0, 0});
    big[0].parent = -1;
    WriteModel(big, 32, kModel + 0x800);
    testing::internal::CaptureStderr();
    Obj_Init(2);
    Model_Setup(ObjectSlot(2), kModel + 0x800);
    Obj_Init(3);
    Model_Setup(ObjectSlot(3), kModel + 0x800);
    const std::string big_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Chain(ObjectSlot(2)).size(), 31u);
    EXPECT_EQ(ObjAt(ObjectSlot(2)).part_count, 31u);
    EXPECT_EQ(big_err, "world: model 0x620800 has 32 parts, 31 used\n");

    // A pool that runs out mid-model ends the chain with the parts made and
    // keeps the model's count; said once.
    std::vector<Entry> twenty(20, Entry{0, 5, 0, 0});
    twenty[0].parent = -1;
    WriteModel(twenty, 20, kModel + 0xC00);
    u32 used = 3 + 31 + 31;
    while (used < 100 - 15) {
        ASSERT_NE(Part_Alloc(), 0u);
        ++used;
    }
    testing::internal::CaptureStderr();
    Obj_Init(3);
    Model_Setup(ObjectSlot(3), kModel + 0xC00);
    Obj_Init(1);
    Model_Setup(ObjectSlot(1), kModel + 0xC00);  // nothing left at all
    const std::string full_err = testing::internal::GetCapturedStderr();
    const std::vector<GuestAddr> cut = Chain(ObjectSlot(3));
    ASSERT_EQ(cut.size(), 15u);
    EXPECT_EQ(PartAt(cut.back()).next, 0u);
    EXPECT_EQ(ObjAt(ObjectSlot(3)).part_count, 20u);
    EXPECT_EQ(ObjAt(ObjectSlot(1)).parts, 0u);
    EXPECT_EQ(ObjAt(ObjectSlot(1)).part_count, 20u);
    EXPECT_EQ(Part_Alloc(), 0u);
    EXPECT_EQ(full_err, "world: part pool full for model 0x620C00\n");
    for (u32 n = 0; n < 4; ++n)
        if (ObjAt(ObjectSlot(n)).parts != 0) Obj_UpdateMatrix(ObjectSlot(n));
}

TEST_F(Objects, PartsAskedPastTheChainGiveZero) {
    WriteModel({{0, 0, 0, -1}, {0, 1, 0, 0}, {0, 2, 0, 1}});
    Obj_Init(0);
    Model_Setup(ObjectSlot(0), kModel);
    const std::vector<GuestAddr> parts = Chain(ObjectSlot(0));
    EXPECT_EQ(Obj_Part(ObjAt(ObjectSlot(0)).parts, 0), parts[0]);
    EXPECT_EQ(Obj_Part(ObjAt(ObjectSlot(0)).parts, 2), parts[2]);
    EXPECT_EQ(Obj_Part(ObjAt(ObjectSlot(0)).parts, 3), 0u);
    EXPECT_EQ(Obj_Part(ObjAt(ObjectSlot(0)).parts, 14), 0u);
    EXPECT_EQ(Obj_Part(0, 0), 0u);
}

TEST_F(Objects, SavingPositionsSyncsPartsOnlyPastTheInitState) {
    WriteModel({{0, 0, 0, -1}, {0, 1, 0, 0}});
    Obj_Init(0);
    const GuestAddr obj = ObjectSlot(0);
    Model_Setup(obj, kModel);
    ObjectRecord& o = ObjAt(obj);
    o.x = 11;
    o.y = 22;
    o.z = 33;
    PartRecord& p = PartAt(Chain(obj)[1]);
    p.x = 5;
    p.y = 6;
    p.z = 7;
    Obj_SavePos(obj);  // top state 0: the parts keep their saved positions
    EXPECT_EQ(o.prev_x, 11);
    EXPECT_EQ(o.prev_z, 33);
    EXPECT_EQ(p.saved[0], 0);
    o.state = 1;
    Obj_SavePos(obj);
    EXPECT_EQ(p.saved[0], 5);
    EXPECT_EQ(p.saved[1], 6);
    EXPECT_EQ(p.saved[2], 7);
}

TEST_F(Objects, DisableReturnsThePartsOfAnActiveObjectOnly) {
    WriteModel({{0, 0, 0, -1}, {0, 1, 0, 0}});
    Obj_Init(0);
    const GuestAddr obj = ObjectSlot(0);
    Model_Setup(obj, kModel);
    const std::vector<GuestAddr> parts = Chain(obj);
    ObjAt(obj).flags = 0;
    Obj_Disable(obj);  // not active: nothing happens
    EXPECT_EQ(ObjAt(obj).parts, parts[0]);
    ObjAt(obj).flags = kObjActive | kObjVisible;
    EXPECT_EQ(RoutineCall(rid::Obj_Disable, obj), 0u);
    EXPECT_EQ(ObjAt(obj).flags, 0u);
    EXPECT_EQ(ObjAt(obj).parts, 0u);
    for (GuestAddr p : parts) EXPECT_EQ(PartAt(p).flags, 0u);
    EXPECT_EQ(Part_Alloc(), parts[0]);
}

// ---- Visibility ----

// A camera zone whose view quad (at +0x1C) covers x, z in -1000..1000.
void WriteViewZone() {
    const i16 quad[8] = {-1000, -1000, -1000, 1000, 1000, 1000, 1000, -1000};
    for (int i = 0; i < 8; ++i) g_set_i16(kZone + 0x1C + 2 * i, quad[i]);
}

TEST_F(Objects, VisibilityFollowsTheViewQuadAndDepth) {
    WriteViewZone();
    WriteModel({{0, 0, 0, -1}, {0, 1, 0, 0}});
    struct Case {
        const char* what;
        u32 flags;
        i16 x, z;
        bool flag_3_10;
        bool zone;
        bool visible;
    } cases[] = {
        {"view test, inside", 5, 0, 0, false, true, true},
        {"view test, outside", 7, 2000, 0, false, true, false},
        {"view test, z 32000", 5, 0, 32000, true, true, true},
        {"view test, z 32001 inside by the flag", 7, 0, 32001, true, true, false},
        {"view test, z -32000", 5, 0, -32000, true, true, true},
        {"view test, z -32001", 7, 0, -32001, true, true, false},
        {"view test, flag (3,10) shows all", 5, 5000, 5000, true, true, true},
        {"view test, no camera zone", 7, 0, 0, false, false, false},
        {"no view test, visible kept", 3, 5000, 0, false, true, true},
        {"no view test, hidden kept", 1, 0, 0, false, true, false},
        {"inactive, bit 2 set", 6, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj_Init(0);
        const GuestAddr obj = ObjectSlot(0);
        Model_Setup(obj, kModel);
        ObjectRecord& o = ObjAt(obj);
        o.flags = c.flags;
        o.x = c.x;
        o.z = c.z;
        Flag_Set(3, 10, c.flag_3_10);
        Gs().camera_view_zone = c.zone ? kZone : 0;
        // The parts start opposite to the expected result.
        for (GuestAddr p : Chain(obj)) PartAt(p).flags = c.visible ? 1u : 3u;
        Hidden_UpdateAll();
        EXPECT_EQ((o.flags & kObjVisible) != 0, c.visible);
        EXPECT_EQ(o.flags & ~kObjVisible, c.flags & ~kObjVisible);
        for (GuestAddr p : Chain(obj)) EXPECT_EQ((PartAt(p).flags & kPartVisible) != 0, c.visible);
        Obj_Free(obj);
    }
}

TEST_F(Objects, ObjectEffectsAreTestedOnlyWhenFreeStanding) {
    WriteViewZone();
    Gs().camera_view_zone = kZone;
    struct Case {
        const char* what;
        u32 flags;
        GuestAddr owner;
        i16 x;
        u32 want;
    } cases[] = {
        {"free, inside", 5, 0, 0, 7},
        {"free, outside", 7, 0, 3000, 5},
        {"owned, outside", 7, ObjectSlot(0), 3000, 7},
        {"owned, inside, hidden", 5, ObjectSlot(0), 0, 5},
        {"no view test", 3, 0, 3000, 3},
        {"not in use", 6, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjEffRecord& e = ObjEffAt(ObjEffSlot(13));
        e.flags = c.flags;
        e.owner = c.owner;
        e.x = c.x;
        e.z = 0;
        Hidden_UpdateAll();
        EXPECT_EQ(e.flags, c.want);
    }
}

TEST_F(Objects, PosHiddenReadsTheViewQuadAsGiven) {
    WriteViewZone();
    const GuestAddr point = 0x623000;
    g_set_i16(point, 1000);
    g_set_i16(point + 4, -1000);  // a corner counts as inside
    EXPECT_EQ(Pos_Hidden(point), 0u);
    Gs().camera_view_zone = kZone;
    EXPECT_EQ(Pos_Hidden(point), 1u);
    g_set_i16(point, 1001);
    EXPECT_EQ(Pos_Hidden(point), 0u);
    Flag_Set(3, 10, 1);
    EXPECT_EQ(Pos_Hidden(point), 1u);
}

// ---- Rooms ----

TEST_F(Objects, KillCountOfTheCurrentRoomWrapsAtEightBits) {
    EXPECT_EQ(Room_GlobalIndex(1, 0), 6u);
    EXPECT_EQ(Room_GlobalIndex(9, 6), 88u);
    Gs().stage = 9;
    Gs().room = 6;
    const GuestAddr count = GsAddr(0x12D0 + 88);
    EXPECT_EQ(Room_CountUp(), 1u);
    EXPECT_EQ(g_u8(count), 1u);
    EXPECT_EQ(g_u8(count - 1), 0u);
    EXPECT_EQ(g_u8(count + 1), 0u);
    g_set_u8(count, 255);
    EXPECT_EQ(Room_CountUp(), 0u);
    EXPECT_EQ(g_u8(count), 0u);
}

TEST_F(Objects, NothingDoesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RoutineCall(rid::Nothing, 0x1234), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
