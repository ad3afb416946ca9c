// The Compso family (object kind 13): the small runner that turns toward the
// point the zone tracker gives it and runs at one speed at exactly the
// player's height, drawn only inside the room's hidden zone. A hit stops it
// for good: it stands in Hit from then on and its health keeps falling by the
// last blow each frame, without dying or scoring. Its frame is the
// protocol's with no hooks.
#pragma once
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/types.h"

// The family's descriptor (compso.cpp).
extern const CreatureFamily kCompsoFamily;

// The data in the image, one run from the shape lists to the last table.
inline constexpr GuestAddr kCompsoCylinders = 0x7213A0;  // ObjectRecord +0x12C
inline constexpr GuestAddr kCompsoBody = 0x7213B0;       // ObjectRecord +0x128
inline constexpr GuestAddr kCompsoSpheres = 0x7213C0;    // ObjectRecord +0x134
inline constexpr GuestAddr kCompsoMain = 0x7213CC, kCompsoThink = 0x7213E0, kCompsoAct = 0x7213E4,
                           kCompsoHitTab = 0x7213E8, kCompsoDieTab = 0x7213FC, kCompsoAttackHit = 0x721410,
                           kCompsoImageEnd = 0x721414;
inline constexpr GuestAddr kCompsoModel = kFamilyModel, kCompsoAnims = 0x640868;

u32 Compso_Handler(u32 compso) noexcept;
u32 Compso_Init(u32 compso) noexcept;
u32 Compso_Normal(u32 compso) noexcept;
u32 Compso_Hit(u32 compso) noexcept;
u32 Compso_Die(u32 compso) noexcept;
u32 Compso_Turn(u32 compso) noexcept;
u32 Compso_Cling(u32 compso) noexcept;
u32 Compso_Damage(u32 compso) noexcept;
u32 Compso_Fade(u32 compso) noexcept;
