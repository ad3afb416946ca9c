// The roaming animal: its tables in the image, the path search against a
// brute-force shortest path, the start (which room it lives in, where it
// stands), graphs that do not fit, the flight choice, the run along the path,
// hiding, the exits that story flags close, and the shot's flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "creatures/roam.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"

namespace creature_test {
namespace {

constexpr GuestAddr kAnims = 0x665D00;  // the player room's set

// One graph node. The tests use flags 0x01 for an exit, 0x02 for a closed one, 0x04 for a hiding
// place, 0x08 for the special exit, 0x10 for a fleeing node, 0x20 for an exit that reads story
// flag 124, and 0x40 for the last resort. The number is the exit's number, or for a hiding place
// the index of its flag (7, number).
struct N {
    i16 x, z;
    u8 flags = 0, number = 0;
};
// One edge between nodes a and b, usable both ways. The length is a signed value given by hand and
// is not derived from the node positions, so a test can make it negative or let it disagree with
// the distance on the floor.
struct E {
    u8 a, b;
    i16 length;
};

class RoamImage : public GuestTest {};

class RoamTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // The fixed seed makes the random draws in Start, Walk and Wait repeat from run to run.
        // Tests that compare against exact draws seed it again themselves.
        g_set_u16(kRand8State, 0x1234);
        for (u32 n = 0; n < 62; ++n) SetAnimLength(n, 20);
        // Both room values must agree, because Start sends an actor whose roam_room differs from
        // the current room to the vanish state. Tests in other rooms therefore change the two
        // together.
        Gs().room = 3;
        Gs().roam_room = 3;
    }
    // A graph in guest memory.
    GuestAddr Graph(const std::vector<N>& nodes, const std::vector<E>& edges) {
        const u32 n = static_cast<u32>(nodes.size()), m = static_cast<u32>(edges.size());
        // The layout is a 4-byte header with the two counts, then 8 bytes per node, then 8 bytes
        // per edge. A graph of 4 nodes and 3 edges takes 4 + 32 + 24 = 60 bytes, and its first
        // edge lies at +36.
        const GuestAddr g = Crt_malloc(4 + 8 * n + 8 * m);
        g_set_u16(g, static_cast<u16>(n));
        g_set_u16(g + 2, static_cast<u16>(m));
        for (u32 i = 0; i < n; ++i) {
            const GuestAddr a = g + 4 + 8 * i;
            g_set_i16(a, nodes[i].x);
            g_set_i16(a + 2, 0);
            g_set_i16(a + 4, nodes[i].z);
            g_set_u8(a + 6, nodes[i].flags);
            g_set_u8(a + 7, nodes[i].number);
        }
        for (u32 k = 0; k < m; ++k) {
            // The edges follow the last node directly, so their base depends on the node count.
            // Writing them with a wrong n would overlay the nodes.
            const GuestAddr a = g + 4 + 8 * n + 8 * k;
            g_set_u8(a, edges[k].a);
            g_set_u8(a + 1, edges[k].b);
            g_set_i16(a + 2, edges[k].length);
            g_set_u32(a + 4, 0);
        }
        return g;
    }
    // A new actor in top state 0 with its graph.
    GuestAddr MakeRoam(GuestAddr graph, i16 x = 0, i16 z = -3000) {
        const GuestAddr a = MakeCreature(1, x, 0, z, 0, 1);
        ObjAt(a).anim_set = kAnims;
        // A zero state word means top state 0 with action and step 0, so the next Roam_Type call
        // runs Init whatever MakeCreature left there.
        ObjAt(a).state_word = 0;
        RoamAt(a).graph = graph;
        return a;
    }
    // Init and Start: the actor in Normal/Walk.
    GuestAddr Started(GuestAddr graph, i16 x = 0, i16 z = -3000) {
        const GuestAddr a = MakeRoam(graph, x, z);
        // Each call runs one top state: the first is Init (0), the second is Start (1). Start
        // leaves the actor in state 4 (Normal) when the room and graph fit, or in state 3 (vanish)
        // when they do not.
        Roam_Type(a);
        Roam_Type(a);
        return a;
    }
    // An actor taken as started from the graph without the random placement:
    // the graph's fields copied, the lists rebuilt, standing at (x, z).
    GuestAddr Placed(GuestAddr graph, i16 x, i16 z) {
        // Start puts the actor on a randomly drawn node, so the position and the previous position
        // are both overwritten afterwards. The current node still comes from that draw; a test
        // that depends on it sets RoamAt(a).current itself.
        const GuestAddr a = Started(graph);
        ObjAt(a).x = ObjAt(a).prev_x = x;
        ObjAt(a).z = ObjAt(a).prev_z = z;
        return a;
    }
    // The predecessor list is reached without naming an actor, so it holds the result of the last
    // Roam_Path, whichever actor ran it. A test that wants to tell a fresh result from an old one
    // has to overwrite the list first.
    u8 Pred(u32 i) { return RoamW().pred[i]; }
    GuestAddr P() { return player(); }
};

TEST_F(RoamImage, TablesRadiiAndShapes) {
    // The index in each table is the state number that the other tests compare: top state 0 Init,
    // 1 Start, 2 Hit, 3 vanish, 4 Normal, and action 0 Walk, 1 Wait, 2 Run.
    const u32 main[] = {rid::Roam_Init, rid::Roam_Start, rid::Roam_Hit, rid::Obj_Vanish, rid::Roam_Normal};
    const u32 act[] = {rid::Roam_Walk, rid::Roam_Wait, rid::Roam_Run};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_u32(kRoamMain + 4 * i), main[i]);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g_u32(kRoamAct + 4 * i), act[i]);
    EXPECT_EQ(kRoamAct, kRoamMain + 4 * kRoamMainEntries);
    EXPECT_STREQ(Routine_Name(g_u32(kRoamMain + 12)), "Obj_Vanish");
    EXPECT_STREQ(Routine_Name(g_u32(kRoamAct + 8)), "Roam_Run");
    // The distances of the flight and closing tests below are chosen around the 1000 that holds in
    // room 3; changing that value would shift which of their rows count as near.
    EXPECT_EQ(g_i32(0x7208B8), 1000);
    EXPECT_EQ(g_i32(0x7208BC), 800);
    EXPECT_EQ(g_i32(0x7208C0), 600);
    // The 600 in the body shape is the circle that the wall test relies on: with the ledge at z =
    // 1000 the actor can come no closer than about z = 400.
    const u16 body[] = {0, 0, 0, 600, 400, 255}, sphere[] = {0, 0, 0, 300, 400, 255};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(g_u16(kRoamBody + 2 * i), body[i]);
        EXPECT_EQ(g_u16(kRoamSphere + 2 * i), sphere[i]);
    }
}

// ---- The path search -----------------------------------------------------------

// Shortest distances by relaxing every edge n times (positive lengths).
std::vector<i32> BruteForce(u32 n, const std::vector<E>& edges, u32 from) {
    // The value 1 << 30 stands for unreached. It is far above any real distance here, and adding
    // an edge of up to 900 to it still fits in an i32, so no separate test for unreached nodes is
    // needed.
    std::vector<i32> d(n, 1 << 30);
    d[from] = 0;
    // A shortest route visits no node twice, so it has at most n - 1 edges and n rounds are enough
    // in any edge order. Both directions are relaxed because edges are undirected; a negative
    // length would keep lowering both ends each round, so this helper needs positive ones.
    for (u32 r = 0; r < n; ++r) {
        for (const E& e : edges) {
            d[e.b] = std::min(d[e.b], d[e.a] + e.length);
            d[e.a] = std::min(d[e.a], d[e.b] + e.length);
        }
    }
    return d;
}

TEST_F(RoamTest, PathMatchesABruteForceShortestPathOnRandomGraphs) {
    std::mt19937 rng(65);
    for (u32 trial = 0; trial < 120; ++trial) {
        // The sizes run from 1 to 32 and repeat. 32 is the largest graph that Start accepts, as
        // the test with 33 nodes shows, so both ends of the range are searched.
        const u32 n = 1 + trial % 32;
        std::vector<N> nodes;
        // The nodes stand 100 apart while the edge lengths are random from 1 to 900, so a search
        // that measured positions instead of reading the lengths would give other routes.
        for (u32 i = 0; i < n; ++i) nodes.push_back({static_cast<i16>(100 * i), -3000});
        std::vector<E> edges;
        // A random tree keeps it connected; extra edges make other routes.
        for (u32 i = 1; i < n; ++i)
            edges.push_back({static_cast<u8>(rng() % i), static_cast<u8>(i), static_cast<i16>(1 + rng() % 900)});
        // The extra edges may join a node to itself or double an existing edge. That is why the
        // check below takes the shortest of all the edges between two nodes.
        const u32 extra = n > 1 ? rng() % (2 * n) : 0;
        for (u32 k = 0; k < extra; ++k) {
            edges.push_back(
                {static_cast<u8>(rng() % n), static_cast<u8>(rng() % n), static_cast<i16>(1 + rng() % 900)});
        }
        // Shuffling puts the tree edges among the extra ones, so the search cannot depend on an
        // edge to a lower node being listed first.
        std::shuffle(edges.begin(), edges.end(), rng);
        const GuestAddr a = Placed(Graph(nodes, edges), 0, -3000);
        const u32 from = rng() % n;
        // Roam_Path searches from the current node, and Start left a randomly drawn one there, so
        // it must be set before the call.
        RoamAt(a).current = static_cast<u8>(from);
        Roam_Path(a);
        const std::vector<i32> d = BruteForce(n, edges, from);
        for (u32 v = 0; v < n; ++v) {
            EXPECT_EQ(RoamNodeAt(a, v).done, 1) << "trial " << trial << " node " << v;
            if (v == from) continue;
            // The predecessor lies on a shortest route: its distance plus the
            // shortest edge joining them is the node's.
            const u32 p = Pred(v);
            // The predecessor is used as an index into d just below, so a value past the nodes has
            // to end the test here.
            ASSERT_LT(p, n);
            // If no edge joins p and v, w stays at 1 << 30 and the comparison below fails.
            // Comparing distances instead of one expected predecessor lets either of two equally
            // short routes pass.
            i32 w = 1 << 30;
            for (const E& e : edges) {
                if ((e.a == p && e.b == v) || (e.b == p && e.a == v)) w = std::min<i32>(w, e.length);
            }
            EXPECT_EQ(d[p] + w, d[v]) << "trial " << trial << " node " << v << " pred " << p;
            // Following the predecessors reaches the start within n steps.
            u32 x = v, steps = 0;
            // The step limit turns a loop in the predecessors into a failed check instead of an
            // endless run. A route without a loop needs at most n - 1 steps.
            while (x != from && steps <= n) {
                x = Pred(x);
                ++steps;
            }
            EXPECT_EQ(x, from) << "trial " << trial << " node " << v;
        }
    }
}

TEST_F(RoamTest, PathTiesAndTheNextNode) {
    // Each row names one node and the predecessor it must end with. In the last row the two edges
    // at node 40 would bring node 2 to a distance of 1 + 1 = 2 if they counted; since node 40 does
    // not exist, node 2 is reached through node 1 at 5 + 5 = 10.
    struct Row {
        const char* what;
        std::vector<E> edges;
        u32 nodes, node, pred;
    } rows[] = {
        // 0-1-3 and 0-2-3 both 15: node 1 is done first and only a strict
        // improvement replaces its route.
        {"equal routes: the nearer node's stays", {{0, 1, 5}, {0, 2, 10}, {1, 3, 10}, {2, 3, 5}}, 4, 3, 1},
        // 1 and 2 both at 5: the later node is picked first and keeps node 3.
        {"equally distant nodes: the later one's", {{0, 1, 5}, {0, 2, 5}, {1, 3, 5}, {2, 3, 5}}, 4, 3, 2},
        {"the edge's direction does not matter", {{1, 0, 5}, {0, 2, 5}, {3, 1, 5}, {3, 2, 5}}, 4, 3, 2},
        // Node 0 alone: 1 and 2 stay at 30000, 2 is picked (the later), and
        // the negative edge improves 1 through it.
        {"an unreached node may be picked", {{1, 2, -5}}, 3, 1, 2},
        {"an edge past the node count is skipped", {{0, 1, 5}, {0, 40, 1}, {40, 2, 1}, {1, 2, 5}}, 3, 2, 1},
    };
    for (const Row& r : rows) {
        std::vector<N> nodes(r.nodes, N{0, -3000});
        const GuestAddr a = Placed(Graph(nodes, r.edges), 0, -3000);
        // The list outlives each row, so it is filled with a value that is no node here. Otherwise
        // a predecessor left by the previous row could make this one pass.
        for (u8& p : RoamW().pred) p = 0xEE;
        RoamAt(a).current = 0;
        Roam_Path(a);
        EXPECT_EQ(Pred(r.node), r.pred) << r.what;
    }
    // The next node on a chain 0-1-2-3 from 0 to 3 is 1; from 2 it is 3.
    const GuestAddr a = Placed(Graph(std::vector<N>(4, N{0, -3000}), {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}}), 0, -3000);
    RoamAt(a).current = 0;
    Roam_Path(a);
    RoamAt(a).target = 3;
    // Roam_NextNode walks the predecessors back from the target, 3 to 2 to 1, until it finds the
    // node whose predecessor is the current one. It makes that node current and returns 1.
    ASSERT_EQ(Roam_NextNode(a), 1u);
    EXPECT_EQ(RoamAt(a).current, 1);
    RoamAt(a).current = 2;
    // No new search is needed after a step: the predecessors found from node 0 also serve node 2,
    // because it lies on the same route to the target.
    ASSERT_EQ(Roam_NextNode(a), 1u);
    EXPECT_EQ(RoamAt(a).current, 3);
    // Stale predecessors that loop never reach the current node: no step.
    RoamW().pred[3] = 2;
    RoamW().pred[2] = 3;
    RoamAt(a).current = 0;
    // From target 3 the list now goes 3, 2, 3, 2 without meeting node 0. The walk back must give
    // up by itself, return 0 and leave the current node as it was, so the caller can tell that no
    // step was made.
    EXPECT_EQ(Roam_NextNode(a), 0u);
    EXPECT_EQ(RoamAt(a).current, 0);
}

// ---- Start ----------------------------------------------------------------------

TEST_F(RoamTest, InitAndStartChooseTheRoomNodeAndPlace) {
    // Each row sets the stored room byte, the current room and the flags that decide which nodes
    // may be drawn. A byte of 0 becomes 3 in Init; after that a byte that differs from the current
    // room leads to top state 3, otherwise to 4. Where node 0 is an ordinary node the fallback is
    // 0, and where no node qualifies it is 4, the node count.
    struct Row {
        u8 room_byte, room;
        u8 flags_of_1;  // node 1's flags; the others as given below
        bool all_special;
        u16 seed;
        u8 top, room_after, fallback;
    } rows[] = {
        {0, 3, 0, false, 0x1234, 4, 3, 0},
        {0, 4, 0, false, 0x1234, 3, 3, 0},  // placed in room 3 on its first start: not here
        {4, 4, 0, false, 0x0042, 4, 4, 0},
        {5, 3, 0, false, 0x0042, 3, 5, 0},
        {3, 3, 0x10, false, 0x7777, 4, 3, 0},  // node 1 a fleeing node: never drawn
        {3, 3, 0x00, true, 0x5151, 4, 3, 1},   // only node 1 is a walk target: the fallback
        {3, 3, 0x04, true, 0x2222, 4, 3, 4},   // none is: the fallback is the node count
    };
    for (const Row& r : rows) {
        Gs().roam_room = r.room_byte;
        Gs().room = r.room;
        const u8 other = r.all_special ? 0x01 : 0x00;
        std::vector<N> nodes = {{-2000, -3000, other, 0},
                                {-1000, -2000, r.flags_of_1, 0},
                                {1000, -1000, other, 1},
                                {2000, -4000, static_cast<u8>(other | 0x04), 7}};
        const GuestAddr a = MakeRoam(Graph(nodes, {{0, 1, 10}, {1, 2, 10}, {2, 3, 10}}), 300, 300);
        // The seed is set after MakeRoam and right before Init, so whatever the set-up draws
        // cannot shift the sequence that this row expects.
        g_set_u16(kRand8State, r.seed);
        Roam_Type(a);
        EXPECT_EQ(ObjAt(a).state, 1) << "Init";
        EXPECT_EQ(Gs().roam_room, r.room_after);
        // The draws are read between Init and Start because the model below starts with the first
        // value that Start is to use. Taking them before Init would go wrong if Init drew any.
        const std::vector<u32> d = Draws(52);
        Roam_Type(a);
        const ObjectRecord& o = ObjAt(a);
        ASSERT_EQ(o.state, r.top) << int(r.room_byte) << " in room " << int(r.room);
        if (r.top == 3) {
            EXPECT_NE(ObjAt(a).flags & kObjActive, 0u) << "the vanish runs in the next frame";
            Roam_Type(a);
            EXPECT_EQ(ObjAt(a).flags & kObjActive, 0u) << "switched off";
            continue;
        }
        EXPECT_EQ(o.flags, 0xADu);
        EXPECT_EQ(RoamAt(a).flight, 2500);
        EXPECT_EQ(RoamW().fallback, r.fallback);
        // The model of the draws: the first node without a bit of 0x1D.
        u32 got = 4, last = 0;
        // The mask 0x1D is 0x10 + 0x08 + 0x04 + 0x01, so a fleeing node, special exit, hiding
        // place or exit is drawn again. With four nodes a draw of 0x4B, for example, gives node
        // 0x4B % 4 = 3, which is a hiding place in every row and is rejected.
        for (u32 x : d) {
            last = x % 4;
            if ((nodes[last].flags & 0x1D) == 0) {
                got = last;
                break;
            }
        }
        if (got == 4) got = r.fallback;
        // The current node is the last one drawn, also when all draws failed and the actor was
        // placed on the fallback. Position and current node can therefore differ after Start.
        EXPECT_EQ(RoamAt(a).current, last);
        if (got < 4) {
            EXPECT_EQ(o.x, nodes[got].x);
            EXPECT_EQ(o.z, nodes[got].z);
        } else {
            EXPECT_EQ(o.x, 300) << "no node to stand on: it stays";
        }
        // Targets count exits and hiding places (mask 5), exits only bit 0. In the last row the
        // flags are 1, 4, 1 and 5, which gives 4 targets and 3 exits; node 3 has both bits and
        // still counts once.
        u32 targets = 0, exits = 0;
        for (const N& nd : nodes) {
            targets += (nd.flags & 5) ? 1 : 0;
            exits += (nd.flags & 1) ? 1 : 0;
        }
        EXPECT_EQ(RoamW().target_count, targets);
        EXPECT_EQ(RoamW().exit_count, exits);
    }
}

TEST_F(RoamTest, AGraphThatDoesNotFitMakesTheActorVanish) {
    struct Row {
        const char* what;
        // The low half holds the nodes and the high half the edges. 0x00040004 is 4 nodes and 4
        // edges, which needs 4 + 32 + 32 = 68 bytes, while only 20 are left before the end of
        // guest memory.
        u32 count_word;  // node count | edge count << 16
        bool null;
        bool at_end;
    } rows[] = {
        {"no nodes", 0x00010000, false, false},
        {"33 nodes", 0x00000021, false, false},
        {"no graph", 0, true, false},
        {"past the end of guest memory", 0x00040004, false, true},
    };
    for (const Row& r : rows) {
        GuestAddr g = 0;
        u32 saved = 0;
        if (!r.null) {
            // The ordinary block has space for 40 nodes, so the 33 nodes are refused because of
            // their number and not for lack of memory.
            g = r.at_end ? kGuestEnd - 20 : Crt_malloc(4 + 8 * 40);
            // The word is put back at the end of the row, because at the end of guest memory it
            // does not belong to this test.
            saved = g_u32(g);
            g_set_u32(g, r.count_word);
        }
        const GuestAddr a = MakeRoam(g);
        Roam_Type(a);
        Roam_Type(a);
        EXPECT_EQ(ObjAt(a).state, 3) << r.what;
        Roam_Type(a);
        // The third call already switched the actor off; one more shows that it stays off.
        Roam_Type(a);
        EXPECT_EQ(ObjAt(a).flags & kObjActive, 0u) << r.what;
        if (g != 0) g_set_u32(g, saved);
    }
}

// ---- Flight choice ----------------------------------------------------------------

TEST_F(RoamTest, PickKeepsTheBestClassAndEarlierChoices) {
    // Roam_Pick takes the best class found so far and returns the new best: 1 for a hiding place,
    // 2 for the special exit while (6, 108) is set, 3 for an open exit. The target changes only
    // for a strictly better class, so of two equal nodes the one offered first stays. Flags 0x03
    // are a closed exit and rank as nothing.
    struct Row {
        u8 flags;
        u32 best;
        bool special_open;
        u32 want;
        bool chosen;
    } rows[] = {
        {0x04, 0, false, 1, true},  {0x04, 1, false, 1, false}, {0x08, 0, true, 2, true},   {0x08, 1, true, 2, true},
        {0x08, 2, true, 2, false},  {0x08, 0, false, 0, false}, {0x01, 2, false, 3, true},  {0x01, 3, false, 3, false},
        {0x03, 0, false, 0, false}, {0x00, 0, false, 0, false}, {0x10, 1, false, 1, false},
    };
    const GuestAddr a = Placed(Graph({{0, -3000}, {0, -2000}}, {{0, 1, 5}}), 0, -3000);
    for (const Row& r : rows) {
        RoamNodeAt(a, 1).flags = r.flags;
        Flag_Set(6, 108, r.special_open ? 1 : 0);
        // The target is set back to node 0 before each call, so a target of 1 can only come from
        // this row's choice.
        RoamAt(a).target = 0;
        EXPECT_EQ(Roam_Pick(a, 1, r.best), r.want) << int(r.flags) << " best " << r.best;
        EXPECT_EQ(RoamAt(a).target, r.chosen ? 1 : 0) << int(r.flags) << " best " << r.best;
    }
    // The graph has two nodes, so index 7 must leave the best class as it was passed in.
    EXPECT_EQ(Roam_Pick(a, 7, 0), 0u) << "a node past the count";
}

TEST_F(RoamTest, WalkFleesFromAFleeingNodeToTheBestNeighbour) {
    // The actor stands 500 from fleeing node 0, within room 3's radius of 1000. Among that node's
    // neighbours an open exit (class 3) beats the hiding place (class 1). The story flag takes the
    // exit out: 106 for exit 1, or 124 when the node has bit 5.
    struct Row {
        const char* what;
        u8 exit_flags;
        u16 story_flag;  // set before the pass, 0 none
        u8 target;
        u8 action;
    } rows[] = {
        {"an open exit beats the hiding place", 0x01, 0, 3, 2},
        {"the exit closed by flag 106: the hiding place", 0x01, 106, 2, 2},
        {"bit 5 reads flag 124 instead", 0x21, 106, 3, 2},
        {"bit 5 and flag 124: the hiding place", 0x21, 124, 2, 2},
    };
    for (const Row& r : rows) {
        // Both flags are cleared for each row because one left set by the row before would close
        // the exit here too.
        Flag_Set(6, 106, 0);
        Flag_Set(6, 124, 0);
        if (r.story_flag) Flag_Set(6, r.story_flag, 1);
        // Node 0 flees to 1 (plain), 2 (hiding) and 3 (room 3's exit 1).
        const GuestAddr g =
            Graph({{0, -3000, 0x10}, {-3000, -3000}, {0, -1000, 0x04, 5}, {3000, -3000, r.exit_flags, 1}},
                  {{0, 1, 10}, {2, 0, 10}, {0, 3, 10}});
        const GuestAddr a = Placed(g, 0, -2500);
        // One Walk pass does all of it: it makes the nearest node current, picks the target and
        // switches to Run. The current node is still 0 afterwards, so the first step along the
        // path is left to the run.
        Roam_Type(a);
        EXPECT_EQ(ObjAt(a).action, r.action) << r.what;
        EXPECT_EQ(RoamAt(a).target, r.target) << r.what;
        EXPECT_EQ(RoamAt(a).current, 0) << r.what;
        EXPECT_NE(ObjAt(a).flags & kObjNoWalls, 0u) << r.what;
    }
    // Out of the room's radius (1000 in room 3) the node starts nothing.
    const GuestAddr g = Graph({{0, -3000, 0x10}, {0, -4500, 0x04, 5}}, {{0, 1, 10}});
    // From z = -1900 the fleeing node at z = -3000 is 1100 away, just past the radius, although it
    // is still the nearest node.
    const GuestAddr a = Placed(g, 0, -1900);
    ObjAt(P()).x = 4000;
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).action, 0);
}

TEST_F(RoamTest, WalkStandsOrEdgesAwayFromTheNearPlayer) {
    // Both nodes are plain and about 4470 from the actor, so neither can start a flight and only
    // the player's distance decides what Walk does.
    const GuestAddr g = Graph({{-4000, -4000}, {4000, -4000}}, {{0, 1, 10}});
    const GuestAddr a = Placed(g, 0, -2000);
    ObjAt(a).yaw = 0;
    // The player 5000 away: past any flight distance (at most 4000).
    ObjAt(P()).x = 0;
    ObjAt(P()).z = 3000;
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).move[2], 0);
    EXPECT_EQ(ObjAt(a).yaw, 0);
    // Each frame adds a small random amount to the flight distance. One frame from 2500 may
    // therefore give 2500 to 2519, and the exact value is not checked.
    EXPECT_GE(RoamAt(a).flight, 2500);
    EXPECT_LT(RoamAt(a).flight, 2520);
    // The player 1000 to its +x side: it runs away toward -x, turning by 102.
    ObjAt(P()).x = 1000;
    ObjAt(P()).z = -2000;
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).move[2], 120);
    // The player at +x lies at yaw 1024, so away from him is 3072. From yaw 0 the short way there
    // is downward, and one frame's turn of 102 gives 4096 - 102 = 3994.
    EXPECT_EQ(ObjAt(a).yaw, 4096 - 102);
    // The flight distance grows and wraps back to 2500 above 4000.
    RoamAt(a).flight = 3999;
    // From 3999 a few frames are enough to pass 4000 and wrap. As the growth is random and may be
    // small, the loop runs until the wrap shows, with 40 frames as its limit.
    for (int i = 0; i < 40 && RoamAt(a).flight > 2600; ++i) Roam_Walk(a);
    EXPECT_LT(RoamAt(a).flight, 2600);
}

// ---- Run ----------------------------------------------------------------------------

TEST_F(RoamTest, RunFollowsThePathAndEndsByTheTargetsKind) {
    // The same run to node 2 is repeated with four kinds of target, and only the target's flags
    // decide the ending. An exit writes 3 + number to the room byte, here 3 + 2 = 5, and removes
    // the actor; the special exit removes it but leaves the byte at 3.
    struct Row {
        const char* what;
        u8 flags, number;
        u8 action, room_byte;
        bool removed;
        bool flag_set;  // (7, number) for a hiding place, (6, 109) for the special exit
    } rows[] = {
        {"an exit: the room byte is 3 + its number", 0x01, 2, 2, 5, true, false},
        {"a hiding place: waits, its flag set", 0x04, 9, 1, 3, false, true},
        {"a special exit: story flag 109", 0x08, 0, 2, 3, true, true},
        {"a plain node: back to Walk", 0x00, 0, 0, 3, false, false},
    };
    for (const Row& r : rows) {
        Flag_Set(7, 9, 0);
        Flag_Set(6, 109, 0);
        Gs().roam_room = 3;
        // A chain 0 (-3000,-3000) - 1 (0,-3000) - 2 (3000,-3000), run from 0 to 2.
        const GuestAddr g = Graph({{-3000, -3000}, {0, -3000}, {3000, -3000, r.flags, r.number}},
                                  {{0, 1, 3000}, {1, 2, 3000}});
        const GuestAddr a = Placed(g, -3000, -3000);
        ObjAt(P()).z = 4000;
        RoamAt(a).current = 0;
        // The order matters: the search starts from the current node, and the run then follows the
        // predecessors to the target. Without the search it would follow those of an earlier row.
        Roam_Path(a);
        RoamAt(a).target = 2;
        // Action 2 is Run. Setting the action, the step and kObjNoWalls by hand stands in for what
        // Walk does when it starts a flight.
        ObjAt(a).action = 2;
        ObjAt(a).step = 0;
        ObjAt(a).flags |= kObjNoWalls;
        u32 frames = 0;
        // The run ends in one of two ways, by a change of action or by the actor being switched
        // off. A removed actor keeps action 2, so both conditions are needed, and the frame limit
        // catches a run that never arrives.
        while (frames < 300 && ObjAt(a).action == 2 && (ObjAt(a).flags & kObjActive)) {
            Roam_Type(a);
            ++frames;
        }
        EXPECT_LT(frames, 300u) << r.what;
        EXPECT_EQ(ObjAt(a).action, r.action) << r.what;
        EXPECT_EQ(Gs().roam_room, r.room_byte) << r.what;
        EXPECT_EQ((ObjAt(a).flags & kObjActive) == 0, r.removed) << r.what;
        if (r.flags == 0x04) {
            EXPECT_EQ(Flag_Check(7, 9) != 0, r.flag_set) << r.what;
            // The x is exactly the node's: the actor is set onto the hiding place and does not
            // merely stop near it.
            EXPECT_EQ(ObjAt(a).x, 3000);
            // While hiding, the actor cannot be shot and still ignores walls. Wait gives the
            // targetable bit back when the actor leaves.
            EXPECT_EQ(ObjAt(a).flags & (kObjTargetable | kObjNoWalls), kObjNoWalls) << r.what;
        }
        if (r.flags == 0x08) {
            EXPECT_NE(Flag_Check(6, 109), 0u) << r.what;
        }
    }
}

TEST_F(RoamTest, ATargetClosingMidRunStopsTheRunOrLeavesByANearExit) {
    // From x = -2500 node 0 is 500 away. From x = -1600 it is 1400 away, still nearer than node 1
    // at 1600, but outside the radius of 1000. Leaving needs both: the nearest node must be an
    // exit and it must be within the radius.
    struct Row {
        const char* what;
        i16 x;  // where the actor stands when the target closes
        u8 near_flags;
        bool leaves;
        u8 room_byte;
    } rows[] = {
        {"an exit within 1000: it leaves by it", -2500, 0x01, true, 4},  // node 0 is exit 1: 3 + 1
        {"the nearest node is no exit: Walk", -2500, 0x00, false, 3},
        {"the exit is farther than the radius: Walk", -1600, 0x01, false, 3},
    };
    for (const Row& r : rows) {
        Gs().roam_room = 3;
        Flag_Set(6, 105, 0);
        const GuestAddr g = Graph({{-3000, -3000, r.near_flags, 1}, {0, -3000}, {3000, -3000, 0x01, 2}},
                                  {{0, 1, 3000}, {1, 2, 3000}});
        const GuestAddr a = Placed(g, r.x, -3000);
        ObjAt(P()).z = 4000;
        // Node 1 is made current on purpose, so that finding node 0 there afterwards proves that
        // the nearest node was searched anew.
        RoamAt(a).current = 1;
        RoamAt(a).target = 2;
        // The state word holds the top state in its lowest byte, then the action, then the step.
        // This value is Normal (4), Run (2), step 1: a run already under way.
        ObjAt(a).state_word = 0x0204 | 1 << 16;
        ObjAt(a).flags |= kObjNoWalls;
        Flag_Set(6, 105, 1);  // room 3's exit 2 closes
        Roam_Type(a);
        EXPECT_EQ((ObjAt(a).flags & kObjActive) == 0, r.leaves) << r.what;
        EXPECT_EQ(Gs().roam_room, r.room_byte) << r.what;
        if (!r.leaves) {
            EXPECT_EQ(ObjAt(a).action, 0) << r.what;
            EXPECT_EQ(ObjAt(a).flags & kObjNoWalls, 0u) << r.what;
            EXPECT_EQ(ObjAt(a).move[2], 0) << r.what;
        }
        // Decision: the nearest node became the current node.
        EXPECT_EQ(RoamAt(a).current, 0) << r.what;
    }
}

TEST_F(RoamTest, ATargetWithoutAPathSendsTheActorBackToWalk) {
    // Node 2 has no edge: the predecessors never lead to it.
    const GuestAddr g = Graph({{-3000, -3000}, {0, -3000}, {3000, -3000, 0x01, 2}}, {{0, 1, 3000}});
    const GuestAddr a = Placed(g, 0, -3000);
    ObjAt(P()).z = 4000;
    // Node 2 names itself, so walking back from it never leaves it. The search below cannot
    // replace that entry, because no edge leads to node 2 and nothing improves its distance.
    for (u8& p : RoamW().pred) p = 2;  // stale: node 2 names itself
    RoamAt(a).current = 1;
    Roam_Path(a);
    RoamAt(a).target = 2;
    ObjAt(a).state_word = 0x0204 | 1 << 16;
    ObjAt(a).flags |= kObjNoWalls;
    Roam_Type(a);  // within 500 of node 1, which is not the target
    // With no next node to go to, the run must undo its own set-up as well: walls count again and
    // the actor stops, otherwise Walk would go on with the run's speed and without walls.
    EXPECT_EQ(ObjAt(a).action, 0);
    EXPECT_EQ(ObjAt(a).flags & kObjNoWalls, 0u);
    EXPECT_EQ(ObjAt(a).move[2], 0);
}

// ---- Wait and Hit ---------------------------------------------------------------

TEST_F(RoamTest, WaitHidesUntilItsFlagClearsThenRunsOn) {
    // Node 1 is the hiding place, and nodes 0, 2 and 3 are its neighbours. None of those three has
    // a bit of 0x1D, so each may be drawn when the actor runs on; bit 0x40 does not keep node 3
    // out.
    const GuestAddr g = Graph({{-3000, -3000}, {0, -3000, 0x04, 9}, {3000, -3000}, {0, -1000, 0x40}},
                              {{0, 1, 3000}, {1, 2, 3000}, {1, 3, 2000}});
    const GuestAddr a = Placed(g, 0, -3000);
    ObjAt(P()).z = 4000;
    RoamAt(a).current = 1;
    ObjAt(a).state_word = 0x0104;
    // This is the state in which a run leaves a hiding actor: not targetable and without wall
    // tests.
    ObjAt(a).flags = (ObjAt(a).flags & ~0x18u) | kObjNoWalls;
    Flag_Set(7, 9, 1);
    // Starting at 150 lets a single frame pass the limit. That raises flag (7, 31) and restarts
    // the time at 0, 30 or 60, which is what the checks on hide_time allow.
    RoamAt(a).hide_time = 150;
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).action, 1) << "stays while (7, 9) is set";
    EXPECT_NE(Flag_Check(7, 31), 0u) << "the hiding time passed 150";
    EXPECT_EQ(RoamAt(a).hide_time % 30, 0);
    EXPECT_LE(RoamAt(a).hide_time, 60);
    Flag_Set(7, 9, 0);
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).action, 2);
    EXPECT_EQ(RoamAt(a).hidings, 1);
    EXPECT_NE(RoamAt(a).target, 1) << "a random walk target: not the hiding place";
    // The actor takes its first step along the new path in the same frame. Since each possible
    // target is one edge from node 1, that step already makes the target the current node.
    EXPECT_EQ(RoamAt(a).current, RoamAt(a).target) << "a neighbour of the hiding place";
    EXPECT_NE(ObjAt(a).flags & kObjTargetable, 0u);
    // With (2, 25) the actor stays while the player is more than 6000 away,
    // then clears its own flag.
    ObjAt(a).state_word = 0x0104;
    RoamAt(a).current = 1;
    Flag_Set(2, 25, 1);
    Flag_Set(7, 9, 1);
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).action, 1);
    // At z = 4000 the player is 7000 from the actor and it keeps hiding; at z = 0 he is only 3000
    // away. Here the actor clears (7, 9) itself, whereas in the first part the test had to clear
    // it.
    ObjAt(P()).z = 0;
    Roam_Type(a);
    EXPECT_EQ(ObjAt(a).action, 2);
    EXPECT_EQ(Flag_Check(7, 9), 0u);
    Flag_Set(2, 25, 0);
}

TEST_F(RoamTest, InRoomFourWithThreeClosedExitsWaitGoesToTheLastResortNode) {
    Gs().room = 4;
    Gs().roam_room = 4;
    // Three exits and one node with bit 0x40 surround the hiding place. Nodes 0 and 2 are both
    // exit 0, so flag 106 closes the two together, and flag 107 closes node 3 as exit 2.
    const GuestAddr g = Graph(
        {{-3000, -3000, 0x01, 0}, {0, -3000, 0x04, 9}, {3000, -3000, 0x01, 0}, {0, -1000, 0x01, 2}, {0, -4000, 0x40}},
        {{0, 1, 3000}, {1, 2, 3000}, {1, 3, 2000}, {1, 4, 1000}});
    const GuestAddr a = Placed(g, 0, -3000);
    ObjAt(P()).z = 4000;
    // Start finds the node with bit 0x40 and records it. The rest of the test rests on that, so it
    // is checked first.
    ASSERT_EQ(RoamW().last_resort, 4);
    Flag_Set(6, 106, 1);
    Flag_Set(6, 107, 1);
    RoamAt(a).current = 1;
    ObjAt(a).state_word = 0x0104;
    // Roam_Type recounts the closed exits in the same frame in which Wait uses the number, so the
    // flags set just above count at once. (7, 9) is not set here, so nothing keeps the actor
    // hiding.
    Roam_Type(a);
    EXPECT_EQ(RoamAt(a).closed_exits, 3);
    EXPECT_EQ(RoamAt(a).target, 4);
    EXPECT_EQ(ObjAt(a).action, 2);
}

TEST_F(RoamTest, AShotSendsItToTheNearestOpenExitOrHidingPlace) {
    // From node 1 the first node is 2000 away and the third 3000. The nearer one wins if it is
    // usable; with flags 0x03 it is a closed exit, and the farther hiding place is taken.
    struct Row {
        const char* what;
        u8 near_flags;
        u8 action_before;
        u8 target;
        u8 action;
    } rows[] = {
        {"the nearer hiding place", 0x04, 0, 0, 2},
        {"a closed exit is passed over", 0x03, 0, 2, 2},
        {"hiding: the shot changes nothing", 0x04, 1, 7, 1},
    };
    for (const Row& r : rows) {
        const GuestAddr g = Graph({{-2000, -3000, r.near_flags, 4}, {0, -3000}, {3000, -3000, 0x04, 5}},
                                  {{0, 1, 2000}, {1, 2, 3000}});
        const GuestAddr a = Placed(g, 0, -3000);
        ObjAt(P()).z = 4000;
        // Node 7 does not exist in this graph, so a target that is still 7 shows that the shot
        // chose nothing.
        RoamAt(a).target = 7;
        ObjAt(a).state_word = 0x0002 | r.action_before << 8;
        Roam_Type(a);
        EXPECT_EQ(ObjAt(a).state, 4) << r.what;
        EXPECT_EQ(ObjAt(a).action, r.action) << r.what;
        EXPECT_EQ(RoamAt(a).target, r.target) << r.what;
        if (r.action == 2) {
            EXPECT_EQ(ObjAt(a).flags & (kObjTargetable | kObjNoWalls), kObjNoWalls) << r.what;
            // Both possible targets are neighbours of node 1, where the actor stands, so its first
            // step toward one already makes that node current.
            EXPECT_EQ(RoamAt(a).current, r.target) << r.what;
        }
    }
}

// ---- Exits -----------------------------------------------------------------------

TEST_F(RoamTest, StoryFlagsCloseTheExitsOfEachRoom) {
    // Which flag closes an exit depends on the room: in room 3 exit 1 has 106 and exit 2 has 105,
    // in room 4 exit 0 has 106 and exit 2 has 107, in room 5 exit 0 has 105 and exit 1 has 107.
    // Bit 5 replaces that flag by 124. The rows marked false pair an exit with a flag that is not
    // its own.
    struct Row {
        u8 room, number, flags;
        u16 story;
        bool closed;
    } rows[] = {
        {3, 1, 0x01, 106, true},  {3, 1, 0x01, 124, false}, {3, 1, 0x21, 124, true}, {3, 2, 0x01, 105, true},
        {3, 0, 0x01, 106, false}, {4, 0, 0x01, 106, true},  {4, 0, 0x21, 124, true}, {4, 2, 0x01, 107, true},
        {4, 1, 0x01, 106, false}, {5, 0, 0x01, 105, true},  {5, 1, 0x01, 107, true}, {5, 1, 0x01, 105, false},
        {6, 0, 0x01, 105, false},
    };
    for (const Row& r : rows) {
        Gs().room = r.room;
        Gs().roam_room = r.room;
        const GuestAddr a = Placed(Graph({{0, -3000}, {0, -1000, r.flags, r.number}}, {{0, 1, 10}}), 0, -3000);
        // All four flags are cleared first, so that a closed exit can only come from the one flag
        // this row sets.
        for (u32 f : {105u, 106u, 107u, 124u}) Flag_Set(6, f, 0);
        Flag_Set(6, r.story, 1);
        Roam_Exits(a);
        EXPECT_EQ((RoamNodeAt(a, 1).flags & kRoamClosed) != 0, r.closed)
            << "room " << int(r.room) << " exit " << int(r.number) << " flag " << r.story;
        Flag_Set(6, r.story, 0);
        // The closed bit follows the flags on each pass in both directions, so clearing the story
        // flag is enough to open the exit again.
        Roam_Exits(a);
        EXPECT_EQ(RoamNodeAt(a, 1).flags & kRoamClosed, 0) << "reopened";
    }
}

TEST_F(RoamTest, RoomFoursExitTwoMovesItsWallGroupsMask) {
    Gs().room = 4;
    Gs().roam_room = 4;
    const GuestAddr a = Placed(Graph({{0, -3000}, {0, -1000, 0x01, 2}}, {{0, 1, 10}}), 0, -3000);
    // A collision table of its own with 14 groups; group 13's header at +0x100.
    const GuestAddr saved = Gs().collision_groups;
    const GuestAddr t = Crt_malloc(0x120);
    g_fill(t, 0, 0x120);
    g_set_u8(t, 14);
    // Group 13's offset is read from +0x3C, which is 8 + 4 * 13, and counts from the start of the
    // table. The mask is the byte at +3 of that header, hence 0x103.
    g_set_u32(t + 0x3C, 0x100);
    g_set_u8(t + 0x103, 0x81);
    Gs().collision_groups = t;
    Flag_Set(6, 107, 1);
    Roam_Exits(a);
    // Closing sets the bits 0x60 and keeps the others: 0x81 becomes 0xE1. Opening takes the same
    // two bits away again.
    EXPECT_EQ(g_u8(t + 0x103), 0xE1);
    EXPECT_EQ(RoamAt(a).closed_exits, 1);
    Flag_Set(6, 107, 0);
    Roam_Exits(a);
    EXPECT_EQ(g_u8(t + 0x103), 0x81);
    EXPECT_EQ(RoamAt(a).closed_exits, 0);
    // A table of 13 groups has no group 13: nothing is written.
    g_set_u8(t, 13);
    // The offset stays valid, so only the count in the first byte can keep the mask from being
    // written. The node itself is still marked closed.
    g_set_u32(t + 0x3C, 0x100);
    Flag_Set(6, 107, 1);
    Roam_Exits(a);
    EXPECT_EQ(g_u8(t + 0x103), 0x81);
    EXPECT_NE(RoamNodeAt(a, 1).flags & kRoamClosed, 0);
    // With no collision table at all the pass has to finish without reading one. The room's own
    // table is restored right after.
    Gs().collision_groups = 0;
    Roam_Exits(a);
    Gs().collision_groups = saved;
    Flag_Set(6, 107, 0);
}

// ---- The wall turn ----------------------------------------------------------------

TEST_F(RoamTest, AWallTurnsItTheWayItActuallyWent) {
    // A step of 120 from z = 350 would reach 470, but the body's circle of 600 stops at about 400.
    // At yaw 400 the step is about 69 in x and 98 in z; the ledge leaves at most 50 of the z part,
    // so the way gone points more toward x than the yaw did.
    struct Row {
        const char* what;
        i16 z, yaw;
        bool pushed;
    } rows[] = {
        {"no wall: the yaw stays", -3000, 0, false},
        // The ledge at z = 1000 stands 650 ahead of the body's 600 circle.
        {"straight into the ledge: the way it went is its yaw, turned by 3 more", 350, 0, true},
        {"at a slant: it slides along the ledge", 350, 400, true},
    };
    for (const Row& r : rows) {
        // Standing in a hiding place whose flag keeps it there, moving on.
        const GuestAddr a = Placed(Graph({{0, -3000, 0x04, 9}, {-4000, -4000}}, {{0, 1, 10}}), 0, r.z);
        // The player stands far to the side, so that he does not take part in the movement.
        ObjAt(P()).x = -4000;
        Flag_Set(7, 9, 1);
        RoamAt(a).current = 0;
        ObjAt(a).state_word = 0x0104;
        ObjAt(a).yaw = r.yaw;
        ObjAt(a).move[2] = 120;
        Roam_Type(a);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(RoamAt(a).wall_pushed, r.pushed ? 1 : 0) << r.what;
        // The yaw from before the turn is kept in wall_yaw whether or not a wall was met, so it
        // has to be stored before the new yaw is written.
        EXPECT_EQ(RoamAt(a).wall_yaw, r.yaw) << r.what;
        if (!r.pushed) {
            EXPECT_EQ(o.yaw, r.yaw) << r.what;
            continue;
        }
        EXPECT_LT(o.z, 401) << r.what;
        // The expected yaw is the direction from the previous position to the new one. If it
        // equals the old yaw the turn would change nothing and the actor would push straight on,
        // so 3 is added.
        i32 went = static_cast<i32>(Angle_XZ(a + offsetof(ObjectRecord, prev_x), a + offsetof(ObjectRecord, x)));
        if (went == r.yaw) went += 3;
        EXPECT_EQ(o.yaw, went) << r.what;
        if (r.yaw == 0) {
            EXPECT_EQ(o.yaw, 3) << r.what;
        } else {
            EXPECT_GT(o.yaw, r.yaw) << r.what << ": turned toward the ledge's line";
        }
    }
}

// ---- The touch --------------------------------------------------------------------

TEST_F(RoamTest, TouchingThePlayerGivesHimAHitReactionWithoutDamage) {
    // The two stand 300 apart, well inside the actor's body circle of 600.
    const GuestAddr a = Placed(Graph({{-4000, -4000}, {4000, -4000}}, {{0, 1, 10}}), 0, -300);
    ObjectRecord& p = ObjAt(P());
    p.x = 0;
    p.z = 0;
    // The damage and the variant start with odd values, so the checks can show that the first is
    // cleared and the second survives in the top byte of the state word.
    p.hit_damage = 77;
    p.variant = 9;
    Roam_Bump(a);
    EXPECT_EQ(p.state_word, 0x09000002u) << "top 2, action and step 0";
    EXPECT_EQ(p.hit_damage, 0);
    EXPECT_EQ(p.hit_marks, 1);
    // Already hit: nothing; far: nothing.
    p.state_word = 0x0001;
    // hit_marks is still 1 from the first touch, and that alone must block the second one, since
    // the player has not moved.
    p.hit_damage = 5;
    Roam_Bump(a);
    EXPECT_EQ(p.hit_damage, 5);
    EXPECT_EQ(p.state_word, 1u);
    // With the mark cleared, only the distance of 3300 is left as a reason for nothing to happen.
    p.hit_marks = 0;
    p.z = 3000;
    Roam_Bump(a);
    EXPECT_EQ(p.state_word, 1u);
}

}  // namespace
}  // namespace creature_test
