// Small services shared by the game opcodes of the script: the argument and
// address checks on top of the interpreter's, and the walk along a chain of
// body parts. Room scripts are outside input, so every address an opcode takes
// from its arguments or follows through a record is checked before use.
#pragma once
#include "guest/memory.h"
#include "guest/types.h"
#include "state/script_control.h"
#include "world/script.h"

namespace script_ops {

// Links a chain walk follows at most: the largest part pool (25 parts for each
// of 256 object slots). A longer walk can only be a loop in damaged data.
inline constexpr u32 kMaxChainSteps = 25 * 256;

inline ScriptThread& Th(GuestAddr t) noexcept { return g_ref<ScriptThread>(t); }

// pc + 2, go on in the same frame.
inline u32 Next(GuestAddr t) noexcept {
    Th(t).pc += 2;
    return 0;
}
// pc + 2 and yield.
inline u32 NextYield(GuestAddr t) noexcept {
    Th(t).pc += 2;
    return 1;
}

// True when the n bytes from a lie in committed guest memory.
inline bool InGuest(u64 a, u64 n) noexcept { return a >= kGuestLow && a + n <= kGuestEnd; }

// The n bytes from `a`, an address taken from a script's arguments or a room
// record, lie in committed guest memory; else the thread stops.
inline bool AddrFits(GuestAddr t, u64 a, u64 n) noexcept {
    if (InGuest(a, n)) return true;
    Script_Stop(t, ScriptStop::Address);
    return false;
}

// Part k of the chain from `first` (k links along +0x54; k <= 0 gives first).
// 0 when the chain ends first; a link outside guest memory or a walk longer
// than any chain stops the thread and gives 0 (*stopped then true).
GuestAddr ChainPart(GuestAddr t, GuestAddr first, i32 k, bool* stopped) noexcept;

}  // namespace script_ops
