// The map and destination screens, one frame each: a sheet of map 1 with 17
// visited rooms and 40 doors (target under 40 us), the detail view at zoom 70
// (under 20 us), the interference screen (under 30 us), a route with 128 log
// entries and a 1000-letter block (under 80 us); no host allocation.
#include <benchmark/benchmark.h>

#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/flags.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/dest_screen.h"
#include "ui/map_detail.h"
#include "ui/map_screen.h"
#include "ui/map_sheets.h"
#include "ui/menu_draw.h"
#include "world/area_tables.h"
#include "world/game_task.h"

namespace {

constexpr GuestAddr kPlayer = 0x6B4000;
constexpr GuestAddr kList = 0x6A8000;

// Every benchmark calls this before setting its own menu fields, because the clear and image load
// here would wipe them. Run never calls it again, so whatever a frame writes outside the packet
// area and the cleared lists carries into the next iteration.
void FreshMachine() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    g_set_u32(kBufferIndexWord, 0);
    // Buffer 0 has to match Clear, which resets only buffer 0's packet area and lists.
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_fill(kPlayer, 0, sizeof(ObjectRecord));
    Gs().objects = kPlayer;
    // A four-frame room picture for every room of area 1.
    for (u32 i = 0; i < 4; ++i) {
        // The x offset steps 0, 4, 8, 12, and each of the four records carries the frame count 4.
        const SpriteFrame f{0, 0, 16, 16, static_cast<i8>(4 * i), 0, 4, 0};
        g_write(kList + 8 * i, &f, sizeof f);
    }
    Gs().stage = 1;
    Gs().room = 0;
    // Rooms step diagonally from (20, 60) for r = 0 to (244, 156) for r = 16, all sharing the one
    // picture at kList.
    for (u32 r = 0; r < 17; ++r) {
        const u32 g = Room_GlobalIndex(1, r);
        g_ref<MapRoom>(kMapRooms + 16 * g) =
            MapRoom{1000000, 70, 0, kList, static_cast<i16>(20 + 14 * r), static_cast<i16>(60 + 6 * r)};
        // The visited flag is indexed by the global room index, like the kMapRooms record, not by
        // r.
        Flag_Set(11, g, 1);
    }
    // i % 17 keeps the room valid: 40 doors give rooms 0 to 5 three each and the other eleven two.
    for (u32 i = 0; i < 40; ++i)
        g_ref<MapDoor>(kMapDoorTables[1].at + 16 * i) = MapDoor{static_cast<u8>(i % 17),
                                                                0,
                                                                static_cast<u16>(i % 3 ? 12 : 0),
                                                                46,
                                                                255,
                                                                static_cast<i16>(20 + 7 * i),
                                                                100,
                                                                6,
                                                                2};
    Flag_Set(11, kMapOwnedFirst + 1, 1);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.map_page = 1;
    m.map_room = 0;
}

// Without this rewind, packets from successive iterations would pile up past the area.
void Clear() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
}

// One untimed frame runs before the allocation count is read, so one-time allocations of a first
// frame are not counted.
template <typename Fn>
void Run(benchmark::State& state, Fn frame) {
    Clear();
    frame();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        Clear();
        frame();
    }
    // This is the sum over all iterations, not a per-frame figure.
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    // Clear rewinds the pointer each time, so this measures the last frame alone.
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
}

void BM_MapSheetFrame(benchmark::State& state) {
    FreshMachine();
    g_ref<MenuBlock>(kMenuBlock).step = 1;
    Run(state, [] { Map_Area1(kMenuBlock); });
}
BENCHMARK(BM_MapSheetFrame);

void BM_MapDetailFrame(benchmark::State& state) {
    FreshMachine();
    g_set_u16(kMenuBlock + kMbZoom, 70);
    g_set_u16(kMenuBlock + kMbScrollX, 88);
    g_set_u16(kMenuBlock + kMbScrollY, 130);
    Run(state, [] { Map_ZoomDraw(kMenuBlock); });
}
BENCHMARK(BM_MapDetailFrame);

void BM_MapInterference(benchmark::State& state) {
    FreshMachine();
    g_ref<MenuBlock>(kMenuBlock).step = 7;
    Run(state, [] {
        ++Gs().frame_counter;
        Map_None(kMenuBlock);
    });
}
BENCHMARK(BM_MapInterference);

void BM_DestRouteFrame(benchmark::State& state) {
    FreshMachine();
    // Indices 39, 79 and so on to 959 become line breaks: 24 breaks among 975 letters, with the
    // terminator at 999.
    for (u32 i = 0; i < 999; ++i) g_set_u8(kDestLetters + i, i % 40 == 39 ? '\n' : static_cast<u8>('a' + i % 26));
    g_set_u8(kDestLetters + 999, 0);
    for (u32 i = 0; i < 128; ++i) g_set_u16(kDestLog + 2 * i, static_cast<u16>(i * 77));
    Run(state, [] {
        // These fields and the step are rewritten inside the frame so each iteration starts from
        // the same values; 128 matches the log entries filled above.
        g_set_u16(kMenuBlock + 0x80, 128);
        g_set_u16(kMenuBlock + 0x82, 0);
        g_ref<MenuBlock>(kMenuBlock).step = 4;
        Dest_DrawRoute(kMenuBlock, 0);
        Dest_Frame(kMenuBlock);
    });
}
BENCHMARK(BM_DestRouteFrame);

}  // namespace

BENCHMARK_MAIN();
