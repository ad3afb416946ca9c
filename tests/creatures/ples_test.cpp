// The Ples11 and Ples12 families: their runs in the image, the Ples11's
// start-up with the parked hit points, the decision at its band edges, the
// lunge's end, the damage steps of both, the Ples12's drift and bubbles, and
// the removal of a creature whose rings were never made.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/ples11.h"
#include "creatures/ples12.h"
#include "state/combo_counter.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "support/guest_machine.h"
#include "world/animation.h"
#include "world/effect_slots.h"

namespace creature_test {
namespace {

constexpr u32 kParts = 16, kAnimCount = 37, kAnimBytes = 0x200;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;
constexpr u32 kAnimFrames = 40;

// Reads the tables straight from guest memory, so it needs neither the creature room nor the
// made-up model and animations that PlesTest builds.
class PlesImage : public GuestTest {};

class PlesTest : public CreatureRoomTest {
   protected:
    // The base set-up must come first, since the lines after it write into the room it builds. The
    // fixed random state makes the creatures' draws repeatable.
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        Flag_Set(3, 10, 1);  // every point in view
        // Start-up takes its health from the first nonzero slot here, so a leftover value would
        // replace the 1500 that many tests count on.
        for (u32 j = 0; j < 4; ++j) g_set_i16(kParkedHp + 2 * j, 0);
        ModelAt(kPlesModel).part_count = kParts;
        for (u32 j = 0; j < kParts; ++j) {
            ModelPartEntry& e = ModelPartAt(kPlesModel, j);
            e = ModelPartEntry{};
            e.offset[1] = static_cast<i16>(j ? -100 : 0);
            // Part 0 gets parent -1 and is the root, part 1 hangs on 0, part 15 on 14: a single
            // chain, with each link 100 further along y.
            e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
        }
        // Animations of one key of 40 frames, in both families' sets.
        anims_ = Crt_malloc(kAnimBytes * kAnimCount);
        // Both families' tables get the same 37 records, so a change made through one table is
        // seen through the other as well. The blocks are cleared first because the allocation is
        // not assumed to be zero.
        for (u32 n = 0; n < kAnimCount; ++n) {
            const GuestAddr at = anims_ + kAnimBytes * n;
            g_fill(at, 0, kAnimBytes);
            g_ref<AnimRecord>(at).key_count = 1;
            // The first key lies right behind the record header. Its second halfword holds the
            // length doubled, so 40 frames are written as 80. The loops of 200 or more calls in
            // the tests leave ample room for such an animation to finish.
            g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(2 * kAnimFrames));
            (void)kKeyBytes;
            g_set_u32(kPles11Anims + 4 * n, at);
            g_set_u32(kPles12Anims + 4 * n, at);
        }
    }
    // Clears the state word and then runs the family's start-up on it, which leaves a Ples11 in
    // the rise and not in the wait; tests of another action set the state word afterwards. A
    // second creature living at the same time needs its own slot, as the default is always 1.
    GuestAddr Make(u32 (*init)(u32), i16 x = 0, i16 z = 0, u32 slot = 1) {
        const GuestAddr a = MakeCreature(slot, x, 0, z, 0, 0);
        ObjAt(a).state_word = 0;
        init(a);
        return a;
    }
    ObjectRecord& P() { return ObjAt(player()); }
    // Used on Ples12 creatures too, for grace, prev_state and ring_a. That holds only while these
    // fields lie at the same offsets in both families' work records.
    Ples11Work& W(GuestAddr a) { return Ples11At(a); }
    // Leaves prev_x and prev_z alone, so it places the player without recording a previous
    // position to match.
    void PlayerAt(i32 x, i32 z) {
        P().x = static_cast<i16>(x);
        P().y = 0;
        P().z = static_cast<i16>(z);
    }
    GuestAddr anims_ = 0;
};

// ---- Image ---------------------------------------------------------------------

// {x, y, z, radius, half-height, part | more << 8} of one sphere run.
std::vector<u16> ShapeRun(const std::vector<std::array<u16, 6>>& spheres) {
    // The fixed head is 26 halfwords: the zero word, then three records of eight halfwords with
    // radii 3000, 2800 and 1000. Five spheres of six halfwords follow, giving 56 halfwords or 0x70
    // bytes.
    std::vector<u16> v = {0, 0,  // zero word
                          0, 0, 0, 3000, 4000, 0, 0, 0, 0, 0, 0, 2800, 4000, 255, 0, 0, 0, 0, 0, 1000, 4000, 255, 0, 0};
    for (const auto& s : spheres) v.insert(v.end(), s.begin(), s.end());
    return v;
}

// Walks each family's run from front to back with one running address, so a shape of the wrong
// length also shows up as a misplaced table behind it.
TEST_F(PlesImage, BothRunsHoldTheirShapesAndTables) {
    const u32 N = rid::Nothing, T = rid::Ples_TurnToPlayer;
    struct Run {
        GuestAddr main;
        const CreatureFamily& family;
        std::vector<u16> shapes;
        // Holds 47 routine ids: 13 think routines, 13 action routines, 8 for damage and death, and
        // 13 hit routines. The groups of 13 are indexed by action number. Action 6, the lunge, is
        // entry 13 + 6, and action 7, the bite, has its hit routine at 34 + 7.
        std::vector<u32> tables;
    } runs[] = {
        {0x720900,
         Creature_Family(kFamPles11),
         ShapeRun({{0, 0, 0, 800, 800, 0x10F},
                   {0, 0, 0, 800, 800, 0x10B},
                   {0, 0, 0, 800, 800, 0x108},
                   {0, 0, 0, 800, 800, 0x105},
                   {0, 0, 0, 800, 800, 3}}),
         {rid::Ples11_ThinkWait,
          rid::Ples11_ThinkSwim,
          rid::Ples11_ThinkBack,
          T,
          N,
          T,
          T,
          T,
          rid::Ples11_ThinkSide,
          rid::Ples11_ThinkDrag,
          N,
          T,
          T,
          rid::Ples11_Wait2,
          rid::Ples11_Swim,
          rid::Ples11_Back,
          rid::Ples11_Leap,
          rid::Ples11_Dive,
          rid::Ples11_Rise,
          rid::Ples11_Lunge,
          rid::Ples11_Bite,
          rid::Ples11_Side,
          rid::Ples11_Drag,
          rid::Ples11_Eat,
          rid::Ples11_Resurface,
          rid::Ples11_Snap,
          rid::Ples11_Damage,
          rid::Ples11_Flinch,
          rid::Ples11_Knock,
          rid::Ples11_Stagger,
          N,
          rid::Ples11_Dead,
          rid::Ples11_Dead,
          rid::Ples11_Dead,
          N,
          N,
          N,
          N,
          N,
          N,
          N,
          rid::Ples11_BiteHit,
          rid::Ples11_SideHit,
          N,
          N,
          rid::Ples11_ResurfaceHit,
          rid::Ples11_SnapHit}},
        {0x720A40,
         Creature_Family(kFamPles12),
         ShapeRun({{0, 500, 0, 800, 650, 0x10F},
                   {0, 900, 0, 700, 400, 0x10B},
                   {0, 500, 0, 900, 900, 0x108},
                   {0, 500, 0, 1000, 900, 0x105},
                   {0, 500, 0, 1100, 900, 3}}),
         {rid::Ples12_ThinkWait,
          rid::Ples12_ThinkSwim,
          N,
          T,
          N,
          T,
          T,
          T,
          T,
          N,
          N,
          T,
          N,
          rid::Ples12_Wait2,
          rid::Ples12_Swim,
          N,
          rid::Ples12_Leap,
          rid::Ples12_Dive,
          rid::Ples12_Rise,
          rid::Ples12_Lunge,
          rid::Ples12_Bite,
          rid::Ples12_Side,
          N,
          N,
          rid::Ples12_Resurface,
          N,
          rid::Ples12_Damage,
          rid::Ples12_Flinch,
          rid::Ples12_Knock,
          rid::Ples12_Stun,
          N,
          rid::Ples12_Dead,
          rid::Ples12_Dead,
          rid::Ples12_Dead,
          N,
          N,
          N,
          N,
          N,
          N,
          N,
          rid::Ples12_BiteHit,
          rid::Ples12_SideHit,
          N,
          N,
          rid::Ples12_ResurfaceHit,
          rid::Ples12_SnapHit}},
    };
    for (const Run& r : runs) {
        const std::string name = r.family.name;
        EXPECT_EQ(r.family.tables[kTabMain], r.main) << name;
        // The main table is five words, 0x14 bytes, and the shapes begin right behind it.
        GuestAddr a = r.main + 0x14;
        for (u16 h : r.shapes) {
            EXPECT_EQ(g_u16(a), h) << name << std::hex << " at " << a;
            a += 2;
        }
        // After 56 halfwords the address has moved 0x70, to main + 0x84, which must be where the
        // family record says the think table starts.
        EXPECT_EQ(a, r.family.tables[kTabThink]) << name;
        for (u32 k = 0; k < r.tables.size(); ++k) EXPECT_EQ(g_u32(a + 4 * k), r.tables[k]) << name << " " << k;
        // 0x84 plus 47 words of 4 bytes is 0x140. For the Ples11 this is 0x720A40, the main table
        // of the Ples12, so the two runs lie back to back.
        EXPECT_EQ(a + 4 * r.tables.size(), r.main + 0x140) << name;
        EXPECT_EQ(r.family.character_flag, 0x226);
        EXPECT_EQ(r.family.prev_state, 0x1CC);
    }
    EXPECT_EQ(g_u32(0x720900), rid::Ples11_Init);
    // The fifth and last word of the Ples12's main table, at 0x720A40 + 0x10.
    EXPECT_EQ(g_u32(0x720A50), rid::Generic_Step);
    EXPECT_TRUE(Creature_Family(kFamPles11).token_release);
    EXPECT_FALSE(Creature_Family(kFamPles12).token_release);
    EXPECT_EQ(Creature_Family(kFamPles12).head, HeadAim::kAtPoint);
    // Compares addresses, not contents: the lookup must hand out the family object itself and no
    // copy of it.
    EXPECT_EQ(&Creature_Family(kFamPles11), &kPles11Family);
    EXPECT_EQ(&Creature_Family(kFamPles12), &kPles12Family);
}

// ---- The Ples11's start-up ------------------------------------------------------

TEST_F(PlesTest, StartUpTakesTheFirstParkedValueAndParksAgainWhenCrowded) {
    // Each row gives the parked slots before and after one start-up. In "second slot" the 700 is
    // taken and its slot becomes 0, while the 900 stays for the next creature. In "parked again"
    // the 800 leaves the third slot, but the crowded creature puts it into the first free one, so
    // it moves to the front.
    struct Row {
        const char* what;
        std::array<i16, 4> slots;
        // Distance along x from the new creature at 0. The limit is inclusive: 4000 crowds it out,
        // 4001 does not.
        i16 neighbour_x;  // 0: none
        u8 stage, room;
        i16 hp;
        std::array<i16, 4> after;
        bool removed;
        // Address of the cylinder list inside the image run. 0x720938 is the record of radius
        // 1000, and 0x720928 is the one before it, of radius 2800, which the row for stage 6, room
        // 1 selects; room 0 of the same stage keeps the small one.
        GuestAddr near_list;
    } rows[] = {
        {"fresh", {0, 0, 0, 0}, 0, 0, 0, 1500, {0, 0, 0, 0}, false, 0x720938},
        {"second slot", {0, 700, 900, 0}, 0, 6, 1, 700, {0, 0, 900, 0}, false, 0x720928},
        {"neighbour at 4001 stays", {0, 0, 0, 0}, 4001, 6, 0, 1500, {0, 0, 0, 0}, false, 0x720938},
        {"neighbour at 4000 removes", {0, 0, 0, 0}, 4000, 0, 0, 1500, {1500, 0, 0, 0}, true, 0x720938},
        {"parked again", {0, 0, 800, 0}, 4000, 0, 0, 800, {800, 0, 0, 0}, true, 0x720938},
        {"its own slot again", {1, 2, 3, 4}, 4000, 0, 0, 1, {1, 2, 3, 4}, true, 0x720938},
    };
    for (const Row& r : rows) {
        for (u32 j = 0; j < 4; ++j) g_set_i16(kParkedHp + 2 * j, r.slots[j]);
        Gs().progress.stage = r.stage;
        Gs().progress.room = r.room;
        PlayerAt(0, -20000);
        GuestAddr other = 0;
        // The neighbour has to exist before the start-up runs, because the crowding check is made
        // there.
        if (r.neighbour_x != 0) other = MakeCreature(2, r.neighbour_x, 0, 0);
        const GuestAddr a = Make(Ples11_Init);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.health, r.hp) << r.what;
        for (u32 j = 0; j < 4; ++j) EXPECT_EQ(g_i16(kParkedHp + 2 * j), r.after[j]) << r.what << " slot " << j;
        EXPECT_EQ((o.flags & kObjDisableRequest) != 0, r.removed) << r.what;
        // The 20 frames of grace are given only to a creature that stays; one crowded out leaves
        // with 0.
        EXPECT_EQ(W(a).grace, r.removed ? 0 : 20) << r.what;
        EXPECT_EQ(o.cylinders_a, r.near_list) << r.what;
        EXPECT_EQ(o.state_word, kPlesRise) << r.what;
        EXPECT_EQ(W(a).water_level, 0);
        // Both creatures are switched off, otherwise they would still stand in the room and crowd
        // the next row's start-up.
        if (other != 0) ObjAt(other).flags = 0;
        ObjAt(a).flags = 0;
    }
    // With all four slots in use the value is lost.
    const GuestAddr a = Make(Ples11_Init);
    // Filled after the start-up and not before it: the start-up would take the first value and so
    // free a slot for the parking.
    for (u32 j = 0; j < 4; ++j) g_set_i16(kParkedHp + 2 * j, static_cast<i16>(j + 1));
    Ples11_ParkAndRemove(a);
    for (u32 j = 0; j < 4; ++j) EXPECT_EQ(g_i16(kParkedHp + 2 * j), static_cast<i16>(j + 1));
    EXPECT_TRUE(ObjAt(a).flags & kObjDisableRequest);
}

TEST_F(PlesTest, ACreatureRemovedInItsStartUpLeavesCleanly) {
    // The removal frame frees no ring it never made: unlinking handle 0
    // would write below the committed guest memory and fault.
    MakeCreature(2, 100, 0, 0);
    // The neighbour 100 away is well within 4000, so the start-up itself asks for the removal, and
    // the handler below runs with no earlier frame in which rings could have been made.
    const GuestAddr a = Make(Ples11_Init);
    // Set by hand so that the last check shows the removal frame clearing the bit, and not merely
    // finding it clear.
    CreatureBits_Put(kCreaturePlesDying);
    Ples11_Handler(a);
    EXPECT_FALSE(ObjAt(a).flags & kObjActive);
    EXPECT_EQ(CreatureBits() & kCreaturePlesDying, 0u);
}

TEST_F(PlesTest, RemovalFreesOnlyTheSplashThisCreatureStillOwns) {
    // The stored splash handle alone does not prove ownership. The effect object must also name
    // this creature as its source; in the second pass it names the player and has to survive.
    for (bool own : {true, false}) {
        PlayerAt(0, -20000);
        const GuestAddr a = Make(Ples11_Init);
        const GuestAddr splash = K2_AllocBack();
        ASSERT_NE(splash, 0u);
        // Makes the flags nonzero, so that a 0 after the handler can only come from the unlink.
        g_ref<EffectObject>(splash).flags |= 1;
        g_ref<EffectObject>(splash).source = own ? a : player();
        W(a).splash = splash;
        ObjAt(a).state_word = 0x00030A01;  // the eating's last step: no action of its own
        ObjAt(a).flags |= kObjDisableRequest;
        Ples11_Handler(a);
        // The creature forgets the handle in both cases, whether or not it freed the object.
        EXPECT_EQ(W(a).splash, 0u);
        // An unlinked effect object's flags are 0.
        EXPECT_EQ(g_ref<EffectObject>(splash).flags == 0, own) << own;
        // The object left alone in the second pass is still linked, so the test gives it back
        // itself.
        if (!own) K2_Unlink(splash);
    }
}

// ---- The decision -------------------------------------------------------------------

TEST_F(PlesTest, DecisionBandsAtTheirEdges) {
    // One decision for each row, with the player straight ahead on z so that the distance is
    // simply z. The bands exclude both their edges: the snap runs from 2801 to 3499, the ring
    // attacks from 4701 to 5099, and the dive for straying starts at 12001.
    struct Row {
        const char* what;
        i32 z;  // the player at (0, z), the creature at (0, 0) facing +z
        bool token;
        i32 wait;
        // Written to the player's breath. At the same distance of 5000, a value of 0 gives the
        // sweep and 256 gives the bite.
        u16 exertion;
        // Selects the variant in the top byte of the state word. The bite keeps variant 0 at yaw
        // 0, and takes 2 at 65 and 1 at -65; the sweep already takes variant 1 at a yaw of 1.
        i16 player_yaw;
        u32 result_state;  // expected StateWord (0: unchanged, Wait)
        bool zero;         // Decide gives 0
    } rows[] = {
        {"ring inner edge out", 4700, false, 0, 0, 0, 0x0001, false},
        {"ring inner edge in", 4701, false, 0, 0, 0, kPlesSide, true},
        {"ring outer edge in", 5099, false, 0, 0, 0, kPlesSide, true},
        {"ring outer edge out", 5100, false, 0, 0, 0, 0x0001, false},
        {"bite by exertion", 5000, false, 0, 256, 0, kPlesBite, true},
        {"bite variant 2 beyond 64", 5000, false, 0, 256, 65, kPlesBite | 2u << 24, true},
        {"bite variant 1 below -64", 5000, false, 0, 256, -65, kPlesBite | 1u << 24, true},
        {"side variant 1", 5000, false, 0, 0, 1, kPlesSide | 1u << 24, true},
        {"token held", 5000, true, 0, 0, 0, 0x0001, false},
        {"waiting", 5000, false, 1, 0, 0, 0x0001, false},
        {"snap inner out", 2800, false, 0, 0, 0, 0x0001, false},
        {"snap inner in", 2801, false, 0, 0, 0, kPlesSnap, true},
        {"snap outer in", 3499, false, 0, 0, 0, kPlesSnap, true},
        {"snap outer out", 3500, false, 0, 0, 0, 0x0001, false},
        {"stray edge stays", 12000, false, 0, 0, 0, 0x0001, false},
        {"stray beyond dives", 12001, false, 0, 0, 0, kPlesDive, true},
    };
    for (const Row& r : rows) {
        PlayerAt(0, r.z);
        P().yaw = r.player_yaw;
        P().state_word = 1;
        PlayerWorkOf(player()).breath = static_cast<i16>(r.exertion);
        const GuestAddr a = Make(Ples11_Init);
        // The start-up leaves the creature rising, so it is put into the wait by hand before the
        // decision is asked for.
        ObjAt(a).state_word = kPlesWait;
        CreatureBits_Put(r.token ? kCreatureToken : 0);
        W(a).attack_wait = r.wait;
        const u32 got = Ples11_Decide(a);
        EXPECT_EQ(got == 0, r.zero) << r.what;
        if (!r.zero) {
            // When no action is chosen the result is the squared distance, 4700 giving 22090000. A
            // 0 therefore tells the caller that the state word has been changed.
            EXPECT_EQ(got, static_cast<u32>(r.z * r.z)) << r.what;
        }
        EXPECT_EQ(ObjAt(a).state_word, r.result_state) << r.what;
        ObjAt(a).flags = 0;
        CreatureBits_Put(0);
    }
}

TEST_F(PlesTest, FarCounterCrowdingAndOutOfView) {
    PlayerAt(0, 6000);
    const GuestAddr a = Make(Ples11_Init, 0, 0);
    ObjAt(a).state_word = kPlesWait;
    // At 6000 the player is outside the snap and ring bands and short of the 12000 stray limit, so
    // the far counter alone can cause the dive. The first call raises it to 90, which is not
    // enough, and the second takes it past 90.
    W(a).far_count = 89;
    Ples11_Decide(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesWait) << "it dives only beyond 90 frames far";
    EXPECT_EQ(W(a).far_count, 90);
    Ples11_Decide(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesDive);
    // A diving neighbour does not crowd; one that stands does.
    ObjAt(a).state_word = kPlesWait;
    // Back to 0, so the few calls that follow cannot reach the limit and a dive can only come from
    // the neighbour.
    W(a).far_count = 0;
    const GuestAddr b = MakeCreature(3, 4000, 0, 0);
    ObjAt(b).state_word = kPlesDive;
    Ples11_Decide(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesWait);
    ObjAt(b).state_word = kPlesWait;
    Ples11_Decide(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesDive);
    ObjAt(b).flags = 0;
    // Out of view: parked and removed, the decision goes on to its end.
    Flag_Set(3, 10, 0);
    // With the view flag cleared and no zone set, no point counts as in view.
    Gs().camera_view_zone = 0;
    ObjAt(a).state_word = kPlesWait;
    // 6000 squared. Unlike a chosen action, the removal does not turn the result into 0, so a
    // caller has to look at the disable request to notice it.
    EXPECT_EQ(Ples11_Decide(a), 36000000u);
    EXPECT_TRUE(ObjAt(a).flags & kObjDisableRequest);
    // The full starting health lands in the first slot, as the set-up emptied all four and nothing
    // was parked before.
    EXPECT_EQ(g_i16(kParkedHp), 1500);
}

// ---- The lunge's end ------------------------------------------------------------------

TEST_F(PlesTest, TheLungeEndsInTheDragOrTheEatingByThePlayersHealth) {
    // The choice is made between 250 and 249 health: 250 still gives the drag, one less the
    // eating. Without hit marks on the player the lunge counts as a miss and goes back to the
    // wait.
    struct Row {
        i16 hp;
        u16 marks;
        u32 state;
    } rows[] = {{250, 2, kPlesDrag}, {249, 2, kPlesEat}, {250, 0, kPlesWait}};
    for (const Row& r : rows) {
        PlayerAt(0, 6000);
        P().health = r.hp;
        P().hit_marks = static_cast<i16>(r.marks);
        const GuestAddr a = Make(Ples11_Init);
        ObjAt(a).state_word = kPlesLunge;
        // The first call fixes the target, and the calls after it move the creature there. The
        // target is checked here, before the loop changes anything.
        Ples11_Lunge(a);
        // The target is 6200 from the player on the creature's side: 200 behind it.
        EXPECT_EQ(W(a).lunge_target[2], -200);
        // Runs until the action number leaves 6, the lunge. The limit of 200 keeps a lunge that
        // never ends from hanging the test; the state check below then fails instead.
        for (u32 f = 0; f < 200 && ObjAt(a).action == 6; ++f) Ples11_Lunge(a);
        EXPECT_EQ(ObjAt(a).state_word, r.state) << r.hp;
        EXPECT_EQ(ObjAt(a).z, -200);
        ObjAt(a).flags = 0;
        CreatureBits_Put(0);
    }
}

// ---- Dive, follow-ups and deaths --------------------------------------------------------

TEST_F(PlesTest, TheDiveLeavesInsideTheViewQuadAndIsRemovedAtOnceWithout) {
    // Stands in for the camera's view zone. The first pass points at it, the second uses 0 for no
    // zone.
    const GuestAddr zone = Crt_malloc(64);
    g_fill(zone, 0, 64);  // a zero quad holds every point
    for (const bool record : {true, false}) {
        Gs().camera_view_zone = record ? zone : 0;
        // The pass before parked 900, which the next start-up would otherwise pick up as its own
        // health.
        for (u32 j = 0; j < 4; ++j) g_set_i16(kParkedHp + 2 * j, 0);
        PlayerAt(0, -20000);
        const GuestAddr a = Make(Ples11_Init);
        ObjectRecord& o = ObjAt(a);
        // Differs from the starting 1500, so the parked value below must be the health at the time
        // of the dive.
        o.health = 900;
        o.state_word = kPlesDive;
        Ples11_Dive(a);
        EXPECT_EQ((o.flags & kObjDisableRequest) != 0, !record) << record;
        if (record) {
            // While it sinks it can no longer be targeted and passes through walls and objects;
            // the removal comes only when the dive has run out.
            EXPECT_EQ(o.flags & (kObjTargetable | kObjNoWalls | kObjNoObjTest), kObjNoWalls | kObjNoObjTest);
            for (u32 f = 0; f < 200 && !(o.flags & kObjDisableRequest); ++f) Ples11_Dive(a);
            EXPECT_TRUE(o.flags & kObjDisableRequest) << "removed at the dive's end";
        }
        // Parked exactly once on either way out: at the end of the dive with a zone, on the first
        // call without one.
        EXPECT_EQ(g_i16(kParkedHp), 900) << record;
        o.flags = 0;
    }
}

TEST_F(PlesTest, TheSweepAndTheSnapFollowUpOnlyWhenGrabsAreAllowed) {
    // A follow-up lunge needs a hit and permission to grab. The sweep asks in addition that the
    // hit came from behind; the snap does not.
    struct Row {
        const char* what;
        u32 action;
        bool player_hit, no_grabs, from_behind;
        u32 state;
    } rows[] = {
        {"snap hit", kPlesSnap, true, false, false, kPlesLunge},
        {"snap missed", kPlesSnap, false, false, false, kPlesWait},
        {"snap, no grabs", kPlesSnap, true, true, false, kPlesWait},
        {"sweep from behind", kPlesSide, true, false, true, kPlesLunge},
        {"sweep from the front", kPlesSide, true, false, false, kPlesWait},
        {"sweep, no grabs", kPlesSide, true, true, true, kPlesWait},
    };
    for (const Row& r : rows) {
        PlayerAt(0, 5000);
        P().yaw = 0;  // his back to the creature
        const GuestAddr a = Make(Ples11_Init);
        ObjectRecord& o = ObjAt(a);
        Flag_Set(2, 26, r.no_grabs ? 1 : 0);
        o.state_word = r.action;
        u32 (*act)(u32) = r.action == kPlesSnap ? Ples11_Snap : Ples11_Side;
        act(a);
        // The side and the hit are planted between the first call and the loop, so the follow-up
        // is tested without relying on a real collision.
        if (r.from_behind) W(a).view.own_bits |= kPlesFromBehind;
        P().hit_marks = r.player_hit ? 1 : 0;
        // The action number is the second byte of the state word, and the shift brings the row's
        // constant to the same form. The loop stops on the first call that changes the action.
        for (u32 f = 0; f < 200 && o.action == (r.action >> 8); ++f) act(a);
        EXPECT_EQ(o.state_word, r.state) << r.what;
        // The fight token goes with the lunge: a sweep or snap that ends in the wait must not keep
        // it, or it would block other attacks.
        EXPECT_EQ((o.fight_flags & kFightToken) != 0, r.state == kPlesLunge) << r.what;
        o.flags = 0;
        o.fight_flags = 0;
    }
    // The last row leaves grabs forbidden, and the flag is not part of the creature, so it is
    // cleared here.
    Flag_Set(2, 26, 0);
}

TEST_F(PlesTest, TwoDeathsAtOnceTheSecondTakesDeath24) {
    // Deaths 24 and 25 told apart by their attack-box list words.
    g_ref<AnimRecord>(g_u32(kPles11Anims + 4 * 24)).attack_boxes = 0;
    const GuestAddr boxes = Crt_malloc(sizeof(AttackBox));
    g_fill(boxes, 0, sizeof(AttackBox));
    g_ref<AnimRecord>(g_u32(kPles11Anims + 4 * 25)).attack_boxes = boxes;
    PlayerAt(0, -20000);
    const GuestAddr a = Make(Ples11_Init, -6000);
    // The two are 12000 apart, beyond the 4000 at which a start-up is crowded out, and use
    // different slots.
    const GuestAddr b = Make(Ples11_Init, 6000, 0, 2);
    CreatureBits_Put(0);
    for (GuestAddr c : {a, b}) {
        // Both get a seed whose first draw is even, which on its own means death 25. Whatever
        // differs between them must come from the dying bit that the first one sets.
        SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 1) == 0; });
        ObjAt(c).state_word = 0x0103;
        Ples11_Dead(c);
    }
    EXPECT_EQ(ObjAt(a).attack_boxes, boxes) << "an even draw: death 25";
    EXPECT_EQ(ObjAt(b).attack_boxes, 0u) << "another dying: death 24";
    EXPECT_TRUE(CreatureBits() & kCreaturePlesDying);
}

TEST_F(PlesTest, TheDyingPles12DriftsTwoHundredAFrame) {
    PlayerAt(0, -30000);
    const GuestAddr a = Make(Ples12_Init, 0, -10000);
    ObjectRecord& o = ObjAt(a);
    o.state_word = 0x0103;
    o.hit_sphere = 2;
    // With no movement of its own along z, what is measured below is drift alone.
    o.move[2] = 0;
    Ples12_Handler(a);
    // Measured across the second frame only, so anything the first frame does on entering the
    // death stays out of the difference. The step of 200 is twice the 100 a frame of a living
    // Ples12.
    const i16 z = o.z;
    Ples12_Handler(a);
    EXPECT_EQ(o.z, z + 200);
}

// ---- The drag and the eating ---------------------------------------------------------------

TEST_F(PlesTest, TheDragThrowsThePlayerBackAndThePlayerUpEndsInTheGettingUp) {
    PlayerAt(300, 4000);
    P().health = 600;
    P().state_word = 1;
    const GuestAddr a = Make(Ples11_Init);
    ObjAt(a).state_word = kPlesDrag;
    // Where he is seized. The throw has to bring him back to this very point, however far the
    // creature has carried him.
    const i16 saved_x = P().x, saved_z = P().z;
    Ples11_Drag(a);
    EXPECT_EQ(P().state, 5) << "held";
    // Stops at step 3, the throw, so that the checks below see the player in the frame he is let
    // go.
    for (u32 f = 0; f < 500 && ObjAt(a).action == 9 && ObjAt(a).step < 3; ++f) {
        Ples11_Drag(a);
        if (ObjAt(a).step == 2) {
            // Carried along with the creature.
            EXPECT_EQ(P().x, ObjAt(a).x);
            EXPECT_EQ(P().z, ObjAt(a).z);
        }
    }
    ASSERT_EQ(ObjAt(a).step, 3);
    EXPECT_EQ(P().x, saved_x);
    EXPECT_EQ(P().z, saved_z);
    // The previous position is set along with the present one, so the jump back leaves no
    // difference between the two.
    EXPECT_EQ(P().prev_x, saved_x);
    EXPECT_EQ(P().prev_z, saved_z);
    // The loss goes through Damage_Scale, so the expected value uses the same function instead of
    // a fixed number.
    EXPECT_EQ(P().health, 600 - Damage_Scale(250));
    EXPECT_EQ(P().flags & 0x130u, 0u);
    EXPECT_EQ(Gs().hold_routine, rid::Ples11_PlayerUp);
    // Mode 4 is the game over that the eating brings; the drag must never lead there.
    EXPECT_NE(Gs().game_mode, 4);
    for (u32 f = 0; f < 500 && ObjAt(a).action == 9; ++f) Ples11_Drag(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesWait);
    EXPECT_TRUE(ObjAt(a).flags & kObjTargetable);
    // The player's own handler does not run in this test, so the routine the throw left in
    // hold_routine is called directly until the get-up state appears.
    for (u32 f = 0; f < 500 && P().state_word != 0x00030202; ++f) Ples11_PlayerUp(player());
    EXPECT_EQ(P().state_word, 0x00030202u);
}

TEST_F(PlesTest, TheEatingEndsTheGameOnce) {
    FrameBuffers();  // the game over draws its wash
    PlayerAt(300, 4000);
    P().health = 200;
    const GuestAddr a = Make(Ples11_Init);
    ObjAt(a).state_word = kPlesEat;
    u32 game_overs = 0;
    // Goes on for the full 500 calls, far past the end of the animation, to show that the last
    // step does not start the game over again.
    for (u32 f = 0; f < 500; ++f) {
        const u16 mode = Gs().game_mode;
        Ples11_Eat(a);
        // Counts changes into mode 4 and not the frames spent in it; otherwise each later frame
        // would add to the count.
        if (mode != 4 && Gs().game_mode == 4) ++game_overs;
    }
    EXPECT_EQ(game_overs, 1u);
    EXPECT_EQ(P().state_word, 0x0006u);
    EXPECT_EQ(Gs().eater_routine, rid::Anim_Step);
    EXPECT_EQ(ObjAt(a).step, 3);
}

// The same holds through the frame loop: each frame the creature's handler,
// then the player's. The drag carries him, throws him back to where he was
// seized with 250 scaled and bleeding, and his own handler runs the get-up
// to 0x00030202 and on to standing; the eating holds him in state 6 and
// starts the game over once.
TEST_F(PlesTest, TheDragAndTheEatingThroughTheFrameLoop) {
    FrameBuffers();  // the game over draws its wash
    struct Row {
        u32 state;
        i16 hp;
    } rows[] = {{kPlesDrag, 600}, {kPlesEat, 200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state == kPlesDrag ? "drag" : "eat");
        // Yaw 2048 is half a turn, so he faces the creature at the origin.
        EnterPlayer(300, 0, 4000, 2048);
        P().health = r.hp;
        P().bleeding = 0;
        const i16 saved_x = P().x, saved_z = P().z;
        const GuestAddr a = Make(Ples11_Init);
        ObjAt(a).state_word = r.state;
        u32 game_overs = 0;
        bool held = false, got_up = false, stood = false, bled = false;
        // Filled once, in the frame the throw happens. Later frames would show less health because
        // of the bleeding, and perhaps another position.
        std::optional<std::array<i16, 3>> thrown;  // health, x, z in the frame of the throw
        // Cleared so that a value left by an earlier drag is not taken for the throw.
        Gs().hold_routine = 0;
        for (u32 f = 0; f < 600 && !stood; ++f) {
            const u16 mode = Gs().game_mode;
            Ples11_Type(a);
            // Read between the creature's step and the player's, before his handler can bleed or
            // move him.
            if (!thrown && Gs().hold_routine == rid::Ples11_PlayerUp) thrown = {{P().health, P().x, P().z}};
            Run(1);
            if (mode != 4 && Gs().game_mode == 4) ++game_overs;
            held = held || P().state == 5 || P().state_word == 0x0006;
            bled = bled || P().bleeding != 0;
            got_up = got_up || P().state_word == 0x00030202;
            // State 1 is also what he has before he is seized, so standing counts only once the
            // get-up has been seen.
            stood = got_up && P().state == 1;
        }
        EXPECT_TRUE(held);
        if (r.state == kPlesEat) {
            EXPECT_EQ(game_overs, 1u);
            EXPECT_EQ(P().state_word, 0x0006u);
            EXPECT_EQ(Gs().eater_routine, rid::Anim_Step);
            ObjAt(a).flags = 0;
            CreatureBits_Put(0);
            // Takes the game over back, so that nothing run afterwards starts in mode 4.
            Gs().game_mode = 3;
            // The checks below concern the throw, which the eating never reaches.
            continue;
        }
        EXPECT_EQ(game_overs, 0u);
        EXPECT_TRUE(bled) << "no bleeding after the throw";
        EXPECT_TRUE(got_up) << "never in the get-up";
        EXPECT_TRUE(stood) << "never back on his feet: " << std::hex << P().state_word;
        ASSERT_TRUE(thrown) << "never thrown";
        EXPECT_EQ((*thrown)[0], 600 - Damage_Scale(250));
        EXPECT_EQ((*thrown)[1], saved_x);
        EXPECT_EQ((*thrown)[2], saved_z);
        EXPECT_LT(P().health, (*thrown)[0]) << "the bleeding takes more";
        // Only the state byte is compared, as the action may already have moved on from the wait
        // while the player was getting up.
        EXPECT_EQ(ObjAt(a).state_word & 0xFF, 1u) << "the creature swims on";
        ObjAt(a).flags = 0;
        CreatureBits_Put(0);
    }
}

// ---- Damage -----------------------------------------------------------------------------

TEST_F(PlesTest, Ples11DamageChoosesTheReactionAndTakesTheLoss) {
    // From 1500 health, a plain 100 costs a fifth, 20, leaving 1480. 751 is more than half of 1500
    // and is taken in full with a flinch, leaving 749. Kind 4 doubles 100 to 200 and staggers; in
    // the cool-down only a fifth of the 200 is lost, 40, leaving 1460. In the grace even 751 costs
    // a fifth, 150 after truncation, and the creature goes back to what it was doing.
    struct Row {
        const char* what;
        u16 damage;
        i16 kind;
        u32 prev;
        i16 grace, cooldown;
        u32 state;
        i16 hp;
        u8 flash;
    } rows[] = {
        {"plain fifth", 100, 2, kPlesWait, 0, 0, kPlesWait, 1480, 10},
        {"above half: flinch", 751, 2, kPlesWait, 0, 0, kPlesFlinch, 749, 10},
        {"kind 3: knock", 100, 3, kPlesWait, 0, 0, kPlesKnock, 1400, 10},
        {"kind 4 doubles and staggers", 100, 4, kPlesWait, 0, 0, kPlesStagger, 1300, 5},
        {"kind 4 in the cool-down", 100, 4, kPlesWait, 0, 5, kPlesWait, 1460, 5},
        {"grace restores", 751, 2, kPlesWait, 20, 0, kPlesWait, 1350, 10},
        {"a fresh death", 1501, 3, kPlesWait, 0, 0, 0x0203, -1, 10},
    };
    for (const Row& r : rows) {
        PlayerAt(0, -20000);
        const GuestAddr a = Make(Ples11_Init);
        ObjectRecord& o = ObjAt(a);
        o.fight_flags &= ~kFightWindow;
        W(a).grace = r.grace;
        W(a).stagger_cooldown = r.cooldown;
        // The state the creature returns to when the hit causes no reaction.
        W(a).prev_state = r.prev;
        Shoot(a, r.damage, r.kind);
        g_set_u16(kRand8State, 0x1234);
        // The stagger's draw must not have bit 7 to matter here: a fresh state.
        Ples11_Damage(a);
        EXPECT_EQ(o.health, r.hp) << r.what;
        EXPECT_EQ(o.hit_cooldown, r.flash) << r.what;
        const u32 sw = o.state_word & 0xFFFF;
        // Compares state and action, the low half of the word; step and variant are left
        // unchecked.
        EXPECT_EQ(sw == 0x0203 ? sw : (o.state_word & 0x0000FFFF), r.state & 0xFFFF) << r.what;
        o.flags = 0;
    }
}

TEST_F(PlesTest, Ples12DamageHeadHitKillsUnlessInTheGrace) {
    // The first row loses half of 100, so 1150 means a start from 1200. Sphere 0 is the head: a
    // hit of only 10 there sets the health to -1, or to 1 while the grace lasts. On difficulty 0
    // the body hit that merely stuns elsewhere kills as well.
    struct Row {
        const char* what;
        u16 damage;
        u8 sphere;
        i16 grace;
        u8 difficulty;
        i16 hp;
        bool dead;
    } rows[] = {
        {"stun halves: 100 -> 50", 100, 2, 0, 1, 1150, false},
        {"head hit kills", 10, 0, 0, 1, -1, true},
        {"head hit in the grace leaves 1", 10, 0, 20, 1, 1, false},
        {"easy: a stunning hit kills", 100, 2, 0, 0, -1, true},
    };
    for (const Row& r : rows) {
        Gs().progress.difficulty = r.difficulty;
        PlayerAt(0, -20000);
        const GuestAddr a = Make(Ples12_Init);
        ObjectRecord& o = ObjAt(a);
        o.fight_flags &= ~kFightWindow;
        W(a).grace = r.grace;
        W(a).prev_state = kPlesWait;
        Shoot(a, r.damage, 2);
        // Set after Shoot, so that the row's sphere is the one the damage step sees.
        o.hit_sphere = r.sphere;
        const u32 kills = Combo().count;
        Ples12_Damage(a);
        EXPECT_EQ(o.health, r.hp) << r.what;
        EXPECT_EQ(o.state == 3, r.dead) << r.what;
        // The combo counter must move with a kill and stay put otherwise, so a survivor at 1
        // health is not counted.
        EXPECT_EQ(Combo().count != kills, r.dead) << r.what;
        o.flags = 0;
    }
}

// ---- The Ples12's frame ---------------------------------------------------------------------

TEST_F(PlesTest, Ples12DriftsUnlessHeldAndBubblesEveryFourthFrameFromRingA) {
    PlayerAt(0, -30000);
    const GuestAddr a = Make(Ples12_Init, 0, -10000);
    Ples12_Handler(a);  // the rise makes the rings
    ASSERT_NE(W(a).ring_a, 0u);
    ObjAt(a).state_word = 0x0201;  // action 2 has no routines: only the drift moves it
    ObjAt(a).move[2] = 0;
    const i16 z = ObjAt(a).z;
    Ples12At(a).bubble_count = 0;
    u32 bubbles = 0;
    for (u32 f = 0; f < 8; ++f) {
        // Taking an effect object and giving it back at once shows which one the next request will
        // get. If the frame made a bubble, that object is gone and the second probe returns
        // another address.
        const GuestAddr before = K2_AllocBack();
        K2_Unlink(before);
        Ples12_Handler(a);
        const GuestAddr after = K2_AllocBack();
        K2_Unlink(after);
        if (after != before) ++bubbles;
    }
    EXPECT_EQ(bubbles, 2u);
    // 100 a frame over 8 frames; the two bubbles above come from the same 8 frames, one in four.
    EXPECT_EQ(ObjAt(a).z, z + 800);
    // A bite holds it.
    ObjAt(a).state_word = kPlesBite;
    const i16 z2 = ObjAt(a).z;
    Ples12_Handler(a);
    EXPECT_EQ(ObjAt(a).z, z2);
    // Without ring A no bubble is made.
    W(a).ring_a = 0;
    // At 3 the next call is the fourth, when a bubble would be due; with ring A gone, the object
    // probed below must still be free.
    Ples12At(a).bubble_count = 3;
    const GuestAddr free_one = K2_AllocBack();
    K2_Unlink(free_one);
    Ples12_Bubbles(a);
    EXPECT_EQ(K2_AllocBack(), free_one);
}

// Patterns 2 and 3 give the leap, the latter as variant 1, and 0 gives the swim. The leaping area
// includes its edges: x 18000 and z -5000 are inside, 18001 and -5001 outside. Outside, the bit is
// set but this decision still leaps, so the bar can only affect later ones.
TEST_F(PlesTest, Ples12PatternsAndTheLeapingArea) {
    struct Row {
        i32 pattern;
        i16 x, z;
        u32 state;
        bool no_leaps;
    } rows[] = {
        {2, 0, 0, kPlesLeap, false},    {3, 0, 0, kPlesLeap | 1u << 24, false}, {0, 0, 0, kPlesSwim, false},
        {2, 18001, 0, kPlesLeap, true}, {2, 18000, -5000, kPlesLeap, false},    {2, 0, -5001, kPlesLeap, true},
    };
    for (const Row& r : rows) {
        PlayerAt(0, 30000);
        P().yaw = 2048;
        const GuestAddr a = Make(Ples12_Init, r.x, r.z);
        ObjAt(a).yaw = 2048;  // facing away: no sweep
        ObjAt(a).state_word = kPlesSwim;
        Ples12At(a).pattern = r.pattern;
        // Cleared first, so the bit found afterwards was set by this one decision.
        Ples12At(a).view.own_bits &= ~kPles12NoLeaps;
        // Nonzero even when a leap has been chosen. A caller cannot read it as it reads the result
        // of Ples11_Decide, where 0 goes with a new action.
        EXPECT_NE(Ples12_Decide(a), 0u);
        EXPECT_EQ(ObjAt(a).state_word, r.state) << r.pattern << " " << r.x << " " << r.z;
        EXPECT_EQ((Ples12At(a).view.own_bits & kPles12NoLeaps) != 0, r.no_leaps) << r.x << " " << r.z;
        ObjAt(a).flags = 0;
    }
}

}  // namespace
}  // namespace creature_test
