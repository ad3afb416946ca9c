// The room's pools: at room entry one zeroed block named by the room file is
// carved into six consecutive pools (objects, effect objects, stage effects,
// object effects, script threads, parts; 25 parts per object slot), sized by
// the ScriptBlock header; when play leaves the room the counts go back to 0.
// Records are reached by slot index from the GameState base pointers.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/script_control.h"
#include "state/stage_eff_record.h"

// The script-thread array and its count, as the interpreter's control block holds them.
inline constexpr GuestAddr kThreadArrayWord = kScriptControl + offsetof(ScriptControl, threads);
inline constexpr GuestAddr kThreadCountByte = kScriptControl + offsetof(ScriptControl, thread_count);
inline constexpr u32 kThreadRecordSize = sizeof(ScriptThread);
inline constexpr u32 kRoomLightSlots = 10;  // GameState light slots

// True when the n bytes from a lie in committed guest memory (64-bit, so
// nothing wraps): the test the room readers make of what a room file names.
bool Room_Fits(u64 a, u64 n) noexcept;

// Carves and zeroes the pool block of the room whose header is at `header`.
// A block (or script block) outside committed guest memory is the room file's
// fault: nothing is written and the run ends with the loader's message.
void Room_AllocObjects(GuestAddr header) noexcept;
// Empties the pools: the five count words 0, the room light slots off.
void Room_Reset() noexcept;

// Slot addresses.
inline GuestAddr ObjectSlot(u32 n) noexcept { return Gs().objects + n * kObjectSize; }
inline GuestAddr PartSlot(u32 n) noexcept { return Gs().parts + n * kPartSize; }
inline GuestAddr EffectSlot(u32 n) noexcept { return Gs().effect_objects + n * kEffectObjectSize; }
inline GuestAddr StageEffSlot(u32 n) noexcept { return Gs().stage_effects + n * kStageEffSize; }
inline GuestAddr ObjEffSlot(u32 n) noexcept { return Gs().obj_effects + n * kObjEffSize; }
// Room light slot k (0..9) of GameState.
inline LightSlot& RoomLight(u32 k) noexcept {
    return g_ref<LightSlot>(VSN_GS_ADDR(lights) + k * static_cast<u32>(sizeof(LightSlot)));
}
