// A creature's blow through the real frame loop: a probe's attack box lands
// on the player, its attack-hit routine knocks him down (kind 2, variant 10),
// and the player's own knock-down runs in the following passes, pad presses
// shortening the time he lies.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>

#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "support/pad_frame_loop.h"

namespace creature_test {
namespace {

constexpr u32 kBlowTaskId = 0x4DE404;  // this test's own routine id
constexpr u32 kAttackAction = 5;
constexpr u16 kBlowDamage = 10;
constexpr u32 kVariant = 10;
constexpr u16 kTwoButtons = 0x0003;  // bits no check of the hit state reads

class BlowRun;
BlowRun* g_run = nullptr;

class BlowRun : public CreatureRoomTest {
   public:
    // One pass of the game's object pass: the creature, then the player.
    void Pass() {
        ProbeFrame(c_);
        Player_Handler(player());
    }

   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        Gs().progress.difficulty = 1;
        Run(1);
        // The creature 300 ahead of the player, facing him, its one box on
        // his sphere for as long as the attack lasts.
        c_ = MakeCreature(1, 0, 0, 300, 2048);
        ObjAt(c_).flags |= kObjNoObjTest | kObjNoWalls;
        ObjAt(c_).state_word = 0x0001 | kAttackAction << 8;
        AttackBox b{};
        b.offset[1] = -840;
        b.radius = 100;
        b.last = 200;
        b.part = 255;
        b.half_height = 100;
        SetBoxes(c_, {b});
        ObjAt(c_).anim_frame = 4;
        // The attack-hit routine: the blow, then the creature walks on.
        on_call = [this](CreatureTable t, u32 i, GuestAddr c) {
            if (t != kTabAttackHit || i != kAttackAction) return false;
            ++blows_;
            Player_Hurt(c, kBlowDamage, 2, kVariant);
            ObjAt(c).state_word = 0x0001;
            return true;
        };
        g_run = this;
    }
    void TearDown() override {
        pad_loop::Stop();
        g_run = nullptr;
        CreatureRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }

    // Runs the blow with pad 1 as `pad1` says; the passes the player lay.
    u32 Blow(std::function<u16(u32)> pad1) {
        pad_loop::Start(std::move(pad1));
        const i16 hp = P().health;
        Task_Start(0, kBlowTaskId);
        u32 pass = 0;
        EXPECT_TRUE(Frame_Pass());
        ++pass;
        EXPECT_EQ(blows_, 1u);
        EXPECT_EQ(P().state, 2);
        EXPECT_EQ(P().action, 2);
        EXPECT_EQ(P().variant, kVariant);
        EXPECT_EQ(P().yaw, 2048) << "turned to go with the blow";
        EXPECT_EQ(P().health, hp - kBlowDamage);
        const i16 struggle = PlayerWorkOf(player()).struggle;
        EXPECT_EQ(struggle, 4 * static_cast<i32>(kVariant) + 50);

        while (P().step != 2 && pass < 100) {
            EXPECT_TRUE(Frame_Pass());
            ++pass;
        }
        EXPECT_NE(P().hit_marks & 2, 0) << "lying";
        // The counter falls by 2 a pass, and by 10 a button newly pressed.
        i32 counter = struggle;
        u32 expected = pass;
        const auto& pad = pad_loop::g_pad1;
        u16 before = pad ? pad(pass - 1) : 0;
        for (;;) {
            const u16 now = pad ? pad(expected) : 0;
            counter -= 2 + 10 * std::popcount(static_cast<u16>(now & ~before));
            before = now;
            ++expected;
            if (counter <= 0) break;
        }
        const u32 lying_from = pass;
        while (P().step == 2 && pass < 300) {
            EXPECT_TRUE(Frame_Pass());
            ++pass;
        }
        EXPECT_EQ(pass, expected) << "the pass that got up";
        const u32 lying = pass - lying_from;
        while (P().state == 2 && pass < 400) {
            EXPECT_TRUE(Frame_Pass());
            ++pass;
        }
        EXPECT_EQ(P().state_word, 0x00000001u);
        EXPECT_EQ(blows_, 1u) << "the recovery frames keep the next box off";
        return lying;
    }

    GuestAddr c_ = 0;
    u32 blows_ = 0;
};

u32 BlowTask(u32) {
    for (;;) {
        if (g_run != nullptr) g_run->Pass();
        Task_Sleep(1);
    }
}
const RoutineEntry kBlowRoutines[] = {RoutineEntry{kBlowTaskId, BlowTask, "Test_BlowTask"}};
const RoutineTableReg kBlowReg("zz_test_creature_blow_run", kBlowRoutines, std::size(kBlowRoutines));

TEST_F(BlowRun, WithoutPressesVariantTenKeepsThePlayerDownFor45Passes) { EXPECT_EQ(Blow({}), 45u); }

TEST_F(BlowRun, PressesShortenTheLying) {
    // Two buttons on every odd pass: newly pressed each time.
    const u32 lying = Blow([](u32 pass) { return static_cast<u16>((pass & 1) ? kTwoButtons : 0); });
    EXPECT_LT(lying, 45u);
    EXPECT_GT(lying, 0u);
}

}  // namespace
}  // namespace creature_test
