// The effect-object core: what every effect-object kind shares.
//
// Type 3 (K2_Handler) is the generic sprite: each frame it runs the object's
// motion step, then its top state's step (init, move, free, fade), follows or
// loses its parent, dies with a kind-1 owner, tests the hidden zone and counts
// its attachment down. Type 4 (K2_Handler2) runs the splash steps the same way.
// The sprite stepper walks 8-byte SpritePieces frame by frame; the parent
// services turn an attached object's local place into a world one; the effect
// light puts the scene light at an object. Every table index taken from a
// record goes through Dispatch, which runs nothing past a table's end.
#pragma once
#include "guest/dispatch.h"
#include "guest/types.h"

// The tables of the core in the data image.
inline constexpr GuestAddr kMotionStepTable = 0x7215E4;  // 33 routine ids by +0x7B (0-9 laid here)
inline constexpr u32 kMotionSteps = 33;
inline constexpr GuestAddr kEffectLookTable = 0x721668;  // 16 EffectLooks (looks above read on)
inline constexpr u32 kEffectLooks = 16;
inline constexpr GuestAddr kEffectStepTable = 0x7216E8;  // type 3 steps by top state
inline constexpr u32 kEffectSteps = 4;
inline constexpr GuestAddr kSplashStepTable = 0x72170C;  // type 4 steps by top state (laid with the splashes)
inline constexpr u32 kSplashSteps = 3;
inline constexpr GuestAddr kLightStrengths = 0x7033A8;  // 3 i16: 8192, 4096, 1280

// Top states of a type-3 object.
inline constexpr u8 kK2Init = 0;
inline constexpr u8 kK2Move = 1;
inline constexpr u8 kK2Free = 2;
inline constexpr u8 kK2Fade = 3;


// Type 3 and type 4.
u32 K2_Handler(u32 e) noexcept;
u32 K2_Handler2(u32 e) noexcept;
// Type-3 steps 0, 1, 2 and 3 (2 is K2_Unlink of the slot services).
u32 K2_Init(u32 e) noexcept;
u32 K2_Move(u32 e) noexcept;
u32 K2_FadeOut(u32 e) noexcept;
// Motion steps 1-9.
u32 K2Step_SetAngles(u32 e) noexcept;
u32 K2Step_SetYaw(u32 e) noexcept;
u32 K2Step_Accel(u32 e) noexcept;
u32 K2Step_SpinAccel(u32 e) noexcept;
u32 K2Step_Rise(u32 e) noexcept;
u32 K2Step_Grow(u32 e) noexcept;
u32 K2Step_GrowLaterInit(u32 e) noexcept;
u32 K2Step_GrowLater(u32 e) noexcept;
u32 K2Step_Hold(u32 e) noexcept;

// Starts the sprite animation whose first frame is at anim: loop point and
// frame := anim, timer := its duration, then one tick. An address outside
// guest memory stores 0 as loop point and frame (nothing is drawn, and the
// next tick ends the animation).
void K2_SetAnim(GuestAddr e, GuestAddr anim) noexcept;
// One tick of the sprite animation: 0, or the flow value (control >> 5 as a
// signed byte) of a frame that has just run out. A frame of 0 returns 1.
u32 K2_AnimStep(u32 e) noexcept;

// Follows the parent's matrix and position; a parent out of use makes the
// object its own parent (it keeps its last frame).
u32 K2_SyncParent(u32 e) noexcept;
// An attached object becomes a free one at the same world place.
u32 K2_Detach(u32 e) noexcept;
// The world position of an attached object into the three i16 at out; 0 and
// nothing written without a parent, else 1.
u32 K2_ToWorld(GuestAddr e, GuestAddr out) noexcept;
// The ObjectRecord whose part chain holds the object's parent, or 0.
GuestAddr K2_OwnerObj(GuestAddr e) noexcept;
// Puts the scene light at the object with strength number index (0-2).
void K2_Light(GuestAddr e, u32 index) noexcept;
// The drawn bit by the hidden zone (objects in use only).
u32 K2_UpdateHidden(u32 e) noexcept;
// Adds to the three i16 angles at a the Euler angles of the GeomMatrix at m.
void K2_MatrixAngles(GuestAddr m, GuestAddr a) noexcept;
