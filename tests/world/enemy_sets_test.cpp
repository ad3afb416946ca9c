// Enemy sets with a stub creature in a test kind table: zones, limits, timers
// and Rand8 draws, spawn points, the creature's bytes, the small creatures,
// and the cry channels.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/guest_machine.h"
#include "world/area_tables.h"
#include "world/enemy_sets.h"

namespace {

// The stub creature: notes each object its kind routine ran for.
constexpr u32 kStubCreature = 0x4DD860;
std::vector<GuestAddr> g_creatures;
// Stands in for a creature's kind routine. It leaves the object alone, so the fields the tests
// read afterwards are those the spawn wrote.
u32 StubCreature(u32 object) {
    g_creatures.push_back(object);
    return 0;
}
VSN_ROUTINE_TABLE(zz_enemy_sets_test, RoutineEntry{kStubCreature, StubCreature, "Test_StubCreature"});

constexpr u32 kSlots = 12;
constexpr u32 kReserve = 3;  // creatures take slots 4 and up

// One spawn point as a test writes it. The last three fields default to 0, so most tests give just
// a place and a yaw.
struct Point {
    i16 x, z, yaw;
    u8 arrival = 0, light = 0, cry = 0;
};
// A rectangular zone. The defaults keep the limits out of the way: up to 3 creatures alive, 50
// spawns in the zone, no chance of a lowered limit and no base wait.
struct ZoneSpec {
    i16 x0, z0, x1, z1;
    std::vector<Point> points;
    u8 alive = 3, zone_limit = 50, chance = 0;
    u16 wait = 0;
    i8 floor = 0;
};

// Builds a small guest world: 12 objects with the player in slot 0, an area table whose kinds lead
// to the stub, and a known random state. A test calls Build for its set and then drives
// EnemySet_Tick or one of the smaller entry points.
class EnemySets : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        objects_ = Crt_malloc(kSlots * kObjectSize);
        g_fill(objects_, 0, kSlots * kObjectSize);
        Gs().objects = objects_;
        g_set_u32(kObjectCount, kSlots);
        Gs().first_enemy_slot = kReserve;
        ObjAt(objects_).flags = kObjActive;
        Gs().stage = 0;
        Gs().room = 5;
        // Area 0's object table, with the stub for every kind the tests use.
        Area0_SetTables();
        const KindTableSpan t = Area_KindTable(0, KindTable::Objects);
        // Kind 27 is the highest one patched below, so a shorter table would mean writing past its
        // end.
        ASSERT_GT(t.count, 27u);
        for (u32 k : {2u, 5u, 7u, 27u}) g_set_u32(t.addr + 4 * k, kStubCreature);
        g_creatures.clear();
        Seed(0x1234);
    }
    // The set: header fields, then zones and their points.
    void Build(u8 kind, std::vector<ZoneSpec> zones, u8 limit = 100, u8 cap = 255, u8 mode = 0, u8 base = 0,
               u8 small = 0) {
        const u32 count = static_cast<u32>(zones.size());
        u32 npoints = 0;
        for (const ZoneSpec& z : zones) npoints += static_cast<u32>(z.points.size());
        // The set is one block: a 16-byte header, 32 bytes for each zone, then 16 for each point.
        // Two zones with one point each take 16 + 64 + 32 = 112 bytes, and their points begin at
        // offset 80.
        const u32 size = 16 + 32 * count + 16 * npoints;
        set_ = Crt_malloc(size);
        g_fill(set_, 0, size);
        EnemySet& s = g_ref<EnemySet>(set_);
        s.zone_count = static_cast<u8>(count);
        s.kind = kind;
        s.spawn_limit = limit;
        s.kill_cap = cap;
        s.variant_base = base;
        s.point_mode = mode;
        s.small_allowed = small;
        u32 at = 16 + 32 * count;
        for (u32 i = 0; i < count; ++i) {
            const ZoneSpec& z = zones[i];
            EnemyZone& r = g_ref<EnemyZone>(set_ + 16 + 32 * i);
            // The corners go round the rectangle in order, (x0, z0), (x0, z1), (x1, z1), (x1, z0),
            // so that neighbouring entries share an edge.
            const i16 q[8] = {z.x0, z.z0, z.x0, z.z1, z.x1, z.z1, z.x1, z.z0};
            for (int k = 0; k < 8; ++k) r.quad[k] = q[k];
            // Points are found by their offset from the start of the set, not from the zone, and
            // the offset has to fit 16 bits.
            r.points = static_cast<u16>(at);
            r.point_count = static_cast<u8>(z.points.size());
            r.floor = static_cast<u8>(z.floor);
            r.alive_limit = z.alive;
            r.zone_limit = z.zone_limit;
            r.chance = z.chance;
            r.base_wait = z.wait;
            for (const Point& p : z.points) {
                SpawnPoint& sp = g_ref<SpawnPoint>(set_ + at);
                sp.x = p.x;
                sp.y = -10;
                sp.z = p.z;
                sp.yaw = p.yaw;
                sp.arrival = p.arrival;
                sp.light = p.light;
                sp.cry = p.cry;
                // Three different marker values, so a spawn that mixed up these bytes would show
                // in the creature's fields.
                sp.think_delay = 0x11;
                sp.byte_17b = 0x22;
                sp.byte_18e = 0x33;
                at += 16;
            }
        }
        Gs().enemy_set = set_;
        // A fresh room: no creature, the work area as the script op leaves it.
        for (u32 n = 1; n < kSlots; ++n) Obj(n).flags = 0;
        g_creatures.clear();
        g_fill(VSN_GS_ADDR(set_state), 0, 72);
        // 255 stands for no zone, the same value EnemySet_FindGroup returns when nothing matches,
        // so the next tick inside a zone counts as an entry.
        Gs().set_zone = 255;
        Gs().set_small_zone = 255;
    }
    static void Seed(u16 s) { g_set_u16(kRand8State, s); }
    static u16 State() { return g_u16(kRand8State); }
    // The state after n draws from s, and the draws themselves.
    static std::vector<u32> Draws(u16 s, u32 n) {
        // The current state is saved and put back, so a test may look ahead at the draws without
        // shifting those the code under test will see.
        const u16 keep = State();
        Seed(s);
        std::vector<u32> out;
        for (u32 i = 0; i < n; ++i) out.push_back(Rand8());
        // The state goes in as the last element, after the n draws, which is why tests compare
        // State() with `.back()`.
        out.push_back(State());
        Seed(keep);
        return out;
    }
    ObjectRecord& Obj(u32 n) const { return ObjAt(objects_ + n * kObjectSize); }
    ObjectRecord& Player() const { return Obj(0); }
    void PlayerAt(i16 x, i16 z) const {
        Player().x = x;
        Player().z = z;
    }
    // Ticks until a creature appears (at most n frames); its slot or 0.
    u32 TickUntilSpawn(int n = 100) {
        const size_t before = g_creatures.size();
        for (int i = 0; i < n && g_creatures.size() == before; ++i) EnemySet_Tick();
        // Returning 0 for no spawn is unambiguous, because slot 0 belongs to the player.
        if (g_creatures.size() == before) return 0;
        return (g_creatures.back() - objects_) / kObjectSize;
    }
    GuestAddr objects_ = 0, set_ = 0;
};

ZoneSpec Square(i16 x0, i16 x1, std::vector<Point> points = {{0, 0, 0}}) {
    ZoneSpec z{x0, -1000, x1, 1000, std::move(points)};
    return z;
}

// ---- Zone entry, waits and draws ----------------------------------------------

TEST_F(EnemySets, TheFirstZoneEntryWaitsTheBaseWaitPlusUpToFifteenLessSeven) {
    for (u16 seed : {0x0001, 0x1234, 0x9876, 0xFFFE, 0x0BAD}) {
        for (u16 wait : {0, 3, 40}) {
            SCOPED_TRACE(::testing::Message() << seed << " " << wait);
            ZoneSpec z = Square(-1000, 1000);
            z.wait = wait;
            z.alive = 0;  // stops at the alive limit: two draws and nothing more
            Build(5, {z});
            Seed(seed);
            const std::vector<u32> d = Draws(seed, 4);
            // The first wait lies between the base less 7 and the base plus 8: a base of 40 gives
            // 33 to 48. A base of 0 with a draw ending in 3 gives -4, and a second draw then picks
            // 0 to 3 in its place.
            i32 t = wait + static_cast<i32>(d[0] & 15) - 7;
            // Counts the draws the wait has used, one or two, so the expected random state is
            // right on both paths.
            u32 used = 1;
            if (t < 0) t = static_cast<i32>(d[used++] & 3);
            EnemySet_Tick();
            EXPECT_EQ(Gs().set_spawn_timer, t);
            EXPECT_EQ(Gs().set_zone, 0u);
            EXPECT_EQ(State(), Draws(seed, used + 2).back()) << "the alive limit's two draws";
            EXPECT_TRUE(g_creatures.empty());
        }
    }
}

TEST_F(EnemySets, GoingBackToThePreviousZoneArmsAReturnWaitOfTen) {
    ZoneSpec a = Square(-1000, 0), b = Square(1, 1000);
    // With an alive limit of 0 nothing can spawn, so the arming seen below is changed by zone
    // moves alone.
    a.alive = b.alive = 0;
    a.wait = b.wait = 100;
    Build(5, {a, b});
    PlayerAt(500, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_return_armed, 0u);
    PlayerAt(-500, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_zone, 0u);
    EXPECT_EQ(Gs().set_prev_zone, 1u);
    // Zone a is centred on -500 and zone b on 500, so the way from b to a is -500 - 500 = -1000.
    EXPECT_EQ(Gs().set_way[0], -1000) << "centre of a minus centre of b";
    EXPECT_EQ(Gs().set_way[2], 0);
    // The player has gone from b to a and back to b. The zone entered is now the previous zone,
    // and that is what arms the return wait.
    PlayerAt(500, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_return_wait, 10);
    EXPECT_EQ(Gs().set_return_armed, 1u);
    EXPECT_EQ(Gs().set_spawn_timer, 3) << "the wait less 7";
    PlayerAt(-500, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_return_wait, 10) << "armed: no second arming";
    PlayerAt(500, 0);
    Gs().set_return_armed = 0;  // as a spawn leaves it
    EnemySet_Tick();
    // With the arm cleared, the next return arms again, and its wait is 70 where the first one was
    // 10.
    EXPECT_EQ(Gs().set_return_wait, 70);
}

TEST_F(EnemySets, AFirstEntryIntoZoneZeroCountsAsAReturn) {
    // The script op leaves the previous zone at 0, so entering zone 0 first
    // arms the return wait; the first entry's own wait then replaces the timer.
    ZoneSpec a = Square(-1000, 1000);
    a.alive = 0;
    a.wait = 100;
    Build(5, {a});
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_return_armed, 1u);
    EXPECT_EQ(Gs().set_return_wait, 10);
    // The base wait of 100 less 7 is the lowest value a first entry can give. A timer left by the
    // return wait would be far smaller.
    EXPECT_GE(Gs().set_spawn_timer, 93);
}

TEST_F(EnemySets, ComingBackAfterLeavingEveryZoneSetsTheTimerToTheWaitItself) {
    ZoneSpec a = Square(-3000, -2000), b = Square(-1000, 0);
    a.alive = b.alive = 0;
    a.wait = b.wait = 100;
    Build(5, {a, b});
    PlayerAt(-500, 0);
    EnemySet_Tick();
    // This point lies in neither zone, so the next tick marks the player as outside.
    PlayerAt(5000, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_outside, 1u);
    PlayerAt(-500, 0);
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_return_wait, 10);
    // The same return wait of 10 that gave a timer of 3 when moving from zone to zone is used in
    // full when coming from outside.
    EXPECT_EQ(Gs().set_spawn_timer, 10);
    EXPECT_EQ(Gs().set_outside, 1u) << "stays set until another zone is entered";
}

TEST_F(EnemySets, TheAliveLimitChance) {
    // u lowers the limit by one unless the sum of two draws divides by 5 - u;
    // u = 5 never lowers it (as 4 never does) but still draws.
    for (u8 u : {0, 1, 2, 3, 4, 5}) {
        for (u16 seed : {0x0007, 0x4321, 0xBEEF}) {
            SCOPED_TRACE(::testing::Message() << int(u) << " " << seed);
            ZoneSpec z = Square(-1000, 1000);
            z.alive = 4;
            z.chance = u;
            // The wait comes out at 193 or more, so it needs no second draw and cannot run out
            // here. Draw 0 is therefore the timer's, and draws 1 and 2 belong to the chance.
            z.wait = 200;
            Build(5, {z});
            Seed(seed);
            const std::vector<u32> d = Draws(seed, 3);
            u32 want = 4;
            // The sum is cut to a byte before the division: with u = 2 a sum of 0x10A becomes 10,
            // which leaves 1 when divided by 3, and the limit drops to 3. The value 5 is ruled out
            // first because it would divide by zero.
            if (u != 0 && u != 5 && ((d[1] + d[2]) & 0xFF) % (5 - u) != 0) want = 3;
            EnemySet_Tick();
            EXPECT_EQ(Gs().set_alive_limit, want);
            // A chance of 0 skips its two draws, so just the timer's single draw has been used.
            EXPECT_EQ(State(), Draws(seed, u != 0 ? 3 : 1).back());
        }
    }
}

// ---- Limits ------------------------------------------------------------------------

TEST_F(EnemySets, KillCapsAndSpawnLimits) {
    // On difficulty 2 a cap of 240 works as 250, while a limit already at 250 stays there.
    struct Case {
        const char* what;
        u8 difficulty, cap, limit, kills, spawned;
        bool runs;
    } cases[] = {
        {"cap 255 never stops", 0, 255, 100, 200, 0, true},
        {"cap reached", 0, 10, 100, 10, 0, false},
        {"cap not reached", 0, 10, 100, 9, 0, true},
        {"difficulty 2: cap 240 is 250", 2, 240, 100, 249, 0, true},
        {"difficulty 2: 250 reached", 2, 240, 100, 250, 0, false},
        {"spawn limit reached", 0, 255, 5, 0, 5, false},
        {"difficulty 2: limit 250 is 250", 2, 255, 250, 0, 249, true},
        {"difficulty 2: 250 spawned", 2, 255, 250, 0, 250, false},
    };
    const u32 g = 5;  // room 5 of area 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneSpec z = Square(-1000, 1000);
        // No creature can appear, so entering the zone is the sign that the tick got past the
        // caps: set_zone becomes 0 if it ran and stays 255 if it was stopped.
        z.alive = 0;
        Build(5, {z}, c.limit, c.cap);
        Gs().progress.difficulty = c.difficulty;
        Gs().progress.room_kills[g] = c.kills;
        // Set after Build, which clears the set's work area.
        Gs().set_spawned = c.spawned;
        // Build does not reset this flag, so a case that set it would otherwise spoil the next
        // one.
        Flag_Set(kFlagGroupPlay, 21, 0);
        EnemySet_Tick();
        EXPECT_EQ(Gs().set_zone == 0, c.runs);
        if (c.cap == 255) {
            EXPECT_EQ(Gs().progress.room_kills[g], 0u) << "reset every frame";
        }
        // The flag records a room emptied by its kill cap. Stopping at the spawn limit does not
        // set it, as the cases with cap 255 show.
        EXPECT_EQ(Flag_Check(kFlagGroupPlay, 21), c.cap != 255 && !c.runs ? 1u : 0u);
    }
}

TEST_F(EnemySets, ARoomWithoutAKillCountHasNoCapAndAtMostThirtyTwoZonesAreSearched) {
    // Area 9's rooms from index 92 on keep no kill count: the cap does not stop them.
    ZoneSpec z = Square(-1000, 1000);
    z.alive = 0;
    // A cap of 0 would count as reached at once in a room with a kill count, so entering the zone
    // proves the cap was not applied.
    Build(5, {z}, 100, 0);
    Gs().stage = 10;  // past the story areas
    EnemySet_Tick();
    EXPECT_EQ(Gs().set_zone, 0u);
    EXPECT_EQ(Flag_Check(kFlagGroupPlay, 21), 0u);
    // A zone count of 40: only the first 32 are searched.
    std::vector<ZoneSpec> zones(40, Square(5000, 6000));
    // Zone 35 is the one that holds the player, at 0, 0, but it lies beyond the 32 that are
    // searched, so the answer is 255. Moving such a zone to index 20 makes it found.
    zones[35] = Square(-1000, 1000);
    Build(5, zones);
    EXPECT_EQ(EnemySet_FindGroup(set_ + 16, 40), 255u);
    zones[20] = Square(-1000, 1000);
    Build(5, zones);
    EXPECT_EQ(EnemySet_FindGroup(set_ + 16, 40), 20u);
}

TEST_F(EnemySets, AZoneWithLimitZeroOrASetWithoutZonesSpawnsNothingWhileCriesGoOn) {
    ZoneSpec z = Square(-1000, 1000);
    z.zone_limit = 0;
    Build(5, {z});
    // The base wait is 0, so the first timer is at most 8 and 60 frames leave ample time for a
    // spawn; it is the zone limit that prevents one.
    for (int i = 0; i < 60; ++i) EnemySet_Tick();
    EXPECT_TRUE(g_creatures.empty());
    g_ref<EnemySet>(set_).zone_count = 0;
    EnemySet_Cry(2, 6);
    // Byte 3 of a cry channel is the delay still to run. It drops by one per tick even though the
    // set now has no zones.
    const u8 delay = g_u8(VSN_GS_ADDR(set_cries) + 3);
    EnemySet_Tick();
    EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries) + 3), delay - 1);
}

TEST_F(EnemySets, OnlySlotsAboveTheReserveAreTaken) {
    Build(5, {Square(-1000, 1000)});
    // Slots 5 to 11 are filled with kind 9, which differs from the set's kind 5. These seven do
    // not count against the alive limit of 3, or slot 4 would not be taken either.
    for (u32 n = kReserve + 2; n < kSlots; ++n) Obj(n).flags = kObjActive, Obj(n).kind = 9;
    EXPECT_EQ(TickUntilSpawn(), kReserve + 1u);
    Obj(kReserve + 1).flags = kObjActive;
    Obj(kReserve + 1).kind = 9;
    EXPECT_EQ(TickUntilSpawn(), 0u) << "slot " << kReserve << " is the reserve's";
}

// ---- A spawn -----------------------------------------------------------------------

TEST_F(EnemySets, ASpawnedCreatureGetsItsPlaceBytesAndKindRoutineOnce) {
    Build(5, {Square(-1000, 1000, {{300, -400, 1234, 3, 0, 1}})}, 100, 255, 0, 6);
    const u32 n = TickUntilSpawn();
    // The search starts at the top, so the first creature gets slot 11.
    ASSERT_EQ(n, kSlots - 1);
    const ObjectRecord& o = Obj(n);
    EXPECT_EQ(g_creatures.size(), 1u);
    EXPECT_EQ(o.x, 300);
    EXPECT_EQ(o.y, -10);
    EXPECT_EQ(o.z, -400);
    EXPECT_EQ(o.prev_x, 300);
    EXPECT_EQ(o.prev_z, -400);
    EXPECT_EQ(o.yaw, 1234);
    EXPECT_EQ(o.kind, 5u);
    // The variant sits in the upper four bits and the point's arrival in the lower four: 6 * 16 +
    // 3 = 99.
    EXPECT_EQ(o.spawn_mode, 6 * 16 + 3);
    EXPECT_EQ(o.spawn_param, 32);
    EXPECT_EQ(o.think_delay, 0x11);
    EXPECT_EQ(o.hit_cooldown, 0x22);
    EXPECT_EQ(o.spawn_18e, 0x33);
    EXPECT_EQ(o.spawn_zone, 0u);
    EXPECT_EQ(o.flags & 0x810, 0u) << "only kinds 2 and 7";
    EXPECT_EQ(Gs().set_spawned, 1u);
    EXPECT_EQ(Gs().set_zone_spawned[0], 1u);
    EXPECT_EQ(Flag_Check(kFlagGroupPlay, 20), 1u);
    EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries)), n) << "cry sequence 1 holds channel 0";
    // With a base wait of 0 the timer's formula could give as little as -3, so a spawn must hold
    // it to a minimum of 5.
    EXPECT_GE(Gs().set_spawn_timer, 5);
}

TEST_F(EnemySets, TheSpawnDrawsOnceForTheTimerAndTwiceForThePointEvenInModeTwo) {
    for (u8 mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(mode));
        ZoneSpec z = Square(-1000, 1000, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}});
        z.wait = 100;  // the timer never goes negative
        Build(5, {z}, 100, 255, mode);
        // Starting inside the zone skips the entry and its draws. The alive limit is normally set
        // on entry and has to be given by hand, and a timer of 1 makes the spawn happen in a
        // single tick.
        Gs().set_zone = 0;  // already in the zone
        Gs().set_alive_limit = 3;
        Gs().set_spawn_timer = 1;
        Seed(0x2222);
        ASSERT_NE(TickUntilSpawn(1), 0u);
        // Three draws in each mode, so changing the mode does not shift the random sequence for
        // what follows. The first is the timer's, as the next check shows.
        EXPECT_EQ(State(), Draws(0x2222, 3).back());
        EXPECT_EQ(Gs().set_spawn_timer, static_cast<i16>(100 + (Draws(0x2222, 1)[0] & 15) - 3));
    }
}

TEST_F(EnemySets, ModeTwoTakesThePointFarthestFromTheLivingCreatures) {
    ZoneSpec z = Square(-1000, 1000, {{0, 0, 0}, {500, 0, 0}, {-700, 0, 0}});
    Build(5, {z}, 100, 255, 2);
    const u32 first = TickUntilSpawn();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Obj(first).x, 0) << "no creature alive: point 0";
    const u32 second = TickUntilSpawn();
    ASSERT_NE(second, 0u);
    // With a creature at 0 the three points lie 0, 500 and 700 away, so the last one wins.
    EXPECT_EQ(Obj(second).x, -700) << "farthest from the creature at point 0";
}

TEST_F(EnemySets, ModesOneAndThreeAvoidTheLastPoint) {
    for (u8 mode : {1, 3}) {
        SCOPED_TRACE(int(mode));
        Build(5, {Square(-1000, 1000, {{0, 0, 0}, {100, 0, 0}})}, 100, 255, mode);
        // Matches neither point, so the first spawn is free to use either.
        u32 last = 99;
        for (int spawn = 0; spawn < 3; ++spawn) {
            const u32 n = TickUntilSpawn();
            ASSERT_NE(n, 0u);
            // The points stand at x = 0 and x = 100, so dividing by 100 gives the point's index.
            const u32 point = Obj(n).x / 100;
            EXPECT_NE(point, last) << spawn;
            last = point;
            Obj(n).flags = 0;  // gone again
        }
    }
}

TEST_F(EnemySets, RaptorVariantsFromTheTableAndTheSpecialRule) {
    // Level 0, base 4: row 4 = (2, 3, plain 0): column B gives +0x10C 156.
    bool seen[2] = {false, false};
    // Thirteen seeds, each with a fresh set, give both columns of the row a chance to come up; the
    // check after the loop insists that they did.
    for (u16 seed = 1; seed < 40; seed += 3) {
        Build(2, {Square(-1000, 1000)}, 100, 255, 0, 4);
        Seed(seed);
        const u32 n = TickUntilSpawn();
        ASSERT_NE(n, 0u);
        const u32 v = Obj(n).spawn_mode >> 4;
        ASSERT_TRUE(v == 2 || v == 3) << v;
        seen[v - 2] = true;
        EXPECT_EQ(Obj(n).spawn_param, v == 3 ? 156 : 32);
        EXPECT_EQ(Obj(n).shadow_height, v == 3 ? 32640 : 0);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    // The special word: limit 1 while it is 2 and nothing spawned, variant 5.
    Build(2, {Square(-1000, 1000)}, 100, 255, 0, 4);
    Gs().progress.raptor_special = 1;
    const u32 n = TickUntilSpawn();
    ASSERT_NE(n, 0u);
    EXPECT_EQ(Obj(n).spawn_mode >> 4, 5u);
    EXPECT_EQ(Gs().progress.raptor_special, 2);
    // The special rule writes its limit into the set itself, replacing the 100 given to Build, so
    // the change lasts until another set is built.
    EXPECT_EQ(g_ref<EnemySet>(set_).spawn_limit, 2u);
    EXPECT_EQ(Gs().set_raptor_rule, 1u);
    // A negative row (level -5) uses row 0: variant 0.
    Build(7, {Square(-1000, 1000)}, 100, 255, 0, 0);
    Gs().progress.creature_level = -5;
    const u32 m = TickUntilSpawn();
    ASSERT_NE(m, 0u);
    EXPECT_EQ(Obj(m).spawn_mode >> 4, 0u);
}

TEST_F(EnemySets, ArrivalModeFourLowersTheFloorAndMarksTheFlags) {
    Build(7, {Square(-1000, 1000, {{0, 0, 0, 4}})});
    const u32 n = TickUntilSpawn();
    ASSERT_NE(n, 0u);
    // Kind 7 gets these two flag bits, while the kind 5 creature in the earlier spawn test must
    // not have them.
    EXPECT_EQ(Obj(n).flags & 0x810, 0x810u);
    EXPECT_EQ(Obj(n).floor_layer, -2);
}

// ---- Find group ------------------------------------------------------------------

TEST_F(EnemySets, TheTestedPointIsTheStandInsOrItsPartEight) {
    Build(5, {Square(-1000, 0), Square(1, 1000)});
    const GuestAddr zones = set_ + 16;
    PlayerAt(-500, 0);
    EXPECT_EQ(EnemySet_FindGroup(zones, 2), 0u);
    Player().floor_layer = 1;
    EXPECT_EQ(EnemySet_FindGroup(zones, 2), 255u) << "another floor";
    Player().floor_layer = 0;
    Obj(1).x = 500;
    Obj(1).flags = kObjActive;
    Gs().player_standin = objects_ + kObjectSize;
    EXPECT_EQ(EnemySet_FindGroup(zones, 2), 1u);
    // Bit 8: part 8 of the body, or the object itself when the body is shorter.
    const GuestAddr parts = Crt_malloc(9 * kPartSize);
    g_fill(parts, 0, 9 * kPartSize);
    for (u32 i = 0; i < 9; ++i) {
        PartAt(parts + i * kPartSize).next = i < 8 ? parts + (i + 1) * kPartSize : 0;
        // All nine parts stand at -300, inside zone 0, while the object itself is at 500 in zone
        // 1. The zone found therefore tells whether a part or the object was tested.
        PartAt(parts + i * kPartSize).x = -300;
    }
    Obj(1).parts = parts;
    Obj(1).part_count = 9;
    Obj(1).flags |= kObjOnPart;
    EXPECT_EQ(EnemySet_FindGroup(zones, 2), 0u);
    // The part count still says 9 but the links now end after eight, and the object itself is
    // used. The body is followed by its links, not by its count.
    PartAt(parts + 7 * kPartSize).next = 0;  // eight parts
    EXPECT_EQ(EnemySet_FindGroup(zones, 2), 1u);
}

// ---- Cries ---------------------------------------------------------------------------

TEST_F(EnemySets, EachCrySequenceHoldsChannelZeroForItsDelays) {
    const int frames[6] = {4, 15, 13, 14, 16, 33};  // sum of (delay + 1) after the first pair
    for (u32 s = 1; s <= 6; ++s) {
        SCOPED_TRACE(s);
        g_fill(VSN_GS_ADDR(set_cries), 0, 16);
        EnemySet_Cry(s, 7);
        // Byte 0 of a channel is the slot of the crying creature, with 0 for a free channel, and
        // byte 1 is the sequence number.
        EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries)), 7u);
        EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries) + 1), s);
        int n = 0;
        // The limit of 100 turns a channel that is never released into a failed count and not an
        // endless loop.
        while (g_u8(VSN_GS_ADDR(set_cries)) != 0 && n < 100) {
            EnemySet_Cries(VSN_GS_ADDR(set_cries));
            ++n;
        }
        EXPECT_EQ(n, frames[s - 1]);
    }
    g_fill(VSN_GS_ADDR(set_cries), 0, 16);
    EnemySet_Cry(0, 7);
    EnemySet_Cry(7, 7);
    EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries)), 0u) << "no such sequence";
    EnemySet_Cry(1, 7);
    EnemySet_Cry(2, 8);
    EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries)), 7u) << "a busy channel 0 is kept";
    EXPECT_EQ(g_u8(VSN_GS_ADDR(set_cries) + 1), 1u);
}

// ---- Small creatures -----------------------------------------------------------------

TEST_F(EnemySets, SmallCreaturesAreLimitedByBleeding) {
    // The limit falls from 5 to 0 as bleeding rises to 1050, and living creatures of the set's
    // kind lower it too: 100 gives 5 with none alive and 1 with three.
    struct Case {
        i16 bleeding;
        u32 alive_of_kind;
        int limit;  // -1: the limit is not set
    } cases[] = {{0, 0, -1}, {100, 0, 5}, {420, 0, 3}, {1049, 0, 1}, {1050, 0, 0}, {1051, 0, 5}, {100, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bleeding << " " << c.alive_of_kind);
        Build(5, {Square(-1000, 1000)}, 100, 255, 0, 0, 1);
        for (u32 n = 1; n < kSlots; ++n) Obj(n).flags = 0;
        for (u32 n = 0; n < c.alive_of_kind; ++n) Obj(5 + n).flags = kObjActive, Obj(5 + n).kind = 5;
        g_set_i16(objects_ + 0x17E, c.bleeding);
        // A value the function would not produce here, so the case without bleeding can show that
        // the limit was left alone.
        Gs().set_small_limit = 0xEE;
        EnemySet_Small();
        if (c.limit < 0) {
            EXPECT_EQ(Gs().set_small_limit, 0xEE);
        } else if (c.bleeding <= 1050) {
            EXPECT_EQ(Gs().set_small_limit, c.limit);
        } else {
            EXPECT_EQ(Gs().set_small_limit, 5) << "set, then nothing more";
            EXPECT_TRUE(g_creatures.empty());
        }
    }
}

TEST_F(EnemySets, ASmallCreatureSpawnsAtAPointWithATurnedYaw) {
    Build(5, {Square(-1000, 1000, {{40, 50, 1000}})}, 100, 255, 0, 0, 1);
    g_set_i16(objects_ + 0x17E, 100);
    Seed(0x3333);
    const std::vector<u32> d = Draws(0x3333, 4);
    EnemySet_Small();
    ASSERT_EQ(g_creatures.size(), 1u);
    const ObjectRecord& o = ObjAt(g_creatures[0]);
    EXPECT_EQ(o.kind, 27u);
    EXPECT_EQ(o.x, 40);
    EXPECT_EQ(o.z, 50);
    EXPECT_EQ(o.spawn_param, 0);
    // The fourth draw turns the point's yaw by -511 to -256, so 1000 becomes something from 489 to
    // 744.
    EXPECT_EQ(o.yaw, static_cast<i16>(1000 + (d[3] & 255) - 511));
    // The first draw sets the next wait to 15 to 46 frames. The exact state check below would
    // notice one draw more or less than four.
    EXPECT_EQ(Gs().set_small_timer, static_cast<i16>((d[0] & 31) + 15));
    EXPECT_EQ(State(), d.back());
}

TEST_F(EnemySets, ASmallZoneBytePastTheZonesIsNone) {
    Build(5, {Square(-1000, 1000)}, 100, 255, 0, 0, 1);
    g_set_i16(objects_ + 0x17E, 100);
    // With this flag set, the zone byte written by the test is used as it stands, even though the
    // player is standing in zone 0.
    Flag_Set(kFlagCamZonesOff, 1);
    // The set has one zone, so index 1 is the first value past the end; it must count as none and
    // not read whatever follows the zone.
    Gs().set_small_zone = 1;
    Gs().set_small_limit = 0xEE;
    EnemySet_Small();
    EXPECT_EQ(Gs().set_small_limit, 0xEE);
    Gs().set_small_zone = 0;
    EnemySet_Small();
    EXPECT_EQ(Gs().set_small_limit, 5u);
}

}  // namespace
