// The fighter tests' room (see the header).
#include "support/fighter_room.h"

#include <algorithm>
#include <utility>

#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "extra/fight_core.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/spawn_script.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace fighter_test {

namespace {

constexpr GuestAddr kPad1Pressed = 0x87DC94, kPad1Held = 0x87DC08, kPad2Pressed = 0x87DC92, kPad2Held = 0x87DE0A;
constexpr GuestAddr kWindowLists = 0x6C0000;  // one 0x100 block per animation

// Six bytes per part plus 16, rounded up to a multiple of 4: 18 parts give 108 + 19 = 127, masked
// to 124. SetFighterKeys steps from key to key by this amount.
u32 KeyBytes(u32 parts) { return (6 * parts + 19) & ~3u; }

}  // namespace

void FighterRoomTest::SetUp() {
    PlayerRoomTest::SetUp();
    EnterPlayer(0, 0, -4000, 0);
    for (u32 n = 0; n < kFighterAnims; ++n) SetFighterAnim(n, 60);
    MakeFighterModel(kFighterModel1);
    MakeFighterModel(kFighterModel2);
}

void FighterRoomTest::MakeWaveRoom() {
    // MakeFighterModel adds the offset back to the model address, so the table of animation
    // addresses lands exactly at kAnimSetWeapon.
    MakeFighterModel(kFighterModel1, kAnimSetWeapon - kFighterModel1);
    Gs().entry_pos[0] = Gs().entry_pos[1] = Gs().entry_pos[2] = 0;
    Gs().entry_dir = 0;
}

void FighterRoomTest::MakeFighterModel(GuestAddr model, u32 set_offset, u32 parts) {
    ModelAt(model).part_count = parts;
    // The parts form one chain: part 0 has parent -1 and each later part hangs from the one before
    // it, 100 lower in y value. The signed cast is what turns index 0 into -1.
    for (u32 j = 0; j < parts; ++j) {
        ModelPartEntry& e = ModelPartAt(model, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.offset[2] = 0;
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
    // Models filled here point at the same records, so a later SetFighterAnim or SetFighterKeys
    // changes the animation for both fighters. Animation 5, for example, is at 0x6A5000.
    for (u32 n = 0; n < kFighterAnims; ++n)
        g_set_u32(model + set_offset + 4 * n, kFighterAnimRecords + kFighterAnimBlock * n);
}

void FighterRoomTest::SetFighterAnim(u32 n, u32 frames, std::vector<AttackBox> windows) {
    // Ten keys of `frames` frames each and an end key: the actions start at keys up to 8.
    SetFighterKeys(n, std::vector<u32>(10, frames), std::move(windows));
}

void FighterRoomTest::SetFighterKeys(u32 n, const std::vector<u32>& frames, std::vector<AttackBox> windows) {
    const GuestAddr at = kFighterAnimRecords + kFighterAnimBlock * n;
    // Clearing the whole block drops the keys and the window list of an earlier call, such as the
    // 60-frame set from SetUp.
    g_fill(at, 0, kFighterAnimBlock);
    AnimRecord& r = g_ref<AnimRecord>(at);
    const u32 keys = std::min<u32>(static_cast<u32>(frames.size()), 32);
    r.key_count = keys + 1;
    // The loop runs one past the given keys to write the end key. A key's length is stored doubled
    // at its byte 2, so 60 frames become 120 and the end key's 2 stands for one frame.
    for (u32 k = 0; k <= keys; ++k)
        g_set_i16(at + sizeof(AnimRecord) + KeyBytes(kFighterParts) * k + 2,
                  static_cast<i16>(k < keys ? 2 * frames[k] : 2));
    if (windows.empty()) return;
    // Each animation has 0x100 bytes for its windows; a longer list would run into the next
    // animation's.
    const GuestAddr list = kWindowLists + 0x100 * n;
    for (u32 i = 0; i < windows.size(); ++i) {
        // The flag is 1 on every window but the last, whatever the caller put there.
        windows[i].more = i + 1 < windows.size() ? 1 : 0;
        g_ref<AttackBox>(list + sizeof(AttackBox) * i) = windows[i];
    }
    r.attack_boxes = list;
}

void FighterRoomTest::CheckPicks(GuestAddr fighter, GuestAddr held, GuestAddr pressed, GuestAddr angle,
                                 const std::vector<PickCase>& cases, const std::function<void(const PickCase&)>& also) {
    // The StateWord packs four bytes, lowest first: (1, 5, 1, 0) is 0x00010501.
    auto word = [](u32 top, u32 action, u32 step, u32 variant) {
        return top | action << 8 | step << 16 | variant << 24;
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " held " << std::hex << c.held << " pressed "
                                        << c.pressed << std::dec << " angle " << c.angle);
        ObjectRecord& o = ObjAt(fighter);
        // State, yaw and inputs are set again for each row, so the result of one Pick can't leak
        // into the next.
        o.state_word = word(1, c.action, 1, 0);
        o.yaw = 1000;
        g_set_u16(held, c.held);
        g_set_u16(pressed, c.pressed);
        g_set_i16(angle, c.angle);
        RoutineCall(c.pick, fighter);
        EXPECT_EQ(ObjAt(fighter).state_word,
                  c.want == kPickStays ? word(1, c.action, 1, 0) : word(1, c.want, 0, c.variant));
        EXPECT_EQ(ObjAt(fighter).yaw, 1000 + c.turn);
        if (also) also(c);
    }
}

void FighterRoomTest::SetObjectPool(u32 slots, u32 reserve) {
    ScriptBlockHeader& s = ScriptBlockAt(RoomHeaderAt(kRoomHeader).script_block);
    // Stored as count minus one in a byte, so slots must be 1 to 256.
    s.objects_minus1 = static_cast<u8>(slots - 1);
    s.enemy_slot_floor = static_cast<u8>(reserve);
    Room_AllocObjects(kRoomHeader);
    // Slot() computes from objects_, so it has to follow the newly carved pool before the player
    // is entered or a fighter placed.
    objects_ = Gs().objects;
    EnterPlayer(0, 0, -4000, 0);
}

void FighterRoomTest::SetKInoMoveAnims() {
    SetFighterAnim(1, 6);
    SetFighterKeys(7, {1, 1, 1, 6, 6, 6, 6, 6, 6, 6, 6, 6});
    SetFighterAnim(5, 6);
    std::vector<u32> lunge(24, 6);
    // Fifteen one-frame keys cover keys 0 to 14, so a start at key 14 shows frame 14; at six
    // frames a key it would show 84.
    std::fill_n(lunge.begin(), 15, 1);
    SetFighterKeys(6, lunge);
}

GuestAddr FighterRoomTest::PlaceFighter(u32 slot, u8 kind, i16 x, i16 y, i16 z, i16 yaw) {
    const GuestAddr o = Slot(slot);
    // The parts must be freed before the fill below wipes the record's only note of them.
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
        // Without a pads function all four words are written as zero every frame, replacing
        // whatever the test had put there.
        const Pads p = pads ? pads(i) : Pads{};
        g_set_u16(kPad1Held, p.held1);
        g_set_u16(kPad1Pressed, p.pressed1);
        g_set_u16(kPad2Held, p.held2);
        g_set_u16(kPad2Pressed, p.pressed2);
        // Handlers run in list order, so a later fighter sees what an earlier one did in the same
        // frame.
        for (const auto& [id, object] : handlers) RoutineCall(id, object);
    }
}

void ExpectRoutineWords(GuestAddr at, const std::vector<u32>& ids) {
    for (u32 i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(g_u32(at + 4 * i), ids[i]) << "word " << i;
        EXPECT_NE(Routine_Find(ids[i]), nullptr) << "word " << i;
    }
}

void ExpectModelTable(GuestAddr table, GuestAddr model, const std::vector<u32>& offsets) {
    for (u32 i = 0; i < offsets.size(); ++i) EXPECT_EQ(g_u32(table + 4 * i), model + offsets[i]) << "entry " << i;
}

void LateSpawnScript(GuestAddr script) {
    SpawnScriptEntry first{};
    first.type = 3;
    first.frame = 100;
    SpawnScriptEntry end{};
    end.type = end.width = end.height = end.draw_flags = 0xFF;
    g_write(script, &first, sizeof first);
    g_write(script + sizeof first, &end, sizeof end);
}

u32 LiveSpawners(GuestAddr descriptor, bool take) {
    u32 n = 0;
    for (u32 i = 0; i < EffectCount(); ++i) {
        // A spawner matches at the first entry or exactly one entry further on, which covers one
        // that has moved past the first entry of a LateSpawnScript.
        const EffectObject& e = EffAt(EffectSlot(i));
        if (!(e.flags & kEffInUse) || e.descriptor < descriptor || e.descriptor > descriptor + sizeof(SpawnScriptEntry))
            continue;
        ++n;
        if (take) K2_Unlink(EffectSlot(i));
    }
    return n;
}

AttackTrace FighterRoomTest::TraceAttack(u32 handler, GuestAddr attacker, GuestAddr foe, u32 state, u32 frames,
                                         Pads pads, bool far) {
    constexpr u32 kStand = 1;
    ObjAt(foe).z = static_cast<i16>(ObjAt(attacker).z + (far ? 4000 : 600));
    // The foe's handler is not run here, so its matrix is brought up to date by hand after the
    // move.
    Obj_UpdateMatrix(foe);
    ObjectRecord& a = ObjAt(attacker);
    a.state_word = state;
    a.yaw = 0;
    a.flags |= kObjNoObjTest;
    AttackTrace t;
    for (u32 i = 0; i < frames; ++i) {
        // Cleared each frame so that an earlier blow neither blocks the next one nor is counted
        // again.
        ObjAt(foe).hit_cooldown = 0;
        FighterViewOf(foe).pending_hit = 0;
        const u32 before = ObjAt(attacker).state_word;
        RunFighters(1, {{handler, attacker}}, [&](u32) { return pads; });
        const ObjectRecord& o = ObjAt(attacker);
        // The entry frame is left out, as the handler may advance the StateWord there while
        // starting the attack.
        const bool changed = i > 0 && o.state_word != before;
        // Noted before the loop can stop, so a blow on the very frame the state changes still
        // counts. If the state never changes, end and chain both stay -1.
        if (FighterViewOf(foe).pending_hit != 0) t.hits.push_back(o.anim_frame);
        if (changed && o.state_word == kStand) t.end = o.anim_frame;
        if (changed && o.state_word != kStand) t.chain = o.anim_frame;
        if (changed) break;
    }
    // Yaw started at 0, so its low 12 bits, sign-extended, are the turn: 4095 shifts to 0xFFF0,
    // which is -16, and back to -1.
    t.turned = static_cast<i16>(static_cast<u16>(ObjAt(attacker).yaw << 4)) >> 4;
    return t;
}

}  // namespace fighter_test
