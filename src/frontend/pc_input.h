// The PC input tables the options screens show and edit: the key-binding
// table (DirectInput scan code -> pad bits), the key names, and the
// pad-layout table (controller button number -> pad bits). Their defaults
// are in the data image; the live tables lie in guest memory and are filled
// at start-up. The device reading applies the live tables every pass.
#pragma once
#include "guest/frame_words.h"
#include "guest/types.h"
#include "platform/input.h"
#include "state/game_state.h"

// Live tables and words in guest memory.
inline constexpr GuestAddr kKeyBindings = 0x865EFC;    // 64 x {u16 key code, u16 pad bits}
inline constexpr GuestAddr kPadLayout = 0x8660FC;      // 10 x {u16 button number, u16 pad bits}
inline constexpr GuestAddr kFixedKeysWord = 0x866140;  // u32
inline constexpr GuestAddr kEscapeWord = 0x865EF8;     // u32, nothing writes it
// Defaults and names in the data image.
inline constexpr GuestAddr kKeyBindingDefaults = 0x73BDB8;
inline constexpr GuestAddr kPadLayoutDefaults = 0x73BEB8;
inline constexpr GuestAddr kKeyNames = 0x73BB98;  // {u32 key code, u32 name}, ended by code 0
inline constexpr u32 kKeyNameCount = 55;

// The game type byte: 2 while the two-player versus mode runs.
inline constexpr GuestAddr kGameTypeByte = VSN_GS_ADDR(game_type);

// The guest address of a key's name, 0 when the key has none.
GuestAddr PcIn_KeyName(u32 code) noexcept;
// The key code of the first binding whose pad bits equal `bits`, 0 when none.
u32 PcIn_GetBinding(u32 bits) noexcept;
// Sets the key code of the first binding whose pad bits equal `bits`.
void PcIn_SetBinding(u32 bits, u32 code) noexcept;
// Installs the 64 default key bindings.
void PcIn_DefaultKeys() noexcept;
// Installs the 10 default pad-layout entries.
void PcIn_DefaultPad() noexcept;
// Sets the button number of the first pad-layout entry whose bits equal `bits`.
void PcIn_SetPadButton(u32 bits, u32 number) noexcept;
// The DirectInput code of the key that went down in this pass (the lowest
// when several did), 0 when none; reading it clears it.
u32 PcIn_LastKey() noexcept;
// Routine 0x4BF130: stores v in the fixed-keys word.
u32 PcIn_FixedKeys(u32 v);
// Routine 0x4BF330: the escape word (0).
u32 PcIn_ByEscape(u32);
// How many controllers are open (the slots Platform_Poll maps). A test puts
// a source of its own here; nullptr puts the device count back.
u32 PcIn_PadCount() noexcept;
using PadCountSource = u32 (*)() noexcept;
void PcIn_SetPadCountSource(PadCountSource fn) noexcept;

// The pad bits the d-pad, the left stick and the touchpad give.
inline constexpr FixedPadBits kFixedPadBits = {kPadUp, kPadRight, kPadDown, kPadLeft, kPadTouchpad};

// Native copies of the live tables (and the fixed bits) for the device reading.
InputBindings PcIn_Bindings() noexcept;
// Whether pad 2 gets its own controller (the versus mode).
bool PcIn_TwoPads() noexcept;
// Platform_Poll with the live tables and the pad-2 rule: what the frame loop
// calls once per pass.
PadWords PcIn_Poll(bool& quit) noexcept;
