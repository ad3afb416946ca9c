// The PC input tables and routines: defaults, names, rebinding, the pad
// layout, the routines with ids and the key capture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "frontend/pc_input.h"
#include "platform/input.h"
#include "support/guest_machine.h"

namespace {

std::string GuestString(GuestAddr a) {
    std::string s;
    while (g_u8(a)) s += static_cast<char>(g_u8(a++));
    return s;
}

class PcInput : public GuestTest {};

TEST_F(PcInput, LiveTablesAreFilledByTheDefaults) {
    for (u32 i = 0; i < 64 * 4; ++i) ASSERT_EQ(g_u8(kKeyBindings + i), 0);
    PcIn_DefaultKeys();
    PcIn_DefaultPad();
    EXPECT_EQ(g_u16(kKeyBindings), 0xC8);  // Up
    EXPECT_EQ(g_u16(kKeyBindings + 2), 0x1000);
    EXPECT_EQ(g_u16(kKeyBindings + 4 * 32), 0x3B);  // F1, the last of the 33
    EXPECT_EQ(g_u16(kKeyBindings + 4 * 32 + 2), 0x800);
    for (u32 i = 33 * 4; i < 64 * 4; ++i) EXPECT_EQ(g_u8(kKeyBindings + i), 0);
    EXPECT_EQ(g_u16(kPadLayout), 2);
    EXPECT_EQ(g_u16(kPadLayout + 2), 0x40);
    EXPECT_EQ(g_u16(kPadLayout + 4 * 9), 10);
    EXPECT_EQ(g_u16(kPadLayout + 4 * 9 + 2), 0x100);
}

TEST_F(PcInput, GetAndSetBindingUseTheFirstEntry) {
    PcIn_DefaultKeys();
    EXPECT_EQ(PcIn_GetBinding(0x1000), 0xC8u);  // Up, before numpad 8 and O
    EXPECT_EQ(PcIn_GetBinding(0x20), 0x2Eu);    // C, before Return and Space
    EXPECT_EQ(PcIn_GetBinding(0x40), 0x30u);    // B, before Escape
    EXPECT_EQ(PcIn_GetBinding(0x80), 0u);

    PcIn_SetBinding(0x20, 0x10);  // Q
    EXPECT_EQ(PcIn_GetBinding(0x20), 0x10u);
    EXPECT_EQ(g_u16(kKeyBindings + 4 * 29), 0x1C);  // Return keeps its entry

    std::vector<u8> before(64 * 4);
    g_read(kKeyBindings, before.data(), 64 * 4);
    PcIn_SetBinding(0x80, 0x10);  // no entry with those bits: nothing changes
    std::vector<u8> after(64 * 4);
    g_read(kKeyBindings, after.data(), 64 * 4);
    EXPECT_EQ(before, after);

    PcIn_DefaultKeys();  // the options screen's reset
    EXPECT_EQ(PcIn_GetBinding(0x20), 0x2Eu);
}

TEST_F(PcInput, KeyNamesComeFromTheTable) {
    const std::vector<std::string> expected = {"1",   "2",    "3",   "4",    "5",   "6",   "7",   "8",   "9",   "0",
                                               "-",   "=",    "BS",  "TAB",  "Q",   "W",   "E",   "R",   "T",   "Y",
                                               "U",   "[",    "]",   "A",    "S",   "D",   "F",   "G",   "H",   "J",
                                               "'",   "`",    "\\",  "Z",    "X",   "C",   "V",   "B",   "N",   "M",
                                               "/",   "^",    "~",   "@",    ":",   "L-C", "L-S", "R-C", "R-S", "INS",
                                               "DEL", "HOME", "END", "PGUP", "PGDN"};
    ASSERT_EQ(expected.size(), kKeyNameCount);
    for (u32 i = 0; i < kKeyNameCount; ++i) {
        const u32 code = g_u32(kKeyNames + 8 * i);
        const GuestAddr name = g_u32(kKeyNames + 8 * i + 4);
        EXPECT_GE(name, kPoolFirst);
        EXPECT_LT(name, kPoolEnd);
        EXPECT_EQ(GuestString(name), expected[i]);
        EXPECT_EQ(PcIn_KeyName(code), name);
    }
    EXPECT_EQ(g_u32(kKeyNames + 8 * kKeyNameCount), 0u);  // end mark
    EXPECT_EQ(GuestString(PcIn_KeyName(0x10)), "Q");
    EXPECT_EQ(GuestString(PcIn_KeyName(209)), "PGDN");
    EXPECT_EQ(PcIn_KeyName(0xC8), 0u);  // the arrows have no name
    EXPECT_EQ(PcIn_KeyName(0), 0u);
}

TEST_F(PcInput, SetPadButtonUsesTheFirstEntry) {
    PcIn_DefaultPad();
    PcIn_SetPadButton(0x100, 7);
    EXPECT_EQ(g_u16(kPadLayout + 4 * 8), 7);   // Y's entry
    EXPECT_EQ(g_u16(kPadLayout + 4 * 9), 10);  // Back keeps the menu
    PcIn_SetPadButton(0x80, 3);                // no such entry
    const InputBindings b = PcIn_Bindings();
    for (const PadButtonBinding& e : b.pad) EXPECT_NE(e.bits, 0x80);
}

TEST_F(PcInput, RoutinesWithIds) {
    RoutineCall(rid::PcIn_FixedKeys, 1);
    EXPECT_EQ(g_u32(kFixedKeysWord), 1u);
    RoutineCall(rid::PcIn_FixedKeys, 0);
    EXPECT_EQ(g_u32(kFixedKeysWord), 0u);
    EXPECT_EQ(RoutineCall(rid::PcIn_ByEscape, 0), 0u);
}

TEST_F(PcInput, TwoPadsOnlyInTheVersusMode) {
    for (u8 type : {0, 1, 3}) {
        g_set_u8(kGameTypeByte, type);
        EXPECT_FALSE(PcIn_TwoPads()) << int(type);
    }
    g_set_u8(kGameTypeByte, 2);
    EXPECT_TRUE(PcIn_TwoPads());
}

// One keyboard pass: the given keys held, then what the rebinding screen
// would read (or -1: it does not read in that pass).
struct KeyPass {
    std::vector<SDL_Scancode> held;
    int read;  // expected PcIn_LastKey, -1 for no read
};

TEST_F(PcInput, LastKeyCapturesTheKeyThatWentDown) {
    const std::vector<KeyPass> passes = {
        {{}, 0},
        {{SDL_SCANCODE_Q}, 0x10},                                  // Q went down
        {{SDL_SCANCODE_Q}, 0},                                     // still held: nothing new
        {{SDL_SCANCODE_Q, SDL_SCANCODE_A, SDL_SCANCODE_W}, 0x11},  // lowest of W and A
        {{}, 0},
        {{SDL_SCANCODE_DOWN}, -1},  // moves the cursor; the screen reads nothing
        {{SDL_SCANCODE_DOWN}, 0},   // so the next row does not get the Down key
        {{}, -1},
        {{SDL_SCANCODE_EQUALS}, 0x0D},  // '=' before the Japanese '^' at its place
        {{}, 0},
        {{SDL_SCANCODE_RETURN}, 0x1C},  // bound keys are captured too
    };
    Input_LatchKeys(std::vector<u8>(SDL_NUM_SCANCODES, 0));
    Input_TakeLastKey();
    int n = 0;
    for (const KeyPass& p : passes) {
        SCOPED_TRACE(n++);
        std::vector<u8> keys(SDL_NUM_SCANCODES, 0);
        for (SDL_Scancode s : p.held) keys[s] = 1;
        Input_LatchKeys(keys);
        if (p.read < 0) continue;
        EXPECT_EQ(PcIn_LastKey(), static_cast<u32>(p.read));
        EXPECT_EQ(PcIn_LastKey(), 0u);  // read once, then gone
    }
}

}  // namespace
