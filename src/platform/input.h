// Input devices: the keyboard and up to four SDL game controllers, read once
// per pass into the two console-style pad words.
//
// The keyboard goes through the key-binding table (DirectInput scan codes ->
// pad bits), the controllers through the pad-layout table (button numbers ->
// pad bits); the d-pad, the left stick and the touchpad are fixed. The tables
// are handed in as native copies, so this layer knows nothing of guest memory.
#pragma once
#include <array>
#include <span>

#include <cstdint>

// Axis values beyond this (strictly) count as pressed.
inline constexpr std::int32_t kAxisThreshold = 16000;

inline constexpr std::uint32_t kKeyBindingCount = 64;
inline constexpr std::uint32_t kPadLayoutCount = 10;
inline constexpr std::uint32_t kPadSlotCount = 4;

// One key-binding entry: a DirectInput keyboard scan code and the pad bits it gives.
struct KeyBinding {
    std::uint16_t key = 0;
    std::uint16_t bits = 0;
};

// One pad-layout entry: a controller button number (1 A, 2 B, 3 Y, 4 X, 5 left
// trigger, 6 right trigger, 7 left shoulder, 8 right shoulder, 9 Start,
// 10 Back) and the pad bits it gives.
struct PadButtonBinding {
    std::uint16_t button = 0;
    std::uint16_t bits = 0;
};

// The pad bits the d-pad (and the left stick) and the touchpad give.
struct FixedPadBits {
    std::uint16_t up = 0, right = 0, down = 0, left = 0, touchpad = 0;
};

struct InputBindings {
    std::array<KeyBinding, kKeyBindingCount> keys{};
    std::array<PadButtonBinding, kPadLayoutCount> pad{};
    FixedPadBits fixed{};
};

// What one open controller reports: SDL's game-controller buttons and axes.
// Stick axes are -32768..32767, triggers 0..32767.
struct ControllerState {
    bool a = false, b = false, x = false, y = false;
    bool back = false, start = false;
    bool left_shoulder = false, right_shoulder = false;
    bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
    bool touchpad = false;
    std::int16_t left_x = 0, left_y = 0;
    std::int16_t left_trigger = 0, right_trigger = 0;
};

// The two host pad words: pad 1 and pad 2.
struct PadWords {
    std::uint16_t pad[2] = {0, 0};
};

// The SDL scancode (an SDL_Scancode value) of a DirectInput keyboard scan
// code; 0 (SDL_SCANCODE_UNKNOWN) for codes no key gives.
std::uint32_t Input_ScancodeOfKey(std::uint32_t dik) noexcept;

// Whether controller button number 1..10 is down; false for other numbers.
bool Input_ButtonDown(const ControllerState& c, std::uint32_t number) noexcept;

// The pad bits of one controller: the fixed directions and touchpad, and
// every pad-layout entry whose button is down.
std::uint16_t Input_ControllerBits(const ControllerState& c, const FixedPadBits& fixed,
                                   std::span<const PadButtonBinding> layout) noexcept;

// The pad bits of the keyboard: every key-binding entry whose key is held.
// `keys` is SDL's keyboard state array, indexed by SDL scancode.
std::uint16_t Input_KeyboardBits(std::span<const std::uint8_t> keys, std::span<const KeyBinding> bindings) noexcept;

// Both pad words from the devices. `pads` are the open controllers in slot
// order. With `two_pads` (the versus mode) the second controller feeds pad 2
// and everything else pad 1; otherwise every device feeds pad 1.
PadWords Input_MapDevices(std::span<const std::uint8_t> keys, std::span<const ControllerState> pads,
                          const InputBindings& bindings, bool two_pads) noexcept;

// Takes a keyboard state for the key capture of the rebinding screen: the
// lowest DirectInput code that went down since the previous call is kept
// until it is read or until the next call; 0 when none.
void Input_LatchKeys(std::span<const std::uint8_t> keys) noexcept;
// The captured key (0 when none); reading it clears it.
std::uint16_t Input_TakeLastKey() noexcept;

// Handles the pending SDL events and reads every device: controllers come
// and go with their add and remove events (messages on stderr), a window
// size change calls the resize handler, and a quit event or Alt+F4 sets
// `quit`. Returns both pad words.
PadWords Platform_Poll(const InputBindings& bindings, bool two_pads, bool& quit) noexcept;

// Where Platform_Poll reads the keyboard: SDL's keyboard-state array (an
// array indexed by SDL scancode). A test puts an array of its own here to
// hold a key the way a player would; nullptr puts SDL's source back.
using KeyboardSource = std::span<const std::uint8_t> (*)() noexcept;
void Platform_SetKeyboardSource(KeyboardSource fn) noexcept;

// Called on a window size change; the window back end installs its
// viewport routine here (Gl_Viewport). nullptr: nothing is called.
using ResizeHandler = void (*)() noexcept;
void Platform_SetResizeHandler(ResizeHandler fn) noexcept;

// The SDL joystick instance id of the controller in slot n, -1 when free.
std::int32_t Input_SlotInstance(std::uint32_t slot) noexcept;
// Closes every open controller (before the controller subsystem is shut down).
void Input_CloseAll() noexcept;
