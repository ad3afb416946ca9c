// The per-area kind tables. Objects, effect objects, stage effects and object
// effects carry a kind byte; the routine that runs a record each frame is the
// entry of that kind in one of four current tables of routine ids. Each of the
// ten areas has its own four tables in the data image (0 marks a kind without
// a routine), so one kind number can mean different things in different
// areas; AreaN_SetTables installs area N's four.
//
// Kinds come from room scripts and data files, so every runner and spawner
// takes a kind's routine through Kind_Routine, which checks the kind against
// the size of the table the current word names and gives 0 (a routine id that
// RoutineCall reports once and skips) for anything outside it.
#pragma once
#include "guest/types.h"
#include "state/collision_data.h"

// The four current-table words (u32 GuestAddr each, 0 until an area is installed).
inline constexpr GuestAddr kObjectTypeWord = 0x87DCA0;    // objects: ObjectRecord byte +0x58
inline constexpr GuestAddr kEffectTypeWord = 0x87F948;    // effect objects: EffectObject byte +0x58
inline constexpr GuestAddr kStageEffTypeWord = 0x87DC8C;  // stage effects: StageEffRecord byte +1
inline constexpr GuestAddr kObjEffTypeWord = 0x87F320;    // object effects: ObjEffRecord signed byte +0x4E

enum class KindTable : u32 { Objects, EffectObjects, StageEffects, ObjEffects };
inline constexpr u32 kKindTables = 4;
inline constexpr u32 kAreas = 10;

// The tables lie back to back in the image, area by area in the order of
// KindTable, from here to kKindTablesEnd.
inline constexpr GuestAddr kKindTablesFirst = 0x738DDC;
inline constexpr GuestAddr kKindTablesEnd = kGenericCylinders;

struct KindTableSpan {
    GuestAddr addr;  // first entry
    u32 count;       // entries
};

// Where area `area`'s table of kind `t` lies; {0, 0} for an area above 9.
KindTableSpan Area_KindTable(u32 area, KindTable t) noexcept;
// The guest address of the current-table word of `t`.
GuestAddr Kind_CurrentWord(KindTable t) noexcept;
// The routine id of `kind` in the current table of `t`; 0 when no area is
// installed, when the word names none of the forty tables, or when the kind
// is negative or not below that table's size.
u32 Kind_Routine(KindTable t, i32 kind) noexcept;

// Install area N's four tables and set GameState +0x67C to N.
u32 Area0_SetTables(u32 unused = 0) noexcept;
u32 Area1_SetTables(u32 unused = 0) noexcept;
u32 Area2_SetTables(u32 unused = 0) noexcept;
u32 Area3_SetTables(u32 unused = 0) noexcept;
u32 Area4_SetTables(u32 unused = 0) noexcept;
u32 Area5_SetTables(u32 unused = 0) noexcept;
u32 Area6_SetTables(u32 unused = 0) noexcept;
u32 Area7_SetTables(u32 unused = 0) noexcept;
u32 Area8_SetTables(u32 unused = 0) noexcept;
u32 Area9_SetTables(u32 unused = 0) noexcept;

// The global room numbers: each area's room 0 in a byte table, one area after
// another.
inline constexpr GuestAddr kRoomBaseTable = 0x70346C;  // 10 bytes: global index of each area's room 0

// (the area's base byte + room) & 0xFF.
u32 Room_GlobalIndex(u32 area, u32 room) noexcept;
