// The records every creature family shares: the attack box of an attack
// animation, the creature's view of its private area from +0x1C0 (its own bit
// set, the one field every family keeps there and the shared routines read;
// each family's work record starts with it), and
// CreatureBits, the one word all creatures share (bit 0 the one-attacker
// token, the others scene bits of single families).
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"

#pragma pack(push, 1)

// One entry of the attack-box list at ObjectRecord +0xA0; the entries follow
// each other until one whose `more` byte is 0.
struct AttackBox {
    i16 offset[3];    // +0x00: centre in the space of the part (or of the body)
    i16 radius;       // +0x06
    u8 first;         // +0x08: first animation frame of the window
    u8 last;          // +0x09: last animation frame of the window
    u8 part;          // +0x0A: model part, 255 the body
    u8 more;          // +0x0B: 0 on the last entry
    i16 half_height;  // +0x0C
    u8 unused0e[2];   // +0x0E
};

// The first word of a creature's private area (ObjectRecord +0x1C0). What
// follows is each family's own: its mode word at +0x1C4 and its PrevStateWord
// at +0x1C8 or +0x1CC (the descriptor names which).
struct CreatureView {
    u32 own_bits;  // +0x1C0: the creature's own bit set; bit 0 it took the token
};

#pragma pack(pop)

static_assert(sizeof(AttackBox) == 16);
static_assert(offsetof(AttackBox, radius) == 6);
static_assert(offsetof(AttackBox, first) == 8);
static_assert(offsetof(AttackBox, last) == 9);
static_assert(offsetof(AttackBox, part) == 0xA);
static_assert(offsetof(AttackBox, more) == 0xB);
static_assert(offsetof(AttackBox, half_height) == 0xC);
static_assert(sizeof(CreatureView) == 4);

// The model block the TRex, Plesio, Ptera, Compso, Mosa and Ino families
// load their models into.
inline constexpr GuestAddr kFamilyModel = 0x640000;

inline constexpr u32 kCreatureViewAt = 0x1C0;  // ObjectRecord offset of the view
inline constexpr u32 kOwnBitsAt = 0x1C0;
inline constexpr u32 kPrevStateAt = 0x1C8;      // PrevStateWord of most families
inline constexpr u32 kPrevStateLateAt = 0x1CC;  // ... of Ptera, Pt2, Ples11 and Ples12

// CreatureBits: GameState +0xB54 (guest 0x87E974), cleared with the room state
// at every room entry.
inline constexpr GuestAddr kCreatureBits = VSN_GS_ADDR(script_word);
inline constexpr u32 kCreatureToken = 1u << 0;

inline CreatureView& CreatureAt(GuestAddr object) noexcept { return g_ref<CreatureView>(object + kCreatureViewAt); }
inline u32 CreatureBits() noexcept { return g_u32(kCreatureBits); }
inline void CreatureBits_Put(u32 v) noexcept { g_set_u32(kCreatureBits, v); }
