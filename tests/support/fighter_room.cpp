// The fighter tests' room (see the header).
#include "support/fighter_room.h"

#include <utility>

#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"

namespace fighter_test {

namespace {

constexpr GuestAddr kPad1Pressed = 0x87DC94, kPad1Held = 0x87DC08, kPad2Pressed = 0x87DC92, kPad2Held = 0x87DE0A;
constexpr GuestAddr kWindowLists = 0x6C0000;  // one 0x100 block per animation

u32 KeyBytes(u32 parts) { return (6 * parts + 19) & ~3u; }

}  // namespace

void FighterRoomTest::SetUp() {
    PlayerRoomTest::SetUp();
    EnterPlayer(0, 0, -4000, 0);
    for (u32 n = 0; n < kFighterAnims; ++n) SetFighterAnim(n, 60);
    MakeFighterModel(kFighterModel1);
    MakeFighterModel(kFighterModel2);
}

void FighterRoomTest::MakeFighterModel(GuestAddr model, u32 set_offset, u32 parts) {
    ModelAt(model).part_count = parts;
    for (u32 j = 0; j < parts; ++j) {
        ModelPartEntry& e = ModelPartAt(model, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.offset[2] = 0;
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
    for (u32 n = 0; n < kFighterAnims; ++n)
        g_set_u32(model + set_offset + 4 * n, kFighterAnimRecords + kFighterAnimBlock * n);
}

void FighterRoomTest::SetFighterAnim(u32 n, u32 frames, std::vector<AttackBox> windows) {
    // Ten keys of `frames` frames each and an end key: the actions start at keys up to 8.
    SetFighterKeys(n, frames, 10, std::move(windows));
}

void FighterRoomTest::SetFighterKeys(u32 n, u32 frames, u32 keys, std::vector<AttackBox> windows) {
    keys = keys < 30 ? keys : 30;
    const GuestAddr at = kFighterAnimRecords + kFighterAnimBlock * n;
    g_fill(at, 0, kFighterAnimBlock);
    AnimRecord& r = g_ref<AnimRecord>(at);
    r.key_count = static_cast<u16>(keys + 1);
    for (u32 k = 0; k <= keys; ++k)
        g_set_i16(at + sizeof(AnimRecord) + KeyBytes(kFighterParts) * k + 2, static_cast<i16>(k < keys ? 2 * frames : 2));
    if (windows.empty()) return;
    const GuestAddr list = kWindowLists + 0x100 * n;
    for (u32 i = 0; i < windows.size(); ++i) {
        windows[i].more = i + 1 < windows.size() ? 1 : 0;
        g_ref<AttackBox>(list + sizeof(AttackBox) * i) = windows[i];
    }
    r.attack_boxes = list;
}

GuestAddr FighterRoomTest::PlaceFighter(u32 slot, u8 kind, i16 x, i16 y, i16 z, i16 yaw) {
    const GuestAddr o = Slot(slot);
    if (ObjAt(o).parts != 0) Obj_Free(o);
    g_fill(o, 0, kObjectSize);
    Obj_Init(slot);
    ObjectRecord& r = ObjAt(o);
    r.kind = kind;
    r.x = r.prev_x = x;
    r.y = r.prev_y = y;
    r.z = r.prev_z = z;
    r.yaw = yaw;
    return o;
}

void FighterRoomTest::RunFighters(u32 frames, const std::vector<std::pair<u32, GuestAddr>>& handlers,
                                  const std::function<Pads(u32)>& pads) {
    for (u32 i = 0; i < frames; ++i) {
        const Pads p = pads ? pads(i) : Pads{};
        g_set_u16(kPad1Held, p.held1);
        g_set_u16(kPad1Pressed, p.pressed1);
        g_set_u16(kPad2Held, p.held2);
        g_set_u16(kPad2Pressed, p.pressed2);
        for (const auto& [id, object] : handlers) RoutineCall(id, object);
    }
}

}  // namespace fighter_test
