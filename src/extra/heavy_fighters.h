// The heavy fighters' common pieces: the KRex and KTri fighters (and the
// wave characters on their machines) share the head of their work blocks,
// the super's check, the turn toward the foe's position as it
// began, the hurt's release and tail, a reaction's end, the dying's last
// steps and the landed hit's flash and effect. Each family's own frame is
// its FighterLayout in its own file.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The first 0x18 bytes of a heavy fighter's work block.
struct HeavyWork {
    u16 pressed;  // +0x00: the pressed pad word of this frame
    u8 unused02[6];
    u32 bits;  // +0x08: bit array: kFighterHeadOn
    u8 unused0c[4];
    i16 weight;        // +0x10: weight class of the last hit
    u8 state_copy[4];  // +0x12: StateWord at the end of the last frame
    u8 unused16[2];
};
#pragma pack(pop)

static_assert(sizeof(HeavyWork) == 0x18);
static_assert(offsetof(HeavyWork, bits) == 0x08);
static_assert(offsetof(HeavyWork, weight) == 0x10);
static_assert(offsetof(HeavyWork, state_copy) == 0x12);

// A landed hit in step 1: the flash record and the effect (0: none), both model-relative.
void Heavy_Landed(const FighterSide& s, GuestAddr object, u32 flash, u32 effect) noexcept;

// The combo; the super when it completes, the action is not `super` and the
// health is at half or the refill flag is on; then Pick and Action.
void Heavy_Normal(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 super) noexcept;
// The turn toward the foe's position as it began: `anim` and `blend` at the
// start, `step` a frame, Stand after 20 frames or once facing it.
void Heavy_Turn(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim, i32 blend, i32 step,
                bool stop) noexcept;
// A hurt's start: the weight class by the blow's action (actions 0..7), the
// blow's damage with the window's bonus.
u32 Heavy_HurtStart(const FighterSide& s, GuestAddr object) noexcept;
// A reaction's start: released by a holder, targetable, still, look off.
void Heavy_Release(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// The end of a hurt: the scaled loss, 10 flash frames, the refill, a death
// below 0, main[top] at once.
u32 Heavy_HurtEnd(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 damage) noexcept;
// A reaction's end: Turn while 0x08 is held without up, else Stand.
void Heavy_ReactionEnd(GuestAddr object, u16 held) noexcept;
// The dying's last steps: at the animation's end step 2 with the dead flags
// and the layers; in step 2 the bout's end or the game over every frame.
// True when the animation ended this frame.
bool Heavy_DyingStep(GuestAddr object) noexcept;
