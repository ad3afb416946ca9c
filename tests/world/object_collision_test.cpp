// Objects pushed out of each other's collision cylinders.
#include <gtest/gtest.h>

#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "world/collision.h"
#include "world/world_fixture.h"

namespace {

class ObjectCollision : public WorldTest {
   protected:
    // Objects 0 and 1, each with one cylinder of radius 100, object 1 at
    // (x, y, z) from object 0 at the origin.
    void Pair(i16 x, i16 y, i16 z, u32 flags0 = kObjActive, u32 flags1 = kObjActive) {
        Place(0, 0, 0, 0, flags0).cylinders_b = Cylinders({Cyl(100)});
        Place(1, x, y, z, flags1).cylinders_b = Cylinders({Cyl(100)});
    }
    // A fresh machine of n slots, object 0 at the origin with one cylinder of
    // radius 100 on itself or on part 1 of its chain of two (part 1 not
    // turned); the chain's first part.
    GuestAddr OwnCylinderOn(u8 part, u32 n) {
        FreshGuest();
        SetSlots(n);
        Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 0, 0, part)});
        const GuestAddr first = Parts(0, 2);
        for (int i = 0; i < 3; ++i) PartAt(first + kPartSize).world.m[i][i] = 4096;
        return first;
    }
};

TEST_F(ObjectCollision, OverlapPushesTheObjectOutAndNotTheOther) {
    Pair(150, 0, 0);
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, -54);  // 200 + 4 - 150
    EXPECT_EQ(Obj(0).z, 0);
    EXPECT_EQ(Obj(1).x, 150);
    EXPECT_EQ(Obj(0).touched, 1u << 1);
}

TEST_F(ObjectCollision, PushesAndTheirShifts) {
    const struct {
        const char* what;
        u32 flags0, flags1;
        u8 soft0, soft1;
        i16 want_x;
        u32 want_count;
    } cases[] = {
        {"plain", kObjActive, kObjActive, 0, 0, 54, 1},
        {"own cylinder soft", kObjActive, kObjActive, kCylSoft, 0, 54 >> 4, 1},
        {"other cylinder soft", kObjActive, kObjActive, 0, kCylSoft, 54 >> 4, 1},
        {"other pushes softly", kObjActive, kObjActive | kObjPushesSoftly, 0, 0, 54 >> 4, 1},
        {"not pushed", kObjActive | kObjNotPushed, kObjActive, 0, 0, 0, 1},
        {"other left out of the test", kObjActive, kObjActive | kObjNoObjTest, 0, 0, 0, 0},
        {"other inactive", kObjActive, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(4);
        Place(0, 0, 0, 0, c.flags0).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 0, c.soft0)});
        Place(1, -150, 0, 0, c.flags1).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 0, c.soft1)});
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), c.want_count);
        EXPECT_EQ(Obj(0).x, c.want_x);
        EXPECT_EQ(Obj(0).touched, c.want_count ? 2u : 0u);
    }
}

TEST_F(ObjectCollision, SoftPushesShiftArithmetically) {
    Pair(150, 0, 0, kObjActive, kObjActive | kObjPushesSoftly);
    Obj_CollideObjs(Slot(0));
    EXPECT_EQ(Obj(0).x, -54 >> 4);  // -4: the shift rounds toward minus infinity
}

TEST_F(ObjectCollision, AnObjectMakingNoTestIsStillTestedAgainst) {
    Pair(150, 0, 0, kObjActive | kObjNoOwnTest);
    Obj(0).touched = 0xDEAD;
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 0u);
    EXPECT_EQ(Obj(0).x, 0);
    EXPECT_EQ(Obj(0).touched, 0xDEADu);
    EXPECT_EQ(Obj_CollideObjs(Slot(1)), 1u);
    EXPECT_EQ(Obj(1).x, 204);
    EXPECT_EQ(Obj(0).x, 0);
}

TEST_F(ObjectCollision, NoListMeansNoTest) {
    Pair(150, 0, 0);
    Obj(0).cylinders_b = 0;
    Obj(0).touched = 5;
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 0u);
    EXPECT_EQ(Obj(0).touched, 5u);
    // The other object without a list is skipped.
    Obj(0).cylinders_b = Cylinders({Cyl(100)});
    Obj(1).cylinders_b = 0;
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 0u);
    EXPECT_EQ(Obj(0).x, 0);
}

TEST_F(ObjectCollision, TheRangePreTestIncludesTenThousand) {
    // Cylinders wide enough to overlap at 10001: only the pre-test parts them.
    for (const i16 d : {10000, 10001, -10000, -10001}) {
        FreshGuest();
        SetSlots(2);
        Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(6000)});
        Place(1, 0, 0, d).cylinders_b = Cylinders({Cyl(6000)});
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), (d == 10000 || d == -10000) ? 1u : 0u) << d;
        Place(0, 0, 0, 0);
        Place(1, d, 0, 0);
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), (d == 10000 || d == -10000) ? 1u : 0u) << d;
    }
}

TEST_F(ObjectCollision, HalfHeightsApartAndTouching) {
    for (const i16 dy : {200, 201, -200, -201}) {
        Pair(150, dy, 0);
        Obj(0).x = 0;
        Obj(0).cylinders_b = Cylinders({Cyl(100, 120)});
        Obj(1).cylinders_b = Cylinders({Cyl(100, 80)});
        const u32 want = (dy == 200 || dy == -200) ? 1 : 0;
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), want) << dy;
    }
}

TEST_F(ObjectCollision, TheSameCentrePushesAlongZ) {
    Pair(0, 0, 0);
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, 0);
    EXPECT_EQ(Obj(0).z, 204);
}

TEST_F(ObjectCollision, PartsMoveWithTheObject) {
    Pair(150, 0, 0);
    const GuestAddr first = Parts(0, 3);
    Obj_CollideObjs(Slot(0));
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(PartAt(first + i * kPartSize).x, -54) << i;
        EXPECT_EQ(PartAt(first + i * kPartSize).z, 0) << i;
    }
}

TEST_F(ObjectCollision, HighSlotsSetTheirBitModuloThirtyTwo) {
    SetSlots(34);
    Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100)});
    Place(33, 150, 0, 0).cylinders_b = Cylinders({Cyl(100)});
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).touched, 1u << 1);
}

TEST_F(ObjectCollision, TheResultCountsCylinderContacts) {
    // Two cylinders each, all overlapping, the object held in place.
    Place(0, 0, 0, 0, kObjActive | kObjNotPushed).cylinders_b = Cylinders({Cyl(100), Cyl(100, 1000, 0, -300)});
    Place(1, 50, 0, 0).cylinders_b = Cylinders({Cyl(100), Cyl(100, 1000, 0, -300)});
    Place(2, 0, 0, 50).cylinders_b = Cylinders({Cyl(100)});
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 6u);
    EXPECT_EQ(Obj(0).touched, (1u << 1) | (1u << 2));
}

TEST_F(ObjectCollision, RotationsComeFromTheAnglesNotTheStoredMatrix) {
    // Facing +x (yaw 1024), the cylinder 200 ahead sits at x = 200; the
    // stored matrix (zero) would put it at the object's centre.
    Pair(300, 0, 0);
    Obj(0).yaw = 1024;
    Obj(0).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 200)});
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, -104);  // 200 + 4 - 100
    // The other object's cylinder is turned by its own angles too.
    FreshGuest();
    SetSlots(2);
    Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100)});
    Place(1, 300, 0, 0).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 200)});
    Obj(1).yaw = 3072;  // facing -x: its cylinder at x = 100
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, -104);
}

// Each object's test turns its own cylinders and the others' by their
// angles as they stand then: one that turns between two tests is turned
// anew, and turned back it is where it was. Object 1 stands at x = 300; the
// one that turns has its cylinder 200 ahead of it.
TEST_F(ObjectCollision, AnObjectTurningBetweenTestsIsTurnedAnew) {
    const struct {
        u32 turning;  // the object that turns
        i16 yaw;
        i16 want_x;  // object 0, from the origin
    } steps[] = {
        {1, 3072, -104},  // the other facing -x: its cylinder at x = 100, overlapping: 200 + 4 - 100
        {1, 1024, 0},     // facing +x: at x = 500, apart
        {1, 0, 0},        // facing +z: at (300, 200), apart
        {1, 3072, -104},  // back
        {0, 1024, -104},  // ours facing +x: our cylinder at x = 200, overlapping
        {0, 3072, 0},     // facing -x: at x = -200, apart
        {0, 0, 0},        // facing +z: at (0, 200), apart
        {0, 1024, -104},  // back
    };
    u32 placed = 2;
    for (const auto& st : steps) {
        SCOPED_TRACE(testing::Message() << "object " << st.turning << " at yaw " << st.yaw);
        if (st.turning != placed) {
            placed = st.turning;
            Place(0, 0, 0, 0).cylinders_b = Cylinders({placed == 0 ? Cyl(100, 1000, 0, 0, 200) : Cyl(100)});
            Place(1, 300, 0, 0).cylinders_b = Cylinders({placed == 1 ? Cyl(100, 1000, 0, 0, 200) : Cyl(100)});
        }
        Obj(0).x = 0;
        Obj(st.turning).yaw = st.yaw;
        Obj_CollideObjs(Slot(0));
        EXPECT_EQ(Obj(0).x, st.want_x);
        EXPECT_EQ(Obj(0).z, 0);
    }
}

// Each object's test turns the others' part cylinders by the parts'
// matrices as they stand then: between two tests the part's matrix, the
// chain the cylinder's part is found by, the cylinder's offset or the
// part's place may change, and the second test sees the change; with no
// change it pushes as the first did.
TEST_F(ObjectCollision, AnOtherObjectsPartChangingBetweenTestsIsTurnedAnew) {
    // Object 1 at x = 300; its cylinder on part 1, 200 along z turned to
    // -x by the part's matrix: at x = 100, overlapping object 0's, which
    // the push takes to x = -104 (200 + 4 - 100).
    const struct {
        const char* name;
        void (*change)(GuestAddr first, GuestAddr cylinder);
        i16 want_x;  // object 0 after the second test
    } cases[] = {
        {"nothing", [](GuestAddr, GuestAddr) {}, -104},
        {"the part's matrix turned back to the identity",
         [](GuestAddr first, GuestAddr) {
             GeomMatrix& m = PartAt(first + kPartSize).world;
             m = GeomMatrix{};
             for (int i = 0; i < 3; ++i) m.m[i][i] = 4096;  // the cylinder at (300, 200): apart
         },
         0},
        {"the chain leading to another part",
         [](GuestAddr first, GuestAddr) {
             const GuestAddr other = first + 2 * kPartSize;  // the identity, at x = 300
             PartAt(first).next = other;
         },
         0},
        {"the cylinder's offset",
         [](GuestAddr, GuestAddr cylinder) { g_ref<CollCylinder>(cylinder).offset[2] = 0; },  // at x = 300: apart
         0},
        {"the part's place",
         [](GuestAddr first, GuestAddr) { PartAt(first + kPartSize).x = 500; },  // at x = 300: apart
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshGuest();
        SetSlots(2);
        Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100)});
        ObjectRecord& other = Place(1, 300, 0, 0);
        other.cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 200, 0, 1)});
        const GuestAddr first = Parts(1, 3);
        PartAt(first + 2 * kPartSize).next = 0;  // a third part off the chain
        GeomMatrix& m = PartAt(first + kPartSize).world;
        m.m[0][2] = -4096;
        m.m[1][1] = 4096;
        m.m[2][0] = 4096;
        for (int i = 0; i < 3; ++i) PartAt(first + 2 * kPartSize).world.m[i][i] = 4096;
        PartAt(first + kPartSize).next = 0;
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
        EXPECT_EQ(Obj(0).x, -104);
        Obj(0).x = 0;
        c.change(first, other.cylinders_b);
        Obj_CollideObjs(Slot(0));
        EXPECT_EQ(Obj(0).x, c.want_x);
        EXPECT_EQ(Obj(0).z, 0);
    }
}

TEST_F(ObjectCollision, CylinderTestOnItsOwn) {
    constexpr GuestAddr kA = 0x610000, kB = 0x610010, kOut = 0x610020;
    auto put = [](GuestAddr at, i16 x, i16 y, i16 z, i16 r) {
        g_set_i16(at, x);
        g_set_i16(at + 2, y);
        g_set_i16(at + 4, z);
        g_set_i16(at + 6, r);
    };
    put(kA, 0, 0, 0, 100);
    put(kB, 150, 0, 0, 100);
    g_fill(kOut, 0xAA, 8);
    EXPECT_EQ(Coll_Cylinders(kA, kB, kOut, 100u << 16 | 100), 1u);
    EXPECT_EQ(g_i16(kOut), -54);
    EXPECT_EQ(g_i16(kOut + 4), 0);
    // Apart on x/z: the push is cleared.
    put(kB, 250, 0, 0, 100);
    g_fill(kOut, 0xAA, 8);
    EXPECT_EQ(Coll_Cylinders(kA, kB, kOut, 100u << 16 | 100), 0u);
    EXPECT_EQ(g_i16(kOut), 0);
    EXPECT_EQ(g_i16(kOut + 4), 0);
    // Apart in height: the push is not written.
    put(kB, 150, 300, 0, 100);
    g_fill(kOut, 0xAA, 8);
    EXPECT_EQ(Coll_Cylinders(kA, kB, kOut, 100u << 16 | 100), 0u);
    EXPECT_EQ(g_u16(kOut), 0xAAAAu);
}

TEST_F(ObjectCollision, TheRoutineTableRunsTheTest) {
    Pair(150, 0, 0);
    EXPECT_EQ(RoutineCall(rid::Obj_CollideObjs, Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, -54);
}

TEST_F(ObjectCollision, GenericFigureCylinderLists) {
    const CollCylinder& a = g_ref<CollCylinder>(kGenericCylinders);
    const CollCylinder& b = g_ref<CollCylinder>(kGenericCylindersLow);
    EXPECT_EQ(a.offset[0], 0);
    EXPECT_EQ(a.offset[1], 0);
    EXPECT_EQ(a.offset[2], 0);
    EXPECT_EQ(a.radius, 460);
    EXPECT_EQ(a.half_height, 840);
    EXPECT_EQ(a.part, kCylOnObject);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(b.offset[0], 0);
    EXPECT_EQ(b.offset[1], -350);
    EXPECT_EQ(b.offset[2], 0);
    EXPECT_EQ(b.radius, 380);
    EXPECT_EQ(b.half_height, 840);
    EXPECT_EQ(b.part, kCylOnObject);
    EXPECT_EQ(b.flags, 0);
}

// A push moves the object and its parts before its next pair is tested: the
// other object's second cylinder, overlapping before the push and clear
// after it, pushes no more; for a cylinder on the object and one on a part.
TEST_F(ObjectCollision, APushMovesTheObjectBeforeItsNextPairIsTested) {
    for (const u8 part : {u8{kCylOnObject}, u8{1}}) {
        SCOPED_TRACE(+part);
        const GuestAddr first = OwnCylinderOn(part, 2);
        // Object 1 at x = 150: a cylinder on its centre, which pushes object 0
        // to x = -54 (200 + 4 - 150), and one 40 further on, 190 from object 0
        // before that push and 244 after it.
        Place(1, 150, 0, 0).cylinders_b = Cylinders({Cyl(100), Cyl(100, 1000, 40)});
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
        EXPECT_EQ(Obj(0).x, -54);
        EXPECT_EQ(PartAt(first + kPartSize).x, -54);
    }
}

// A cylinder hung from a part is placed by the part's
// matrix and position.
TEST_F(ObjectCollision, ACylinderOnAPartFollowsThePart) {
    Pair(1150, 0, 0);
    const GuestAddr first = Parts(0, 2);
    PartRecord& p1 = PartAt(first + kPartSize);
    p1.x = 1000;
    for (int i = 0; i < 3; ++i) p1.world.m[i][i] = 4096;
    Obj(0).cylinders_b = Cylinders({Cyl(100, 1000, 0, 0, 0, 0, 1)});
    EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
    EXPECT_EQ(Obj(0).x, -54);
}

// Pairs near the edge of what a cheap look at the other object's list can
// tell apart: each comes out as the full test of every cylinder pair gives
// it. Object 0 at (x0, 0, z0) with one cylinder; object 1 at (x1, 0, z1) with
// one or two, turned by its yaw.
TEST_F(ObjectCollision, PairsAtTheEdgeOfAFarLookComeOutAsTheFullTest) {
    const struct {
        const char* what;
        i16 x0, z0;
        CollCylinder own;
        i16 x1, z1, yaw1;
        std::vector<CollCylinder> other;
        u32 want_count;
        i16 want_x, want_z;
    } cases[] = {
        {"just touching on z", 0, 0, Cyl(100), 0, 199, 0, {Cyl(100)}, 1, -1, -5},
        {"just apart on z", 0, 0, Cyl(100), 0, 200, 0, {Cyl(100)}, 0, 0, 0},
        {"a little more apart on z", 0, 0, Cyl(100), 0, 202, 0, {Cyl(100)}, 0, 0, 0},
        // 500 along z turned to -x: at x = 100, though the object is 600 off.
        {"an offset turned across the gap", 0, 0, Cyl(100), 600, 0, 3072, {Cyl(100, 1000, 0, 0, 500)}, 1, -104, 0},
        {"negative radii", 0, 0, Cyl(-100), 150, 0, 0, {Cyl(-100)}, 1, 346, 0},
        // Both centres past 32767 and wrapped to -32036.
        {"centres wrapped past the 16-bit edge",
         24000,
         0,
         Cyl(100, 1000, 9500),
         32500,
         0,
         0,
         {Cyl(100, 1000, 1000)},
         1,
         0,
         204},
        // 34,000 apart on both axes: the squared distance wraps in 32 bits.
        {"a squared distance past 31 bits",
         0,
         0,
         Cyl(100, 1000, -2000, 0, -2000),
         0,
         0,
         0,
         {Cyl(100, 1000, 32000, 0, 32000)},
         1,
         -145,
         -145},
        // 100 past the edge wraps to -32,736: 55,436 from object 0, a square
        // that wraps in 32 bits.
        {"a centre wrapped far from where it would be",
         22700,
         0,
         Cyl(100),
         32700,
         0,
         0,
         {Cyl(100, 1000, 100)},
         1,
         204,
         0},
        // Our centre 25,000 off on both axes, 33,000 from the other's: the
        // squared distance wraps in 32 bits though neither object is near
        // the 16-bit edge.
        {"our centre far enough for a squared distance past 31 bits",
         0,
         0,
         Cyl(100, 1000, -25000, 0, -25000),
         8000,
         8000,
         0,
         {Cyl(100)},
         1,
         -145,
         -145},
        {"the same the other way round",
         0,
         0,
         Cyl(100, 1000, 25000, 0, 25000),
         -8000,
         -8000,
         0,
         {Cyl(100)},
         1,
         144,
         144},
        {"a diagonal offset turned onto x", 0, 0, Cyl(100), 520, 0, 2560, {Cyl(100, 1000, 300, 0, 300)}, 1, -109, 0},
        {"a far cylinder on a part and then a near one",
         0,
         0,
         Cyl(100),
         3000,
         0,
         0,
         {Cyl(100, 1000, 0, 0, 0, 0, 1), Cyl(100, 1000, -2850, 0, 0, 0, 1)},
         1,
         -54,
         0},
        {"a far cylinder and then a near one",
         0,
         0,
         Cyl(100),
         3000,
         0,
         0,
         {Cyl(100), Cyl(100, 1000, -2850)},
         1,
         -54,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(2);
        Place(0, c.x0, 0, c.z0).cylinders_b = Cylinders({c.own});
        Place(1, c.x1, 0, c.z1).cylinders_b = Cylinders(c.other);
        Obj(1).yaw = c.yaw1;
        const GuestAddr first = Parts(1, 2);
        for (int i = 0; i < 3; ++i) PartAt(first + kPartSize).world.m[i][i] = 4096;
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), c.want_count);
        EXPECT_EQ(Obj(0).x, static_cast<i16>(c.x0 + c.want_x));
        EXPECT_EQ(Obj(0).z, static_cast<i16>(c.z0 + c.want_z));
    }
}

// The other object's cylinders name the parts of its chain of four out of
// order, and one names a part past the chain's end (it hangs from the object
// at x = 3000); one part stands 150 from object 0, the rest thousands away,
// and each part's matrix turns the cylinder's offset of 100 along z to -x.
// Only the cylinder on the near part touches, whatever comes before it.
TEST_F(ObjectCollision, CylindersOnPartsNamedOutOfChainOrderFollowTheirParts) {
    const struct {
        const char* what;
        std::vector<u8> parts;  // what each cylinder hangs from
        int near;               // the part at x = 250 (its cylinder at 150), -1 for none
        u32 want_count;
        i16 want_x;
    } cases[] = {
        {"parts falling then rising, the near one last", {3, 1, 2}, 2, 1, -54},
        {"parts falling then rising, the near one first", {3, 1, 2}, 3, 1, -54},
        {"a part named again after a lower one", {2, 0, 2}, 2, 1, -54},
        {"the near part named by no cylinder", {3, 0, 2}, 1, 0, 0},
        {"the head part near", {1, 2, 0}, 0, 1, -54},
        {"a part past the chain's end, on the object", {1, 7, 3}, -1, 0, 0},
        {"the place just past the chain's end, after a farther one", {7, 4}, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(2);
        Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100)});
        std::vector<CollCylinder> list;
        for (const u8 n : c.parts) list.push_back(Cyl(100, 1000, 0, 0, 100, 0, n));
        Place(1, 3000, 0, 0).cylinders_b = Cylinders(list);
        const GuestAddr first = Parts(1, 4);
        for (int k = 0; k < 4; ++k) {
            PartRecord& part = PartAt(first + static_cast<u32>(k) * kPartSize);
            part.x = static_cast<i16>(k == c.near ? 250 : 5000 + 1000 * k);
            part.world.m[0][2] = -4096;
            part.world.m[1][1] = 4096;
            part.world.m[2][0] = 4096;
        }
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), c.want_count);
        EXPECT_EQ(Obj(0).x, c.want_x);
        EXPECT_EQ(Obj(0).z, 0);
    }
}

// A push moves the object into a third object that was apart from where it
// stood when the test began: that pair is tested where it stands now.
TEST_F(ObjectCollision, APushIntoAThirdObjectIsTestedThere) {
    for (const u8 part : {u8{kCylOnObject}, u8{1}}) {
        SCOPED_TRACE(+part);
        const GuestAddr first = OwnCylinderOn(part, 3);
        Place(1, 150, 0, 0).cylinders_b = Cylinders({Cyl(100)});   // pushes object 0 to x = -54
        Place(2, -250, 0, 0).cylinders_b = Cylinders({Cyl(100)});  // 250 off before it, 196 after
        EXPECT_EQ(Obj_CollideObjs(Slot(0)), 2u);
        EXPECT_EQ(Obj(0).x, -46);  // -54 + 200 + 4 - 196
        EXPECT_EQ(PartAt(first + kPartSize).x, -46);
        EXPECT_EQ(Obj(0).touched, (1u << 1) | (1u << 2));
    }
}

// The scratch the test leaves holds the rotation of the last object in
// range and its last cylinder's offset turned by it, whether that object was
// near or far, its list on the object or on its parts.
TEST_F(ObjectCollision, TheScratchEndsWithTheLastObjectInRange) {
    for (const u8 part : {u8{kCylOnObject}, u8{1}}) {
        SCOPED_TRACE(+part);
        FreshGuest();
        SetSlots(4);
        Place(0, 0, 0, 0).cylinders_b = Cylinders({Cyl(100)});
        Place(1, 150, 0, 0).cylinders_b = Cylinders({Cyl(100)});
        Place(2, 4000, 0, 0).cylinders_b = Cylinders(
            {Cyl(100, 1000, 30, 0, 70, 0, part), Cyl(50, 1000, 40, 25, -60, 0, part)});
        const GuestAddr first = Parts(2, 2);
        GeomMatrix& m = PartAt(first + kPartSize).world;
        m.m[0][2] = -4096;
        m.m[1][0] = 1024;  // the height takes some of x
        m.m[1][1] = 4096;
        m.m[2][0] = 4096;
        Obj(2).yaw = 700;
        Obj(2).pitch = 90;
        Place(3, 20000, 0, 0).cylinders_b = Cylinders({Cyl(100)});  // out of range
        const GuestAddr s = Scratch_Alloc(72);
        Scratch_Free(72);
        // Twice: the second test finds the rotations it made in the first.
        for (int k = 0; k < 2; ++k) {
            Obj(0).x = 0;
            g_fill(s, 0xAA, 72);
            EXPECT_EQ(Obj_CollideObjs(Slot(0)), 1u);
        }
        // What the last object's rotation and turn give, made apart.
        const GuestAddr want = Crt_malloc(40);
        RotMatrix(Slot(2) + offsetof(ObjectRecord, pitch), want);
        const GuestAddr frame = part == kCylOnObject ? want : first + kPartSize + offsetof(PartRecord, world);
        ApplyMatrixSV(frame, Obj(2).cylinders_b + sizeof(CollCylinder), want + 32);
        EXPECT_EQ(std::memcmp(g_ptr(s + sizeof(GeomMatrix)), g_ptr(want), 20), 0);
        EXPECT_EQ(std::memcmp(g_ptr(s + 2 * sizeof(GeomMatrix)), g_ptr(want + 32), 6), 0);
        EXPECT_EQ(g_u16(s + 2 * sizeof(GeomMatrix) + 6), 0xAAAAu);
    }
}

}  // namespace
