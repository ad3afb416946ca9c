// The in-game menu: the requests by kind, a whole open and close in the
// menu task pass by pass, the close button's delay, key repeat, the way back
// to play, the kinds that load screen data, the map-request flag and the
// opening flash. The screens other parts build are test routines whose ids
// the tests write into the MenuModeTable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "audio/mixer.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "support/data_files.h"
#include "support/frame_buffers.h"
#include "support/frame_fixture.h"
#include "support/fresh_run.h"
#include "support/guest_machine.h"
#include "support/ot_reader.h"
#include "ui/menu_task.h"
#include "world/game_task.h"

namespace {

// Shared by the routine observer and the test screens, so task changes and screen calls stand in
// one list in the order they happened.
std::vector<std::string> g_trace;
void Record(const char* what) { g_trace.emplace_back(what); }

// The test's screen routines, one id per screen; each records its screen and
// step, then runs the test's hook.
constexpr u32 kTestScreen = 0x4DDA00;
// Hooks capture locals of the test body by reference, so a hook must not outlive its test; SetUp
// and TearDown both drop it.
std::function<void(u32 screen, MenuBlock& m)> g_screen_hook;
// The screen number is a template argument because the routine table takes a plain function for
// each id. The step goes into the trace before the hook runs, so a hook that rewrites the block
// does not change the recorded text, such as "screen 0 step 0".
template <u32 N>
u32 TestScreen(u32 block) {
    MenuBlock& m = g_ref<MenuBlock>(block);
    g_trace.push_back("screen " + std::to_string(N) + " step " + std::to_string(m.step));
    if (g_screen_hook) g_screen_hook(N, m);
    return 0;
}
// An id is kTestScreen plus four times the screen number, the same sum MenuWorld writes into the
// menu's table. Number 5 has no routine here. A table entry written without a routine registered
// for it would have nothing to run.
VSN_ROUTINE_TABLE(zz_test_menu_screens, RoutineEntry{kTestScreen + 0, TestScreen<0>, "Test_Screen0"},
                  RoutineEntry{kTestScreen + 4, TestScreen<1>, "Test_Screen1"},
                  RoutineEntry{kTestScreen + 8, TestScreen<2>, "Test_Screen2"},
                  RoutineEntry{kTestScreen + 12, TestScreen<3>, "Test_Screen3"},
                  RoutineEntry{kTestScreen + 16, TestScreen<4>, "Test_Screen4"},
                  RoutineEntry{kTestScreen + 24, TestScreen<6>, "Test_Screen6"},
                  RoutineEntry{kTestScreen + 28, TestScreen<7>, "Test_Screen7"});

constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kCameras = 0x910000;
constexpr u16 kCameraProjection = 345;
constexpr i16 kPlayerHealth = 140;
constexpr u16 kMenuButton = 0x0100;
constexpr u16 kUp = 0x1000;
constexpr u16 kConfirm = 0x0040;
constexpr u32 kOpenEffectId = 6;
constexpr u32 kCloseEffectId = 7;

bool Has(const std::vector<std::string>& t, const std::string& s) {
    return std::find(t.begin(), t.end(), s) != t.end();
}
size_t Count(const std::vector<std::string>& t, const std::string& s) {
    return static_cast<size_t>(std::count(t.begin(), t.end(), s));
}

// The play state the menu opens over: a player, the current camera's record,
// a main weapon, the divider of play, and the test's screens in the table.
void MenuWorld() {
    // Play's divider. The menu has to save this 2, run at 0 and put it back, which several tests
    // look for.
    g_set_u32(kFrameDividerWord, 2);
    GameState& gs = Gs();
    g_fill(kObjects, 0, kObjectSize);
    gs.objects = kObjects;
    g_set_u32(kObjectCount, 1);
    ObjAt(kObjects).health = kPlayerHealth;
    gs.camera_records = kCameras;
    gs.camera = 1;
    gs.camera_prev = 2;
    // The offset 16 goes with gs.camera = 1: records are 16 bytes long and this is the second.
    // Changing the camera number means moving this write too.
    g_set_u16(kCameras + 16 + 6, kCameraProjection);
    // Main weapon 1 in the low byte and sub-weapon 2 in the high byte. A zero low byte would send
    // the close button down the no-weapon way.
    gs.progress.weapon_word = 0x0201;
    gs.progress.points = 5000;
    // 0xFF stands for no item used. Any other value changes the fade and the key item flag on the
    // way out.
    gs.item_used = 0xFF;
    // Leaving the menu sets kFlagFlashesOff again from this byte, so the flag is expected to be 1
    // after a close.
    gs.options[4] = 1;
    gs.room_word = 0x0203;
    gs.game_type = 1;  // no camera files to load again
    for (u32 n = 0; n < 8; ++n)
        if (n != kScreenClose) g_set_u32(kMenuScreenTable + 4 * n, kTestScreen + 4 * n);
}

class MenuTask : public ::testing::Test {
   protected:
    // Several tests call SetUp and TearDown themselves for each case of a table, so both must bear
    // being run repeatedly within one test. The folder has to be in use before files are added,
    // and FreshRun comes first because the later steps write into guest memory.
    void SetUp() override {
        FreshRun();
        folder.Use();
        // The fill byte 0x5A serves as a marker: finding it in the picture buffer later proves
        // that this file was loaded there.
        folder.Add(kMenuScreenFile, std::string(64, '\x5A'));
        // Empty chunk files for game modes 4 to 15. The names are read from the guest's own table
        // of 8-byte entries, so they follow the table if it changes.
        for (u32 n : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
            folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * n).file, ChunkFile({}));
        MenuWorld();
        FrameBuffers(false);
        g_trace.clear();
        g_screen_hook = nullptr;
        // Set last, after the trace has been cleared, so a test's trace begins with its own
        // actions.
        Routine_SetObserver(Record);
    }
    void TearDown() override {
        // The observer goes before the tasks are ended, which keeps the teardown out of the trace.
        Routine_SetObserver(nullptr);
        Task_EndAll();
        Quit_Reset();
        g_screen_hook = nullptr;
    }
    // Starts the menu task as play's task change does.
    static void Open() { Task_Start(0, rid::Menu_Task); }
    // One pass with the pad words given: the file tick, then the tasks.
    static void Pass(u16 held = 0, u16 pressed = 0) {
        // The lists are cleared before the tasks draw, and the file tick precedes the scheduler so
        // that a load finished in this pass is already visible to the menu. The pad is given
        // twice, in the plain words and in the "On" words, since both sets exist side by side.
        FrameBuffers(false);
        g_set_u16(kPad1Held, held);
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1HeldOn, held);
        g_set_u16(kPad1PressedOn, pressed);
        File_Tick();
        Task_Schedule();
    }
    // Passes until the task has changed back to play (at most n); the passes run.
    static u32 RunToPlay(u32 n) {
        // Counting starts at 1, which leaves 0 free to mean that play did not come back within n
        // passes.
        for (u32 i = 1; i <= n; ++i) {
            Pass();
            if (Task_LastStart(0) == rid::GameTask) return i;
        }
        return 0;
    }
    // Opens, runs the start pass, mode 0, the ten entering frames and one
    // frame of the first screen, then sets the
    // word that closes the menu; the pass count to the way back to play.
    static u32 OpenAndClose() {
        Open();
        // Thirteen passes: one start, one of mode 0, ten of mode 1 and one screen frame. With
        // fewer, the close word would be written over a mode that is still entering.
        for (int i = 0; i < 13; ++i) Pass();
        // A single 32-bit write replaces mode, screen, step and sub-step together.
        g_set_u32(kMenuBlock, kMenuWordClose);
        return RunToPlay(60);
    }

    DataFolder folder;
};

// ---- Menu_Open ---------------------------------------------------------------------

TEST_F(MenuTask, MenuOpenActsByKind) {
    // Each row holds the arguments, the state set up before the call and the state expected after
    // it. The kind is wider than the byte it is stored in, which the last row uses: 0x109 is kept
    // as 9.
    struct Case {
        const char* what;
        u32 kind, a, b, c, d;
        u8 difficulty;
        bool signal_item;  // item 25 in weapon slot 3
        u16 weapon_word, kept_word;
        GameFlag owned;  // set beforehand ({0, 0}: none)
        // expected
        bool request;
        i16 a_after;
        u8 page, room, map_mode;
        std::vector<u8> map_request;
        i32 flag11;  // bit of group 11 set, or -1
        u16 weapon_after, stored0_after, kept_after;
    };
    // For the map kinds, argument a is the area in the high byte and the room in the low one. Area
    // 4 is split: rooms 7 to 10 belong to page 5, while rooms 6 and 11 stay on page 4. Area 9
    // gives page 10. The map mode is the page plus 5, so area 4 room 7 gives page 5, mode 10,
    // request {7, 5, 9, 21} and bit 122 of group 11.
    const Case cases[] = {
        {"status",     0,  7,      1, 2,     3, 1, false, 0x0201, 0x0101, {0, 0}, true, 7, 0, 0, 0,
         {0, 0, 0, 0}, -1, 0x0201, 0, 0x0101},
        {"pick-up", 1,  30, 0, 0, 0x0102,       1,  false,  0x0201, 0x0101, {0, 0},
         true,      30, 0,  0, 0, {0, 0, 0, 0}, -1, 0x0201, 0,      0x0101},
        {"pick-up of 30 on difficulty 0",
         1,
         30,
         0,
         0,
         0,
         0,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         29,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0201,
         0,
         0x0101},
        {"shop",       2,  0,      0, 0,     0, 1, false, 0x0201, 0x0101, {0, 0}, false, 0, 0, 0, 0,
         {0, 0, 0, 0}, -1, 0x0201, 0, 0x0101},
        {"map found, area 4 room 6",
         3,
         0x0406,
         9,
         20,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         0x0406,
         4,
         6,
         9,
         {6, 4, 9, 20},
         117 + 4,
         0x0201,
         0,
         0x0101},
        {"map found, area 4 room 7",
         3,
         0x0407,
         9,
         21,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         0x0407,
         5,
         7,
         10,
         {7, 5, 9, 21},
         117 + 5,
         0x0201,
         0,
         0x0101},
        {"map found, area 4 room 10",
         3,
         0x040A,
         9,
         22,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         0x040A,
         5,
         10,
         10,
         {10, 5, 9, 22},
         117 + 5,
         0x0201,
         0,
         0x0101},
        {"map found, area 4 room 11",
         3,
         0x040B,
         9,
         23,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         0x040B,
         4,
         11,
         9,
         {11, 4, 9, 23},
         117 + 4,
         0x0201,
         0,
         0x0101},
        {"map found, area 9", 3,        0x0902, 9, 24,    0, 1, false, 0x0201, 0x0101, {0, 0}, true, 0x0902, 10, 2, 15,
         {2, 10, 9, 24},      117 + 10, 0x0201, 0, 0x0101},
        {"map found, area 10 opens nothing",
         3,
         0x0A02,
         9,
         24,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         false,
         0x0A02,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0201,
         0,
         0x0101},
        {"destination", 4,  3,      0, 0,     0, 1, false, 0x0201, 0x0101, {0, 0}, true, 3, 0, 0, 0,
         {0, 0, 0, 0},  -1, 0x0201, 0, 0x0101},
        {"signal used, second launcher owned",
         5,
         3,
         4,
         5,
         6,
         1,
         true,
         0x0903,
         0x0902,
         {9, 56},
         false,
         0,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0803,
         0x0803,
         0x0102},
        {"signal used, first launcher owned",
         5,
         3,
         4,
         5,
         6,
         1,
         true,
         0x0903,
         0x0902,
         {9, 55},
         false,
         0,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0203,
         0x0203,
         0x0702},
        {"signal used without item 25",
         5,
         3,
         4,
         5,
         6,
         1,
         false,
         0x0403,
         0x0402,
         {0, 0},
         false,
         0,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0403,
         0,
         0x0402},
        {"map button, area 2 room 3",
         6,
         0x0203,
         0,
         0,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         0x0203,
         2,
         3,
         7,
         {0, 0, 0, 0},
         23 + 3,
         0x0201,
         0,
         0x0101},
        {"map button, area 10 opens nothing",
         6,
         0x0A03,
         0,
         0,
         0,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         false,
         0x0A03,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0201,
         0,
         0x0101},
        {"a kind past 6 is stored",
         0x109,
         1,
         2,
         3,
         4,
         1,
         false,
         0x0201,
         0x0101,
         {0, 0},
         true,
         1,
         0,
         0,
         0,
         {0, 0, 0, 0},
         -1,
         0x0201,
         0,
         0x0101},
    };
    for (const Case& c : cases) {
        // The cases call Menu_Open directly and run no task, so a fresh guest with the state
        // pointer set is enough. It also stops flags from one case reaching the next.
        FreshGuest();
        g_set_u32(kGameStatePtrWord, kGameState);
        GameState& gs = Gs();
        gs.progress.difficulty = c.difficulty;
        gs.progress.weapon_word = c.weapon_word;
        // Index 1 is the kept word, which the signal case changes as well. With flag (9, 56) set,
        // 0x0903 becomes 0x0803 and the kept 0x0902 becomes 0x0102: the low bytes stay, and the
        // high bytes give up sub-weapon 9.
        gs.progress.stored_weapon_words[1] = c.kept_word;
        // Starts at 1 so that the shop kind, which clears it, can be told from the kinds that
        // leave it alone.
        gs.reload_weapons = 1;
        // Bits 0, 5 and 16 are set beforehand. The pick-up kind must save this whole word before
        // it sets more bits of the group.
        gs.flags1[0] = 0x00010021;
        if (c.owned.group != 0) Flag_Set(c.owned, 1);
        gs.progress.weapons[0] = InventorySlot{1, 1, 0, 0, 10, 10};
        if (c.signal_item) gs.progress.weapons[3] = InventorySlot{1, 25, 0, 0, 1, 1};
        // A copy of group 11 as it was, so the check below can tell a bit set by the call from one
        // already there.
        u32 flags11_before[4];
        std::memcpy(flags11_before, gs.progress.flags11, sizeof flags11_before);

        Menu_Open(c.kind, c.a, c.b, c.c, c.d);

        const MenuBlock& m = Mb();
        EXPECT_EQ(m.kind, static_cast<u8>(c.kind)) << c.what;
        EXPECT_EQ(Flag_Check(kFlagMenuRequest) != 0, c.request) << c.what;
        EXPECT_EQ(m.arg[0], c.a_after) << c.what;
        // Kind 5 is dealt with at once and raises no request, so its arguments are expected to be
        // zero in the block and not the 3, 4, 5 and 6 passed in.
        if (c.kind != 5) {
            EXPECT_EQ(m.arg[1], static_cast<i16>(c.b)) << c.what;
            EXPECT_EQ(m.arg[3], static_cast<i16>(c.d)) << c.what;
        } else {
            EXPECT_EQ(m.arg[1] | m.arg[2] | m.arg[3], 0) << c.what;
        }
        EXPECT_EQ(m.map_page, c.page) << c.what;
        EXPECT_EQ(m.map_room, c.room) << c.what;
        EXPECT_EQ(m.map_mode, c.map_mode) << c.what;
        EXPECT_EQ(std::vector<u8>(gs.progress.map_request, gs.progress.map_request + 4), c.map_request) << c.what;
        // All 128 bits are compared, which also catches an extra bit being set. Bit 121, for page
        // 4, is bit 25 of the fourth word.
        for (u32 bit = 0; bit < 128; ++bit) {
            const bool was = (flags11_before[bit / 32] >> (bit % 32)) & 1;
            EXPECT_EQ(Flag_Check(11, bit) != 0, was || static_cast<i32>(bit) == c.flag11) << c.what << " bit " << bit;
        }
        EXPECT_EQ(gs.progress.weapon_word, c.weapon_after) << c.what;
        EXPECT_EQ(gs.progress.stored_weapon_words[0], c.stored0_after) << c.what;
        EXPECT_EQ(gs.progress.stored_weapon_words[1], c.kept_after) << c.what;
        EXPECT_EQ(gs.progress.weapons[0].item, 1) << c.what << ": other slots stay";
        // Using the signal empties the slot of item 25. Other kinds must leave that slot in use.
        EXPECT_EQ(gs.progress.weapons[3].used, c.signal_item && c.kind != 5 ? 1 : 0) << c.what;
        // The sound-channel bytes past the weapon list stay whole without item 25.
        EXPECT_EQ(Flag_Check(kFlagShopRequest) != 0, c.kind == 2) << c.what;
        EXPECT_EQ(gs.reload_weapons, c.kind == 2 ? 0 : 1) << c.what;
        if (c.kind == 1) {
            EXPECT_EQ(m.saved_flags, 0x00010021u) << c.what;
            // Bits 0 and 5 are missing from this list because they were set before the call and
            // would prove nothing. Bits 9 and 11 must stay clear.
            for (u32 b : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 10u, 13u, 14u}) EXPECT_EQ(Flag_Check(1, b), 1u) << c.what << b;
            EXPECT_EQ(Flag_Check(1, 9), 0u) << c.what;
            EXPECT_EQ(Flag_Check(1, 11), 0u) << c.what;
        } else {
            EXPECT_EQ(gs.flags1[0], 0x00010021u) << c.what;
        }
    }
}

// ---- one whole run ---------------------------------------------------------------

TEST_F(MenuTask, OneOpenAndCloseRunsTheModesAndPutsPlayBack) {
    GameState& gs = Gs();
    StreamChannel& music = Stream_Channel(0);
    music.fade_target = 100;
    // These flags begin at the opposite of what the first pass should leave, so each check after
    // that pass shows a real change.
    Flag_Set(kFlagPauseRequest, 1);
    Flag_Set(kFlagPlateDrawn, 1);
    Flag_Set(kFlagActHeld, 1);
    Flag_Set(kFlagFlashesOff, 0);
    Flag_Set(kFlagMenuRequest, 1);
    // Stale values in all four bytes, to show that the start clears them. They also make the first
    // recorded mode 1, which is why the mode checks below begin at index 1.
    g_set_u32(kMenuBlock, 0x04030201);
    // The status screen asks to close once on its third frame.
    u32 status_frames = 0;
    // The hook writes the close word from inside a screen call, as a real screen would. Should the
    // status screen be called again after that, status_frames would pass 3 and the count at the
    // end would fail.
    g_screen_hook = [&](u32 screen, MenuBlock&) {
        if (screen == 0 && ++status_frames == 3) g_set_u32(kMenuBlock, kMenuWordClose);
    };

    Open();
    std::vector<u32> modes;     // the mode each pass starts in
    std::vector<u32> dividers;  // the divider after each pass
    // The bound of 80 keeps a menu that does not close from hanging the test; the ASSERT after the
    // loop then reports it.
    for (int i = 0; i < 80 && Task_LastStart(0) != rid::GameTask; ++i) {
        modes.push_back(Mb().mode);
        Pass();
        dividers.push_back(g_u32(kFrameDividerWord));
        if (i == 0) {
            EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
            EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);
            EXPECT_EQ(Flag_Check(kFlagActHeld), 0u);
            EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u);
            EXPECT_EQ(Mb().saved_divider, 2u);
            EXPECT_EQ(Mb().points, 5000);
            EXPECT_EQ(Mb().weapons, 0x0201);
            EXPECT_EQ(Mb().health_shown, kPlayerHealth);
            EXPECT_EQ(Mb().close_delay, 30);
            EXPECT_EQ(g_u32(kMenuBlock), 0u) << "mode, screen, step and sub-step cleared at once";
            EXPECT_EQ(music.saved, 100) << "the music is ducked: its level kept for the close";
        }
    }
    ASSERT_EQ(Task_LastStart(0), rid::GameTask);
    // The start pass, then mode 0 once, ten frames of mode 1, the screens, and
    // mode 3 over three passes (its fade sleeps inside the second frame).
    ASSERT_GE(modes.size(), 16u);
    EXPECT_EQ(modes[1], 0u);
    for (size_t i = 2; i < 12; ++i) EXPECT_EQ(modes[i], 1u) << "pass " << i;
    EXPECT_EQ(modes[12], 2u);
    // No mode but 3 may follow the first 3 up to the end, so the distance to the end is the length
    // of the leave.
    const size_t first_leave = std::find(modes.begin(), modes.end(), 3u) - modes.begin();
    EXPECT_EQ(modes.size() - first_leave, 3u);
    EXPECT_EQ(dividers[0], 2u) << "the start pass keeps the divider";
    // The last pass is left out, because it is the one that puts play's divider back.
    for (size_t i = 1; i + 1 < dividers.size(); ++i) EXPECT_EQ(dividers[i], 0u) << "pass " << i;
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    EXPECT_EQ(Flag_Check(kFlagMenuRequest), 0u);
    // The flag was 1 before the menu and 0 while it was open, so 1 here means it was restored and
    // not merely left alone.
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 1u);
    EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u) << "from the option byte";
    // The pad words are cleared on the way out, so a button that closed the menu does not act in
    // play as well.
    EXPECT_EQ(g_u16(kPad1Held) | g_u16(kPad1Pressed) | g_u16(kPad1HeldOn) | g_u16(kPad1PressedOn), 0);
    EXPECT_EQ(g_trace.back(), "Task_Change GameTask");
    EXPECT_EQ(Mb().kind, 0);
    EXPECT_EQ(gs.screen_data_mark, 0);
    EXPECT_EQ(status_frames, 3u);
    EXPECT_EQ(Count(g_trace, "screen 0 step 0"), 3u);
}

// The effect ids of the channels in use.
std::vector<u32> EffectsSounding() {
    // Reads the channels without freeing them, so an effect that is still sounding appears in
    // later calls too.
    std::vector<u32> out;
    for (u32 n : sound_test::ChannelsInUse()) out.push_back(Effect_Channel(n).group);
    return out;
}

TEST_F(MenuTask, TheOpeningAndTheClosingEachPlayTheirEffect) {
    Mix_Reset();
    sound_test::SetOptions(1, 15, 15);
    // Two entries, each with a wave of its own. The descriptors below tie effect 6 to the first
    // and effect 7 to the second, so the channel's group tells which of them was started.
    sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}, {2, 0, 2, 0, 127, 64}},
                         {sound_test::ToneWav(40000), sound_test::ToneWav(40000, 660.0)});
    sound_test::SetDescriptor(kOpenEffectId, 0, 1, 0);
    sound_test::SetDescriptor(kCloseEffectId, 0, 2, 0);
    Open();
    Pass();
    EXPECT_EQ(EffectsSounding(), std::vector<u32>{kOpenEffectId}) << "the start plays effect 6";
    // Together with the start pass this makes thirteen, as in OpenAndClose, so the close word
    // meets a running screen.
    for (int i = 0; i < 12; ++i) Pass();
    g_set_u32(kMenuBlock, kMenuWordClose);
    Pass();
    // The opening effect may still hold its channel, so the test counts effect 7 in the list and
    // does not expect it to stand alone.
    const std::vector<u32> closing = EffectsSounding();
    EXPECT_EQ(std::count(closing.begin(), closing.end(), kCloseEffectId), 1) << "the closing plays effect 7";
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(EffectsSounding(), closing) << "once: no other effect starts while the line runs";
    // Frees the channels and the bank's sounds from the mixer before the next test.
    Mix_Reset();
}

TEST_F(MenuTask, TheCloseButtonWaitsThirtyFramesAndTheLoader) {
    struct Case {
        const char* what;
        u32 press_frame;
        bool busy;
        u16 weapon_word;
        u32 word_after;  // MenuBlock word after the pressed frame's close test
    };
    // The start pass sets the delay to 30 and each following frame takes one off, so a press on
    // frame 30 still comes too early and frame 31 is the first that closes. The last two rows
    // press on that frame with one other condition changed.
    const Case cases[] = {
        {"frame 29", 29, false, 0x0201, 0},
        {"frame 30", 30, false, 0x0201, 0},
        {"frame 31", 31, false, 0x0201, kMenuWordClose},
        {"loader busy", 31, true, 0x0201, 0},
        {"no main weapon", 31, false, 0x0200, kMenuWordNoWeapon},
    };
    for (const Case& c : cases) {
        // The fixture has already been set up once; each case needs a new menu and its own weapon
        // word.
        SetUp();
        Gs().progress.weapon_word = c.weapon_word;
        // A screen that stays in place and remembers the word it was called with.
        u32 seen = 0xFFFFFFFF;
        g_screen_hook = [&](u32, MenuBlock&) { seen = g_u32(kMenuBlock); };
        Open();
        Pass();  // the start
        for (u32 f = 1; f < c.press_frame; ++f) Pass();
        // The entering modes must be over by now. Otherwise the press would be ignored for another
        // reason than the delay.
        ASSERT_EQ(Mb().mode, 2) << c.what;
        // Requesting a load makes the loader busy. A file tick could finish it, which is why the
        // busy case below runs the scheduler by itself.
        if (c.busy) File_RequestLoad(g_ref<GameModeEntry>(kGameModeTable + 8 * 4).file);
        g_screen_hook = [&](u32, MenuBlock&) { seen = g_u32(kMenuBlock); };
        // Cleared just before the pressed pass, so a value left from an earlier frame cannot pass
        // for this one's.
        seen = 0xFFFFFFFF;
        if (c.busy) {
            FrameBuffers(false);
            g_set_u16(kPad1Pressed, kMenuButton);
            Task_Schedule();  // no file tick: the loader stays busy this pass
        } else {
            Pass(kMenuButton, kMenuButton);
        }
        // The word 2 is mode 2 with screen 0 and step 0: the close test ran before the screen and
        // left the block as it was.
        if (c.word_after == 0) {
            EXPECT_EQ(seen, 2u) << c.what << ": the status screen goes on";
        } else if (c.word_after == kMenuWordClose) {
            // The closing screen is the menu's own and does not call the hook, so the block is
            // examined here in place of the word seen.
            EXPECT_EQ(Mb().mode, 2) << c.what;
            EXPECT_EQ(Mb().screen, kScreenClose) << c.what;
            EXPECT_EQ(Mb().step, 1) << c.what << ": the closing starts in the same frame";
            EXPECT_EQ(Mb().close_delay, 255) << c.what;
        } else {
            EXPECT_EQ(seen, kMenuWordNoWeapon) << c.what;
        }
        TearDown();
    }
}

TEST_F(MenuTask, DirectionsRepeatAndOtherButtonsActOnce) {
    // The hook takes down the block's pad word, which is what a screen gets after key repeat has
    // been applied, and not the raw pad.
    std::vector<u16> pads;
    g_screen_hook = [&](u32, MenuBlock& m) { pads.push_back(m.pad); };
    Open();
    for (int i = 0; i < 12; ++i) Pass();
    // The twelve passes lead up to the first screen frame. Clearing here makes index 0 the pass of
    // the press.
    pads.clear();
    const u16 both = kUp | kConfirm;
    // Both buttons stay held for 45 passes but count as newly pressed in the first one alone.
    for (int pass = 1; pass <= 45; ++pass) Pass(both, pass == 1 ? both : 0);
    ASSERT_EQ(pads.size(), 45u);
    std::vector<int> up, confirm;
    for (int i = 0; i < 45; ++i) {
        if (pads[i] & kUp) up.push_back(i + 1);
        if (pads[i] & kConfirm) confirm.push_back(i + 1);
    }
    // The counter acts on the press, again on reaching 20, and then drops to 10, so the first
    // repeat takes 19 passes more and later ones come every 10.
    EXPECT_EQ(up, (std::vector<int>{1, 20, 30, 40}));
    EXPECT_EQ(confirm, (std::vector<int>{1}));
    // Index 12 is the bit number of kUp, 0x1000.
    EXPECT_EQ(Mb().hold[12], 15) << "the counter drops to 10 at 40, then five more frames";
}

// ---- the way back ----------------------------------------------------------------

TEST_F(MenuTask, LeavingReloadsTheStageOnlyForAChangedWeapon) {
    for (bool changed : {false, true}) {
        SetUp();
        // An impossible character turns the stage load into something the test can see: a quit
        // request means the reload was tried.
        Gs().progress.character = 99;  // the stage load stops at once with a fatal message
        // The hook runs from the first screen frame on, after the start pass has put 0x0201 into
        // the block. Writing 0x0203 therefore makes the word on leaving differ from the one kept.
        g_screen_hook = [&](u32, MenuBlock&) {
            if (changed) Gs().progress.weapon_word = 0x0203;
        };
        const u32 passes = OpenAndClose();
        EXPECT_EQ(Quit_Requested(), changed) << "changed " << changed;
        // The pass count is judged just for the unchanged weapon, since the fatal stop breaks into
        // the other way back.
        if (!changed) {
            EXPECT_NE(passes, 0u) << "the unchanged weapon goes back to play";
        }
        TearDown();
    }
}

TEST_F(MenuTask, TheCameraComesBackUnlessNoScreenDataOrTheExtraRoom) {
    struct Case {
        const char* what;
        u8 mark;
        u16 room_word;
        bool restored;
    };
    // The first row meets both conditions, and each of the others fails one: the room 0x0905, or a
    // mark of zero.
    const Case cases[] = {
        {"map data in a story room", 9, 0x0203, true},
        {"map data in room 0x0905", 9, 0x0905, false},
        {"no screen data", 0, 0x0203, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Gs().room_word = c.room_word;
        // The mark is set while a screen runs, standing in for a screen that loaded data over the
        // picture. The leave must use it and then clear it.
        g_screen_hook = [&](u32, MenuBlock&) { Gs().screen_data_mark = c.mark; };
        ASSERT_NE(OpenAndClose(), 0u) << c.what;
        GameState& gs = Gs();
        EXPECT_EQ(gs.camera, 1) << c.what << ": camera 1 either way";
        EXPECT_EQ(gs.camera_wanted, c.restored ? 1 : 0) << c.what;
        EXPECT_EQ(gs.resumed_from_shop, c.restored ? 1 : 0) << c.what;
        // 255 appears when the camera is to be set up again; without that the byte stays zero.
        EXPECT_EQ(gs.camera_loaded, c.restored ? 255 : 0) << c.what;
        EXPECT_EQ(gs.screen_data_mark, 0) << c.what;
        TearDown();
    }
}

TEST_F(MenuTask, TheUsedItemByteChoosesTheFadeOrTheKeyItemFlag) {
    struct Case {
        const char* what;
        u8 kind;
        u8 item_used;
        u8 fade_kind_after;  // 0 the uncover of 15 frames, 1 the cover of the leave
        bool key_flag_after;
    };
    // The first two rows differ by kind alone and the first and last by the item byte alone.
    // Either a destination or a used item is enough for the cover, but the flag goes only with the
    // used item.
    const Case cases[] = {
        {"status page, nothing used", 0, 0xFF, 0, true},
        {"destination, nothing used", 4, 0xFF, 1, true},
        {"status page, key item used", 0, 3, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Flag_Set(kFlagGroupItems, 70, 1);
        Gs().item_used = c.item_used;
        // The kind is written straight into the block, so none of the work Menu_Open does for a
        // request takes part.
        Mb().kind = c.kind;
        // The flag number has to be written while the menu runs, as opening it may reset the
        // block. Bit 70 was set above, so clearing it is visible.
        g_screen_hook = [&](u32, MenuBlock& m) { m.key_item_flag = 70; };
        ASSERT_NE(OpenAndClose(), 0u) << c.what;
        const u8* fade = Gs().fade;
        EXPECT_EQ(fade[0x10] & 1, c.fade_kind_after) << c.what;
        if (c.fade_kind_after == 0) {
            // One frame of the uncover has passed by now, so 14 of 15 remain.
            EXPECT_EQ(fade[0x11], 14) << c.what;
        }
        EXPECT_EQ(Flag_Check(kFlagGroupItems, 70) != 0, c.key_flag_after) << c.what;
        EXPECT_EQ(Mb().kind, 0) << c.what;
        TearDown();
    }
}

// ---- kinds through init and enter ----------------------------------------------

TEST_F(MenuTask, EachKindOpensItsFirstScreen) {
    struct Case {
        const char* what;
        u32 kind;
        u32 a;
        bool character_kind;  // flag (2,32)
        u32 recovery_used;
        u32 screen;
        u32 step;
        u8 mark;
        bool screen_file;  // file 137 over the room picture
    };
    // The mark is the map mode for the map kinds: area 2 gives 7, and area 4 room 8 lies on page 5
    // and gives 10. With the character flag set the items screen opens, at step 0 when recovery
    // items are held and at step 5 when there are none.
    const Case cases[] = {
        {"status", 0, 0, false, 0, kScreenStatus, 0, 0, false},
        {"pick-up", 1, 31, false, 0, kScreenPickup, 0, 0, false},
        {"found map of area 2", 3, 0x0201, false, 0, kScreenMap, 0, 7, true},
        {"destination", 4, 0, false, 0, kScreenDestination, 0, 4, false},
        {"map button in area 4 room 8", 6, 0x0408, false, 0, kScreenMap, 0, 10, true},
        {"items alone with two recovery items", 0, 0, true, 2, kScreenItems, 0, 0, false},
        {"items alone with none", 0, 0, true, 0, kScreenItems, 5, 0, false},
        {"a kind past 6 stays on screen 1", 9, 0, false, 0, kScreenEquip, 0, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Menu_Open(c.kind, c.a, 0, 0, 0);
        if (c.character_kind) Flag_Set(kFlagCharacterKind, 1);
        for (u32 k = 0; k < c.recovery_used; ++k) Gs().progress.recovery[k] = InventorySlot{1, 26, 0, 0, 1, 5};
        Open();
        u32 passes = 0;
        // Kinds that load data need more passes than the others, so this waits for mode 2 up to a
        // bound and does not count on a fixed number.
        while (Mb().mode < 2 && passes < 200) {
            Pass();
            ++passes;
        }
        ASSERT_EQ(Mb().mode, 2) << c.what;
        EXPECT_EQ(Mb().screen, c.screen) << c.what;
        EXPECT_EQ(Mb().step, c.step) << c.what;
        EXPECT_EQ(Mb().used_recovery, c.recovery_used) << c.what;
        EXPECT_EQ(Gs().screen_data_mark, c.mark) << c.what;
        // The marker byte of the test file shows the load; zero shows that the picture buffer was
        // not touched.
        EXPECT_EQ(g_u8(kPictureBuffer), c.screen_file ? 0x5A : 0) << c.what;
        EXPECT_EQ(Gs().tint[0], 160) << c.what;
        EXPECT_EQ(Task_LastStart(0), rid::Menu_Task) << c.what << ": the data modes return to the menu";
        // The loop ends as soon as the mode turns to 2, before a screen has been called. One more
        // pass makes the first call appear in the trace.
        Pass();
        EXPECT_TRUE(Has(g_trace, "screen " + std::to_string(c.screen) + " step " + std::to_string(c.step))) << c.what;
        TearDown();
    }
}

TEST_F(MenuTask, AMapRequestWithItsFlagSetIsForgotten) {
    struct Case {
        const char* what;
        u8 group, bit;
        bool set;
        bool cleared;
    };
    // A request is dropped when the flag it names is set. Numbers outside the flag groups read as
    // clear, so such a request must be kept as it is.
    const Case cases[] = {
        {"group 9 bit 40 set", 9, 40, true, true},
        {"group 9 bit 40 clear", 9, 40, false, false},
        {"group 12 counts as clear", 12, 3, false, false},
        {"bit 128 of group 9 counts as clear", 9, 128, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        GameState& gs = Gs();
        // The bytes are room, page, flag group and bit, in the order Menu_Open stores them.
        const u8 req[4] = {5, 3, c.group, c.bit};
        std::memcpy(gs.progress.map_request, req, 4);
        if (c.set) Flag_Set(c.group, c.bit, 1);
        Open();
        // The start pass alone does this check, so one pass is enough.
        Pass();
        const std::vector<u8> want = c.cleared ? std::vector<u8>{0, 0, 0, 0} : std::vector<u8>(req, req + 4);
        EXPECT_EQ(std::vector<u8>(gs.progress.map_request, gs.progress.map_request + 4), want) << c.what;
        TearDown();
    }
}

// ---- the opening flash -----------------------------------------------------------

TEST_F(MenuTask, TheFlashFadesOverTenFramesWithTornRows) {
    MenuBlock& m = Mb();
    // State 1 asks for the flash. The first frame turns it to 2, and it returns to 0 when the fade
    // is over.
    m.flash_state = 1;
    g_set_u16(kRand8State, 0x1234);
    for (u32 frame = 0; frame < 11; ++frame) {
        FrameBuffers(false);
        // The seed is kept so that the random draws can be replayed after the call and the
        // expected rows worked out from the same numbers.
        const u16 seed = g_u16(kRand8State);
        const u32 count = 10 - frame;
        Menu_Flash(kMenuBlock);
        // The same draws again, for the copies we expect.
        const u16 after = g_u16(kRand8State);
        g_set_u16(kRand8State, seed);
        std::vector<std::pair<i32, i32>> want;  // (shift, row)
        for (u32 i = 0; i < 20 * count; ++i) {
            // Values from 239 on are moved down by 17, so 255 becomes row 238 and no row lies past
            // that.
            i32 y = static_cast<i32>(Rand8() & 0xFF);
            if (y >= 239) y -= 17;
            // The shift runs from -8 to 6. A shift of zero copies nothing but has still used up
            // two random numbers, so the draws must be made before it is skipped.
            const i32 s = static_cast<i32>((Rand8() & 0xFF) % 15) - 8;
            if (s != 0) want.emplace_back(s, y);
        }
        // Equal states show that the flash drew exactly 40 numbers per count, in the last frame
        // none.
        EXPECT_EQ(g_u16(kRand8State), after) << frame;
        // The tile and its mode packet in slot 2.
        const std::vector<GuestAddr> tile = ottest::Walk(SceneOt_Addr(0) + 4 * 2);
        const std::vector<GuestAddr> copies = ottest::Walk(ScreenList_Entry(0, 1));
        if (count == 0) {
            EXPECT_TRUE(tile.empty()) << "the flash is over";
            EXPECT_TRUE(copies.empty());
            EXPECT_EQ(m.flash_state, 0);
            break;
        }
        // The mode packet comes first in the walk, so blending is set before the tile is drawn.
        ASSERT_EQ(tile.size(), 2u) << frame;
        const DrawModePacket& mode = g_ref<DrawModePacket>(tile[0]);
        EXPECT_EQ(mode.code, kCodeDrawMode);
        EXPECT_EQ(mode.tpage & 0x60, 0x20) << "additive blending";
        const TilePacket& t = g_ref<TilePacket>(tile[1]);
        EXPECT_EQ(t.head.code, kCodeTile | kCodeSemi);
        // The brightness falls by 10 a frame, from 100 on the first to 10 on the tenth.
        EXPECT_EQ(t.head.r, 10 * count);
        EXPECT_EQ(t.head.g, 10 * count);
        EXPECT_EQ(t.w, 320);
        EXPECT_EQ(t.h, 240);
        ASSERT_EQ(copies.size(), want.size()) << frame;
        // The list is drawn last-linked first.
        for (size_t k = 0; k < want.size(); ++k) {
            const MoveImagePacket& p = g_ref<MoveImagePacket>(copies[want.size() - 1 - k]);
            const auto [s, y] = want[k];
            EXPECT_EQ(p.code_word >> 24, kCodeMoveImage);
            EXPECT_EQ(p.rect.y, y);
            // A shift of 6 copies 314 pixels from x 6, and a shift of -5 copies 315 from x 0, so
            // the source stays within the 320 wide screen.
            EXPECT_EQ(p.rect.x, s > 0 ? s : 0);
            EXPECT_EQ(p.rect.w, 320 - (s < 0 ? -s : s));
            EXPECT_EQ(p.rect.h, 1);
            EXPECT_EQ(p.dest_y, y);
        }
        if (frame == 0) {
            EXPECT_EQ(m.flash_state, 2);
        }
    }
}

TEST_F(MenuTask, TheClosingLineWidensThenNarrowsToTheLeave) {
    MenuBlock& m = Mb();
    // The screen routine is called directly, so the mode and screen the task would have set are
    // written here.
    m.mode = 2;
    m.screen = kScreenClose;
    std::vector<std::pair<i16, i16>> lines;
    int frames = 0;
    while (g_u32(kMenuBlock) != kMenuWordLeave && frames < 100) {
        FrameBuffers(false);
        Screen_Leave(kMenuBlock);
        ++frames;
        const std::vector<GuestAddr> drawn = ottest::Walk(SceneOt_Addr(0) + 4 * 1);
        // The last frame overwrites the step with the leave word but still draws its line, so the
        // word is tested as well as the step.
        if (m.step == 3 || g_u32(kMenuBlock) == kMenuWordLeave) {
            if (drawn.empty()) continue;  // the frame that moved to step 3
            ASSERT_EQ(drawn.size(), 2u);
            EXPECT_EQ(g_ref<DrawModePacket>(drawn[0]).code, kCodeDrawMode);
            const LineF2& l = g_ref<LineF2>(drawn[1]);
            EXPECT_EQ(l.head.code, kCodeLineF2 | kCodeSemi);
            lines.emplace_back(static_cast<i16>(l.xyz0.x), static_cast<i16>(l.xyz1.x));
            EXPECT_EQ(l.xyz0.y, 120.0f);
        } else {
            // Steps before 3 move the position without drawing.
            EXPECT_TRUE(drawn.empty());
        }
    }
    ASSERT_EQ(g_u32(kMenuBlock), kMenuWordLeave);
    EXPECT_EQ(m.close_delay, 255);
    // Speed 6, 12, ...: position 6, 18, 36, 60, 90, 126 -> step 2, then step 3
    // from 0 by 4, 8, 12, ...: lines at 0, 4, 12, 24, 40, 60, 84, 112, 144.
    EXPECT_EQ(frames, 6 + 1 + 9);
    std::vector<std::pair<i16, i16>> want;
    // The ends move in from both sides by the same amount, so the last line runs from 144 to 176
    // around the middle, x 160.
    for (i16 p : {0, 4, 12, 24, 40, 60, 84, 112, 144}) want.emplace_back(p, static_cast<i16>(320 - p));
    EXPECT_EQ(lines, want);
}

// ---- in the real frame loop -------------------------------------------------------

constexpr u32 kToMenu = 0x4DDA40;
// A task body that changes itself into the menu, the way play hands over, so the loop test covers
// the change as well as the menu.
u32 ToMenu(u32) {
    Task_Change(rid::Menu_Task);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_menu_loop, RoutineEntry{kToMenu, ToMenu, "Test_ToMenu"});

// This fixture does not add the menu files or the observer of MenuTask, so the test opens the
// plain status page, which loads no screen data.
class MenuLoop : public FrameLoopTest {};

// The divider each pass hands to the sound ("mix N"), from the loop's log.
std::vector<u32> Mixes() {
    std::vector<u32> out;
    // Finding "mix " at position 0 is a test for a prefix, and the number after it is read as
    // hexadecimal.
    for (const std::string& line : g_rec.log)
        if (line.rfind("mix ", 0) == 0) out.push_back(static_cast<u32>(std::stoul(line.substr(4), nullptr, 16)));
    return out;
}

TEST_F(MenuLoop, TheMenuRunsAtTheFullRateUntilItsButtonClosesIt) {
    MenuWorld();
    Task_Start(0, kToMenu);
    // The menu starts on pass 2, so pass 45 is 43 frames later and past the delay of 30. The
    // closing takes passes 45 to 60 and the leave 61 to 63, which makes 63 in all.
    const u32 press = 45;  // a pass well past the close delay
    u32 passes = 0;
    while (passes < 120 && Task_LastStart(0) != rid::GameTask) {
        ++passes;
        // The button is down for a single pass, so the close cannot come from a later one.
        g_set_u16(kPad1Pressed, passes == press ? kMenuButton : 0);
        g_set_u16(kPad1Held, passes == press ? kMenuButton : 0);
        ASSERT_TRUE(Frame_Pass());
    }
    ASSERT_EQ(Task_LastStart(0), rid::GameTask);
    const std::vector<u32> mixes = Mixes();
    ASSERT_EQ(mixes.size(), passes);
    // Pass 1 changes the task, pass 2 starts the menu, and every menu frame
    // after runs at divider 0 until the last puts play's divider back.
    EXPECT_EQ(mixes[0], 2u);
    EXPECT_EQ(mixes[1], 2u);
    // Index i is pass i + 1, so this covers pass 3 up to the last but one.
    for (u32 i = 2; i + 1 < passes; ++i) EXPECT_EQ(mixes[i], 0u) << "pass " << i + 1;
    EXPECT_EQ(mixes.back(), 2u);
    // The closing line takes 16 frames after the press, then leaving takes three.
    EXPECT_EQ(passes, press + 15 + 3);
    EXPECT_EQ(Flag_Check(kFlagMenuRequest), 0u);
    EXPECT_EQ(Gs().tint[0], 160);
}

}  // namespace
