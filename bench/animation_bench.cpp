// Animation steps, run for every object with a body every frame: a 20-part
// body between keys without a blend, with a linear and with a matrix blend,
// and the player's two layers on a 15-part body.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_guest.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"

namespace {

constexpr GuestAddr kObject = 0x600000;  // slot 0, the player
constexpr GuestAddr kParts = 0x610000;
constexpr GuestAddr kAnimA = 0x630000, kAnimB = 0x640000;
constexpr u32 kKeys = 8;

void FreshMachine() {
    bench::FreshGuest();
    Gs().objects = kObject;
}

// A body of n parts, each hanging from the one before.
void MakeBody(u32 n) {
    ObjectRecord& o = ObjAt(kObject);
    o.flags = kObjActive;
    o.scale_x = o.scale_y = o.scale_z = 4096;
    o.parts = kParts;
    o.part_count = n;
    for (u32 k = 0; k < n; ++k) {
        PartRecord& p = PartAt(kParts + kPartSize * k);
        p.flags = kPartUsed | kPartVisible;
        p.parent = k ? kParts + kPartSize * (k - 1) : kObject;
        p.next = k + 1 < n ? kParts + kPartSize * (k + 1) : 0;
    }
}

// A looping animation of long keys whose angles change by a few hundred
// units per key.
void MakeAnim(GuestAddr at, u32 parts, i32 seed) {
    const u32 key_size = (6 * parts + 19) & ~3u;
    g_set_u32(at, kKeys);
    for (u32 i = 0; i < kKeys; ++i) {
        const GuestAddr k = at + sizeof(AnimRecord) + key_size * i;
        g_set_i16(k + 2, 400);
        for (u32 m = 0; m < parts + 2; ++m)
            for (u32 c = 0; c < 3; ++c)
                g_set_i16(k + 4 + 6 * m + 2 * c, static_cast<i16>((seed + 97 * i + 31 * m + 7 * c) * 13 % 4096));
    }
}

// One Anim_Step of a 20-part body; a blend of many frames is kept running.
void StepBench(benchmark::State& state, u32 flags, bool blend) {
    FreshMachine();
    MakeBody(20);
    MakeAnim(kAnimA, 20, 1);
    Anim_Start(kObject, kAnimA, 0, flags | kAnimLoop, blend ? 1000 : 0);
    ObjectRecord& o = ObjAt(kObject);
    for (auto _ : state) {
        if (blend) o.blend_left = 1000;
        benchmark::DoNotOptimize(Anim_Step(kObject));
    }
}
void BM_AnimStep(benchmark::State& state) { StepBench(state, 0, false); }
void BM_AnimStepLinearBlend(benchmark::State& state) { StepBench(state, 0, true); }
void BM_AnimStepMatrixBlend(benchmark::State& state) { StepBench(state, kAnimMatrixBlend, true); }
BENCHMARK(BM_AnimStep);
BENCHMARK(BM_AnimStepLinearBlend);
BENCHMARK(BM_AnimStepMatrixBlend);

// Both layers of a 15-part player, mixed half and half.
void BM_AnimStepLayers(benchmark::State& state) {
    FreshMachine();
    MakeBody(15);
    MakeAnim(kAnimA, 15, 1);
    MakeAnim(kAnimB, 15, 500);
    Anim_StartLayers(kAnimA, kAnimB, 0, kAnimLoop, 0, 2048);
    for (auto _ : state) benchmark::DoNotOptimize(Anim_StepLayers(2048));
}
BENCHMARK(BM_AnimStepLayers);

}  // namespace

BENCHMARK_MAIN();
