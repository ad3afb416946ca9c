// The door scene task: its steps, the scene set-up, the three loading steps
// and the scene's tables in the data image (step and loading tables, door
// cameras, door lights, door files and the message-door texts).
#include "world/door_scene.h"

#include <algorithm>
#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "world/animation.h"
#include "world/door_score.h"
#include "world/door_work.h"
#include "world/enemy_sets.h"
#include "world/game_text.h"
#include "world/lights.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "world/trigger_areas.h"

namespace {

// Plays the passage through a door as a state machine while the next room loads behind it.
// Door_Task clears DoorWork and calls one step routine a frame: Door_Init fades out, saves the
// player's state and builds the stage, Door_Run animates it, and Door_End hands over to the game
// task. Door_Run also drives the loading steps, whose order matters because the room file lookup
// uses the stage and room that the area switch writes. The set-up functions depend on order too:
// Door_SetupPlayer points the global object array into DoorWork, and the models and the camera's
// player mark build on that.
constexpr u32 kSceneStepCount = 3;
constexpr u32 kLoadStepCount = 3;
constexpr u32 kKindBlinds = 68;   // runs the scene at frame divider 3
constexpr u32 kKindHidden = 88;   // wait hidden: the name centred
constexpr u32 kKindMessage = 89;  // message: no name drawn
constexpr u32 kSceneDivider = 3;
constexpr u32 kNameColour = 0x808080;
constexpr u32 kNameSlot = 5;
constexpr i32 kNameMax = 100;
constexpr u32 kCameraBlockFirst = 0x778, kCameraBlockBytes = 132;
constexpr u32 kDoneAll = 17;
// 0x01 plus 0x10 makes 17, so both the music step and the score must have reported before the door
// routine can leave the scene.
constexpr u8 kDoneMusic = 0x01, kDoneScore = 0x10;
constexpr u32 kSceneStandAnim = 22, kSceneStandFlags = 17;
constexpr u32 kPlayerBleeding = 0x17E;  // i16 of the player object

// ---- Data image ----

VSN_IMAGE_TABLES(world_door_scene) {
    // The position in the table is the step number: Door_Task adds 4 * step to reach the id, so
    // step 0 is Door_Init. Door_Run indexes the loading table the same way with sub_step. A new
    // entry also needs its count constant raised, or the clamp keeps it from being reached.
    b.ids(kDoorSteps, {rid::Door_Init, rid::Door_Run, rid::Door_End});
    b.ids(kDoorLoadSteps, {rid::Door_AreaSwitch, rid::Room_LoadTask, rid::Door_Music});

    // Door cameras 0 to 21 are not given: all zero, which the scene treats
    // as absent (door_kinds.cpp). Camera 22 is zero by its definition.
    DoorCamera cameras[kDoorCameraCount] = {};
    b.bytes(kDoorCameras, cameras, sizeof cameras);

    // Of the lights only rows 0 and 5 are given; the others stay zero.
    DoorLightRecord lights[kDoorLightCount] = {};
    // The four words are read by Door_SetLight as x, y, z and radius: this row puts the light at
    // (96, -2096, -1984) with radius 2672, and the last number is its strength.
    lights[0] = {{128, 128, 128}, {128, 128, 128}, {96, -2096, -1984, 2672}, 4352};
    lights[5] = {{0, 80, 48}, {64, 128, 128}, {1632, -1072, -1728, 5232}, 2304};
    b.bytes(kDoorLights, lights, sizeof lights);

    // The message door's two texts are not given: each an empty text.
    b.halves(kDoorMessageText1, {kGameTextEndUnit});
    b.halves(kDoorMessageText, {kGameTextEndUnit});
}

GameState& G() noexcept { return Gs(); }

// The destination area's tables, the stage and the room switched.
void SwitchArea(DoorWork& w) noexcept {
    GameState& gs = G();
    // The old stage and room are saved before they are overwritten; the other order would record
    // the destination as the place just left.
    gs.progress.prev_stage = gs.stage;
    gs.stage = w.dest_area;
    gs.progress.prev_room = gs.room;
    gs.room = w.dest_room;
    // A destination area past the table changes stage and room but calls no table routine, so the
    // bound keeps AreaAt within its range.
    if (w.dest_area < kStages) RoutineCall(AreaAt(w.dest_area).set_tables, 0);
}

// A loading step is done: its state back to 0, the next step.
void NextLoadStep(DoorWork& w) noexcept {
    w.load_state = 0;
    ++w.sub_step;
}

}  // namespace

// ---- Task and steps ----

u32 Door_Task(u32) noexcept {
    // Zeroing the work is what starts the scene at step 0, sub-step 0, with no done bits set and
    // the score counters at 0.
    std::memset(&Dw(), 0, sizeof(DoorWork));
    for (;;) {
        // A step past the table is clamped to the last entry, so a value of 5 would run Door_End
        // rather than read an id from beyond the table.
        const u32 step = std::min<u32>(Dw().step, kSceneStepCount - 1);
        RoutineCall(g_u32(kDoorSteps + 4 * step), kDoorWork);
        Frame_Draw();
        Task_Sleep(1);
    }
}

// The result is the guest address held in the word, which callers resolve with g_ref.
u32 Door_Dest(u32) noexcept { return g_u32(kCurrentDoorWord); }

// sub_step carries the state from frame to frame. Cases 0 to 3 each return, so at least five calls
// pass before the scene is built, and a wait is simply a return that leaves sub_step unchanged.
u32 Door_Init(u32 work) noexcept {
    DoorWork& w = Dw(work);
    GameState& gs = G();
    switch (w.sub_step) {
        case 0:
            Fade_Set(1, 10, 1);
            w.sub_step = 1;
            return 0;
        case 1:
            if (Flag_Check(kFlagFadeRunning) != 0) return 0;
            gs.obj_effects = work;
            w.sub_step = 2;
            return 0;
        case 2: {
            if (File_IsBusy() != 0) return 0;
            const DoorDest& d = g_ref<DoorDest>(Door_Dest());
            w.kind = d.kind;
            w.light_index = d.light;
            Room_Reset();
            // File number 0 means the kind has no file. A kind past the table takes the same path,
            // so the table is not read out of range.
            const u32 file = w.kind < kDoorKindCount ? g_u16(kDoorFiles + 2 * w.kind) : 0;
            if (file != 0) File_RequestLoad(file);
            const ObjectRecord& p = ObjAt(gs.objects);
            // Health and bleeding are taken from the room's player now, because Door_SetupPlayer
            // later points gs.objects at the scene's player. Character 1 has its own health slot;
            // any other value uses slot 0.
            if (gs.progress.character == 1) gs.progress.health1 = p.health;
            else gs.progress.health0 = p.health;
            gs.progress.bleeding = g_i16(gs.objects + kPlayerBleeding);
            Snd_LeaveRoom();
            w.sub_step = 3;
            return 0;
        }
        // The file requested in the previous state must have arrived before the models are set up
        // below.
        case 3:
            if (File_IsBusy() != 0) return 0;
            w.sub_step = 4;
            return 0;
        default: break;
    }

    // 4. The scene.
    const DoorDest& d = g_ref<DoorDest>(Door_Dest());
    // The entry position and direction go to GameState, not DoorWork, so they outlast the scene's
    // work area.
    for (u32 c = 0; c < 3; ++c) gs.entry_pos[c] = d.pos[c];
    gs.entry_dir = d.dir;
    // The low byte is the room and the high byte the area: 0x0203 leads to room 3 of area 2. The
    // loading steps use these two copies, not the door record.
    w.dest_room = static_cast<u8>(d.destination);
    w.dest_area = static_cast<u8>(d.destination >> 8);
    // Taken before the area switch overwrites the current room.
    w.room_left = gs.room_word;
    if (w.kind == kKindBlinds) g_set_u32(kFrameDividerWord, kSceneDivider);

    // The zero position is only a placeholder, since Door_SetCamera moves the player to the camera
    // record's mark. This call must come before the models because it sets the object count to 1,
    // and each model adds to that.
    Door_SetupPlayer(work, 0, 0, 0, 0);
    const GuestAddr player = SceneObject(work, 0);
    Anim_Start(player, kSceneStandAnim, 0, kSceneStandFlags, 0);
    Anim_Step(player);
    ObjectRecord& p = ObjAt(player);
    p.shadow = 0;
    static const DoorKind kNoKind{};
    // A kind past the table gets an all-zero kind: no models, animation set 0 and camera 0.
    const DoorKind& k = w.kind < kDoorKindCount ? DoorKindAt(w.kind) : kNoKind;
    p.anim_set = k.anim_set;
    p.draw_flags = 3;
    // The table's yaw is scaled by 16, so an entry of 64 becomes an angle of 1024. Model address 0
    // means the leaf is absent.
    if (k.model0 != 0) Door_SetupModel(work, 0, k.model0, 0, k.yaw0 * 16);
    if (k.model1 != 0) Door_SetupModel(work, 1, k.model1, k.model1_x, k.yaw1 * 16);
    // A camera number past the table uses the last record.
    const u32 camera = std::min<u32>(k.camera, kDoorCameraCount - 1);
    Door_SetCamera(kDoorCameras + sizeof(DoorCamera) * camera);
    Door_SetLight(work);

    // From the next frame Door_Run takes over and reads sub_step as the loading index, so it must
    // go back to 0 here. Left at 4, it would be clamped to the music step and the room would not
    // be loaded.
    w.step = 1;
    w.sub_step = 0;
    w.score_step = 5;
    // With no score to show, Door_Run sets the score's done bit itself, so the scene does not wait
    // for a box that is not drawn.
    w.score_shown = Flag_Check(kFlagCreaturePresent) != 0 && gs.room_points != 0 ? 1 : 0;

    gs.shake_start = 0xFF;
    Shake_Set(-1, 0, 0);
    Flag_Set(kFlagPlateDrawn, 0);
    Flag_Set(kFlagDrawSync, 0);
    // Door_Run skips the player's animation while this flag is set, so a freeze left over from the
    // room would hold the scene player still.
    Flag_Set(kFlagPlayerFrozen, 0);
    gs.letterbox = 0;
    gs.letterbox_state = 0;

    if (gs.progress.difficulty != 0) {
        // The two tests run in order: a value of 2 drops to 0 and can still become 1 in the same
        // pass if the best chain is 20 or more. The chain is compared unsigned, so a negative
        // value counts as a large one.
        if (gs.progress.raptor_special == 2) gs.progress.raptor_special = 0;
        if (static_cast<u16>(gs.best_chain) > 19 && gs.room_word != 1) gs.progress.raptor_special = 1;
    }

    w.name = Room_Name(static_cast<i8>(w.dest_area), static_cast<i8>(w.dest_room));
    // Text_Left is asked once here and the result kept, since Door_Run draws the name every frame.
    w.name_x = w.name != 0 ? static_cast<i16>(Text_Left(w.name)) : 0;
    return 0;
}

u32 Door_Run(u32 work) noexcept {
    DoorWork& w = Dw(work);
    // 1. The scene's animation, unless the player is frozen.
    if (Flag_Check(kFlagPlayerFrozen) == 0) w.anim_ended = static_cast<u8>(Anim_Step(SceneObject(work, 0)));
    // 2. The door kind's routine.
    RoutineCall(Door_KindRoutine(work), work);
    // 3. The load step.
    const u32 load = std::min<u32>(w.sub_step, kLoadStepCount - 1);
    RoutineCall(g_u32(kDoorLoadSteps + 4 * load), work);
    // 4. Rooms without a name draw none.
    if (w.name != 0 && w.kind != kKindMessage) {
        const bool centred = w.kind == kKindHidden;
        Text_Draw(w.name, centred ? static_cast<u32>(w.name_x) : 16, centred ? 104 : 24, kNameMax, kNameColour,
                  kNameSlot, 0);
    }
    // 5. The score, or it is done.
    if (w.score_shown != 0) Door_Score(work);
    else w.done_bits |= kDoneScore;
    // 6. The scene objects' matrices.
    const u32 n = std::min<u32>(ObjectCount(), kSceneObjects);
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr o = SceneObject(work, i);
        RotMatrix(o + offsetof(ObjectRecord, pitch), o + offsetof(ObjectRecord, world));
        Obj_UpdateMatrix(o);
    }
    Obj_PickLights();  // the camera block the scene names is not needed: lights are picked from the view
    return 0;
}

u32 Door_End(u32) noexcept {
    GameState& gs = G();
    Flag_Set(kFlagPlayerFrozen, 0);
    gs.scene_light_on = 0;
    gs.game_mode = 2;
    // The step, sub-step and timer are cleared with the mode so that no progress from the previous
    // mode carries into the new one.
    gs.mode_step = 0;
    gs.mode_sub = 0;
    gs.mode_timer = 0;
    Task_Change(rid::GameTask);
    return 0;
}

// ---- Loading steps ----

u32 Door_AreaSwitch(u32 work) noexcept {
    // When the tables already belong to the destination area the switch happens in the first call,
    // without asking the loader. Otherwise the first call only sets load_state to 1, and later
    // calls wait for the loader.
    DoorWork& w = Dw(work);
    if (w.load_state == 0) {
        if (G().tables_area != w.dest_area) {
            w.load_state = 1;  // another area: from the next frame, once the loader is idle
            return 0;
        }
    } else if (File_IsBusy() != 0) {
        return 0;
    }
    SwitchArea(w);
    NextLoadStep(w);
    return 0;
}

// Relies on Door_AreaSwitch having written stage and room. State 0 waits for an idle loader and
// requests the file; state 1 waits for the loader again, which now means the file has arrived.
u32 Room_LoadTask(u32 work) noexcept {
    DoorWork& w = Dw(work);
    if (File_IsBusy() != 0) return 0;
    GameState& gs = G();
    const GuestAddr rec = Room_Record(gs.stage, gs.room);
    if (rec == 0) return 0;  // the run is ending with the lookup's message
    const i16 file = RoomRecordAt(rec).room_file;
    if (w.load_state == 0) {
        File_RequestLoad(static_cast<u16>(file));
        w.load_state = 1;
        return 0;
    }
    // Recorded only once the load has finished, so the field does not name a file that is still on
    // its way.
    gs.loaded_room_file = file;
    NextLoadStep(w);
    return 0;
}

u32 Door_Music(u32 work) noexcept {
    DoorWork& w = Dw(work);
    GameState& gs = G();
    // The room's music code is read once per scene and kept while state 0 waits.
    if (w.music_taken == 0) {
        w.music_code = static_cast<u16>(Snd_RoomMusic());
        w.music_taken = 1;
    }
    const GuestAddr entry = w.music_code == kNoMusic ? 0 : Room_MusicEntry(w.music_code);
    const i16 file = entry != 0 ? g_i16(entry) : 0;
    switch (w.load_state) {
        case 0:
            // With no music entry, or with the wanted file already loaded, nothing is requested
            // and the done bit is set in this same call. loaded_music_file keeps its value.
            if (entry == 0 || file == gs.loaded_music_file) {
                w.load_state = 2;
                break;
            }
            if (File_IsBusy() != 0) return 0;
            File_RequestLoad(static_cast<u16>(file));
            w.load_state = 1;
            return 0;
        case 1:
            if (File_IsBusy() != 0) return 0;
            gs.loaded_music_file = file;
            w.load_state = 2;
            break;
        default: break;
    }
    // Reached in every later frame as well; setting the bit again changes nothing.
    w.done_bits |= kDoneMusic;
    return 0;
}

// ---- Set-up ----

GuestAddr Room_Name(i32 area, i32 room) noexcept {
    const GuestAddr rec = Room_Record(static_cast<u32>(area), static_cast<u32>(room));
    return rec != 0 ? RoomRecordAt(rec).name : 0;
}

void Camera_Aim(GuestAddr target, GuestAddr eye, GuestAddr angles, GuestAddr extra) noexcept {
    g_set_i16(extra, 0);
    g_set_i16(extra + 2, 0);
    // The distance is stored in 16 bits, so target and eye must stay within 32767 of each other
    // for it to remain positive.
    g_set_i16(extra + 4, static_cast<i16>(Camera_Distance(target, eye)));
    Angles_LookAt(target, eye, angles);
}

void Lights_ListReset() noexcept {
    for (u32 i = 0; i < 20; ++i) g_set_u8(kEmptyLightList + i, 0);
    // Pointing at a zeroed list of its own keeps the scene from using the lights of the room just
    // left.
    G().room_lights = kEmptyLightList;
}

void Door_SetupPlayer(GuestAddr work, u32 slot, i32 x, i32 y, i32 z) noexcept {
    GameState& gs = G();
    const ObjectRecord& current = ObjAt(gs.objects);
    // The model and animation set are read while gs.objects still names the room's player; the
    // assignment below replaces that pointer.
    const GuestAddr model = current.model;
    Dw(work).kept_anim_set = current.anim_set;
    gs.objects = work + offsetof(DoorWork, objects) + sizeof(ObjectRecord) * slot;
    gs.parts = work + offsetof(DoorWork, parts);
    g_set_u32(kPartCount, kSceneParts);
    const GuestAddr o = gs.objects;
    ObjectRecord& r = ObjAt(o);
    r.flags = 3;
    r.x = static_cast<i16>(x);
    r.y = static_cast<i16>(y);
    r.z = static_cast<i16>(z);
    r.pitch = r.yaw = r.roll = 0;
    r.move[0] = r.move[1] = r.move[2] = 0;
    r.floor_layer = 0;
    r.anim_set = Dw(work).kept_anim_set;
    // Set to 1 rather than increased, which drops the old room's count.
    g_set_u32(kObjectCount, 1);
    // A player without a model has nothing to hang parts from (model 0 is
    // no address in guest memory): the scene's player then stays without one.
    if (model != 0) Model_Setup(o, model);
}

void Door_SetupModel(GuestAddr work, u32 slot, GuestAddr model, i32 x, i32 yaw) noexcept {
    // Object 0 is the player, so door slots 0 and 1 become objects 1 and 2.
    const GuestAddr o = SceneObject(work, slot + 1);
    ObjectRecord& r = ObjAt(o);
    r.x = static_cast<i16>(x);
    r.y = 0;
    r.z = 0;
    r.flags = 3;
    r.pitch = r.roll = 0;
    r.move[0] = r.move[1] = r.move[2] = 0;
    r.floor_layer = 0;
    r.yaw = static_cast<i16>(yaw);
    g_set_u32(kObjectCount, ObjectCount() + 1);
    Model_Setup(o, model);
}

void Door_CameraMatrix() noexcept {
    GameState& gs = G();
    const GuestAddr angles = Scratch_Alloc(8);
    // The angles are negated because the view turns the world the opposite way to the camera. The
    // three halves take 6 of the 8 scratch bytes, and the free below must give back the same 8.
    for (u32 c = 0; c < 3; ++c) g_set_i16(angles + 2 * c, static_cast<i16>(-gs.camera_angles[c]));
    RotMatrix(angles, VSN_GS_ADDR(camera_matrix));
    Scratch_Free(8);
}

void Door_SetCamera(GuestAddr record) noexcept {
    GameState& gs = G();
    // Clears bytes 0x778 to 0x7FB first, so nothing of the room's camera remains in fields the
    // record does not supply.
    for (u32 i = 0; i < kCameraBlockBytes; ++i) gs.bytes[kCameraBlockFirst + i] = 0;
    const DoorCamera& c = g_ref<DoorCamera>(record);
    for (u32 k = 0; k < 3; ++k) {
        gs.camera_target[k] = c.target[k];
        gs.camera_eye[k] = c.eye[k];
    }
    Camera_Aim(VSN_GS_ADDR(camera_target), VSN_GS_ADDR(camera_eye), VSN_GS_ADDR(camera_angles),
               VSN_GS_ADDR(view_offset));
    // Must follow Camera_Aim, which writes the angles this matrix is built from.
    Door_CameraMatrix();
    SetGeomScreen(320);
    // gs.objects must already name the scene's player, so Door_SetupPlayer has to run before this
    // function.
    ObjectRecord& p = ObjAt(gs.objects);
    p.x = c.player[0];
    p.y = c.player[1];
    p.z = c.player[2];
}

void Door_SetLight(GuestAddr work) noexcept {
    DoorWork& w = Dw(work);
    static const DoorLightRecord kDark{};
    const DoorLightRecord& l = w.light_index < kDoorLightCount
                                   ? g_ref<DoorLightRecord>(kDoorLights + sizeof(DoorLightRecord) * w.light_index)
                                   : kDark;
    // The colour is kept in DoorWork as well as being set at once, so it is still at hand after
    // this call.
    for (u32 c = 0; c < 3; ++c) w.back_rgb[c] = l.back[c];
    w.back_set = 1;
    SetBackColor(l.back[0], l.back[1], l.back[2]);
    DoorLight& d = w.light;
    d = DoorLight{};
    d.r = l.colour[0];
    d.g = l.colour[1];
    d.b = l.colour[2];
    d.on = 1;
    for (u32 c = 0; c < 3; ++c) d.pos[c] = l.words[c];
    d.radius = l.words[3];
    d.strength = l.strength;
    GameState& gs = G();
    // GameState gets a copy: a later change to w.light has no effect on scene_light until it is
    // copied again.
    std::memcpy(gs.scene_light, &d, sizeof d);
    gs.camera = 0;
    Lights_ListReset();
}

VSN_ROUTINE_TABLE(world_door_scene, VSN_ROUTINE(Door_Task), VSN_ROUTINE(Door_Dest), VSN_ROUTINE(Door_Init),
                  VSN_ROUTINE(Door_Run), VSN_ROUTINE(Door_End), VSN_ROUTINE(Door_AreaSwitch),
                  VSN_ROUTINE(Room_LoadTask), VSN_ROUTINE(Door_Music));
