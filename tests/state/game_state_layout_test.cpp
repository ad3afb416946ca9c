// The GameState layout as a whole: its regions, the ProgressBlock and its
// checkpoint copy, the fields written in offset order, and the flag groups
// where the saves need them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/guest_machine.h"

namespace {

// Each field's offset is pinned where it is declared (VSN_GS_FIELD); here are
// the properties the record keeps as a whole, and a few spot checks of the
// offsets the rest of the program leans on most.

// A few offsets, one per region.
static_assert(offsetof(GameState, frame_counter) == 0x004);
static_assert(offsetof(GameState, game_mode) == kGsControlFirst && kGsControlFirst == 0x664);
static_assert(offsetof(GameState, camera_matrix) == 0x778);
static_assert(offsetof(GameState, fade) == 0x804);
static_assert(offsetof(GameState, room_state) == kGsRoomStateFirst && kGsRoomStateFirst == 0x938);
static_assert(offsetof(GameState, checkpoint) == 0xC2C);
static_assert(offsetof(GameState, progress) == 0x108C);
static_assert(offsetof(GameState, option_settings) == 0x14EC);

// The regions: the game control ends where the shop return word starts, the
// room state is one block with its last byte the mask shift, the checkpoint
// copy, the progress and the option bytes follow each other to the record's end.
static_assert(offsetof(GameState, shop_return) == kGsControlEnd);
static_assert(offsetof(GameState, room_state) + sizeof(GameState{}.room_state) == kGsRoomStateEnd);
static_assert(offsetof(GameState, mask_shift) + 1 == kGsRoomStateEnd);
static_assert(offsetof(GameState, checkpoint) + sizeof(ProgressBlock) == offsetof(GameState, progress));
static_assert(offsetof(GameState, progress) + sizeof(ProgressBlock) == offsetof(GameState, option_settings));
static_assert(offsetof(GameState, option_settings) + sizeof(OptionSettings) <= kGameStateSize);
static_assert(offsetof(GameState, save_summaries) + sizeof(GameState{}.save_summaries) <= kGsControlFirst);

// The fields older code reads by their own names share the ProgressBlock's bytes.
#define VSN_SAME_BYTES(gs_field, pb_field) \
    static_assert(offsetof(GameState, gs_field) == offsetof(GameState, progress) + offsetof(ProgressBlock, pb_field)); \
    static_assert(sizeof(GameState{}.gs_field) == sizeof(ProgressBlock{}.pb_field))
VSN_SAME_BYTES(room, room);
VSN_SAME_BYTES(stage, stage);
VSN_SAME_BYTES(play_clock, play_clock);
VSN_SAME_BYTES(room_sounds, room_sounds);
#undef VSN_SAME_BYTES

// The guest address of a field is GameState's address plus its offset.
static_assert(kGameState == 0x87DE20);

// The field lines of a GameState declaration: name and offset, in the order written.
struct FieldLine {
    std::string name;
    unsigned long offset;
};
std::vector<FieldLine> FieldLines(const std::string& text) {
    static const std::regex line(
        R"(VSN_GS_(?:FIELD\([^,]+,\s*(\w+),\s*(0x[0-9A-Fa-f]+)\)|ARRAY\([^,]+,\s*(\w+),[^,]+,\s*(0x[0-9A-Fa-f]+)\)))");
    std::vector<FieldLine> out;
    for (std::sregex_iterator m(text.begin(), text.end(), line), end; m != end; ++m) {
        const bool field = (*m)[1].matched;
        out.push_back({(*m)[field ? 1 : 3].str(), std::stoul((*m)[field ? 2 : 4].str(), nullptr, 16)});
    }
    return out;
}

// What breaks the header's rules: a field written before one at a lower
// offset, or a name given twice.
std::vector<std::string> FieldLineFaults(const std::vector<FieldLine>& fields) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0 && fields[i].offset < fields[i - 1].offset)
            out.push_back(fields[i].name + " comes after " + fields[i - 1].name + " at a higher offset");
        if (!seen.insert(fields[i].name).second) out.push_back(fields[i].name + " is declared twice");
    }
    return out;
}

std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(VSN_SOURCE_DIR) + "/" + rel);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameStateFields, AreWrittenInOffsetOrderEachOnce) {
    const std::vector<FieldLine> fields = FieldLines(ReadSource("state/game_state.h"));
    ASSERT_GT(fields.size(), 100u) << "the field lines of state/game_state.h were not found";
    for (const std::string& f : FieldLineFaults(fields)) ADD_FAILURE() << f;
}

TEST(GameStateFields, AFieldOutOfOrderOrTwiceIsNamed) {
    const std::string text =
        "    VSN_GS_FIELD(u32, frame_counter, 0x004)\n"
        "    VSN_GS_ARRAY(u8, scene_light, 20, 0x00C)\n"
        "    VSN_GS_FIELD(u8, scene_light_on, 0x00F)  // a field inside the array: fine\n"
        "    VSN_GS_FIELD(u16, game_mode, 0x664)\n"
        "    VSN_GS_FIELD(u16, mode_step, 0x660)\n"
        "    VSN_GS_ARRAY(i16, game_mode, 2, 0x668)\n";
    const std::vector<std::string> want = {
        "mode_step comes after game_mode at a higher offset",
        "game_mode is declared twice",
    };
    EXPECT_EQ(FieldLineFaults(FieldLines(text)), want);
}

class GameStateLayout : public GuestTest {};

// guest/flags.cpp keeps the group offsets of its own (it lies below the
// records); the image's FlagGroupTable must name the record's arrays.
TEST_F(GameStateLayout, TheFlagGroupTableNamesTheRecordsFlagArrays) {
    const u32 bytes[kFlagGroups] = {sizeof(GameState{}.flags0),     sizeof(GameState{}.flags1),
                                    sizeof(GameState{}.flags2),     sizeof(GameState{}.flags3),
                                    sizeof(ProgressBlock{}.flags4), sizeof(ProgressBlock{}.flags5),
                                    sizeof(ProgressBlock{}.flags6), sizeof(GameState{}.flags7),
                                    sizeof(ProgressBlock{}.flags8), sizeof(ProgressBlock{}.flags9),
                                    sizeof(GameState{}.flags10),    sizeof(ProgressBlock{}.flags11)};
    for (u32 g = 0; g < kFlagGroups; ++g) {
        const GuestAddr array = g_u32(kFlagGroupTable + 8 * g);
        EXPECT_EQ(array, GsAddr(kFlagGroupOffset[g])) << "group " << g;
        EXPECT_EQ(g_u32(kFlagGroupTable + 8 * g + 4), 8 * bytes[g]) << "group " << g;
    }
}

// A checkpoint carries exactly the saved groups: those inside the
// ProgressBlock; the room-time groups lie in the RoomState.
TEST_F(GameStateLayout, SavedGroupsLieInTheProgressBlockAndRoomTimeGroupsInTheRoomState) {
    struct Case {
        u32 group;
        u32 first, end;  // the range the whole array must lie in
    } cases[] = {
        {1, 0xB14, 0xB48},   {2, 0xB14, 0xB48},   {3, 0xB14, 0xB48},    {7, 0xB14, 0xB48},
        {10, 0xB14, 0xB48},  {4, 0x1210, 0x12C8}, {5, 0x1210, 0x12C8},  {6, 0x1210, 0x12C8},
        {8, 0x1210, 0x12C8}, {9, 0x1210, 0x12C8}, {11, 0x1210, 0x12C8},
    };
    for (const Case& c : cases) {
        const u32 at = g_u32(kFlagGroupTable + 8 * c.group) - kGameState;
        const u32 end = at + g_u32(kFlagGroupTable + 8 * c.group + 4) / 8;
        EXPECT_GE(at, c.first) << "group " << c.group;
        EXPECT_LE(end, c.end) << "group " << c.group;
    }
    const u32 g0 = g_u32(kFlagGroupTable) - kGameState;
    const u32 g0_end = g0 + g_u32(kFlagGroupTable + 4) / 8;
    EXPECT_TRUE(g0_end <= kGsRoomStateFirst || g0 >= kGsRoomStateEnd);
    EXPECT_TRUE(g0_end <= offsetof(GameState, progress) || g0 >= offsetof(GameState, option_settings));
}

// Named flags set through the record's own arrays.
TEST_F(GameStateLayout, NamedFlagsAreTheBitsOfTheirGroupsArrays) {
    Flag_Set(kFlagDoor25Unlocked, 1);
    EXPECT_EQ(Gs().progress.flags8[0], 1u << 25);
    Flag_Set(kFlagPauseRequest, 1);
    EXPECT_EQ(Gs().flags2[0], 1u << 16);
    Flag_Set(kFlagMenuHandled, 1);
    EXPECT_EQ(Gs().flags2[1], 1u << 5);
    Flag_Set(GameFlag{kFlagGroupRooms, kFlagAreaMapFirstBit + 3}, 1);
    EXPECT_EQ(Gs().progress.flags11[3], 1u << 24);
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 1u);
    Flag_Set(kFlagPauseRequest, 0);
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
}

}  // namespace
