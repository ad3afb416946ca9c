// The save file's records: the 1524-byte SaveImage every slot file holds, the
// 16-byte slot summary it carries (and GameState keeps for each of the 100
// slots), the per-slot flags the scan fills, the save-exists byte, the mirror
// of the ProgressBlock as last saved or loaded, and the fields of the save
// screen's work area that the builder reads and writes. The save file module
// builds and checks images; the load and save screens drive it.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/option_settings.h"
#include "state/progress_block.h"

#pragma pack(push, 1)

// What a slot shows without opening its file: the first 16 bytes of its
// ProgressBlock (bytes +0x9..+0xB zero in an image).
struct SaveSlotSummary {
    u8 save_count;    // +0x0: ProgressBlock +0x00
    u8 clear_count;   // +0x1
    u8 difficulty;    // +0x2: 0..2; above 2 the slot shows as broken
    u8 character;     // +0x3
    u8 room;          // +0x4
    u8 stage;         // +0x5
    u16 unlock_bits;  // +0x6
    u8 bonus_bits;    // +0x8: bit 0 unlimited ammunition
    u8 unused9[3];    // +0x9: 0 in an image
    u32 play_clock;   // +0xC
};
static_assert(sizeof(SaveSlotSummary) == 16);
static_assert(offsetof(SaveSlotSummary, difficulty) == 0x2);
static_assert(offsetof(SaveSlotSummary, stage) == 0x5);
static_assert(offsetof(SaveSlotSummary, unlock_bits) == 0x6);
static_assert(offsetof(SaveSlotSummary, bonus_bits) == 0x8);
static_assert(offsetof(SaveSlotSummary, play_clock) == 0xC);

// One save file: a memory-card style header (magic, Shift-JIS title, icon),
// the summary, two byte sums, the ProgressBlock and the options.
struct SaveImage {
    u8 magic[2];              // +0x000: 'S', 'C'
    u8 kind;                  // +0x002: 0x11
    u8 blocks;                // +0x003: 0x01
    u8 title[59];             // +0x004: Shift-JIS, zero-terminated
    u8 unused03F[5];          // +0x03F
    u8 unused044[28];         // +0x044
    u8 icon_palette[32];      // +0x060: 16 colours of 15 bits
    u8 icon[128];             // +0x080: 16 x 16, 4 bits per pixel
    SaveSlotSummary summary;  // +0x100
    u32 header_word;          // +0x110: 0x20000710
    u8 unused114[104];        // +0x114
    u32 header_sum;           // +0x17C: bytes 0..387 with both sums 0
    u32 file_sum;             // +0x180: all 1524 bytes with both sums 0
    ProgressBlock progress;   // +0x184
    OptionSettings options;   // +0x5E4
};
static_assert(sizeof(SaveImage) == 1524);
static_assert(offsetof(SaveImage, title) == 0x004);
static_assert(offsetof(SaveImage, unused03F) == 0x03F);
static_assert(offsetof(SaveImage, unused044) == 0x044);
static_assert(offsetof(SaveImage, icon_palette) == 0x060);
static_assert(offsetof(SaveImage, icon) == 0x080);
static_assert(offsetof(SaveImage, summary) == 0x100);
static_assert(offsetof(SaveImage, header_word) == 0x110);
static_assert(offsetof(SaveImage, unused114) == 0x114);
static_assert(offsetof(SaveImage, header_sum) == 0x17C);
static_assert(offsetof(SaveImage, file_sum) == 0x180);
static_assert(offsetof(SaveImage, progress) == 0x184);
static_assert(offsetof(SaveImage, options) == 0x5E4);

// One slot's flags, filled by the scan.
struct SaveSlotFlags {
    u8 has_file;  // +0: the slot holds a file
    u8 is_save;   // +1: the file is a save of this game (1524 bytes)
    u8 broken;    // +2: the file is broken
    u8 unused;    // +3
};
static_assert(sizeof(SaveSlotFlags) == 4);

#pragma pack(pop)

inline constexpr u32 kSaveImageSize = sizeof(SaveImage);
inline constexpr u32 kSaveSlots = 100;
inline constexpr u32 kSaveHeaderSumBytes = 388;  // the header sum covers bytes 0..387

inline constexpr GuestAddr kSaveSlotFlags = 0x87F340;   // SaveSlotFlags[100]
inline constexpr GuestAddr kSaveExistsByte = 0x87DC90;  // u8: a save exists
inline constexpr GuestAddr kSaveMirror = 0x87F4E0;      // ProgressBlock as last saved or loaded
static_assert(kSaveSlotFlags + kSaveSlots * sizeof(SaveSlotFlags) <= kSaveMirror);

// The save screen's work area: the image is built and read in its first
// 1524 bytes; the slot in hand and the clock copy sit past it.
inline constexpr GuestAddr kSaveScreenWork = 0x74B5E8;
inline constexpr u32 kSaveWorkSlot = 0x2004;   // i32: slot number the builder names
inline constexpr u32 kSaveWorkClock = 0x201C;  // u32: play clock of the last build

#pragma pack(push, 1)
// The whole work area of the load and save screens, zeroed when either starts.
// A new state is always stored as one 32-bit word at +0x2000, so it also
// clears the sub-step and the two bytes after it.
struct SaveScreenWork {
    SaveImage image;  // +0x0000: the image being built or read
    u8 unused5F4[0x2000 - sizeof(SaveImage)];
    u8 state;          // +0x2000: index into the screen's state table (signed)
    u8 sub_step;       // +0x2001: 0 on entry to a state
    u8 unused2002[2];  // +0x2002
    i32 slot;          // +0x2004: slot shown, 0..99
    u8 answer;         // +0x2008: overwrite answer, 0 yes, 1 no
    u8 counter;        // +0x2009: typing counter (at most 100) or frame timer
    u16 repeat;        // +0x200A: pad word with auto-repeat
    u8 hold[16];       // +0x200C: hold counter of each pad bit
    u32 clock;         // +0x201C: play clock copied by the image build
};
#pragma pack(pop)
static_assert(sizeof(SaveScreenWork) == 0x2020);
static_assert(offsetof(SaveScreenWork, state) == 0x2000);
static_assert(offsetof(SaveScreenWork, sub_step) == 0x2001);
static_assert(offsetof(SaveScreenWork, slot) == kSaveWorkSlot);
static_assert(offsetof(SaveScreenWork, answer) == 0x2008);
static_assert(offsetof(SaveScreenWork, counter) == 0x2009);
static_assert(offsetof(SaveScreenWork, repeat) == 0x200A);
static_assert(offsetof(SaveScreenWork, hold) == 0x200C);
static_assert(offsetof(SaveScreenWork, clock) == kSaveWorkClock);

inline constexpr GuestAddr SaveSlotFlagsAddr(u32 slot) noexcept { return kSaveSlotFlags + 4 * slot; }
