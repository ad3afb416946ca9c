// Input devices: keyboard and game controllers through SDL, mapped to the
// two pad words through the binding tables.
#include "platform/input.h"

#include <SDL.h>

#include <cstdio>

namespace {

// DirectInput keyboard scan codes (set-1 scan codes, 0x80 added for the
// extended keys) and the SDL scancode of the same physical key. The keys of
// Japanese keyboards map to the position they sit at (^ at '=', @ at '[',
// : at '\''), so a binding to them reads the key in that place.
struct KeyPair {
    std::uint8_t dik;
    SDL_Scancode sc;
};

constexpr KeyPair kKeyPairs[] = {
    {0x01, SDL_SCANCODE_ESCAPE},
    {0x02, SDL_SCANCODE_1},
    {0x03, SDL_SCANCODE_2},
    {0x04, SDL_SCANCODE_3},
    {0x05, SDL_SCANCODE_4},
    {0x06, SDL_SCANCODE_5},
    {0x07, SDL_SCANCODE_6},
    {0x08, SDL_SCANCODE_7},
    {0x09, SDL_SCANCODE_8},
    {0x0A, SDL_SCANCODE_9},
    {0x0B, SDL_SCANCODE_0},
    {0x0C, SDL_SCANCODE_MINUS},
    {0x0D, SDL_SCANCODE_EQUALS},
    {0x0E, SDL_SCANCODE_BACKSPACE},
    {0x0F, SDL_SCANCODE_TAB},
    {0x10, SDL_SCANCODE_Q},
    {0x11, SDL_SCANCODE_W},
    {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R},
    {0x14, SDL_SCANCODE_T},
    {0x15, SDL_SCANCODE_Y},
    {0x16, SDL_SCANCODE_U},
    {0x17, SDL_SCANCODE_I},
    {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P},
    {0x1A, SDL_SCANCODE_LEFTBRACKET},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, SDL_SCANCODE_RETURN},
    {0x1D, SDL_SCANCODE_LCTRL},
    {0x1E, SDL_SCANCODE_A},
    {0x1F, SDL_SCANCODE_S},
    {0x20, SDL_SCANCODE_D},
    {0x21, SDL_SCANCODE_F},
    {0x22, SDL_SCANCODE_G},
    {0x23, SDL_SCANCODE_H},
    {0x24, SDL_SCANCODE_J},
    {0x25, SDL_SCANCODE_K},
    {0x26, SDL_SCANCODE_L},
    {0x27, SDL_SCANCODE_SEMICOLON},
    {0x28, SDL_SCANCODE_APOSTROPHE},
    {0x29, SDL_SCANCODE_GRAVE},
    {0x2A, SDL_SCANCODE_LSHIFT},
    {0x2B, SDL_SCANCODE_BACKSLASH},
    {0x2C, SDL_SCANCODE_Z},
    {0x2D, SDL_SCANCODE_X},
    {0x2E, SDL_SCANCODE_C},
    {0x2F, SDL_SCANCODE_V},
    {0x30, SDL_SCANCODE_B},
    {0x31, SDL_SCANCODE_N},
    {0x32, SDL_SCANCODE_M},
    {0x33, SDL_SCANCODE_COMMA},
    {0x34, SDL_SCANCODE_PERIOD},
    {0x35, SDL_SCANCODE_SLASH},
    {0x36, SDL_SCANCODE_RSHIFT},
    {0x37, SDL_SCANCODE_KP_MULTIPLY},
    {0x38, SDL_SCANCODE_LALT},
    {0x39, SDL_SCANCODE_SPACE},
    {0x3A, SDL_SCANCODE_CAPSLOCK},
    {0x3B, SDL_SCANCODE_F1},
    {0x3C, SDL_SCANCODE_F2},
    {0x3D, SDL_SCANCODE_F3},
    {0x3E, SDL_SCANCODE_F4},
    {0x3F, SDL_SCANCODE_F5},
    {0x40, SDL_SCANCODE_F6},
    {0x41, SDL_SCANCODE_F7},
    {0x42, SDL_SCANCODE_F8},
    {0x43, SDL_SCANCODE_F9},
    {0x44, SDL_SCANCODE_F10},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
    {0x46, SDL_SCANCODE_SCROLLLOCK},
    {0x47, SDL_SCANCODE_KP_7},
    {0x48, SDL_SCANCODE_KP_8},
    {0x49, SDL_SCANCODE_KP_9},
    {0x4A, SDL_SCANCODE_KP_MINUS},
    {0x4B, SDL_SCANCODE_KP_4},
    {0x4C, SDL_SCANCODE_KP_5},
    {0x4D, SDL_SCANCODE_KP_6},
    {0x4E, SDL_SCANCODE_KP_PLUS},
    {0x4F, SDL_SCANCODE_KP_1},
    {0x50, SDL_SCANCODE_KP_2},
    {0x51, SDL_SCANCODE_KP_3},
    {0x52, SDL_SCANCODE_KP_0},
    {0x53, SDL_SCANCODE_KP_PERIOD},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH},
    {0x57, SDL_SCANCODE_F11},
    {0x58, SDL_SCANCODE_F12},
    {0x64, SDL_SCANCODE_F13},
    {0x65, SDL_SCANCODE_F14},
    {0x66, SDL_SCANCODE_F15},
    {0x70, SDL_SCANCODE_INTERNATIONAL2},  // kana
    {0x73, SDL_SCANCODE_INTERNATIONAL1},  // ro
    {0x79, SDL_SCANCODE_INTERNATIONAL4},  // convert
    {0x7B, SDL_SCANCODE_INTERNATIONAL5},  // no convert
    {0x7D, SDL_SCANCODE_INTERNATIONAL3},  // yen
    {0x8D, SDL_SCANCODE_KP_EQUALS},
    {0x90, SDL_SCANCODE_EQUALS},       // ^ of Japanese keyboards
    {0x91, SDL_SCANCODE_LEFTBRACKET},  // @
    {0x92, SDL_SCANCODE_APOSTROPHE},   // :
    {0x9C, SDL_SCANCODE_KP_ENTER},
    {0x9D, SDL_SCANCODE_RCTRL},
    {0xB3, SDL_SCANCODE_KP_COMMA},
    {0xB5, SDL_SCANCODE_KP_DIVIDE},
    {0xB7, SDL_SCANCODE_PRINTSCREEN},
    {0xB8, SDL_SCANCODE_RALT},
    {0xC5, SDL_SCANCODE_PAUSE},
    {0xC7, SDL_SCANCODE_HOME},
    {0xC8, SDL_SCANCODE_UP},
    {0xC9, SDL_SCANCODE_PAGEUP},
    {0xCB, SDL_SCANCODE_LEFT},
    {0xCD, SDL_SCANCODE_RIGHT},
    {0xCF, SDL_SCANCODE_END},
    {0xD0, SDL_SCANCODE_DOWN},
    {0xD1, SDL_SCANCODE_PAGEDOWN},
    {0xD2, SDL_SCANCODE_INSERT},
    {0xD3, SDL_SCANCODE_DELETE},
    {0xDB, SDL_SCANCODE_LGUI},
    {0xDC, SDL_SCANCODE_RGUI},
    {0xDD, SDL_SCANCODE_APPLICATION},
};

// The pairs spread into a table indexed by DirectInput code.
struct KeyTable {
    std::uint16_t sc[256] = {};
    constexpr KeyTable() {
        for (const KeyPair& p : kKeyPairs) sc[p.dik] = static_cast<std::uint16_t>(p.sc);
    }
};
constexpr KeyTable kKeyTable;

// Whether a key (SDL scancode) is held in a keyboard state array.
bool KeyHeld(std::span<const std::uint8_t> keys, std::uint32_t sc) noexcept {
    return sc != 0 && sc < keys.size() && keys[sc] != 0;
}

// ---- Open controllers and the rest of the native device state ----
SDL_GameController* g_slots[kPadSlotCount] = {};
ResizeHandler g_resize = nullptr;

// SDL's keyboard-state array, the program's keyboard source.
std::span<const std::uint8_t> SdlKeyboard() noexcept {
    int numkeys = 0;
    const std::uint8_t* state = SDL_GetKeyboardState(&numkeys);
    return {state, state ? static_cast<size_t>(numkeys) : 0};
}
KeyboardSource g_keyboard = SdlKeyboard;
bool g_key_down[256] = {};  // DirectInput codes held at the previous latch
std::uint16_t g_last_key = 0;

// The slot holding the joystick with this instance id, or -1.
int SlotOfInstance(SDL_JoystickID id) noexcept {
    for (std::uint32_t i = 0; i < kPadSlotCount; ++i) {
        if (g_slots[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_slots[i])) == id)
            return static_cast<int>(i);
    }
    return -1;
}

// A device was added: a known game controller goes into the first free slot;
// a joystick without a controller mapping is only reported.
void PadAdded(int index) noexcept {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    if (id < 0 || SlotOfInstance(id) >= 0) return;  // gone again, or already open
    if (!SDL_IsGameController(index)) {
        const char* name = SDL_JoystickNameForIndex(index);
        std::fprintf(stderr, "pad %d: \"%s\" is not a game controller SDL knows (no mapping)\n", index,
                     name ? name : "");
        return;
    }
    for (SDL_GameController*& slot : g_slots) {
        if (slot) continue;
        slot = SDL_GameControllerOpen(index);
        if (!slot) {
            std::fprintf(stderr, "pad %d: %s\n", index, SDL_GetError());
            return;
        }
        const char* name = SDL_GameControllerName(slot);
        std::fprintf(stderr, "pad: %s\n", name ? name : "");
        return;
    }
    // Four controllers are open: the fifth is not used.
}

// A device was removed: its slot is closed and freed.
void PadRemoved(SDL_JoystickID id) noexcept {
    const int s = SlotOfInstance(id);
    if (s < 0) return;
    SDL_GameControllerClose(g_slots[s]);
    g_slots[s] = nullptr;
}

// Reads what an open controller reports.
ControllerState ReadController(SDL_GameController* c) noexcept {
    auto btn = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    auto axis = [c](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); };
    ControllerState s;
    s.a = btn(SDL_CONTROLLER_BUTTON_A);
    s.b = btn(SDL_CONTROLLER_BUTTON_B);
    s.x = btn(SDL_CONTROLLER_BUTTON_X);
    s.y = btn(SDL_CONTROLLER_BUTTON_Y);
    s.back = btn(SDL_CONTROLLER_BUTTON_BACK);
    s.start = btn(SDL_CONTROLLER_BUTTON_START);
    s.left_shoulder = btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    s.right_shoulder = btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    s.dpad_up = btn(SDL_CONTROLLER_BUTTON_DPAD_UP);
    s.dpad_down = btn(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    s.dpad_left = btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    s.dpad_right = btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    s.touchpad = btn(SDL_CONTROLLER_BUTTON_TOUCHPAD);
    s.left_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
    s.left_y = axis(SDL_CONTROLLER_AXIS_LEFTY);
    s.left_trigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.right_trigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return s;
}

// Handles one SDL event.
void HandleEvent(const SDL_Event& e, bool& quit) noexcept {
    switch (e.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_WINDOWEVENT:
            // Integration point: the window back end installs Gl_Viewport as the
            // resize handler (Platform_SetResizeHandler).
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && g_resize) g_resize();
            break;
        case SDL_KEYDOWN:
            // Alt+F4 closes the game also in full screen, where no window frame
            // or window manager may turn it into a quit event.
            if (e.key.keysym.scancode == SDL_SCANCODE_F4 && (e.key.keysym.mod & KMOD_ALT)) quit = true;
            break;
        case SDL_JOYDEVICEADDED:
            // Every device, mapped or not, announces itself here; a mapped one
            // also sends a controller-added event, which adds nothing more.
            if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) PadAdded(e.jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED: PadRemoved(e.jdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: PadRemoved(e.cdevice.which); break;
        default: break;
    }
}

}  // namespace

// The SDL scancode of a DirectInput code; 0 when no key gives it.
std::uint32_t Input_ScancodeOfKey(std::uint32_t dik) noexcept { return dik < 256 ? kKeyTable.sc[dik] : 0; }

// Whether controller button number 1..10 is down. The triggers count as
// down strictly beyond the threshold.
bool Input_ButtonDown(const ControllerState& c, std::uint32_t number) noexcept {
    switch (number) {
        case 1: return c.a;
        case 2: return c.b;
        case 3: return c.y;
        case 4: return c.x;
        case 5: return c.left_trigger > kAxisThreshold;
        case 6: return c.right_trigger > kAxisThreshold;
        case 7: return c.left_shoulder;
        case 8: return c.right_shoulder;
        case 9: return c.start;
        case 10: return c.back;
        default: return false;
    }
}

// The pad bits of one controller.
std::uint16_t Input_ControllerBits(const ControllerState& c, const FixedPadBits& fixed,
                                   std::span<const PadButtonBinding> layout) noexcept {
    std::uint16_t bits = 0;
    if (c.dpad_up || c.left_y < -kAxisThreshold) bits |= fixed.up;
    if (c.dpad_down || c.left_y > kAxisThreshold) bits |= fixed.down;
    if (c.dpad_left || c.left_x < -kAxisThreshold) bits |= fixed.left;
    if (c.dpad_right || c.left_x > kAxisThreshold) bits |= fixed.right;
    if (c.touchpad) bits |= fixed.touchpad;
    for (const PadButtonBinding& e : layout) {
        if (Input_ButtonDown(c, e.button)) bits |= e.bits;
    }
    return bits;
}

// The pad bits of the keyboard.
std::uint16_t Input_KeyboardBits(std::span<const std::uint8_t> keys, std::span<const KeyBinding> bindings) noexcept {
    std::uint16_t bits = 0;
    for (const KeyBinding& e : bindings) {
        if (KeyHeld(keys, Input_ScancodeOfKey(e.key))) bits |= e.bits;
    }
    return bits;
}

// Both pad words from the keyboard and the open controllers.
PadWords Input_MapDevices(std::span<const std::uint8_t> keys, std::span<const ControllerState> pads,
                          const InputBindings& bindings, bool two_pads) noexcept {
    PadWords w;
    w.pad[0] = Input_KeyboardBits(keys, bindings.keys);
    for (size_t i = 0; i < pads.size(); ++i) {
        const int to = (two_pads && i == 1) ? 1 : 0;
        w.pad[to] |= Input_ControllerBits(pads[i], bindings.fixed, bindings.pad);
    }
    return w;
}

// Captures the lowest DirectInput code that went down since the previous
// call. The capture lives for one pass: the rebinding screen reads it in the
// pass the key went down, and a key pressed to move its cursor (read
// elsewhere in that pass) is not bound in the next one.
void Input_LatchKeys(std::span<const std::uint8_t> keys) noexcept {
    g_last_key = 0;
    for (std::uint32_t dik = 1; dik < 256; ++dik) {
        const bool down = KeyHeld(keys, kKeyTable.sc[dik]);
        if (down && !g_key_down[dik] && g_last_key == 0) g_last_key = static_cast<std::uint16_t>(dik);
        g_key_down[dik] = down;
    }
}

// The captured key; reading it clears it.
std::uint16_t Input_TakeLastKey() noexcept {
    const std::uint16_t k = g_last_key;
    g_last_key = 0;
    return k;
}

// Handles the pending events, then reads the controllers and the keyboard.
PadWords Platform_Poll(const InputBindings& bindings, bool two_pads, bool& quit) noexcept {
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e, quit);

    ControllerState pads[kPadSlotCount];
    std::uint32_t n = 0;
    for (SDL_GameController* c : g_slots) {
        if (c) pads[n++] = ReadController(c);
    }
    const std::span<const std::uint8_t> keys = g_keyboard();
    Input_LatchKeys(keys);
    return Input_MapDevices(keys, std::span<const ControllerState>(pads, n), bindings, two_pads);
}

// Replaces the keyboard-state source; nullptr puts SDL's back.
void Platform_SetKeyboardSource(KeyboardSource fn) noexcept { g_keyboard = fn ? fn : SdlKeyboard; }

// Installs the routine called on a window size change.
void Platform_SetResizeHandler(ResizeHandler fn) noexcept { g_resize = fn; }

// The joystick instance id in a slot, -1 when the slot is free.
std::int32_t Input_SlotInstance(std::uint32_t slot) noexcept {
    if (slot >= kPadSlotCount || !g_slots[slot]) return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_slots[slot]));
}

// Closes every open controller.
void Input_CloseAll() noexcept {
    for (SDL_GameController*& c : g_slots) {
        if (c) SDL_GameControllerClose(c);
        c = nullptr;
    }
}
