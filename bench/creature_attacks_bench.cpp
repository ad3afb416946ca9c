// The creature protocol at the sizes of a busy room:
//   - Enemy_AttackHit of a creature with 8 boxes in their window against a
//     target of 4 spheres, every box missing (target under 3 us);
//   - Creature_Frame of 16 creatures of 20 parts whose tables hold only
//     `Nothing` and whose hooks are empty, collisions off (target under
//     0.5 ms a frame for the 16).
#include <benchmark/benchmark.h>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kScript = 0x5E1000, kBlock = 0x900000, kModel = 0x674000;
constexpr u32 kParts = 20;

// Builds the room from an empty guest. The script and pool addresses and the object count must be
// in place before Room_AllocObjects, and the slots must exist before Obj_Init. The count is one
// less than the number of slots: 3 gives slots 0 to 3.
void Room(u8 objects_minus1) {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    RoomHeaderAt(kRoomHeader).script_block = kScript;
    RoomHeaderAt(kRoomHeader).pool_block = kBlock;
    ScriptBlockAt(kScript).objects_minus1 = objects_minus1;
    Room_AllocObjects(kRoomHeader);
    for (u32 n = 0; n <= objects_minus1; ++n) Obj_Init(n);
    Area0_SetTables();
    ModelAt(kModel).part_count = kParts;
    for (u32 j = 0; j < kParts; ++j) {
        ModelPartEntry& e = ModelPartAt(kModel, j);
        // The parts form a single chain: part 0 has parent -1 and no offset, and each later part
        // hangs -100 from the one before, so part 19 ends up at -1900.
        e.offset[1] = static_cast<i16>(j ? -100 : 0);
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
}

// Position and model are set before Obj_UpdateMatrix, which comes last so that it works from both.
// The NoObjTest and NoWalls flags keep collision work out of the timings.
GuestAddr Creature(u32 slot, i16 x, i16 z) {
    const GuestAddr c = ObjectSlot(slot);
    ObjectRecord& o = ObjAt(c);
    o.flags = kObjActive | kObjTargetable | kObjNoObjTest | kObjNoWalls;
    o.x = x;
    o.z = z;
    o.state_word = 0x0001;
    o.head_part = 5;
    Model_Setup(c, kModel);
    Obj_UpdateMatrix(c);
    return c;
}

void BM_EnemyAttackHit(benchmark::State& state) {
    Room(3);
    const GuestAddr p = ObjectSlot(0);
    const GuestAddr spheres = Crt_malloc(4 * sizeof(HitSphere));
    // Spheres at heights 0, -300, -600 and -900; the last field is 1 on the first three and 0 on
    // the fourth, which closes the list.
    for (u32 i = 0; i < 4; ++i) {
        g_ref<HitSphere>(spheres + sizeof(HitSphere) * i) =
            HitSphere{{0, static_cast<i16>(-300 * i), 0}, 300, 300, 255, static_cast<u8>(i < 3 ? 1 : 0)};
    }
    ObjAt(p).hit_spheres = spheres;
    // At z = 4000 the gap is far wider than the radii of 300 and 100 together, so no box can touch
    // a sphere.
    const GuestAddr c = Creature(1, 0, 4000);
    const GuestAddr boxes = Crt_malloc(8 * sizeof(AttackBox));
    for (u32 i = 0; i < 8; ++i) {
        AttackBox b{};
        b.offset[1] = static_cast<i16>(-100 * i);
        b.radius = 100;
        b.last = 20;
        // Even boxes ride on parts 0, 4, 8 and 12, all within the 20-part model; odd boxes carry
        // 255 instead of a part index.
        b.part = static_cast<u8>(i % 2 ? 255 : 2 * i);
        b.more = i < 7 ? 1 : 0;
        b.half_height = 100;
        g_ref<AttackBox>(boxes + sizeof(AttackBox) * i) = b;
    }
    ObjAt(c).attack_boxes = boxes;
    // Frame 4 lies before the boxes' last frame of 20, so all eight are tested on each call.
    ObjAt(c).anim_frame = 4;
    for (auto _ : state) benchmark::DoNotOptimize(Enemy_AttackHit(c));
}
BENCHMARK(BM_EnemyAttackHit);

void BM_CreatureFrame16(benchmark::State& state) {
    // Gives 17 slots: slot 0 stays apart and the 16 creatures take slots 1 to 16.
    Room(16);
    CreatureFamily f{};
    f.name = "Bench";
    // One block of 49 four-byte entries holds all six tables: main 5, think 12, act 12, hit 4, die
    // 4 and attack-hit 12, starting at entries 0, 5, 17, 29, 33 and 37. Changing a size means
    // changing this sum, the fill loop and the offsets below together.
    const GuestAddr tables = Crt_malloc(4 * (5 + 3 * 12 + 2 * 4));
    for (u32 i = 0; i < 5 + 3 * 12 + 2 * 4; ++i) g_set_u32(tables + 4 * i, rid::Nothing);
    f.tables[kTabMain] = tables;
    f.tables[kTabThink] = tables + 4 * 5;
    f.tables[kTabAct] = f.tables[kTabThink] + 4 * 12;
    f.tables[kTabHit] = f.tables[kTabAct] + 4 * 12;
    f.tables[kTabDie] = f.tables[kTabHit] + 4 * 4;
    f.tables[kTabAttackHit] = f.tables[kTabDie] + 4 * 4;
    // Must agree with the 12-entry tables above, as hit_entries must with the 4-entry ones.
    f.actions = 12;
    f.hit_entries = 4;
    f.character_flag = 0x206;
    f.head_limit = 1280;
    f.head = HeadAim::kAngle;
    f.floor_level = true;
    f.token_release = true;
    f.prev_state = kPrevStateAt;
    for (u32 k = 0; k < kCreatureTables; ++k) f.reports[k] = "creatures: Bench";
    GuestAddr c[16];
    for (u32 i = 0; i < 16; ++i) c[i] = Creature(1 + i, static_cast<i16>(500 * i), 3000);
    for (auto _ : state) {
        // One iteration runs all 16 creatures, so the reported time is for the whole group, not
        // for one creature.
        for (GuestAddr a : c) Creature_FrameOf(a, f);
    }
}
BENCHMARK(BM_CreatureFrame16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
