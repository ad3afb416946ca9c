// The two flyers on the creature protocol: the Ptera (object kind 4), which
// cruises in banked turns high above the floor, dives into a circling glide
// round the player, hovers and strikes (a peck, a claw pass or the pin),
// snatches a player lying on the ground and drops him from the air, and flees
// upward from certain weapons; and the Pt2 (kind 24, area 0 only), a lighter
// flyer carried along the z axis by a drift, with a peck and a claw pass.
// Both keep one private layout (FlyerView); the Pt2 shares the Ptera's timer,
// hold point and most of its flight, which this header offers as the Flyer_
// helpers. ptera.cpp holds the Ptera, ptera_holds.cpp its two holds (carry
// and pin) with the hold routines run on the player, pt2.cpp the Pt2.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

class ImageBuilder;

#pragma pack(push, 1)
// A flyer's view of its private area (ObjectRecord +0x1C0..+0x207).
struct FlyerView {
    CreatureView view;  // +0x1C0: OwnBits (kFlyer* bits; bit 0: it took the token)
    u8 unused1c4[8];    // +0x1C4
    u32 prev_state;     // +0x1CC: StateWord at the end of the previous frame
    i32 damage_tally;   // +0x1D0: the Ptera's damage accumulator, less 1 a frame
    i32 cooldown;       // +0x1D4: attack cool-down (Ptera_Timer)
    u8 unused1d8[6];    // +0x1D8
    i16 yaw_rate;       // +0x1DE: added to the yaw by the flight step
    u8 unused1e0[2];    // +0x1E0
    i16 swoop_side;     // +0x1E2: +1024 or -1024 added to the glide's bearing
    i16 hold_timer;     // +0x1E4: Fly: turn hold timer; Swoop: glide frame counter
    i16 turn_timer;     // +0x1E6: Fly: turn length timer
    i16 counter;        // +0x1E8: frames of Rise, Claw, Carry and Pin
    i16 struggle;       // +0x1EA: sum of Pad_Shake while holding the player
    i16 glide_limit;    // +0x1EC
    u8 unused1ee[2];    // +0x1EE
    i16 hold[3];        // +0x1F0: hold point (the strikes' target); hold[1] the player's y at a swoop
    i16 scare_timer;    // +0x1F6: the Ptera's
    i16 strike_frame;   // +0x1F8: hover frame of the strike
    i16 hover_delay;    // +0x1FA: the Pt2's; no hover while not 0
    i16 timeout;        // +0x1FC: strike time-out
    i16 cruise;         // +0x1FE: cruise height (y)
    u8 unused200[2];    // +0x200
    i16 drift_speed;    // +0x202: the Pt2's drift along z
    i16 drift_burst;    // +0x204: the Pt2's drift burst timer
    u8 character_flag;  // +0x206: 1 for a character other than 0
    u8 unused207;       // +0x207
};
#pragma pack(pop)

static_assert(sizeof(FlyerView) == 0x48);
static_assert(offsetof(FlyerView, prev_state) == 0x0C);
static_assert(offsetof(FlyerView, damage_tally) == 0x10);
static_assert(offsetof(FlyerView, cooldown) == 0x14);
static_assert(offsetof(FlyerView, yaw_rate) == 0x1E);
static_assert(offsetof(FlyerView, swoop_side) == 0x22);
static_assert(offsetof(FlyerView, hold_timer) == 0x24);
static_assert(offsetof(FlyerView, turn_timer) == 0x26);
static_assert(offsetof(FlyerView, counter) == 0x28);
static_assert(offsetof(FlyerView, struggle) == 0x2A);
static_assert(offsetof(FlyerView, glide_limit) == 0x2C);
static_assert(offsetof(FlyerView, hold) == 0x30);
static_assert(offsetof(FlyerView, scare_timer) == 0x36);
static_assert(offsetof(FlyerView, strike_frame) == 0x38);
static_assert(offsetof(FlyerView, hover_delay) == 0x3A);
static_assert(offsetof(FlyerView, timeout) == 0x3C);
static_assert(offsetof(FlyerView, cruise) == 0x3E);
static_assert(offsetof(FlyerView, drift_speed) == 0x42);
static_assert(offsetof(FlyerView, drift_burst) == 0x44);
static_assert(offsetof(FlyerView, character_flag) == 0x46);

inline constexpr u32 kFlyerViewAt = 0x1C0;
inline FlyerView& FlyerAt(GuestAddr flyer) noexcept { return g_ref<FlyerView>(flyer + kFlyerViewAt); }
inline constexpr u32 kFlyerHoldAt = kFlyerViewAt + offsetof(FlyerView, hold);

// OwnBits.
inline constexpr u32 kFlyerLooks = 1u << 1;    // set at start-up
inline constexpr u32 kFlyerRisen = 1u << 2;    // left by Rise: the next Fly starts with a random turn
inline constexpr u32 kFlyerNoDrift = 1u << 3;  // the Pt2: no drift this frame
// CreatureBits bit 1: the flyers flee upward (the player fires a scaring weapon).
inline constexpr u32 kFlyersScared = 1u << 1;

// StateWords (top state, action, step, variant from the low byte up).
inline constexpr u32 kFlyerFly = 0x0001, kFlyerRise = 0x0101, kFlyerSwoop = 0x0201, kFlyerPerch = 0x0301,
                     kFlyerPeck = 0x0401, kFlyerClaw = 0x0501, kPteraCarry = 0x0601, kPteraPin = 0x0701;
inline constexpr u32 kFlyerKnock = 0x0102, kFlyerKnockHard = 0x0202, kPteraKnockHeavy = 0x0302;
inline constexpr u32 kFlyerDying = 0x0103, kFlyerDyingHard = 0x0203;

// The families' descriptors (ptera.cpp, pt2.cpp).
extern const CreatureFamily kPteraFamily;
extern const CreatureFamily kPt2Family;

// The data in the image.
inline constexpr GuestAddr kPteraMain = 0x720708, kPteraCylinders = 0x720720, kPteraBody = 0x720730,
                           kPteraSpheres = 0x720740, kPteraThink = 0x72074C, kPteraAct = 0x72076C,
                           kPteraHitTab = 0x72078C, kPteraDieTab = 0x72079C, kPteraAttackHitTab = 0x7207AC,
                           kPteraImageEnd = 0x7207CC;
inline constexpr GuestAddr kPt2Main = 0x720B80, kPt2Cylinders = 0x720B98, kPt2Body = 0x720BA8, kPt2Spheres = 0x720BB8,
                           kPt2Think = 0x720BC4, kPt2Act = 0x720BE4, kPt2HitTab = 0x720C04, kPt2DieTab = 0x720C14,
                           kPt2AttackHitTab = 0x720C24, kPt2ImageEnd = 0x720C44;
inline constexpr GuestAddr kPteraModel = kFamilyModel, kPteraAnims = 0x6425DC;
inline constexpr GuestAddr kPt2Model = 0x642348, kPt2Anims = 0x644924;
// The player's hold animations in the Ptera's set: 27 + k for character 0,
// else 34 + k.
inline constexpr u32 kPteraPlayerAnims0 = 27, kPteraPlayerAnims = 34;

// ---- The Ptera --------------------------------------------------------------

u32 Ptera_Type(u32 ptera) noexcept;
void Ptera_Handler(GuestAddr ptera) noexcept;
u32 Ptera_Init(u32 ptera) noexcept;
u32 Ptera_Normal(u32 ptera) noexcept;
u32 Ptera_Hit(u32 ptera) noexcept;
u32 Ptera_Die(u32 ptera) noexcept;
// The cool-down +0x1D4 after this frame's update: less 1, then 60 (120 on
// difficulty 0) while the player is hit, held or hurt. Also run by the Pt2
// and the Ino.
u32 Ptera_Timer(u32 creature) noexcept;
// out (3 x i16) := the point straight ahead at the player's horizontal
// distance, (ox, oy, d + oz) turned by the yaw; its y from the player's.
void Ptera_HoldPoint(GuestAddr creature, GuestAddr out, i16 ox, i16 oy, i16 oz) noexcept;
// 1 when the strike approach toward the hold point is over.
u32 Ptera_SteerTo(GuestAddr ptera, u32 speed) noexcept;
// The flight step of Fly.
void Ptera_Steer(GuestAddr ptera) noexcept;

u32 Ptera_ThinkFly(u32 ptera) noexcept;
u32 Ptera_ThinkSwoop(u32 ptera) noexcept;
u32 Ptera_ThinkPerch(u32 ptera) noexcept;
u32 Ptera_Fly(u32 ptera) noexcept;
u32 Ptera_Rise(u32 ptera) noexcept;
u32 Ptera_Swoop(u32 ptera) noexcept;
u32 Ptera_Perch(u32 ptera) noexcept;
u32 Ptera_Peck(u32 ptera) noexcept;
u32 Ptera_Claw(u32 ptera) noexcept;
u32 Ptera_Damage(u32 ptera) noexcept;
u32 Ptera_Knock(u32 ptera) noexcept;
u32 Ptera_KnockHard(u32 ptera) noexcept;
u32 Ptera_KnockHeavy(u32 ptera) noexcept;
u32 Ptera_Dying(u32 ptera) noexcept;
u32 Ptera_PeckHit(u32 ptera) noexcept;
u32 Ptera_ClawHit(u32 ptera) noexcept;

// The holds (ptera_holds.cpp).
u32 Ptera_Carry(u32 ptera) noexcept;
u32 Ptera_Pin(u32 ptera) noexcept;
u32 Ptera_PinHit(u32 ptera) noexcept;
u32 Ptera_Dropped(u32 player) noexcept;
u32 Ptera_Released(u32 player) noexcept;

// ---- The Pt2 ------------------------------------------------------------------

u32 Pt2_Type(u32 pt2) noexcept;
void Pt2_Handler(GuestAddr pt2) noexcept;
u32 Pt2_Init(u32 pt2) noexcept;
u32 Pt2_Normal(u32 pt2) noexcept;
u32 Pt2_Hit(u32 pt2) noexcept;
u32 Pt2_Die(u32 pt2) noexcept;
// 1 when the strike approach is over (height or time-out only).
u32 Pt2_SteerTo(GuestAddr pt2, u32 speed, i32 rate) noexcept;
void Pt2_Steer(GuestAddr pt2) noexcept;
u32 Pt2_ThinkFly(u32 pt2) noexcept;
u32 Pt2_ThinkSwoop(u32 pt2) noexcept;
u32 Pt2_ThinkPerch(u32 pt2) noexcept;
u32 Pt2_Fly(u32 pt2) noexcept;
u32 Pt2_Rise(u32 pt2) noexcept;
u32 Pt2_Swoop(u32 pt2) noexcept;
u32 Pt2_Perch(u32 pt2) noexcept;
u32 Pt2_Peck(u32 pt2) noexcept;
u32 Pt2_Claw(u32 pt2) noexcept;
u32 Pt2_Damage(u32 pt2) noexcept;
u32 Pt2_Knock(u32 pt2) noexcept;
u32 Pt2_KnockHard(u32 pt2) noexcept;
u32 Pt2_Dying(u32 pt2) noexcept;
u32 Pt2_PeckHit(u32 pt2) noexcept;
u32 Pt2_ClawHit(u32 pt2) noexcept;

// ---- What the two flyers share (ptera.cpp) ----------------------------------------

// What a flyer's start-up sets apart from the other: the health row of
// Creature_SetHp, its shapes, model, animation set and first animation.
struct FlyerShapes {
    u32 hp_kind;
    GuestAddr cylinders, body, spheres, model, anims;
    u32 first_anim;
};
void Flyer_StartUp(GuestAddr flyer, const FlyerShapes& f) noexcept;
// Pitch and roll approach 0 by at most 40 (every act routine but Fly).
void Flyer_Level(GuestAddr flyer) noexcept;
// The flight step with the yaw rate's and the roll's steps.
void Flyer_Steer(GuestAddr flyer, i32 rate_step, i32 roll_step) noexcept;
// Fly's step 0: the fly loop, the forward speed, the random turn after a Rise.
void Flyer_FlyStart(GuestAddr flyer, u32 anim, i16 speed) noexcept;
// The aim point of the Fly decision (8000 ahead of a walking player) into
// out; the squared x/z distance to it.
u32 Flyer_AimPoint(GuestAddr flyer, GuestAddr out) noexcept;
// Any of the flyer's own wall-push words is not 0.
bool Flyer_WallPushed(GuestAddr flyer) noexcept;
// The signed angle from the facing to the player.
i32 Flyer_AngleToPlayer(GuestAddr flyer) noexcept;
// Rise with its animation and forward speed.
void Flyer_Rise(GuestAddr flyer, u32 anim, i16 speed) noexcept;
// The swoop's three steps: the dive (its animations, time-out and whether a
// wall push ends it), its end and the glide loop.
struct SwoopAnims {
    u32 start, dive_end, glide;
    bool wall_ends;
};
void Flyer_Swoop(GuestAddr flyer, const SwoopAnims& a) noexcept;
// The circling slide round the player: the integer x/z distance.
i32 Flyer_Slide(GuestAddr flyer) noexcept;
// The two strikes: approach, then the strike proper.
struct StrikeSpec {
    u32 approach_anim, strike_anim;
    i16 timeout, forward;
    u32 flags_on;  // flags set in step 0
    u32 speed;
    i32 rate;
    bool walls_end;  // the approach ends at a wall
};
void Flyer_Peck(GuestAddr flyer, const StrikeSpec& s) noexcept;
void Flyer_Claw(GuestAddr flyer, const StrikeSpec& s) noexcept;
// The strike approach: the local move toward the hold point by `rate` a word.
u32 Flyer_SteerTo(GuestAddr flyer, u32 speed, i32 rate, bool walls_end) noexcept;
// A strike's hit in its step 1: the flash (and an effect), then the blow.
void Flyer_StrikeHit(GuestAddr flyer, GuestAddr effect, GuestAddr flash, u32 back, u32 front) noexcept;
// A knock reaction: the animation and effect by the blow's side, then its
// exit (death, or Rise with a local move) from a frame on.
struct KnockSpec {
    u32 front_anim;
    GuestAddr front_effect;
    u32 back_anim;
    GuestAddr back_effect;
    u32 death_from, rise_from;  // the first frames of the two exits
    u32 death_state;
    i16 rise_move[3];
};
void Flyer_Knock(GuestAddr flyer, const KnockSpec& k) noexcept;
// The fall of a dying flyer (step 1): the falling loop, the vanishing room
// and the splash of the water rooms; 1 when the body is gone.
u32 Flyer_Fall(GuestAddr flyer, u32 loop_anim, u8 splash_look, u32 splash_sound) noexcept;
// The height limits, the cruise height, the shadow bit and the floor level.
void Flyer_Limits(GuestAddr flyer) noexcept;
// The player's hold animation k from the Ptera's set.
void Ptera_PlayerAnim(GuestAddr ptera, u32 k, u32 flags, i32 blend) noexcept;
// The shape lists of a flyer in the image: the object and body cylinders
// (each followed by four zero bytes, as is the main table) and the one sphere.
void Flyer_Shapes(ImageBuilder& b, GuestAddr cylinders, GuestAddr body, GuestAddr spheres, i16 sphere_y, i16 sphere_r,
                  i16 sphere_h);
