// Creatures against the player: the per-frame test of the attack boxes of the
// playing animation against the target's hit spheres, the same boxes tested
// as points against a fixed quad, the one-attacker token, and the services
// through which a family's attack-hit routine acts on the player (a blow, a
// hold, the release, bleeding), the direction of a blow, and three motion
// helpers. All are called directly by the families.
//
// The target is the player (object 0), or the stand-in object of GameState
// +0xB50 while the creature's FightFlags bit 6 is set. A box's window runs
// from first x 2 / r to last x 2 / r animation-counter units, r the rate
// divisor of the animation flags (1 with bit 3, 4 with bit 2, else 2).
#pragma once
#include "guest/types.h"

// Attack results (+0x119, signed).
inline constexpr i8 kAttackCannotHit = -3;  // 253: the target's reaction or recovery runs
inline constexpr i8 kAttackMissed = -2;     // 254: a box was in its window and missed
inline constexpr i8 kAttackNoBox = -1;      // 255: no box in its window, or the test is off

// The rate divisor of the animation flags: 1 with bit 3 (half speed), 4 with
// bit 2 (double speed), else 2.
i32 Attack_RateDivisor(u16 anim_flags) noexcept;
// Whether animation frame `frame` lies in a box's window first..last at rate
// divisor r (first x 2 / r to last x 2 / r).
bool Attack_InWindow(i32 frame, i32 first, i32 last, i32 r) noexcept;
// Attack-box lists come from model data, so every walk of one goes through
// these two: the list's first box, or 0 when it does not lie wholly in guest
// memory; the box after `box` (the n-th of its list, from 0), or 0 at the end
// mark, at the end of guest memory or after 64 boxes.
GuestAddr Attack_FirstBox(GuestAddr list) noexcept;
GuestAddr Attack_NextBox(GuestAddr box, u32 n) noexcept;
// The world centre of an offset (three i16 at `offset`) on a part of the
// object (255 the body, rotated by `body_matrix`) into rec {x, y, z}, the
// rotated offset left in `centre` (a LongVector). False when the body has no
// such part. The fighters' attack test takes its blow's origin from here too.
bool Attack_CentreOf(GuestAddr object, GuestAddr body_matrix, u8 part, GuestAddr offset, GuestAddr centre,
                     GuestAddr rec) noexcept;

// The target's hit spheres against the creature's boxes in their window:
// the result (also stored in +0x119). Sets FightFlags bit 3 while a box's
// early window (two frames sooner) is open.
i32 Enemy_AttackHit(GuestAddr creature) noexcept;
// 1 when two {x, y, z, radius} records (i16, world) touch: XZ distance at
// most the sum of the radii and |dy| at most ha + hb.
u32 Sphere_Hit(GuestAddr a, GuestAddr b, i32 ha, i32 hb) noexcept;
// The boxes in their window as points against a quad of four (x, z)
// corners: the result (stored in +0x119); no early window.
i32 Enemy_AttackInQuad(GuestAddr creature, GuestAddr quad) noexcept;
// Takes the one-attacker token; tests nothing (see Enemy_TryBite).
void Enemy_BiteOn(GuestAddr creature) noexcept;
// Gives the token back and makes the creature targetable again; CreatureBits
// bit 0 clears only when this creature took it (OwnBits bit 0).
void Enemy_BiteOff(GuestAddr creature) noexcept;
// Takes the token when nobody holds it: 1 when taken.
u32 Enemy_TryBite(GuestAddr creature) noexcept;

// A blow on the player: its Hit state by kind and variant (plain Hit action 1
// on difficulty 0 and for character 3, who also takes half the damage), the
// hit fields, and the direction class on the target.
void Player_Hurt(GuestAddr creature, u32 damage, u32 kind, u32 variant) noexcept;
// The player is seized: top state 5 running `routine` every frame, the
// damage taken at once (the game over starts when it empties the health).
void Player_Hold(GuestAddr creature, u32 damage, u32 routine) noexcept;
// The creature lets go of the player.
void Player_Release(GuestAddr creature) noexcept;
// Starts bleeding of amount + 700 frames by chance: amount, or 0 when nothing
// was started (always for characters above 2).
u32 Player_Bleed(u32 amount) noexcept;
// The direction class of the creature's blow on its target (0 from behind),
// written to the target's +0x178; 0 without a target.
u32 Enemy_HitDir(GuestAddr creature) noexcept;
// The direction class of the blow at +0x178 against the object's yaw,
// written back to +0x178.
u32 Obj_HitDir(GuestAddr object) noexcept;
// The XZ step of at most `step` from one point toward another into out
// (x, 0, z): the distance when the step is shorter, else the whole way and 0.
u32 Vec_StepXZ(GuestAddr from, GuestAddr to, i32 step, GuestAddr out) noexcept;
// Turns the object toward the point as seen from its head (part 15).
void Obj_TurnFromHead(GuestAddr object, i32 rate, GuestAddr point) noexcept;
// A random zone of the room's zone list: its centre into out, the object set
// to route by zones toward it.
void Zone_RandomPoint(GuestAddr object, GuestAddr out) noexcept;
