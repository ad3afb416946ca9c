// The per-area kind tables: four current tables of routine ids (objects,
// effect objects, stage effects, object effects), indexed by a record's kind
// byte, that the area set-up routines install. Every runner and spawner finds
// a kind's routine through Kind_Routine.
#pragma once
#include "guest/types.h"

// The four current tables.
enum class KindTable : u32 {
    Objects = 0,        // ObjectRecord +0x58, table word 0x87DCA0
    EffectObjects = 1,  // EffectObject +0x58, table word 0x87F948
    StageEffects = 2,   // StageEffRecord +0x01, table word 0x87DC8C
    ObjectEffects = 3,  // ObjEffRecord +0x4E (signed), table word 0x87F320
};

// The routine id of a kind in one of the current tables; 0 (which RoutineCall
// reports once) for a kind outside the table, or while no table is installed.
u32 Kind_Routine(KindTable table, i32 kind) noexcept;
