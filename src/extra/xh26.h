// The wave mode's regenerating creature (object kind 26 of area 9,
// character 12): the KIno fighter played on pad 1 on the second
// generation's frame (extra/wave_chars_b.h). Its state set at 0x7224C8 lies
// in KIno's layout with Xh26 routines, its work words are a KIno work block
// at 0x74B1A8, and every data address is the KIno side-1 one + 0x14B0, which
// also brings KIno's animation set to 0x665D00. Every rule past the frame
// and the set-up is KIno's: the Xh26 entries run the KIno bodies on the
// character's side (renamed as the character names its moves).
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "extra/kino.h"
#include "extra/wave_chars_b.h"
#include "world/room_load.h"
#include "guest/frame_words.h"
#include "guest/types.h"

inline constexpr GuestAddr kXh26Work = 0x74B1A8;  // KInoWork
inline constexpr GuestAddr kXh26Set = 0x7224C8;   // a KIno FighterStateSet with Xh26 routines
inline constexpr i32 kXh26DataShift = 0x14B0;     // above the KIno side-1 twin of every data address

// The side the KIno bodies run on: pad 1, the shot resolver against every
// hittable object (foe slot 0), side 1's model address with the shift.
inline constexpr FighterSide kXh26Side = {kXh26Work, kXh26Set, kPlayerModel, 0, kPad1PressedOn, kPad1HeldOn,
                                          {0, 0}, kXh26DataShift};

inline constexpr XhFighterRecordB kXh26Record = {
    kXh26Work + offsetof(KInoWork, pressed),
    kXh26Work + offsetof(KInoWork, held),
    kXh26Work + offsetof(KInoWork, angle),
    kXh26Work + offsetof(KInoWork, foe),
    kXh26Work + offsetof(KInoWork, bits),
    kXh26Work + offsetof(KInoWork, state_copy),
    0,  // no stun sum
    kXh26Set + kKInoMain,
    kXh26Set + kKInoPick,
    kXh26Set + kKInoAction,
    kXh26Set + kKInoLand,
    kXh26Set + kKInoCombo,
    kXh26Set + kKInoPower,
    kXh26Set + kKInoAttackId,
    kXh26Set + kKInoCylinders,
    kXh26Set + kKInoWall,
    kXh26Set + kKInoSpheres,
    kKInoHealth,
    22,     // first animation
    0,      // no glow
    8096, 15096,
    3, 2, 96, 128,
    0, 0, 0,  // no pack, foe copy or count-down
    0,        // collides with objects
    1,        // the angle word after the move
    1,        // shadow shape
    1,        // keeps the light flags
    4, kKInoActions, kKInoActions, kKInoActions, kKInoActions,
};

// Xh26 routine, KIno body.
#define VSN_XH26_ROUTINES(X)                                                                                   \
    X(Normal, Normal) X(Hit, Hit) X(Die, Die) X(StandCtl, PickStand) X(TurnCtl, PickWalk) X(WalkCtl, PickOn)    \
    X(BackCtl, PickBack) X(TurnPad, Steer7) X(KickCtl, PickBite2) X(Stand, Stand) X(Turn, Walk)                 \
    X(TurnToFoe, Turn) X(Walk, On) X(Back, Back) X(Dodge, Roar) X(TurnAbout, About) X(Punch, Bite)             \
    X(Kick, Bite2) X(Spin, Lunge) X(SparkPunch, Land7) X(SparkKick, Land8) X(SparkSpin, Land9)                  \
    X(HitReact, Hurt) X(Flinch, Flinch8) X(Flinch2, Flinch9) X(Fall, Dying)

u32 Xh26_Handler(u32 object) noexcept;
u32 Xh26_Init(u32 object) noexcept;
#define VSN_XH26_DECL(Name, Body) u32 Xh26_##Name(u32 object) noexcept;
VSN_XH26_ROUTINES(VSN_XH26_DECL)
#undef VSN_XH26_DECL
