// The roaming animal through the real frame loop: the player walks up, the
// animal edges away onto a fleeing node and runs along its graph to an open
// exit, its new room survives a save image's round trip, and in that room a
// shot sends it to the nearest open hiding place.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "creatures/roam.h"
#include "frontend/save_file.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/pad_frame_loop.h"

namespace creature_test {
namespace {

constexpr u32 kRoamTaskId = 0x4DE480;  // this test's own routine id
constexpr GuestAddr kAnims = 0x665D00;
constexpr u16 kUp = 0x1000;

class RoamRun;
RoamRun* g_run = nullptr;

class RoamRun : public CreatureRoomTest {
   public:
    // One object pass: the animal, then the player.
    void Pass() {
        if (ObjAt(a_).flags & kObjActive) Roam_Type(a_);
        Player_Handler(player());
    }

   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        for (u32 n = 0; n < 62; ++n) SetAnimLength(n, 20);
        g_set_u16(kRand8State, 0x3333);
        g_run = this;
    }
    void TearDown() override {
        pad_loop::Stop();
        g_run = nullptr;
        CreatureRoomTest::TearDown();
    }
    // The animal from its creation: a graph of 8-byte nodes {x, z, flags,
    // number} and edges {a, b, length}.
    void Make(const std::vector<std::vector<i16>>& nodes, const std::vector<std::vector<i16>>& edges, i16 x, i16 z,
              i16 yaw) {
        const u32 n = static_cast<u32>(nodes.size()), m = static_cast<u32>(edges.size());
        const GuestAddr g = Crt_malloc(4 + 8 * n + 8 * m);
        g_set_u16(g, static_cast<u16>(n));
        g_set_u16(g + 2, static_cast<u16>(m));
        for (u32 i = 0; i < n; ++i) {
            g_set_i16(g + 4 + 8 * i, nodes[i][0]);
            g_set_i16(g + 6 + 8 * i, 0);
            g_set_i16(g + 8 + 8 * i, nodes[i][1]);
            g_set_u8(g + 10 + 8 * i, static_cast<u8>(nodes[i][2]));
            g_set_u8(g + 11 + 8 * i, static_cast<u8>(nodes[i][3]));
        }
        for (u32 k = 0; k < m; ++k) {
            const GuestAddr e = g + 4 + 8 * n + 8 * k;
            g_set_u8(e, static_cast<u8>(edges[k][0]));
            g_set_u8(e + 1, static_cast<u8>(edges[k][1]));
            g_set_i16(e + 2, edges[k][2]);
            g_set_u32(e + 4, 0);
        }
        a_ = MakeCreature(1, x, 0, z, yaw, 1);
        ObjAt(a_).anim_set = kAnims;
        ObjAt(a_).state_word = 0;
        RoamAt(a_).graph = g;
    }
    // Passes until `done` or `limit`; the passes run.
    template <typename F>
    u32 Until(F done, u32 limit) {
        u32 pass = 0;
        while (!done() && pass < limit) {
            EXPECT_TRUE(Frame_Pass());
            ++pass;
        }
        return pass;
    }

    GuestAddr a_ = 0;
};

u32 RoamTask(u32) {
    for (;;) {
        if (g_run != nullptr) g_run->Pass();
        Task_Sleep(1);
    }
}

const RoutineEntry kRoamRoutines[] = {RoutineEntry{kRoamTaskId, RoamTask, "Test_RoamTask"}};
const RoutineTableReg kRoamReg("zz_test_creature_roam_run", kRoamRoutines, std::size(kRoamRoutines));

TEST_F(RoamRun, ThePlayerDrivesItOntoAFleeingNodeAndItLeavesByTheExit) {
    Gs().room = 3;
    Gs().roam_room = 0;  // never placed yet: room 3
    EnterPlayer(0, 0, 500, 2048);
    // Node 3 is the one place it can start on; node 0 flees to exit 2
    // (node 1) rather than to the hiding place (node 2).
    Make({{0, -2500, 0x10, 0}, {3000, -2500, 0x01, 2}, {-3000, -2500, 0x04, 12}, {0, -1000, 0, 0}},
         {{0, 1, 3000}, {0, 2, 3000}, {3, 0, 1500}}, 0, -1000, 2048);
    pad_loop::Start([](u32) { return kUp; });
    Task_Start(0, kRoamTaskId);
    Until([&] { return ObjAt(a_).state == 4; }, 5);
    ASSERT_EQ(ObjAt(a_).state, 4);
    EXPECT_EQ(Gs().roam_room, 3);
    EXPECT_EQ(ObjAt(a_).z, -1000) << "on node 3";
    const u32 fled = Until([&] { return ObjAt(a_).action == 2; }, 200);
    ASSERT_EQ(ObjAt(a_).action, 2) << "it never ran";
    EXPECT_GT(fled, 2u) << "it edged away first";
    EXPECT_LT(ObjAt(a_).z, -1500);
    EXPECT_EQ(RoamAt(a_).target, 1);
    EXPECT_EQ(RoamAt(a_).current, 0);
    EXPECT_LT(ObjAt(player()).z, 500) << "the player walked";
    Until([&] { return (ObjAt(a_).flags & kObjActive) == 0; }, 300);
    ASSERT_EQ(ObjAt(a_).flags & kObjActive, 0u) << "it left";
    EXPECT_GT(ObjAt(a_).x, 2500);
    EXPECT_EQ(Gs().roam_room, 5);
    pad_loop::Stop();

    // The room travels with the saved progress.
    const GuestAddr image = Crt_malloc(0x800), work = Crt_malloc(0x2100);
    g_fill(image, 0, 0x800);
    g_fill(work, 0, 0x2100);
    Card_Build(image, work);
    ASSERT_TRUE(Card_Verify(image));
    Gs().roam_room = 0;
    Card_Apply(image);
    EXPECT_EQ(Gs().roam_room, 5);
}

TEST_F(RoamRun, AShotSendsItToTheNearestOpenHidingPlace) {
    Gs().room = 5;
    Gs().roam_room = 5;
    Flag_Set(6, 107, 1);  // room 5's exit 1 (node 3, the nearest) is closed
    EnterPlayer(4000, 0, 500, 2048);
    // Two hiding places; the nearer one (node 1) is the way the shot sends it.
    Make({{0, -3000, 0, 0}, {-2000, -3000, 0x04, 14}, {3500, -3000, 0x04, 15}, {0, -4000, 0x01, 1}},
         {{0, 1, 2000}, {0, 2, 3500}, {0, 3, 1000}}, 0, -3000, 0);
    pad_loop::Start();
    Task_Start(0, kRoamTaskId);
    Until([&] { return ObjAt(a_).state == 4; }, 5);
    ASSERT_EQ(ObjAt(a_).state, 4);
    EXPECT_EQ(ObjAt(a_).action, 0);
    Shoot(a_, 50);
    Until([&] { return ObjAt(a_).action == 2; }, 3);
    ASSERT_EQ(ObjAt(a_).action, 2);
    EXPECT_EQ(ObjAt(a_).flags & kObjTargetable, 0u) << "no target for shots while it runs";
    EXPECT_EQ(RoamAt(a_).target, 1);
    Until([&] { return ObjAt(a_).action != 2; }, 300);
    EXPECT_EQ(ObjAt(a_).action, 1) << "hiding";
    EXPECT_EQ(ObjAt(a_).x, -2000);
    EXPECT_NE(Flag_Check(7, 14), 0u);
    EXPECT_EQ(Flag_Check(7, 15), 0u);
}

}  // namespace
}  // namespace creature_test
