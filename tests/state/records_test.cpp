// The shared object and effect records sit where the game's data expects
// them: records laid over guest memory read back the bytes written at their
// documented offsets, and the GameState fields of the room pools name the
// guest addresses the rest of the game uses.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/stage_eff_record.h"
#include "support/guest_machine.h"

namespace {

// The tests write raw bytes at literal offsets and read them through the typed record views, or
// write one view and read another that covers the same bytes. A field that moved or changed width
// therefore shows up as a wrong value. The fixture adds nothing to GuestTest, and the tests that
// need guest memory lay their records from kAt on.
constexpr GuestAddr kAt = 0x610000;

class Records : public GuestTest {};

TEST_F(Records, GameStatePoolFieldsLieAtTheirGuestAddresses) {
    struct Case {
        u32 offset;
        GuestAddr addr;
    } cases[] = {
        {offsetof(GameState, scene_light_on), 0x87DE2F},
        {offsetof(GameState, camera_view_zone), 0x87E5DC},
        {offsetof(GameState, effect_chain_head), 0x87E672},
        {offsetof(GameState, game_type), 0x87E747},
        {offsetof(GameState, parts), 0x87E758},
        {offsetof(GameState, obj_effects), 0x87E75C},
        {offsetof(GameState, objects), 0x87E760},
        {offsetof(GameState, effect_objects), 0x87E764},
        {offsetof(GameState, stage_effects), 0x87E768},
        {offsetof(GameState, lights), 0x87E76C},
        {offsetof(GameState, front_effect_reserve), 0x87E890},
        {offsetof(GameState, first_enemy_slot), 0x87E89C},
        {offsetof(GameState, progress.character), 0x87EEAF},
        {offsetof(GameState, progress.weapon_word), 0x87EED4},
        {offsetof(GameState, progress.room_kills), 0x87F0F0},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists each field that moved, by its
    // offset in hex.
    for (const Case& c : cases) EXPECT_EQ(GsAddr(c.offset), c.addr) << std::hex << c.offset;
}

TEST_F(Records, ObjectFieldsReadTheBytesAtTheirOffsets) {
    g_set_i16(kAt + 0x42, -1234);
    // Guest words are little-endian, so 0x04030201 puts 1, 2, 3 and 4 in bytes 0x54 to 0x57, which
    // state, action, step and variant read in that order.
    g_set_u32(kAt + 0x54, 0x04030201);
    g_set_u8(kAt + 0x58, 16);
    g_set_u32(kAt + 0x64, 0x612345);
    g_set_u16(kAt + 0x16E, 768);
    // Lights start at 0x190 and take 24 bytes each, so this is byte 0x0C of the second one. Using
    // index 1 checks the stride as well as the field offset.
    g_set_u8(kAt + 0x190 + 24 + 0x0C, 1);
    const ObjectRecord& o = ObjAt(kAt);
    EXPECT_EQ(o.y, -1234);
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(o.action, 2);
    EXPECT_EQ(o.step, 3);
    EXPECT_EQ(o.variant, 4);
    EXPECT_EQ(o.kind, 16);
    EXPECT_EQ(o.parts, 0x612345u);
    EXPECT_EQ(o.yaw_limit, 768);
    EXPECT_EQ(o.lights[1].flags, 1);
}

TEST_F(Records, EffectViewsShareTheirBytes) {
    EffectObject& e = EffAt(kAt);
    // The low half lands in param[0] and the high half in param[1].
    e.descriptor = 0x00020001;
    EXPECT_EQ(e.param[0], 1);
    EXPECT_EQ(e.param[1], 2);
    e.size_y = 7;
    EXPECT_EQ(e.drop_count, 7);

    StageEffRecord& s = StageEffAt(kAt + 0x400);
    // 2200 is 0x0898: jet reads both bytes, while live reads only the low one, 0x98 or 152.
    g_set_i16(kAt + 0x400 + 0x18, 2200);
    EXPECT_EQ(s.flame.jet, 2200);
    EXPECT_EQ(s.slots.live, 2200 & 0xFF);
    g_set_u8(kAt + 0x400 + 0x1A, 9);
    EXPECT_EQ(s.water.unit, 9);
}

TEST_F(Records, ModelEntriesFollowTheHeader) {
    g_set_u32(kAt + 0x14, 3);
    // Entries are 20 bytes each from 0x1C on, so entry 2 starts at 0x44. Its parent byte at +6 is
    // signed, which makes 0xFF read as -1.
    g_set_i16(kAt + 0x1C + 2 * 20, 55);
    g_set_u8(kAt + 0x1C + 2 * 20 + 6, 0xFF);
    EXPECT_EQ(ModelAt(kAt).part_count, 3u);
    EXPECT_EQ(ModelPartAt(kAt, 2).offset[0], 55);
    EXPECT_EQ(ModelPartAt(kAt, 2).parent, -1);
}

}  // namespace
