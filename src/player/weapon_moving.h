// Walking forwards (slot 5) and backing off (slot 6) with the weapon raised.
// Every weapon's Walk and Back routine is one of two bodies run with a row of
// parameters: the start animation, the speeds, the steering, which press
// switches direction, the stop rule and what a shot does. The four weapons
// whose Walk is the plain generic body (and the heavy weapons' Back) pass a
// WalkRecord; the others carry their values built into their rows.
#pragma once
#include "guest/types.h"

// What a moving shot runs for the weapons that shoot through a routine.
using MoveShotFn = void (*)(GuestAddr object);

// The generic Walk's parameter record, in its field order.
struct WalkRecord {
    i16 entry_speed;    // 0: the speed is not written on entry
    i16 run_speed;      // written every running frame
    u8 kind;            // kWeaponHeavy, kWeaponBare
    u8 back_on_press;   // 1: a new press of down switches to Back, 0: down held
    u8 stop_clears;     // 1: the speed is 0 when up is released
    i16 release_speed;  // the plain walk's speed when aim is released
    MoveShotFn shot;    // nullptr: leave through the firing action
};

// The StateWords these slots write besides the weapon layer's.
inline constexpr u32 kWsReadyMoving = 0xFF000501;     // Ready, raised from the moving pose
inline constexpr u32 kWsPlainWalk = 0x00010201;       // plain walk, step 1
inline constexpr u32 kWsPlainBack = 0x00010401;       // plain back-off, step 1
inline constexpr u32 kWsPlainBackStart = 0x00000401;  // plain back-off, step 0

// The generic bodies.
void Weapon_WalkBody(GuestAddr object, const WalkRecord& record) noexcept;
void Weapon_BackBody(GuestAddr object, MoveShotFn shot, u32 kind) noexcept;

// The slot routines (argument the player object).
u32 Bare_Walk(u32 object) noexcept;
u32 Gun_Walk(u32 object) noexcept;
u32 Shotgun_Walk(u32 object) noexcept;
u32 Rifle_Walk(u32 object) noexcept;
u32 Spray_Walk(u32 object) noexcept;
u32 MGun_Walk(u32 object) noexcept;
u32 Twin_Walk(u32 object) noexcept;
u32 Weapon7_Walk(u32 object) noexcept;
u32 Heavy10_Walk(u32 object) noexcept;
u32 Heavy11_Walk(u32 object) noexcept;
u32 Bare_Back(u32 object) noexcept;
u32 Gun_Back(u32 object) noexcept;
u32 Shotgun_Back(u32 object) noexcept;
u32 Rifle_Back(u32 object) noexcept;
u32 Spray_Back(u32 object) noexcept;
u32 MGun_Back(u32 object) noexcept;
u32 Twin_Back(u32 object) noexcept;
u32 Weapon7_Back(u32 object) noexcept;
u32 Heavy10_Back(u32 object) noexcept;
u32 Heavy11_Back(u32 object) noexcept;
