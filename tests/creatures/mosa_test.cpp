// The Mosa family: its shapes and tables in the image, the start-up, the
// depth and pitch limits, the attack wait, the decision, the damage step, the
// dive's bob and the sinking deaths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/mosa.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/collision_data.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "support/mosa_room.h"
#include "world/animation.h"

namespace creature_test {
namespace {

// Built on GuestTest rather than MosaTest, because the check reads only the image's bytes, the
// routine ids and the family record; no Mosa has to be made for it.
class MosaImage : public GuestTest {};

// Compares the shapes half by half, then reads the routine tables as one flat run of words, so a
// routine that is moved, dropped or added shifts the entries after it and shows up by its index.
TEST_F(MosaImage, ShapesAndTablesLieBackToBackAndDecodeToTheirNames) {
    // 12-byte shapes as halves {x, y, z, radius, half-height, part | flags << 8}.
    struct Row {
        GuestAddr at;
        // The flag byte sits above the part byte: 2 | 0x03 << 8 is 0x0302, part 2 with flags 3.
        // Two cylinders make 12 halves and three spheres 18. The body rows have 8, one 12-byte
        // shape and the 4 zero bytes after it.
        std::vector<u16> halves;
    } rows[] = {
        {kMosaCylinders, {0, 200, 0, 700, 500, 2 | 0x03 << 8, 0, 200, 0, 500, 500, 4 | kCylSoft << 8}},
        {kMosaBody, {0, 0, 0, 700, 500, 0, 0, 0}},
        {kMosaBodyDead, {0, 0, 0, 100, 500, 0, 0, 0}},
        {kMosaSpheres, {0, 200, 0, 500, 500, 0x100, 0, 200, 0, 700, 500, 0x102, 0, 200, 0, 500, 500, 4}},
    };
    for (const Row& r : rows) {
        for (u32 i = 0; i < r.halves.size(); ++i)
            EXPECT_EQ(g_u16(r.at + 2 * i), r.halves[i]) << std::hex << r.at << " " << i;
    }
    // Stands for a slot with no routine of its own. Such slots must stay in the list, since they
    // keep the later entries at their index.
    const u32 N = rid::Nothing;
    // The order follows the StateWord: five top states first, then eight think routines and eight
    // steps in action order, Swim being 0 and Seize 7. The hit and death routines come next, and
    // the attack hits close the list.
    const std::vector<u32> want = {rid::Mosa_Init,
                                   rid::Mosa_Normal,
                                   rid::Mosa_Hit,
                                   rid::Mosa_Die,
                                   rid::Generic_Step,
                                   rid::Mosa_ThinkSwim,
                                   rid::Mosa_ThinkRush,
                                   rid::Mosa_ThinkTurn,
                                   rid::Mosa_ThinkPitch,
                                   N,
                                   rid::Mosa_ThinkLunge,
                                   N,
                                   rid::Mosa_ThinkSeize,
                                   rid::Mosa_Swim,
                                   rid::Mosa_Rush,
                                   rid::Mosa_Turn,
                                   rid::Mosa_Pitch,
                                   rid::Mosa_Dive,
                                   rid::Mosa_Lunge,
                                   rid::Mosa_Leap,
                                   rid::Mosa_Seize,
                                   rid::Mosa_Damage,
                                   rid::Mosa_Flinch,
                                   rid::Mosa_Flinch2,
                                   rid::Mosa_HitDive,
                                   rid::Mosa_Knock,
                                   rid::Mosa_Knock2,
                                   rid::Mosa_HitDive2,
                                   N,
                                   rid::Mosa_Dead,
                                   rid::Mosa_Dead2,
                                   rid::Mosa_Dead,
                                   rid::Mosa_Dead,
                                   rid::Mosa_Dead2,
                                   rid::Mosa_Dead,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Mosa_LungeHit,
                                   rid::Mosa_SeizeHit,
                                   N};
    // The size is settled first, with an ASSERT, so the loop neither stops short nor reads past
    // the tables: 43 entries of 4 bytes are 172 bytes.
    ASSERT_EQ(want.size(), (kMosaImageEnd - kMosaMain) / 4);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kMosaMain + 4 * i), want[i]) << "entry " << i;
    EXPECT_TRUE(TablesChained(Creature_Family(kFamMosa), kMosaImageEnd));
    // Entry 6 of the attack table is entry 41 of the flat list above, so the table starts at entry
    // 35. LungeHit lies one slot before it, at 5, the lunge's own action number.
    EXPECT_STREQ(Routine_Name(g_u32(kMosaAttackHit + 4 * 6)), "Mosa_SeizeHit");
    EXPECT_EQ(rid::Mosa_Handler, 0x4C4048u);
    // Routine ids are 4 apart here, so the drop is the thirtieth id after Mosa_Init. An id put in
    // between them or taken out breaks this.
    EXPECT_EQ(rid::Mosa_PlDrop, rid::Mosa_Init + 4 * 30);
    const CreatureFamily& f = Creature_Family(kFamMosa);
    // Compares addresses, not contents: the lookup has to hand out the family object itself.
    EXPECT_EQ(&f, &kMosaFamily);
    EXPECT_EQ(f.character_flag, 0x206);
    EXPECT_FALSE(f.floor_level) << "the timer hook stores it after the limits";
    EXPECT_FALSE(f.token_release);
}

// Health doubles with the difficulty, 700 times 1, 2 and 4. The difficulty has to be set before
// MakeMosa, because the start-up has already run when that returns.
TEST_F(MosaTest, StartUpByDifficulty) {
    const i16 hp[3] = {700, 1400, 2800};
    for (u8 d = 0; d < 3; ++d) {
        Gs().progress.difficulty = d;
        // Cleared in each round, so that the check at the end of the loop proves this start-up
        // raised the flag and not the one before.
        Flag_Set(kFlagDamageTwice, 0);
        const GuestAddr a = MakeMosa(0, -1000, 3000);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.health, hp[d]);
        EXPECT_EQ(o.max_health, hp[d]);
        EXPECT_EQ(o.flags, 0x0Bu);
        EXPECT_EQ(o.state_word, kMosaSwim);
        EXPECT_EQ(o.head_part, 13);
        EXPECT_EQ(o.pitch_limit, 128);
        EXPECT_EQ(o.yaw_step, 16);
        EXPECT_EQ(o.cylinders_a, kMosaBody);
        EXPECT_EQ(o.fight_flags & 0x10u, 0x10u);
        EXPECT_EQ(V(a).depth_margin, 300);
        EXPECT_EQ(V(a).sound_timer, 12);
        // An exact comparison: a new Mosa cruises and has no other own bit set, so it is neither
        // roaming nor engaged.
        EXPECT_EQ(V(a).view.own_bits, kMosaCruising);
        EXPECT_EQ(Flag_Check(kFlagDamageTwice), 1u);
    }
}

// The limits, run by the frame's timer hook on a Mosa held in place (top
// state 4 only steps its animation): the bottom at 0, the surface at -5000
// over x < 0 only.
TEST_F(MosaTest, DepthAndPitchLimits) {
    // y grows downward, so the bottom limit is 0 - margin: at margin 300, -100 is lifted to -300.
    // The surface limit is -5000 + 300 = -4700. A pitch turn is 4096 units, and 3104 is 4096 -
    // 992, so the limit is 992 either way; 993 goes back to 992 and 3103 on to 3104, the nearer
    // end.
    struct Case {
        i16 x, y;
        i16 margin;
        i16 pitch;
        i16 want_y, want_pitch;
    } cases[] = {
        {1000, -100, 300, 0, -300, 0},      // too near the bottom
        {1000, -200, 150, 0, -200, 0},      // the dead margin lets it nearer
        {1000, -20000, 300, 0, -14700, 0},  // never above margin - 15000
        {1000, -20000, 150, 0, -14850, 0},
        {-1000, -4900, 300, 0, -4700, 0},  // at least the margin below the surface
        {-1000, -3000, 300, 991, -3000, 991},
        {-1000, -3000, 300, 992, -3000, 992},
        {-1000, -3000, 300, 993, -3000, 992},
        {-1000, -3000, 300, 3104, -3000, 3104},
        {-1000, -3000, 300, 3103, -3000, 3104},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeMosa(c.x, c.y, 3000);
        ObjectRecord& o = ObjAt(a);
        o.state_word = 4;
        // Written after MakeMosa, whose start-up puts 300 there. 150 is the margin a dying Mosa
        // gets.
        V(a).depth_margin = c.margin;
        o.pitch = c.pitch;
        Mosa_Handler(a);
        EXPECT_EQ(o.y, c.want_y) << c.x << " " << c.y << " " << c.margin;
        // The layer comes from the limited height, not the starting one, and the division drops
        // the remainder: -14700 gives 14 and -300 gives 0.
        EXPECT_EQ(o.floor_layer, c.want_y / -1000);
        EXPECT_EQ(o.pitch, c.want_pitch) << c.pitch;
        // The floor stays 0 in all the rows, also where the surface or the upper limit moved the
        // Mosa.
        EXPECT_EQ(g_i16(a + kMosaFloorAt), 0);
    }
}

// Mosa_Timer returns the new wait. The high room's 10 is set before the count falls, so 0 becomes
// 9, while a player who is down gives the full 60 or 120, not one less. With neither, the count
// falls by 1 and stops at 0.
TEST_F(MosaTest, AttackWaitInTheHighRoomAndWhileThePlayerIsDown) {
    struct Case {
        u8 stage, room;
        i16 player_y;
        // The low byte is the top state and the next one the action, so 0x0901 is state 1 with
        // action 9, the crouch.
        u32 player_state;  // StateWord
        i16 marks;
        u8 difficulty;
        // Has no effect in the rows that expect 0 draws; the seed is still chosen by it.
        bool low_draw;  // the next draw is below 64
        i32 before, want;
        u32 draws;
    } cases[] = {
        {7, 4, -3000, 0x0001, 0, 1, true, 0, 9, 1},  // a draw below 64: 10, then -1
        {7, 4, -3000, 0x0001, 0, 1, false, 0, 0, 1},
        {7, 4, -2999, 0x0001, 0, 1, true, 5, 4, 0},   // not high enough: no draw
        {7, 4, -3000, 0x0901, 0, 1, false, 0, 9, 0},  // crouching: always, no draw
        {7, 3, -3000, 0x0001, 0, 1, true, 0, 0, 0},
        {1, 1, 0, 0x0002, 0, 1, false, 0, 60, 0},   // he reacts
        {1, 1, 0, 0x0005, 0, 0, false, 0, 120, 0},  // held, difficulty 0
        {1, 1, 0, 0x0001, 1, 2, false, 7, 60, 0},   // hit word bit 0
        {1, 1, 0, 0x0001, 2, 1, false, 7, 6, 0},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeMosa(0, -1000, 3000);
        Gs().stage = c.stage;
        Gs().room = c.room;
        Gs().progress.difficulty = c.difficulty;
        P().y = c.player_y;
        P().state_word = c.player_state;
        P().hit_marks = c.marks;
        V(a).attack_wait = c.before;
        SeedWhere(1, [&](const std::vector<u32>& d) { return (d[0] < 64) == c.low_draw; });
        // The generator's state is copied after seeding and before the call, so DrawsSince counts
        // only what Mosa_Timer drew. The number of draws matters as much as the result, since an
        // extra one would shift all later random choices.
        const u16 s = g_u16(kRand8State);
        // The cast makes the stage print as a number; a u8 would be streamed as a character.
        EXPECT_EQ(Mosa_Timer(a), c.want) << int(c.stage) << " " << c.player_y << " " << c.player_state;
        EXPECT_EQ(DrawsSince(s), c.draws);
    }
}

// The decision's attack choice and steering states. The steering point
// lies straight ahead, 1000 below the Mosa's height, so that the aim is level.
TEST_F(MosaTest, DecisionChoosesAttacksAndSteeringStates) {
    // The rows go in pairs around each limit: 2999 and 3000 for the bite, 4000 and 4001 for the
    // leap, 6000 and 6001 for the seize. The seize needs a lying player and is chosen even while
    // the wait runs. Where no attack is chosen, a large enough angle starts a turn, or a pitch for
    // the height.
    struct Case {
        const char* what;
        u32 dist;
        i32 aim;  // the steering point's angle off the yaw
        i16 pitch;
        i32 wait;
        u8 heading;
        bool token, lying, no_grabs;
        // Byte 2 is the step and byte 3 the variant. A changed variant starts the state again:
        // 0x00010201 with an aim of -1 becomes 0x01000201, variant 1 and step back at 0.
        u32 state;      // StateWord before
        bool low_draw;  // the draws (after an unused one when it is taken) are below 64
        // The result is 1 when a state was started and 0 when the old one goes on, also if the
        // StateWord then keeps the same action with another variant.
        u32 want_state, want;
        u32 draws;
    } cases[] = {
        {"bite within 2999", 2999, 0, 0, 0, 0, false, false, false, 0x0101, false, kMosaLunge, 1, 0},
        {"no bite at 3000: b's draw", 3000, 0, 0, 0, 0, false, false, false, 0x0101, false, 0x0101, 0, 2},
        {"leap at 3600", 3600, 0, 0, 0, 0, false, false, false, 0x0101, true, kMosaLeap, 1, 2},
        {"leap at 4000", 4000, 0, 0, 0, 0, false, false, false, 0x0101, true, kMosaLeap, 1, 2},
        {"no leap at 4001", 4001, 0, 0, 0, 0, false, false, false, 0x0101, true, 0x0101, 0, 2},
        {"no leap with a high draw", 3600, 0, 0, 0, 0, false, false, false, 0x0101, false, 0x0101, 0, 2},
        {"the wait goes to c: seize", 2000, 200, 0, 5, 0, false, true, false, 0x0101, false, kMosaSeize, 1, 0},
        {"the wait and D 256: step 4", 2000, 256, 0, 5, 0, false, true, false, 0x0101, false, kMosaTurn, 1, 0},
        {"seize at 6000 after b", 6000, 0, 0, 0, 0, false, true, false, 0x0101, false, kMosaSeize, 1, 2},
        {"no seize at 6001", 6001, 0, 0, 0, 0, false, true, false, 0x0101, false, 0x0101, 0, 2},
        {"no seize with no grabs", 4500, 0, 0, 0, 0, false, true, true, 0x0101, false, 0x0101, 0, 2},
        {"D 384: a fails, turn", 2000, 384, 0, 0, 0, false, false, false, 0x0101, false, kMosaTurn, 1, 0},
        {"D -384: turn variant 1", 2000, -384, 0, 0, 0, false, false, false, 0x0101, false, 0x01000201, 1, 0},
        {"waypoints: no attack", 2000, 0, 0, 0, 1, false, false, false, 0x0101, false, 0x0101, 0, 0},
        {"the token held", 2000, 0, 0, 0, 0, true, false, false, 0x0101, false, 0x0101, 0, 0},
        {"x 31: pitch variant 0", 5000, 0, -31, 0, 1, false, false, false, 0x0001, false, kMosaPitch, 1, 0},
        {"x 30: no pitch", 5000, 0, -30, 0, 1, false, false, false, 0x0001, false, 0x0001, 0, 0},
        {"x -31: pitch variant 1", 5000, 0, 31, 0, 1, false, false, false, 0x0001, false, 0x01000301, 1, 0},
        {"pitching on while x 1", 5000, 0, -1, 0, 1, false, false, false, kMosaPitch | 0x00010000, false,
         kMosaPitch | 0x00010000, 0, 0},
        {"pitch variant change", 5000, 0, -31, 0, 1, false, false, false, 0x01010301, false, kMosaPitch, 1, 0},
        {"turning on by 1", 5000, 1, 0, 0, 1, false, false, false, 0x00010201, false, 0x00010201, 0, 0},
        {"turn variant change", 5000, -1, 0, 0, 1, false, false, false, 0x00010201, false, 0x01000201, 1, 0},
        {"t 30 swims on", 5000, 30, 0, 0, 1, false, false, false, 0x0001, false, 0x0001, 0, 0},
        {"t 31 turns", 5000, 31, 0, 0, 1, false, false, false, 0x0001, false, kMosaTurn, 1, 0},
    };
    for (const Case& c : cases) {
        Flag_Set(kFlagNoGrabAttacks, c.no_grabs ? 1 : 0);
        // The token is shared by the creatures. Held beforehand, it rules out the bite that the
        // same distance and angle would otherwise give.
        CreatureBits_Put(c.token ? kCreatureToken : 0);
        const GuestAddr a = MakeMosa(0, -1000, 0);
        ObjectRecord& o = ObjAt(a);
        MosaView& v = V(a);
        AimAt(a, c.aim, c.dist, c.heading);
        // Brings a negative pitch into 0 to 4095, so -31 is stored as 4065. With a level aim the
        // difference to steer by is then 31.
        o.pitch = static_cast<i16>(c.pitch & 4095);
        o.state_word = c.state;
        v.attack_wait = c.wait;
        // A spent delay is what begins a roam near the player, so the cases start with a full one.
        v.close_delay = 30;
        P().hit_marks = c.lying ? 2 : 0;
        P().yaw = o.yaw;
        // Both draws are put on the same side of 64, so the row holds whichever of the two the
        // leap's choice looks at.
        SeedWhere(2, [&](const std::vector<u32>& d) { return (d[0] < 64) == c.low_draw && (d[1] < 64) == c.low_draw; });
        const u16 s = g_u16(kRand8State);
        // Rates of 0: the steering step keeps the exact bounds.
        v.yaw_rate = 0;
        v.pitch_rate = 0;
        EXPECT_EQ(Mosa_Decide(a), c.want) << c.what;
        EXPECT_EQ(o.state_word, c.want_state) << c.what;
        EXPECT_EQ(DrawsSince(s), c.draws) << c.what;
        const bool attack = c.want_state == kMosaLunge || c.want_state == kMosaLeap || c.want_state == kMosaSeize;
        // Checked both ways: an attack engages the Mosa, a turn or pitch does not.
        EXPECT_EQ((v.view.own_bits & kMosaEngaged) != 0, attack) << c.what;
        // Only the attacks are checked for the token. In the row that starts with it held, it is
        // still set though nothing was chosen.
        if (attack) {
            EXPECT_TRUE(CreatureBits() & kCreatureToken) << c.what;
        }
    }
    Flag_Set(kFlagNoGrabAttacks, 0);
}

// Follows one Mosa through a whole roam. The delay is set to 0 in place of thirty frames near the
// player, and the heading of 1 means a waypoint, which keeps an attack from being chosen instead.
TEST_F(MosaTest, TheRoamAfterThirtyFramesNearAndItsEnd) {
    const GuestAddr a = MakeMosa(0, -1000, 0);
    MosaView& v = V(a);
    AimAt(a, 0, 1999, 1);
    v.close_delay = 0;
    Mosa_Decide(a);
    EXPECT_TRUE(v.view.own_bits & kMosaRoaming);
    EXPECT_EQ(v.roam_time, 60);
    // Far from the roam point with roam time left: engaged, steering to it.
    v.roam_point[0] = 0;
    // The Mosa stands at x 0 and z 0, so the point is exactly 3000 away along z, the nearest
    // tested distance at which the roam goes on.
    v.roam_point[2] = 3000;
    Mosa_Decide(a);
    EXPECT_TRUE(v.view.own_bits & kMosaEngaged);
    // 2999 from it: the roam ends.
    v.roam_point[2] = 2999;
    Mosa_Decide(a);
    EXPECT_FALSE(v.view.own_bits & (kMosaRoaming | kMosaEngaged));
    // The player is still at 1999, yet the delay is full again, so one roam does not run straight
    // into the next.
    EXPECT_EQ(v.close_delay, 30);
    // Far from the player the delay is renewed.
    v.close_delay = 3;
    AimAt(a, 0, 2000, 1);
    Mosa_Decide(a);
    EXPECT_EQ(v.close_delay, 30);
}

// A blow is either plain, costing a fifth of its damage and restoring the earlier state, or fresh,
// costing all of it and starting a reaction. It is fresh when the sum passes half the full health,
// 600 + 101 = 701 against 700, or through the knock class, weapon 18 or being submerged.
TEST_F(MosaTest, DamageStepReactionsLossAndDeath) {
    struct Case {
        const char* what;
        bool window, submerged;
        i16 knock, weapon;
        // Blows add their full damage here, even when only a fifth is lost: 599 + 101 = 700 while
        // health drops by 20. Passing half empties the sum, and a submerged Mosa adds nothing.
        i32 sum;   // the accumulator before
        u32 prev;  // PrevStateWord
        i16 hp;
        u16 damage;
        u32 own;
        u32 want_state;
        // A plain blow cannot kill: 5 - 25 / 5 would be 0 and is kept at 1. A fresh one may leave
        // 0 and the Mosa lives; it dies below that. In the last row 65535 times 1.5 is far beyond
        // an i16, and the health ends at -1.
        i16 want_hp;
        u8 want_flash;
        i32 want_sum;
    } cases[] = {
        {"the sum passes half: flinch", false, false, 2, 0, 600, 0x0001, 1400, 101, kMosaCruising, kMosaFlinch, 1299,
         10, 0},
        {"the sum at half: plain", false, false, 2, 0, 599, 0x0001, 1400, 101, 0, 0x0001, 1380, 5, 700},
        {"submerged: knock, no sum", false, true, 2, 0, 0, 0x00010401, 1400, 100, 0, kMosaKnock, 1300, 10, 0},
        {"kind 3 overrides", false, false, 3, 0, 0, 0x0001, 1400, 100, 0, kMosaFlinch2, 1300, 10, 100},
        {"kind 3 submerged", false, true, 3, 0, 0, 0x0001, 1400, 100, 0, kMosaKnock2, 1300, 10, 0},
        {"weapon 18 dives", false, false, 3, 18, 0, 0x0001, 1400, 100, 0, kMosaHitDive, 1300, 10, 100},
        {"weapon 18 submerged", false, true, 2, 18, 0, 0x0001, 1400, 100, 0, kMosaHitDive2, 1300, 10, 0},
        {"kind 4 flash", false, false, 4, 18, 0, 0x0001, 1400, 100, 0, kMosaHitDive, 1300, 5, 100},
        {"the window: x1.5", true, false, 2, 18, 0, 0x0001, 1400, 100, 0, kMosaHitDive, 1250, 10, 150},
        {"plain kind 4", false, false, 4, 0, 0, 0x0001, 1400, 100, 0, 0x0001, 1380, 3, 100},
        {"plain to 0 becomes 1", false, false, 2, 0, 0, 0x0001, 5, 25, 0, 0x0001, 1, 5, 25},
        {"plain to 1", false, false, 2, 0, 0, 0x0001, 6, 25, 0, 0x0001, 1, 5, 25},
        {"fresh to 0 lives", false, false, 2, 18, 0, 0x0001, 100, 100, 0, kMosaHitDive, 0, 10, 100},
        {"fresh below 0 dies", false, false, 2, 18, 0, 0x0501, 100, 101, 0, 0x0303, -1, 10, 101},
        {"fresh while roaming", false, false, 2, 18, 0, 0x0001, 1400, 100, 0x16, kMosaHitDive, 1300, 10, 100},
        {"no wrap", true, false, 2, 18, 0, 0x0001, 1400, 0xFFFF, 0, 0x0303, -1, 10, 0},
    };
    for (const Case& c : cases) {
        const GuestAddr a = MakeMosa(0, -1000, 3000);
        ObjectRecord& o = ObjAt(a);
        MosaView& v = V(a);
        o.fight_flags = c.window ? kFightWindow : 0;
        v.view.own_bits = c.own | (c.submerged ? kMosaSubmerged : 0);
        o.knock_class = c.knock;
        // Mind the names: the rows' "kind" is the knock class, while their "weapon" is what goes
        // into hit_kind.
        o.hit_kind = static_cast<u8>(c.weapon);
        v.damage_sum = c.sum;
        g_set_u32(a + kPrevStateAt, c.prev);
        o.health = c.hp;
        o.hit_damage = c.damage;
        // Top state 2 with action 0 is the damage step's own state, which Mosa_Damage leaves
        // either for a reaction or for the state saved above.
        o.state_word = 2;
        // This and the roam time get a nonzero value, so that the zeros expected after a fresh
        // blow must come from the damage step.
        v.close_delay = 9;
        v.roam_time = 9;
        o.think_delay = 5;  // a restored Swim thinks nothing
        Mosa_Damage(a);
        // Only state and action are compared, because a reaction may already have moved its step
        // on within the same call.
        EXPECT_EQ(o.state_word & 0xFFFF, c.want_state & 0xFFFF) << c.what;
        EXPECT_EQ(o.health, c.want_hp) << c.what;
        EXPECT_EQ(o.hit_cooldown, c.want_flash) << c.what;
        EXPECT_EQ(v.damage_sum, c.want_sum) << c.what;
        // A low byte of 1 means the normal state was restored; 2 is a reaction and 3 a death.
        const bool fresh = (c.want_state & 0xFF) != 1;
        if (fresh) {
            EXPECT_EQ(v.close_delay, 0) << c.what;
            EXPECT_EQ(v.roam_time, 0) << c.what;
            // (a dive reaction sets bit 3 again as it starts)
            EXPECT_EQ(v.view.own_bits & (kMosaCruising | kMosaRoaming), 0u) << c.what;
        }
        // 0x16 is bits 1, 2 and 4, a roaming Mosa that is engaged without holding the token. The
        // next test has one that does hold it.
        if (c.own == 0x16) {
            EXPECT_TRUE(v.view.own_bits & kMosaEngaged) << "bit 4 stays without the token";
        }
        if (c.want_hp < 0) {
            EXPECT_FALSE(o.flags & kObjTargetable) << c.what;
        }
    }
}

// The bite takes the token the regular way. Weapon 18 then forces a fresh reaction, as 10 damage
// is far too little to pass half the health.
TEST_F(MosaTest, AFreshReactionWithTheTokenDisengages) {
    const GuestAddr a = MakeMosa(0, -1000, 3000);
    Mosa_Bite(a);
    ASSERT_TRUE(CreatureBits() & kCreatureToken);
    ObjectRecord& o = ObjAt(a);
    o.hit_kind = 18;
    o.hit_damage = 10;
    g_set_u32(a + kPrevStateAt, kMosaSwim);
    Mosa_Damage(a);
    // The token is marked twice, in the Mosa's own bits and in the shared creature bits. Both have
    // to go, since a shared bit left behind would keep attacks from being chosen.
    EXPECT_EQ(V(a).view.own_bits & (kMosaEngaged | kCreatureToken), 0u);
    EXPECT_FALSE(CreatureBits() & kCreatureToken);
}

TEST_F(MosaTest, DiveBobsForOneHundredTwentyFrames) {
    const GuestAddr a = MakeMosa(0, -5000, 3000);
    ObjectRecord& o = ObjAt(a);
    o.state_word = kMosaDive;
    // The first call only sets the dive up and moves on to step 1. Calling Mosa_Dive directly also
    // leaves out the timer hook, whose depth limits would otherwise act on y.
    Mosa_Dive(a);
    EXPECT_TRUE(V(a).view.own_bits & kMosaSubmerged);
    // A model of the bob written apart: +2 while rising, -2 after, turning
    // above 30 and below -30.
    i32 speed = 0, rising = 0, y = o.y;
    // The speed is tested after it changes, so it swings between -32 and 32: it reaches -32 in the
    // 16th frame, 32 in the 48th, and ends at 16 after 120.
    for (u32 f = 0; f < 120; ++f) {
        ASSERT_EQ(o.step, 1) << f;
        Mosa_Dive(a);
        speed += rising == 1 ? 2 : -2;
        if (speed > 30) rising = 0;
        if (speed < -30) rising = 1;
        y += speed;
        // Speed and height are checked in each frame with ASSERT, so a failure names the first
        // frame that differs.
        ASSERT_EQ(V(a).bob_speed, speed) << f;
        ASSERT_EQ(o.y, y) << f;
    }
    EXPECT_EQ(o.step, 2);
    EXPECT_FALSE(V(a).view.own_bits & kMosaSubmerged);
}

// Both deaths share the steps and differ in speed: the sinking starts at 55 or 68 and gains 20 at
// most. An x of 1000 keeps the surface limit out, as that holds only for x below 0.
TEST_F(MosaTest, BothDeathsSinkToTheBottomAndFade) {
    struct Case {
        u32 state;
        i16 speed, top;
    } cases[] = {{0x0103, 55, 75}, {0x0203, 68, 88}};
    for (const Case& c : cases) {
        const GuestAddr a = MakeMosa(1000, -5000, 3000);
        ObjectRecord& o = ObjAt(a);
        o.state_word = c.state;
        o.pitch = 400;
        Mosa_Handler(a);
        EXPECT_EQ(o.cylinders_a, kMosaBodyDead);
        EXPECT_EQ(V(a).depth_margin, 150);
        // One frame takes 40 off the pitch, and the body is level by the time it lands.
        EXPECT_EQ(o.pitch, 360);
        u32 frames = 0;
        // The cap turns a step that never ends into a failed ASSERT instead of a hang. The next
        // loop goes on with the same counter, so its 2000 includes these frames.
        while (o.step == 1 && frames < 100) {
            Mosa_Handler(a);
            ++frames;
        }
        ASSERT_EQ(o.step, 2);
        EXPECT_EQ(o.move[1], c.speed);
        i16 prev_speed = o.move[1];
        while (o.step == 2 && frames < 2000) {
            Mosa_Handler(a);
            ++frames;
            // The frame that lands has already left step 2, so its speed is not held against the
            // sinking's limits.
            if (o.step == 2) {
                EXPECT_LE(o.move[1] - prev_speed, 2);
                EXPECT_LE(o.move[1], c.top);
                prev_speed = o.move[1];
            }
        }
        ASSERT_EQ(o.step, 3) << "it lands";
        // The bottom at 0 less the dead margin of 150; with the living margin it would stop at
        // -300.
        EXPECT_EQ(o.y, -150);
        // The speed is not cleared on landing, so the top value can still be read here.
        EXPECT_EQ(o.move[1], c.top);
        EXPECT_EQ(o.pitch, 0);
        for (u32 i = 0; i < 100 && o.step == 3; ++i) Mosa_Handler(a);
        EXPECT_EQ(o.step, 4);
        EXPECT_EQ(o.flags & 0x30u, 0x30u);
    }
}

}  // namespace
}  // namespace creature_test
