// Line tests, the zone graph's shortest paths and the creatures' zone tracking.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "guest/routines.h"
#include "world/zones.h"
#include "world/world_fixture.h"

namespace {

// Exercises three layers of code that feed one another: line tests against walls and floors,
// shortest paths over directed zone links, and the tracking that picks a point for a creature to
// head for. A test builds walls, zones and objects in guest memory, calls a routine, then reads
// the answer from its return value, the object record or the node table. The node table is shared
// state: Zone_Paths fills it from the zone stored in slot 0, and the tracking adds lengths from
// it, so tests that call Zone_Track behind a wall fill it first. Zone_Update does both steps
// itself.
constexpr GuestAddr kPlayerWorkWord = kZoneNodes + kZoneNodeCount * sizeof(ZoneNode);  // 0x87FD60
// An arbitrary pattern placed in the word right behind the node table, so that a path search
// writing one node too many shows up as a changed value.
constexpr u32 kSentinel = 0x5EC0DE11;
// The two ends of a test line. Point writes six bytes, so a spacing of eight keeps them from
// overlapping.
constexpr GuestAddr kA = 0x610000, kB = 0x610008;

void Point(GuestAddr at, i16 x, i16 y, i16 z) {
    g_set_i16(at, x);
    g_set_i16(at + 2, y);
    g_set_i16(at + 4, z);
}
const ZoneNode& Node(u32 z) { return g_ref<ZoneNode>(kZoneNodes + z * sizeof(ZoneNode)); }

class Zones : public WorldTest {
   protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The base SetUp has to run first, because it prepares the guest memory this write goes
        // to.
        g_set_u32(kPlayerWorkWord, kSentinel);
    }
    void TearDown() override {
        EXPECT_EQ(g_u32(kPlayerWorkWord), kSentinel) << "the word after the zone nodes was written";
        WorldTest::TearDown();
    }
    // A fresh guest with n object slots.
    void Fresh(u32 n) {
        FreshGuest();
        SetSlots(n);
        // The pattern is written again for the new guest, since TearDown expects it whichever
        // guest is current at the end.
        g_set_u32(kPlayerWorkWord, kSentinel);
    }
    // Fills the nodes with shortest paths from zone `start`, as the player's
    // zone update does.
    void PathsFrom(i16 start) {
        // Zone_Paths takes its starting zone from the object, not from an argument, so this
        // overwrites whatever zone slot 0 had.
        Obj(0).zone = start;
        Zone_Paths(Slot(0), kZoneNodes);
    }
};

// ---- Line tests -------------------------------------------------------------

TEST_F(Zones, LineTestsBlockFromOneSideOrFromBoth) {
    // A wall along +x at z = 0, its front toward +z.
    SetCollisionGroups({Polyline({{-1000, 0}, {1000, 0}})});
    // Line_Blocked takes an object for its flags and class as well as the two ends. The line
    // itself runs between kA and kB, not from the object's position.
    Place(1, 0, 0, 0);
    Point(kA, 0, 0, 500);
    Point(kB, 0, 0, -500);
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 1u);  // from the front
    EXPECT_EQ(Line_Blocked(Slot(1), kB, kA, 0), 0u);  // from behind
    // Wall_Between answers the same in both directions, while Line_Blocked above stops only a line
    // that starts on the wall's front side.
    EXPECT_EQ(Wall_Between(kA, kB), 1u);
    EXPECT_EQ(Wall_Between(kB, kA), 1u);
    // The line from (0, 500) to (3000, -500) meets z = 0 at x = 1500, and the wall stops at x =
    // 1000.
    Point(kB, 3000, 0, -500);  // passing beyond the wall's end
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 0u);
    EXPECT_EQ(Wall_Between(kA, kB), 0u);
    Gs().collision_groups = 0;
    // Back to the line that was blocked above, so the zeros below come from the absent group table
    // and not from the geometry.
    Point(kB, 0, 0, -500);
    EXPECT_EQ(Wall_Between(kA, kB), 0u);
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 0u);
}

// Both routines get the same front-side line in every row, so a difference between the last two
// columns comes from the bits alone. Group kind and mask bit 2 matter only to Wall_Between. The
// no-line flag, the skip argument and the class masks matter only to Line_Blocked, the one that is
// given an object.
TEST_F(Zones, LineTestsReadTheirOwnBits) {
    const struct {
        const char* what;
        u8 kind, group_mask;
        u32 seg;
        u32 slot, flags, skip;
        bool stand_in;
        u32 blocked, between;
    } cases[] = {
        {"plain wall", 1, 0, SegFlags(kSegSolid), 1, kObjActive, 0, false, 1, 1},
        {"group kind without bit 0", 2, 0, SegFlags(kSegSolid), 1, kObjActive, 0, false, 1, 0},
        {"group mask bit 2", 1, 0x04, SegFlags(kSegSolid), 1, kObjActive, 0, false, 1, 0},
        {"segment mask bit 2", 1, 0, SegFlags(kSegSolid, 0x04), 1, kObjActive, 0, false, 1, 0},
        {"segment flags bit 1", 1, 0, SegFlags(kSegSolid | kSegNoLine), 1, kObjActive, 0, false, 0, 1},
        {"segment not solid but marked", 1, 0, SegFlags(0x10), 1, kObjActive, 0, false, 1, 0},
        {"passable, not skipped", 1, 0, SegFlags(kSegSolid | kSegPassable), 1, kObjActive, 0, false, 1, 1},
        {"passable, skipped", 1, 0, SegFlags(kSegSolid | kSegPassable), 1, kObjActive, 1, false, 0, 1},
        {"class 0x40 masked", 1, 0x40, SegFlags(kSegSolid), 1, kObjActive, 0, false, 0, 1},
        {"class 0x40 for the player", 1, 0x40, SegFlags(kSegSolid), 0, kObjActive, 0, false, 1, 1},
        {"class 0x80 for the player", 1, 0x80, SegFlags(kSegSolid), 0, kObjActive, 0, false, 0, 1},
        {"class 0x80 for the stand-in", 1, 0x80, SegFlags(kSegSolid), 1, kObjActive, 0, true, 0, 1},
        {"class 0x20", 1, 0x20, SegFlags(kSegSolid), 1, kObjActive | kObjWallClass20, 0, false, 0, 1},
        {"segment class 0x40", 1, 0, SegFlags(kSegSolid, 0x40), 1, kObjActive, 0, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(2);
        CollGroupDesc wall = Polyline({{-1000, 0}, {1000, 0}});
        wall.kind = c.kind;
        wall.mask = c.group_mask;
        // A two-point polyline has a single segment, so one flag word covers the whole wall.
        wall.flags = {c.seg};
        SetCollisionGroups({wall});
        Place(c.slot, 0, 0, 0, c.flags);
        Gs().player_standin = c.stand_in ? Slot(c.slot) : 0;
        Point(kA, 0, 0, 500);
        Point(kB, 0, 0, -500);
        EXPECT_EQ(Line_Blocked(Slot(c.slot), kA, kB, c.skip), c.blocked);
        EXPECT_EQ(Wall_Between(kA, kB), c.between);
    }
}

TEST_F(Zones, LineTestsUseTheLayersOfBothEnds) {
    // Layer mask 0x0002 puts the wall on layer 1 only.
    CollGroupDesc wall = Polyline({{-1000, 0}, {1000, 0}}, 0x0002);
    SetCollisionGroups({wall});
    Place(1, 0, 0, 0);
    const struct {
        i16 ya, yb;
        u32 want;
    } cases[] = {{0, 0, 0}, {-1500, 0, 1}, {0, -1999, 1}, {-2500, -2500, 0}, {1500, 1500, 0}};
    for (const auto& c : cases) {
        Point(kA, 0, c.ya, 500);
        Point(kB, 0, c.yb, -500);
        // One end on the wall's layer is enough. Heights -1500 and -1999 are on layer 1, so the
        // second and third rows block, while -2500 lies beyond it and 1500 is on the other side of
        // zero.
        EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), c.want) << c.ya << " " << c.yb;
        EXPECT_EQ(Wall_Between(kA, kB), c.want) << c.ya << " " << c.yb;
    }
}

TEST_F(Zones, FloorsBlockLinesForObjectsWithFightFlagsBitFour) {
    // A floor at y = -1000 between a point below it and one above it.
    SetCollisionGroups({Outline({{-3000, -3000}, {3000, -3000}, {3000, 3000}, {-3000, 3000}}, 0x0002)});
    ObjectRecord& o = Place(1, 0, -500, 0);
    Point(kA, 0, -500, 0);
    Point(kB, 500, -1500, 0);
    // The line passes y = -1000 at x = 250, well inside the outline, and comes nowhere near its
    // edges at 3000. Without the flag the floor is ignored.
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 0u);
    o.fight_flags = 1u << 4;
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 1u);
    // Both ends on the same side of it.
    Point(kB, 500, -700, 0);
    // The flag is still set, but heights -500 to -700 do not reach the floor at -1000, so this
    // shows that a crossing is needed too.
    EXPECT_EQ(Line_Blocked(Slot(1), kA, kB, 0), 0u);
}

// ---- Shortest paths ---------------------------------------------------------

TEST_F(Zones, PathsMatchAShortestPathSearchOnRandomGraphs) {
    // The fixed seed gives the same graphs on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(23);
    for (int round = 0; round < 300; ++round) {
        const u32 n = 1 + rng() % 16;
        std::vector<ZoneDesc> zones(n);
        std::vector<std::vector<u32>> w(n, std::vector<u32>(n, 0));  // 0: no link
        // Densities from 0 to 0.99 give graphs with unreachable zones as well as nearly complete
        // ones.
        const double density = (rng() % 100) / 100.0;
        for (u32 a = 0; a < n; ++a)
            for (u32 b = 0; b < n; ++b)
                if (a != b && (rng() % 100) < density * 100) {
                    // Every third round draws lengths from 1 to 4, which makes equal path lengths
                    // common. A length is at least 1, which leaves 0 free to mean "no link" in w.
                    const u16 len = static_cast<u16>(1 + rng() % (round % 3 == 0 ? 4 : 3000));
                    zones[a].links.push_back({b, len});
                    w[a][b] = len;
                }
        Fresh(1);
        SetZones(zones);
        const u32 start = rng() % n;
        PathsFrom(static_cast<i16>(start));

        // Reference: the plain search over the same directed links.
        std::vector<u64> dist(n, UINT64_MAX);
        std::vector<bool> done(n, false);
        dist[start] = 0;
        for (u32 k = 0; k < n; ++k) {
            u32 c = n;
            // The strict comparison takes the lowest zone on a tie, unlike the routine under test.
            // The lengths come out the same either way; only the choice of predecessor can differ.
            for (u32 i = 0; i < n; ++i)
                if (!done[i] && dist[i] != UINT64_MAX && (c == n || dist[i] < dist[c])) c = i;
            // What remains has no path from the start.
            if (c == n) break;
            done[c] = true;
            for (u32 b = 0; b < n; ++b)
                if (w[c][b] && dist[c] + w[c][b] < dist[b]) dist[b] = dist[c] + w[c][b];
        }
        // All nodes are checked, including those past the room's last zone, which must read as
        // unreachable rather than keep old contents.
        for (u32 z = 0; z < kZoneNodeCount; ++z) {
            SCOPED_TRACE(testing::Message() << "round " << round << " zones " << n << " zone " << z);
            const ZoneNode& node = Node(z);
            if (z >= n || dist[z] == UINT64_MAX) {
                EXPECT_EQ(node.length, kNoPath);
                EXPECT_EQ(node.previous, 0);
                continue;
            }
            EXPECT_EQ(node.length, dist[z]);
            if (z != start) {
                // An assertion and not an expectation, because the next lines index w and dist
                // with this value.
                ASSERT_LT(node.previous, n);
                // The predecessor is not compared with the reference, since several can be equally
                // short. It has to be a zone with a real link to z whose own length plus that link
                // gives z's length.
                EXPECT_NE(w[node.previous][z], 0u);
                EXPECT_EQ(node.length, dist[node.previous] + w[node.previous][z]);
            }
        }
        // Checked each round, because Fresh rewrites the word and TearDown would see only the last
        // round.
        EXPECT_EQ(g_u32(kPlayerWorkWord), kSentinel);
    }
}

TEST_F(Zones, EqualPathLengthsPickTheHigherZone) {
    // 0 -> 1 and 0 -> 2 both 10 long, each on to 3 with 5: zone 2 is settled
    // first and keeps 3.
    SetZones({{.links = {{1, 10}, {2, 10}}}, {.links = {{3, 5}}}, {.links = {{3, 5}}}, {}});
    PathsFrom(0);
    EXPECT_EQ(Node(3).length, 15u);
    // Zones 1 and 2 both stand at 10. Settling 2 first gives zone 3 the length 10 + 5 = 15; zone 1
    // then offers 15 as well, which is not shorter, so the predecessor stays 2.
    EXPECT_EQ(Node(3).previous, 2);
    EXPECT_EQ(Node(1).previous, 0);
    EXPECT_EQ(Node(2).previous, 0);
    for (u32 z = 0; z < 4; ++z) EXPECT_EQ(Node(z).done, 1) << z;
    EXPECT_EQ(Node(4).done, 0);
}

// ---- Zone search and tracking ----------------------------------------------

// A room with a wall between a creature (slot 1 at (5000, 0, 0)) and the
// player (slot 0 at the origin), blocking from the creature's side, and a
// path of zones round its end: 0 at the player, 1 at the creature, then 2
// and 3 past the wall's end.
class Tracking : public Zones {
   protected:
    void SetUp() override {
        Zones::SetUp();
        // The order of the points sets the front. Running toward -z makes it face +x, where the
        // creature stands; reversed, the wall would not block the creature's line.
        SetCollisionGroups({Polyline({{2500, 1000}, {2500, -1000}})});
        Place(0, 0, 0, 0);
        Place(1, 5000, 0, 0);
        // Links are one-way, and the paths run outward from the player's zone: zone 3 gets 3900,
        // zone 2 gets 3900 + 2500 = 6400 and zone 1 gets 8900. The distances expected below are
        // built from these.
        SetZones({{.x = 0, .z = 0, .links = {{3, 3900}}},
                  {.x = 5000, .z = 500, .links = {{2, 2500}}},
                  {.x = 5000, .z = 3000, .links = {{1, 2500}, {3, 2500}}},
                  {.x = 2500, .z = 3000, .links = {{0, 3900}, {2, 2500}}}});
        Obj(0).zone = 0;
        PathsFrom(0);
    }
};

TEST_F(Tracking, ACreatureInPlainViewHeadsStraightForTheTarget) {
    Gs().collision_groups = 0;
    ObjectRecord& c = Obj(1);
    // Starts at 1 so that the 0 expected below has to be written by the call.
    c.zone_heading = 1;
    Obj(0).z = 300;
    Obj(0).y = -20;
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 0);
    EXPECT_EQ(c.zone, 0);
    // Only x and z count and the root is truncated: 25090000 gives 5008. With the height
    // difference of 20 included it would be 5009.
    EXPECT_EQ(c.zone_distance, static_cast<u32>(std::sqrt(5000.0 * 5000 + 300 * 300)));
    EXPECT_EQ(c.zone_target[0], 0);
    EXPECT_EQ(c.zone_target[1], -20);
    EXPECT_EQ(c.zone_target[2], 300);
}

TEST_F(Tracking, BehindAWallItHeadsForTheFarthestZoneItCanSee) {
    ObjectRecord& c = Obj(1);
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 1);
    EXPECT_EQ(c.zone, 3);
    // The 5000 is the straight distance from creature to target, not the way to the zone; 3900 is
    // zone 3's path length.
    EXPECT_EQ(c.zone_distance, 5000u + 3900u);
    EXPECT_EQ(c.zone_target[0], 2500);
    EXPECT_EQ(c.zone_target[2], 3000);
}

TEST_F(Tracking, StepOneZoneAtATime) {
    ObjectRecord& c = Obj(1);
    // Bit 2 ends the walk after one step, so from zone 1 it stops at zone 2 although zone 3 is
    // also in view.
    c.fight_flags = 1u << 2;
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone, 2);
    EXPECT_EQ(c.zone_distance, 5000u + 6400u);
    EXPECT_EQ(c.zone_target[0], 5000);
    EXPECT_EQ(c.zone_target[2], 3000);
}

TEST_F(Tracking, NeverPastTheTargetsZone) {
    // The player's zone is 2: the walk stops there though 3 is visible.
    Obj(0).zone = 2;
    // The lengths must be measured anew from zone 2, or they would still lead toward zone 0.
    PathsFrom(2);
    Obj(0).zone = 2;
    ObjectRecord& c = Obj(1);
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone, 2);
    // The target's own zone has path length 0, which leaves the straight distance alone.
    EXPECT_EQ(c.zone_distance, 5000u);
}

TEST_F(Tracking, PassableWallsDoNotBlockWithFightFlagsBitFive) {
    CollGroupDesc wall = Polyline({{2500, 1000}, {2500, -1000}});
    wall.flags = {SegFlags(kSegSolid | kSegPassable)};
    SetCollisionGroups({wall});
    ObjectRecord& c = Obj(1);
    // The first call, without the bit, shows that this wall does block and leaves the heading at 1
    // for the second call to change.
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 1);
    c.fight_flags = 1u << 5;
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 0);
    EXPECT_EQ(c.zone_target[0], 0);
}

TEST_F(Tracking, FloorsBlockTheLineWithFightFlagsBitFour) {
    // No walls near: a floor at y = -1000 lies between the creature above it
    // and the player below.
    SetCollisionGroups({Outline({{-8000, -8000}, {8000, -8000}, {8000, 8000}, {-8000, 8000}}, 0x0002)});
    Obj(0).y = -1500;
    ObjectRecord& c = Obj(1);
    c.y = -500;
    // The line from height -500 to -1500 passes -1000 at x = 2500, inside the floor's outline, yet
    // counts as clear until bit 4 is set.
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 0);
    c.fight_flags = 1u << 4;
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone_heading, 1);
}

TEST_F(Tracking, WithNoZoneInSightItHeadsForTheNearestZone) {
    // Walls close round the creature on every side, facing in.
    SetCollisionGroups({Outline({{4800, -300}, {5200, -300}, {5200, 300}, {4800, 300}})});
    ObjectRecord& c = Obj(1);
    // An arbitrary value: this fallback sets the zone and the target point but leaves the heading
    // as it was.
    c.zone_heading = 7;
    SetZones({{.x = 5000, .z = 900}, {.x = 0, .z = 0}, {.x = 9000, .z = 0}});
    Obj(0).zone = 1;
    Zone_Track(Slot(1), Slot(0));
    // Zone 0 is 900 away, zone 2 is 4000 and zone 1, which holds the target, is 5000. Nearness
    // decides here, not the path.
    EXPECT_EQ(c.zone, 0);
    EXPECT_EQ(c.zone_heading, 7);
    EXPECT_EQ(c.zone_target[0], 5000);
    EXPECT_EQ(c.zone_target[2], 900);
}

TEST_F(Zones, ZoneSearchTakesLayersAndEqualDistancesInOrder) {
    Place(1, 0, -1500, 0);  // layer 1
    // Zone 0 on another layer; zones 1 and 2 the same distance away.
    SetZones({{.x = 0, .y = 0, .z = 10, .layer = 0},
              {.x = 100, .y = -1500, .z = 0, .layer = 1},
              {.x = -100, .y = -1500, .z = 0, .layer = 1}});
    // A result of 0 means a zone was found that is both visible and on a fitting layer; 1 means
    // the search fell back to the nearest.
    EXPECT_EQ(Zone_Find(Slot(1)), 0u);
    // Zone 0 is only 10 away but on the wrong layer. Zones 1 and 2 tie at 100, and the lower index
    // wins.
    EXPECT_EQ(Obj(1).zone, 1);
    // A zone on any layer.
    SetZones({{.x = 0, .z = 10, .layer = 0}, {.x = 100, .y = 0, .z = 0, .layer = kZoneAnyLayer}});
    EXPECT_EQ(Zone_Find(Slot(1)), 0u);
    EXPECT_EQ(Obj(1).zone, 1);
    // None on the layer: the nearest.
    SetZones({{.x = 0, .z = 10, .layer = 0}, {.x = 0, .z = 20, .layer = 3}});
    EXPECT_EQ(Zone_Find(Slot(1)), 1u);
}

// The zones are sorted by their squared distances.
TEST_F(Zones, ZoneSearchTakesTheNearestVisibleZone) {
    Place(1, 0, 0, 0);
    // Drawn toward -x, so the front faces -z and stops lines from the object at the origin.
    SetCollisionGroups({Polyline({{1000, 300}, {-1000, 300}})});  // hides zone 2, facing the object
    SetZones({{.x = 3000, .z = 0}, {.x = 0, .z = -2000}, {.x = 0, .z = 1000}, {.x = 0, .z = -2000}});
    EXPECT_EQ(Zone_Find(Slot(1)), 0u);
    EXPECT_EQ(Obj(1).zone, 1);  // zone 2 is nearer but hidden; 1 and 3 tie and keep their order
    // Zone_Find leaves the squared distance here (2000 * 2000), whereas Zone_Track leaves a true
    // length in the same field.
    EXPECT_EQ(Obj(1).zone_distance, 4000000u);
    // Nothing visible: the nearest, with its squared distance.
    SetCollisionGroups({Outline({{-200, -200}, {200, -200}, {200, 200}, {-200, 200}})});
    EXPECT_EQ(Zone_Find(Slot(1)), 1u);
    EXPECT_EQ(Obj(1).zone, 2);
    EXPECT_EQ(Obj(1).zone_distance, 1000000u);
}

TEST_F(Zones, TheTargetOfAZoneOnAnyLayerKeepsTheObjectsHeight) {
    // Both zones have the same height, so the different target heights below come from the layer
    // alone.
    SetZones({{.x = 10, .y = -3000, .z = 20}, {.x = 30, .y = -3000, .z = 40, .layer = kZoneAnyLayer}});
    ObjectRecord& o = Place(1, 0, -700, 0);
    Zone_SetTarget(Slot(1), 0);
    EXPECT_EQ(o.zone_target[0], 10);
    EXPECT_EQ(o.zone_target[1], -3000);
    EXPECT_EQ(o.zone_target[2], 20);
    Zone_SetTarget(Slot(1), 1);
    EXPECT_EQ(o.zone_target[0], 30);
    EXPECT_EQ(o.zone_target[1], -700);
    EXPECT_EQ(o.zone_target[2], 40);
    // A zone the table does not have changes nothing.
    Zone_SetTarget(Slot(1), 2);
    // Index 2 is one past the table's end and -1 lies before its start; both leave the earlier
    // target in place.
    Zone_SetTarget(Slot(1), -1);
    EXPECT_EQ(o.zone_target[0], 30);
}

TEST_F(Zones, TheUpdateTracksEveryActiveObjectButTheSkippedOnes) {
    // Exactly six slots, so that slot 5 is the last one and shows the loop reaches the end of the
    // array.
    SetSlots(6);
    g_set_u32(kPlayerWorkWord, kSentinel);
    SetZones({{.x = 0, .z = 0, .links = {}}});
    Place(0, 100, 0, 200);
    Place(1, 3000, 0, 0);
    Place(2, 3000, 0, 100, kObjActive | kObjNotZoneTracked);
    Place(3, 3000, 0, 200, 0);
    Place(4, 3000, 0, 300);
    Place(5, 3000, 0, 400);
    Gs().player_standin = Slot(4);
    // A marker value: a tracked object has it replaced by 0, and a skipped one keeps it.
    for (u32 j = 1; j < 6; ++j) Obj(j).zone_heading = 9;
    EXPECT_EQ(RoutineCall(rid::Zone_Update, Slot(0)), 0u);
    for (const u32 j : {1u, 5u}) {
        EXPECT_EQ(Obj(j).zone_heading, 0) << j;
        EXPECT_EQ(Obj(j).zone_target[0], 100) << j;
        EXPECT_EQ(Obj(j).zone_target[2], 200) << j;
    }
    for (const u32 j : {2u, 3u, 4u}) EXPECT_EQ(Obj(j).zone_heading, 9) << j;
    EXPECT_EQ(Obj(0).zone, 0);
    // The update also finds the player's zone and runs the path search from it, so the start node
    // has length 0.
    EXPECT_EQ(Node(0).length, 0u);
    EXPECT_EQ(Obj(0).x, 100);
}

TEST_F(Zones, TrackingAPoint) {
    constexpr GuestAddr kRecordEnd = kZonePointRecord + kObjectSize;
    // Guard bytes behind the record that stands for the point, filled before the call so that a
    // write past one object's size is noticed.
    g_fill(kRecordEnd, 0x77, 16);
    SetZones({{.x = 0, .z = 0}, {.x = 900, .y = -3000, .z = 900, .layer = 3}});
    ObjectRecord& o = Place(1, 3000, 0, 0);
    Point(kA, 500, -200, 600);
    Zone_TrackPoint(Slot(1), kA);
    const ObjectRecord& r = ObjAt(kZonePointRecord);
    EXPECT_EQ(r.x, 500);
    EXPECT_EQ(r.y, -200);
    EXPECT_EQ(r.z, 600);
    EXPECT_EQ(r.floor_layer, 0);
    // Zone 1 is nearer to the point (500 against about 781) but on layer 3, while the point's
    // height puts it on layer 0.
    EXPECT_EQ(r.zone, 0);
    EXPECT_EQ(o.zone_heading, 0);
    EXPECT_EQ(o.zone_target[0], 500);
    EXPECT_EQ(o.zone_target[1], -200);
    EXPECT_EQ(o.zone_target[2], 600);
    EXPECT_EQ(o.zone_distance, static_cast<u32>(std::sqrt(2500.0 * 2500 + 600 * 600)));
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u8(kRecordEnd + i), 0x77u);
}

// ---- The decisions ------------------------------------------------------------

TEST_F(Zones, AboveSixteenZonesOnlyTheFirstSixteenAreUsed) {
    std::vector<ZoneDesc> zones(17);
    // The link to zone 16 comes first on purpose: if it were dropped without its length, zone 1
    // would be given 100 instead of 50.
    zones[0].links = {{16, 100}, {1, 50}, {15, 70}};
    zones[1].links = {{16, 1}, {2, 5}};
    zones[16].links = {{0, 1}};
    SetZones(zones);
    PathsFrom(0);
    EXPECT_EQ(Node(1).length, 50u);  // the length listed for zone 16 stays with it
    EXPECT_EQ(Node(15).length, 70u);
    // 50 + 5, by way of zone 1. The links into and out of zone 16 play no part.
    EXPECT_EQ(Node(2).length, 55u);
    Place(0, 0, 0, 0);
    Place(1, 500, 0, 500);
    EXPECT_EQ(Zone_Update(Slot(0)), 0u);
    EXPECT_EQ(Obj(1).zone_heading, 0);
}

TEST_F(Zones, WithoutZonesObjectsHeadStraightForTheirTargets) {
    SetCollisionGroups({Polyline({{2500, 1000}, {2500, -1000}})});
    for (const i16 count : {0, -3}) {
        SCOPED_TRACE(count);
        // The descriptor is written but the count is overridden, so reading zone 0 regardless of
        // the count would show up as a target of 7.
        SetZones({{.x = 7, .z = 7}}, count);
        ObjectRecord& c = Place(1, 5000, 0, 0);
        c.zone = 5;
        c.zone_target[0] = 99;
        // With no zones the search still writes its outputs: zone 0 replaces the 5, and the
        // distance becomes the no-path value.
        EXPECT_EQ(Zone_Find(Slot(1)), 1u);
        EXPECT_EQ(c.zone, 0);
        EXPECT_EQ(c.zone_distance, kNoPath);
        Zone_SetTarget(Slot(1), 0);
        EXPECT_EQ(c.zone_target[0], 99);
        // Junk is put in first, so the values checked below must have been written by Zone_Paths.
        // Even the start zone gets no path.
        g_fill(kZoneNodes, 0x33, kZoneNodeCount * sizeof(ZoneNode));
        PathsFrom(0);
        for (u32 z = 0; z < kZoneNodeCount; ++z) {
            EXPECT_EQ(Node(z).length, kNoPath);
            EXPECT_EQ(Node(z).done, 0);
        }
        Place(0, 0, 0, 0);
        Zone_Track(Slot(1), Slot(0));  // behind the wall, yet straight
        EXPECT_EQ(c.zone_heading, 0);
        EXPECT_EQ(c.zone_target[0], 0);
        EXPECT_EQ(Zone_Update(Slot(0)), 0u);
    }
    // A null zone table gives the same result as an empty one.
    Gs().zones = 0;
    EXPECT_EQ(Zone_Find(Slot(1)), 1u);
}

TEST_F(Zones, AWalkThroughAZoneThatCannotReachTheTargetEnds) {
    // The creature sees zone 0, which no path from the player's zone 1 reaches.
    SetCollisionGroups({Polyline({{2500, 1000}, {2500, -1000}})});
    SetZones({{.x = 5000, .z = 500}, {.x = 0, .z = 0}});
    Place(0, 0, 0, 0).zone = 1;
    PathsFrom(1);
    Obj(0).zone = 1;
    // Neither zone has links, so only zone 1, the start, has a path.
    EXPECT_EQ(Node(0).length, kNoPath);
    ObjectRecord& c = Place(1, 5000, 0, 0);
    Zone_Track(Slot(1), Slot(0));
    EXPECT_EQ(c.zone, 0);
    EXPECT_EQ(c.zone_heading, 1);
    // The no-path length is added like any other, so this distance is not a real one.
    EXPECT_EQ(c.zone_distance, 5000u + kNoPath);
}

TEST_F(Zones, StageNineRoomThreeScalesTheDistance) {
    Gs().stage = 9;
    Gs().room = 3;
    SetZones({{.x = 0, .z = 0}});
    Place(0, 0, 0, 0);
    const struct {
        i32 scale;
        u32 want;
    } cases[] = {{4096, 3000}, {2048, 6000}, {100, 48000}, {0, 48000}};
    // The distance is multiplied by 4096 / scale, so half scale doubles 3000 to 6000. The factor
    // stops at 16, giving 48000 for a scale of 100 as well as for 0, which therefore causes no
    // division by zero.
    for (const auto& c : cases) {
        ObjectRecord& o = Place(1, 3000, 0, 0);
        o.scale_x = c.scale;
        Zone_Update(Slot(0));
        EXPECT_EQ(o.zone_distance, c.want) << c.scale;
        // The point lies where the player stands, so both routines must give the same scaled
        // distance.
        Point(kA, 0, 0, 0);
        Zone_TrackPoint(Slot(1), kA);
        EXPECT_EQ(o.zone_distance, c.want) << c.scale;
    }
    // The object still has scale 0 from the last row, so the plain 3000 shows that the scaling
    // depends on the room.
    Gs().room = 4;
    Zone_Update(Slot(0));
    EXPECT_EQ(Obj(1).zone_distance, 3000u);
}

}  // namespace
