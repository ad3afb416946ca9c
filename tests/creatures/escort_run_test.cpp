// The escorts through the real frame loop: blows injected on Ao25 lower the
// shared gauge until it dies, its death animation plays and the game over
// starts once inside the game task; Ao28's death starts it at once.
#include <gtest/gtest.h>

#include <iterator>

#include "creatures/room_actors.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/pad_frame_loop.h"

namespace creature_test {
namespace {

constexpr u32 kEscortTaskId = 0x4DE484;  // this test's own routine id
constexpr GuestAddr kAnims = 0x665D00;

class EscortRun;
EscortRun* g_run = nullptr;

class EscortRun : public CreatureRoomTest {
   public:
    // One object pass: the escort, then the player.
    void Pass() {
        handler_(a_);
        Player_Handler(player());
    }

   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        for (u32 n = 0; n < 31; ++n) SetAnimLength(n, 20);
        Gs().game_mode = 3;
        g_run = this;
    }
    void TearDown() override {
        pad_loop::Stop();
        g_run = nullptr;
        CreatureRoomTest::TearDown();
    }
    void Make(u32 (*handler)(u32), i16 x, i16 z, u32 param) {
        handler_ = handler;
        a_ = MakeCreature(1, x, 0, z, 0, 1);
        ObjAt(a_).anim_set = kAnims;
        ObjAt(a_).state_word = 0;
        g_set_u32(a_ + kAoViewAt, param);
        pad_loop::Start();
        Task_Start(0, kEscortTaskId);
        EXPECT_TRUE(Frame_Pass());
    }
    template <typename F>
    u32 Until(F done, u32 limit) {
        u32 pass = 0;
        while (!done() && pass < limit) {
            EXPECT_TRUE(Frame_Pass());
            ++pass;
        }
        return pass;
    }

    u32 (*handler_)(u32) = nullptr;
    GuestAddr a_ = 0;
};

u32 EscortTask(u32) {
    for (;;) {
        if (g_run != nullptr) g_run->Pass();
        Task_Sleep(1);
    }
}

const RoutineEntry kEscortRoutines[] = {RoutineEntry{kEscortTaskId, EscortTask, "Test_EscortTask"}};
const RoutineTableReg kEscortReg("zz_test_creature_escort_run", kEscortRoutines, std::size(kEscortRoutines));

TEST_F(EscortRun, BlowsEmptyAo25sGaugeAndItsDeathEndsTheGameOnce) {
    Make(Ao25_Handler, 0, -3000, 0);
    ASSERT_EQ(Gs().boss_gauge, 1800);
    Until([&] { return ObjAt(a_).state == 1; }, 200);
    ASSERT_EQ(ObjAt(a_).state, 1);
    // Blows from each side, one whose attack flags are -1; each reaction
    // runs out before the next.
    const i16 want[] = {1550, 1300, 1050, 950, 700, 450, 200};
    const u16 flags[] = {0, 0, 0, 0xFFFF, 0, 0, 0};
    for (u32 i = 0; i < 7; ++i) {
        Shoot(a_, 0, 0, static_cast<i16>(i & 3), flags[i]);
        EXPECT_TRUE(Frame_Pass());
        EXPECT_EQ(Gs().boss_gauge, want[i]) << "blow " << i;
        EXPECT_EQ(ObjAt(a_).state, 2);
        Until([&] { return ObjAt(a_).state != 2; }, 300);
        ASSERT_EQ(ObjAt(a_).state, 1) << "blow " << i;
    }
    Shoot(a_, 0, 0, 1);
    EXPECT_TRUE(Frame_Pass());
    EXPECT_EQ(Gs().boss_gauge, 0);
    EXPECT_EQ(ObjAt(a_).state, 3);
    const u32 dying = Until([&] { return Gs().game_mode == 4; }, 300);
    EXPECT_EQ(Gs().game_mode, 4);
    EXPECT_GT(dying, 10u) << "the death animation first";
    EXPECT_NE(Flag_Check(7, 28), 0u);
    // No second sequence: the mode's step stays where the game over left it.
    Gs().mode_step = 3;
    Until([] { return false; }, 40);
    EXPECT_EQ(Gs().mode_step, 3);
}

TEST_F(EscortRun, Ao28sDeathEndsTheGameAtOnce) {
    Make(Ao28_Handler, -4000, 7500, 0);
    ASSERT_EQ(ObjAt(a_).state, 1);
    Gs().boss_gauge = 100;
    Shoot(a_, 0, 0, 2);
    EXPECT_TRUE(Frame_Pass());
    EXPECT_EQ(ObjAt(a_).state, 3);
    EXPECT_EQ(Gs().boss_gauge, 0);
    Until([&] { return Gs().game_mode == 4; }, 3);
    EXPECT_EQ(Gs().game_mode, 4) << "in the death's first frame";
    EXPECT_NE(Flag_Check(7, 23), 0u);
}

}  // namespace
}  // namespace creature_test
