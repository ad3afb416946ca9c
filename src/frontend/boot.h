// The boot task: task 0 starts here. It loads the common data file, shows the
// warning picture and then the logo picture (which the player may skip), each
// faded in, held and faded out, then sets the play frame rate and hands the
// task to the save-slot scan. One boot step runs per task pass.
//
// A picture is a raw 320x240 file copied whole to kPictureBuffer and drawn by
// the frame end's background plate while flag (3,0) is set; Screen_LoadImage
// offers the same to the results, menu and ending screens.
#pragma once
#include <cstddef>

#include "guest/loader.h"
#include "guest/types.h"

#pragma pack(push, 1)
struct RootWork {
    u8 state;    // +0: index into the boot table, 0..3
    u8 unused;   // +1: cleared with the state
    u8 step;     // +2: picture step: 0 load, 1 fade in, 2 hold, 3 fade out
    u8 skipped;  // +3: the player skipped the logo
    i16 hold;    // +4: hold timer in task passes
};
#pragma pack(pop)
static_assert(sizeof(RootWork) == 6);
static_assert(offsetof(RootWork, step) == 2);
static_assert(offsetof(RootWork, skipped) == 3);
static_assert(offsetof(RootWork, hold) == 4);

inline constexpr GuestAddr kRootWork = 0x74D608;
inline constexpr GuestAddr kBootTable = 0x723AC8;     // 4 routine ids by state
inline constexpr GuestAddr kPictureTable = 0x703FD8;  // u32[15]: data-file number of each picture
inline constexpr u32 kPictureCount = 15;
inline constexpr u32 kPictureLimit = 153600;  // bytes up to the chunk directory
inline constexpr GuestAddr kBootDoneByte = 0x87DE08;
inline constexpr GuestAddr kPad1RawPressed = 0x87DC12;  // u16: pad 1 newly pressed, never gated
inline constexpr u32 kCoreDataFile = 21;
inline constexpr u32 kPictureWarning = 9;
inline constexpr u32 kPictureLogo = 7;
inline constexpr i16 kPictureHold = 180;
inline constexpr u32 kPictureFade = 20;

// Task entry: RootWork's first word cleared, then one boot step per pass.
u32 RootTask(u32 unused = 0) noexcept;
// The four boot states (argument: RootWork's address).
u32 Root_Boot(u32 work) noexcept;
u32 Root_Logo(u32 work) noexcept;
u32 Root_Warning(u32 work) noexcept;
u32 Root_ToTitle(u32 work) noexcept;
// One step of the fade-in, hold, fade-out sequence of picture n; a skippable
// picture ends its hold on confirm or pause.
void Root_Picture(GuestAddr work, u32 n, u32 skippable) noexcept;
// Loads picture n as the background plate (no fade); the task sleeps until
// the copy is complete.
u32 Screen_LoadImage(u32 n) noexcept;
