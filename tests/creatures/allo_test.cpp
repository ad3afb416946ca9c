// The Allo family: its tables and shape lists in the image, the start-up, the
// think and steering choices, the turn, the seize and toss with the player's
// own handler running, the damage step, rage, deaths and the mode-1 scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "creatures/allo.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "world/animation.h"
#include "world/objects.h"

namespace creature_test {
namespace {

// Part count of the body built in SetUp and the count Allo_Init is expected to leave in
// part_count. The burning death test swaps in a body of 12 to cover missing parts.
constexpr u32 kAlloParts = 18;
constexpr u32 kAlloAnimCount = 32;
// Bytes from one animation key to the next: 6 per part plus 16 more, rounded up to a multiple of
// 4. For 18 parts, 108 + 19 = 127, and clearing the low two bits gives 124. SetAlloAnim uses it to
// find the second key, so a wrong value would put that key's length in the middle of the first.
constexpr u32 kAlloKeyBytes = (6 * kAlloParts + 19) & ~3u;
constexpr u32 kAnimBytes = 0x200;
// The block for entry n lies at this base plus 0x400 * n, with n counted from 0 although only 32
// to 39 are used. Entry 32 is therefore at 0x648000 and entry 39 at 0x649C00.
constexpr GuestAddr kRoomAnims = 0x640000;  // the player room's animations, 0x400 apart
constexpr u32 kRoomAnimBlock = 0x400;

// Reads the tables and shape lists as they stand in the guest image, so it needs neither the room
// nor the made-up animations of AlloTest.
class AlloImage : public GuestTest {};

// Shared scene for the behaviour tests: a room with a player, an 18-part body and animations of
// known length. A test usually calls MakeAllo, then AimAt, then overwrites state_word. That order
// matters, because MakeAllo runs Allo_Init, which sets a state of its own, and AimAt measures from
// the Allo's position.
class AlloTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // A fixed seed makes the Rand8 draws the same on each run, so a choice that depends on
        // chance cannot change from run to run.
        g_set_u16(kRand8State, 0x1234);
        MakeBody(kAlloModel, kAlloParts);
        // One block holds the 32 Allo animations at 0x200 bytes each, 0x4000 in total. SetAlloAnim
        // rewrites a record in place, so a test can change a length without allocating again.
        anims_ = Crt_malloc(kAnimBytes * kAlloAnimCount);
        for (u32 n = 0; n < kAlloAnimCount; ++n) SetAlloAnim(n, 20);
        // Entries 32 to 39 follow the Allo's own 32 in the same table and are the ones a held
        // player plays. They point into the room's block, which lets PlayingAnim tell from an
        // address which of them is running.
        for (u32 n = 32; n < 40; ++n) g_set_u32(kAlloAnims + 4 * n, kRoomAnims + kRoomAnimBlock * n);
    }
    // Allo animation n: `frames` frames at the normal step, an optional
    // attack-box list.
    void SetAlloAnim(u32 n, u32 frames, GuestAddr boxes = 0) {
        const GuestAddr at = anims_ + kAnimBytes * n;
        // The slot is cleared first so that nothing of an earlier length or attack-box list
        // survives when a test sets the same animation again.
        g_fill(at, 0, kAnimBytes);
        AnimRecord& r = g_ref<AnimRecord>(at);
        r.key_count = 2;
        r.attack_boxes = boxes;
        // The first key's halfword at offset 2 carries the length as twice the frame count, so 20
        // frames are stored as 40. The second key gets 2 in the same place.
        g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(2 * frames));
        g_set_i16(at + sizeof(AnimRecord) + kAlloKeyBytes + 2, 2);
        g_set_u32(kAlloAnims + 4 * n, at);
    }
    // An Allo started by its own start-up at (x, y, z) in slot 1.
    GuestAddr MakeAllo(i16 x, i16 z, i16 yaw = 0, i16 y = 0) {
        // state_word is zeroed so that Allo_Init starts from a blank state. It then chooses the
        // first act itself (0x0201 or 0x0701 in the start-up test), which is why callers set their
        // own state only after this returns.
        const GuestAddr a = MakeCreature(1, x, y, z, yaw, 0);
        ObjAt(a).state_word = 0;
        Allo_Init(a);
        return a;
    }
    // The aim point straight along +z at distance d; the yaw such that the
    // signed angle to it is `a`.
    void AimAt(GuestAddr allo, i32 a, u32 d, bool direct = true) {
        // The target has the Allo's own x and a larger z, so its direction is yaw 0 and the signed
        // angle to it is simply minus the yaw. For a = 1600 the yaw becomes -1600 & 4095 = 2496.
        // The distance is stored separately: d need not match the 1000 units at which the point
        // really lies.
        ObjectRecord& o = ObjAt(allo);
        o.zone_target[0] = o.x;
        o.zone_target[1] = 0;
        o.zone_target[2] = static_cast<i16>(o.z + 1000);
        o.yaw = static_cast<i16>(-a & 4095);
        o.zone_distance = d;
        o.zone_heading = direct ? 0 : 1;
    }
    ObjectRecord& P() { return ObjAt(player()); }
    AlloView& V(GuestAddr a) { return AlloAt(a); }
    GuestAddr anims_ = 0;
};


// An animation of F frames ends on its step F + 1, frame F.
constexpr u32 EndsOnStep(u32 frames) { return frames + 1; }

TEST_F(AlloImage, TablesAndShapeListsLieBackToBack) {
    // Fills the places of actions that have no routine. Within a table the position is the action
    // number, so the gaps must stay. The state word reads state, action, step, variant from the
    // low byte up: 0x0901 is state 1 (Allo_Normal) with action 9, and the tenth act entry is
    // Allo_Bite.
    const u32 N = rid::Nothing;
    // Main, think, act, hit, die and attack-hit, one after the other.
    const std::vector<u32> want = {rid::Allo_Init,
                                   rid::Allo_Normal,
                                   rid::Allo_Hit,
                                   rid::Allo_Die,
                                   rid::Generic_Step,
                                   rid::Allo_ThinkIdle,
                                   rid::Allo_ThinkWalk,
                                   rid::Allo_ThinkRun,
                                   N,
                                   N,
                                   rid::Allo_ThinkBack,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Allo_ThinkLunge,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Allo_Idle,
                                   rid::Allo_Walk,
                                   rid::Allo_Run,
                                   rid::Allo_Leap,
                                   rid::Allo_Turn,
                                   rid::Allo_Back,
                                   rid::Allo_Roar,
                                   rid::Allo_Enter,
                                   rid::Allo_Anger,
                                   rid::Allo_Bite,
                                   rid::Allo_Lunge,
                                   rid::Allo_SnapUp,
                                   rid::Allo_Snap,
                                   rid::Allo_Toss,
                                   rid::Allo_Sidestep,
                                   rid::Allo_Dash,
                                   rid::Allo_Damage,
                                   rid::Allo_Flinch,
                                   rid::Allo_Stagger,
                                   rid::Allo_Fall,
                                   N,
                                   rid::Allo_DieA,
                                   rid::Allo_DieB,
                                   rid::Allo_DieA,
                                   N,
                                   N,
                                   N,
                                   rid::Allo_LeapHit,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Allo_BiteHit,
                                   rid::Allo_LungeHit,
                                   rid::Allo_SnapUpHit,
                                   rid::Allo_SnapHit,
                                   N,
                                   rid::Allo_SideHit,
                                   N};
    // The tables hold 5 main, 16 think, 16 act, 4 hit, 4 die and 16 attack-hit entries, 61 words
    // together. The size is asserted first because the loop below would otherwise compare words
    // that lie outside the tables.
    ASSERT_EQ(want.size(), (kAlloTablesEnd - kAlloMain) / 4);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kAlloMain + 4 * i), want[i]) << "entry " << i;
    EXPECT_EQ(Creature_Family(kFamAllo).tables[kTabMain], kAlloMain);
    EXPECT_TRUE(TablesChained(Creature_Family(kFamAllo), kAlloTablesEnd));
    // The shape lists: {x, y, z, radius, half-height, part | more << 8}.
    struct Shape {
        GuestAddr at;
        std::vector<std::vector<i16>> entries;
    };
    // The flag in bit 8 of the last halfword tells that another entry follows. It is set on each
    // entry but the last of a list: 3 | 1 << 8 is 0x0103, while the closing 17 stands alone. A
    // list reordered without moving the flag would end early or run into the next one.
    const Shape shapes[] = {
        {kAlloCylinders,
         {{0, 200, 500, 400, 500, 3 | 1 << 8},
          {0, 1100, 0, 800, 1700, 0 | 1 << 8},
          {0, 700, -100, 650, 1000, 2 | 1 << 8},
          {0, 900, -500, 600, 1400, 17}}},
        {kAlloBody, {{0, 0, 0, 1200, 1400, 0}}},
        {kAlloSpheres,
         {{0, 1100, 0, 800, 1700, 0 | 1 << 8},
          {0, 500, -500, 600, 700, 17 | 1 << 8},
          {0, 200, 500, 600, 500, 3 | 1 << 8},
          {0, 700, -100, 900, 1000, 2}}},
    };
    for (const Shape& s : shapes) {
        for (size_t e = 0; e < s.entries.size(); ++e) {
            for (size_t k = 0; k < 6; ++k) {
                EXPECT_EQ(g_i16(s.at + 12 * static_cast<u32>(e) + 2 * static_cast<u32>(k)), s.entries[e][k])
                    << std::hex << s.at << " entry " << e << " half " << k;
            }
        }
    }
    // Four sphere entries of 12 bytes end exactly where the main table begins, so a fifth entry
    // would overwrite the routine tables.
    EXPECT_EQ(kAlloSpheres + 4 * 12, kAlloMain);
}

TEST_F(AlloTest, StartUpByRoomGameTypeDifficultyAndSpawnBit) {
    struct Case {
        u8 stage, room, game_type, difficulty;
        i16 spawn;
        i32 mode;
        u32 flags;
        i16 hp;
        u32 state;
        u8 look_part;
    };
    // The mode is 1 for stage 8 room 8 in game type 0, and 2 for a nonzero game type even in that
    // same room. Health halves or doubles around 5000: 2500 on difficulty 0, 10000 on difficulty
    // 2. Spawn values 0x20 and 0x21 begin with Enter (0x0701), while 0x10 begins with Run
    // (0x0201), so it is bit 5 that decides.
    const Case cases[] = {
        {1, 2, 0, 1, 0, 0, 0x100D, 5000, 0x0201, 7},     {8, 8, 0, 1, 0, 1, 0x100D, 5000, 0x0201, 7},
        {8, 8, 1, 2, 0x20, 2, 0x100B, 10000, 0x0701, 0}, {1, 2, 0, 0, 0x21, 0, 0x100D, 2500, 0x0701, 7},
        {3, 4, 2, 1, 0x10, 2, 0x100B, 5000, 0x0201, 0},
    };
    for (const Case& c : cases) {
        Gs().stage = c.stage;
        Gs().room = c.room;
        Gs().game_type = c.game_type;
        Gs().progress.difficulty = c.difficulty;
        // Both are set to the opposite of what start-up should leave: all creature bits on and the
        // damage flag off. The checks below can then pass only if Allo_Init really clears the one
        // and sets the other.
        CreatureBits_Put(0xFFFFFFFF);
        Flag_Set(kFlagDamageTwoAndHalf, 0);
        const GuestAddr a = MakeCreature(1, 0, 0, 3000, 0, 0);
        ObjAt(a).state_word = 0;
        ObjAt(a).flags |= 0x810;  // an enemy set's bits go
        ObjAt(a).spawn_param = c.spawn;
        Allo_Init(a);
        const ObjectRecord& o = ObjAt(a);
        const std::string at = std::to_string(c.stage) + "/" + std::to_string(c.room) + " type " +
                               std::to_string(c.game_type) + " difficulty " + std::to_string(c.difficulty);
        EXPECT_EQ(V(a).mode_word, c.mode) << at;
        EXPECT_EQ(o.flags, c.flags) << at;
        EXPECT_EQ(o.health, c.hp) << at;
        EXPECT_EQ(o.max_health, c.hp) << at;
        EXPECT_EQ(o.state_word, c.state) << at;
        EXPECT_EQ(o.look_part, c.look_part) << at;
        EXPECT_EQ(CreatureBits(), 0u) << at;
        EXPECT_EQ(Flag_Check(kFlagDamageTwoAndHalf), 1u) << at;
        EXPECT_TRUE(V(a).view.own_bits & kAlloLooks) << at;
        EXPECT_EQ(o.anim_set, kAlloAnims);
        EXPECT_EQ(o.cylinders_b, kAlloCylinders);
        EXPECT_EQ(o.cylinders_a, kAlloBody);
        EXPECT_EQ(o.hit_spheres, kAlloSpheres);
        EXPECT_EQ(o.part_count, kAlloParts);
    }
}

// The think routines and the steering, one frame each from a chosen scene.
TEST_F(AlloTest, ThinkAndSteerChoices) {
    // Stands for a result that depends on the random draw. Such rows check the token and, unless
    // draws is -1, how many draws were taken.
    constexpr u32 kAny = 0xFFFFFFFF;
    // The rows fill the members in order, so a new member in the middle shifts the meaning of each
    // row. The last two may be left out, and their defaults still assert something: the Allo must
    // not hold the token and must have taken no Rand8 draw.
    struct Case {
        const char* what;
        u32 state;  // before
        i32 a;
        u32 d;
        bool direct = true;
        i16 player_floor = 0;
        bool token_taken = false;
        i32 recovery = 0;
        bool rage = false;
        bool lying = false;
        bool no_grabs = false;
        i16 wall_timer = 0;
        i16 turn_lock = 0;
        i16 dash_lock = 180;
        i16 no_run = 0;
        u32 want;            // StateWord after (kAny: not checked)
        bool token = false;  // the Allo holds the token after
        i32 draws = 0;       // Rand8 draws taken (-1: not checked)
    };
    // Read the rows against each other for the limits. From Walk with the aim point straight
    // ahead, 2999 gives Snap, 3500 gives Idle and 5001 gives Run. The wanted word starts a new act
    // at step 0, with the variant in the top byte: 0x01000E01 is Sidestep, variant 1, the mirror
    // of 0x00000E01.
    const Case cases[] = {
        {"idle: other floor runs", 0x00020001, 0, 3000, true, 2, false, 0, false, false, false, 0, 0, 180, 0, 0x0201},
        {"idle: close and ahead bites", 0x00020001, 100, 4999, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x0901, true},
        {"idle: bite needs the token: backs away", 0x00020001, 100, 4999, true, 0, true, 0, false, false, false, 0, 0,
         180, 0, kAny, false, 1},
        {"idle: lying player tossed", 0x00020001, 50, 3000, true, 0, false, 10, false, true, false, 0, 0, 180, 0,
         0x0D01, true},
        {"idle: no toss with (2,26)", 0x00020001, 50, 3000, true, 0, false, 10, false, true, true, 0, 0, 180, 0, kAny,
         false, -1},
        {"idle: far side sidesteps", 0x00020001, 1100, 3000, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x00000E01, true},
        {"idle: other side sidesteps", 0x00020001, -1100, 3000, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x01000E01, true},
        {"idle: far runs", 0x00020001, 0, 6000, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x0201},
        {"idle: only step 2 thinks", 0x00010001, 0, 6000, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x00010001},
        {"walk: close snaps", 0x00010101, 0, 2999, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x0C01, true},
        {"walk: lying player tossed", 0x00010101, 0, 2501, true, 0, false, 5, false, true, false, 0, 0, 180, 0, 0x0D01,
         true},
        {"walk: far runs", 0x00010101, 0, 5001, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x0201},
        {"walk: no run after a roar", 0x00010101, 0, 5001, true, 0, false, 0, false, false, false, 0, 0, 180, 30,
         0x00010101},
        {"walk: near without a bite idles", 0x00010101, 0, 3500, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x0001},
        {"run: lunge", 0x00020201, 0, 5999, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x0A01, true},
        {"run: recovering roars", 0x00020201, 0, 4000, true, 0, false, 20, false, false, false, 0, 0, 180, 0, 0x0601},
        {"run: step 1 does not think", 0x00010201, 0, 5999, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x00010201},
        {"steer: player two up snaps up", 0x00010101, 0, 3499, true, 2, false, 0, false, false, false, 0, 0, 180, 0,
         0x0B01, true},
        {"steer: turn right", 0x00010101, 1600, 8000, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x00000401},
        {"steer: turn half right", 0x00010101, 1200, 8000, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x02000401},
        {"steer: turn left", 0x00010101, -1600, 8000, true, 0, false, 0, false, false, false, 0, 0, 180, 0, 0x01000401},
        {"steer: turn half left", 0x00010101, -1200, 8000, true, 0, false, 0, false, false, false, 0, 0, 180, 0,
         0x03000401},
        {"steer: turn lock sidesteps", 0x00010101, -1200, 8000, true, 0, false, 0, false, false, false, 0, 30, 180, 0,
         0x01000E01, true},
        {"steer: rage never turns (and idles near)", 0x00010101, 1600, 8000, true, 0, false, 0, true, false, false, 0,
         0, 180, 0, 0x0001},
        {"steer: the dash lock free draws once", 0x00010101, 1600, 8000, true, 0, false, 0, false, false, false, 0, 0,
         0, 0, kAny, false, 1},
        {"steer: the wall timer's last frame backs away", 0x00010101, 0, 8000, true, 0, false, 0, false, false, false,
         1, 0, 180, 0, kAny, false, 2},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeAllo(0, -3000);
        ObjAt(a).state_word = c.state;
        AimAt(a, c.a, c.d, c.direct);
        P().floor_layer = c.player_floor;
        P().hit_marks = c.lying ? 2 : 0;
        // Taken after AimAt, which changes the Allo's yaw, so that the two face the same way in
        // each row.
        P().yaw = ObjAt(a).yaw;
        // Only the shared bit is set here, not the Allo's own fight flag. A taken token thus
        // belongs to someone else, and the write also clears a token that the previous row's
        // attack left behind.
        CreatureBits_Put(c.token_taken ? kCreatureToken : 0);
        Flag_Set(kFlagNoGrabAttacks, c.no_grabs ? 1 : 0);
        AlloView& v = V(a);
        v.recovery = c.recovery;
        // A timer at 0 would end the rage in the idle loop, so it is kept running for the rows
        // that set the rage bit.
        v.rage_timer = 450;
        if (c.rage) v.view.own_bits |= kAlloRage;
        v.wall_timer = c.wall_timer;
        v.turn_lock = c.turn_lock;
        v.dash_lock = c.dash_lock;
        v.no_run = c.no_run;
        // The draws are counted by replay: the generator is put back to this seed, Rand8 is called
        // the expected number of times, and the two end states must agree. This also catches a
        // draw whose value had no visible effect. With 0 draws the state must not have moved at
        // all.
        const u16 seed = g_u16(kRand8State);
        // Only the think table is run, by the current action. The steering rows start from Walk,
        // so Allo_Steer is reached through the think routine, and no act routine gets to change
        // the state before the check.
        Creature_Run(a, Creature_Family(kFamAllo), kTabThink, ObjAt(a).action);
        if (c.draws >= 0) {
            const u16 after = g_u16(kRand8State);
            g_set_u16(kRand8State, seed);
            for (i32 k = 0; k < c.draws; ++k) Rand8();
            EXPECT_EQ(after, g_u16(kRand8State)) << c.what << ": " << c.draws << " draws";
        }
        if (c.want != kAny) {
            EXPECT_EQ(ObjAt(a).state_word, c.want) << c.what;
        }
        EXPECT_EQ((ObjAt(a).fight_flags & kFightToken) != 0, c.token) << c.what;
        if (c.token) {
            // Holding the token takes two marks, the Allo's fight flag and the shared bit that
            // keeps others from attacking. Both must be set together.
            EXPECT_EQ(CreatureBits() & kCreatureToken, kCreatureToken) << c.what;
        }
    }
}

// The dash draw: with the dash lock free and a low draw the Allo dashes,
// even when a big turn would follow in the same steering.
TEST_F(AlloTest, SteerStopsAtItsFirstChoice) {
    // With these values and the dash lock at 180, the table above expects a right turn (0x0401).
    // With the lock at 0 the dash is tried first, and it has to win without the turn being applied
    // on top.
    const GuestAddr a = MakeAllo(0, -3000);
    ObjAt(a).state_word = 0x00010101;
    AimAt(a, 1600, 8000);
    V(a).dash_lock = 0;
    u16 seed = 0;
    // Looks for a seed whose first draw has a low byte of at most 15, the range in which the Allo
    // dashes. Searching keeps the test free of a hard-coded seed. The search itself moves the
    // generator, so the seed has to be written back afterwards.
    for (u32 s = 1; s < 0x10000; ++s) {
        g_set_u16(kRand8State, static_cast<u16>(s));
        if ((Rand8() & 0xFF) <= 15) {
            seed = static_cast<u16>(s);
            break;
        }
    }
    g_set_u16(kRand8State, seed);
    const std::vector<u32> draws = Draws(2);
    // A return of 1 means the steering has chosen and the caller must not choose again. 0x0F01 is
    // action 15, Dash, and the dash reloads its own lock to 180 frames.
    EXPECT_EQ(Allo_Steer(a), 1u);
    EXPECT_EQ(ObjAt(a).state_word, 0x0F01u);
    EXPECT_EQ(V(a).dash_lock, 180);
    EXPECT_EQ(V(a).turn_lock, 0);  // no turn chosen after it
    // One draw taken.
    g_set_u16(kRand8State, seed);
    Rand8();
    EXPECT_EQ(Draws(1)[0], draws[1]);
}

// A wall ahead with no step: the wall-avoidance timer starts, the Allo still
// turns by at most 40 toward the aim point, and the steering has chosen.
TEST_F(AlloTest, AWallWithoutAStepStillTurns) {
    // Facing the room's ledge (z 1000) at the side wall, where one rail of
    // the step test lies outside the room.
    const GuestAddr a = MakeAllo(4500, 0, 0);
    ObjectRecord& o = ObjAt(a);
    o.state_word = 0x00010101;
    // From (4500, 0) the point lies 500 across and 1500 ahead, an angle of about 210 in units of
    // 4096 to the turn. That is well over the limit of 40, so the yaw checked below shows the
    // limit and not the whole angle.
    o.zone_target[0] = 5000;
    o.zone_target[2] = 1500;
    o.zone_distance = 8000;
    o.zone_heading = 0;
    // With the lock running no dash is drawn, so the wall is what decides the outcome.
    V(a).dash_lock = 180;
    // These two asserts prove the premise: a wall is found ahead and no step is. If the room's
    // shape changed, the test would stop here and not report a steering error.
    ASSERT_NE(Wall_Ahead(a, 1700), 0u);
    ASSERT_EQ(Step_Ahead(a, 3500, 1200, 0), 0u);
    // It returns 1 although the state word stays the same. Starting the wall timer and turning a
    // little count as the choice for this frame.
    EXPECT_EQ(Allo_Steer(a), 1u);
    EXPECT_EQ(V(a).wall_timer, 20);
    EXPECT_EQ(o.state_word, 0x00010101u);
    EXPECT_EQ(o.yaw, 40);
}

// The turn on the spot: the yaw at the end is the start + a when (a - turn)
// divides by the frames; else the correction is cut toward zero.
TEST_F(AlloTest, TurnEndsFacingTheAimPoint) {
    struct Case {
        i32 a;
        u32 variant, frames;
        i32 gained;
    };
    // A full turn variant makes 2048 and a half one 1024, and the rest is spread over the frames.
    // For 1568 in 48 frames, (1568 - 2048) / 48 = -10 each, which comes out exactly. For 1600 the
    // share is -448 / 48, cut to -9, so the turn gains 2048 - 432 = 1616 and overshoots by 16.
    const Case cases[] = {
        {1568, 0, 48, 1568}, {1204, 2, 30, 1204}, {-1568, 1, 48, -1568}, {-1204, 3, 30, -1204}, {1600, 0, 48, 1616},
    };
    const u32 anims[4] = {1, 4, 5, 6};
    for (const Case& c : cases) {
        // An animation of F frames ends on step F + 1, so one of 47 frames gives the 48 steps
        // wanted. The four animations get the same length, so it does not matter here which one a
        // variant plays.
        for (u32 n : anims) SetAlloAnim(n, c.frames - 1);
        const GuestAddr a = MakeAllo(0, -3000);
        AimAt(a, c.a, 8000);
        const i16 start = ObjAt(a).yaw;
        ObjAt(a).state_word = 0x0401 | c.variant << 24;
        // This first call only starts the act. The steps of the turn are counted from the next
        // call, so the loop makes exactly c.frames of them and checks before each that the turn is
        // still on.
        Allo_Turn(a);
        for (u32 k = 0; k < c.frames; ++k) {
            ASSERT_EQ(ObjAt(a).action, 4) << c.a << " ended early at " << k;
            Allo_Turn(a);
        }
        EXPECT_EQ(ObjAt(a).state_word, 0x0101u) << c.a;
        EXPECT_EQ(ObjAt(a).yaw, static_cast<i16>((start + c.gained) & 4095)) << c.a;
        // turn_made holds the part of the turn not yet given to the yaw. It must be back at 0 at
        // the end, or a later hit would add it a second time.
        EXPECT_EQ(V(a).turn_made, 0);
    }
}

// A hit in the middle of a turn gives the yaw the share of the turn made.
TEST_F(AlloTest, AHitCutsATurnShortAndKeepsTheShareMade) {
    SetAlloAnim(1, 47);
    const GuestAddr a = MakeAllo(0, -3000);
    AimAt(a, 1568, 8000);
    const i16 start = ObjAt(a).yaw;
    ObjAt(a).state_word = 0x0401;
    Allo_Turn(a);
    for (u32 k = 0; k < 20; ++k) Allo_Turn(a);
    // The share per step is cut to a whole number: 2048 / 48 is 42, so 20 steps make 840.
    EXPECT_EQ(V(a).turn_made, 20 * (2048 / 48));
    // Tells Allo_Damage which state the hit broke into, here the unfinished turn.
    V(a).prev_state = ObjAt(a).state_word;
    Shoot(a, 100, 2, 0);
    ObjAt(a).hit_sphere = 2;
    ObjAt(a).hit_kind = 3;
    ObjAt(a).knock_class = 3;  // a flinch: a fresh reaction
    Allo_Damage(a);
    EXPECT_EQ(ObjAt(a).action, 1);
    // The correction of -10 has been applied to the yaw on each of the 20 steps, while the 42 per
    // step waited in turn_made. From 2528 this gives 2528 - 200 + 840 = 3168. Without the last
    // term the body would snap back to where it began.
    EXPECT_EQ(ObjAt(a).yaw, static_cast<i16>((start - 20 * 10 + 20 * 42) & 4095));
    EXPECT_EQ(V(a).turn_made, 0);
}


// The damage step from an Allo idling (Idle step 1, which runs on unchanged).
TEST_F(AlloTest, DamageStepReactionsLossAndDeath) {
    // The members are given in order, and the defaults at the end state what an ordinary hit
    // leaves alone: the guard, the kill value, the kill count and the died bit. The cooldown
    // defaults to 10.
    struct Case {
        const char* what;
        u8 sphere = 2;
        u8 weapon = 3;
        i16 kind = 2;
        bool attacking = false;  // OwnBits bit 2
        bool window = false;     // FightFlags bit 3
        bool rage = false;
        i16 guard = 1000;
        i32 mode = 0;
        i16 player_floor = 0;
        i16 hp = 5000;
        i8 value = 0;
        bool died_before = false;  // CreatureBits bit 1
        u16 want_state;            // top state and action
        i16 want_hp;
        i16 want_guard = 1000;
        i8 want_value = 0;
        u8 want_cooldown = 10;
        u32 kills = 0;
        bool died_after = false;
    };
    // Damage is 1000 before the factors. A hit that causes no reaction costs a fifth (200), and
    // sphere 0 multiplies by 1.5 (1500). Rage divides by 4: 1500 becomes 375, the guard falls from
    // 1000 to 625 and, as it holds, the health loses only 375 / 5 = 75. With a guard of 100 it
    // falls to -275, and the whole 375 is lost.
    const Case cases[] = {
        {"plain hit: a fifth", 2, 3, 2, false, false, false, 1000, 0, 0, 5000, 0, false, 0x0001, 4800},
        {"window x1.5", 2, 3, 2, false, true, false, 1000, 0, 0, 5000, 0, false, 0x0001, 4700},
        {"sphere 0 staggers, x1.5 (above 1000: overload)", 0, 3, 2, false, false, false, 1000, 0, 0, 5000, 0, false,
         0x0202, 3500, 1000, 0, 60},
        {"sphere 1, player on another floor: fall", 1, 3, 2, false, false, false, 1000, 0, 2, 5000, 0, false, 0x0302,
         3500},
        {"attack frames knock down, value -5", 2, 3, 2, true, false, false, 1000, 0, 0, 5000, 0, false, 0x0302, 4000,
         1000, -5},
        {"value stops at -50", 2, 3, 2, true, false, false, 1000, 0, 0, 5000, -48, false, 0x0302, 4000, 1000, -50},
        {"weapon 16 does not knock down", 2, 16, 2, true, false, false, 1000, 0, 0, 5000, 0, false, 0x0001, 4800},
        {"hit kind 3 flinches over the fall", 0, 3, 3, true, false, false, 1000, 0, 2, 5000, 0, false, 0x0102, 3500,
         1000, -5},
        {"weapon 4: kind 4, a third", 2, 4, 2, false, false, false, 1000, 0, 0, 5000, 0, false, 0x0001, 4934, 1000, 0,
         20},
        {"rage: the guard holds off a reaction", 0, 3, 2, false, false, true, 1000, 0, 0, 5000, 0, false, 0x0001, 4925,
         625},
        {"rage: a plain hit costs the guard a fifth", 2, 3, 2, false, false, true, 1000, 0, 0, 5000, 0, false, 0x0001,
         4950, 950},
        {"rage: the guard used up reacts", 0, 3, 2, false, false, true, 100, 0, 0, 5000, 0, false, 0x0202, 4625, -275},
        {"mode 1: a quarter and still reacts", 0, 3, 2, false, false, true, 1000, 1, 0, 5000, 0, false, 0x0202, 4625},
        {"fresh at 0 dies", 0, 3, 2, false, false, false, 1000, 0, 0, 1500, 0, false, 0x0203, -1, 1000, 0, 10, 1},
        {"plain at 0 lives", 2, 3, 2, false, false, false, 1000, 0, 0, 200, 0, false, 0x0001, 0},
        {"plain below 0 dies", 2, 3, 2, false, false, false, 1000, 0, 0, 199, 0, false, 0x0103, -1, 1000, 0, 10, 1},
        {"mode 1: the first death",
         2,
         3,
         3,
         false,
         false,
         true,
         1000,
         1,
         0,
         100,
         0,
         false,
         0x0103,
         -1,
         1000,
         0,
         10,
         1,
         true},
        {"mode 1: the second death plays DieB",
         2,
         3,
         3,
         false,
         false,
         true,
         1000,
         1,
         0,
         100,
         0,
         true,
         0x0203,
         -1,
         1000,
         0,
         10,
         1,
         true},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeAllo(0, -3000);
        ObjectRecord& o = ObjAt(a);
        AlloView& v = V(a);
        AimAt(a, 0, 8000);
        v.mode_word = c.mode;
        // Idle step 1 is the state a hit without a reaction goes back to. This is why those rows
        // expect 0x0001.
        v.prev_state = 0x00010001;
        // Animation 22 is the one Idle plays. It is started by hand because the act is set without
        // running Idle's own first step, and a hit without a reaction lets Idle run on in the same
        // call.
        Anim_Start(a, 22, 0, 64, 0);
        if (c.attacking) v.view.own_bits |= kAlloAttacking;
        if (c.rage) v.view.own_bits |= kAlloRage;
        v.guard = c.guard;
        if (c.window) o.fight_flags |= kFightWindow;
        o.health = c.hp;
        o.kill_value = c.value;
        P().floor_layer = c.player_floor;
        CreatureBits_Put(c.died_before ? kCreatureAlloDied : 0);
        Shoot(a, 1000, c.kind, 0);
        o.hit_sphere = c.sphere;
        // The field hit_kind receives the row's weapon number. The row's kind, which picks the
        // reaction, has already gone in through Shoot.
        o.hit_kind = c.weapon;
        // The kill count adds up over the rows, so each row compares only its own difference.
        const u32 kills = Gs().room_kills;
        Creature_Run(a, Creature_Family(kFamAllo), kTabMain, o.state);
        // Step and variant are masked off, since the reaction has already run in this call and may
        // have moved on from step 0.
        EXPECT_EQ(o.state_word & 0xFFFF, c.want_state) << c.what;
        EXPECT_EQ(o.health, c.want_hp) << c.what;
        EXPECT_EQ(v.guard, c.want_guard) << c.what;
        EXPECT_EQ(o.kill_value, c.want_value) << c.what;
        if (c.want_state != 0x0302) {
            EXPECT_EQ(o.hit_cooldown, c.want_cooldown) << c.what;
        }
        EXPECT_EQ(Gs().room_kills - kills, c.kills) << c.what;
        EXPECT_EQ((CreatureBits() & kCreatureAlloDied) != 0, c.died_after) << c.what;
        // A death leaves the health at exactly -1, whatever the loss was, and the body can no
        // longer be targeted. A living Allo may stand at 0, as the plain hit on 200 shows.
        if (c.want_hp < 0) {
            EXPECT_FALSE(o.flags & kObjTargetable) << c.what;
        }
    }
}


// The blows of the attack-hit routines, face to face and from behind; only
// step 1 of the act strikes.
TEST_F(AlloTest, AttackBlowsByFacing) {
    struct Case {
        u32 id;
        u8 action;
        bool behind;
        u16 damage;
        u8 kind, variant;
    };
    // The damage and the kind do not follow the facing in one common way. The leap does the same
    // from both sides, the upward snap hits harder from behind but stays kind 1, and the others
    // change to kind 2 with variant 30.
    const Case cases[] = {
        {rid::Allo_LeapHit, 3, false, 220, 2, 30},   {rid::Allo_LeapHit, 3, true, 220, 2, 30},
        {rid::Allo_LungeHit, 10, false, 200, 1, 0},  {rid::Allo_LungeHit, 10, true, 250, 2, 30},
        {rid::Allo_SnapUpHit, 11, false, 200, 1, 0}, {rid::Allo_SnapUpHit, 11, true, 250, 1, 0},
        {rid::Allo_SnapHit, 12, false, 180, 1, 0},   {rid::Allo_SnapHit, 12, true, 220, 2, 30},
        {rid::Allo_SideHit, 14, false, 180, 1, 0},   {rid::Allo_SideHit, 14, true, 220, 2, 30},
    };
    Gs().progress.difficulty = 1;
    for (const Case& c : cases) {
        for (const u8 step : {u8{1}, u8{2}}) {
            // The Allo stands at z -1500 with yaw 0, looking at the origin. A player with yaw 0
            // looks the same way and so turns its back, and one with 2048 faces it.
            EnterPlayer(0, 0, 0, c.behind ? 0 : 2048);
            const GuestAddr a = MakeAllo(0, -1500, 0);
            ObjAt(a).state_word = 0x01u | static_cast<u32>(c.action) << 8 | static_cast<u32>(step) << 16;
            RoutineCall(c.id, a);
            const std::string at = std::to_string(c.action) + (c.behind ? " behind" : " face") + " step " +
                                   std::to_string(step);
            // Step 2 is the counter-check: the same routine in the same place must leave the
            // player alone.
            if (step != 1) {
                EXPECT_NE(P().state, 2) << at;
                continue;
            }
            EXPECT_EQ(P().state, 2) << at;
            EXPECT_EQ(P().action, c.kind) << at;
            EXPECT_EQ(P().variant, c.variant) << at;
            EXPECT_EQ(P().hit_damage, c.damage) << at;
        }
    }
}

// The player turns its back while the facings differ by less than a quarter
// turn: the lunge's blow from behind is the heavy one.
TEST_F(AlloTest, TheBackIsTurnedBelowAQuarterTurnOfDifference) {
    // A quarter turn is 1024. 1023 still counts as behind and 1024 does not. The difference is
    // measured the short way round: 3073 is 4096 - 3073 = 1023 away and counts as behind, while
    // 3072 is 1024 away and does not.
    struct Case {
        i16 player_yaw;
        bool behind;
    } cases[] = {{0, true}, {1023, true}, {1024, false}, {2048, false}, {3072, false}, {3073, true}};
    Gs().progress.difficulty = 1;
    for (const Case& c : cases) {
        EnterPlayer(0, 0, 0, c.player_yaw);
        const GuestAddr a = MakeAllo(0, -1500, 0);
        ObjAt(a).state_word = 0x01u | 10u << 8 | 1u << 16;
        RoutineCall(rid::Allo_LungeHit, a);
        EXPECT_EQ(P().hit_damage, c.behind ? 250 : 200) << "player yaw " << c.player_yaw;
        EXPECT_EQ(P().action, c.behind ? 2 : 1) << "player yaw " << c.player_yaw;
    }
}

// Allo_FrameFar draws first on every call; without rage an odd draw keeps
// the attack.
TEST_F(AlloTest, FrameFarDrawsFirstOnEveryCall) {
    const GuestAddr a = MakeAllo(0, -3000);
    AimAt(a, 0, 8000);
    // Frame 3 lies before the limit of 10 passed below, so the decision is still open. At or past
    // the limit the attack is kept whatever the distance.
    ObjAt(a).anim_frame = 3;
    for (u32 k = 0; k < 8; ++k) {
        // Looks at the coming draw without using it up, so the routine then draws the same value.
        // A return of 0 keeps the attack and 1 gives it up.
        const u32 draw = Draws(1)[0];
        const u32 want = (draw & 1) ? 0 : 1;
        EXPECT_EQ(Allo_FrameFar(a, 10, 5000), want) << k;
    }
    V(a).view.own_bits |= kAlloRage;
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Allo_FrameFar(a, 10, 5000), 1u) << "rage ignores the draw";
    // The attack is kept here because the frame has been reached, yet the generator must still
    // have moved. Drawing only when the value is needed would shift the random sequence for
    // everything that follows.
    const u16 seed = g_u16(kRand8State);
    EXPECT_EQ(Allo_FrameFar(a, 3, 5000), 0u) << "from the frame on it is kept";
    EXPECT_NE(g_u16(kRand8State), seed);
    // 5000 equals the limit and still counts as near, which is enough to keep the attack even in
    // rage. An angle of 300 at the same distance is not.
    AimAt(a, 0, 5000);
    ObjAt(a).anim_frame = 3;
    EXPECT_EQ(Allo_FrameFar(a, 10, 5000), 0u) << "near and ahead";
    AimAt(a, 300, 5000);
    ObjAt(a).anim_frame = 3;
    EXPECT_EQ(Allo_FrameFar(a, 10, 5000), 1u) << "near but off to the side";
}

// The leap up: the flash frames held at 10 up to frame 71, the wall test
// back from frame 64 (kept off for an entry leap up to frame 71, when bits 4
// and 6 go), the shake at 66, then the
// landing at its height and Walk.
TEST_F(AlloTest, LeapUpLandsOnItsHeight) {
    for (const bool entry : {false, true}) {
        SetAlloAnim(24, 100);
        const GuestAddr a = MakeAllo(0, -3000, 0, 0);
        AimAt(a, 0, 8000);
        ObjAt(a).state_word = 0x0301;
        if (entry) V(a).view.own_bits |= kAlloEntryLeap;
        Allo_Leap(a);
        EXPECT_EQ(ObjAt(a).flags & 0x70, 0x70u);
        EXPECT_EQ(V(a).landing_y, -2000);
        EXPECT_EQ(ObjAt(a).hit_marks & 4, 4);
        // The count only bounds the loop: if the landing did not come, the checks after it would
        // fail and the test would not hang.
        for (u32 i = 0; i < 200 && ObjAt(a).action == 3; ++i) {
            Allo_Leap(a);
            const i32 f = ObjAt(a).anim_frame;
            // On the landing frame the act is already Walk and the leap's flags are gone, so the
            // per-frame checks no longer apply.
            if (ObjAt(a).action != 3) break;
            if (f <= 71) {
                EXPECT_EQ(ObjAt(a).hit_cooldown, 10) << f;
            }
            const bool walls_off = (ObjAt(a).flags & kObjNoWalls) != 0;
            // An ordinary leap tests walls again from frame 64, and an entry leap only after 71.
            // At frame 68 the plain leap has its walls back and the entry leap does not.
            EXPECT_EQ(walls_off, f <= 71 && (entry || f < 64)) << "frame " << f << " entry " << entry;
            if (f == 66) {
                EXPECT_NE(Flag_Check(kFlagShakeRunning), 0u);
            }
        }
        EXPECT_EQ(ObjAt(a).state_word, 0x0101u);
        EXPECT_EQ(ObjAt(a).y, -2000);
        EXPECT_EQ(ObjAt(a).flags & 0x70, 0u);
        EXPECT_EQ(ObjAt(a).hit_marks & 4, 0);
        EXPECT_FALSE(V(a).view.own_bits & kAlloEntryLeap);
    }
}

// The seize and the toss with the player's own handler running after the
// Allo every frame.
class AlloHold : public AlloTest {
   protected:
    // Adds what a hold needs to the base scene: lengths for the player's held animations and an
    // attack box for the bite. For character 0, animations 32 to 35 are seized, shaken, thrown and
    // tossed, and the other characters use the same order from 36.
    void SetUp() override {
        AlloTest::SetUp();
        // Mode 3 is the running game that the hold tests start from. The game over shows as a
        // change to 4.
        Gs().game_mode = 3;
        // The drawing buffer 0 with an empty screen list and packet area: the
        // game over draws its last picture there.
        FrameBuffers();
        for (u32 n = 32; n < 40; ++n) SetAnimLength(n, 10);
        SetAnimLength(34, 50);  // thrown, character 0
        SetAnimLength(38, 50);  // thrown, the others
        SetAnimLength(35, 60);  // tossed, character 0
        SetAnimLength(39, 60);
        // The radius of 2000 covers the 1500 between the two, and frames 0 to 60 outlast the
        // 30-frame bite, so the box is live for the whole animation.
        AttackBox b{};
        b.offset[1] = -840;
        b.radius = 2000;
        b.half_height = 2000;
        b.first = 0;
        b.last = 60;
        b.part = 255;
        boxes_ = Crt_malloc(sizeof(AttackBox));
        g_ref<AttackBox>(boxes_) = b;
        SetAlloAnim(13, 30, boxes_);
        // Animation 16 is the shaking loop. At 30 frames it ends before its frame 55, so the test
        // of the throw's waiting gives it 70.
        SetAlloAnim(15, 10);
        SetAlloAnim(16, 30);
        SetAlloAnim(17, 50);
        SetAlloAnim(7, 20);
        SetAlloAnim(18, 70);
    }
    // The player at the origin facing `player_yaw`, the Allo 1500 behind -z
    // facing +z, in `state` with the token.
    GuestAddr Scene(u32 character, u32 state, i16 player_yaw = 2048) {
        Gs().progress.character = static_cast<u8>(character);
        EnterPlayer(0, 0, 0, player_yaw);
        const GuestAddr a = MakeAllo(0, -1500, 0);
        ObjectRecord& o = ObjAt(a);
        // The aim point is the origin, where the player stands, and the distance is the real one.
        // Here the zone fields agree with the scene, unlike after AimAt.
        o.zone_target[0] = o.zone_target[1] = o.zone_target[2] = 0;
        o.zone_distance = 1500;
        o.zone_heading = 0;
        Enemy_BiteOn(a);
        // Set last, since MakeAllo has already put in the state chosen by Allo_Init.
        o.state_word = state;
        return a;
    }
    // One frame of the Allo then of the player; the player's bleeding is
    // stopped so that the health shows the blows alone.
    void Frame(GuestAddr a, u16 raw = 0) {
        P().bleeding = 0;
        g_set_u16(0x87DC12, raw);
        // The Allo goes first, so it sees the player's animation frame as the previous frame left
        // it. Tests that compare player frames depend on this order.
        Allo_Handler(a);
        Run(1);
    }
    // Frames until the player is seized (state 5), at most n.
    bool UntilHeld(GuestAddr a, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            Frame(a);
            if (P().state == 5) return true;
        }
        return false;
    }
    // Tests for a range because the first key lies somewhere inside the animation's 0x400-byte
    // block and not at its start.
    bool PlayingAnim(GuestAddr rec) { return P().anim_first_key >= rec && P().anim_first_key < rec + kRoomAnimBlock; }
    GuestAddr boxes_ = 0;
};

TEST_F(AlloHold, TheSeizedPlayerWithoutPressesIsShakenUntilTheGameEnds) {
    const GuestAddr a = Scene(0, 0x0901);
    const i16 hp0 = 1200;
    P().health = hp0;
    ASSERT_TRUE(UntilHeld(a, 40));
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(130)));
    EXPECT_EQ(ObjAt(a).step, 2);
    EXPECT_EQ(V(a).seizes, 1);
    EXPECT_TRUE(PlayingAnim(kRoomAnims + kRoomAnimBlock * 32));
    EXPECT_FALSE(ObjAt(a).flags & kObjTargetable);
    i16 hp = P().health;
    u32 drops = 0, after_zero = 0;
    bool over = false;
    // Runs until the health has dropped twice more after going below 0, which shows that the
    // shaking goes on once the game is over. The count of 3000 bounds the loop if no drop comes.
    for (u32 i = 0; i < 3000 && after_zero < 2; ++i) {
        Frame(a);
        ASSERT_EQ(P().state, 5) << "never let go, frame " << i;
        if (P().health != hp) {
            EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(40))) << "drop " << drops;
            ++drops;
            // hp still holds the health before this drop, so only drops that begin below 0 are
            // counted. The one that first crosses 0 is not.
            if (hp < 0) ++after_zero;
            hp = P().health;
            if (hp < 0 && !over) {
                EXPECT_EQ(Gs().game_mode, 4) << "the game ends at the loop end that empties the health";
                // Plants a mark in the game-over mode. If a later drop started the game over
                // again, the step would be reset and the check for 2 at the end would fail.
                Gs().mode_step = 2;
                over = true;
            }
        }
    }
    EXPECT_TRUE(over);
    EXPECT_EQ(after_zero, 2u);
    EXPECT_EQ(Gs().mode_step, 2) << "the game over starts once";
    EXPECT_EQ(ObjAt(a).step, 3);
}

// The shaking's loss ends the game only below 0: a drop that leaves the
// health at 0 goes on, one that leaves -1 ends it.
TEST_F(AlloHold, TheShakeEndsTheGameOnlyBelowZero) {
    const i16 drop = static_cast<i16>(Damage_Scale(40));
    struct Case {
        i16 left;
        bool over;
    } cases[] = {{1, false}, {0, false}, {-1, true}};
    for (const Case& c : cases) {
        // Put back for each case, because a case that ends the game leaves mode 4 behind.
        Gs().game_mode = 3;
        const GuestAddr a = Scene(0, 0x0901);
        P().health = 1200;
        ASSERT_TRUE(UntilHeld(a, 40));
        // Starts the health one drop above the value wanted, so a single shake lands on it. If a
        // drop is 40, the case for -1 starts at 39.
        const i16 before = static_cast<i16>(c.left + drop);
        P().health = before;
        for (u32 i = 0; i < 400 && P().health == before; ++i) Frame(a);
        ASSERT_EQ(P().health, c.left) << "no shake";
        EXPECT_EQ(Gs().game_mode == 4, c.over) << "health " << c.left << ", game mode " << Gs().game_mode;
    }
}

TEST_F(AlloHold, PressesOrAWallPushFreeThePlayerWhoIsThrown) {
    for (const bool push : {false, true}) {
        const GuestAddr a = Scene(0, 0x0901);
        P().health = 1200;
        ASSERT_TRUE(UntilHeld(a, 40));
        bool pressed = false;
        for (u32 i = 0; i < 400 && ObjAt(a).step != 4; ++i) {
            u16 raw = 0;
            // Acts once, on frame 2 of the shaking step. That is early in the loop, where the
            // throw may start without waiting for its end.
            if (ObjAt(a).step == 3 && ObjAt(a).anim_frame == 2 && !pressed) {
                pressed = true;
                if (push) {
                    P().wall_dx = 5;
                } else {
                    // Three button bits at once count as three presses and are enough to break
                    // free.
                    raw = 0x0007;  // three presses in one frame
                }
            }
            Frame(a, raw);
        }
        ASSERT_EQ(ObjAt(a).step, 4) << push;
        EXPECT_EQ(Gs().hold_routine, rid::Allo_Thrown) << push;
        EXPECT_TRUE(PlayingAnim(kRoomAnims + kRoomAnimBlock * 34)) << push;
        const i16 hp = P().health;
        bool hurt = false;
        u32 i = 0;
        // 0x00030202 reads as state 2, action 2, step 3: the player has left the hold and gone
        // into an ordinary hit reaction part of the way through.
        for (; i < 200 && P().state_word != 0x00030202; ++i) {
            i16 yaw = P().yaw;
            Frame(a);
            if (P().health != hp && !hurt) {
                hurt = true;
                EXPECT_EQ(P().anim_frame, 43) << push;
                EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(130))) << push;
            }
            if (P().state_word == 0x00030202) {
                // The throw's animation ends with the body the other way round, so the yaw takes a
                // half turn in the same frame as the state. yaw was read before the frame, which
                // makes the two comparable.
                EXPECT_EQ(P().yaw, static_cast<i16>((yaw - 2048) & 4095)) << push;
            }
        }
        EXPECT_TRUE(hurt) << push;
        EXPECT_EQ(P().state_word, 0x00030202u) << push;
        EXPECT_EQ(P().flags & 0x120, 0u) << push;
        EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 0u) << push;
    }
}

// A struggle that passes 20 in the middle of the shaking loop waits for
// the loop's frame 55 (or the next loop's first frames) to throw.
TEST_F(AlloHold, TheThrowWaitsForTheEndsOfTheShakingLoop) {
    // Makes the loop longer than 55 frames, so that it has a middle in which the throw has to
    // wait.
    SetAlloAnim(16, 70);
    const GuestAddr a = Scene(0, 0x0901);
    P().health = 1200;
    ASSERT_TRUE(UntilHeld(a, 40));
    for (u32 i = 0; i < 40 && ObjAt(a).step != 3; ++i) Frame(a);
    ASSERT_EQ(ObjAt(a).step, 3);
    bool pressed = false;
    u32 thrown_at = 0;
    for (u32 i = 0; i < 200 && ObjAt(a).step == 3; ++i) {
        // Pressed while frame 9 is showing, so the press is seen on the step to frame 10, past the
        // loop's first frames.
        const bool press = !pressed && ObjAt(a).anim_frame == 9;
        pressed = pressed || press;
        Frame(a, press ? 0x0007 : 0);
        if (ObjAt(a).step == 3) {
            // The struggle count stays at 30 or below, also while a pending throw waits.
            EXPECT_LE(V(a).struggle, 30);
        }
        if (ObjAt(a).step == 4) thrown_at = i;
        if (pressed && ObjAt(a).step == 3) {
            // Once the press is in, the shaking must not be seen past frame 55. That is the frame
            // on which the waiting throw has to start.
            EXPECT_LE(ObjAt(a).anim_frame, 55);
        }
    }
    EXPECT_TRUE(pressed);
    ASSERT_EQ(ObjAt(a).step, 4);
    EXPECT_GT(thrown_at, 40u) << "not at the press of frame 10";
    EXPECT_EQ(Gs().hold_routine, rid::Allo_Thrown);
}

TEST_F(AlloHold, TheHeldAnimationsFollowTheCharacter) {
    struct Case {
        u32 character;
        u32 seized, shaken;
    };
    for (const Case c : {Case{0, 32, 33}, Case{1, 36, 37}, Case{2, 36, 37}}) {
        const GuestAddr a = Scene(c.character, 0x0901);
        ASSERT_TRUE(UntilHeld(a, 40)) << c.character;
        EXPECT_TRUE(PlayingAnim(kRoomAnims + kRoomAnimBlock * c.seized)) << c.character;
        for (u32 i = 0; i < 40 && ObjAt(a).step != 3; ++i) Frame(a);
        ASSERT_EQ(ObjAt(a).step, 3);
        EXPECT_TRUE(PlayingAnim(kRoomAnims + kRoomAnimBlock * c.shaken)) << c.character;
    }
}

TEST_F(AlloHold, WithNoGrabsTheBiteIsAPlainBlow) {
    Flag_Set(kFlagNoGrabAttacks, 1);
    const GuestAddr a = Scene(0, 0x0901);
    // Only the Allo runs, so the player stays in the state the blow put it in. With Frame, the
    // player's own handler could move on before the checks.
    for (u32 i = 0; i < 40 && P().state != 2; ++i) {
        g_set_u16(0x87DC12, 0);
        Allo_Handler(a);
    }
    EXPECT_EQ(P().state, 2);
    EXPECT_EQ(P().action, 1) << "kind 1 face to face";
    EXPECT_EQ(P().hit_damage, 130);
    // The bite stays in step 1, while a seizing bite goes on to step 2.
    EXPECT_EQ(ObjAt(a).step, 1);
    EXPECT_NE(P().state, 5);
}

TEST_F(AlloHold, ALyingPlayerIsTossed) {
    const GuestAddr a = Scene(0, 0x0D01);
    ObjAt(a).zone_distance = 3000;
    P().health = 1200;
    // Up to the end of animation 7 only the Allo runs: the player lies.
    for (u32 i = 0; i < 40 && ObjAt(a).step < 2; ++i) {
        // The lying mark is written again before each frame. The Allo looks for it when it is
        // about to seize, and without it the toss is given up, as the next test shows.
        P().hit_marks = 2;
        Allo_Handler(a);
    }
    ASSERT_EQ(ObjAt(a).step, 2);
    EXPECT_EQ(P().state, 5);
    EXPECT_EQ(V(a).seizes, 1);
    const i16 hp = P().health;
    EXPECT_EQ(hp, 1200) << "the toss's hold takes nothing";
    bool hurt = false;
    for (u32 i = 0; i < 300 && P().state_word != 0x00030202; ++i) {
        // Read before the frame, because the blow is decided by the Allo while the player still
        // shows this frame. After Frame the player would already be one further.
        const u16 seen = P().anim_frame;  // the Allo runs before the player steps
        Frame(a);
        if (P().health != hp && !hurt) {
            hurt = true;
            EXPECT_EQ(seen, 51);
            EXPECT_EQ(P().health, static_cast<i16>(hp - Damage_Scale(250)));
        }
    }
    EXPECT_TRUE(hurt);
    EXPECT_EQ(P().state_word, 0x00030202u);
    EXPECT_EQ(ObjAt(a).state_word, 0x0101u);
    // The token must be given back when the toss is over, or no creature could attack again.
    EXPECT_EQ(ObjAt(a).fight_flags & kFightToken, 0u);
}

TEST_F(AlloHold, APlayerUpAgainIsNotTossed) {
    const GuestAddr a = Scene(0, 0x0D01);
    ObjAt(a).zone_distance = 3000;
    // With the mark off, the toss ends in Walk, without a hold and with the token returned.
    for (u32 i = 0; i < 40 && ObjAt(a).action == 13; ++i) {
        P().hit_marks = 0;
        Allo_Handler(a);
    }
    EXPECT_EQ(ObjAt(a).action, 1);
    EXPECT_NE(P().state, 5);
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
}


// A second fall within 180 frames makes the Allo angry at frame 70 of the
// fall (not on difficulty 0); the rage tints its parts up to level 30.
TEST_F(AlloTest, TwoFallsMakeItAngryAndTheRageTints) {
    for (const u8 difficulty : {u8{1}, u8{0}}) {
        Gs().progress.difficulty = difficulty;
        SetAlloAnim(3, 90);
        SetAlloAnim(7, 60);
        const GuestAddr a = MakeAllo(0, -3000);
        AimAt(a, 0, 8000);
        ObjAt(a).state_word = 0x00020001;
        P().floor_layer = 2;  // a hit on sphere 0 from another floor knocks down
        // Sphere 0 together with a player on another floor gives the fall, 0x0302. The same
        // handler call takes the hit and starts the reaction.
        auto fall = [&] {
            Shoot(a, 100, 2, 0);
            ObjAt(a).hit_sphere = 0;
            ObjAt(a).hit_kind = 3;
            Allo_Handler(a);
            EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, 0x0302u) << int(difficulty);
        };
        fall();
        // With the call inside fall, 100 frames pass before the second hit. That is within the 180
        // and still longer than the 90-frame fall, so the Allo is up again.
        for (u32 i = 1; i < 100; ++i) {
            AimAt(a, 0, 8000);
            ObjAt(a).zone_heading = 1;
            Allo_Handler(a);
        }
        // The first fall is over: the Allo is on its feet again.
        ASSERT_NE(ObjAt(a).state, 2);
        fall();
        u32 angry_at = 0;
        for (u32 i = 0; i < 90 && angry_at == 0; ++i) {
            Allo_Handler(a);
            // The change to action 8 is noticed before Allo_Anger has run, so anim_frame still
            // belongs to the fall and shows the frame at which it was cut off.
            if (ObjAt(a).action == 8 && ObjAt(a).state == 1) angry_at = ObjAt(a).anim_frame;
        }
        if (difficulty == 0) {
            EXPECT_EQ(angry_at, 0u) << "difficulty 0 never rages";
            continue;
        }
        EXPECT_EQ(angry_at, 70u);
        // Anger starts the rage; the tint climbs one level a frame.
        Allo_Handler(a);
        EXPECT_TRUE(V(a).view.own_bits & kAlloRage);
        // Together with the frame above this is more than 30 calls, so the level has reached its
        // limit. At 30 the shift is 30 * 8 / 15 = 16 up for red and down for green, and 30 * 8 /
        // 30 = 8 down for blue: 144, 112, 120 from 128.
        for (u32 i = 0; i < 30; ++i) Allo_Handler(a);
        EXPECT_EQ(V(a).tint, 30);
        for (u32 n : {0u, 5u, 17u}) {
            const PartRecord& pr = g_ref<PartRecord>(Obj_Part(ObjAt(a).parts, n));
            EXPECT_EQ(pr.r, 144) << n;
            EXPECT_EQ(pr.g, 112) << n;
            EXPECT_EQ(pr.b, 120) << n;
        }
    }
}

TEST_F(AlloTest, TintLevelsDivideTowardZero) {
    const GuestAddr a = MakeAllo(0, -3000);
    V(a).view.own_bits |= kAlloRage;
    V(a).rage_timer = 2;
    Allo_Tint(a);  // level 1: 8 / 15 and 8 / 30 are 0
    // A reference into the first part's record, so the colours read below are those left by the
    // latest Allo_Tint call.
    const PartRecord& pr = g_ref<PartRecord>(ObjAt(a).parts);
    EXPECT_EQ(V(a).tint, 1);
    EXPECT_EQ(pr.r, 128);
    EXPECT_EQ(pr.g, 128);
    EXPECT_EQ(pr.b, 128);
    EXPECT_EQ(V(a).rage_timer, 1);
    // Level 15 is the first at which both divisions come out whole: 15 * 8 / 15 = 8 and 15 * 8 /
    // 30 = 4. This gives 136, 120 and 124.
    V(a).tint = 14;
    Allo_Tint(a);  // level 15
    EXPECT_EQ(pr.r, 136);
    EXPECT_EQ(pr.g, 120);
    EXPECT_EQ(pr.b, 124);
    EXPECT_EQ(V(a).rage_timer, 0);
    Allo_Tint(a);
    EXPECT_EQ(V(a).rage_timer, 0) << "the timer stops at 0";
}

TEST_F(AlloTest, TheRageEndsInTheIdleLoop) {
    struct Case {
        const char* what;
        u8 seizes;
        i16 timer;
        u32 d;
        bool ends;
    };
    // Each of the first three rows meets just one condition, so any one is enough. The last sits
    // just inside: one seize, a distance of exactly 12000 and a timer that has not run out.
    const Case cases[] = {
        {"two seizes", 2, 300, 4000, true},
        {"the timer ran out", 0, 0, 4000, true},
        {"the player far away", 0, 300, 12001, true},
        {"one seize, near, timer on", 1, 300, 12000, false},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeAllo(0, -3000);
        ObjAt(a).state_word = 0x00020001;
        AimAt(a, 0, c.d, false);
        V(a).view.own_bits |= kAlloRage;
        V(a).seizes = c.seizes;
        V(a).rage_timer = c.timer;
        Allo_ThinkIdle(a);
        EXPECT_EQ((V(a).view.own_bits & kAlloRage) == 0, c.ends) << c.what;
    }
}

// The recovery timer while the player reacts, by rage and difficulty.
TEST_F(AlloTest, RecoveryTimerReloadsWhileThePlayerReacts) {
    struct Case {
        u8 player_state;
        i16 marks;
        bool rage;
        u8 difficulty;
        i32 want;
    };
    // Without a reaction the timer just counts down, 5 to 4. State 2, state 5 or a mark of 1
    // reload it: 60 as a base, half in rage and double on difficulty 0. Rage on difficulty 0
    // therefore gives 60 again.
    const Case cases[] = {
        {1, 0, false, 1, 4}, {2, 0, false, 1, 60}, {5, 0, true, 1, 30}, {1, 1, false, 0, 120}, {5, 0, true, 0, 60},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeAllo(0, -3000);
        Gs().progress.difficulty = c.difficulty;
        V(a).recovery = 5;
        if (c.rage) V(a).view.own_bits |= kAlloRage;
        P().state = c.player_state;
        P().hit_marks = c.marks;
        Allo_Timer(a);
        EXPECT_EQ(V(a).recovery, c.want) << int(c.player_state) << " " << c.marks;
    }
}

// DieB of a burning shot darkens seven parts each frame down to their floors
// (from 128, and from 50 already below them); a short body skips the parts
// it lacks.
TEST_F(AlloTest, ABurningDeathDarkensSevenParts) {
    const u8 parts[] = {0, 1, 17, 9, 10, 13, 14};
    // From 128 each frame takes 16 off. Part 10 is at its floor of 112 after one frame, while part
    // 0 has reached 64 after four and is still above 48. From 50 the first frame already puts the
    // seven parts on their floors, which means raising the ones with a higher floor.
    const u8 floors[] = {48, 64, 80, 64, 112, 64, 112};
    for (const u8 start : {u8{128}, u8{50}}) {
        const GuestAddr a = MakeAllo(0, -3000);
        for (GuestAddr p = ObjAt(a).parts; p != 0; p = g_ref<PartRecord>(p).next) {
            g_ref<PartRecord>(p).r = g_ref<PartRecord>(p).g = g_ref<PartRecord>(p).b = start;
        }
        ObjAt(a).state_word = 0x0203;
        ObjAt(a).hit_flags = 2;
        for (u32 k = 1; k <= 4; ++k) {
            Allo_DieB(a);
            for (u32 i = 0; i < 7; ++i) {
                const PartRecord& pr = g_ref<PartRecord>(Obj_Part(ObjAt(a).parts, parts[i]));
                const i32 want = std::max<i32>(start - 16 * static_cast<i32>(k), floors[i]);
                EXPECT_EQ(pr.r, want) << int(start) << " part " << int(parts[i]) << " frame " << k;
                EXPECT_EQ(pr.b, want);
            }
        }
        EXPECT_EQ(g_ref<PartRecord>(Obj_Part(ObjAt(a).parts, 2)).r, start) << "other parts keep their colour";
    }
    // Twelve parts: 13, 14 and 17 are not there.
    MakeBody(kAlloModel, 12);
    // The body is replaced before the Allo is made, because the parts are attached at creation.
    const GuestAddr a = MakeAllo(0, -3000);
    ASSERT_EQ(ObjAt(a).part_count, 12u);
    ObjAt(a).state_word = 0x0203;
    ObjAt(a).hit_flags = 2;
    Allo_DieB(a);
    EXPECT_EQ(g_ref<PartRecord>(Obj_Part(ObjAt(a).parts, 10)).r, 112);
    EXPECT_EQ(g_ref<PartRecord>(Obj_Part(ObjAt(a).parts, 0)).r, 112);
}

// The deaths frame by frame: the sinking, the shake and the flare.
TEST_F(AlloTest, DeathsSinkAndLeaveAFlare) {
    struct Case {
        u32 state;
        u32 second;  // the second animation
        i32 sink_first, sink_last, flare, shake;
    };
    // Both deaths sink for 41 frames, 38 to 78 or 17 to 57, at 6 a frame. That is 246 units, and y
    // grows downward, as the leap to -2000 shows.
    for (const Case c : {Case{0x0103, 29, 38, 78, 86, 48}, Case{0x0203, 30, 17, 57, 52, 27}}) {
        SetAlloAnim(c.second, 100);
        const GuestAddr a = MakeAllo(0, -3000);
        ObjAt(a).state_word = c.state;
        const u32 die = c.state == 0x0103 ? rid::Allo_DieA : rid::Allo_DieB;
        auto run = [&] { RoutineCall(die, a); };
        for (u32 i = 0; i < 40 && ObjAt(a).step < 2; ++i) run();
        ASSERT_EQ(ObjAt(a).step, 2);
        EXPECT_FALSE(ObjAt(a).flags & kObjTargetable);
        u32 sinks = 0;
        i32 flare_at = -1, shake_at = -1;
        // Cleared so that a shake left by the previous case is not taken for this one's.
        Flag_Set(kFlagShakeRunning, 0);
        while (ObjAt(a).step == 2) {
            const i16 y = ObjAt(a).y;
            const u32 flags = ObjAt(a).flags;
            run();
            const i32 f = ObjAt(a).anim_frame;
            if (ObjAt(a).y != y) {
                EXPECT_EQ(ObjAt(a).y, y + 6);
                EXPECT_GE(f, c.sink_first);
                EXPECT_LE(f, c.sink_last);
                ++sinks;
            }
            // Records the frame on which both bits come on together, by comparing with the flags
            // from before the call. Later frames with the bits still set do not count.
            if ((ObjAt(a).flags & 0x30) == 0x30 && (flags & 0x30) != 0x30) flare_at = f;
            if (shake_at < 0 && Flag_Check(kFlagShakeRunning) != 0) shake_at = f;
        }
        EXPECT_EQ(shake_at, c.shake) << std::hex << c.state;
        EXPECT_EQ(sinks, static_cast<u32>(c.sink_last - c.sink_first + 1)) << std::hex << c.state;
        EXPECT_EQ(flare_at, c.flare) << std::hex << c.state;
    }
}

// A body fades only in modes 1 and 2 (the story waits for the camera cut).
TEST_F(AlloTest, TheBodyFadesOnlyInModesOneAndTwo) {
    for (const i32 mode : {0, 1, 2}) {
        Gs().game_type = mode == 2 ? 1 : 0;
        const GuestAddr a = MakeAllo(0, -3000);
        // The mode is written by hand because start-up would not give 1 outside stage 8 room 8.
        V(a).mode_word = mode;
        ObjAt(a).state_word = 0x00030103;
        ObjAt(a).r = 100;
        Allo_DieA(a);
        EXPECT_EQ(ObjAt(a).flags & 0x30, 0x30u) << mode;
        // Bits 4 and 5 are set in each of the three modes. Only in mode 2 does the body's own
        // colour move away from 100.
        EXPECT_EQ(ObjAt(a).r != 100, mode == 2) << mode << " (the extra modes darken the body)";
    }
}

// The exits of the plain acts.
TEST_F(AlloTest, ActExits) {
    struct Case {
        const char* what;
        u32 state;
        u32 anim, frames;
        u32 d;
        bool rage;
        u32 run;  // frames run after the start
        u32 want;
    };
    // The run counts put the check on the first frame after an exit, or just before it. Backing
    // off over 30 frames ends on step 31 when far and is still on at 25, but near or in rage it
    // ends from 22. Idle is entered at step 3 after an act, and its step 2 is the loop in which it
    // thinks.
    const Case cases[] = {
        {"back: to its end when far", 0x0501, 11, 30, 8000, false, 31, 0x00030001},
        {"back: still backing at frame 25 when far", 0x0501, 11, 30, 8000, false, 25, 0x00010501},
        {"back: from frame 22 when near", 0x0501, 11, 30, 2999, false, 22, 0x00030001},
        {"back: from frame 22 in rage", 0x01000501, 12, 30, 8000, true, 22, 0x00030001},
        {"roar: Walk at its end", 0x0601, 21, 50, 8000, false, 51, 0x0101},
        {"roar: Idle after frame 43 when near", 0x0601, 21, 50, 2000, false, 44, 0x00030001},
        {"sidestep: Idle at its end", 0x0E01, 19, 20, 8000, false, 21, 0x00030001},
        {"idle: the loop after frame 15", 0x0001, 22, 20, 8000, false, 16, 0x00020001},
    };
    for (const Case& c : cases) {
        SetAlloAnim(c.anim, c.frames);
        const GuestAddr a = MakeAllo(0, -3000);
        AimAt(a, 0, c.d);
        if (c.rage) V(a).view.own_bits |= kAlloRage;
        ObjAt(a).state_word = c.state;
        Creature_Run(a, Creature_Family(kFamAllo), kTabAct, ObjAt(a).action);
        // The action is read anew on each pass, because a routine may have moved on to another
        // act.
        for (u32 i = 0; i < c.run; ++i) Creature_Run(a, Creature_Family(kFamAllo), kTabAct, ObjAt(a).action);
        EXPECT_EQ(ObjAt(a).state_word, c.want) << c.what;
    }
}

// The mode-1 scene: enraged every frame; once it runs off it heads for the
// exit and is removed past x -7000 with CreatureBits bit 1 cleared.
TEST_F(AlloTest, TheModeOneSceneRunsOffAndIsRemoved) {
    Gs().stage = 8;
    Gs().room = 8;
    Gs().progress.character = 1;
    Gs().camera = 12;
    // Stands 10 units short of -7000 with yaw 3072, three quarters of a turn, which points along
    // -x toward the exit.
    const GuestAddr a = MakeAllo(-6990, 3000, 3072);
    ASSERT_EQ(V(a).mode_word, 1);
    // Set so that its clearing at the removal can be seen.
    CreatureBits_Put(kCreatureAlloDied);
    ObjAt(a).state_word = 0x00010101;
    Allo_Handler(a);
    ASSERT_TRUE(ObjAt(a).flags & kObjActive) << "not yet past -7000";
    EXPECT_TRUE(V(a).view.own_bits & kAlloRunOff);
    EXPECT_TRUE(V(a).view.own_bits & kAlloRage);
    EXPECT_EQ(V(a).guard, 1000);
    EXPECT_EQ(V(a).rage_timer, 449) << "450 before main, counted down by the tint";
    // Just past the limit. The removal needs this position as well as the running off: the Allo
    // made below stands at the same x under another camera and stays.
    ObjAt(a).x = -7001;
    Allo_Handler(a);
    EXPECT_FALSE(ObjAt(a).flags & kObjActive);
    EXPECT_EQ(CreatureBits() & kCreatureAlloDied, 0u);
    // Another camera: no running off, and no removal past -7000.
    Gs().camera = 11;
    const GuestAddr b = MakeAllo(-7001, 3000, 3072);
    ObjAt(b).state_word = 0x00010101;
    Allo_Handler(b);
    EXPECT_TRUE(ObjAt(b).flags & kObjActive);
    EXPECT_FALSE(V(b).view.own_bits & kAlloRunOff);
}

}  // namespace
}  // namespace creature_test
