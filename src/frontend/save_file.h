// The save file: building a slot's SaveImage from GameState, checking an image
// read back (its byte sum and the fields of its ProgressBlock that index a
// table), putting a checked image back into GameState, reading and writing a
// slot's file, and the boot-time scan of the 100 slots that fills the slot
// summaries and flags before the title starts.
//
// A save file is outside data: a file of the wrong size, a short read, a wrong
// sum, an all-zero image or a field out of its table's range make the slot
// broken, and a broken image is never loaded, not even in part. Writing goes
// through a temporary file renamed over the old one, so a failed save leaves
// the old file, the summary and the mirror as they were.
#pragma once
#include "guest/types.h"
#include "state/save_records.h"

inline constexpr GuestAddr kSaveTitleTemplate = 0x723A40;  // 58 bytes of Shift-JIS and a zero
inline constexpr u32 kSaveTitleBytes = 59;
inline constexpr GuestAddr kSaveDigits = 0x723A80;    // "０".."９", 2 bytes each
inline constexpr GuestAddr kSaveIconSets = 0x723854;  // 3 x {32-byte palette, 128-byte icon}
inline constexpr u32 kSaveIconSetBytes = 160;
inline constexpr GuestAddr kSaveNameFormat = 0x71B220;  // "SAVE%02d.DAT"
inline constexpr u32 kSaveNameScratch = 32;
inline constexpr i16 kSaveFullHealth = 1200;

// Sum of n bytes from a, each 0..255; 0 for n 0.
u32 Card_Sum(GuestAddr a, u32 n) noexcept;
// Builds the image of the slot held at work+0x2004 at `image` (all 1524
// bytes) and keeps the play clock at work+0x201C. The slot's summary and the
// mirror are left alone: they follow the disk (Card_WriteSlot).
void Card_Build(GuestAddr image, GuestAddr work) noexcept;
// The file-sum check: true (both sums put back) when the sum of all bytes,
// taken with both sum fields 0, equals the stored file sum; else false with
// both fields left 0.
bool Card_Verify(GuestAddr image) noexcept;
// True when every ProgressBlock field at `block` that indexes a table or
// names a file lies inside that table.
bool Card_CheckProgress(GuestAddr block) noexcept;
// A verified image's ProgressBlock into GameState and the mirror; the
// options in force stay.
void Card_Apply(GuestAddr image) noexcept;

// Formats `format` with the slot number into buffer (size bytes, always
// zero-terminated); the length written.
u32 Save_FormatName(char* buffer, u32 size, const char* format, u32 slot) noexcept;

enum CardReadResult : u32 { kCardMissing = 0, kCardBroken = 1, kCardValid = 2 };
// Reads slot's file into image and checks it.
u32 Card_ReadSlot(u32 slot, GuestAddr image) noexcept;
// Writes the image as slot's file; 1 when the 1524 bytes are safely in place
// (then the slot's summary and the mirror are updated from the image), else 0
// with the old file and memory unchanged.
u32 Card_WriteSlot(u32 slot, GuestAddr image) noexcept;

// Task entry: scans the 100 slots in one pass, then hands the task to the title.
u32 Save_ScanTask(u32 unused = 0) noexcept;
