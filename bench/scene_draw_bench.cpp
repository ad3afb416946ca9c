// Frame_Draw of a busy room into the packet area, without the walk: 8
// objects with 420-vertex, 600-polygon models and their shadows, 12 object
// effects (4 quads and 4 triangles each), 64 effect objects (half 2D
// sprites, half 3D sprite quads) and a three-segment trail. Each iteration
// also clears the scene table and resets the packet pointer, as the frame
// update does. Reported per frame, and per polygon of the models and
// meshes handed to the drawers.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "sheet_model.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/draw/effect_draw.h"
#include "gfx/draw/scene_draw.h"
#include "gfx/draw/world_calls.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"

namespace {

// Hand-placed guest regions, so the gaps limit the counts: the 0x2000 bytes between kObjects and
// kParts leave 1024 for each of the 8 object records.
constexpr GuestAddr kObjects = 0x600000;
constexpr GuestAddr kParts = 0x602000;
constexpr GuestAddr kObjEffs = 0x604000;
constexpr GuestAddr kEffects = 0x606000;
constexpr GuestAddr kModel = 0x610000;
constexpr GuestAddr kVerts = kModel + 0x100;
constexpr GuestAddr kMesh = 0x620000;
constexpr GuestAddr kFrames = 0x621000;
constexpr u32 kObjectCount8 = 8;
constexpr u32 kModelPolys = bench::kSheetPolys;
// Must equal the triangles plus quads that BuildRoom writes into the mesh, since the per-polygon
// figure is computed from it.
constexpr u32 kMeshPolys = 8;

// Follows n next links from first, so n = 0 gives first itself. A chain that ends early gives 0
// instead of reading a record at address 0.
GuestAddr BodyPart(GuestAddr first, u32 n) noexcept {
    for (u32 i = 0; i < n && first != 0; ++i) first = PartAt(first).next;
    return first;
}

void SetShort(GuestAddr a, i32 x, i32 y, i32 z) {
    g_set_i16(a, static_cast<i16>(x));
    g_set_i16(a + 2, static_cast<i16>(y));
    g_set_i16(a + 4, static_cast<i16>(z));
    g_set_i16(a + 6, 0);
}

// Rotation terms are fixed point with 12 fraction bits, so 4096 is 1.0; the translation is in
// plain units.
GeomMatrix Identity(i32 x = 0, i32 y = 0, i32 z = 0) {
    GeomMatrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    m.t[0] = x, m.t[1] = y, m.t[2] = z;
    return m;
}

// The sheet model of one part.
void BuildModel() {
    bench::SheetModel(kModel, kVerts);
    ModelAt(kModel).part_count = 1;
}

// Runs once before timing. It replaces a hook in Draw_WorldCalls, which the benchmark has to put
// back when it ends.
void BuildRoom() {
    bench::FreshGuest();
    InitGeom();
    SetGeomOffset(160, 120);
    SetDepthScale(1024 << 4);
    SetBackColor(128, 128, 128);
    for (u32 b : {1, 2, 3, 4}) Flag_Set(3, b, 1);
    // Buffer 0 is selected here because the benchmark clears the buffer 0 tables and resets the
    // packet pointer to area 0.
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    GameState& gs = Gs();
    gs.camera_matrix = Identity();
    gs.depth_shift = 4;
    gs.objects = kObjects;
    gs.parts = kParts;
    gs.obj_effects = kObjEffs;
    gs.effect_objects = kEffects;
    Draw_WorldCalls().obj_part = BodyPart;
    BuildModel();

    g_set_u32(kObjectCount, kObjectCount8);
    for (u32 i = 0; i < kObjectCount8; ++i) {
        ObjectRecord& o = ObjAt(kObjects + kObjectSize * i);
        // Two rows of four: x runs -1050, -350, 350, 1050, and z is 3000 or 4500. Object 5 stands
        // at x -350, z 4500.
        const i32 x = static_cast<i32>(i % 4) * 700 - 1050, z = 3000 + static_cast<i32>(i / 4) * 1500;
        o.flags = kObjActive | kObjVisible;
        o.model = kModel;
        o.parts = kParts + kPartSize * i;
        o.world = Identity(x, 0, z);
        o.x = static_cast<i16>(x), o.z = static_cast<i16>(z), o.y = 300;
        o.shadow = 0x80 | 0x10;
        o.shadow_size_x = o.shadow_size_z = 2048;
        PartRecord& p = PartAt(o.parts);
        p.flags = kPartUsed | kPartVisible;
        // No walk runs to derive the part's matrix from its object, so it is written here directly
        // and has to agree with o.world.
        p.world = Identity(x, 0, z);
        p.x = o.x, p.z = o.z;
        p.vertex_triples = bench::kSheetTriples;
        p.r = p.g = p.b = 128;
        p.light_dirs[0] = ShortVector{0, 0, -4096, {0, 0}};
        p.light_colour.m[0][0] = p.light_colour.m[1][0] = p.light_colour.m[2][0] = 4096;
    }

    // The effect mesh: 4 quads and 4 triangles of 40 units.
    const GuestAddr quads = kMesh + 0x100, tris = kMesh + 0x400;
    // Quads are 52 bytes apart and triangles 40, with 8-byte corners first and the colour word at
    // 36 and 28. Each triangle takes its quad's first three corners moved 60 in y, so for k = 1
    // the quad spans x 50 to 90, y 0 to 40, and the triangle y 60 to 100.
    for (u32 k = 0; k < 4; ++k) {
        const i32 x = static_cast<i32>(k) * 50;
        const i32 c[4][2] = {{x, 0}, {x + 40, 0}, {x, 40}, {x + 40, 40}};
        for (u32 v = 0; v < 4; ++v) SetShort(quads + 52 * k + 8 * v, c[v][0], c[v][1], 0);
        g_set_u32(quads + 52 * k + 36, 0x00808080);
        for (u32 v = 0; v < 3; ++v) SetShort(tris + 40 * k + 8 * v, c[v][0], c[v][1] + 60, 0);
        g_set_u32(tris + 40 * k + 28, 0x00808080);
    }
    // The header holds the triangle list's address before the quad list's, then the two counts,
    // both 4.
    g_set_u32(kMesh, tris);
    g_set_u32(kMesh + 4, quads);
    g_set_u16(kMesh + 8, 4);
    g_set_u16(kMesh + 10, 4);
    g_set_u32(kObjEffCount, 12);
    for (u32 i = 0; i < 12; ++i) {
        ObjEffRecord& e = ObjEffAt(kObjEffs + kObjEffSize * i);
        e.flags = kObjEffInUse | kObjEffVisible | (i == 0 ? kObjEffTrail : 0);
        e.mesh = kMesh;
        // Cycles through modes 0 to 4, so one frame covers all five: modes 0 and 1 get three
        // effects each, the others two.
        e.depth_mode = static_cast<i16>(i % 5);
        e.fixed_slot = 200;
        e.matrix = Identity();
        e.x = static_cast<i16>(static_cast<i32>(i) * 60 - 400), e.z = 2500;
        e.trail_count = 3;
    }
    // Three segments need four matrices, one at each end and joint; the count must stay one above
    // trail_count.
    for (u32 i = 0; i < 4; ++i)
        g_ref<GeomMatrix>(kTrailMatrices + 32 * i) = Identity(100 * static_cast<i32>(i), 0, 2500);

    // Sprite frames: 2 entries for the 2D sprites, 1 for the quads.
    const u8 two[16] = {0, 0, 16, 16, 2, 0, 0, 0, 16, 0, 16, 16, 0, 0, 16, 0};
    const u8 one[8] = {0, 0, 32, 32, 1, 0, static_cast<u8>(-16), static_cast<u8>(-16)};
    g_write(kFrames, two, sizeof two);
    // The first table fills 16 bytes, so this one starts right behind it; the odd-numbered effects
    // below point here.
    g_write(kFrames + 16, one, sizeof one);
    g_set_u32(kEffectCount, 64);
    for (u32 i = 0; i < 64; ++i) {
        EffectObject& e = EffAt(kEffects + kEffectObjectSize * i);
        e.flags = kEffInUse | kEffVisible;
        e.r = e.g = e.b = 128;
        e.prim_code = 0x2E;
        if (i % 2 == 0) {
            e.draw_flags = 0x80;
            e.x = static_cast<i16>(i * 4), e.y = static_cast<i16>(i * 3), e.z = static_cast<i16>(i * 10);
            e.anim_frame = kFrames;
        } else {
            e.x = static_cast<i16>(static_cast<i32>(i) * 20 - 640), e.y = -200, e.z = 2000;
            e.size_x = e.size_y = 4;
            // Among the odd-numbered quads the flag alternates: 1 has it clear, 3 set, 5 clear,
            // giving 16 of each kind.
            e.draw_flags = static_cast<u8>((i & 2) ? 0x01 : 0);
            e.anim_frame = kFrames + 16;
        }
    }
    g_set_u32(kObjectCount, kObjectCount8);
}

void BM_FrameDraw(benchmark::State& state) {
    BuildRoom();
    u32 bytes = 0;
    for (auto _ : state) {
        // Without this reset each frame's packets would follow the last one's and run on through
        // guest memory. The tables are cleared with it, before drawing, so that they keep no links
        // to packets about to be overwritten.
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
        OtClear(TextOt_Addr(0), kTextOtSlots);
        Frame_Draw();
        // Overwritten every iteration, so the counter reports the size of the last frame and not a
        // sum.
        bytes = g_u32(kPacketPointerWord) - kPacketArea0;
        benchmark::ClobberMemory();
    }
    // Shadows, sprites and the trail are drawn in the timed frame but not counted here. With 600
    // polygons a model this is 8 * 600 + 12 * 8 = 4896.
    const double polygons = kObjectCount8 * kModelPolys + 12 * kMeshPolys;
    state.counters["packet_bytes"] = bytes;
    // The rate flag scales the polygons by the iterations and divides by the elapsed time;
    // inverting that gives time per polygon.
    state.counters["per_polygon"] = benchmark::Counter(polygons, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    Draw_WorldCalls() = Draw_DefaultWorldCalls();
}
BENCHMARK(BM_FrameDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
