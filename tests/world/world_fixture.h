// A room's objects for collision and zone tests: an object array of a few
// slots in the guest heap (GameState +0x940, count word), cylinder lists and
// part chains built in code, and a check that every call gives back the
// scratch stack it takes.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "guest/heap.h"
#include "guest/memory.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "support/guest_machine.h"

class WorldTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        SetSlots(8);
    }
    void TearDown() override { EXPECT_EQ(Scratch_Depth(), 0u) << "scratch stack not given back"; }

    // A fresh object array of n zeroed slots.
    void SetSlots(u32 n) {
        objects_ = Crt_malloc(n * kObjectSize);
        ASSERT_NE(objects_, 0u);
        g_fill(objects_, 0, n * kObjectSize);
        Gs().objects = objects_;
        g_set_u32(kObjectCount, n);
    }
    GuestAddr Slot(u32 j) const { return objects_ + j * kObjectSize; }
    ObjectRecord& Obj(u32 j) const { return ObjAt(Slot(j)); }

    // An active object at (x, y, z) that was there at the start of the frame
    // too, on the floor layer of its height.
    ObjectRecord& Place(u32 j, i16 x, i16 y, i16 z, u32 flags = kObjActive) {
        ObjectRecord& o = Obj(j);
        o.x = o.prev_x = x;
        o.y = o.prev_y = y;
        o.z = o.prev_z = z;
        o.floor_layer = static_cast<i16>(Coll_LayerOf(y));
        o.flags = flags;
        o.slot = static_cast<u8>(j);
        return o;
    }
    // Moves an object this frame from (px, pz) to (x, z).
    static void Move(ObjectRecord& o, i16 px, i16 pz, i16 x, i16 z) {
        o.prev_x = px;
        o.prev_z = pz;
        o.x = x;
        o.z = z;
    }

    // A cylinder list in the heap, the "another follows" bits set for all
    // but the last entry.
    static GuestAddr Cylinders(std::vector<CollCylinder> list) {
        const GuestAddr a = Crt_malloc(static_cast<u32>(list.size() * sizeof(CollCylinder)));
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + 1 < list.size()) list[i].flags |= kCylMore;
            g_write(a + static_cast<u32>(i * sizeof(CollCylinder)), &list[i], sizeof(CollCylinder));
        }
        return a;
    }
    static CollCylinder Cyl(i16 radius, i16 half = 1000, i16 x = 0, i16 y = 0, i16 z = 0, u8 flags = 0,
                            u8 part = kCylOnObject) {
        return CollCylinder{{x, y, z}, radius, half, part, flags};
    }

    // A chain of n parts hung from the object, each at the object's position.
    GuestAddr Parts(u32 j, u32 n) {
        ObjectRecord& o = Obj(j);
        const GuestAddr first = Crt_malloc(n * kPartSize);
        g_fill(first, 0, n * kPartSize);
        for (u32 i = 0; i < n; ++i) {
            PartRecord& p = PartAt(first + i * kPartSize);
            p.x = o.x;
            p.y = o.y;
            p.z = o.z;
            p.flags = kPartUsed;
            p.next = i + 1 < n ? first + (i + 1) * kPartSize : 0;
            p.parent = i == 0 ? Slot(j) : first + (i - 1) * kPartSize;
        }
        o.parts = first;
        o.part_count = n;
        return first;
    }

    GuestAddr objects_ = 0;
};
