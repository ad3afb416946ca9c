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
inline constexpr FighterSide kXh26Side = {kXh26Work,      kXh26Set,    kPlayerModel, 0,
                                          kPad1PressedOn, kPad1HeldOn, {0, 0},       kXh26DataShift};

inline constexpr XhFighterRecordB kXh26Record{
    .pressed = kXh26Work + offsetof(KInoWork, pressed),
    .held = kXh26Work + offsetof(KInoWork, held),
    .angle = kXh26Work + offsetof(KInoWork, angle),
    .foe = kXh26Work + offsetof(KInoWork, foe),
    .bits = kXh26Work + offsetof(KInoWork, bits),
    .state_copy = kXh26Work + offsetof(KInoWork, state_copy),
    .main = kXh26Set + kKInoMain,
    .ctl = kXh26Set + kKInoPick,
    .act = kXh26Set + kKInoAction,
    .atkhit = kXh26Set + kKInoLand,
    .sequence = kXh26Set + kKInoCombo,
    .power = kXh26Set + kKInoPower,
    .attack_id = kXh26Set + kKInoAttackId,
    .cylinders = kXh26Set + kKInoCylinders,
    .body = kXh26Set + kKInoWall,
    .spheres = kXh26Set + kKInoSpheres,
    .health = kKInoHealth,
    .first_anim = 22,
    .shadow_width = 8096,
    .shadow_depth = 15096,
    .head_part = 3,
    .head_160 = 2,
    .pitch_step = 96,
    .yaw_step = 128,
    .angle_after = 1,  // the angle word after the move
    .shadow_shape = 1,
    .keep_light = 1,  // keeps the light flags
    .main_entries = 4,
    .ctl_entries = kKInoActions,
    .act_entries = kKInoActions,
    .atkhit_entries = kKInoActions,
    .power_entries = kKInoActions,
};

// Xh26 routine, KIno body.
#define VSN_XH26_ROUTINES(X) \
    X(Normal, Normal) \
    X(Hit, Hit) \
    X(Die, Die) \
    X(StandCtl, PickStand) \
    X(TurnCtl, PickWalk) \
    X(WalkCtl, PickOn) \
    X(BackCtl, PickBack) \
    X(TurnPad, Steer7) \
    X(KickCtl, PickBite2) \
    X(Stand, Stand) \
    X(Turn, Walk) \
    X(TurnToFoe, Turn) \
    X(Walk, On) \
    X(Back, Back) \
    X(Dodge, Roar) \
    X(TurnAbout, About) \
    X(Punch, Bite) \
    X(Kick, Bite2) \
    X(Spin, Lunge) \
    X(SparkPunch, Land7) \
    X(SparkKick, Land8) \
    X(SparkSpin, Land9) \
    X(HitReact, Hurt) \
    X(Flinch, Flinch8) \
    X(Flinch2, Flinch9) \
    X(Fall, Dying)

u32 Xh26_Handler(u32 object) noexcept;
u32 Xh26_Init(u32 object) noexcept;
#define VSN_XH26_DECL(Name, Body) u32 Xh26_##Name(u32 object) noexcept;
VSN_XH26_ROUTINES(VSN_XH26_DECL)
#undef VSN_XH26_DECL
