// The two flyers: their tables and shapes in the image, the start-ups, the
// timer, the height limits and the scare, the flight steps and the Pt2's
// yaw window and drift, the Fly decisions, the hover's strike choice and
// range test, the damage steps, the falls with their rooms, and the Ptera's
// carry and pin with the routines run on the held player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/ptera.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/combo_counter.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "support/guest_machine.h"
#include "world/animation.h"

namespace creature_test {
namespace {

constexpr u32 kFlyerParts = 8;
constexpr u32 kKeyBytes = (6 * kFlyerParts + 19) & ~3u;
constexpr u32 kAnimBytes = 0x100;
constexpr u32 kSetSize = 41;

class FlyerImage : public GuestTest {};

class FlyerTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        FrameBuffers();  // a game over started by a hold draws its fade
        g_set_u16(kRand8State, 0x1234);
        MakeModel(kPteraModel);
        MakeModel(kPt2Model);
        anims_ = Crt_malloc(kAnimBytes * kSetSize * 2);
        for (u32 n = 0; n < kSetSize; ++n) {
            SetAnim(kPteraAnims, n, 20);
            SetAnim(kPt2Anims, n, 20);
        }
        CreatureBits_Put(0);
    }
    static void MakeModel(GuestAddr model) {
        ModelAt(model).part_count = kFlyerParts;
        for (u32 j = 0; j < kFlyerParts; ++j) {
            ModelPartEntry& e = ModelPartAt(model, j);
            e.offset[0] = e.offset[2] = 0;
            e.offset[1] = static_cast<i16>(j ? -100 : 0);
            e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
        }
    }
    // Animation n of a set: `frames` frames at the normal step.
    void SetAnim(GuestAddr set, u32 n, u32 frames) {
        const GuestAddr at = anims_ + kAnimBytes * (n + (set == kPt2Anims ? kSetSize : 0));
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(2 * frames));
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(set + 4 * n, at);
    }
    // A flyer started by its own start-up in slot 1.
    GuestAddr MakeFlyer(bool pt2, i16 x, i16 y, i16 z, i16 yaw = 0) {
        const GuestAddr a = MakeCreature(1, x, y, z, yaw, 0);
        ObjectRecord& o = ObjAt(a);
        o.state_word = 0;
        o.kind = pt2 ? 24 : 4;
        if (pt2) {
            Pt2_Init(a);
        } else {
            Ptera_Init(a);
        }
        return a;
    }
    ObjectRecord& P() { return ObjAt(player()); }
    FlyerView& W(GuestAddr a) { return FlyerAt(a); }
    void Exertion(u16 v) { g_set_u16(player() + 0x1FA, v); }
    // The next n draws of Rand8, the state left as it was.
    std::vector<u32> Draws(u32 n) {
        const u16 s = g_u16(kRand8State);
        std::vector<u32> v;
        for (u32 i = 0; i < n; ++i) v.push_back(Rand8() & 0xFF);
        g_set_u16(kRand8State, s);
        return v;
    }
    // The Rand8 state whose first draw satisfies the test.
    void SeedFirst(bool (*want)(u32)) {
        for (u32 s = 1; s < 0x10000; ++s) {
            g_set_u16(kRand8State, static_cast<u16>(s));
            if (want(Draws(1)[0])) return;
        }
        FAIL() << "no seed";
    }
    GuestAddr anims_ = 0;
};

// ---- Image ---------------------------------------------------------------------

TEST_F(FlyerImage, TablesAndShapesOfBothFlyers) {
    const u32 N = rid::Nothing;
    struct Case {
        GuestAddr main, end;
        std::vector<u32> main_words, tables;
        i16 sphere[5];
    } cases[] = {
        {kPteraMain,
         kPteraImageEnd,
         {rid::Ptera_Init, rid::Ptera_Normal, rid::Ptera_Hit, rid::Ptera_Die, rid::Generic_Step},
         {rid::Ptera_ThinkFly,
          N,
          rid::Ptera_ThinkSwoop,
          rid::Ptera_ThinkPerch,
          N,
          N,
          N,
          N,
          rid::Ptera_Fly,
          rid::Ptera_Rise,
          rid::Ptera_Swoop,
          rid::Ptera_Perch,
          rid::Ptera_Peck,
          rid::Ptera_Claw,
          rid::Ptera_Carry,
          rid::Ptera_Pin,
          rid::Ptera_Damage,
          rid::Ptera_Knock,
          rid::Ptera_KnockHard,
          rid::Ptera_KnockHeavy,
          N,
          rid::Ptera_Dying,
          rid::Ptera_Dying,
          rid::Ptera_Dying,
          N,
          N,
          N,
          N,
          rid::Ptera_PeckHit,
          rid::Ptera_ClawHit,
          N,
          rid::Ptera_PinHit},
         {0, 0, 0, 1000, 700}},
        {kPt2Main,
         kPt2ImageEnd,
         {rid::Pt2_Init, rid::Pt2_Normal, rid::Pt2_Hit, rid::Pt2_Die, rid::Generic_Step},
         {rid::Pt2_ThinkFly,
          N,
          rid::Pt2_ThinkSwoop,
          rid::Pt2_ThinkPerch,
          N,
          N,
          N,
          N,
          rid::Pt2_Fly,
          rid::Pt2_Rise,
          rid::Pt2_Swoop,
          rid::Pt2_Perch,
          rid::Pt2_Peck,
          rid::Pt2_Claw,
          N,
          N,
          rid::Pt2_Damage,
          rid::Pt2_Knock,
          rid::Pt2_KnockHard,
          N,
          N,
          rid::Pt2_Dying,
          rid::Pt2_Dying,
          rid::Pt2_Dying,
          N,
          N,
          N,
          N,
          rid::Pt2_PeckHit,
          rid::Pt2_ClawHit,
          N,
          N},
         {0, 500, 0, 2500, 1000}},
    };
    for (const Case& c : cases) {
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_u32(c.main + 4 * i), c.main_words[i]) << i;
        EXPECT_EQ(g_u32(c.main + 20), 0u);
        // 0x12C: (0, 0, 0; 1500, 600; part 0, link 2); 0x128: (0, 0, 0; 1000, 1000); each then 4 zero bytes.
        const std::vector<u16> shapes = {0, 0, 0, 1500, 600, 0x200, 0, 0, 0, 0, 0, 1000, 1000, 0, 0, 0};
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(c.main + 24 + 2 * i), shapes[i]) << i;
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_i16(c.main + 56 + 2 * i), c.sphere[i]);
        EXPECT_EQ(g_u16(c.main + 66), 0u);  // part 0, the last sphere
        for (u32 i = 0; i < c.tables.size(); ++i) EXPECT_EQ(g_u32(c.main + 68 + 4 * i), c.tables[i]) << i;
        EXPECT_EQ(c.main + 68 + 4 * c.tables.size(), c.end);
    }
    EXPECT_EQ(rid::Ptera_Type, 0x4C4030u);
    EXPECT_EQ(rid::Pt2_Type, 0x4C4060u);
    EXPECT_STREQ(Routine_Name(g_u32(kPteraAttackHitTab + 28)), "Ptera_PinHit");
    EXPECT_STREQ(Routine_Name(rid::Ptera_Dropped), "Ptera_Dropped");
    EXPECT_STREQ(Routine_Name(rid::Ptera_Timer), "Ptera_Timer");
    // The descriptors are the families' own.
    EXPECT_EQ(&Creature_Family(kFamPtera), &kPteraFamily);
    EXPECT_EQ(&Creature_Family(kFamPt2), &kPt2Family);
}

// ---- Start-up, timer, limits, scare ---------------------------------------------------

TEST_F(FlyerTest, InitByKindAndDifficulty) {
    struct Row {
        bool pt2;
        u8 difficulty;
        i16 hp;
    } rows[] = {{false, 0, 600}, {false, 1, 1200}, {false, 2, 2400}, {true, 0, 1}, {true, 1, 300}, {true, 2, 600}};
    for (const Row& r : rows) {
        Gs().progress.difficulty = r.difficulty;
        P().flags &= ~0x80u;
        const GuestAddr f = MakeFlyer(r.pt2, 100, -4000, 200);
        const ObjectRecord& o = ObjAt(f);
        EXPECT_EQ(o.health, r.hp) << r.pt2 << int(r.difficulty);
        EXPECT_EQ(o.max_health, r.hp);
        EXPECT_EQ(o.flags & 0xFF, 0x0Bu);
        EXPECT_EQ(o.state_word, kFlyerFly);
        EXPECT_EQ(o.anim_set, r.pt2 ? kPt2Anims : kPteraAnims);
        EXPECT_EQ(o.hit_spheres, r.pt2 ? kPt2Spheres : kPteraSpheres);
        EXPECT_EQ(o.cylinders_b, r.pt2 ? kPt2Cylinders : kPteraCylinders);
        EXPECT_EQ(W(f).cruise, -4000);
        EXPECT_EQ(o.floor_layer, 4);
        EXPECT_NE(P().flags & 0x80u, 0u);
    }
}

TEST_F(FlyerTest, TheTimerCountsDownAndHoldsWhileThePlayerIsHurt) {
    struct Row {
        u8 state;
        i16 marks;
        u8 difficulty;
        i32 before, after;
    } rows[] = {{1, 0, 1, 5, 4},  {1, 0, 1, 0, 0},   {2, 0, 1, 5, 60}, {5, 0, 1, 0, 60},
                {1, 1, 1, 0, 60}, {2, 0, 0, 5, 120}, {3, 0, 1, 5, 4},  {1, 2, 1, 5, 4}};
    const GuestAddr f = MakeFlyer(false, 0, -4000, 3000);
    for (const Row& r : rows) {
        Gs().progress.difficulty = r.difficulty;
        P().state = r.state;
        P().hit_marks = r.marks;
        W(f).cooldown = r.before;
        EXPECT_EQ(Ptera_Timer(f), static_cast<u32>(r.after)) << int(r.state) << " " << r.marks;
    }
}

TEST_F(FlyerTest, LimitsCruiseHeightAndFloorLevel) {
    struct Row {
        i16 y, floor, player_y;
        i16 want_y, cruise, layer;
    } rows[] = {
        {-3000, -1000, 0, -3000, -6000, 3},  // the floor under it: cruise 5000 above
        {500, 0, 0, 0, -5000, 0},            // below the floor: back on it
        {-20000, 0, 0, -15000, -5000, 15},   // above the ceiling
        {-3000, 0, -2000, -3000, -7000, 3},  // a player higher than that floor
        {-3000, -2000, 0, -3000, -7000, 3},  // a player lower: the floor's
    };
    const GuestAddr f = MakeFlyer(false, 0, -4000, 3000);
    for (const Row& r : rows) {
        ObjectRecord& o = ObjAt(f);
        o.y = r.y;
        o.shadow_height = r.floor;
        P().y = r.player_y;
        Flyer_Limits(f);
        EXPECT_EQ(o.y, r.want_y) << r.y;
        EXPECT_EQ(W(f).cruise, r.cruise) << r.y;
        EXPECT_EQ(o.floor_layer, r.layer) << r.y;
    }
    // The cliff room hides the shadow over open ground.
    ObjectRecord& o = ObjAt(f);
    Gs().progress.stage = 1;
    Gs().progress.room = 12;
    o.shadow_height = 0;
    Flyer_Limits(f);
    EXPECT_EQ(o.shadow & 0x80, 0);
    Gs().progress.room = 11;
    Flyer_Limits(f);
    EXPECT_NE(o.shadow & 0x80, 0);
}

TEST_F(FlyerTest, TheScareByWeaponWordAndItsEndPt2LeavesItAlone) {
    struct Row {
        u16 weapon;
        u8 action;
        bool scared;
    } rows[] = {{3, 6, true}, {8, 6, true}, {9, 6, true}, {0x0103, 6, false}, {3, 2, false}, {4, 6, false}};
    const GuestAddr f = MakeFlyer(false, 0, -5000, 9000);
    for (const Row& r : rows) {
        CreatureBits_Put(0);
        W(f).scare_timer = 0;
        Gs().progress.weapon_word = r.weapon;
        P().state = 1;
        P().action = r.action;
        Ptera_Handler(f);
        EXPECT_EQ((CreatureBits() & kFlyersScared) != 0, r.scared) << r.weapon << " " << int(r.action);
        EXPECT_EQ(W(f).scare_timer, r.scared ? 59 : 0);
    }
    // A Pt2 frame leaves the bit alone; the Ptera's running out clears it.
    const GuestAddr pt2 = MakeCreature(2, 0, -5000, -9000, 0, 0);
    ObjAt(pt2).state_word = 0;
    ObjAt(pt2).kind = 24;
    Pt2_Init(pt2);
    Gs().progress.weapon_word = 0;
    CreatureBits_Put(kFlyersScared);
    W(f).scare_timer = 1;
    Pt2_Handler(pt2);
    EXPECT_NE(CreatureBits() & kFlyersScared, 0u);
    Ptera_Handler(f);
    EXPECT_EQ(CreatureBits() & kFlyersScared, 0u);
}

// ---- Flight -------------------------------------------------------------------------

TEST_F(FlyerTest, SteerApproachesRollAndRateFrameByFrame) {
    struct Row {
        bool pt2;
        u8 variant;
        i16 rate[3], roll[3];
    } rows[] = {{false, 1, {5, 10, 15}, {20, 40, 60}},
                {false, 2, {-5, -10, -15}, {-20, -40, -60}},
                {true, 1, {2, 4, 6}, {13, 26, 39}},
                {false, 0, {0, 0, 0}, {0, 0, 0}}};
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(r.pt2, 0, -5000, 9000, 2048);
        ObjectRecord& o = ObjAt(f);
        o.variant = r.variant;
        W(f).cruise = -5100;
        i32 yaw = o.yaw;
        for (u32 i = 0; i < 3; ++i) {
            if (r.pt2) {
                Pt2_Steer(f);
            } else {
                Ptera_Steer(f);
            }
            yaw += r.rate[i];
            EXPECT_EQ(W(f).yaw_rate, r.rate[i]);
            EXPECT_EQ(o.roll, r.roll[i]);
            EXPECT_EQ(o.yaw, yaw & 4095);
            EXPECT_EQ(o.y, -5000 - 20 * static_cast<i32>(i + 1));
        }
    }
}

TEST_F(FlyerTest, Pt2YawWindowDriftAndBursts) {
    // The yaw comes back into 1792..2304 by 40 a frame.
    const GuestAddr f = MakeFlyer(true, 0, -5000, -2000, 2400);
    ObjectRecord& o = ObjAt(f);
    o.step = 1;
    W(f).cruise = o.y;
    Pt2_Fly(f);
    EXPECT_EQ(o.yaw, 2360);
    o.yaw = 1780;
    Pt2_Fly(f);
    EXPECT_EQ(o.yaw, 1792);
    // The drift: a wall push below z 0 starts a burst; past 18000 it stops.
    struct Row {
        i16 z, wall, burst, speed;
        u32 own;
        i16 want_z_move, want_speed;
        bool burst_started;
    } rows[] = {
        {-101, 5, 0, 100, 0, 100, 100, true},   // z -1 after the drift
        {-100, 5, 0, 100, 0, 100, 100, false},  // z 0
        {1000, 0, 10, 100, 0, 130, 130, false},
        {18500, 0, 10, 800, 0, 800, 800, false},
        {-101, 5, 0, 100, kFlyerNoDrift, 0, 100, false},
    };
    for (const Row& r : rows) {
        Gs().progress.difficulty = 1;
        const GuestAddr g = MakeFlyer(true, 0, -5000, r.z, 2048);
        ObjectRecord& q = ObjAt(g);
        FlyerView& w = W(g);
        // Perch (act 3) leaves the drift off for the frame; Fly step 1 leaves it on.
        q.state_word = r.own != 0 ? 0x010301 : 0x010001;
        q.wall_dx = r.wall;
        w.drift_burst = r.burst;
        w.drift_speed = r.speed;
        w.hold_timer = 5;
        const i16 z0 = q.z;
        Pt2_Handler(g);
        EXPECT_EQ(w.drift_speed, r.want_speed) << r.z;
        // Fly's step 1 keeps the local move it has (none here): z moves by the drift alone.
        EXPECT_EQ(static_cast<i16>(q.z - z0), r.want_z_move) << r.z;
        if (r.burst_started) {
            EXPECT_GE(w.drift_burst, 90);
            EXPECT_LE(w.drift_burst, 153);
        } else if (r.z == 18500) {
            EXPECT_EQ(w.drift_burst, 0);
        }
    }
}

TEST_F(FlyerTest, PteraFlyDecision) {
    struct Row {
        i32 dist;   // along the facing
        i32 angle;  // signed angle to the player
        i16 scare, hold;
        u8 variant;
        u32 want_state;
        u8 want_variant;
        i16 want_hold;
    } rows[] = {
        {5000, 0, 0, 0, 0, kFlyerSwoop, 0, 0},  // near, ahead: swoop
        {5000, 1023, 0, 0, 0, kFlyerSwoop, 0, 0},
        {5000, 1100, 0, 3, 0, 0x010001, 0, 2},   // near, aside, holding: counts down only
        {5000, -1100, 0, 0, 0, 0x010001, 2, 0},  // near, aside: turns left
        {9000, 95, 0, 0, 1, 0x010001, 0, 0},     // far and ahead: straight
        {9000, 96, 0, 0, 0, 0x010001, 1, 0},     // far, 96 off: turns
        {5000, 0, 5, 0, 0, 0x010001, 0, 0},      // scared: no swoop
        {9000, 200, 0, 4, 0, 0x010001, 0, 3},    // far, holding
    };
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(false, 0, -5000, 0);
        ObjectRecord& o = ObjAt(f);
        P().x = 0;
        P().z = static_cast<i16>(r.dist);
        P().state = 1;
        P().action = 0;
        o.yaw = static_cast<i16>(-r.angle & 4095);
        o.state_word = 0x010001 | static_cast<u32>(r.variant) << 24;
        W(f).scare_timer = r.scare;
        W(f).hold_timer = r.hold;
        W(f).turn_timer = 50;
        g_set_u16(kRand8State, 0x1234);
        Ptera_ThinkFly(f);
        EXPECT_EQ(o.state_word & 0xFFFFFF, r.want_state) << r.dist << " " << r.angle;
        if (r.want_state != kFlyerSwoop) {
            EXPECT_EQ(o.variant, r.want_variant) << r.dist << " " << r.angle;
        }
        EXPECT_EQ(W(f).hold_timer, r.want_hold) << r.dist << " " << r.angle;
    }
    // A walking player is aimed at 8000 ahead of him: 5000 behind the Ptera's
    // line, the aim point lies 13000 away, out of the swoop's reach.
    const GuestAddr f = MakeFlyer(false, 0, -5000, 0);
    P().z = 5000;
    P().yaw = 0;
    P().state = 1;
    P().action = 2;
    Ptera_ThinkFly(f);
    EXPECT_NE(ObjAt(f).state_word & 0xFFFFFF, kFlyerSwoop);
    // The squared distance read signed: its wrap past 2^31 counts as far.
    P().action = 0;
    P().x = 32000;
    P().z = 32000;
    ObjAt(f).x = -16000;
    ObjAt(f).z = -16000;
    ObjAt(f).state_word = 0x010001;
    Ptera_ThinkFly(f);
    EXPECT_NE(ObjAt(f).state_word & 0xFFFFFF, kFlyerSwoop);
}

TEST_F(FlyerTest, Pt2FlyDecisionBandAndDraws) {
    struct Row {
        i32 dist;
        bool token;
        bool swoop;
    } rows[] = {
        {10000, false, false}, {10001, false, true}, {14999, false, true}, {15000, false, false}, {12000, true, false}};
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(true, 0, -5000, 0);
        ObjectRecord& o = ObjAt(f);
        P().x = 0;
        P().z = static_cast<i16>(r.dist);
        P().state = 1;
        P().action = 0;
        o.state_word = 0x010001;
        W(f).hold_timer = 0;
        CreatureBits_Put(r.token ? kCreatureToken : 0);
        SeedFirst([](u32 v) { return v < 64; });
        const std::vector<u32> d = Draws(2);
        Pt2_ThinkFly(f);
        const bool swooped = (o.state_word & 0xFFFFFF) == kFlyerSwoop;
        EXPECT_EQ(swooped, r.swoop) << r.dist;
        if (swooped) {
            EXPECT_EQ(W(f).hover_delay, d[1] >= 64 ? 0 : 30);
            EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
        }
    }
}

// ---- Hover ---------------------------------------------------------------------------

TEST_F(FlyerTest, ThePerchStrikeChoiceAtOrPastTheFrame) {
    struct Row {
        i32 dist;  // player ahead along +z
        i16 player_yaw;
        bool no_grabs;
        u32 want;
    } rows[] = {
        {4001, 2048, false, kFlyerClaw},                                  // hold point beyond 4000
        {3999, 2048, false, kPteraPin},                                   // facing the Ptera: the pin
        {3999, 1024, false, kFlyerPeck},                                  // yaws 1024 apart: behind him
        {3999, 1025, false, kPteraPin},  {3999, 2048, true, kFlyerPeck},  // no grabs in this room
    };
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(false, 0, -2000, 0);
        ObjectRecord& o = ObjAt(f);
        P().x = 0;
        P().z = static_cast<i16>(r.dist);
        P().yaw = r.player_yaw;
        Flag_Set(kFlagNoGrabAttacks, r.no_grabs ? 1 : 0);
        o.state_word = 0x0301;
        Ptera_Perch(f);
        EXPECT_EQ(W(f).strike_frame, 38);
        // Lowered to 16 while the hover stands at frame 20: it fires at once.
        o.anim_frame = 20;
        W(f).strike_frame = 16;
        o.state_word = 0x010301;
        Ptera_Perch(f);
        EXPECT_EQ(o.state_word & 0xFFFFFF, r.want) << r.dist << " " << r.player_yaw;
    }
    // Facing away from the player at the strike frame: the token goes back.
    const GuestAddr f = MakeFlyer(false, 0, -2000, 0, 2048);
    Enemy_BiteOn(f);
    ObjAt(f).state_word = 0x010301;
    ObjAt(f).anim_frame = 30;
    W(f).strike_frame = 16;
    P().z = 3000;
    Ptera_Perch(f);
    EXPECT_EQ(ObjAt(f).state_word & 0xFFFFFF, kFlyerRise);
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
}

TEST_F(FlyerTest, ThePerchRangeTestIsUnsignedAndSkippedOnADraw) {
    struct Row {
        i32 dx;
        bool rises;
    } rows[] = {{999, true}, {1000, false}, {6000, false}, {6001, true}};
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(false, 0, -2000, 0);
        ObjectRecord& o = ObjAt(f);
        P().x = 0;
        P().z = static_cast<i16>(r.dx);
        o.state_word = 0x010301;
        Exertion(0);  // no draw is below the exertion: the test runs
        Ptera_ThinkPerch(f);
        EXPECT_EQ((o.state_word & 0xFFFFFF) == kFlyerRise, r.rises) << r.dx;
    }
    // A draw at or below the exertion skips it.
    const GuestAddr f = MakeFlyer(false, 0, -2000, 0);
    P().z = 999;
    ObjAt(f).state_word = 0x010301;
    Exertion(255);
    Ptera_ThinkPerch(f);
    EXPECT_EQ(ObjAt(f).state_word & 0xFFFFFF, 0x010301u);
}

// ---- Damage --------------------------------------------------------------------------

TEST_F(FlyerTest, PteraDamageByWindowKindAccumulatorAndFreshness) {
    struct Row {
        u32 prev;
        bool window;
        i16 kind;
        i32 tally;
        u16 damage;
        i16 hp;
        u32 want_state;
        i16 want_hp;
        u8 want_flash;
    } rows[] = {
        {0x0101, false, 1, 0, 100, 1200, 0x010101, 1180, 10},       // plain: a fifth
        {0x0101, true, 1, 0, 100, 1200, 0x010101, 1170, 10},        // x1.5 in the window
        {0x0001, true, 1, 0, 100, 1200, 0x0001, 1180, 10},          // not while it cruises
        {0x0101, false, 1, 550, 100, 1200, kFlyerKnock, 1100, 10},  // the tally passes half
        {0x0101, false, 2, 0, 100, 1200, kFlyerKnockHard, 1100, 10},
        {0x0101, false, 4, 0, 100, 1200, kPteraKnockHeavy, 1000, 5},  // x2
        {0x0101, false, 1, 0, 10, 1, 0x010101, 1, 10},                // a plain hit to 1 - 2 keeps... 1
        {0x0101, false, 2, 0, 500, 100, kFlyerKnockHard, -1, 10},     // fresh below 0: marked
        {0x0101, true, 1, 0, 0xFFFF, 1200, kFlyerKnock, -1, 10},      // x1.5 saturates; the tally knocks
    };
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(false, 0, -3000, 5000);
        ObjectRecord& o = ObjAt(f);
        o.health = r.hp;
        W(f).damage_tally = r.tally;
        W(f).prev_state = r.prev | 0x010000;
        if (r.prev == 0x0001) W(f).prev_state = 0x0001;
        o.fight_flags = r.window ? kFightWindow : 0;
        o.knock_class = r.kind;
        o.hit_damage = r.damage;
        o.state_word = 2;
        Ptera_Damage(f);
        // The knocks ran their step 0 at once.
        const u32 want = r.want_state & 0xFFFF;
        EXPECT_EQ(o.state_word & 0xFFFF, want) << r.damage << " " << r.kind;
        EXPECT_EQ(o.health, r.want_hp) << r.damage << " " << r.kind;
        EXPECT_EQ(o.hit_cooldown, r.want_flash);
        if (r.want_hp < 0) {
            EXPECT_EQ(o.flags & kObjTargetable, 0u);
        }
    }
}

TEST_F(FlyerTest, Pt2DamageAlwaysKnocksAndDiesAtTheReactionsEnd) {
    Gs().progress.difficulty = 0;
    struct Row {
        u16 damage;
        i16 kind;
        i16 want_hp;
    } rows[] = {{1, 1, 0}, {2, 1, -1}, {1, 4, -1}};
    for (const Row& r : rows) {
        const GuestAddr f = MakeFlyer(true, 0, -3000, 5000);
        ObjectRecord& o = ObjAt(f);
        W(f).hover_delay = 30;
        W(f).prev_state = 0x0201;
        o.hit_damage = r.damage;
        o.knock_class = r.kind;
        o.state_word = 2;
        Pt2_Damage(f);
        EXPECT_EQ(o.state_word & 0xFFFF, kFlyerKnock);
        EXPECT_EQ(o.step, 1);
        EXPECT_EQ(o.health, r.want_hp) << r.damage << " " << r.kind;
        EXPECT_EQ(W(f).hover_delay, 0);
        // The knock ends at frame 30: the death when below 0, else the climb.
        o.anim_frame = 30;
        o.step = 1;
        Pt2_Knock(f);
        EXPECT_EQ(o.state_word & 0xFFFFFF, r.want_hp < 0 ? kFlyerDying : kFlyerRise);
    }
}

// ---- Falls -----------------------------------------------------------------------------

TEST_F(FlyerTest, TheFallLandsVanishesOrSplashes) {
    struct Row {
        u8 stage, room;
        i16 x, y, z;
        bool gone;
    } rows[] = {
        {1, 12, -8001, -6500, -1223, true},  // past the cliff's edge
        {1, 12, -8001, -6501, -1223, false},
        {1, 12, -8001, -4500, -1222, true},
        {1, 12, -8001, -4501, -1222, false},
        {1, 12, -8000, -4000, 0, false},
        {0, 1, 0, 0, 0, true},  // no water: w' is 0, the splash at y 0
        {0, 1, 0, -1, 0, false},
    };
    for (const Row& r : rows) {
        Gs().progress.stage = r.stage;
        Gs().progress.room = r.room;
        const GuestAddr f = MakeFlyer(false, r.x, r.y, r.z);
        ObjectRecord& o = ObjAt(f);
        o.shadow_height = 0;
        o.step = 1;
        const u32 gone = Flyer_Fall(f, 7, 0, 64);
        EXPECT_EQ(gone != 0, r.gone) << r.x << " " << r.y << " " << r.z;
        EXPECT_EQ((o.flags & kObjDisableRequest) != 0, r.gone);
    }
    // The landing elsewhere: on the floor, sound, walls off, then the drop.
    Gs().progress.stage = 2;
    Gs().progress.room = 0;
    const GuestAddr f = MakeFlyer(false, 0, -100, 0);
    ObjectRecord& o = ObjAt(f);
    o.state_word = 0x010103;
    o.shadow_height = 0;
    o.floor_layer = 0;
    o.y = 10;
    Ptera_Dying(f);
    EXPECT_EQ(o.step, 2);
    EXPECT_EQ(o.y, 0);
    EXPECT_NE(o.flags & kObjNoWalls, 0u);
    // A Pt2's death scores a combo of its kind.
    const u16 count = Combo().count;
    const GuestAddr g = MakeFlyer(true, 0, -3000, 0);
    ObjAt(g).state_word = 0x0103;
    Pt2_Dying(g);
    EXPECT_EQ(Combo().count, count + 1);
    EXPECT_EQ(ObjAt(g).flags & kObjTargetable, 0u);
}

// ---- Holds -----------------------------------------------------------------------------

TEST_F(FlyerTest, DroppedLandsByVariantAndGetsUpOnlyAlive) {
    struct Row {
        u8 variant;
        u32 frame;
        i16 hp;
        i16 want_hp;
    } rows[] = {{0, 31, 1000, 1000}, {0, 32, 1000, 850}, {1, 32, 1000, 1000}, {1, 36, 1000, 800}, {1, 36, 100, -100}};
    for (const Row& r : rows) {
        Gs().progress.difficulty = 1;
        Gs().game_mode = 3;
        P().health = r.hp;
        P().state_word = 0x0005 | static_cast<u32>(r.variant) << 24;
        P().anim_frame = static_cast<u16>(r.frame);
        // Hold the frame: the step advances it to the tested one.
        SetAnim(kPteraAnims, 40, 60);
        Anim_Start(player(), g_u32(kPteraAnims + 4 * 40), 0, 64, 0);
        while (P().anim_frame + 1u < r.frame) Anim_Step(player());
        Ptera_Dropped(player());
        EXPECT_EQ(P().health, r.want_hp) << int(r.variant) << " " << r.frame;
        if (r.want_hp < 0) {
            EXPECT_EQ(Gs().game_mode, 4);
        }
    }
}

TEST_F(FlyerTest, TheCarryTimesOutWhenItCannotComeDown) {
    const GuestAddr f = MakeFlyer(false, 0, -8000, 0);
    ObjectRecord& o = ObjAt(f);
    P().health = 500;
    Player_Hold(f, 0, rid::Anim_Step);
    Enemy_BiteOn(f);
    o.state_word = kPteraCarry;
    Ptera_Carry(f);
    W(f).hold[1] = 0;  // a hold point far below that it never reaches
    u32 frames = 0;
    while ((o.state_word & 0xFFFF) == kPteraCarry && frames < 100) {
        o.y = -8000;
        Ptera_Carry(f);
        ++frames;
    }
    EXPECT_EQ(frames, 30u);
    EXPECT_EQ(o.state_word & 0xFFFFFF, kFlyerRise);
    EXPECT_EQ(P().state_word, 0x00030202u);
    EXPECT_EQ(P().health, 500);
    EXPECT_EQ(CreatureBits() & kCreatureToken, 0u);
}

// The struggle frees him at frame 40 only when it passes 20; else the
// carry runs its 80 frames.
TEST_F(FlyerTest, TheCarryDropsByStruggleOrTime) {
    struct Row {
        i16 struggle;
        i16 want_counter;
        u8 want_variant;
    } rows[] = {{21, 40, 0}, {20, 80, 1}, {0, 80, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.struggle);
        const GuestAddr f = MakeFlyer(false, 0, -8000, 0);
        ObjectRecord& o = ObjAt(f);
        o.state_word = 0x030601;
        W(f).counter = 0;
        W(f).struggle = r.struggle;
        for (u32 i = 0; i < 100 && o.step == 3; ++i) Ptera_Carry(f);
        EXPECT_EQ(o.step, 4);
        EXPECT_EQ(W(f).counter, r.want_counter);
        EXPECT_EQ(P().variant, r.want_variant);
        EXPECT_EQ(Gs().hold_routine, rid::Ptera_Dropped);
    }
}

// The pin costs a tick of 40 (scaled) at each end of its loop (animation
// 17, here of 7 frames), from the frame the loop starts, and at no other
// frame, until the struggle (past 15 at frame 30) or the counter (60) lets go.
TEST_F(FlyerTest, ThePinTicksAndReleasesByStruggleOrCounter) {
    struct Row {
        i16 start, struggle;
        i16 want_counter;
    } rows[] = {{6, 16, 30}, {6, 15, 60}, {0, 0, 60}, {29, 16, 30}};
    SetAnim(kPteraAnims, 17, 7);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " " << r.struggle);
        Gs().progress.difficulty = 1;
        const GuestAddr f = MakeFlyer(false, 0, -2000, 0);
        ObjectRecord& o = ObjAt(f);
        // The loop's ends over the pin's frames, the loop run on its own.
        const u32 frames = static_cast<u32>(r.want_counter - r.start);
        Anim_Start(f, 17, 0, 65, 0);
        std::vector<u32> ends;
        for (u32 i = 1; i <= frames; ++i)
            if (Anim_Step(f) != 0) ends.push_back(i);
        P().health = 1000;
        o.state_word = 0x040701;
        Anim_Start(f, 17, 0, 65, 0);  // the loop as the pin's step 3 starts it
        W(f).counter = r.start;
        W(f).struggle = r.struggle;
        std::vector<u32> ticks;
        const i32 tick = Damage_Scale(40);
        for (u32 i = 1; i <= 100 && o.step == 4; ++i) {
            const i16 before = P().health;
            Ptera_Pin(f);
            if (P().health != before) {
                EXPECT_EQ(before - P().health, tick) << "frame " << i;
                ticks.push_back(i);
            }
        }
        EXPECT_EQ(o.step, 5);
        EXPECT_EQ(W(f).counter, r.want_counter);
        EXPECT_EQ(Gs().hold_routine, rid::Ptera_Released);
        EXPECT_EQ(ticks, ends);
        EXPECT_EQ(ticks.empty(), frames < 8) << "a 7-frame loop ends within 8 frames";
    }
}

TEST_F(FlyerTest, ThePinHitHoldsThePlayerFacingIt) {
    const GuestAddr f = MakeFlyer(false, 0, -2000, 0, 100);
    ObjectRecord& o = ObjAt(f);
    P().health = 1000;
    o.state_word = 0x010701;
    Ptera_PinHit(f);
    EXPECT_EQ(o.step, 1);  // only in step 2
    o.step = 2;
    Ptera_PinHit(f);
    EXPECT_EQ(o.step, 3);
    EXPECT_EQ(P().state, 5);
    EXPECT_EQ(P().health, 1000 - Damage_Scale(120));
    EXPECT_EQ(P().yaw, (100 - 2048) & 4095);
    EXPECT_EQ(o.flags & kObjTargetable, 0u);
    EXPECT_EQ(Gs().hold_routine, rid::Anim_Step);
}

// ---- Holds through the frame loop -------------------------------------------------------

// The Ptera's handler, then the player's, each frame: the snatch of a
// lying player carried off and dropped, and the pin.
class PteraHold : public FlyerTest {
   protected:
    void SetUp() override {
        FlyerTest::SetUp();
        Gs().game_mode = 3;
        Gs().progress.difficulty = 1;
        // The player's drops (k 2 and 3) last past their landing frames 32
        // and 36; the Ptera's letting go of the pin past its frame 43.
        SetAnim(kPteraAnims, kHeld + 2, 50);
        SetAnim(kPteraAnims, kHeld + 3, 50);
        SetAnim(kPteraAnims, 18, 50);
        SetAnim(kPteraAnims, 11, 30);  // the carry's drop, past its frame 22
        // The pin's dive (animation 24) reaches the player standing ahead.
        AttackBox b{};
        b.radius = 1500;
        b.half_height = 2000;
        b.first = 0;
        b.last = 60;
        b.part = 255;
        box_ = Crt_malloc(sizeof(AttackBox));
        g_ref<AttackBox>(box_) = b;
    }
    static constexpr u32 kHeld = 27;  // the player's hold animations of character 0
    void Frame(GuestAddr f, u16 presses = 0) {
        P().bleeding = 0;
        Ptera_Type(f);
        Run(1, player_test::Pad{0, presses});
    }
    // Frames until `done` holds, at most n; the frames taken, 0 when it never did.
    template <typename Pred>
    u32 Until(GuestAddr f, u32 n, Pred done, u16 presses = 0) {
        for (u32 i = 0; i < n; ++i) {
            Frame(f, presses);
            if (done()) return i + 1;
        }
        return 0;
    }
    u32 Low(GuestAddr f) { return ObjAt(f).state_word & 0xFFFF; }
    static bool Token() { return (CreatureBits() & kCreatureToken) != 0; }
    // The player lying at (0, 0, z) facing +z (yaw 0) or -z (yaw 2048) with
    // his back to a Ptera gliding in 3000 behind him at height y, its
    // cool-down running (no perch), the first draw below his exertion.
    GuestAddr SnatchScene(i16 health, i16 z = 0, i16 yaw = 0, i16 y = -1500) {
        EnterPlayer(0, 0, z, yaw);
        P().health = health;
        P().hit_marks = static_cast<i16>(P().hit_marks | 2);
        Exertion(128);  // above 128 the token goes back each frame
        SeedFirst([](u32 d) { return d < 128; });
        const GuestAddr f = MakeFlyer(false, 0, y, static_cast<i16>(yaw == 0 ? z - 3000 : z + 3000), yaw);
        ObjAt(f).state_word = 0x030000 | kFlyerSwoop;
        W(f).cooldown = 500;
        W(f).hold_timer = 0;
        W(f).glide_limit = 100;
        return f;
    }
    GuestAddr box_ = 0;
};

TEST_F(PteraHold, TheSnatchCarriesALyingPlayerAndDropsHimByStruggleOrTime) {
    struct Row {
        bool presses;  // three a frame in the air
        i16 counter;   // the carry counter at the drop
        u8 variant;
        u32 landing_frame;  // his frame of the landing's loss
        u16 landing;
    } rows[] = {{true, 40, 0, 32, 150}, {false, 80, 1, 36, 200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.presses ? "struggling" : "no presses");
        const GuestAddr f = SnatchScene(1000);
        ASSERT_NE(Until(f, 10, [&] { return Low(f) == kPteraCarry; }), 0u) << "no snatch";
        EXPECT_EQ(P().state, 5) << "held from the snatch";
        EXPECT_TRUE(Token());
        // Not shootable from the snatch to the give-back.
        bool shootable = false;
        const u32 air = Until(f, 200, [&] {
            shootable |= (ObjAt(f).flags & kObjTargetable) != 0;
            return ObjAt(f).step >= 3;
        });
        ASSERT_NE(air, 0u) << "never in the air";
        const u32 drop = Until(
            f, 100,
            [&] {
                shootable |= (ObjAt(f).flags & kObjTargetable) != 0;
                return ObjAt(f).step == 4;
            },
            r.presses ? 0x0007 : 0);
        ASSERT_NE(drop, 0u);
        EXPECT_FALSE(shootable);
        EXPECT_EQ(W(f).counter, r.counter);
        EXPECT_EQ(P().variant, r.variant);
        EXPECT_EQ(Gs().hold_routine, rid::Ptera_Dropped);
        EXPECT_EQ(P().health, 1000) << "no loss before the landing";
        // The landing's loss on his frame, then the get-up.
        u32 lost_at = 0;
        ASSERT_NE(Until(f, 100,
                        [&] {
                            if (lost_at == 0 && P().health != 1000) lost_at = P().anim_frame;
                            return P().state_word == 0x00030202u;
                        }),
                  0u)
            << "no get-up";
        EXPECT_EQ(lost_at, r.landing_frame);
        EXPECT_EQ(P().health, 1000 - Damage_Scale(r.landing));
        EXPECT_EQ(Low(f), kFlyerRise);
        EXPECT_FALSE(Token());
        EXPECT_TRUE(ObjAt(f).flags & kObjTargetable);
    }
}

TEST_F(PteraHold, ADropThatEmptiesTheHealthEndsTheGameWithoutAGetUp) {
    const GuestAddr f = SnatchScene(100);
    ASSERT_NE(Until(f, 10, [&] { return Low(f) == kPteraCarry; }), 0u);
    ASSERT_NE(Until(f, 300, [&] { return P().health < 0; }), 0u);
    EXPECT_EQ(P().health, 100 - Damage_Scale(200)) << "one landing";
    EXPECT_EQ(Gs().game_mode, 4);
    const u32 got_up = Until(f, 60, [&] { return P().state_word == 0x00030202u; });
    EXPECT_EQ(got_up, 0u);
    EXPECT_EQ(P().health, 100 - Damage_Scale(200));
}

// The room's raised floor (2000 above the ground, z past 1000) under the
// whole approach: the Ptera, kept above its floor, never comes down to 1399
// above him and lets him go at the time-out, without a loss.
TEST_F(PteraHold, ACarryThatCannotComeDownTimesOutAndLetsHimGetUp) {
    const GuestAddr f = SnatchScene(1000, 800, 2048, -3000);
    ASSERT_NE(Until(f, 10, [&] { return Low(f) == kPteraCarry; }), 0u) << "no snatch";
    u32 approach = 0;
    bool got_up = false;
    for (u32 i = 0; i < 100 && Low(f) == kPteraCarry; ++i) {
        if (ObjAt(f).step == 1) ++approach;
        P().bleeding = 0;
        Ptera_Type(f);
        got_up = P().state_word == 0x00030202u;
        Run(1);
        EXPECT_LT(ObjAt(f).y, -1399) << "frame " << i;
    }
    EXPECT_EQ(Low(f), kFlyerRise);
    EXPECT_EQ(approach, 30u);
    EXPECT_TRUE(got_up) << "he gets up as the Ptera lets go";
    EXPECT_EQ(P().health, 1000);
    EXPECT_FALSE(Token());
}

TEST_F(PteraHold, ThePinHoldsTicksAndLetsGoByStruggleOrCounter) {
    struct Row {
        i16 start;     // the counter as the pin begins: 6 after a Rise
        bool presses;  // two a frame while pinned
        i16 released;  // the counter at the letting go
    } rows[] = {{6, true, 30}, {6, false, 60}, {0, false, 60}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.start) + (r.presses ? " with presses" : " without presses"));
        EnterPlayer(0, 0, 0, 0);
        P().health = 1000;
        const GuestAddr f = MakeFlyer(false, 0, -1500, 1500, 2048);
        g_ref<AnimRecord>(g_u32(kPteraAnims + 4 * 24)).attack_boxes = box_;
        ObjAt(f).state_word = kPteraPin;
        Enemy_BiteOn(f);
        W(f).counter = r.start;
        W(f).hold[0] = 0;
        W(f).hold[1] = -800;
        W(f).hold[2] = 0;
        ASSERT_NE(Until(f, 100, [&] { return ObjAt(f).step == 3; }), 0u) << "no pin hit";
        EXPECT_EQ(P().health, 1000 - Damage_Scale(120));
        EXPECT_EQ(P().state_word & 0xFFFF, 0x0205u);
        EXPECT_FALSE(ObjAt(f).flags & kObjTargetable);
        // Pinned: 40 at once and at each loop's end.
        i32 ticks = 0;
        i16 hp = P().health;
        ASSERT_NE(Until(
                      f, 200,
                      [&] {
                          if (P().health != hp) {
                              EXPECT_EQ(hp - P().health, Damage_Scale(40));
                              EXPECT_EQ(ObjAt(f).anim_frame, 0) << "a tick off the loop's start";
                              ++ticks;
                              hp = P().health;
                          }
                          return ObjAt(f).step == 5;
                      },
                      r.presses ? 0x0003 : 0),
                  0u);
        EXPECT_EQ(W(f).counter, r.released);
        EXPECT_EQ(Gs().hold_routine, rid::Ptera_Released);
        // The tick as the pin begins and one a loop of its 21 frames at least.
        EXPECT_GE(ticks, 1 + (r.released - r.start) / 21);
        EXPECT_EQ(P().health, 1000 - Damage_Scale(120) - ticks * Damage_Scale(40));
        ASSERT_NE(Until(f, 100, [&] { return Low(f) == kFlyerRise; }), 0u);
        EXPECT_GT(ObjAt(player()).state, 0);
        EXPECT_FALSE(Token());
        g_ref<AnimRecord>(g_u32(kPteraAnims + 4 * 24)).attack_boxes = 0;
    }
}

TEST_F(PteraHold, APinThatMissesRisesAfterFrameTen) {
    EnterPlayer(0, 0, 0, 0);
    P().health = 1000;
    const GuestAddr f = MakeFlyer(false, 0, -1500, 1500, 2048);
    ObjAt(f).state_word = kPteraPin;
    Enemy_BiteOn(f);
    W(f).hold[0] = 0;
    W(f).hold[1] = -800;
    W(f).hold[2] = 0;
    ASSERT_NE(Until(f, 200, [&] { return ObjAt(f).step == 6; }), 0u) << "the dive never ends";
    const u32 rise = Until(f, 60, [&] { return Low(f) == kFlyerRise; });
    ASSERT_NE(rise, 0u);
    EXPECT_GT(ObjAt(f).anim_frame, 10);
    EXPECT_EQ(P().health, 1000);
    EXPECT_NE(P().state, 5);
}

}  // namespace
}  // namespace creature_test
