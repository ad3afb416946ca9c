// The fighting core every pad-driven fighter of the extra modes shares: combo
// completions, the super move, the attack windows of the playing animation
// and whether they land, the next target of a character that cycles them,
// and the cancel window a landed hit opens. No state machine of its own:
// fighters and controllers call each routine once a frame.
//
// The records they talk through: SuperMoveRecord (one for the game), a
// ComboSequence in each fighter's guest data, FighterView (the pending hit a
// blow leaves on its target, ObjectRecord +0x1C0) and FightLatch
// (state/fight_latch.h). An attack window is an AttackBox of the animation
// (ObjectRecord +0xA0), the record the creatures' attack test reads too.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_flags.h"

#pragma pack(push, 1)

// The running super move (guest 0x747A00, zero at start).
struct SuperMoveRecord {
    i16 press_counter;  // +0x00: press counter of the hidden versus toggle
    i16 size_class;     // +0x02: 1 small creature, 2 big creature
    i16 shock_turn;     // +0x04: shock-shape turn
    u8 unused06[2];     // +0x06
    i16 pos[3];         // +0x08: attacker position when the move started
    u8 unused0e[2];     // +0x0E
    i32 shock_frames;   // +0x10: 25 at start
    u8 unused14[4];     // +0x14
    i32 shock_phase;    // +0x18: 0 at start
    i16 palette_mark;   // +0x1C: palette-row-loaded mark of the wave mode
    u32 flash;          // +0x1E: flash step (low half, 0..2) and active (high half, 1 while the flash runs)
};

// A super move's pad sequence; step and window are run-time state kept in
// the guest data itself.
struct ComboSequence {
    u16 step;      // +0x00: index of the next mask to match
    u16 window;    // +0x02: frames left to match it, 0 = no step in progress
    u16 masks[1];  // +0x04: pad masks, ended by 0xFFFF
};

// A fighter's view of ObjectRecord +0x1C0: the blow that landed on it.
struct FighterView {
    i16 pending_hit;  // +0x1C0: 1 = a fighter blow landed on this object
    u16 attack_id;    // +0x1C2: that blow's attack id
};

#pragma pack(pop)

static_assert(sizeof(SuperMoveRecord) == 0x22);
static_assert(offsetof(SuperMoveRecord, pos) == 0x08);
static_assert(offsetof(SuperMoveRecord, shock_frames) == 0x10);
static_assert(offsetof(SuperMoveRecord, shock_phase) == 0x18);
static_assert(offsetof(SuperMoveRecord, palette_mark) == 0x1C);
static_assert(offsetof(SuperMoveRecord, flash) == 0x1E);
static_assert(offsetof(ComboSequence, masks) == 4);
static_assert(sizeof(FighterView) == 4);

inline constexpr GuestAddr kSuperMove = 0x747A00;
inline constexpr GuestAddr kSuperAttacker = 0x748088;  // u32: the attacking ObjectRecord
inline constexpr u32 kSuperFlashStart = 0x00010000;    // step 0, active 1
inline constexpr u32 kFighterViewAt = 0x1C0;

inline SuperMoveRecord& SuperMove() noexcept { return g_ref<SuperMoveRecord>(kSuperMove); }
inline bool SuperMove_Active() noexcept { return (SuperMove().flash >> 16) != 0; }
inline FighterView& FighterViewOf(GuestAddr object) noexcept { return g_ref<FighterView>(object + kFighterViewAt); }

// The extra modes' flags.
inline constexpr GameFlag kFlagSuperRunning{7, 27};  // a super move runs (knock-back suspended)
inline constexpr GameFlag kFlagSlot1Hit{7, 28};
inline constexpr GameFlag kFlagSlot2Hit{7, 29};
inline constexpr GameFlag kFlagFighterDone{7, 30};   // a fighter has finished dying
inline constexpr GameFlag kFlagVersusCamera{7, 31};  // the versus controller drives the camera

// Attack results (+0x119) besides a window's index.
inline constexpr u8 kKofMissed = 254;  // a live window missed
inline constexpr u8 kKofNoWindow = 255;

inline constexpr u16 kComboEnd = 0xFFFF;
inline constexpr u8 kComboWindow = 10;

// 1 when this call matched the sequence's last mask.
i32 Combo_Input(GuestAddr sequence, u16 bits) noexcept;
// Starts the attacker's super move.
u32 Kof_Super(u32 attacker) noexcept;
// The attacker's windows in the playing animation against foe slot 1 or 2
// (Kof_HitFoe) or, for slot 0, every hittable object (Weapon_Hit); the
// result in +0x119. AttackRecord[kind] is rewritten for every live window.
void Kof_Attack(GuestAddr attacker, u32 foe_slot, i16 power, u16 attack_id, u32 kind) noexcept;
// The kind's attack against the foe's hit spheres: 1 when it landed (the
// foe's hit fields and pending hit written, its StateWord left alone).
i32 Kof_HitFoe(GuestAddr matrix, GuestAddr origin, u32 kind, u32 foe_slot) noexcept;
// The next target after `current` (0: from slot 1) into PlayerWork +0x14.
u32 Target_Next(u32 current) noexcept;
// The cancel rule of one side for this frame: `pressed` its newly pressed
// bits, `reload` the latch timer's reload (20 versus, 30 wave mode),
// `release_open` whether the latched bits may be released now (versus: the
// foe is in Normal). 1 when the side cancelled its action.
u32 Fight_CancelStep(u32 side, GuestAddr own, u16 pressed, u8 reload, bool release_open) noexcept;
