// The insect, plant and burner props: image rows, the insect's landing,
// knock and leave, its burst and its off-screen end; the plant's story flag,
// spew and hit; the burner's cycle and its camera cut.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effects/bug_plant_burner.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "gfx/core/geometry.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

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
        {0x7203EC, rid::Burner_Off},  {0x7203F0, rid::Burner_Burn},   {0x7203F4, rid::Burner_Cool},
        {0x7203F8, rid::Burner_Init}, {0x7203FC, rid::Burner_Normal}, {0x720400, rid::Burner_Show},
        {0x720404, rid::Nothing},     {0x72041C, rid::Bug_Init},      {0x720420, rid::Bug_Chase},
        {0x720424, rid::Bug_Land},    {0x720428, rid::Bug_Leave},     {0x72042C, rid::Bug_Die},
        {0x7206E0, rid::Plant_Init},  {0x7206E4, rid::Plant_Setup},   {0x7206E8, rid::Plant_Hit},
        {0x7206EC, rid::Obj_Vanish},  {0x7206F0, rid::Plant_Normal},  {0x7206F4, rid::Plant_Hidden},
        {0x7206F8, rid::Plant_Rise},  {0x7206FC, rid::Plant_Snap},    {0x720700, rid::Plant_Sink}};
    for (const auto& [a, id] : words) EXPECT_EQ(g_u32(a), id) << std::hex << a;
    const std::vector<std::pair<GuestAddr, std::vector<i16>>> shorts = {{0x7203E0, {0, 1000, -100, 400, 2000, 0}},
                                                                        {0x720408, {0, 0, 0, 400, 300, 0}},
                                                                        {0x7206C8, {0, 0, 0, 500, 400, 4}},
                                                                        {0x7206D4, {0, 0, 0, 750, 1000, 4}}};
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


// A cut that finds its camera already current saves none and starts no
// effect set; its end leaves the camera as it is, never going back to a
// stale one (0 at first, or an earlier cut's).
TEST_F(PropFamilyTest, CutWithItsCameraCurrentGoesBackNowhere) {
    Burner_Handler(o_);
    Ob().step = 1;
    View<BurnerView>().lamp = 5;
    View<BurnerView>().timer = 1000;
    for (const u8 stale : {u8{0}, u8{7}}) {
        SCOPED_TRACE(int{stale});
        View<BurnerView>().back_camera = stale;
        Gs().camera = 39;
        Gs().script_word = 1u << 30;
        const u32 in_use = [] {
            u32 n = 0;
            for (u32 i = 0; i < StageEffCount(); ++i) n += (StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) != 0;
            return n;
        }();
        Burner_Handler(o_);
        EXPECT_EQ(View<BurnerView>().cut_timer, 59);
        EXPECT_EQ(Gs().script_word & (1u << 30), 0u);
        u32 after = 0;
        for (u32 i = 0; i < StageEffCount(); ++i) after += (StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) != 0;
        EXPECT_EQ(after, in_use) << "an effect set for a camera already current";
        for (int f = 0; f < 59; ++f) Burner_Handler(o_);
        EXPECT_EQ(View<BurnerView>().cut_timer, 0);
        EXPECT_EQ(Gs().camera, 39);
        EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 0u);
    }
}

// ---- Plant_Matrix, the rise and the snap ---------------------------------------------

// A chain of three parts under a plant turned a quarter about y with its
// height scaled by 2, each part scaled by its keys of row 1 (row 0 is all
// 1.0), part 1 turned a quarter about x: the parts' positions and part 2's
// matrix from a model written apart, in exact quarter turns and powers of
// two (y grows downward, matrices by rows, a scale multiplies a column).
TEST_F(PropFamilyTest, PlantMatrixScalesEachPartByItsKeysOfTheCurrentKey) {
    constexpr GuestAddr kChain = 0x674400, kKeys = 0x674600;
    ModelAt(kChain).part_count = 3;
    const i16 offsets[3][3] = {{0, -100, 0}, {0, -200, 0}, {0, -300, 0}};
    for (u32 j = 0; j < 3; ++j) {
        ModelPartAt(kChain, j).parent = static_cast<i8>(j) - 1;
        for (u32 k = 0; k < 3; ++k) ModelPartAt(kChain, j).offset[k] = offsets[j][k];
    }
    Model_Setup(o_, kChain);
    ASSERT_EQ(Ob().part_count, 3u);
    Ob().x = 1000;
    Ob().y = -500;
    Ob().z = 2000;
    Ob().yaw = 1024;
    Ob().scale_x = Ob().scale_z = 4096;
    Ob().scale_y = 8192;
    const i16 keys[2][3][3] = {{{4096, 4096, 4096}, {4096, 4096, 4096}, {4096, 4096, 4096}},
                               {{4096, 6144, 4096}, {4096, 4096, 8192}, {2048, 2048, 2048}}};
    for (u32 row = 0; row < 2; ++row)
        for (u32 j = 0; j < 3; ++j)
            for (u32 k = 0; k < 3; ++k) g_set_i16(kKeys + 18 * row + 6 * j + 2 * k, keys[row][j][k]);
    std::vector<GuestAddr> parts;
    for (GuestAddr p = Ob().parts; p != 0; p = g_ref<PartRecord>(p).next) parts.push_back(p);
    ASSERT_EQ(parts.size(), 3u);
    g_ref<PartRecord>(parts[1]).pitch = 1024;

    // No table: nothing moves.
    g_ref<PartRecord>(parts[2]).x = 12345;
    Plant_Matrix(o_);
    EXPECT_EQ(g_ref<PartRecord>(parts[2]).x, 12345);

    View<PlantView>().keys = kKeys;
    Ob().key_index = 1;
    Plant_Matrix(o_);

    using M = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M& a, const M& b) {
        M c{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
        return c;
    };
    const auto scaled = [](M m, const i16(&s)[3]) {
        for (auto& row : m)
            for (int j = 0; j < 3; ++j) row[j] *= s[j] / 4096.0;
        return m;
    };
    const M ry90 = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, rx90 = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    const M id = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const i16 object_scale[3] = {4096, 8192, 4096};
    M parent = scaled(ry90, object_scale);
    std::array<double, 3> at = {1000, -500, 2000};
    for (u32 j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) at[i] += parent[i][k] * offsets[j][k];
        const PartRecord& p = g_ref<PartRecord>(parts[j]);
        EXPECT_EQ(p.x, at[0]) << "part " << j;
        EXPECT_EQ(p.y, at[1]) << "part " << j;
        EXPECT_EQ(p.z, at[2]) << "part " << j;
        parent = mul(parent, scaled(j == 1 ? rx90 : id, keys[1][j]));
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g_ref<PartRecord>(parts[2]).world.m[i][k], parent[i][k] * 4096) << i << "," << k;
    EXPECT_EQ(Ob().world.t[0], 1000);
    EXPECT_EQ(Ob().world.t[2], 2000);

    // A row outside guest memory changes nothing.
    g_ref<PartRecord>(parts[2]).x = 12345;
    View<PlantView>().keys = 0xFFFFFFF0u;
    Plant_Matrix(o_);
    EXPECT_EQ(g_ref<PartRecord>(parts[2]).x, 12345);
}

// A hidden snapping plant at z 2000 facing -z... its trigger zone runs from it
// 2300 toward -z. It rises for a player inside the zone at once; for one
// outside only on the frame Rand8's low byte is 122. Once its animation
// passes frame 21 it snaps: the bite zone grows 230 a frame toward the
// player, biting one 1000 away on its fifth snap frame (2 x max / 10) and
// sinking, or sinking unfed after 11 for one out of reach.
TEST_F(PropFamilyTest, PlantRisesByZoneOrByRand122AndSnaps) {
    struct Row {
        const char* what;
        i16 player_z;
        bool bites;
    };
    for (const Row& row : {Row{"in the zone", 1000, true}, Row{"out of it", -1000, false}}) {
        SCOPED_TRACE(row.what);
        g_fill(o_, 0, kObjectSize);
        Ob().flags = kObjActive;
        Ob().model = kModel;
        Ob().z = 2000;
        View<PlantView>().story_flag = -1;
        P().z = row.player_z;
        P().health = 1000;
        P().state_word = 1;
        Plant_Handler(o_);
        Plant_Handler(o_);
        ASSERT_EQ(Ob().state, 4);
        // Rand8's frame: the first draw from this seed whose low byte is 122.
        g_set_u16(kRand8State, 0x1234);
        int draw122 = 0;
        while ((Rand8() & 0xFF) != 122) ++draw122;
        g_set_u16(kRand8State, 0x1234);
        int rose = -1;
        for (int f = 0; f <= draw122 && rose < 0; ++f) {
            Plant_Handler(o_);
            if (Ob().action == 1) rose = f;
        }
        EXPECT_EQ(rose, row.bites ? 0 : draw122);
        Ob().anim_frame = 22;  // the rise's animation past frame 21
        Plant_Handler(o_);
        ASSERT_EQ(Ob().action, 2);
        int sank = 0;
        for (int f = 1; f <= 20 && sank == 0; ++f) {
            Plant_Handler(o_);
            if (Ob().action == 3) sank = f;
        }
        EXPECT_EQ(sank, row.bites ? 5 : 11);
        EXPECT_EQ(P().health, row.bites ? 800 : 1000);
        EXPECT_EQ(P().state_word, row.bites ? 2u : 1u);
    }
}

// ---- the burner's flame --------------------------------------------------------------

class BurnerTest : public PropFamilyTest {
   protected:
    static constexpr i16 kBurnerZ = 800;  // before the room's ledge (z 1000), which stops a gun's shot
    void SetUp() override {
        PropFamilyTest::SetUp();
        // Every emitter script waits at its first entry (frame 1), so an
        // emitter started is seen in the pool before the pass runs it.
        for (const GuestAddr s : {kBurnScriptVariant, kBurnScript, kShowScriptVariant, kShowScriptLamp, kShowScript}) {
            g_fill(s, 0, kSpawnEntrySize);
            g_set_u8(s + offsetof(SpawnScriptEntry, frame), 1);
        }
        Ob().z = kBurnerZ;
        Burner_Handler(o_);
        View<BurnerView>().ignite = 1;
        for (int f = 0; f < 4; ++f) Burner_Handler(o_);
    }
    // The emitters the frame started, freed again: their scripts.
    std::vector<GuestAddr> Emitters() {
        std::vector<GuestAddr> seen;
        for (u32 i = 0; i < StageEffCount(); ++i) {
            StageEffRecord& e = StageEffAt(StageEffSlot(i));
            if (!(e.flags & kStageEffInUse) || e.kind != kStageKindEmit) continue;
            if (e.emit.source == o_) seen.push_back(e.emit.entry);
            e.flags = 0;
        }
        return seen;
    }
};

// Burn and Show each start an emitter on the timer values of their rule,
// the script by the variant and, for Show, the lamp slot.
TEST_F(BurnerTest, EmittersByVariantAndLamp) {
    struct Row {
        bool show;
        i16 variant, lamp;
        GuestAddr script;
        int every;
    };
    const Row rows[] = {{false, 1, 0, kBurnScriptVariant, 8},
                        {false, 0, 0, kBurnScript, 7},
                        {true, 1, 0, kShowScriptVariant, 7},
                        {true, 0, 5, kShowScriptLamp, 8},
                        {true, 0, 3, kShowScript, 8}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        Emitters();
        Ob().state = r.show ? 2 : 1;
        Ob().action = 1;
        View<BurnerView>().timer = 150;
        View<BurnerView>().variant = r.variant;
        View<BurnerView>().lamp = r.lamp;
        View<BurnerView>().show_sound = 0;
        std::vector<int> at, want;
        for (int f = 0; f < 150; ++f) {
            Burner_Handler(o_);
            const std::vector<GuestAddr> seen = Emitters();
            for (GuestAddr s : seen) EXPECT_EQ(s, r.script) << "timer " << View<BurnerView>().timer;
            if (!seen.empty()) at.push_back(149 - f);
            if ((149 - f) % r.every == 0) want.push_back(149 - f);
        }
        EXPECT_EQ(at, want);
        EXPECT_EQ(Ob().state, 1);
        EXPECT_EQ(Ob().action, 2);
    }
}

// The burning flame tests kind 25 along the burner's facing: a target
// ahead is hit, one as far behind is not; a flame hitting nothing leaves
// the show's bit 31 clear.
TEST_F(BurnerTest, FlameHitsAProbeAheadWithKind25) {
    ASSERT_EQ(Ob().action, 1);
    for (const i16 dz : {-1500, 1500}) {
        const GuestAddr t = MakeTarget(2, 0, 0, static_cast<i16>(kBurnerZ + dz));
        Burner_Handler(o_);
        const ObjectRecord& probe = ObjAt(t);
        EXPECT_EQ((probe.hit_marks & 1) != 0, dz > 0) << dz;
        if (dz > 0) {
            EXPECT_EQ(probe.hit_kind, 25);
        }
        ObjAt(t).flags = 0;
    }
    EXPECT_EQ(Ob().state, 1) << "the burner's own flame never shows it";
    EXPECT_EQ(Gs().script_word & (1u << 31), 0u);
}

// A shot at the burning (targetable) burner puts it in Show; its flame
// then sets bit 31 of the shared word when it hits, not before; the show
// ends in Cool back in top state 1.
TEST_F(BurnerTest, ShowByAShotSetsBit31WhenItsFlameHits) {
    ASSERT_NE(Ob().flags & kObjTargetable, 0u);
    Gs().script_word = 0;
    // The player's shot from the origin along +z.
    const ShotFrame shot = ShotAlongZ();
    Gs().progress.character = 1;
    ASSERT_EQ(Weapon_Hit(shot.matrix, shot.origin, 1), 1u);
    ASSERT_EQ(Ob().state, 2);
    Ob().hit_cooldown = 0;
    Burner_Handler(o_);
    EXPECT_EQ(Ob().state, 2);
    EXPECT_EQ(Gs().script_word & (1u << 31), 0u) << "nothing in the flame yet";
    MakeTarget(2, 0, 0, kBurnerZ + 1500);
    Burner_Handler(o_);
    EXPECT_NE(Gs().script_word & (1u << 31), 0u);
    int cooled = 0;
    for (int f = 0; f < 200 && cooled == 0; ++f) {
        Burner_Handler(o_);
        if (Ob().state == 1 && Ob().action == 2) cooled = f;
    }
    EXPECT_GT(cooled, 0);
}

}  // namespace
