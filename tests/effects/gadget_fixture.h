// A room for the stage-gadget and flame tests: 8 objects, 40 effect objects
// (2 front slots), 8 stage effects, 20 object effects, area 0's kind tables
// and drawing buffer 0 current; helpers for records, live effect objects and
// a body for the player.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "effect_fixture.h"
#include "state/object_record.h"
#include "support/frame_buffers.h"
#include "world/objects.h"

namespace gadget_test {

using effect_test::kFront;
using effect_test::kPool;

class Gadgets : public room_test::RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.objects_minus1 = 7,
                  .effects = kPool,
                  .effect_front = kFront,
                  .stages_minus1 = 7,
                  .stage_script = 3,
                  .obj_effs_minus12 = 8});
        Gs().effect_chain_head = kChainEnd;
        Area0_SetTables();
        FrameBuffers();
        for (u32 i = 0; i < ObjectCount(); ++i) ObjAt(ObjectSlot(i)).flags = 1;
    }
    // A record in use of kind `kind` with its step 0; `params` at +0x0C on.
    static GuestAddr Record(u8 kind, std::initializer_list<i16> params = {}, u8 param = 0) {
        const GuestAddr r = StageEffSlot(2);
        g_fill(r, 0, kStageEffSize);
        StageEffAt(r).flags = kStageEffInUse;
        StageEffAt(r).kind = kind;
        StageEffAt(r).param = param;
        GuestAddr p = r + 0x0C;
        for (i16 v : params) {
            g_set_i16(p, v);
            p += 2;
        }
        return r;
    }
    static bool InUse(GuestAddr r) { return (StageEffAt(r).flags & kStageEffInUse) != 0; }
    static std::vector<GuestAddr> Live(u8 type) {
        std::vector<GuestAddr> out;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const GuestAddr e = EffectSlot(i);
            if ((EffAt(e).flags & kEffInUse) != 0 && EffAt(e).type == type) out.push_back(e);
        }
        return out;
    }
    // A body of n parts for object 0: part k stands at (1000 k, -10 k, 7 k)
    // with an identity world matrix.
    static void Body(u32 n) {
        GuestAddr prev = 0;
        for (u32 k = 0; k < n; ++k) {
            const GuestAddr p = Part_Alloc();
            ASSERT_NE(p, 0u);
            PartRecord& pr = PartAt(p);
            for (u32 i = 0; i < 3; ++i) pr.world.m[i][i] = 4096;
            pr.x = static_cast<i16>(1000 * k);
            pr.y = static_cast<i16>(-10 * static_cast<i32>(k));
            pr.z = static_cast<i16>(7 * k);
            pr.world.t[0] = pr.x;
            pr.world.t[1] = pr.y;
            pr.world.t[2] = pr.z;
            if (prev == 0) ObjAt(ObjectSlot(0)).parts = p;
            else PartAt(prev).next = p;
            prev = p;
        }
    }
};

}  // namespace gadget_test
