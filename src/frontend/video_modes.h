// The display modes the options screen offers, in the guest records it reads
// and writes: the video-options record, the adapter records and their mode
// lists. Applying a chosen mode goes through a callback the host installs.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kVideoOptions = 0x723CA0;      // record below
inline constexpr GuestAddr kVideoChoice = kVideoOptions;  // u32: adapter chosen (0 at start)
inline constexpr GuestAddr kVideoFullScreen = 0x723CA4;   // u32: nonzero = full screen
inline constexpr GuestAddr kVideoWidth = 0x723CB0;        // u32
inline constexpr GuestAddr kVideoHeight = 0x723CB4;       // u32
inline constexpr GuestAddr kVideoDepth = 0x723CB8;        // u32
inline constexpr GuestAddr kAdapterRecords = 0x75DEFC;    // + 356 a: u32 hardware flag, name at +0x14
inline constexpr u32 kAdapterRecordSize = 356;
inline constexpr u32 kAdapterNameOffset = 0x14;
inline constexpr u32 kAdapterNameSize = 64;
inline constexpr GuestAddr kModeLists = 0x75BE70;  // + 516 k: u32 count, 64 x {u16 w, h, depth, 0}
inline constexpr u32 kModeListSize = 516;
inline constexpr u32 kModeListMax = 64;
inline constexpr GuestAddr kAdapterCount = 0x74D738;        // u32
inline constexpr GuestAddr kCurrentHardware = 0x87FF9C;     // u32: adapter 0's hardware flag
inline constexpr GuestAddr kCurrentAdapterName = 0x87FFA0;  // u32: guest address of its name

struct VideoMode {
    u16 width, height;
};

using VideoApplyFn = u32 (*)();

// Fills adapter 0 with a name, its hardware flag and the modes, chooses the
// current mode (modes[current] when it exists, else modes[0]) and stores
// the callback PcVid_Apply calls.
void Options_VideoModes(const char* name, i32 hardware, const VideoMode* modes, i32 count, i32 current, i32 full_screen,
                        VideoApplyFn apply) noexcept;

// The options screen's mode step: finds the mode now in the width, height
// and depth words in the list of adapter a (its second list when list is
// nonzero or the adapter has no hardware list), steps to the next (+1) or
// previous (-1) entry with wrap, or stays (any other step), and writes the
// entry and the adapter's hardware flag and name address to the five words.
u32 PcVid_StepMode(u32 adapter, u32 list, GuestAddr hardware_word, GuestAddr name_word, GuestAddr width_word,
                   GuestAddr height_word, GuestAddr depth_word, i32 step) noexcept;

// Calls the installed apply callback; 0 when there is none.
u32 PcVid_Apply() noexcept;
