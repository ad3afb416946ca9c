// The device-to-word mapping: keyboard through the key-binding table,
// controllers through the pad-layout table, thresholds and the pad-2 rule.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "guest/memory.h"
#include "frontend/pc_input.h"
#include "platform/input.h"
#include "support/guest_machine.h"

namespace {

// A keyboard state array with the given SDL scancodes held.
std::vector<u8> Keys(std::initializer_list<SDL_Scancode> held) {
    std::vector<u8> k(SDL_NUM_SCANCODES, 0);
    for (SDL_Scancode s : held) k[s] = 1;
    return k;
}

// Starts from a default ControllerState, on which nothing is pressed, and lets the callback change
// it. A case therefore names only the inputs that differ from an idle controller.
ControllerState Pad(std::function<void(ControllerState&)> set) {
    ControllerState c;
    set(c);
    return c;
}

// One row of the table. pad1 and pad2 are the complete words expected, not masks, so a stray extra
// bit fails a row just as a missing one does.
struct MapCase {
    std::string name;
    std::vector<SDL_Scancode> keys;
    std::vector<ControllerState> pads;
    // False merges the keyboard and all controllers into pad 1. True sends the second controller
    // to pad 2 and leaves the rest on pad 1.
    bool two_pads;
    std::function<void()> edit;  // changes to the live tables after the defaults
    u16 pad1, pad2;
};

// The test calls `edit` for every row without checking it, and an empty std::function would throw,
// so rows that keep the defaults name this.
void NoEdit() {}

// An idle controller. Two of them fill both places in a versus row, which shows that the keyboard
// stays on pad 1 even when a second controller is there.
const ControllerState kNone{};

// Only builds the rows. The `edit` lambdas do not run here but when the test calls them, after it
// has put the default tables back.
std::vector<MapCase> Cases() {
    return {
        {"nothing", {}, {}, false, NoEdit, 0, 0},
        {"arrows", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, {}, false, NoEdit, 0x9000, 0},
        {"confirm keys", {SDL_SCANCODE_C}, {}, false, NoEdit, 0x20, 0},
        {"return confirms", {SDL_SCANCODE_RETURN}, {}, false, NoEdit, 0x20, 0},
        {"escape cancels", {SDL_SCANCODE_ESCAPE}, {}, false, NoEdit, 0x40, 0},
        {"z is the menu only", {SDL_SCANCODE_Z}, {}, false, NoEdit, 0x100, 0},
        {"every function key",
         {SDL_SCANCODE_B, SDL_SCANCODE_V, SDL_SCANCODE_G, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_W, SDL_SCANCODE_D,
          SDL_SCANCODE_A},
         {},
         false,
         NoEdit,
         0x40 | 0x10 | 0x04 | 0x08 | 0x01 | 0x02 | 0x800,
         0},
        {"f1 pauses", {SDL_SCANCODE_F1}, {}, false, NoEdit, 0x800, 0},
        {"numpad diagonal", {SDL_SCANCODE_KP_9}, {}, false, NoEdit, 0x3000, 0},
        {"letter diagonal", {SDL_SCANCODE_COMMA}, {}, false, NoEdit, 0xC000, 0},
        {"unbound key", {SDL_SCANCODE_Q, SDL_SCANCODE_RSHIFT}, {}, false, NoEdit, 0, 0},
        {"changed binding moves confirm", {SDL_SCANCODE_Q}, {}, false, [] { PcIn_SetBinding(0x20, 0x10); }, 0x20, 0},
        {"changed binding frees the old key", {SDL_SCANCODE_C}, {}, false, [] { PcIn_SetBinding(0x20, 0x10); }, 0, 0},
        {"changed binding keeps the second key",
         {SDL_SCANCODE_RETURN},
         {},
         false,
         [] { PcIn_SetBinding(0x20, 0x10); },
         0x20,
         0},
        // Controllers with the default layout.
        {"pad face buttons",
         {},
         {Pad([](ControllerState& c) { c.a = c.b = c.x = c.y = true; })},
         false,
         NoEdit,
         0x20 | 0x40 | 0x10 | 0x100,
         0},
        {"pad shoulders start back",
         {},
         {Pad([](ControllerState& c) { c.left_shoulder = c.right_shoulder = c.start = true; })},
         false,
         NoEdit,
         0x04 | 0x08 | 0x800,
         0},
        {"pad back is the menu", {}, {Pad([](ControllerState& c) { c.back = true; })}, false, NoEdit, 0x100, 0},
        {"pad touchpad is the map", {}, {Pad([](ControllerState& c) { c.touchpad = true; })}, false, NoEdit, 0x01, 0},
        {"pad d-pad",
         {},
         {Pad([](ControllerState& c) { c.dpad_down = c.dpad_right = true; })},
         false,
         NoEdit,
         0x6000,
         0},
        {"stick at 16000 is centre",
         {},
         {Pad([](ControllerState& c) {
             // Exactly on the threshold, once with each sign. The comparison is strict, so neither
             // axis gives a direction.
             c.left_x = 16000;
             c.left_y = -16000;
         })},
         false,
         NoEdit,
         0,
         0},
        {"stick at 16001 is right and down",
         {},
         {Pad([](ControllerState& c) {
             // One past the threshold. Positive x is right (0x2000) and positive y is down
             // (0x4000).
             c.left_x = 16001;
             c.left_y = 16001;
         })},
         false,
         NoEdit,
         0x2000 | 0x4000,
         0},
        {"stick at -16001 is left and up",
         {},
         {Pad([](ControllerState& c) {
             // The negative side has the same limit: x gives left (0x8000) and y gives up
             // (0x1000).
             c.left_x = -16001;
             c.left_y = -16001;
         })},
         false,
         NoEdit,
         0x8000 | 0x1000,
         0},
        {"triggers at 16000 are off",
         {},
         {Pad([](ControllerState& c) { c.left_trigger = c.right_trigger = 16000; })},
         false,
         NoEdit,
         0,
         0},
        {"triggers at 16001 are on",
         {},
         {Pad([](ControllerState& c) { c.left_trigger = c.right_trigger = 16001; })},
         false,
         NoEdit,
         0x02 | 0x01,
         0},
        {"changed layout",
         {},
         {Pad([](ControllerState& c) {
             // By the edits below, x is button 4 and now gives 0x20 instead of 0x10, and the left
             // trigger is button 5 and now gives 0x10 instead of 0x02. 20000 is well past the
             // trigger threshold of 16000.
             c.x = true;
             c.left_trigger = 20000;
         })},
         false,
         [] {
             PcIn_SetPadButton(0x20, 4);
             PcIn_SetPadButton(0x40, 1);
             PcIn_SetPadButton(0x10, 5);
             PcIn_SetPadButton(0x02, 2);
         },
         0x20 | 0x10,
         0},
        {"changed layout frees the old button",
         {},
         {Pad([](ControllerState& c) {
             // The same edits seen from the buttons that lost their default bits: a is button 1
             // and moves from 0x20 to 0x40, b is button 2 and moves from 0x40 to 0x02. The missing
             // 0x20 shows that the old assignment is gone.
             c.a = true;
             c.b = true;
         })},
         false,
         [] {
             PcIn_SetPadButton(0x20, 4);
             PcIn_SetPadButton(0x40, 1);
             PcIn_SetPadButton(0x10, 5);
             PcIn_SetPadButton(0x02, 2);
         },
         0x40 | 0x02,
         0},
        {"layout entry with a bad button number",
         {},
         {Pad([](ControllerState& c) { c.a = c.b = c.x = c.y = c.start = c.back = true; })},
         false,
         [] { PcIn_SetPadButton(0x20, 0xFFFF); },
         0x40 | 0x10 | 0x100 | 0x800,
         0},
        // Several devices.
        {"two controllers OR-ed",
         {},
         {Pad([](ControllerState& c) { c.a = true; }), Pad([](ControllerState& c) { c.b = true; })},
         false,
         NoEdit,
         0x60,
         0},
        {"keyboard and controller OR-ed",
         {SDL_SCANCODE_UP},
         {Pad([](ControllerState& c) { c.start = true; })},
         false,
         NoEdit,
         0x1800,
         0},
        {"versus: second controller is pad 2",
         {SDL_SCANCODE_UP},
         {Pad([](ControllerState& c) { c.a = true; }), Pad([](ControllerState& c) { c.b = true; })},
         true,
         NoEdit,
         0x1020,
         0x40},
        {"versus: third controller is pad 1",
         {},
         {Pad([](ControllerState& c) { c.a = true; }), Pad([](ControllerState& c) { c.b = true; }),
          Pad([](ControllerState& c) { c.x = true; })},
         true,
         NoEdit,
         0x30,
         0x40},
        {"versus: one controller is pad 1", {}, {Pad([](ControllerState& c) { c.b = true; })}, true, NoEdit, 0x40, 0},
        {"versus: keyboard stays on pad 1", {SDL_SCANCODE_C}, {kNone, kNone}, true, NoEdit, 0x20, 0},
    };
}

// The key-name table is read with g_u32, so these tests need the guest machine that the base
// fixture provides.
class InputMapping : public GuestTest {};

TEST_F(InputMapping, TableOfCases) {
    for (const MapCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh guest and default tables, or a binding changed by one row
        // would leak into the next. The defaults have to come before `edit`, since they would
        // overwrite its changes.
        FreshGuest();
        PcIn_DefaultKeys();
        PcIn_DefaultPad();
        c.edit();
        // A full-size array indexed by scancode with every key up; the row's keys are then set to
        // 1.
        std::vector<u8> k = Keys({});
        for (SDL_Scancode s : c.keys) k[s] = 1;
        // PcIn_Bindings is read after `edit`, so the mapping sees the changed tables.
        const PadWords w = Input_MapDevices(k, c.pads, PcIn_Bindings(), c.two_pads);
        EXPECT_EQ(w.pad[0], c.pad1);
        EXPECT_EQ(w.pad[1], c.pad2);
    }
}

// Every key the key-name table names and every default key is a key SDL reports.
TEST_F(InputMapping, NamedAndDefaultKeysHaveScancodes) {
    for (u32 i = 0; i < kKeyNameCount; ++i) {
        // Entries of the name table are 8 bytes apart, and the key code is the first 32-bit word
        // of each.
        const u32 code = g_u32(kKeyNames + 8 * i);
        EXPECT_NE(Input_ScancodeOfKey(code), 0u) << "key code " << code;
    }
    PcIn_DefaultKeys();
    const InputBindings b = PcIn_Bindings();
    for (const KeyBinding& e : b.keys) {
        // A key code of 0 marks an unused entry. It has no scancode, as the checks below confirm,
        // so it is skipped here.
        if (e.key) {
            EXPECT_NE(Input_ScancodeOfKey(e.key), 0u) << "key code " << e.key;
        }
    }
    // Scancode 0 is SDL's "unknown" and serves as the answer for a code without a key, so callers
    // can test for it.
    EXPECT_EQ(Input_ScancodeOfKey(0), 0u);
    EXPECT_EQ(Input_ScancodeOfKey(0x1234), 0u);
    EXPECT_EQ(Input_ScancodeOfKey(0xC8), static_cast<u32>(SDL_SCANCODE_UP));
}

// A binding whose key code is beyond the table, or a short keyboard array,
// reads nothing and never outside the array.
TEST_F(InputMapping, OddBindingsReadNothing) {
    InputBindings b;
    b.keys[0] = {0xFFFF, 0x20};
    b.keys[1] = {0xC8, 0x1000};  // Up: scancode 82, beyond the short array below
    // All ten entries are held. A lookup that fell back to entry 0 for the unknown code 0xFFFF
    // would therefore show up as 0x20 in the result.
    const std::vector<u8> short_keys(10, 1);
    EXPECT_EQ(Input_KeyboardBits(short_keys, b.keys), 0);
}

}  // namespace
