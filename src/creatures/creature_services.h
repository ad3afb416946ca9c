// Services creature routines call around their deaths and fights: the end of
// a dead body, the removal from the room's enemy set, a free object slot for a
// new creature, the two alternating update groups, two queries, effects tied
// to a creature and light flashes.
#pragma once
#include "guest/types.h"

// The sprite base of the explosion flashes inside the loaded room data
// (the boss flash and the charge blasts).
inline constexpr GuestAddr kBossFlashSprites = 0x5E2CE4;

// One frame of a dead body's end: in the story it waits for the camera cut
// (flag (2,24)); in the extra modes it darkens and sinks flat. Flags bit 30
// is set once it is over.
u32 Obj_DeathFade(u32 object) noexcept;
// Gives the creature's enemy-set place back (spawn parameter 32) and asks for
// its record to be switched off (flags bit 30).
u32 Enemy_Remove(u32 object) noexcept;
// The highest free object slot above the reserve GameState +0xA7C,
// initialised; 0 when none.
GuestAddr Obj_AllocEnemy() noexcept;
// Spreads the active objects over the two update groups (+0xFD), the player
// counted first.
void Layers_Assign() noexcept;
// 1 when another active object of the same kind is in Normal with that action.
u32 Enemy_FindState(GuestAddr object, u32 action) noexcept;
// 1 when the point lies within the squared XZ distance and within half an
// angle either side of the object's yaw.
u32 Obj_InSight(GuestAddr object, GuestAddr point, u32 d2, u32 half) noexcept;
// A spawner of the descriptor on the object, after freeing the spawners the
// object already owns; its type routine runs once. 0 when no slot is free.
GuestAddr Prop_Attach(GuestAddr object, GuestAddr descriptor) noexcept;
// A type-12 effect object from the back of the pool at the position (four
// u16), with its look and four parameters; 0 when none could be had.
GuestAddr Prop_SpawnC(u32 look, GuestAddr position, i32 a, i32 b, i32 c, i32 d) noexcept;
// A screen light at the object's place, with its sound.
u32 Light_Flash(u32 object) noexcept;
// The boss's screen light on the object (second: the second script), with its
// sound and a shake.
void Boss_Flash(GuestAddr object, u32 second) noexcept;
