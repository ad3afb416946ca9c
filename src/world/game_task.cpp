// Global room numbers.
#include "world/game_task.h"

#include "guest/data_image.h"
#include "guest/memory.h"

VSN_IMAGE_TABLES(world_game_task) { b.bytes(kRoomBaseTable, {0, 6, 23, 29, 36, 48, 53, 62, 70, 82}); }

// The base byte of the area (from the guest table) plus the room, 8 bits.
u32 Room_GlobalIndex(u32 area, u32 room) noexcept {
    return (g_u8(kRoomBaseTable + area) + room) & 0xFF;
}
