// One wave-mode frame of the controllers: the wave controller counting, the
// fight companion's step and the vehicle's step with its two strip moves
// (target under 20 us); and one pass of the results screen's trophy drawing,
// a rank-0 trophy of 166 vertex triples (target under 300 us). Neither may
// allocate on the host (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "extra/duel.h"
#include "extra/vehicle.h"
#include "extra/waves.h"
#include "frontend/wave_results.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// The three records are set up once and never put back between passes, so each pass goes on from
// the state the last one left.
void BM_WaveControllersFrame(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    // The bound is inclusive because slot 0 holds the player and the other eight objects take
    // slots 1 to 8.
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area9_SetTables();
    Gs().stage = 9;
    Gs().room = 5;
    Gs().game_type = 1;
    Gs().progress.character = 9;
    const GuestAddr player = ObjectSlot(0);
    // The model has to stand in guest memory before Model_Setup is given its address.
    bench::ChainModel(0x662500, 4, 100);
    Model_Setup(player, 0x662500);
    ObjAt(player).flags = kObjActive | kObjVisible;
    ObjAt(player).move[2] = 60;
    for (u32 n = 1; n <= 8; ++n) {
        ObjAt(ObjectSlot(n)).flags = kObjActive;
        ObjAt(ObjectSlot(n)).kind = 2;  // no palette row for this pair: the test runs every frame
    }
    const GuestAddr waves = Crt_malloc(52), duel = Crt_malloc(52), vehicle = Crt_malloc(52);
    // Any field not set below starts from zero.
    for (GuestAddr r : {waves, duel, vehicle}) g_fill(r, 0, 52);
    WavesAt(waves).step = 1;
    g_set_u8(duel + 3, 1);
    VehicleAt(vehicle).step = 1;
    VehicleAt(vehicle).spin = 32;
    // Read after the setup, so only allocations made from here on are counted. The counter below
    // is the total over all passes, not a figure per pass.
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        Waves(waves);
        Duel(duel);
        Vehicle_Step(vehicle);
        benchmark::DoNotOptimize(g_i16(kStripOffsetA));
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_WaveControllersFrame)->Unit(benchmark::kMicrosecond);

// A 83 x 6 sheet (498 vertices) with quads and triangles over its cells.
void BuildTrophy(GuestAddr model) {
    // 83 * 6 = 498 vertices, which must stay equal to three times the vertex_triples set below
    // (166 * 3). Vertices and normals take 8 bytes each, so 498 of them fill 3984 bytes and fit in
    // the 0x2000 between the two tables.
    constexpr u32 kW = 83, kH = 6;
    const GuestAddr verts = 0x640000, norms = 0x642000, quads = 0x644000, tris = 0x648000;
    for (u32 i = 0; i < kW * kH; ++i) {
        // Columns run from -830 to 810 and rows from -300 to 200, with a depth of 0 to 49 that
        // varies by index. Vertex 84 is column 1 of row 1: x -810, y -200, z 3108 % 50 = 8.
        g_set_i16(verts + 8 * i, static_cast<i16>(static_cast<i32>(i % kW) * 20 - 830));
        g_set_i16(verts + 8 * i + 2, static_cast<i16>(static_cast<i32>(i / kW) * 100 - 300));
        g_set_i16(verts + 8 * i + 4, static_cast<i16>((i * 37) % 50));
        g_set_i16(norms + 8 * i + 4, -4096);
    }
    u32 nq = 0, nt = 0;
    for (u32 y = 0; y + 1 < kH; ++y) {
        for (u32 x = 0; x + 1 < kW; ++x) {
            const u16 a = static_cast<u16>(x + kW * y);
            // One cell in three along a row becomes a triangle, shifted by one column from row to
            // row. The 82 * 5 = 410 cells give 273 quads and 137 triangles. Cell x 1, y 2 has the
            // sum 3, so it is a triangle on vertices 167, 168 and 250.
            if ((x + y) % 3 != 0) {
                // Corners go row by row, not round the edge: cell x 1, y 0 gives 1, 2, 84, 85.
                const u16 q[8] = {a,
                                  static_cast<u16>(a + 1),
                                  static_cast<u16>(a + kW),
                                  static_cast<u16>(a + kW + 1),
                                  0,
                                  0x3F,
                                  0x3F00,
                                  0x3F3F};
                for (u32 k = 0; k < 8; ++k) g_set_u16(quads + 16 * nq + 2 * k, q[k]);
                ++nq;
            } else {
                const u16 t[6] = {a, static_cast<u16>(a + 1), static_cast<u16>(a + kW), 0x3F00, 0, 0x3F};
                for (u32 k = 0; k < 6; ++k) g_set_u16(tris + 12 * nt + 2 * k, t[k]);
                ++nt;
            }
        }
    }
    ModelHeader& h = ModelAt(model);
    h.vertices = verts;
    h.normals = norms;
    h.part_count = 1;
    ModelPartEntry& e = ModelPartAt(model, 0);
    e.vertex_triples = 166;
    e.quads = quads;
    e.quad_count = static_cast<u16>(nq);
    e.tris = tris;
    e.tri_count = static_cast<u16>(nt);
}

void BM_ResultDraw(benchmark::State& state) {
    bench::FreshGuest();
    InitGeom();
    SetDepthScale(1024 << 4);
    BuildTrophy(0x5E0000);
    ResultWork& w = ResultAt(kResultWork);
    // The fill must come before the fields are set, since w refers to this same memory.
    g_fill(kResultWork, 0, sizeof(ResultWork));
    w.rank = 0;
    w.colours.m[0][0] = 30000;
    w.colours.m[1][0] = 20000;
    w.colours.m[2][0] = 30000;
    w.lights[0][0] = 1000;
    w.lights[0][1] = -1000;
    w.lights[0][2] = -1000;
    Gs().camera_angles[0] = 4048;
    {
        const GuestAddr a = Crt_malloc(8);
        g_fill(a, 0, 8);
        // Only the first angle is set, to the negative of the camera angle stored above; the fill
        // leaves the others at zero.
        g_set_i16(a, -4048);
        RotMatrix(a, VSN_GS_ADDR(camera_matrix));
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        // Going back to the start of the packet area keeps passes from piling up packets. The
        // table is cleared with it, as its links would otherwise lead to packets being
        // overwritten.
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        Result_Draw(kResultWork);
        benchmark::DoNotOptimize(g_u32(kPacketPointerWord));
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // The pointer is rewound at the start of each pass, so this is the size of the last pass
    // alone.
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
}
BENCHMARK(BM_ResultDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
