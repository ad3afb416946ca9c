// A hold that empties the player's health starts the game over once: the
// sequence runs inside the game task, and a second hold in game mode 4 does
// nothing more.
#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "creatures/creature_attacks.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "world/game_task_fixture.h"
#include "support/frame_buffers.h"

using namespace gametest;

namespace {

class HoldGameOver : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        Mix_Reset();
        // The current drawing buffer 0 with an empty screen list and packet area.
        FrameBuffers();
        Objects(2);
        Gs().game_mode = 3;
    }
    void TearDown() override {
        Mix_Reset();
        GameTaskTest::TearDown();
    }
    // Task 0 holds the player once, then records "after".
    void HoldInTask() {
        loadtest::g_task_body = [] {
            Player_Hold(Gs().objects + kObjectSize, 300, rid::Anim_Step);
            Record("after");
        };
        Start(loadtest::kTaskBodyId);
    }
};

TEST_F(HoldGameOver, AnEmptiedHealthReachesGameModeFourOnce) {
    // The damage scale's stand-in gives 0: a health already below 0 is what
    // the hold finds emptied.
    ObjAt(Gs().objects).health = -5;
    HoldInTask();
    g_trace.clear();
    Task_Schedule();
    EXPECT_FALSE(Has(g_trace, "after")) << "the game over's first frame sleeps inside the hold";
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "after"));
    ASSERT_EQ(Gs().game_mode, 4);
    Gs().mode_step = 2;
    const u32 packets = g_u32(kPacketPointerWord);
    g_trace.clear();
    HoldInTask();
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "after")) << "no second sequence";
    EXPECT_EQ(Gs().mode_step, 2);
    EXPECT_EQ(g_u32(kPacketPointerWord), packets);
    EXPECT_EQ(ObjAt(Gs().objects).state_word, 0x0205u);
}

}  // namespace
