// The scripted camera's follow mode with 20 living objects (target: under
// 10 us), a 16 x 16 water grid drawn (under 60 us), one step of the
// scrolling strip (under 20 us) and the recharge meter drawn with 6 icons
// (under 3 us).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/camera_object.h"
#include "effects/strip_meter.h"
#include "effects/water_grids.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"
#include "world/room_pools.h"

namespace {

// Base of the per-object guest blocks in the follow benchmark: 21 blocks of 0x400 bytes, so they
// end at 0xA05400.
constexpr GuestAddr kBodies = 0xA00000;

// Rewinds the packet pointer and empties the lists and ordering tables of buffer 0. The loops that
// call it do so on every iteration, so packets never pile up across iterations and its cost is
// part of the measured time.
void Buffers() {
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    for (u32 k = 0; k < kScreenListSlots; ++k) g_set_u32(ScreenList_Entry(0, k), kOtEndNode);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    OtClear(MsgOt_Addr(0), kMsgOtSlots);
}

void Camera() {
    InitGeom();
    SetGeomOffset(160, 120);
    GeomMatrix& m = Gs().camera_matrix;
    m = GeomMatrix{};
    // Identity rotation: 4096 is 1.0 in the fixed-point matrix, and the assignment above has
    // zeroed everything else.
    for (int k = 0; k < 3; ++k) m.m[k][k] = 4096;
    Gs().camera_distance = 4000;
    Gs().depth_shift = 4;
}

// Every call hands out the same slot 1, so a benchmark can hold only one such record at a time.
GuestAddr Record(u8 kind) {
    const GuestAddr r = StageEffSlot(1);
    StageEffAt(r).flags = kStageEffInUse;
    StageEffAt(r).kind = kind;
    return r;
}

void BM_CamFxFollow(benchmark::State& state) {
    bench::CarveRoom(20, 8, 3);
    Camera();
    // Runs through slot 20 inclusive: slot 0 plus 20 more, which the 20 given to CarveRoom has to
    // cover.
    for (u32 n = 0; n <= 20; ++n) {
        ObjectRecord& o = ObjAt(ObjectSlot(n));
        const GuestAddr part = kBodies + 0x400 * n;
        o.flags |= kObjActive;
        o.health = 10;
        o.parts = part;
        o.model = part + 0x200;
        // Spreads the objects along a diagonal; n = 20 gives 4000 here and -3000 below. The
        // unsigned product wraps, and the cast to i16 brings the negative value back.
        g_set_i16(part + 0x40, static_cast<i16>(200 * n));
        g_set_i16(part + 0x44, static_cast<i16>(-150 * n));
    }
    const GuestAddr r = Record(0);
    // Entered directly at step 3, without running the earlier steps first.
    StageEffAt(r).step = 3;
    for (auto _ : state) {
        Buffers();
        CamFx(r);
    }
}
BENCHMARK(BM_CamFxFollow)->Unit(benchmark::kMicrosecond);

void BM_WaterDraw16x16(benchmark::State& state) {
    bench::CarveRoom(1, 8, 3);
    Camera();
    const GuestAddr r = Record(kStageKindWater);
    StageEffRecord& w = StageEffAt(r);
    w.water.x = -8000;
    w.water.z = 1000;
    w.water.width = 16;
    w.water.depth = 16;
    w.water.level = 5;
    w.water.wflags = kWaterRipple;
    // Runs once on the filled record before timing, so the loop measures the draw alone.
    Water(r);
    for (auto _ : state) {
        Buffers();
        Water_Draw(r);
    }
}
BENCHMARK(BM_WaterDraw16x16)->Unit(benchmark::kMicrosecond);

void BM_VScrollStep(benchmark::State& state) {
    bench::CarveRoom(1, 8, 3);
    const GuestAddr r = Record(17);
    VScroll(r);
    // Each step continues from the state the previous one left; nothing is reset between
    // iterations.
    for (auto _ : state) VScroll_Step(r);
}
BENCHMARK(BM_VScrollStep)->Unit(benchmark::kMicrosecond);

void BM_MeterDraw6Icons(benchmark::State& state) {
    bench::CarveRoom(1, 8, 3);
    const GuestAddr work = 0xB00000;
    g_set_u32(kPlayerWorkWord, work);
    g_set_u8(work + 0x7C, 6);
    const GuestAddr r = Record(17);
    StageEffAt(r).param = 1;
    StageEffAt(r).meter.tex_x = 640;
    StageEffAt(r).meter.tex_y = 256;
    Gs().tables_area = 9;
    Meter(r);
    // Written after the Meter call, so the draws start from step 2 whatever step that call left.
    StageEffAt(r).step = 2;
    for (auto _ : state) {
        Buffers();
        Meter_Draw(r);
    }
}
BENCHMARK(BM_MeterDraw6Icons)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
