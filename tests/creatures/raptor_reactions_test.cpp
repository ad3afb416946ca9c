// The raptor's hit reactions and deaths: the tables, each reaction's first
// step by posture and hit kind, the hand-over to the lying routine, the push
// along the blow, the deaths by fire and water and the death routine's
// darkening, and the kill given once on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/mixer.h"
#include "sound/sound_fixture.h"
#include "state/spawn_script.h"
#include "world/effect_slots.h"

#include "creatures/raptor.h"
#include "creatures/raptor_reactions.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/effect_object.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "gfx/core/geometry.h"
#include "world/animation.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace creature_test {
namespace {

using player_test::kAnimBlock;
using player_test::kAnimRecords;
// Stands in anim_set of each raptor made here. SetAnimLength and AnimOf address the animations by
// number instead.
constexpr GuestAddr kSet = 0x665D00;
// Bit of flag group 4 that a death must set. Tests that check it inside a loop clear it again, so
// the next pass cannot succeed on the bit left by the last one.
constexpr u8 kKillBit = 9;

// Derives straight from GuestTest, so the table checks read guest memory without the room, the
// raptor or the random seed of the other fixture.
class RaptorReactionImage : public GuestTest {};

// Builds a raptor that has just been hit and lets the tests step its routines one call per frame.
// The state word is read by bytes: the lowest is the state (1 ordinary, 2 reaction, 3 death), then
// the action, then the step, so 0x10002 is a reaction at step 1 and 0x203 a death at action 2.
class RaptorReactionTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // A fixed seed makes the random choices the same on each run. Tests that depend on a
        // certain draw set their own seed afterwards.
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        // Animations 0 to 92 get 20 frames. A test that counts frames up to an event sets its own
        // length first, so that the end of the animation falls where it needs it.
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
    }
    // A raptor of the slot at (0, 0, 3000) just hit: StateWord 0x2.
    GuestAddr MakeRaptor(u32 slot = 3, i16 hp = 500, i16 max = 800) {
        // Position and fields are written on each call, so a loop may reuse slot 3. Anything a
        // test wants different, such as posture or previous state, must be set after this call.
        const GuestAddr r = MakeCreature(slot, 0, 0, 3000, 0, 14);
        ObjectRecord& o = ObjAt(r);
        o.state_word = 0x2;
        o.anim_set = kSet;
        o.kind = 2;
        o.health = hp;
        o.max_health = max;
        o.kill_flag = kKillBit;
        o.flags |= kObjNoObjTest | kObjNoWalls;
        // The global work pointer follows the raptor made last. Tests that call Raptor_Hit or
        // Raptor_Die directly rely on it pointing at the raptor they pass.
        g_set_u32(kRaptorWorkPtr, r + kRaptorWorkAt);
        // 0x1 means the raptor came from its ordinary state. A test writes 0x2 here to stand for a
        // hit that lands during another reaction.
        W(r).prev_state = 0x1;
        return r;
    }
    // Leaves the raptor as a landed shot would: state word 0x2, so the next Raptor_Hit begins at
    // step 0. Health is not touched, because the reaction itself subtracts hit_damage. The blow's
    // direction is not written either, so tests that need one set hit_direction separately.
    void Hit(GuestAddr r, i16 kind, u16 damage, u8 order = 0, i16 flags = 0) {
        ObjectRecord& o = ObjAt(r);
        o.state_word = 0x2;
        o.knock_class = kind;
        o.hit_damage = damage;
        o.hit_order = order;
        o.hit_flags = flags;
    }
    // The work area lies inside the object record at a fixed offset, so each slot has its own.
    RaptorWork& W(GuestAddr r) { return g_ref<RaptorWork>(r + kRaptorWorkAt); }
    // Recovers the animation number from the address of its first key. That address is
    // kAnimRecords plus number times kAnimBlock plus one AnimRecord header, so taking off the base
    // and header and dividing by the block size gives the number back.
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - sizeof(AnimRecord) - kAnimRecords) / kAnimBlock;
    }
    // A running count for the room. Tests compare it with a value saved before the hit, since
    // earlier passes of a loop have already raised it.
    u32 Kills() const { return Gs().room_kills; }
};

TEST_F(RaptorReactionImage, TheReactionTablesHoldTheirValues) {
    const struct {
        GuestAddr at;
        std::vector<u32> bytes;
    } byte_rows[] = {
        {kRaptorHurtAnims, {48, 68, 67, 48, 67, 68, 68, 67, 67, 48, 68, 48, 67, 67, 48, 68,
                            68, 48, 67, 68, 48, 67, 48, 67, 48, 68, 67, 48, 68, 68, 68, 67}},
        {kRaptorDownAnims, {52, 65, 66, 52, 66, 52, 65, 52, 65, 52, 66, 65, 52, 65, 66, 52}},
        {kRaptorKnockAnims, {49, 69, 49, 69, 69, 49, 69, 49, 69, 69, 49, 49, 49, 49, 69, 69}},
        {kRaptorBlowKeys, {0, 2, 3, 1}},
    };
    // These tables hold one byte per entry. The expected values are kept as u32 so that a failure
    // prints numbers and not characters.
    for (const auto& row : byte_rows) {
        for (u32 i = 0; i < row.bytes.size(); ++i)
            EXPECT_EQ(g_u8(row.at + i), row.bytes[i]) << std::hex << row.at << " " << i;
    }
    // Tables of four guest addresses, one per effect descriptor. The sound and blood tests further
    // down expect some of the same values, for example 0x658DA4, entry 1 of the knock table, for a
    // knock from side 1.
    const struct {
        GuestAddr at;
        u32 words[4];
    } word_rows[] = {
        {kRaptorDownBlood, {0x65A674, 0x65A768, 0x65A85C, 0x65A674}},
        {kRaptorKnockBlood, {0x658BE8, 0x658DA4, 0x659054, 0x658EE8}},
        {kRaptorBlowBlood, {0x659198, 0x6593A4, 0x6595D8, 0x6597BC}},
    };
    for (const auto& row : word_rows) {
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(row.at + 4 * i), row.words[i]) << std::hex << row.at << " " << i;
    }
    // Each quad is four corners as x, z pairs. Quad A spans x -2000 to 1700 and z -12000 to 7100;
    // quad B spans x 100 to 9299 and z 6500 to 10832. The positions in the drowning test are
    // picked against these bounds.
    const i16 quad_a[8] = {1700, 7100, 1700, -12000, -2000, -12000, -2000, 7100};
    const i16 quad_b[8] = {9299, 10832, 9299, 6500, 100, 6500, 100, 10832};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(g_i16(kRaptorDrownQuadA + 2 * i), quad_a[i]);
        EXPECT_EQ(g_i16(kRaptorDrownQuadB + 2 * i), quad_b[i]);
    }
    // The two quads are adjacent: eight 16-bit values take 16 bytes, so B at 0x7032B0 ends where A
    // begins.
    EXPECT_EQ(kRaptorDrownQuadB, 0x7032B0u);
    EXPECT_EQ(kRaptorDrownQuadA, 0x7032C0u);
}

// One row per case, each checked after a single Raptor_Hit. The animations agree with the tables
// above: the first row has order 1 and hurt count 2, and entry 1 * 8 + 2 = 10 of kRaptorHurtAnims
// is 68. The knock with order 2 and count 1 gives entry 2 * 4 + 1 = 9 of kRaptorKnockAnims, which
// is 69. The standing blow with order 1 starts at key 2, entry 1 of kRaptorBlowKeys.
TEST_F(RaptorReactionTest, TheFirstStepByPostureAndHitKind) {
    struct Row {
        const char* what;
        // The posture goes into hit_marks: 0 is standing, 2 lying and 4 in the air.
        i16 posture, kind;
        i16 hp;
        u16 damage;
        u8 order, hurt_count;
        i16 flags;  // +0x170
        // With kFightWindow set a hurt costs half as much again: 500 - 150 = 350 in the row that
        // uses it.
        u32 fight;  // FightFlags
        u32 prev;   // PrevStateWord
        u16 frame_count;
        // After the first frame:
        u32 anim, key;
        u8 flash;
        // Death needs health below 0. The row that ends at exactly 0 still plays a light hurt and
        // stays targetable, while -50 falls with animation 61. Fire writes -1 whatever the damage
        // was.
        i16 hp_after;
        u32 state;
        bool targetable;
    } rows[] = {
        {"hurt standing", 0, 0, 500, 100, 1, 2, 0, 0, 0x1, 0, 68, 0, 3, 400, 0x10002, true},
        {"hurt kind 4", 0, 4, 500, 100, 0, 5, 0, 0, 0x1, 0, 68, 0, 3, 400, 0x10002, true},
        {"hurt in the window", 0, 0, 500, 100, 3, 0, 0, kFightWindow, 0x1, 0, 48, 0, 3, 350, 0x10002, true},
        {"hurt heavy by bit 0", 0, 0, 500, 100, 2, 0, 1, 0, 0x1, 0, 61, 2, 32, 400, 0x20002, true},
        {"hurt to death", 0, 0, 50, 100, 1, 0, 0, 0, 0x1, 0, 61, 1, 32, -50, 0x20002, false},
        {"hurt at 0 lives", 0, 0, 100, 100, 0, 0, 0, 0, 0x1, 0, 48, 0, 3, 0, 0x10002, true},
        {"hurt lying", 2, 0, 500, 100, 0, 0, 0, 0, 0x1, 6, 66, 0, 3, 400, 0x10002, true},
        {"hurt lying to death", 2, 4, 50, 100, 0, 0, 0, 0, 0x1, 6, 57, 0, 3, -50, 0x10003, false},
        {"hurt in the air", 4, 0, 500, 100, 0, 0, 0, 0, 0x1, 0, 54, 3, 30, 400, 0x10002, true},
        {"knock standing", 0, 1, 500, 100, 2, 1, 0, 0, 0x1, 0, 69, 2, 7, 400, 0x10002, true},
        {"knock in a reaction", 0, 1, 500, 100, 2, 1, 0, 0, 0x2, 0, 69, 2, 7, 400, 0x10002, true},
        {"knock lying", 2, 1, 500, 100, 1, 0, 0, 0, 0x1, 0, 64, 4, 8, 400, 0x10002, true},
        {"knock lying to death, odd", 2, 1, 50, 100, 1, 0, 0, 0, 0x1, 0, 56, 4, 8, -50, 0x10003, false},
        {"knock lying to death, even", 2, 2, 50, 100, 2, 0, 0, 0, 0x1, 0, 57, 2, 8, -50, 0x10003, false},
        {"blow standing", 0, 2, 500, 100, 1, 0, 0, 0, 0x1, 0, 50, 2, 14, 400, 0x10002, true},
        {"blow in the air", 4, 2, 500, 100, 1, 0, 0, 0, 0x1, 0, 54, 3, 30, 400, 0x10002, true},
        {"fire", 0, 3, 500, 100, 1, 0, 0, 0, 0x1, 0, 51, 1, 1, -1, 0x10002, false},
        {"fire in the air", 4, 3, 500, 100, 0, 0, 0, 0, 0x1, 0, 51, 0, 1, -1, 0x10002, false},
        {"drowning survived", 0, 5, 500, 100, 3, 0, 0, 0, 0x1, 0, 50, 1, 0, 400, 0x10002, true},
        {"drowning survived lying", 2, 5, 500, 100, 0, 0, 0, 0, 0x1, 0, 64, 0, 0, 400, 0x10002, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const GuestAddr r = MakeRaptor(3, row.hp);
        ObjectRecord& o = ObjAt(r);
        o.hit_marks = row.posture;
        o.fight_flags = row.fight;
        o.hit_cooldown = 1;  // what the shot test leaves
        W(r).hurt_count = row.hurt_count;
        W(r).prev_state = row.prev;
        W(r).frame_count = row.frame_count;
        // Comes after the fields above because it sets the state word that starts the reaction;
        // the overrides must already stand when Raptor_Hit reads them.
        Hit(r, row.kind, row.damage, row.order, row.flags);
        Raptor_Hit(r);
        EXPECT_EQ(AnimOf(r), row.anim);
        EXPECT_EQ(static_cast<u32>(o.key_index), row.key);
        // The value was 1 before the call, so the 0 in the drowning rows shows that this reaction
        // clears it.
        EXPECT_EQ(o.hit_cooldown, row.flash);
        EXPECT_EQ(o.health, row.hp_after);
        EXPECT_EQ(o.state_word, row.state);
        // Bit 8 marks a raptor that can still be targeted. The rows that kill clear it in the
        // first step, before the death routine has run.
        EXPECT_EQ((o.flags & 8) != 0, row.targetable);
    }
}

TEST_F(RaptorReactionTest, TheBlendOfTheFirstStep) {
    // The blend frames the first step leaves, against the blend asked for.
    struct Row {
        i16 kind;
        u32 prev;
        u8 order;
        i16 blend;
    } rows[] = {
        {1, 0x1, 1, 1 + 3},                  // the knock: e + 3
        {1, 0x2, 1, 1 + 6},                  // right after another reaction: e + 6
        {1, 0x2, 2, 2 + 6}, {0, 0x1, 0, 3},  // the light hurt
        {4, 0x1, 0, 1},                      // hurt kind 4
    };
    // The number of blend frames used up by the first pose, measured on row 0 and then applied to
    // the rest. If row 0 asks for 4 and 3 are left, this is 1, and row 1, which asks for 7, must
    // leave 6. Row 0 therefore has to stay first, and what the test pins down is the differences
    // between rows.
    i16 first = 0;
    for (u32 i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const GuestAddr r = MakeRaptor();
        W(r).prev_state = row.prev;
        Hit(r, row.kind, 10, row.order);
        Raptor_Hit(r);
        // The start applies its first pose, which may use a frame of the blend.
        if (i == 0) first = static_cast<i16>(row.blend - ObjAt(r).blend_left);
        EXPECT_EQ(ObjAt(r).blend_left, row.blend - first) << i;
    }
}

// A quarter of 800 is 200. A light hurt that leaves less than that becomes a heavy fall when the
// next draw is above 224. Many seeds are tried and each outcome is compared with the draw read in
// advance.
TEST_F(RaptorReactionTest, AStandingHurtBelowAQuarterFallsByTheDraw) {
    u32 heavy = 0, light = 0;
    for (u32 i = 0; i < 300; ++i) {
        const GuestAddr r = MakeRaptor(3, 250, 800);  // 150 after the hit, below 200
        // The product is cut to 16 bits, which scatters the seeds over the whole range instead of
        // trying 300 neighbours.
        const u16 seed = static_cast<u16>(i * 2741 + 17);
        g_set_u16(kRand8State, seed);
        // Looks ahead at the value the reaction will draw. The seed must be set after MakeRaptor
        // and nothing may draw between here and Raptor_Hit, or the comparison would use the wrong
        // draw.
        const u32 draw = Draws(1)[0];
        Hit(r, 0, 100);
        Raptor_Hit(r);
        const bool fell = AnimOf(r) == 61;
        EXPECT_EQ(fell, draw > 224) << seed;
        // The fall by the draw is also recorded in bit 0 of hit_flags, the same bit by which a hit
        // asks for a heavy hurt outright.
        EXPECT_EQ((ObjAt(r).hit_flags & 1) != 0, draw > 224);
        (fell ? heavy : light) += 1;
    }
    // Both outcomes must have occurred; otherwise the loop would have tested one side of the limit
    // alone.
    EXPECT_GT(heavy, 0u);
    EXPECT_GT(light, 0u);
    // At a quarter or above nothing is drawn.
    const GuestAddr r = MakeRaptor(3, 300, 800);
    // 300 - 100 leaves 200, exactly a quarter and so not below it.
    const std::vector<u32> d = Draws(1);
    Hit(r, 0, 100);
    Raptor_Hit(r);
    // The value seen in advance is still the next one, which shows that the reaction took no draw.
    EXPECT_EQ(Rand8() & 0xFF, d[0]);
}

TEST_F(RaptorReactionTest, AHeavyHurtHandsOverToTheLyingRoutineFromFrame11) {
    // Thirty frames keep the hand-over at frame 11 clear of the animation's end.
    SetAnimLength(61, 30);
    const GuestAddr r = MakeRaptor(3, 500);
    // Bit 0 of the flags makes the hurt heavy although 400 health remains, so the raptor falls
    // without dying and can get up again.
    Hit(r, 0, 100, 0, 1);
    Raptor_Hit(r);
    ASSERT_EQ(ObjAt(r).step, 2);
    u32 frames = 0;
    while (ObjAt(r).step == 2 && frames < 30) {
        Raptor_Hit(r);
        ++frames;
    }
    // The fall stops being a hurt here: the mark for lying is set and the step goes back from 2 to
    // 1, which makes the following calls run the lying routine.
    EXPECT_EQ(ObjAt(r).anim_frame, 11);
    EXPECT_EQ(ObjAt(r).hit_marks, 2);
    EXPECT_EQ(ObjAt(r).step, 1);
    // The lying routine's step 1 ends the fall in the get-up.
    while (ObjAt(r).state_word == 0x10002 && frames < 60) {
        Raptor_Hit(r);
        ++frames;
    }
    // State 1 with action 6: back to ordinary behaviour, starting with the get-up. The health
    // below shows that the hand-over did not take the damage a second time.
    EXPECT_EQ(ObjAt(r).state_word, 0x601u);
    EXPECT_EQ(ObjAt(r).health, 400);
}

TEST_F(RaptorReactionTest, AKnockThatFallsTurnsToAnim62AtFrame4AndLiesFrom14) {
    // The knock may pick either 69 or 49, so both get the same length and the frame counts hold
    // for each.
    SetAnimLength(69, 20);
    SetAnimLength(49, 20);
    SetAnimLength(62, 30);
    const GuestAddr r = MakeRaptor(3, 50);  // the knock kills: it falls
    Hit(r, 1, 100);
    Raptor_Hit(r);
    // 50 - 100 is below 0, and a deadly knock must set knock_fall; the turn to animation 62
    // depends on it.
    EXPECT_EQ(W(r).knock_fall, 1);
    u32 frames = 0;
    while (ObjAt(r).step == 1 && frames < 30) {
        Raptor_Hit(r);
        ++frames;
    }
    EXPECT_EQ(AnimOf(r), 62u);
    // Counts the calls after the starting one, so the change comes when the knock animation
    // reaches frame 4.
    EXPECT_EQ(frames, 4u);
    while (ObjAt(r).step == 2 && frames < 60) {
        Raptor_Hit(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).anim_frame, 14);
    EXPECT_EQ(ObjAt(r).hit_marks & 2, 2);
    while (ObjAt(r).state == 2 && frames < 90) {
        Raptor_Hit(r);
        ++frames;
    }
    // The plain death state with action and step 0: the death routine begins from its start and
    // counts the kill itself.
    EXPECT_EQ(ObjAt(r).state_word, 0x3u);
    // A knock that neither kills nor carries bit 0 ends standing.
    const GuestAddr s = MakeRaptor(3, 500);
    // 500 health is above a quarter of 800, so knock_fall is cleared and the knock runs out to the
    // ordinary state 0x1.
    Hit(s, 1, 100);
    Raptor_Hit(s);
    EXPECT_EQ(W(s).knock_fall, 0);
    frames = 0;
    while (ObjAt(s).state == 2 && frames < 40) {
        Raptor_Hit(s);
        ++frames;
    }
    EXPECT_EQ(ObjAt(s).state_word, 0x1u);
}

// Traces how knock_fall is decided. Bit 0 of the hit flags sets it. Above a quarter of the maximum
// it is cleared. Below that the old value stays, unless the draw is 64 or less, which clears it.
// With a maximum of 800 the limit is 200.
TEST_F(RaptorReactionTest, TheKnockFallFromTheHealthBeforeTheDamage) {
    struct Row {
        i16 hp;
        u8 fall_before;
        i16 flags;
        bool low_draw;  // a draw of 64 or less is next
        u8 fall;
    } rows[] = {
        {500, 1, 0, false, 0},                                                // above a quarter: cleared
        {150, 1, 0, false, 1},                                                // below: kept unless the draw is low
        {150, 1, 0, true, 0},  {150, 0, 0, false, 0}, {500, 0, 1, false, 1},  // bit 0: always
        {210, 0, 0, false, 0},  // 210 before, 110 after the damage: the health before decides
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hp);
        const GuestAddr r = MakeRaptor(3, row.hp, 800);
        // The flag is carried over from earlier knocks, so the rows give both starting values to
        // tell a kept flag from one newly written.
        W(r).knock_fall = row.fall_before;
        // The loop below tries seeds until the next draw lies on the side the row asks for. It
        // leaves that seed in place for the reaction.
        u16 seed = 1;
        while (((Draws(1)[0] <= 64) != row.low_draw)) g_set_u16(kRand8State, ++seed);
        Hit(r, 1, 100, 0, row.flags);
        Raptor_Hit(r);
        EXPECT_EQ(W(r).knock_fall, row.fall);
    }
}

TEST_F(RaptorReactionTest, TheBlowPushesAlongTheBlowUntilFrame14) {
    SetAnimLength(50, 30);
    // Directions are fractions of a turn of 4096, so 2048 is half a turn. The four values cover
    // different signs of the push on x and z.
    for (i16 dir : {0, 700, 2048, 3500}) {
        SCOPED_TRACE(dir);
        const GuestAddr r = MakeRaptor(3, 500);
        ObjectRecord& o = ObjAt(r);
        // Differs from each blow direction, so a push that wrongly followed the raptor's facing
        // would be seen.
        o.yaw = 300;
        // A draw without bit 2 keeps the raptor's yaw.
        u16 seed = 1;
        while ((Draws(1)[0] & 4) != 0) g_set_u16(kRand8State, ++seed);
        Hit(r, 2, 10);
        o.hit_direction = dir;
        // Frame by frame through the handler, which moves by the local move.
        u32 frames = 0;
        i32 x = o.x, z = o.z;
        // The push is 112 units a frame along the blow. rsin and rcos give 4096 for 1, hence the
        // shift by 12: direction 0 gives dx 0 and dz 112, direction 2048 gives dz -112.
        const i32 dx = (rsin(dir) * 112) >> 12, dz = (rcos(dir) * 112) >> 12;
        do {
            // The handler is needed here: Raptor_Hit sets the move relative to the raptor's facing
            // and the handler applies it to the position.
            Raptor_Handler(r);
            ++frames;
            // The move is cleared in the frame that reaches frame 14.
            if (o.anim_frame <= 13) {
                // A tolerance of 2 covers the rounding when the push is turned into the raptor's
                // own axes and back.
                EXPECT_NEAR(o.x - x, dx, 2) << frames;
                EXPECT_NEAR(o.z - z, dz, 2) << frames;
            }
            x = o.x;
            z = o.z;
        } while (o.anim_frame <= 13 && frames < 30);
        EXPECT_EQ(o.yaw, 300);
        EXPECT_EQ(o.hit_marks & 2, 2);
        // One more frame after the push was cleared must leave the position as it is.
        Raptor_Handler(r);
        EXPECT_EQ(o.x, x);
        EXPECT_EQ(o.z, z);
        EXPECT_EQ(o.step, 1);  // the knock-down's step 1 finishes the fall
        for (u32 i = 0; i < 40 && o.state == 2; ++i) Raptor_Handler(r);
        // The mask drops the step byte, so this asks for state 1 with action 6, the get-up, at
        // whatever step it has reached.
        EXPECT_EQ(o.state_word & 0xFF00FFFF, 0x601u);
    }
}

// The air mark is not written by hand. The tail sweep itself runs until it sets the mark, which
// proves that its air frames count as being in the air when a hit arrives.
TEST_F(RaptorReactionTest, TheTailSweepsAirFramesThrowAnyHitButFire) {
    SetAnimLength(4, 40);
    for (i16 kind : {0, 1, 2, 4, 5, 3}) {
        SCOPED_TRACE(kind);
        const GuestAddr r = MakeRaptor(3, 500);
        // State 1, action 2, step 4: the sweep is entered part way through.
        ObjAt(r).state_word = 0x40201;
        W(r).prev_state = 0x1;
        while (ObjAt(r).anim_frame < 15) {
            Raptor_Handler(r);
        }
        ASSERT_EQ(ObjAt(r).hit_marks & 4, 4);
        Hit(r, kind, 10);
        Raptor_Handler(r);
        // Animation 54 is the throw and 51 the fire death. Kind 5, otherwise the drowning, is
        // thrown as well.
        EXPECT_EQ(AnimOf(r), kind == 3 ? 51u : 54u);
        if (kind == 5) {
            // The throw takes kind 5's damage like an ordinary hit: 500 - 10.
            EXPECT_EQ(ObjAt(r).health, 490);
        }
    }
}

// Both raptors are hit in the air with flag bit 1, the burnt mark. One survives and goes on to
// animation 11, the other is dead on landing and turns grey.
TEST_F(RaptorReactionTest, AThrownRaptorLandsAndCriesOrDiesGrey) {
    SetAnimLength(54, 40);
    for (i16 hp : {500, 50}) {
        SCOPED_TRACE(hp);
        const GuestAddr r = MakeRaptor(3, hp);
        ObjectRecord& o = ObjAt(r);
        o.y = o.prev_y = -1500;
        o.hit_marks = 4;
        const u32 kills = Kills();
        Hit(r, 0, 100, 1, 2);
        u32 frames = 0;
        while (o.state == 2 && frames < 20) {
            Raptor_Hit(r);
            // The handler would save the previous position each frame. Raptor_Hit is called
            // without it here, so the test does this itself.
            o.prev_y = o.y;
            ++frames;
        }
        // 280 a frame from -1500 to the ground: landed in the sixth frame after the start.
        EXPECT_EQ(frames, 7u);
        EXPECT_EQ(o.y, 0);
        EXPECT_EQ(o.hit_marks & 4, 0);
        if (hp == 500) {
            EXPECT_EQ(o.state_word, 0x20401u);
            EXPECT_EQ(AnimOf(r), 11u);
            EXPECT_EQ(o.hit_cooldown, 29);
            EXPECT_EQ(Kills(), kills);
        } else {
            // The death is entered at action 1. The landing has already counted the kill, and
            // action 0 of the death routine would count it again.
            EXPECT_EQ(o.state_word, 0x103u);
            EXPECT_EQ(AnimOf(r), 58u);
            // The three colour bytes of the part are each 0x30, or 48, the same level at which the
            // death routine stops darkening.
            EXPECT_EQ(g_u32(o.parts + 0x8C), 0x303030u);
            EXPECT_EQ(Kills(), kills + 1);
            EXPECT_NE(Flag_Check(4, kKillBit), 0u);
            Flag_Set(4, kKillBit, 0);
            // The corpse has bit 8 cleared, so it is no longer a target, and bits 0x10 and 0x20
            // set.
            EXPECT_EQ(o.flags & 0x38, 0x30u);
            // The death goes on from step 1 with no second kill.
            for (u32 i = 0; i < 25; ++i) Raptor_Die(r);
            EXPECT_EQ(Kills(), kills + 1);
            EXPECT_EQ(o.action, 2);
        }
    }
}

// Fire ignores the size of the damage: 10 points against 500 health still leave -1. The kill is
// counted in the first step, so the later steps and the change to the death state must not count
// it again.
TEST_F(RaptorReactionTest, FireKillsAtOnceGreyAndDropsAtTheEnd) {
    SetAnimLength(51, 5);
    for (i16 flags : {0, 2}) {
        const GuestAddr r = MakeRaptor(3, 500);
        ObjectRecord& o = ObjAt(r);
        o.y = o.prev_y = -800;
        const u32 kills = Kills();
        Hit(r, 3, 10, 0, flags);
        o.hit_direction = 1000;
        Raptor_Hit(r);
        EXPECT_EQ(o.health, -1);
        // The raptor turns to face against the blow. 1000 - 2048 is -1048, and the mask brings it
        // back into the turn of 4096 as 3048.
        EXPECT_EQ(o.yaw, (1000 - 2048) & 4095);
        EXPECT_EQ(Kills(), kills + 1);
        EXPECT_NE(Flag_Check(4, kKillBit), 0u);
        // The body turns grey at once when bit 1 of the hit flags is set, and not when the flags
        // are 0.
        EXPECT_EQ(g_u32(o.parts + 0x8C) == 0x303030u, flags == 2);
        u32 frames = 0;
        while (o.state == 2 && frames < 20) {
            o.prev_y = o.y;  // as the handler saves the position
            Raptor_Hit(r);
            ++frames;
        }
        // The death starts at action 2, past both the start that counts a kill and the death
        // animation, since the reaction has done both.
        EXPECT_EQ(o.state_word, 0x203u);
        EXPECT_EQ(o.flags & 0x30, 0x30u);
        EXPECT_EQ(o.y, 0);  // fell 280 a frame onto the floor, not past it
        EXPECT_EQ(Kills(), kills + 1);
        Flag_Set(4, kKillBit, 0);
    }
}

// A deadly drowning picks animation and facing by which quad holds the raptor: the first row lies
// in quad A, the second in quad B and the third in neither. The body then goes when the animation
// ends.
TEST_F(RaptorReactionTest, DrowningByQuadAndTheRemovalAtGroundLevel) {
    struct Row {
        i16 x, z;
        u32 anim;
        i16 yaw;
    } rows[] = {
        {0, 0, 50, 3072},     // in the quad of 0x7032C0
        {5000, 8000, 51, 0},  // in the quad of 0x7032B0
        {5000, -9000, 51, 1024},
    };
    SetAnimLength(50, 3);
    SetAnimLength(51, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.anim);
        const GuestAddr r = MakeRaptor(3, 50);
        ObjectRecord& o = ObjAt(r);
        o.x = o.prev_x = row.x;
        o.z = o.prev_z = row.z;
        // Starts well above ground level; at 0 the body would be removed in the first frame of
        // step 1, as the last part of this test shows.
        o.y = o.prev_y = -2500;
        o.floor_layer = 0;
        const u32 kills = Kills();
        Hit(r, 5, 100);
        Raptor_Hit(r);
        EXPECT_EQ(AnimOf(r), row.anim);
        EXPECT_EQ(o.yaw, row.yaw);
        EXPECT_EQ(o.health, -1);
        // The damage is cleared once it has been taken, so later frames have nothing left to
        // subtract.
        EXPECT_EQ(o.hit_damage, 0);
        EXPECT_EQ(o.move[2], -100);
        EXPECT_EQ(o.flags & 0x38, 0x30u);
        EXPECT_EQ(Kills(), kills + 1);
        EXPECT_NE(Flag_Check(4, kKillBit), 0u);
        Flag_Set(4, kKillBit, 0);
        u32 frames = 0;
        while ((o.flags & kObjDisableRequest) == 0 && frames < 20) {
            Raptor_Hit(r);
            ++frames;
        }
        // The end of the animation (reported at the fourth step of three
        // frames) puts it at 0: removed in that frame.
        EXPECT_EQ(frames, 4u);
        EXPECT_EQ(o.y, 0);
        EXPECT_EQ(Kills(), kills + 1);
    }
    // Already at ground level: removed in the first frame of step 1.
    const GuestAddr r = MakeRaptor(3, 50);
    // This raptor stands at height 0, so the starting call and one more are enough.
    Hit(r, 5, 100);
    Raptor_Hit(r);
    Raptor_Hit(r);
    EXPECT_NE(ObjAt(r).flags & kObjDisableRequest, 0u);
}

// A drowning that does not kill plays the blow's animation 50 at step 1. Health is checked on ten
// calls in a row because a loss repeated each frame would show at once as 300, 200 and so on.
TEST_F(RaptorReactionTest, ASurvivedDrowningTakesItsDamageOnce) {
    SetAnimLength(50, 30);
    const GuestAddr r = MakeRaptor(3, 500);
    Hit(r, 5, 100);
    for (u32 i = 0; i < 10; ++i) {
        Raptor_Hit(r);
        EXPECT_EQ(ObjAt(r).health, 400);
        EXPECT_EQ(ObjAt(r).hit_cooldown, 0);
    }
    EXPECT_EQ(AnimOf(r), 50u);
    EXPECT_EQ(ObjAt(r).step, 1);
}

TEST_F(RaptorReactionTest, TheDamageNeverWraps) {
    // A raptor hit for 0xFFFF in its window: the loss saturates, so does the health.
    const GuestAddr r = MakeRaptor(3, 100);
    ObjAt(r).fight_flags = kFightWindow;
    Hit(r, 0, 0xFFFF);
    Raptor_Hit(r);
    // The loss is far larger than an i16 can hold, so the health must stop at the lowest value.
    EXPECT_EQ(ObjAt(r).health, -32768);
    // The armoured raptor's absorb and then the reaction's loss: still dead.
    const GuestAddr a = MakeRaptor(3, -32667);
    // -32667 - 32767 is -65434. Cut to 16 bits that would become 102, a raptor alive again; it has
    // to stop at -32768.
    Hit(a, 1, 32767);
    Raptor_Hit(a);
    EXPECT_EQ(ObjAt(a).health, -32768);
    EXPECT_EQ(ObjAt(a).state_word, 0x10002u);
    const GuestAddr d = MakeRaptor(3, -30000);
    // -30000 - 30000 is -60000, which would wrap to 5536 and count as a survived drowning.
    Hit(d, 5, 30000);
    Raptor_Hit(d);
    EXPECT_EQ(ObjAt(d).health, -1);  // the drowning writes -1 once it is dying
}

// Each call takes 4 from a colour byte that is still above 48. 128 comes down to exactly 48 in 20
// calls, while 50 goes to 46 in one and stays there, so a byte can end slightly below the limit.
TEST_F(RaptorReactionTest, TheDeathRoutineDarkensABurntBodyAndFades) {
    SetAnimLength(56, 3);
    SetAnimLength(57, 3);
    for (u32 slot : {3u, 4u}) {
        const GuestAddr r = MakeRaptor(slot, -10);
        ObjectRecord& o = ObjAt(r);
        // Action 0, the start of the death: here the routine itself counts the kill and sets the
        // flag.
        o.state_word = 0x3;
        o.hit_flags = 2;
        // Part colours from 128 and from 50.
        g_set_u8(o.parts + 0x8C, 128);
        g_set_u8(o.parts + 0x8D, 50);
        g_set_u8(o.parts + 0x8E, 49);
        const u32 kills = Kills();
        Raptor_Die(r);
        // The slot number chooses the death animation: odd slots get 56, even slots 57.
        EXPECT_EQ(AnimOf(r), slot & 1 ? 56u : 57u);
        EXPECT_EQ(Kills(), kills + 1);
        EXPECT_NE(Flag_Check(4, kKillBit), 0u);
        Flag_Set(4, kKillBit, 0);
        EXPECT_EQ(o.action, 1);
        EXPECT_EQ(o.flags & 0x38, 0x30u);
        EXPECT_EQ(g_u8(o.parts + 0x8C), 124);
        EXPECT_EQ(g_u8(o.parts + 0x8D), 46);
        EXPECT_EQ(g_u8(o.parts + 0x8E), 45);
        // Twice the 20 calls the brightest byte needs, so the result also shows that the darkening
        // stops.
        for (u32 i = 0; i < 40; ++i) Raptor_Die(r);
        EXPECT_EQ(g_u8(o.parts + 0x8C), 48);
        EXPECT_EQ(g_u8(o.parts + 0x8D), 46);
        EXPECT_EQ(Kills(), kills + 1);
        EXPECT_EQ(o.action, 2);
        // The story waits for the camera cut.
        EXPECT_EQ(o.flags & kObjDisableRequest, 0u);
        // With the body finished at action 2, this flag is what lets it ask for removal. It is
        // cleared below so that the next slot has to wait for it too.
        Flag_Set(kFlagCameraCut, 1);
        Raptor_Die(r);
        EXPECT_NE(o.flags & kObjDisableRequest, 0u);
        Flag_Set(kFlagCameraCut, 0);
    }
}

// The item drops of the ends: type-12 effects with their values at the body.
std::vector<GuestAddr> Drops() {
    std::vector<GuestAddr> v;
    for (u32 i = 0; i < EffectCount(); ++i) {
        const GuestAddr e = Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * i;
        const EffectObject& x = EffAt(e);
        // The four parameters tell the raptor's drop apart from another effect of the same type.
        if (x.type == 12 && x.param[0] == 2 && x.param[1] == 40 && x.param[2] == 1 && x.param[3] == 0) v.push_back(e);
    }
    return v;
}

TEST_F(RaptorReactionTest, TheDeathDropsTheItemOnceAtTheEndOfItsAnimation) {
    SetAnimLength(57, 4);
    // An even slot, so the death plays animation 57, whose length was set above.
    const GuestAddr r = MakeRaptor(4, 10);
    ObjectRecord& o = ObjAt(r);
    o.x = 1234;
    o.z = 2345;
    o.state_word = 0x3;
    u32 frames = 0;
    while (o.action < 2 && frames < 20) {
        // Checked before each call, so the drop can appear no earlier than in the call that moves
        // the action to 2.
        EXPECT_TRUE(Drops().empty()) << frames;
        Raptor_Die(r);
        ++frames;
    }
    const std::vector<GuestAddr> d = Drops();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(EffAt(d[0]).x, 1234);
    EXPECT_EQ(EffAt(d[0]).z, 2345);
    EXPECT_EQ(EffAt(d[0]).look, 0);
    // Further calls at action 2 keep the body waiting and must not drop again.
    for (u32 i = 0; i < 5; ++i) Raptor_Die(r);
    EXPECT_EQ(Drops().size(), 1u);
}

TEST_F(RaptorReactionTest, TheLyingDeathsLeaveTheDeathAtItsStartAndKillOnce) {
    // HurtDown and KnockDown write the death and then step += 1: the death
    // routine reads only its action byte and starts from step 0.
    for (i16 kind : {0, 1}) {
        const GuestAddr r = MakeRaptor(3, 10);
        ObjAt(r).hit_marks = 2;
        const u32 kills = Kills();
        Hit(r, kind, 100);
        Raptor_Hit(r);
        EXPECT_EQ(ObjAt(r).state_word, 0x10003u);
        // The reaction leaves the kill to the death routine, which counts it when the handler runs
        // next. Counting in both places would give two kills for one raptor.
        EXPECT_EQ(Kills(), kills);
        Raptor_Handler(r);
        EXPECT_EQ(ObjAt(r).action, 1);
        EXPECT_EQ(Kills(), kills + 1);
    }
}

TEST_F(RaptorReactionTest, AVariantFiveKillScores7000BeforeDoubling) {
    const GuestAddr r = MakeRaptor(3, 10);
    ObjAt(r).spawn_param = 5;
    const i32 before = Gs().progress.points;
    ObjAt(r).state_word = 0x3;
    Raptor_Die(r);
    // The points are compared with the value from before the death, as they accumulate.
    EXPECT_EQ(Gs().progress.points - before, 7000);
}

TEST_F(RaptorReactionTest, TheExtraModesFadeTheBodyAndTheHandlerDisablesIt) {
    Gs().game_type = 1;
    const GuestAddr r = MakeRaptor(3, -10);
    ObjectRecord& o = ObjAt(r);
    o.state_word = 0x203;
    o.r = o.g = o.b = 8;
    u32 frames = 0;
    // Runs through the handler because that is what clears kObjActive once the fade is over. The
    // limit of 100 stops the loop if it never does.
    while ((o.flags & kObjActive) != 0 && frames < 100) {
        Raptor_Handler(r);
        ++frames;
    }
    EXPECT_EQ(o.flags & kObjActive, 0u);
    // More than one frame must pass, so the body fades and does not simply vanish.
    EXPECT_GT(frames, 1u);
    Gs().game_type = 0;
}

// Shots of the player's weapon on a raptor in front of him, one a frame as a
// burst gives them, each followed by the raptor's frame.
class RaptorShotTest : public RaptorReactionTest {
   protected:
    void SetUp() override {
        RaptorReactionTest::SetUp();
        // The floors only: the ledge would stand across the shot.
        const std::vector<CollGroupDesc> g = player_test::RoomGroups();
        SetCollisionGroups({g[1], g[2]});
        // Player and raptor share x 0, with the player at z -4500 and the raptor at 500, so a shot
        // along z must meet it.
        EnterPlayer(0, 0, -4500, 0);
        Gs().progress.character = 1;
        matrix_ = Crt_malloc(sizeof(GeomMatrix));
        // A rotation in fixed point, 4096 for 1, that keeps x and exchanges y and z. The weapon's
        // y axis thus lies along the room's z, towards the raptor.
        GeomMatrix& m = g_ref<GeomMatrix>(matrix_);
        m = GeomMatrix{};
        m.m[0][0] = 4096;
        m.m[1][2] = 4096;
        m.m[2][1] = 4096;
        origin_ = Crt_malloc(8);
        g_fill(origin_, 0, 8);
        // The origin is four 16-bit values. The third, at offset 4, is z, and puts the start of
        // the shot at the player.
        g_set_i16(origin_ + 4, -4500);
    }
    GuestAddr Raptor(u32 variant, i16 hp) {
        const GuestAddr r = MakeRaptor(3, hp, hp);
        ObjectRecord& o = ObjAt(r);
        o.z = o.prev_z = 500;
        o.spawn_param = static_cast<i16>(variant);
        o.hit_spheres = kRaptorSpheres;
        // Back in the ordinary state, unlike MakeRaptor's result: here Weapon_Hit has to set the
        // hit state itself.
        o.state_word = 0x1;
        W(r).prev_state = 0x1;
        // MakeRaptor placed the raptor at z 3000. The matrix has to be rebuilt after the move to
        // 500.
        Obj_UpdateMatrix(r);
        return r;
    }
    GuestAddr matrix_ = 0, origin_ = 0;
};

TEST_F(RaptorShotTest, EveryShotOfABurstRestartsTheReaction) {
    SetAnimLength(49, 30);
    SetAnimLength(69, 30);
    const GuestAddr r = Raptor(0, 1000);
    ObjectRecord& o = ObjAt(r);
    i16 hp = o.health;
    u32 shots = 0;
    // The shot test skips the raptor while its flash frames (set by each
    // reaction, counted down by the player's frame) run.
    for (u32 frame = 0; frame < 40 && shots < 3; ++frame) {
        Run(1);
        // hit_cooldown must have run down to 0 before a shot can land, so the three shots are
        // spread over several of the 40 frames.
        const bool shot = o.hit_cooldown == 0;
        if (shot) {
            SCOPED_TRACE(shots);
            ASSERT_EQ(Weapon_Hit(matrix_, origin_, 1), 1u);
            ASSERT_EQ(o.state_word, 0x2u);
            // The expected health follows the damage the weapon reported. Frames without a shot
            // leave it alone, which shows that each hit is subtracted once.
            hp = static_cast<i16>(hp - static_cast<i32>(o.hit_damage));
            ++shots;
        }
        Raptor_Handler(r);
        EXPECT_EQ(o.health, hp);
        EXPECT_EQ(o.state, 2);
        if (shot) {
            EXPECT_EQ(o.step, 1);
            EXPECT_EQ(W(r).hurt_count, shots);
            // A new shot starts the animation over at frame 0 although the previous reaction was
            // still running.
            EXPECT_EQ(o.anim_frame, 0);
        }
    }
    EXPECT_EQ(shots, 3u);
    EXPECT_LT(hp, 1000 - 2 * 300);
}

// For spawn_param 5 the handler takes half the damage, rounded down, and keeps the raptor's
// current action instead of entering the hit state.
TEST_F(RaptorShotTest, AVariantFiveRaptorLosesHalfAndGoesOn) {
    const GuestAddr r = Raptor(5, 10000);
    ObjectRecord& o = ObjAt(r);
    Raptor_Handler(r);  // waiting
    const u32 before = o.state_word;
    ASSERT_EQ(Weapon_Hit(matrix_, origin_, 1), 1u);
    const u32 damage = o.hit_damage;
    Raptor_Handler(r);
    EXPECT_EQ(o.health, 10000 - static_cast<i32>(damage / 2));
    EXPECT_NE(o.state, 2);
    // State and action must be unchanged; the step above them is masked out because it may advance
    // in the same frame.
    EXPECT_EQ(o.state_word & 0xFFFF, before & 0xFFFF);
}

}  // namespace
}  // namespace creature_test

namespace creature_test {
namespace {

// ---- Sounds and blood ---------------------------------------------------------

// Every effect id of the reactions answers from one bank entry; every
// descriptor a reaction may attach ends at once, so the spawner keeps the
// descriptor it was given.
class RaptorReactionSoundTest : public RaptorReactionTest {
   protected:
    void SetUp() override {
        RaptorReactionTest::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        for (u32 id : {54u, 72u, 73u, 75u}) sound_test::SetDescriptor(id, 0, 1, 0);
        // The tables hold addresses, so the end mark goes to the place each entry points to and
        // the tables stay intact. The sparks table has eight entries, the others four.
        for (GuestAddr table : {kRaptorSparks, kRaptorDownBlood, kRaptorKnockBlood, kRaptorBlowBlood}) {
            const u32 n = table == kRaptorSparks ? 8 : 4;
            for (u32 i = 0; i < n; ++i) g_set_u32(g_u32(table + 4 * i), kSpawnScriptEnd);
        }
        // These constants are descriptors themselves, so the end mark is written directly with no
        // table in between.
        for (GuestAddr d : {kRaptorKnockDownBlood, kRaptorAirBlood, kRaptorAirBloodHeavy, kRaptorDeathEffect})
            g_set_u32(d, kSpawnScriptEnd);
    }
    void TearDown() override {
        Mix_Reset();
        RaptorReactionTest::TearDown();
    }
    // Returns the sounds started since the last call. Sorting makes the result independent of the
    // channels they landed in, and clearing the channel records keeps them out of the next call.
    static std::vector<u32> TakeSounds() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        std::sort(ids.begin(), ids.end());
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        return ids;
    }
    // The descriptors of the spawners at the raptor, in pool order; they
    // are taken out of the pool.
    static std::vector<GuestAddr> TakeSpawners(GuestAddr r) {
        std::vector<GuestAddr> v;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const GuestAddr e = Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * i;
            EffectObject& x = EffAt(e);
            // Counts spawners in use that name this raptor as their source, so effects of other
            // objects do not mix in.
            if ((x.flags & kEffInUse) == 0 || x.type != kEffTypeSpawner || x.source != r) continue;
            v.push_back(x.descriptor);
            K2_Unlink(e);
        }
        return v;
    }
};

// Each row plays one first step and compares exactly what it started. Kind 4 sounds on odd hurt
// counts: a count of 2 becomes 3 and gives sound 72, a count of 1 becomes 2 and is silent.
TEST_F(RaptorReactionSoundTest, EachReactionsSoundAndBloodDescriptor) {
    struct Row {
        const char* what;
        i16 posture, kind;
        i16 hp;
        u8 order, hurt_count;
        i16 flags;  // +0x170
        std::vector<u32> sounds;
        i32 blood;  // the descriptor, -2 the blow's by the side of the blow, 0 none
    } rows[] = {
        {"hurt, order 0", 0, 0, 500, 0, 0, 0, {72}, 0x65A250},
        {"hurt, order 1", 0, 0, 500, 1, 0, 0, {72}, 0x65A31C},
        {"hurt, order 2", 0, 0, 500, 2, 0, 0, {72}, 0x65A5A8},
        {"hurt, order 3", 0, 0, 500, 3, 0, 0, {72}, 0x65A1AC},
        {"hurt kind 4, now odd", 0, 4, 500, 0, 2, 0, {72}, 0x65A250},
        {"hurt kind 4, now even", 0, 4, 500, 0, 1, 0, {}, 0x65A250},
        {"hurt heavy", 0, 0, 500, 0, 0, 1, {72}, 0x65A250},
        {"hurt to death", 0, 0, 50, 0, 0, 0, {72}, 0x65A250},
        {"hurt, no blood", 0, 0, 500, 0, 0, 4, {72}, 0},
        {"hurt in the air", 4, 0, 500, 0, 0, 0, {72}, 0x65AB84},
        {"blow in the air", 4, 2, 500, 0, 0, 0, {72}, 0x65AB84},
        {"kind 4 in the air", 4, 4, 500, 0, 0, 0, {72}, 0x65ACA0},
        {"knock standing", 0, 1, 500, 0, 0, 0, {}, 0x658DA4},  // side 1: the blow from the raptor's left
        {"knock lying", 2, 1, 500, 0, 0, 0, {73}, 0x65A978},
        {"blow lying", 2, 2, 50, 0, 0, 0, {73}, 0x65A978},
        {"blow standing", 0, 2, 500, 0, 0, 0, {75}, -2},
        {"drowning survived", 0, 5, 500, 0, 0, 0, {75}, -2},
        {"fire", 0, 3, 500, 0, 0, 0, {}, 0x659F50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const GuestAddr r = MakeRaptor(3, row.hp);
        // The camera is put at the raptor's own position, so that distance does not decide whether
        // a sound is heard.
        sound_test::SetCamera(0, 0, 3000, 0);
        ObjectRecord& o = ObjAt(r);
        o.hit_marks = row.posture;
        W(r).hurt_count = row.hurt_count;
        Hit(r, row.kind, 100, row.order, row.flags);
        // A quarter turn, which the knock row takes as side 1 and so as entry 1 of its blood
        // table.
        o.hit_direction = 1024;
        // Empties both collections first, so that the comparison sees what this one call adds.
        TakeSounds();
        TakeSpawners(r);
        Raptor_Hit(r);
        EXPECT_EQ(TakeSounds(), row.sounds);
        // The blow may turn the raptor to face it: the side it found is left
        // in +0x178.
        GuestAddr want = static_cast<GuestAddr>(row.blood);
        // Has to be read after the reaction, because the low two bits of hit_direction then hold
        // the side that was used.
        if (row.blood == -2) want = g_u32(kRaptorBlowBlood + 4 * (o.hit_direction & 3));
        const std::vector<GuestAddr> spawners = TakeSpawners(r);
        if (want == 0) {
            EXPECT_TRUE(spawners.empty());
        } else {
            EXPECT_EQ(spawners, std::vector<GuestAddr>{want});
        }
    }
}

TEST_F(RaptorReactionSoundTest, TheLyingHurtsBloodByTheDrawAndAThrowLandsWithItsSound) {
    // The lying hurt: the slot's entry when the draw has a bit of 0x14, else
    // the frame count's.
    for (u16 seed = 1; seed < 12; ++seed) {
        const GuestAddr r = MakeRaptor(3, 500);
        ObjAt(r).hit_marks = 2;
        // A frame count of 1 selects entry 1, 0x65A768, while slot 3 selects entry 3, 0x65A674.
        // The two choices can thus be told apart by the descriptor.
        W(r).frame_count = 1;
        Hit(r, 0, 100);
        g_set_u16(kRand8State, seed);
        const u32 draw = Draws(1)[0];
        TakeSpawners(r);
        Raptor_Hit(r);
        EXPECT_TRUE(TakeSounds().empty());
        const GuestAddr want = (draw & 0x14) != 0 ? 0x65A674u : 0x65A768u;
        EXPECT_EQ(TakeSpawners(r), std::vector<GuestAddr>{want}) << "seed " << seed;
    }
    // Thrown through the air: 72 at the throw, 54 when it is down again.
    const GuestAddr r = MakeRaptor(3, 500);
    ObjectRecord& o = ObjAt(r);
    sound_test::SetCamera(0, 0, 3000, 0);
    o.hit_marks = 4;
    o.y = -4000;  // above the raised floor it stands over
    Hit(r, 0, 100);
    Raptor_Hit(r);
    EXPECT_EQ(TakeSounds(), std::vector<u32>{72});
    u32 frames = 0, landings = 0;
    for (; frames < 30 && o.state == 2; ++frames) {
        Raptor_Hit(r);
        const std::vector<u32> heard = TakeSounds();
        // Leaving state 2 marks the landing, the one frame in which sound 54 is due; the frames
        // before it must be silent.
        if (o.state != 2) {
            ++landings;
            EXPECT_EQ(heard, std::vector<u32>{54});
            // The fall stops on the raised floor at -2000 and does not go on to height 0.
            EXPECT_EQ(o.y, -2000);
        } else {
            EXPECT_TRUE(heard.empty()) << "frame " << frames;
        }
    }
    EXPECT_EQ(landings, 1u);
    EXPECT_GT(frames, 4u);
    EXPECT_EQ(o.state_word, 0x20401u);
}

}  // namespace
}  // namespace creature_test
