// FightLatch: the fighters' hit-confirm block at GameState +0xB64, cleared
// with the room state on every room entry. Entry [0] is the wave mode's
// player (slot 0) or the versus fighter of slot 1, entry [1] the versus
// fighter of slot 2. A landed hit opens the side's cancel window; the
// buttons used for a cancel are latched until the latch timer releases them.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"

#pragma pack(push, 1)
struct FightLatch {
    u8 cancel[2];         // +0x00: frames left in which the side may cancel (10 after it landed a hit)
    u8 knock_frames[2];   // +0x02: knock-back frames left (versus, 10 after the side was hit)
    i16 knock_amount[2];  // +0x04: knock-back amount (the damage of that hit)
    u16 latched[2];       // +0x08: pad bits used for a cancel, refused for the next one
    u8 latch_timer[2];    // +0x0C: frames until the latched bits are released
};
#pragma pack(pop)

static_assert(sizeof(FightLatch) == 14);
static_assert(offsetof(FightLatch, knock_frames) == 2);
static_assert(offsetof(FightLatch, knock_amount) == 4);
static_assert(offsetof(FightLatch, latched) == 8);
static_assert(offsetof(FightLatch, latch_timer) == 0xC);

inline constexpr GuestAddr kFightLatch = VSN_GS_ADDR(fight_latch);
static_assert(kFightLatch == 0x87E984);
inline FightLatch& FightLatchRef() noexcept { return g_ref<FightLatch>(kFightLatch); }
