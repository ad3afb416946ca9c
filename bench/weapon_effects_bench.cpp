// One pass of 32 live flame effects of weapon 5, each running its shot test,
// in a room of 8 figures with 4 hit spheres each (target under 0.5 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_room.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "player/weapon_effects.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "support/collision_data.h"
#include "target_room.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// Times WeaponObj_Type over effect slots that are allocated once and then reused. With the clock
// stopped, each iteration first rewrites the effect fields and the figures' cooldowns, so a timed
// pass does not start from what the previous one left in them.
constexpr GuestAddr kSprite = 0x6F0000;

void BM_FlameEffects32(benchmark::State& state) {
    bench::TargetRoom(8, 4, 40);
    Gs().progress.weapon_word = 5;
    g_fill(kSprite, 0, 16);
    g_set_u8(kSprite, 255);
    std::vector<GuestAddr> effects;
    for (u32 i = 0; i < 32; ++i) effects.push_back(K2_Alloc());
    // Checked before the loop, which writes a record through each of these addresses.
    for (GuestAddr p : effects)
        if (p == 0) return state.SkipWithError("no effect slot");
    const GuestAddr objects = Gs().objects;
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < 32; ++i) {
            EffectObject& e = g_ref<EffectObject>(effects[i]);
            e.flags = 3;
            e.type = 1;
            e.state = 1;
            e.look = 3;
            e.p5 = 30000;
            e.p6 = 0;
            e.anim_loop = e.anim_frame = kSprite;
            e.frame_timer = 200;
            // Eight spots with four effects on each: i = 0 gives x = -840, z = 2900, i = 7 gives x
            // = -420, z = 5700, and i = 8 is back at the first.
            e.x = static_cast<i16>(-900 + 60 * static_cast<i32>(i % 8 + 1));
            e.y = -450;
            e.z = static_cast<i16>(3000 + 400 * static_cast<i32>(i % 8 + 1) - 500);
            e.vel_x = e.vel_y = e.vel_z = 0;
            e.hit_matrix = GeomMatrix{};
            // With all other entries zeroed, these three keep x and swap y with z.
            e.hit_matrix.m[0][0] = 4096;
            e.hit_matrix.m[1][2] = 4096;
            e.hit_matrix.m[2][1] = 4096;
        }
        // Slots 1 to 8; slot 0 is left as it is.
        for (u32 i = 1; i <= 8; ++i) ObjAt(objects + kObjectSize * i).hit_cooldown = 0;
        state.ResumeTiming();
        for (GuestAddr p : effects) WeaponObj_Type(p);
    }
    u32 ended = 0;
    // State goes back to 1 before each pass, so this counts the last pass alone, at most 32, not a
    // total over the iterations.
    for (GuestAddr p : effects) ended += g_ref<EffectObject>(p).state == 2 ? 1 : 0;
    state.counters["hits"] = ended;
}
BENCHMARK(BM_FlameEffects32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
