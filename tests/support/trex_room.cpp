// The TRex tests' room (see the header).
#include "support/trex_room.h"

#include <array>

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
constexpr u32 kKeep = 0x400;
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
    gs.progress.stage = mode == 1 ? 9 : 0;
    gs.progress.room = mode == 1 ? 3 : 0;
    gs.game_type = mode == 2 ? 1 : 0;
    const GuestAddr t = MakeCreature(slot, x, 0, z, yaw, 0);
    InitTRex(t);
    ObjectRecord& o = ObjAt(t);
    o.kind = 3;
    o.anim_set = kRoomAnimSet;
    Anim_Start(t, 0, 0, 1, 0);
    Obj_UpdateMatrix(t);
    return t;
}

void TRexRoomTest::InitTRex(GuestAddr t) {
    // The fixed model address holds the room's animation 0: keep it, and the
    // word of the fixed animation set, for the start-up only.
    std::array<u8, kKeep> keep{};
    g_read(kTRexModel, keep.data(), kKeep);
    const u32 set0 = g_u32(kTRexAnims);
    g_fill(kTRexModel, 0, kKeep);
    ModelAt(kTRexModel).part_count = kTRexParts;
    for (u32 j = 0; j < kTRexParts; ++j) {
        ModelPartEntry& e = ModelPartAt(kTRexModel, j);
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
    g_set_u32(kTRexAnims, 0);
    if (ObjAt(t).parts != 0) Obj_Free(t);
    TRex_Init(t);
    g_write(kTRexModel, keep.data(), kKeep);
    g_set_u32(kTRexAnims, set0);
}

void TRexRoomTest::SetFrameFlag(u32 n, u32 bit) {
    AnimRecord& r = g_ref<AnimRecord>(player_test::kAnimRecords + player_test::kAnimBlock * n);
    if (bit == 0) {
        r.frame_flags = 0;
        return;
    }
    const GuestAddr map = Crt_malloc(64);
    g_fill(map, 0xFF, 64);
    r.frame_flags = map;
}

std::vector<u32> TRexRoomTest::Draws(u32 n) {
    const u16 s = g_u16(kRand8State);
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) v.push_back(Rand8() & 0xFF);
    g_set_u16(kRand8State, s);
    return v;
}

void TRexRoomTest::SeedWhere(u32 n, const std::function<bool(const std::vector<u32>&)>& ok) {
    for (u32 s = 1; s < 0x10000; ++s) {
        g_set_u16(kRand8State, static_cast<u16>(s));
        if (ok(Draws(n))) return;
    }
    ADD_FAILURE() << "no seed fits";
}

u32 TRexRoomTest::DrawsSince(u16 before) {
    const u16 now = g_u16(kRand8State);
    g_set_u16(kRand8State, before);
    u32 found = 99;
    for (u32 i = 0; i <= 16; ++i) {
        if (g_u16(kRand8State) == now) {
            found = i;
            break;
        }
        Rand8();
    }
    g_set_u16(kRand8State, now);
    return found;
}

}  // namespace creature_test
