// The wave mode's human fighter (object kind 23 of area 9, the player in
// slot 0). It runs the KRex fighter's machine as an instance of its own: its
// work block and state set at fixed addresses, pad 1, its data file at the
// player's model address, every data address 0xB7C above the KRex side-1
// twin. What differs lives here: the foe is the target list's current
// target, the blows go through the shot test against every enemy (foe slot
// 0), and the player's duties (PlayerWork, zones, breathing, the flash
// count-down of every object).
#pragma once
#include "extra/fighter_kit.h"
#include "extra/krex.h"
#include "guest/types.h"
#include "world/room_load.h"

inline constexpr GuestAddr kHumWork = 0x759E88;  // KRexWork
inline constexpr GuestAddr kHumSet = 0x73B030;   // a KRex FighterStateSet with Hum routines
inline constexpr GuestAddr kHumModel = kPlayerModel;
inline constexpr i32 kHumDataShift = 0xB7C;  // above the KRex side-1 twin of every data address
inline constexpr i16 kHumHealth = 2000;

const FighterSide& Hum_Side() noexcept;
inline KRexWork& HumWork() noexcept { return KRexWorkOf(Hum_Side()); }

#define VSN_HUM_ROUTINES(X) \
    X(Normal, Normal) \
    X(Hit, Hit) \
    X(Die, Die) \
    X(StandCtl, PickStand) \
    X(Stand, Stand) \
    X(WalkCtl, PickWalk) \
    X(Walk, Walk) \
    X(Turn, Turn) \
    X(RunCtl, PickOn) \
    X(Run, On) \
    X(DashCtl, PickRun) \
    X(Dash, Run) \
    X(BackCtl, PickBack) \
    X(Back, Back) \
    X(SuperCtl, Steer6) \
    X(Super, Super) \
    X(Taunt, Roar) \
    X(Machete, LongRoar) \
    X(Gun9Ctl, Steer9) \
    X(Gun9, Bite) \
    X(Gun10Ctl, Steer10) \
    X(Gun10, Swing) \
    X(Gun11Ctl, Steer11) \
    X(Gun11, Tail) \
    X(Spark9, LandBite) \
    X(Spark10, LandSwing) \
    X(Spark11, LandTail) \
    X(Spark4, LandRun) \
    X(Hurt, Hurt) \
    X(Down1, Flinch8) \
    X(Down2, Flinch9) \
    X(Away, Stagger) \
    X(Dead, Dying)

u32 Hum_Handler(u32 object) noexcept;
u32 Hum_Init(u32 object) noexcept;
// The frame's blow: the KRex rule with the target as the foe.
u32 Hum_Attack(u32 object) noexcept;
#define VSN_HUM_DECL(Name, Body) u32 Hum_##Name(u32 object) noexcept;
VSN_HUM_ROUTINES(VSN_HUM_DECL)
#undef VSN_HUM_DECL
