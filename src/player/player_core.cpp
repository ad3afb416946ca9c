// The player's set-up, per-frame handler, state dispatch and small services.
#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "player/player_weapons.h"
#include "player/targeting.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

constexpr i16 kMaxHealth = 1200;
constexpr u32 kWaterCharacter = 2;
constexpr i32 kLookRange2 = 16000000;  // the head looks at targets this near (squared)
constexpr i32 kSinkStep = 50;
constexpr u8 kBreathSound1 = 102, kBreathSound2 = 103;
constexpr u8 kBreathAt1 = 80, kBreathAt2 = 190;
constexpr i16 kAimStep = 384;
// The twin weapon's arms.
constexpr u32 kArm1 = 1, kArm4 = 4;
constexpr u32 kTwinNibble = 6;

u32 Character() noexcept { return Gs().progress.character; }
u32 WeaponByte() noexcept { return Gs().progress.weapon_word & 0xFF; }
u32 SubByte() noexcept { return Gs().progress.weapon_word >> 8; }

// A routine id from a table of `count` entries; 0 (reported once and skipped
// by the call) for an index past its end.
u32 TableId(GuestAddr table, u32 count, u32 index) noexcept { return index < count ? g_u32(table + 4 * index) : 0; }

GuestAddr Addr(GuestAddr object, size_t off) noexcept { return object + static_cast<u32>(off); }

// The head turns to look at a target object: its slot and the part of its
// first hit sphere (the object itself without a list).
void LookAt(ObjectRecord& o, GuestAddr target) noexcept {
    const ObjectRecord& t = ObjAt(target);
    o.look_slot = t.slot;
    o.head_mode = 2;
    o.look_part = t.hit_spheres ? g_ref<HitSphere>(t.hit_spheres).part : 255;
}

void ClearTwinArms(PlayerWork& w) noexcept { w.arm1_pitch = w.arm1_yaw = w.arm4_pitch = w.arm4_yaw = 0; }

// Runs the put-back routine of the current sub-weapon.
void PutBack(u32 object) noexcept { RoutineCall(TableId(kSubPutBacks, kSubCount, SubByte()), object); }

}  // namespace

VSN_IMAGE_TABLES(player_core) {
    // Hit spheres: i16 x, y, z offset, radius, half-height, part byte, more byte.
    b.halves(kPlayerWallSphere, {0, 0, 0, 460, 840, 0x0000});
    b.halves(kPlayerWallSphereWater, {0, 0, 0, 300, 840, 0x00FF});
    b.halves(kPlayerObjSphere, {0, 350, 0, 380, 840, 0x0000, 0x0000, 0x0000});
    b.halves(kPlayerHitSpheres, {0, static_cast<u16>(-840), 0, 380, 840, 0x00FF});
    b.ids(kPlayerMainStates, {rid::Player_Init, rid::Player_Normal, rid::Player_State2, rid::Player_Die,
                              rid::Player_Scripted, rid::Player_State5, rid::Player_State6});
    b.ids(kPlayerLandStates, {rid::Player_Stand, rid::Nothing, rid::Player_Walk, rid::Player_Turn, rid::Player_Back,
                              rid::Player_WeaponState, rid::Player_Aim, rid::Player_TurnBack, rid::Player_Climb,
                              rid::Player_Crouch, rid::Player_SubState, rid::Player_Push});
    b.ids(kPlayerWaterStates, {rid::Player_WaterStand, rid::Nothing, rid::Player_WaterWalk, rid::Player_Turn,
                               rid::Player_Back, rid::Player_WeaponState, rid::Player_Aim, rid::Player_TurnBack,
                               rid::Player_Climb, rid::Player_Crouch, rid::Player_SubState, rid::Player_Push});
    b.ids(kPlayerHitStates, {rid::Player_HitLight, rid::Player_HitLight, rid::Player_HitDown, rid::Player_HitDown});
    b.ids(kPlayerScriptStates, {rid::Generic_Step, rid::Obj_Stop});
    b.bytes(kHoldCounterStarts, {13, 13, 7, 13, 13, static_cast<u8>(-11), static_cast<u8>(-4), static_cast<u8>(-12), 5,
                                 5, static_cast<u8>(-5), 2, 15, 0, 0, 0});
    const i16 dodge[kDodgeMotionCount] = {-100,  -245,  -354,  -479,  -610,  -738,  -850,  -946,  -1031, -1109,
                                          -1183, -1255, -1312, -1343, -1364, -1383, -1399, -1410, -1410, -1410};
    b.bytes(kDodgeMotion, dodge, sizeof dodge);
    b.halves(kWeaponModelFiles, {529, 527, 526, 523, 528, 530, 524, 525});
}

// ---- Set-up -----------------------------------------------------------------

u32 Player_Setup(u32 object) noexcept {
    GameState& gs = Gs();
    // The player is slot 0 of the room's object pool, whose place the room
    // file gives. A record outside guest memory (a room whose pools were
    // refused leaves the slot at 0) is not set up.
    if (!Room_Fits(object, sizeof(ObjectRecord))) return 0;
    ObjectRecord& o = ObjAt(object);
    const u32 c = Character();
    const bool extra = gs.game_type != 0;
    if (c == 3) {
        o.kind = 43;
        gs.progress.weapon_word = 0x000C;
    } else if (c == 4) {
        o.kind = 20;
        gs.progress.weapon_word = 0x000D;
    } else if (c >= 7 && c <= 12) {
        o.kind = static_cast<u8>(c + 14);
        gs.progress.weapon_word = static_cast<u16>(c + 7);
    } else if (extra) {
        if (c == 0) gs.progress.weapon_word = 0x0006;
        if (c == 1) gs.progress.weapon_word = 0x0101;
        if (c == 5) gs.progress.weapon_word = 0x0604;
        if (c == 6) gs.progress.weapon_word = 0x0005;
    }

    // The extra-mode characters' weapon model, by weapon - 12.
    const u32 weapon = WeaponByte();
    if (weapon >= 12 && weapon < 20) {
        const i16 file = g_i16(kWeaponModelFiles + 2 * (weapon - 12));
        if (file != gs.loaded_weapon_file) {
            while (File_IsBusy()) Task_Sleep(1);
            File_RequestLoad(static_cast<u16>(file));
            while (File_IsBusy()) Task_Sleep(1);
            gs.loaded_weapon_file = file;
        }
    }

    // The kind routine once. A kind whose routine is this one (kind 15 of
    // area 9 with a character that keeps its byte) would call itself without
    // end: the player's own kind 0 takes its place.
    u32 id = Kind_Routine(KindTable::Objects, o.kind);
    if (id == rid::Player_Setup) {
        o.kind = 0;
        id = rid::Player_Handler;
    }
    return RoutineCall(id, object);
}

void Player_HeadWords(GuestAddr object, u8 head_part, u8 second_part) noexcept {
    ObjectRecord& p = ObjAt(object);
    p.head_part = head_part;
    p.head_160 = second_part;
    p.look_slot = 255;
    p.look_part = 0;
    p.head_class = 0;
    p.pitch_step = 96;
    p.yaw_step = 96;
    p.wanted_pitch = 512;
    p.pitch_limit = 256;
    p.wanted_yaw = 768;
    p.yaw_limit = 640;
}

u32 Player_Init(u32 object) noexcept {
    GameState& gs = Gs();
    ObjectRecord& o = ObjAt(object);
    const u32 c = Character();
    o.flags = kObjActive | kObjVisible;
    o.health = (c & 1) ? gs.progress.health1 : gs.progress.health0;
    o.max_health = kMaxHealth;
    o.x = o.prev_x = gs.entry_pos[0];
    o.y = o.prev_y = gs.entry_pos[1];
    o.z = o.prev_z = gs.entry_pos[2];
    o.yaw = gs.entry_dir;
    o.hit_cooldown = 0;
    o.bleeding = static_cast<u16>(gs.progress.bleeding);
    o.cylinders_b = kPlayerObjSphere;
    o.hit_spheres = kPlayerHitSpheres;
    o.floor_layer = static_cast<i16>(o.y / -1000);

    Stage_Load(WeaponByte(), SubByte());

    ObjectRecord& p = ObjAt(object);
    Head_Reset(object);
    Player_HeadWords(object, 7, 0);

    if (c == kWaterCharacter) {
        p.cylinders_a = kPlayerWallSphereWater;
        Obj_SetFeet(object, 10, 13);
        p.head_part = 0;
        Obj_SetShadow(object, 7, 4096, 4096);
        p.shadow |= 0x20;
    } else {
        p.cylinders_a = kPlayerWallSphere;
        Obj_SetFeet(object, 11, 14);
        Obj_SetShadow(object, 8, 4096, 4096);
    }

    p.zone_part = 0;
    PlayerWorkOf(object).breath = 128;
    p.state_word = 0x00000001;
    Obj_UpdateMatrix(object);
    Obj_SavePos(object);
    return 0;
}

// ---- The frame --------------------------------------------------------------

u32 Player_Handler(u32 object) noexcept {
    GameState& gs = Gs();
    const GuestAddr work = object + kPlayerWorkOffset;
    const bool water = Character() == kWaterCharacter;

    // 1-3. The saved position, the work word, the full health and the look slot.
    Obj_SavePos(object);
    g_set_u32(kPlayerWorkWord, work);
    if (Flag_Check(kFlagFullHealth)) ObjAt(object).health = kMaxHealth;
    ObjAt(object).look_slot = 255;
    ObjAt(object).head_mode = 1;

    // 4. The state.
    RoutineCall(TableId(kPlayerMainStates, kPlayerMainCount, ObjAt(object).state), object);

    // 5. The frame counters.
    PlayerWork& w = PlayerWorkAt(work);
    ++w.frames;
    if (w.countdown != 0) --w.countdown;

    // 6. Matrix and move.
    RotMatrixYXZ(Addr(object, offsetof(ObjectRecord, pitch)), Addr(object, offsetof(ObjectRecord, world)));
    Obj_MoveLocal(object, Addr(object, offsetof(ObjectRecord, move)));

    // 7. Underwater: the walls, sinking to the floor, the breath.
    if (water) {
        ObjectRecord& o = ObjAt(object);
        if (o.action != 9 && !(o.flags & kObjNoWalls)) RoutineCall(rid::Obj_CollideWalls, object);
        if (ObjAt(object).state < 3) {
            const i32 floor = static_cast<i16>(Player_FloorLevel(object)) * -1000;
            ObjectRecord& p = ObjAt(object);
            if (p.y < floor) p.y = static_cast<i16>(p.y + kSinkStep);
            if (p.y > floor) p.y = static_cast<i16>(floor);
            p.floor_layer = static_cast<i16>(p.y / -1000);
        }
        if (!Flag_Check(kFlagBusy)) {
            ++w.breath_cycle;
            if (w.breath_cycle == kBreathAt1) {
                Se_Play(object, kBreathSound1);
                Effect_Attach(object, kBreathEffect);
            } else if (w.breath_cycle == kBreathAt2) {
                Se_Play(object, kBreathSound2);
                Effect_Attach(object, kBreathEffect);
                w.breath_cycle = 0;
            }
        }
    }

    // 8. Bleeding: an effect every 12 frames, 4 health every 6, never below 0.
    {
        ObjectRecord& o = ObjAt(object);
        if (o.bleeding != 0 && !Flag_Check(kFlagBusy)) {
            const u32 d = --o.bleeding;
            if (d % 12 == 1) {
                if (water) {
                    Effect_Attach(object, kBleedEffectWater);
                } else {
                    u32 n = d / 50;
                    n = n < 3 ? 3 : (n > 10 ? 10 : n);
                    Effect_Drops(object, n, 0);
                }
            }
            ObjectRecord& p = ObjAt(object);
            if (d % 6 == 1) p.health = static_cast<i16>(p.health < 4 ? 0 : p.health - 4);
        }
    }

    // 9. The head, the matrix and the anchored foot.
    Head_Update(object);
    Obj_UpdateMatrix(object);
    Obj_AnchorFoot(object);

    // 10. The underwater jump tests the walls at two more heights.
    if (water && ObjAt(object).action == 9) {
        ObjectRecord& o = ObjAt(object);
        const i16 y = o.y, prev_y = o.prev_y, level = o.floor_layer;
        for (const i16 raise : {1000, 960}) {
            ObjectRecord& p = ObjAt(object);
            p.y = static_cast<i16>(p.y - raise);
            p.prev_y = static_cast<i16>(p.prev_y - raise);
            p.floor_layer = static_cast<i16>(p.y / -1000);
            if (!(p.flags & kObjNoWalls)) RoutineCall(rid::Obj_CollideWalls, object);
        }
        ObjectRecord& p = ObjAt(object);
        p.y = y;
        p.prev_y = prev_y;
        p.floor_layer = level;
    }

    // 11. The collisions with the objects and the walls.
    if (!(ObjAt(object).flags & kObjNoObjTest)) RoutineCall(rid::Obj_CollideObjs, object);
    if (!(ObjAt(object).flags & kObjNoWalls)) RoutineCall(rid::Obj_CollideWalls, object);

    // 12. The underwater character above the floor falls.
    if (water) {
        const ObjectRecord& o = ObjAt(object);
        if (o.state == 1 && o.action != 9 && !Flag_Check(kFlagBusy)) {
            const i32 floor = static_cast<i16>(Player_FloorLevel(object)) * -1000;
            if (ObjAt(object).y < floor) ObjAt(object).state_word = 0x00040901;
        }
    }

    // 13. The thrown objects, the zone and the breath.
    RoutineCall(rid::Thrown_Update, object);
    if (!(ObjAt(object).flags & kObjNoZoneUpdate)) RoutineCall(rid::Zone_Update, object);
    Player_Breath(object);

    // 14. Every object's hit cool-down.
    const u32 count = g_u32(kObjectCount);
    for (u32 i = 0; i < count; ++i) {
        ObjectRecord& r = ObjAt(gs.objects + kObjectSize * i);
        if (r.hit_cooldown != 0) --r.hit_cooldown;
    }
    return 0;
}

// ---- Main states ---------------------------------------------------------------

u32 Player_Normal(u32 object) noexcept {
    Obj_SaveFeet(object);
    if (Character() == kWaterCharacter) {
        return RoutineCall(TableId(kPlayerWaterStates, kPlayerActionCount, ObjAt(object).action), object);
    }
    PlayerWork& w = PlayerWorkOf(object);
    if (ObjAt(object).action < 5 && !Flag_Check(kFlagBusy)) {
        Target_Find(object, 1024);
        if (w.target != 0 && w.target_dist2 <= static_cast<u32>(kLookRange2)) LookAt(ObjAt(object), w.target);
    }
    RoutineCall(TableId(kPlayerLandStates, kPlayerActionCount, ObjAt(object).action), object);

    if ((WeaponByte() & 0xF) == kTwinNibble) {
        ObjectRecord& o = ObjAt(object);
        if (o.action != 5 && o.action != 6) {
            ClearTwinArms(w);
        } else if (o.action == 5 && o.step == 2) {
            Arm_Relax(object, kArm1);
            Arm_Relax(object, kArm4);
        } else {
            const i16 x = o.x, y = o.y, z = o.z, yaw = o.yaw;
            Arm_Aim(object, kArm1, yaw);
            Arm_Aim(object, kArm4, yaw);
            ObjectRecord& p = ObjAt(object);
            p.x = x;
            p.y = y;
            p.z = z;
            p.yaw = yaw;
            const GuestAddr t = w.arm4_dist2 < w.arm1_dist2 ? w.arm4_target : w.arm1_target;
            if (t != 0) LookAt(p, t);
        }
    }
    return 0;
}

// A hit action without a reaction would hold the player in top state 2 for
// good (and every creature's attack test would answer "cannot hit"): the
// player stands again.
u32 Player_State2(u32 object) noexcept {
    if (ObjAt(object).step == 0) PutBack(object);
    if (Character() == kWaterCharacter) Flag_Set(kFlagAirborne, 0);
    const u32 action = ObjAt(object).action;
    if (action >= kPlayerHitCount) {
        Player_StandAgain(object);
        return 0;
    }
    return RoutineCall(TableId(kPlayerHitStates, kPlayerHitCount, action), object);
}

u32 Player_Scripted(u32 object) noexcept {
    return RoutineCall(TableId(kPlayerScriptStates, kPlayerScriptCount, ObjAt(object).action), object);
}

namespace {

constexpr u8 kTopNormal = 1, kTopHit = 2;

// Whether the creature named as the holder still holds. It does while it is
// an active record of the room's object pool in top state 1 (Normal: every
// family holds from one of its actions there, and the routines that finish a
// throw or a drop run on while it swims or walks off) or 2 (Hit: its damage
// step settles this frame whether it lets go). Turned off, or set up anew
// (0), dying (3) or in a script's step (4), it holds nothing. A hold that
// names no creature is left to its routine.
bool HolderHolds(GuestAddr holder) noexcept {
    if (holder == 0) return true;
    const GuestAddr objects = Gs().objects;
    if (holder < objects || (holder - objects) % kObjectSize != 0 || (holder - objects) / kObjectSize >= ObjectCount())
        return false;
    const ObjectRecord& c = ObjAt(holder);
    return (c.flags & kObjActive) != 0 && (c.state == kTopNormal || c.state == kTopHit);
}

}  // namespace

// Held by a creature: its routine in GameState +0x92C runs the hold. With no
// routine there, or a holder that no longer holds (a room script turned it
// off or rewrote its state), the hold could never end: the player stands again.
u32 Player_State5(u32 object) noexcept {
    if ((WeaponByte() & 0xF) == kTwinNibble) ClearTwinArms(PlayerWorkOf(object));
    PutBack(object);
    if (Character() == kWaterCharacter) Flag_Set(kFlagAirborne, 0);
    const u32 id = Gs().hold_routine;
    if (id == 0 || Routine_Find(id) == nullptr || !HolderHolds(PlayerWorkOf(object).holder)) {
        Player_StandAgain(object);
        return 0;
    }
    return RoutineCall(id, object);
}

u32 Player_State6(u32 object) noexcept { return RoutineCall(Gs().eater_routine, object); }

u32 Player_WeaponState(u32 object) noexcept {
    return RoutineCall(TableId(kWeaponStates, 12, WeaponByte() & 0xF), object);
}

u32 Player_SubState(u32 object) noexcept { return RoutineCall(TableId(kSubUses, kSubCount, SubByte()), object); }

u32 Player_Aim(u32 object) noexcept {
    Target_Find(object, 512);
    PlayerWork& w = PlayerWorkOf(object);
    i32 wanted = 2048;
    if (w.target != 0) {
        const ObjectRecord& t = ObjAt(w.target);
        GuestAddr from = w.target + offsetof(ObjectRecord, x);
        if (t.hit_spheres != 0) {
            const u8 part = g_ref<HitSphere>(t.hit_spheres).part;
            if (part != 255) {
                const GuestAddr p = Obj_Part(t.parts, part);
                if (p != 0) from = p + offsetof(PartRecord, x);
            }
        }
        // The muzzle point: (22, 0, -222) turned by the player, 1000 up.
        const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
        const GuestAddr v = Scratch_Alloc(8);
        const GuestAddr out = Scratch_Alloc(8);
        RotMatrix(Addr(object, offsetof(ObjectRecord, pitch)), m);
        g_set_i16(v, 22);
        g_set_i16(v + 2, 0);
        g_set_i16(v + 4, -222);
        ApplyMatrixSV(m, v, v);
        const ObjectRecord& o = ObjAt(object);
        g_set_i16(v, static_cast<i16>(g_i16(v) + o.x));
        g_set_i16(v + 2, static_cast<i16>(g_i16(v + 2) + o.y - 1000));
        g_set_i16(v + 4, static_cast<i16>(g_i16(v + 4) + o.z));
        Angles_LookAt(from, v, out);
        const i32 e = g_i16(out);
        Scratch_Free(8);
        Scratch_Free(8);
        Scratch_Free(sizeof(GeomMatrix));
        wanted = e > 512 ? 4096 : (e < -512 ? 0 : 4 * e + 2048);
    }
    const i32 d = wanted - w.aim_pitch;
    w.aim_pitch = static_cast<i16>(w.aim_pitch + (d > kAimStep ? kAimStep : (d < -kAimStep ? -kAimStep : d)));
    return RoutineCall(TableId(kWeaponFires, 12, WeaponByte() & 0xF), object);
}

// ---- Services ------------------------------------------------------------------

u32 Player_Weapon(u32 object) noexcept {
    PutBack(object);
    return 0;
}

u32 Player_Breath(u32 object) noexcept {
    PlayerWork& w = PlayerWorkOf(object);
    const u32 c = Character();
    if (c == 4 || (c >= 7 && c <= 12)) {
        w.breath = 112;
        return 0;
    }
    const ObjectRecord& o = ObjAt(object);
    if (o.state == 1) {
        if (o.action == 2) w.breath = static_cast<i16>(w.breath + 2);
        else if (o.action == 0) w.breath = static_cast<i16>(w.breath - 1);
        else if (o.action == 5) w.breath = static_cast<i16>(w.breath - 2);
        else if (o.action == 6) w.breath = 32;
    }
    if (static_cast<u16>(w.breath) > 224) w.breath = 224;
    if (static_cast<u16>(w.breath) < 32) w.breath = 32;
    return 0;
}

u32 Obj_SaveFeet(u32 object) noexcept {
    Obj_UpdateMatrix(object);
    const ObjectRecord& o = ObjAt(object);
    for (const GuestAddr foot : {o.foot_a, o.foot_b}) {
        if (foot == 0) continue;
        PartRecord& p = PartAt(foot);
        p.saved[0] = p.x;
        p.saved[1] = p.y;
        p.saved[2] = p.z;
    }
    return 0;
}

u32 Obj_Stop(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.move[0] = o.move[1] = o.move[2] = 0;
    o.action = 0;
    return 0;
}

u32 Player_FloorLevel(u32 object) noexcept {
    const GuestAddr p = Scratch_Alloc(8);
    ObjectRecord& o = ObjAt(object);
    g_set_i16(p, o.x);
    g_set_i16(p + 2, 10000);
    g_set_i16(p + 4, o.z);
    const i16 h = static_cast<i16>(Floor_Height(p, Addr(object, offsetof(ObjectRecord, x)), 0x80, 0));
    Scratch_Free(8);
    const i16 level = static_cast<i16>(h / -1000);
    ObjAt(object).floor_layer = level;
    return static_cast<u32>(static_cast<i32>(level));
}

u16 Ammo_Have(u32 n) noexcept {
    if (Gs().progress.bonus_bits & 1) return static_cast<u16>(n);
    const InventorySlot* s = Ammo_Slot(SubByte() | 0x10);
    return s != nullptr && s->count >= static_cast<i32>(static_cast<u16>(n)) ? static_cast<u16>(n) : 0;
}

u32 Player_SubDone() noexcept {
    const u32 sub = SubByte();
    return (sub == 3 || sub == 4 || sub == 6) && Ammo_Have(1) == 0 ? 1 : 0;
}

i32 Angle_Step(i32 current, i32 step, i32 target) noexcept {
    const i32 c = static_cast<i16>(current), s = static_cast<i16>(step), t = static_cast<u16>(target);
    if (c == t) return 0;
    const i32 d = t - c;
    if (d > s) return s;
    if (d < -s) return -s;
    return d;
}

VSN_ROUTINE_TABLE(player_core, VSN_ROUTINE(Player_Setup), VSN_ROUTINE(Player_Handler), VSN_ROUTINE(Player_Init),
                  VSN_ROUTINE(Player_Normal), VSN_ROUTINE(Player_State2), VSN_ROUTINE(Player_Scripted),
                  VSN_ROUTINE(Player_State5), VSN_ROUTINE(Player_State6), VSN_ROUTINE(Player_WeaponState),
                  VSN_ROUTINE(Player_SubState), VSN_ROUTINE(Player_Aim), VSN_ROUTINE(Player_Weapon),
                  VSN_ROUTINE(Player_Breath), VSN_ROUTINE(Obj_SaveFeet), VSN_ROUTINE(Player_FloorLevel),
                  VSN_ROUTINE(Obj_Stop));
