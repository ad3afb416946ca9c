// A room laid out in guest memory for the object and effect tests: a
// RoomHeader at 0x5E0000 whose ScriptBlock header sizes the pools, carved by
// Room_AllocObjects from a block at 0x900000.
#pragma once
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "guest/quit.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "support/guest_machine.h"
#include "world/pool_carving.h"

namespace room_test {

inline constexpr GuestAddr kScriptBlock = 0x5E1000;
inline constexpr GuestAddr kPoolBlock = 0x900000;

// The pool bytes of a ScriptBlock header.
struct PoolBytes {
    u8 objects_minus1 = 0, enemy_floor = 0, effects = 0, effect_front = 0;
    u8 stages_minus1 = 0, stage_script = 0, obj_effs_minus12 = 0, obj_eff_reserve = 0, threads = 0;
};

// Writes the header and the script block header; the pool block at `block`.
inline void WriteRoom(const PoolBytes& p, GuestAddr block = kPoolBlock) {
    RoomHeader& h = RoomHeaderAt(kRoomHeader);
    h.script_block = kScriptBlock;
    h.pool_block = block;
    ScriptBlockHeader& s = ScriptBlockAt(kScriptBlock);
    s.objects_minus1 = p.objects_minus1;
    s.enemy_slot_floor = p.enemy_floor;
    s.effect_objects = p.effects;
    s.effect_front = p.effect_front;
    s.stage_effects_minus1 = p.stages_minus1;
    s.stage_script_slots = p.stage_script;
    s.obj_effects_minus12 = p.obj_effs_minus12;
    s.obj_effect_reserve = p.obj_eff_reserve;
    s.threads = p.threads;
}

// A fresh machine with the room's pools carved.
class RoomTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Quit_Reset();
    }
    void TearDown() override { Quit_Reset(); }
    static void MakeRoom(const PoolBytes& p) {
        WriteRoom(p);
        Room_AllocObjects(kRoomHeader);
    }
};

}  // namespace room_test
