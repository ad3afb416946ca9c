// The wave mode's character 10 (object kind 24 of area 9, the player in
// slot 0): the KTri fighter's machine run as an instance of its own on the
// second generation's frame and set-up (extra/wave_chars_b.h). Its work
// words are a KTri work block at 0x75BD58, its tables a KTri state set at
// 0x73B2D8 that names Xh24 routines, and its data file lies where the KTri
// side-1 file's addresses are plus 0xA3C (which also brings the animation
// set to 0x665D00, the one Stage_Load gives). What differs from the versus
// fighter is the framework's (the frame, the set-up, the target list as the
// foe, blows against every hittable object) and one rule of its own: the
// run, the shot and the attacks leave the speed alone on their entry frame.
#pragma once
#include "extra/ktri.h"
#include "extra/wave_chars_b.h"
#include "guest/types.h"

inline constexpr GuestAddr kXh24Work = 0x75BD58;  // a KTriWork
inline constexpr GuestAddr kXh24Set = 0x73B2D8;   // a KTri FighterStateSet with Xh24 routines
inline constexpr i32 kXh24DataShift = 0xA3C;      // above the KTri side-1 twin of every data address
inline constexpr i16 kXh24Health = 2200;

const FighterSide& Xh24_Side() noexcept;
const XhFighterRecordB& Xh24_Record() noexcept;
inline KTriWork& Xh24Work() noexcept { return KTriWorkOf(Xh24_Side()); }

// Each routine of the tables with the KTri body it runs on the Xh24 side.
#define VSN_XH24_ROUTINES(X) \
    X(Normal, Normal) \
    X(Hit, Hit) \
    X(Die, Die) \
    X(StandCtl, PickStand) \
    X(TurnCtl, PickWalk) \
    X(WalkCtl, PickOn) \
    X(RunCtl, PickCharge) \
    X(BackCtl, PickBack) \
    X(TurnPad, Steer6) \
    X(SuperCtl, PickSuper) \
    X(Stand, Stand) \
    X(Turn, Walk) \
    X(TurnToFoe, Turn) \
    X(Walk, On) \
    X(Run, Charge) \
    X(Back, Back) \
    X(Shot, Roar) \
    X(Burst, Gore) \
    X(SideShot, Swipe) \
    X(Super, Super) \
    X(HitReact, Hurt) \
    X(Flinch, Flinch8) \
    X(Flinch2, Flinch9) \
    X(Down, Knock) \
    X(Fall, Dying) \
    X(SparkShot, Land4) \
    X(SparkBurst, Land7) \
    X(SparkSide, Land8)

u32 Xh24_Handler(u32 object) noexcept;
u32 Xh24_Init(u32 object) noexcept;
#define VSN_XH24_DECL(Name, Body) u32 Xh24_##Name(u32 object) noexcept;
VSN_XH24_ROUTINES(VSN_XH24_DECL)
#undef VSN_XH24_DECL
