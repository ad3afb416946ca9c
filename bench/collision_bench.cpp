// Collision and zone tracking in a synthetic room: 40 groups of 20 segments
// on one layer (39 twenty-sided blocks and one long wall), 16 zones on a grid.
//   Obj_CollideWalls  a mover against the corner of a block: target under 10 us
//   Obj_CollideObjs   one object among 30 with two cylinders each
//   Floor_Height      under a mover
//   Zone_Update       20 tracked creatures, half behind the long wall: target
//                     under 1 ms, with no host allocation (counted below)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "bench_guest.h"
#include "host_allocations.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/zones.h"

namespace {

constexpr u32 kSlots = 32;
constexpr i16 kBlockRadius = 1500;

struct Room {
    GuestAddr objects = 0;
    std::vector<CollPointDesc> centres;
};

ObjectRecord& Obj(const Room& r, u32 j) { return ObjAt(r.objects + j * kObjectSize); }

// Guest memory, the room's 40 groups and 16 zones, and an empty object array.
Room MakeRoom() {
    bench::FreshGuest();
    Room room;
    std::vector<CollGroupDesc> groups;
    // 39 blocks on a grid, front sides facing out (points turning clockwise).
    for (int k = 0; k < 39; ++k) {
        const i16 cx = static_cast<i16>(-24000 + (k % 8) * 6000), cz = static_cast<i16>(-27000 + (k / 8) * 6000);
        if (cx > -12000 && cx < 15000 && cz > -21000 && cz < 21000) {
            room.centres.push_back({cx, static_cast<i16>(cz + 26000)});  // kept off the creatures' lines
        } else {
            room.centres.push_back({cx, cz});
        }
        std::vector<CollPointDesc> pts;
        for (int i = 0; i < 20; ++i) {
            const double a = -2 * std::numbers::pi * i / 20;
            pts.push_back({static_cast<i16>(room.centres.back().x + std::lround(kBlockRadius * std::cos(a))),
                           static_cast<i16>(room.centres.back().z + std::lround(kBlockRadius * std::sin(a)))});
        }
        groups.push_back(Outline(pts));
        groups.back().kind = 0x41;  // a flat floor too
    }
    // The long wall at x = 10000, blocking lines from its +x side.
    std::vector<CollPointDesc> wall;
    for (int i = 0; i <= 20; ++i)
        wall.push_back({static_cast<i16>(10000 + (i & 1) * 200), static_cast<i16>(20000 - 2000 * i)});
    groups.push_back(Polyline(wall));
    SetCollisionGroups(groups);

    std::vector<ZoneDesc> zones(16);
    for (u32 z = 0; z < 16; ++z) {
        zones[z].x = static_cast<i16>(-12000 + (z % 4) * 9000);
        zones[z].z = static_cast<i16>(-13500 + (z / 4) * 9000);
        for (const int d : {-1, 1, -4, 4}) {
            const int n = static_cast<int>(z) + d;
            if (n < 0 || n >= 16 || ((d == -1 || d == 1) && n / 4 != static_cast<int>(z) / 4)) continue;
            zones[z].links.push_back({static_cast<u32>(n), 9000});
        }
    }
    SetZones(zones);

    room.objects = Crt_malloc(kSlots * kObjectSize);
    g_fill(room.objects, 0, kSlots * kObjectSize);
    Gs().objects = room.objects;
    g_set_u32(kObjectCount, kSlots);
    return room;
}

ObjectRecord& Place(const Room& r, u32 j, i16 x, i16 z) {
    ObjectRecord& o = Obj(r, j);
    o.x = o.prev_x = x;
    o.z = o.prev_z = z;
    o.flags = kObjActive;
    return o;
}

void BM_CollideWalls(benchmark::State& state) {
    const Room room = MakeRoom();
    // Toward the corner at angle 0 of block 0, from outside it.
    const CollPointDesc c = room.centres[0];
    ObjectRecord& o = Place(room, 1, 0, 0);
    const GuestAddr cyl = Crt_malloc(sizeof(CollCylinder));
    g_ref<CollCylinder>(cyl) = CollCylinder{{0, 0, 0}, 200, 800, kCylOnObject, 0};
    o.cylinders_a = cyl;
    const i16 px = static_cast<i16>(c.x + kBlockRadius + 800), x = static_cast<i16>(c.x + kBlockRadius + 120);
    for (auto _ : state) {
        o.prev_x = px;
        o.prev_z = c.z;
        o.x = x;
        o.z = static_cast<i16>(c.z + 30);
        benchmark::DoNotOptimize(Obj_CollideWalls(room.objects + kObjectSize));
    }
    state.counters["moved_x"] = o.x - x;
}
BENCHMARK(BM_CollideWalls);

void BM_CollideObjs(benchmark::State& state) {
    const Room room = MakeRoom();
    const GuestAddr cyl = Crt_malloc(2 * sizeof(CollCylinder));
    g_ref<CollCylinder>(cyl) = CollCylinder{{0, 0, 0}, 300, 800, kCylOnObject, kCylMore};
    g_ref<CollCylinder>(cyl + sizeof(CollCylinder)) = CollCylinder{{0, -600, 200}, 250, 600, kCylOnObject, 0};
    for (u32 j = 0; j < 30; ++j) {
        ObjectRecord& o = Place(room, j, static_cast<i16>(-3000 + (j % 6) * 900),
                                static_cast<i16>(-3000 + (j / 6) * 900));
        o.cylinders_b = cyl;
        o.yaw = static_cast<i16>(j * 300);
    }
    u32 contacts = 0;
    for (auto _ : state) {
        ObjectRecord& o = Obj(room, 14);
        o.x = -3000 + 2 * 900 + 500;
        o.z = -3000 + 2 * 900 + 400;
        contacts = Obj_CollideObjs(room.objects + 14 * kObjectSize);
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = contacts;
}
BENCHMARK(BM_CollideObjs);

void BM_FloorHeight(benchmark::State& state) {
    const Room room = MakeRoom();
    const CollPointDesc c = room.centres[5];
    const GuestAddr p = Crt_malloc(16);
    g_set_i16(p, c.x);
    g_set_i16(p + 2, -5000);
    g_set_i16(p + 4, c.z);
    g_set_i16(p + 8, c.x);
    g_set_i16(p + 10, 500);
    g_set_i16(p + 12, c.z);
    u32 h = 0;
    for (auto _ : state) {
        h = Floor_Height(p, p + 8, 0x80, 0);
        benchmark::DoNotOptimize(h);
    }
    state.counters["height"] = static_cast<i16>(h);  // 0: the block's floor; -32000 would be none
}
BENCHMARK(BM_FloorHeight);

void BM_ZoneUpdate(benchmark::State& state) {
    const Room room = MakeRoom();
    Place(room, 0, 0, 0);
    for (u32 j = 1; j <= 20; ++j) {
        const bool behind = j > 10;
        Place(room, j, static_cast<i16>(behind ? 12000 + (j % 3) * 2000 : -9000 + (j % 3) * 2000),
              static_cast<i16>(-15000 + (j % 10) * 3000));
    }
    Zone_Update(room.objects);  // reports the missing routines once, outside the timing
    u32 heading = 0;
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(Zone_Update(room.objects));
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    for (u32 j = 1; j <= 20; ++j) heading += Obj(room, j).zone_heading;
    state.counters["by_zones"] = heading;
}
BENCHMARK(BM_ZoneUpdate);

}  // namespace

BENCHMARK_MAIN();
