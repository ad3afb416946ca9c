// Script op 0x4C plays its flash record through Flash_Play in the room's
// light slots and goes on in the same frame.
#include <gtest/gtest.h>

#include "creatures/creature_services.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "world/lights.h"
#include "world/script_ops_fixture.h"

namespace {

using namespace script_ops_test;

TEST_F(ScriptOps, FlashOpPlaysTheRecordInARoomSlot) {
    g_set_u8(kFree, 0x0C);
    g_set_u8(kFree + 1, 1);
    a.GameOp(0x4C, {static_cast<i32>(kFree)}, true).Load(0, Imm(1)).Store(0, Global(1)).Return();
    Begin();
    Frame();
    EXPECT_EQ(G(1), 1);
    EXPECT_EQ(Gs().lights[0].script, kFree);
    EXPECT_EQ(Gs().lights[0].cursor_b, kFree + 0x0C);
    EXPECT_EQ(Gs().lights[0].flags, 0x41);
}

}  // namespace
