// One Player_Handler frame of a walking player in a room of 40 objects
// (target under 50 us): the state dispatch, the walk, the move, the feet,
// the object test against 39 other figures and the wall test in a walled room.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "player_room.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "player/player.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "support/collision_data.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

void Room() {
    bench::CarveRoom(39, 16, 3);
    Area0_SetTables();
    bench::PlayerBody();
    bench::WalledFloor();
    bench::StandingFigures(1, 39);  // 39 standing figures spread over the room
    bench::EnterWalking();
}

void BM_PlayerHandlerWalking(benchmark::State& state) {
    Room();
    const GuestAddr p = Gs().objects;
    u32 frames = 0;
    for (auto _ : state) {
        Player_Handler(p);
        // Keep the walk going: back to the start every so often.
        if (++frames % 100 == 0) ObjAt(p).z = -20000;
    }
    if ((ObjAt(p).state_word & 0xFF00) != 0x0200) state.SkipWithError("the player is not walking");
}
BENCHMARK(BM_PlayerHandlerWalking);

}  // namespace

BENCHMARK_MAIN();
