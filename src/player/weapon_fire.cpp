// The weapons' fire routines, the shots they share with the moving slots and
// the jump, the ammunition bookkeeping and the flash pulses.
#include "player/weapon_fire.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/targeting.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

// Runs the standing fire state of the player's weapons and supplies shot helpers that the moving
// slots also call. The single-shot routines fire once on step 0, then give every later frame to
// Weapon_AfterShot; rows of ShotOp list what the plain ones do, while the projectile weapons fill
// an ObjEffRecord through Launch. The continuous routines stay in their step and fire whenever
// CountHold has opened fire_gate, until EndBurst returns the player to kWsHold. Hits start from a
// body part's world matrix and position, and rounds are spent through Ammo_Use. Step, hold_counter
// and fire_gate carry the progress from one frame to the next.
constexpr u32 kShotSound = 16, kEmptyClick = 17;
constexpr u32 kShotPart = 3, kSecondGunPart = 6;
constexpr u8 kSteerFoot = 17;
constexpr i8 kPlayerProjectile = 3;
constexpr u32 kProjectileFlags = 3;

u16 Held() noexcept { return g_u16(kPad1HeldOn); }
u16 Pressed() noexcept { return g_u16(kPad1PressedOn); }
PlayerWork& Work(GuestAddr object) noexcept { return PlayerWorkOf(object); }
i16 Pitch(GuestAddr object) noexcept { return Work(object).aim_pitch; }

// Gives 0 for an object without parts. Callers test for that and leave out only the hit or the
// position; ammunition, flash and sound still go ahead.
GuestAddr BodyPart(GuestAddr object, u32 n) noexcept {
    const GuestAddr parts = ObjAt(object).parts;
    return parts != 0 ? Obj_Part(parts, n) : 0;
}
// Local motion stopped: forward and sideways moves 0.
void Stop(ObjectRecord& o) noexcept {
    o.move[0] = 0;
    o.move[2] = 0;
}
void Shot(GuestAddr object, u32 part, u32 kind) noexcept {
    if (const GuestAddr p = BodyPart(object, part))
        Weapon_Hit(p + offsetof(PartRecord, world), p + offsetof(PartRecord, x), kind);
}
bool AmmoLeft() noexcept { return Ammo_Check(1) != 0; }
void ToState(GuestAddr object, u32 word) noexcept { ObjAt(object).state_word = word; }
// Counter and gate are cleared together, so a later burst can't begin with a gate left open by
// this one.
void EndBurst(GuestAddr object) noexcept {
    PlayerWork& w = Work(object);
    w.hold_counter = 0;
    w.fire_gate = 0;
    w.blend = 0;
    ToState(object, kWsHold);
}
// The hold counter counts on; the gate opens when the old count passed the
// threshold.
void CountHold(GuestAddr object, i16 threshold) noexcept {
    PlayerWork& w = Work(object);
    const i16 old = w.hold_counter;
    w.hold_counter = static_cast<i16>(old + 1);
    // The test uses the count before the increment. With threshold 1 and a counter at 0, the old
    // counts are 0, 1 and 2, so the gate opens on the third call; threshold 2 takes four. The gate
    // is only opened here, so the routine that fires must clear both gate and counter.
    if (old > threshold) w.fire_gate = 1;
}
// Turning while firing: left and right turn the facing by rate and anchor
// the feet.
void Steer(GuestAddr object, i16 rate) noexcept {
    ObjectRecord& o = ObjAt(object);
    // Cleared first, so the feet are anchored only in frames where left or right is held. With
    // both held the two turns cancel out, but the anchor is still set.
    o.foot_mode = 0;
    const u16 h = Held();
    if (h & kPadRight) {
        o.yaw = static_cast<i16>(o.yaw + rate);
        o.foot_mode = kSteerFoot;
    }
    if (h & kPadLeft) {
        o.yaw = static_cast<i16>(o.yaw - rate);
        o.foot_mode = kSteerFoot;
    }
}

// ---- The single-shot routines ----

enum class Op : u8 { End, Ammo, Kind, Flash, FlashFor, Effect, Sound, Spray };
// The meaning of a and b depends on op: FlashFor reads both, Sound and Spray read neither, the
// others read a alone.
struct ShotOp {
    Op op;
    u32 a = 0, b = 0;
};
enum class Start : u8 { Layers, Whole };
// One single-shot weapon: the first frame's animation, the shot's calls in
// their order and the recovery arguments of Weapon_AfterShot.
struct SingleShot {
    Start start;
    i32 blend;
    // Entries left out of a row are zero and therefore Op::End, so an empty list runs nothing.
    ShotOp ops[7];
    u32 layered, mode;
};

// Stops at End or after seven entries, so a full row needs no terminator. The calls run strictly
// in the row's order, which differs between weapons: the handgun hits before its flash, the
// shotgun hits last.
void RunOps(GuestAddr object, const ShotOp* ops) noexcept {
    for (u32 i = 0; i < 7 && ops[i].op != Op::End; ++i) {
        const ShotOp& s = ops[i];
        switch (s.op) {
            case Op::Ammo: Ammo_Use(s.a); break;
            case Op::Kind: Shot(object, kShotPart, s.a); break;
            case Op::Flash: Flash_Start(object, s.a); break;
            case Op::FlashFor: Flash_StartFor(object, s.a, s.b); break;
            case Op::Effect: Effect_Attach(object, s.a); break;
            case Op::Sound: Se_Play(object, kShotSound); break;
            case Op::Spray:
                // Spray_Hit reads the part at once, so it must not be called with 0.
                if (const GuestAddr p = BodyPart(object, kShotPart)) Spray_Hit(p);
                break;
            case Op::End: break;
        }
    }
}

constexpr SingleShot kHandgun{Start::Layers,
                              1,
                              {{Op::Ammo, 1},
                               {Op::Kind, 1},
                               {Op::Flash, 8},
                               {Op::FlashFor, 5, 70},
                               {Op::Effect, kHandgunShotScript},
                               {Op::Sound}},
                              1,
                              0};
constexpr SingleShot kShotgun{
    Start::Layers,
    0,
    {{Op::Ammo, 1}, {Op::Flash, 3}, {Op::FlashFor, 5, 50}, {Op::Effect, 0x6792C0}, {Op::Sound}, {Op::Kind, 2}},
    1,
    0};
constexpr SingleShot kSpray{
    Start::Layers, 6, {{Op::Ammo, 1}, {Op::Flash, 10}, {Op::FlashFor, 10, 120}, {Op::Spray}, {Op::Sound}}, 1, 1};
constexpr SingleShot kRecoil{
    Start::Layers,
    0,
    {{Op::Ammo, 1}, {Op::Effect, 0x67A498}, {Op::Flash, 15}, {Op::FlashFor, 15, 160}, {Op::Kind, 9}, {Op::Sound}},
    1,
    0};
// Ammo_Use(0) takes nothing from the slot, but it still shows the weapon panel and adds one to
// shots_fired.
constexpr SingleShot kHeavy10{
    Start::Layers,
    0,
    {{Op::Ammo, 0}, {Op::Flash, 5}, {Op::FlashFor, 5, 60}, {Op::Kind, 10}, {Op::Effect, 0x677920}, {Op::Sound}},
    1,
    0};
// The two rows without ops give only the animation and the recovery arguments. Their weapons make
// the shot in their own routines, because it needs effect records.
constexpr SingleShot kLauncher{Start::Whole, 6, {}, 0, 2};
constexpr SingleShot kRocket{Start::Layers, 6, {}, 1, 0};

// The aim pitch is read at this moment and goes into the layered start only; a Whole start has no
// use for it. The local move is stopped after either one.
void StartShot(GuestAddr object, const SingleShot& row) noexcept {
    if (row.start == Start::Layers) {
        Anim_StartLayers(42, 44, 0, 0, row.blend, Pitch(object));
    } else {
        Anim_Start(object, 42, 0, 0, row.blend);
    }
    Stop(ObjAt(object));
}

// The common body: step 0 the shot, step 1 the recovery.
u32 SingleFire(GuestAddr object, const SingleShot& row) noexcept {
    // Setting step to 1 is what limits the weapon to one shot: until step is 0 again, each call
    // only runs the recovery. Ammunition is not tested here, so that has to be settled before this
    // state is entered.
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        StartShot(object, row);
        RunOps(object, row.ops);
        o.step = 1;
    } else {
        Weapon_AfterShot(object, row.layered, row.mode);
    }
    return 0;
}

// No record for a projectile: no shot, the empty click, back to Hold.
void NoRecord(GuestAddr object) noexcept {
    Work(object).blend = 0;
    ToState(object, kWsHold);
    Se_Play(object, kEmptyClick);
}

// The position of part 3 plus the offset turned by the player's angles.
void PartPlusTurned(GuestAddr object, GuestAddr part, i16 ox, i16 oy, i16 oz, ObjEffRecord& r) noexcept {
    // Turning the offset by the player's angles keeps the launch point in the same place relative
    // to the body whichever way the player faces. With all angles 0, a part at (100, -1500, 200)
    // and the offset (-34, -182, -375) give (66, -1682, -175).
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(8);
    const GuestAddr out = Scratch_Alloc(8);
    RotMatrix(object + offsetof(ObjectRecord, pitch), m);
    g_set_u16(v, static_cast<u16>(ox));
    g_set_u16(v + 2, static_cast<u16>(oy));
    g_set_u16(v + 4, static_cast<u16>(oz));
    ApplyMatrixSV(m, v, out);
    const PartRecord& p = g_ref<PartRecord>(part);
    r.x = static_cast<i16>(p.x + static_cast<i16>(g_u16(out)));
    r.y = static_cast<i16>(p.y + static_cast<i16>(g_u16(out + 2)));
    r.z = static_cast<i16>(p.z + static_cast<i16>(g_u16(out + 4)));
    // Scratch_Free takes only a size, so the frees mirror the allocations in reverse: two vectors
    // of 8 bytes, then the matrix.
    Scratch_Free(8);
    Scratch_Free(8);
    Scratch_Free(sizeof(GeomMatrix));
}

// The launch fields every projectile shares; the record's type, model and
// angles, its matrix from the angles, velocity (0, speed, 0).
void Launch(GuestAddr record, u8 type, GuestAddr model, i16 ax, i16 ay, i16 speed) noexcept {
    // Position, slot and counter are left alone, so a caller may set the position before or after
    // this call. The three angles have to be stored before RotMatrixYXZ reads them. An ax of 1024
    // is a quarter of the 4096-unit circle and lays the record's y axis level.
    ObjEffRecord& r = ObjEffAt(record);
    r.flags = kProjectileFlags;
    r.mesh = model;
    r.owner = 0;  // +0x54: the projectile's state
    r.kind = kPlayerProjectile;
    r.state = type;  // +0x4F: the projectile type
    r.pitch = ax;
    r.yaw = ay;
    r.roll = 0;
    RotMatrixYXZ(record + offsetof(ObjEffRecord, pitch), record + offsetof(ObjEffRecord, matrix));
    r.vel_x = 0;
    r.vel_y = speed;
    r.vel_z = 0;
}
// Call this once the position is final. Equal current and previous points mean that the projectile
// starts with no movement behind it, instead of a line from whatever the record held before.
void KeepPrevious(ObjEffRecord& r) noexcept {
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.prev_z = r.z;
}

// The caller allocates the record, so a failed allocation is dealt with before any round is spent.
// Two of the effects are spawned on the projectile's record, the third is attached to the player.
void Weapon3_Shot(GuestAddr object, GuestAddr record) noexcept {
    Launch(record, 5, 0x67967C, 1024, ObjAt(object).yaw, 700);
    ObjEffRecord& r = ObjEffAt(record);
    if (const GuestAddr p = BodyPart(object, kShotPart)) PartPlusTurned(object, p, -34, -182, -375, r);
    KeepPrevious(r);
    Effect_Spawn(record, 0x679F9C, 0, 0, 2, 0);
    Effect_Spawn(record, 0x679FC8, 0, 0, 10, 0);
    Effect_Attach(object, 0x679A1C);
    Ammo_Use(1);
    Flash_Start(object, 15);
    Flash_StartFor(object, 15, 170);
    Se_Play(object, kShotSound);
}

// The homing target of dart i: the i-th sorted target at its first sphere,
// past the list the nearest at sphere min(i, last).
void AimDart(GuestAddr object, u32 i, ObjEffRecord& r) noexcept {
    // Each entry is 4 bytes, so slot 3 writes at byte 12. The slot must still be the one the
    // record came with, which is why Weapon8_Shot changes it only afterwards.
    const GuestAddr entry = kHomingTable + 4 * r.slot;
    const PlayerWork& w = Work(object);
    // Without a target the entry holds 0xFFFF, which is -1 as an i16 and so no object index. The
    // pitch becomes 1024 to 1039, a small random difference between the darts.
    if (w.target == 0) {
        r.pitch = static_cast<i16>(0x400 + (Rand8() & 15));
        g_set_u16(entry, 0xFFFF);
        g_set_u16(entry + 2, 0);
        return;
    }
    GuestAddr t = w.target;
    u32 sphere = 0;
    // With two sorted targets, darts 0 and 1 take one each at the first sphere, and dart 2 goes to
    // w.target at sphere 2.
    if (static_cast<i32>(i) < w.target_count) {
        t = Gs().objects + kObjectSize * w.targets[i];
    } else {
        sphere = i;
    }
    const ObjectRecord& o = ObjAt(t);
    u8 part = 0;
    if (o.hit_spheres != 0) {
        GuestAddr s = o.hit_spheres;
        // The walk ends at the sphere whose more bit is clear, so it can't leave the list. Asked
        // for sphere 2 of an object with two, it stops on the second and takes that part.
        for (u32 k = 0; k < sphere && (g_ref<HitSphere>(s).more & 1); ++k) s += sizeof(HitSphere);
        part = g_ref<HitSphere>(s).part;
    }
    g_set_u16(entry, o.slot);
    g_set_u16(entry + 2, part);
}

// Three darts cost one unit, and the muzzle effect, flash and sound come once. A dart that gets no
// record is skipped while the others are still tried.
void Weapon8_Shot(GuestAddr object) noexcept {
    const GuestAddr part = BodyPart(object, kShotPart);
    for (u32 i = 0; i < 3; ++i) {
        const GuestAddr record = Eff_Alloc();
        if (record == 0) continue;
        ObjEffRecord& r = ObjEffAt(record);
        Launch(record, 6, 0x679AF0, 1152, static_cast<i16>(ObjAt(object).yaw + static_cast<i32>(Rand8())), 500);
        // Three halfwords make 6 bytes per dart, so dart 2 reads from byte 12: 111, 30, 336.
        const GuestAddr off = kDartOffsets + 6 * i;
        if (part != 0)
            PartPlusTurned(object, part, static_cast<i16>(g_u16(off)), static_cast<i16>(g_u16(off + 2)),
                           static_cast<i16>(g_u16(off + 4)), r);
        KeepPrevious(r);
        AimDart(object, i, r);
        // A changed angle x (no target) gives a new matrix.
        RotMatrixYXZ(record + offsetof(ObjEffRecord, pitch), record + offsetof(ObjEffRecord, matrix));
        // This overwrites the slot that AimDart used as its table index, so it has to come after
        // that call. Slot 60 would address byte 240, far past the 12 entries of 4 bytes.
        r.slot = 60;
        r.counter = 30;
        Effect_Spawn(record, 0x67A2C4, 0, 0, 2, 0);
        Effect_Spawn(record, 0x67A2F0, 0, 0, 10, 0);
    }
    Effect_Attach(object, 0x679DE4);
    Ammo_Use(1);
    Flash_Start(object, 15);
    Flash_StartFor(object, 15, 170);
    Se_Play(object, kShotSound);
}

// Ammo_Use is not called here, so unlike the standing row this shot neither shows the weapon panel
// nor adds to shots_fired.
void Heavy10Shot(GuestAddr object) noexcept {
    Shot(object, kShotPart, 10);
    Flash_Start(object, 5);
    Flash_StartFor(object, 5, 60);
    Effect_Attach(object, 0x677920);
    Se_Play(object, kShotSound);
}

// The flame lives in the first record of the stage effect pool; without a pool the result is null
// and FlameOn does nothing.
StageEffRecord* Flame() noexcept {
    const GuestAddr pool = Gs().stage_effects;
    return pool != 0 ? &g_ref<StageEffRecord>(pool) : nullptr;
}
void FlameOn() noexcept {
    if (StageEffRecord* f = Flame()) f->flame.on = 1;
}

}  // namespace

VSN_IMAGE_TABLES(weapon_fire) {
    b.halves(kDartOffsets, {46, static_cast<u16>(-83), 336, 103, static_cast<u16>(-56), 336, 111, 30, 336});
}

u32 Handgun_Fire(u32 object) noexcept { return SingleFire(object, kHandgun); }
u32 Shotgun_Fire(u32 object) noexcept { return SingleFire(object, kShotgun); }
u32 Weapon4_Fire(u32 object) noexcept { return SingleFire(object, kSpray); }
u32 Heavy10_Fire(u32 object) noexcept { return SingleFire(object, kHeavy10); }

// Weapon 9 pushes the player back in the recovery frame whose animation frame is 3.
u32 Weapon9_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        StartShot(object, kRecoil);
        o.foot_mode = 0;
        RunOps(object, kRecoil.ops);
        o.step = 1;
        return 0;
    }
    // Written in every recovery frame, so the push ends by itself: -125 while the animation frame
    // is 3, 0 in all the others.
    o.move[2] = static_cast<i16>(o.anim_frame == 3 ? -125 : 0);
    Weapon_AfterShot(object, kRecoil.layered, kRecoil.mode);
    return 0;
}

u32 Weapon3_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step != 0) {
        Weapon_AfterShot(object, kLauncher.layered, kLauncher.mode);
        return 0;
    }
    // Allocation comes before the animation and the shot. When it fails, NoRecord sends the player
    // back to Hold with no round spent and step still 0.
    const GuestAddr record = Eff_Alloc();
    if (record == 0) {
        NoRecord(object);
        return 0;
    }
    StartShot(object, kLauncher);
    Weapon3_Shot(object, record);
    o.step = 1;
    return 0;
}

u32 Weapon8_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step != 0) {
        Weapon_AfterShot(object, kLauncher.layered, kLauncher.mode);
        return 0;
    }
    StartShot(object, kLauncher);
    // AimDart reads the player's target, target count and target list, so the search has to run
    // before the darts are made.
    Target_Find(object, 2048);
    Weapon8_Shot(object);
    o.step = 1;
    return 0;
}

u32 Heavy11_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step != 0) {
        Weapon_AfterShot(object, kRocket.layered, kRocket.mode);
        return 0;
    }
    const GuestAddr record = Eff_Alloc();
    if (record == 0) {
        NoRecord(object);
        return 0;
    }
    StartShot(object, kRocket);
    Heavy11_Shot(object, record);
    o.step = 1;
    return 0;
}

void Heavy10_Shot(GuestAddr object) noexcept { Heavy10Shot(object); }
void Heavy10_BackShot(GuestAddr object) noexcept { Heavy10Shot(object); }

void Heavy11_Shot(GuestAddr object, GuestAddr record) noexcept {
    const GuestAddr part = BodyPart(object, kShotPart);
    // A level launch, kept when the player has no part to take the barrel's direction from.
    i16 ax = 1024;
    ObjEffRecord& r = ObjEffAt(record);
    if (part != 0) {
        const PartRecord& pr = g_ref<PartRecord>(part);
        const GuestAddr v = Scratch_Alloc(8);
        const GuestAddr p = Scratch_Alloc(8);
        const GuestAddr a = Scratch_Alloc(8);
        g_fill(v, 0, 8);
        // A point 2600 along the part's own y axis, turned by its world matrix and moved to its
        // position, gives a far point on the barrel's line.
        g_set_u16(v + 2, 2600);
        ApplyMatrixSV(part + offsetof(PartRecord, world), v, p);
        g_set_u16(p, static_cast<u16>(static_cast<i16>(g_u16(p)) + pr.x));
        g_set_u16(p + 2, static_cast<u16>(static_cast<i16>(g_u16(p + 2)) + pr.y));
        g_set_u16(p + 4, static_cast<u16>(static_cast<i16>(g_u16(p + 4)) + pr.z));
        Angles_LookAt(part + offsetof(PartRecord, x), p, a);
        // The angle about x from the part to that point is taken from the level 1024: an angle of
        // 0 gives 1024, 100 gives 924. Only this angle follows the barrel; the yaw passed to
        // Launch is the player's facing.
        ax = static_cast<i16>(1024 - static_cast<i16>(g_u16(a)));
        r.x = pr.x;
        r.y = static_cast<i16>(pr.y + 30);
        r.z = pr.z;
        Scratch_Free(8);
        Scratch_Free(8);
        Scratch_Free(8);
    }
    Launch(record, 7, 0x6789C4, ax, ObjAt(object).yaw, 500);
    KeepPrevious(r);
    Effect_Attach(object, 0x678B88);
    Effect_Spawn(record, 0x678D48, 0, 0, 10, 0);
    Ammo_Use(1);
    Flash_Start(object, 8);
    Flash_StartFor(object, 8, 90);
    Se_Play(object, kShotSound);
}

void Spray_Hit(GuestAddr part) noexcept {
    // The part is read without a test, so the caller must pass a real one.
    const PartRecord& pr = g_ref<PartRecord>(part);
    const GuestAddr v = Scratch_Alloc(8);
    const GuestAddr p = Scratch_Alloc(8);
    g_fill(v, 0, 8);
    g_set_u16(v + 2, 1000);
    ApplyMatrixSV(part + offsetof(PartRecord, world), v, p);
    const i16 px = static_cast<i16>(static_cast<i16>(g_u16(p)) + pr.x);
    const i16 py = static_cast<i16>(static_cast<i16>(g_u16(p + 2)) + pr.y);
    const i16 pz = static_cast<i16>(static_cast<i16>(g_u16(p + 4)) + pr.z);
    Scratch_Free(8);
    Scratch_Free(8);
    // The probe is one shared object at a fixed address, not a pool record. Clearing all of it
    // keeps values of the previous test out of this one.
    g_fill(kBarrelProbe, 0, kEffectObjectSize);
    EffectObject& e = g_ref<EffectObject>(kBarrelProbe);
    e.flags = 1;
    e.wall_layer = 8;
    // Heights are negative upward here, and the division drops the fraction: a py of -2500 gives
    // layer 2, -900 gives layer 0.
    e.floor_layer = static_cast<i16>(py / -1000);
    e.x = px;
    e.y = py;
    e.z = pz;
    // The previous point is the part itself and the current one lies 1000 along its y axis, so the
    // wall test covers the barrel's length as if it were one frame's movement.
    e.prev_x = pr.x;
    e.prev_y = pr.y;
    e.prev_z = pr.z;
    const bool wall = Eff_WallHit(kBarrelProbe) != 0;
    Effect_Spawn(part, wall ? 0x67B358 : 0x67B19C, 0, 0, 512, 0);
}

void Ammo_Use(u32 n) noexcept {
    GameState& gs = Gs();
    // Starting the weapon panel's time and clearing the sub-weapon panel's lets the former take
    // the latter's place.
    gs.weapon_panel_frames = 100;
    gs.sub_panel_frames = 0;
    // The low byte of weapon_word picks the slot. Without a slot nothing is spent, yet the shot is
    // still counted below. Bit 0 of bonus_bits stops only the decrease of count; uses grows either
    // way. The count has no floor here, so test the ammunition beforehand.
    if (InventorySlot* s = Ammo_Slot(gs.progress.weapon_word & 0xFF)) {
        if (!(gs.progress.bonus_bits & 1)) s->count = static_cast<i16>(s->count - static_cast<i32>(n));
        s->uses += static_cast<u16>(n);
    }
    gs.shots_fired += 1;
}

// ---- The continuous routines ----

u32 MGun_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const i16 pitch = Pitch(object);
    // The entry frame spends a unit and lights flash and flame but makes no Weapon_Hit call; hits
    // come from the gate in later frames.
    if (o.step == 0) {
        Anim_StartLayers(42, 44, 0, 0, 4, pitch);
        Stop(o);
        o.step = 1;
        Ammo_Use(1);
        Flash_Start(object, 2);
        Flash_StartFor(object, 20, 90);
        FlameOn();
        return 0;
    }
    Steer(object, 50);
    // These tests don't return, so the last write stands: with up held and aim released, kWsLower
    // replaces kWsWalk. The firing below still runs in the same frame.
    const u16 h = Held();
    if (h & kPadUp) ToState(object, kWsWalk);
    if (h & kPadDown) ToState(object, kWsBack);
    if (!(h & kPadAim)) {
        Anim_StepLayers(pitch);
        w.blend = 0;
        ToState(object, kWsLower);
    }
    if (Pressed() & kPadTurnBack) ToState(object, kWsTurnBack);
    if ((h & kPadFire) && AmmoLeft()) {
        // Counted only while fire is held with ammunition left. After a shot clears the counter,
        // the next comes on the fourth such frame.
        CountHold(object, 2);
        if (o.anim_frame < 24) {
            Anim_StepLayers(pitch);
        } else {
            // From frame 24 the animation restarts at key 7, so a long burst repeats without its
            // opening frames.
            Anim_StartLayers(42, 44, 7, 0, 0, pitch);
        }
        if (w.fire_gate == 1) {
            Shot(object, kShotPart, 5);
            Flash_Start(object, 2);
            Ammo_Use(1);
            w.hold_counter = 0;
            w.fire_gate = 0;
            FlameOn();
        }
    } else if ((h & kPadFire) && (Pressed() & kPadFire)) {
        // A new press is required, so holding fire with nothing left clicks once instead of in
        // every frame.
        Se_Play(object, kEmptyClick);
    } else if (Anim_StepLayers(pitch) != 0) {
        // Reached with fire released, or held without ammunition: the animation plays on, and the
        // burst ends when Anim_StepLayers returns nonzero.
        EndBurst(object);
    }
    return 0;
}

GuestAddr Twin_Muzzle() noexcept {
    // Four shots make a round: 0x67A2C8, 0x67A394, 0x67A410, 0x67A394. After 3 the stored value is
    // 4, which the mask turns back into 0.
    const u8 c = g_u8(kTwinAlternation) & 3;
    g_set_u8(kTwinAlternation, static_cast<u8>(c + 1));
    return c == 0 ? 0x67A2C8 : (c == 2 ? 0x67A410 : 0x67A394);
}

u32 Twin_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const i16 pitch = Pitch(object);
    CountHold(object, 1);
    if (o.step == 0) {
        Anim_StartLayers(43, 43, 0, 0, 4, pitch);
        Stop(o);
        o.step = 1;
        Ammo_Use(1);
        Effect_Attach(object, 0x67A2C8);
        // The entry frame has attached the effect of count 0 itself, so the next call of
        // Twin_Muzzle must start at 1.
        g_set_u8(kTwinAlternation, 1);
        Flash_Start(object, 2);
        Shot(object, kShotPart, 6);
        Shot(object, kSecondGunPart, 6);
        Se_Play(object, kShotSound);
        w.hold_counter = 0;
        w.fire_gate = 0;
        return 0;
    }
    Anim_StepLayers(pitch);
    Steer(object, 60);
    const u16 h = Held();
    if (h & kPadUp) ToState(object, kWsWalk);
    if (h & kPadDown) ToState(object, kWsBack);
    if (!(h & kPadAim)) {
        Anim_StartLayers(42, 44, 0, 0, 15, pitch);
        w.blend = 0;
        ToState(object, kWsLower);
    }
    if (h & kPadFire) {
        if (o.anim_frame > 2) Anim_StartLayers(43, 43, 0, 0, 0, pitch);
        if (!AmmoLeft()) return 0;
        // The counter was cleared by the last shot and CountHold runs once per frame, so a shot
        // comes every third frame.
        if (w.fire_gate != 1) return 0;
        Shot(object, kShotPart, 6);
        Shot(object, kSecondGunPart, 6);
        w.hold_counter = 0;
        w.fire_gate = 0;
        Ammo_Use(1);
        Flash_Start(object, 2);
        Se_Play(object, kShotSound);
        Effect_Attach(object, Twin_Muzzle());
        // The burst goes on while ammunition is left. A shot that used the last of it falls
        // through to EndBurst, as does releasing fire, and EndBurst then writes kWsHold over any
        // state chosen above.
        if (AmmoLeft()) return 0;
    }
    EndBurst(object);
    return 0;
}

// Clears gate and counter itself, so the entry frame and the later shots in Weapon7_Fire need no
// reset of their own.
void Weapon7_Shot(GuestAddr object) noexcept {
    PlayerWork& w = Work(object);
    Shot(object, kShotPart, 7);
    w.hold_counter = 0;
    w.fire_gate = 0;
    Ammo_Use(1);
    Flash_Start(object, 2);
    Se_Play(object, kShotSound);
    Effect_Attach(object, 0x67C290);
    Effect_Attach(object, 0x67C264);
}

u32 Weapon7_Fire(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const i16 pitch = Pitch(object);
    CountHold(object, 1);
    if (o.step == 0) {
        Anim_StartLayers(42, 44, 0, 0, 3, pitch);
        o.step = 1;
        Stop(o);
        Weapon7_Shot(object);
        return 0;
    }
    Anim_StepLayers(pitch);
    Steer(object, 60);
    const u16 h = Held();
    if (h & kPadUp) ToState(object, kWsWalk);
    if (h & kPadDown) ToState(object, kWsBack);
    if (!(h & kPadAim)) {
        Anim_StartLayers(42, 44, 0, 0, 15, pitch);
        w.blend = 0;
        ToState(object, kWsLower);
        // Returning here keeps kWsLower, which EndBurst would otherwise replace with kWsHold.
        return 0;
    }
    if (Pressed() & kPadTurnBack) ToState(object, kWsTurnBack);
    if (h & kPadFire) {
        if (o.anim_frame > 13) Anim_StartLayers(42, 44, 0, 0, 0, pitch);
        if (AmmoLeft() && w.fire_gate == 1) Weapon7_Shot(object);
        // Tested again because the shot above may have spent the last unit; then the burst ends in
        // this same frame.
        if (AmmoLeft()) return 0;
    }
    // The animation is started from key 15 to play out its end, past the frames 0 to 13 that
    // repeat during fire.
    Anim_StartLayers(42, 44, 15, 0, 4, pitch);
    EndBurst(object);
    return 0;
}

VSN_ROUTINE_TABLE(weapon_fire, VSN_ROUTINE(Handgun_Fire), VSN_ROUTINE(Shotgun_Fire), VSN_ROUTINE(Weapon3_Fire),
                  VSN_ROUTINE(Weapon4_Fire), VSN_ROUTINE(MGun_Fire), VSN_ROUTINE(Twin_Fire), VSN_ROUTINE(Weapon7_Fire),
                  VSN_ROUTINE(Weapon8_Fire), VSN_ROUTINE(Weapon9_Fire), VSN_ROUTINE(Heavy10_Fire),
                  VSN_ROUTINE(Heavy11_Fire));
