// The controller page of the options screen and its key-define page.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kOptPadNames = 0x737920;    // 9 GameText addresses, by pad function
inline constexpr GuestAddr kOptPadLayouts = 0x737958;  // 3 x 4 controller buttons for 0x20, 0x40, 0x10, 0x02
inline constexpr GuestAddr kOptTextOperation = 0x7273D2, kOptTextStepMode = 0x7273E6, kOptTextAutoTarget = 0x7273FA,
                           kOptTextKeyDefine = 0x72741A, kOptTextCancelLabel = 0x727470,
                           kOptTextCancelStepLabel = 0x72749E;
inline constexpr GuestAddr kOptHelpKeys = 0x7379E4, kOptHelpAutoTarget = 0x7379F4, kOptHelpStepMode = 0x737A00,
                           kOptHelpConfirm = 0x737A18;
// The key page work Opt_KeyNames builds.
inline constexpr GuestAddr kOptKeyTextBuffer = 0x74E194;        // the nine key-name GameTexts, one after another
inline constexpr GuestAddr kOptKeyTextAddrs = 0x74E32C;         // 9 x u32: row i's key-name text
inline constexpr GuestAddr kOptNameX = 0x74E2A8;                // 9 x i16: function-name x
inline constexpr GuestAddr kOptKeyX = 0x74E294;                 // 9 x i16: key-name x
inline constexpr GuestAddr kOptKeyBoxes = 0x74E2CC;             // 9 x u32: row i's key box sprite list
inline constexpr GuestAddr kOptKeyConnectors = 0x74E300;        // 9 x u32: row i's connector sprite list
inline constexpr GuestAddr kOptKeyLists = 0x74DB94;             // the area the lists are built in
inline constexpr GuestAddr kOptKeyListEnd = kOptKeyTextBuffer;  // one past it
inline constexpr u32 kOptKeyRows = 9;

// Page 0 (argument: OptionState's address); runs the key page instead while
// the key page is open.
u32 Opt_Controller(u32 state) noexcept;
u32 Opt_Keys(u32 state) noexcept;
// The four labels of the pad picture: frame list and text in colour.
inline constexpr GuestAddr kOptCancelFrames = 0x65FEA0, kOptCancelStepFrames = 0x65FF60;
void Opt_PadSub(GuestAddr state, i32 x, i32 y, u32 colour) noexcept;
void Opt_PadFire(i32 x, i32 y, u32 colour) noexcept;
void Opt_PadAim(i32 x, i32 y, u32 colour) noexcept;
void Opt_PadMap(i32 x, i32 y, u32 colour) noexcept;
// Rebuilds the key page work from the current bindings.
u32 Opt_KeyNames(u32 unused = 0) noexcept;
