// The wave mode's creature characters of the first generation: Xh20 (object
// kind 20, character 4) and Xh21 (kind 21, character 7), playable on pad 1.
//
// They are twins of the versus fighters: Xh20's state set at 0x738188 lies
// in KRap's layout, Xh21's at 0x7376B8 in KOvi's, and their movement states
// run the pad scheme's bodies (extra/krap.h) with their own values. What
// differs is their own: the target list drives the turns toward a target,
// every blow goes through the shot resolver (Weapon_Hit) so it hits every
// hittable creature, the about-turn is one animation with the half turn at
// its end, and they are the player (PlayerWork, the breathing, the zones,
// game over at death).
#pragma once
#include "guest/memory.h"
#include "guest/types.h"

// A character's constant record, passed to the shared bodies.
struct XhFighterRecordA {
    GuestAddr pad_block;  // two u16: +0 copy of pad 1's pressed word, +2 of its held word
    i16 health;           // initial and maximum health, the refill of flag (0,11)
    GuestAddr main;       // routine ids by top state
    GuestAddr normal;     // by action
    GuestAddr hit;        // by hit kind
    GuestAddr attack;     // by step
    GuestAddr sequence;   // the super move's ComboSequence
    GuestAddr cylinders;  // for ObjectRecord +0x12C
    GuestAddr body;       // for +0x128
    GuestAddr spheres;    // HitSphere list for +0x134
    u32 shadow_width, shadow_depth;
};

inline constexpr XhFighterRecordA kXh20Record = {0x74E62C, 1200,     0x7381E4, 0x7381F4, 0x73821C, 0x73823C,
                                                 0x7381D4, 0x738198, 0x738188, 0x7381B0, 5900,     8000};
inline constexpr XhFighterRecordA kXh21Record = {0x74DB8C, 1000,     0x737700, 0x737710, 0x737738, 0x737758,
                                                 0x7376F0, 0x7376C8, 0x7376B8, 0x7376D8, 4800,     5400};

// The hurt reactions' effect tables (four descriptors each).
inline constexpr GuestAddr kXh20LightEffects = 0x703500, kXh21DownEffects = 0x703478, kXh21FallEffects = 0x703488;
// Where the characters' data files put what the versus sides' put at the model's offsets.
inline constexpr i32 kXh20DataShift = 0x12B0, kXh21DataShift = 0x1788;

// Shared bodies.
u32 XhA_Handler(const XhFighterRecordA& r, GuestAddr object) noexcept;
u32 XhA_Init(const XhFighterRecordA& r, GuestAddr object) noexcept;
// A hurt's damage step: still, health less the scaled damage, hit, the next
// step; below 0 health the dying (StateWord 3) and untargetable.
void XhA_Hurt(const XhFighterRecordA& r, GuestAddr object) noexcept;
// The shot resolver from body part n with AttackRecord `kind`: the number of
// objects hit (0 when the body has no part n).
u32 XhA_Strike(GuestAddr object, u32 part, u32 kind) noexcept;

#define VSN_XH20_ROUTINES(X) \
    X(Handler) \
    X(Init) \
    X(Normal) \
    X(Hit) \
    X(Stand) \
    X(Walk) \
    X(Run) \
    X(Back) \
    X(Attack) \
    X(TurnSpot) \
    X(TurnAbout) \
    X(Dodge) \
    X(TurnFirst) \
    X(TurnNext) \
    X(HurtLight) \
    X(HurtDown) \
    X(HurtFall) \
    X(Punch) \
    X(Kick) \
    X(Spin) \
    X(Low) \
    X(Super)

#define VSN_XH_DECL(Name) \
    u32 Xh20_##Name(u32 object) noexcept; \
    u32 Xh21_##Name(u32 object) noexcept;
VSN_XH20_ROUTINES(VSN_XH_DECL)
#undef VSN_XH_DECL
// Both characters die through Xh20_Die.
u32 Xh20_Die(u32 object) noexcept;
