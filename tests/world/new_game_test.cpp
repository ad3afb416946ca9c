// Game_ClearState, the checkpoint copies and Game_NewState.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/guest_machine.h"
#include "world/new_game.h"

namespace {

u32 Pattern(u32 i) { return static_cast<u8>(0x5A ^ (i * 7)); }

void FillPattern(u32 first, u32 end) {
    for (u32 i = first; i < end; ++i) g_set_u8(GsAddr(i), static_cast<u8>(Pattern(i)));
}

class GameStateRoutines : public GuestTest {
   protected:
    void SetUp() override { GuestTest::SetUp(); }
};

TEST_F(GameStateRoutines, ClearStateZeroesExactlyTheGameControlWords) {
    FillPattern(0, kGameStateSize);
    RoutineCall(rid::Game_ClearState, 0);
    for (u32 i = 0; i < kGameStateSize; ++i) {
        const u32 want = (i >= 0x664 && i < 0x76C) ? 0 : Pattern(i);
        ASSERT_EQ(g_u8(GsAddr(i)), want) << std::hex << "+0x" << i;
    }
    // Spelled out: the bytes on each side, the camera block and the progress.
    EXPECT_EQ(g_u8(GsAddr(0x663)), Pattern(0x663));
    EXPECT_EQ(g_u8(GsAddr(0x76C)), Pattern(0x76C));
    EXPECT_EQ(g_u8(VSN_GS_ADDR(camera_matrix)), Pattern(0x778));
    EXPECT_EQ(g_u8(VSN_GS_ADDR(progress)), Pattern(0x108C));
}

// A checkpoint taken at room entry and loaded after a death brings back the
// items, points, saved flags and entry position; flags of the room-time groups
// are not part of it.
TEST_F(GameStateRoutines, CheckpointLoadRestoresTheProgressAndTheEntryPosition) {
    GameState& gs = Gs();
    ProgressBlock& p = gs.progress;
    p.weapons[0] = {1, 2, 0, 5, 100, 100};
    p.recovery[1] = {1, 27, 0, 0, 3, 5};
    p.points = 4321;
    p.points_earned = 9876;
    Flag_Set(GameFlag{kFlagGroupFloorItems, 33}, 1);
    Flag_Set(GameFlag{kFlagGroupItems, 90}, 1);
    Flag_Set(GameFlag{kFlagGroupRooms, 12}, 1);
    gs.entry_pos[0] = 1500;
    gs.entry_pos[1] = -2000;
    gs.entry_pos[2] = 700;
    gs.entry_dir = 1024;
    RoutineCall(rid::Checkpoint_Save, 0);
    EXPECT_EQ(p.saved_pos[0], 1500);
    EXPECT_EQ(p.saved_dir, 1024);

    // Play on: items used, points spent, a floor item taken, a new room visited,
    // a door passed, and room-time flags raised.
    p.weapons[0].count = 17;
    p.recovery[1] = {};
    p.points = 21;
    Flag_Set(GameFlag{kFlagGroupFloorItems, 34}, 1);
    Flag_Set(GameFlag{kFlagGroupItems, 90}, 0);
    Flag_Set(GameFlag{kFlagGroupRooms, 13}, 1);
    Flag_Set(kFlagPauseRequest, 1);
    Flag_Set(kFlagTimerShown, 1);
    Flag_Set(GameFlag{7, 4}, 1);
    Flag_Set(GameFlag{10, 200}, 1);
    gs.entry_pos[0] = -3;
    gs.entry_dir = 7;

    RoutineCall(rid::Checkpoint_Load, 0);
    EXPECT_EQ(p.weapons[0].count, 100);
    EXPECT_EQ(p.recovery[1].item, 27);
    EXPECT_EQ(p.recovery[1].count, 3);
    EXPECT_EQ(p.points, 4321);
    EXPECT_EQ(p.points_earned, 9876);
    EXPECT_EQ(Flag_Check(GameFlag{kFlagGroupFloorItems, 33}), 1u);
    EXPECT_EQ(Flag_Check(GameFlag{kFlagGroupFloorItems, 34}), 0u);
    EXPECT_EQ(Flag_Check(GameFlag{kFlagGroupItems, 90}), 1u);
    EXPECT_EQ(Flag_Check(GameFlag{kFlagGroupRooms, 13}), 0u);
    EXPECT_EQ(gs.entry_pos[0], 1500);
    EXPECT_EQ(gs.entry_pos[1], -2000);
    EXPECT_EQ(gs.entry_pos[2], 700);
    EXPECT_EQ(gs.entry_dir, 1024);
    // The room-time groups keep what happened since.
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 1u);
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 1u);
    EXPECT_EQ(Flag_Check(GameFlag{7, 4}), 1u);
    EXPECT_EQ(Flag_Check(GameFlag{10, 200}), 1u);
}

// The save copies the entry position first, so the copy holds it; the load
// puts the block back first, so the position comes from the checkpoint's copy.
TEST_F(GameStateRoutines, CheckpointCopiesRunInTheirOrder) {
    GameState& gs = Gs();
    gs.entry_pos[1] = 111;
    RoutineCall(rid::Checkpoint_Save, 0);
    EXPECT_EQ(gs.checkpoint.saved_pos[1], 111);
    gs.progress.saved_pos[1] = 222;  // the live block's saved position is overwritten by the load
    gs.checkpoint.saved_pos[1] = 333;
    RoutineCall(rid::Checkpoint_Load, 0);
    EXPECT_EQ(gs.progress.saved_pos[1], 333);
    EXPECT_EQ(gs.entry_pos[1], 333);
    EXPECT_EQ(std::memcmp(&gs.progress, &gs.checkpoint, sizeof(ProgressBlock)), 0);
}

constexpr GuestAddr kRoomRecords = 0x610000;

// Stage 1's AreaRecord and its RoomRecords, with room 1's entry at +8..+0xE.
void PlaceStartRoom(i16 x, i16 y, i16 z, i16 dir) {
    g_set_u32(kAreaRecords + 24 * 1, kRoomRecords);
    const GuestAddr rec = kRoomRecords + 24 * 1;
    g_set_u16(rec, 1);
    g_set_i16(rec + 8, x);
    g_set_i16(rec + 0xA, y);
    g_set_i16(rec + 0xC, z);
    g_set_i16(rec + 0xE, dir);
}

// Bits of group 5 that are set, as a list.
std::vector<u32> FloorItemsTaken() {
    std::vector<u32> bits;
    for (u32 b = 0; b < 128; ++b)
        if (Flag_Check(GameFlag{kFlagGroupFloorItems, static_cast<u8>(b)})) bits.push_back(b);
    return bits;
}

TEST_F(GameStateRoutines, NewStateFillsItsStepsForEachDifficulty) {
    std::vector<u32> normal = {75, 79, 85, 89, 101, 102, 103, 104, 109, 110};
    std::vector<u32> hard;
    for (u32 b = 64; b < 128; ++b)
        if (b != 72 && b != 74 && b != 92 && b != 100 && b != 105 && b != 111) hard.push_back(b);
    ASSERT_EQ(hard.size(), 58u);
    struct Case {
        u8 difficulty;
        const std::vector<u32> taken;
    } cases[] = {{0, {}}, {1, normal}, {2, hard}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.difficulty));
        FreshGuest();
        PlaceStartRoom(-1200, -3000, 4500, 2048);
        ProgressBlock& p = Gs().progress;
        p.difficulty = c.difficulty;
        p.points = 777;
        p.clear_count = 3;
        p.play_clock = 5000;
        p.room = 9;
        Flag_Set(GameFlag{kFlagGroupItems, 90}, 1);  // an owned item
        g_set_u16(kRand8State, 0x1234);
        const u32 draw = Rand8();
        const u16 after_one_draw = g_u16(kRand8State);
        g_set_u16(kRand8State, 0x1234);

        RoutineCall(rid::Game_NewState, 0);

        EXPECT_EQ(p.room, 1);
        EXPECT_EQ(p.stage, 1);
        EXPECT_EQ(p.play_clock, 0u);
        const GameState& gs = Gs();
        EXPECT_EQ(gs.entry_pos[0], -1200);
        EXPECT_EQ(gs.entry_pos[1], -3000);
        EXPECT_EQ(gs.entry_pos[2], 4500);
        EXPECT_EQ(gs.entry_dir, 2048);
        EXPECT_EQ(p.saved_pos[0], -1200);
        EXPECT_EQ(p.saved_pos[1], -3000);
        EXPECT_EQ(p.saved_pos[2], 4500);
        EXPECT_EQ(p.saved_dir, 2048);
        EXPECT_EQ(p.character, 1);
        EXPECT_EQ(p.weapon_word, 0x0101);
        EXPECT_EQ(p.stored_weapon_words[0], 0x0202);
        EXPECT_EQ(p.stored_weapon_words[1], 0x0101);
        EXPECT_EQ(p.stored_weapon_words[2], 0x050A);
        EXPECT_EQ(p.health0, 1200);
        EXPECT_EQ(p.health1, 1200);
        EXPECT_EQ(p.destination, 1);
        // One draw, and the set it picks.
        EXPECT_EQ(g_u16(kRand8State), after_one_draw);
        const u32 set = kCodeSetTable[draw & 7];
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(p.code_digits[i], (set >> (8 * i)) & 15) << i;
        // The story's start stock of the difficulty: seven weapons on 0, else six.
        EXPECT_EQ(Flag_Check(kFlagStoryStock), 1u);
        EXPECT_EQ(p.weapons[0].used, 1);
        EXPECT_EQ(p.weapons[0].item, 1);
        EXPECT_EQ(p.weapons[6].used, c.difficulty == 0 ? 1 : 0);
        EXPECT_EQ(p.weapons[5].used, 1);
        EXPECT_EQ(Flag_Check(kFlagDoor25Unlocked), 1u);
        EXPECT_EQ(FloorItemsTaken(), c.taken);
        // What the steps do not name stays.
        EXPECT_EQ(p.points, 777);
        EXPECT_EQ(p.clear_count, 3);
        EXPECT_EQ(Flag_Check(GameFlag{kFlagGroupItems, 90}), 1u);
    }
}

// The steps write their fields and nothing else of the record.
TEST_F(GameStateRoutines, NewStateTouchesOnlyTheFieldsItsStepsName) {
    PlaceStartRoom(10, 20, 30, 40);
    FillPattern(0, kGameStateSize);
    Gs().progress.difficulty = 0;
    std::vector<u8> before(kGameStateSize);
    g_read(kGameState, before.data(), kGameStateSize);
    const u16 rand_before = g_u16(kRand8State);
    RoutineCall(rid::Game_NewState, 0);
    ASSERT_NE(g_u16(kRand8State), rand_before);

    struct Range {
        u32 first, count;
    } named[] = {{0x840, 8},  {0x108F, 3}, {0x1098, 4}, {0x10AA, 1},    {0x10AC, 16},
                 {0x11F8, 2}, {0x11FC, 2}, {0x1204, 4}, {0x10BC, 0x138}};  // the item stock's two lists
    auto is_named = [&](u32 i) {
        for (const Range& r : named)
            if (i >= r.first && i < r.first + r.count) return true;
        return false;
    };
    const u32 door_byte = 0x12B0 + 25 / 8;
    const u32 stock_byte = 0x12B8 + 116 / 8;  // flag (9,116): the start stock was given
    for (u32 i = 0; i < kGameStateSize; ++i) {
        if (is_named(i)) continue;
        u8 want = i == door_byte ? static_cast<u8>(before[i] | (1u << (25 % 8))) : before[i];
        if (i == stock_byte) want = static_cast<u8>(before[i] | (1u << (116 % 8)));
        ASSERT_EQ(g_u8(GsAddr(i)), want) << std::hex << "+0x" << i;
    }
}

// Each code set has four digits 0..15, and the sets differ.
TEST(CodeSets, AreEightSetsOfFourDigits) {
    for (u32 i = 0; i < kCodeSets; ++i) {
        EXPECT_EQ(kCodeSetTable[i] & ~0x0F0F0F0Fu, 0u) << i;
        for (u32 j = 0; j < i; ++j) EXPECT_NE(kCodeSetTable[i], kCodeSetTable[j]) << i << " " << j;
    }
    EXPECT_EQ(kCodeSetTable[0], 3u | 1u << 8 | 4u << 16 | 1u << 24);
    EXPECT_EQ(kCodeSetTable[7], 2u | 7u << 8 | 9u << 16 | 5u << 24);
}

TEST_F(GameStateRoutines, NewStateWithoutRoomRecordsKeepsTheEntryPosition) {
    g_set_u32(kAreaRecords + 24, 0);
    Gs().entry_pos[0] = 55;
    testing::internal::CaptureStderr();
    RoutineCall(rid::Game_NewState, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Game_NewState: stage 1 has no room records"), std::string::npos) << err;
    EXPECT_EQ(Gs().entry_pos[0], 55);
    EXPECT_EQ(Gs().progress.stage, 1);
    EXPECT_EQ(Gs().progress.character, 1);
}

}  // namespace
