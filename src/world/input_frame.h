// The guest input words: once per frame the host pad words become the held
// and newly pressed words of both pads that the game reads.
#pragma once
#include <cstddef>

#include "guest/frame_words.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The pad record of one pad (pad 1 at guest 0x87DC10, pad 2 at 0x87DC20).
struct PadRecord {
    u16 held;        // +0x0
    u16 pressed;     // +0x2: newly pressed
    u16 previous;    // +0x4: held in the previous frame
    u8 cleared[10];  // +0x6: zeroed every frame
};
#pragma pack(pop)
static_assert(sizeof(PadRecord) == 16);
static_assert(offsetof(PadRecord, previous) == 0x4);
static_assert(offsetof(PadRecord, cleared) == 0x6);

inline constexpr GuestAddr kPadRecord1 = 0x87DC10;
inline constexpr GuestAddr kPadRecord2 = 0x87DC20;
inline constexpr GuestAddr kPadRaw1 = 0x87DC42;  // raw words, 36 bytes apart
inline constexpr GuestAddr kPadRaw2 = 0x87DC66;
inline constexpr GuestAddr kPad1Both = 0x74E358;  // u32: pressed << 16 | held
inline constexpr GuestAddr kPad1Previous = 0x74E35C;
inline constexpr GuestAddr kPad2Both = 0x74E368;
inline constexpr GuestAddr kPad2Previous = 0x74E36C;

// The host pad words (native): what the frame loop hands over each pass,
// the devices' words with the scripted input OR-ed into pad 1.
void Pad_SetHostWords(u16 pad1, u16 pad2) noexcept;
// Copies host pad word n (0 or 1) into pad n's raw word; other n do nothing.
void Pad_Store(u32 n) noexcept;
// Routine 0x478BF0: lights, then both pads' guest words, once per frame.
u32 Input_Frame(u32);
