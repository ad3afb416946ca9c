// The TRex tests' room, on the creature room: a 17-part TRex made through its
// own start-up (the creature room's start-up run, with the model at the
// family's fixed address), playing the room's animations (entry k of set
// 0x665D00 is animation k, lengths chosen per test), the random state seeded.
#pragma once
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
};

}  // namespace creature_test
