// Effect-object slots, the reuse chain, spawners, clean-up, stage-effect and
// object-effect slots.
#include "world/effect_slots.h"

#include <cassert>

#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/pool_carving.h"

namespace {

constexpr u8 kColourNeutral = 128;
constexpr u8 kDropLook = 5;
constexpr i16 kDropDefaultCount = 3;
constexpr u32 kWeaponFlame = 5;  // the weapon whose particles the weapon clean-up keeps

// The slot index of an effect object.
u8 Index(GuestAddr e) noexcept { return static_cast<u8>((e - Gs().effect_objects) / kEffectObjectSize); }

// A chain link is the tail mark or a slot of the pool.
[[maybe_unused]] bool LinkOk(u32 link) noexcept { return link == kChainEnd || link < EffectCount(); }

// The record cleared and marked in use.
void Clear(GuestAddr e) noexcept {
    g_fill(e, 0, kEffectObjectSize);
    EffAt(e).flags = kEffInUse;
}

// A recycled or back slot: neutral colour, sprite code, outside the chain.
void ClearAsBackSlot(GuestAddr e, u8 index) noexcept {
    Clear(e);
    EffectObject& x = EffAt(e);
    x.r = x.g = x.b = kColourNeutral;
    x.prim_code = kPrimSprite;
    x.chain_older = x.chain_newer = index;
}

// The routine of an effect-object type, run once on a new record.
void RunTypeOnce(u32 type, GuestAddr e) noexcept {
    RoutineCall(Kind_Routine(KindTable::EffectObjects, static_cast<i32>(type)), e);
}

// A front spawner with its source and descriptor, not yet run.
GuestAddr NewSpawner(GuestAddr source, GuestAddr descriptor) noexcept {
    const GuestAddr e = K2_Alloc();
    if (e == 0) return 0;
    EffectObject& x = EffAt(e);
    x.type = kEffTypeSpawner;
    x.source = source;
    x.descriptor = descriptor;
    return e;
}

// The owner's flags byte cleared: its controller stops.
void StopOwner(const EffectObject& x) noexcept {
    if (x.owner != 0) StageEffAt(x.owner).flags = 0;
}

// Looks of type 3 that the room clean-up keeps.
bool KeptLook(u8 look) noexcept {
    switch (look) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10: return true;
        default: return look > 15;
    }
}

}  // namespace

// ---- Effect objects ----

// Searches up from the first shared slot.
GuestAddr K2_Alloc() noexcept {
    const u32 n = EffectCount();
    for (u32 i = Gs().front_effect_reserve; i < n; ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) continue;
        Clear(e);
        EffAt(e).chain_newer = static_cast<u8>(i);
        return e;
    }
    return 0;
}

// Searches down from the last slot to the first shared one, then recycles.
GuestAddr K2_AllocBack() noexcept {
    const i64 first = Gs().front_effect_reserve;
    for (i64 i = static_cast<i64>(EffectCount()) - 1; i >= first; --i) {
        const GuestAddr e = EffectSlot(static_cast<u32>(i));
        if ((EffAt(e).flags & kEffInUse) != 0) continue;
        ClearAsBackSlot(e, static_cast<u8>(i));
        return e;
    }
    return K2_Reuse();
}

// The tail is found within n steps from the head, taken out, its controller's
// live count lowered, and the record made new.
GuestAddr K2_Reuse() noexcept {
    GameState& gs = Gs();
    if (gs.effect_chain_head == kChainEnd) return 0;
    const u32 n = EffectCount();
    u32 tail = gs.effect_chain_head;
    for (u32 steps = 0;; ++steps) {
        assert(LinkOk(tail));
        if (tail >= n) return 0;
        const u8 older = EffAt(EffectSlot(tail)).chain_older;
        if (older == kChainEnd) break;
        if (steps == n) return 0;
        tail = older;
    }
    const GuestAddr e = EffectSlot(tail);
    const EffectObject& x = EffAt(e);
    if (x.chain_newer == tail) {
        gs.effect_chain_head = kChainEnd;
    } else {
        assert(LinkOk(x.chain_newer));
        EffAt(EffectSlot(x.chain_newer)).chain_older = kChainEnd;
    }
    StageEff_LowerLive(x.owner);
    ClearAsBackSlot(e, static_cast<u8>(tail));
    return e;
}

// Freed at once; taken out of the chain only when it is a member. A slot
// whose links are equal was never pushed. A slot that names itself as newer
// is the head only when the head byte names it too, and any other member is
// unlinked only when its neighbours name it back: a slot that was never
// pushed may hold its type's own data in +0x86, which must not be followed.
void K2_Unlink(GuestAddr effect) noexcept {
    EffectObject& x = EffAt(effect);
    const u8 self = Index(effect);
    const u8 next = x.chain_older;
    const u8 prev = x.chain_newer;
    x.flags = 0;
    if (next == prev) return;
    GameState& gs = Gs();
    const u32 n = EffectCount();
    if (prev == self) {
        if (gs.effect_chain_head != self) return;
        assert(LinkOk(next));
        gs.effect_chain_head = next;
        if (next != kChainEnd && next < n) EffAt(EffectSlot(next)).chain_newer = next;
        return;
    }
    if (prev >= n || EffAt(EffectSlot(prev)).chain_older != self) return;
    if (next == kChainEnd) {
        EffAt(EffectSlot(prev)).chain_older = kChainEnd;
        return;
    }
    if (next >= n || EffAt(EffectSlot(next)).chain_newer != self) return;
    EffAt(EffectSlot(next)).chain_newer = prev;
    EffAt(EffectSlot(prev)).chain_older = next;
}

// The old head becomes the next older member; the record's own index (in
// +0x87) goes to the head byte and to the old head's newer link.
void K2_PushFront(GuestAddr effect) noexcept {
    EffectObject& x = EffAt(effect);
    GameState& gs = Gs();
    const u8 old = gs.effect_chain_head;
    assert(LinkOk(old));
    x.chain_older = old;
    gs.effect_chain_head = x.chain_newer;
    if (old != kChainEnd) EffAt(EffectSlot(old)).chain_newer = x.chain_newer;
}

// ---- Spawners ----

GuestAddr Effect_Attach(GuestAddr source, GuestAddr descriptor) noexcept {
    const GuestAddr e = NewSpawner(source, descriptor);
    if (e != 0) RunTypeOnce(kEffTypeSpawner, e);
    return e;
}

GuestAddr Effect_Spawn(GuestAddr source, GuestAddr descriptor, u32 b1, u32 b2, u32 w1, u32 w2) noexcept {
    const GuestAddr e = NewSpawner(source, descriptor);
    if (e == 0) return 0;
    EffectObject& x = EffAt(e);
    x.spawn_b1 = static_cast<u8>(b1);
    x.spawn_b2 = static_cast<u8>(b2);
    x.param_a4 = static_cast<i32>(w1);
    x.param_a8 = static_cast<i32>(w2);
    RunTypeOnce(kEffTypeSpawner, e);
    return e;
}

GuestAddr Effect_SpawnAt(GuestAddr source, GuestAddr descriptor) noexcept {
    const GuestAddr e = NewSpawner(source, descriptor);
    if (e == 0) return 0;
    EffAt(e).param_a4 = 1;
    RunTypeOnce(kEffTypeSpawner, e);
    return e;
}

// A drop effect from the back of the pool (or recycled).
GuestAddr Effect_Drops(GuestAddr parent, u32 count, u32 value) noexcept {
    const GuestAddr e = K2_AllocBack();
    if (e == 0) return 0;
    EffectObject& x = EffAt(e);
    x.type = kEffTypeDrops;
    x.drop_count = static_cast<i16>(count) == 0 ? kDropDefaultCount : static_cast<i16>(count);
    x.look = kDropLook;
    x.param_a4 = static_cast<i32>(parent);
    x.drop_value = static_cast<i16>(value);
    RunTypeOnce(kEffTypeDrops, e);
    return e;
}

// ---- Clean-up ----

// Shared slots from the last down.
void Eff_KillKind(u32 type) noexcept {
    const i64 first = Gs().front_effect_reserve;
    for (i64 i = static_cast<i64>(EffectCount()) - 1; i >= first; --i) {
        const GuestAddr e = EffectSlot(static_cast<u32>(i));
        const EffectObject& x = EffAt(e);
        if ((x.flags & kEffInUse) == 0 || x.type != type) continue;
        K2_Unlink(e);
        StopOwner(x);
    }
    if (type == kEffTypeWeapon || type == kEffTypeSubWeapon) {
        GameState& gs = Gs();
        gs.scene_light_on = 0;
        if ((gs.progress.weapon_word & 0xF) != kWeaponFlame) Lights_Off();
    }
}

// Class 0 (types 1, 2, 4, 6, 7, 12, 13) freed with their owner stopped; class
// 1 (type 3) freed unless its look is kept; class 2 (type 16) freed in stages
// 6 and 7; everything else kept.
void Eff_KillRoom() noexcept {
    GameState& gs = Gs();
    const bool stage_frees_16 = gs.stage == 6 || gs.stage == 7;
    const i64 first = gs.front_effect_reserve;
    for (i64 i = static_cast<i64>(EffectCount()) - 1; i >= first; --i) {
        const GuestAddr e = EffectSlot(static_cast<u32>(i));
        EffectObject& x = EffAt(e);
        if ((x.flags & kEffInUse) == 0) continue;
        switch (x.type) {
            case 1:
            case 2:
            case 4:
            case 6:
            case 7:
            case 12:
            case 13:
                K2_Unlink(e);
                StopOwner(x);
                break;
            case 3:
                if (!KeptLook(x.look)) K2_Unlink(e);
                break;
            case 16:
                if (stage_frees_16) x.flags = 0;
                break;
            default: break;
        }
    }
    gs.scene_light_on = 0;
    Lights_Off();
}

// The in-use word of each particle, and the flame stage effect's on switch.
void Lights_Off() noexcept {
    for (u32 k = 0; k < kFlameParticleCount; ++k) FlameP(k).flags = 0;
    if (Gs().stage_effects != 0) StageEffAt(StageEffSlot(0)).flame.on = 0;
}

// ---- Stage effects ----

// From the last slot down to the first one above the script's.
GuestAddr Light_Alloc() noexcept {
    const i64 lowest = static_cast<i64>(Gs().stage_effect_reserve) + 1;
    for (i64 i = static_cast<i64>(StageEffCount()) - 1; i >= lowest; --i) {
        const GuestAddr s = StageEffSlot(static_cast<u32>(i));
        if ((StageEffAt(s).flags & kStageEffInUse) != 0) continue;
        g_fill(s, 0, kStageEffSize);
        StageEffAt(s).flags = kStageEffInUse;
        return s;
    }
    return 0;
}

// ---- Object effects ----

// Position through the owner's rotation plus its position, angles added,
// velocity turned; the owner forgotten.
void Eff_Detach(GuestAddr record) noexcept {
    ObjEffRecord& r = ObjEffAt(record);
    const GuestAddr owner = r.owner;
    if (owner == 0) return;
    const ObjectRecord& o = ObjAt(owner);  // a part's matrix, position and angles sit alike
    const GuestAddr matrix = owner + offsetof(ObjectRecord, world);
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    ApplyMatrixSV(matrix, record + offsetof(ObjEffRecord, x), v);
    r.x = static_cast<i16>(g_i16(v) + o.x);
    r.y = static_cast<i16>(g_i16(v + 2) + o.y);
    r.z = static_cast<i16>(g_i16(v + 4) + o.z);
    Scratch_Free(sizeof(ShortVector));
    r.pitch = static_cast<i16>(r.pitch + o.pitch);
    r.yaw = static_cast<i16>(r.yaw + o.yaw);
    r.roll = static_cast<i16>(r.roll + o.roll);
    ApplyMatrixSV(matrix, record + offsetof(ObjEffRecord, vel_x), record + offsetof(ObjEffRecord, vel_x));
    r.owner = 0;
}

// The first free one of the first 12.
GuestAddr Eff_Alloc() noexcept {
    for (u32 i = 0; i < kObjEffAllocCount; ++i) {
        const GuestAddr a = ObjEffSlot(i);
        if ((ObjEffAt(a).flags & kObjEffInUse) != 0) continue;
        g_fill(a, 0, kObjEffSize);
        ObjEffAt(a).slot = static_cast<u8>(i);
        ObjEffAt(a).flags = kObjEffInUse;
        return a;
    }
    return 0;
}

void Eff_Free(GuestAddr record) noexcept { ObjEffAt(record).flags = 0; }

void Eff_FreeAll() noexcept {
    for (u32 i = 0; i < kObjEffAllocCount; ++i) ObjEffAt(ObjEffSlot(i)).flags = 0;
}
