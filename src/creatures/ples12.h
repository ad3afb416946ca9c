// The Ples12 family (object kind 12): the Ples11's build in a scene that
// streams past the player. Unless an action holds it, it drifts 100 along +z
// a frame; it sweeps at the player from the side within 7000, leaps across
// the water in a pattern drawn per creature until it leaves the leaping
// area, trails bubbles from its first ring and dies at once from a hit on
// its head. Its blows are light and its kills count on the combo counter.
// Where it acts as the Ples11 it runs the Ples11's code (ples11.h).
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/ples11.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The fields the Ples12 keeps where the Ples11 (Ples11Work) has none.
struct Ples12View {
    CreatureView view;   // +0x1C0: OwnBits
    i32 pattern;         // +0x1C4: leap pattern, 0 none, 1 random side, 2 variant 0, 3 variant 1
    i16 attack_delay;    // +0x1C8: 60 or 90 when the token is taken, less 1 a frame
    u8 unused1ca[0x52];  // +0x1CA
    i32 bubble_count;    // +0x21C: frames since the last bubble
};
#pragma pack(pop)

static_assert(sizeof(Ples12View) == 0x60);
static_assert(offsetof(Ples12View, pattern) == 0x1C4 - 0x1C0);
static_assert(offsetof(Ples12View, attack_delay) == 0x1C8 - 0x1C0);
static_assert(offsetof(Ples12View, bubble_count) == 0x21C - 0x1C0);
static_assert(offsetof(Ples12View, pattern) == offsetof(Ples11Work, family1c4));
static_assert(offsetof(Ples12View, bubble_count) == offsetof(Ples11Work, family21c));

inline Ples12View& Ples12At(GuestAddr creature) noexcept { return g_ref<Ples12View>(creature + kCreatureViewAt); }

// OwnBits.
inline constexpr u32 kPles12Held = 1u << 3;     // an action holds it: no drift this frame
inline constexpr u32 kPles12NoLeaps = 1u << 4;  // it has left the leaping area

inline constexpr GuestAddr kPles12Anims = kPlesModel + 0x4924;  // inside the model block every kind loads into

// The family's descriptor (ples12.cpp).
extern const CreatureFamily kPles12Family;

// Object-kind routine, handler and main entries.
u32 Ples12_Type(u32 creature) noexcept;
u32 Ples12_Handler(u32 creature) noexcept;
u32 Ples12_Init(u32 creature) noexcept;
u32 Ples12_Normal(u32 creature) noexcept;
u32 Ples12_Hit(u32 creature) noexcept;
u32 Ples12_Die(u32 creature) noexcept;
// 0 when it chose the side sweep, else the squared distance.
u32 Ples12_Decide(u32 creature) noexcept;
// One bubble every fourth frame from ring A.
void Ples12_Bubbles(GuestAddr creature) noexcept;
// A new leap pattern: OwnBits bit 4 cleared, then after an even draw
// Rand8 & 3, after an odd one 0.
void Ples12_Reroll(GuestAddr creature) noexcept;
// Lets the player's struggle go, the token and the pattern, and removes it.
void Ples12_Remove(GuestAddr creature) noexcept;

u32 Ples12_ThinkWait(u32 creature) noexcept;
u32 Ples12_ThinkSwim(u32 creature) noexcept;
u32 Ples12_Wait2(u32 creature) noexcept;
u32 Ples12_Swim(u32 creature) noexcept;
u32 Ples12_Leap(u32 creature) noexcept;
u32 Ples12_Dive(u32 creature) noexcept;
u32 Ples12_Rise(u32 creature) noexcept;
u32 Ples12_Lunge(u32 creature) noexcept;
u32 Ples12_Bite(u32 creature) noexcept;
u32 Ples12_Side(u32 creature) noexcept;
u32 Ples12_Resurface(u32 creature) noexcept;
u32 Ples12_Damage(u32 creature) noexcept;
u32 Ples12_Flinch(u32 creature) noexcept;
u32 Ples12_Knock(u32 creature) noexcept;
u32 Ples12_Stun(u32 creature) noexcept;
u32 Ples12_Dead(u32 creature) noexcept;
u32 Ples12_BiteHit(u32 creature) noexcept;
u32 Ples12_SideHit(u32 creature) noexcept;
u32 Ples12_ResurfaceHit(u32 creature) noexcept;
u32 Ples12_SnapHit(u32 creature) noexcept;
