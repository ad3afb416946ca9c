// The per-area kind tables. Objects, effect objects, stage effects and object
// effects carry a kind byte; the routine that runs a record each frame is the
// entry of that kind in one of four current tables of routine ids, which the
// area set-up installs. Every runner and spawner takes a kind's routine
// through Kind_Routine.
#pragma once
#include "guest/types.h"

// The four current-table words (u32 GuestAddr each, 0 until an area is installed).
inline constexpr GuestAddr kObjectTypeWord = 0x87DCA0;    // objects: ObjectRecord byte +0x58
inline constexpr GuestAddr kEffectTypeWord = 0x87F948;    // effect objects: EffectObject byte +0x58
inline constexpr GuestAddr kStageEffTypeWord = 0x87DC8C;  // stage effects: StageEffRecord byte +1
inline constexpr GuestAddr kObjEffTypeWord = 0x87F320;    // object effects: ObjEffRecord signed byte +0x4E

enum class KindTable : u32 { Objects, EffectObjects, StageEffects, ObjEffects };

// The routine id of `kind` in the current table of `t`; 0 (which RoutineCall
// reports once) when no area is installed or the kind lies outside the table.
u32 Kind_Routine(KindTable t, i32 kind) noexcept;
