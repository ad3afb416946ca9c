// The PC input tables and the routines of the options screens that use them.
#include "frontend/pc_input.h"

#include <cstring>
#include <vector>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"

namespace {

// DirectInput scan codes of the default keys.
enum : u16 {
    kDikEscape = 0x01,
    kDikI = 0x17,
    kDikO = 0x18,
    kDikP = 0x19,
    kDikW = 0x11,
    kDikReturn = 0x1C,
    kDikA = 0x1E,
    kDikD = 0x20,
    kDikG = 0x22,
    kDikK = 0x25,
    kDikL = 0x26,
    kDikSemicolon = 0x27,
    kDikLShift = 0x2A,
    kDikZ = 0x2C,
    kDikC = 0x2E,
    kDikV = 0x2F,
    kDikB = 0x30,
    kDikComma = 0x33,
    kDikPeriod = 0x34,
    kDikSpace = 0x39,
    kDikF1 = 0x3B,
    kDikKp7 = 0x47,
    kDikKp8 = 0x48,
    kDikKp9 = 0x49,
    kDikKp4 = 0x4B,
    kDikKp6 = 0x4D,
    kDikKp1 = 0x4F,
    kDikKp2 = 0x50,
    kDikKp3 = 0x51,
    kDikUp = 0xC8,
    kDikLeft = 0xCB,
    kDikRight = 0xCD,
    kDikDown = 0xD0,
};

// The 33 default key bindings {key code, pad bits}; the other 31 entries are 0.
constexpr u16 kDefaultKeys[][2] = {
    {kDikUp, 0x1000},  {kDikDown, 0x4000},  {kDikLeft, 0x8000}, {kDikRight, 0x2000},  {kDikB, 0x40},
    {kDikC, 0x20},     {kDikV, 0x10},       {kDikG, 0x04},      {kDikLShift, 0x08},   {kDikW, 0x01},
    {kDikD, 0x02},     {kDikA, 0x800},      {kDikZ, 0x100},     {kDikKp8, 0x1000},    {kDikKp2, 0x4000},
    {kDikKp4, 0x8000}, {kDikKp6, 0x2000},   {kDikKp9, 0x3000},  {kDikKp1, 0xC000},    {kDikKp7, 0x9000},
    {kDikKp3, 0x6000}, {kDikO, 0x1000},     {kDikL, 0x4000},    {kDikK, 0x8000},      {kDikSemicolon, 0x2000},
    {kDikP, 0x3000},   {kDikComma, 0xC000}, {kDikI, 0x9000},    {kDikPeriod, 0x6000}, {kDikReturn, 0x20},
    {kDikSpace, 0x20}, {kDikEscape, 0x40},  {kDikF1, 0x800},
};

// The default pad layout {button number, pad bits}.
constexpr u16 kDefaultPad[kPadLayoutCount][2] = {
    {2, 0x40}, {1, 0x20}, {4, 0x10}, {7, 0x04}, {8, 0x08}, {6, 0x01}, {5, 0x02}, {9, 0x800}, {3, 0x100}, {10, 0x100},
};

// The 55 key names {key code, name}, in table order.
struct KeyName {
    u16 code;
    const char* name;
};
constexpr KeyName kNames[kKeyNameCount] = {
    {2, "1"},    {3, "2"},     {4, "3"},     {5, "4"},      {6, "5"},     {7, "6"},      {8, "7"},      {9, "8"},
    {10, "9"},   {11, "0"},    {12, "-"},    {13, "="},     {14, "BS"},   {15, "TAB"},   {16, "Q"},     {17, "W"},
    {18, "E"},   {19, "R"},    {20, "T"},    {21, "Y"},     {22, "U"},    {26, "["},     {27, "]"},     {30, "A"},
    {31, "S"},   {32, "D"},    {33, "F"},    {34, "G"},     {35, "H"},    {36, "J"},     {40, "'"},     {41, "`"},
    {43, "\\"},  {44, "Z"},    {45, "X"},    {46, "C"},     {47, "V"},    {48, "B"},     {49, "N"},     {50, "M"},
    {53, "/"},   {144, "^"},   {125, "~"},   {145, "@"},    {146, ":"},   {29, "L-C"},   {42, "L-S"},   {157, "R-C"},
    {54, "R-S"}, {210, "INS"}, {211, "DEL"}, {199, "HOME"}, {207, "END"}, {201, "PGUP"}, {209, "PGDN"},
};

// A walk of the key-name table never goes further than this many entries,
// even if the guest copy has lost its end mark.
constexpr u32 kKeyNameScanLimit = 256;

VSN_IMAGE_TABLES(host_pc_input) {
    std::vector<u16> keys(kKeyBindingCount * 2, 0);
    for (size_t i = 0; i < std::size(kDefaultKeys); ++i) {
        keys[2 * i] = kDefaultKeys[i][0];
        keys[2 * i + 1] = kDefaultKeys[i][1];
    }
    b.bytes(kKeyBindingDefaults, keys.data(), static_cast<u32>(keys.size() * 2));

    u16 pad[kPadLayoutCount * 2];
    for (u32 i = 0; i < kPadLayoutCount; ++i) {
        pad[2 * i] = kDefaultPad[i][0];
        pad[2 * i + 1] = kDefaultPad[i][1];
    }
    b.bytes(kPadLayoutDefaults, pad, sizeof pad);

    std::vector<u32> names;
    for (const KeyName& k : kNames) {
        names.push_back(k.code);
        names.push_back(b.pool_string(k.name));
    }
    names.push_back(0);  // end mark
    names.push_back(0);
    b.words(kKeyNames, names);
}

// Guest address of entry i of a 4-byte {u16, u16} table.
constexpr GuestAddr Entry(GuestAddr table, u32 i) { return table + 4 * i; }

}  // namespace

// The name of a key from the key-name table.
GuestAddr PcIn_KeyName(u32 code) noexcept {
    if (code == 0) return 0;
    for (u32 i = 0; i < kKeyNameScanLimit; ++i) {
        const u32 c = g_u32(kKeyNames + 8 * i);
        if (c == 0) break;
        if (c == code) return g_u32(kKeyNames + 8 * i + 4);
    }
    return 0;
}

// The key of the first binding with these pad bits.
u32 PcIn_GetBinding(u32 bits) noexcept {
    for (u32 i = 0; i < kKeyBindingCount; ++i) {
        if (g_u16(Entry(kKeyBindings, i) + 2) == static_cast<u16>(bits)) return g_u16(Entry(kKeyBindings, i));
    }
    return 0;
}

// Rebinds the first binding with these pad bits.
void PcIn_SetBinding(u32 bits, u32 code) noexcept {
    for (u32 i = 0; i < kKeyBindingCount; ++i) {
        if (g_u16(Entry(kKeyBindings, i) + 2) == static_cast<u16>(bits)) {
            g_set_u16(Entry(kKeyBindings, i), static_cast<u16>(code));
            return;
        }
    }
}

// Copies the default key bindings into the live table.
void PcIn_DefaultKeys() noexcept {
    std::memmove(g_ptr(kKeyBindings), g_ptr(kKeyBindingDefaults), kKeyBindingCount * 4);
}

// Copies the default pad layout into the live table.
void PcIn_DefaultPad() noexcept { std::memmove(g_ptr(kPadLayout), g_ptr(kPadLayoutDefaults), kPadLayoutCount * 4); }

// Gives the first pad-layout entry with these pad bits another button.
void PcIn_SetPadButton(u32 bits, u32 number) noexcept {
    for (u32 i = 0; i < kPadLayoutCount; ++i) {
        if (g_u16(Entry(kPadLayout, i) + 2) == static_cast<u16>(bits)) {
            g_set_u16(Entry(kPadLayout, i), static_cast<u16>(number));
            return;
        }
    }
}

// The key captured by this pass's poll.
u32 PcIn_LastKey() noexcept { return Input_TakeLastKey(); }

// Stores the fixed-keys switch; nothing reads it back.
u32 PcIn_FixedKeys(u32 v) {
    g_set_u32(kFixedKeysWord, v);
    return 0;
}

// The escape word.
u32 PcIn_ByEscape(u32) { return g_u32(kEscapeWord); }

namespace {
PadCountSource g_pad_count_source = nullptr;
}  // namespace

// The controller slots Platform_Poll maps: those with an open controller.
u32 PcIn_PadCount() noexcept {
    if (g_pad_count_source != nullptr) return g_pad_count_source();
    u32 n = 0;
    for (u32 slot = 0; slot < 4; ++slot) n += Input_SlotInstance(slot) != -1 ? 1 : 0;
    return n;
}

void PcIn_SetPadCountSource(PadCountSource fn) noexcept { g_pad_count_source = fn; }

// Native copies of the live binding tables.
InputBindings PcIn_Bindings() noexcept {
    InputBindings t;
    t.fixed = kFixedPadBits;
    for (u32 i = 0; i < kKeyBindingCount; ++i)
        t.keys[i] = {g_u16(Entry(kKeyBindings, i)), g_u16(Entry(kKeyBindings, i) + 2)};
    for (u32 i = 0; i < kPadLayoutCount; ++i) t.pad[i] = {g_u16(Entry(kPadLayout, i)), g_u16(Entry(kPadLayout, i) + 2)};
    return t;
}

// The versus mode gives pad 2 a controller of its own.
bool PcIn_TwoPads() noexcept { return g_u8(kGameTypeByte) == 2; }

// One poll of the devices with the live tables.
PadWords PcIn_Poll(bool& quit) noexcept { return Platform_Poll(PcIn_Bindings(), PcIn_TwoPads(), quit); }

VSN_ROUTINE_TABLE(host_pc_input, VSN_ROUTINE(PcIn_FixedKeys), VSN_ROUTINE(PcIn_ByEscape));
