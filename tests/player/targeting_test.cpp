// The target search and the twin weapon's arms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gfx/core/motion_math.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "player/targeting.h"
#include "state/attack_record.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "support/player_room.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

using namespace player_test;

// The player stands at the origin with yaw 0, so a target's place alone gives its direction: +z is
// straight ahead, +x is 1024 and -x is 3072 of the 4096 units of a circle.
class Targeting : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        // Room for 19 objects besides the player.
        ScriptBlockAt(RoomHeaderAt(kRoomHeader).script_block).objects_minus1 = 19;
        // The object count must be in the script block before this call, and objects_ is read
        // after it, so that Slot() points into the pool just allocated.
        Room_AllocObjects(kRoomHeader);
        objects_ = Gs().objects;
        EnterPlayer(0, 0, 0, 0);
    }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    GuestAddr Slot(u32 n) const { return objects_ + kObjectSize * n; }
    // A point at distance 3000 whose direction from the player is `angle`.
    static std::pair<i16, i16> AtAngle(u32 angle) {
        const GuestAddr from = 0x6F2000, to = 0x6F2008;
        g_fill(from, 0, 16);
        // One angle unit is about 4.6 of x at z 3000, so steps of 1 skip no angle. The range
        // reaches only about 86 units to either side of straight ahead; a wider angle ends in the
        // failure below.
        for (i32 x = -400; x <= 400; ++x) {
            g_set_i16(to, static_cast<i16>(x));
            g_set_i16(to + 4, 3000);
            if (Angle_XZ(from, to) == angle) return {static_cast<i16>(x), 3000};
        }
        // The failure does not stop the test: the caller goes on with a point on the player
        // itself.
        ADD_FAILURE() << "no point at angle " << angle;
        return {0, 0};
    }
};

// The second argument is a half-angle, with both edges counted in. With 1024 the cone runs from
// 3072 through 0 to 1024, so a plain comparison of angles that ignores the wrap would lose targets
// 2 and 4.
TEST_F(Targeting, TheConeTestWrapsAcrossYawZero) {
    const auto [x1, z1] = AtAngle(6);
    const auto [x2, z2] = AtAngle(4090);
    MakeTarget(1, x1, 0, z1);
    MakeTarget(2, x2, 0, z2);
    MakeTarget(3, 5000, 0, 0);   // 1024: on the edge, inside
    MakeTarget(4, -4000, 0, 0);  // 3072: on the other edge, inside
    MakeTarget(5, 0, 0, -3000);  // 2048: behind
    Target_Find(player(), 1024);
    EXPECT_EQ(W().target_count, 4);
    // Targets 1 and 2 stand at nearly the same distance, so the indices are sorted and only
    // membership is checked.
    std::vector<u32> found(W().targets, W().targets + 4);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<u32>{1, 2, 3, 4}));

    // A narrower cone: only the two near the facing.
    Target_Find(player(), 8);
    // 6 and 4090 both lie 6 units from the facing, one on each side of the wrap, so a half-angle
    // of 8 takes both.
    EXPECT_EQ(W().target_count, 2);
    Target_Find(player(), 5);
    EXPECT_EQ(W().target_count, 0) << "6 and 4090 lie past a half-angle of 5";
}

TEST_F(Targeting, NearestFirstAndAFlaggedCreatureAfterEveryOther) {
    MakeTarget(1, 0, 0, 1000);
    // The flag outweighs distance: target 1 is the nearest at 1000 but lands behind the ones at
    // 2000 and 3000.
    ObjAt(Slot(1)).fight_flags = 1;
    MakeTarget(2, 0, 0, 3000);
    MakeTarget(3, 0, 0, 2000);
    Target_Find(player(), 1024);
    EXPECT_EQ(W().target_count, 3);
    EXPECT_EQ(W().targets[0], 3);
    EXPECT_EQ(W().targets[1], 2);
    EXPECT_EQ(W().targets[2], 1);
    EXPECT_EQ(W().target, Slot(3));
    // The target and its squared distance come from the head of the sorted list. Entries are 8
    // bytes, so offset 16 below is the third and last one.
    EXPECT_EQ(W().target_dist2, 2000u * 2000u);
    // The list itself, as the comparator left it.
    EXPECT_EQ(g_ref<TargetEntry>(kTargetList + 16).fight_flag, 1);
    EXPECT_EQ(g_ref<TargetEntry>(kTargetList + 16).dist2, 1000u * 1000u);
}

// The count may exceed the indices kept, so a reader of targets must stop at 12 whatever
// target_count says. Here targets[0] is 14 and targets[11] is 3; targets 1 and 2, the farthest,
// are counted but not listed.
TEST_F(Targeting, FourteenTargetsKeepTwelveIndicesAndTheFullCount) {
    for (u32 i = 1; i <= 14; ++i) MakeTarget(i, static_cast<i16>(100 * i - 700), 0, static_cast<i16>(4000 - 100 * i));
    Target_Find(player(), 1024);
    EXPECT_EQ(W().target_count, 14);
    // Nearest first: the later targets stand nearer.
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(W().targets[i], 14 - i) << i;
    EXPECT_EQ(W().target, Slot(14));
}

TEST_F(Targeting, NoneAndTheExcludedLeaveTheTargetEmpty) {
    // Stale values go in first, so the checks prove that a search with no result clears them.
    W().target = Slot(3);
    W().target_count = 5;
    // A half-angle of 2048 covers the whole circle, so direction cannot be what leaves a target
    // out in this test.
    Target_Find(player(), 2048);
    EXPECT_EQ(W().target_count, 0);
    EXPECT_EQ(W().target, 0u);
    EXPECT_EQ(W().target_dist2, 0xFFFFFFFFu);

    MakeTarget(1, 0, 0, 2000);
    // Either flag alone excludes an object: target 1 is still targetable but marked for no
    // targeting, and target 2 only lacks the targetable bit. Clearing the mark on target 1 brings
    // it back below.
    ObjAt(Slot(1)).flags |= kObjNoTargeting;
    MakeTarget(2, 0, 0, 2000);
    ObjAt(Slot(2)).flags &= ~kObjTargetable;
    Target_Find(player(), 2048);
    EXPECT_EQ(W().target_count, 0);
    ObjAt(Slot(1)).flags &= ~kObjNoTargeting;
    Target_Find(player(), 2048);
    EXPECT_EQ(W().target_count, 1);
    EXPECT_EQ(W().target, Slot(1));
}

// Flags are compared before distances, so {1, flagged} sorts after {9, unflagged}; with equal
// flags the distance decides. 0x80000000 against 5 must give 1, where a signed comparison would
// see a negative number and give -1.
TEST(TargetCompare, FlagGroupFirstThenUnsignedDistance) {
    FreshGuest();
    const GuestAddr a = 0x6F2000, b = 0x6F2008;
    struct Case {
        u32 da;
        i16 fa;
        u32 db;
        i16 fb;
        i32 expected;
    } cases[] = {
        {5, 0, 9, 0, -1}, {9, 0, 5, 0, 1},  {5, 0, 5, 0, 0},  {0x80000000u, 0, 5, 0, 1},
        {1, 1, 9, 0, 1},  {9, 0, 1, 1, -1}, {3, 1, 4, 1, -1},
    };
    for (const Case& c : cases) {
        g_ref<TargetEntry>(a) = TargetEntry{c.da, 1, c.fa};
        g_ref<TargetEntry>(b) = TargetEntry{c.db, 2, c.fb};
        EXPECT_EQ(Target_Compare(a, b), c.expected) << c.da << " " << c.fa << " / " << c.db << " " << c.fb;
    }
    // The routine form Crt_qsort calls by id.
    g_set_u32(0x6F2010, a);
    // The routine takes the address of a pair of words holding the two entry addresses. Both
    // entries still hold the last case of the loop, 3 against 4 with both flagged, hence the -1.
    g_set_u32(0x6F2014, b);
    EXPECT_EQ(static_cast<i32>(RoutineCall(rid::Target_Compare, 0x6F2010)), -1);
}

// ---- Twin arms ----------------------------------------------------------------------

struct ArmWords {
    i16 p1, y1, p4, y4;
};

class TwinArms : public Targeting {
   protected:
    ArmWords Words() { return {W().arm1_pitch, W().arm1_yaw, W().arm4_pitch, W().arm4_yaw}; }
    // One frame of both arms, the body put back as the player's state does.
    void AimFrame() {
        // Position and yaw are saved before the first call, so both arms are given the same
        // facing.
        ObjectRecord& o = ObjAt(player());
        const i16 x = o.x, y = o.y, z = o.z, yaw = o.yaw;
        Arm_Aim(player(), 1, yaw);
        Arm_Aim(player(), 4, yaw);
        ObjectRecord& p = ObjAt(player());
        p.x = x;
        p.y = y;
        p.z = z;
        p.yaw = yaw;
    }
    // A plain difference that does not wrap at 4096, which suits the small signed arm angles here:
    // from -10 to 0 is 10.
    static i32 Moved(i16 a, i16 b) { return std::abs(static_cast<i32>(b) - a); }
};

TEST_F(TwinArms, WithoutATargetTheArmsSettleAtTheirRestAngles) {
    ArmWords last = Words();
    for (int f = 1; f <= 20; ++f) {
        AimFrame();
        const ArmWords w = Words();
        // The pitch climbs 96 a frame and stops exactly on its rest angle: arm 1 is at 768 on
        // frame 8 and at 830, not 864, on frame 9. The yaws are closer than one step and arrive on
        // the first frame.
        EXPECT_EQ(w.p1, std::min(96 * f, 830)) << f;
        EXPECT_EQ(w.p4, std::min(96 * f, 890)) << f;
        EXPECT_EQ(w.y1, -10);
        EXPECT_EQ(w.y4, 10);
        last = w;
    }
    EXPECT_EQ(W().arm1_target, 0u);
    EXPECT_EQ(W().arm4_target, 0u);
    EXPECT_EQ(W().arm1_dist2, 0xFFFFFFFFu);
    // The arm parts carry the words; the root part stands at 0 here.
    const GuestAddr arm1 = Obj_Part(ObjAt(player()).parts, 1);
    EXPECT_EQ(PartAt(arm1).pitch, 830);
    EXPECT_EQ(PartAt(arm1).yaw, -10);
    EXPECT_EQ(PartAt(arm1).roll, 0);

    for (int f = 1; f <= 20; ++f) {
        Arm_Relax(player(), 1);
        Arm_Relax(player(), 4);
        const ArmWords w = Words();
        // The last step may be shorter than 96, so this is an upper bound. From 890 an arm needs
        // 10 frames to reach 0, well within the 20.
        EXPECT_LE(Moved(last.p1, w.p1), 96);
        EXPECT_LE(Moved(last.p4, w.p4), 96);
        last = w;
    }
    EXPECT_EQ(Words().p1, 0);
    EXPECT_EQ(Words().y1, 0);
    EXPECT_EQ(Words().p4, 0);
    EXPECT_EQ(Words().y4, 0);
    const GuestAddr arm4 = Obj_Part(ObjAt(player()).parts, 4);
    EXPECT_EQ(PartAt(arm4).pitch, 0);
    EXPECT_EQ(PartAt(arm4).yaw, 0);
}

// The step is 80 a frame with a target, against 96 when an arm settles without one.
TEST_F(TwinArms, WithATargetEachArmTurnsToItBy80AFrame) {
    MakeTarget(1, 0, -1000, 4000);
    ArmWords last = Words();
    bool settled = false;
    for (int f = 1; f <= 20; ++f) {
        AimFrame();
        const ArmWords w = Words();
        EXPECT_LE(Moved(last.p1, w.p1), 80) << f;
        EXPECT_LE(Moved(last.y1, w.y1), 80) << f;
        EXPECT_LE(Moved(last.p4, w.p4), 80) << f;
        EXPECT_LE(Moved(last.y4, w.y4), 80) << f;
        if (f == 1) {
            // The goal is at least 830 - 512 = 318, so the first step from 0 cannot be cut short.
            EXPECT_EQ(Moved(last.p1, w.p1), 80) << "a first step of full length";
        }
        // Overwritten on each pass, so after the loop it tells whether frame 20 left all four
        // words as frame 19 had them; a pause halfway would not count.
        settled = w.p1 == last.p1 && w.y1 == last.y1 && w.p4 == last.p4 && w.y4 == last.y4;
        last = w;
    }
    EXPECT_TRUE(settled) << "the words reach their goals within 20 frames";
    EXPECT_EQ(W().arm1_target, Slot(1));
    EXPECT_EQ(W().arm4_target, Slot(1));
    EXPECT_NE(W().arm1_dist2, 0xFFFFFFFFu);
    // The two arms aim from their own sides: their yaw words differ.
    EXPECT_NE(last.y1, last.y4);
    // The pitch goal lies within 512 of the arm's bias.
    EXPECT_LE(std::abs(last.p1 - 830), 512);
    EXPECT_LE(std::abs(last.p4 - 890), 512);
}

}  // namespace
