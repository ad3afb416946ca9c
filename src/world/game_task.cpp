// The game task, its game modes, the play frame and the record runners.
#include "world/game_task.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/room_records.h"
#include "state/stage_eff_record.h"
#include "ui/hud.h"
#include "ui/menu_task.h"
#include "world/area_tables.h"
#include "world/camera.h"
#include "world/enemy_sets.h"
#include "world/item_stock.h"
#include "world/lights.h"
#include "world/messages.h"
#include "world/new_game.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "world/script.h"
#include "world/trigger_areas.h"

namespace {

// GameModeTable entries as {file, routine id}; the routine 0 means none.
// Files 245, 246 and 247 have no name in the file table: starting one of
// entries 18 to 20 ends the run through the loader's missing-file message.
struct ModeEntry {
    u16 file;
    u32 routine;
};
// The position in this list is the number given to Game_Start: 1 is the shop, 17 the ending, 22
// the second title and 25 the extra task. Inserting an entry in the middle shifts the numbers used
// by the callers.
constexpr ModeEntry kModeEntries[kGameModeEntries] = {
    {240, rid::Option_Task},
    {248, rid::Shop_Task},
    {136, rid::Load_Task},
    {478, 0},
    {479, 0},
    {139, 0},
    {140, 0},
    {141, 0},
    {142, 0},
    {143, 0},
    {144, 0},
    {145, 0},
    {146, 0},
    {147, 0},
    {148, 0},
    {149, 0},
    {239, rid::OpeningTask},
    {116, rid::EndingTask},
    {245, 0},
    {246, 0},
    {247, 0},
    {248, rid::Save_Task},
    {481, rid::Title2Task},
    {244, 0},
    {230, rid::ResultTask},
    {236, rid::ExtraTask},
    {117, 0},
    {241, 0},
    {242, 0},
    {243, 0},
};

// The pad-1 bits play reads as requests.

// The menu kind of the area map.
constexpr u32 kMenuMap = 6;

// The music-code pair word: the previous code in its low half, the current
// code in its high half.
constexpr GuestAddr kMusicPairWord = kMusicPrevCode;

// The one room of the extra modes.
constexpr u16 kExtraRoomWord = 0x0905;

// Unlike a plain sleep loop, this also waits for drawing to finish on each pass while the loader
// is busy.
void WaitLoader() noexcept {
    while (File_IsBusy() != 0) {
        DrawSync(0);
        Task_Sleep(1);
    }
}

void SetTint(u8 level, u8 extra) noexcept {
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = level;
    gs.tint_extra[0] = extra;
    gs.tint_extra[1] = 0;
}

void SetDivider(u32 n) noexcept { g_set_u32(kFrameDividerWord, n); }

// The music of the room's sound record, story only: the same code keeps its
// music data; a code that differs only in the low byte takes the variant
// with bit 3 set; any other code changes the music.
void RoomEnter_Music() noexcept {
    GameState& gs = Gs();
    const GuestAddr slot = Room_SoundSlot(gs.stage, gs.room);
    if (slot == 0) return;
    const u32 m = g_u16(slot);
    if (m == kNoMusic) return;
    const u32 c = g_u16(kMusicCode);
    // The room wants the music that is already current, so the code pair is left as it is.
    if (m == c) {
        Room_LoadExtra(m);
    } else if (((m ^ c) & 0xFF00) == 0) {
        // One store moves the current code to the low half and puts the new one in the high half.
        // With m 0x0310 and c 0x0312 the high bytes agree, so the pair becomes 0x0318 over 0x0312.
        // If c is already 0x0318, both halves end up as 0x0318.
        g_set_u32(kMusicPairWord, ((m | 8) << 16) | c);
        Room_LoadExtra(m | 8);
    } else {
        // With m 0x0410 and c 0x0312 the high bytes differ, so the pair becomes 0x04100312 and the
        // code is used without bit 3.
        g_set_u32(kMusicPairWord, (m << 16) | c);
        Room_LoadExtra(m);
    }
}

}  // namespace

VSN_IMAGE_TABLES(world_game_task) {
    // The first global index of areas 0 to 9. Area 0 owns indexes 0 to 5, and room 5 of area 9 is
    // 82 + 5 = 87. Changing a base renumbers the visited flags and kill counts of that area.
    b.bytes(kRoomBaseTable, {0, 6, 23, 29, 36, 48, 53, 62, 70, 82});
    // The file number is written as a full word, which also zeroes the 16-bit field after it.
    for (u32 i = 0; i < kGameModeEntries; ++i)
        b.words(kGameModeTable + 8 * i, {kModeEntries[i].file, kModeEntries[i].routine});
    b.id_fields(kGameModeTable + offsetof(GameModeEntry, routine), kGameModeEntries, sizeof(GameModeEntry));
    b.ids(kGameModeRoutines,
          {rid::Game_Init, rid::Game_AreaLoad, rid::Game_RoomEnter, rid::Game_Play, rid::Game_Continue});
}

u32 Game_Start(u32 n) noexcept {
    // A number outside the table is ignored: nothing is loaded and the task stays as it is.
    if (n >= kGameModeEntries) return 0;
    const GameModeEntry& e = g_ref<GameModeEntry>(kGameModeTable + 8 * n);
    SetTint(128, 1);
    Flag_Set(kFlagPlateDrawn, 0);
    // The first wait lets an earlier load finish before the new request; the second holds the task
    // until the entry's own file is in, since its routine may start right after.
    WaitLoader();
    File_RequestLoad(e.file);
    WaitLoader();
    SetTint(160, 0);
    const u32 routine = e.routine;
    // With routine 0 the call just returns after the load, so the caller must be ready to carry
    // on.
    if (routine != 0) Task_Change(routine);
    return 0;
}

u32 GameTask(u32) noexcept {
    g_set_u8(kGameTaskByte, 0);
    for (;;) {
        // The mode word is read anew on each pass, so a mode set by a routine takes effect one
        // frame later. Init, area load and room enter therefore take at least a frame each. Mode 4
        // has no case of its own and reaches Game_Continue through the routine table.
        switch (Gs().game_mode) {
            case 0: Game_Init(); break;
            case 1: Game_AreaLoad(); break;
            case 2: Game_RoomEnter(); break;
            case 3: Game_Play(); break;
            default:
                // The routine table has five entries; modes past it run nothing.
                if (Gs().game_mode < kGameModeRoutineCount)
                    RoutineCall(g_u32(kGameModeRoutines + 4 * Gs().game_mode), 0);
                break;
        }
        Task_Sleep(1);
    }
}

u32 Game_Init(u32) noexcept {
    GameState& gs = Gs();
    gs.game_mode = static_cast<u16>(gs.game_mode + 1);
    Camera_Reset();
    Msg_Reset();
    Snd_ReleaseAll();
    // Marks each entry as holding no file, so nothing loaded earlier is taken as still present.
    for (i16& f : gs.loaded_files) f = -1;
    // Both halves become 0xFFFF, so a first room whose code has a high byte other than 0xFF takes
    // the full music change in RoomEnter_Music.
    g_set_u32(kMusicPairWord, 0xFFFFFFFF);
    // A loaded game enters at its saved position; otherwise the state is built from scratch. The
    // flag is left set here, because Game_RoomEnter still needs it and clears it.
    if (gs.continue_loaded != 0) {
        for (int i = 0; i < 3; ++i) gs.entry_pos[i] = gs.progress.saved_pos[i];
        gs.entry_dir = gs.progress.saved_dir;
    } else {
        Game_NewState();
    }
    // This comes after the new or loaded state so that it overrides the entry point. Room word
    // 0x0905 is area 9, room 5, whose kill count is cleared along with the document flags.
    if (gs.game_type != 0) {
        gs.room_word = kExtraRoomWord;
        for (i16& p : gs.entry_pos) p = 0;
        gs.entry_dir = 0;
        gs.progress.difficulty = 1;
        gs.progress.character = gs.chosen_character;
        gs.progress.room_kills[Room_GlobalIndex(9, 5)] = 0;
        RoutineCall(rid::Game_ModeStock, 0);
        for (u32 b = 0; b < kFlagDocumentsCount; ++b)
            Flag_Set(kFlagDocumentsFirst.group, kFlagDocumentsFirst.bit + b, 0);
    } else if ((gs.progress.bonus_bits & 1) != 0) {
        Flag_Set(kFlagInfiniteAmmo, 1);
    }
    return 0;
}

u32 Game_AreaLoad(u32) noexcept {
    GameState& gs = Gs();
    gs.game_mode = static_cast<u16>(gs.game_mode + 1);
    // When the stage's tables are already installed they are kept. Otherwise drawing is finished
    // first, so the tables do not change under a picture still being drawn.
    if (gs.tables_area != gs.stage) {
        DrawSync(0);
        RoutineCall(AreaAt(gs.stage).set_tables, 0);
    }
    return 0;
}

u32 Game_RoomEnter(u32) noexcept {
    GameState& gs = Gs();
    gs.game_mode = static_cast<u16>(gs.game_mode + 1);
    // Saved before the room state is wiped below. After a continue this stores the progress with
    // item 30 already used up, unless skip_checkpoint is set. That word is cleared at the end of
    // this routine, so it covers a single room entry.
    if (gs.skip_checkpoint == 0) Checkpoint_Save();

    RoutineCall(rid::Light_SetFar, 0);
    // The RoomState goes, flag groups 1, 2, 3, 7 and 10 with it. The pools'
    // base pointers are in it too, so their counts go as well: the passes that
    // run while the room file loads must find empty pools, not the old counts
    // over a null base.
    g_fill(GsAddr(kGsRoomStateFirst), 0, kGsRoomStateEnd - kGsRoomStateFirst);
    for (GuestAddr w : {kObjectCount, kEffectCount, kStageEffCount, kObjEffCount, kPartCount}) g_set_u32(w, 0);
    SetDivider(2);

    const u8 ch = gs.chosen_character;
    // The flag is set for difficulty 0, and in game type 1 for characters 2, 3, 4 and those above
    // 6; 0, 1, 5 and 6 go without. Game_Init gives the extra modes difficulty 1, so there the
    // character decides. Flags like this are set after the wipe, which would clear those in its
    // groups.
    if (gs.progress.difficulty == 0 || (gs.game_type == 1 && (ch == 2 || ch == 3 || ch == 4 || ch > 6)))
        Flag_Set(kFlagNoGrabAttacks, 1);

    Room_LoadDat();
    Shake_Set(-1, 0, 0);
    Room_SetPointers(kRoomBuffer);
    // A room file the loader or the header's checks refused ends the run in
    // this pass: nothing of the room is set up over its refused lists.
    if (Quit_Requested()) return 0;
    gs.set_zone = 0xFF;
    gs.set_small_zone = 0xFF;

    if (gs.game_type == 0) RoomEnter_Music();

    gs.depth_shift = 4;
    SetDepthScale(16384.0f);
    for (GameFlag f : {kFlagDrawObjects, kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects, kFlagDrawMasks,
                       kFlagDrawStageEffects})
        Flag_Set(f, 1);

    // Types 0 and 1 set up the player in object slot 0. Type 2 does not call Player_Setup here,
    // and an unknown type sets up nothing.
    switch (gs.game_type) {
        case 0: RoutineCall(rid::Player_Setup, ObjectSlot(0)); break;
        case 1:
            if (gs.progress.character == 3) Flag_Set(kFlagWaveCharacter3, 1);
            RoutineCall(rid::Player_Setup, ObjectSlot(0));
            break;
        case 2:
            Flag_Set(kFlagVersusRoom, 1);
            RoutineCall(rid::PcIn_FixedKeys, 1);
            break;
        default: break;
    }

    // Turns the one-time load mark into a flag for this room, so the next room entry no longer
    // counts as coming from a loaded game.
    if (gs.continue_loaded != 0) {
        gs.continue_loaded = 0;
        Flag_Set(kFlagFromLoadedGame, 1);
    }

    const GuestAddr sound = Room_SoundSlot(gs.stage, gs.room);
    // The sound record holds the music code at +0 and this mask at +2. A room without a record
    // starts with mask 0.
    Strm_StartMask(sound != 0 ? g_u16(sound + 2) : 0);
    CamZones_Init();
    Msg_Reset();
    Script_Init();
    Camera_ZoneTick();
    Room_SetLighting();

    gs.effect_chain_head = 0xFF;
    Fade_Set(0, 20, 1);
    gs.skip_checkpoint = 0;

    // The option flags are written again on each room entry. This also undoes the kFlagFlashesOff
    // that the continue screen forces on.
    Flag_Set(kFlagFlashesOff, gs.option_settings.flashes_off);
    Flag_Set(kFlagNoAutoTarget, gs.option_settings.auto_target_off);
    Flag_Set(kFlagStepMode, gs.option_settings.step_mode);
    RoutineCall(rid::Gauge_Reset, 0);

    Flag_Set(kFlagGroupRooms, kFlagAreaMapFirstBit + Area_SoundArea(gs.stage, gs.room), 1);
    Flag_Set(kFlagGroupRooms, Room_GlobalIndex(gs.stage, gs.room), 1);
    // Rooms 4 and 5 of area 0 are recorded as room 0. The line above has just set flag 4 or 5, so
    // this must come after it.
    if (gs.room_word == 4 || gs.room_word == 5) {
        Flag_Set(kFlagGroupRooms, 0, 1);
        Flag_Set(kFlagGroupRooms, 4, 0);
        Flag_Set(kFlagGroupRooms, 5, 0);
    }
    return 0;
}

u32 Game_Play(u32) noexcept {
    GameState& gs = Gs();
    // The sound gets 30 frames to fade before entry 17 loads the ending.
    if (Flag_Check(kFlagEndingRequest) != 0) {
        Snd_FadeAll();
        Room_Reset();
        Task_Sleep(30);
        Game_Start(17);
    }

    if (Flag_Check(kFlagFadeRunning) == 0 && Flag_Check(kFlagBusy) == 0) {
        const u32 p = g_u16(kPad1PressedOn);
        const ObjectRecord& player = ObjAt(ObjectSlot(0));
        // In these states the menu and the map are refused but pause still works. kFlagMenuHandled
        // is set when the menu opens and cleared at the end of this routine, so the first pass
        // after the menu cannot reopen it.
        const bool only_pause = Flag_Check(kFlagAirborne) != 0 || Flag_Check(kFlagMenuOff) != 0 ||
                                Flag_Check(kFlagCamZonesOff) != 0 || player.hit_marks != 0 ||
                                Flag_Check(kFlagMenuHandled) != 0 || player.state != 1;
        bool pause_check = true;
        if (!only_pause) {
            if ((p & kPadMenu) != 0) {
                Flag_Set(kFlagMenuRequest, 1);
                pause_check = false;
            } else if ((p & kPadMap) != 0 && gs.game_type == 0) {
                // The room is packed like the room word: area 2, room 5 gives 0x0205. A menu or
                // map press also drops a pause press made in the same frame.
                Menu_Open(kMenuMap, (static_cast<u32>(gs.stage) << 8) | gs.room, 0, 0, 0);
                pause_check = false;
            }
        }
        if (pause_check && (p & kPadPause) != 0) Flag_Set(kFlagPauseRequest, 1);
    }

    // Requests are served in the order menu, shop, pause. They are tested apart from the pad
    // because a flag such as the shop request is not raised by the pad code above. The frame is
    // drawn before the task changes.
    if (Flag_Check(kFlagFadeRunning) == 0) {
        if (Flag_Check(kFlagMenuRequest) != 0) {
            Flag_Set(kFlagMenuHandled, 1);
            Frame_Draw();
            Task_Change(rid::Menu_Task);
        } else if (Flag_Check(kFlagShopRequest) != 0) {
            Frame_Draw();
            // A value of 0 tells Game_Resume that the shop has still to be opened.
            gs.shop_return = 0;
            Task_Change(rid::Game_Resume);
        } else if (Flag_Check(kFlagPauseRequest) != 0 && Flag_Check(kFlagBusy) == 0) {
            Frame_Draw();
            Task_Change(rid::Pause_Task);
        }
    }

    if (Flag_Check(kFlagTimerShown) != 0) RoutineCall(rid::Timer_Draw, 0);
    Game_Frame();
    Frame_Draw();
    Flag_Set(kFlagMenuHandled, 0);
    Shake_Tick();
    return 0;
}

u32 Game_Frame(u32) noexcept {
    GameState& gs = Gs();
    if (Flag_Check(kFlagWorldFrozen) == 0) {
        // Cleared before the world runs, so noise raised in one frame does not carry over into the
        // next.
        Flag_Set(kFlagNoise, 0);
        if (Flag_Check(kFlagCameraTickOff) == 0) Camera_Tick();
        if (Flag_Check(kFlagTriggerTickOff) == 0) Aot_Tick();
        if (Flag_Check(kFlagScriptTickOff) == 0) Script_Tick();
        if (Flag_Check(kFlagEnemySetsOff) == 0) {
            EnemySet_Tick();
            EnemySet_Small();
        }
        Dim_Tick();
        if (Flag_Check(kFlagStageEffectsFrozen) == 0) Eff_RunAll();
        Obj_RunAll();
        if (Flag_Check(kFlagObjEffectsFrozen) == 0) ObjEff_RunAll();
        if (Flag_Check(kFlagEffectObjectsFrozen) == 0) {
            // The count is taken once, so effect objects appended by these routines wait for the
            // next frame.
            const u32 count = EffectCount();
            for (u32 i = 0; i < count; ++i) {
                const GuestAddr e = EffectSlot(i);
                const EffectObject& rec = EffAt(e);
                if ((rec.flags & kEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::EffectObjects, rec.type), e);
            }
        }
        Eff0_Trail();
        Msg_Tick();
    }
    // This lies outside the frozen test, so a camera asked for while the world is frozen is still
    // loaded. Copying the number afterwards keeps it to one load per change.
    if (gs.camera_wanted != gs.camera_loaded) {
        Camera_Load();
        gs.camera_loaded = gs.camera_wanted;
    }
    if (Flag_Check(kFlagWeaponHudOff) == 0) RoutineCall(rid::Hud_Weapon, 0);
    Gauge_Draw(192, 16);
    if (Flag_Check(kFlagBossGaugeShown) != 0) Boss_Gauge(200, 208);
    Hidden_UpdateAll();
    if (Flag_Check(kFlagLightPickOff) == 0) Obj_PickLights();
    return 0;
}

namespace {
// Runs object slot n through its kind's routine when it is active; the yaw
// is kept to one turn afterwards.
void RunObject(u32 n) noexcept {
    const GuestAddr a = ObjectSlot(n);
    ObjectRecord& o = ObjAt(a);
    if ((o.flags & kObjActive) == 0) return;
    RoutineCall(Kind_Routine(KindTable::Objects, o.kind), a);
    // A full turn is 4096 units, so -1 becomes 4095 and 4100 becomes 4.
    o.yaw = static_cast<i16>(o.yaw & 0x0FFF);
}
}  // namespace

u32 Obj_RunAll(u32) noexcept {
    // An empty pool has no player either (the base may be 0 then).
    if (ObjectCount() == 0) return 0;
    // The player in slot 0 has a freeze flag of its own, so it can move while the other objects
    // stand still, or the reverse.
    if (Flag_Check(kFlagPlayerFrozen) == 0) RunObject(0);
    if (Flag_Check(kFlagObjectsFrozen) == 0) {
        // Counted after the player has run, so objects the player adds are run in the same frame;
        // those added by the objects in this loop wait for the next.
        const u32 count = ObjectCount();
        for (u32 i = 1; i < count; ++i) RunObject(i);
    }
    return 0;
}

u32 Eff_RunAll(u32) noexcept {
    // The count is read again on each turn, so a stage effect appended by another one runs in the
    // same pass.
    for (u32 i = 0; i < StageEffCount(); ++i) {
        const GuestAddr a = StageEffSlot(i);
        const StageEffRecord& r = StageEffAt(a);
        if ((r.flags & kStageEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::StageEffects, r.kind), a);
    }
    return 0;
}

u32 ObjEff_RunAll(u32) noexcept {
    for (u32 i = 0; i < ObjEffCount(); ++i) {
        const GuestAddr a = ObjEffSlot(i);
        if ((ObjEffAt(a).flags & 1u) == 0) continue;
        RoutineCall(Kind_Routine(KindTable::ObjEffects, ObjEffAt(a).kind), a);
        // Rebuilt after the routine so that the matrix matches the angles it has just set.
        RotMatrixYXZ(a + offsetof(ObjEffRecord, pitch), a + offsetof(ObjEffRecord, matrix));
    }
    return 0;
}

u32 Game_Resume(u32) noexcept {
    GameState& gs = Gs();
    // This task runs twice per visit. The first time it sets shop_return to 1 and starts entry 1,
    // the shop; when it is entered again with the word at 1, it restores the view and returns to
    // play.
    if (gs.shop_return == 0) {
        gs.shop_return = 1;
        Game_Start(1);
    } else {
        gs.resumed_from_shop = 1;
        const u8 c = gs.camera;
        // The camera is put back to the previous one first, so that Camera_Switch(c) is a change
        // to c and not a switch to the camera already set.
        gs.camera = gs.camera_prev;
        gs.camera_loaded = 0xFF;
        Camera_Switch(c);
        Camera_Load();
        gs.screen_data_mark = 0;
        Fade_Set(1, 1, 1);
        Task_Sleep(1);
        Fade_Set(0, 15, 1);
    }
    ObjAt(ObjectSlot(0)).state_word = 1;
    if (gs.stage == 7) {
        SetTint(112, 0);
        SetDivider(3);
    } else {
        SetDivider(2);
    }
    // Clears the pad words so that the press that closed the shop is not read as a request by
    // play.
    for (GuestAddr w : {kPad1HeldOn, kPad1PressedOn, kPad1Held, kPad1Pressed}) g_set_u16(w, 0);
    gs.shop_return = 0;
    // The game mode word is not touched here, so the game task takes up the mode it was in when
    // the shop was requested.
    Task_Change(rid::GameTask);
    return 0;
}

u32 Game_Leave(u32) noexcept {
    g_set_u8(kGameTaskByte, 1);
    // With no cleared game in the progress the save scan follows; otherwise entry 22 starts the
    // second title.
    if (Gs().progress.clear_count == 0) Task_Change(rid::Save_ScanTask);
    else Game_Start(22);
    return 0;
}

// Lists the routines that can be reached by id, as Task_Change does with GameTask, Game_Resume and
// Game_Leave. Game_Continue is listed in the table of game_over.cpp.
VSN_ROUTINE_TABLE(world_game_task, VSN_ROUTINE(Game_Start), VSN_ROUTINE(GameTask), VSN_ROUTINE(Game_Init),
                  VSN_ROUTINE(Game_AreaLoad), VSN_ROUTINE(Game_RoomEnter), VSN_ROUTINE(Game_Play),
                  VSN_ROUTINE(Game_Resume), VSN_ROUTINE(Game_Leave), VSN_ROUTINE(Game_Frame), VSN_ROUTINE(Obj_RunAll),
                  VSN_ROUTINE(Eff_RunAll), VSN_ROUTINE(ObjEff_RunAll));
