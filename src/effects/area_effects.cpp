// Area bursts, drops, the splash ring and the thrown things.
#include "effects/area_effects.h"

#include <cstddef>
#include <cstring>

#include "effects/effect_core.h"
#include "effects/puffs_sparks.h"
#include "effects/shots_flares.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

namespace {

// The kind that both thrown-thing families pass to Weapon_Hit.
constexpr u32 kThingHitKind = 24;
constexpr u8 kThing8Type = 20;
// In both thrown-thing families this look is a light and not a sprite: the init step switches it
// on and the next move step switches it off and removes the effect.
constexpr u8 kLightLook = 2;

EffectObject& E(GuestAddr e) noexcept { return EffAt(e); }
// Gives 0 to 255. Where a spread around zero is wanted, the code casts Rand8 to i8 instead and
// gets -128 to 127.
i32 R8() noexcept { return static_cast<i32>(Rand8() & 0xFF); }


// Motion step, the kind's table by top state.
void Steps(GuestAddr e, GuestAddr table, u32 n) noexcept {
    // The motion step runs first, and the state is read only after it, so a state changed by the
    // motion already picks this frame's routine.
    Dispatch(kMotionStepTable, kMotionSteps, E(e).motion_step, e, nullptr);
    Dispatch(table, n, E(e).state, e, nullptr);
}

// The shared frame of the three bursts: the steps move the effect, then its parent link is brought
// up to date, then its count-down runs.
void BurstFrame(GuestAddr e, GuestAddr table) noexcept {
    Steps(e, table, kBurstSteps);
    K2_SyncParent(e);
    K2_CountDownAlways(e);
}

// A BurstLook entry's animation word.
GuestAddr LookAnim(GuestAddr looks, u32 i) noexcept { return looks + kBurstLookSize * i + 8; }

// The lengths at +0x9E on fill entries first..last - 1 from the u32 at +0x98;
// the sum lands in entry last. Returns that sum.
u32 FillLooks(GuestAddr e, GuestAddr looks, u32 last) noexcept {
    // Turns a start address and a row of lengths into addresses. With start A and lengths 16 and
    // 24, entry 0 gets A, entry 1 A + 16 and entry 2 A + 40. The table is shared, so every later
    // burst that reads it sees the new words.
    u32 a = g_u32(e + 0x98);
    for (u32 i = 0; i < last; ++i) {
        g_set_u32(LookAnim(looks, i), a);
        a += g_u16(e + 0x9E + 2 * i);
    }
    g_set_u32(LookAnim(looks, last), a);
    return a;
}

// The drops' frame up to the count-down: the owner read first; an owner out
// of use takes the drop along unless it is uncounted.
void DropFrame(GuestAddr e, GuestAddr table) noexcept {
    // A state routine may change or unlink the record, so the owner has to be saved before the
    // steps run.
    const GuestAddr owner = E(e).owner;
    Steps(e, table, kAreaSteps);
    K2_SyncParent(e);
    K2_FollowOwner(e, owner);
}

// A life count's old value outside 2..32768 (read as u16) has run out.
bool LifeOut(EffectObject& x) noexcept {
    // A count of 60 answers true on the 60th call, when the old value is 1. A count of 0 is out at
    // once, and -1 reads as 65535 and is out too, so the answer stays true on the calls that
    // follow.
    const u16 was = static_cast<u16>(x.p4);
    x.p4 = static_cast<i16>(x.p4 - 1);
    return was < 2 || was > 32768;
}

// Clears the scene's light switch as well as the effect, since unlinking the effect alone would
// leave the light on.
void LightOff(GuestAddr e) noexcept {
    Gs().scene_light_on = 0;
    K2_Unlink(e);
}

// The look's sprite from a ThingLook: animation, page word (page byte x 32 +
// column), CLUT word, visible, code bits.
void ThingLook(GuestAddr e, GuestAddr looks, u16 column) noexcept {
    EffectObject& x = E(e);
    K2_Identity(e);
    // The look indexes the table directly, so it must be one of the table's entries.
    const EffectLook& l = g_ref<EffectLook>(looks + sizeof(EffectLook) * x.look);
    K2_SetAnim(e, l.animation);
    // A blend of 1 with column 25 gives 1 x 32 + 25 = 57.
    x.tpage = static_cast<i16>(l.blend * 32 + column);
    // This is only the palette part; each caller adds or merges its own CLUT base afterwards.
    x.clut = static_cast<i16>(l.palette);
    x.flags |= kEffVisible | l.code_bits;
    x.prim_code |= l.code_bits;
}

void ZeroAngles(EffectObject& x) noexcept { x.pitch = x.yaw = x.roll = 0; }

// State 2 is K2_Unlink in both thrown-thing step tables, so the effect goes away on its next
// frame.
void TickEnds(GuestAddr e) noexcept {
    if (K2_AnimStep(e) != 0) E(e).state = 2;
}

// Clears the flag bit that K2Thing8_Init sets on the record. A 0 is accepted because
// K2Thing8_Record returns it for an index out of range.
void RecordHide(GuestAddr r) noexcept {
    if (r != 0) ObjEffAt(r).flags &= ~2u;
}

}  // namespace

// ---- Bursts -----------------------------------------------------------------------

u32 K2_Burst21(u32 e) noexcept {
    // The three bursts differ only in their step table, which in turn picks the init routine and
    // the look table.
    BurstFrame(e, kBurst21StepTable);
    return 0;
}
u32 K2_Burst6(u32 e) noexcept {
    BurstFrame(e, kBurst6StepTable);
    return 0;
}
u32 K2_Burst7(u32 e) noexcept {
    BurstFrame(e, kBurst7StepTable);
    return 0;
}

u32 K2Burst21_Init(u32 e) noexcept {
    K2Burst_Setup(e, kBurstLooks8, true);
    return 0;
}
u32 K2Burst6_Init(u32 e) noexcept {
    K2Burst_Setup(e, kBurstLooks6, true);
    return 0;
}
// The one burst without followers: it stays a single sprite even for look 0.
u32 K2Burst7_Init(u32 e) noexcept {
    K2Burst_Setup(e, kBurstLooks7, false);
    return 0;
}

// Reads one look entry (code bits at +0, page at +2, CLUT at +4, animation at +8), the layout that
// LayBurstLooks writes. With followers, look 0 becomes three sprites set across each other; other
// looks stay single.
void K2Burst_Setup(GuestAddr e, GuestAddr looks, bool followers) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    K2_Identity(e);
    const GuestAddr entry = looks + kBurstLookSize * x.look;
    x.tpage = static_cast<i16>(g_u16(entry + 2));
    x.clut = static_cast<i16>(g_u16(entry + 4));
    K2_SetAnim(e, g_u32(entry + 8));
    x.flags |= kEffVisible;
    x.prim_code |= g_u8(entry);
    // The owner's live count drops once for the whole burst. The followers are copied with state 1
    // already set, so they never come through here to lower it again.
    if (x.owner != 0 && (StageEffAt(x.owner).flags & kStageEffInUse) != 0) StageEff_LowerLive(x.owner);
    if (!followers || x.look != 0) return;
    // Set before the copies are made, so both followers inherit it.
    x.draw_flags |= 1;
    const GuestAddr first = K2_AllocBack();
    if (first == 0) {
        // Without room for a follower the whole burst is given up, so a look 0 burst never shows
        // with a part missing.
        K2_Unlink(e);
        return;
    }
    // The copy takes over position, size, look, speed and state, so the follower drifts along with
    // the first sprite.
    g_write(first, g_ptr(e), sizeof(EffectObject));
    K2_SyncParent(first);
    // A quarter turn about the upright axis sets this sprite across the first one.
    E(first).yaw = 1024;
    const GuestAddr second = K2_AllocBack();
    if (second == 0) {
        K2_Unlink(e);
        K2_Unlink(first);
        return;
    }
    g_write(second, g_ptr(e), sizeof(EffectObject));
    K2_SyncParent(second);
    EffectObject& s = E(second);
    // The flat follower uses the animation of the next entry, so entry 1 of the table belongs to
    // look 0 as well.
    K2_SetAnim(second, g_u32(LookAnim(looks, x.look + 1u)));
    // A quarter turn in pitch lays it flat.
    s.pitch = 1024;
    // Three eighths of the height, rounded down: a size of 80 gives 30. Both axes come from
    // size_y, so this sprite is square.
    s.size_x = s.size_y = static_cast<i16>(static_cast<u16>(x.size_y) * 3u / 8u);
}

u32 K2_Drift(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_Fly(e);
    // Leads from state 1 to state 2, which is K2_Unlink in all three burst tables.
    if (K2_AnimStep(e) != 0) ++x.state;
    return 0;
}

// The last length read lies just past the record (+0xAC); it is only read.
u32 K2Burst21_Looks(u32 e) noexcept {
    // A one-shot loader: an effect in state 3 carries the addresses, fills the table and removes
    // itself. The image lays this table's animation words as 0, so it has to run before bursts of
    // this kind can show their animations.
    FillLooks(e, kBurstLooks8, 8);
    K2_Unlink(e);
    return 0;
}
u32 K2Burst6_Looks(u32 e) noexcept {
    FillLooks(e, kBurstLooks6, 8);
    K2_Unlink(e);
    return 0;
}
u32 K2Burst7_Looks(u32 e) noexcept {
    // Fills entries 0 to 5 only. Entry 6 keeps the animation laid in the image, and entries 7 and
    // 8 follow on from it: a length of 0x20 at +0xAA puts entry 7 at 0x682430.
    FillLooks(e, kBurstLooks7, 5);
    const u32 a7 = g_u32(LookAnim(kBurstLooks7, 6)) + g_u16(e + 0xAA);
    g_set_u32(LookAnim(kBurstLooks7, 7), a7);
    g_set_u32(LookAnim(kBurstLooks7, 8), a7 + g_u16(e + 0xAC));
    K2_Unlink(e);
    return 0;
}

// ---- The splash ring --------------------------------------------------------------

namespace {
// Offsets in the effect record where the init keeps the ring direction as 16-bit values, 4096
// standing for 1, for K2Splash19_Spread to use on each frame.
constexpr u32 kRingCos = 0x74, kRingSin = 0x78;
}

u32 K2_Splash19(u32 e) noexcept {
    Steps(e, kSplash19StepTable, kAreaSteps);
    // This kind has no parent sync and no count-down; its routines end it when the animation is
    // over.
    if ((E(e).flags & kEffHiddenTest) != 0) K2_UpdateHidden(e);
    return 0;
}

u32 K2Splash19_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    K2_SetAnim(e, 0x5E0290);
    x.tpage = 55;
    x.flags |= kEffVisible;
    x.prim_code |= 2;
    x.clut = 0x7E80;
    // p5 is the starting size for both axes.
    x.size_x = x.size_y = x.p5;
    g_set_u16(e + 0xA4, 0);  // a 16-bit field: the colour follows at +0xA6
    x.r = g_u8(e + 0xA6);
    x.g = g_u8(e + 0xA7);
    x.b = g_u8(e + 0xA8);
    // With p1 at 0 the drop goes straight up at speed p2, as smaller y is higher. The sideways
    // speeds are left as they are.
    if (x.p1 == 0) {
        x.vel_y = static_cast<i16>(-x.p2);
        return 0;
    }
    // p3 is the angle around the ring, 4096 to the circle. With p2 at 80, angle 0 gives vel_x -80
    // and vel_z 0, and angle 1024 gives vel_x 0 and vel_z 80.
    const i32 c = -rcos(x.p3), s = rsin(x.p3);
    g_set_u16(e + kRingCos, static_cast<u16>(c));
    g_set_u16(e + kRingSin, static_cast<u16>(s));
    x.vel_x = static_cast<i16>(x.p2 * c / 4096);
    x.vel_y = x.p6;
    x.vel_z = static_cast<i16>(x.p2 * s / 4096);
    return 0;
}

u32 K2Splash19_Rise(u32 e) noexcept {
    EffectObject& x = E(e);
    x.x = static_cast<i16>(x.x + x.vel_x);
    ++x.size_x;
    ++x.size_y;
    x.y = static_cast<i16>(x.y + x.vel_y);
    x.z = static_cast<i16>(x.z + x.vel_z);
    // Changes the speed away from zero by p4 after the move, so it counts from the next frame.
    // With p4 at 2, -30 becomes -32 and 30 becomes 32; a speed of exactly 0 turns downward.
    x.vel_y = static_cast<i16>(x.vel_y < 0 ? x.vel_y - x.p4 : x.vel_y + x.p4);
    // Unlinks directly, because state 2 in this table is K2Splash19_Spread and not the removal.
    if (K2_AnimStep(e) != 0) K2_Unlink(e);
    return 0;
}

u32 K2Splash19_Spread(u32 e) noexcept {
    EffectObject& x = E(e);
    ++x.size_x;
    ++x.size_y;
    K2_Fly(e);
    // p2 is the outward speed and gains p4 in its own direction. The x and z speeds are rebuilt
    // from it and the stored direction, so the drop keeps its line, and the new speed is used by
    // the next frame's K2_Fly.
    x.p2 = static_cast<i16>(x.p2 < 0 ? x.p2 - x.p4 : x.p2 + x.p4);
    x.vel_x = static_cast<i16>(g_i16(e + kRingCos) * x.p2 / 4096);
    x.vel_z = static_cast<i16>(g_i16(e + kRingSin) * x.p2 / 4096);
    if (K2_AnimStep(e) != 0) K2_Unlink(e);
    return 0;
}

// ---- Drops ------------------------------------------------------------------------

u32 K2_Drops8(u32 e) noexcept {
    DropFrame(e, kDrops8StepTable);
    // DropFrame leaves the count-down to its callers, because K2_Drops9 has to see the moment it
    // reaches 0.
    K2_CountDownAlways(e);
    return 0;
}

// At the count-down's end the drop keeps its parent's turn in its angles.
u32 K2_Drops9(u32 e) noexcept {
    DropFrame(e, kDrops9StepTable);
    EffectObject& x = E(e);
    // A count of 0 means that no count-down is running, and the drop is left as it is.
    if (x.attach_count == 0) return 0;
    --x.attach_count;
    if (x.attach_count == 0 && x.parent != 0) {
        // The angles must be taken before K2_Detach, while the parent is still known.
        K2_MatrixAngles(x.parent + offsetof(EffectObject, frame), e + offsetof(EffectObject, pitch));
        K2_Detach(e);
    }
    return 0;
}

u32 K2Drop_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    K2_Identity(e);
    K2_SetAnim(e, x.sprite_anim);
    x.flags |= kEffVisible;
    // An uncounted drop leaves its owner's live count here, at its start. A counted one is lowered
    // in K2Drop_Fall when its animation ends, so neither is taken off twice.
    if ((x.draw_flags & kDrawUncounted) != 0) StageEff_LowerLive(x.owner);
    return 0;
}

// A floor crossed (or a flagged floor) puts the drop back and bounces it.
u32 K2Drop_Fall(u32 e) noexcept {
    EffectObject& x = E(e);
    // The old position must be kept before the move, since the floor test works on the way from
    // there to the new one.
    K2_KeepPrev(e);
    K2_Fly(e);
    // One layer for each 1000 of height, rounded toward 0: y -2500 gives layer 2 and -999 gives
    // layer 0.
    x.floor_layer = static_cast<i16>(x.y / -1000);
    const GuestAddr pos = e + offsetof(EffectObject, x);
    // Only the low 16 bits count, and 0xFFFF in them means that no floor was met.
    if ((Floor_Cross(pos, e + offsetof(EffectObject, prev_x), pos, 16) & 0xFFFF) != 0xFFFF) {
        x.x = x.prev_x;
        x.y = x.prev_y;
        x.z = x.prev_z;
        // Turns the fall around at three fifths of its speed: 50 down becomes 30 up. The sideways
        // speeds stay.
        x.vel_y = static_cast<i16>(-3 * x.vel_y / 5);
    }
    // An uncounted drop stays in this state when its animation ends; only a counted one moves on
    // to be unlinked.
    if (K2_AnimStep(e) != 0 && (x.draw_flags & kDrawUncounted) == 0) {
        ++x.state;
        StageEff_LowerLive(x.owner);
    }
    return 0;
}

// ---- Thrown things ----------------------------------------------------------------

u32 K2_Thing0(u32 e) noexcept {
    // The sync and the count-down come before the steps, the reverse of BurstFrame, so the steps
    // work on the record as those two left it.
    K2_SyncParent(e);
    K2_CountDownAlways(e);
    Steps(e, kThing0StepTable, kAreaSteps);
    return 0;
}

u32 K2Thing0_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    // Set first, so the light's early return also leaves the effect in the move state.
    if (x.look == kLightLook) {
        K2_Light(e, 0);
        return 0;
    }
    ThingLook(e, kThingLooks0, 25);
    x.clut = static_cast<i16>(x.clut + 0x7EC0);
    // Look 4 is what look 3 turns into on a hit. It drops the tumbling angles, as look 3 has been
    // rolling all the way.
    if (x.look == 4) {
        ZeroAngles(x);
        x.draw_flags &= ~1u;
    } else if (x.look >= 5 && x.look <= 8) {
        // Clears the low draw bit for looks 5 to 8 and sets it again for look 8 alone.
        x.draw_flags = static_cast<u8>((x.draw_flags & ~1u) | (x.look == 8 ? 1 : 0));
        ZeroAngles(x);
        if (x.look == 7) {
            // Looks 5 to 8 replace the page and CLUT just taken from the table with fixed ones;
            // look 9 keeps the table's.
            x.tpage = 39;
            x.clut = 0x7E43;
        } else {
            x.tpage = 59;
            x.clut = 0x7E40;
        }
    }
    return 0;
}

// Look 3 tests the fall before the hit, so a hit in the same frame wins.
u32 K2Thing0_Move(u32 e) noexcept {
    // The look decides the behaviour: 3 is the thing in flight, 4 and 5 are what it becomes on a
    // hit or a fall, and the others drift or just play out. A change of look goes with state 0, so
    // K2Thing0_Init sets up the new sprite on the next frame.
    EffectObject& x = E(e);
    K2_KeepPrev(e);
    K2_Fly(e);
    const GuestAddr pos = e + offsetof(EffectObject, x);
    switch (x.look) {
        case kLightLook: LightOff(e); return 0;
        case 3:
            K2_AnimStep(e);
            // About 80 degrees a frame, as 4096 is a full turn.
            x.roll = static_cast<i16>(x.roll + 912);
            // Larger y is lower, so a positive y is below the zero level.
            if (x.y > 0) {
                Se_Play(e, 104);
                x.look = 5;
                x.size_x = x.size_y = 22;
                x.state = 0;
                x.vel_x = x.vel_y = x.vel_z = 0;
            }
            // Runs even after the fall above, and overwrites its look and size.
            if (Weapon_Hit(e + offsetof(EffectObject, frame), pos, kThingHitKind) != 0) {
                Se_Play(e, 103);
                x.size_x = x.size_y = 50;
                x.look = 4;
                x.vel_x = x.vel_y = x.vel_z = 0;
                x.state = 0;
            }
            // Once the life has run out, the sprite loses 2 from each size per frame and goes when
            // the width reaches 0; a width of 22 takes 11 frames.
            if (!LifeOut(x)) return 0;
            x.size_x = static_cast<i16>(x.size_x - 2);
            x.size_y = static_cast<i16>(x.size_y - 2);
            if (x.size_x <= 0) x.state = 2;
            return 0;
        case 5:
            x.z = static_cast<i16>(x.z + 350);
            // The limit keeps the 16-bit z from wrapping on this step: 32000 + 350 = 32350 still
            // fits.
            if (x.z > 32000) x.state = 2;
            // Look 5 steps its animation here and again in TickEnds, so it advances twice a frame.
            if (K2_AnimStep(e) != 0) {
                x.state = 2;
                return 0;
            }
            TickEnds(e);
            return 0;
        case 6:
        case 7:
        case 8:
        case 9:
            // Look 7 moves along z at twice the pace of 6, 8 and 9.
            x.z = static_cast<i16>(x.z + (x.look == 7 ? 1000 : 500));
            if (x.z > 32000) x.state = 2;
            TickEnds(e);
            return 0;
        case 0:
        case 1:
        case 4: TickEnds(e); return 0;
        default: return 0;
    }
}

u32 K2_Thing8(u32 e) noexcept {
    K2_SyncParent(e);
    K2_CountDownAlways(e);
    Steps(e, kThing8StepTable, kAreaSteps);
    return 0;
}

GuestAddr K2Thing8_Record(GuestAddr e) noexcept {
    // For look 3, p5 is the slot of the object record that travels with the effect. Looks 5 to 12
    // use the same field as their spin, so this must not be called for them.
    const i32 n = E(e).p5;
    if (n < 0 || static_cast<u32>(n) >= ObjEffCount()) return 0;
    return ObjEffSlot(static_cast<u32>(n));
}

namespace {
// Lets the object record follow the effect; it does nothing when there is no record.
void PlaceRecord(GuestAddr r, const EffectObject& x) noexcept {
    if (r == 0) return;
    ObjEffRecord& o = ObjEffAt(r);
    o.x = x.x;
    o.y = x.y;
    o.z = x.z;
}
}  // namespace

u32 K2Thing8_Init(u32 e) noexcept {
    EffectObject& x = E(e);
    x.state = 1;
    if (x.look == kLightLook) {
        K2_Light(e, 0);
        return 0;
    }
    ThingLook(e, kThingLooks8, 27);
    // The CLUT base is merged by OR here, where K2Thing0_Init adds its own.
    x.clut = static_cast<i16>(x.clut | 0x7F00);
    if (x.look == 3) {
        const GuestAddr r = K2Thing8_Record(e);
        // RecordHide clears this bit again on each way that look 3 can end in the move step.
        if (r != 0) ObjEffAt(r).flags |= 2;
        PlaceRecord(r, x);
        // Counts the frames of flight, which limits how long K2Thing8_Move may throw pieces.
        x.p6 = 0;
    } else if (x.look == 4) {
        ZeroAngles(x);
        x.draw_flags &= ~1u;
    } else if (x.look >= 5 && x.look <= 12) {
        const EffectLook& l = g_ref<EffectLook>(kThingLooks8 + sizeof(EffectLook) * x.look);
        // The pieces lie one page column before the other looks, so page and CLUT are worked out
        // again. Their table entries are all zero, which gives page 26 and CLUT 0x7F03.
        x.tpage = static_cast<i16>(l.blend * 32 + 26);
        x.clut = static_cast<i16>(0x7F03 + l.palette);
    }
    return 0;
}

u32 K2Thing8_Move(u32 e) noexcept {
    EffectObject& x = E(e);
    K2_KeepPrev(e);
    K2_Fly(e);
    const GuestAddr pos = e + offsetof(EffectObject, x);
    if (x.look == kLightLook) {
        LightOff(e);
        return 0;
    }
    if (x.look == 3) {
        const GuestAddr r = K2Thing8_Record(e);
        K2_AnimStep(e);
        // Pieces come only in the first 8 frames, at most one a frame, and only with a record,
        // since K2Thing8_Piece takes its position from it.
        if (x.p6 < 8 && r != 0) {
            // A piece is thrown only while the thing is beyond 8000 and still moving outward on
            // that side; the last argument tells the side.
            if (x.vel_x < 0 && x.x < -8000) K2Thing8_Piece(r, 0);
            if (x.vel_x >= 0 && x.x > 8000) K2Thing8_Piece(r, 1);
        }
        x.p6 = static_cast<i16>(x.p6 + 1);
        // Done after the move, so the record is at this frame's position.
        PlaceRecord(r, x);
        if (Weapon_Hit(e + offsetof(EffectObject, frame), pos, kThingHitKind) != 0) {
            const GuestAddr s = Light_Alloc();
            if (s != 0) {
                StageEffRecord& l = StageEffAt(s);
                l.kind = kStageKindEmit;
                l.emit.source = r;
                l.emit.entry = kThingLightData;
                // The same CLUT base and page column that K2Thing8_Init gives this look, packed
                // into the low and high halves.
                l.emit.override = 0x7F00u | (27u << 16);
                l.emit.emit_flags |= kEmitCtlOffset;
            }
            // Hidden right away, because state 2 unlinks the effect only on the next frame.
            x.flags &= ~kEffVisible;
            RecordHide(r);
            Se_Play(Gs().objects, 96);
            x.state = 2;
        }
        if (LifeOut(x)) {
            RecordHide(r);
            x.state = 2;
        }
        // One unsigned compare tests both ends: -30000 becomes 0 and stays, 30001 becomes 60001
        // and is out, and -30001 wraps to 65535 and is out.
        if (static_cast<u16>(x.x + 30000) > 60000) {
            RecordHide(r);
            x.state = 2;
        }
        return 0;
    }
    if (x.look >= 5 && x.look <= 12) {
        K2_AnimStep(e);
        // Added on top of the piece's own vel_z, which K2_Fly has already applied.
        x.z = static_cast<i16>(x.z + 1125);
        // Called ahead of the test, so the life count drops even on a frame where z alone ends the
        // piece.
        const bool out = LifeOut(x);
        if (x.z > 30000 || out) {
            x.state = 2;
        } else {
            // p1 is the downward pull for each frame.
            x.vel_y = static_cast<i16>(x.vel_y + x.p1);
            // p2 is the drag in 256ths: with 25, a speed of 1024 loses 100 and becomes 924.
            x.vel_z = static_cast<i16>(x.vel_z - x.p2 * x.vel_z / 256);
            if (x.y >= -499) {
                // The bounce keeps p3 256ths of the speed and turns it around: with 128, a fall of
                // 200 becomes a rise of 100.
                x.vel_y = static_cast<i16>(x.p3 * x.vel_y / -256);
                // One of four random changes to sideways speed and tilt, so that pieces do not all
                // bounce alike.
                switch (Rand8() & 3) {
                    case 0:
                        x.vel_x = static_cast<i16>(x.vel_x / 2);
                        x.roll = static_cast<i16>(x.roll / -4);
                        break;
                    case 1:
                        x.vel_x = static_cast<i16>(x.vel_x / -2);
                        x.roll = static_cast<i16>(x.roll / 4);
                        break;
                    case 2:
                        x.vel_x = static_cast<i16>(x.vel_x / -4);
                        x.roll = static_cast<i16>(x.roll / 2);
                        break;
                    default:
                        x.vel_x = static_cast<i16>(x.vel_x / 8);
                        x.roll = static_cast<i16>(x.roll * 2);
                        break;
                }
                // Brings vel_z halfway to 1125: from 125 it goes to 625.
                x.vel_z = static_cast<i16>(x.vel_z - (x.vel_z - 1125) / 2);
            }
        }
        // For a piece p5 is the spin added to the roll on each frame.
        x.roll = static_cast<i16>(x.roll + x.p5);
        return 0;
    }
    if (x.look == 0 || x.look == 1 || x.look == 4) TickEnds(e);
    return 0;
}

// Throws one piece from the record's place. The parameters set here are the ones that looks 5 to
// 12 read in K2Thing8_Move. When no effect is free, the piece is simply left out.
void K2Thing8_Piece(GuestAddr record, u32 direction) noexcept {
    const GuestAddr p = K2_AllocBack();
    if (p == 0) return;
    const ObjEffRecord& r = ObjEffAt(record);
    EffectObject& x = E(p);
    x.type = kThing8Type;
    // Gives 5 to 12, exactly the looks that the init and move steps treat as pieces.
    x.look = static_cast<u8>((R8() & 7) + 5);
    x.x = r.x;
    // A height of its own between -2512 and -1492, whatever the record's y is. The z below uses
    // the same spread, but from the record's z.
    x.y = static_cast<i16>(4 * static_cast<i8>(Rand8()) - 2000);
    x.z = static_cast<i16>(r.z + 4 * static_cast<i8>(Rand8()) - 2000);
    // Mostly back toward the middle: direction 1, thrown beyond +8000, gets -205 to 50, and
    // direction 0 gets -50 to 205.
    x.vel_x = static_cast<i16>(direction != 0 ? 50 - R8() : R8() - 50);
    // From -800 to 220, so most pieces start upward.
    x.vel_y = static_cast<i16>(4 * R8() - 800);
    // From -2625 to -1350, against the 1125 that the move step adds to z on each frame.
    x.vel_z = static_cast<i16>(5 * R8() - 2625);
    // Height and width are drawn separately from 22 to 35, so pieces are seldom square.
    x.size_y = static_cast<i16>(R8() % 14 + 22);
    x.size_x = static_cast<i16>(R8() % 14 + 22);
    // In order: pull 80 a frame, drag 25 of 256, bounce 128 of 256, and a life of 60 frames.
    x.p1 = 80;
    x.p2 = 25;
    x.p3 = 128;
    x.p4 = 60;
    // A spin of -300 to 296 in steps of 4, either way round.
    x.p5 = static_cast<i16>((R8() % 150) * 4 - 300);
}

// ---- Tables -----------------------------------------------------------------------

VSN_ROUTINE_TABLE(effects_area_effects, VSN_ROUTINE(K2_Burst21), VSN_ROUTINE(K2_Burst6), VSN_ROUTINE(K2_Burst7),
                  VSN_ROUTINE(K2Burst21_Init), VSN_ROUTINE(K2Burst6_Init), VSN_ROUTINE(K2Burst7_Init),
                  VSN_ROUTINE(K2Burst21_Looks), VSN_ROUTINE(K2Burst6_Looks), VSN_ROUTINE(K2Burst7_Looks),
                  VSN_ROUTINE(K2_Drift), VSN_ROUTINE(K2_Splash19), VSN_ROUTINE(K2Splash19_Init),
                  VSN_ROUTINE(K2Splash19_Rise), VSN_ROUTINE(K2Splash19_Spread), VSN_ROUTINE(K2_Drops8),
                  VSN_ROUTINE(K2_Drops9), VSN_ROUTINE(K2Drop_Init), VSN_ROUTINE(K2Drop_Fall), VSN_ROUTINE(K2_Thing0),
                  VSN_ROUTINE(K2Thing0_Init), VSN_ROUTINE(K2Thing0_Move), VSN_ROUTINE(K2_Thing8),
                  VSN_ROUTINE(K2Thing8_Init), VSN_ROUTINE(K2Thing8_Move));

namespace {

// A BurstLook table: code bits 2, page and CLUT by entry, animation 0 but
// where given.
void LayBurstLooks(ImageBuilder& b, GuestAddr at, const u16 (&page_clut)[kBurstLookCount][2], u32 anim6) {
    // Zeroed first, so the bytes of an entry that the loop does not write stay 0.
    u8 bytes[kBurstLookCount * kBurstLookSize] = {};
    for (u32 i = 0; i < kBurstLookCount; ++i) {
        u8* p = bytes + kBurstLookSize * i;
        p[0] = 2;
        std::memcpy(p + 2, &page_clut[i][0], 2);
        std::memcpy(p + 4, &page_clut[i][1], 2);
        // Entry 6 alone can start with an animation, because K2Burst7_Looks builds entries 7 and 8
        // from it instead of filling it.
        const u32 anim = i == 6 ? anim6 : 0;
        std::memcpy(p + 8, &anim, 4);
    }
    b.bytes(at, bytes, sizeof bytes);
}

// One N for both arrays makes the compiler refuse a look list and an animation list of different
// lengths.
template <u32 N>
void LayThingLooks(ImageBuilder& b, GuestAddr at, const u8 (&looks)[N][3], const u32 (&anims)[N]) {
    u8 bytes[N * sizeof(EffectLook)];
    for (u32 i = 0; i < N; ++i) {
        const EffectLook l{looks[i][0], looks[i][1], looks[i][2], 0, anims[i]};
        std::memcpy(bytes + sizeof(EffectLook) * i, &l, sizeof l);
    }
    b.bytes(at, bytes, sizeof bytes);
}

}  // namespace

// Fills the step tables and look tables that the routines above read. A routine's place in a step
// table is the state number that runs it, so reordering a row changes what each state assignment
// means.
VSN_IMAGE_TABLES(effects_area_effects) {
    b.ids(kBurst21StepTable, {rid::K2Burst21_Init, rid::K2_Drift, rid::K2_Unlink, rid::K2Burst21_Looks});
    b.ids(kBurst6StepTable, {rid::K2Burst6_Init, rid::K2_Drift, rid::K2_Unlink, rid::K2Burst6_Looks});
    b.ids(kBurst7StepTable, {rid::K2Burst7_Init, rid::K2_Drift, rid::K2_Unlink, rid::K2Burst7_Looks});
    // The third routine here is a second way of moving and not the removal, which is why both
    // splash moves unlink themselves.
    b.ids(kSplash19StepTable, {rid::K2Splash19_Init, rid::K2Splash19_Rise, rid::K2Splash19_Spread});
    b.ids(kDrops8StepTable, {rid::K2Drop_Init, rid::K2Drop_Fall, rid::K2_Unlink});
    // Shares its init with the other drops but has its own move and end, so K2Drop_Fall and its
    // bounce do not apply to it.
    b.ids(kDrops9StepTable, {rid::K2Drop_Init, rid::K2Lone_Move, rid::K2Lone_End});
    b.ids(kThing0StepTable, {rid::K2Thing0_Init, rid::K2Thing0_Move, rid::K2_Unlink});
    b.ids(kThing8StepTable, {rid::K2Thing8_Init, rid::K2Thing8_Move, rid::K2_Unlink});
    // Words between the tables that are not given.
    b.words(kThing0StepTable + 4 * kAreaSteps, {0});
    b.words(kBurst6StepTable + 4 * kBurstSteps, {0});
    b.words(kBurst7StepTable + 4 * kBurstSteps, {0});
    // Nine pairs of page and CLUT, one for each entry; the animation words are laid separately.
    static constexpr u16 kLooks8[kBurstLookCount][2] = {{58, 0x7F80}, {58, 0x7F80}, {59, 0x7F40},
                                                        {59, 0x7F40}, {59, 0x7F40}, {56, 0x7E40},
                                                        {56, 0x7E40}, {56, 0x7E40}, {56, 0x7E40}};
    static constexpr u16 kLooks6[kBurstLookCount][2] = {{58, 0x7F80}, {58, 0x7F80}, {59, 0x7F40},
                                                        {59, 0x7F40}, {59, 0x7F40}, {58, 0x7F80},
                                                        {58, 0x7F80}, {58, 0x7F80}, {58, 0x7F80}};
    static constexpr u16 kLooks7[kBurstLookCount][2] = {{58, 0x7F80}, {59, 0x7F80}, {58, 0x7F80},
                                                        {59, 0x7F80}, {59, 0x7F81}, {42, 0x7F41},
                                                        {59, 0x7F80}, {58, 0x7F80}, {58, 0x7F80}};
    LayBurstLooks(b, kBurstLooks8, kLooks8, 0);
    LayBurstLooks(b, kBurstLooks6, kLooks6, 0);
    LayBurstLooks(b, kBurstLooks7, kLooks7, 0x682410);
    static constexpr u8 kThing0[kThingLooks0Count][3] = {{2, 3, 2}, {2, 2, 2}, {0, 0, 0}, {2, 1, 1}, {2, 1, 0},
                                                         {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}};
    // Look 2 has animation 0 because it is the light, for which the init returns before it reads
    // the table.
    static constexpr u32 kThing0Anims[kThingLooks0Count] = {0x681EB8, 0x681EB8, 0,        0x5E0030, 0x5E0038,
                                                            0x5E0090, 0x5E0148, 0x5E0270, 0x5E01E0, 0x5E0220};
    // The zero rows from look 5 on are the pieces; K2Thing8_Init adds their page column and CLUT
    // base itself.
    static constexpr u8 kThing8[kThingLooks8Count][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 1, 1}, {2, 1, 1},
                                                         {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                                         {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    static constexpr u32 kThing8Anims[kThingLooks8Count] = {0,        0,        0,        0x5E0090, 0x5E00F8,
                                                            0x5E02B8, 0x5E02C8, 0x5E02D8, 0x5E02E0, 0x5E02E8,
                                                            0x5E02F0, 0x5E02F8, 0x5E0300};
    LayThingLooks(b, kThingLooks0, kThing0, kThing0Anims);
    LayThingLooks(b, kThingLooks8, kThing8, kThing8Anims);
    // The hit light's script is not known: an end marker (it spawns nothing).
    Lay_ScriptEnd(b, kThingLightData, kThingLightDataSize);
}
