// One ride frame: Ride_Step with 39 scenery object effects in use (slots
// 15-32 and 35-55) streaming and wrapping, then Ride_Draw with the hit flash
// and the reload gauge. Target: under 15 us.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/ride.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/stage_eff_record.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"
#include "world/pool_carving.h"

namespace {

void BM_RideFrame(benchmark::State& state) {
    bench::FreshGuest();
    RoomHeaderAt(kRoomHeader).script_block = bench::kRoomScript;
    RoomHeaderAt(kRoomHeader).pool_block = bench::kRoomPools;
    ScriptBlockAt(bench::kRoomScript).objects_minus1 = 7;
    ScriptBlockAt(bench::kRoomScript).effect_objects = 16;
    // The effect count is stored less 12, so 44 gives 56 slots, which is the bound of the fill
    // loop below. The script block has to be complete before Room_AllocObjects, whose pools the
    // later slot look-ups use.
    ScriptBlockAt(bench::kRoomScript).obj_effects_minus12 = 44;
    Room_AllocObjects(kRoomHeader);
    Area8_SetTables();
    ObjAt(Gs().objects).flags = 1;
    for (u32 n = 15; n < 56; ++n) {
        if (n == 33 || n == 34) continue;
        ObjEffRecord& e = ObjEffAt(ObjEffSlot(n));
        e.flags = 1;
        // Depths lie 997 apart, so the effects start spread out rather than together: slot 15 at
        // -5045, slot 32 at 11904.
        e.z = static_cast<i16>(-20000 + 997 * static_cast<i32>(n));
    }
    const GuestAddr r = StageEffSlot(1);
    StageEffAt(r).flags = kStageEffInUse;
    StageEffAt(r).kind = 16;
    // Runs once, untimed, after the record has its flags and kind; the loop then steps and draws
    // this same record.
    Ride(r);
    for (auto _ : state) {
        FrameBuffers();
        // Set again before each step so that the flash stays part of every timed frame.
        Rw().hit_timer = 100;
        Ride_Step(r);
        Ride_Draw(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RideFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
