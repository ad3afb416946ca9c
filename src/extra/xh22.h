// The wave mode's character 8 (object kind 22 of area 9, the player in
// slot 0): the KAllo fighter's machine as an instance of its own on the
// second generation's frame and set-up. Its work words repeat the KAllo
// work block at a base of their own, its tables lie in a KAllo
// FighterStateSet whose entries name Xh22 routines, and every data-file
// address is 0xAB4 above the KAllo side-1 twin's (so the KAllo animation set
// lands on Stage_Load's set at 0x665D00). Each Xh22 routine runs the KAllo
// body of the same rule with the Xh22 side.
#pragma once
#include "extra/fighter_kit.h"
#include "extra/kallo.h"
#include "extra/wave_chars_b.h"
#include "guest/types.h"

inline constexpr GuestAddr kXh22Work = 0x746C48;  // KAlloWork
inline constexpr GuestAddr kXh22Set = 0x71B030;   // a KAllo FighterStateSet with Xh22 routines
inline constexpr i32 kXh22DataShift = 0xAB4;      // above the KAllo side-1 twin of every data address
inline constexpr i16 kXh22Health = 1500;

const FighterSide& Xh22_Side() noexcept;
const XhFighterRecordB& Xh22_Record() noexcept;
inline KAlloWork& Xh22Work() noexcept { return KAlloWorkOf(Xh22_Side()); }

// Each Xh22 routine and the KAllo body it runs. TurnPad14 is the second
// table entry of the one TurnPad routine.
#define VSN_XH22_ROUTINES(X) \
    X(Normal, Normal) \
    X(Hit, Hit) \
    X(Die, Die) \
    X(StandCtl, PickStand) \
    X(TurnCtl, PickWalk) \
    X(WalkCtl, PickOn) \
    X(RunCtl, PickRun) \
    X(BackCtl, PickBack) \
    X(GuardCtl, PickFace) \
    X(StepCtl, PickStep) \
    X(ShotCtl, PickBite) \
    X(TurnPad, Steer13) \
    X(Stand, Stand) \
    X(Turn, Walk) \
    X(TurnToFoe, Turn) \
    X(Walk, On) \
    X(Run, Run) \
    X(Back, Back) \
    X(TurnAbout, About) \
    X(Guard, Face) \
    X(SideStep, Step) \
    X(Pose, Roar9) \
    X(Super, Rage) \
    X(Roll, Roar) \
    X(Lunge, Bite) \
    X(Dash, Charge) \
    X(Shot, Tail) \
    X(Kick, Sweep) \
    X(SparkShot, LandBite) \
    X(SparkShot2, LandTail) \
    X(SparkKick, LandSweep) \
    X(HitReact, Hurt) \
    X(Flinch, Flinch8) \
    X(Flinch2, Flinch9) \
    X(Thrown, Thrown) \
    X(Blocked, Knocked) \
    X(Fall, Dying) \
    X(FallThrown, DyingSide)

u32 Xh22_Handler(u32 object) noexcept;
u32 Xh22_Init(u32 object) noexcept;
// The power-up's glow and count-down, after the state routine every frame.
u32 Xh22_Glow(u32 object) noexcept;
#define VSN_XH22_DECL(Name, Body) u32 Xh22_##Name(u32 object) noexcept;
VSN_XH22_ROUTINES(VSN_XH22_DECL)
#undef VSN_XH22_DECL
