// The KOvi fighters of the versus mode (object kinds 31 and 32 of area 9):
// the pad-driven scheme of extra/pad_fighters.h with their own values, attack
// choice, spin, back hop, attacks (two of which hit only through the shot
// effect they spawn), hurts and dying.
#pragma once
#include "extra/fighter_kit.h"
#include "extra/pad_fighters.h"
#include "guest/memory.h"
#include "guest/types.h"

inline constexpr GuestAddr kKOviWork1 = 0x74B4D8, kKOviWork2 = kKOviWork1 + sizeof(PadWork);
inline constexpr GuestAddr kKOviSet1 = 0x723498;
inline constexpr u32 kKOviSetBytes = 0xB8;  // 0xB4 laid, the last 4 bytes not given
inline constexpr GuestAddr kKOviSet2 = kKOviSet1 + kKOviSetBytes;
inline constexpr GuestAddr kKOviHits1 = 0x7033F8, kKOviHits2 = kKOviHits1 + 0x20;  // eight words each

// The state set's parts.
inline constexpr u32 kKOviCylinders = 0x10, kKOviSpheres = 0x20, kKOviCombo = 0x38, kKOviMain = 0x48,
                     kKOviAction = 0x58, kKOviHurtTab = 0x80, kKOviAttackTab = 0xA0;
inline constexpr u32 kKOviAnimSet = 0x2078;  // model-relative
inline constexpr i16 kKOviHealth = 1000;
// Model-relative: the hit-effect table's two halves, the effects.
inline constexpr u32 kKOviHitEffects[8] = {0x144E4, 0x145B0, 0x146F4, 0x14838, 0x1497C, 0x14BB0, 0x14CA4, 0x14D98};
inline constexpr u32 kKOviShotEffect = 0x15A3C, kKOviHitEffect = 0x13788, kKOviLightEffects[2] = {0x14DC4, 0x15360};

// A KOvi side: the side's words with family[0] and family[1] the hit-effect
// table's two halves, and the idle animation's first key at Init.
struct KOviSide {
    FighterSide side;
    u32 first_key;
};

const KOviSide& KOvi_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const PadScheme& KOvi_Scheme() noexcept;

// Shared bodies.
u32 KOvi_Handler(const KOviSide& s, GuestAddr object) noexcept;
u32 KOvi_Init(const KOviSide& s, GuestAddr object) noexcept;
void KOvi_Hurt(GuestAddr object, u32 anim) noexcept;
u32 KOvi_Die(u32 object) noexcept;
// KOvi's attacks and super on any pad scheme: the scheme's strike is the
// blow, its attack choice the chain (where 0x20 held is always the Butt).
u32 KOvi_ClawWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KOvi_LeapWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KOvi_KickWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KOvi_ButtWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KOvi_SuperWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
// Back on any pad scheme with the back hop: steps 2 and 3 are the hop, with
// no turning and no pad tests; after the hop's frame 27 down held and cancel
// pressed hop again.
u32 KOvi_BackWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KOVI_ROUTINES(X) \
    X(Handler) \
    X(Init) \
    X(Normal) \
    X(HurtLight) \
    X(HurtBack) \
    X(HurtHard) \
    X(Hit) \
    X(Stand) \
    X(Walk) \
    X(Run) \
    X(Back) \
    X(Attack) \
    X(Turn) \
    X(Spin) \
    X(Taunt) \
    X(Face8) \
    X(Face9) \
    X(Claw) \
    X(Leap) \
    X(Butt) \
    X(Kick) \
    X(Super)

#define VSN_KOVI_DECL(Name) VSN_FIGHTER_TWIN_DECL(KOvi, Name);
VSN_KOVI_ROUTINES(VSN_KOVI_DECL)
#undef VSN_KOVI_DECL
