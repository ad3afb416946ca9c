// The Compso: its tables and shapes in the image, the start-up, the run at
// the player's height, the hit that stops it for good and the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "creatures/compso.h"
#include "creatures/creature_protocol.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "world/animation.h"

namespace creature_test {
namespace {

// Checks the Compso by reading its tables straight from guest memory and by driving a live
// creature one Compso_Handler call per frame. CompsoImage adds nothing to its base and compares
// constants, while CompsoTest builds on the creature room. There MakeCompso runs the start-up and
// points the creature at the animation set that SetUp allocated, so SetUp must come first. The
// tests then change the record from outside (a target point, a shot, a state word) and compare its
// fields after the handler calls.
class CompsoImage : public GuestTest {};

class CompsoTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // The set is a one-entry table: a four-byte guest cell holding the address of the
        // animation records. The creature gets the cell's address, so the records are reached
        // through one more pointer.
        set_ = Crt_malloc(4);
        g_set_u32(set_, player_test::kAnimRecords);
    }
    GuestAddr MakeCompso(i16 x, i16 z, i16 yaw = 0) {
        const GuestAddr a = MakeCreature(1, x, 0, z, yaw, 0);
        // The state word is cleared before StartUpWithModel so that Compso_Init begins from state
        // zero; the animation set and kObjNoObjTest are written after it, over whatever the
        // start-up left.
        ObjAt(a).state_word = 0;
        ObjAt(a).kind = 13;
        StartUpWithModel(a, kCompsoModel, 2, kCompsoAnims, Compso_Init);
        ObjAt(a).anim_set = set_;
        ObjAt(a).flags |= kObjNoObjTest;
        return a;
    }
    GuestAddr set_ = 0;
};

TEST_F(CompsoImage, ShapesAndTablesInOneRun) {
    // The 22 halfwords are read as one run, so a shape that moves or changes size shifts the later
    // ones and fails at the first wrong index.
    const std::vector<u16> shapes = {0, 0, 0, 500, 500, 0, 0, 0, 0, 0, 0, 500, 500, 0x00FF, 0, 0, 0, 0, 0, 500, 500, 0};
    for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(kCompsoCylinders + 2 * i), shapes[i]) << i;
    const u32 D = rid::Compso_Damage, F = rid::Compso_Fade;
    // Eighteen consecutive words from kCompsoMain: Compso_Damage fills indices 7 to 11 and
    // Compso_Fade 12 to 16, so the order of the tables is checked along with their entries.
    const std::vector<u32> words = {rid::Compso_Init,
                                    rid::Compso_Normal,
                                    rid::Compso_Hit,
                                    rid::Compso_Die,
                                    rid::Generic_Step,
                                    rid::Compso_Turn,
                                    rid::Compso_Cling,
                                    D,
                                    D,
                                    D,
                                    D,
                                    D,
                                    F,
                                    F,
                                    F,
                                    F,
                                    F,
                                    rid::Nothing};
    for (u32 i = 0; i < words.size(); ++i) EXPECT_EQ(g_u32(kCompsoMain + 4 * i), words[i]) << i;
    EXPECT_EQ(kCompsoAttackHit + 4, kCompsoImageEnd);
    // Addresses are compared, so the lookup must return the family object itself and not an equal
    // copy.
    EXPECT_EQ(&Creature_Family(kFamCompso), &kCompsoFamily);
}

TEST_F(CompsoTest, StartUpOnEveryDifficulty) {
    for (const u8 difficulty : {0, 1, 2}) {
        Gs().progress.difficulty = difficulty;
        const GuestAddr a = MakeCompso(0, 3000);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.health, 1000) << int(difficulty);
        EXPECT_EQ(o.max_health, 1000);
        // kObjNoObjTest is masked out because MakeCompso adds it after the start-up.
        EXPECT_EQ(o.flags & ~kObjNoObjTest, 0x0Du);
        EXPECT_EQ(o.state_word, 0x0001u);
        EXPECT_EQ(o.cylinders_b, kCompsoCylinders);
        EXPECT_EQ(o.cylinders_a, kCompsoBody);
        EXPECT_EQ(o.hit_spheres, kCompsoSpheres);
        EXPECT_EQ(o.shadow_size_x, 8096);
        EXPECT_EQ(o.shadow_size_z, 8096);
    }
}

// It turns by 25 a frame, speeds up by 20 to 140 and keeps the player's
// height, whatever the floor under it.
TEST_F(CompsoTest, RunsTowardItsPointAtThePlayersHeight) {
    EnterPlayer(0, 0, 0, 0);
    ObjAt(player()).y = -1500;
    const GuestAddr a = MakeCompso(0, 3000, 0);
    ObjectRecord& o = ObjAt(a);
    o.zone_target[0] = 8000;  // a quarter turn aside
    o.zone_target[1] = 0;
    o.zone_target[2] = 3000;
    i16 speed = 0;
    for (u32 k = 1; k <= 10; ++k) {
        const i16 yaw = o.yaw;
        Compso_Handler(a);
        if (k == 1) continue;  // the run starts
        // The expected speed is rebuilt beside the handler's: 20 at k = 2, 40 at k = 3, 140 at k =
        // 8, then held there.
        speed = static_cast<i16>(std::min(speed + 20, 140));
        // Nine turns of 25 make 225, well short of the quarter turn of 1024, so the turn is not
        // cut short by reaching its goal within the loop.
        EXPECT_EQ(std::abs(Angle_Diff(o.yaw, yaw)), 25) << k;
        EXPECT_EQ(o.move[2], speed) << k;
        EXPECT_EQ(o.y, -1500) << k;
        EXPECT_EQ(o.floor_layer, 1) << "the level from the height after the collisions";
    }
}

TEST_F(CompsoTest, AHitStopsItForGoodAndItsHealthKeepsFalling) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr a = MakeCompso(0, 3000);
    Compso_Handler(a);
    Compso_Handler(a);
    const u16 kills = Gs().room_kills;
    Shoot(a, 300);
    ObjectRecord& o = ObjAt(a);
    // The baseline is read after the shot, so the loop measures what the handler itself takes off.
    i32 hp = o.health;
    for (u32 k = 0; k < 200; ++k) {
        // The struggle and the token are planted again before the call, so the checks below show
        // that this very frame cleared them.
        PlayerWorkOf(player()).struggle = 50;
        o.fight_flags = kFightToken;
        Compso_Handler(a);
        // Falling by 300 from 1000, health is -32600 after 112 calls and meets the floor on the
        // 113th, so 200 calls also cover the frames spent at the floor.
        hp = std::max(hp - 300, -32768);
        ASSERT_EQ(o.state, 2) << k;
        ASSERT_EQ(o.health, hp) << k;
        EXPECT_EQ(o.move[2], 0);
        EXPECT_EQ(PlayerWorkOf(player()).struggle, 0);
        EXPECT_EQ(o.fight_flags & kFightToken, 0u);
    }
    EXPECT_EQ(o.health, -32768) << "never wraps to a healthy value";
    EXPECT_TRUE(o.flags & kObjActive);
    EXPECT_EQ(Gs().room_kills, kills) << "no kill scored";
}

TEST_F(CompsoTest, TopStateThreeFromOutsideFadesAndDisables) {
    Gs().game_type = 1;  // bodies fade in the extra modes
    const GuestAddr a = MakeCompso(0, 3000);
    ObjectRecord& o = ObjAt(a);
    o.r = o.g = o.b = 128;
    // The whole word is written, so the state starts with its sub-state bytes at zero and without
    // passing through the hit.
    o.state_word = 0x0003;
    Compso_Handler(a);
    EXPECT_LT(o.r, 128);
    EXPECT_TRUE(o.flags & kObjNoWalls);
    // The loop ends once the creature is inactive; the limit of 200 turns a fade that does not
    // finish into a failure instead of a hang.
    for (u32 k = 0; k < 200 && (o.flags & kObjActive); ++k) Compso_Handler(a);
    EXPECT_FALSE(o.flags & kObjActive);
}

}  // namespace
}  // namespace creature_test
