// A room's scripts on a fresh guest machine: a ScriptBlock written into guest
// memory and the room pools carved from its header the way the room set-up
// carves them (objects, effect objects, stage effects, object effects, script
// threads, parts; count words, base pointers, the thread pointer and count,
// the four reserve words), so Script_Init can start it.
#pragma once
#include <vector>

#include "guest/types.h"
#include "state/script_control.h"
#include "support/guest_machine.h"
#include "support/script_assembler.h"

inline constexpr GuestAddr kTestScriptBlock = 0x5E1000;  // inside the room file's area
inline constexpr GuestAddr kTestRoomPools = 0x1000000;   // the RoomPoolBlock

// Where the pools landed.
struct RoomPools {
    GuestAddr objects, effect_objects, stage_effects, obj_effects, threads, parts, end;
};

// Carves and zeroes the pools from the ScriptBlock header at `header`.
RoomPools CarveRoomPools(GuestAddr header, GuestAddr pool_block = kTestRoomPools);
// Writes a built block at `at`, carves the pools and points GameState +0xA54 at
// the block (as the room set-up leaves it for Script_Init).
RoomPools InstallScriptBlock(const std::vector<u8>& block, GuestAddr at = kTestScriptBlock,
                             GuestAddr pool_block = kTestRoomPools);

// A fresh guest with an assembler; Start() installs the block and runs Script_Init.
class ScriptTest : public GuestTest {
   protected:
    void SetUp() override;

    // Builds `a`, installs it at `at`.
    void Install(GuestAddr at = kTestScriptBlock);
    // Install, then Script_Init.
    void Start(GuestAddr at = kTestScriptBlock);
    ScriptThread& T(u32 i) const;
    GuestAddr ThreadAddr(u32 i) const;

    ScriptAsm a;
    RoomPools pools{};
};
