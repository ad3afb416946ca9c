// The moving slots of the weapon state layer: one Walk body and one Back
// body, run with each weapon's row of parameters.
#include "player/weapon_moving.h"

#include <cstddef>

#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/weapon_fire.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

// Moves the player forward or back with a weapon at the ready and lets the weapon fire on the way.
// Each routine hands its MoveRow to WalkBody or BackBody, which first run Prologue for animation,
// speed, steering and cancelling. The pad is then tested in a fixed order, where turning back,
// changing direction, stopping and lowering the aim each end the frame, and Fire is reached only
// when none of them applies. The object's variant tells the first frame from later ones. The fire
// gate in PlayerWork is only tested and cleared here, so its opening must come from the code that
// counts the hold.
constexpr u32 kShotSound = 16, kEmptyClick = 17;
constexpr u32 kShotPart = 3, kSecondGunPart = 6;
constexpr u32 kPlainWalkAnim = 29, kPlainBackAnim = 32;
// Negative speeds move the player backward along the facing; the second is the speed of the plain
// back-off once aim is released.
constexpr i16 kBackSpeed = -46, kBackRelease = -40;

u16 Held() noexcept { return g_u16(kPad1HeldOn); }
u16 Pressed() noexcept { return g_u16(kPad1PressedOn); }

// One call of a variant's shot, in the row's order.
enum class Op : u8 { End, Kind, TwinKind, Flash, FlashFor, Effect, Spray, Flame, TwinMuzzle };
// The meaning of a and b depends on op: FlashFor reads both, while Spray, Flame and TwinMuzzle
// read neither.
struct ShotOp {
    Op op;
    u32 a = 0, b = 0;
};

// Everything that tells one weapon's moving slot from another's.
struct MoveRow {
    // These four go unchanged to Anim_Start; key is the animation frame to begin at.
    u32 anim, key, flags;
    i32 blend;
    // When this is false the first frame keeps the speed of the state before. The handgun's walk
    // does so and takes its 115 from the second frame on.
    bool entry_set;  // the entry speed is written on entry
    i16 entry_speed;
    bool run_set;  // the running speed is written every running frame
    i16 run_speed;
    i32 steer;
    bool switch_on_press;  // Walk: a new press of down switches (else down held)
    bool stop_clears;      // Walk: up released sets the speed to 0
    i16 release_speed;     // Walk: the plain walk's speed when aim is released
    // Handed to Weapon_CancelPrologue, and tested by Fire for the kWeaponBare bit.
    u32 kind;
    bool cancel_first;   // the cancel prologue comes before the steering
    bool own_release;    // Back: the machine gun's release to the back-off's step 0
    // Takes precedence over ops. Fire adds neither Ammo_Use nor the shot sound to it, so the
    // routine has to bring what it needs.
    MoveShotFn routine;  // a shot routine run as it stands
    ShotOp ops[5];       // else the variant's shot (none: leave through firing)
    // These two apply to the ops path only. Rows that stop before them keep both true; the two
    // machine gun rows write them out to drop the sound.
    bool spends = true;  // the variant's shot spends one unit
    bool sounds = true;  // and plays the shot sound
};

GuestAddr BodyPart(GuestAddr object, u32 n) noexcept {
    const GuestAddr parts = ObjAt(object).parts;
    return parts != 0 ? Obj_Part(parts, n) : 0;
}
void Shot(GuestAddr object, u32 part, u32 kind) noexcept {
    if (const GuestAddr p = BodyPart(object, part))
        Weapon_Hit(p + offsetof(PartRecord, world), p + offsetof(PartRecord, x), kind);
}

// At most five entries, run in order; a shorter list ends at its first zero entry, which is
// Op::End. Spending and sound are not ops here but flags of the row, handled by Fire after the
// list.
void RunOps(GuestAddr object, const ShotOp* ops) noexcept {
    for (u32 i = 0; i < 5 && ops[i].op != Op::End; ++i) {
        const ShotOp& s = ops[i];
        switch (s.op) {
            case Op::Kind: Shot(object, kShotPart, s.a); break;
            // Both guns hit in the same frame with the same kind, yet Fire spends a single unit
            // for the pair.
            case Op::TwinKind:
                Shot(object, kShotPart, s.a);
                Shot(object, kSecondGunPart, s.a);
                break;
            case Op::Flash: Flash_Start(object, s.a); break;
            case Op::FlashFor: Flash_StartFor(object, s.a, s.b); break;
            case Op::Effect: Effect_Attach(object, s.a); break;
            case Op::Spray:
                if (const GuestAddr p = BodyPart(object, kShotPart)) Spray_Hit(p);
                break;
            case Op::Flame:
                if (const GuestAddr pool = Gs().stage_effects) g_ref<StageEffRecord>(pool).flame.on = 1;
                break;
            case Op::TwinMuzzle: Effect_Attach(object, Twin_Muzzle()); break;
            case Op::End: break;
        }
    }
}

void Steer(ObjectRecord& o, i32 rate) noexcept {
    const u16 h = Held();
    // The mask keeps yaw within 0 to 4095: from 20, a left turn of 60 gives -40, stored as 4056.
    // The foot mode is left alone, since the feet are moving.
    if (h & kPadRight) o.yaw = static_cast<i16>((o.yaw + rate) & 0xFFF);
    if (h & kPadLeft) o.yaw = static_cast<i16>((o.yaw - rate) & 0xFFF);
}

// Fire held: the empty click without a round (or for the bare hands); with
// one and the gate open the row's shot, or the firing action.
void Fire(GuestAddr object, const MoveRow& row) noexcept {
    if (!(Held() & kPadFire)) return;
    PlayerWork& w = PlayerWorkOf(object);
    // Bare hands and an empty weapon end here with gate and counter untouched. The click needs a
    // new press, so holding the button doesn't repeat it.
    if ((row.kind & kWeaponBare) || Ammo_Check(1) == 0) {
        if (Pressed() & kPadFire) Se_Play(object, kEmptyClick);
        return;
    }
    // Fire held with the gate closed does nothing in this frame; the player simply keeps moving.
    if (w.fire_gate != 1) return;
    if (row.routine != nullptr) {
        row.routine(object);
    } else if (row.ops[0].op != Op::End) {
        RunOps(object, row.ops);
        if (row.spends) Ammo_Use(1);
        if (row.sounds) Se_Play(object, kShotSound);
    } else {
        // A row with neither routine nor ops leaves the moving slot, and the fire state makes the
        // shot. Nothing is spent here, because the fire routine does its own bookkeeping.
        ObjAt(object).state_word = kWsFire;
    }
    // Cleared on all three ways out, so the next shot has to wait for the gate to open again.
    w.hold_counter = 0;
    w.fire_gate = 0;
}

// The first frame starts the row's animation, later frames step it; then
// the cancel prologue and the steering in the row's order, and the
// sub-weapon request. True when the frame's decisions end there.
bool Prologue(GuestAddr object, const MoveRow& row) noexcept {
    ObjectRecord& o = ObjAt(object);
    // Variant 0 marks the first frame in the slot. Setting it to 1 below keeps the animation from
    // being restarted in every frame.
    if (o.variant == 0) {
        Anim_Start(object, row.anim, row.key, row.flags, row.blend);
        o.move[0] = o.move[1] = 0;
        // Runs only when the row asks for it; the sideways and vertical moves are cleared either
        // way.
        if (row.entry_set) o.move[2] = row.entry_speed;
        o.foot_mode = 0;
        // Set once on entry, so a pitch aimed while standing isn't carried into the movement.
        PlayerWorkOf(object).aim_pitch = 2048;
        o.variant = 1;
    } else {
        // Rewritten in every later frame, so a change to the speed made elsewhere doesn't last.
        // Rows without it keep the entry speed for the whole movement.
        if (row.run_set) o.move[2] = row.run_speed;
        Anim_Step(object);
    }
    // The order decides whether a cancelled frame still turns the player: not in rows with
    // cancel_first, but by one steering step in the others. The fixed variants below set it; the
    // rows built by WalkRow and BackRow leave it false.
    if (row.cancel_first) {
        if (Weapon_CancelPrologue(object, row.kind)) return true;
        Steer(o, row.steer);
    } else {
        Steer(o, row.steer);
        if (Weapon_CancelPrologue(object, row.kind)) return true;
    }
    // Asked last, so a frame that was already cancelled makes no sub-weapon request.
    return Weapon_SubRequest(object) != 0;
}

void WalkBody(GuestAddr object, const MoveRow& row) noexcept {
    // Once Prologue reports true the state may already have been changed, so nothing below may
    // write it again.
    if (Prologue(object, row)) return;
    ObjectRecord& o = ObjAt(object);
    const u16 h = Held(), p = Pressed();
    if (p & kPadTurnBack) {
        o.state_word = kWsTurnBack;
        return;
    }
    // With switch_on_press, down must be newly pressed, so a player holding both up and down keeps
    // walking. Otherwise down held is enough and wins over up.
    if ((row.switch_on_press ? p : h) & kPadDown) {
        o.state_word = kWsBack;
        return;
    }
    if (!(h & kPadUp)) {
        // Without stop_clears the speed stays in move[2] for the next state to deal with.
        if (row.stop_clears) o.move[2] = 0;
        o.state_word = kWsReadyMoving;
        return;
    }
    if (!(h & kPadAim)) {
        o.foot_mode = 0;
        o.state_word = kWsPlainWalk;
        // Starting the plain walk at the current animation frame with a blend of 4 carries the
        // stride on instead of beginning a new step.
        Anim_Start(object, kPlainWalkAnim, o.anim_frame, 1, 4);
        o.move[0] = o.move[1] = 0;
        // The plain walk's speed is set here, together with the state and the animation, so the
        // change is complete within this frame.
        o.move[2] = row.release_speed;
        return;
    }
    Fire(object, row);
}

// Mirrors WalkBody, with two fixed choices: up has to be newly pressed to switch to walking, and
// releasing down leaves the speed as it is.
void BackBody(GuestAddr object, const MoveRow& row) noexcept {
    if (Prologue(object, row)) return;
    ObjectRecord& o = ObjAt(object);
    const u16 h = Held(), p = Pressed();
    if (p & kPadTurnBack) {
        o.state_word = kWsTurnBack;
        return;
    }
    if (p & kPadUp) {
        o.state_word = kWsWalk;
        return;
    }
    if (!(h & kPadDown)) {
        o.state_word = kWsReadyMoving;
        return;
    }
    if (!(h & kPadAim)) {
        // This way only names the start state and leaves the current frame in start_key and a
        // blend of 2 for it to use. Animation, speed and foot mode are not touched here, unlike
        // the common release below.
        if (row.own_release) {
            o.state_word = kWsPlainBackStart;
            PlayerWork& w = PlayerWorkOf(object);
            w.blend = 2;
            w.start_key = o.anim_frame;
            return;
        }
        o.foot_mode = 0;
        o.state_word = kWsPlainBack;
        Anim_Start(object, kPlainBackAnim, o.anim_frame, 1, 4);
        o.move[0] = o.move[1] = 0;
        o.move[2] = kBackRelease;
        return;
    }
    Fire(object, row);
}

// The generic Walk's row from its record.
MoveRow WalkRow(const WalkRecord& r) noexcept {
    // Everything not set below stays zero: no ops, no cancel_first, no own_release. A record
    // without a shot routine therefore fires by going to kWsFire.
    MoveRow row{};
    row.anim = 37;
    row.key = 0;
    row.flags = 1;
    row.blend = 4;
    // A record has no separate flag for the entry speed, so 0 means that the current speed is kept
    // on the first frame.
    row.entry_set = r.entry_speed != 0;
    row.entry_speed = r.entry_speed;
    row.run_set = true;
    row.run_speed = r.run_speed;
    row.steer = 60;
    row.switch_on_press = r.back_on_press != 0;
    row.stop_clears = r.stop_clears != 0;
    row.release_speed = r.release_speed;
    row.kind = r.kind;
    row.routine = r.shot;
    return row;
}

MoveRow BackRow(MoveShotFn shot, u32 kind) noexcept {
    // run_set stays false, so the -46 written on entry has to last for the whole back-off. A null
    // shot means that firing goes through kWsFire.
    MoveRow row{};
    row.anim = 36;
    row.key = 5;
    row.flags = 1;
    row.blend = 4;
    row.entry_set = true;
    row.entry_speed = kBackSpeed;
    row.steer = 32;
    row.kind = kind;
    row.routine = shot;
    return row;
}

// Of the four records only kHeavy10Walk names a shot routine and so fires while walking. The
// rifle's and kHeavy11Walk stop for the fire state, and the bare hands never get past the empty
// click.
constexpr WalkRecord kRifleWalk{53, 54, 0, 0, 1, 130, nullptr};
constexpr WalkRecord kBareWalk{53, 54, kWeaponBare, 0, 1, 130, nullptr};
constexpr WalkRecord kHeavy10Walk{0, 53, kWeaponHeavy, 1, 0, 96, Heavy10_Shot};
constexpr WalkRecord kHeavy11Walk{53, 54, kWeaponHeavy, 0, 1, 130, nullptr};

// The variants: animation, key, flags, blend; entry (set, speed); running
// (set, speed); steering; switch on press; stop clears; release speed; kind;
// cancel first; own release; routine; shot; spends; sounds.
constexpr MoveRow kGunWalk{35,
                           2,
                           1,
                           6,
                           false,
                           0,
                           true,
                           115,
                           60,
                           false,
                           false,
                           130,
                           0,
                           true,
                           false,
                           nullptr,
                           {{Op::Kind, 1}, {Op::Flash, 8}, {Op::FlashFor, 5, 70}, {Op::Effect, 0x67A950}}};
// Unlike the handgun's walk, the speed of 115 is written on entry too, so the first frame already
// moves at full pace.
constexpr MoveRow kShotgunWalk{35,
                               2,
                               1,
                               6,
                               true,
                               115,
                               true,
                               115,
                               60,
                               false,
                               false,
                               130,
                               0,
                               true,
                               false,
                               nullptr,
                               {{Op::Kind, 2}, {Op::Flash, 3}, {Op::FlashFor, 5, 50}, {Op::Effect, 0x67942C}}};
// No hit kind is listed: Spray_Hit tests the barrel and spawns the particles, and the row adds the
// flashes, one unit spent and the sound.
constexpr MoveRow kSprayWalk{35,
                             2,
                             1,
                             6,
                             false,
                             0,
                             true,
                             115,
                             60,
                             false,
                             false,
                             130,
                             0,
                             true,
                             false,
                             nullptr,
                             {{Op::Spray}, {Op::Flash, 10}, {Op::FlashFor, 10, 120}}};
// The slow walk of this set: speed 53 and steering 32, against 115 and 60 for the handgun. Each
// shot turns the flame on again, and the shot sound is switched off at the end of the row.
constexpr MoveRow kMGunWalk{37,
                            0,
                            1,
                            4,
                            false,
                            0,
                            true,
                            53,
                            32,
                            true,
                            false,
                            130,
                            0,
                            true,
                            false,
                            nullptr,
                            {{Op::Kind, 5}, {Op::Flash, 2}, {Op::Flame}},
                            true,
                            false};
// The flags are 257, which is 256 on top of the 1 that the other rows pass. TwinMuzzle shares its
// counter with the standing fire, so the alternation carries on when the player starts to walk.
constexpr MoveRow kTwinWalk{35,
                            2,
                            257,
                            6,
                            true,
                            115,
                            true,
                            115,
                            60,
                            false,
                            false,
                            130,
                            0,
                            true,
                            false,
                            nullptr,
                            {{Op::TwinKind, 6}, {Op::Flash, 2}, {Op::TwinMuzzle}}};
// The 53 is written on entry only; with run_set false nothing renews it during the walk. The ops
// make the same hit, flash and effects as Weapon7_Shot, while Fire does the spending, the sound
// and the reset.
constexpr MoveRow kWeapon7Walk{37,
                               0,
                               1,
                               4,
                               true,
                               53,
                               false,
                               0,
                               60,
                               true,
                               false,
                               130,
                               0,
                               true,
                               false,
                               nullptr,
                               {{Op::Kind, 7}, {Op::Flash, 2}, {Op::Effect, 0x67C290}, {Op::Effect, 0x67C264}}};

// Attaches another effect script than the walk does, though hit kind and flashes are the same.
constexpr MoveRow kGunBack{36,
                           5,
                           1,
                           4,
                           true,
                           kBackSpeed,
                           false,
                           0,
                           32,
                           true,
                           false,
                           0,
                           0,
                           true,
                           false,
                           nullptr,
                           {{Op::Kind, 1}, {Op::Effect, 0x67AAE4}, {Op::Flash, 8}, {Op::FlashFor, 5, 70}}};
// Uses the same effect script as the shotgun's walk, attached before the flashes instead of after
// them.
constexpr MoveRow kShotgunBack{36,
                               5,
                               1,
                               4,
                               true,
                               kBackSpeed,
                               false,
                               0,
                               32,
                               true,
                               false,
                               0,
                               0,
                               true,
                               false,
                               nullptr,
                               {{Op::Kind, 2}, {Op::Effect, 0x67942C}, {Op::Flash, 3}, {Op::FlashFor, 5, 50}}};
constexpr MoveRow kSprayBack{36,
                             5,
                             1,
                             4,
                             true,
                             kBackSpeed,
                             false,
                             0,
                             32,
                             true,
                             false,
                             0,
                             0,
                             true,
                             false,
                             nullptr,
                             {{Op::Spray}, {Op::Flash, 10}, {Op::FlashFor, 10, 120}}};
// With empty ops and no routine, an open gate takes the player from backing into the fire state.
constexpr MoveRow kRifleBack{36, 5, 1, 4, true, kBackSpeed, false, 0, 32, true, false, 0, 0, true, false, nullptr, {}};
// The kWeaponBare kind makes Fire return before it looks at the empty ops, so this row never
// reaches kWsFire.
constexpr MoveRow kBareBack{36,   5,     1, 4,           true, kBackSpeed, false,   0, 32,
                            true, false, 0, kWeaponBare, true, false,      nullptr, {}};
// The only row with own_release. It leaves the speed alone on entry and writes -46 in every later
// frame, where the other back rows write it once.
constexpr MoveRow kMGunBack{36,
                            4,
                            1,
                            2,
                            false,
                            0,
                            true,
                            kBackSpeed,
                            32,
                            true,
                            false,
                            0,
                            0,
                            true,
                            true,
                            nullptr,
                            {{Op::Kind, 5}, {Op::Flash, 2}, {Op::Flame}},
                            true,
                            false};
// Backs at the common speed but fires as the twin walk does: both guns, one flash, and the next
// muzzle effect of the shared alternation.
constexpr MoveRow kTwinBack{36,
                            5,
                            1,
                            4,
                            true,
                            kBackSpeed,
                            false,
                            0,
                            32,
                            true,
                            false,
                            0,
                            0,
                            true,
                            false,
                            nullptr,
                            {{Op::TwinKind, 6}, {Op::Flash, 2}, {Op::TwinMuzzle}}};
constexpr MoveRow kWeapon7Back{36,
                               5,
                               1,
                               4,
                               true,
                               kBackSpeed,
                               false,
                               0,
                               32,
                               true,
                               false,
                               0,
                               0,
                               true,
                               false,
                               nullptr,
                               {{Op::Kind, 7}, {Op::Effect, 0x67C290}, {Op::Effect, 0x67C264}, {Op::Flash, 2}}};

}  // namespace

// The row is built anew on each call and lives only for that call, so nothing may keep a reference
// to it.
void Weapon_WalkBody(GuestAddr object, const WalkRecord& record) noexcept { WalkBody(object, WalkRow(record)); }

void Weapon_BackBody(GuestAddr object, MoveShotFn shot, u32 kind) noexcept { BackBody(object, BackRow(shot, kind)); }

// The comma operator runs the body and then yields 0, so each of these routines returns 0 whatever
// the frame did.
u32 Bare_Walk(u32 object) noexcept { return Weapon_WalkBody(object, kBareWalk), 0; }
u32 Rifle_Walk(u32 object) noexcept { return Weapon_WalkBody(object, kRifleWalk), 0; }
u32 Heavy10_Walk(u32 object) noexcept { return Weapon_WalkBody(object, kHeavy10Walk), 0; }
u32 Heavy11_Walk(u32 object) noexcept { return Weapon_WalkBody(object, kHeavy11Walk), 0; }
u32 Gun_Walk(u32 object) noexcept { return WalkBody(object, kGunWalk), 0; }
u32 Shotgun_Walk(u32 object) noexcept { return WalkBody(object, kShotgunWalk), 0; }
u32 Spray_Walk(u32 object) noexcept { return WalkBody(object, kSprayWalk), 0; }
u32 MGun_Walk(u32 object) noexcept { return WalkBody(object, kMGunWalk), 0; }
u32 Twin_Walk(u32 object) noexcept { return WalkBody(object, kTwinWalk), 0; }
u32 Weapon7_Walk(u32 object) noexcept { return WalkBody(object, kWeapon7Walk), 0; }

// Firing while backing calls Heavy10_BackShot directly and the player keeps moving. The next
// routine passes no shot, so its weapon goes through kWsFire.
u32 Heavy10_Back(u32 object) noexcept { return Weapon_BackBody(object, Heavy10_BackShot, kWeaponHeavy), 0; }
u32 Heavy11_Back(u32 object) noexcept { return Weapon_BackBody(object, nullptr, kWeaponHeavy), 0; }
u32 Bare_Back(u32 object) noexcept { return BackBody(object, kBareBack), 0; }
u32 Gun_Back(u32 object) noexcept { return BackBody(object, kGunBack), 0; }
u32 Shotgun_Back(u32 object) noexcept { return BackBody(object, kShotgunBack), 0; }
u32 Rifle_Back(u32 object) noexcept { return BackBody(object, kRifleBack), 0; }
u32 Spray_Back(u32 object) noexcept { return BackBody(object, kSprayBack), 0; }
u32 MGun_Back(u32 object) noexcept { return BackBody(object, kMGunBack), 0; }
u32 Twin_Back(u32 object) noexcept { return BackBody(object, kTwinBack), 0; }
u32 Weapon7_Back(u32 object) noexcept { return BackBody(object, kWeapon7Back), 0; }

VSN_ROUTINE_TABLE(weapon_moving, VSN_ROUTINE(Bare_Walk), VSN_ROUTINE(Gun_Walk), VSN_ROUTINE(Shotgun_Walk),
                  VSN_ROUTINE(Rifle_Walk), VSN_ROUTINE(Spray_Walk), VSN_ROUTINE(MGun_Walk), VSN_ROUTINE(Twin_Walk),
                  VSN_ROUTINE(Weapon7_Walk), VSN_ROUTINE(Heavy10_Walk), VSN_ROUTINE(Heavy11_Walk),
                  VSN_ROUTINE(Bare_Back), VSN_ROUTINE(Gun_Back), VSN_ROUTINE(Shotgun_Back), VSN_ROUTINE(Rifle_Back),
                  VSN_ROUTINE(Spray_Back), VSN_ROUTINE(MGun_Back), VSN_ROUTINE(Twin_Back), VSN_ROUTINE(Weapon7_Back),
                  VSN_ROUTINE(Heavy10_Back), VSN_ROUTINE(Heavy11_Back));
