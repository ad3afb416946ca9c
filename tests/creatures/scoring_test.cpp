// Kill, hit, event and chain points: the tables read back, hand-worked kills
// checking every field they write, a long random run of kills, hits and
// events against a model of the rules, and the turret's chain counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "creatures/scoring.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "state/combo_counter.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/guest_machine.h"
#include "world/area_tables.h"
#include "world/game_task.h"

namespace {

// One guest record serves each test; the tests rewrite its kind, kill value and spawn parameter as
// they need.
constexpr GuestAddr kCreature = 0x610000;
// Ceiling for the total alone. The room, chain and earned sums take the full points even when the
// total stops here.
constexpr i32 kCap = 9999999;

// The two tables as the points are listed, by kind.
constexpr u16 kKill[32] = {100, 100, 100, 10000, 200, 10000, 15000, 100, 5000, 3000, 600, 400, 400, 0,   600, 100,
                           100, 100, 100, 100,   100, 100,   200,   100, 250,  100,  100, 100, 100, 100, 100, 100};
// The two tables are independent: kind 9 gives 3000 for a kill but 0 for an event, while kind 13
// gives 0 for a kill but 50 for an event.
constexpr u16 kEvent[32] = {50, 50, 50, 500, 50, 300, 1000, 30, 800, 0,  200, 50, 50, 50, 400, 50,
                            50, 50, 50, 50,  50, 50,  50,   50, 50,  50, 50,  50, 50, 50, 50,  50};

ObjectRecord& Creature() { return ObjAt(kCreature); }

// The current room's kill count byte of the ProgressBlock.
u8 RoomKillCount() {
    // The tests write room_word and never stage or room, yet the index comes from those two. A
    // count is comparable only with one read under the same room_word.
    const GameState& gs = Gs();
    return gs.progress.room_kills[Room_GlobalIndex(gs.stage, gs.room)];
}

class Scoring : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Difficulty 0 doubles points, so 1 keeps the plain table values.
        Gs().progress.difficulty = 1;
        // A room without special points; 0x0808 and 0x0407 change what some kinds give.
        Gs().room_word = 0x0102;
    }
};

TEST_F(Scoring, TablesReadBackByKind) {
    for (u32 k = 0; k < 32; ++k) {
        // Entries are two bytes wide, so kind 8 is read 16 bytes into the table.
        EXPECT_EQ(g_u16(kKillPoints + 2 * k), kKill[k]) << k;
        EXPECT_EQ(g_u16(kEventPoints + 2 * k), kEvent[k]) << k;
    }
}

// One kill from a known state; every field the kill writes is checked.
struct KillCase {
    // The cases use designated initializers, which must follow declaration order, so moving a
    // field here breaks those that name it.
    const char* what;
    u8 kind;
    // Percentage added to the kill's points: 50 turns 100 into 150, -100 turns it into 0. Values
    // outside -100 to 100 are pulled back to the nearer end and written back to the record.
    i8 value = 0;
    i16 spawn = 0;
    u16 room_word = 0x0102;
    bool doubled = false;
    u8 difficulty = 1;
    u8 boss = 0;
    // When 0, the chain length and chain points below are stale, and the kill starts again from
    // zero.
    u8 running = 0;
    i16 chain = 0;     // chain length before
    i32 total = 1000;  // total points before
    i16 best = 0;      // best chain before
    u32 e;             // the points the kill gives
    // Defaults to 0, so a case with a nonzero value has to state what remains after the kill.
    i8 value_after = 0;
};

TEST_F(Scoring, KillsWorkedByHand) {
    // Expected points follow one order: table or room value, doublings, kill value, then chain
    // bonus. For the fourth kill, 600 with value 50 becomes 900, and three earlier links add 900 *
    // 3 / 5 = 540, giving 1440.
    const KillCase cases[] = {
        {.what = "kind 13: no points, still a room kill and a link", .kind = 13, .e = 0},
        {.what = "tenth kill of a chain", .kind = 0, .running = 1, .chain = 9, .best = 20, .e = 100 + 100 * 9 / 5},
        {.what = "eleventh kill: triple", .kind = 0, .running = 1, .chain = 10, .best = 5, .e = 300},
        {.what = "fourth kill with a value",
         .kind = 10,
         .value = 50,
         .running = 1,
         .chain = 3,
         .e = 900 + 900 * 3 / 5,
         .value_after = 50},
        {.what = "boss gauge shown", .kind = 4, .boss = 1, .e = 200},
        {.what = "double points on difficulty 0", .kind = 3, .doubled = true, .difficulty = 0, .e = 40000},
        {.what = "double points alone", .kind = 3, .doubled = true, .e = 20000},
        {.what = "value -128 repaired", .kind = 0, .value = -128, .e = 0, .value_after = -100},
        {.what = "value -100", .kind = 0, .value = -100, .e = 0, .value_after = -100},
        {.what = "value 50", .kind = 0, .value = 50, .e = 150, .value_after = 50},
        {.what = "value 127 repaired", .kind = 0, .value = 127, .e = 200, .value_after = 100},
        {.what = "kind 8 in room 0x0808", .kind = 8, .room_word = 0x0808, .e = 1000},
        {.what = "kind 8 elsewhere", .kind = 8, .room_word = 0x0807, .e = 5000},
        {.what = "kind 2 in room 0x0407", .kind = 2, .room_word = 0x0407, .e = 50},
        {.what = "kind 2 spawn 5 in room 0x0407", .kind = 2, .spawn = 5, .room_word = 0x0407, .e = 7000},
        {.what = "kind 2 spawn 5 elsewhere", .kind = 2, .spawn = 5, .e = 7000},
        {.what = "kind 2 elsewhere", .kind = 2, .room_word = 0x0408, .e = 100},
        {.what = "kind 0 in room 0x0808", .kind = 0, .room_word = 0x0808, .e = 100},
        {.what = "total at the cap", .kind = 4, .total = kCap - 50, .e = 200},
        {.what = "a chain the HUD ended restarts", .kind = 0, .running = 0, .chain = 7, .best = 7, .e = 100},
    };
    for (const KillCase& c : cases) {
        FreshGuest();
        GameState& gs = Gs();
        gs.room_word = c.room_word;
        gs.progress.difficulty = c.difficulty;
        Flag_Set(kFlagDoublePoints, c.doubled ? 1 : 0);
        gs.hud_boss_shown = c.boss;
        gs.chain_running = c.running;
        gs.chain_length = c.chain;
        // Nonzero starting values tell an untouched field from a cleared one. The 99 in
        // last_kill_kind lies outside the 32 kinds, so it can survive only if the kill leaves the
        // field alone.
        gs.chain_points = 1000;
        gs.room_kills = 3;
        gs.last_kill_kind = 99;
        gs.best_chain = c.best;
        gs.progress.points = c.total;
        gs.room_points = 500;
        gs.progress.points_earned = 700;
        Creature().kind = c.kind;
        Creature().kill_value = c.value;
        Creature().spawn_param = c.spawn;
        // Read after room_word is set, because the count is looked up by the current room, and
        // before the kill, so that only the increase is tested.
        const u8 kills_before = RoomKillCount();

        Score_Kill(kCreature);

        SCOPED_TRACE(c.what);
        // A running chain of 9 becomes 10; an ended chain of 7 becomes 1, not 8.
        const i16 chain_after = static_cast<i16>((c.running ? c.chain : 0) + 1);
        EXPECT_EQ(Creature().kill_value, c.value_after);
        EXPECT_EQ(RoomKillCount(), static_cast<u8>(kills_before + 1));
        EXPECT_EQ(gs.chain_length, chain_after);
        // A running chain adds to its 1000 points, while an ended one drops them and keeps only
        // this kill's.
        EXPECT_EQ(gs.chain_points, (c.running ? 1000 : 0) + static_cast<i32>(c.e));
        // With the boss gauge shown, neither this counter nor the last kind changes, though the
        // per-room count byte, the chain and the points still do.
        EXPECT_EQ(gs.room_kills, c.boss ? 3 : 4);
        EXPECT_EQ(gs.last_kill_kind, c.boss ? 99 : c.kind);
        EXPECT_EQ(gs.best_chain, std::max(c.best, chain_after));
        // From 9999949, a kill worth 200 stops at 9999999, while the sums checked below still grow
        // by the full 200.
        EXPECT_EQ(gs.progress.points, std::min<i64>(c.total + static_cast<i64>(c.e), kCap));
        EXPECT_EQ(gs.room_points, 500 + static_cast<i32>(c.e));
        EXPECT_EQ(gs.progress.points_earned, 700 + static_cast<i32>(c.e));
        EXPECT_EQ(gs.hud_points_mark, 1);
        EXPECT_EQ(gs.hud_event_mark, 0);
        EXPECT_EQ(gs.chain_running, 1);
    }
}

// A best chain read as signed: a negative one is passed by the first kill.
TEST_F(Scoring, BestChainComparesSigned) {
    Gs().best_chain = -5;
    Score_Kill(kCreature);
    // Compared as unsigned, -5 would be 65531 and a chain of 1 could not replace it.
    EXPECT_EQ(Gs().best_chain, 1);
}

TEST_F(Scoring, HitPoints) {
    GameState& gs = Gs();
    gs.chain_points = 777;
    gs.progress.points = 10;
    Creature().kind = 4;
    Score_Hit(kCreature, 0x10000);  // 0 in 16 bits: nothing
    EXPECT_EQ(gs.chain_points, 777);
    EXPECT_EQ(gs.hud_points_mark, 0);
    EXPECT_EQ(gs.progress.points, 10);

    Score_Hit(kCreature, 30);
    // A hit replaces the chain points instead of adding to them: 777 becomes 30, not 807.
    EXPECT_EQ(gs.chain_points, 30);
    EXPECT_EQ(gs.progress.points, 40);
    EXPECT_EQ(gs.room_points, 30);
    EXPECT_EQ(gs.progress.points_earned, 30);
    EXPECT_EQ(gs.hud_points_mark, 1);
    // A hit neither starts a chain nor lengthens one.
    EXPECT_EQ(gs.chain_running, 0);
    EXPECT_EQ(gs.chain_length, 0);

    // Four times 20000 cut to 16 bits.
    gs.progress.difficulty = 0;
    Flag_Set(kFlagDoublePoints, 1);
    Score_Hit(kCreature, 20000);
    // 80000 - 65536 = 14464, so that is what both the chain points and the total receive.
    EXPECT_EQ(gs.chain_points, 80000 & 0xFFFF);
    EXPECT_EQ(gs.progress.points, 40 + (80000 & 0xFFFF));

    // Kind 8 in room 0x0808 gives 100 before the doubling; the cap holds.
    gs.room_word = 0x0808;
    Creature().kind = 8;
    gs.progress.points = kCap - 1;
    Score_Hit(kCreature, 5);
    // The 5 passed in matters only by not being zero. The room's 100 takes its place and is
    // doubled twice, since the flag and difficulty 0 are still set from above.
    EXPECT_EQ(gs.chain_points, 400);
    EXPECT_EQ(gs.progress.points, kCap);
}

TEST_F(Scoring, EventPoints) {
    GameState& gs = Gs();
    gs.chain_points = 5;
    Creature().kind = 9;  // no event points, still marked
    Score_Event(kCreature);
    EXPECT_EQ(gs.hud_event_mark, 1);
    EXPECT_EQ(gs.hud_points_mark, 0);
    EXPECT_EQ(gs.progress.points, 0);
    Creature().kind = 6;
    gs.progress.difficulty = 0;
    Flag_Set(kFlagDoublePoints, 1);
    gs.progress.points = kCap - 10;
    Score_Event(kCreature);
    EXPECT_EQ(gs.progress.points, kCap);
    // 1000 doubled twice. The kind 9 event before it added nothing, so this is the whole room sum,
    // and it is not cut by the cap on the total.
    EXPECT_EQ(gs.room_points, 4000);
    EXPECT_EQ(gs.progress.points_earned, 4000);
    EXPECT_EQ(gs.chain_points, 5);
    EXPECT_EQ(gs.room_kills, 0);
}

// Ten kills of the turret's chain for each step size.
TEST_F(Scoring, ComboKillsOverTenKills) {
    for (const u32 kind : {12u, 24u}) {
        FreshGuest();
        GameState& gs = Gs();
        gs.best_chain = 4;
        // Ends up equal to the chain's sum after the first kill, which shows that this old value
        // is overwritten rather than added to.
        gs.room_points = 123456;
        const i32 step = kind == 12 ? 160 : 80;
        i32 sum = 0;
        for (i32 k = 1; k <= 10; ++k) {
            // Moved away from 130 before each kill, so the check below proves that every kill
            // winds the timer up again.
            Combo().timer = 3;
            Combo_Kill(kind);
            // The kill's position in the chain sets the number of steps, up to 8: for kind 12,
            // 160, 320 and so on to 1280, then 1280 for each later kill.
            sum += std::min(k, 8) * step;
            SCOPED_TRACE(testing::Message() << "kind " << kind << " kill " << k);
            EXPECT_EQ(Combo().count, k);
            EXPECT_EQ(Combo().timer, 130);
            EXPECT_EQ(Combo().sum_a, sum);
            EXPECT_EQ(Combo().sum_b, sum);
            EXPECT_EQ(gs.room_points, sum);
            EXPECT_EQ(gs.best_chain, std::max(4, k));
        }
        // Steps 1 to 8 make 36 and two more kills add 8 each, so 52 steps: 52 * 160 = 8320 and 52
        // * 80 = 4160.
        EXPECT_EQ(sum, kind == 12 ? 8320 : 4160);
        // The turret's kills share the room points and best chain with ordinary kills, but leave
        // the total, the earned points, the room kills and the ordinary chain alone.
        EXPECT_EQ(gs.progress.points, 0);
        EXPECT_EQ(gs.progress.points_earned, 0);
        EXPECT_EQ(gs.room_kills, 0);
        EXPECT_EQ(gs.chain_length, 0);
    }
}

// The ninth kill in a row adds 8 steps, and so does every later one.
TEST_F(Scoring, ComboKillPastSevenAddsEightSteps) {
    Combo().count = 8;
    Combo().sum_a = 100;
    // Starts apart from sum_a, so the checks show that each sum grows from its own value: 100 +
    // 1280 and 7 + 1280.
    Combo().sum_b = 7;
    Gs().best_chain = 50;
    Combo_Kill(12);
    EXPECT_EQ(Combo().sum_a, 1380);
    EXPECT_EQ(Combo().sum_b, 1287);
    EXPECT_EQ(Gs().best_chain, 50);
    // Kind 3 takes the smaller step: 8 * 80 = 640 on top of 1380.
    Combo_Kill(3);
    EXPECT_EQ(Combo().sum_a, 2020);
}

// ---- The random run against a model ----

struct Model {
    u32 total = 0, room = 0, earned = 0, chain_points = 0;
    i16 chain = 0, best = 0;
    u8 running = 0, points_mark = 0, event_mark = 0;
    u16 room_kills = 0, last_kind = 0;
    u8 kill_count[3] = {};  // by room of the run

    // The two doublings stack, so 100 becomes 400 when both apply.
    static u32 Boost(u32 p, bool dbl, u8 difficulty) {
        if (dbl) p *= 2;
        if (difficulty == 0) p *= 2;
        return p;
    }
    void Cap() {
        // The comparison is signed, so a total with its top bit set counts as negative and is not
        // capped.
        if (static_cast<i32>(total) > kCap) total = kCap;
    }
    // The value is taken by reference so the caller can compare the clamped result with the one in
    // the creature's record.
    void Kill(u32 r, u8 kind, i8& value, i16 spawn, u16 room_word, bool dbl, u8 difficulty, u8 boss) {
        u32 p = kKill[kind];
        if (kind == 8 && room_word == 0x0808) p = 1000;
        if (kind == 2 && room_word == 0x0407) p = 50;
        // Must come after the room check: spawn 5 gives 7000 even in room 0x0407.
        if (kind == 2 && spawn == 5) p = 7000;
        p = Boost(p, dbl, difficulty);
        // Keeps value + 100 within 0 to 200. Without it, -128 would give -28, which becomes a huge
        // number once cast to unsigned.
        value = std::clamp<i8>(value, -100, 100);
        ++kill_count[r];
        // The division drops the remainder: 250 points with value 33 give 33250 / 100 = 332.
        u32 e = p * static_cast<u32>(value + 100) / 100;
        if (!running) {
            chain = 0;
            chain_points = 0;
        }
        if (!boss) {
            ++room_kills;
            last_kind = kind;
        }
        // Uses the length before this kill is counted. Each earlier link adds a fifth, so 9 links
        // turn 100 into 280; at 10 the same formula would reach triple, and from there the bonus
        // stays at triple.
        if (running) e = chain <= 9 ? e + e * static_cast<u32>(chain) / 5 : e * 3;
        ++chain;
        best = std::max(best, chain);
        points_mark = 1;
        total += e;
        Cap();
        chain_points += e;
        room += e;
        earned += e;
        // Set after the check that drops an ended chain, which needs the old value.
        running = 1;
    }
    void Hit(u8 kind, u32 points, u16 room_word, bool dbl, u8 difficulty) {
        u32 p = points & 0xFFFF;
        // Leaves before any write, so even kind 8 in room 0x0808 gets nothing and the points mark
        // stays as it was.
        if (p == 0) return;
        if (kind == 8 && room_word == 0x0808) p = 100;
        // Cut again after the doubling. 16384 points doubled twice come to 65536 and so to 0, yet
        // the mark is still set and the chain points become 0.
        p = Boost(p, dbl, difficulty) & 0xFFFF;
        points_mark = 1;
        total += p;
        Cap();
        room += p;
        earned += p;
        chain_points = p;
    }
    // Unlike a hit, an event has no room exceptions and no 16-bit cut, and it leaves the chain
    // points alone.
    void Event(u8 kind, bool dbl, u8 difficulty) {
        const u32 p = Boost(kEvent[kind], dbl, difficulty);
        event_mark = 1;
        total += p;
        Cap();
        room += p;
        earned += p;
    }
};

TEST_F(Scoring, RandomRunMatchesTheModel) {
    std::mt19937 rng(4321);
    // The generator's output is fixed by the C++ standard, and plain modulo avoids
    // library-specific distributions, so the seed repeats the same run. Adding or moving a draw
    // changes every later step.
    auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
    GameState& gs = Gs();
    Model m;
    gs.progress.points = 0;
    const u16 rooms[] = {0x0102, 0x0808, 0x0407};
    for (int step = 0; step < 6000; ++step) {
        const u8 kind = static_cast<u8>(pick(32));
        const bool dbl = pick(4) == 0;
        const u8 difficulty = static_cast<u8>(pick(3));
        const u32 r = pick(3);
        const u16 room_word = rooms[r];
        Flag_Set(kFlagDoublePoints, dbl ? 1 : 0);
        gs.progress.difficulty = difficulty;
        gs.room_word = room_word;
        // The HUD's side: chains end, the boss gauge comes and goes, marks clear.
        if (pick(8) == 0) gs.chain_running = m.running = 0;
        // The model keeps no copy of this; it is handed to Kill from the game state.
        if (pick(16) == 0) gs.hud_boss_shown = static_cast<u8>(pick(2));
        if (pick(3) == 0) gs.hud_points_mark = m.points_mark = 0;
        if (pick(3) == 0) gs.hud_event_mark = m.event_mark = 0;
        Creature().kind = kind;
        Creature().spawn_param = static_cast<i16>(pick(4) == 0 ? 5 : pick(40));
        // Covers the whole signed byte, including values beyond -100 and 100 that need clamping.
        Creature().kill_value = static_cast<i8>(pick(256));
        const u32 op = pick(3);
        switch (op) {
            case 0: {
                // Copied before Score_Kill runs, because that call writes the clamped value back
                // and the model has to start from the raw one.
                i8 v = Creature().kill_value;
                m.Kill(r, kind, v, Creature().spawn_param, room_word, dbl, difficulty, gs.hud_boss_shown);
                Score_Kill(kCreature);
                ASSERT_EQ(Creature().kill_value, v) << step;
                break;
            }
            case 1: {
                // One hit in five passes 0, 0x10000 or 0x20000, all zero in 16 bits. The rest stay
                // below 30000, which two doublings can still push past 65535.
                const u32 pts = pick(5) == 0 ? 0x10000 * pick(3) : pick(30000);
                m.Hit(kind, pts, room_word, dbl, difficulty);
                Score_Hit(kCreature, pts);
                break;
            }
            default: m.Event(kind, dbl, difficulty); Score_Event(kCreature);
        }
        // All the fields are compared after each operation, so a write to one that should stay
        // unchanged shows too. The run stops at the first mismatch, since the sums carry any
        // difference forward.
        ASSERT_EQ(static_cast<u32>(gs.progress.points), m.total) << step << " op " << op << " kind " << int(kind);
        ASSERT_EQ(static_cast<u32>(gs.room_points), m.room) << step;
        ASSERT_EQ(static_cast<u32>(gs.progress.points_earned), m.earned) << step;
        ASSERT_EQ(static_cast<u32>(gs.chain_points), m.chain_points) << step;
        ASSERT_EQ(gs.chain_length, m.chain) << step;
        ASSERT_EQ(gs.best_chain, m.best) << step;
        ASSERT_EQ(gs.chain_running, m.running) << step;
        ASSERT_EQ(gs.hud_points_mark, m.points_mark) << step;
        ASSERT_EQ(gs.hud_event_mark, m.event_mark) << step;
        ASSERT_EQ(gs.room_kills, m.room_kills) << step;
        ASSERT_EQ(gs.last_kill_kind, m.last_kind) << step;
        // Both counts are bytes and wrap from 255 to 0, which about 2000 kills spread over three
        // rooms will reach.
        ASSERT_EQ(RoomKillCount(), m.kill_count[r]) << step;
    }
}

}  // namespace
