// The wave mode's first-generation creature characters (see the header).
#include "extra/wave_chars_a.h"

#include <cstddef>

#include "creatures/ovi.h"
#include "creatures/raptor.h"
#include "creatures/creature_kit.h"
#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/kovi.h"
#include "extra/krap.h"
#include "extra/pad_fighters.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "player/targeting.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/input_frame.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/shot_hits.h"
#include "world/zones.h"

namespace {

constexpr u32 kFloorMask = 128;
constexpr u32 kHeld = 2;  // the held copy's place in the pad block

// One character: its record, its side (the words the pad scheme reads), its
// pad scheme and its reports.
struct XhCharacter {
    const XhFighterRecordA* rec;
    FighterSide side;
    PadScheme scheme;
    bool second;  // Xh21
};

// The characters' blows go through the shot resolver from each listed part:
// the number of objects hit.
i32 ShotStrike(const FighterSide&, GuestAddr a, const u8* parts, u32 kind) noexcept {
    u32 hits = 0;
    for (u32 i = 0; i < kPadMaxParts && parts[i] != 255; ++i) hits += XhA_Strike(a, parts[i], kind);
    return static_cast<i32>(hits);
}

// The twin's scheme with the characters' reports, pad block, blows and super.
PadScheme Twin(const PadScheme& of, const char* main, const char* action, const char* hurt, const char* attack,
               bool keeps_super_flag) noexcept {
    PadScheme f = of;
    f.reports[kPadMain] = main;
    f.reports[kPadAction] = action;
    f.reports[kPadHurt] = hurt;
    f.reports[kPadAttack] = attack;
    f.held_at = kHeld;
    f.keeps_super_flag = keeps_super_flag;
    f.strike = ShotStrike;
    f.super_flag = false;  // no super leaves (7,27) raised
    return f;
}

// Neither has a foe slot: the side's foe is never read by the bodies they share.
const XhCharacter kXh20 = {
    &kXh20Record,
    {kXh20Record.pad_block,
     kXh20Record.body,
     kVsModel1,
     0,
     kPad1PressedOn,
     kPad1HeldOn,
     {kXh20LightEffects, 0},
     kXh20DataShift},
    Twin(KRap_Scheme(), "extra: Xh20 main", "extra: Xh20 normal", "extra: Xh20 hit", "extra: Xh20 attack", true),
    false,
};
const XhCharacter kXh21 = {
    &kXh21Record,
    {kXh21Record.pad_block,
     kXh21Record.body,
     kVsModel1,
     0,
     kPad1PressedOn,
     kPad1HeldOn,
     {kXh21DownEffects, kXh21FallEffects},
     kXh21DataShift},
    Twin(KOvi_Scheme(), "extra: Xh21 main", "extra: Xh21 normal", "extra: Xh21 hit", "extra: Xh21 attack", false),
    true,
};

// The records name the tables where the twins' layouts put them.
static_assert(kXh20Record.main == kXh20Record.body + kKRapMain &&
              kXh20Record.attack == kXh20Record.body + kKRapAttackTab);
static_assert(kXh20Record.sequence == kXh20Record.body + kKRapCombo &&
              kXh20Record.spheres == kXh20Record.body + kKRapSpheres);
static_assert(kXh21Record.main == kXh21Record.body + kKOviMain &&
              kXh21Record.attack == kXh21Record.body + kKOviAttackTab);
static_assert(kXh21Record.sequence == kXh21Record.body + kKOviCombo &&
              kXh21Record.spheres == kXh21Record.body + kKOviSpheres);

using creature_kit::Advance;
using creature_kit::O;
using creature_kit::Pos;
PlayerWork& Pw(GuestAddr a) noexcept { return g_ref<PlayerWork>(a + kFighterViewAt); }
u16 Held(const XhCharacter& c) noexcept { return PadFighter_Held(c.scheme, c.side); }
GuestAddr Model(const XhCharacter& c, u32 off) noexcept { return Fighter_Model(c.side, off); }
u32 RunTable(const XhCharacter& c, PadTable t, u32 index, GuestAddr a) noexcept {
    return PadFighter_Run(c.scheme, c.side, t, index, a);
}

constexpr u32 kStand = Fighter_StateWord(1, kPadStand), kStandOn = Fighter_StateWord(1, kPadStand, 1);

// ---- State routines -------------------------------------------------------------------

u32 Normal(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_Normal(c.scheme, c.side, a); }
u32 Hit(const XhCharacter& c, GuestAddr a) noexcept { return RunTable(c, kPadHurt, O(a).action, a); }
u32 Attack(const XhCharacter& c, GuestAddr a) noexcept { return RunTable(c, kPadAttack, O(a).step, a); }
u32 Stand(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_Stand(c.scheme, c.side, a); }
u32 Walk(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_Walk(c.scheme, c.side, a); }
u32 Run(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_RunState(c.scheme, c.side, a); }
u32 Back(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_BackWith(c.scheme, c.side, a) : PadFighter_Back(c.scheme, c.side, a);
}
u32 TurnSpot(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_Turn(c.scheme, c.side, a); }
u32 Dodge(const XhCharacter& c, GuestAddr a) noexcept { return PadFighter_Taunt(c.scheme, c.side, a); }

// One animation; at its end the body and its first part turn half round and
// the idle pose starts again.
u32 TurnAbout(const XhCharacter& c, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        Fighter_Stop(a);
        if (c.second) Anim_Start(a, 3, 10, 0, 4);
        else Anim_Start(a, 3, 0, kAnimLoop, 2);
        return 0;
    }
    if (!Advance(a)) return 0;
    ObjectRecord& r = O(a);
    r.yaw = static_cast<i16>((r.yaw - 2048) & 0xFFF);
    if (r.parts != 0) PartAt(r.parts).yaw = static_cast<i16>((PartAt(r.parts).yaw - 2048) & 0xFFF);
    Anim_Set(a, 22, 0, kAnimLoop, 0);
    Fighter_Set(a, kStandOn);
    return 0;
}

// TurnFirst (a new target) or TurnNext (the next one): on entry the facing
// toward the target becomes the goal, Stand at once without a target; then
// the yaw turns by at most 250 a frame until it faces the goal.
u32 Turn(const XhCharacter& c, GuestAddr a, bool next) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        Fighter_Stop(a);
        Anim_Start(a, 0, 0, c.scheme.face_flags, 6);
        if (next) Target_Next(Pw(a).target);
        else if (Flag_Check(kFlagNoAutoTarget)) Pw(a).target = 0;
        else Target_Find(a, 2048);
        const GuestAddr target = Pw(a).target;
        if (target == 0) {
            Fighter_Set(a, kStand);
            return 0;
        }
        ScratchBlock angles(8);
        Angles_LookAt(Pos(target), Pos(a), angles[0]);
        Pw(a).turn_target = g_i16(angles[2]);
        return 0;
    }
    Advance(a);
    if (Fighter_TurnToYaw(a, Pw(a).turn_target, 250)) Fighter_Set(a, kStand);
    return 0;
}
u32 TurnFirst(const XhCharacter& c, GuestAddr a) noexcept { return Turn(c, a, false); }
u32 TurnNext(const XhCharacter& c, GuestAddr a) noexcept { return Turn(c, a, true); }

// ---- Hurts and dying --------------------------------------------------------------------

enum class HurtKind { kLight, kDown, kFall };

GuestAddr Entry4(GuestAddr table) noexcept { return g_u32(table + 4 * (Rand8() & 3)); }

// The reaction's effect and sound on its first frame.
void HurtShow(const XhCharacter& c, GuestAddr a, HurtKind k) noexcept {
    GuestAddr effect = 0;
    u32 sound = 0;
    if (!c.second) {
        if (k == HurtKind::kLight) effect = Entry4(kXh20LightEffects);
        sound = k == HurtKind::kLight ? 72 : 73;
    } else {
        if (k == HurtKind::kLight) effect = Model(c, kKOviLightEffects[(Rand8() & 0x10) ? 0 : 1]);
        else effect = Entry4(k == HurtKind::kDown ? kXh21DownEffects : kXh21FallEffects);
        sound = k == HurtKind::kLight ? 65 : 66;
    }
    // An empty table entry attaches nothing (descriptor 0 would read guest 0).
    if (effect != 0) Effect_Attach(a, effect);
    Se_Play(a, sound);
}

// The end of a reaction: no longer hit, TurnFirst with 0x08 held, else Stand.
void Recover(const XhCharacter& c, GuestAddr a) noexcept {
    O(a).hit_marks = 0;
    PadFighter_Idle(a, Held(c));
}

u32 Hurt(const XhCharacter& c, GuestAddr a, HurtKind k) noexcept {
    PadFighter_Floor(a, kFloorMask);
    switch (O(a).step) {
        case 0:
            Anim_Start(a, k == HurtKind::kLight ? 12 : k == HurtKind::kDown ? 13 : 14, 0, kAnimRootMotion, 4);
            XhA_Hurt(*c.rec, a);
            HurtShow(c, a, k);
            break;
        case 1:
            if (!Advance(a)) break;
            if (k == HurtKind::kLight) {
                Recover(c, a);
            } else {
                Anim_Start(a, 15, 0, kAnimRootMotion, 8);
                O(a).step = 2;
            }
            break;
        case 2:
            if (k == HurtKind::kLight || !Advance(a)) break;
            Recover(c, a);
            O(a).hit_cooldown = 5;
            break;
        default: break;
    }
    return 0;
}

u32 Init(const XhCharacter& c, GuestAddr a) noexcept { return XhA_Init(*c.rec, a); }
u32 Handler(const XhCharacter& c, GuestAddr a) noexcept { return XhA_Handler(*c.rec, a); }
u32 HurtLight(const XhCharacter& c, GuestAddr a) noexcept { return Hurt(c, a, HurtKind::kLight); }
u32 HurtDown(const XhCharacter& c, GuestAddr a) noexcept { return Hurt(c, a, HurtKind::kDown); }
u32 HurtFall(const XhCharacter& c, GuestAddr a) noexcept { return Hurt(c, a, HurtKind::kFall); }
// The attacks are the twins' on the characters' schemes: Xh20's Punch, Kick,
// Spin and Low are KRap's Claw, Leap, Kick and Bite; Xh21's are KOvi's Claw,
// Leap, Kick and Butt.
u32 Punch(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_ClawWith(c.scheme, c.side, a) : KRap_ClawWith(c.scheme, c.side, a);
}
u32 Kick(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_LeapWith(c.scheme, c.side, a) : KRap_LeapWith(c.scheme, c.side, a);
}
u32 Spin(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_KickWith(c.scheme, c.side, a) : KRap_KickWith(c.scheme, c.side, a);
}
u32 Low(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_ButtWith(c.scheme, c.side, a) : KRap_BiteWith(c.scheme, c.side, a);
}
u32 Super(const XhCharacter& c, GuestAddr a) noexcept {
    return c.second ? KOvi_SuperWith(c.scheme, c.side, a) : KRap_SuperWith(c.scheme, c.side, a);
}

const XhCharacter& Of(const XhFighterRecordA& r) noexcept { return &r == &kXh21Record ? kXh21 : kXh20; }

}  // namespace

// ---- Shared bodies ------------------------------------------------------------------------

// The kit's steps in the scheme's order: no foe, angle or head mode, the
// frame counted before the move, the foot anchored.
u32 XhA_Handler(const XhFighterRecordA& r, GuestAddr a) noexcept {
    const XhCharacter& c = Of(r);
    Fighter_CopyPads(r.pad_block + kHeld, r.pad_block, kPad1HeldOn, kPad1PressedOn);
    g_set_u32(kPlayerWorkWord, a + kFighterViewAt);
    Fighter_Refill(a, r.health);
    Obj_SavePos(a);
    // A hold runs the hurt with the object test back on: the hurt itself
    // releases nothing.
    RunTable(c, kPadMain, Fighter_MainTop(a), a);
    Pw(a).frames = static_cast<i16>(Pw(a).frames + 1);
    Fighter_Move(a);
    Head_Update(a);
    Obj_UpdateMatrix(a);
    Obj_AnchorFoot(a);
    Fighter_Collide(a);
    Fighter_PlayerDuties(a);
    return 0;
}

u32 XhA_Init(const XhFighterRecordA& r, GuestAddr a) noexcept {
    O(a).health = O(a).max_health = r.health;
    Fighter_WaveEntry(a, true);
    ObjectRecord& s = O(a);
    Pw(a).breath = 128;
    s.cylinders_b = r.cylinders;
    s.cylinders_a = r.body;
    s.hit_spheres = r.spheres;
    PadFighter_SetUpBody(a, r.shadow_width, r.shadow_depth, 0);
    return 0;
}

void XhA_Hurt(const XhFighterRecordA& r, GuestAddr a) noexcept {
    Fighter_Stop(a);
    ObjectRecord& o = O(a);
    // Saturating: a blow never wraps a low health round to a high one.
    o.health = Health_Less(o.health, Damage_Scale(o.hit_damage));
    Fighter_Refill(a, r.health);
    o.foot_mode = 0;
    o.hit_marks = 1;
    o.step = static_cast<u8>(o.step + 1);
    if (o.health < 0) {
        o.state_word = Fighter_StateWord(3, 0);
        o.flags &= ~kObjTargetable;
    }
}

u32 XhA_Strike(GuestAddr a, u32 part, u32 kind) noexcept {
    ScratchBlock scratch(40);
    const GuestAddr matrix = scratch[0];
    PadFighter_BlowMatrix(a, matrix, scratch[sizeof(GeomMatrix)]);
    // A part the body lacks tests nothing.
    const GuestAddr p = Fighter_Part(a, part);
    if (p == 0) return 0;
    return Weapon_Hit(matrix, p + static_cast<u32>(offsetof(PartRecord, x)), kind);
}

// The versus fighters' dying on the characters' floors, ending in the game over.
u32 Xh20_Die(u32 a) noexcept { return PadFighter_Die(a, PadDieEnd::kGameOver, kFloorMask); }

#define VSN_XH_TWIN(Name) \
    u32 Xh20_##Name(u32 object) noexcept { return Name(kXh20, object); } \
    u32 Xh21_##Name(u32 object) noexcept { return Name(kXh21, object); }
VSN_XH20_ROUTINES(VSN_XH_TWIN)
#undef VSN_XH_TWIN

// ---- Data and routine table -----------------------------------------------------------------

namespace {

#define VSN_XH_ID(Name) (two ? rid::Xh21_##Name : rid::Xh20_##Name)

void PutTables(ImageBuilder& b, const XhFighterRecordA& r, bool two) {
    b.ids(r.main, {VSN_XH_ID(Init), VSN_XH_ID(Normal), VSN_XH_ID(Hit), rid::Xh20_Die});
    b.ids(r.normal,
          {VSN_XH_ID(Stand), VSN_XH_ID(Walk), VSN_XH_ID(Run), VSN_XH_ID(Back), VSN_XH_ID(Attack), VSN_XH_ID(TurnSpot),
           VSN_XH_ID(TurnAbout), VSN_XH_ID(Dodge), VSN_XH_ID(TurnFirst), VSN_XH_ID(TurnNext)});
    const u32 light = VSN_XH_ID(HurtLight), down = VSN_XH_ID(HurtDown), fall = VSN_XH_ID(HurtFall);
    if (two) b.ids(r.hit, {light, down, fall, fall, light, down, fall, fall});
    else b.ids(r.hit, {light, down, down, down, light, down, down, fall});
    b.ids(r.attack, {VSN_XH_ID(Punch), VSN_XH_ID(Kick), VSN_XH_ID(Spin), VSN_XH_ID(Low), VSN_XH_ID(Super)});
}

#undef VSN_XH_ID

// The effect tables hold the twins' hit effects where these characters' data files put them.
void PutEffects(ImageBuilder& b, GuestAddr table, const u32* offsets, i32 shift) {
    for (u32 i = 0; i < 4; ++i) b.words(table + 4 * i, {static_cast<u32>(kVsModel1 + offsets[i] + shift)});
}

}  // namespace

VSN_IMAGE_TABLES(extra_wave_chars_a) {
    // The shape lists are the same models' as the story creatures'.
    Raptor_PutShapes(b, kXh20Record.body);
    Ovi_PutShapes(b, kXh21Record.body);
    b.halves(kXh20Record.sequence, {0, 0, 0x8000, 0x2000, 0x1000, 0x0020, 0xFFFF, 0});
    b.halves(kXh21Record.sequence, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    PutTables(b, kXh20Record, false);
    PutTables(b, kXh21Record, true);
    PutEffects(b, kXh20LightEffects, kKRapHitEffects, kXh20DataShift);
    PutEffects(b, kXh21DownEffects, kKOviHitEffects, kXh21DataShift);
    PutEffects(b, kXh21FallEffects, kKOviHitEffects + 4, kXh21DataShift);
}

#define VSN_XH_ENTRY(Name) VSN_ROUTINE(Xh20_##Name), VSN_ROUTINE(Xh21_##Name),
VSN_ROUTINE_TABLE(extra_wave_chars_a, VSN_XH20_ROUTINES(VSN_XH_ENTRY) VSN_ROUTINE(Xh20_Die));
#undef VSN_XH_ENTRY
