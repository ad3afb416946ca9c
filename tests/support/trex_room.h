// The TRex tests' room, on the creature room: a 17-part TRex made through its
// own start-up (its model written at the fixed model address for the
// start-up only, the animation block there kept), playing the room's
// animations (entry k of set 0x665D00 is animation k, lengths chosen per
// test), frame-flag bitmaps per animation, the random state seeded, and a
// search for a seed whose next draws pass a test.
#pragma once
#include <functional>
#include <vector>

#include "guest/types.h"
#include "support/creature_room.h"

namespace creature_test {

inline constexpr GuestAddr kRoomAnimSet = 0x665D00;
inline constexpr u32 kTRexParts = 17;

class TRexRoomTest : public CreatureRoomTest {
protected:
    void SetUp() override;

    // A TRex in slot `slot` through TRex_Init in the mode's setting (stage,
    // room and game type written for it), object kind 3, then playing the
    // room's animations from animation 0.
    GuestAddr MakeTRex(u32 slot, i16 x, i16 z, u32 mode, i16 yaw = 0);
    // TRex_Init on the creature, its model written at the fixed address for
    // the call only.
    void InitTRex(GuestAddr trex);
    // The frame-flag bit of every frame of animation n (0 or 1).
    void SetFrameFlag(u32 n, u32 bit);
    // The next n draws of Rand8, the state left as it was.
    std::vector<u32> Draws(u32 n);
    // Seeds the random state with the first seed whose next draws pass the test.
    void SeedWhere(u32 n, const std::function<bool(const std::vector<u32>&)>& ok);
    // How many draws lie between a state and the current one (up to 16; 99
    // when none fits).
    static u32 DrawsSince(u16 before);
};

}  // namespace creature_test
