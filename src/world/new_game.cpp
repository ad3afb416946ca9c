// Game_ClearState, Game_NewState and the checkpoint copies of the progress.
#include "world/new_game.h"

#include <cstdio>

#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"

// The in-game code sets are this program's own: four digits each, digit i in
// byte i. A new game picks one at random.
const u32 kCodeSetTable[kCodeSets] = {
    0x01040103,  // 3 1 4 1
    0x06020905,  // 5 9 2 6
    0x08050305,  // 5 3 5 8
    0x03090709,  // 9 7 9 3
    0x04080302,  // 2 3 8 4
    0x04060206,  // 6 2 6 4
    0x03080303,  // 3 3 8 3
    0x05090702,  // 2 7 9 5
};

namespace {

constexpr GuestAddr kEntryPos = VSN_GS_ADDR(entry_pos);  // 4 x i16: x, y, z, direction
constexpr GuestAddr kSavedPos = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, saved_pos);
constexpr u32 kPositionBytes = 8;
constexpr GuestAddr kProgress = VSN_GS_ADDR(progress);
constexpr GuestAddr kCheckpoint = VSN_GS_ADDR(checkpoint);
static_assert(offsetof(ProgressBlock, saved_dir) == offsetof(ProgressBlock, saved_pos) + 6);
static_assert(offsetof(GameState, entry_dir) == offsetof(GameState, entry_pos) + 6);

constexpr u8 kStartRoom = 1, kStartStage = 1, kStartCharacter = 1, kStartDestination = 1;
constexpr u16 kStartWeaponWord = 0x0101;
constexpr u16 kStartStoredWeapons[3] = {0x0202, 0x0101, 0x050A};
constexpr i16 kStartHealth = 1200;

// Difficulty 1 sets these floor items as taken; difficulty 2 takes 64..127 but these.
constexpr u8 kNormalTaken[] = {85, 109, 75, 89, 79, 110, 101, 102, 103, 104};
constexpr u8 kHardKept[] = {74, 72, 100, 92, 105, 111};
constexpr u32 kHardFirst = 64, kHardEnd = 128;

// The guest address of the RoomRecord of (stage, room), 0 when the stage's
// AreaRecord names no RoomRecords inside guest memory.
GuestAddr FindRoomRecord(u32 stage, u32 room) noexcept {
    const GuestAddr records = g_u32(kAreaRecords + kAreaRecordSize * stage);
    const u64 rec = u64{records} + u64{kRoomRecordSize} * room;
    if (records < kGuestLow || rec + kRoomRecordSize > kGuestEnd) return 0;
    return static_cast<GuestAddr>(rec);
}

}  // namespace

u32 Game_ClearState(u32) noexcept {
    g_fill(GsAddr(kGsControlFirst), 0, kGsControlEnd - kGsControlFirst);
    return 0;
}

u32 Checkpoint_Save(u32) noexcept {
    g_write(kSavedPos, g_ptr(kEntryPos), kPositionBytes);
    g_write(kCheckpoint, g_ptr(kProgress), kProgressBlockSize);
    return 0;
}

u32 Checkpoint_Load(u32) noexcept {
    g_write(kProgress, g_ptr(kCheckpoint), kProgressBlockSize);
    g_write(kEntryPos, g_ptr(kSavedPos), kPositionBytes);
    return 0;
}

u32 Game_NewState(u32) noexcept {
    GameState& gs = Gs();
    ProgressBlock& p = gs.progress;

    // 1. The start room and a clock at zero.
    p.room = kStartRoom;
    p.stage = kStartStage;
    p.play_clock = 0;

    // 2. Entry position and direction from the start room's record, also kept
    // as the saved position.
    if (const GuestAddr rec = FindRoomRecord(kStartStage, kStartRoom)) {
        g_write(kEntryPos, g_ptr(rec + kRoomRecordEntry), kPositionBytes);
        g_write(kSavedPos, g_ptr(rec + kRoomRecordEntry), kPositionBytes);
    } else {
        std::fprintf(stderr, "Game_NewState: stage %u has no room records; entry position left as it was\n",
                     static_cast<unsigned>(kStartStage));
    }

    // 3. Character, weapon words, health, destination.
    p.character = kStartCharacter;
    p.weapon_word = kStartWeaponWord;
    for (u32 i = 0; i < 3; ++i) p.stored_weapon_words[i] = kStartStoredWeapons[i];
    p.health0 = kStartHealth;
    p.health1 = kStartHealth;
    p.destination = kStartDestination;

    // 4. The in-game code: always one draw, so the random values after it do
    // not depend on the table.
    const u32 set = kCodeSetTable[Rand8() & 7] & 0x0F0F0F0F;
    for (u32 i = 0; i < 4; ++i) p.code_digits[i] = static_cast<u8>(set >> (8 * i));

    // 5. The item stock.
    RoutineCall(rid::Game_InitStock, 0);

    // 6. Floor items already taken on the harder difficulties.
    if (p.difficulty == 1) {
        for (u8 b : kNormalTaken) Flag_Set(kFlagGroupFloorItems, b, 1);
    } else if (p.difficulty == 2) {
        for (u32 b = kHardFirst; b < kHardEnd; ++b) Flag_Set(kFlagGroupFloorItems, b, 1);
        for (u8 b : kHardKept) Flag_Set(kFlagGroupFloorItems, b, 0);
    }

    // 7. Door 25 open.
    Flag_Set(kFlagDoor25Unlocked, 1);
    return 0;
}

VSN_ROUTINE_TABLE(world_game_state, VSN_ROUTINE(Game_ClearState), VSN_ROUTINE(Game_NewState),
                  VSN_ROUTINE(Checkpoint_Save), VSN_ROUTINE(Checkpoint_Load));
