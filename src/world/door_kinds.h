// The door kinds: each of the 92 kinds names its models, its door camera,
// the player's animation set of the scene and one of 21 door routines. The
// scene runs the kind's routine once per frame with DoorWork's address.
//
// The routines share one pattern of steps (DoorWork +0x2477): a fade in, the
// door opening, the player walking through, the door closing and the fade
// out, then a wait for the done bits at 17 that advances the scene step once.
// Within one call the steps fall through: a met condition advances and the
// next step runs at once, its movement included. Motions that run every
// frame, or from some step on, happen once per call before the step tests.
#pragma once
#include "guest/types.h"

u32 Door_SwingA(u32 work) noexcept;
u32 Door_SwingB(u32 work) noexcept;
u32 Door_ShutterSlow(u32 work) noexcept;
u32 Door_ShutterFast(u32 work) noexcept;
u32 Door_SlideL(u32 work) noexcept;
u32 Door_SlideR(u32 work) noexcept;
u32 Door_DoubleA(u32 work) noexcept;
u32 Door_DoubleB(u32 work) noexcept;
u32 Door_DoubleC(u32 work) noexcept;
u32 Door_Double2A(u32 work) noexcept;
u32 Door_Double2B(u32 work) noexcept;
u32 Door_Double2C(u32 work) noexcept;
u32 Door_LiftDown(u32 work) noexcept;
u32 Door_LiftUp(u32 work) noexcept;
u32 Door_Drop(u32 work) noexcept;
u32 Door_StairsDown(u32 work) noexcept;
u32 Door_StairsUp(u32 work) noexcept;
u32 Door_Walk(u32 work) noexcept;
u32 Door_Wait(u32 work) noexcept;
u32 Door_WaitHidden(u32 work) noexcept;
u32 Door_Message(u32 work) noexcept;

// The lifts' shared body: player, leaf 0 and the door light move by d in y.
void Door_LiftMove(GuestAddr work, i32 d) noexcept;
// The stairs' set-up: the stairs model file loaded (waiting in the task),
// the player rebuilt and started, the camera variant drawn.
void Door_StairsLoad(GuestAddr work, GuestAddr player) noexcept;
// The camera target (or eye) point set and the camera aimed again.
void Door_CamTarget(i32 x, i32 y, i32 z) noexcept;
void Door_CamEye(i32 x, i32 y, i32 z) noexcept;
