// The door scene: the task from the door to the game task, Door_Init's
// sub-steps with the fade and the loader, the set-up rules, the three
// loading steps, the room name and the rule for absent door data.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door_fixture.h"
#include "gfx/device/glyph_textures.h"
#include "guest/frame_words.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/room_records.h"
#include "world/game_text.h"

using namespace doortest;

namespace {

constexpr GuestAddr kMusicList = 0x618000;  // a test music list: i16 files

// A music list 1 whose entry 2 is `file`, and the destination room's music code 0x0102.
void SetRoomMusic(u32 area, u32 room, i16 file) {
    g_set_u32(kRoomMusicLists + 4 * 1, kMusicList);
    g_set_i16(kMusicList + 4, file);
    g_ref<RoomSound>(Room_SoundSlot(area, room)).music = 0x0102;
}

// ---- The task ----

// Kind 88 into room 1 of the same area: five frames of Door_Init, 60 frames
// of the wait and its fades, then Door_End changes the task to the game task.
TEST_F(DoorTest, TheTaskRunsTheSceneAndHandsBackToTheGameTask) {
    const u32 room_file = AddRoomFile(0, 1);
    SetRoomMusic(0, 1, 700);
    Gs().loaded_music_file = 700;  // already resident
    Gs().room_word = 0x0000;
    g_set_u32(kDoorWork + 0x2474, 0xFFFFFFFF);  // cleared by the task
    Task_Start(0, rid::Door_Task);
    u32 pass = 0;
    for (; pass < 200 && Task_LastStart(0) != rid::GameTask; ++pass) {
        Task_Schedule();
        LoaderFrame();
    }
    EXPECT_EQ(Task_LastStart(0), rid::GameTask);
    // 5 passes of set-up, one for the uncover fade, the wait's 60 counted
    // frames, one for the cover fade, Door_End one pass later.
    EXPECT_EQ(pass, 5u + 1u + 60u + 1u + 1u);
    const GameState& gs = Gs();
    EXPECT_EQ(gs.room_word, 0x0001);
    EXPECT_EQ(gs.progress.prev_room, 0);
    EXPECT_EQ(gs.progress.prev_stage, 0);
    EXPECT_EQ(gs.loaded_room_file, static_cast<i16>(room_file));
    EXPECT_EQ(W().done_bits, 17);
    EXPECT_EQ(gs.game_mode, 2);
    EXPECT_EQ(gs.scene_light_on, 0);
    EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 0u);
    EXPECT_EQ(requests, std::vector<u32>{room_file}) << "the resident music is not loaded again";
    EXPECT_EQ(gs.entry_pos[0], 10);
    EXPECT_EQ(gs.entry_pos[2], 30);
    EXPECT_EQ(gs.entry_dir, 1024);
}

TEST_F(DoorTest, DoorDestReadsTheCurrentDoorWord) {
    EXPECT_EQ(RoutineCall(rid::Door_Dest, 0), kDoor);
    g_set_u32(kCurrentDoorWord, 0x616000);
    EXPECT_EQ(Door_Dest(), 0x616000u);
}

// ---- Door_Init ----

TEST_F(DoorTest, InitWaitsForTheFadeAndTheLoaderOverAtLeastFourFrames) {
    SetDoor(6, 0, 0, 1);  // a swing kind: door file 45
    AddEmpty(45);
    Door_Init(kW);
    EXPECT_EQ(W().sub_step, 1);
    Flag_Set(kFlagFadeRunning, 1);
    for (u32 i = 0; i < 3; ++i) Door_Init(kW);
    EXPECT_EQ(W().sub_step, 1) << "held while the fade runs";
    Flag_Set(kFlagFadeRunning, 0);
    Door_Init(kW);
    EXPECT_EQ(W().sub_step, 2);
    EXPECT_EQ(Gs().obj_effects, kW);
    File_RequestLoad(45);  // the loader is busy with something else
    Door_Init(kW);
    EXPECT_EQ(W().sub_step, 2) << "held while the loader is busy";
    LoaderFrame();
    requests.clear();
    Door_Init(kW);
    EXPECT_EQ(W().sub_step, 3);
    EXPECT_EQ(W().kind, 6);
    EXPECT_EQ(File_IsBusy(), 1u) << "the door file asked for";
    Door_Init(kW);
    EXPECT_EQ(W().sub_step, 3) << "held while the door file loads";
    LoaderFrame();
    EXPECT_EQ(requests, std::vector<u32>{45});
    Door_Init(kW);
    Door_Init(kW);
    EXPECT_EQ(W().step, 1);
    EXPECT_EQ(W().sub_step, 0);
    EXPECT_EQ(W().score_step, 5);
}

TEST_F(DoorTest, HealthIsSavedInTheSlotOfTheCharacter) {
    const struct {
        u8 character;
        bool slot1;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SetUp();
        Gs().progress.character = c.character;
        InitScene();
        const ProgressBlock& p = Gs().progress;
        EXPECT_EQ(c.slot1 ? p.health1 : p.health0, 150) << int{c.character};
        EXPECT_EQ(c.slot1 ? p.health0 : p.health1, 0) << int{c.character};
        EXPECT_EQ(p.bleeding, 7);
    }
}

TEST_F(DoorTest, TheScoreBoxNeedsCreaturesAndPoints) {
    const struct {
        bool creatures;
        i32 points;
        u8 shown;
    } cases[] = {{true, 100, 1}, {false, 100, 0}, {true, 0, 0}};
    for (const auto& c : cases) {
        SetUp();
        Flag_Set(kFlagCreaturePresent, c.creatures ? 1 : 0);
        Gs().room_points = c.points;
        InitScene();
        EXPECT_EQ(W().score_shown, c.shown) << c.creatures << " " << c.points;
        W().sub_step = 2;  // the area switch and room load are done
        W().load_state = 2;
        Door_Run(kW);
        EXPECT_EQ((W().done_bits & 0x10) != 0, c.shown == 0) << "bit 4 at once without the box";
    }
}

TEST_F(DoorTest, TheHarderDifficultiesAdjustTheCreatureWord) {
    const struct {
        u8 difficulty;
        i16 before;
        u16 kills;
        u16 room_word;
        i16 after;
    } cases[] = {
        {0, 2, 30, 5, 2},  // difficulty 0 leaves it
        {1, 2, 5, 5, 0},   // 2 becomes 0
        {1, 0, 20, 5, 1},  // more than 19 kills
        {2, 2, 20, 5, 1},  // both: 0, then 1
        {1, 0, 19, 5, 0},  // 19 kills are not enough
        {1, 0, 30, 1, 0},  // not in room word 1
    };
    for (const auto& c : cases) {
        SetUp();
        GameState& gs = Gs();
        gs.progress.difficulty = c.difficulty;
        gs.progress.raptor_special = c.before;
        gs.best_chain = c.kills;
        gs.room_word = c.room_word;
        InitScene();
        EXPECT_EQ(gs.progress.raptor_special, c.after) << int{c.difficulty} << " " << c.before << " " << c.kills;
    }
}

TEST_F(DoorTest, KindSixtyEightRunsTheSceneAtDividerThree) {
    g_set_u32(kFrameDividerWord, 2);
    SetDoor(68, 0, 0, 1);
    AddEmpty(76);
    InitScene();
    EXPECT_EQ(g_u32(kFrameDividerWord), 3u);
    SetUp();
    g_set_u32(kFrameDividerWord, 2);
    InitScene();
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u) << "other kinds leave it";
}

TEST_F(DoorTest, SetUpBuildsTheSceneObjectsCameraAndLight) {
    // Kind 6 with synthetic models, a camera and an animation set over the image's zeros.
    SetDoor(6, 5, 0, 1);
    AddEmpty(45);
    DoorKind& k = DoorKindAt(6);
    k.anim_set = kAnimSet;
    k.model0 = kModel;
    k.model1 = kModel;
    k.model1_x = 1000;
    k.yaw0 = 128;
    k.yaw1 = 0;
    DoorCamera& cam = DoorCameraAt(12);
    cam = DoorCamera{{0, -1000, 0}, {0, -1000, -3000}, {5, 6, 7}, 0};
    Gs().scene_light_on = 0;
    InitScene();
    const GameState& gs = Gs();
    EXPECT_EQ(gs.objects, SceneObject(kW, 0));
    EXPECT_EQ(gs.parts, kW + 0xC50);
    EXPECT_EQ(ObjectCount(), 3u);
    EXPECT_EQ(PartCount(), 30u);
    EXPECT_EQ(W().kept_anim_set, kAnimSet);
    EXPECT_EQ(Scene(0).draw_flags, 3);
    EXPECT_EQ(Scene(0).shadow, 0);
    EXPECT_EQ(Scene(0).x, 5);
    EXPECT_EQ(Scene(0).z, 7) << "on the camera's player mark";
    EXPECT_EQ(Scene(1).yaw, 2048);
    EXPECT_EQ(Scene(2).x, 1000);
    EXPECT_EQ(gs.camera_target[1], -1000);
    EXPECT_EQ(gs.camera_eye[2], -3000);
    EXPECT_EQ(gs.camera_distance, 3000);
    EXPECT_EQ(gs.view_offset[0], 0);
    // Light 5 as given.
    EXPECT_EQ(W().back_rgb[1], 80);
    EXPECT_EQ(W().back_set, 1);
    EXPECT_EQ(gs.scene_light_colour[0], 64);
    EXPECT_EQ(gs.scene_light_on, 1);
    EXPECT_EQ(gs.scene_light_pos[0], 1632);
    EXPECT_EQ(gs.scene_light_radius, 5232);
    EXPECT_EQ(gs.scene_light_strength, 2304);
    EXPECT_EQ(gs.camera, 0);
    EXPECT_EQ(gs.room_lights, kEmptyLightList);
    EXPECT_EQ(gs.shake_start, 0xFF);
}

// A room player without a model (the player's set-up never gave it one):
// the scene's player is set up without parts instead of reading a model at 0.
TEST_F(DoorTest, APlayerWithoutAModelGivesTheScenePlayerNone) {
    ObjAt(kRoomObjects).model = 0;
    InitScene();
    EXPECT_EQ(W().step, 1) << "the set-up ends";
    EXPECT_EQ(Scene(0).model, 0u);
    EXPECT_EQ(Scene(0).parts, 0u);
    EXPECT_EQ(Scene(0).part_count, 0u);
    EXPECT_EQ(ObjectCount(), 1u);
}

// ---- Loading steps ----

class DoorLoading : public DoorTest {
   protected:
    void SetUp() override {
        DoorTest::SetUp();
        Gs().room_word = 0x0000;
    }
    // A scene ready to run its loading steps toward (area, room).
    void Ready(u32 area, u32 room) {
        W().dest_area = static_cast<u8>(area);
        W().dest_room = static_cast<u8>(room);
        W().step = 1;
    }
    void Frame(u32 (*step)(u32)) {
        step(kW);
        LoaderFrame();
    }
};

TEST_F(DoorLoading, TheSameAreaSwitchesInTheFirstFrame) {
    Ready(0, 3);
    Gs().room_word = 0x0002;
    Door_AreaSwitch(kW);
    EXPECT_EQ(Gs().room_word, 0x0003);
    EXPECT_EQ(Gs().progress.prev_room, 2);
    EXPECT_EQ(Gs().tables_area, 0);
    EXPECT_EQ(W().sub_step, 1);
    EXPECT_EQ(W().load_state, 0);
}

TEST_F(DoorLoading, AnotherAreaSwitchesAFrameLaterOnceTheLoaderIsIdle) {
    Ready(2, 4);
    Gs().room_word = 0x0105;
    AddEmpty(45);
    File_RequestLoad(45);
    Door_AreaSwitch(kW);
    EXPECT_EQ(Gs().room_word, 0x0105) << "not in the first frame";
    Door_AreaSwitch(kW);
    EXPECT_EQ(Gs().room_word, 0x0105) << "not while the loader is busy";
    LoaderFrame();
    Door_AreaSwitch(kW);
    EXPECT_EQ(Gs().room_word, 0x0204);
    EXPECT_EQ(Gs().progress.prev_stage, 1);
    EXPECT_EQ(Gs().progress.prev_room, 5);
    EXPECT_EQ(Gs().tables_area, 2) << "area 2's tables installed";
    EXPECT_EQ(W().sub_step, 1);
}

TEST_F(DoorLoading, TheRoomFileLoadsAndIsRecorded) {
    Ready(0, 1);
    Gs().room_word = 0x0001;
    const u32 f = AddRoomFile(0, 1);
    W().sub_step = 1;
    Frame(Room_LoadTask);
    EXPECT_EQ(requests, std::vector<u32>{f});
    EXPECT_EQ(Gs().loaded_room_file, -1);
    Frame(Room_LoadTask);
    EXPECT_EQ(Gs().loaded_room_file, static_cast<i16>(f));
    EXPECT_EQ(W().sub_step, 2);
}

TEST_F(DoorLoading, MusicLoadsWhenNotResidentAndIsReadOnce) {
    Ready(0, 1);
    Gs().room_word = 0x0001;
    SetRoomMusic(0, 1, 47);
    AddEmpty(47);
    AddEmpty(45);
    W().sub_step = 2;
    File_RequestLoad(45);  // the loader kept busy for the first frame
    Door_Music(kW);
    g_ref<RoomSound>(Room_SoundSlot(0, 1)).music = kNoMusic;  // read again, it would play none
    EXPECT_EQ(W().load_state, 0);
    LoaderFrame();
    Frame(Door_Music);
    EXPECT_EQ(W().load_state, 1);
    EXPECT_EQ(W().done_bits & 1, 0);
    Frame(Door_Music);
    EXPECT_EQ(requests, (std::vector<u32>{45, 47}));
    EXPECT_EQ(Gs().loaded_music_file, 47);
    EXPECT_EQ(W().load_state, 2);
    EXPECT_EQ(W().done_bits, 1);
    W().done_bits = 0;
    Door_Music(kW);
    EXPECT_EQ(W().done_bits, 1) << "every frame from then on";
    EXPECT_EQ(W().sub_step, 2);
}

TEST_F(DoorLoading, ResidentMusicAndRoomsWithoutMusicAreReadyAtOnce) {
    const struct {
        bool list;
        i16 loaded;
    } cases[] = {{true, 700}, {false, -1}};
    for (const auto& c : cases) {
        SetUp();
        Ready(0, 1);
        Gs().room_word = 0x0001;
        if (c.list) SetRoomMusic(0, 1, 700);
        Gs().loaded_music_file = c.loaded;
        W().sub_step = 2;
        Frame(Door_Music);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(W().done_bits, 1);
        EXPECT_EQ(Gs().loaded_music_file, c.loaded);
    }
}

// ---- The room name ----

TEST_F(DoorTest, TheRoomNameIsPlacedByKind) {
    constexpr GuestAddr kName = 0x6A0000;
    const struct {
        u32 kind;
        bool named;
        bool drawn;
        f32 x, y;
    } cases[] = {
        {88, true, true, -1, 104},
        {89, true, false, 0, 0},
        {6, true, true, 16, 24},
        {88, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        g_set_f32(kGlyphWidths + 4 * 'A', 10.0f);
        g_set_u16(kName, 'A');
        g_set_u16(kName + 2, kGameTextEndUnit);
        RoomRecordAt(Room_Record(0, 1)).name = c.named ? kName : 0;
        SetDoor(c.kind, 0, 0, 1);
        if (c.kind == 6) AddEmpty(45);
        InitScene();
        EXPECT_EQ(W().name, c.named ? kName : 0u);
        if (c.named) {
            EXPECT_EQ(W().name_x, 155) << "160 - 10 / 2";
        }
        W().sub_step = 2;
        W().load_state = 2;
        const GuestAddr slot = Ot_Slot(5);
        const u32 before = g_u32(slot);
        Door_Run(kW);
        const bool drawn = g_u32(slot) != before;
        EXPECT_EQ(drawn, c.drawn) << c.kind << " " << c.named;
        if (drawn) {
            // The same text drawn where the kind puts it, into slot 6.
            Text_Draw(kName, static_cast<u32>(c.x < 0 ? 155 : c.x), static_cast<u32>(c.y), 100, 0x808080, 6, 0);
            const GuestAddr got = g_u32(slot) & 0xFFFFFF, want = g_u32(Ot_Slot(6)) & 0xFFFFFF;
            for (u32 b = 4; b < sizeof(GlyphQuadPacket); ++b)
                EXPECT_EQ(g_u8(got + b), g_u8(want + b)) << c.kind << " " << b;
        }
    }
}

// ---- Absent door data ----

// With the image as built every kind but 88 and 89 plays the wait-hidden
// door; so does a kind past the table, and a light past the table is dark.
TEST_F(DoorTest, AbsentDoorDataPlaysTheWaitHiddenDoor) {
    for (u32 kind = 0; kind < kDoorKindCount; ++kind) {
        W().kind = static_cast<u8>(kind);
        const u32 want = kind == 89 ? rid::Door_Message : rid::Door_WaitHidden;
        EXPECT_EQ(Door_KindRoutine(kW), want) << kind;
    }
    W().kind = 92;
    EXPECT_EQ(Door_KindRoutine(kW), rid::Door_WaitHidden);

    // Real data gives the kind its own routine; a swing kind without an animation set does not.
    DoorCameraAt(16) = DoorCamera{{0, 0, 0}, {0, 0, -2000}, {}, 0};
    W().kind = 36;
    EXPECT_EQ(Door_KindRoutine(kW), rid::Door_SlideR);
    DoorCameraAt(12) = DoorCamera{{0, 0, 0}, {0, 0, -2000}, {}, 0};
    W().kind = 6;
    EXPECT_EQ(Door_KindRoutine(kW), rid::Door_WaitHidden);
    DoorKindAt(6).anim_set = kAnimSet;
    EXPECT_EQ(Door_KindRoutine(kW), rid::Door_SwingA);
}

TEST_F(DoorTest, AKindAndALightPastTheTablesLoadNothingAndLightNothing) {
    SetDoor(92, 20, 0, 1);
    Gs().scene_light_colour[0] = 99;
    InitScene();
    EXPECT_TRUE(requests.empty()) << "no door file";
    EXPECT_EQ(W().step, 1);
    EXPECT_EQ(Gs().scene_light_colour[0], 0);
    EXPECT_EQ(Gs().scene_light_on, 1);
    EXPECT_EQ(Gs().scene_light_pos[0], 0);
    EXPECT_EQ(W().back_rgb[0], 0);
}

TEST_F(DoorTest, DoorEndHandsTheRoomBackToTheGameTask) {
    Flag_Set(kFlagPlayerFrozen, 1);
    Gs().scene_light_on = 1;
    Gs().game_mode = 3;
    Gs().mode_step = 4;
    loadtest::g_task_body = [] { Door_End(kW); };
    Task_Start(0, loadtest::kTaskBodyId);
    Task_Schedule();
    EXPECT_EQ(Task_LastStart(0), rid::GameTask);
    EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 0u);
    EXPECT_EQ(Gs().scene_light_on, 0);
    EXPECT_EQ(Gs().game_mode, 2);
    EXPECT_EQ(Gs().mode_step, 0);
}

}  // namespace

namespace {

// With the image as built, every kind runs its scene to the end: all but
// 89 in the wait-hidden door's 60 frames, 89 once its empty text has closed.
TEST_F(DoorTest, EveryKindOfTheBuiltImageEndsItsScene) {
    for (u32 kind = 0; kind < kDoorKindCount; ++kind) {
        SetUp();
        SetDoor(kind, kind % 20, 0, 1);
        const u32 file = g_u16(kDoorFiles + 2 * kind);
        if (file != 0) AddEmpty(file);
        AddRoomFile(0, 1);
        InitScene();
        ASSERT_EQ(W().step, 1) << kind;
        u32 frames = 0;
        for (; frames < 300 && W().step == 1; ++frames) {
            Door_Run(kW);
            LoaderFrame();
        }
        EXPECT_EQ(W().step, 2) << kind;
        if (kind != 89) {
            EXPECT_EQ(frames, 62u) << kind << ": 60 and a frame for each fade";
            EXPECT_EQ(ObjectCount(), 0u) << kind << ": the player hidden";
        }
        std::vector<u32> want;
        if (file != 0) want.push_back(file);
        want.push_back(static_cast<u16>(RoomRecordAt(Room_Record(0, 1)).room_file));
        EXPECT_EQ(requests, want) << kind;
    }
}

}  // namespace

namespace {

// Door_Run rebuilds each scene object's matrix from its angles every frame.
TEST_F(DoorTest, RunRebuildsTheSceneObjectsMatricesFromTheirAngles) {
    SetDoor(36, 0, 0, 1);  // a sliding door with real data written over the image
    AddEmpty(59);
    DoorKindAt(36).model0 = kModel;
    DoorCameraAt(16) = DoorCamera{{0, 0, 0}, {0, 0, -2000}, {}, 0};
    InitScene();
    ASSERT_EQ(ObjectCount(), 2u);
    W().sub_step = 2;
    W().load_state = 2;
    Scene(1).yaw = 1024;
    Door_Run(kW);  // the door's uncover fade starts: its routine waits
    FinishFade();
    EXPECT_EQ(Scene(1).x, 0);
    Door_Run(kW);
    EXPECT_EQ(W().kind_step, 2) << "the sliding door's own routine runs";
    EXPECT_EQ(Scene(1).world.m[0][0], 0);
    EXPECT_EQ(std::abs(Scene(1).world.m[0][2]), 4096);
    EXPECT_EQ(Scene(1).world.m[1][1], 4096);
    EXPECT_EQ(Scene(1).x, -50) << "moved once";
}

}  // namespace
