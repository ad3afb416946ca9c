// The armed vehicle (see the header).
#include "extra/vgun.h"

#include <algorithm>
#include <cstddef>

#include "creatures/creature_kit.h"
#include "extra/fighter_kit.h"
#include "extra/vehicle.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "player/sub_weapons.h"
#include "player/targeting.h"
#include "player/thrown.h"
#include "player/weapon_fire.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/generic_handler.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/shot_hits.h"
#include "world/zones.h"

namespace {

constexpr u16 kTurretLeft = kPadNext, kTurretRight = kPadAim, kMissileKey = kPadSub, kGunKey = kPadConfirm;
constexpr GuestAddr kPadHeld = kPad1HeldOn, kPadPressed = kPad1PressedOn;
constexpr u32 kHold = 5;
// Angles run 4096 to the turn, so 1024 is a quarter turn.
constexpr i16 kTurretPitch = 1024;
constexpr u32 kHitFrames = 15;
constexpr i32 kAllAround = 2048;

// The scratch record of a Normal frame: a matrix, the angles, the launch
// offset and its turned form; the strips build their rectangle at +0x18
// once the rest is done with.
constexpr u32 kScratchBytes = 64, kMatrix = 0x00, kStripRect = 0x18, kAngles = 0x20, kOffset = 0x28, kTurned = 0x30;

using creature_kit::O;
bool TypeZero() noexcept { return Gs().game_type == 0; }
GuestAddr PosOf(GuestAddr r) noexcept { return r + static_cast<u32>(offsetof(ObjectRecord, x)); }
GuestAddr Part(GuestAddr a, u32 n) noexcept { return Fighter_Part(a, n); }
i16& Move(GuestAddr a, u32 n) noexcept { return O(a).move[n]; }

// Part 1 (the turret) pitched up and turned to the turret angle.
void TurretAngles(GuestAddr a) noexcept {
    // Vgun_Hit and Vgun_Die also call this after Anim_Step, so the stored turret angle is written
    // last whatever the animation did. The turn goes into the part's roll, and its yaw is left
    // alone. A model without part 1 is skipped.
    const GuestAddr t = Part(a, 1);
    if (t == 0) return;
    PartAt(t).pitch = kTurretPitch;
    PartAt(t).roll = g_i16(kVgunTurretAngle);
}

// Writes three i16 in a row, each cut to 16 bits. Missile uses it for the launch offset as well as
// for angles.
void SetAngles(GuestAddr at, i32 x, i32 y, i32 z) noexcept {
    g_set_i16(at, static_cast<i16>(x));
    g_set_i16(at + 2, static_cast<i16>(y));
    g_set_i16(at + 4, static_cast<i16>(z));
}

// The ram ahead (yaw) or behind (yaw - 2048) from part 0.
void Ram(const ScratchBlock& r, GuestAddr a, i32 yaw) noexcept {
    const GuestAddr hull = Part(a, 0);
    if (hull == 0) return;
    SetAngles(r[kAngles], 1024, yaw, 0);
    RotMatrixYXZ(r[kAngles], r[kMatrix]);
    Weapon_Hit(r[kMatrix], PosOf(hull), kVgunRamRecord);
}

// The forward speed lives in move[2] and meets thrust first, then friction, in the same frame. For
// type 0 a start from rest gives 12 - 4 = 8, and the cap of 72 settles at 68 (136 for the other
// types). Reverse settles at -32 or -64. Up wins when both keys are held.
void Drive(const ScratchBlock& r, GuestAddr a, u16 held, u16 pressed) noexcept {
    const bool zero = TypeZero();
    i32 speed = Move(a, 2);
    if (held & kPadUp) {
        if (!zero) Ram(r, a, O(a).yaw);
        speed = std::min(speed + (zero ? 12 : 24), zero ? 72 : 144);
        // The low byte is the top state and the next one the action, so 0x101 stays in Normal with
        // action 1 and clears the step. It is written on the press only, because a cleared step
        // makes Vgun_Turn start the engine sound again.
        if (pressed & kPadUp) O(a).state_word = 0x101;
    } else if (held & kPadDown) {
        if (!zero) Ram(r, a, O(a).yaw - 2048);
        speed = std::max(speed - (zero ? 6 : 12), zero ? -36 : -72);
        if (pressed & kPadDown) O(a).state_word = 0x201;
    }
    const i32 friction = zero ? 4 : 8;
    // Friction stops at 0 from either side, so a speed of 3 against a friction of 4 becomes 0 and
    // never turns into a creep the other way.
    speed = speed > 0 ? std::max(speed - friction, 0) : std::min(speed + friction, 0);
    Move(a, 2) = static_cast<i16>(speed);
    // Written on every frame without a direction key, so the step is 0 again each time and
    // Vgun_Still repeats its sound stop while the vehicle idles.
    if (!(held & (kPadUp | kPadRight | kPadDown | kPadLeft))) O(a).state_word = 0x001;
}

void Turret(GuestAddr a, u16 held) noexcept {
    // The masked keys are compared whole, so holding both shoulder buttons matches neither case
    // and the turret stays still.
    const u16 keys = held & (kTurretLeft | kTurretRight);
    u8 state = 0;
    i32 step = 0;
    if (keys == kTurretLeft) state = 1, step = 40;
    if (keys == kTurretRight) state = 2, step = -40;
    g_set_u8(kVgunTurretState, state);
    if (state != 0) {
        // The angle is not masked to one turn. The cast may wrap it at 65536, which is sixteen
        // whole turns of 4096, so the direction is unchanged.
        g_set_i16(kVgunTurretAngle, static_cast<i16>(g_i16(kVgunTurretAngle) + step));
        Se_Play(a, 31);
    }
    TurretAngles(a);
}

void MainGun(GuestAddr a, u16 held) noexcept {
    PlayerWork& pw = PlayerWorkOf(a);
    const GuestAddr turret = Part(a, 1);
    // The key is read as held, not pressed, so keeping it down fires again as soon as fire_gate is
    // nonzero. The gate is closed below, before the shot is resolved.
    if (!(held & kGunKey) || pw.fire_gate == 0 || turret == 0) return;
    pw.hold_counter = 0;
    pw.fire_gate = 0;
    Gs().shots_fired = Gs().shots_fired + 1;
    // The shot takes the turret part's own matrix and position, so it follows the turret and not
    // the hull.
    Weapon_Hit(turret + static_cast<u32>(offsetof(PartRecord, world)),
               turret + static_cast<u32>(offsetof(PartRecord, x)), kVgunGunRecord);
    Flash_Start(a, 15);
    Flash_StartFor(a, 15, 200);
    Effect_Attach(a, kVehicleFx1);
    Se_Play(a, 16);
    // The recoil leaves a quarter of the speed Drive has just stored: 68 becomes 17, and -32
    // becomes -8. Treads and Fighter_Move then work with the reduced value.
    Move(a, 2) = static_cast<i16>(Move(a, 2) >> 2);
}

// The homing entry of the record's slot: the target's slot and the part of
// its first hit sphere, or {-1, 0} with the missile pitched level.
void Aim(GuestAddr a, GuestAddr rec) noexcept {
    ObjEffRecord& m = ObjEffAt(rec);
    // Twelve entries of 4 bytes, an i16 target slot and an i16 part. A record in slot 14 takes
    // entry 2, at byte 8 of the table.
    const GuestAddr entry = kHomingTable + 4 * (m.slot % 12u);
    const GuestAddr t = PlayerWorkOf(a).target;
    if (t == 0) {
        m.pitch = 2048;
        g_set_i16(entry, -1);
        g_set_i16(entry + 2, 0);
        return;
    }
    const ObjectRecord& o = O(t);
    g_set_i16(entry, o.slot);
    // A target without a hit sphere list is aimed at by its part 0.
    g_set_i16(entry + 2, o.hit_spheres != 0 ? g_ref<HitSphere>(o.hit_spheres).part : 0);
}

void Missile(const ScratchBlock& r, GuestAddr a, u16 held) noexcept {
    PlayerWork& pw = PlayerWorkOf(a);
    // Counted before the key test, so the cool-down runs on while the key is up. It stands still
    // during a hit, since only Vgun_Normal comes here.
    creature_kit::CountDown(pw.missile_cooldown);
    const GuestAddr turret = Part(a, 1);
    // Every refusal comes before anything is spent. If the effect pool has no record left, the
    // missile count and the cool-down are untouched and a held key tries again on the next frame.
    if (!(held & kMissileKey) || pw.missile_cooldown != 0 || pw.missiles == 0 || turret == 0) return;
    const GuestAddr rec = Eff_Alloc();
    if (rec == 0) return;
    const bool zero = TypeZero();
    // 1. One missile less, and its cool-down.
    pw.missiles = static_cast<u8>(pw.missiles - 1);
    pw.missile_cooldown = kVgunMissileCooldown;
    // The yaw and the turret angle have changed since the handler's last matrix update, so the
    // body is brought up to date before the turret's position is read as the launch point.
    Obj_UpdateMatrix(a);
    // 2. The missile record.
    ObjEffRecord& m = ObjEffAt(rec);
    m.flags = 3;
    m.mesh = zero ? kVgunMissile0 : kVgunMissile1;
    m.kind = kThrownKind;
    m.owner = 0;  // the StateWord
    m.state = 10;
    m.pitch = 2048;
    m.yaw = O(a).yaw;
    m.roll = 0;
    RotMatrixYXZ(rec + static_cast<u32>(offsetof(ObjEffRecord, pitch)),
                 rec + static_cast<u32>(offsetof(ObjEffRecord, matrix)));
    // 3. The launch point off the turret.
    const PartRecord& t = PartAt(turret);
    SetAngles(r[kAngles], t.pitch, t.yaw, g_i16(kVgunTurretAngle) - O(a).yaw);
    RotMatrix(r[kAngles], r[kMatrix]);
    // Type 0 launches from half the offset: 390, -320, 200 instead of 780, -640, 400.
    const i32 div = zero ? 2 : 1;
    SetAngles(r[kOffset], 780 / div, -640 / div, 400 / div);
    ApplyMatrixSV(r[kMatrix], r[kOffset], r[kTurned]);
    ObjEffRecord& n = ObjEffAt(rec);
    // The previous position starts equal to the launch point, so the record's first movement is
    // not measured from old coordinates.
    n.x = n.prev_x = static_cast<i16>(t.x + g_i16(r[kTurned]));
    n.y = n.prev_y = static_cast<i16>(t.y + g_i16(r[kTurned] + 2));
    n.z = n.prev_z = static_cast<i16>(t.z + g_i16(r[kTurned] + 4));
    n.vel_x = 0;
    n.vel_y = zero ? 300 : 600;
    n.vel_z = 0;
    // 4. Aimed at the nearest target all around.
    Target_Find(a, kAllAround);
    // Target_Find leaves its choice in the player's target word, which Aim reads, so the search
    // has to come first.
    Aim(a, rec);
    // 5. Its homing slot, its count and the launch effect.
    ObjEffRecord& h = ObjEffAt(rec);
    h.slot = 250;
    h.counter = 30;
    Effect_Attach(a, kVgunLaunchFx);
    Flash_Start(a, 10);
    Sub_AmmoUse(1);
    Se_Play(a, 20);
}

void Treads(const ScratchBlock& r, GuestAddr a) noexcept {
    // The divisors match the two top speeds: 68 / 20 and 136 / 40 both give 3 a frame. The
    // division drops the fraction, so a speed below 20 (40 for the other types) does not scroll
    // the strips.
    const i32 d = Move(a, 2) / (TypeZero() ? 20 : 40);
    // This wrap also takes in the unwrapped steps Vgun_Normal added for turning, which can leave
    // the word slightly below 0 or above its range.
    const i16 b = Vehicle_Wrap(g_i16(kVgunTreadB) - d);
    g_set_i16(kVgunTreadB, b);
    Vgun_DrawStrip(r[0], b, 440, 184);
    const i16 s = Vehicle_Wrap(g_i16(kVgunTreadA) - d);
    g_set_i16(kVgunTreadA, s);
    Vgun_DrawStrip(r[0], s, 476, 220);
}

}  // namespace

// Runs as top state 0. The state word it writes selects Vgun_Normal with the still sub-state from
// the next frame on.
u32 Vgun_Init(u32 a) noexcept {
    const bool zero = TypeZero();
    // 1-3. The wave entry, the health and the floor.
    Fighter_WaveEntry(a, false);
    ObjectRecord& o = O(a);
    o.health = o.max_health = zero ? kVgunHealth0 : kVgunHealth1;
    // The handler rebuilds y from this layer on every frame, so the layer and not y decides the
    // vehicle's height from here on.
    o.floor_layer = static_cast<i16>(o.y / creature_kit::kFloorDivisor);
    // 4. The head words.
    Player_HeadWords(a, 7, 0);
    ObjectRecord& h = O(a);
    // 5. The breath, the collision lists and the hit spheres.
    PlayerWorkOf(a).breath = 128;
    h.cylinders_a = zero ? kVgunWall0 : kVgunWall1;
    h.cylinders_b = zero ? kVgunBody0 : kVgunBody1;
    h.hit_spheres = zero ? kVgunSphere0 : kVgunSphere1;
    Obj_SetShadow(a, 0, zero ? 12000 : 22000, zero ? 15000 : 27000);
    O(a).zone_part = 0;
    O(a).state_word = 0x00000001;
    Anim_Start(a, 0, 0, kAnimLoop, 0);
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
    // 6. The tread scroll B is kept.
    PlayerWorkOf(a).missiles = kVgunMissiles;
    g_set_i16(kVgunTreadA, 0);
    g_set_i16(kVgunTurretAngle, 0);
    return 0;
}

u32 Vgun_Handler(u32 a) noexcept {
    // 1-3. The saved position, the work word and the refill.
    Obj_SavePos(a);
    // Set before the dispatch, so code that reaches the player's work through this word finds this
    // object's.
    g_set_u32(kPlayerWorkWord, a + kPlayerWorkOffset);
    Fighter_Refill(a, kVgunHealth0);
    // A hold runs as a hit, and the object test comes back with it.
    if (O(a).state == kHold) O(a).flags &= ~kObjNoObjTest;
    Dispatch(kVgunMain, kVgunMainEntries, O(a).state, a, "extra: Vgun main");
    // 4. The engine's shudder.
    PlayerWork& pw = PlayerWorkOf(a);
    // The lowest bit of the frame count makes the shudder: on layer 2, y alternates between -2000
    // and -2005.
    pw.frames = static_cast<i16>(pw.frames + 1);
    O(a).y = static_cast<i16>(O(a).floor_layer * -1000 - 5 * (pw.frames & 1));
    // 5-6. The move and the collisions.
    Fighter_Move(a);
    // The state routine only sets speeds and angles. Fighter_Move applies them, and the matrices
    // are then rebuilt before the collision step.
    Obj_UpdateMatrix(a);
    Fighter_Collide(a);
    // Called whatever the top state is, so missiles already launched fly on while the vehicle is
    // hit or dying.
    Thrown_Update(a);
    // 7-8. The player's duties.
    Fighter_PlayerDuties(a);
    return 0;
}

u32 Vgun_Normal(u32 a) noexcept {
    const u16 held = g_u16(kPadHeld), pressed = g_u16(kPadPressed);
    const ScratchBlock r(kScratchBytes);
    // 1. The animation and the sub-state.
    Anim_Step(a);
    // The sub-state runs before the pad is acted on, so an action chosen below starts on the next
    // frame.
    Dispatch(kVgunSub, kVgunSubEntries, O(a).action, a, "extra: Vgun sub-state");
    // 2. Turning on the pad, the treads with it.
    ObjectRecord& o = O(a);
    i32 yaw = o.yaw, ta = g_i16(kVgunTreadA), tb = g_i16(kVgunTreadB);
    // Turning right moves the tread words in opposite directions, A by -4 and B by +2, and left
    // mirrors it. With both keys held the yaw cancels out and each word loses 2.
    if (held & kPadRight) yaw += 24, ta -= 4, tb += 2;
    if (held & kPadLeft) yaw -= 24, ta += 2, tb -= 4;
    o.yaw = static_cast<i16>(yaw & 0xFFF);
    g_set_i16(kVgunTreadA, static_cast<i16>(ta));
    g_set_i16(kVgunTreadB, static_cast<i16>(tb));
    // Drive may overwrite this with action 1 or 2 in the same frame. That is harmless to the
    // sound, since actions 1 to 3 share one routine.
    if (pressed & (kPadRight | kPadLeft)) o.state_word = 0x301;
    // 3-7. Driving, the turret and the guns.
    Drive(r, a, held, pressed);
    Turret(a, held);
    MainGun(a, held);
    Missile(r, a, held);
    Treads(r, a);
    return 0;
}

void Vgun_DrawStrip(GuestAddr record, i32 s, i32 y, i32 y2) noexcept { Vehicle_MoveAt(record + kStripRect, s, y, y2); }

namespace {
// The engine sub-states act on their first frame only.
u32 SubEnter(GuestAddr a, bool run) noexcept {
    if (O(a).step != 0) return 0;
    if (run) Se_Play(a, 30);
    else Se_StopGroup(30);
    O(a).step = 1;
    return 0;
}
}  // namespace

u32 Vgun_Still(u32 a) noexcept { return SubEnter(a, false); }
u32 Vgun_Turn(u32 a) noexcept { return SubEnter(a, true); }

// Step 0 applies the knock-back and the damage, steps 1 to 15 shake the body, and step 16 clears
// the reaction and returns to Normal.
u32 Vgun_Hit(u32 a) noexcept {
    Anim_Step(a);
    TurretAngles(a);
    ObjectRecord& o = O(a);
    const u32 d = static_cast<u32>(o.hit_direction) & 3;
    const bool zero = TypeZero();
    if (o.step == 0) {
        const GuestAddr table = o.action == 0 ? kVgunKnockLight : kVgunKnockHeavy;
        // Even directions push along move[2], odd ones along move[0]. A light hit from direction 3
        // gives -32 sideways, or -64 for the types other than 0.
        i32 k = g_i16(table + 2 * d);
        if (!zero) k *= 2;
        o.move[0] = static_cast<i16>((d & 1) ? k : 0);
        o.move[1] = 0;
        o.move[2] = static_cast<i16>((d & 1) ? 0 : k);
        o.health = Health_Less(o.health, Damage_Scale(o.hit_damage));
        o.hit_marks = 1;
        o.step = 1;
        Effect_Attach(a, kVehicleFx2);
        Se_Play(a, 3);
        // Only a health below 0 kills; exactly 0 survives. The new word also clears the action,
        // which Vgun_Die needs to run its entry.
        if (O(a).health < 0) O(a).state_word = 0x00000003;
        return 0;
    }
    if (o.step <= kHitFrames) {
        // Offset 4 is move[2], so only the push along the body is braked: 32 falls by 2 a frame to
        // 2 after fifteen frames. A sideways push keeps its full speed until Fighter_Stop.
        Value_Approach(a + static_cast<u32>(offsetof(ObjectRecord, move)) + 4, zero ? 2 : 4, 0);
        ObjectRecord& r = O(a);
        r.step = static_cast<u8>(r.step + 1);
        const u32 sign = Rand8(), size = Rand8();
        // The size is 5 to 20 with a random sign. It replaces the angle instead of adding to it,
        // so the shaking cannot build up.
        i32 shudder = 5 + static_cast<i32>(size & 15);
        if (!(sign & 1)) shudder = -shudder;
        (d & 1 ? r.pitch : r.roll) = static_cast<i16>(shudder);
        return 0;
    }
    Fighter_Stop(a);
    ObjectRecord& r = O(a);
    r.pitch = r.roll = 0;
    r.hit_marks = 0;
    r.state_word = 0x00000001;
    return 0;
}

u32 Vgun_Die(u32 a) noexcept {
    Anim_Step(a);
    // The action marks the entry as done, so the game over is started once. Nothing here leaves
    // state 3.
    if (O(a).action == 0) {
        Fighter_Stop(a);
        O(a).action = 1;
        GameOver_Start(0);
    }
    TurretAngles(a);
    return 0;
}

// ---- Data and routine table -------------------------------------------------------------

VSN_IMAGE_TABLES(extra_vgun) {
    Fighter_PutShapes(b, kVgunWall0, {{0, 0, 0, 1100, 840, 0}});
    Fighter_PutShapes(b, kVgunWall1, {{0, 0, 0, 2000, 840, 0}});
    Fighter_PutShapes(b, kVgunBody0, {{0, -800, 0, 1000, 800, 0}});
    Fighter_PutShapes(b, kVgunBody1, {{0, -1000, 0, 1850, 1000, 0}});
    Fighter_PutShapes(b, kVgunSphere0, {{0, -500, 0, 800, 500, 255}});
    Fighter_PutShapes(b, kVgunSphere1, {{0, -800, 0, 1900, 800, 255}});
    // The order is the top state's: 0 to 3 are start, normal, hit and dying. State 5, the hold,
    // shares the hit routine with state 2.
    b.ids(kVgunMain,
          {rid::Vgun_Init, rid::Vgun_Normal, rid::Vgun_Hit, rid::Vgun_Die, rid::Generic_Step, rid::Vgun_Hit});
    b.ids(kVgunSub, {rid::Vgun_Still, rid::Vgun_Turn, rid::Vgun_Turn, rid::Vgun_Turn});
    // The table holds unsigned halves, so -32 is stored as 0xFFE0 and Vgun_Hit reads it back as a
    // signed value.
    b.halves(kVgunKnockLight, {32, 32, static_cast<u16>(-32), static_cast<u16>(-32)});
    b.halves(kVgunKnockHeavy, {96, 96, static_cast<u16>(-96), static_cast<u16>(-96)});
}

VSN_ROUTINE_TABLE(extra_vgun, VSN_ROUTINE(Vgun_Handler), VSN_ROUTINE(Vgun_Init), VSN_ROUTINE(Vgun_Normal),
                  VSN_ROUTINE(Vgun_Hit), VSN_ROUTINE(Vgun_Die), VSN_ROUTINE(Vgun_Still), VSN_ROUTINE(Vgun_Turn));
