// A room with effect objects for the effect-core tests: 8 objects, 40 effect
// objects (2 front slots), 8 stage effects, the area-0 kind tables, and
// helpers that write sprite animations and effect-slot controllers.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace effect_test {

inline constexpr u32 kPool = 40, kFront = 2;

// One frame of a test animation: pieces (N), flow and duration.
struct Frame {
    u8 pieces, flow, duration;
};

// Writes the frames one after the other (each N pieces long, at least 1
// piece of room for N = 0) and returns the first frame's address.
inline GuestAddr WriteAnim(GuestAddr at, std::initializer_list<Frame> frames) {
    GuestAddr p = at;
    for (const Frame& f : frames) {
        SpritePiece& s = g_ref<SpritePiece>(p);
        s = SpritePiece{1, 2, 16, 16, static_cast<u8>((f.flow << 5) | (f.pieces & 0x1F)), f.duration, -8, -8};
        p += sizeof(SpritePiece) * (f.pieces == 0 ? 1 : f.pieces);
    }
    return at;
}

inline u32 SlotOf(GuestAddr e) { return (e - Gs().effect_objects) / kEffectObjectSize; }

class EffectTest : public room_test::RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom(
            {.objects_minus1 = 7, .effects = kPool, .effect_front = kFront, .stages_minus1 = 7, .stage_script = 3});
        Gs().effect_chain_head = kChainEnd;
        Area0_SetTables();
    }
    // An effect-slot controller (or a record of another kind) in use with a
    // live count; a controller stands in its wait step, so a frame's
    // stage-effect pass leaves it waiting for its objects.
    static GuestAddr Owner(u8 kind, u8 live) {
        const GuestAddr s = StageEffSlot(1);
        StageEffAt(s).flags = kStageEffInUse;
        StageEffAt(s).kind = kind;
        if (kind == kStageKindSlots) StageEffAt(s).step = 2;
        StageEffAt(s).slots.live = live;
        return s;
    }
    // A type-3 sprite from the back of the pool; 0 when the pool is full and
    // nothing can be recycled.
    static GuestAddr Sprite(u8 look, GuestAddr owner = 0, u8 draw_flags = 0) {
        const GuestAddr e = K2_AllocBack();
        if (e == 0) return 0;
        EffectObject& x = EffAt(e);
        x.type = 3;
        x.look = look;
        x.owner = owner;
        x.draw_flags = draw_flags;
        return e;
    }
    // One run of the object's type routine, as the game frame's effect pass does.
    static void Run(GuestAddr e) {
        if ((EffAt(e).flags & kEffInUse) == 0) return;
        RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
};

}  // namespace effect_test
