// The Ino family: its tables and shapes in the image, the start-up, the
// decision, the acts and their windows, the turn, the fall into a pit
// through the frame, the damage step, the reactions and deaths, the removal,
// and the eat and pounce with the player's own handler running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "creatures/allo.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/ino.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/collision_data.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "support/guest_machine.h"
#include "world/animation.h"
#include "world/objects.h"

namespace creature_test {
namespace {

// Sizes every key the fixture writes, and StartUpWithModel gets the same count, so the model and
// the made-up animations agree on the number of parts.
constexpr u32 kInoParts = 6;
// Entries 0 to 29 of the animation set are the Ino's own. The set built in SetUp has 38 pointers,
// and the last eight lead to the player's held animations.
constexpr u32 kInoAnimCount = 30;
// Bytes in one animation key. With six parts, 6 * 6 + 19 is 55, and clearing the low two bits
// gives 52. SetInoAnim places its second key at this stride, so a wrong value would put that key's
// length where nothing reads it as one.
constexpr u32 kKeyBytes = (6 * kInoParts + 19) & ~3u;
// Stride of the animation blocks in guest memory. Each block holds an AnimRecord with two 52-byte
// keys behind it, and SetInoAnim clears the whole block before filling it.
constexpr u32 kAnimBytes = 0x200;
constexpr u32 kHeldAnim0 = 50;  // the room animation the Ino's player entry 30 names

// The token is one shared bit and not a field of an Ino, so tests that build several scenes in a
// loop have to put it back themselves.
bool Token() { return (CreatureBits() & kCreatureToken) != 0; }

class InoImage : public GuestTest {};

// Fixture for all the tests that need a live Ino. The animations are synthetic and 20 frames long
// unless a test lengthens one, so frame counts in the tests follow from SetInoAnim and not from
// the game's data.
class InoTest : public CreatureRoomTest {
   protected:
    // The random state is set to a fixed value so that unseeded tests repeat exactly, and the
    // creature bits are cleared because the token and the reacting and dying bits would carry
    // over. Set entries 30 to 37 point at room animations 50 to 57, ten frames each, for the
    // player while he is held.
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        CreatureBits_Put(0);
        anims_ = Crt_malloc(kAnimBytes * kInoAnimCount);
        set_ = Crt_malloc(4 * 38);
        for (u32 n = 0; n < kInoAnimCount; ++n) SetInoAnim(n, 20);
        for (u32 k = 0; k < 8; ++k) {
            g_set_u32(set_ + 4 * (30 + k), player_test::kAnimRecords + player_test::kAnimBlock * (kHeldAnim0 + k));
            SetAnimLength(kHeldAnim0 + k, 10);
        }
    }
    // Builds a two-key animation in place and points set entry n at it. Lengths are stored
    // doubled: 20 frames are written as 40, and the last key's 2 stands for one frame. Because the
    // block is wiped first, calling this again for the same n replaces its length and its attack
    // boxes.
    void SetInoAnim(u32 n, u32 frames, GuestAddr boxes = 0) {
        const GuestAddr at = anims_ + kAnimBytes * n;
        g_fill(at, 0, kAnimBytes);
        AnimRecord& r = g_ref<AnimRecord>(at);
        r.key_count = 2;
        r.attack_boxes = boxes;
        g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(2 * frames));
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(set_ + 4 * n, at);
    }
    // An Ino made by its own start-up in the slot, on the fixture's set.
    GuestAddr MakeIno(i16 x, i16 z, i16 yaw = 0, i16 y = 0, u32 slot = 1) {
        const GuestAddr a = MakeCreature(slot, x, y, z, yaw, 0);
        ObjAt(a).state_word = 0;
        ObjAt(a).kind = 14;
        StartUpWithModel(a, kInoModel, kInoParts, kInoAnims, Ino_Init);
        ObjAt(a).anim_set = set_;
        Anim_Start(a, 0, 0, 1, 5);
        return a;
    }
    // The aim point straight along +z at distance d, the yaw such that the
    // signed angle to it is `a`.
    void AimAt(GuestAddr ino, i32 a, u32 d, bool direct = true) {
        ObjectRecord& o = ObjAt(ino);
        o.zone_target[0] = o.x;
        o.zone_target[1] = o.y;
        o.zone_target[2] = static_cast<i16>(o.z + 1000);
        o.yaw = static_cast<i16>(-a & 4095);
        o.zone_distance = d;
        o.zone_heading = direct ? 0 : 1;
    }
    // Both accessors look the object up again at each call, so they stay right after EnterPlayer
    // or MakeIno has set up a new scene.
    ObjectRecord& P() { return ObjAt(player()); }
    InoView& V(GuestAddr a) { return InoAt(a); }
    GuestAddr anims_ = 0, set_ = 0;
};

// ---- Image and start-up ---------------------------------------------------------

TEST_F(InoImage, ShapesAndTablesLieBackToBackUpToTheAllo) {
    // The shapes are compared as one run of 16-bit words, padding included, so a list that moves
    // by even two bytes fails at the index where the shift begins.
    const std::vector<u16> shapes = {
        0,   0,      0,   500,    500, 0x0102, 0,   0,      300, 500,
        500, 0x0101, 0,   200,    0,   500,    500, 0x0000, 0,   0,  // four bytes between the lists
        0,   0,      0,   500,    500, 0x0100, 0,   0,      0,   0,
        0,   600,    600, 0x0102, 0,   200,    200, 600,    600, 0x0000};
    for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(kInoCylinders + 2 * i), shapes[i]) << i;
    const u32 N = rid::Nothing;
    // The tables lie one behind the other: main states, thinking, acts, hit reactions, deaths and
    // the attacks' hit routines. The low byte of a state word picks the main entry and the next
    // byte the action. So 0x0102 reaches Ino_Flinch and 0x0803 reaches Ino_DeadFire. Slots without
    // a routine hold the Nothing id, and moving one entry shifts every action behind it.
    const std::vector<u32> words = {rid::Ino_Init,
                                    rid::Ino_Normal,
                                    rid::Ino_Hit,
                                    rid::Ino_Die,
                                    rid::Generic_Step,
                                    rid::Ino_ThinkWait,
                                    rid::Ino_ThinkWalk,
                                    rid::Ino_ThinkRoar,
                                    N,
                                    rid::Ino_ThinkFall,
                                    rid::Ino_ThinkBite,
                                    rid::Ino_ThinkBite,
                                    rid::Ino_ThinkGrab,
                                    rid::Ino_ThinkGrab,
                                    rid::Ino_Wait,
                                    rid::Ino_Walk,
                                    rid::Ino_Roar,
                                    rid::Ino_Turn,
                                    rid::Ino_Fall,
                                    rid::Ino_Bite,
                                    rid::Ino_Bite2,
                                    rid::Ino_Eat,
                                    rid::Ino_Pounce,
                                    rid::Ino_Damage,
                                    rid::Ino_Flinch,
                                    rid::Ino_Knock,
                                    rid::Ino_Stagger,
                                    rid::Ino_Down,
                                    rid::Ino_Hit5,
                                    rid::Ino_Hit6,
                                    rid::Ino_Hit7,
                                    rid::Ino_Hit8,
                                    N,
                                    rid::Ino_Dead,
                                    rid::Ino_Dead,
                                    rid::Ino_Dead,
                                    rid::Ino_DeadDown,
                                    rid::Ino_DeadDown,
                                    rid::Ino_DeadDown,
                                    rid::Ino_DeadDown,
                                    rid::Ino_DeadFire,
                                    N,
                                    N,
                                    N,
                                    N,
                                    N,
                                    rid::Ino_BiteHit,
                                    rid::Ino_Bite2Hit,
                                    rid::Ino_EatHit,
                                    N};
    for (u32 i = 0; i < words.size(); ++i) EXPECT_EQ(g_u32(kInoMain + 4 * i), words[i]) << i;
    // The end address is checked twice: as the end of the family's chained tables, and as the
    // start of the Allo's cylinders. Together these show that there is no gap between the two
    // families.
    EXPECT_TRUE(TablesChained(Creature_Family(kFamIno), kInoImageEnd));
    EXPECT_EQ(kInoImageEnd, kAlloCylinders);
    EXPECT_EQ(&Creature_Family(kFamIno), &kInoFamily);
    EXPECT_EQ(kInoFamily.character_flag, 0x216);
    EXPECT_EQ(kInoFamily.prev_state, kPrevStateAt);
}

// Health follows the difficulty from a base of 2300: doubled to 4600 at difficulty 2, halved to
// 1150 at 0. The flags and the look part follow the game type alone, as types 1 and 2 give the
// same values at different difficulties.
TEST_F(InoTest, StartUpByGameTypeAndDifficulty) {
    struct Case {
        u8 game_type, difficulty;
        u32 flags;
        i16 hp;
        u8 look_part;
    } cases[] = {{0, 1, 0x0D, 2300, 7},
                 {0, 2, 0x0D, 4600, 7},
                 {0, 0, 0x0D, 1150, 7},
                 {1, 1, 0x0B, 2300, 0},
                 {2, 0, 0x0B, 1150, 0}};
    // Every row makes a new Ino, because the game type and difficulty are read during the start-up
    // and later changes to them would not reach its health or flags.
    for (const Case& c : cases) {
        Gs().game_type = c.game_type;
        Gs().progress.difficulty = c.difficulty;
        const GuestAddr a = MakeIno(0, 3000);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.flags, c.flags) << int(c.game_type);
        EXPECT_EQ(o.health, c.hp);
        EXPECT_EQ(o.max_health, c.hp);
        EXPECT_EQ(o.look_part, c.look_part);
        EXPECT_EQ(o.head_part, 3);
        EXPECT_EQ(o.state_word, kInoWait);
        EXPECT_EQ(o.cylinders_b, kInoCylinders);
        EXPECT_EQ(o.cylinders_a, kInoBody);
        EXPECT_EQ(o.hit_spheres, kInoSpheres);
        EXPECT_EQ(o.shadow_size_x, 8096);
        EXPECT_EQ(o.shadow_size_z, 15096);
        EXPECT_TRUE(V(a).view.own_bits & kInoLooks);
    }
}

// ---- The decision -----------------------------------------------------------------

TEST_F(InoTest, DecideTable) {
    using Draws = bool (*)(const std::vector<u32>&);
    // Conditions on the coming random draws, handed to SeedWhere. Close in front, the first draw's
    // bit 0x80 clear means the eat; set, it leads to a second draw, whose clear bit means the
    // bite. If both are set the Ino does nothing, having used two draws.
    auto any = [](const std::vector<u32>&) { return true; };
    auto low = [](const std::vector<u32>& d) { return d[0] <= 15; };
    auto high = [](const std::vector<u32>& d) { return d[0] > 15; };
    auto clear = [](const std::vector<u32>& d) { return (d[0] & 0x80) == 0; };
    auto set_clear = [](const std::vector<u32>& d) { return (d[0] & 0x80) && (d[1] & 0x80) == 0; };
    auto set_set = [](const std::vector<u32>& d) { return (d[0] & 0x80) && (d[1] & 0x80); };
    auto under64 = [](const std::vector<u32>& d) { return d[0] < 64; };
    // In the rows, a is the signed angle to the target, f the distance, and b the difference
    // between the Ino's yaw and the player's. The result is 1 when a new state was chosen. A turn
    // to the left is told from one to the right by the variant in the top byte of the state word.
    struct Case {
        const char* what;
        i32 a;
        u32 f;
        bool direct, token;
        i32 cooldown;
        i16 roar_cd, turn_cd;
        bool down;
        i32 b;
        bool no_grabs;
        Draws draws;
        u32 result, state_word, used;
        bool token_after;
    } cases[] = {
        {"roar", 0, 5000, true, false, 0, 0, 0, false, 0, false, low, 1, kInoRoar, 1, false},
        {"no roar on 16", 0, 5000, true, false, 0, 0, 0, false, 0, false, high, 0, kInoWait, 1, false},
        {"roar cool-down, drawn", 0, 5000, true, false, 0, 5, 0, false, 0, false, low, 0, kInoWait, 1, false},
        {"roar bound 4000", 0, 4000, true, false, 0, 0, 0, false, 0, false, low, 0, kInoWait, 0, false},
        {"roar bound 5999", 0, 5999, true, false, 0, 0, 0, false, 0, false, low, 1, kInoRoar, 1, false},
        {"eat", 0, 2999, true, false, 0, 0, 0, false, 0, false, clear, 1, kInoEat, 1, true},
        {"eat at 255", 255, 2999, true, false, 0, 0, 0, false, 0, false, clear, 1, kInoEat, 1, true},
        {"bite", 0, 2999, true, false, 0, 0, 0, false, 0, false, set_clear, 1, kInoBite, 2, true},
        {"neither", 0, 2999, true, false, 0, 0, 0, false, 0, false, set_set, 0, kInoWait, 2, false},
        {"cool-down", 0, 2999, true, false, 9, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
        {"3000 is not near", 0, 3000, true, false, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
        {"lunge", 63, 6000, true, false, 0, 0, 0, false, 0, false, any, 1, kInoBite2, 0, true},
        {"lunge 5501", 0, 5501, true, false, 0, 0, 0, false, 0, false, high, 1, kInoBite2, 1, true},
        {"lunge 6499", 0, 6499, true, false, 0, 0, 0, false, 0, false, any, 1, kInoBite2, 0, true},
        {"no lunge 6500", 0, 6500, true, false, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
        {"no lunge at 64", 64, 6000, true, false, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
        {"pounce", 0, 3600, true, false, 0, 0, 0, true, 95, false, any, 1, kInoPounce, 0, true},
        {"pounce b 96: roar", 0, 3600, true, false, 0, 0, 0, true, 96, false, under64, 1, kInoRoar, 1, false},
        {"pounce, no grabs: roar", 0, 3600, true, false, 0, 0, 0, true, 0, true, under64, 1, kInoRoar, 1, false},
        {"pounce 4000: roar", 0, 4000, true, false, 0, 0, 0, true, 0, false, under64, 1, kInoRoar, 1, false},
        {"token: roar", 0, 5999, true, true, 0, 0, 0, false, 0, false, clear, 1, kInoRoar, 1, true},
        {"token: far", 0, 6000, true, true, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, true},
        {"turn right", 1025, 8000, true, false, 0, 0, 0, false, 0, false, any, 1, kInoTurn, 0, false},
        {"turn left", -1025, 8000, true, false, 0, 0, 0, false, 0, false, any, 1, kInoTurn | 1u << 24, 0, false},
        {"1024 far: none", 1024, 8000, true, false, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
        {"near and aside", 256, 2999, true, false, 0, 0, 0, false, 0, false, any, 1, kInoTurn, 0, false},
        {"near, aside left", -256, 2999, true, false, 0, 0, 0, false, 0, false, any, 1, kInoTurn | 1u << 24, 0, false},
        {"turn cool-down", 1025, 8000, true, false, 0, 0, 1, false, 0, false, any, 0, kInoWait, 0, false},
        {"around walls", 0, 2000, false, false, 0, 0, 0, false, 0, false, any, 0, kInoWait, 0, false},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeIno(0, 3000);
        // The order matters here: AimAt writes the Ino's yaw, and the player's yaw below is
        // derived from it, so that b comes out as the row says. With b = 95 the pounce is still
        // allowed, with 96 it is not.
        EnterPlayer(0, 0, 8000, 0);
        AimAt(a, c.a, c.f, c.direct);
        ObjAt(a).state_word = kInoWait;
        V(a).cooldown = c.cooldown;
        V(a).roar_cd = c.roar_cd;
        V(a).turn_cd = c.turn_cd;
        CreatureBits_Put(c.token ? kCreatureToken : 0);
        // A value of 2 in hit_marks is what makes the player count as lying, which opens the
        // pounce and closes the eat and the bite.
        P().hit_marks = c.down ? 2 : 0;
        P().yaw = static_cast<i16>((ObjAt(a).yaw - c.b) & 4095);
        Flag_Set(kFlagNoGrabAttacks, c.no_grabs ? 1 : 0);
        // The seed is chosen last, after everything that might draw a number itself. DrawsSince
        // then counts from this seed, so only the draws made by Ino_Decide are in the total.
        const u16 seed = SeedWhere(2, c.draws);
        EXPECT_EQ(Ino_Decide(a), c.result) << c.what;
        EXPECT_EQ(ObjAt(a).state_word, c.state_word) << c.what;
        EXPECT_EQ(DrawsSince(seed), c.used) << c.what;
        EXPECT_EQ(Token(), c.token_after) << c.what;
    }
}

// A delay of 1 runs out in this very call, and only then does a player nearer than 3000 get
// bitten. With a delay of 2 the Ino goes on waiting although he is at 2000. The bite must take the
// token as a decided one does.
TEST_F(InoTest, TheAmbushAtTheSpawnDelaysEnd) {
    struct Case {
        u8 delay;
        u32 f;
        u32 state_word;
    } cases[] = {{1, 2999, kInoBite}, {1, 3000, kInoWait}, {2, 2000, kInoWait}};
    for (const Case& c : cases) {
        const GuestAddr a = MakeIno(0, 3000);
        AimAt(a, 0, c.f);
        // Wait with its step already at 1, so the call goes to the running part of the wait and
        // not to its entry. The comparison below masks the step off for the same reason.
        ObjAt(a).state_word = 0x00010001;
        ObjAt(a).think_delay = c.delay;
        CreatureBits_Put(0);
        Ino_ThinkWait(a);
        EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, c.state_word) << int(c.delay) << " " << c.f;
        EXPECT_EQ(Token(), c.state_word == kInoBite);
    }
}

// ---- Acts -----------------------------------------------------------------------------

TEST_F(InoTest, TheWindowsOpenOnTheirFramesOnly) {
    struct Case {
        u32 state_word;
        u32 anim;
        i32 first, last;
    } cases[] = {{kInoRoar, 1, 14, 49}, {kInoBite, 12, 14, 24}, {kInoBite2, 6, 21, 36}};
    for (const Case& c : cases) {
        SetInoAnim(c.anim, 60);
        const GuestAddr a = MakeIno(0, 3000);
        ObjAt(a).state_word = c.state_word;
        // This call only enters the act and starts its animation. The frames checked are those of
        // the calls in the loop, up to the one that returns the action to 0.
        Ino_Normal(a);
        for (u32 k = 0; k < 70; ++k) {
            Ino_Normal(a);
            if (ObjAt(a).action == 0) break;
            const i32 f = ObjAt(a).anim_frame;
            EXPECT_EQ((V(a).view.own_bits & kInoWindow) != 0, f >= c.first && f <= c.last)
                << c.state_word << " frame " << f;
        }
        EXPECT_EQ(ObjAt(a).action, 0) << "back to Wait at the end";
    }
}

// The first call sets the walk up, the next 120 must stay in it, and the one after that lunges.
// Reaching the lunge this way bypasses Ino_Decide, so the act has to take the token itself. The z
// move of -15 is what makes the walk go backwards.
TEST_F(InoTest, TheBackOffLungesAfter120Frames) {
    SetInoAnim(5, 20);
    const GuestAddr a = MakeIno(0, 3000);
    ObjAt(a).state_word = kInoWalk;
    Ino_Walk(a);
    for (u32 k = 1; k <= 120; ++k) {
        Ino_Walk(a);
        ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kInoWalk) << k;
    }
    EXPECT_EQ(ObjAt(a).move[2], -15);
    Ino_Walk(a);
    EXPECT_EQ(ObjAt(a).state_word, kInoBite2);
    EXPECT_TRUE(Token());
}

// A turn is made of two parts. A small step goes into the yaw each frame and grows with the angle
// beyond 1024: 1100 gives 1, 1500 gives 10. The animation turns the body by 1536, which is added
// to the yaw in one go at the end, with turn_made counting the share shown so far.
TEST_F(InoTest, TurnByHandAndCutShortByAHit) {
    struct Case {
        i32 a;
        u32 variant;
        i16 step;
    } cases[] = {{1100, 0, 1}, {1500, 0, 10}, {-1100, 1, -1}, {-2000, 1, -21}};
    for (const Case& c : cases) {
        SetInoAnim(3, 20);
        SetInoAnim(4, 20);
        const GuestAddr a = MakeIno(0, 3000);
        AimAt(a, c.a, 8000);
        ASSERT_EQ(Ino_Decide(a), 1u);
        ASSERT_EQ(ObjAt(a).variant, c.variant);
        const i16 yaw0 = ObjAt(a).yaw;
        Ino_Turn(a);
        EXPECT_EQ(V(a).turn_step, c.step) << c.a;
        EXPECT_EQ(V(a).turn_cd, 150);
        EXPECT_TRUE(ObjAt(a).flags & (1u << 13));
        // Counts the calls after the entering one. Each adds 33 to turn_made, with the sign of the
        // side, and one step to the yaw. The count is taken from the run and not fixed, since it
        // is needed again for the expected final yaw.
        u32 frames = 0;
        while (ObjAt(a).action == 3 && frames < 50) {
            Ino_Turn(a);
            ++frames;
            if (ObjAt(a).action == 3) {
                EXPECT_EQ(V(a).turn_made, (c.variant ? -33 : 33) * static_cast<i32>(frames));
            }
        }
        // The full 1536 is expected whatever turn_made had reached, because a finished animation
        // has shown the whole turn. The sum is masked to 4095 since the yaw wraps at a full
        // circle.
        const i32 body = c.variant ? -1536 : 1536;
        EXPECT_EQ(ObjAt(a).state_word, kInoWait) << c.a;
        EXPECT_EQ(ObjAt(a).yaw, static_cast<i16>((yaw0 + c.step * static_cast<i32>(frames) + body) & 4095)) << c.a;
        EXPECT_FALSE(ObjAt(a).flags & (1u << 13));
        EXPECT_EQ(V(a).turn_made, 0);
    }
    // A fresh reaction in the middle of a turn keeps the share made.
    const GuestAddr a = MakeIno(0, 3000);
    AimAt(a, 1500, 8000);
    ObjAt(a).state_word = kInoTurn;
    for (u32 k = 0; k < 6; ++k) Ino_Turn(a);
    ASSERT_EQ(V(a).turn_made, 165);
    const i16 yaw = ObjAt(a).yaw;
    // The hit step finds out from prev_state what the Ino was doing, and here that must be the
    // turn. Weapon 19 is used because it throws the Ino down from any standing state.
    V(a).prev_state = ObjAt(a).state_word;
    Shoot(a, 100);
    ObjAt(a).hit_kind = 19;
    Ino_Damage(a);
    EXPECT_EQ(ObjAt(a).action, 4) << "down";
    EXPECT_EQ(ObjAt(a).yaw, static_cast<i16>((yaw + 165) & 4095));
    EXPECT_EQ(V(a).turn_made, 0);
}

// ---- The damage step -------------------------------------------------------------------

TEST_F(InoTest, DamageTable) {
    struct Case {
        const char* what;
        u32 own;
        u8 weapon;
        i16 kind;
        u16 attack_flags;
        i16 stagger_cd;
        u8 character;
        bool fight_window;
        // Health may reach exactly 0 without a death: 100 less 100 leaves 0 and the Ino goes down
        // alive, while 99 less 100 kills. A death leaves -1 however large the overshoot, as the
        // row with 50 health and a hit of 100 shows.
        i16 hp;
        u16 d;
        u32 state_low;
        i16 hp_after;
        u8 flash;
        i16 stagger_after;
    } cases[] = {
        {"plain: no loss", 0, 0, 2, 0, 0, 0, false, 2300, 100, kInoWait, 2300, 10, 0},
        {"roar window", kInoWindow, 0, 2, 0, 7, 0, false, 2300, 100, kInoFlinch, 2200, 10, 0},
        {"x1.5 in its window", kInoWindow, 0, 2, 0, 0, 0, true, 2300, 100, kInoFlinch, 2150, 10, 0},
        {"eat window quarters", kInoEatWindow, 0, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2275, 10, 0},
        {"eat window knock", kInoEatWindow, 0, 3, 0, 0, 0, false, 2300, 100, kInoKnock, 2275, 10, 0},
        {"kind 3", 0, 0, 3, 0, 0, 0, false, 2300, 100, kInoFlinch, 2200, 10, 0},
        {"kind 4 halves, flash 5", kInoWindow, 0, 4, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 5, 0},
        {"weapon 1 halves", kInoWindow, 1, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 10, 0},
        {"weapon 2 halves", kInoWindow, 2, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 10, 0},
        {"weapon 16 halves", kInoWindow, 16, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 10, 0},
        {"weapon 17 halves", kInoWindow, 17, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 10, 0},
        {"weapon 9 halves", kInoWindow, 9, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2250, 10, 0},
        {"weapon 4 standing", kInoWindow, 4, 2, 0, 0, 0, false, 2300, 100, kInoFlinch, 2200, 10, 0},
        {"weapon 19 floors", 0, 19, 2, 0, 0, 0, false, 2300, 100, kInoDown, 2200, 10, 0},
        {"stagger: no loss", 0, 0, 2, 2, 0, 0, false, 2300, 100, kInoStagger, 2300, 0, 40},
        {"stagger cool-down", 0, 0, 2, 2, 5, 0, false, 2300, 100, kInoWait, 2300, 10, 40},
        {"stagger overridden", kInoWindow, 0, 2, 2, 0, 0, false, 2300, 100, kInoFlinch, 2200, 10, 0},
        {"character 3 floors", 0, 0, 2, 0, 0, 3, false, 2300, 100, kInoDown, 2200, 10, 0},
        {"character 4 floors", 0, 0, 2, 0, 0, 4, false, 2300, 100, kInoDown, 2200, 10, 0},
        {"character 7 floors", 0, 0, 2, 0, 0, 7, false, 2300, 100, kInoDown, 2200, 10, 0},
        {"character 5 plain", 0, 0, 2, 0, 0, 5, false, 2300, 100, kInoWait, 2300, 10, 0},
        {"character 3, hp = d", 0, 0, 2, 0, 0, 3, false, 100, 100, kInoDown, 0, 10, 0},
        {"character 3, hp < d dies", 0, 0, 2, 0, 0, 3, false, 99, 100, 0x0103, -1, 10, 0},
        {"lying", kInoLying, 0, 2, 0, 0, 0, false, 2300, 100, kInoHit5, 2200, 10, 0},
        {"lying kind 3", kInoLying, 0, 3, 0, 0, 0, false, 2300, 100, kInoHit6, 2200, 10, 0},
        {"lying kind 4", kInoLying, 0, 4, 0, 0, 0, false, 2300, 100, kInoHit7, 2250, 5, 0},
        {"lying weapon 4 doubles", kInoLying, 4, 2, 0, 0, 0, false, 2300, 100, kInoHit8, 2100, 10, 0},
        {"lying dies", kInoLying, 0, 2, 0, 0, 0, false, 50, 100, 0x0503, -1, 10, 0},
    };
    for (const Case& c : cases) {
        SetInoAnim(19, 40);
        const GuestAddr a = MakeIno(0, 3000);
        AimAt(a, 0, 8000, false);
        ObjectRecord& o = ObjAt(a);
        o.health = c.hp;
        Gs().progress.character = c.character;
        // The looks bit is kept because the start-up sets it, and the row's window or lying bit is
        // added to it. Anything else the start-up left in the bits is dropped.
        V(a).view.own_bits = kInoLooks | c.own;
        V(a).stagger_cd = c.stagger_cd;
        V(a).turn_cd = 50;
        // Wait at step 1, the state to go back to. The rows that expect kInoWait are those in
        // which the hit brings no reaction and the former state is taken up again.
        V(a).prev_state = 0x00010001;
        Shoot(a, c.d, c.kind, 0, c.attack_flags);
        o.hit_cooldown = 0;
        // Written after Shoot, so the row's value is the one that counts. The field hit_kind
        // carries the weapon's number here, while the row's kind goes in through Shoot as a
        // separate value.
        o.hit_kind = c.weapon;
        o.fight_flags = c.fight_window ? kFightWindow : 0;
        Ino_Damage(a);
        EXPECT_EQ(o.state_word & 0xFFFF, c.state_low) << c.what;
        EXPECT_EQ(o.health, c.hp_after) << c.what;
        EXPECT_EQ(o.hit_cooldown, c.flash) << c.what;
        EXPECT_EQ(V(a).stagger_cd, c.stagger_after) << c.what;
        // The rows hold no column for death, since -1 occurs only there. Dying must score the kill
        // and also make the body untargetable; a surviving Ino must show neither.
        const bool died = c.hp_after == -1;
        EXPECT_EQ((V(a).view.own_bits & kInoScored) != 0, died) << c.what;
        EXPECT_EQ((o.flags & kObjTargetable) == 0, died) << c.what;
    }
}

// The limit has to be passed, not just reached. 2300 / 3 is 766 in whole numbers; 700 + 66 equals
// it and nothing happens, and the second 66 makes 832, which raises the hard-hit bit and sets the
// sum back to 0.
TEST_F(InoTest, TheLyingDamageAddsUpToAHardHitAndAnEarlyGetUp) {
    SetInoAnim(23, 40);
    const GuestAddr a = MakeIno(0, 3000);
    V(a).view.own_bits |= kInoLying;
    V(a).lying_damage = 700;  // the maximum 2300 / 3 is 766
    Shoot(a, 66);
    Ino_Damage(a);
    EXPECT_FALSE(V(a).view.own_bits & kInoHardHit);
    EXPECT_EQ(V(a).lying_damage, 766);
    // The first call has moved the Ino into its reaction, so the state is set back to the plain
    // hit state. The shot's values are still in the object and count a second time.
    ObjAt(a).state_word = 0x0002;
    Ino_Damage(a);
    EXPECT_TRUE(V(a).view.own_bits & kInoHardHit);
    EXPECT_EQ(V(a).lying_damage, 0);
    EXPECT_EQ(ObjAt(a).hit_cooldown, 30) << "Hit5 with a hard hit flashes longer";
    // The hard hit gets up from frame 16; a plain one at the animation's end.
    for (const bool hard : {true, false}) {
        ObjAt(a).state_word = kInoHit5;
        if (!hard) V(a).view.own_bits &= ~kInoHardHit;
        Ino_Hit5(a);
        u32 frames = 0;
        while (ObjAt(a).state_word == (kInoHit5 | 0x10000) && frames < 60) {
            Ino_Hit5(a);
            ++frames;
        }
        EXPECT_EQ(ObjAt(a).state_word, kInoGetUp);
        EXPECT_EQ(frames, hard ? 16u : 41u);
    }
}

// ---- Reactions and deaths -----------------------------------------------------------

TEST_F(InoTest, TwoInosReactingAtOnceTakeTheSharedBitInTurn) {
    const GuestAddr a = MakeIno(0, 3000, 0, 0, 1);
    const GuestAddr b = MakeIno(2000, 3000, 0, 0, 2);
    for (const GuestAddr x : {a, b}) ObjAt(x).state_word = kInoFlinch;
    Ino_Flinch(a);
    EXPECT_TRUE(CreatureBits() & kCreatureInoReacting);
    const u16 first_a = ObjAt(a).anim_frame;
    Ino_Flinch(b);
    EXPECT_GT(ObjAt(b).anim_frame, first_a) << "the second starts keys later";
    for (u32 k = 0; k < 30 && ObjAt(a).action == 1; ++k) Ino_Flinch(a);
    EXPECT_EQ(ObjAt(a).state_word, kInoWait);
    EXPECT_FALSE(CreatureBits() & kCreatureInoReacting);
    // Deaths share bit 1, cleared when the body is disabled.
    for (const GuestAddr x : {a, b}) ObjAt(x).state_word = 0x0103;
    Ino_Dead(a);
    Ino_Dead(b);
    EXPECT_GT(ObjAt(b).anim_frame, ObjAt(a).anim_frame);
    // Asks for the body to be disabled and switches off its wall and object tests, so that the
    // handler call is about the removal alone. The dying bit must be free after it, even though
    // the second Ino is still in its death.
    ObjAt(a).flags |= kObjDisableRequest | kObjNoWalls | kObjNoObjTest;
    Ino_Handler(a);
    EXPECT_FALSE(CreatureBits() & kCreatureInoDying);
}

// Step 2 tests the cool-down, turns, then draws in every frame: a draw of
// 15 or less starts the stagger again even on the frame that chose step 3.
TEST_F(InoTest, StaggerStepTwoInTheOrderWritten) {
    // The rows cross the cool-down with the draw. With a high draw, step 3 follows once the
    // cool-down is at 0 and step 2 goes on at 5. With a low one the step is 0 both times, which
    // shows that the draw has the last word.
    struct Case {
        i16 cd;
        bool again;
        u8 step;
    } cases[] = {{0, false, 3}, {0, true, 0}, {5, false, 2}, {5, true, 0}};
    for (const Case& c : cases) {
        const GuestAddr a = MakeIno(0, 3000);
        AimAt(a, 0, 8000);
        // The step is the third byte of the state word, so this enters the stagger directly at
        // step 2. The target is straight ahead, which leaves the turn in that step nothing to do.
        ObjAt(a).state_word = kInoStagger | 0x20000;
        V(a).stagger_cd = c.cd;
        SeedWhere(1, [&](const std::vector<u32>& d) { return (d[0] <= 15) == c.again; });
        Ino_Stagger(a);
        EXPECT_EQ(ObjAt(a).step, c.step) << c.cd << " " << c.again;
    }
}

// Dead and DeadDown fade from the frame after they come to rest (walls and
// objects off, the layers assigned); DeadFire from its first frame.
TEST_F(InoTest, DeathsRestAndFade) {
    Gs().game_type = 1;  // bodies fade in the extra modes
    SetInoAnim(24, 40);
    for (const u32 state_word : {0x0103u, 0x0403u, 0x0803u}) {
        const GuestAddr a = MakeIno(0, 3000);
        ObjAt(a).state_word = state_word;
        ObjAt(a).r = 128;
        // Both hold the number of the first call at which the change was seen, with 0 for not yet.
        // They are looked at after the same call, so a fade in the resting call itself would give
        // equal numbers and fail.
        u32 faded = 0, rested = 0;
        for (u32 k = 1; k <= 200 && faded == 0; ++k) {
            Ino_Die(a);
            if (ObjAt(a).r != 128) faded = k;
            if (rested == 0 && (ObjAt(a).flags & kObjNoWalls)) rested = k;
        }
        if (state_word == 0x0803) {
            EXPECT_EQ(faded, 1u);
        } else {
            EXPECT_GT(rested, 20u) << std::hex << state_word;
            EXPECT_EQ(faded, rested + 1) << std::hex << state_word;
        }
    }
}

// ---- Removal and the fall, through the frame ----------------------------------------------

TEST_F(InoTest, RemovedFarOutsideTheHiddenZoneInTheStoryOnly) {
    // The camera's view quad: x and z within -4000..4000.
    const GuestAddr zone = Crt_malloc(0x40);
    g_fill(zone, 0, 0x40);
    // Four corners as x and z pairs, stored from offset 0x1C of the zone. An Ino at x 10000 lies
    // outside, one at 0 inside.
    const i16 q[8] = {-4000, -4000, -4000, 4000, 4000, 4000, 4000, -4000};
    for (u32 i = 0; i < 8; ++i) g_set_i16(zone + 0x1C + 2 * i, q[i]);
    Gs().camera_view_zone = zone;
    struct Case {
        i16 x;
        u32 d;
        u8 game_type;
        bool removed;
    } cases[] = {{10000, 10001, 0, true}, {10000, 10000, 0, false}, {0, 10001, 0, false}, {10000, 10001, 1, false}};
    for (const Case& c : cases) {
        Gs().game_type = c.game_type;
        EnterPlayer(0, 0, 0, 0);
        const GuestAddr a = MakeIno(c.x, 0);
        ObjAt(a).flags |= kObjNoWalls | kObjNoObjTest;
        AimAt(a, 0, c.d, false);
        V(a).turn_cd = 50;
        // The dying bit and a struggle count are set beforehand so that their clearing can be
        // seen. Removal has to release both; an Ino that stays must leave them alone.
        CreatureBits_Put(kCreatureInoDying);
        PlayerWorkOf(player()).struggle = 30;
        Ino_Handler(a);
        EXPECT_EQ((ObjAt(a).flags & kObjActive) == 0, c.removed) << c.x << " " << c.d << " " << int(c.game_type);
        EXPECT_EQ(PlayerWorkOf(player()).struggle == 0, c.removed);
        EXPECT_EQ((CreatureBits() & kCreatureInoDying) == 0, c.removed);
    }
}

// A floor on layer 2 (y -2000) for x < 0 and none beyond: the pit.
class InoPit : public InoTest {
   protected:
    // The walls close off the full square on both sides of x = 0 while the ground covers only its
    // negative half. An Ino moved past 0 is therefore still inside the room but has nothing under
    // it, which is what starts the fall.
    void SetUp() override {
        InoTest::SetUp();
        std::vector<CollGroupDesc> g;
        CollGroupDesc walls = Outline({{-20000, -20000}, {-20000, 20000}, {20000, 20000}, {20000, -20000}}, 0x0007);
        walls.mask = kCollMaskNotFloor;
        g.push_back(walls);
        CollGroupDesc ground = Outline({{-20000, -20000}, {-20000, 20000}, {0, 20000}, {0, -20000}}, 0x0004);
        ground.kind = 0x41;
        ground.flags.assign(4, 0);
        g.push_back(ground);
        SetCollisionGroups(g);
        EnterPlayer(-6000, -2000, 0, 0);
        Gs().camera_view_zone = 0;
        Flag_Set(3, 10, 1);  // the hidden-zone test forced on: no removal
    }
};

// Run through Ino_Handler because the loss of the floor is noticed in the frame's own steps and
// not in an act. The second pass differs only in a reaction being under way, which gives
// fall_state 2 in place of 1 and makes the death count as a kill.
TEST_F(InoPit, PushedOverThePitItDriftsFallsSplashesAndGoes) {
    for (const bool hit_first : {false, true}) {
        const GuestAddr a = MakeIno(-500, 0, 1024, -2000);
        AimAt(a, 0, 8000, false);
        ObjAt(a).y = -2000;
        V(a).turn_cd = 500;
        ObjAt(a).flags |= kObjNoObjTest;
        // One frame on firm ground is needed first: it stores the place as the ledge, here x -500.
        // The direction of the later drift is taken away from that point.
        Ino_Handler(a);
        ASSERT_EQ(ObjAt(a).action, 0) << "stands on its floor";
        if (hit_first) ObjAt(a).state_word = 0x00010102;  // a flinch
        ObjAt(a).x = 400;                                 // pushed over the edge
        const auto kills0 = Gs().room_kills;
        Ino_Handler(a);
        ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kInoFall);
        EXPECT_EQ(V(a).fall_state, hit_first ? 2 : 1);
        EXPECT_EQ(V(a).ledge[0], -500) << "the ledge is where it stood last";
        // Expected motion, kept beside the real one. The x steps run 200, 196, 192 and the y steps
        // 30, 60, 90; y grows downwards. The drift is compared before its loss of 4 and the fall
        // after its gain of 30, so changing that order would shift the expected values by a frame.
        i16 speed = 200, vy = 0, y = ObjAt(a).y;
        u32 frames = 0;
        while ((ObjAt(a).flags & kObjActive) && frames < 200) {
            const i16 x = ObjAt(a).x;
            Ino_Handler(a);
            ++frames;
            // The frame that removes the Ino ends the loop unchecked, as it need not move the body
            // by the expected amounts.
            if (!(ObjAt(a).flags & kObjActive)) break;
            // Away from the ledge (+x), 200 less 4 a frame; y speeds up by 30.
            EXPECT_EQ(ObjAt(a).x - x, speed) << frames;
            speed = static_cast<i16>(speed - 4);
            vy = static_cast<i16>(vy + 30);
            EXPECT_EQ(ObjAt(a).y - y, vy) << frames;
            y = ObjAt(a).y;
        }
        EXPECT_FALSE(ObjAt(a).flags & kObjActive);
        EXPECT_EQ(Gs().room_kills != kills0, hit_first) << "scored only after a hit";
    }
}

// ---- Holds ------------------------------------------------------------------------

class InoHold : public InoTest {
   protected:
    void SetUp() override {
        InoTest::SetUp();
        Gs().game_mode = 3;
        FrameBuffers();
        SetAnimLength(kHeldAnim0 + 0, 10);  // caught
        SetAnimLength(kHeldAnim0 + 1, 30);  // chewed
        SetAnimLength(kHeldAnim0 + 2, 20);  // let go
        // Pounced on, started from key 6 (frame 72): nine keys of 12 frames,
        // past his frame 90.
        const GuestAddr at = player_test::kAnimRecords + player_test::kAnimBlock * (kHeldAnim0 + 3);
        constexpr u32 kPlayerKeyBytes = (6 * player_test::kBodyParts + 19) & ~3u;
        g_fill(at, 0, player_test::kAnimBlock);
        g_ref<AnimRecord>(at).key_count = 9;
        for (u32 k = 0; k < 9; ++k) g_set_i16(at + sizeof(AnimRecord) + kPlayerKeyBytes * k + 2, 24);
        // Live on frames 0 to 60, so through all of animation 7, and with a radius of 2000 wide
        // enough for the 1500 at which Scene puts the Ino. A smaller box would let the eat miss
        // and the hold tests time out in UntilHeld.
        AttackBox b{};
        b.offset[1] = -500;
        b.radius = 2000;
        b.half_height = 2000;
        b.first = 0;
        b.last = 60;
        b.part = 255;
        // The animation record refers to its boxes by guest address, so the box has to be copied
        // to guest memory before SetInoAnim can be given it.
        boxes_ = Crt_malloc(sizeof(AttackBox));
        g_ref<AttackBox>(boxes_) = b;
        SetInoAnim(7, 60, boxes_);
        SetInoAnim(8, 10);
        SetInoAnim(9, 120);
        SetInoAnim(10, 80);
        SetInoAnim(11, 80);
        SetInoAnim(2, 10);
        SetInoAnim(13, 120);
    }
    // The Ino stands at z -1500 facing +z, with the player at the origin. His default yaw of 2048
    // is half a circle, so the two face each other; the pounce passes 0 and comes from behind. The
    // state is written directly, so no decision or draw comes into it.
    GuestAddr Scene(u32 character, u32 state, i16 player_yaw = 2048) {
        Gs().progress.character = static_cast<u8>(character);
        EnterPlayer(0, 0, 0, player_yaw);
        const GuestAddr a = MakeIno(0, -1500, 0);
        ObjectRecord& o = ObjAt(a);
        o.zone_target[0] = o.zone_target[1] = o.zone_target[2] = 0;
        o.zone_distance = 1500;
        o.zone_heading = 0;
        Enemy_BiteOn(a);
        o.state_word = state;
        return a;
    }
    // One frame in the game's order: input, Ino, player. The Ino therefore sees the player as he
    // was after the frame before. Bleeding is cleared each time so that a loss of health can only
    // come from the attack.
    void Frame(GuestAddr a, u16 raw = 0) {
        P().bleeding = 0;
        g_set_u16(0x87DC12, raw);
        Ino_Handler(a);
        Run(1);
    }
    // Player state 5 is the held one. The limit of n frames turns a missed catch into a failed
    // assertion instead of an endless loop.
    bool UntilHeld(GuestAddr a, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            Frame(a);
            if (P().state == 5) return true;
        }
        return false;
    }
    GuestAddr boxes_ = 0;
};

// Follows the hold through its steps: catch, chewing loop in step 3, letting go in step 4. The
// scaled damages are computed with Damage_Scale and not written out, so they follow the difficulty
// set in the fixture.
TEST_F(InoHold, TheEatCatchesChewsAndLetsGoOnPresses) {
    const GuestAddr a = Scene(0, kInoEat);
    P().health = 1200;
    ASSERT_TRUE(UntilHeld(a, 60));
    EXPECT_EQ(P().health, static_cast<i16>(1200 - Damage_Scale(160)));
    EXPECT_FALSE(ObjAt(a).flags & kObjTargetable);
    EXPECT_TRUE(Token());
    EXPECT_EQ(PlayerWorkOf(player()).breath, 112);
    // Into the chewing; 100 at frame 20 of the loop.
    for (u32 i = 0; i < 40 && ObjAt(a).step != 3; ++i) Frame(a);
    ASSERT_EQ(ObjAt(a).step, 3);
    // Taken once the chewing has begun, so the loss from the catch is already in it and the
    // comparison at frame 20 sees only the chewing's own 100.
    i16 hp = P().health;
    for (u32 i = 0; i < 40 && ObjAt(a).anim_frame != 20; ++i) Frame(a);
    ASSERT_EQ(ObjAt(a).anim_frame, 20);
    EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(100)));
    // Three presses a frame: let go at frame 100 of that loop.
    for (u32 i = 0; i < 200 && ObjAt(a).step == 3; ++i) Frame(a, 0x0007);
    ASSERT_EQ(ObjAt(a).step, 4);
    EXPECT_EQ(ObjAt(a).anim_frame, 0) << "the let-go animation started";
    EXPECT_EQ(Gs().hold_routine, rid::Ino_EatEnd);
    // Not shootable until frame 67 of the letting go.
    bool back = false;
    for (u32 i = 0; i < 100 && ObjAt(a).action == 7; ++i) {
        Frame(a);
        if (ObjAt(a).flags & kObjTargetable) {
            if (!back) {
                EXPECT_GT(ObjAt(a).anim_frame, 67);
            }
            back = true;
        }
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kInoWait);
}

// Same hold, but with character 1 the letting go ends with the Ino on the ground and its lying bit
// set, which opens the lying rows of DamageTable. The presses are given only while it chews, and
// 3000 health keeps him alive until then.
TEST_F(InoHold, ACharacterOtherThanZeroLaysItDown) {
    const GuestAddr a = Scene(1, kInoEat);
    P().health = 3000;
    ASSERT_TRUE(UntilHeld(a, 60));
    for (u32 i = 0; i < 400 && ObjAt(a).action == 7; ++i) Frame(a, ObjAt(a).step == 3 ? 0x0007 : 0);
    EXPECT_EQ(ObjAt(a).state_word, kInoLyingDown);
    EXPECT_TRUE(V(a).view.own_bits & kInoLying);
}

// The flag must stop the catch and not the bite: the 160 is still taken, but the player does not
// enter state 5. The loss is compared once, at the first change of health.
TEST_F(InoHold, WithNoGrabsTheEatOnlyHurts) {
    const GuestAddr a = Scene(0, kInoEat);
    Flag_Set(kFlagNoGrabAttacks, 1);
    P().health = 1200;
    bool hurt = false;
    for (u32 i = 0; i < 70 && ObjAt(a).action == 7; ++i) {
        Frame(a);
        ASSERT_NE(P().state, 5) << "never held";
        if (!hurt && P().health != 1200) {
            hurt = true;
            EXPECT_EQ(P().health, static_cast<i16>(1200 - Damage_Scale(160)));
        }
    }
    EXPECT_TRUE(hurt);
    EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kInoWait) << "the bite ends without a catch";
}

// The health of 30000 outlasts every chew, so that only the count of loops can end the hold. A
// loop is counted when the frame number drops while step 3 holds before and after, which leaves
// out the drop on passing to step 4.
TEST_F(InoHold, WithoutPressesEachLoopAddsOneUntilHeIsFreed) {
    const GuestAddr a = Scene(0, kInoEat);
    P().health = 30000;
    ASSERT_TRUE(UntilHeld(a, 60));
    u32 loops = 0;
    for (u32 i = 0; i < 4000 && ObjAt(a).step != 4; ++i) {
        const u16 before = ObjAt(a).anim_frame;
        const bool chewing = ObjAt(a).step == 3;
        Frame(a);
        if (chewing && ObjAt(a).step == 3 && ObjAt(a).anim_frame < before) ++loops;
    }
    EXPECT_EQ(ObjAt(a).step, 4);
    EXPECT_EQ(loops, 21u) << "the 22nd loop is the one that lets go";
    EXPECT_EQ(ObjAt(a).anim_frame, 0);
}

TEST_F(InoHold, TheChewingEndsTheGameOnceBelowZero) {
    const GuestAddr a = Scene(0, kInoEat);
    P().health = 1200;
    ASSERT_TRUE(UntilHeld(a, 60));
    for (u32 i = 0; i < 40 && ObjAt(a).step != 3; ++i) Frame(a);
    // One point less than a chew takes, set only after the catch has done its own damage. The next
    // chew leaves -1, below zero, and the game mode must then change to 4.
    P().health = static_cast<i16>(Damage_Scale(100) - 1);
    for (u32 i = 0; i < 40 && P().health >= 0; ++i) Frame(a);
    EXPECT_EQ(Gs().game_mode, 4);
}

// The Ino's handler runs alone for the first twelve frames, so the player cannot get up or change
// state by himself, and hit_marks is written again before each call. If he is no longer lying when
// the Ino lands, it has to drop the attack and give the token back.
TEST_F(InoHold, ThePounceOnALyingPlayerAndOnOneUpAgain) {
    for (const bool down : {true, false}) {
        const GuestAddr a = Scene(0, kInoPounce, 0);
        P().health = 3000;
        for (u32 i = 0; i < 12; ++i) {
            P().hit_marks = down ? 2 : 0;
            Ino_Handler(a);
        }
        if (!down) {
            EXPECT_EQ(ObjAt(a).state_word, kInoWait);
            EXPECT_FALSE(Token());
            continue;
        }
        ASSERT_EQ(ObjAt(a).step, 2);
        EXPECT_FALSE(ObjAt(a).flags & kObjTargetable);
        const i16 hp = P().health;
        bool hurt = false;
        for (u32 i = 0; i < 200 && ObjAt(a).action == 8; ++i) {
            Frame(a);
            if (!hurt && P().health != hp) {
                hurt = true;
                EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(200)));
                EXPECT_EQ(P().anim_frame, 91) << "his frame was 90 when the Ino looked; his own step followed";
            }
        }
        EXPECT_TRUE(hurt) << P().anim_frame;
        EXPECT_EQ(ObjAt(a).state_word, kInoWait);
        // Read byte by byte from the low end this is state 2, action 3, step 3. He is out of the
        // hold and in an ordinary reaction, so nothing may still tie him to the Ino, whose token
        // is free again as well.
        EXPECT_EQ(P().state_word, 0x00030302u) << "his hit reaction 3 at step 3";
        EXPECT_FALSE(Token());
    }
}

}  // namespace
}  // namespace creature_test
