// The TRex tests' room (see the header).
#include "support/trex_room.h"

#include "creatures/trex.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"

namespace creature_test {

namespace {
// Prepares a repeatable room and puts a started TRex in it. SetUp fixes the random state, the
// difficulty and a length of 100 for animations 0 to 61, on which MakeTRex then relies.
constexpr u32 kMaxAnims = 62;
}  // namespace

void TRexRoomTest::SetUp() {
    CreatureRoomTest::SetUp();
    g_set_u16(kRand8State, 0x2345);
    Gs().progress.difficulty = 1;
    for (u32 n = 0; n < kMaxAnims; ++n) SetAnimLength(n, 100);
}

GuestAddr TRexRoomTest::MakeTRex(u32 slot, i16 x, i16 z, u32 mode, i16 yaw) {
    GameState& gs = Gs();
    // Mode 1 means stage 9, room 3; mode 2 keeps stage and room 0 but sets game type 1. This is
    // written before InitTRex so that TRex_Init runs under it.
    gs.progress.stage = mode == 1 ? 9 : 0;
    gs.progress.room = mode == 1 ? 3 : 0;
    gs.game_type = mode == 2 ? 1 : 0;
    const GuestAddr t = MakeCreature(slot, x, 0, z, yaw, 0);
    InitTRex(t);
    ObjectRecord& o = ObjAt(t);
    o.kind = 3;
    // Set before Anim_Start, so animation 0 comes from the room's set.
    o.anim_set = kRoomAnimSet;
    Anim_Start(t, 0, 0, 1, 0);
    Obj_UpdateMatrix(t);
    return t;
}

void TRexRoomTest::InitTRex(GuestAddr t) { StartUpWithModel(t, kTRexModel, kTRexParts, kTRexAnims, TRex_Init); }

}  // namespace creature_test
