// The game flags and bit arrays, and the FlagGroupTable of the data image.
#include "guest/flags.h"

#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/memory.h"

namespace {

// Where each group's bits live in GameState, and how many there are.
constexpr u32 kGroupOffset[kFlagGroups] = {0x934,  0xB14, 0xB1C,  0xB18,  0x1278, 0x1280,
                                           0x1290, 0xB24, 0x12B0, 0x12B8, 0xB28,  0x1210};
constexpr u32 kGroupBits[kFlagGroups] = {32, 32, 64, 32, 64, 128, 256, 32, 64, 128, 256, 128};

// Flag (1, 0): the input-off switch of the per-frame update.
constexpr u32 kInputGroup = 1;
constexpr u32 kInputOffBit = 0;


// The guest address of the word that holds bit b of the array at a.
inline GuestAddr WordOf(GuestAddr a, u32 b) noexcept { return a + (b >> 5) * 4; }
inline u32 MaskOf(u32 b) noexcept { return u32{1} << (b & 31); }

// The bit array of flag group g, as the FlagGroupTable gives it.
inline GuestAddr GroupArray(u32 g) noexcept { return g_u32(kFlagGroupTable + g * sizeof(FlagGroup)); }

}  // namespace

VSN_IMAGE_TABLES(flags) {
    u32 table[kFlagGroups * 2];
    for (u32 g = 0; g < kFlagGroups; ++g) {
        table[2 * g] = kGameState + kGroupOffset[g];
        table[2 * g + 1] = kGroupBits[g];
    }
    b.words(kFlagGroupTable, table);
}

// Sets or clears bit b of the bit array at a.
void Bits_Set(GuestAddr a, u32 b, u32 v) noexcept {
    const GuestAddr w = WordOf(a, b);
    const u32 word = g_u32(w);
    g_set_u32(w, v ? (word | MaskOf(b)) : (word & ~MaskOf(b)));
}

// Reads bit b of the bit array at a.
u32 Bits_Check(GuestAddr a, u32 b) noexcept { return (g_u32(WordOf(a, b)) >> (b & 31)) & 1; }

bool Flag_Fits(u32 g, u32 b) noexcept {
    return g < kFlagGroups && b < g_ref<FlagGroup>(kFlagGroupTable + g * sizeof(FlagGroup)).count;
}

// Sets or clears a game flag; input-off also drops the pad-1 input of this frame.
void Flag_Set(u32 g, u32 b, u32 v) noexcept {
    Bits_Set(GroupArray(g), b, v);
    if (g == kInputGroup && b == kInputOffBit && v) {
        g_set_u16(kPad1Pressed, 0);
        g_set_u16(kPad1HeldOn, 0);
        g_set_u16(kPad1PressedOn, 0);
        g_set_u16(kPad1Held, 0);
    }
}

// Reads a game flag.
u32 Flag_Check(u32 g, u32 b) noexcept { return Bits_Check(GroupArray(g), b); }
