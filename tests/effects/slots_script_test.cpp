// A room script places an effect-slot controller with op 0x44: the stage
// effects run after the script in the same frame, so the controller's
// frame-0 entry is in its pool slot in the frame of the op.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/stage_effects.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/script_ops_fixture.h"

namespace {

using namespace script_ops_test;

constexpr GuestAddr kEntry = 0x67C290;

TEST_F(ScriptOps, Op44PlacesAControllerThatSpawnsInTheSameFrame) {
    a.pools.effect_objects = 16;
    SpawnScriptEntry s{};
    s.type = 3;
    s.look = 3;
    s.attach_mode = 0x10;
    s.p1 = 77;
    a.GameOp(0x44, {0, 1, 0, 0, static_cast<i32>(kEntry & 0xFFFF), static_cast<i32>(kEntry >> 16), 8 << 8, 0}, true)
        .Return();
    Begin();
    Area0_SetTables();
    std::memcpy(&SpawnEntryAt(kEntry), &s, sizeof s);
    g_set_u32(kEntry + kSpawnEntrySize, kSpawnScriptEnd);
    SpawnEntryAt(kEntry + kSpawnEntrySize).frame = 0xFF;
    // The frame in which the op places the record also spawns its entry.
    for (int f = 0; f < 3 && (StageEffAt(StageEff(1)).flags & kStageEffInUse) == 0; ++f) {
        EXPECT_EQ(EffAt(Effect(8)).flags & kEffInUse, 0u);
        Frame();
        Eff_RunAll();
    }
    const StageEffRecord& r = StageEffAt(StageEff(1));
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(EffAt(Effect(8)).flags, 3u);
    EXPECT_EQ(EffAt(Effect(8)).p1, 77);
    EXPECT_EQ(EffAt(Effect(8)).owner, StageEff(1));
    EXPECT_EQ(r.slots.live, 1);
    EXPECT_EQ(r.step, 2);
}

}  // namespace
