// Carving the room's pool block: counts from the ScriptBlock header, the base
// pointers at the exact record sizes, the zero fill bounded by the block, a
// block outside committed memory refused with the loader's message, and the
// reset.
#include <gtest/gtest.h>

#include <string>

#include "guest/memory.h"
#include "guest/quit.h"
#include "state/game_state.h"
#include "state/room_pools.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

using namespace room_test;

class RoomPools : public RoomTest {};

// Every pool byte 0 still gives 1 object, 1 stage effect, 12 object effects
// and 25 parts.
TEST_F(RoomPools, ZeroBytesGiveTheMinimumPools) {
    MakeRoom({});
    EXPECT_EQ(ObjectCount(), 1u);
    EXPECT_EQ(EffectCount(), 0u);
    EXPECT_EQ(StageEffCount(), 1u);
    EXPECT_EQ(ObjEffCount(), 12u);
    EXPECT_EQ(g_u8(kThreadCountByte), 0u);
    EXPECT_EQ(PartCount(), 25u);
    const GameState& gs = Gs();
    EXPECT_EQ(gs.objects, kPoolBlock);
    EXPECT_EQ(gs.effect_objects, kPoolBlock + 608);
    EXPECT_EQ(gs.stage_effects, kPoolBlock + 608);
    EXPECT_EQ(gs.obj_effects, kPoolBlock + 608 + 52);
    EXPECT_EQ(g_u32(kThreadArrayWord), kPoolBlock + 608 + 52 + 12 * 112);
    EXPECT_EQ(gs.parts, kPoolBlock + 608 + 52 + 12 * 112);
}

TEST_F(RoomPools, PoolsFollowEachOtherByRecordSize) {
    PoolBytes p;
    p.objects_minus1 = 9;
    p.enemy_floor = 4;
    p.effects = 60;
    p.effect_front = 7;
    p.stages_minus1 = 5;
    p.stage_script = 3;
    p.obj_effs_minus12 = 8;
    p.obj_eff_reserve = 2;
    p.threads = 6;
    WriteRoom(p);
    // The block starts with a pattern that the carve must wipe up to its end.
    const u32 size = 10 * (608 + 25 * 204) + 60 * 172 + 6 * 52 + 20 * 112 + 6 * 164;
    g_fill(kPoolBlock, 0xA5, size + 16);
    Room_AllocObjects(kRoomHeader);

    const GameState& gs = Gs();
    const GuestAddr effects = kPoolBlock + 10 * 608;
    const GuestAddr stages = effects + 60 * 172;
    const GuestAddr obj_effs = stages + 6 * 52;
    const GuestAddr threads = obj_effs + 20 * 112;
    const GuestAddr parts = threads + 6 * 164;
    EXPECT_EQ(gs.objects, kPoolBlock);
    EXPECT_EQ(gs.effect_objects, effects);
    EXPECT_EQ(gs.stage_effects, stages);
    EXPECT_EQ(gs.obj_effects, obj_effs);
    EXPECT_EQ(g_u32(kThreadArrayWord), threads);
    EXPECT_EQ(gs.parts, parts);
    EXPECT_EQ(parts + 250 * 204, kPoolBlock + size);

    EXPECT_EQ(ObjectCount(), 10u);
    EXPECT_EQ(EffectCount(), 60u);
    EXPECT_EQ(StageEffCount(), 6u);
    EXPECT_EQ(ObjEffCount(), 20u);
    EXPECT_EQ(g_u8(kThreadCountByte), 6u);
    EXPECT_EQ(PartCount(), 250u);
    EXPECT_EQ(gs.first_enemy_slot, 4u);
    EXPECT_EQ(gs.front_effect_reserve, 7u);
    EXPECT_EQ(gs.stage_effect_reserve, 3u);
    EXPECT_EQ(gs.obj_effect_reserve, 2u);

    u32 nonzero = 0;
    for (u32 i = 0; i < size; ++i) nonzero += g_u8(kPoolBlock + i) != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(g_u8(kPoolBlock + size), 0xA5);
}

// A room file whose block (or script block) lies outside committed memory:
// nothing is written and the run ends with the loader's text for the room file.
TEST_F(RoomPools, BlockOutsideCommittedMemoryEndsTheRun) {
    struct Case {
        const char* what;
        GuestAddr block;
        GuestAddr script;
    } cases[] = {
        {"block runs past the end", kGuestEnd - 0x1000, kScriptBlock},
        {"block below guest memory", 0x100000, kScriptBlock},
        {"block wraps the address space", 0xFFFFF000, kScriptBlock},
        {"script block outside", kPoolBlock, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quit_Reset();
        WriteRoom({.objects_minus1 = 3, .effects = 10});
        RoomHeaderAt(kRoomHeader).pool_block = c.block;
        RoomHeaderAt(kRoomHeader).script_block = c.script;
        Gs().loaded_room_file = 300;
        Gs().objects = 0x12345678;
        g_set_u32(kObjectCount, 77);
        if (c.block >= kGuestLow && c.block < kGuestEnd) g_fill(c.block, 0xA5, kGuestEnd - c.block);
        testing::internal::CaptureStderr();
        Room_AllocObjects(kRoomHeader);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Vessane: data file 300 ("), std::string::npos) << err;
        EXPECT_NE(err.find(") could not be read."), std::string::npos) << err;
        EXPECT_TRUE(Quit_Requested());
        EXPECT_EQ(Quit_ExitCode(), 1);
        EXPECT_EQ(Gs().objects, 0x12345678u);
        EXPECT_EQ(ObjectCount(), 77u);
        if (c.block >= kGuestLow && c.block < kGuestEnd) {
            EXPECT_EQ(g_u8(c.block), 0xA5);
            EXPECT_EQ(g_u8(kGuestEnd - 1), 0xA5);
        }
    }
}

// The largest room the header can declare still fits when placed low enough.
TEST_F(RoomPools, LargestBlockEndingAtTheTopIsTaken) {
    const u32 size = 256 * (608 + 25 * 204) + 255 * 172 + 256 * 52 + 267 * 112 + 255 * 164;
    const GuestAddr block = kGuestEnd - size;
    WriteRoom({.objects_minus1 = 255, .effects = 255, .stages_minus1 = 255, .obj_effs_minus12 = 255, .threads = 255},
              block);
    g_set_u8(kGuestEnd - 1, 0xA5);
    Room_AllocObjects(kRoomHeader);
    EXPECT_FALSE(Quit_Requested());
    EXPECT_EQ(PartCount(), 6400u);
    EXPECT_EQ(Gs().parts + 6400 * 204, kGuestEnd);
    EXPECT_EQ(g_u8(kGuestEnd - 1), 0);
}

TEST_F(RoomPools, ResetEmptiesCountsAndSwitchesRoomLightsOff) {
    MakeRoom({.objects_minus1 = 3, .effects = 10, .threads = 2});
    g_fill(GsAddr(0x94C), 0x5A, 240);
    for (u32 k = 0; k < 10; ++k) g_set_u8(GsAddr(0x94C + 24 * k + 0xC), 0xC3);
    Room_Reset();
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(EffectCount(), 0u);
    EXPECT_EQ(StageEffCount(), 0u);
    EXPECT_EQ(ObjEffCount(), 0u);
    EXPECT_EQ(PartCount(), 0u);
    for (u32 k = 0; k < 10; ++k) {
        EXPECT_EQ(g_u8(GsAddr(0x94C + 24 * k + 0xC)), 0xC2) << k;
        EXPECT_EQ(g_u8(GsAddr(0x94C + 24 * k + 0xB)), 0x5A) << k;
    }
    EXPECT_EQ(g_u8(GsAddr(0x94C + 240)), 0u);
    // The thread count belongs to the script; the reset leaves it.
    EXPECT_EQ(g_u8(kThreadCountByte), 2u);
}

}  // namespace
