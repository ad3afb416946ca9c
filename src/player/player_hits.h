// The player's side of a blow: the damage the difficulty rules make of it,
// the light hit and the knock-down (hit kinds 0-1 and 2-3 of top state 2),
// the struggle strength from the pad, and death (top state 3).
//
// Every step reads only the fields it needs, so a creature that starts the
// player's animation itself may enter a reaction at a later step.
#pragma once
#include "guest/types.h"

// Knock-back speeds by hit direction (signed bytes) for kinds 0 and 1, and
// the light hit's animation base by direction.
inline constexpr GuestAddr kKnockSpeed0 = 0x7034BC;
inline constexpr GuestAddr kKnockSpeed1 = 0x7034C0;
inline constexpr GuestAddr kLightHitAnims = 0x7034C4;

// The damage dealt to the player after the difficulty rules, in 16 bits.
u16 Damage_Scale(u16 damage) noexcept;
// Health less a loss, stopping at the bottom of the 16-bit range: a blow
// larger than the health plus 32768 would otherwise wrap round to a heal.
inline i16 Health_Less(i32 health, u32 loss) noexcept {
    const i32 hp = health - static_cast<i32>(loss);
    return static_cast<i16>(hp < -32768 ? -32768 : hp);
}
// The object's health less Damage_Scale(damage), saturating as Health_Less
// does: every blow the player takes goes through it.
void Damage_TakeScaled(GuestAddr object, u16 damage) noexcept;
// The struggle strength: 10 for every bit of pad 1's raw newly-pressed word
// (read before input-off applies).
u32 Pad_Shake() noexcept;

// Top state 2, kinds 0 and 1: knock-back, damage, the hit animation.
u32 Player_HitLight(u32 object) noexcept;
// Top state 2, kinds 2 and 3: the fall, lying and struggling, getting up.
u32 Player_HitDown(u32 object) noexcept;
// Top state 3: the death animation and the game over, started once.
u32 Player_Die(u32 object) noexcept;
// The player stands again (StateWord 1, held flags and hit marks cleared, the
// next state blending over 8 frames): the end of a reaction, and where a hit
// action or step has no reaction, or a hold has no routine, so that no state
// leaves the player frozen.
void Player_StandAgain(GuestAddr object) noexcept;
