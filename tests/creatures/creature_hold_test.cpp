// A hold through the player's real handler: the player runs the creature's
// hold routine every frame; a shot that makes the creature react lets go,
// which leaves the player's state to the hold routine, and that routine then
// ends the hold.
#include <gtest/gtest.h>

#include <iterator>

#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"

namespace creature_test {
namespace {

constexpr u32 kHoldProbe = 0x4DE400;  // this test's own routine id
u32 g_hold_calls = 0;

// The family's hold routine: while its holder keeps the token it holds on;
// once the holder let go it puts the player back on its feet.
u32 HoldProbe(u32 player) {
    ++g_hold_calls;
    const GuestAddr holder = g_ref<PlayerWork>(player + kCreatureViewAt).holder;
    if (!(ObjAt(holder).fight_flags & kFightToken)) ObjAt(player).state_word = 0x00000001;
    return 0;
}

const RoutineEntry kHoldRoutines[] = {RoutineEntry{kHoldProbe, HoldProbe, "Test_HoldProbe"}};
const RoutineTableReg kHoldReg("zz_test_creature_hold", kHoldRoutines, std::size(kHoldRoutines));

class HoldTest : public CreatureRoomTest {};

TEST_F(HoldTest, TheHoldRunsEveryFrameUntilTheReleasedHolderEndsIt) {
    g_hold_calls = 0;
    Gs().progress.difficulty = 1;
    const GuestAddr c = MakeCreature(1, 0, 0, 600);
    ObjAt(c).flags |= kObjNoObjTest | kObjNoWalls;
    ObjAt(c).health = 1000;
    ASSERT_EQ(Enemy_TryBite(c), 1u);
    Player_Hold(c, 0, kHoldProbe);
    Run(3);
    EXPECT_EQ(g_hold_calls, 3u);
    EXPECT_EQ(ObjAt(player()).state_word, 0x0205u);

    // The shot makes the creature react: it lets go.
    g_set_u32(c + kPrevStateAt, 0x0301);
    rules_.choose = [](GuestAddr o) { ObjAt(o).state_word = 0x0102; };
    Shoot(c, 100);
    ProbeFrame(c);
    EXPECT_EQ(ObjAt(c).state_word, 0x0102u);
    EXPECT_EQ(ObjAt(c).fight_flags & kFightToken, 0u);
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
    EXPECT_EQ(ObjAt(player()).state_word, 0x0205u);  // the release leaves the player alone

    Run(1);
    EXPECT_EQ(g_hold_calls, 4u);
    EXPECT_EQ(ObjAt(player()).state & 0xFF, 1);
    Run(2);
    EXPECT_EQ(g_hold_calls, 4u);
}

}  // namespace
}  // namespace creature_test
