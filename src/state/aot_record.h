// AotRecord: one trigger area of the room, a floor quad at a floor level that
// runs its kind routine when the player stands in it, walks into it, presses
// the act button in it, or when a thrown object lands in it. The room's scripts
// place up to 32 of them; the door scene reads the door record of the area
// that fired through the word at 0x7593B4.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct AotRecord {
    u8 flags;  // +0x00: bit 0 active, bit 1 test 400 ahead, bits 2-3 type, bit 6 restricted, bit 7 door: no checkpoint
    u8 kind;   // +0x01: 0..11, index into the kind table
    u8 level;  // +0x02: floor level, a signed byte
    u8 unused03;  // +0x03
    i16 quad[8];  // +0x04: corners (x0, z0) .. (x3, z3)
    u8 data[20];  // +0x14: the kind's data
};

#pragma pack(pop)

static_assert(sizeof(AotRecord) == 40);
static_assert(offsetof(AotRecord, kind) == 0x01);
static_assert(offsetof(AotRecord, level) == 0x02);
static_assert(offsetof(AotRecord, quad) == 0x04);
static_assert(offsetof(AotRecord, data) == 0x14);

inline constexpr GuestAddr kAotTable = 0x7593B8;  // 32 records, to 0x7598B7
inline constexpr u32 kAotCount = 32;
inline constexpr u32 kAotSize = sizeof(AotRecord);
inline constexpr GuestAddr kDoorRecordWord = 0x7593B4;  // GuestAddr of the door record being passed
inline constexpr GuestAddr kProbeKindWord = 0x7593B0;   // kind of the last probe
inline constexpr GuestAddr kProbePoint = 0x7598B8;      // 3 x i16: x, y, z of the last probe

// AotRecord::flags bits.
inline constexpr u8 kAotActive = 0x01;
inline constexpr u8 kAotAhead = 0x02;
inline constexpr u8 kAotTypeShift = 2;
inline constexpr u8 kAotTypeMask = 0x0C;
inline constexpr u8 kAotTouch = 0x04;  // type 1, and the bit that lets the scan go on
inline constexpr u8 kAotRestricted = 0x40;
inline constexpr u8 kAotNoCheckpoint = 0x80;


inline AotRecord& AotAt(GuestAddr a) noexcept { return g_ref<AotRecord>(a); }
