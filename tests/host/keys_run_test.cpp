// A key rebound on the key page, in-process: the road's Data folder, the
// start-up's own restart (guest memory from the data image, the default
// keys, the graphics layer on a real headless GL window, task 0 at the root
// task) and the real frame loop with the real device reading. The keyboard
// comes from the platform layer's keyboard-state source, replaced here by an
// array the run holds keys in, so the key capture and the binding table see
// a real key; menu moves are the loop's scripted pad presses.
//
// The run: the boot, the title, options, the controller page, its key page,
// X on row 0 (the decide function), keep, back out to the title; then at the
// title X opens the new game's difficulty list, C (row 0's default key, now
// unbound) does nothing there, and X starts the game: "game mode 1, room
// ST101". The control leaves X out on the key page and stops where X should
// open the new game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/pc_input.h"
#include "frontend/title.h"
#include "guest/file_api.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/tasks.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "host/startup.h"
#include "platform/input.h"
#include "state/game_state.h"
#include "support/headless_gl.h"
#include "support/road_folder.h"
#include "support/temp_folder.h"

namespace {

constexpr u32 kUp = 0x1000, kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;
constexpr u32 kDikX = 0x2D, kDikC = 0x2E;

std::vector<u8> g_keys(SDL_NUM_SCANCODES, 0);
std::span<const u8> HeldKeys() noexcept { return g_keys; }

OptionState& Opt() { return g_ref<OptionState>(kOptionState); }
TitleWork& Title() { return g_ref<TitleWork>(kTitleWork); }

struct KeysVerdict {
    std::string stage;  // the first stage the run did not reach; "" when it ran to the end
    std::string why;
    bool ok() const { return stage.empty(); }
};

class KeysRun : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        saved_ = Host_Config();
        RoadOptions options;
        options.placeholders = {"OPTION.DAT"};
        road_ = WriteRoadFolder(tmp_.path(), options);
        ASSERT_TRUE(road_.error.empty()) << road_.error;
    }
    void TearDown() override {
        if (gl == nullptr) return;
        Frame_ReleaseMachine();
        Platform_SetKeyboardSource(nullptr);
        Frame_SetCalls(nullptr);
        Frame_LoopRestart();
        Quit_Reset();
        Host_ConfigForStartup() = saved_;
        HeadlessGl_Close();
    }

    // The start of a run as start-up makes it, on the road's folders.
    void Start() {
        std::fill(g_keys.begin(), g_keys.end(), 0);
        Platform_SetKeyboardSource(HeldKeys);
        HostConfig& cfg = Host_ConfigForStartup();
        cfg = HostConfig{};
        cfg.env.fast = true;
        cfg.base_folder = road_.base;
        cfg.save_folder = road_.saves;
        FileApi_SetBaseFolder(road_.base);
        FileApi_SetSaveFolder(road_.saves);
        Disc_CloseAll();
        Quit_Reset();
        Frame_ReleaseMachine();
        Startup_SetHostGfx(gl);
        Startup_Restart();
        calls_ = Frame_RealCalls();
        calls_.reset_machine = Startup_Reset;
        Frame_SetCalls(&calls_);
        Frame_LoopRestart();
    }

    // Passes until `done` holds after one (at most `bound`); whether it did.
    bool RunUntil(const std::function<bool()>& done, int bound) {
        for (int i = 0; i < bound; ++i) {
            if (!Frame_Pass()) return false;
            if (done()) return true;
        }
        return false;
    }
    void Idle(int passes) {
        for (int i = 0; i < passes; ++i) Frame_Pass();
    }
    // A scripted press in the next pass, then that pass and one without it.
    void Press(u32 bits) {
        ScriptedPad& pad = Host_ConfigForStartup().pad;
        if (pad.press_count >= kScriptedMax) pad.press_count = 0;  // the old ones lie in the past
        pad.presses[pad.press_count++] = {static_cast<i32>(Frame_Number()), bits};
        Idle(2);
    }
    // A key held on the keyboard for one pass, then released for one.
    void Key(SDL_Scancode sc) {
        g_keys[sc] = 1;
        Frame_Pass();
        g_keys[sc] = 0;
        Frame_Pass();
    }
    static bool TitleMenuUp() { return Gs().title_menu_step == 4 && Gs().title_run_step == 0; }

    // The whole run; `rebind` holds X on row 0 of the key page.
    KeysVerdict Play(bool rebind) {
        Start();
        testing::internal::CaptureStdout();
        KeysVerdict v = Stages(rebind);
        out_ = testing::internal::GetCapturedStdout();
        if (v.ok() && out_.find("game mode 1, room ST101") == std::string::npos)
            v = {"new game", "no \"game mode 1, room ST101\""};
        return v;
    }
    KeysVerdict Stages(bool rebind) {
        // The title menu after the boot, the cursor up to options.
        if (!RunUntil(TitleMenuUp, 700)) return {"title", "the title menu does not come up"};
        Idle(20);
        Press(kUp);
        if (Title().cursor != 2) return {"title", "up does not move the cursor to options"};
        Press(kConfirm);
        // The options list, its first entry: the controller page.
        if (!RunUntil([] { return Opt().state == 1 && Opt().slide == 0; }, 80))
            return {"options", "the options list does not come up"};
        Idle(4);
        Press(kConfirm);
        if (Opt().state != 2 || Opt().cursor != 0) return {"options", "confirm does not open the controller page"};
        Idle(4);
        Press(kUp);  // item 0 wraps to 3, the key page's item
        Press(kConfirm);
        if (Opt().key_open != 1 || Opt().item_cursor != 0) return {"key page", "the key page does not open on row 0"};
        Idle(4);
        if (rebind) {
            Key(SDL_SCANCODE_X);
            if (PcIn_GetBinding(kConfirm) != kDikX) return {"key page", "X held on row 0 is not bound"};
        }
        // Row 9's first choice keeps the bindings.
        Press(kUp);
        if (Opt().item_cursor != 9 || Opt().key_choice != 0) return {"key page", "up does not reach keep"};
        Press(kConfirm);
        if (Opt().key_open != 0 || Opt().item_cursor != 3) return {"key page", "keep does not close the key page"};
        Idle(4);
        Press(kCancel);
        if (Opt().state != 1) return {"options", "cancel does not go back to the list"};
        if (!RunUntil([] { return Opt().slide == 0; }, 60)) return {"options", "the list does not slide back"};
        Idle(4);
        Press(kCancel);
        // The title again, the cursor down to new game.
        if (!RunUntil(TitleMenuUp, 200)) return {"back to the title", "the title menu does not come back"};
        Idle(20);
        while (Title().cursor != 0) {
            const u8 was = Title().cursor;
            Press(kDown);
            if (Title().cursor == was) return {"back to the title", "down does not move the cursor"};
        }
        // X opens the difficulty list; C does nothing there; X starts the game.
        Key(SDL_SCANCODE_X);
        if (Gs().title_menu_step != 5) return {"new game", "X does not open the new game's difficulty list"};
        Idle(10);
        Key(SDL_SCANCODE_C);
        Idle(10);
        if (Gs().title_menu_step != 5 || Gs().title_choice_step != 0) return {"new game", "C chose the difficulty"};
        Key(SDL_SCANCODE_X);
        if (Gs().title_choice_step != 1) return {"new game", "X does not choose the difficulty"};
        if (!RunUntil([] { return Gs().game_mode == 1; }, 300)) return {"new game", "the game does not start"};
        Idle(2);
        return {};
    }

    HostConfig saved_;
    TempFolder tmp_;
    RoadFolder road_;
    FrameCalls calls_{};
    std::string out_;
};

TEST_F(KeysRun, XBoundOnTheKeyPageStartsTheNewGameWhereCDoesNothing) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const KeysVerdict v = Play(true);
    ASSERT_TRUE(v.ok()) << v.stage << ": " << v.why << "\n" << out_;
    // The binding table as the run left it: X gives decide, C nothing.
    EXPECT_EQ(PcIn_GetBinding(kConfirm), kDikX);
    for (u32 i = 0; i < kKeyBindingCount; ++i) {
        EXPECT_NE(g_u16(kKeyBindings + 4 * i), kDikC) << "C is still bound in entry " << i;
    }
}

TEST_F(KeysRun, WithoutXOnTheKeyPageTheRunStopsWhereXShouldStartTheGame) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const KeysVerdict v = Play(false);
    EXPECT_EQ(v.stage, "new game") << v.why;
    EXPECT_EQ(v.why, "X does not open the new game's difficulty list");
    EXPECT_EQ(out_.find("game mode 1, room ST101"), std::string::npos);
}

}  // namespace
