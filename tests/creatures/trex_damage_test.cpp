// The TRex's damage by mode, window, attack kind and character; the points;
// the burst that is never interrupted; the knock-down of the set piece and
// its getting up; the death with its drop; the stagger after a hard flinch.
#include <gtest/gtest.h>

#include <string>

#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "creatures/trex.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/trex_room.h"
#include "world/animation.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace creature_test {
namespace {

// Fixture for the damage tests: difficulty 1 and zero points before each test, so the rows can
// hold fixed numbers. A test then writes the tallies, the health and prev_state straight into the
// TRex, fires one Hit and runs either TRex_Damage alone or the whole TRex_Handler. prev_state must
// be written by hand because no frame has run yet to record it, and the damage takes from it the
// state that the hit interrupts.
class TRexDamageTest : public TRexRoomTest {
   protected:
    void SetUp() override {
        TRexRoomTest::SetUp();
        Gs().progress.difficulty = 1;
        Gs().progress.points = 0;
    }
    TRexWork& W(GuestAddr t) { return TRexAt(t); }
    i32 Points() { return Gs().progress.points; }
    // A shot as the shot test leaves it, with its attack kind.
    void Hit(GuestAddr t, u16 damage, i16 knock = 2, u8 attack_kind = 0, u16 attack_flags = 0) {
        Shoot(t, damage, knock, 0, attack_flags);
        // Written after Shoot, so the kind the damage reads is the caller's, whatever the shot
        // itself left there.
        ObjAt(t).hit_kind = attack_kind;
    }
};

TEST(TRexCharacterDamage, FactorsOfTheExtraModes) {
    const u32 d = 1000;
    // The damage is 1000, so a row entry reads as the factor in thousandths: 1500 is one and a
    // half, 250 a quarter. The index is the character, 0 to 12.
    const u32 want[] = {1500, 1500, 2000, 1500, 2000, 1500, 1500, 3000, 1500, 250, 500, 2000, 2000};
    // The largest factor here is character 7's: 1000 becomes 3000. Three times 30000 is 90000,
    // which would come out as 24464 in 16 bits, so the result has to be clamped at 0xFFFF below.
    for (u32 c = 0; c < 13; ++c) EXPECT_EQ(TRex_CharacterDamage(d, c), want[c]) << "character " << c;
    // The factors saturate: a heavy blow never wraps round to a small one.
    EXPECT_EQ(TRex_CharacterDamage(30000, 7), 0xFFFFu);
    EXPECT_EQ(TRex_CharacterDamage(40000, 2), 0xFFFFu);
    // A factor below one needs no clamp; the quarter is a whole-number division, 65535 / 4 =
    // 16383.
    EXPECT_EQ(TRex_CharacterDamage(0xFFFF, 9), 0xFFFFu / 4);
}

TEST_F(TRexDamageTest, DamageByModeWindowKindAndTallies) {
    // One hit of 1000 per row, with the situation before it and the values expected after it. The
    // state columns are state words: the low byte is the top state, the next the action, then the
    // step. So 0x0102 is action 1 of the hit state, and 0x0103 and 0x0203 are the knock-down and
    // the death.
    struct Row {
        const char* what;
        u32 mode;
        bool window;
        u8 attack_kind;
        i16 knock;
        u8 character;
        i16 hp, max;
        i32 flinch, stagger;
        u8 downs;
        u32 prev;
        // After the damage (and the main entry it runs):
        u32 state;  // top state and action
        // A fresh reaction takes the whole damage, 10000 - 1000 = 9000, while a hit that lets the
        // state go on takes a fifth, 9800. A deadly hit leaves exactly -1, not the true
        // difference, and mode 0 stops at 1 instead.
        i16 hp_after;
        u8 flash;
        i32 points;
        i32 flinch_after;
    };
    // Half of the maximum is 5000, and the tally has to pass it: 4000 + 1000 = 5000 changes
    // nothing, 4001 + 1000 = 5001 gives the reaction and clears the tally. In mode 2 the factor
    // comes first: character 7 makes 3000 of 1000, a fifth of that (600) leaves 9400, and half of
    // it (1500) goes into the tally.
    const Row rows[] = {
        // Mode 1: every hit a fresh flinch with the whole damage and points.
        {"set piece: flinch", 1, false, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010001, 0x0102, 9000, 10, 200, 1000},
        {"set piece: kind 4 a third", 1, false, 4, 2, 0, 10000, 10000, 0, 0, 0, 0x00010001, 0x0102, 9667, 20, 100, 333},
        {"set piece: window x1.5 and the event", 1, true, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010001, 0x0102, 8500, 10,
         300 + 0, 1500},
        {"set piece: hard flinch past half", 1, false, 0, 2, 0, 10000, 10000, 4001, 0, 0, 0x00010001, 0x0202, 9000, 10,
         200, 0},
        {"set piece: reel on kind 3", 1, false, 0, 3, 0, 10000, 10000, 0, 0, 0, 0x00010001, 0x0302, 9000, 10, 200,
         1000},
        {"set piece: points less 100 a knock-down", 1, false, 0, 2, 0, 10000, 10000, 0, 0, 1, 0x00010001, 0x0102, 9000,
         10, 100, 1000},
        {"set piece: at least 100", 1, false, 0, 2, 0, 10000, 10000, 0, 0, 4, 0x00010001, 0x0102, 9000, 10, 100, 1000},
        {"set piece: knocked down", 1, false, 0, 2, 0, 500, 10000, 0, 0, 2, 0x00010001, 0x0103, -1, 10, 1000, 1000},
        {"set piece: at 0 it stands", 1, false, 0, 2, 0, 1000, 10000, 0, 0, 0, 0x00010001, 0x0102, 0, 10, 200, 1000},
        // Mode 1 bursting: no reaction, a fifth of the damage, no points.
        {"set piece: the burst goes on", 1, false, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010601, 0x0601, 9800, 10, 0,
         1000},
        // Mode 0: the state goes on unless the tally passes half.
        {"pursuer: plain", 0, false, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010401, 0x0401, 9800, 10, 0, 1000},
        {"pursuer: tally at half", 0, false, 0, 2, 0, 10000, 10000, 4000, 0, 0, 0x00010401, 0x0401, 9800, 10, 0, 5000},
        {"pursuer: tally past half", 0, false, 0, 2, 0, 10000, 10000, 4001, 0, 0, 0x00010401, 0x0102, 9000, 10, 0, 0},
        {"pursuer: fresh never below 1", 0, false, 0, 2, 0, 500, 10000, 9000, 0, 0, 0x00010401, 0x0102, 1, 10, 0, 0},
        {"pursuer: plain never below 1", 0, false, 0, 2, 0, 100, 10000, 0, 0, 0, 0x00010401, 0x0401, 1, 10, 0, 1000},
        {"pursuer: no event points", 0, true, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010401, 0x0401, 9700, 10, 0, 1500},
        // Mode 2: the character's factor, half into the tally.
        {"extra: character 0 x1.5", 2, false, 0, 2, 0, 10000, 10000, 0, 0, 0, 0x00010401, 0x0401, 9700, 10, 0, 750},
        {"extra: character 9 a quarter", 2, false, 0, 2, 9, 10000, 10000, 0, 0, 0, 0x00010401, 0x0401, 9950, 10, 0,
         125},
        {"extra: character 7 x3", 2, false, 0, 2, 7, 10000, 10000, 0, 0, 0, 0x00010401, 0x0401, 9400, 10, 0, 1500},
        {"extra: kind 3 flinches", 2, false, 0, 3, 2, 10000, 10000, 0, 0, 0, 0x00010401, 0x0102, 8000, 10, 0, 1000},
        {"extra: tally past half", 2, false, 0, 2, 2, 10000, 10000, 4001, 0, 0, 0x00010401, 0x0102, 8000, 10, 0, 0},
        {"extra: a plain hit kills", 2, false, 0, 2, 2, 300, 10000, 0, 0, 0, 0x00010401, 0x0203, -1, 10, 0, 1000},
        {"extra: a fresh hit kills", 2, false, 0, 3, 2, 1000, 10000, 0, 0, 0, 0x00010401, 0x0203, -1, 10, 0, 1000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Gs().progress.points = 0;
        Gs().progress.character = r.character;
        const GuestAddr t = MakeTRex(3, 0, -3000, r.mode);
        ObjectRecord& o = ObjAt(t);
        TRexWork& w = W(t);
        o.health = r.hp;
        o.max_health = r.max;
        w.flinch_tally = r.flinch;
        w.stagger_tally = r.stagger;
        w.knock_downs = r.downs;
        // Where the hit gives no reaction, the expected state is the low half of this word:
        // 0x00010401 ends as 0x0401 and the burst's 0x00010601 as 0x0601.
        w.prev_state = r.prev;
        if (r.window) o.fight_flags |= kFightWindow;
        Hit(t, 1000, r.knock, r.attack_kind);
        TRex_Damage(t);
        EXPECT_EQ(o.state_word & 0xFFFF, r.state);
        EXPECT_EQ(o.health, r.hp_after);
        EXPECT_EQ(o.hit_cooldown, r.flash);
        // The extra points for a hit in the open window are read from the image's own table, entry
        // 3 of two bytes each, so the row holds just the ordinary points. Mode 0 and a burst
        // (action 6) get none.
        const i32 event = r.window && r.mode != 0 && (r.state >> 8 & 0xFF) != 6 ? g_u16(0x7041B8 + 2 * 3) : 0;
        // A kill gives points of its own, which the table does not list; the test of the death
        // below checks that they are given once.
        if (r.state != 0x0203) {
            EXPECT_EQ(Points(), r.points + event);
        }
        EXPECT_EQ(w.flinch_tally, r.flinch_after);
        // Top state 3 covers both the knock-down 0x0103 and the death 0x0203; either way the TRex
        // must stop being a target at once.
        if ((r.state & 0xFF) == 3) {
            EXPECT_EQ(o.flags & kObjTargetable, 0u);
        }
        Obj_Free(t);
    }
}

TEST_F(TRexDamageTest, AFreshReactionLetsGoAndAPlainHitDoesNot) {
    // The tally decides the two middle cases in mode 0: 4950 + 100 = 5050 passes half of the 10000
    // health of difficulty 1 and gives a fresh reaction, while 0 + 100 does not. Mode 1 reacts to
    // a hit even with an empty tally.
    struct Row {
        u32 mode;
        u32 prev;
        i32 flinch;
        bool released;
    } rows[] = {{1, 0x00010401, 0, true},
                {0, 0x00010401, 4950, true},
                {0, 0x00010401, 0, false},
                {2, 0x00010401, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const GuestAddr t = MakeTRex(3, 0, -3000, r.mode);
        W(t).prev_state = r.prev;
        W(t).flinch_tally = r.flinch;
        W(t).view.own_bits |= kTRexSnatching | kTRexPushing | kTRexGateCharge;
        // The token and the three bits are put on before the shot, so that their absence
        // afterwards can come from nothing but the reaction.
        Enemy_BiteOn(t);
        ObjAt(t).move[2] = 100;
        Hit(t, 100);
        TRex_Damage(t);
        EXPECT_EQ((CreatureBits() & kCreatureToken) == 0, r.released);
        // The token and the bits must go together. A TRex that reacts but keeps the token would
        // block the attack choice, which starts no new attack while the token is out.
        EXPECT_EQ((W(t).view.own_bits & (kTRexSnatching | kTRexPushing | kTRexGateCharge)) == 0, r.released);
        Obj_Free(t);
    }
}

TEST_F(TRexDamageTest, NoWrapInDamage) {
    // The largest blow in an open window with character 7 stays the largest.
    Gs().progress.character = 7;
    const GuestAddr t = MakeTRex(3, 0, -3000, 2);
    // With 20000 health a wrapped subtraction would show: 20000 - 65535 = -45535, which is 20001
    // in 16 bits, so the blow would seem to heal. Knock class 3 makes the hit a fresh one, so the
    // whole damage counts and not a fifth.
    ObjAt(t).health = 20000;
    ObjAt(t).max_health = 20000;
    ObjAt(t).fight_flags |= kFightWindow;
    W(t).prev_state = 0x00010401;
    Hit(t, 0xFFFF, 3);
    TRex_Damage(t);
    EXPECT_EQ(ObjAt(t).hit_damage, 0xFFFF);
    EXPECT_EQ(ObjAt(t).health, -1);
    EXPECT_EQ(ObjAt(t).state_word & 0xFFFF, 0x0203u);
}

TEST_F(TRexDamageTest, ModeZeroStaysAtHalfThroughTheFrame) {
    const GuestAddr t = MakeTRex(3, 0, -3000, 0);
    // This tally makes the hit a fresh reaction, which takes the whole 4000 and not a fifth of it.
    W(t).flinch_tally = 9000;
    W(t).prev_state = 0x00050001;
    ObjAt(t).health = 6000;
    Hit(t, 4000);
    TRex_Handler(t);  // the damage, then the next frame's floor
    // The damage alone does not hold mode 0 at half its health, so 6000 - 4000 = 2000 stands until
    // the next frame lifts it to 5000.
    EXPECT_EQ(ObjAt(t).health, 2000);
    ObjAt(t).step = 5;
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).health, 5000);
}

TEST_F(TRexDamageTest, TheSetPieceLiesWhileHiddenAndGetsUpIntoASnatch) {
    // The expected health on getting up is half the maximum of that difficulty: 5000, 10000 and
    // 20000 give 2500, 5000 and 10000.
    struct Row {
        u8 difficulty;
        i16 hp;
    } rows[] = {{0, 2500}, {1, 5000}, {2, 10000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.difficulty);
        Gs().progress.difficulty = r.difficulty;
        SetAnimLength(9, 90);
        SetAnimLength(10, 90);
        const GuestAddr t = MakeTRex(3, 0, -3000, 1);
        ObjAt(t).health = 100;
        W(t).prev_state = 0x00010001;
        // Three earlier knock-downs, so this one brings the count to 4, where it stops.
        W(t).knock_downs = 3;
        Hit(t, 1000);
        Gs().progress.points = 0;
        TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).state_word, 0x00010103u);           // the fall has started
        EXPECT_EQ(Points(), r.difficulty == 0 ? 2000 : 1000);  // the easiest difficulty doubles points
        EXPECT_EQ(W(t).knock_downs, 4);
        EXPECT_EQ(Flag_Check(kFlagTRexDown), 1u);
        EXPECT_EQ(ObjAt(t).flags & kObjTargetable, 0u);
        // Inside the shown area (flag (3,10) shows everything) it stays down.
        Flag_Set(3, 10, 1);
        // The fall's animations are 90 frames long, so 120 frames are enough to end the fall and
        // to show that the TRex then goes on lying in step 2.
        for (u32 i = 0; i < 120; ++i) TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).step, 2);
        EXPECT_NE(W(t).view.own_bits & kTRexLying, 0u);
        EXPECT_EQ(ObjAt(t).flags & 0x30, 0x30u);
        // Inside the current camera's view quad it stays down too.
        Flag_Set(3, 10, 0);
        const GuestAddr zone = Crt_malloc(0x40);
        g_fill(zone, 0, 0x40);
        // Four corners as x, z pairs: x from -1000 to 1000 and z from -4000 to -2000, which holds
        // the TRex at (0, -3000). The flag that shows everything is cleared first, or the quad
        // would prove nothing.
        const i16 quad[8] = {-1000, -2000, 1000, -2000, 1000, -4000, -1000, -4000};
        for (u32 i = 0; i < 8; ++i) g_set_i16(zone + 0x1C + 2 * i, quad[i]);
        Gs().camera_view_zone = zone;
        TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).step, 2);
        // Out of it, it gets up at once, with fresh health and the token.
        ObjAt(t).z = -6000;
        // Clears the token after moving the TRex out of the quad, so that finding it set below
        // shows that getting up into the snatch took it.
        CreatureBits_Put(0);
        TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).state_word & 0xFFFF, 0x0401u);
        EXPECT_EQ(ObjAt(t).health, r.hp);
        EXPECT_EQ(ObjAt(t).max_health, 10000 * (r.difficulty == 2 ? 2 : 1) / (r.difficulty == 0 ? 2 : 1));
        EXPECT_EQ(W(t).view.own_bits & kTRexLying, 0u);
        EXPECT_NE(ObjAt(t).flags & kObjTargetable, 0u);
        EXPECT_EQ(Flag_Check(kFlagTRexDown), 0u);
        EXPECT_NE(CreatureBits() & kCreatureToken, 0u);
        // The count stops at 4.
        EXPECT_EQ(W(t).knock_downs, 4);
        // The next row must not begin with this row's view quad still in force.
        Gs().camera_view_zone = 0;
        Obj_Free(t);
    }
}

TEST_F(TRexDamageTest, TheExtraModesKillOnceAndDropAtFrame80) {
    // Character 2 doubles the damage and knock class 3 counts it whole, so 2000 falls on 100
    // health and the first frame kills.
    Gs().progress.character = 2;
    SetAnimLength(9, 100);
    SetAnimLength(10, 100);
    const GuestAddr t = MakeTRex(3, 0, -3000, 2);
    ObjAt(t).health = 100;
    W(t).prev_state = 0x00010001;
    Hit(t, 1000, 3);
    const u32 kills = Gs().progress.points;
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).state_word, 0x00010203u);
    EXPECT_EQ(ObjAt(t).health, -1);
    const i32 after_kill = Gs().progress.points;
    EXPECT_GT(after_kill, static_cast<i32>(kills));
    // Frames until the drop: the fade does not start before the fall ends.
    auto flare = [] {
        // Gives the first slot in use with an effect of type 12, or 0 when there is none. The
        // slots are searched in order, so the pool has to be emptied before the drop for the new
        // effect to have a place.
        for (u32 n = 0; n < EffectCount(); ++n) {
            const EffectObject& e = EffAt(EffectSlot(n));
            if ((e.flags & kEffInUse) && e.type == 12) return EffectSlot(n);
        }
        return GuestAddr{0};
    };
    while (ObjAt(t).anim_frame < 79) TRex_Handler(t);
    EXPECT_EQ(flare(), 0u);
    // The spawners of the fall's effects hold the pool here (no effect pass runs): free it.
    for (u32 n = 0; n < EffectCount(); ++n) EffAt(EffectSlot(n)).flags = 0;
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).anim_frame, 80);
    ASSERT_NE(flare(), 0u);
    const EffectObject& e = EffAt(flare());
    EXPECT_EQ(e.look, 1);
    EXPECT_EQ(e.x, ObjAt(t).x);
    EXPECT_EQ(e.z, ObjAt(t).z);
    EXPECT_EQ(e.param[0], 2);
    EXPECT_EQ(e.param[1], 100);
    EXPECT_EQ(e.param[2], 1);
    EXPECT_EQ(e.param[3], 0);
    // The same total as just after the deadly hit, so the frames of the fall and the drop add no
    // second kill.
    EXPECT_EQ(Gs().progress.points, after_kill);  // killed once
    // Thirty more frames carry the animation from 80 past its length of 100, where the body goes
    // into step 2.
    for (u32 i = 0; i < 30; ++i) TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).step, 2);
    EXPECT_EQ(ObjAt(t).flags & 0x30, 0x30u);
}

TEST_F(TRexDamageTest, AHardFlinchWithTheStaggerBitStaggersThenRecoils) {
    SetAnimLength(28, 100);
    SetAnimLength(29, 100);
    SetAnimLength(22, 10);
    SetAnimLength(23, 10);
    SetAnimLength(24, 10);
    SetAnimLength(6, 10);
    const GuestAddr t = MakeTRex(3, 0, -3000, 1);
    // 7400 + 200 = 7600, and three quarters of the 10000 health is 7500. Passing it turns the hit
    // into a hard flinch, sets the stagger bit and empties the tally.
    W(t).stagger_tally = 7400;  // past three quarters with this hit
    W(t).prev_state = 0x00010001;
    Hit(t, 200);
    TRex_Damage(t);
    EXPECT_EQ(ObjAt(t).state_word & 0xFFFF, 0x0202u);
    EXPECT_NE(W(t).view.own_bits & kTRexToStagger, 0u);
    EXPECT_EQ(W(t).stagger_tally, 0);
    // The stagger bit cuts the hard flinch short: its animation has 100 frames here, but the
    // stagger begins on the call after frame 40. Until then the cooldown is put back to 10 on each
    // frame.
    while (ObjAt(t).state == 2 && ObjAt(t).anim_frame < 40) {
        TRex_Handler(t);
        EXPECT_EQ(ObjAt(t).hit_cooldown, 10);
    }
    TRex_Handler(t);
    EXPECT_EQ(ObjAt(t).state_word & 0xFFFF, 0x0701u);
    // The three phases: 10 frames, the held middle for 30, 10 frames.
    u32 frames = 0;
    // The limit on the frames makes a stagger that never ends fail the test and not hang it. The
    // expected time is about 10 + 30 + 10 = 50 frames, hence the bounds 40 and 60.
    while (ObjAt(t).action == 7 && frames < 200) {
        TRex_Handler(t);
        ++frames;
        if (ObjAt(t).action == 7 && ObjAt(t).step < 3) {
            EXPECT_EQ(ObjAt(t).hit_cooldown, 10);
        }
    }
    EXPECT_GT(frames, 40u);
    EXPECT_LT(frames, 60u);
    EXPECT_EQ(ObjAt(t).action, 5);
    EXPECT_EQ(W(t).stagger_tally, 0);
    while (ObjAt(t).action == 5 && frames < 400) {
        TRex_Handler(t);
        ++frames;
    }
    EXPECT_EQ(ObjAt(t).action, 0);
}

TEST_F(TRexDamageTest, TheFlinchEndsAtItsFrameByMode) {
    // The end depends on the mode and, in mode 2, on the knock class too: 5 frames for class 3 but
    // 10 for class 2.
    struct Row {
        u32 mode;
        i16 knock;
        u32 end;
    } rows[] = {{0, 2, 24}, {1, 2, 10}, {2, 3, 5}, {2, 2, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " kind " + std::to_string(r.knock));
        const GuestAddr t = MakeTRex(3, 0, -3000, r.mode);
        ObjAt(t).state_word = 0x0102;
        ObjAt(t).knock_class = r.knock;
        // The first call starts the animation and moves on to step 1; it is not part of the
        // counted frames.
        TRex_Flinch(t);
        EXPECT_EQ(ObjAt(t).step, 1);
        u32 frames = 0;
        while (ObjAt(t).state == 2 && frames < 100) {
            TRex_Flinch(t);
            ++frames;
        }
        EXPECT_EQ(frames, r.end);
        EXPECT_EQ(ObjAt(t).state_word, 0x0001u);
        Obj_Free(t);
    }
}


TEST_F(TRexDamageTest, TheReelFreesTheFeetToFrame49) {
    SetAnimLength(30, 60);
    SetAnimLength(31, 60);
    const GuestAddr t = MakeTRex(3, 0, -3000, 1);
    ObjAt(t).state_word = 0x0302;
    TRex_Reel(t);
    EXPECT_EQ(ObjAt(t).step, 1);
    while (ObjAt(t).anim_frame < 49) {
        // 17 is put back before each call, so a 0 afterwards shows that the reel itself wrote it.
        // From frame 50 on the 17 stays, which means the reel no longer touches the field.
        ObjAt(t).foot_mode = 17;
        TRex_Reel(t);
        EXPECT_EQ(ObjAt(t).foot_mode, 0) << ObjAt(t).anim_frame;
    }
    ObjAt(t).foot_mode = 17;
    TRex_Reel(t);
    EXPECT_EQ(ObjAt(t).anim_frame, 50);
    EXPECT_EQ(ObjAt(t).foot_mode, 17);
    // The animation ends at 60, so 20 calls after frame 50 are enough to return to the standing
    // state.
    for (u32 i = 0; i < 20 && ObjAt(t).state == 2; ++i) TRex_Reel(t);
    EXPECT_EQ(ObjAt(t).state_word, 0x0001u);
}

}  // namespace
}  // namespace creature_test
