// The KRap fighters of the versus mode (object kinds 29 and 30 of area 9): the
// pad-driven scheme (extra/pad_fighters.h) with their own values, attack
// choice, spin, attacks, hurts and super. Every side value comes from the
// FighterSide, so the bodies run on any side: VSN_FIGHTER_TWIN gives the
// versus entries.
#pragma once
#include "extra/fighter_kit.h"
#include "extra/pad_fighters.h"
#include "guest/memory.h"
#include "guest/types.h"

// ---- KRap ------------------------------------------------------------------------

inline constexpr GuestAddr kKRapWork1 = 0x74B200, kKRapWork2 = kKRapWork1 + sizeof(PadWork);
inline constexpr GuestAddr kKRapSet1 = 0x722628;
inline constexpr u32 kKRapSetBytes = 200;
inline constexpr GuestAddr kKRapSet2 = kKRapSet1 + kKRapSetBytes;
inline constexpr GuestAddr kKRapHits1 = 0x7033B8, kKRapHits2 = kKRapHits1 + 0x20;  // eight words each

// The state set's parts.
inline constexpr u32 kKRapCylinders = 0x10, kKRapSpheres = 0x28, kKRapCombo = 0x4C, kKRapMain = 0x5C,
                     kKRapAction = 0x6C, kKRapHurtTab = 0x94, kKRapAttackTab = 0xB4;
inline constexpr u32 kKRapAnimSet = 0x2550;  // model-relative
inline constexpr i16 kKRapHealth = 1200;
// Model-relative: the hit-effect table's eight entries, the landed-hit effects.
inline constexpr u32 kKRapHitEffects[8] = {0x15CFC, 0x15EB8, 0x16168, 0x15FFC, 0x162AC, 0x164B8, 0x166EC, 0x168D0};
inline constexpr u32 kKRapClawEffect = 0x16B54, kKRapLeapEffect = 0x16BD0, kKRapBiteEffect = 0x16DDC;

// A KRap side: family[0] its hit-effect table, family[1] the idle animation's first key at Init.
const FighterSide& KRap_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const PadScheme& KRap_Scheme() noexcept;

// Shared bodies.
u32 KRap_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_Super(const FighterSide& s, GuestAddr object) noexcept;
void KRap_Hurt(GuestAddr object, u32 anim, u8 frames) noexcept;
u32 KRap_Die(u32 object) noexcept;
// KRap's attacks and super on any pad scheme: the scheme's strike is the
// blow, its attack choice the chain.
u32 KRap_ClawWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_LeapWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_KickWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_BiteWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;
u32 KRap_SuperWith(const PadScheme& f, const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KRAP_ROUTINES(X) \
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
    X(Kick) \
    X(Bite) \
    X(Super)

#define VSN_KRAP_DECL(Name) VSN_FIGHTER_TWIN_DECL(KRap, Name);
VSN_KRAP_ROUTINES(VSN_KRAP_DECL)
#undef VSN_KRAP_DECL
