// The game task: the start of a game through its modes, Game_Start and the
// loader, the requests of play, the steps of the game frame, the runners and
// the music of a room entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/pc_input.h"
#include "game_task_fixture.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "ui/hud.h"
#include "world/area_tables.h"
#include "world/enemy_sets.h"
#include "world/game_task.h"
#include "world/lights.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

using namespace gametest;

namespace {

// ---- test kind routines -------------------------------------------------------

// Kind routines that write down the record they ran with.
inline std::vector<GuestAddr> g_ran;
constexpr u32 kKindPlain = 0x4DD870;  // test ids no other world test uses
constexpr u32 kKindGrow = 0x4DD874;   // a stage effect that adds a record to its pool
constexpr u32 kKindTurn = 0x4DD878;   // an object that turns past a full turn
u32 KindPlain(u32 a) {
    g_ran.push_back(a);
    return 0;
}
u32 KindGrow(u32 a) {
    g_ran.push_back(a);
    const u32 n = StageEffCount();
    StageEffAt(StageEffSlot(n)).flags = kStageEffInUse;
    StageEffAt(StageEffSlot(n)).kind = 0;
    g_set_u32(kStageEffCount, n + 1);
    return 0;
}
u32 KindTurn(u32 a) {
    g_ran.push_back(a);
    ObjAt(a).yaw = 0x1234;
    return 0;
}
const RoutineEntry kKinds[] = {{kKindPlain, KindPlain, "Test_KindPlain"},
                               {kKindGrow, KindGrow, "Test_KindGrow"},
                               {kKindTurn, KindTurn, "Test_KindTurn"}};
const RoutineTableReg kKindReg("zz_test_game_kinds", kKinds, std::size(kKinds));

// Area 0's tables installed, the first kinds of table t rewritten to ids.
void KindTableAt(KindTable t, std::initializer_list<u32> ids) {
    Area0_SetTables();
    const KindTableSpan span = Area_KindTable(0, t);
    ASSERT_GE(span.count, ids.size());
    u32 i = 0;
    for (u32 id : ids) g_set_u32(span.addr + 4 * i++, id);
}

}  // namespace

// ---- Room numbering ------------------------------------------------------------

TEST(RoomGlobalIndex, AreaBasePlusRoom) {
    FreshGuest();
    EXPECT_EQ(Room_GlobalIndex(1, 0), 6u);
    EXPECT_EQ(Room_GlobalIndex(9, 6), 88u);
    EXPECT_EQ(Room_GlobalIndex(0, 0), 0u);
    EXPECT_EQ(Room_GlobalIndex(9, 0xF0), (82u + 0xF0) & 0xFF) << "8 bits";
}

TEST(GameModeTables, TheImageHoldsTheEntriesAndTheModeRoutines) {
    FreshGuest();
    struct Case {
        u32 entry;
        u16 file;
        u32 routine;
    } cases[] = {{0, 240, rid::Option_Task},
                 {1, 248, rid::Shop_Task},
                 {3, 478, 0},
                 {5, 139, 0},
                 {15, 149, 0},
                 {16, 239, rid::OpeningTask},
                 {17, 116, rid::EndingTask},
                 {18, 245, 0},
                 {21, 248, rid::Save_Task},
                 {22, 481, rid::Title2Task},
                 {25, 236, rid::ExtraTask},
                 {29, 243, 0}};
    for (const Case& c : cases) {
        const GameModeEntry& e = g_ref<GameModeEntry>(kGameModeTable + 8 * c.entry);
        EXPECT_EQ(e.file, c.file) << c.entry;
        EXPECT_EQ(e.zero, 0) << c.entry;
        EXPECT_EQ(e.routine, c.routine) << c.entry;
    }
    const u32 modes[] = {rid::Game_Init, rid::Game_AreaLoad, rid::Game_RoomEnter, rid::Game_Play, rid::Game_Continue};
    for (u32 m = 0; m < 5; ++m) EXPECT_EQ(g_u32(kGameModeRoutines + 4 * m), modes[m]) << m;
}

// ---- A game starts ---------------------------------------------------------------

class GameStart : public GameTaskTest {};

// Frames 1 and 2 run init and area load; room enter starts in frame 3, asks
// for the room file and goes on when it is read; play follows in the next
// frame and then runs every frame.
TEST_F(GameStart, ANewGameStepsThroughTheModesOneAFrame) {
    AddRoom(1, 1);
    Start(rid::GameTask);
    Pass();
    EXPECT_EQ(Gs().game_mode, 1);
    EXPECT_EQ(Gs().progress.stage, 1);
    EXPECT_EQ(Gs().progress.room, 1);
    EXPECT_EQ(Gs().loaded_core_file, -1);
    EXPECT_EQ(g_u32(kMusicPrevCode), 0xFFFFFFFFu);
    Pass();
    EXPECT_EQ(Gs().game_mode, 2);
    EXPECT_EQ(Gs().tables_area, 1) << "area 1's kind tables";
    std::vector<std::string> t = PassTrace();
    EXPECT_EQ(Gs().game_mode, 3);
    EXPECT_TRUE(File_IsBusy()) << "the room file is asked for";
    EXPECT_FALSE(Has(t, "Gauge_Reset")) << "room enter waits for its file";
    // The room file is read; the player's three files follow, one a pass.
    u32 file_passes = 0;
    for (t = PassTrace(); file_passes < 10 && !Has(t, "Gauge_Reset"); t = PassTrace()) ++file_passes;
    EXPECT_EQ(file_passes, 3u);
    EXPECT_TRUE(Has(t, "Gauge_Reset"));
    EXPECT_FALSE(Has(t, "Hud_Weapon")) << "no play in the room-enter frame";
    EXPECT_EQ(Gs().loaded_room_file, RoomRecordAt(Room_Record(1, 1)).room_file);
    EXPECT_EQ(Gs().depth_shift, 4);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    EXPECT_EQ(Gs().effect_chain_head, 0xFF);
    EXPECT_EQ(Gs().set_zone, 0xFF);
    EXPECT_EQ(Gs().set_small_zone, 0xFF);
    for (GameFlag f : {kFlagDrawObjects, kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects, kFlagDrawMasks,
                       kFlagDrawStageEffects})
        EXPECT_EQ(Flag_Check(f), 1u) << int(f.bit);
    EXPECT_EQ(Flag_Check(kFlagGroupRooms, Room_GlobalIndex(1, 1)), 1u) << "visited";
    EXPECT_EQ(Flag_Check(kFlagGroupRooms, kFlagAreaMapFirstBit + Area_SoundArea(1, 1)), 1u);
    EXPECT_EQ(Flag_Check(kFlagNoGrabAttacks), 1u) << "difficulty 0";
    EXPECT_EQ(Flag_Check(kFlagFromLoadedGame), 0u);
    const auto& cp = Gs().checkpoint;
    EXPECT_EQ(cp.room, 1) << "the checkpoint is taken";
    for (int f = 0; f < 3; ++f) {
        t = PassTrace();
        EXPECT_TRUE(Has(t, "Hud_Weapon")) << "play, frame " << f;
        EXPECT_EQ(Gs().game_mode, 3);
    }
}

TEST_F(GameStart, ALoadedGameTakesItsSavedPositionAndMarksItsFirstRoom) {
    AddRoom(2, 3);
    Gs().continue_loaded = 1;
    Gs().progress.stage = 2;
    Gs().progress.room = 3;
    Gs().progress.difficulty = 1;
    Gs().progress.saved_pos[0] = 111;
    Gs().progress.saved_pos[1] = -222;
    Gs().progress.saved_pos[2] = 333;
    Gs().progress.saved_dir = 1024;
    Start(rid::GameTask);
    Pass();
    EXPECT_EQ(Gs().entry_pos[0], 111);
    EXPECT_EQ(Gs().entry_pos[1], -222);
    EXPECT_EQ(Gs().entry_pos[2], 333);
    EXPECT_EQ(Gs().entry_dir, 1024);
    EXPECT_EQ(Gs().progress.stage, 2) << "no new game";
    for (int i = 0; i < 6; ++i) Pass();  // area load, room enter with its room file and the player's three
    EXPECT_EQ(Gs().continue_loaded, 0);
    EXPECT_EQ(Flag_Check(kFlagFromLoadedGame), 1u);
    EXPECT_EQ(Flag_Check(kFlagNoGrabAttacks), 0u) << "difficulty 1, story";
    EXPECT_EQ(Gs().progress.room, 3);
}

TEST_F(GameStart, AnExtraModeGameGetsItsRoomDifficultyAndNoDocuments) {
    AddRoom(9, 5);
    Gs().game_type = 1;
    Gs().chosen_character = 7;
    Gs().progress.difficulty = 2;
    for (u32 b = 70; b < 128; ++b) Flag_Set(kFlagGroupItems, b, 1);
    Gs().progress.room_kills[Room_GlobalIndex(9, 5)] = 9;
    Start(rid::GameTask);
    std::vector<std::string> t = PassTrace();
    EXPECT_TRUE(Has(t, "Game_ModeStock"));
    EXPECT_EQ(Gs().room_word, 0x0905);
    EXPECT_EQ(Gs().progress.difficulty, 1);
    EXPECT_EQ(Gs().progress.character, 7);
    EXPECT_EQ(Gs().entry_pos[0], 0);
    EXPECT_EQ(Gs().progress.room_kills[Room_GlobalIndex(9, 5)], 0);
    EXPECT_EQ(Flag_Check(kFlagGroupItems, 79), 1u) << "below the documents";
    for (u32 b = 80; b < 128; ++b) EXPECT_EQ(Flag_Check(kFlagGroupItems, b), 0u) << b;
    for (int i = 0; i < 3; ++i) Pass();
    EXPECT_EQ(Flag_Check(kFlagNoGrabAttacks), 1u) << "wave mode with character 7";
    EXPECT_EQ(Flag_Check(kFlagWaveCharacter3), 0u);
}

TEST_F(GameStart, TheStoryWithBonusBitZeroOwnsUnlimitedAmmunition) {
    Gs().continue_loaded = 1;
    Gs().progress.bonus_bits = 1;
    Game_Init();
    EXPECT_EQ(Flag_Check(kFlagInfiniteAmmo), 1u);
}

TEST_F(GameStart, AreaLoadWithTheAreaInstalledChangesNoTable) {
    Gs().progress.stage = 3;
    Area3_SetTables();
    g_set_u32(kObjectTypeWord, 0x12345678);
    Game_AreaLoad();
    EXPECT_EQ(g_u32(kObjectTypeWord), 0x12345678u);
    Gs().progress.stage = 4;
    Game_AreaLoad();
    EXPECT_EQ(Gs().tables_area, 4);
    EXPECT_EQ(Gs().game_mode, 2);
}

// Decision: the pools' counts go with the RoomState at room entry, so the
// passes that run while the room file loads see empty pools.
TEST_F(GameStart, WhileTheRoomFileLoadsThePoolsAreEmpty) {
    AddRoom(1, 1);
    Gs().progress.stage = 1;
    Gs().progress.room = 1;
    Gs().game_mode = 2;
    Gs().loaded_room_file = -1;
    Objects(4);
    for (GuestAddr w : {kEffectCount, kStageEffCount, kObjEffCount, kPartCount}) g_set_u32(w, 7);
    Start(rid::GameTask);
    Pass();
    ASSERT_TRUE(File_IsBusy());
    EXPECT_EQ(Gs().objects, 0u);
    for (GuestAddr w : {kObjectCount, kEffectCount, kStageEffCount, kObjEffCount, kPartCount})
        EXPECT_EQ(g_u32(w), 0u) << std::hex << w;
    Obj_RunAll();
    Eff_RunAll();
    ObjEff_RunAll();
    Pass();
    EXPECT_EQ(Gs().game_mode, 3);
}

// ---- Game_Start ---------------------------------------------------------------------

class GameStartEntry : public GameTaskTest {};

TEST_F(GameStartEntry, TintAndOneRequestAroundABusyLoader) {
    folder.Add(478, ChunkFile({}));
    folder.Add(479, ChunkFile({}));
    // Another file is on its way when the entry starts.
    File_RequestLoad(479);
    ASSERT_TRUE(File_IsBusy());
    Flag_Set(kFlagPlateDrawn, 1);
    static u32 returned;
    returned = 0;
    loadtest::g_task_body = [] {
        Game_Start(3);
        returned = 1;
    };
    Start(loadtest::kTaskBodyId);
    std::vector<std::string> log;
    Task_Schedule();  // the loader is busy: the task waits
    EXPECT_EQ(Gs().tint[0], 128);
    EXPECT_EQ(Gs().tint_extra[0], 1);
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);
    EXPECT_EQ(File_Request().file, 479);
    std::vector<u32> requests;
    for (int i = 0; i < 4 && returned == 0; ++i) {
        Pass();
        if (File_IsBusy()) requests.push_back(File_Request().file);
        if (returned == 0 && File_IsBusy()) {
            EXPECT_EQ(Gs().tint[0], 128) << "still loading";
        }
    }
    EXPECT_EQ(returned, 1u) << "an entry without a routine returns";
    EXPECT_EQ(requests, std::vector<u32>{478}) << "the entry's file, once, after the other one";
    EXPECT_EQ(Gs().tint[0], 160);
    EXPECT_EQ(Gs().tint[1], 160);
    EXPECT_EQ(Gs().tint[2], 160);
    EXPECT_EQ(Gs().tint_extra[0], 0);
    EXPECT_EQ(Gs().tint_extra[1], 0);
}

// The loader's line for the file, then the wait's line after it. A matcher,
// not a pattern: the two are on lines of their own, and the death tests'
// patterns on Windows match within one line only.
class LoaderLineThenWaitLine : public testing::MatcherInterface<const std::string&> {
   public:
    explicit LoaderLineThenWaitLine(u32 file) : file_(file) {}
    bool MatchAndExplain(const std::string& err, testing::MatchResultListener*) const override {
        const size_t loader = err.find("data file " + std::to_string(file_) + " (");
        const size_t read = err.find(" could not be read.\n", loader);
        return read != std::string::npos &&
               err.find("WithoutItsFileTheMainFibersWaitEndsTheTestProgram: a wait on the main fiber can never end",
                        read) != std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override {
        *os << "has the loader's line for data file " << file_ << ", then the main fiber's wait line";
    }

   private:
    u32 file_;
};

// Game_Start called on the main fiber for an entry whose file the folder
// lacks: the loader reports the file and ends the run, and its wait, which
// can then never end, ends the test program at once instead of holding it.
TEST_F(GameStartEntry, WithoutItsFileTheMainFibersWaitEndsTheTestProgram) {
    const u32 file = g_ref<GameModeEntry>(kGameModeTable + 8 * 25).file;
    EXPECT_EXIT(Game_Start(25), testing::ExitedWithCode(1), testing::MakeMatcher(new LoaderLineThenWaitLine(file)));
}

TEST_F(GameStartEntry, AnEntryWithARoutineChangesTheTask) {
    folder.Add(240, ChunkFile({}));
    loadtest::g_task_body = [] {
        Game_Start(0);
        Record("returned");
    };
    Start(loadtest::kTaskBodyId);
    for (int i = 0; i < 4; ++i) Pass();
    EXPECT_TRUE(Has(g_trace, "Task_Change Option_Task"));
    EXPECT_FALSE(Has(g_trace, "returned"));
    EXPECT_EQ(Task_LastStart(0), rid::Option_Task);
}

// ---- Game_Play's requests -------------------------------------------------------------

class PlayRequests : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        Objects(1);
        ObjAt(ObjectSlot(0)).state = 1;
        Gs().game_mode = 3;
    }
};

TEST_F(PlayRequests, TheButtonsAndTheStateChooseTheRequest) {
    enum Want { kNone, kMenu, kMap, kPause };
    struct Case {
        const char* what;
        u16 pressed;
        std::vector<GameFlag> flags;
        i16 hit;
        u8 state;
        u8 game_type;
        Want want;
    } cases[] = {
        {"menu", 0x100, {}, 0, 1, 0, kMenu},
        {"menu with pause gives the menu", 0x900, {}, 0, 1, 0, kMenu},
        {"map in the story", 0x001, {}, 0, 1, 0, kMap},
        {"map with pause gives the map", 0x801, {}, 0, 1, 0, kMap},
        {"no map in the wave mode: pause", 0x801, {}, 0, 1, 1, kPause},
        {"pause", 0x800, {}, 0, 1, 0, kPause},
        {"hit: only pause", 0x900, {}, 3, 1, 0, kPause},
        {"hit: no menu", 0x100, {}, 3, 1, 0, kNone},
        {"not normal: only pause", 0x901, {}, 0, 2, 0, kPause},
        {"airborne: only pause", 0x101, {kFlagAirborne}, 0, 1, 0, kNone},
        {"menu off: only pause", 0x900, {kFlagMenuOff}, 0, 1, 0, kPause},
        {"zones off: only pause", 0x900, {kFlagCamZonesOff}, 0, 1, 0, kPause},
        {"menu handled: only pause", 0x900, {kFlagMenuHandled}, 0, 1, 0, kPause},
        {"a fade blocks every request", 0x901, {kFlagFadeRunning}, 0, 1, 0, kNone},
        {"busy blocks pause", 0x800, {kFlagBusy}, 0, 1, 0, kNone},
        {"busy blocks the menu", 0x100, {kFlagBusy}, 0, 1, 0, kNone},
    };
    for (const Case& c : cases) {
        FreshGuest();
        Task_EndAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        Objects(1);
        ObjAt(ObjectSlot(0)).state = 1;
        ObjAt(ObjectSlot(0)).hit_marks = c.hit;
        ObjAt(ObjectSlot(0)).state = c.state;
        Gs().game_mode = 3;
        Gs().game_type = c.game_type;
        for (GameFlag f : c.flags) Flag_Set(f, 1);
        g_set_u16(kPad1PressedOn, c.pressed);
        g_trace.clear();
        Start(rid::GameTask);
        Task_Schedule();
        // The map button opens the menu as kind 6; the menu button leaves the kind 0.
        const bool to_menu = Has(g_trace, "Task_Change Menu_Task");
        const bool map_kind = g_ref<MenuBlock>(kMenuBlock).kind == 6;
        const bool menu = to_menu && !map_kind;
        const bool map = to_menu && map_kind;
        const bool pause = Has(g_trace, "Task_Change Pause_Task");
        EXPECT_EQ(menu, c.want == kMenu) << c.what;
        EXPECT_EQ(map, c.want == kMap) << c.what;
        EXPECT_EQ(pause, c.want == kPause) << c.what;
        if (c.want == kMenu) {
            EXPECT_EQ(Flag_Check(kFlagMenuHandled), 1u) << c.what;
        }
        Task_EndAll();
    }
}

TEST_F(PlayRequests, AShopRequestResumesThroughGameResume) {
    Flag_Set(kFlagShopRequest, 1);
    Gs().shop_return = 5;
    Start(rid::GameTask);
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "Task_Change Game_Resume"));
    EXPECT_EQ(Gs().shop_return, 0) << "the resume opens the shop first";
    EXPECT_FALSE(Has(g_trace, "Gauge_Draw")) << "the frame is left at the change";
}

TEST_F(PlayRequests, ARequestSetElsewhereActsDuringBusy) {
    Flag_Set(kFlagBusy, 1);
    Flag_Set(kFlagMenuRequest, 1);
    g_set_u16(kPad1PressedOn, 0x800);
    Start(rid::GameTask);
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "Task_Change Menu_Task"));
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
}

TEST_F(PlayRequests, APauseSetElsewhereWaitsWhileBusy) {
    Flag_Set(kFlagBusy, 1);
    Flag_Set(kFlagPauseRequest, 1);
    Shake_Set(4, 0, 0);  // a running shake: the frame's last step turns its phase
    Start(rid::GameTask);
    Task_Schedule();
    EXPECT_FALSE(Has(g_trace, "Task_Change Pause_Task"));
    EXPECT_EQ(Gs().shake_phase, 0) << "the frame runs on to its shake step";
    EXPECT_EQ(Flag_Check(kFlagMenuHandled), 0u);
}

TEST_F(PlayRequests, TheTimerDrawsBeforeTheFrame) {
    // What the frame has done when the timer draws: its first step clears the
    // noise flag, its last turns the running shake's phase.
    static bool s_noise = false;
    static u8 s_phase = 0;
    static bool s_seen = false;
    s_seen = false;
    Routine_SetObserver([](const char* what) {
        Record(what);
        if (std::string(what) != "Timer_Draw") return;
        s_seen = true;
        s_noise = Flag_Check(kFlagNoise) != 0;
        s_phase = Gs().shake_phase;
    });
    Flag_Set(kFlagTimerShown, 1);
    Flag_Set(kFlagNoise, 1);
    Shake_Set(4, 0, 0);
    Start(rid::GameTask);
    Task_Schedule();
    Routine_SetObserver(Record);
    ASSERT_TRUE(s_seen);
    EXPECT_TRUE(s_noise) << "the timer draws before the frame";
    EXPECT_EQ(s_phase, 1) << "and before the shake step";
    EXPECT_EQ(Flag_Check(kFlagNoise), 0u) << "the frame ran";
    EXPECT_EQ(Gs().shake_phase, 0) << "the shake step ran";
}

// ---- Game_Frame ----------------------------------------------------------------------

// The steps the frame calls directly leave a mark in guest memory each: the
// fixture arms every mark before a frame, and an observer looks at the marks
// at every call by id during the frame (and once after it), so a step is seen
// by its effect and its place among the calls.
constexpr u32 kSmallCreature = 0x4DD87C;  // kind 27's routine here: the small creature EnemySet_Small spawns
u32 SmallCreature(u32);
const RoutineEntry kSmallKinds[] = {{kSmallCreature, SmallCreature, "Test_SmallCreature"}};
const RoutineTableReg kSmallKindReg("zz_test_game_small_kind", kSmallKinds, std::size(kSmallKinds));

// The marks present at one point of the frame.
using Marks = std::vector<std::string>;
inline std::vector<Marks> g_seen;  // at each call by id, then after the frame
Marks MarksNow();
void Observe(const char* what) {
    Record(what);
    g_seen.push_back(MarksNow());
}
u32 SmallCreature(u32 a) {
    g_ran.push_back(a);
    return 0;
}

constexpr GuestAddr kEnemySet = 0x960000;  // one zone with one spawn point
constexpr GuestAddr kPart = 0x970000;      // object 1's one part
constexpr i16 kBleeding = 100;             // the player bleeds: the small creatures come, the gauge opens
constexpr u32 kScratchWindow = 128;        // the top of the scratch stack

Marks MarksNow() {
    const GameState& gs = Gs();
    Marks m;
    if (g_u8(VSN_GS_ADDR(flags10)) == 0) m.push_back("Aot_Tick");                // group 10 cleared
    if (gs.set_spawn_timer == 4) m.push_back("EnemySet_Tick");                   // counted down from 5
    if (gs.set_small_timer > 1) m.push_back("EnemySet_Small");                   // ran out at 1 and was set again
    if (gs.letterbox > 0) m.push_back("Dim_Tick");                               // the bars rise
    if (ObjEffAt(Gs().obj_effects).trail_count == 1) m.push_back("Eff0_Trail");  // the trail moved on
    if (gs.gauge_timer == 120) m.push_back("Gauge_Draw");                        // reopened for the bleeding
    if (ObjAt(ObjectSlot(1)).update_group == 1) m.push_back("Obj_PickLights");   // its phase turned
    if (gs.shown_boss_value == 94) m.push_back("Boss_Gauge");                    // the boss bar's trail fell by 6
    return m;
}

class GameFrame : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        Objects(3);  // slot 2 stays free for the small creature
        ObjAt(ObjectSlot(0)).flags = kObjActive;
        ObjAt(ObjectSlot(1)).flags = kObjActive;
        KindTableAt(KindTable::Objects, {kKindPlain});
        const KindTableSpan objects = Area_KindTable(0, KindTable::Objects);
        ASSERT_GT(objects.count, 27u);
        g_set_u32(objects.addr + 4 * 27, kSmallCreature);
        stage_ = 0x920000;
        Gs().stage_effects = stage_;
        g_fill(stage_, 0, 8 * kStageEffSize);
        g_set_u32(kStageEffCount, 1);
        StageEffAt(stage_).flags = kStageEffInUse;
        KindTableAt(KindTable::StageEffects, {kKindPlain});
        objeff_ = 0x930000;
        Gs().obj_effects = objeff_;
        g_fill(objeff_, 0, 4 * kObjEffSize);
        g_set_u32(kObjEffCount, 1);
        ObjEffAt(objeff_).flags = 1;
        KindTableAt(KindTable::ObjEffects, {kKindPlain});
        eff_ = 0x940000;
        Gs().effect_objects = eff_;
        g_fill(eff_, 0, 4 * kEffectObjectSize);
        g_set_u32(kEffectCount, 1);
        EffAt(eff_).flags = kEffInUse;
        KindTableAt(KindTable::EffectObjects, {kKindPlain});

        // The enemy set: zone 0 (taken with the camera zones off) with one
        // point; no kill cap; one creature may come, none has.
        g_fill(kEnemySet, 0, 16 + 32 + 16);
        EnemySet& set = g_ref<EnemySet>(kEnemySet);
        set.zone_count = 1;
        set.kind = 5;
        set.spawn_limit = 1;
        set.kill_cap = 255;
        set.small_allowed = 1;
        EnemyZone& zone = g_ref<EnemyZone>(kEnemySet + 16);
        zone.points = 16 + 32;
        zone.point_count = 1;
        Gs().enemy_set = kEnemySet;
        Gs().first_enemy_slot = 0;
        // Object 1 is seen with one part; the scene light reaches it.
        g_fill(kPart, 0, kPartSize);
        ObjAt(ObjectSlot(1)).parts = kPart;
        ObjAt(ObjectSlot(1)).part_count = 1;
        GameState& gs = Gs();
        gs.scene_light_on = 1;
        PointLight& light = g_ref<PointLight>(VSN_GS_ADDR(scene_light));
        light = PointLight{};
        light.r = light.g = light.b = 200;
        light.on = 1;
        light.x = 1000;
        light.radius = 5000;
        light.strength = 4096;
        g_ran.clear();
    }
    // Every mark back to its state before the frame.
    void Arm() {
        GameState& gs = Gs();
        g_fill(VSN_GS_ADDR(flags10), 0xFF, 32);
        gs.player_standin = 0;
        gs.set_spawned = 0;
        gs.set_spawn_timer = 5;
        gs.set_small_zone = 0;
        gs.set_small_timer = 1;
        gs.set_small_limit = 0;
        Flag_Set(kFlagCamZonesOff, 1);
        ObjAt(ObjectSlot(0)).bleeding = kBleeding;
        ObjAt(ObjectSlot(2)).flags = 0;
        gs.letterbox = 0;
        gs.letterbox_state = 1;
        ObjEffAt(objeff_).slot = 1;
        ObjEffAt(objeff_).trail_count = 0;
        Flag_Set(kFlagGaugeShown, 1);
        gs.gauge_state = 1;
        gs.gauge_timer = 50;
        ObjAt(ObjectSlot(1)).flags = kObjActive | kObjVisible;
        ObjAt(ObjectSlot(1)).update_group = 0;
        gs.boss_gauge = 50;
        gs.boss_gauge_max = 100;
        gs.shown_boss_value = 100;
        g_fill(kScratchTop - kScratchWindow, 0xEE, kScratchWindow);
    }
    // One armed frame: the named steps it took (calls by id and marks), and
    // the marks seen at each call by id and after the frame.
    std::vector<std::string> Steps() {
        Arm();
        g_trace.clear();
        g_ran.clear();
        g_seen.clear();
        Routine_SetObserver(Observe);
        Game_Frame();
        Routine_SetObserver(Record);
        g_seen.push_back(MarksNow());
        std::vector<std::string> s;
        for (const std::string& t : g_trace)
            if (t.rfind("Test_", 0) != 0) s.push_back(t);
        for (const std::string& m : g_seen.back()) s.push_back(m);
        for (GuestAddr a : g_ran) {
            if (a == ObjectSlot(0)) s.push_back("player");
            else if (a == ObjectSlot(1)) s.push_back("object 1");
            else if (a == ObjectSlot(2) && !Has(s, "small creature")) s.push_back("small creature");
            else if (a == stage_) s.push_back("stage effect");
            else if (a == objeff_) s.push_back("object effect");
            else if (a == eff_) s.push_back("effect object");
        }
        return s;
    }
    // True when some point of the last frame saw a's mark and not yet b's.
    static bool SeenBefore(const std::string& a, const std::string& b) {
        for (const Marks& m : g_seen)
            if (Has(m, a) && !Has(m, b)) return true;
        return false;
    }
    static std::vector<u8> Scratch() {
        std::vector<u8> v(kScratchWindow);
        std::memcpy(v.data(), g_ptr(kScratchTop - kScratchWindow), kScratchWindow);
        return v;
    }
    GuestAddr stage_ = 0, objeff_ = 0, eff_ = 0;
};

TEST_F(GameFrame, EachSkipFlagRemovesExactlyItsStep) {
    const std::vector<std::string> all = {"Script_Run",     "Aot_Tick",       "EnemySet_Tick", "EnemySet_Small",
                                          "small creature", "Dim_Tick",       "Eff0_Trail",    "Hud_Weapon",
                                          "Gauge_Draw",     "Obj_PickLights", "stage effect",  "player",
                                          "object 1",       "object effect",  "effect object"};
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(Steps()), sorted(all));
    struct Case {
        GameFlag flag;
        std::vector<std::string> gone;
    } cases[] = {
        {kFlagTriggerTickOff, {"Aot_Tick"}},
        {kFlagScriptTickOff, {"Script_Run"}},
        {kFlagEnemySetsOff, {"EnemySet_Tick", "EnemySet_Small", "small creature"}},
        {kFlagStageEffectsFrozen, {"stage effect"}},
        {kFlagPlayerFrozen, {"player"}},
        {kFlagObjectsFrozen, {"object 1"}},
        {kFlagObjEffectsFrozen, {"object effect"}},
        {kFlagEffectObjectsFrozen, {"effect object"}},
        {kFlagWeaponHudOff, {"Hud_Weapon"}},
        {kFlagLightPickOff, {"Obj_PickLights"}},
        {kFlagWorldFrozen,
         {"Script_Run", "Aot_Tick", "EnemySet_Tick", "EnemySet_Small", "small creature", "Dim_Tick", "Eff0_Trail",
          "stage effect", "player", "object 1", "object effect", "effect object"}},
    };
    for (const Case& c : cases) {
        Flag_Set(c.flag, 1);
        std::vector<std::string> want;
        for (const std::string& s : all)
            if (std::find(c.gone.begin(), c.gone.end(), s) == c.gone.end()) want.push_back(s);
        EXPECT_EQ(sorted(Steps()), sorted(want)) << int(c.flag.group) << "," << int(c.flag.bit);
        Flag_Set(c.flag, 0);
    }
    Flag_Set(kFlagBossGaugeShown, 1);
    EXPECT_TRUE(Has(Steps(), "Boss_Gauge"));
}

TEST_F(GameFrame, TheStepsRunInTheirOrder) {
    const std::vector<std::string> s = Steps();
    // The calls by id in their order: the scripts after the triggers' tick,
    // the small creature from inside EnemySet_Small, the stage effect's kind
    // first of the runners, the weapon panel after them.
    for (const char* step : {"Script_Run", "Test_SmallCreature", "Test_KindPlain", "Hud_Weapon"})
        ASSERT_TRUE(Has(g_trace, step)) << step;
    // Each step's mark is seen at some call before the next step's: the
    // triggers' at the scripts' call, the bars' at the runners', the trail's
    // (and not yet the gauge's) at the weapon panel's.
    EXPECT_TRUE(SeenBefore("Aot_Tick", "EnemySet_Tick"));
    EXPECT_TRUE(SeenBefore("Dim_Tick", "Eff0_Trail"));
    // Inside EnemySet_Small, at its small creature's kind routine, the enemy
    // set's tick is done and the bars have not moved yet.
    const size_t small = IndexOf(g_trace, "Test_SmallCreature");
    ASSERT_LT(small, g_seen.size());
    EXPECT_TRUE(Has(g_seen[small], "EnemySet_Tick"));
    EXPECT_TRUE(Has(g_seen[small], "EnemySet_Small"));
    EXPECT_FALSE(Has(g_seen[small], "Dim_Tick"));
    const size_t panel = IndexOf(g_trace, "Hud_Weapon");
    ASSERT_LT(panel, g_seen.size());
    EXPECT_TRUE(Has(g_seen[panel], "Eff0_Trail"));
    EXPECT_FALSE(Has(g_seen[panel], "Gauge_Draw"));
    // The gauge and the light pick both work in the scratch stack and no call
    // by id lies between them: the bytes both leave there hold the light
    // pick's after the frame, so it ran last.
    Arm();
    Gauge_Draw(192, 16);
    const std::vector<u8> gauge = Scratch();
    Arm();
    Obj_PickLights();
    const std::vector<u8> lights = Scratch();
    Steps();
    const std::vector<u8> frame = Scratch();
    u32 both = 0, gauge_last = 0;
    for (u32 i = 0; i < kScratchWindow; ++i) {
        if (gauge[i] == 0xEE || lights[i] == 0xEE || gauge[i] == lights[i]) continue;
        ++both;
        if (frame[i] != lights[i]) ++gauge_last;
    }
    EXPECT_GT(both, 0u) << "the gauge and the light pick leave bytes in the same place";
    EXPECT_EQ(gauge_last, 0u) << "of " << both << " scratch bytes the light pick's were written over";
    // The runners: stage effects, the player, the other objects, object
    // effects, effect objects.
    const std::vector<GuestAddr> want = {stage_, ObjectSlot(0), ObjectSlot(1), objeff_, eff_};
    Steps();
    std::vector<GuestAddr> ran;
    for (GuestAddr a : g_ran)
        if (a != ObjectSlot(2)) ran.push_back(a);
    EXPECT_EQ(ran, want);
}

TEST_F(GameFrame, TheLoadedCameraTakesTheWantedOne) {
    Gs().game_type = 1;  // no camera files: the load reads nothing
    Gs().camera_wanted = 3;
    Gs().camera_loaded = 0xFF;
    Game_Frame();
    EXPECT_EQ(Gs().camera_loaded, 3) << "even when nothing was read";
    Flag_Set(kFlagWorldFrozen, 1);
    Gs().camera_wanted = 1;
    Game_Frame();
    EXPECT_EQ(Gs().camera_loaded, 1) << "outside the skipped part";
}

TEST_F(GameFrame, ObjectsRunThePlayerFirstAndKeepEachYawToOneTurn) {
    KindTableAt(KindTable::Objects, {kKindTurn});
    ObjAt(ObjectSlot(1)).flags = 0;
    Objects(3);
    for (u32 i = 0; i < 3; ++i) ObjAt(ObjectSlot(i)).flags = kObjActive;
    ObjAt(ObjectSlot(2)).flags = 0;
    ObjAt(ObjectSlot(2)).yaw = 0x2345;
    g_ran.clear();
    Obj_RunAll();
    EXPECT_EQ(g_ran, (std::vector<GuestAddr>{ObjectSlot(0), ObjectSlot(1)}));
    EXPECT_EQ(ObjAt(ObjectSlot(0)).yaw, 0x234);
    EXPECT_EQ(ObjAt(ObjectSlot(1)).yaw, 0x234);
    EXPECT_EQ(ObjAt(ObjectSlot(2)).yaw, 0x2345) << "an object that did not run keeps its yaw";
}

TEST_F(GameFrame, AStageEffectThatAddsARecordRunsItInTheSamePass) {
    KindTableAt(KindTable::StageEffects, {kKindPlain, kKindGrow});
    StageEffAt(stage_).kind = 1;
    g_ran.clear();
    Eff_RunAll();
    EXPECT_EQ(g_ran, (std::vector<GuestAddr>{stage_, StageEffSlot(1)}));
    EXPECT_EQ(StageEffCount(), 2u);
}

TEST_F(GameFrame, KindsOutsideTheirTableRunNothing) {
    // Object effect kinds are signed; a negative one, and kinds past the end
    // of a table, name no routine.
    Area2_SetTables();
    const KindTableSpan objeff = Area_KindTable(2, KindTable::ObjEffects);
    const KindTableSpan stage = Area_KindTable(2, KindTable::StageEffects);
    ObjEffAt(objeff_).kind = -1;
    StageEffAt(stage_).kind = static_cast<u8>(stage.count);
    g_set_u32(kObjEffCount, 2);
    ObjEffAt(objeff_ + kObjEffSize).flags = 1;
    ObjEffAt(objeff_ + kObjEffSize).kind = static_cast<i8>(objeff.count);
    g_trace.clear();
    Eff_RunAll();
    ObjEff_RunAll();
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "handler 0x000000"), 3);
}

TEST_F(GameFrame, AnObjectEffectsMatrixIsRebuiltFromItsAngles) {
    ObjEffRecord& r = ObjEffAt(objeff_);
    r.pitch = 0;
    r.yaw = 1024;
    r.roll = 0;
    ObjEff_RunAll();
    const GuestAddr want = 0x950000;
    RotMatrixYXZ(objeff_ + offsetof(ObjEffRecord, pitch), want);
    EXPECT_EQ(0, std::memcmp(g_ptr(want), g_ptr(objeff_ + offsetof(ObjEffRecord, matrix)), 18));
    EXPECT_NE(g_i16(want), 0x1000) << "a quarter turn changed the matrix";
    // A record not in use is left alone.
    ObjEffAt(objeff_).flags = 0;
    g_fill(objeff_ + offsetof(ObjEffRecord, matrix), 0x55, 18);
    ObjEff_RunAll();
    EXPECT_EQ(g_u8(objeff_ + offsetof(ObjEffRecord, matrix)), 0x55);
}

// ---- The music of a room entry ----------------------------------------------------------

TEST_F(GameStart, RoomMusicByTheRoomCodeAndTheCurrentCode) {
    struct Case {
        u16 room_code;
        u16 current;
        u8 game_type;
        bool changed;
        u32 pair;
        bool called;
        u16 arg;
    } cases[] = {
        {0xFFFF, 0x0200, 0, false, 0, false, 0},
        {0x0201, 0x0201, 0, false, 0, true, 0x0201},
        {0x0201, 0x0200, 0, true, 0x02090200, true, 0x0209},
        {0x0300, 0x0200, 0, true, 0x03000200, true, 0x0300},
        {0x0300, 0x0200, 1, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        FreshGuest();
        Task_EndAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        AddRoom(1, 1);
        Gs().progress.stage = 1;
        Gs().progress.room = 1;
        Gs().game_type = c.game_type;
        Gs().game_mode = 2;
        const GuestAddr slot = Room_SoundSlot(1, 1);
        g_set_u16(slot, c.room_code);
        g_set_u16(kMusicPrevCode, 0x1111);
        g_set_u16(kMusicCode, c.current);
        // Each code names its own music file in the lists.
        g_fill(kRoomMusicLists, 0, 4 * kRoomMusicListCount);
        const GuestAddr lists = 0x6A0000;
        g_fill(lists, 0, 0x100);
        for (u32 l : {2u, 3u}) g_set_u32(kRoomMusicLists + 4 * l, lists + 0x40 * l);
        for (u32 code : {0x0201u, 0x0209u, 0x0300u}) {
            const u32 file = 300 + (code & 0xFF) + 10 * (code >> 8);
            g_set_i16(lists + 0x40 * (code >> 8) + 2 * (code & 0xFF), static_cast<i16>(file));
            folder.Add(file, ChunkFile({}));
        }
        Gs().loaded_music_file = -1;
        const u32 before = c.changed ? 0 : g_u32(kMusicPrevCode);
        Start(rid::GameTask);
        std::vector<u32> files;
        for (int i = 0; i < 4; ++i) {
            Pass();
            if (File_IsBusy()) files.push_back(File_Request().file);
        }
        EXPECT_EQ(g_u32(kMusicPrevCode), c.changed ? c.pair : before) << std::hex << c.room_code << " " << c.current;
        const u32 want_file = 300 + (c.arg & 0xFF) + 10 * (c.arg >> 8);
        const bool loaded = std::find(files.begin(), files.end(), want_file) != files.end();
        EXPECT_EQ(loaded, c.called) << std::hex << c.room_code << " " << c.current;
        Task_EndAll();
    }
}

// ---- Resume and leave -------------------------------------------------------------------

class Resume : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        Objects(1);
        Gs().game_type = 1;  // no camera files: the camera load reads nothing
        folder.Add(248, ChunkFile({}));
    }
};

TEST_F(Resume, TheFirstResumeOpensTheShop) {
    Gs().shop_return = 0;
    Start(rid::Game_Resume);
    for (int i = 0; i < 4; ++i) Pass();
    EXPECT_TRUE(Has(g_trace, "Task_Change Shop_Task"));
    EXPECT_EQ(Gs().shop_return, 1);
}

TEST_F(Resume, TheSecondResumeGoesBackToPlay) {
    struct Case {
        u8 stage;
        u8 tint;
        u32 divider;
    } cases[] = {{7, 112, 3}, {2, 160, 2}};
    for (const Case& c : cases) {
        Task_EndAll();
        SetUp();
        Gs().shop_return = 1;
        Gs().progress.stage = c.stage;
        Gs().camera = 4;
        Gs().camera_prev = 2;
        Gs().camera_loaded = 4;
        Gs().screen_data_mark = 9;
        Gs().tint[0] = Gs().tint[1] = Gs().tint[2] = 160;
        ObjAt(ObjectSlot(0)).state_word = 0x00030204;
        for (GuestAddr w : {kPad1HeldOn, kPad1PressedOn, kPad1Held, kPad1Pressed}) g_set_u16(w, 0xFFFF);
        g_trace.clear();
        Start(rid::Game_Resume);
        Task_Schedule();
        EXPECT_EQ(Gs().resumed_from_shop, 1);
        EXPECT_EQ(Gs().camera, 4) << "the switch makes the old current camera current again";
        EXPECT_EQ(Gs().camera_prev, 2);
        EXPECT_EQ(Gs().camera_wanted, 4);
        EXPECT_EQ(Gs().camera_loaded, 0xFF) << "the play frame loads the picture again";
        EXPECT_EQ(Gs().screen_data_mark, 0);
        EXPECT_FALSE(Has(g_trace, "Task_Change GameTask")) << "one frame's sleep between the fades";
        Task_Schedule();
        EXPECT_TRUE(Has(g_trace, "Task_Change GameTask"));
        EXPECT_EQ(ObjAt(ObjectSlot(0)).state_word, 1u);
        EXPECT_EQ(Gs().tint[0], c.tint) << int(c.stage);
        EXPECT_EQ(g_u32(kFrameDividerWord), c.divider) << int(c.stage);
        for (GuestAddr w : {kPad1HeldOn, kPad1PressedOn, kPad1Held, kPad1Pressed})
            EXPECT_EQ(g_u16(w), 0) << std::hex << w;
        EXPECT_EQ(Gs().shop_return, 0);
    }
}

TEST_F(Resume, LeavingGoesToTheSaveScanOrTheSecondTitle) {
    folder.Add(481, ChunkFile({}));
    folder.Add(480, ChunkFile({}));  // the title's file, which the save scan's road loads
    for (u8 clears : {0, 1}) {
        Task_EndAll();
        Gs().progress.clear_count = clears;
        g_set_u8(kGameTaskByte, 0);
        g_trace.clear();
        Start(rid::Game_Leave);
        for (int i = 0; i < 4; ++i) Pass();
        EXPECT_EQ(g_u8(kGameTaskByte), 1);
        EXPECT_TRUE(Has(g_trace, clears == 0 ? "Task_Change Save_ScanTask" : "Task_Change Title2Task")) << int(clears);
    }
}

TEST_F(GameStart, GameModesAboveFourRunNothing) {
    Gs().game_mode = 5;
    Start(rid::GameTask);
    for (int i = 0; i < 3; ++i) Pass();
    EXPECT_TRUE(g_trace.empty()) << g_trace.front();
    EXPECT_EQ(Gs().game_mode, 5);
}

// The player by game type, and the rooms whose entry resets the visited marks.
TEST_F(GameStart, RoomEntryByGameTypeAndTheFourAndFiveRoomRule) {
    struct Case {
        const char* what;
        u8 game_type;
        u8 stage, room;
        u8 character;
        bool setup;
        bool versus;
        bool wave3;
        bool rule;
    } cases[] = {
        {"story", 0, 1, 1, 1, true, false, false, false},
        {"wave mode, character 3", 1, 1, 1, 3, true, false, true, false},
        {"wave mode, character 2", 1, 1, 1, 2, true, false, false, false},
        {"versus", 2, 1, 1, 1, false, true, false, false},
        {"room word 4", 0, 0, 4, 1, true, false, false, true},
        {"room word 5", 0, 0, 5, 1, true, false, false, true},
        {"room word 0x0104", 0, 1, 4, 1, true, false, false, false},
    };
    for (const Case& c : cases) {
        Task_EndAll();
        FreshGuest();
        g_set_u32(kGameStatePtrWord, kGameState);
        AddRoom(c.stage, c.room);
        Gs().progress.stage = c.stage;
        Gs().progress.room = c.room;
        Gs().progress.character = c.character;
        Gs().game_type = c.game_type;
        Gs().game_mode = 2;
        Flag_Set(kFlagGroupRooms, 4, 1);
        Flag_Set(kFlagGroupRooms, 5, 1);
        g_set_u32(kFixedKeysWord, 0);
        g_trace.clear();
        Start(rid::GameTask);
        Pass();
        Pass();
        EXPECT_EQ(Gs().game_mode, 3) << c.what;
        EXPECT_EQ(Has(g_trace, "Player_Setup"), c.setup) << c.what;
        EXPECT_EQ(Flag_Check(kFlagVersusRoom), c.versus ? 1u : 0u) << c.what;
        EXPECT_EQ(g_u32(kFixedKeysWord), c.versus ? 1u : 0u) << c.what;
        EXPECT_EQ(Flag_Check(kFlagWaveCharacter3), c.wave3 ? 1u : 0u) << c.what;
        EXPECT_EQ(Flag_Check(kFlagGroupRooms, 0), c.rule ? 1u : 0u) << c.what;
        EXPECT_EQ(Flag_Check(kFlagGroupRooms, 4), c.rule ? 0u : 1u) << c.what;
        EXPECT_EQ(Flag_Check(kFlagGroupRooms, 5), c.rule ? 0u : 1u) << c.what;
        Task_EndAll();
    }
}

TEST_F(PlayRequests, TheEndingComesFirstAfterThirtyFrames) {
    folder.Add(116, ChunkFile({}));
    Flag_Set(kFlagEndingRequest, 1);
    g_set_u16(kPad1PressedOn, 0x100);
    Start(rid::GameTask);
    Pass();
    EXPECT_EQ(ObjectCount(), 0u) << "the room is reset";
    EXPECT_FALSE(Has(g_trace, "Task_Change Menu_Task"));
    u32 frames = 1;
    while (!Has(g_trace, "Task_Change EndingTask") && frames < 60) {
        Pass();
        ++frames;
    }
    EXPECT_TRUE(Has(g_trace, "Task_Change EndingTask"));
    EXPECT_GE(frames, 31u);
    EXPECT_LE(frames, 33u) << "thirty frames, then the ending's file";
    EXPECT_FALSE(Has(g_trace, "Task_Change Menu_Task"));
}
