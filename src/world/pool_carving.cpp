// Carving the room's pool block, and the reset that empties it.
#include "world/pool_carving.h"

#include "guest/loader.h"
#include "guest/memory.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"

// Lays a room's pools end to end in one block and later empties them. Room_AllocObjects takes the
// counts from the script block, chains the base addresses, and only then publishes bases, counts
// and reserves for the slot helpers and loops to use. Both ranges pass through Room_Fits, which
// compares n with the space left after a, so no sum can overflow. Room_Reset zeroes the counts but
// leaves the base addresses as they were.
bool Room_Fits(u64 a, u64 n) noexcept { return a >= kGuestLow && a <= kGuestEnd && n <= kGuestEnd - a; }

// Pools in order: objects, effect objects, stage effects, object effects,
// threads, parts. The counts come from the ScriptBlock header; the block is
// checked against committed memory before anything is written.
void Room_AllocObjects(GuestAddr header) noexcept {
    const RoomHeader& h = RoomHeaderAt(header);
    const GuestAddr sb_addr = h.script_block;
    const GuestAddr block = h.pool_block;
    if (!Room_Fits(sb_addr, sizeof(ScriptBlockHeader))) {
        File_ReportUnreadable(static_cast<u16>(Gs().loaded_room_file));
        return;
    }
    const ScriptBlockHeader& sb = ScriptBlockAt(sb_addr);
    // Some counts are stored with a bias: a stored 3 gives 4 objects and so 100 parts at 25 each,
    // and a stored 0 gives 12 object effects.
    const u32 objects = sb.objects_minus1 + 1u;
    const u32 effects = sb.effect_objects;
    const u32 stages = sb.stage_effects_minus1 + 1u;
    const u32 obj_effs = sb.obj_effects_minus12 + 12u;
    const u32 threads = sb.threads;
    const u32 parts = kPartsPerObject * objects;

    const GuestAddr object_base = block;
    const GuestAddr effect_base = object_base + objects * kObjectSize;
    const GuestAddr stage_base = effect_base + effects * kEffectObjectSize;
    const GuestAddr obj_eff_base = stage_base + stages * kStageEffSize;
    const GuestAddr thread_base = obj_eff_base + obj_effs * kObjEffSize;
    const GuestAddr part_base = thread_base + threads * kThreadRecordSize;
    // Parts come last, so their offset plus their bytes is the whole block, and one check covers
    // all six pools.
    const u64 size = static_cast<u64>(part_base - block) + static_cast<u64>(parts) * kPartSize;
    if (!Room_Fits(block, size)) {
        File_ReportUnreadable(static_cast<u16>(Gs().loaded_room_file));
        return;
    }

    GameState& gs = Gs();
    gs.objects = object_base;
    gs.effect_objects = effect_base;
    gs.stage_effects = stage_base;
    gs.obj_effects = obj_eff_base;
    gs.parts = part_base;
    g_set_u32(kThreadArrayWord, thread_base);
    g_set_u8(kThreadCountByte, static_cast<u8>(threads));
    g_set_u32(kObjectCount, objects);
    g_set_u32(kEffectCount, effects);
    g_set_u32(kStageEffCount, stages);
    g_set_u32(kObjEffCount, obj_effs);
    g_set_u32(kPartCount, parts);
    gs.first_enemy_slot = sb.enemy_slot_floor;
    gs.front_effect_reserve = sb.effect_front;
    gs.stage_effect_reserve = sb.stage_script_slots;
    gs.obj_effect_reserve = sb.obj_effect_reserve;
    // Zeroed flags are what mark a slot free: Part_Alloc takes the first part whose used bit is
    // clear.
    g_fill(block, 0, static_cast<u32>(size));
}

// Counts to 0 and bit 0 of each room light slot's flags cleared.
void Room_Reset() noexcept {
    g_set_u32(kObjectCount, 0);
    g_set_u32(kEffectCount, 0);
    g_set_u32(kStageEffCount, 0);
    g_set_u32(kObjEffCount, 0);
    g_set_u32(kPartCount, 0);
    for (u32 k = 0; k < kRoomLightSlots; ++k) {
        LightSlot& s = RoomLight(k);
        // Only the in-use bit goes; the slot's other flags and fields keep their values.
        s.flags = static_cast<u8>(s.flags & ~kLightInUse);
    }
}
