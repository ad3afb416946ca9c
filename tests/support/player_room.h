// A room for the player tests: the pools carved by Room_AllocObjects, area 0's
// kind tables, the character's files marked resident so Stage_Load loads
// nothing, a 15-part body at the player's model address with the weapon
// files' two animation sets (62 animations each, lengths chosen per
// animation), collision groups with a ledge, dummy targets, and runs of the
// player's handler with the pad words written every frame.
//
// The room (x/z plane, y grows downwards):
//   - a wall square of side 10000 around the origin, on layers 0 to 2 (walls
//     and the ledge are no floors);
//   - the ground floor at y = 0 for z below 1000 (layer 0);
//   - a raised floor at y = -2000 for z from 1000 (layer 2), behind a ledge
//     segment at z = 1000 whose flags are 0x85 with facing quadrant 0 (a
//     player facing +z in front of it climbs up).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "guest/types.h"
#include "support/collision_data.h"
#include "support/guest_machine.h"

namespace player_test {

inline constexpr GuestAddr kPlayerModelAddr = 0x662500;
inline constexpr GuestAddr kSetWeapon = 0x665D00;
inline constexpr GuestAddr kSetHeavy = 0x665D7C;
inline constexpr u32 kSetAnims = 62;
inline constexpr u32 kBodyParts = 15;
inline constexpr GuestAddr kAnimRecords = 0x640000;  // the animations, one fixed-size block each
inline constexpr u32 kAnimBlock = 0x400;
inline constexpr i16 kLedgeZ = 1000;
inline constexpr i16 kRaisedY = -2000;
inline constexpr u8 kLedgeFlags = 0x85;

// The pad words of one frame.
struct Pad {
    u16 held = 0;
    u16 pressed = 0;
};

// The collision groups of the room; `ledge_flags` are the ledge segment's.
std::vector<CollGroupDesc> RoomGroups(u8 ledge_flags = kLedgeFlags);

// An open room instead: walls around +-20000 (layers 0 to 2) and one flat
// floor at y = 0 (layer 0) over all of it.
std::vector<CollGroupDesc> OpenRoomGroups();

class PlayerRoomTest : public GuestTest {
   protected:
    void SetUp() override;
    void TearDown() override;

    // The character, weapon word and game type; the files they name resident.
    void SetCharacter(u32 character, u16 weapon_word = 0, u32 game_type = 0);
    // Animation n (0..92; set 0x665D00 entry k is animation k, set 0x665D7C
    // entry k is animation k + 31) gets `frames` frames at the normal step.
    void SetAnimLength(u32 n, u32 frames);
    // Puts the player in the room through its init state (Player_Init), at
    // (x, y, z) facing yaw, standing.
    void EnterPlayer(i16 x, i16 y, i16 z, i16 yaw);
    // An active, visible, hittable (flags bit 3) object with a 3-part body
    // and one hit sphere on part `sphere_part`; its address.
    GuestAddr MakeTarget(u32 slot, i16 x, i16 y, i16 z, u8 sphere_part = 1);
    // A shot's frame for Weapon_Hit: from the origin straight along +z (the
    // shot's y axis), both records taken from the guest heap.
    struct ShotFrame {
        GuestAddr matrix, origin;
    };
    static ShotFrame ShotAlongZ();
    // n frames of the player's handler; pad(i) gives frame i's pad words,
    // written to the held and pressed words (both pairs) and the raw pressed
    // word 0x87DC12 before each frame.
    void Run(u32 frames, const std::function<Pad(u32)>& pad);
    void Run(u32 frames, Pad pad = {}) {
        Run(frames, [pad](u32) { return pad; });
    }

    GuestAddr player() const;
    GuestAddr objects_ = 0;
};

}  // namespace player_test
