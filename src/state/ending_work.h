// The ending's work record and the small sprite table that the bonus screens
// and the costume shop draw with. The costume shop's own work record sits
// inside the ending's, so both live here.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

// The costume shop's work (EndingWork +0x9C), cleared with the ending's.
struct CostumeEntryWork {
    u8 shown;  // +0: bit 1 shown
    u8 unused[3];
    GuestAddr portrait;    // +4: the portrait's sprite record
    GuestAddr owned_mark;  // +8: the owned mark's sprite record
};
static_assert(sizeof(CostumeEntryWork) == 12);

struct CostumeWork {
    u8 state;     // +0x00: shop state 0-3
    u8 sub;       // +0x01: sub-state
    u8 buy_step;  // +0x02: step of the purchase
    u8 unused3;
    GuestAddr cursor_sprite;  // +0x04: the cursor's sprite record
    u8 cursor;                // +0x08: entry 0-11
    u8 page;                  // +0x09
    u8 answer;                // +0x0A: 0 yes, 1 no
    u8 unusedB;
    CostumeEntryWork entry[12];  // +0x0C
    i32 points_shown;            // +0x9C
};
static_assert(sizeof(CostumeWork) == 0xA0);
static_assert(offsetof(CostumeWork, cursor_sprite) == 0x04);
static_assert(offsetof(CostumeWork, cursor) == 0x08);
static_assert(offsetof(CostumeWork, entry) == 0x0C);
static_assert(offsetof(CostumeWork, points_shown) == 0x9C);

struct EndingWork {
    u8 state;  // +0x00: 0 End_Init, 1 End_Run, 2 End_Restart
    u8 step;   // +0x01: step of End_Run 0-5
    u8 sub;    // +0x02: sub-step of the step
    u8 unused3;
    u8 bright[16];  // +0x04: +0x05..+0x0D the nine results lines (sub-step f lights +0x04 + f)
    u32 clock;      // +0x14: the play clock as the ending began
    u8 unused18[6];
    u16 items;  // +0x1E: items 117-127 owned
    u8 rank;    // +0x20: play-time rank 0-4
    u8 unused21;
    i16 timer;  // +0x22: frame timer of the step
    u8 unused24[0x78];
    CostumeWork costume;  // +0x9C
};
static_assert(sizeof(EndingWork) == 0x13C);
static_assert(offsetof(EndingWork, bright) == 0x04);
static_assert(offsetof(EndingWork, clock) == 0x14);
static_assert(offsetof(EndingWork, items) == 0x1E);
static_assert(offsetof(EndingWork, rank) == 0x20);
static_assert(offsetof(EndingWork, timer) == 0x22);
static_assert(offsetof(EndingWork, costume) == 0x9C);

// One record of the SpriteTable.
struct SpriteRecord {
    GuestAddr list;   // +0x00: the frame list the record was set with
    GuestAddr drawn;  // +0x04: the frame list that is drawn
    u32 colour;       // +0x08: 24-bit
    u8 list_byte5;    // +0x0C: byte 5 of the frame list (not drawn)
    u8 flags;         // +0x0D: bit 0 allocated, bit 1 drawn
    u8 unusedE[2];
    u16 tpage;  // +0x10
    u16 clut;   // +0x12
    i16 x;      // +0x14
    i16 y;      // +0x16
};
static_assert(sizeof(SpriteRecord) == 24);
static_assert(offsetof(SpriteRecord, flags) == 0x0D);
static_assert(offsetof(SpriteRecord, tpage) == 0x10);
static_assert(offsetof(SpriteRecord, x) == 0x14);

#pragma pack(pop)

inline constexpr GuestAddr kEndingWork = 0x74B030;
inline constexpr GuestAddr kCostumeWork = kEndingWork + offsetof(EndingWork, costume);
inline constexpr GuestAddr kSpriteTable = 0x5E0008;  // 50 records in the room-file area
inline constexpr u32 kSpriteRecords = 50;
inline constexpr u32 kSpriteTableBytes = kSpriteRecords * sizeof(SpriteRecord);
inline constexpr u8 kSpriteAllocated = 0x01, kSpriteDrawn = 0x02;
