// The creature protocol: the family descriptors, the order of a frame, the
// bounded tables, the token's release, the damage step and the hit points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/collision_data.h"
#include "state/combo_counter.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "world/pool_carving.h"

namespace creature_test {
namespace {

// Pins each family's descriptor to literal guest addresses, then checks that those addresses agree
// with one another. A mistyped address or count thus shows twice: against its row, and as a
// sub-table that no longer ends where the next begins.
TEST(CreatureFamilies, TheDescriptorsHoldTheTablesOfEachFamily) {
    struct Row {
        u32 id;
        const char* name;
        u8 kind;
        // In the order main, think, act, hit, die, attack-hit, the same order the descriptor's own
        // tables are indexed in.
        GuestAddr t[6];
        // Counts of 4-byte entries: think and act hold `actions` of them each, hit and die `hits`
        // each. These are the bounds a frame checks an index against.
        u8 actions, hits;
    } rows[] = {
        {kFamTRex, "TRex", 3, {0x7201B0, 0x7201C4, 0x7201F4, 0x720224, 0x720234, 0x720244}, 12, 4},
        {kFamPtera, "Ptera", 4, {0x720708, 0x72074C, 0x72076C, 0x72078C, 0x72079C, 0x7207AC}, 8, 4},
        {kFamPlesio, "Plesio", 5, {0x720838, 0x72084C, 0x720864, 0x72087C, 0x72088C, 0x72089C}, 6, 4},
        {kFamGig, "Gig", 6, {0x720D48, 0x720D5C, 0x720D98, 0x720DD4, 0x720DE4, 0x720DF4}, 15, 4},
        {kFamAllo, "Allo", 8, {0x720FB8, 0x720FCC, 0x72100C, 0x72104C, 0x72105C, 0x72106C}, 16, 4},
        {kFamTri, "Tri", 9, {0x72110C, 0x721120, 0x721138, 0x721150, 0x721160, 0x721170}, 6, 4},
        {kFamMosa, "Mosa", 10, {0x7211E4, 0x7211F8, 0x721218, 0x721238, 0x721254, 0x721270}, 8, 7},
        {kFamPles11, "Ples11", 11, {0x720900, 0x720984, 0x7209B8, 0x7209EC, 0x7209FC, 0x720A0C}, 13, 4},
        {kFamPles12, "Ples12", 12, {0x720A40, 0x720AC4, 0x720AF8, 0x720B2C, 0x720B3C, 0x720B4C}, 13, 4},
        {kFamCompso, "Compso", 13, {0x7213CC, 0x7213E0, 0x7213E4, 0x7213E8, 0x7213FC, 0x721410}, 1, 5},
        {kFamIno, "Ino", 14, {0x720E80, 0x720E94, 0x720EB8, 0x720EDC, 0x720F00, 0x720F24}, 9, 9},
        {kFamPt2, "Pt2", 24, {0x720B80, 0x720BC4, 0x720BE4, 0x720C04, 0x720C14, 0x720C24}, 8, 4},
    };
    for (const Row& r : rows) {
        const CreatureFamily& f = Creature_Family(r.id);
        EXPECT_STREQ(f.name, r.name);
        EXPECT_EQ(f.kind, r.kind) << r.name;
        EXPECT_EQ(f.actions, r.actions) << r.name;
        EXPECT_EQ(f.hit_entries, r.hits) << r.name;
        for (u32 t = 0; t < kCreatureTables; ++t) EXPECT_EQ(f.tables[t], r.t[t]) << r.name << " table " << t;
        // The sub-tables follow each other by their sizes (hit spheres of four
        // families sit between main and think).
        EXPECT_EQ(f.tables[kTabAct], f.tables[kTabThink] + 4u * f.actions) << r.name;
        // For TRex, act at 0x7201F4 plus 4 * 12 gives 0x720224, where hit begins; hit plus 4 * 4
        // gives 0x720234, where die begins.
        EXPECT_EQ(f.tables[kTabHit], f.tables[kTabAct] + 4u * f.actions) << r.name;
        EXPECT_EQ(f.tables[kTabDie], f.tables[kTabHit] + 4u * f.hit_entries) << r.name;
        EXPECT_EQ(f.tables[kTabAttackHit], f.tables[kTabDie] + 4u * f.hit_entries) << r.name;
        // The four kinds whose main table is not directly followed by think. A new family with
        // such a gap has to be added here, since the next check demands the gap as strictly as its
        // absence.
        const bool gap = r.kind == 4 || r.kind == 11 || r.kind == 12 || r.kind == 24;
        // TRex has main at 0x7201B0 and think at 0x7201C4, 20 bytes on, which is exactly the five
        // main entries. Ptera's think lies 68 bytes after its main, so 48 bytes stand between
        // them.
        EXPECT_EQ(f.tables[kTabThink] == f.tables[kTabMain] + 4 * kMainEntries, !gap) << r.name;
        // The late PrevStateWord is the gap families' own.
        EXPECT_EQ(f.prev_state, gap ? kPrevStateLateAt : (r.kind == 13 ? 0u : kPrevStateAt)) << r.name;
    }
    // The plain columns of a few families.
    EXPECT_EQ(Creature_Family(kFamTRex).head_limit, 1536);
    EXPECT_EQ(Creature_Family(kFamAllo).character_flag, 0x210);
    EXPECT_FALSE(Creature_Family(kFamAllo).floor_level);
    EXPECT_TRUE(Creature_Family(kFamGig).token_release);
    EXPECT_FALSE(Creature_Family(kFamTRex).token_release);
    EXPECT_EQ(Creature_Family(kFamTri).character_flag, 0x24A);
    EXPECT_TRUE(Creature_Family(kFamCompso).floor_after_collisions);
    EXPECT_EQ(Creature_Family(kFamCompso).character_flag, 0);
    EXPECT_EQ(Creature_Family(kFamPles12).head, HeadAim::kAtPoint);
    EXPECT_EQ(Creature_Family(kFamPtera).head, HeadAim::kNone);
}

TEST(CreatureBitsWord, SitsAtItsGuestAddress) { EXPECT_EQ(kCreatureBits, 0x87E974u); }

// Gives each test one creature at z 3000, with object and wall tests off so that its position
// changes by its own move and not by a push. Tests that need collisions or another distance make
// the creature again.
class ProtocolTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        c_ = MakeCreature(1, 0, 0, 3000);
        C().flags |= kObjNoObjTest | kObjNoWalls;
        Gs().progress.difficulty = 1;
    }
    // Looks the record up anew on each call, so a test that makes the creature again under the
    // same c_ reads the current contents.
    ObjectRecord& C() { return ObjAt(c_); }
    // Matches a whole log entry, not a part of one, and searches everything logged since the log
    // was last cleared.
    bool Logged(const std::string& what) const { return std::find(log_.begin(), log_.end(), what) != log_.end(); }
    GuestAddr c_ = 0;
};

// The log gives the order of the named calls; steps that log nothing are placed by what they leave
// behind, such as the saved position, the floor layer and the previous state word.
TEST_F(ProtocolTest, AFrameRunsItsStepsInOrder) {
    Gs().progress.character = 2;
    on_call = [this](CreatureTable t, u32 i, GuestAddr c) {
        if (t == kTabAct && i == 0) {
            // This frame's move: up 2500 and 100 ahead; the new state.
            ObjAt(c).move[1] = -2500;
            ObjAt(c).move[2] = 100;
            // The frame was entered with another state word, so finding this value in the previous
            // state word afterwards proves that it is saved after main has run, not before.
            ObjAt(c).state_word = 0x01000301;
        }
        return false;
    };
    // Replaces the probe's logging hook, which is why "after_main" is missing from the expected
    // order. The kind serves as a marker: 1 if the hook already saw z at 3000 + 100, 2 if it ran
    // too early.
    probe_.after_main = [](GuestAddr c) {
        // The move of this frame is already in the position.
        ObjAt(c).kind = static_cast<u8>(ObjAt(c).z == 3100 ? 1 : 2);
    };
    ProbeFrame(c_);
    const std::vector<std::string> order = {"pre_save", "before_main", "main1", "think0", "act0", "timer"};
    EXPECT_EQ(log_, order);
    EXPECT_EQ(g_u8(c_ + 0x206), 1);  // the character flag
    EXPECT_EQ(C().kind, 1);          // the move came before the after-main hook
    EXPECT_EQ(C().prev_x, 0);        // the position was saved before the move
    EXPECT_EQ(C().prev_z, 3000);
    EXPECT_EQ(C().z, 3100);
    EXPECT_EQ(C().y, -2500);
    EXPECT_EQ(C().floor_layer, 2);                     // from the moved y
    EXPECT_EQ(g_u32(c_ + kPrevStateAt), 0x01000301u);  // main's word
    EXPECT_EQ(C().attack_hit, kAttackNoBox);
    // The flag is rewritten every frame from the current character, so a second frame with
    // character 0 has to take it back to 0.
    Gs().progress.character = 0;
    ProbeFrame(c_);
    EXPECT_EQ(g_u8(c_ + 0x206), 0);
}

// The three hooks of the newer families, each seen where the frame runs it:
// post-main before the local move, after-matrix with the parts already
// placed from the moved position, after-attack once the attack test has run
// and before the PrevStateWord is written.
std::vector<std::string>* g_hook_log = nullptr;
// Writes down what a hook can observe at its moment. No expected entry ends in " prev", so a hook
// that moved behind the saving of the previous state word would change its log line and fail the
// test.
void HookSaw(GuestAddr c, const char* what) {
    const ObjectRecord& o = ObjAt(c);
    const i32 pz = g_ref<PartRecord>(o.parts).z;  // the first part, placed by the matrix update
    g_hook_log->push_back(std::string(what) + " z" + std::to_string(o.z) + " part z" + std::to_string(pz) +
                          (o.attack_hit == kAttackNoBox ? " tested" : "") +
                          (g_u32(c + kPrevStateAt) == o.state_word ? " prev" : ""));
}

TEST_F(ProtocolTest, TheNewerFamiliesHooksRunAtTheirPlaces) {
    on_call = [](CreatureTable t, u32 i, GuestAddr c) {
        if (t == kTabAct && i == 0) {
            ObjAt(c).move[2] = 100;
            ObjAt(c).state_word = 0x01000301;
            // Any value other than kAttackNoBox will do: the attack test of this same frame then
            // has to overwrite it, and " tested" cannot come from a value left over from earlier.
            ObjAt(c).attack_hit = 0;
        }
        return false;
    };
    g_hook_log = &log_;
    // The other hooks are silenced so that the log holds just the table calls and the hooks being
    // placed.
    probe_.pre_save = nullptr;
    probe_.before_main = nullptr;
    probe_.timer = nullptr;
    probe_.post_main = [](GuestAddr c) { HookSaw(c, "post_main"); };
    probe_.after_main = [](GuestAddr c) { HookSaw(c, "after_main"); };
    probe_.after_matrix = [](GuestAddr c) { HookSaw(c, "after_matrix"); };
    probe_.after_attack = [](GuestAddr c) { HookSaw(c, "after_attack"); };
    ProbeFrame(c_);
    // The z values mark the two steps between the hooks: the local move takes the object from 3000
    // to 3100 after post_main, and the matrix update brings the first part along after after_main.
    const std::vector<std::string> order = {"main1",
                                            "think0",
                                            "act0",
                                            "post_main z3000 part z3000",
                                            "after_main z3100 part z3000",
                                            "after_matrix z3100 part z3100",
                                            "after_attack z3100 part z3100 tested"};
    EXPECT_EQ(log_, order);
    // The word is there once the frame is over, so together with the missing " prev" in the log it
    // was written after the last hook.
    EXPECT_EQ(g_u32(c_ + kPrevStateAt), 0x01000301u);
    // The pointer leads into this fixture's log, which does not outlive the test.
    g_hook_log = nullptr;
}

// The low byte of the state word is the top state and the next byte the action, so 0x0201 is state
// 1, action 2. The frame reads the action again after think: think2 changes it to 9, and act9 runs
// in place of act2.
TEST_F(ProtocolTest, AThinkThatSwitchesTheActionHandsOverToTheNewAct) {
    C().state_word = 0x0201;
    on_call = [](CreatureTable t, u32 i, GuestAddr c) {
        if (t == kTabThink && i == 2) ObjAt(c).action = 9;
        return false;
    };
    ProbeFrame(c_);
    EXPECT_TRUE(Logged("think2"));
    EXPECT_TRUE(Logged("act9"));
    EXPECT_FALSE(Logged("act2"));
}

TEST_F(ProtocolTest, AttackHitRunsOnlyForAResultOfZeroOrMore) {
    // A box on the player (the creature 300 from it) and one beside it.
    MakeCreature(1, 0, 0, 300);
    // The result of MakeCreature is dropped and c_ used on, so the test counts on index 1 giving
    // the same record again, with its flags reset; hence the two bits are set once more.
    C().flags |= kObjNoObjTest | kObjNoWalls;
    C().state_word = 0x0501;
    // Both passes differ only in the box's z offset: 0 puts it on the player, 1000 beside him. The
    // box exists either way, so the second result is a miss and not kAttackNoBox.
    for (auto [z, runs] : {std::pair<i16, bool>{0, true}, {1000, false}}) {
        AttackBox b{};
        b.offset[1] = -840;
        b.offset[2] = z;
        b.radius = 100;
        b.last = 20;
        b.part = 255;
        b.half_height = 100;
        SetBoxes(c_, {b});
        // Set for each pass so that the box's last frame, 20, is not yet past when the attack test
        // runs.
        C().anim_frame = 4;
        // Without this the "attack-hit5" of the first pass would still be found in the second.
        log_.clear();
        ProbeFrame(c_);
        EXPECT_EQ(Logged("attack-hit5"), runs) << z;
        EXPECT_EQ(C().attack_hit, runs ? 0 : kAttackMissed) << z;
    }
}

// An index equal to the table's size is the first bad one: with 12 actions the valid ones are 0 to
// 11. The frame skips just the entry it cannot find and still runs its remaining steps.
TEST_F(ProtocolTest, IndicesPastATableRunNothingAndAreReportedOnce) {
    testing::internal::CaptureStderr();
    C().state_word = 0x0C01;  // action 12 of 12
    ProbeFrame(c_);
    // The same bad frame again: it adds its entries to the log a second time but no further line
    // to stderr.
    ProbeFrame(c_);
    C().state_word = 0x0005;  // top state 5
    ProbeFrame(c_);
    C().state_word = 0x0402;  // hit action 4 of 4
    ProbeFrame(c_);
    const std::string err = testing::internal::GetCapturedStderr();
    // Main itself is in range and runs; both think and act are skipped, as the two share the
    // action index and the same size.
    const std::vector<std::string> frame1 = {"pre_save", "before_main", "main1", "after_main", "timer"};
    // With the top state out of range not even a main entry runs, yet after_main and the timer
    // still do.
    const std::vector<std::string> frame5 = {"pre_save", "before_main", "after_main", "timer"};
    const std::vector<std::string> frame2 = {"pre_save", "before_main", "main2", "after_main", "timer"};
    std::vector<std::string> want = frame1;
    want.insert(want.end(), frame1.begin(), frame1.end());
    want.insert(want.end(), frame5.begin(), frame5.end());
    want.insert(want.end(), frame2.begin(), frame2.end());
    EXPECT_EQ(log_, want);
    EXPECT_NE(err.find("creatures: Probe think index 12 past its table (skipped)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("creatures: Probe act index 12 past its table (skipped)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("creatures: Probe main index 5 past its table (skipped)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("creatures: Probe hit index 4 past its table (skipped)\n"), std::string::npos) << err;
    // Four bad indices in four frames, the first seen twice, give four lines. Counting the line
    // ends also catches any other report.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

// The head mode becomes 2 when the aim point is used and 1 when it is not. That takes bit 1 of the
// creature's own bits, a head part the model has, and an angle strictly below the family's limit,
// to either side.
TEST_F(ProtocolTest, TheHeadLooksWithinTheLimitWhenTheFamilyLetsIt) {
    // The creature stands at (0, 0, 3000) facing +z: an aim point at z 3000
    // lies exactly a quarter turn (1024) to its side.
    struct Case {
        // With 1024 to a quarter turn, the limit 1280 is 112.5 degrees. The aim (9000, 1413) lies
        // 1587 behind the creature's z of 3000, about 100 degrees off and so within it; (9000,
        // -2196) lies 5196 behind, about 120 degrees off and so outside.
        const char* what;
        i16 aim_x, aim_z;
        u32 own;
        u8 head_part;
        i32 limit;
        u32 mode;
    } cases[] = {
        {"ahead, allowed", 0, 9000, 2, 5, 1280, 2},
        {"ahead, not allowed", 0, 9000, 0, 5, 1280, 1},
        {"100 degrees to the side", 9000, 1413, 2, 5, 1280, 2},
        {"120 degrees to the side", 9000, -2196, 2, 5, 1280, 1},
        {"behind", 0, -9000, 2, 5, 1280, 1},
        {"no head part", 0, 9000, 2, 40, 1280, 1},
        {"a quarter turn, the limit 1025", 9000, 3000, 2, 5, 1025, 2},
        {"a quarter turn is the limit 1024", 9000, 3000, 2, 5, 1024, 1},
        {"the other side, the limit 1025", -9000, 3000, 2, 5, 1025, 2},
        {"the other side is the limit 1024", -9000, 3000, 2, 5, 1024, 1},
    };
    for (const Case& k : cases) {
        probe_.head_limit = static_cast<decltype(probe_.head_limit)>(k.limit);
        C().zone_target[0] = k.aim_x;
        C().zone_target[2] = k.aim_z;
        C().head_part = k.head_part;
        CreatureAt(c_).own_bits = k.own;
        // Neither result is 7, so a frame that left the mode untouched would fail instead of
        // passing on the previous case's value.
        g_set_u32(c_ + kObjHeadModeWord, 7);
        ProbeFrame(c_);
        EXPECT_EQ(g_u32(c_ + kObjHeadModeWord), k.mode) << k.what;
    }
}

// The aim below is ahead and allowed, which the usual step would answer with mode 2. Finding 4
// shows that the hook ran instead, and that aiming with a family whose head is kNone does not
// write the mode.
TEST_F(ProtocolTest, AFamilysOwnHeadAimReplacesStepNine) {
    probe_.head_aim = [](GuestAddr c) {
        g_set_u32(c + kObjHeadModeWord, 4);
        Creature_AimHead(c, Creature_Family(kFamPtera));  // no aim: leaves the mode
    };
    C().zone_target[2] = 9000;
    C().head_part = 5;
    CreatureAt(c_).own_bits = 2;
    ProbeFrame(c_);
    EXPECT_EQ(g_u32(c_ + kObjHeadModeWord), 4u);
}

// Whether the token is taken is one bit shared by all creatures, while each creature also keeps
// its own note of holding it. The release in the frame clears the shared bit alone, so the two can
// disagree afterwards.
TEST_F(ProtocolTest, TheTokenIsFreedPastAnExertionOf128AndTheSecondCreatureTakesIt) {
    const GuestAddr second = MakeCreature(2, 2000, 0, 3000);
    ObjAt(second).flags |= kObjNoObjTest | kObjNoWalls;
    PlayerWork& w = g_ref<PlayerWork>(player() + kCreatureViewAt);
    ASSERT_EQ(Enemy_TryBite(c_), 1u);
    EXPECT_EQ(Enemy_TryBite(second), 0u);
    // 128 is the last value at which the holder keeps the token; the release needs strictly more,
    // as 129 shows.
    w.breath = 128;
    ProbeFrame(c_);
    ProbeFrame(second);
    EXPECT_EQ(CreatureBits() & 1, 1u);
    w.breath = 129;
    ProbeFrame(c_);
    EXPECT_EQ(CreatureBits() & 1, 0u);
    EXPECT_EQ(CreatureAt(c_).own_bits & 1, 1u);  // the first still believes it holds it
    // Back below the limit, so that the breath plays no part in the second creature's attempt,
    // which now finds the shared bit clear.
    w.breath = 100;
    EXPECT_EQ(Enemy_TryBite(second), 1u);
    // The first one's give-back clears the bit the second took.
    Enemy_BiteOff(c_);
    EXPECT_EQ(CreatureBits() & 1, 0u);
    // A family without the release keeps the token.
    Enemy_TryBite(c_);
    // With a breath of 200, well past the limit, the family's own setting is the only thing left
    // that can keep the bit set.
    probe_.token_release = false;
    w.breath = 200;
    ProbeFrame(c_);
    EXPECT_EQ(CreatureBits() & 1, 1u);
}

TEST_F(ProtocolTest, TheCollisionsTakeTheFlagsTheFrameLeft) {
    // The creature walks 200 into a wall at z = 4000 with a wall circle of
    // radius 200; its act routine sets or clears the no-walls and
    // no-object-test bits in the same frame. A second creature stands in its
    // way, ready to push it aside.
    std::vector<CollGroupDesc> g = player_test::RoomGroups();
    // The wall is added to the room's own groups, so the floor and the rest of the room stay as
    // they were.
    g.push_back(Polyline({{5000, 4000}, {-5000, 4000}}, 0x0007));
    g.back().mask = kCollMaskNotFloor;
    SetCollisionGroups(g);
    // The record refers to its cylinders by guest address, so the circle has to lie in guest
    // memory. Both creatures share this one.
    const GuestAddr circle = Crt_malloc(sizeof(CollCylinder));
    CollCylinder& k = g_ref<CollCylinder>(circle);
    k = CollCylinder{};
    k.radius = 200;
    k.half_height = 500;
    k.part = kCylOnObject;
    struct Case {
        const char* what;
        u32 before, after;  // flags bits 4 and 5 at the frame's start and as act leaves them
        bool through_wall, pushed_aside;
    } cases[] = {
        {"both tests on", 0, 0, false, true},
        {"act turns both off", 0, kObjNoWalls | kObjNoObjTest, true, false},
        {"act turns both on", kObjNoWalls | kObjNoObjTest, 0, false, true},
        {"both off", kObjNoWalls | kObjNoObjTest, kObjNoWalls | kObjNoObjTest, true, false},
        {"act turns the wall test off only", 0, kObjNoWalls, true, true},
    };
    for (const Case& c : cases) {
        // Made anew for each case: the position goes back to z 3700, and the flags lose what the
        // last case left, which matters because `before` is only added to them.
        MakeCreature(1, 0, 0, 3700);
        // The walk ends at (0, 3900), level with this creature at (150, 3900). Their distance of
        // 150 is less than the two radii together, 400, and the push goes along x alone, so it
        // cannot be mistaken for the wall's effect on z.
        const GuestAddr other = MakeCreature(2, 150, 0, 3900);
        ObjAt(other).cylinders_b = circle;
        C().cylinders_a = C().cylinders_b = circle;
        C().flags |= c.before;
        const u32 after = c.after;
        on_call = [after](CreatureTable t, u32 i, GuestAddr o) {
            if (t == kTabAct && i == 0) {
                ObjAt(o).move[2] = 200;
                // Both bits are cleared first, so the frame goes on with exactly the case's
                // combination, whatever it began with.
                ObjAt(o).flags = (ObjAt(o).flags & ~(kObjNoWalls | kObjNoObjTest)) | after;
            }
            return false;
        };
        ProbeFrame(c_);
        // Unhindered, the creature stands at 3900 and its circle reaches 4100, past the wall at
        // 4000. If the wall test runs, it has to be pushed back to 3800 or less.
        EXPECT_EQ(C().z + 200 > 4000, c.through_wall) << c.what << ": z " << C().z;
        EXPECT_EQ(C().x != 0, c.pushed_aside) << c.what << ": x " << C().x;
    }
}

// The removal hook has to be the last thing the frame logs; the creature's record is no longer
// active when the frame returns.
TEST_F(ProtocolTest, ARemovedCreatureIsDisabledAfterItsCleanUp) {
    C().flags |= kObjDisableRequest;
    ProbeFrame(c_);
    EXPECT_EQ(log_.back(), "removal");
    EXPECT_EQ(C().flags & kObjActive, 0u);
}

// ---- The damage step -----------------------------------------------------------

struct DamageCase {
    const char* what;
    // Whether the creature's fight flags have the window bit set, during which a shot can count
    // one and a half times.
    bool window;
    // Decides if an open window counts: always, never, or unless the state before the shot was
    // state 1 with action 0.
    WindowRule rule;
    u32 prev;  // the state before the shot
    i16 hp;
    u16 damage;
    u32 reaction;  // 0: the restored state is kept, else the Hit StateWord chosen
    // How a plain hit takes its fifth of the damage, and where the health stops.
    PlainLoss plain;
    // The first test applies when a reaction was chosen, the second when the old state was
    // restored. They are separate because the same health of 0 can be a death in one and not in
    // the other.
    DeathTest fresh_death, plain_death;
    u32 state;  // after the step
    i16 hp_after;
    u8 flash;
    // The event mark is expected for a fresh reaction in the open window and not for a plain hit
    // there. `released` covers the player, the token, the own bits and the move together.
    bool event, killed, released;
    i32 hit_points;    // Score_Hit's, -1 none
    std::string next;  // the entry main ran again at once
};

class DamageTest : public ProtocolTest {};

TEST_F(DamageTest, TheStepResolvesTheShotByTheFamilysRules) {
    using W = WindowRule;
    using L = PlainLoss;
    using D = DeathTest;
    // A plain hit costs a fifth: 100 takes 20 from 1000, and in the window 150 takes 30. A fresh
    // reaction costs the full amount, 100 or 150, and scores a fifth of it, 20 or 30. A death
    // stores -1 and keeps the reaction's action while dropping the upper bytes: 0x01000202 becomes
    // 0x0203. The hardest blow, 32767 times 1.5, is 49150; taken as a signed 16-bit number it
    // would be negative and add health.
    const DamageCase cases[] = {
        {"plain hit, a fifth, floor 1", false, W::kAlways, 0x0401, 1000, 100, 0, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0401, 980, 10, false, false, false, -1, "think4"},
        {"plain hit in the open window", true, W::kAlways, 0x0401, 1000, 100, 0, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0401, 970, 10, false, false, false, -1, "think4"},
        {"plain hit, window never", true, W::kNever, 0x0401, 1000, 100, 0, L::kFifthFloor1, D::kBelowZero, D::kNever,
         0x0401, 980, 10, false, false, false, -1, "think4"},
        {"plain hit kept at 1", false, W::kAlways, 0x0401, 10, 100, 0, L::kFifthFloor1, D::kBelowZero, D::kNever,
         0x0401, 1, 10, false, false, false, -1, "think4"},
        {"plain hit without loss", false, W::kAlways, 0x0401, 10, 100, 0, L::kNone, D::kBelowZero, D::kNever, 0x0401,
         10, 10, false, false, false, -1, "think4"},
        {"plain hit to 0 survives", false, W::kAlways, 0x0401, 20, 100, 0, L::kFifthMayDie, D::kAtOrBelowZero,
         D::kBelowZero, 0x0401, 0, 10, false, false, false, -1, "think4"},
        {"plain hit below 0 becomes 1", false, W::kAlways, 0x0401, 10, 100, 0, L::kFifthBelowZeroTo1, D::kBelowZero,
         D::kNever, 0x0401, 1, 10, false, false, false, -1, "think4"},
        {"plain hit to 0 stays 0", false, W::kAlways, 0x0401, 20, 100, 0, L::kFifthBelowZeroTo1, D::kBelowZero,
         D::kNever, 0x0401, 0, 10, false, false, false, -1, "think4"},
        {"fresh reaction", false, W::kAlways, 0x0401, 1000, 100, 0x01000102, L::kFifthFloor1, D::kBelowZero, D::kNever,
         0x01000102, 900, 20, false, false, true, 20, "hit1"},
        {"fresh reaction in the window", true, W::kAlways, 0x0401, 1000, 100, 0x0102, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0102, 850, 20, true, false, true, 30, "hit1"},
        {"fresh at 0 dies (at or below)", false, W::kAlways, 0x0401, 100, 100, 0x0102, L::kFifthMayDie,
         D::kAtOrBelowZero, D::kBelowZero, 0x0103, -1, 20, false, true, true, -1, "die1"},
        {"fresh at 0 survives (below)", false, W::kAlways, 0x0401, 100, 100, 0x0102, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0102, 0, 20, false, false, true, 20, "hit1"},
        {"a death by reaction 2", false, W::kAlways, 0x0401, 50, 100, 0x01000202, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0203, -1, 20, false, true, true, -1, "die2"},
        {"the hardest blow never heals", true, W::kAlways, 0x0401, 10000, 32767, 0x0102, L::kFifthFloor1, D::kBelowZero,
         D::kNever, 0x0103, -1, 20, true, true, true, -1, "die1"},
        {"x1.5 unless Normal action 0 (it was)", true, W::kUnlessPrevNormal0, 0x0001, 1000, 100, 0, L::kFifthFloor1,
         D::kBelowZero, D::kNever, 0x0001, 980, 10, false, false, false, -1, "think0"},
        {"x1.5 unless Normal action 0 (it was not)", true, W::kUnlessPrevNormal0, 0x0101, 1000, 100, 0, L::kFifthFloor1,
         D::kBelowZero, D::kNever, 0x0101, 970, 10, false, false, false, -1, "think1"},
    };
    g_ref<PlayerWork>(player() + kCreatureViewAt).struggle = 40;
    for (const DamageCase& k : cases) {
        // Assigned whole rather than added to, because a kill clears the target bit and a release
        // the passable bit, and both are checked in every case.
        C().flags = kObjActive | kObjVisible | kObjTargetable | kObjNoObjTest | kObjNoWalls | kObjPassable;
        C().health = C().max_health = k.hp;
        C().fight_flags = k.window ? kFightWindow : 0;
        // A hit that brings no reaction returns the creature to this word, so it is also the
        // expected final state of the plain cases.
        g_set_u32(c_ + kPrevStateAt, k.prev);
        // Bit 0 is the token; 0x30 are the bits own_clear names below. A release therefore leaves
        // 0, a plain hit all of 0x31.
        CreatureAt(c_).own_bits = 0x31;
        CreatureBits_Put(1);
        C().move[0] = 50;
        Gs().hud_event_mark = 0;
        Gs().room_kills = 0;
        Gs().chain_points = -1;
        // Starts from the defaults so that no rule of the previous case carries over.
        rules_ = DamageRules{};
        rules_.window = k.rule;
        rules_.plain = k.plain;
        rules_.fresh_death = k.fresh_death;
        rules_.plain_death = k.plain_death;
        rules_.flash_plain = 10;
        rules_.flash_fresh = 20;
        rules_.own_clear = 0x30;
        // The hook captures nothing, so the case's value reaches it through a static.
        static u32 reaction;
        reaction = k.reaction;
        rules_.choose = [](GuestAddr c) {
            // Leaving the state word alone is how a family says that the shot causes no reaction;
            // the step then treats it as a plain hit.
            if (reaction != 0) ObjAt(c).state_word = reaction;
        };
        Shoot(c_, k.damage);
        // Cleared after the shot, so that the positions checked below count from the start of the
        // frame.
        log_.clear();
        ProbeFrame(c_);
        // Has to stop the test, since the next lines index the log up to entry 5.
        ASSERT_GE(log_.size(), 6u) << k.what;
        EXPECT_EQ(log_[0], "pre_save");
        // The shot puts the creature in state 2 with action 0, whose hit entry settles the damage.
        // Main then runs again in the same frame with the resulting state, so no frame is lost
        // between the shot and the reaction or death.
        EXPECT_EQ(log_[2], "main2") << k.what;
        EXPECT_EQ(log_[3], "hit0") << k.what;
        EXPECT_EQ(log_[4], "main" + std::to_string(k.state & 0xFF)) << k.what;
        EXPECT_EQ(log_[5], k.next) << k.what;
        EXPECT_EQ(C().state_word, k.state) << k.what;
        EXPECT_EQ(C().health, k.hp_after) << k.what;
        EXPECT_EQ(C().hit_cooldown, k.flash) << k.what;
        EXPECT_EQ(Gs().hud_event_mark != 0, k.event) << k.what;
        EXPECT_EQ(Gs().room_kills, k.killed ? 1 : 0) << k.what;
        EXPECT_EQ((C().flags & kObjTargetable) == 0, k.killed) << k.what;
        // A reacting creature lets go, gives the token back and stops moving.
        EXPECT_EQ((C().flags & kObjPassable) == 0, k.released) << k.what;
        EXPECT_EQ(CreatureBits() & 1, k.released ? 0u : 1u) << k.what;
        EXPECT_EQ(CreatureAt(c_).own_bits, k.released ? 0u : 0x31u) << k.what;
        EXPECT_EQ(C().move[0], k.released ? 0 : 50) << k.what;
        // (a kill writes the chain's points there too)
        if (!k.killed) {
            EXPECT_EQ(Gs().chain_points, k.hit_points < 0 ? -1 : k.hit_points) << k.what;
        }
        // The resulting state is saved, not the hit state, so the next plain hit has a proper
        // state to go back to.
        EXPECT_EQ(g_u32(c_ + kPrevStateAt), k.state) << k.what;
    }
}

// A plain hit that kills lets go of the held player and gives the token back,
// as a fresh reaction does; the creature's other bits and its move stay.
TEST_F(DamageTest, APlainHitDeathLetsGoOfThePlayerAndTheToken) {
    // The fifth of 100 is 20, which takes the health from 10 to -10; with this rule nothing holds
    // it at 1, and the death test below zero is met.
    rules_.plain = PlainLoss::kFifthMayDie;
    rules_.plain_death = DeathTest::kBelowZero;
    g_set_u32(c_ + kPrevStateAt, 0x0401);
    g_ref<PlayerWork>(player() + kCreatureViewAt).struggle = 40;
    C().flags |= kObjPassable;
    C().health = 10;
    C().move[0] = 50;
    CreatureAt(c_).own_bits = 0x30;
    // Taken through the real call, so that the fight flag, the own bit and the shared bit are all
    // set and each has something to lose.
    Enemy_BiteOn(c_);
    ASSERT_EQ(CreatureBits() & kCreatureToken, kCreatureToken);
    Shoot(c_, 100);
    ProbeFrame(c_);
    // The restored state had action 4, but a plain death goes to action 1 of the death state. A
    // fresh death would keep the action of its reaction.
    EXPECT_EQ(C().state_word, 0x0103u);
    EXPECT_EQ(C().health, -1);
    EXPECT_EQ(Gs().room_kills, 1);
    EXPECT_EQ(C().flags & kObjTargetable, 0u) << "dead: no longer a target";
    EXPECT_EQ(C().flags & kObjPassable, 0u) << "released";
    EXPECT_EQ(C().fight_flags & kFightToken, 0u);
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
    EXPECT_EQ(CreatureAt(c_).own_bits, 0x30u);
    EXPECT_EQ(g_ref<PlayerWork>(player() + kCreatureViewAt).struggle, 0);
    EXPECT_EQ(C().move[0], 50);
}

// The extensions the newer families use: the choice may change the damage
// (read again for the loss), a fresh hook sees the OwnBits already cleared,
// a death may set the creature's kill flag.
TEST_F(DamageTest, AChoiceMayChangeTheDamageAndADeathMaySetTheKillFlag) {
    static u32 seen_own;
    rules_.own_clear = 0x30;
    rules_.choose = [](GuestAddr c) {
        ObjAt(c).state_word = 0x0102;
        ObjAt(c).hit_damage = static_cast<u16>(ObjAt(c).hit_damage / 2);
    };
    rules_.fresh = [](GuestAddr c) { seen_own = CreatureAt(c).own_bits; };
    rules_.kill_flag = true;
    g_set_u32(c_ + kPrevStateAt, 0x0401);
    C().kill_flag = 7;
    struct Case {
        i16 hp, after;
        bool dies;
    } cases[] = {{1000, 950, false}, {40, -1, true}};
    for (const Case& k : cases) {
        // Cleared for each case, so a set flag can come only from this case's death. 7 is the
        // creature's kill flag, looked up in group 4.
        Flag_Set(4, 7, 0);
        C().health = k.hp;
        C().flags |= kObjTargetable;
        CreatureAt(c_).own_bits = 0x33;  // the token bit, bit 1 and the two the rules clear
        // A value the hook cannot report, which proves that it ran in both cases, the deadly one
        // included.
        seen_own = 0xFFFF;
        Shoot(c_, 100);
        ProbeFrame(c_);
        EXPECT_EQ(C().health, k.after) << k.hp;
        // 0x33 less the rules' 0x30 and the token's bit 0 leaves 0x02: both were cleared before
        // the hook was called.
        EXPECT_EQ(seen_own, 0x02u) << k.hp;
        EXPECT_EQ(Flag_Check(4, 7) != 0, k.dies) << k.hp;
    }
}

TEST_F(DamageTest, ModifiersSaturateAndTheKillRoutineIsTheFamilys) {
    // 40000 * 3 is 120000, more than 16 bits hold, so the stored damage stops at 0xFFFF. Wrapped
    // round it would be 54464.
    rules_.modify = [](GuestAddr, u32 d) { return d * 3; };
    rules_.kill = KillRoutine::kComboKill;
    rules_.combo_kind = 12;
    rules_.choose = [](GuestAddr c) { ObjAt(c).state_word = 0x0102; };
    g_set_u32(c_ + kPrevStateAt, 0x0401);
    C().health = 30000;
    const u16 before = Combo().count;
    Shoot(c_, 40000);
    ProbeFrame(c_);
    EXPECT_EQ(C().hit_damage, 0xFFFF);
    EXPECT_EQ(C().health, -1);
    EXPECT_EQ(C().state_word, 0x0103u);
    // The kill goes to the combo counter in place of the room's kill count, which stays at 0.
    EXPECT_EQ(Combo().count, before + 1);
    EXPECT_EQ(Gs().room_kills, 0);
    // A family whose reactions finish the death only marks it.
    C().health = 10;
    C().flags |= kObjTargetable;
    // The creature keeps its reaction 0x0102 and does not go to 0x0103. The health of -1 and the
    // lost target bit are the only marks of the death, and no kill is counted.
    rules_.fresh_death_marks_only = true;
    rules_.kill = KillRoutine::kNone;
    rules_.modify = nullptr;
    Shoot(c_, 100);
    ProbeFrame(c_);
    EXPECT_EQ(C().health, -1);
    EXPECT_EQ(C().state_word, 0x0102u);
    EXPECT_EQ(C().flags & kObjTargetable, 0u);
    EXPECT_EQ(Combo().count, before + 1);
}

// Blood and prop are effects of a plain hit. The prop also needs bit 1 in the shot's attack flags,
// and a fresh reaction brings neither, even with that bit set.
TEST_F(DamageTest, APlainHitBleedsAndAShotWithAPropFlagAttachesItsProp) {
    constexpr GuestAddr kBlood = 0x650000, kProp = 0x651000;
    rules_.blood = kBlood;
    rules_.prop = kProp;
    // Each descriptor is a spawn script whose one sprite comes late, so the
    // attached spawner is still alive when the frame is read.
    for (const GuestAddr script : {kBlood, kProp}) {
        SpawnScriptEntry first{};
        first.type = 3;
        first.frame = 100;
        SpawnScriptEntry end{};
        // An entry of 0xFF in these fields ends the script.
        end.type = end.width = end.height = end.draw_flags = 0xFF;
        g_write(script, &first, sizeof first);
        g_write(script + sizeof first, &end, sizeof end);
    }
    const auto count = [](GuestAddr descriptor) {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            // Counts effects in use that run this script and have a source, so an unattached
            // effect with the same script does not count.
            if ((e.flags & kEffInUse) && e.descriptor == descriptor && e.source != 0) ++n;
        }
        return n;
    };
    struct Case {
        const char* what;
        u16 attack_flags;
        bool fresh;
        u32 blood, prop;
    } cases[] = {
        {"plain, no prop flag", 0, false, 1, 0},
        {"plain with the prop flag", 2, false, 1, 1},
        {"fresh with the prop flag", 2, true, 0, 0},
    };
    for (const Case& k : cases) {
        // Empties all the slots, as the spawners of the previous case would otherwise still be
        // alive and counted.
        for (u32 i = 0; i < EffectCount(); ++i) EffAt(EffectSlot(i)).flags = 0;
        static bool fresh;
        fresh = k.fresh;
        rules_.choose = [](GuestAddr c) {
            if (fresh) ObjAt(c).state_word = 0x0102;
        };
        g_set_u32(c_ + kPrevStateAt, 0x0401);
        C().health = 1000;
        Shoot(c_, 100, 2, 0, k.attack_flags);
        ProbeFrame(c_);
        EXPECT_EQ(count(kBlood), k.blood) << k.what;
        EXPECT_EQ(count(kProp), k.prop) << k.what;
    }
}

// ---- Hit points --------------------------------------------------------------------

TEST(CreatureHp, HitPointsFollowKindAndDifficulty) {
    FreshGuest();
    // A bare record in guest memory is enough here: the hit points depend on the kind, the spawn
    // parameter and the difficulty, and no frame is run.
    const GuestAddr c = 0x900000;
    // Most kinds have half on difficulty 0 and double on 2. Exceptions: kinds 6 and 9 gain nothing
    // on 2, kind 13 is the same throughout, and kinds 12 and 24 have a single point on 0. Kind 9
    // with spawn parameter 1 gets two thirds, rounded down: 8000 becomes 5333.
    struct Case {
        u32 kind;
        i16 spawn;
        i16 hp[3];  // difficulty 0, 1, 2
    } cases[] = {
        {3, 0, {5000, 10000, 20000}},  {4, 0, {600, 1200, 2400}},   {5, 0, {5000, 10000, 20000}},
        {6, 0, {15000, 30000, 30000}}, {8, 0, {2500, 5000, 10000}}, {9, 0, {4000, 8000, 8000}},
        {9, 1, {2666, 5333, 5333}},    {10, 0, {700, 1400, 2800}},  {11, 0, {750, 1500, 3000}},
        {12, 0, {1, 1200, 2400}},      {13, 0, {1000, 1000, 1000}}, {14, 0, {1150, 2300, 4600}},
        {24, 0, {1, 300, 600}},
    };
    for (const Case& k : cases) {
        for (u8 d = 0; d < 3; ++d) {
            Gs().progress.difficulty = d;
            ObjAt(c).spawn_param = k.spawn;
            Creature_SetHp(c, k.kind);
            EXPECT_EQ(ObjAt(c).health, k.hp[d]) << k.kind << " on " << int(d);
            EXPECT_EQ(ObjAt(c).max_health, k.hp[d]) << k.kind << " on " << int(d);
        }
    }
    // The older families pass their base; a random 0..31 is added first.
    for (u8 d = 0; d < 3; ++d) {
        Gs().progress.difficulty = d;
        // The generator is set to a known state, drawn from once, and set back, so that
        // Creature_SetHp draws the same number the test has just seen.
        g_set_u16(kRand8State, 0x1234);
        const u32 r = Rand8() & 31;
        g_set_u16(kRand8State, 0x1234);
        Creature_SetHp(c, 2, 395);
        // The random part is added before the difficulty scales the sum. With 10 drawn, 405
        // becomes 202 on difficulty 0, halved and rounded down, and 810 on 2.
        const i32 v = 395 + static_cast<i32>(r);
        EXPECT_EQ(ObjAt(c).health, d == 0 ? v >> 1 : d == 2 ? 2 * v : v) << int(d);
    }
}

}  // namespace
}  // namespace creature_test
