// The roaming animal of stage 3 (object kind 22): a harmless creature that
// walks a waypoint graph laid out in the room data, hides at hiding places,
// flees from the player and from shots, and leaves the room through exits.
// The room it lives in is saved with the progress (GameState +0x1274), so it
// shows up only where it last fled to. It has no hit points and never dies;
// touching the player gives him a light hit reaction without damage.
//
// The graph (its address in ObjectRecord +0x1C0) is outside input: a graph
// that is missing, has no nodes or more than 32, or does not fit in guest
// memory makes the actor vanish at its start, and an edge naming a node past
// the count is skipped everywhere.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// One waypoint.
struct RoamNode {
    i16 x;      // +0
    i16 done;   // +2: the path search's done mark (read as y when the node is a point)
    i16 z;      // +4
    u8 flags;   // +6: kRoamNode* bits
    u8 number;  // +7: exit number (exits), flag bit of group 7 (hiding places)
};

// One edge between two waypoints.
struct RoamEdge {
    u8 a, b;        // +0: the two nodes
    i16 length;     // +2
    u8 unused4[4];  // +4
};

// The actor's private area from +0x1C0.
struct RoamView {
    GuestAddr graph;  // +0x1C0: the waypoint graph
    u16 node_count;   // +0x1C4: copied from the graph
    u16 edge_count;   // +0x1C6
    GuestAddr nodes;  // +0x1C8: the node array
    GuestAddr edges;  // +0x1CC: the edge array
    u8 current;       // +0x1D0: the next node to reach
    u8 target;        // +0x1D1: where the run ends
    u8 hidings;       // +0x1D2: hidings ended
    u8 wall_pushed;   // +0x1D3: a wall moved the actor in the last frame
    u16 hide_time;    // +0x1D4
    u8 unused1d6[2];  // +0x1D6
    i16 wall_yaw;     // +0x1D8: the yaw before the wall test
    u8 unused1da[2];  // +0x1DA
    i32 flight;       // +0x1DC: flight distance (2500 at start, grows randomly)
    u8 closed_exits;  // +0x1E0: closed exits counted in room 4 this frame
};

// The shared work area (one actor at a time).
struct RoamWork {
    u8 targets[32];   // 0x74AF18: exits and hiding places
    u8 pred[32];      // 0x74AF38: predecessors of the path search
    u8 exits[32];     // 0x74AF58: exits
    u8 target_count;  // 0x74AF78
    u8 exit_count;    // 0x74AF79
    u8 last_resort;   // 0x74AF7A: the node with flag bit 6 (node count when none)
    u8 fallback;      // 0x74AF7B: the first node usable as a walk target (node count when none)
};

#pragma pack(pop)

static_assert(sizeof(RoamNode) == 8);
static_assert(offsetof(RoamNode, z) == 4);
static_assert(offsetof(RoamNode, flags) == 6);
static_assert(offsetof(RoamNode, number) == 7);
static_assert(sizeof(RoamEdge) == 8);
static_assert(offsetof(RoamEdge, length) == 2);
static_assert(sizeof(RoamView) == 0x21);
static_assert(offsetof(RoamView, node_count) == 0x04);
static_assert(offsetof(RoamView, edge_count) == 0x06);
static_assert(offsetof(RoamView, nodes) == 0x08);
static_assert(offsetof(RoamView, edges) == 0x0C);
static_assert(offsetof(RoamView, current) == 0x10);
static_assert(offsetof(RoamView, target) == 0x11);
static_assert(offsetof(RoamView, hidings) == 0x12);
static_assert(offsetof(RoamView, wall_pushed) == 0x13);
static_assert(offsetof(RoamView, hide_time) == 0x14);
static_assert(offsetof(RoamView, wall_yaw) == 0x18);
static_assert(offsetof(RoamView, flight) == 0x1C);
static_assert(offsetof(RoamView, closed_exits) == 0x20);
static_assert(sizeof(RoamWork) == 0x64);
static_assert(offsetof(RoamWork, pred) == 0x20);
static_assert(offsetof(RoamWork, exits) == 0x40);
static_assert(offsetof(RoamWork, target_count) == 0x60);
static_assert(offsetof(RoamWork, fallback) == 0x63);

inline constexpr u32 kRoamViewAt = 0x1C0;
inline constexpr GuestAddr kRoamWork = 0x74AF18;
inline constexpr u32 kRoamMaxNodes = 32;

// Node flag bits.
inline constexpr u8 kRoamExit = 0x01;
inline constexpr u8 kRoamClosed = 0x02;
inline constexpr u8 kRoamHide = 0x04;
inline constexpr u8 kRoamSpecialExit = 0x08;
inline constexpr u8 kRoamFleeNode = 0x10;
inline constexpr u8 kRoamAltFlag = 0x20;     // the exit's story flag is 124 instead of 106
inline constexpr u8 kRoamLastResort = 0x40;  // room 4's target when three exits are closed
inline constexpr u8 kRoamNotWalkTarget = 0x1D;

// The image: tables, flight radii by room, shapes.
inline constexpr GuestAddr kRoamRadii = 0x7208AC;  // i32 by room; rooms 3-5 are this actor's
inline constexpr GuestAddr kRoamBody = 0x7208C8, kRoamSphere = 0x7208D4;
inline constexpr GuestAddr kRoamMain = 0x7208E0, kRoamAct = 0x7208F4;
inline constexpr u32 kRoamMainEntries = 5, kRoamActEntries = 3;
inline constexpr i32 kRoamNoPath = 30000;
inline constexpr u32 kRoamNoNode = 900000000;

inline RoamView& RoamAt(GuestAddr actor) noexcept { return g_ref<RoamView>(actor + kRoamViewAt); }
inline RoamWork& RoamW() noexcept { return g_ref<RoamWork>(kRoamWork); }
inline RoamNode& RoamNodeAt(GuestAddr actor, u32 i) noexcept { return g_ref<RoamNode>(RoamAt(actor).nodes + 8 * i); }

u32 Roam_Type(u32 actor) noexcept;
u32 Roam_Init(u32 actor) noexcept;
u32 Roam_Start(u32 actor) noexcept;
u32 Roam_Hit(u32 actor) noexcept;
u32 Roam_Normal(u32 actor) noexcept;
u32 Roam_Walk(u32 actor) noexcept;
u32 Roam_Wait(u32 actor) noexcept;
u32 Roam_Run(u32 actor) noexcept;
// Sets flags bit 30: the record is switched off at the end of the frame.
u32 Obj_Vanish(u32 object) noexcept;

// Refreshes the closed bit of every exit from the story flags.
void Roam_Exits(GuestAddr actor) noexcept;
// The nearest node the actor sees in a straight line, or -1; out (a u32)
// gets its squared XZ distance (900,000,000 when none).
i32 Roam_Nearest(GuestAddr actor, GuestAddr out) noexcept;
// Shortest paths from the current node into the predecessor table.
void Roam_Path(GuestAddr actor) noexcept;
// The node offered as a flight target against the best class so far (0..3);
// the new best (the target set when it rose).
u32 Roam_Pick(GuestAddr actor, u32 node, u32 best) noexcept;
// The player's light hit reaction without damage when the two touch.
void Roam_Bump(GuestAddr actor) noexcept;
// Makes the node on the way to the target the current node: 1, or 0 when
// the predecessors do not lead back to the current node within the node
// count (the current node is left as it was).
u32 Roam_NextNode(GuestAddr actor) noexcept;
