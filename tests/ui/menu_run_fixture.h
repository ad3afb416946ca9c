// The menu task run pass by pass in-process: a fresh guest with the player's
// record (health 100 of 200), camera 1, weapon word 0x0201, no used item and
// the extra-mode game type, a test Data folder, and passes that clear the
// draw lists, set the pad words and run the file tick and the tasks.
#pragma once
#include <gtest/gtest.h>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "ui/menu_task.h"

class MenuRunTest : public ::testing::Test {
   protected:
    static constexpr GuestAddr kObjects = 0x900000;
    static constexpr GuestAddr kCameras = 0x910000;

    void SetUp() override {
        FreshGuest();
        Task_EndAll();
        File_Reset();
        Quit_Reset();
        Disc_CloseAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        folder.Use();
        g_set_u32(kFrameDividerWord, 2);
        GameState& gs = Gs();
        g_fill(kObjects, 0, kObjectSize);
        gs.objects = kObjects;
        g_set_u32(kObjectCount, 1);
        ObjAt(kObjects).health = 100;
        ObjAt(kObjects).max_health = 200;
        gs.camera_records = kCameras;
        gs.camera = 1;
        gs.camera_prev = 1;
        gs.progress.weapon_word = 0x0201;
        gs.item_used = 0xFF;
        gs.game_type = 1;
    }
    void TearDown() override {
        Task_EndAll();
        Quit_Reset();
    }

    // One pass with `pressed` held and newly pressed on pad 1.
    static void Pass(u16 pressed = 0, bool file_tick = true) {
        FrameBuffers(false);
        ++Gs().frame_counter;
        g_set_u16(kPad1Held, pressed);
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1HeldOn, pressed);
        g_set_u16(kPad1PressedOn, pressed);
        if (file_tick) File_Tick();
        Task_Schedule();
    }
    // Passes until the menu shows the screen at the step (at most n).
    static bool Reach(u32 screen, u32 step, int n = 200) {
        for (int i = 0; i < n; ++i) {
            if (Mb().mode == 2 && Mb().screen == screen && Mb().step == step) return true;
            Pass();
        }
        return false;
    }
    // Passes until task 0 runs the game task again (at most 300).
    static bool BackToPlay() {
        for (int i = 0; i < 300 && Task_LastStart(0) != rid::GameTask; ++i) Pass();
        return Task_LastStart(0) == rid::GameTask;
    }

    DataFolder folder;
};
