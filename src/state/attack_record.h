// AttackRecord: what one kind of shot, blow or blast reaches and deals, read
// by the shot test (36 kinds at kAttackTable); HitEntry: one gathered hit
// sphere of a shot, in the shot's frame (y along the shot, x lateral, z
// vertical); TargetEntry: one object of the target search's list.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct AttackRecord {
    i16 near_end, far_end;                        // +0x00: depth range (far_end is the reach)
    i16 width_near, width_far;                    // +0x04: lateral half-widths at both ends
    i16 height_near, height_far;                  // +0x08: vertical half-heights at both ends
    u32 flags;                                    // +0x0C: kAttack* bits; the high half goes to the target's hit flags
    u16 class_near, class_mid;                    // +0x10: keys up to these are distance class 0, 1
    u16 class_far;                                // +0x14: not read by the shot test
    i16 damage[3];                                // +0x16: by distance class
    i16 apex_lateral, apex_vertical, apex_depth;  // +0x1C: cone apex offset
    i16 fight_word;                               // +0x22: read by the fighting core
};

struct HitEntry {
    i32 key;          // +0x00: depth minus radius, sorted unsigned
    i16 x, y, z;      // +0x04: sphere centre (lateral, depth, vertical)
    i16 radius;       // +0x0A
    i16 half_height;  // +0x0C
    u8 object;        // +0x0E: object index
    u8 sphere;        // +0x0F: sphere index in its list
};

struct TargetEntry {
    u32 dist2;       // +0x00: distance squared (x/z) from the searcher
    i16 object;      // +0x04: object index
    i16 fight_flag;  // +0x06: bit 0 of the object's fight flags
};

#pragma pack(pop)

static_assert(sizeof(AttackRecord) == 36);
static_assert(offsetof(AttackRecord, far_end) == 0x02);
static_assert(offsetof(AttackRecord, width_near) == 0x04);
static_assert(offsetof(AttackRecord, height_near) == 0x08);
static_assert(offsetof(AttackRecord, flags) == 0x0C);
static_assert(offsetof(AttackRecord, class_near) == 0x10);
static_assert(offsetof(AttackRecord, class_mid) == 0x12);
static_assert(offsetof(AttackRecord, class_far) == 0x14);
static_assert(offsetof(AttackRecord, damage) == 0x16);
static_assert(offsetof(AttackRecord, apex_lateral) == 0x1C);
static_assert(offsetof(AttackRecord, apex_depth) == 0x20);
static_assert(offsetof(AttackRecord, fight_word) == 0x22);
static_assert(sizeof(HitEntry) == 16);
static_assert(offsetof(HitEntry, x) == 4);
static_assert(offsetof(HitEntry, y) == 6);
static_assert(offsetof(HitEntry, z) == 8);
static_assert(offsetof(HitEntry, radius) == 0xA);
static_assert(offsetof(HitEntry, half_height) == 0xC);
static_assert(offsetof(HitEntry, object) == 0xE);
static_assert(offsetof(HitEntry, sphere) == 0xF);
static_assert(sizeof(TargetEntry) == 8);
static_assert(offsetof(TargetEntry, object) == 4);
static_assert(offsetof(TargetEntry, fight_flag) == 6);

inline constexpr GuestAddr kAttackTable = 0x737A90;  // 36 AttackRecords, up to 0x737FA0
inline constexpr u32 kAttackKinds = 36;
inline constexpr GuestAddr kHitList = 0x74E380;  // 32 HitEntries, up to 0x74E580
inline constexpr u32 kHitListRoom = 32;
inline constexpr GuestAddr kTargetList = 0x6F0000;  // TargetEntries of the last search

// AttackRecord::flags bits.
inline constexpr u32 kAttackKnock3 = 0x100;
inline constexpr u32 kAttackFirstOnly = 0x200;
inline constexpr u32 kAttackKnock4 = 0x400;
inline constexpr u32 kAttackClassByte = 0x800;  // the distance class is the low byte
inline constexpr u32 kAttackKnock5 = 0x1000;

// ObjectRecord::hit_flags bits (the high half of the flags of the attack that hit).
inline constexpr u16 kHitFlagProp = 1u << 1;  // the shot brings a prop effect: it burns

inline AttackRecord& AttackAt(u32 kind) noexcept { return g_ref<AttackRecord>(kAttackTable + 36 * kind); }
