// The sub-weapons: hand models, set-ups and put-backs, the use routines and
// the rounds they use.
#include "player/sub_weapons.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/thrown.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "state/aot_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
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

// Runs the sub-weapons as routines called again on each frame of a use: the call with step 0
// starts the animation, later calls advance it and act on set frame numbers, and its end returns
// the player to standing through UseEnd. Swings, throws and placements share SwingUse and
// PlaceUse, told apart by constant records. The hand models are object effects 0 and 1 of the
// room's pool, built by the set-ups, moved during a use and returned to rest by the put-backs. A
// use also touches the ammo slot, the object's cooldown and flags, and a global camera flag.
constexpr u32 kHandFlags = kObjEffInUse | kObjEffVisible;
constexpr u32 kHeldElsewhere = 0x8000;  // record 0 flag: a two-model swing holds the model
constexpr u32 kUsingFlag = 0x100;       // object flag while a swing runs
constexpr i8 kHandKind = 3;             // an object effect that is only drawn
constexpr u32 kRestPart = 12, kHandPart = 6, kLungePart = 5;
constexpr u8 kChargeState = 3;
constexpr u8 kBlastKind = 22;

struct Vec3 {
    i16 x, y, z;
};
constexpr Vec3 kKnivesRest{-170, 0, 100}, kKnifeRest{-120, 0, 40};
constexpr Vec3 kBladeAngles{-900, -20, 10}, kNoAngles{0, 0, 0};

// A swing's constants: animation, attack kind, and for a two-model swing the
// models shown during the strike and after it.
struct SwingRecord {
    GuestAddr anim;
    u8 kind;
    u8 two_model;
    GuestAddr strike_model;
    GuestAddr after_model;
};
// With two_model at 0 neither model field is read, so the zeros here are never used as a mesh.
// Swings 1 and 7 differ only in attack kind, 16 against 29.
constexpr SwingRecord kSwing1{0x67CB68, 16, 0, 0, 0};
constexpr SwingRecord kSwing2{0x67CEF4, 17, 1, kMineModel, kKnifeModel};
constexpr SwingRecord kSwing7{0x67CB68, 29, 0, 0, 0};
// The same animation as kSwing2 with the two models exchanged. Each after_model is the mesh that
// the sub-weapon's own set-up gives it at rest: kKnifeModel for 2, kMineModel for 8.
constexpr SwingRecord kSwing8{0x67CEF4, 30, 1, kKnifeModel, kMineModel};

// A throw's or placement's constants: animations for character 0 and the
// others, blend frames, type, and character 0's rest offset y and z.
struct PlaceRecord {
    GuestAddr anim0, anim;
    u8 blend;
    u8 type;
    i16 rest_y0, rest_z0;
};
constexpr u8 kThrow = 3, kSingleCharge = 4, kChargeLine = 6;
// Character 0's rest offsets repeat those in GrenadeRest and MineRest. Change both together, or
// the model will rest in one place after a use and in another after a put-back.
constexpr PlaceRecord kPlace3{0x67C9F4, 0x67D0D0, 4, kThrow, -160, 0};
constexpr PlaceRecord kPlace4{0x67CB8C, 0x67D268, 4, kSingleCharge, -110, -50};
constexpr PlaceRecord kPlace6{0x67CB8C, 0x67D268, 2, kChargeLine, -110, -50};

bool CharacterZero() noexcept { return Gs().progress.character == 0; }
u16 Held() noexcept { return g_u16(kPad1HeldOn); }

// Object effect n of the room's pool; 0 without a pool.
GuestAddr Hand(u32 n) noexcept {
    // n is not checked against the pool's size; the callers here pass only 0 or 1, and each tests
    // the result for 0.
    const GuestAddr pool = Gs().obj_effects;
    return pool != 0 ? pool + n * kObjEffSize : 0;
}
GuestAddr BodyPart(GuestAddr object, u32 n) noexcept {
    // An object without parts gives 0. The strike and floor routines then stop, while Place stores
    // that 0 as the owner.
    const GuestAddr parts = ObjAt(object).parts;
    return parts != 0 ? Obj_Part(parts, n) : 0;
}

void Place(ObjEffRecord& r, GuestAddr owner, Vec3 offset) noexcept {
    r.owner = owner;
    r.x = offset.x;
    r.y = offset.y;
    r.z = offset.z;
}
void Turn(ObjEffRecord& r, Vec3 angles) noexcept {
    r.pitch = angles.x;
    r.yaw = angles.y;
    r.roll = angles.z;
}

// Hand model n rebuilt from nothing, resting on part 12.
void SetHand(GuestAddr object, u32 n, GuestAddr model, Vec3 offset, Vec3 angles, u8 state) noexcept {
    const GuestAddr a = Hand(n);
    if (a == 0) return;
    // The whole record is cleared, trail_colour included, so a caller that wants a trail colour
    // must set it after this routine.
    g_fill(a, 0, kObjEffSize);
    ObjEffRecord& r = ObjEffAt(a);
    r.flags = kHandFlags;
    r.mesh = model;
    r.kind = kHandKind;
    r.state = state;
    Place(r, BodyPart(object, kRestPart), offset);
    Turn(r, angles);
}

// Hand model 0 moved to a part at an offset, the rest left as it is.
void Hang(GuestAddr object, u32 part, Vec3 offset) noexcept {
    const GuestAddr a = Hand(0);
    if (a != 0) Place(ObjEffAt(a), BodyPart(object, part), offset);
}

void SetKnives(GuestAddr object) noexcept {
    // Both records start at the same part, offset and angles and differ only in mesh. A swing
    // moves record 0 alone, so record 1 stays at rest throughout.
    SetHand(object, 0, kKnifeModelA, kKnivesRest, kBladeAngles, 0);
    SetHand(object, 1, kKnifeModelB, kKnivesRest, kBladeAngles, 0);
}
void SetKnife(GuestAddr object) noexcept { SetHand(object, 0, kKnifeModel, kKnifeRest, kBladeAngles, 1); }
void SetBlade8(GuestAddr object) noexcept {
    SetHand(object, 0, kMineModel, kKnifeRest, kBladeAngles, 1);
    if (const GuestAddr a = Hand(0)) ObjEffAt(a).trail_colour = 1;
}
Vec3 GrenadeRest() noexcept { return CharacterZero() ? Vec3{-130, -160, 0} : Vec3{-180, -160, 0}; }
Vec3 MineRest() noexcept { return CharacterZero() ? Vec3{-130, -110, -50} : Vec3{-180, -160, 0}; }
Vec3 BlastRest() noexcept { return CharacterZero() ? Vec3{-130, -110, -50} : Vec3{-180, -60, 0}; }

void ClearMove(ObjectRecord& o) noexcept { o.move[0] = o.move[1] = o.move[2] = 0; }

// Every use ends standing: blend 8, animation 22, standing step 1, the idle
// timer at 512.
void UseEnd(GuestAddr object) noexcept {
    // Callers undo their own flags and movement first; this only hands the player over to the
    // standing state.
    g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), 8);
    Anim_Start(object, 22, 0, 9, 8);
    ObjAt(object).state_word = kWsStand;
    PlayerWorkOf(object).idle_timer = 512;
}

// Record 0 back at rest after a swing.
void SwingRest(GuestAddr object, const SwingRecord& s) noexcept {
    const GuestAddr a = Hand(0);
    if (a == 0) return;
    ObjEffRecord& r = ObjEffAt(a);
    // A two-model swing has already put after_model back by frame 19, so only the place and the
    // flag need restoring. A one-model swing has been showing kSwingModel and needs its mesh back
    // as well.
    if (s.two_model) {
        Place(r, BodyPart(object, kRestPart), kKnifeRest);
        r.flags &= ~kHeldElsewhere;
    } else {
        r.mesh = kKnifeModelA;
        Place(r, BodyPart(object, kRestPart), kKnivesRest);
    }
    Turn(r, kBladeAngles);
}

// The shot matrix of a swing: part 6's matrix turned by 1024 about y.
void SwingStrike(GuestAddr object, u32 kind) noexcept {
    const GuestAddr part = BodyPart(object, kHandPart);
    // Leaves before any scratch is taken, so the allocations and frees below stay balanced.
    if (part == 0) return;
    // The part's world matrix is read below, so it is brought up to date for this frame's pose
    // first.
    Obj_UpdateMatrix(object);
    const GuestAddr angles = Scratch_Alloc(8);
    const GuestAddr rot = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    g_set_i16(angles, 0);
    g_set_i16(angles + 2, 1024);
    g_set_i16(angles + 4, 0);
    RotMatrixYXZ(angles, rot);
    // The shot starts from the part's own position; only its direction comes from the combined
    // matrix.
    MulMatrix0(part + offsetof(PartRecord, world), rot, m);
    Weapon_Hit(m, part + offsetof(PartRecord, x), kind);
    // Scratch_Free is given a size and no address, so the blocks go back in reverse order: the two
    // matrices, then the 8 bytes of angles.
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(8);
}

// One frame of a swing. Every way out after the first call must clear kUsingFlag, kFlagCamZonesOff
// and hit_cooldown, which step 0 sets; the animation's end and the walk-off each do so.
void SwingUse(GuestAddr object, const SwingRecord& s) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GuestAddr hand = Hand(0);
    if (o.step == 0) {
        Anim_Start(object, s.anim, 0, 0, 2);
        if (s.two_model && hand != 0) ObjEffAt(hand).flags |= kHeldElsewhere;
        ClearMove(o);
        o.hit_cooldown = 10;
        o.flags |= kUsingFlag;
        Flag_Set(kFlagCamZonesOff, 1);
        // A count of 0 takes no round but still restarts the sub-weapon panel's frames.
        Sub_AmmoUse(0);
        o.step = 1;
        return;
    }
    // A finished animation does not call SwingRest here, because the last frames, from key_count -
    // 2 on, have already put the model back.
    if (Anim_Step(object) != 0) {
        o.flags &= ~kUsingFlag;
        o.hit_cooldown = 0;
        Flag_Set(kFlagCamZonesOff, 0);
        UseEnd(object);
        return;
    }
    const i32 f = o.anim_frame, c = o.key_count;
    // With 30 keys the model is in the hand on frames 1 to 27 and back at rest from 28. On frame 0
    // it is still where it rested, though the strike below already runs.
    if (f > 0 && f < c - 2) {
        Hang(object, kHandPart, {0, 0, 0});
        if (hand != 0) {
            Turn(ObjEffAt(hand), kNoAngles);
            if (!s.two_model) ObjEffAt(hand).mesh = kSwingModel;
        }
    } else if (f >= c - 2) {
        SwingRest(object, s);
    }
    // The hit test runs on every call below frame 8, not once per swing. A two-model swing shows
    // strike_model over the same frames.
    if (f < 8) {
        if (s.two_model && hand != 0) ObjEffAt(hand).mesh = s.strike_model;
        SwingStrike(object, s.kind);
    } else if (f < 20) {
        // Frames 8 to 13 change nothing on the model; 14 to 19 show after_model and drop the flag
        // that marked it as held by the swing.
        if (s.two_model && f >= 14 && hand != 0) {
            ObjEffAt(hand).mesh = s.after_model;
            ObjEffAt(hand).flags &= ~kHeldElsewhere;
        }
    } else if (Held() & kPadUp) {
        // Up from frame 20 walks off; the walk takes the animation over.
        o.flags &= ~kUsingFlag;
        Flag_Set(kFlagCamZonesOff, 0);
        o.hit_cooldown = 0;
        o.foot_mode = 0;
        g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), 4);
        o.state_word = 0x0201;
        // The walk-off can come well before key_count - 2, so the model has to be put back here by
        // hand.
        SwingRest(object, s);
        return;
    }
    // The probe goes out on frame 5 alone, while the strike is still being tested.
    if (f == 5) Weapon_Probe(object);
}

// The spark of a use: a spawner on the player, run at once.
void Spark(GuestAddr object, GuestAddr descriptor) noexcept { Effect_SpawnAt(object, descriptor); }

// The floor point under the hand's axis into p: false when the axis meets
// no floor.
bool HandFloor(GuestAddr object, GuestAddr p) noexcept {
    const GuestAddr part = BodyPart(object, kHandPart);
    if (part == 0) return false;
    Obj_UpdateMatrix(object);
    const PartRecord& pr = PartAt(part);
    g_set_i16(p, 0);
    g_set_i16(p + 2, 10000);
    g_set_i16(p + 4, 0);
    ApplyMatrixSV(part + offsetof(PartRecord, world), p, p);
    // The matrix call only turns the vector, so the part's position is added afterwards, each sum
    // cut to 16 bits. An unturned hand at y -1000 gives an end point at y 9000.
    g_set_i16(p, static_cast<i16>(g_i16(p) + pr.x));
    g_set_i16(p + 2, static_cast<i16>(g_i16(p + 2) + pr.y));
    g_set_i16(p + 4, static_cast<i16>(g_i16(p + 4) + pr.z));
    return Floor_Cross(p, part + offsetof(PartRecord, x), p, 128) == 0;
}

// Puts down or throws the sub-weapon at the floor point under the hand. Without a floor nothing
// happens: no round is taken and no sound is played.
void PlaceAt(GuestAddr object, const PlaceRecord& r) noexcept {
    ObjectRecord& o = ObjAt(object);
    // The point lives in PlayerWork: the thrown object's spawner keeps it as
    // its source after this frame.
    const GuestAddr p = object + kPlayerWorkOffset + kThrowPointOffset;
    if (!HandFloor(object, p)) return;
    if (r.type == kThrow) {
        Spark(object, kThrowSpark);
        Sub_AmmoUse(1);
        Se_Play(object, 32);
        Se_Play(object, 34);
        Se_Play(object, 36);
        // The yaw goes in the fourth 16-bit word, just behind the point's x, y and z, so the
        // spawner's source carries the player's facing too.
        g_set_i16(p + 6, o.yaw);
        Effect_Spawn(p, kThrownObject, 0, 0, 32, 0);
    } else if (r.type == kSingleCharge) {
        const GuestAddr e = Eff_Alloc();
        // The slot is claimed before the round is taken, so a full pool costs the player nothing.
        if (e == 0) return;
        Sub_AmmoUse(1);
        Spark(object, kPlaceSpark);
        Se_Play(object, 32);
        Se_Play(object, 34);
        ObjEffRecord& c = ObjEffAt(e);
        c.flags = kHandFlags;
        c.mesh = kChargeModel;
        // With no owner the position stands by itself: x, y and z are the floor point, not an
        // offset from a body part as for the hand models.
        c.owner = 0;
        c.kind = kHandKind;
        c.state = kChargeState;
        c.x = g_i16(p);
        c.y = g_i16(p + 2);
        c.z = g_i16(p + 4);
        c.counter = 0;
        c.pitch = 2048;
    } else if (r.type == kChargeLine) {
        // The line is tried first; when no charge could be placed, no round, spark or sound
        // follows.
        if (Mines_Place(object, p) == 0) return;
        Sub_AmmoUse(1);
        Spark(object, kPlaceSpark);
        Se_Play(object, 32);
        Se_Play(object, 34);
    }
}

// One frame of a throw or placement. It changes only the owner and offset of hand model 0, never
// its mesh or angles, which is why Sub3_PutBack and Sub4_PutBack need no rebuild.
void PlaceUse(GuestAddr object, const PlaceRecord& r) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        Anim_Start(object, CharacterZero() ? r.anim0 : r.anim, 0, 64, r.blend);
        ClearMove(o);
        o.hit_cooldown = 5;
        o.foot_mode = 0;
        // Refreshes the ammo panel at the start for the charge line only; the round itself is
        // taken in PlaceAt.
        if (r.type == kChargeLine) Sub_AmmoUse(0);
        o.step = 1;
        return;
    }
    if (Anim_Step(object) != 0) return UseEnd(object);
    const i32 f = o.anim_frame;
    // Frames 0 to 2 leave the model at rest, 3 to 25 hold it in the hand, and from 26 it is back
    // on part 12. The placement on frame 6 therefore happens while the model is in the hand.
    if (f >= 3) {
        if (f < 26) Hang(object, kHandPart, {0, 0, 0});
        else Hang(object, kRestPart, CharacterZero() ? Vec3{-130, r.rest_y0, r.rest_z0} : Vec3{-180, -160, 0});
    }
    if (f == 6) PlaceAt(object, r);
}

}  // namespace

// ---- Set-ups and put-backs -------------------------------------------------------------

u32 Sub_SetKnives(u32 object) noexcept {
    SetKnives(object);
    return 0;
}
u32 Sub_SetKnives2(u32 object) noexcept {
    SetKnives(object);
    // Set after SetKnives, whose clearing of both records would otherwise undo it.
    for (u32 n = 0; n < 2; ++n)
        if (const GuestAddr a = Hand(n)) ObjEffAt(a).trail_colour = 1;
    return 0;
}
u32 Sub_SetKnife(u32 object) noexcept {
    SetKnife(object);
    return 0;
}
u32 Sub_SetGrenade(u32 object) noexcept {
    SetHand(object, 0, kGrenadeModel, GrenadeRest(), kNoAngles, 0);
    return 0;
}
u32 Sub_SetMine(u32 object) noexcept {
    SetHand(object, 0, kMineModel, MineRest(), kNoAngles, 0);
    return 0;
}
u32 Sub1_PutBack(u32 object) noexcept {
    SetKnives(object);
    // A swing sets this flag at its start and clears it at its end; clearing it here as well
    // covers a swing that is cut short.
    Flag_Set(kFlagCamZonesOff, 0);
    return 0;
}
u32 Sub2_PutBack(u32 object) noexcept {
    SetKnife(object);
    Flag_Set(kFlagCamZonesOff, 0);
    return 0;
}
u32 Sub3_PutBack(u32 object) noexcept {
    // Moves the existing record only, so Sub_SetGrenade must have built the model beforehand.
    Hang(object, kRestPart, GrenadeRest());
    return 0;
}
u32 Sub4_PutBack(u32 object) noexcept {
    Hang(object, kRestPart, MineRest());
    return 0;
}
u32 Sub8_PutBack(u32 object) noexcept {
    SetBlade8(object);
    Flag_Set(kFlagCamZonesOff, 0);
    return 0;
}
u32 Sub9_PutBack(u32 object) noexcept {
    // A full rebuild rather than a move, since the set-up table calls this routine too and no
    // model may exist yet.
    SetHand(object, 0, kGrenadeModel, BlastRest(), kNoAngles, 0);
    return 0;
}

// ---- Uses ---------------------------------------------------------------------------------

u32 Sub1_Use(u32 object) noexcept { return SwingUse(object, kSwing1), 0; }
u32 Sub2_Use(u32 object) noexcept { return SwingUse(object, kSwing2), 0; }
u32 Sub7_Use(u32 object) noexcept { return SwingUse(object, kSwing7), 0; }
u32 Sub8_Use(u32 object) noexcept {
    // Tested before SwingUse, which moves step on to 1, so the colour is written once per use.
    if (ObjAt(object).step == 0)
        if (const GuestAddr a = Hand(0)) ObjEffAt(a).trail_colour = 1;
    SwingUse(object, kSwing8);
    return 0;
}
u32 Sub3_Use(u32 object) noexcept { return PlaceUse(object, kPlace3), 0; }
u32 Sub4_Use(u32 object) noexcept { return PlaceUse(object, kPlace4), 0; }
u32 Sub6_Use(u32 object) noexcept { return PlaceUse(object, kPlace6), 0; }

// The lunge: the strike on frame 10 throws the player back at 350, and the
// backward speed eases by 30 a frame until frame 18.
u32 Sub5_Use(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        Anim_Start(object, kLungeAnim, 7, 0, 4);
        ClearMove(o);
        o.hit_cooldown = 5;
        o.foot_mode = 0;
        Se_Play(object, 32);
        Sub_AmmoUse(0);
        o.step = 1;
        return 0;
    }
    if (Anim_Step(object) != 0) {
        // UseEnd does not touch move, so any speed left over must be stopped here.
        o.move[2] = 0;
        UseEnd(object);
        return 0;
    }
    const i32 f = o.anim_frame;
    if (f == 10) {
        // A missing part skips only the hit test; the flash, the spark and the push back still
        // follow.
        if (const GuestAddr part = BodyPart(object, kLungePart))
            Weapon_Hit(part + offsetof(PartRecord, world), part + offsetof(PartRecord, x), 18);
        Flash_Start(object, kLungePart);
        Spark(object, kLungeSpark);
        o.move[2] = -350;
    } else if (f > 10 && f <= 18) {
        // If each frame comes up once, the speed goes from -350 on frame 10 to -320 on 11 and,
        // after eight steps, to -110 on 18; frame 19 drops it to 0.
        o.move[2] = static_cast<i16>(o.move[2] + 30);
    } else if (f >= 19) {
        o.move[2] = 0;
    }
    return 0;
}

// The blast: a stage effect of kind 22 at the player, from the top of the pool.
u32 Sub9_Use(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        Anim_Start(object, CharacterZero() ? kBlastAnim0 : kBlastAnim, 0, 64, 1);
        ClearMove(o);
        Sub_AmmoUse(0);
        o.hit_cooldown = 25;
        o.foot_mode = 0;
        o.step = 1;
        return 0;
    }
    if (Anim_Step(object) != 0) {
        UseEnd(object);
        return 0;
    }
    const i32 f = o.anim_frame;
    if (f >= 1) {
        if (f <= 20) Hang(object, kHandPart, {0, 0, 0});
        else Hang(object, kRestPart, BlastRest());
    }
    if (f == 7) {
        const GuestAddr s = Light_Alloc();
        // Without a free record there is no blast, sound or spark, but the animation carries on to
        // its end.
        if (s == 0) return 0;
        g_ref<StageEffRecord>(s).kind = kBlastKind;
        g_set_i16(s + 0x10, o.x);
        g_set_i16(s + 0x12, o.y);
        g_set_i16(s + 0x14, o.z);
        Se_Play(object, 32);
        Spark(object, kBlastSpark);
    }
    return 0;
}

// ---- Rounds and the probe -------------------------------------------------------------------

u32 Sub_AmmoUse(u32 n) noexcept {
    GameState& gs = Gs();
    gs.weapon_panel_frames = 0;
    // The panel stays for 30 frames while the aim button is held and 100 otherwise. Both panel
    // counts change even when no slot is found.
    gs.sub_panel_frames = (Held() & kPadAim) ? 30 : 100;
    // The slot key is the sub-weapon number with bit 0x10 set, so sub-weapon 3 looks for 0x13.
    InventorySlot* s = Ammo_Slot((gs.progress.weapon_word >> 8) | 0x10);
    if (s == nullptr) return 0;
    // Bit 0 of bonus_bits keeps the count from falling, while uses still goes up by n.
    if (!(gs.progress.bonus_bits & 1)) s->count = static_cast<i16>(s->count - static_cast<i32>(n));
    s->uses = static_cast<i32>(s->uses + n);
    return 0;
}

// Aims a point 1200 ahead of the object along its own z axis and passes it to Weapon_ProbeAt. An
// unturned object at (100, 0, 500) gives (100, 0, 1700).
void Weapon_Probe(GuestAddr object) noexcept {
    const ObjectRecord& o = ObjAt(object);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(8);
    RotMatrix(object + offsetof(ObjectRecord, pitch), m);
    g_set_i16(v, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, 1200);
    ApplyMatrixSV(m, v, v);
    g_set_i16(v, static_cast<i16>(g_i16(v) + o.x));
    g_set_i16(v + 2, static_cast<i16>(g_i16(v + 2) + o.y));
    g_set_i16(v + 4, static_cast<i16>(g_i16(v + 4) + o.z));
    Weapon_ProbeAt(v);
    // Freed in reverse order of allocation, the 8-byte vector before the matrix.
    Scratch_Free(8);
    Scratch_Free(sizeof(GeomMatrix));
}

void Weapon_ProbeAt(GuestAddr point) noexcept {
    const u16 word = Gs().progress.weapon_word;
    const u32 sub = word >> 8;
    i16 y = g_i16(point + 2);
    // Weapon 11 is tested first and wins over the sub-weapon: with sub-weapon 1 in hand the kind
    // is still 48, and a y of -300 becomes 400.
    if ((word & 0xFF) == 11) {
        y = static_cast<i16>(y + 700);
        g_set_i16(kProbeKindWord, 48);
    } else if (sub == 1 || sub == 7) {
        g_set_i16(kProbeKindWord, 16);
    } else if (sub == 2 || sub == 8) {
        // Other combinations leave the kind word at its earlier value, yet the point and the flag
        // below are still written.
        g_set_i16(kProbeKindWord, 32);
    }
    g_set_i16(kProbePoint, g_i16(point));
    g_set_i16(kProbePoint + 2, y);
    g_set_i16(kProbePoint + 4, g_i16(point + 4));
    // Raised last, once the kind and the point are in place.
    Flag_Set(kFlagProbe, 1);
}

// The routines share one shape, a u32 in and 0 out. For Sub_AmmoUse that argument is a number of
// rounds, for the others the object.
VSN_ROUTINE_TABLE(sub_weapons, VSN_ROUTINE(Sub_SetKnives), VSN_ROUTINE(Sub_SetKnife), VSN_ROUTINE(Sub_SetGrenade),
                  VSN_ROUTINE(Sub_SetMine), VSN_ROUTINE(Sub_SetKnives2), VSN_ROUTINE(Sub1_PutBack),
                  VSN_ROUTINE(Sub2_PutBack), VSN_ROUTINE(Sub3_PutBack), VSN_ROUTINE(Sub4_PutBack),
                  VSN_ROUTINE(Sub8_PutBack), VSN_ROUTINE(Sub9_PutBack), VSN_ROUTINE(Sub1_Use), VSN_ROUTINE(Sub2_Use),
                  VSN_ROUTINE(Sub3_Use), VSN_ROUTINE(Sub4_Use), VSN_ROUTINE(Sub5_Use), VSN_ROUTINE(Sub6_Use),
                  VSN_ROUTINE(Sub7_Use), VSN_ROUTINE(Sub8_Use), VSN_ROUTINE(Sub9_Use), VSN_ROUTINE(Sub_AmmoUse));
