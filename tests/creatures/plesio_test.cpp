// The Plesio family: its shape lists and tables in the image, the start-up,
// the circle frame by frame against a model of its own, the neck and height
// rules, the frontal mode by camera, the retreat and the leaving, the attack
// choice and the direction change, the actions, the attack hits, the damage
// step and the frame's tint, floor clamp, collision flags and death.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/plesio.h"
#include "creatures/roam.h"
#include "audio/mixer.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "sound/sound_fixture.h"
#include "world/animation.h"
#include "world/floors.h"

namespace creature_test {
namespace {

// The animation slice must hold its header and 17 keys. With 11 parts a key takes 84 bytes, so the
// keys fill 17 * 84 = 1428 of the 1536 bytes and leave 108 for the AnimRecord. A rise in the part
// or key count needs this size checked again.
constexpr u32 kParts = 11, kAnimCount = 11, kAnimBytes = 0x600;
// Six bytes for each part and a 16-byte head, rounded up to a multiple of four: 6 * 11 + 19 = 85,
// and clearing the low two bits gives 84.
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;
// Every animation: keys 0 to 15 of one frame each (key k starts at frame k),
// then one key of kAnimFrames frames.
constexpr u32 kShortKeys = 16, kAnimFrames = 120;
// Every spawn script and effect the family attaches or spawns.
constexpr GuestAddr kScripts[] = {0x654C7C, 0x658260, 0x658674, 0x65536C, 0x656F98,
                                  0x6578FC, 0x655CD0, 0x656634, 0x655018};

// Runs on the bare guest machine, without the room fixture, because PlesioTest writes over the
// animation table and the script words, while this test compares the image as it was loaded.
class PlesioImage : public GuestTest {};

// Gives each test a room, a fixed random state, a plain chain of parts and made-up animations.
// Tests build the creature with MakePlesio, change its work record through W and Bits, then call
// one routine directly, so the frame handler's own steps run only where a test calls
// Plesio_Handler.
class PlesioTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // A fixed seed makes the draws the same on each run. Tests that depend on a draw read it
        // beforehand with NextDraw and expect the matching outcome.
        g_set_u16(kRand8State, 0x1234);
        // Difficulty 1 is the setting at which the start-up gives 10000 health, as the start-up
        // table below checks.
        Gs().progress.difficulty = 1;
        ModelAt(kPlesioModel).part_count = kParts;
        for (u32 j = 0; j < kParts; ++j) {
            ModelPartEntry& e = ModelPartAt(kPlesioModel, j);
            e = ModelPartEntry{};
            // The parts form one straight chain: part 0 is the root with parent -1, and each later
            // part hangs 100 units higher (negative y is up) from the part before it.
            e.offset[1] = static_cast<i16>(j ? -100 : 0);
            e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
        }
        // One block is cut into equal slices, one for each animation, so slice n starts at n *
        // kAnimBytes.
        anims_ = Crt_malloc(kAnimBytes * kAnimCount);
        for (u32 n = 0; n < kAnimCount; ++n) {
            const GuestAddr at = anims_ + kAnimBytes * n;
            g_fill(at, 0, kAnimBytes);
            // The 16 short keys plus the long one give 16 + 120 = 136 frames. That is longer than
            // the latest frame an action test waits for (100), so those actions end by their own
            // frame rule and not because the animation ran out.
            g_ref<AnimRecord>(at).key_count = kShortKeys + 1;
            for (u32 k = 0; k <= kShortKeys; ++k) {
                // The word at offset 2 of a key is its length, stored as twice the frame count: 2
                // for a key of one frame, 240 for the key of 120.
                g_set_i16(at + sizeof(AnimRecord) + k * kKeyBytes + 2,
                          static_cast<i16>(k < kShortKeys ? 2 : 2 * kAnimFrames));
            }
            // The start-up points the creature's anim_set at this table, so the made-up animations
            // have to be in place before MakePlesio runs.
            g_set_u32(kPlesioAnims + 4 * n, at);
        }
        for (GuestAddr s : kScripts) g_set_u32(s, 0xFFFFFFFF);
    }
    // A Plesio started by its own start-up in slot 1.
    GuestAddr MakePlesio(i16 x = 0, i16 y = 0, i16 z = 0) {
        // The creature always goes into slot 1. A test that loops over rows therefore builds a new
        // one in the same place, and addresses from an earlier row must not be used again.
        const GuestAddr a = MakeCreature(1, x, y, z, 0, 0);
        // The state word goes back to 0, the state before start-up; Plesio_Init then moves it to
        // 1.
        ObjAt(a).state_word = 0;
        Plesio_Init(a);
        return a;
    }
    PlesioWork& W(GuestAddr a) { return PlesioAt(a); }
    ObjectRecord& P() { return ObjAt(player()); }
    void PlayerAt(i32 x, i32 y, i32 z) {
        P().x = static_cast<i16>(x);
        P().y = static_cast<i16>(y);
        P().z = static_cast<i16>(z);
    }
    bool Has(GuestAddr a, u32 bit) { return (W(a).view.own_bits & bit) != 0; }
    // Sets first and clears second, so a bit named in both arguments ends up clear.
    void Bits(GuestAddr a, u32 set, u32 clear) { W(a).view.own_bits = (W(a).view.own_bits | set) & ~clear; }
    // The next draw of Rand8, the state left as it was.
    u32 NextDraw() {
        const u16 s = g_u16(kRand8State);
        const u32 v = Rand8() & 0xFF;
        g_set_u16(kRand8State, s);
        return v;
    }
    GuestAddr anims_ = 0;
};

// ---- Image ---------------------------------------------------------------------

TEST_F(PlesioImage, ShapeListsAndTablesFillOneRun) {
    // {x, y, z, radius, half-height, part | flags << 8}, each list ended by a
    // zero word where another list follows.
    const u16 golden[] = {
        0,      0,      0,    1800, 1400,   0x0301, 0,      0,      0, 1400, 900,  0x0300, 0,
        0,      0xFB50, 1300, 1100, 0x0202, 0,      0,      0,      0, 0,    700,  700,    0x0009,
        0,      0,      0,    0,    0xFB50, 1300,   1100,   0x0102, 0, 0,    900,  750,    600,
        0x0108, 0,      0,    0,    1800,   1400,   0x0101, 0,      0, 0,    1400, 900,    0x0000,
    };
    // The 52 half-words are eight shapes of six and two zero words, each of two half-words, which
    // end the lists of three shapes and of one. The last list, of four, has no end mark and runs
    // straight up to kPlesioMain. 0xFB50 read as signed is -1200.
    GuestAddr a = kPlesioBody;
    for (u16 h : golden) {
        EXPECT_EQ(g_u16(a), h) << std::hex << a;
        a += 2;
    }
    // Landing exactly on kPlesioMain shows that there is no gap between the shape lists and the
    // routine tables.
    EXPECT_EQ(a, kPlesioMain);
    const u32 N = rid::Nothing;
    // The tables lie back to back in this order: the top states, the thinks, the actions, the hit
    // reactions, the deaths and the attack hits. An entry added to one of them moves each table
    // behind it, and kPlesioImageEnd with them.
    const std::vector<u32> tables = {rid::Plesio_Init,
                                     rid::Plesio_Normal,
                                     rid::Plesio_Hit,
                                     rid::Plesio_Die,
                                     rid::Generic_Step,
                                     rid::Plesio_ThinkSwim,
                                     rid::Plesio_ThinkTurn,
                                     rid::Plesio_ThinkBite,
                                     rid::Plesio_ThinkLunge,
                                     rid::Plesio_ThinkSide,
                                     rid::Plesio_ThinkRise,
                                     rid::Plesio_Swimming,
                                     rid::Plesio_Turn,
                                     rid::Plesio_Bite,
                                     rid::Plesio_Lunge,
                                     rid::Plesio_Side,
                                     rid::Plesio_Rise,
                                     rid::Plesio_Damage,
                                     rid::Plesio_Flinch,
                                     rid::Plesio_Flinch2,
                                     rid::Plesio_Flinch3,
                                     N,
                                     rid::Plesio_Dead,
                                     rid::Plesio_Dead,
                                     rid::Plesio_Dead,
                                     N,
                                     N,
                                     rid::Plesio_BiteHit,
                                     rid::Plesio_LungeHit,
                                     rid::Plesio_LungeHit,
                                     rid::Plesio_RiseHit};
    for (u32 k = 0; k < tables.size(); ++k) EXPECT_EQ(g_u32(kPlesioMain + 4 * k), tables[k]) << k;
    EXPECT_EQ(kPlesioMain + 4 * tables.size(), kPlesioImageEnd);
    // The descriptor names the same tables; the Roam's words of rooms 3 to 5
    // follow the run.
    const CreatureFamily& f = Creature_Family(kFamPlesio);
    // Compares addresses, so the lookup has to return the family's one descriptor and not an equal
    // copy.
    EXPECT_EQ(&f, &kPlesioFamily);
    EXPECT_EQ(f.tables[kTabThink], kPlesioThink);
    EXPECT_EQ(f.tables[kTabAttackHit], kPlesioAttackHit);
    EXPECT_FALSE(f.floor_level);
    EXPECT_EQ(f.head, HeadAim::kNone);
    EXPECT_TRUE(f.token_release);
    EXPECT_EQ(f.character_flag, 0x1F6);
    EXPECT_EQ(f.prev_state, 0x1C8);
    EXPECT_LE(kPlesioImageEnd, kRoamRadii + 4 * 3);
}

// ---- Start-up --------------------------------------------------------------------

TEST_F(PlesioTest, StartUpByEntryDifficultyAndMode) {
    // Only arriving from stage 8, room 0 gives the circle start; the same stage with room 1, or
    // stage 7 with room 0, does not. Health follows difficulty (5000, 10000, 20000 for 0, 1, 2),
    // and game type 1 changes the look part from 7 to 0.
    struct Row {
        u8 prev_stage, prev_room, difficulty, game_type;
        i16 hp;
        bool circle_start;
        u8 look_part;
    } rows[] = {
        {8, 0, 1, 0, 10000, true, 7},
        {8, 1, 1, 0, 10000, false, 7},
        {7, 0, 2, 0, 20000, false, 7},
        {8, 0, 0, 1, 5000, true, 0},
    };
    for (const Row& r : rows) {
        Gs().progress.prev_stage = r.prev_stage;
        Gs().progress.prev_room = r.prev_room;
        Gs().progress.difficulty = r.difficulty;
        Gs().game_type = r.game_type;
        // Cleared for each row, so that the check after the start-up proves that this call set the
        // flag and not the row before.
        P().flags &= ~0x80u;
        const GuestAddr a = MakeCreature(1, 0, -3000, 0, 0, 0);
        ObjAt(a).state_word = 0;
        // Both bits are set beforehand: the circle start has to clear them, while the other
        // entries leave them as they are.
        W(a).view.own_bits = kPlesioFrontal | kPlesioClockwise;
        Plesio_Init(a);
        const ObjectRecord& o = ObjAt(a);
        const PlesioWork& w = W(a);
        EXPECT_EQ(o.flags, 13u);
        EXPECT_EQ(o.state_word, 1u);
        EXPECT_EQ(o.health, r.hp);
        EXPECT_EQ(o.max_health, r.hp);
        EXPECT_EQ(o.cylinders_b, kPlesioBody);
        EXPECT_EQ(o.cylinders_a, kPlesioHead);
        EXPECT_EQ(o.hit_spheres, kPlesioSpheres);
        EXPECT_EQ(o.floor_layer, 3);
        EXPECT_EQ(o.anim_set, kPlesioAnims);
        EXPECT_EQ(o.part_count, kParts);
        EXPECT_EQ(o.look_part, r.look_part);
        EXPECT_EQ(o.head_part, 8);
        EXPECT_EQ(o.pitch_limit, 512);
        EXPECT_EQ(o.draw_flags, 3);
        EXPECT_TRUE(o.shadow & 0x20);
        EXPECT_TRUE(o.fight_flags & 4);
        EXPECT_TRUE(P().flags & 0x80);
        EXPECT_TRUE(Has(a, kPlesioSwimPose));
        EXPECT_EQ(Has(a, kPlesioFrontal), !r.circle_start) << int(r.prev_stage) << int(r.prev_room);
        EXPECT_EQ(Has(a, kPlesioClockwise), !r.circle_start);
        // The circle start begins at full speed, half a turn round (2048 of 4096) and with the
        // body a quarter turn off the angle (-1024). Otherwise the three values stay 0 and the
        // swim builds them up.
        EXPECT_EQ(w.circle_speed, r.circle_start ? 110 : 0);
        EXPECT_EQ(w.circle_angle, r.circle_start ? 2048 : 0);
        EXPECT_EQ(w.heading, r.circle_start ? -1024 : 0);
    }
}

// ---- The circle ------------------------------------------------------------------

// Where the circle puts the Plesio at an angle: (0, 0, 14000) turned about y,
// the centre (-5000, -5000).
void CircleModel(i32 angle, i32& x, i32& z) {
    // The sine and cosine are scaled by 4096, which the shift by 12 takes out again. The angle is
    // masked because it may be negative. At angle 0 this gives x = -5000 and z = 14000 - 5000 =
    // 9000.
    x = ((kPlesioRadius * rsin(angle & 4095)) >> 12) + kPlesioCentre;
    z = ((kPlesioRadius * rcos(angle & 4095)) >> 12) + kPlesioCentre;
}

TEST_F(PlesioTest, TheCircleFollowsItsModelFrameByFrame) {
    const GuestAddr a = MakePlesio();
    PlayerAt(30000, 0, 30000);  // far off: the neck stays relaxed
    i32 speed = 0, angle = 0, heading = 0;
    // Eighty frames cover both ramps and the steady state after them: the heading reaches -1024
    // after 32 frames at 32 each, the speed reaches -110 after 55 frames at 2 each.
    for (u32 f = 0; f < 80; ++f) {
        Plesio_Swim(a);
        speed = std::max(speed - 2, -110);
        heading = std::max(heading - 32, -1024);
        // The division drops the fraction toward zero, so speeds from -2 to -8 move nothing. The
        // first step of the angle comes in the fifth frame, when the speed is -10.
        angle += speed / 10;
        i32 x, z;
        CircleModel(angle, x, z);
        ASSERT_EQ(W(a).circle_speed, speed) << f;
        ASSERT_EQ(W(a).heading, heading) << f;
        ASSERT_EQ(W(a).circle_angle, angle) << f;
        ASSERT_EQ(ObjAt(a).x, x) << f;
        ASSERT_EQ(ObjAt(a).z, z) << f;
        ASSERT_EQ(ObjAt(a).yaw, (angle + heading + W(a).neck) & 4095) << f;
    }
    // At full speed it loses 11 a frame: 4092 in 372 frames.
    W(a).circle_angle = 0;
    for (u32 f = 0; f < 372; ++f) Plesio_Swim(a);
    // The stored angle runs on below zero and is not wrapped; only its use as an angle masks it,
    // where -4092 is the same as 4.
    EXPECT_EQ(W(a).circle_angle, -4092);
    EXPECT_EQ(W(a).circle_angle & 0xFFF, 4);
    // The other way (bit 2), twice as fast while rising.
    Bits(a, kPlesioClockwise | kPlesioRising, 0);
    Plesio_Swim(a);
    // Rising doubles the change of speed, from -110 by 4 to -106. The heading still changes by its
    // usual 32, from -1024 to -992.
    EXPECT_EQ(W(a).circle_speed, -106);
    EXPECT_EQ(W(a).heading, -992);
}

TEST_F(PlesioTest, TheNeckTurnsTowardThePlayerWithinItsLimits) {
    const GuestAddr a = MakePlesio();
    // The swim changes a speed of 0 by only 2, which is too little to move the angle, so the
    // creature stays at angle 0 while the neck is tested.
    W(a).circle_speed = 0;
    W(a).heading = -1024;
    W(a).circle_angle = 0;
    // At angle 0 the Plesio stands at (-5000, 9000) facing -x (3072); the
    // players lie about 600 to one side or the other, or a quarter turn off.
    Plesio_Swim(a);
    ASSERT_EQ(ObjAt(a).x, -5000);
    ASSERT_EQ(ObjAt(a).z, 9000);
    // The neck moves by 8 a frame and is held within 416 either way: 412 + 8 stops at 416, and
    // -410 - 8 stops at -416. With the rest timer running, or the player a full quarter turn off
    // as in the fourth row, it goes back toward 0 by the same 8.
    struct Row {
        const char* what;
        i32 px, pz;
        i16 neck, rest;
        i16 want;
    } rows[] = {
        {"toward the player by 8", -11060, 16950, 0, 0, 8},     {"never past 416", -11060, 16950, 412, 0, 416},
        {"the other side", -11060, 1050, -410, 0, -416},        {"relaxes from 832 off", -5000, 20000, 100, 0, 92},
        {"relaxes while resting", -11060, 16950, -100, 5, -92}, {"stays at 0 resting", -11060, 16950, 0, 5, 0},
    };
    for (const Row& r : rows) {
        PlayerAt(r.px, 0, r.pz);
        W(a).neck = r.neck;
        W(a).neck_rest = r.rest;
        // Each swim takes 2 off the speed. Without this reset the fifth row would reach -10, the
        // circle angle would start to move and the expected yaw of 3072 plus the neck would no
        // longer hold.
        W(a).circle_speed = 0;
        Plesio_Swim(a);
        EXPECT_EQ(W(a).neck, r.want) << r.what;
        EXPECT_EQ(ObjAt(a).yaw, (3072 + r.want) & 4095) << r.what;
    }
}

TEST_F(PlesioTest, TheHeightRuleKeepsItTwoToThreeThousandAboveThePlayer) {
    // With the player at y 0 and negative y upward, the vertical speed changes by 10 up when the
    // creature is less than 2000 above and by 10 down when it is more than 3000 above; both limits
    // belong to the band where it stays. The result is held within 50, so 45 + 10 becomes 50.
    struct Row {
        i16 y;
        i16 vertical;
        i16 want;
    } rows[] = {
        {-1999, 0, -10}, {-2000, -45, -45}, {-3000, 20, 20}, {-3001, 0, 10}, {-3001, 45, 50}, {0, -45, -50},
    };
    const GuestAddr a = MakePlesio();
    PlayerAt(30000, 0, 30000);
    for (const Row& r : rows) {
        ObjAt(a).y = r.y;
        ObjAt(a).move[1] = r.vertical;
        Plesio_Swim(a);
        EXPECT_EQ(ObjAt(a).move[1], r.want) << r.y << " " << r.vertical;
    }
}

// ---- The frontal mode, the retreat and the leaving --------------------------------

TEST_F(PlesioTest, CamerasMoveItBetweenTheCircleAndTheFrontalMode) {
    // Cameras 14 and 15 end a retreat, 16 leaves it as it was, and the other cameras tried here
    // (13, 17, 255) start one.
    struct Row {
        u8 camera;
        bool retreat_before;
        bool want_retreat;
    } rows[] = {{15, true, false}, {14, true, false}, {16, true, true},  {16, false, false},
                {13, false, true}, {17, false, true}, {255, false, true}};
    for (const Row& r : rows) {
        // The position is 50 short of the frontal height and 1000 beyond the z limit, so one swim
        // shows both being corrected. It is also some 9000 from the retreat's end point, so a
        // retreat cannot end here by arriving.
        const GuestAddr a = MakePlesio(2000, -6950, 7000);
        PlayerAt(2000, 0, 7000 - 11000);  // within 12000: it backs off
        Bits(a, kPlesioFrontal | (r.retreat_before ? kPlesioRetreat : 0), 0);
        Flag_Set(3, 10, 1);  // every point counts as in view
        Gs().camera = r.camera;
        ObjAt(a).yaw = 100;
        Plesio_Swim(a);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(Has(a, kPlesioRetreat), r.want_retreat) << int(r.camera);
        EXPECT_TRUE(Has(a, kPlesioFrontal)) << int(r.camera);
        // Rows that begin without a retreat make the frontal move even when the camera starts a
        // retreat in this same frame. A retreat already running moves by other rules, so those
        // rows check only the bits.
        if (!r.retreat_before) {
            EXPECT_EQ(o.y, -7000) << int(r.camera);
            EXPECT_EQ(o.z, 6000) << "held at 6000";
            EXPECT_EQ(o.move[2], -20);
            // The player lies on the -z side, far more than 25 from yaw 100, so the turn takes its
            // full step: 100 + 25.
            EXPECT_EQ(o.yaw, 125) << "it turns toward the player by 25 at most";
        }
    }
}

TEST_F(PlesioTest, FrontalSpeedByThePlayersDistance) {
    // The speed falls by 20 when the player is nearer than about 12000, stays as it is up to and
    // including 12500 and grows by 20 beyond that. It stops at 200, so 190 + 20 gives 200.
    struct Row {
        i32 dz;
        i16 speed, want;
    } rows[] = {{11999, 0, -20}, {12100, 40, 40}, {12500, 40, 40}, {12501, 40, 60}, {12501, 190, 200}};
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio(0, -7000, 0);
        Bits(a, kPlesioFrontal, 0);
        Gs().camera = 15;
        PlayerAt(0, 0, r.dz);
        ObjAt(a).move[2] = r.speed;
        Plesio_Swim(a);
        EXPECT_EQ(ObjAt(a).move[2], r.want) << r.dz;
        // The player is straight ahead along +z, which yaw 0 already faces, so nothing turns.
        EXPECT_EQ(ObjAt(a).yaw, 0);
    }
}

TEST_F(PlesioTest, TheRetreatEndsAtItsPointOrOutOfView) {
    // The second row is 2000 in x and 1800 in z from the point, about 2691 away and so inside
    // 3000. The other two rows are over 19000 away, and there only the view decides.
    struct Row {
        const char* what;
        i16 x, z;
        bool in_view;
        bool ends;
    } rows[] = {
        {"far from the point, in view", -5000, -5000, true, false},
        {"within 3000 of (11000, 5800)", 9000, 4000, true, true},
        {"out of view", -5000, -5000, false, true},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio(r.x, -7000, r.z);
        Bits(a, kPlesioFrontal | kPlesioRetreat | kPlesioClockwise, 0);
        // Speed -30 and neck 200 are values the ending would not produce, so the checks can tell a
        // reset from a state left alone.
        W(a).circle_speed = -30;
        W(a).neck = 200;
        Flag_Set(3, 10, r.in_view ? 1 : 0);
        // Camera 16 neither starts nor ends a retreat, which leaves the decision to the retreat's
        // own rules.
        Gs().camera = 16;
        ObjAt(a).move[2] = 150;
        Plesio_Swim(a);
        EXPECT_EQ(ObjAt(a).move[2], 170) << r.what;
        EXPECT_EQ(Has(a, kPlesioFrontal), !r.ends) << r.what;
        EXPECT_EQ(Has(a, kPlesioClockwise), !r.ends) << r.what;
        // An ended retreat puts the creature back on the circle with the same values as the circle
        // start: speed 110, angle 2048, heading -1024 and the neck straight.
        EXPECT_EQ(W(a).circle_speed, r.ends ? 110 : -30) << r.what;
        EXPECT_EQ(W(a).circle_angle, r.ends ? 2048 : 0) << r.what;
        EXPECT_EQ(W(a).heading, r.ends ? -1024 : 0) << r.what;
        EXPECT_EQ(W(a).neck, r.ends ? 0 : 200) << r.what;
    }
}

TEST_F(PlesioTest, LeavingRisesAndIsRemovedHighOrUnderAnotherCamera) {
    // Each frame takes 100 off y and z, with z held at -20000. Removal is judged after the move
    // and needs y beyond -30000: -29901 becomes -30001 and goes, -29900 becomes exactly -30000 and
    // stays. Under camera 3 it goes at once, at whatever height.
    struct Row {
        u8 camera;
        i16 y, z;
        i16 want_z;
        bool removed;
    } rows[] = {{16, -20000, 0, -100, false},
                {16, -29901, -19950, -20000, true},
                {16, -29900, 0, -100, false},
                {3, 0, 0, -100, true}};
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio(0, r.y, r.z);
        Bits(a, kPlesioLeave | kPlesioFrontal, 0);
        ObjAt(a).move[2] = 80;
        Gs().camera = r.camera;
        Plesio_Swim(a);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.y, r.y - 100);
        EXPECT_EQ(o.z, r.want_z);
        EXPECT_EQ(o.move[2], 0);
        EXPECT_FALSE(o.flags & kObjTargetable);
        EXPECT_EQ((o.flags & kObjDisableRequest) != 0, r.removed) << int(r.camera) << " " << r.y;
    }
}

// ---- Attack choice and the direction change ---------------------------------------

TEST_F(PlesioTest, AttackChoiceAndDirectionChange) {
    struct Row {
        const char* what;
        bool frontal;
        i32 a;  // signed angle from the facing to the player after the swim
        i32 d;  // the player's distance, straight along +z
        // Negative y is up, and a player 5000 or more above gets the side attack. The sign of the
        // angle then picks its variant, which is stored in the top byte of the state word.
        i16 py;
        bool token, leave;
        i32 wait;
        i16 cooldown;
        // The squared distance kept from the think before. With 0 the player always seems to be
        // moving away; 324036002 is one more than 18001 * 18001, so the same distance then counts
        // as coming closer.
        i32 prev_d2;
        u32 want;  // StateWord (0: unchanged Swim)
        bool flipped;
        u32 draws;
    } rows[] = {
        {"circling bite", false, 511, 15999, 0, false, false, 0, 0, 0, kPlesioBite, false, 0},
        {"circling |a| 512", false, 512, 15999, 0, false, false, 0, 0, 0, 0, false, 0},
        {"circling -511", false, -511, 15999, 0, false, false, 0, 0, 0, kPlesioBite, false, 0},
        {"16000 away", false, 0, 16000, 0, false, false, 0, 0, 0, 0, false, 0},
        {"a high player: side 0", false, 100, 8000, -5000, false, false, 0, 0, 0, kPlesioSide, false, 0},
        {"a high player left: side 1", false, -100, 8000, -5000, false, false, 0, 0, 0, kPlesioSide | 1u << 24, false,
         0},
        {"-4999 is not high", false, 100, 8000, -4999, false, false, 0, 0, 0, kPlesioBite, false, 0},
        {"the token", false, 0, 8000, 0, true, false, 0, 0, 0, 0, false, 0},
        {"the wait", false, 0, 8000, 0, false, false, 3, 0, 0, 0, false, 0},
        {"frontal lunge", true, 255, 15999, 0, false, false, 0, 0, 0, kPlesioLunge, false, 1},
        {"frontal |a| 256", true, 256, 15999, 0, false, false, 0, 0, 0, 0, false, 0},
        {"frontal -255", true, -255, 15999, 0, false, false, 0, 0, 0, kPlesioLunge, false, 1},
        {"moving away beyond 18000", false, 0, 18001, 0, false, false, 0, 0, 0, kPlesioTurnPos, true, 0},
        {"18000 exactly", false, 0, 18000, 0, false, false, 0, 0, 0, 0, false, 0},
        {"coming closer", false, 0, 18001, 0, false, false, 0, 0, 324036002, 0, false, 0},
        {"the cool-down", false, 0, 18001, 0, false, false, 0, 5, 0, 0, false, 0},
        {"the token still turns", false, 0, 18001, 0, true, false, 0, 0, 0, kPlesioTurnPos, true, 0},
        {"frontal never turns", true, 0, 18001, 0, false, false, 0, 0, 0, 0, false, 0},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio();
        ObjectRecord& o = ObjAt(a);
        PlesioWork& w = W(a);
        // Written for each row, because an attack chosen in the row before has left the token
        // taken.
        CreatureBits_Put(r.token ? kCreatureToken : 0);
        w.attack_wait = r.wait;
        w.turn_cooldown = r.cooldown;
        w.prev_d2 = r.prev_d2;
        if (r.frontal) {
            Bits(a, kPlesioFrontal, 0);
            Gs().camera = 15;
            o.x = 0;
            o.y = -7000;
            o.z = 0;
            // The swim turns it by 25 toward the player first.
            const i32 before = r.a == 0 ? 0 : (r.a > 0 ? r.a + 25 : r.a - 25);
            // The player lies at direction 0, so the signed angle is the negated yaw. For 255 the
            // yaw starts at -280 (3816), the swim turns it by 25 to -255, and the choice sees 255.
            o.yaw = static_cast<i16>(-before & 4095);
        } else {
            // Still on the circle (speed under 10 moves no angle), the neck at
            // rest: the facing is the angle less 1024.
            w.circle_angle = static_cast<i16>((1024 - r.a) & 4095);
            w.heading = -1024;
            // A running rest timer keeps the neck at 0; otherwise it would turn toward the player
            // and shift the facing by 8, which is enough to upset the rows at 511 and 512.
            w.neck_rest = 60;
            // This swim puts the creature at the place on the circle that belongs to the angle.
            // The player is placed from that position, so it has to come first.
            Plesio_Swim(a);
            w.circle_speed = 0;
        }
        PlayerAt(o.x, r.py, o.z + r.d);
        const u32 draw = NextDraw();
        const u16 seed = g_u16(kRand8State);
        // Draws as many times as the row allows, notes the state this leads to and puts the seed
        // back. Equal states after the think then prove that it drew exactly that often.
        for (u32 k = 0; k < r.draws; ++k) Rand8();
        const u16 after = g_u16(kRand8State);
        g_set_u16(kRand8State, seed);
        Plesio_ThinkSwim(a);
        EXPECT_EQ(g_u16(kRand8State), after) << r.what;
        u32 want = r.want != 0 ? r.want : kPlesioSwim;
        // The low bit of the one draw picks the variant of the lunge.
        if (r.want == kPlesioLunge) want |= (draw & 1) << 24;
        EXPECT_EQ(o.state_word, want) << r.what;
        EXPECT_EQ(Has(a, kPlesioClockwise), r.flipped) << r.what;
        EXPECT_EQ(w.turn_cooldown, r.flipped ? 210 : r.cooldown) << r.what;
        EXPECT_EQ(w.prev_d2, r.d * r.d) << r.what;
        // Choosing an attack takes the token. The change of direction neither needs it nor takes
        // it, so there the token stays as the row set it.
        EXPECT_EQ(creature_kit::Token(), r.token || (r.want != 0 && !r.flipped)) << r.what;
    }
}

TEST_F(PlesioTest, TurningBackClearsTheDirectionAndTheTurnThinksWithoutTurning) {
    const GuestAddr a = MakePlesio();
    Bits(a, kPlesioClockwise, 0);
    W(a).circle_speed = 0;
    W(a).neck_rest = 60;
    Plesio_Swim(a);
    W(a).circle_speed = 0;
    // At 18001 the player is too far for an attack (16000 is already too far) but far enough for a
    // turn, and the stored distance of 0 makes it count as moving away.
    PlayerAt(ObjAt(a).x, 0, ObjAt(a).z + 18001);
    Plesio_ThinkSwim(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesioTurnNeg);
    EXPECT_FALSE(Has(a, kPlesioClockwise));
    // The turn's think chooses attacks only.
    ObjAt(a).state_word = kPlesioTurnNeg;
    // With the cool-down and the old distance at 0 again, the conditions that made the swim's
    // think turn all hold once more, so an unchanged state shows that this think does not look at
    // them. It does not store the distance either.
    W(a).turn_cooldown = 0;
    W(a).prev_d2 = 0;
    Plesio_ThinkTurn(a);
    EXPECT_EQ(ObjAt(a).state_word, kPlesioTurnNeg);
    EXPECT_EQ(W(a).prev_d2, 0);
}

// ---- Actions ---------------------------------------------------------------------

// The swim loop draws once at each end of its loop and sounds the stroke
// there: 57 with a splash on an odd draw, 58 on an even one; nothing between.
class PlesioSoundTest : public PlesioTest {
   protected:
    void SetUp() override {
        PlesioTest::SetUp();
        sound_test::AnswerEffects({57u, 58u});
    }
    // The mixer is reset before the base fixture takes the room down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        Mix_Reset();
        PlesioTest::TearDown();
    }
};

TEST_F(PlesioSoundTest, SwimDrawsOnceAtEachEndOfItsLoopAndSoundsTheStroke) {
    const GuestAddr a = MakePlesio();
    // The camera stands where the creature is, so distance does not silence the strokes.
    sound_test::SetCamera(ObjAt(a).x, ObjAt(a).y, ObjAt(a).z, 0);
    ObjAt(a).state_word = kPlesioSwim;
    Plesio_Swimming(a);
    EXPECT_EQ(ObjAt(a).step, 1);
    EXPECT_TRUE(Has(a, kPlesioSwimPose));
    // Throws away whatever the first call sounded, so the loop below hears only its own frames.
    sound_test::TakeSounds();
    u32 draws = 0, ends = 0;
    bool odd = false, even = false;
    // One loop of the animation is 16 + 120 = 136 frames. Six loops take 816, and the ten extra
    // frames make sure that the sixth end is reached without coming near a seventh.
    for (u32 f = 0; f < 6 * (kShortKeys + kAnimFrames) + 10; ++f) {
        const u16 s = g_u16(kRand8State);
        const u32 draw = NextDraw();
        const u32 frame_before = ObjAt(a).anim_frame;
        Plesio_Swimming(a);
        // NextDraw puts the state back, so a difference after the call comes from a draw made by
        // the swim itself.
        const bool drew = g_u16(kRand8State) != s;
        // The frame number only falls when the animation starts over, and that marks the end of a
        // loop.
        const bool end = ObjAt(a).anim_frame < frame_before;
        draws += drew;
        ends += end;
        const std::vector<u32> heard = sound_test::TakeSounds();
        if (!end) {
            EXPECT_TRUE(heard.empty()) << "frame " << f;
            continue;
        }
        EXPECT_EQ(heard, std::vector<u32>{draw & 1 ? 57u : 58u}) << "frame " << f << " draw " << draw;
        (draw & 1 ? odd : even) = true;
    }
    EXPECT_EQ(ends, 6u);
    EXPECT_EQ(draws, ends);
    // Makes sure that the seed gave at least one odd and one even draw; otherwise one of the two
    // sounds would go untested.
    EXPECT_TRUE(odd && even) << "both strokes";
}

TEST_F(PlesioTest, AttackActionsRestTheNeckAndGiveTheTokenBack) {
    struct Row {
        u32 (*act)(u32);
        u32 state_word;
        u32 rest_frame;
        bool pose_off, rising;
    } rows[] = {
        {Plesio_Bite, kPlesioBite, 79, false, false},
        {Plesio_Lunge, kPlesioLunge | 1u << 24, 90, true, false},
        {Plesio_Side, kPlesioSide, 96, true, false},
        {Plesio_Rise, 0x0501, 100, true, true},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio();
        ObjectRecord& o = ObjAt(a);
        o.state_word = r.state_word;
        o.move[0] = o.move[1] = o.move[2] = 40;
        // The actions do not take the token themselves in this test. It is taken here as the
        // attack choice would have done, so that its return at the end can be seen.
        Enemy_BiteOn(a);
        ASSERT_TRUE(creature_kit::Token());
        // The first call does the set-up: step goes to 1, the sideways and vertical speeds are
        // cleared, and the pose and rising bits are changed. The end of the action is looked for
        // from the next call on.
        r.act(a);
        EXPECT_EQ(o.step, 1);
        EXPECT_EQ(o.move[0], 0);
        EXPECT_EQ(o.move[1], 0);
        EXPECT_EQ(o.move[2], 40) << "the attacks keep the forward speed";
        EXPECT_EQ(Has(a, kPlesioSwimPose), !r.pose_off) << r.rest_frame;
        EXPECT_EQ(Has(a, kPlesioRising), r.rising) << r.rest_frame;
        u32 rest_at = 0;
        while (o.state_word != kPlesioSwim && o.anim_frame < 200) {
            r.act(a);
            // Notes only the first frame at which the timer stands at 60, since it may still read
            // 60 in later frames. 0 means that it has not been seen yet.
            if (W(a).neck_rest == 60 && rest_at == 0) rest_at = o.anim_frame;
        }
        EXPECT_EQ(rest_at, r.rest_frame);
        EXPECT_EQ(o.state_word, kPlesioSwim);
        EXPECT_FALSE(Has(a, kPlesioRising));
        EXPECT_FALSE(creature_kit::Token()) << r.rest_frame;
    }
}

TEST_F(PlesioTest, TheTurnStopsAllMoveAndEndsAfterFrame52) {
    const GuestAddr a = MakePlesio();
    ObjectRecord& o = ObjAt(a);
    o.state_word = kPlesioTurnNeg;
    o.move[2] = 90;
    Plesio_Turn(a);
    EXPECT_EQ(o.move[2], 0);
    EXPECT_FALSE(Has(a, kPlesioSwimPose));
    // Counts only to stop a turn that would never end; what is checked is the animation frame,
    // which is 53 when the swim state returns.
    u32 frames = 0;
    while (o.state_word != kPlesioSwim && frames < 200) {
        Plesio_Turn(a);
        ++frames;
    }
    EXPECT_EQ(o.anim_frame, 53);
}

// ---- Attack hits -------------------------------------------------------------------

TEST_F(PlesioTest, AttackHitsByFacing) {
    // The facings are compared by their difference. Under a quarter turn apart (1023) the bite
    // does 170 with kind 2 and variant 40, from 1024 on it does 150 with kind 1. The lunge loses
    // 20 when the player faces the other way, and the rise does 100 either way.
    struct Row {
        u32 (*hit)(u32);
        i16 player_yaw;  // the Plesio faces 0
        u16 damage;
        u8 kind, variant;
    } rows[] = {
        {Plesio_BiteHit, 1023, 170, 2, 40}, {Plesio_BiteHit, 1024, 150, 1, 0}, {Plesio_LungeHit, 0, 150, 1, 0},
        {Plesio_LungeHit, 2048, 130, 1, 0}, {Plesio_RiseHit, 0, 100, 1, 0},    {Plesio_RiseHit, 2048, 100, 1, 0},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio();
        ObjAt(a).yaw = 0;
        ObjAt(a).step = 1;
        // Puts the player back in top state 1, because the row before left the hit state 2 there.
        P().state_word = 0x0001;
        P().yaw = r.player_yaw;
        P().hit_damage = 0;
        r.hit(a);
        EXPECT_EQ(P().hit_damage, r.damage) << r.player_yaw;
        EXPECT_EQ(P().state, 2);
        EXPECT_EQ(P().action, r.kind) << r.player_yaw;
        EXPECT_EQ(P().variant, r.variant) << r.player_yaw;
        // Only at step 1.
        P().hit_damage = 0;
        // At step 0 the same facing must do nothing. The damage was cleared just before, so a
        // value other than 0 could only come from this call.
        ObjAt(a).step = 0;
        r.hit(a);
        EXPECT_EQ(P().hit_damage, 0);
    }
}

// ---- Damage ------------------------------------------------------------------------

TEST_F(PlesioTest, DamageStepReactionsLossAndDeath) {
    // A plain hit costs a fifth of the damage (1000 takes 200, or 300 with the window's 1.5) and
    // leaves at least 1 health. A flinch costs all of it: a tally of 1500 plus 501 makes 2001 and
    // takes 501. Kind 3 flinches at once, even with weapon 18, which the tally does not move.
    // Health of exactly 0 still lives.
    struct Row {
        const char* what;
        i32 tally;
        u16 damage;
        u8 weapon;
        i16 knock;
        bool window;
        i16 hp;
        i16 speed;
        u32 want_state;  // top state and action
        i16 want_hp;
        u8 want_flash;
        // A flinch halves the circle speed and rounds down, so 110 becomes 55 and -111 becomes
        // -56, not -55.
        i16 want_speed;
        bool dead;
    } rows[] = {
        {"plain hit", 0, 1000, 1, 2, false, 10000, 110, 0x0001, 9800, 20, 110, false},
        {"plain, kind 4", 0, 1000, 1, 4, false, 10000, 110, 0x0001, 9800, 10, 110, false},
        {"the window's x1.5", 0, 1000, 1, 2, true, 10000, 110, 0x0001, 9700, 20, 110, false},
        {"a plain hit leaves 1", 0, 1000, 1, 2, false, 100, 110, 0x0001, 1, 20, 110, false},
        {"the tally flinches", 1500, 501, 1, 2, false, 10000, 110, 0x0102, 9499, 30, 55, false},
        {"weapon 18 never flinches", 1500, 501, 18, 2, false, 10000, 110, 0x0001, 9900, 20, 110, false},
        {"kind 3: the second flinch", 0, 100, 1, 3, false, 10000, -111, 0x0202, 9900, 30, -56, false},
        {"weapon 18 with kind 3 still flinches", 0, 100, 18, 3, false, 10000, 110, 0x0202, 9900, 30, 55, false},
        {"kind 4's fresh flash", 1500, 501, 1, 4, false, 10000, 110, 0x0102, 9499, 20, 55, false},
        {"down to 0 lives", 0, 100, 1, 3, false, 100, 110, 0x0202, 0, 30, 55, false},
        {"below 0 dies", 0, 101, 1, 3, false, 100, 110, 0x0203, -1, 30, 55, true},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio();
        ObjectRecord& o = ObjAt(a);
        PlesioWork& w = W(a);
        o.health = r.hp;
        o.max_health = 10000;
        o.kill_flag = 9;
        // Cleared for each row, so a set flag can only come from a death in this row.
        Flag_Set(kFlagGroupKills, 9, 0);
        w.damage_tally = r.tally;
        w.circle_speed = r.speed;
        w.prev_state = kPlesioSwim;
        // The frontal mode's swim after the step leaves the circle speed
        // alone, and the think chooses nothing while the wait runs.
        Bits(a, kPlesioFrontal, 0);
        Gs().camera = 15;
        w.attack_wait = 100;
        // Set beforehand so that the checks can see a fresh reaction clear it and a plain hit keep
        // it.
        Bits(a, kPlesioRising, 0);
        if (r.window) o.fight_flags |= kFightWindow;
        Shoot(a, r.damage, r.knock);
        // Written after Shoot, so the row's weapon is the one the damage step reads.
        o.hit_kind = r.weapon;
        const i32 points = Gs().progress.points;
        Plesio_Damage(a);
        EXPECT_EQ(o.state_word & 0xFFFF, r.want_state) << r.what;
        EXPECT_EQ(o.health, r.want_hp) << r.what;
        EXPECT_EQ(o.hit_cooldown, r.want_flash) << r.what;
        EXPECT_EQ(w.circle_speed, r.want_speed) << r.what;
        // The low byte is the top state. 1 means that the creature swims on, while 2 and 3 mean
        // that a flinch or the death has begun.
        const bool fresh = (r.want_state & 0xFF) != 1;
        EXPECT_EQ(Has(a, kPlesioRising), !fresh) << r.what;
        EXPECT_EQ(Flag_Check(kFlagGroupKills, 9) != 0, r.dead) << r.what;
        EXPECT_EQ((o.flags & kObjTargetable) == 0, r.dead) << r.what;
        if (fresh && !r.dead) {
            // A flinch pays a fifth of the health lost as points, without the fraction: 501 lost
            // gives 100.
            EXPECT_EQ(Gs().progress.points - points, (r.hp - r.want_hp) / 5) << r.what;
        }
    }
}

// ---- The frame ---------------------------------------------------------------------

TEST_F(PlesioTest, TheFrameTintsByDistanceAndClampsOverTheFloor) {
    const GuestAddr a = MakePlesio(0, 0, 0);
    ObjectRecord& o = ObjAt(a);
    // Top state 3 action 0 runs nothing: the frame's own steps alone.
    o.state_word = 0x0003;
    // The shade falls from 128 by 96 over a distance of 20000 and stays at 32 beyond it. At 10000
    // it is 128 - 48 = 80; (12000, 16000) is exactly 20000 away; at 19999 the fall is cut to 95,
    // which leaves 33.
    struct Part {
        i16 x, z;
        u8 shade;
    } parts[] = {{0, 0, 128}, {0, 10000, 80}, {12000, 16000, 32}, {0, 30000, 32}, {0, 19999, 33}};
    // The parts are a linked list. They are filled and read back in the same order, one row for
    // each part from the first on.
    GuestAddr p = o.parts;
    for (const Part& q : parts) {
        PartAt(p).x = q.x;
        PartAt(p).z = q.z;
        p = PartAt(p).next;
    }
    PlayerAt(0, 0, 0);
    o.y = -4000;
    Plesio_Handler(a);
    p = o.parts;
    for (const Part& q : parts) {
        EXPECT_EQ(PartAt(p).r, q.shade) << q.x << " " << q.z;
        EXPECT_EQ(PartAt(p).b, q.shade) << q.x << " " << q.z;
        p = PartAt(p).next;
    }
    // The floor level is stored before the clamp.
    const GuestAddr probe = Crt_malloc(8);
    g_set_i16(probe, o.x);
    g_set_i16(probe + 2, -4000);
    g_set_i16(probe + 4, o.z);
    const i16 floor = static_cast<i16>(Floor_Height(probe, probe, 64, 0));
    EXPECT_EQ(o.shadow_height, floor);
    EXPECT_EQ(o.floor_layer, 4);
    // The creature is kept at least 5000 above the floor. With a floor at 0, y = -4000 is below
    // the limit and becomes -5000.
    EXPECT_EQ(o.y, -4000 >= floor - 4999 ? floor - 5000 : -4000);
    o.y = static_cast<i16>(floor - 5001);
    Plesio_Handler(a);
    // One unit higher than the limit is left alone, so the clamp works only from below.
    EXPECT_EQ(o.y, floor - 5001);
}

TEST_F(PlesioTest, CollisionFlagsByModeAndTheCameraCue) {
    struct Row {
        // Wall tests run in the frontal mode or under camera 15, unless the creature is
        // retreating. Camera 15 would end the retreat in a swim, but state 3 with action 0 runs no
        // swim, so the last row still counts as a retreat.
        u32 bits;
        u8 camera;
        bool walls;
    } rows[] = {{0, 3, false},
                {kPlesioFrontal, 16, true},
                {kPlesioFrontal | kPlesioRetreat, 16, false},
                {0, 15, true},
                {kPlesioRetreat, 15, false}};
    for (const Row& r : rows) {
        const GuestAddr a = MakePlesio();
        ObjAt(a).state_word = 0x0003;
        W(a).view.own_bits = r.bits;
        // Both flags are cleared first, so whatever stands afterwards was set by the handler.
        ObjAt(a).flags &= ~(kObjNoWalls | kObjNoObjTest);
        Gs().camera = r.camera;
        Plesio_Handler(a);
        EXPECT_TRUE(ObjAt(a).flags & kObjNoObjTest);
        EXPECT_EQ((ObjAt(a).flags & kObjNoWalls) == 0, r.walls) << r.bits << " " << int(r.camera);
    }
}

TEST_F(PlesioTest, TimersCountDown) {
    const GuestAddr a = MakePlesio();
    ObjAt(a).state_word = 0x0003;
    // One frame takes 1 from each running timer. The cool-down starts at 0 and must stay there
    // instead of going negative.
    W(a).damage_tally = 40;
    W(a).neck_rest = 1;
    W(a).turn_cooldown = 0;
    W(a).attack_wait = 7;
    P().state_word = 0x0001;
    Plesio_Handler(a);
    EXPECT_EQ(W(a).damage_tally, 39);
    EXPECT_EQ(W(a).neck_rest, 0);
    EXPECT_EQ(W(a).turn_cooldown, 0);
    EXPECT_EQ(W(a).attack_wait, 6);
    // The wait depends on the player's state and the difficulty: with the player in top state 2
    // and difficulty 0 it comes to 120.
    P().state_word = 0x0002;
    Gs().progress.difficulty = 0;
    EXPECT_EQ(Plesio_Wait(a), 120);
}

TEST_F(PlesioTest, DeathRisesFadesAndTellsTheRoom) {
    // The start is 10 short of the top height, so the first frame's rise of 30 already has to be
    // held at -20000.
    const GuestAddr a = MakePlesio(0, -19990, 100);
    ObjectRecord& o = ObjAt(a);
    Bits(a, kPlesioFrontal, 0);
    o.state_word = 0x0203;
    o.move[2] = 50;
    o.flags |= kObjTargetable;
    Flag_Set(kFlagPlesioDead, 0);
    Plesio_Dead(a);
    EXPECT_EQ(o.step, 1);
    EXPECT_FALSE(o.flags & kObjTargetable);
    EXPECT_TRUE(o.flags & kObjNoObjTest);
    EXPECT_EQ(o.move[2], 0);
    EXPECT_EQ(o.y, -20000);
    // In the frontal mode z goes back by 80 a frame until it is held at 0, so 100 becomes 20 here
    // and 0 after the next frame.
    EXPECT_EQ(o.z, 20);
    u32 frames = 0;
    while (o.step == 1 && frames++ < 200) Plesio_Dead(a);
    EXPECT_EQ(o.step, 2);
    EXPECT_TRUE(o.flags & kObjNoWalls);
    EXPECT_EQ(o.z, 0);
    // Reaching step 2 does not yet tell the room. The flag is set by the next call, so code
    // waiting for it sees it one frame after the fade ends.
    EXPECT_EQ(Flag_Check(kFlagPlesioDead), 0u);
    Plesio_Dead(a);
    EXPECT_NE(Flag_Check(kFlagPlesioDead), 0u);
    EXPECT_EQ(o.y, -20000);
    // Without the frontal mode z stays.
    const GuestAddr b = MakePlesio(0, 0, 3000);
    ObjAt(b).state_word = 0x0203;
    Plesio_Dead(b);
    EXPECT_EQ(ObjAt(b).y, -30);
    EXPECT_EQ(ObjAt(b).z, 3000);
}

}  // namespace
}  // namespace creature_test
