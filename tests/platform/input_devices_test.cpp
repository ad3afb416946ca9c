// Platform_Poll with real SDL game controllers: virtual joysticks with a
// controller mapping, added and removed while polling.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "frontend/pc_input.h"
#include "guest/types.h"
#include "platform/input.h"
#include "support/headless_video.h"

namespace {

constexpr const char* kPadName = "vsn test pad";
constexpr const char* kStickName = "unmapped stick";  // another GUID than the pad

// One virtual device and the test's own handle on it, used to move its
// buttons and axes.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* js = nullptr;
    SDL_JoystickID id = -1;
};

// The default pad layout and the game's fixed bits.
InputBindings DefaultLayout() {
    InputBindings b;
    b.fixed = kFixedPadBits;
    const u16 pad[10][2] = {{2, 0x40}, {1, 0x20}, {4, 0x10},  {7, 0x04},  {8, 0x08},
                            {6, 0x01}, {5, 0x02}, {9, 0x800}, {3, 0x100}, {10, 0x100}};
    for (int i = 0; i < 10; ++i) b.pad[i] = {pad[i][0], pad[i][1]};
    return b;
}

class InputDevices : public ::testing::Test {
   protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        Poll(false);  // devices already connected announce themselves here
        bindings_ = DefaultLayout();
    }
    void TearDown() override {
        Input_CloseAll();
        for (VirtualPad& p : pads_) Detach(p);
        Platform_SetResizeHandler(nullptr);
        SDL_Quit();
    }

    // Attaches a virtual device with SDL's game-controller button and axis
    // layout; `mapped` adds a controller mapping for it.
    VirtualPad& Attach(const char* name, bool mapped) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        VirtualPad p;
        p.index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(p.index, 0) << SDL_GetError();
        if (mapped) {
            // The mapping names the GUID without its name checksum (bytes 2
            // and 3): SDL matches a mapping with one to no virtual device.
            SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(p.index);
            g.data[2] = g.data[3] = 0;
            char guid[64];
            SDL_JoystickGetGUIDString(g, guid, sizeof guid);
            const std::string m = std::string(guid) + "," + name +
                                  ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                  "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,"
                                  "dpdown:b12,dpleft:b13,dpright:b14,touchpad:b20,leftx:a0,"
                                  "lefty:a1,rightx:a2,righty:a3,lefttrigger:+a4,righttrigger:+a5";
            EXPECT_GE(SDL_GameControllerAddMapping(m.c_str()), 0) << SDL_GetError();
        }
        p.js = SDL_JoystickOpen(p.index);
        EXPECT_NE(p.js, nullptr) << SDL_GetError();
        p.id = SDL_JoystickInstanceID(p.js);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(p.js, a, 0);
        pads_.push_back(p);
        return pads_.back();
    }

    // Unplugs a virtual device.
    void Detach(VirtualPad& p) {
        if (!p.js) return;
        const int index = IndexOf(p.id);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_JoystickClose(p.js);
        p.js = nullptr;
    }

    // The device index of an attached joystick instance, -1 when gone.
    static int IndexOf(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }

    PadWords Poll(bool two_pads) {
        bool quit = false;
        const PadWords w = Platform_Poll(bindings_, two_pads, quit);
        EXPECT_FALSE(quit);
        return w;
    }

    // The slot that holds a joystick instance, -1 when none does.
    static int SlotOf(SDL_JoystickID id) {
        for (u32 s = 0; s < kPadSlotCount; ++s)
            if (Input_SlotInstance(s) == id) return static_cast<int>(s);
        return -1;
    }

    InputBindings bindings_;
    std::deque<VirtualPad> pads_;  // references stay valid as pads are added
};

TEST_F(InputDevices, ControllersAreOpenedAndOredIntoPad1) {
    testing::internal::CaptureStderr();
    VirtualPad& p0 = Attach(kPadName, true);
    VirtualPad& p1 = Attach(kPadName, true);
    Poll(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("pad: ") + kPadName + "\npad: " + kPadName + "\n");
    EXPECT_EQ(SlotOf(p0.id), 0);
    EXPECT_EQ(SlotOf(p1.id), 1);

    SDL_JoystickSetVirtualButton(p0.js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(p1.js, SDL_CONTROLLER_BUTTON_B, 1);
    PadWords w = Poll(false);
    EXPECT_EQ(w.pad[0], 0x60);
    EXPECT_EQ(w.pad[1], 0);
    w = Poll(true);
    EXPECT_EQ(w.pad[0], 0x20);
    EXPECT_EQ(w.pad[1], 0x40);
}

TEST_F(InputDevices, AxesCountStrictlyBeyond16000) {
    VirtualPad& p = Attach(kPadName, true);
    Poll(false);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_LEFTX, 16000);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_LEFTY, -16000);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16000);
    EXPECT_EQ(Poll(false).pad[0], 0);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_LEFTX, 16001);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_LEFTY, -16001);
    SDL_JoystickSetVirtualAxis(p.js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16001);
    EXPECT_EQ(Poll(false).pad[0], 0x2000 | 0x1000 | 0x02);
}

TEST_F(InputDevices, Pad2RuleAfterTheFirstControllerIsUnplugged) {
    VirtualPad& p0 = Attach(kPadName, true);
    VirtualPad& p1 = Attach(kPadName, true);
    Poll(true);
    SDL_JoystickSetVirtualButton(p0.js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(p1.js, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(Poll(true).pad[1], 0x40);

    Detach(p0);
    PadWords w = Poll(true);
    EXPECT_EQ(Input_SlotInstance(0), -1);
    EXPECT_EQ(SlotOf(p1.id), 1);
    // The one controller left is the first open one: it feeds pad 1.
    EXPECT_EQ(w.pad[0], 0x40);
    EXPECT_EQ(w.pad[1], 0);

    // A new controller takes the free first slot, and the old second one
    // is pad 2 again.
    VirtualPad& p2 = Attach(kPadName, true);
    Poll(true);
    EXPECT_EQ(SlotOf(p2.id), 0);
    SDL_JoystickSetVirtualButton(p2.js, SDL_CONTROLLER_BUTTON_START, 1);
    w = Poll(true);
    EXPECT_EQ(w.pad[0], 0x800);
    EXPECT_EQ(w.pad[1], 0x40);
}

TEST_F(InputDevices, FifthControllerIsNotUsed) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) Attach(kPadName, true);
    Poll(false);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string four;
    for (int i = 0; i < 4; ++i) four += std::string("pad: ") + kPadName + "\n";
    EXPECT_EQ(err, four);
    EXPECT_EQ(SlotOf(pads_[4].id), -1);
    SDL_JoystickSetVirtualButton(pads_[4].js, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(Poll(false).pad[0], 0);

    // Once a slot is free again, a new controller is taken.
    Detach(pads_[1]);
    Poll(false);
    VirtualPad& p = Attach(kPadName, true);
    Poll(false);
    EXPECT_EQ(SlotOf(p.id), 1);
}

TEST_F(InputDevices, JoystickWithoutMappingIsReported) {
    testing::internal::CaptureStderr();
    VirtualPad& p = Attach(kStickName, false);
    Poll(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pad " + std::to_string(p.index) + ": \"" + kStickName +
                                                          "\" is not a game controller SDL knows (no mapping)\n");
    EXPECT_EQ(SlotOf(p.id), -1);
}

int g_resizes = 0;
void CountResize() noexcept { ++g_resizes; }

TEST_F(InputDevices, WindowEventsAndQuit) {
    g_resizes = 0;
    Platform_SetResizeHandler(CountResize);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_PushEvent(&e);
    Poll(false);
    EXPECT_EQ(g_resizes, 1);

    // Escape is a key like any other now: it does not end the game.
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&e);
    Poll(false);

    bool quit = false;
    e.key.keysym.scancode = SDL_SCANCODE_F4;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    Platform_Poll(bindings_, false, quit);
    EXPECT_TRUE(quit);

    quit = false;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    Platform_Poll(bindings_, false, quit);
    EXPECT_TRUE(quit);
}

}  // namespace
