// The movement states by pad script, their exits, the climb and the probes.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "player/player.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/player_room.h"

namespace {

using namespace player_test;

constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;

class PlayerMoves : public PlayerRoomTest {
protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
};

TEST_F(PlayerMoves, EntersStanding) {
    EnterPlayer(0, 0, 0, 0);
    EXPECT_EQ(P().state_word, 1u);
    Run(1);
    EXPECT_EQ(P().state_word, 0x00010001u);
    Run(5, Pad{kUp, 0});
    printf("%08x %d %d %d\n", P().state_word, P().x, P().y, P().z);
}

}  // namespace
