// The Plesio family: start-up, frame, swimming model, thinking, actions,
// attack hits, damage, reactions and death (see the header).
#include "creatures/plesio.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/water_creatures.h"
#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "gfx/core/motion_math.h"
#include "world/object_motion.h"
#include "world/lights.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

constexpr GuestAddr kSwimSpray = kPlesioSwimSpray;
constexpr GuestAddr kFlinchSpray = kPlesioFlinchSpray;
constexpr GuestAddr kDeathSpray = kPlesioDeathSpray;
constexpr GuestAddr kBiteFlash = kPlesioBiteFlash, kRiseFlash = kPlesioRiseFlash;
constexpr u32 kSwimSoundOdd = 57, kSwimSoundEven = 58;

constexpr u32 kFrontalCamera = 15;
constexpr u32 kLeaveCamera = 16;
constexpr u32 kAttackReach2 = 255999999;  // under 16000
constexpr u32 kTurnAway2 = 324000000;     // 18000
constexpr i16 kTurnCooldown = 210;
constexpr i16 kNeckRest = 60;

PlesioWork& W(GuestAddr a) noexcept { return PlesioAt(a); }
GuestAddr Field(GuestAddr a, u32 offset) noexcept { return a + kPlesioWorkAt + offset; }

bool Has(GuestAddr p, u32 b) noexcept { return (W(p).view.own_bits & b) != 0; }
void Bit(GuestAddr p, u32 b, bool on) noexcept {
    W(p).view.own_bits = on ? (W(p).view.own_bits | b) : (W(p).view.own_bits & ~b);
}

// A value falls by the step toward a limit and stops there; one already past
// the limit stays where it is.
void FallTo(i16& v, i32 step, i32 limit) noexcept {
    if (v > limit) v = static_cast<i16>(std::max<i32>(v - step, limit));
}

// The circle's start: the start-up's from stage 8 room 0 and the end of a
// retreat.
void CircleStart(GuestAddr p) noexcept {
    PlesioWork& w = W(p);
    Bit(p, kPlesioFrontal | kPlesioClockwise, false);
    w.neck = 0;
    w.circle_speed = 110;
    w.heading = -1024;
    w.circle_angle = 2048;
}

}  // namespace

// ---- Start-up ------------------------------------------------------------------

u32 Plesio_Init(u32 plesio) noexcept {
    ObjectRecord& o = O(plesio);
    const GameState& gs = Gs();
    o.flags = kObjActive | kObjViewTest | kObjTargetable;
    Creature_SetHp(plesio, 5);
    o.cylinders_b = kPlesioBody;
    o.cylinders_a = kPlesioHead;
    o.hit_spheres = kPlesioSpheres;
    MoveZero(plesio);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(plesio, kPlesioModel);
    o.anim_set = kPlesioAnims;
    Anim_Start(plesio, 0, 0, kAnimLoop, 5);
    Obj_SetShadow(plesio, 0, 15096, 20096);
    DrawSync(0);
    Head_Reset(plesio);
    o.pitch_step = 96;
    o.yaw_step = 96;
    o.head_part = 8;
    o.head_160 = 7;
    o.pitch_limit = 512;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = gs.game_type != 0 ? 0 : 7;
    Bit(plesio, kPlesioSwimPose, true);
    o.state_word = kPlesioSwim;
    o.draw_flags = 3;
    o.shadow |= 0x20;
    o.fight_flags |= 4;
    O(PlayerObj()).flags |= kObjNoZoneUpdate;
    if (gs.progress.prev_stage == 8 && gs.progress.prev_room == 0) CircleStart(plesio);
    Obj_UpdateMatrix(plesio);
    Obj_SavePos(plesio);
    return 0;
}

// ---- The frame ----------------------------------------------------------------

namespace {

// Camera 15 brings the frontal mode.
void BeforeMain(GuestAddr p) noexcept {
    if (Gs().camera == kFrontalCamera) Bit(p, kPlesioFrontal, true);
}

// Every part darkens with its distance to the player: 128 near, 32 from
// 20000 on.
void DistanceTint(GuestAddr p) noexcept {
    const ObjectRecord& pl = O(PlayerObj());
    for (GuestAddr a = O(p).parts; a != 0; a = PartAt(a).next) {
        PartRecord& part = PartAt(a);
        const i64 dx = part.x - pl.x, dz = part.z - pl.z;
        const i64 d2 = dx * dx + dz * dz;
        const i32 d = d2 >= 20000LL * 20000 ? 20000 : SquareRoot0(static_cast<i32>(d2));
        const u8 shade = static_cast<u8>(128 - std::min(d, 20000) * 96 / 20000);
        part.r = part.g = part.b = shade;
    }
}

// The floor level, the floor height under it and the clamp that keeps the
// reference point 5000 above that floor; then the collision flags: never an
// object test, the wall test only in the frontal mode's approach.
void FloorAndFlags(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    // The shadow height field holds the floor under the Plesio.
    o.shadow_height = static_cast<i16>(Floor_Height(Pos(p), Pos(p), 64, 0));
    if (o.y >= o.shadow_height - 4999) o.y = static_cast<i16>(o.shadow_height - 5000);
    o.flags |= kObjNoObjTest;
    if (Has(p, kPlesioFrontal) && !Has(p, kPlesioRetreat)) {
        o.flags &= ~kObjNoWalls;
    } else {
        o.flags |= kObjNoWalls;
    }
}

void Timers(GuestAddr p) noexcept {
    PlesioWork& w = W(p);
    Plesio_Wait(p);
    CountDown(w.damage_tally);
    CountDown(w.neck_rest);
    CountDown(w.turn_cooldown);
}

}  // namespace

constexpr CreatureFamily kPlesioFamily{.name = "Plesio",
                                       .kind = 5,
                                       .tables = {kPlesioMain, kPlesioThink, kPlesioAct, kPlesioHitTab, kPlesioDieTab,
                                                  kPlesioAttackHit},
                                       .actions = 6,
                                       .hit_entries = 4,
                                       .character_flag = kPlesioWorkAt + offsetof(PlesioWork, character_flag),
                                       .head = HeadAim::kNone,
                                       .token_release = true,
                                       .prev_state = kPrevStateAt,
                                       .before_main = BeforeMain,
                                       .post_main = DistanceTint,
                                       .after_main = FloorAndFlags,
                                       .timer = Timers,
                                       .reports = VSN_CREATURE_REPORTS("Plesio")};

u32 Plesio_Handler(u32 plesio) noexcept {
    Creature_FrameOf(plesio, kPlesioFamily);
    return 0;
}

u32 Plesio_Normal(u32 plesio) noexcept {
    Creature_Normal(plesio, kPlesioFamily);
    return 0;
}

u32 Plesio_Hit(u32 plesio) noexcept {
    Creature_Hit(plesio, kPlesioFamily);
    return 0;
}

u32 Plesio_Die(u32 plesio) noexcept {
    Creature_Die(plesio, kPlesioFamily);
    return 0;
}

i32 Plesio_Wait(GuestAddr plesio) noexcept { return Water_AttackWait(W(plesio).attack_wait); }

// ---- The swimming model --------------------------------------------------------

namespace {

// Rising away: removed once high enough, or at once under any camera but 16.
void Leave(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    o.y = static_cast<i16>(o.y - 100);
    o.z = static_cast<i16>(o.z - 100);
    o.flags &= ~kObjTargetable;
    o.move[2] = 0;
    if (o.z < -20000) o.z = -20000;
    if (o.y < -30000 || Gs().camera != kLeaveCamera) o.flags |= kObjDisableRequest;
}

void Circle(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    PlesioWork& w = W(p);
    const GuestAddr pl = PlayerObj();
    const bool positive = Has(p, kPlesioClockwise);
    Value_Approach(Field(p, offsetof(PlesioWork, circle_speed)), Has(p, kPlesioRising) ? 4 : 2, positive ? 110 : -110);
    Value_Approach(Field(p, offsetof(PlesioWork, heading)), 32, positive ? 1024 : -1024);
    w.circle_angle = static_cast<i16>(w.circle_angle + w.circle_speed / 10);
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, kPlesioRadius);
    Vec_RotY(v + 8, v, w.circle_angle);
    o.x = static_cast<i16>(g_i16(v + 8) + kPlesioCentre);
    o.z = static_cast<i16>(g_i16(v + 12) + kPlesioCentre);
    Scratch_Free(16);
    // The neck turns toward the player while he lies near the heading.
    const i32 facing = w.circle_angle + w.heading;
    const i32 l = Angle_DiffTo(Pos(p), Pos(pl), facing);
    if (std::abs(l) >= 832 || w.neck_rest != 0) {
        w.neck = static_cast<i16>(w.neck + Angle_Approach(w.neck, 8, 0));
    } else {
        w.neck = static_cast<i16>(std::clamp(w.neck + Angle_Approach(w.neck, 8, l), -416, 416));
    }
    o.yaw = static_cast<i16>((facing + w.neck) & 4095);
    // It keeps its head 2000 to 3000 above the player's position.
    const i32 py = O(pl).y;
    const GuestAddr vertical = p + offsetof(ObjectRecord, move) + 2;
    if (o.y >= py - 1999) {
        Value_Approach(vertical, 10, -50);
    } else if (o.y < py - 3000) {
        Value_Approach(vertical, 10, 50);
    }
}

void Frontal(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    const GuestAddr pl = PlayerObj();
    if (Has(p, kPlesioRetreat)) {
        SpeedToward(p, 20, 200);
        const GuestAddr point = Scratch_Alloc(8);
        g_set_i16(point + 0, 11000);
        g_set_i16(point + 2, o.y);
        g_set_i16(point + 4, 5800);
        Obj_TurnToPoint(p, 50, point);
        const bool there = Dist2_XZ(Pos(p), point) < 9000000;
        Scratch_Free(8);
        if (there || Pos_Hidden(Pos(p)) == 0) CircleStart(p);
    } else {
        Value_Approach(Pos(p) + 2, 100, -7000);
        const u32 d2 = Dist2_XZ(Pos(p), Pos(pl));
        if (d2 < 144000000) {
            SpeedToward(p, 20, -200);
        } else if (d2 > 156250000) {
            SpeedToward(p, 20, 200);
        }
        if (o.z > 6000) o.z = 6000;
        Obj_TurnToPoint(p, 25, Pos(pl));
    }
    // Cameras 14 and 15 keep it in front; 16 leaves it as it is; any other
    // sends it back to the circle.
    const u32 c = Gs().camera;
    if (c < 14 || c > 16) Bit(p, kPlesioRetreat, true);
    if (c == 14 || c == 15) Bit(p, kPlesioRetreat, false);
}

bool Circling(GuestAddr p) noexcept { return !Has(p, kPlesioLeave) && !Has(p, kPlesioFrontal); }

// The attack choice of the two think routines; true when one was chosen.
bool ChooseAttack(GuestAddr p, u32 d2) noexcept {
    if (Has(p, kPlesioLeave) || Token() || W(p).attack_wait != 0) return false;
    ObjectRecord& o = O(p);
    const GuestAddr pl = PlayerObj();
    const i32 a = Angle_DiffTo(Pos(p), Pos(pl), o.yaw);
    if (d2 > kAttackReach2) return false;
    if (Has(p, kPlesioFrontal)) {
        if (std::abs(a) > 255) return false;
        Enemy_BiteOn(p);
        o.state_word = kPlesioLunge | (R8() & 1) << 24;
        return true;
    }
    if (std::abs(a) > 511) return false;
    Enemy_BiteOn(p);
    if (O(pl).y < -4999) {
        o.state_word = kPlesioSide | (a < 0 ? 1u : 0u) << 24;
    } else {
        o.state_word = kPlesioBite;
    }
    return true;
}

}  // namespace

void Plesio_Swim(GuestAddr plesio) noexcept {
    if (Has(plesio, kPlesioLeave)) {
        Leave(plesio);
    } else if (!Has(plesio, kPlesioFrontal)) {
        Circle(plesio);
    } else {
        Frontal(plesio);
    }
}

// ---- Think routines ----------------------------------------------------------------

u32 Plesio_ThinkSwim(u32 plesio) noexcept {
    PlesioWork& w = W(plesio);
    Plesio_Swim(plesio);
    const u32 d2 = Dist2_XZ(Pos(plesio), Pos(PlayerObj()));
    // A player far off and moving away makes it reverse its circle.
    if (!ChooseAttack(plesio, d2) && Circling(plesio) && w.turn_cooldown == 0 &&
        d2 > std::max(static_cast<u32>(w.prev_d2), kTurnAway2)) {
        Bit(plesio, kPlesioClockwise, !Has(plesio, kPlesioClockwise));
        O(plesio).state_word = Has(plesio, kPlesioClockwise) ? kPlesioTurnPos : kPlesioTurnNeg;
        w.turn_cooldown = kTurnCooldown;
    }
    w.prev_d2 = static_cast<i32>(d2);
    return 0;
}

u32 Plesio_ThinkTurn(u32 plesio) noexcept {
    Plesio_Swim(plesio);
    ChooseAttack(plesio, Dist2_XZ(Pos(plesio), Pos(PlayerObj())));
    return 0;
}

// The attacks only swim while they run.
u32 Plesio_ThinkBite(u32 plesio) noexcept {
    Plesio_Swim(plesio);
    return 0;
}
u32 Plesio_ThinkLunge(u32 plesio) noexcept { return Plesio_ThinkBite(plesio); }
u32 Plesio_ThinkSide(u32 plesio) noexcept { return Plesio_ThinkBite(plesio); }
u32 Plesio_ThinkRise(u32 plesio) noexcept { return Plesio_ThinkBite(plesio); }

// ---- Act routines ------------------------------------------------------------------

namespace {

// Step 0 of an act: the vertical and lateral move stop (the forward speed
// too when asked); then step 1.
void Enter(GuestAddr p, bool forward) noexcept {
    ObjectRecord& o = O(p);
    o.step = 1;
    o.move[0] = 0;
    o.move[1] = 0;
    if (forward) o.move[2] = 0;
}

// An attack's animation, spawn script and the frame after which the neck
// rests; variant 0 and 1.
struct AttackAct {
    u8 anim[2];
    u8 key;
    GuestAddr spawn[2];
    u8 spawn_first;
    u16 rest_frame;
    bool pose_off;  // the swimming pose ends
    bool rising;    // the rise's faster circle acceleration
};
constexpr AttackAct kBiteAct{{4, 4}, 12, {kPlesioBiteSpawn, kPlesioBiteSpawn}, 25, 79, false, false};
constexpr AttackAct kLungeAct{{7, 8}, 15, {kPlesioLungeSpawn0, kPlesioLungeSpawn1}, 31, 90, true, false};
constexpr AttackAct kSideAct{{5, 6}, 15, {kPlesioSideSpawn0, kPlesioSideSpawn1}, 31, 96, true, false};
constexpr AttackAct kRiseAct{{1, 1}, 13, {kPlesioRiseSpawn, kPlesioRiseSpawn}, 40, 100, true, true};

void RunAttack(GuestAddr p, const AttackAct& a) noexcept {
    ObjectRecord& o = O(p);
    const u32 v = o.variant != 0 ? 1 : 0;
    if (o.step == 0) {
        Enter(p, false);
        Anim_Start(p, a.anim[v], a.key, 0, 20);
        Effect_Spawn(p, a.spawn[v], a.spawn_first, 255, 0x100, 0);
        if (a.pose_off) Bit(p, kPlesioSwimPose, false);
        if (a.rising) Bit(p, kPlesioRising, true);
        return;
    }
    if (o.step != 1) return;
    const bool end = Advance(p);
    if (o.anim_frame == a.rest_frame) {
        W(p).neck_rest = kNeckRest;
        if (a.rising) Bit(p, kPlesioRising, false);
    }
    if (end) {
        Enemy_BiteOff(p);
        o.state_word = kPlesioSwim;
    }
}

}  // namespace

u32 Plesio_Swimming(u32 plesio) noexcept {
    ObjectRecord& o = O(plesio);
    if (o.step == 0) {
        Enter(plesio, false);
        Anim_Start(plesio, 0, 0, kAnimLoop, 20);
        Bit(plesio, kPlesioSwimPose, true);
        Effect_Attach(plesio, kSwimSpray);
        return 0;
    }
    if (o.step != 1 || !Advance(plesio)) return 0;
    // A stroke of the loop: a splash now and then.
    if (R8() & 1) {
        Effect_Attach(plesio, kSwimSpray);
        Se_Play(plesio, kSwimSoundOdd);
    } else {
        Se_Play(plesio, kSwimSoundEven);
    }
    return 0;
}

u32 Plesio_Turn(u32 plesio) noexcept {
    ObjectRecord& o = O(plesio);
    if (o.step == 0) {
        Enter(plesio, true);
        Anim_Start(plesio, o.variant != 0 ? 3 : 2, 6, 0, 20);
        Bit(plesio, kPlesioSwimPose, false);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(plesio);
    if (o.anim_frame > 52) o.state_word = kPlesioSwim;
    return 0;
}

u32 Plesio_Bite(u32 plesio) noexcept {
    RunAttack(plesio, kBiteAct);
    return 0;
}
u32 Plesio_Lunge(u32 plesio) noexcept {
    RunAttack(plesio, kLungeAct);
    return 0;
}
u32 Plesio_Side(u32 plesio) noexcept {
    RunAttack(plesio, kSideAct);
    return 0;
}
u32 Plesio_Rise(u32 plesio) noexcept {
    RunAttack(plesio, kRiseAct);
    return 0;
}

// ---- Attack hits ---------------------------------------------------------------------

namespace {

// The blow of an attack at step 1: the flash, then the player hurt by the
// side he turns to the Plesio.
void Blow(GuestAddr p, GuestAddr flash, std::array<u32, 3> back, std::array<u32, 3> front) noexcept {
    if (O(p).step != 1) return;
    Flash_Play(p, flash);
    const std::array<u32, 3>& h = PlayerFacesAway(p) ? back : front;
    Player_Hurt(p, h[0], h[1], h[2]);
}

}  // namespace

u32 Plesio_BiteHit(u32 plesio) noexcept {
    Blow(plesio, kBiteFlash, {170, 2, 40}, {150, 1, 0});
    return 0;
}
u32 Plesio_LungeHit(u32 plesio) noexcept {
    Blow(plesio, kBiteFlash, {150, 1, 0}, {130, 1, 0});
    return 0;
}
u32 Plesio_RiseHit(u32 plesio) noexcept {
    Blow(plesio, kRiseFlash, {100, 1, 0}, {100, 1, 0});
    return 0;
}

// ---- Damage, reactions and death ---------------------------------------------------

namespace {

constexpr u8 kWeaponNoFlinch = 18;

// Enough damage in a short time makes it flinch; weapon 18 never does; a
// hit of kind 3 always makes the second flinch.
void Choose(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    PlesioWork& w = W(p);
    w.damage_tally += o.hit_damage;
    if (w.damage_tally > o.max_health / 5) {
        w.damage_tally = 0;
        o.state_word = kPlesioFlinch;
    }
    if (o.hit_kind == kWeaponNoFlinch) o.state_word = w.prev_state;
    if (o.knock_class == 3) o.state_word = kPlesioFlinch2;
}

// A fresh reaction halves the circle speed (rounding toward minus infinity).
void Fresh(GuestAddr p) noexcept { W(p).circle_speed = static_cast<i16>(W(p).circle_speed >> 1); }

u8 Flash(GuestAddr p, bool fresh) noexcept {
    const bool kind4 = O(p).knock_class == 4;
    return fresh ? (kind4 ? 20 : 30) : (kind4 ? 10 : 20);
}

constexpr DamageRules kRules{
    .choose = Choose, .flash = Flash, .own_clear = kPlesioRising, .fresh = Fresh, .kill_flag = true};

// The three reactions: a flinch while it keeps swimming.
void Flinch(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    if (o.step == 0) {
        Anim_Start(p, 9, 0, 0, 2);
        Effect_Attach(p, kFlinchSpray);
        o.step = 1;
    } else if (o.step == 1 && Advance(p)) {
        o.state_word = kPlesioSwim;
    }
    Plesio_Swim(p);
}

}  // namespace

u32 Plesio_Damage(u32 plesio) noexcept {
    Creature_Damage(plesio, kPlesioFamily, kRules);
    return 0;
}

u32 Plesio_Flinch(u32 plesio) noexcept {
    Flinch(plesio);
    return 0;
}
u32 Plesio_Flinch2(u32 plesio) noexcept { return Plesio_Flinch(plesio); }
u32 Plesio_Flinch3(u32 plesio) noexcept { return Plesio_Flinch(plesio); }

u32 Plesio_Dead(u32 plesio) noexcept {
    ObjectRecord& o = O(plesio);
    if (o.step == 0) {
        o.flags = (o.flags & ~(kObjTargetable | kObjNoObjTest)) | kObjNoObjTest;
        MoveZero(plesio);
        Anim_Start(plesio, 10, 0, kAnimRootMotion, 2);
        Effect_Attach(plesio, kDeathSpray);
        o.step = 1;
    } else if (o.step == 1) {
        if (Advance(plesio)) {
            o.flags |= kObjNoWalls | kObjNoObjTest;
            o.step = 2;
            Layers_Assign();
        }
    } else if (o.step == 2) {
        Flag_Set(kFlagPlesioDead, 1);
        Obj_DeathFade(plesio);
    }
    // The body rises toward the surface (and, in front, back toward the lake).
    FallTo(o.y, 30, -20000);
    if (Has(plesio, kPlesioFrontal)) FallTo(o.z, 80, 0);
    return 0;
}

// ---- Data and routine table ----------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_plesio) {
    // Shape lists, 12-byte entries {x, y, z, radius, half-height, part, flags}
    // (flags bit 0: another entry follows, bit 1: a weak push), each list
    // followed by a zero word.
    using Shape = std::array<i16, 6>;  // x, y, z, radius, half-height, part
    auto put = [&](GuestAddr a, std::initializer_list<Shape> es, u8 weak) {
        u32 n = 0;
        for (const Shape& e : es) {
            const u16 more = ++n < es.size() ? 1 : 0;
            b.halves(a, {static_cast<u16>(e[0]), static_cast<u16>(e[1]), static_cast<u16>(e[2]), static_cast<u16>(e[3]),
                         static_cast<u16>(e[4]), static_cast<u16>(e[5] | (more | weak) << 8)});
            a += 12;
        }
        return a;
    };
    b.words(put(kPlesioBody, {{0, 0, 0, 1800, 1400, 1}, {0, 0, 0, 1400, 900, 0}, {0, 0, -1200, 1300, 1100, 2}}, 2),
            {0});
    b.words(put(kPlesioHead, {{0, 0, 0, 700, 700, 9}}, 0), {0});
    put(kPlesioSpheres,
        {{0, 0, -1200, 1300, 1100, 2}, {0, 0, 900, 750, 600, 8}, {0, 0, 0, 1800, 1400, 1}, {0, 0, 0, 1400, 900, 0}}, 0);
    b.ids(kPlesioMain, {rid::Plesio_Init, rid::Plesio_Normal, rid::Plesio_Hit, rid::Plesio_Die, rid::Generic_Step,
                        // think
                        rid::Plesio_ThinkSwim, rid::Plesio_ThinkTurn, rid::Plesio_ThinkBite, rid::Plesio_ThinkLunge,
                        rid::Plesio_ThinkSide, rid::Plesio_ThinkRise,
                        // act
                        rid::Plesio_Swimming, rid::Plesio_Turn, rid::Plesio_Bite, rid::Plesio_Lunge, rid::Plesio_Side,
                        rid::Plesio_Rise,
                        // hit
                        rid::Plesio_Damage, rid::Plesio_Flinch, rid::Plesio_Flinch2, rid::Plesio_Flinch3,
                        // die
                        rid::Nothing, rid::Plesio_Dead, rid::Plesio_Dead, rid::Plesio_Dead,
                        // attack-hit
                        rid::Nothing, rid::Nothing, rid::Plesio_BiteHit, rid::Plesio_LungeHit, rid::Plesio_LungeHit,
                        rid::Plesio_RiseHit});
}

VSN_ROUTINE_TABLE(creatures_plesio, VSN_ROUTINE(Plesio_Handler), VSN_ROUTINE(Plesio_Init), VSN_ROUTINE(Plesio_Normal),
                  VSN_ROUTINE(Plesio_Hit), VSN_ROUTINE(Plesio_Die), VSN_ROUTINE(Plesio_ThinkSwim),
                  VSN_ROUTINE(Plesio_ThinkTurn), VSN_ROUTINE(Plesio_ThinkBite), VSN_ROUTINE(Plesio_ThinkLunge),
                  VSN_ROUTINE(Plesio_ThinkSide), VSN_ROUTINE(Plesio_ThinkRise), VSN_ROUTINE(Plesio_Swimming),
                  VSN_ROUTINE(Plesio_Turn), VSN_ROUTINE(Plesio_Bite), VSN_ROUTINE(Plesio_Lunge),
                  VSN_ROUTINE(Plesio_Side), VSN_ROUTINE(Plesio_Rise), VSN_ROUTINE(Plesio_Damage),
                  VSN_ROUTINE(Plesio_Flinch), VSN_ROUTINE(Plesio_Flinch2), VSN_ROUTINE(Plesio_Flinch3),
                  VSN_ROUTINE(Plesio_Dead), VSN_ROUTINE(Plesio_BiteHit), VSN_ROUTINE(Plesio_LungeHit),
                  VSN_ROUTINE(Plesio_RiseHit));
