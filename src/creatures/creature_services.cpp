// Deaths, slots, groups, queries, creature effects and light flashes.
#include "creatures/creature_services.h"

#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/weapon_fire.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// ---- Dead bodies ----

constexpr u8 kFadeColourStep = 8;
constexpr i32 kFadeScaleXZ = 64, kFadeScaleY = 256;
constexpr i16 kSpawnParamEnemySet = 32;  // a creature placed by the room's enemy set
// The enemy set's count of live creatures per zone, 32 bytes.
constexpr GuestAddr kSetZoneCounts = VSN_GS_ADDR(set_zone_spawned);

// The colour byte one fade step darker, stopping at 0: a tint that is not a
// multiple of the step still reaches 0, so every body ends.
u8 Darker(u8 c) noexcept { return c > kFadeColourStep ? static_cast<u8>(c - kFadeColourStep) : 0; }

// ---- Light flashes ----


// Words of the effect-slot controller, the stage-effect kind that plays a
// spawn script.
constexpr u32 kSpawnSpriteBase = 0x0C;  // u32: sprite base address
constexpr u32 kSpawnScript = 0x10;      // u32: current spawn-script entry
constexpr u32 kSpawnTarget = 0x14;      // i8: index of the object attached to
constexpr u32 kSpawnOffset = 0x1A;      // 3 x i16: position offset
constexpr u8 kSpawnFlagsLight = 3;      // objects from the back, placed at the offset
constexpr u8 kSpawnFlagsBoss = 1;       // objects from the back, attached

// The flashes' scripts and sprites inside the loaded room data.
constexpr GuestAddr kLightFlashSprites = kCommonFlashSprites, kLightFlashScript = 0x5F0E88;
constexpr GuestAddr kBossFlashScript = 0x5E3274, kBossFlashScript2 = 0x5E3520;

constexpr u32 kSeLightFlash = 116, kSeBossFlash = 103;
constexpr i32 kPanCentre = 64;

// A stage effect of the spawn-script kind with its flags, sprites and script.
GuestAddr SpawnScriptLight(u8 flags, GuestAddr sprites, GuestAddr script) noexcept {
    const GuestAddr s = Light_Alloc();
    if (s == 0) return 0;
    StageEffRecord& r = StageEffAt(s);
    r.kind = kStageKindSlots;
    r.param = flags;
    g_set_u32(s + kSpawnSpriteBase, sprites);
    g_set_u32(s + kSpawnScript, script);
    return s;
}

}  // namespace

u32 Obj_DeathFade(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (Gs().game_type == 0) {
        if (Flag_Check(kFlagCameraCut) != 0) o.flags |= kObjDisableRequest;
        return 0;
    }
    if (o.r == 0) {
        o.flags |= kObjDisableRequest;
        return 0;
    }
    o.r = Darker(o.r);
    o.g = Darker(o.g);
    o.b = Darker(o.b);
    o.scale_x -= kFadeScaleXZ;
    o.scale_y -= kFadeScaleY;
    o.scale_z -= kFadeScaleXZ;
    return 0;
}

u32 Enemy_Remove(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.spawn_param == kSpawnParamEnemySet) {
        // Neither count wraps: a set loaded while creatures of the old one
        // live has cleared them already.
        GameState& gs = Gs();
        if (gs.set_spawned != 0) --gs.set_spawned;
        const GuestAddr zone = kSetZoneCounts + o.spawn_zone;
        if (g_u8(zone) != 0) g_set_u8(zone, static_cast<u8>(g_u8(zone) - 1));
    }
    o.flags |= kObjDisableRequest;
    return 0;
}

GuestAddr Obj_AllocEnemy() noexcept {
    const i64 reserve = Gs().first_enemy_slot;
    for (i64 n = static_cast<i64>(ObjectCount()) - 1; n > reserve; --n) {
        const GuestAddr a = ObjectSlot(static_cast<u32>(n));
        if ((ObjAt(a).flags & kObjActive) != 0) continue;
        Obj_Init(static_cast<u32>(n));
        return a;
    }
    return 0;
}

void Layers_Assign() noexcept {
    u32 counted[2] = {0, 0};
    ++counted[ObjAt(ObjectSlot(0)).update_group & 1];
    const u32 count = ObjectCount();
    for (u32 n = 1; n < count; ++n) {
        ObjectRecord& o = ObjAt(ObjectSlot(n));
        if ((o.flags & kObjActive) == 0) continue;
        const u8 group = counted[1] < counted[0] ? 1 : 0;
        o.update_group = group;
        ++counted[group];
    }
}

u32 Enemy_FindState(GuestAddr object, u32 action) noexcept {
    const u8 kind = ObjAt(object).kind;
    const u32 count = ObjectCount();
    for (u32 n = 1; n < count; ++n) {
        const GuestAddr a = ObjectSlot(n);
        if (a == object) continue;
        const ObjectRecord& o = ObjAt(a);
        if ((o.flags & kObjActive) != 0 && o.kind == kind && o.state == 1 && o.action == static_cast<u8>(action))
            return 1;
    }
    return 0;
}

u32 Obj_InSight(GuestAddr object, GuestAddr point, u32 d2, u32 half) noexcept {
    const GuestAddr at = object + offsetof(ObjectRecord, x);
    if (Dist2_XZ(at, point) > d2) return 0;
    const u32 a = (Angle_XZ(at, point) - static_cast<u32>(ObjAt(object).yaw)) & 0xFFF;
    return a <= half || a >= 4096u - half ? 1 : 0;
}

GuestAddr Prop_Attach(GuestAddr object, GuestAddr descriptor) noexcept {
    const GuestAddr e = K2_Alloc();
    if (e == 0) return 0;
    // The spawners the object already owns end: one attached effect at a time.
    const u32 count = EffectCount();
    for (u32 n = Gs().front_effect_reserve; n < count; ++n) {
        const GuestAddr x = EffectSlot(n);
        const EffectObject& r = EffAt(x);
        if ((r.flags & kEffInUse) != 0 && static_cast<GuestAddr>(r.param_a8) == object) K2_Unlink(x);
    }
    EffectObject& r = EffAt(e);
    r.source = object;
    r.descriptor = descriptor;
    r.type = kEffTypeSpawner;
    RoutineCall(Kind_Routine(KindTable::EffectObjects, kEffTypeSpawner), e);
    return e;
}

GuestAddr Prop_SpawnC(u32 look, GuestAddr position, i32 a, i32 b, i32 c, i32 d) noexcept {
    constexpr u8 kEffTypeFlare = 12;
    const GuestAddr e = K2_AllocBack();
    if (e == 0) return 0;
    for (u32 k = 0; k < 4; ++k) g_set_u16(e + offsetof(EffectObject, x) + 2 * k, g_u16(position + 2 * k));
    EffectObject& r = EffAt(e);
    r.look = static_cast<u8>(look);
    r.type = kEffTypeFlare;
    r.param[0] = static_cast<i16>(a);
    r.param[1] = static_cast<i16>(b);
    r.param[2] = static_cast<i16>(c);
    r.param[3] = static_cast<i16>(d);
    return e;
}

u32 Light_Flash(u32 object) noexcept {
    const GuestAddr s = SpawnScriptLight(kSpawnFlagsLight, kLightFlashSprites, kLightFlashScript);
    if (s != 0) {
        const ObjectRecord& o = ObjAt(object);
        g_set_u16(s + kSpawnOffset, static_cast<u16>(o.x));
        g_set_u16(s + kSpawnOffset + 2, 0);
        g_set_u16(s + kSpawnOffset + 4, static_cast<u16>(o.z));
    }
    Se_PlayFlat(kSeLightFlash, 95, kPanCentre);
    return 0;
}

void Boss_Flash(GuestAddr object, u32 second) noexcept {
    const u32 count = ObjectCount();
    u32 n = 1;
    while (n < count && ObjectSlot(n) != object) ++n;
    if (n >= count) n = count;
    const GuestAddr s = SpawnScriptLight(kSpawnFlagsBoss, kBossFlashSprites,
                                         second != 0 ? kBossFlashScript2 : kBossFlashScript);
    if (s != 0) g_set_u8(s + kSpawnTarget, static_cast<u8>(n));
    Se_PlayFlat(kSeBossFlash, 100, kPanCentre);
    Shake_Set(5, 0, 5);
}
