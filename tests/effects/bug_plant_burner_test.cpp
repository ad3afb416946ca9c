// The insect, plant and burner props: image rows, the insect's landing,
// knock and leave, its burst and its off-screen end; the plant's story flag,
// spew and hit; the burner's cycle and its camera cut.
#include <gtest/gtest.h>

#include <vector>

#include "effects/bug_plant_burner.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kModel = 0x674000;

class PropFamilyTest : public player_test::PlayerRoomTest {
protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        for (const GuestAddr m : {kModel, kBugModel}) {
            ModelAt(m).part_count = m == kBugModel ? kBugParts : 1;
            for (u32 j = 0; j < ModelAt(m).part_count; ++j) ModelPartAt(m, j).parent = static_cast<i8>(j) - 1;
        }
        o_ = ObjectSlot(3);
        g_fill(o_, 0, kObjectSize);
        ObjectRecord& r = ObjAt(o_);
        r.flags = kObjActive;
        r.model = kModel;
        ObjectRecord& p = ObjAt(player());
        p.x = 0;
        p.y = 0;
        p.z = 0;
        p.state_word = 1;
        p.health = p.max_health = 1000;
    }
    ObjectRecord& Ob() { return ObjAt(o_); }
    ObjectRecord& P() { return ObjAt(player()); }
    template <class V>
    V& View() {
        return g_ref<V>(o_ + offsetof(ObjectRecord, family));
    }
    GuestAddr o_ = 0;
};

TEST_F(PropFamilyTest, ImageHoldsTheTables) {
    const std::vector<std::pair<GuestAddr, u32>> words = {
        {0x7203EC, rid::Burner_Off},   {0x7203F0, rid::Burner_Burn},   {0x7203F4, rid::Burner_Cool},
        {0x7203F8, rid::Burner_Init},  {0x7203FC, rid::Burner_Normal}, {0x720400, rid::Burner_Show},
        {0x720404, rid::Nothing},      {0x72041C, rid::Bug_Init},      {0x720420, rid::Bug_Chase},
        {0x720424, rid::Bug_Land},     {0x720428, rid::Bug_Leave},     {0x72042C, rid::Bug_Die},
        {0x7206E0, rid::Plant_Init},   {0x7206E4, rid::Plant_Setup},   {0x7206E8, rid::Plant_Hit},
        {0x7206EC, rid::Obj_Vanish},   {0x7206F0, rid::Plant_Normal},  {0x7206F4, rid::Plant_Hidden},
        {0x7206F8, rid::Plant_Rise},   {0x7206FC, rid::Plant_Snap},    {0x720700, rid::Plant_Sink}};
    for (const auto& [a, id] : words) EXPECT_EQ(g_u32(a), id) << std::hex << a;
    const std::vector<std::pair<GuestAddr, std::vector<i16>>> shorts = {
        {0x7203E0, {0, 1000, -100, 400, 2000, 0}}, {0x720408, {0, 0, 0, 400, 300, 0}},
        {0x7206C8, {0, 0, 0, 500, 400, 4}},        {0x7206D4, {0, 0, 0, 750, 1000, 4}}};
    for (const auto& [a, v] : shorts)
        for (u32 i = 0; i < v.size(); ++i) EXPECT_EQ(g_i16(a + 2 * i), v[i]) << std::hex << a << " " << i;
    const u8 speeds[6] = {48, 56, 64, 64, 80, 144};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g_u8(0x720414 + i), speeds[i]);
    const i8 bursts[6][2] = {{40, 0}, {30, -5}, {50, 6}, {35, -3}, {45, 2}, {30, 3}};
    const i16 angles[6] = {2048, 2816, 2560, 1280, 1664, 2048};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<i8>(g_u8(0x720430 + 4 * i)), bursts[i][0]);
        EXPECT_EQ(static_cast<i8>(g_u8(0x720431 + 4 * i)), bursts[i][1]);
        EXPECT_EQ(g_i16(0x720432 + 4 * i), angles[i]);
    }
    for (const GuestAddr s : {0x720448u, 0x720510u}) {
        EXPECT_EQ(g_u32(s), 0xFFFFFFFFu);
        EXPECT_EQ(g_u8(s + 15), 0xFF);
        EXPECT_EQ(g_u32(s + 40), 0u);
    }
}

// The insect near a bleeding player lands after 60 frames in Chase; a player
// who stops bleeding sends it away at once, even on the landing frame.
TEST_F(PropFamilyTest, InsectLandsOrLeaves) {
    for (const bool bleeding : {true, false}) {
        g_fill(o_, 0, kObjectSize);
        Ob().flags = kObjActive;
        Ob().x = 100;
        Ob().y = -500;
        P().bleeding = 100;
        Bug_Handler(o_);
        ASSERT_EQ(Ob().state, 1);
        int landed = 0;
        for (int f = 1; f <= 80 && landed == 0; ++f) {
            Ob().x = 100;  // kept within reach
            Ob().z = 0;
            if (f == 61 && !bleeding) P().bleeding = 0;
            Bug_Handler(o_);
            if (Ob().state != 1) landed = f;
        }
        EXPECT_EQ(landed, 61) << bleeding;
        EXPECT_EQ(Ob().state, bleeding ? 2 : 3) << bleeding;
    }
}

TEST_F(PropFamilyTest, LandingKnocksAStandingPlayerUpToAction7) {
    for (const u8 action : {7, 8}) {
        g_fill(o_, 0, kObjectSize);
        Ob().flags = kObjActive;
        P().bleeding = 100;
        Bug_Handler(o_);
        Ob().state = 2;
        View<BugView>().frames = 0;
        P().state_word = 1u | (u32{action} << 8);
        P().hit_damage = 9;
        for (int f = 0; f < 31; ++f) {
            Bug_Handler(o_);
            ASSERT_EQ(Ob().state, 2) << f;
        }
        EXPECT_EQ(Ob().flags & kObjVisible, 0u);
        Bug_Handler(o_);
        EXPECT_EQ(Ob().state, 1);
        EXPECT_EQ(Ob().y, P().y - 1400);
        EXPECT_EQ(P().state_word, action <= 7 ? 2u : (1u | (u32{action} << 8))) << int{action};
    }
}

TEST_F(PropFamilyTest, LandingOnAMovingPlayerComesBackAtOnce) {
    P().bleeding = 100;
    Bug_Handler(o_);
    Ob().state = 2;
    View<BugView>().frames = 0;
    P().state_word = 2;
    Bug_Handler(o_);
    EXPECT_EQ(Ob().state, 1);
    EXPECT_EQ(P().state_word, 2u);
}

TEST_F(PropFamilyTest, InsectGoesAfter150UndrawnFrames) {
    P().bleeding = 100;
    Bug_Handler(o_);
    int gone = 0;
    for (int f = 1; f <= 200 && gone == 0; ++f) {
        Ob().flags &= ~kObjVisible;
        Ob().x = 5000;  // out of landing reach
        Bug_Handler(o_);
        if ((Ob().flags & kObjActive) == 0) gone = f;
    }
    EXPECT_EQ(gone, 151);
}

TEST_F(PropFamilyTest, DieThrowsSixPartsForFiveFrames) {
    P().bleeding = 100;
    Bug_Handler(o_);
    ASSERT_NE(Ob().parts, 0u);
    Ob().hit_marks = 1;
    Bug_Handler(o_);
    ASSERT_EQ(Ob().state, 4);
    const BugView v = View<BugView>();
    std::vector<i16> x0;
    for (GuestAddr p = Ob().parts; p != 0; p = g_ref<PartRecord>(p).next) x0.push_back(g_ref<PartRecord>(p).offset[1]);
    ASSERT_EQ(x0.size(), 6u);
    for (int f = 0; f < 5; ++f) {
        ASSERT_NE(Ob().flags & kObjActive, 0u) << f;
        Bug_Handler(o_);
    }
    EXPECT_EQ(Ob().flags & kObjActive, 0u);
    // Each part rose by its height step on each of the five frames.
    const i8 h[6] = {0, -5, 6, -3, 2, 3};
    u32 i = 0;
    for (GuestAddr p = Ob().parts; p != 0 && i < 6; p = g_ref<PartRecord>(p).next, ++i)
        EXPECT_EQ(g_ref<PartRecord>(p).offset[1], x0[i] + 5 * h[i]) << i;
    (void)v;
}

TEST_F(PropFamilyTest, PlantWithItsFlagSetVanishes) {
    View<PlantView>().story_flag = 3;
    Flag_Set(6, 3, 1);
    P().flags &= ~kObjNoZoneUpdate;
    Plant_Handler(o_);
    Plant_Handler(o_);
    EXPECT_EQ(Ob().state, 3);
    EXPECT_EQ(P().flags & kObjNoZoneUpdate, 0u);
    Plant_Handler(o_);
    EXPECT_EQ(Ob().flags & kObjActive, 0u);
}

TEST_F(PropFamilyTest, SpewingPlantSpewsEvery17AndHurtsOnceMarked) {
    Ob().spawn_param = 1;
    Ob().x = 0;
    Ob().z = 2000;  // the zone runs from the plant toward -z
    Plant_Handler(o_);
    Plant_Handler(o_);
    ASSERT_EQ(Ob().state, 4);
    EXPECT_NE(P().flags & kObjNoZoneUpdate, 0u);
    P().x = 0;
    P().z = 1000;
    std::vector<int> spews;
    for (int f = 0; f < 40; ++f) {
        const u8 before = View<PlantView>().spew_counter;
        Plant_Handler(o_);
        if (before > 15) spews.push_back(f);
    }
    EXPECT_EQ(spews, (std::vector<int>{16, 33}));
    // Hurt once: the mark stays, so the same frames cost nothing more.
    EXPECT_EQ(P().health, 1000 - 300);
    EXPECT_EQ(P().hit_marks, 1);
    EXPECT_EQ(P().state_word, 2u);
}

TEST_F(PropFamilyTest, PlantHitWithAndWithoutBit1) {
    for (const bool kill : {false, true}) {
        g_fill(o_, 0, kObjectSize);
        Ob().flags = kObjActive;
        Ob().model = kModel;
        Ob().spawn_param = 1;
        View<PlantView>().story_flag = 5;
        Flag_Set(6, 5, 0);
        Plant_Handler(o_);
        Plant_Handler(o_);
        Ob().state = 2;
        Ob().step = 0;
        Ob().hit_flags = kill ? 2 : 0;
        Plant_Handler(o_);
        EXPECT_EQ(Ob().state, kill ? 2 : 4) << kill;
        EXPECT_EQ(Flag_Check(6, 5), kill ? 1u : 0u) << kill;
        EXPECT_EQ(Ob().step, kill ? 1 : 0) << kill;
    }
}

// Off: the switch, three frames of delay and the fourth ignites; 150
// frames of flame, 300 of cooling, then it waits for the switch again.
TEST_F(PropFamilyTest, BurnerCycle) {
    Burner_Handler(o_);
    ASSERT_EQ(Ob().state, 1);
    View<BurnerView>().ignite = 1;
    int lit = 0, cooled = 0, off = 0;
    for (int f = 1; f <= 600; ++f) {
        Burner_Handler(o_);
        if (!lit && Ob().action == 1) lit = f;
        if (!cooled && Ob().action == 2) cooled = f;
        if (cooled && !off && Ob().action == 0) off = f;
    }
    EXPECT_EQ(lit, 4);
    EXPECT_EQ(cooled, 4 + 150);
    EXPECT_EQ(off, 4 + 150 + 300);
    EXPECT_EQ(View<BurnerView>().ignite, 0);
}

TEST_F(PropFamilyTest, BurnerCutOnBit30) {
    Burner_Handler(o_);
    Ob().action = 2;  // not (top 1, step 0)... the step is what counts
    Ob().step = 1;
    View<BurnerView>().lamp = 5;
    View<BurnerView>().timer = 1000;
    Gs().camera = 7;
    for (const bool blocked : {true, false}) {
        Flag_Set(4, 12, blocked ? 1 : 0);
        Gs().script_word = (1u << 30) | (1u << 29);
        Burner_Handler(o_);
        if (blocked) {
            EXPECT_EQ(View<BurnerView>().cut_timer, 0);
            EXPECT_NE(Gs().script_word & (1u << 30), 0u);
            continue;
        }
        EXPECT_EQ(View<BurnerView>().cut_timer, 59);  // the same frame's count-down
        EXPECT_EQ(View<BurnerView>().back_camera, 7);
        EXPECT_EQ(Gs().script_word & (1u << 30), 0u);
        EXPECT_NE(Gs().script_word & (1u << 29), 0u);
    }
    for (int f = 0; f < 59; ++f) Burner_Handler(o_);
    EXPECT_EQ(View<BurnerView>().cut_timer, 0);
    EXPECT_EQ(Gs().camera, 7);
    EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 0u);
}

}  // namespace
