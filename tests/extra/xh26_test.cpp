// Xh26, the regenerating creature of the wave mode: its block in the image
// and its record, its reach from the player's set-up, and its moves on its
// own work words and tables: the pad controls, the actions' windows, speeds
// and ends, the super's regeneration, the reactions' choice, the about-turn
// broken by a hit, the held kick, a landed punch and the fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/kino.h"
#include "extra/wave_chars_b.h"
#include "extra/xh26.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}
constexpr u32 kStay = fighter_test::kPickStays;
constexpr u32 kBitSpin = 3, kBitOpen = 4, kBitRegen = 6;

// The block 0x7224C8..0x722627 row by row: the shapes and the sequence as
// 16-bit words, the tables as routine ids, the powers and attack ids.
TEST(Xh26Image, TheBlockHoldsItsRowsAndNames) {
    FreshGuest();
    const std::vector<u16> shapes = {
        0, 0,   0,    300,  450,    0x103, 0,      0,   u16(-200), 500, 500, 0x102,
        0, 200, 200,  500,  500,    0x000,                                       // 0x7224C8
        0, 0,                                                                    // 0x7224EC
        0, 0,   0,    500,  500,    0,                                           // 0x7224F0
        0, 0,                                                                    // 0x7224FC
        0, 0,   0,    600,  600,    0x102, 0,      200, 200,       600, 600, 0,  // 0x722500
        0, 0,   0x10, 0x10, 0x4000, 0x20,  0xFFFF, 0,                            // 0x722518
    };
    for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(0x7224C8 + 2 * i), shapes[i]) << "half " << i;
    const u32 N = rid::Nothing, react = rid::Xh26_HitReact, fall = rid::Xh26_Fall;
    fighter_test::ExpectRoutineWords(0x722528, {rid::Xh26_Init, rid::Xh26_Normal, rid::Xh26_Hit, rid::Xh26_Die});
    fighter_test::ExpectRoutineWords(0x722538,
                                     {rid::Xh26_StandCtl, rid::Xh26_TurnCtl, N, rid::Xh26_WalkCtl, rid::Xh26_BackCtl, N,
                                      N, rid::Xh26_TurnPad, rid::Xh26_KickCtl, rid::Xh26_TurnPad9});
    fighter_test::ExpectRoutineWords(0x722560, {rid::Xh26_Stand, rid::Xh26_Turn, rid::Xh26_TurnToFoe, rid::Xh26_Walk,
                                                rid::Xh26_Back, rid::Xh26_Dodge, rid::Xh26_TurnAbout, rid::Xh26_Punch,
                                                rid::Xh26_Kick, rid::Xh26_Spin});
    fighter_test::ExpectRoutineWords(0x722588, {react, react, react, react, react, react, react, react,
                                                rid::Xh26_Flinch, rid::Xh26_Flinch2});
    fighter_test::ExpectRoutineWords(0x7225B0, {N, N, N, N, N, N, N, N, fall, fall});
    fighter_test::ExpectRoutineWords(0x7225D8, {N, N, N, N, N, N, N, rid::Xh26_SparkPunch, rid::Xh26_SparkKick,
                                                rid::Xh26_SparkSpin});
    const i16 power[10] = {0, 0, 0, 0, 0, 0, 0, 120, 150, 120}, id[10] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 2};
    for (u32 a = 0; a < 10; ++a) {
        EXPECT_EQ(g_i16(0x722600 + 2 * a), power[a]) << a;
        EXPECT_EQ(g_i16(0x722614 + 2 * a), id[a]) << a;
    }
    // The two TurnPad entries are two ids of one routine.
    ASSERT_NE(rid::Xh26_TurnPad, rid::Xh26_TurnPad9);
    EXPECT_EQ(Routine_Find(rid::Xh26_TurnPad9), Routine_Find(rid::Xh26_TurnPad));
    // KIno's data addresses shifted: the punch's flash and effect, the animation set.
    EXPECT_EQ(Fighter_Model(kXh26Side, kKInoBiteFlash), 0x66CCE8u);
    EXPECT_EQ(Fighter_Model(kXh26Side, kKInoBiteEffect), 0x66BF04u);
    EXPECT_EQ(Fighter_Model(kXh26Side, kKInoDyingEffect), 0x66CA44u);
    EXPECT_EQ(Fighter_Model(kXh26Side, kKInoAnimSet), 0x665D00u);
}

class Xh26Test : public FighterRoomTest {
   protected:
    GuestAddr x_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetCharacter(12, 0, 1);
        MakeWaveRoom();
        g_fill(kXh26Work, 0, sizeof(KInoWork));
        x_ = PlaceFighter(0, 26, 0, 0, 0);
        Model_Setup(x_, fighter_test::kFighterModel1);
        Run(1);  // Init
        // The fixture loads no character files: the stage's animation set by hand.
        X().anim_set = kAnimSetWeapon;
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::Xh26_Handler, x_}}, pads);
    }
    void Hold(u32 frames, u16 held, u16 pressed = 0) {
        Run(frames, [=](u32) { return Pads{held, pressed, 0, 0}; });
    }
    static Pads Sequence(u32 i) {
        constexpr u16 masks[4] = {0x10, 0x10, 0x4000, 0x20};
        return Pads{0, i < 4 ? masks[i] : u16(0), 0, 0};
    }
    ObjectRecord& X() { return ObjAt(x_); }
    // The running animation's number in the fixture's set.
    u32 Anim() { return (X().anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock; }
    KInoWork& W() { return g_ref<KInoWork>(kXh26Work); }
    bool Bit(u32 b) { return Bits_Check(kXh26Record.bits, b) != 0; }
    // A hit of kind `kind` as the shot resolver leaves it, then a frame.
    void Hit(u32 kind, u16 damage) {
        X().hit_damage = damage;
        X().state_word = Sw(2, kind);
        Run(1);
    }
};

TEST_F(Xh26Test, InitSetsTheCharacterUpOnItsTables) {
    EXPECT_EQ(X().state_word, Sw(1, 0));
    EXPECT_EQ(X().health, 1200);
    EXPECT_EQ(X().max_health, 1200);
    EXPECT_EQ(X().cylinders_b, 0x7224C8u);
    EXPECT_EQ(X().cylinders_a, 0x7224F0u);
    EXPECT_EQ(X().hit_spheres, 0x722500u);
    EXPECT_EQ(X().head_part, 3);
    EXPECT_EQ(X().pitch_step, 96);
    EXPECT_EQ(X().yaw_step, 128);
    EXPECT_EQ(W().foe, x_) << "no target: itself";
    EXPECT_FALSE(Bit(kFighterHeadOn));
    EXPECT_EQ(g_u32(kXh26Record.state_copy), X().state_word);
    Run(1);
    EXPECT_TRUE(Bit(kFighterHeadOn)) << "Stand turns free look on";
}

// Player_Setup hands character 12 to kind 26, whose routine is Xh26's.
TEST_F(Xh26Test, CharacterTwelveReachesItThroughTheAreaNineKinds) {
    Area9_SetTables();
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 26), rid::Xh26_Handler);
    const GuestAddr p = PlaceFighter(0, 15, 0, 0, 0);
    Model_Setup(p, fighter_test::kFighterModel1);
    // Its weapon-model file (weapon 19) is resident: nothing is loaded.
    Gs().loaded_weapon_file = g_i16(kWeaponModelFiles + 2 * (19 - 12));
    Player_Setup(p);
    EXPECT_EQ(ObjAt(p).kind, 26);
    EXPECT_EQ(ObjAt(p).health, 1200);
    EXPECT_EQ(ObjAt(p).cylinders_b, 0x7224C8u);
}

// Each pad control over (held, pressed, angle word): the StateWord it
// leaves and the turn by 40 of those that turn.
TEST_F(Xh26Test, ThePadControlsFollowTheirRules) {
    const XhFighterRecordB& r = kXh26Record;
    CheckPicks(x_, r.held, r.pressed, r.angle,
               {
                   {rid::Xh26_StandCtl, 0, 0, 0x08, 5, 2, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x08, 0x04, 5, 2, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x60, 0, 5, 7, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x50, 0, 5, 8, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x10, 0, 5, 9, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0, 0x02, 1, 6, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0, 0x02, 0, 6, 1, 0},
                   {rid::Xh26_StandCtl, 0, 0x5000, 0, 5, 3, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x4000, 0, 5, 4, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x8000, 0, 5, 1, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0, 0x01, 5, 5, 0, 0},
                   {rid::Xh26_StandCtl, 0, 0x08, 0, 5, kStay, 0, 0},
                   {rid::Xh26_TurnCtl, 1, 0x2008, 0x08, 5, 2, 0, 40},
                   {rid::Xh26_TurnCtl, 1, 0x8040, 0, 5, 8, 0, -40},
                   {rid::Xh26_TurnCtl, 1, 0xA000, 0x02, -3, 6, 1, 0},
                   {rid::Xh26_TurnCtl, 1, 0x3000, 0, 5, 3, 0, 40},
                   {rid::Xh26_TurnCtl, 1, 0, 0x01, 5, 0, 0, 0},
                   {rid::Xh26_TurnCtl, 1, 0x2000, 0x01, 5, 5, 0, 40},
                   {rid::Xh26_TurnCtl, 1, 0x2000, 0, 5, kStay, 0, 40},
                   {rid::Xh26_WalkCtl, 3, 0x08, 0, 5, 2, 0, 0},
                   {rid::Xh26_WalkCtl, 3, 0x2000, 0, 5, 0, 0, 40},
                   {rid::Xh26_WalkCtl, 3, 0x1020, 0, 5, 7, 0, 0},
                   {rid::Xh26_WalkCtl, 3, 0x1010, 0x02, 5, 9, 0, 0},
                   {rid::Xh26_WalkCtl, 3, 0x1000, 0x02, -1, 6, 1, 0},
                   {rid::Xh26_WalkCtl, 3, 0x9000, 0x01, 5, 5, 0, -40},
                   {rid::Xh26_WalkCtl, 3, 0x1000, 0x08, 5, kStay, 0, 0},
                   {rid::Xh26_BackCtl, 4, 0x1008, 0, 5, 2, 0, 0},
                   {rid::Xh26_BackCtl, 4, 0x4040, 0, 5, 8, 0, 0},
                   {rid::Xh26_BackCtl, 4, 0x4000, 0x01, 5, 5, 0, 0},
                   {rid::Xh26_BackCtl, 4, 0xE000, 0, 5, kStay, 0, 0},
                   {rid::Xh26_TurnPad, 7, 0x2020, 0x01, 5, kStay, 0, 40},
                   {rid::Xh26_TurnPad9, 9, 0x8000, 0x08, 5, kStay, 0, -40},
                   {rid::Xh26_KickCtl, 8, 0xA000, 0x02, 5, kStay, 0, 0},
               });
}

// Every action run by the handler from its entry: its animation, free
// look, the frames of its bit, its speeds, its end, the shots it counts.
TEST_F(Xh26Test, TheActionsEnterRunAndEnd) {
    struct Case {
        const char* what;
        u32 action;
        u16 held;  // held through it (keeps the moves going)
        u32 anim;
        bool look;
        u32 bit;                  // 0: none
        i32 from, to;             // the frames that show the bit
        i32 end;                  // the frame Stand follows on, -1 none within 120 frames
        std::vector<i16> speeds;  // +0xF4 on the first frames after the entry
        i32 shots;
    } cases[] = {
        {"stand", 0, 0, 22, true, 0, 0, 0, -1, {0, 0}, 0},
        {"turn", 1, 0x2000, 0, true, 0, 0, 0, -1, {0, 0}, 0},
        {"walk", 3, 0x1000, 0, true, 0, 0, 0, -1, {20, 40, 60, 60}, 0},
        {"back", 4, 0x4000, 4, true, 0, 0, 0, -1, {-20, -30, -30}, 0},
        {"dodge", 5, 0, 1, false, kBitOpen, 14, 49, 60, {0, 0}, 0},  // the animation's end
        {"punch", 7, 0, 7, false, kBitOpen, 14, 24, 29, {0, 0}, 1},
        {"kick", 8, 0, 5, false, kBitOpen, 21, 36, 43, {0, 0}, 1},
        {"spin", 9, 0, 6, false, kBitSpin, 21, 53, 65, {20, 40, 60, 80, 100, 120, 120}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetKInoMoveAnims();  // the dodge 60 frames, the punch from frame 2, the spin from 14
        const i32 shots = Gs().shots_fired;
        Bits_Set(kXh26Record.bits, kFighterHeadOn, c.look ? 0 : 1);
        X().state_word = Sw(1, c.action);
        Hold(1, c.held);
        EXPECT_EQ(Anim(), c.anim);
        EXPECT_EQ(Bit(kFighterHeadOn), c.look);
        EXPECT_EQ(Gs().shots_fired, shots + c.shots);
        std::vector<i16> speeds;
        i32 first = -1, last = -1, end = -1;
        for (u32 n = 0; n < 120; ++n) {
            Hold(1, c.held);
            if (speeds.size() < c.speeds.size()) speeds.push_back(X().move[2]);
            if (X().state_word == Sw(1, 0)) {
                end = X().anim_frame;
                break;
            }
            if (c.bit != 0 && Bit(c.bit)) {
                if (first < 0) first = X().anim_frame;
                last = X().anim_frame;
            }
        }
        EXPECT_EQ(speeds, c.speeds);
        if (c.bit != 0) {
            EXPECT_EQ(first, c.from);
            EXPECT_EQ(last, c.to);
        }
        if (c.end < 0) {
            EXPECT_EQ(end, -1) << "it keeps running";
            EXPECT_EQ(X().action, c.action);
        } else {
            EXPECT_EQ(end, c.end);
        }
    }
}

// TurnToFoe toward a target at 150 a frame, ending once facing it.
TEST_F(Xh26Test, TurnToFoeTurnsAtOneFiftyUntilFacing) {
    const GuestAddr t = MakeTarget(3, 3000, 0, 0);
    X().yaw = 0;
    Hold(1, 0, 0x08);  // the press finds the target and starts the turn
    ASSERT_EQ(W().foe, t);
    ASSERT_EQ(X().action, 2);
    std::vector<i16> yaws;
    for (u32 n = 0; n < 25 && X().action == 2; ++n) {
        Run(1);
        yaws.push_back(X().yaw);
    }
    ASSERT_GE(yaws.size(), 3u);
    EXPECT_EQ(yaws[0], 150);
    EXPECT_EQ(yaws[1], 300);
    EXPECT_EQ(X().state_word & 0xFFFF, Sw(1, 0) & 0xFFFF);
    EXPECT_EQ(X().yaw, 1024) << "facing the target on +x";
}

// The super: refused at full health, accepted at half, +1 a frame up to the
// maximum without changing the state, not started again while it runs,
// and ended by a hit.
TEST_F(Xh26Test, TheSuperRegeneratesUntilFullOrHit) {
    Run(4, Sequence);
    EXPECT_FALSE(Bit(kBitRegen)) << "full health";
    Run(12);
    X().health = 600;
    g_set_u32(kSuperAttacker, 0);
    Run(4, Sequence);
    EXPECT_TRUE(Bit(kBitRegen));
    EXPECT_EQ(g_u32(kSuperAttacker), x_);
    EXPECT_EQ(X().state_word, Sw(1, 0, 1)) << "the state is kept";
    EXPECT_EQ(X().health, 601);
    Run(12);
    g_set_u32(kSuperAttacker, 0);
    Run(4, Sequence);
    EXPECT_EQ(g_u32(kSuperAttacker), 0u) << "not again while it runs";
    EXPECT_EQ(X().health, 617);
    u32 n = 0;
    for (; n < 700 && Bit(kBitRegen); ++n) Run(1);
    EXPECT_EQ(X().health, 1200);
    EXPECT_EQ(n, 1200u - 617 + 1);
    // Accepted at full health under (0,11).
    Run(12);
    Flag_Set(kFlagFullHealth, 1);
    Run(4, Sequence);
    EXPECT_EQ(g_u32(kSuperAttacker), x_);
    Flag_Set(kFlagFullHealth, 0);
    Run(2);
    EXPECT_FALSE(Bit(kBitRegen)) << "already full: it ends";
    // A hit stops it.
    Run(12);
    X().health = 500;
    Run(4, Sequence);
    ASSERT_TRUE(Bit(kBitRegen));
    Hit(4, 10);
    EXPECT_FALSE(Bit(kBitRegen));
    const i16 h = X().health;
    Run(3);
    EXPECT_EQ(X().health, h);
}

// The reaction by the open frames and the hit kind; bits 3, 4 and 6 cleared,
// bit 1 kept; the long stagger's end.
TEST_F(Xh26Test, AHitInTheOpenFramesGivesTheLongStagger) {
    struct Case {
        const char* what;
        u32 action;
        u32 frames;  // run before the hit
        u32 kind;
        u32 reaction;
    } cases[] = {
        {"standing", 0, 2, 4, 8},        {"standing, class 3", 0, 2, 7, 9}, {"dodge frame 13", 5, 13, 4, 8},
        {"dodge frame 14", 5, 14, 4, 9}, {"dodge frame 49", 5, 49, 4, 9},   {"dodge frame 50", 5, 50, 4, 8},
        {"punch frame 20", 7, 18, 5, 9}, {"spin frame 30", 9, 16, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetKInoMoveAnims();
        X().state_word = Sw(1, c.action);
        Run(1 + c.frames);
        ASSERT_EQ(X().action, c.action);
        Bits_Set(kXh26Record.bits, kFighterHeadOn, 1);
        Bits_Set(kXh26Record.bits, kBitRegen, 1);
        Hit(c.kind, 10);
        EXPECT_EQ(X().state, 2);
        EXPECT_EQ(X().action, c.reaction);
        EXPECT_EQ(Anim(), 9);
        EXPECT_EQ(X().health, 1200 - Damage_Scale(10));
        EXPECT_EQ(g_u32(kXh26Record.bits) & (1u << 3 | 1u << 4 | 1u << 6), 0u);
        EXPECT_TRUE(Bit(kFighterHeadOn)) << "free look kept";
    }
    // The long one ends after frame 37 in TurnToFoe while 0x08 is held.
    SetUp();
    Hit(7, 10);
    i32 last = -1;
    for (u32 n = 0; n < 80 && X().state == 2; ++n) {
        last = X().anim_frame;
        Hold(1, 0x08);
    }
    EXPECT_EQ(last, 37);
    EXPECT_EQ(X().state_word & 0xFFFF, Sw(1, 2) & 0xFFFF);
}

// Holding 0x20 through the kick's first 22 frames keeps it in its wind-up.
TEST_F(Xh26Test, AHeldKickStaysInItsWindUp) {
    std::vector<u32> keys(16, 6);
    std::fill_n(keys.begin(), 6, 1);  // key 5 starts at frame 5
    SetFighterKeys(5, keys);
    Hold(1, 0x40);
    ASSERT_EQ(X().action, 8);
    i32 top = 0;
    for (u32 n = 0; n < 200; ++n) {
        Hold(1, 0x20);
        top = std::max<i32>(top, X().anim_frame);
    }
    EXPECT_EQ(X().action, 8) << "held, it never ends";
    EXPECT_LE(top, 23);
    Run(60);
    EXPECT_EQ(X().action, 0);
}

// A hit during the about-turn turns the yaw by the sum made so far; run
// out, the about-turn hands the half turn over.
TEST_F(Xh26Test, TheAboutTurnCutByAHitAddsItsSum) {
    for (const u32 form : {0u, 1u}) {
        SCOPED_TRACE(form);
        SetUp();
        std::vector<u32> keys(10, 6);
        keys[0] = keys[1] = 2;
        SetFighterKeys(2 + form, keys);
        const i32 share = form ? -62 : 62;
        X().yaw = 100;
        X().state_word = Sw(1, 6, 0, form);
        Run(1);
        EXPECT_EQ(Anim(), 2 + form);
        Run(10);
        EXPECT_EQ(W().turn, 10 * share);
        Hit(4, 10);
        EXPECT_EQ(X().yaw, (100 + 10 * share) & 0xFFF);
        EXPECT_EQ(W().turn, 0);

        SetUp();
        SetFighterKeys(2 + form, keys);
        X().yaw = 100;
        X().state_word = Sw(1, 6, 0, form);
        u32 n = 0;
        for (; n < 100 && X().action == 6; ++n) Run(1);
        EXPECT_EQ(X().action, 0);
        EXPECT_EQ(X().yaw, (100 + (form ? -2048 : 2048)) & 0xFFF);
        EXPECT_EQ(W().turn, 0);
    }
}

// A punch in a live window hurts a creature in front through the shot
// resolver: its power 120, five times over for the wave mode's creature
// characters; its attack-hit routine runs on the landed frames.
TEST_F(Xh26Test, APunchLandsOnACreatureInFront) {
    SetFighterAnim(7, 4, {AttackBox{{0, 0, 1000}, 800, 0, 250, 255, 0, 800, {0, 0}}});
    // In front of the room's ledge.
    X().z = X().prev_z = -1000;
    const GuestAddr t = MakeTarget(3, 0, 0, -400);
    Hold(1, 0, 0x08);
    ASSERT_EQ(W().foe, t);
    Run(25);
    X().state_word = Sw(1, 7);
    u32 landed = 0;
    for (u32 n = 0; n < 30 && ObjAt(t).state != 2; ++n) {
        Run(1);
        landed += X().attack_hit >= 0;
    }
    EXPECT_EQ(ObjAt(t).state, 2);
    EXPECT_EQ(ObjAt(t).hit_damage, 600);
    EXPECT_GE(landed, 1u);
}

// The fall: its prop on the frame that shows 45, at its end no collision
// tests, then the game over of the wave mode every frame.
TEST_F(Xh26Test, TheFallDropsItsPropAndEndsTheGame) {
    FrameBuffers();         // the game over draws its last picture
    SetFighterAnim(15, 6);  // 60 frames
    X().health = 5;
    Hit(7, 1000);
    ASSERT_EQ(X().state_word, Sw(3, 9, 1));
    EXPECT_EQ(Anim(), 15);
    EXPECT_EQ(X().health, -1);
    EXPECT_EQ(X().flags & kObjTargetable, 0u);
    EXPECT_FALSE(Bit(kFighterHeadOn));
    g_fill(Gs().effect_objects, 0, EffectCount() * static_cast<u32>(sizeof(EffectObject)));
    i32 prop_at = -1;
    for (u32 n = 0; n < 100 && X().step == 1; ++n) {
        Run(1);
        for (u32 e = 0; e < EffectCount() && prop_at < 0; ++e) {
            const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
            if (x.type == 12 && x.param[0] == 2 && x.param[1] == 40 && x.param[2] == 1) prop_at = X().anim_frame;
        }
    }
    EXPECT_EQ(prop_at, 45);
    ASSERT_EQ(X().step, 2);
    EXPECT_EQ(X().flags & 0x30, 0x30u);
    Run(1);
    EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u) << "the wave mode";
    EXPECT_EQ(g_u32(kFrameDividerWord), 4u) << "the game over began";
}

}  // namespace
