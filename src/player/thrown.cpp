// The projectiles and placed charges of the player's weapons.
#include "player/thrown.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/sub_weapons.h"
#include "player/weapon_fire.h"
#include "sound/sound_effects.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

// Runs the player's projectiles and placed charges, which share one record kind and are told apart
// by state. Mines_Place lays charges with staggered counters; Thrown_Update later counts them down
// and explodes them, and flies each projectile through a move followed by shot, floor and wall
// tests. The slot field has two uses: for a charge it delays visibility, for projectile states 6
// and 10 it is the homing time left. Both paths share the scratch object at kThrownProbe and clear
// it before use, because flight adds layer bits to what it already holds.
constexpr u32 kBlastKind = 19, kBlastSound = 35;
constexpr i32 kBound = 30000;
constexpr u32 kFloorMask = 8;
constexpr u8 kProjectileWallLayer = 8;
constexpr u32 kTargetable = 1u << 3;
constexpr i32 kHomingStep = 80;
constexpr i32 kChargeSpacing = 1200, kCharges = 6;
constexpr u8 kMarkerLook = 3;
constexpr i16 kMarkerSize = 20;
constexpr u8 kMarkerDrawFlag = 0x08;

// How a projectile type ends: the effect and sound of a hit and of any other
// end (0: none), and whether that other end stops the pass for the frame.
struct ProjectileEnd {
    GuestAddr hit_effect;
    u32 hit_sound;
    GuestAddr end_effect;
    u32 end_sound;
    bool end_stops_pass;
    // When set, Weapon_ProbeAt runs at the record's position on either kind of end.
    bool probe;
};

ProjectileEnd EndOf(u8 state) noexcept {
    switch (state) {
        case 5: return {0x679E30, 22, 0x679E30, 22, false, false};
        case 6: return {0x67A040, 21, 0x67A31C, 21, true, false};
        case 7: return {0x678CF4, 22, 0x678CF4, 22, false, true};
        case 10: return {0x667290, 29, 0x667290, 29, false, false};
        // Of the states Fly handles, 8, 9 and 11 to 15 land here and end without effect or sound.
        default: return {0, 0, 0, 0, false, false};
    }
}

GuestAddr Record(u32 j) noexcept { return Gs().obj_effects + kObjEffSize * j; }

// The end of a projectile: its effect, its sound at the player, the heavy
// shot's object probe, and the record freed. True when the pass stops here.
bool End(GuestAddr player, GuestAddr record, bool hit) noexcept {
    const ProjectileEnd e = EndOf(ObjEffAt(record).state);
    const GuestAddr effect = hit ? e.hit_effect : e.end_effect;
    const u32 sound = hit ? e.hit_sound : e.end_sound;
    if (effect != 0) Effect_Spawn(record, effect, 0, 0, 32, 0);
    if (sound != 0) Se_Play(player, sound);
    if (e.probe) Weapon_ProbeAt(record + offsetof(ObjEffRecord, x));
    // Freed last, since the effect and the probe above still take the record.
    Eff_Free(record);
    return !hit && e.end_stops_pass;
}

// The scratch effect object as a move from the record's previous position
// to its position on the wall layer given.
void FillProbe(const ObjEffRecord& r, u8 wall_layer, bool or_layer) noexcept {
    EffectObject& e = EffAt(kThrownProbe);
    e.flags = kEffInUse;
    e.wall_layer = or_layer ? static_cast<u8>(e.wall_layer | wall_layer) : wall_layer;
    // Height is negative y, one layer per 1000, truncated toward zero: y -2500 gives layer 2, and
    // -999 gives 0.
    e.floor_layer = static_cast<i16>(r.y / -1000);
    e.x = r.x;
    e.y = r.y;
    e.z = r.z;
    e.prev_x = r.prev_x;
    e.prev_y = r.prev_y;
    e.prev_z = r.prev_z;
}

void ClearProbe() noexcept { g_fill(kThrownProbe, 0, kEffectObjectSize); }

// The homing turn of one frame toward the target of the record's slot in the
// homing table, when that target can be aimed at.
void Home(GuestAddr record, u32 j) noexcept {
    ObjEffRecord& r = ObjEffAt(record);
    // Each record slot has a 4-byte entry: the object index, then the part number to aim at. An
    // index of 0 or less means no target, and the range check comes before any address is formed
    // from it.
    const i16 index = g_i16(kHomingTable + 4 * j);
    if (index <= 0 || static_cast<u32>(index) >= g_u32(kObjectCount)) return;
    const GuestAddr t = Gs().objects + kObjectSize * static_cast<u32>(index);
    const ObjectRecord& o = ObjAt(t);
    if (!(o.flags & kTargetable)) return;
    GuestAddr at = t + offsetof(ObjectRecord, x);
    if (o.parts != 0) {
        if (const GuestAddr p = Obj_Part(o.parts, g_u16(kHomingTable + 4 * j + 2))) at = p + offsetof(PartRecord, x);
    }
    const GuestAddr out = Scratch_Alloc(8);
    Angles_LookAt(at, record + offsetof(ObjEffRecord, x), out);
    const i32 a = g_i16(out), b = g_i16(out + 2);
    Scratch_Free(8);
    // The turn limit varies at random from 80 to 111 per call.
    const i32 step = kHomingStep + static_cast<i32>(Rand8() & 31);
    // The record's pitch runs a quarter turn ahead of the look-at pitch, so a look-at pitch of 0
    // gives a goal of 1024. Only the angles change here; Move goes by the record's matrix.
    r.pitch = static_cast<i16>((r.pitch + Angle_Approach(r.pitch, step, a + 1024)) & 0xFFF);
    r.yaw = static_cast<i16>((r.yaw + Angle_Approach(r.yaw, step, b)) & 0xFFF);
}

// One move by the velocity turned by the record's matrix: false when a
// coordinate left the box and bounded is asked (the record is then freed).
bool Move(GuestAddr record, bool bounded) noexcept {
    ObjEffRecord& r = ObjEffAt(record);
    const GuestAddr v = Scratch_Alloc(8);
    ApplyMatrixSV(record + offsetof(ObjEffRecord, matrix), record + offsetof(ObjEffRecord, vel_x), v);
    // Summed in i32 so the box test sees the true value: 32700 + 200 is caught as 32900, though
    // the stored i16 would wrap to -32636.
    const i32 x = r.x + g_i16(v), y = r.y + g_i16(v + 2), z = r.z + g_i16(v + 4);
    Scratch_Free(8);
    r.x = static_cast<i16>(x);
    r.y = static_cast<i16>(y);
    r.z = static_cast<i16>(z);
    if (!bounded) return true;
    const auto out = [](i32 c) { return c < -kBound || c > kBound; };
    if (out(x) || out(y) || out(z)) {
        // Leaving the box frees the record directly, without the effect or sound of End.
        Eff_Free(record);
        return false;
    }
    return true;
}

// The wall the scratch move crosses, by Eff_WallHit's group and segment:
// the crossing point's x and z into the record.
void ToWallPoint(GuestAddr record, u32 hit) noexcept {
    const GuestAddr list = Coll_List();
    // The top byte is the group and the next one the segment: 0x02050000 means group 2, segment 5.
    // A value that doesn't fit the current list leaves the record where its move ended.
    const u32 g = hit >> 24, k = (hit >> 16) & 0xFF;
    if (list == 0 || g >= Coll_GroupCount(list)) return;
    const GuestAddr group = Coll_Group(list, g);
    const u32 n = Coll_Header(group).count;
    if (k >= n) return;
    ObjEffRecord& r = ObjEffAt(record);
    const GuestAddr segs = Scratch_Alloc(24);
    coll::WriteSeg(segs, coll::Seg{r.prev_x, r.prev_z, r.x, r.z});
    coll::WriteSeg(segs + 8, coll::GroupSeg(group, n, k));
    // The segments lie in the x/z plane, so y is kept. Without a crossing, the position stays as
    // it is.
    if (Seg_Cross(segs, segs + 8, segs + 16) != 0) {
        r.x = g_i16(segs + 16);
        r.z = g_i16(segs + 20);
    }
    Scratch_Free(24);
}

// The explosion of a charge: the blast, its sound and effect, the record freed.
void Blast(GuestAddr player, GuestAddr record) noexcept {
    const GuestAddr angles = Scratch_Alloc(8);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    g_set_i16(angles, 1024);
    g_set_i16(angles + 2, 0);
    g_set_i16(angles + 4, 1024);
    RotMatrixYXZ(angles, m);
    // The kind is a constant because Fly's rule of state + 16 would give 32 for a record already
    // in the blast state.
    Weapon_Hit(m, record + offsetof(ObjEffRecord, x), kBlastKind);
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(8);
    Se_Play(player, kBlastSound);
    Effect_Spawn(record, kChargeBlast, 0, 0, 32, 0);
    Eff_Free(record);
}

// A placed charge's two counters: each acts at 0, else counts down.
void CountCharge(ObjEffRecord& r) noexcept {
    // The charge with slot 2 and counter 8 becomes visible on the third pass and changes to the
    // blast state on the ninth.
    if (r.slot == 0) r.flags |= kObjEffVisible;
    else --r.slot;
    if (r.counter == 0) r.state = kThrownBlast;
    else --r.counter;
}

// One projectile's frame: false when the pass stops here.
bool Fly(GuestAddr player, GuestAddr record, u32 j) noexcept {
    ObjEffRecord& r = ObjEffAt(record);
    // Saved before the move, because the shot, floor and wall tests all work from the previous
    // position.
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.prev_z = r.z;
    if (r.state == 6 || r.state == 10) {
        if (r.slot > 0) {
            --r.slot;
            Home(record, j);
        } else {
            // With the homing time used up, the projectile makes one last move without box, shot,
            // floor or wall tests and then ends.
            Move(record, false);
            return !End(player, record, false);
        }
    }
    // Move has already freed the record when it returns false, so nothing may touch it after this;
    // the pass goes on.
    if (!Move(record, true)) return true;
    FillProbe(r, kProjectileWallLayer, true);
    // Objects are tested before floor and wall, so a hit wins when one move reaches both. The shot
    // kind is state + 16, for example 21 for state 5.
    if (Weapon_Hit(record + offsetof(ObjEffRecord, matrix), record + offsetof(ObjEffRecord, prev_x), r.state + 16u) !=
        0)
        return !End(player, record, true);
    const GuestAddr out = Scratch_Alloc(8);
    // A result of 0 means a floor was crossed. The crossing's x and z are taken over and y stays
    // as moved.
    const bool floor = Floor_Cross(record + offsetof(ObjEffRecord, x), record + offsetof(ObjEffRecord, prev_x), out,
                                   kFloorMask) == 0;
    if (floor) {
        r.x = g_i16(out);
        r.z = g_i16(out + 4);
    }
    Scratch_Free(8);
    if (floor) return !End(player, record, false);
    const u32 wall = Eff_WallHit(kThrownProbe);
    if (wall == 0) return true;
    // Pulls the record back to the wall first, so the end effect appears there and not beyond it.
    ToWallPoint(record, wall);
    return !End(player, record, false);
}

}  // namespace

u32 Thrown_Update(u32 object) noexcept {
    ClearProbe();
    if (Gs().obj_effects == 0) return 0;
    for (u32 j = 0; j < kObjEffAllocCount; ++j) {
        const GuestAddr record = Record(j);
        ObjEffRecord& r = ObjEffAt(record);
        if (!(r.flags & kObjEffInUse) || r.kind != kThrownKind) continue;
        // A counter that runs out sets the blast state, which the checks below see at once, so the
        // charge explodes in this same pass.
        if (r.state == kThrownCharge) CountCharge(r);
        if (r.state < kThrownFirst) continue;
        if (r.state == kThrownBlast) {
            Blast(object, record);
            continue;
        }
        if (r.state > kThrownLast) continue;
        // Stopping leaves all later records untouched until the next call, so charges among them
        // don't count down either.
        if (!Fly(object, record, j)) break;
    }
    return 0;
}

u32 Mines_Place(GuestAddr object, GuestAddr point) noexcept {
    GuestAddr record = Eff_Alloc();
    if (record == 0) return 0;
    const GuestAddr step = Scratch_Alloc(8);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    RotMatrixYXZ(object + offsetof(ObjectRecord, pitch), m);
    g_set_i16(step, 0);
    g_set_i16(step + 2, 0);
    g_set_i16(step + 4, kChargeSpacing);
    // Turns a step of 1200 along z into the object's facing. The parts are copied out before the
    // scratch memory is released.
    ApplyMatrixSV(m, step, step);
    const i16 sx = g_i16(step), sy = g_i16(step + 2), sz = g_i16(step + 4);
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(8);
    ObjEffRecord* r = &ObjEffAt(record);
    r->x = g_i16(point);
    r->y = g_i16(point + 2);
    r->z = g_i16(point + 4);
    ClearProbe();
    u32 placed = 0;
    for (i32 i = 0; i < kCharges; ++i) {
        // In use but not yet visible: CountCharge adds the visible bit once slot has run out.
        r->flags = kObjEffInUse;
        r->mesh = kChargeMesh;
        r->owner = 0;
        r->kind = kThrownKind;
        r->state = kThrownCharge;
        // Set before the step below, so for later charges the wall test spans the gap from the
        // previous charge. The first charge has a move of zero length.
        r->prev_x = r->x;
        r->prev_y = r->y;
        r->prev_z = r->z;
        if (i > 0) {
            // Read as signed, the random byte gives -128..127, so x and z each shift by -512..508.
            // The next charge starts from the shifted position, so the scatter adds up along the
            // line.
            const i32 r1 = static_cast<i8>(Rand8() & 0xFF);
            const i32 r2 = static_cast<i8>(Rand8() & 0xFF);
            r->x = static_cast<i16>(r->x + sx + 4 * r1);
            r->y = static_cast<i16>(r->y + sy);
            r->z = static_cast<i16>(r->z + sz + 4 * r2);
        }
        r->pitch = 2048;
        r->slot = static_cast<u8>(i);
        // The counters run 2, 5, 8, 11, 14, 17, so the charges explode in order, three passes
        // apart.
        r->counter = static_cast<u8>(2 + 3 * i);
        FillProbe(*r, 0, false);
        if (Eff_WallHit(kThrownProbe) != 0) {
            // A wall ends the line: this record is given back, while the i charges before it stay
            // placed.
            Eff_Free(record);
            return static_cast<u32>(i);
        }
        // The marker is optional; without a free effect slot the charge is still placed and
        // counted.
        if (const GuestAddr e = K2_AllocBack()) {
            EffectObject& l = EffAt(e);
            l.look = kMarkerLook;
            l.size_x = l.size_y = kMarkerSize;
            l.type = kEffTypeSubWeapon;
            l.r = 0;
            l.g = 0;
            l.b = 255;
            l.draw_flags |= kMarkerDrawFlag;
            l.parent = record;
        }
        placed = static_cast<u32>(i + 1);
        // Leaves before the allocation below, which would otherwise take a record that no charge
        // uses.
        if (i == kCharges - 1) break;
        const GuestAddr next = Eff_Alloc();
        if (next == 0) break;
        ObjEffRecord& n = ObjEffAt(next);
        // The new record starts at this charge's position, which the next round stores as its
        // previous position before stepping on.
        n.x = r->x;
        n.y = r->y;
        n.z = r->z;
        record = next;
        r = &n;
    }
    return placed;
}

VSN_ROUTINE_TABLE(player_thrown, VSN_ROUTINE(Thrown_Update));
