// The in-game menu task: the request, the task's start and frame, the four
// modes, the closing screen, key repeat and the opening flash.
#include "ui/menu_task.h"

#include <cstring>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/camera_records.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "world/area_tables.h"
#include "world/camera.h"
#include "world/game_over.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/item_stock.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

// Flags the pick-up sets so the world stands still behind its screen.
constexpr GameFlag kPickupFreeze[] = {{1, 1}, {1, 2}, {1, 3},  {1, 4},  {1, 6},
                                      {1, 7}, {1, 8}, {1, 10}, {1, 13}, {1, 14}};
constexpr GameFlag kFlagItemsOnly = kFlagCharacterKind;  // (2,32): these characters see the items screen alone
constexpr GameFlag kFlagGrenadeLauncher2{9, 56};         // the second grenade sub-weapon is owned
constexpr GameFlag kFlagGrenadeLauncher1{9, 55};

// The highest area number that MapPage and the map button accept.
constexpr u32 kLastArea = 9;
constexpr u32 kItemSignal = 25;  // the signal item, taken out of the weapon list when used up
constexpr u32 kItemNoIcon = 31;  // the pick-up item without an icon page
// Menu_Weapons forms the item as 16 plus this byte, which gives kItemSignal, 25. The two constants
// must change together.
constexpr u32 kSubSignal = 9;    // the sub-weapon byte while the signal item is carried
constexpr u16 kExtraRoomWord = 0x0905;
constexpr u32 kCloseDelay = 30;
constexpr u32 kEnterFrames = 10;
constexpr u32 kFlashFrames = 10;
constexpr u32 kMenuProjection = 192;
constexpr u32 kOpenEffect = 6;
constexpr u32 kCloseEffect = 7;
constexpr u8 kMenuTint = 160;
constexpr u8 kLoadTint = 128;
constexpr u8 kDarkAreaTint = 112;
constexpr u32 kDarkArea = 7;
constexpr u32 kScreenEntryMenu = 2;  // ScreenBuffer +0x78
constexpr u32 kCloseLineSlot = 1;
constexpr u32 kCloseLineTpage = 12;
constexpr u32 kGrey = 0x808080;


// Sets the three main levels alike and clears the second extra word. The entry mode and the
// closing screen call it again on each of their frames.
void SetTint(u8 level, u8 extra) noexcept {
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = level;
    gs.tint_extra[0] = extra;
    gs.tint_extra[1] = 0;
}

// Gives up the frame while the loader works, so it must run inside a task that may sleep.
void WaitLoader() noexcept {
    while (File_IsBusy() != 0) {
        DrawSync(0);
        Task_Sleep(1);
    }
}

// The map fields of the menu block for (area << 8 | room); false for an
// area past the last, whose page would reach past the map flags and the map
// data modes: that request opens nothing.
bool MapPage(MenuBlock& m, u32 a) noexcept {
    // The operand packs area and room, so 0x0203 is area 2, room 3; bits above the low 16 are
    // ignored.
    const u32 area = (a & 0xFFFF) >> 8;
    const u32 room = a & 0xFF;
    if (area > kLastArea) {
        Flag_Set(kFlagMenuRequest, 0);
        return false;
    }
    const u32 p = Area_SoundArea(area, room);
    m.map_page = static_cast<u8>(p);
    m.map_room = static_cast<u8>(room);
    // MenuMode_Init passes this value to Game_Start, so page 2 starts mode 7.
    m.map_mode = static_cast<u8>(p + 5);
    return true;
}

// Kind 5: the signal item leaves the weapon list, and a sub-weapon word that
// still names it falls back to the launcher the player owns.
void SignalUsed(MenuBlock& m) noexcept {
    GameState& gs = Gs();
    const GuestAddr weapons = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
    const u32 k = Item_Find(weapons, kWeaponSlots, kItemSignal);
    // When the item is not in the list nothing is cleared, but the weapon words below are still
    // checked.
    if (k < kWeaponSlots) gs.progress.weapons[k] = InventorySlot{};
    // Menu_Open raised the request before it came here; taking it back means this kind opens no
    // menu.
    Flag_Set(kFlagMenuRequest, 0);
    for (i16& arg : m.arg) arg = 0;
    u16& word = gs.progress.weapon_word;
    if ((word >> 8) == kSubSignal) {
        const u32 sub = Flag_Check(kFlagGrenadeLauncher2) != 0 ? 8 : 2;
        // The main weapon in the low byte is kept: 0x0905 becomes 0x0805 with the second launcher
        // owned, else 0x0205. The first stored word takes the same value, so the two agree.
        word = static_cast<u16>((word & 0xFF) | (sub << 8));
        gs.progress.stored_weapon_words[0] = word;
    }
    // The second stored word is tested on its own and falls back to 7 or 1, even if the current
    // word did not name the signal item.
    u16& kept = gs.progress.stored_weapon_words[1];
    if ((kept >> 8) == kSubSignal) {
        const u32 sub = Flag_Check(kFlagGrenadeLauncher1) != 0 ? 7 : 1;
        kept = static_cast<u16>((kept & 0xFF) | (sub << 8));
    }
}

// The flag of the last map request, from a script's operands: a group or bit
// past the flag tables counts as not set.
bool MapRequestFlagSet() noexcept {
    // Bytes 2 and 3 are the operands b and c that Menu_Open stored with a found map.
    const u8* req = Gs().progress.map_request;
    const u32 group = req[2];
    const u32 bit = req[3];
    // The group must be tested first, because it indexes the table from which the bit count is
    // read.
    if (group >= kFlagGroups) return false;
    if (bit >= g_ref<FlagGroup>(kFlagGroupTable + 8 * group).count) return false;
    return Flag_Check(group, bit) != 0;
}

// The per-frame close test: the menu button, once the delay ran out and the
// loader rests.
void CloseTest(MenuBlock& m, GuestAddr block) noexcept {
    // The delay set by Menu_Task ignores the button for the first 30 frames. Screen_Leave sets it
    // to 255, which outlasts its own animation, so closing cannot be started again midway.
    if (m.close_delay > 0) {
        --m.close_delay;
        return;
    }
    if ((g_u16(kPad1Pressed) & kPadMenu) == 0 || File_IsBusy() != 0) return;
    // One write replaces the first word of the block, the word Menu_Task zeroes at the start. The
    // word chosen depends on whether a main weapon is equipped.
    g_set_u32(block, (Gs().progress.weapon_word & 0xFF) != 0 ? kMenuWordClose : kMenuWordNoWeapon);
}

// Links the whole scene table of the current buffer into the menu's screen
// entry: nothing else links it while the menu runs.
void LinkSceneTable() noexcept {
    const GuestAddr sb = g_u32(kCurScreenBufferWord);
    if (sb == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    // The chain runs from the table's last slot back to slot 0, so the last slot is where it is
    // entered.
    OtAddList(sb + offsetof(ScreenBuffer, screen_list) + 4 * kScreenEntryMenu, ot + 4 * (kSceneOtSlots - 1), ot);
}

// The leave mode's second frame, split by the fade's sleep.
void LeaveToPlay(MenuBlock& m) noexcept {
    GameState& gs = Gs();
    const u16 weapon = gs.progress.weapon_word;
    // m.weapons holds the word from when the menu opened, so weapons are loaded again only after a
    // change.
    if (weapon != m.weapons) Stage_Load(weapon & 0xFF, weapon >> 8);
    if (gs.screen_data_mark != 0 && gs.room_word != kExtraRoomWord) {
        // The screen data overwrote the room picture: load the camera again.
        gs.resumed_from_shop = 1;
        // The current camera is kept in c because gs.camera is set back to the previous one before
        // the switch to c is requested.
        const u32 c = gs.camera;
        gs.camera = gs.camera_prev;
        gs.camera_loaded = 255;
        Camera_Switch(c);
        Camera_Load();
    }
    Fade_Set(1, 1, 1);
    // The sleep lets a frame pass with the fade set before the play state is restored.
    Task_Sleep(1);
    gs.screen_data_mark = 0;
    // Undoes the 0 that Menu_Task writes in each pass of its loop.
    g_set_u32(kFrameDividerWord, m.saved_divider);
    if (gs.stage == kDarkArea) SetTint(kDarkAreaTint, 0);
    Flag_Set(kFlagPlateDrawn, 1);
    Flag_Set(kFlagMenuRequest, 0);
    // With 0xFF the picture fades back in, except for the destination kind. Another value clears
    // the flag of that key item instead. The kind must be tested before it is zeroed below.
    if (gs.item_used == 0xFF) {
        if (m.kind != kMenuDestination) Fade_Set(0, 15, 1);
    } else {
        Flag_Set(kFlagGroupItems, m.key_item_flag, 0);
    }
    m.kind = 0;
    for (i16& arg : m.arg) arg = 0;
    // Menu_Task set a fixed projection of 192; the current camera's own value has to return before
    // the frame is drawn.
    SetGeomScreen(CameraRecordAt(CurrentCameraRecord()).projection);
    Flag_Set(kFlagFlashesOff, gs.options[4]);
    Frame_Draw();
    // The pad words are cleared so that the press that closed the menu does not reach the game
    // task as an action.
    g_set_u16(kPad1HeldOn, 0);
    g_set_u16(kPad1Held, 0);
    g_set_u16(kPad1Pressed, 0);
    g_set_u16(kPad1PressedOn, 0);
    Task_Change(rid::GameTask);
}

}  // namespace

VSN_IMAGE_TABLES(ui_menu_task) {
    // The order matters: Menu_Task calls the entry at m.mode, so Init, Enter, Screen and Leave
    // must stay at 0 to 3.
    b.ids(kMenuModeTable, {rid::MenuMode_Init, rid::MenuMode_Enter, rid::MenuMode_Screen, rid::MenuMode_Leave,
                           rid::Screen_Pause, rid::Screen_Equip, rid::Screen_Items, rid::Screen_Memos, rid::Screen_Map,
                           rid::Screen_Leave, rid::MenuMode_Pickup, rid::MenuMode_Dest});
}

// Records a request and raises its flag without running the menu itself. Some kinds finish their
// work here and take the flag back. The kind is cut to 8 bits and the operands to 16.
u32 Menu_Open(u32 kind, u32 a, u32 b, u32 c, u32 d) noexcept {
    GameState& gs = Gs();
    MenuBlock& m = Mb(kMenuBlock);
    const u8 k = static_cast<u8>(kind);
    m.kind = k;
    m.arg[0] = static_cast<i16>(a);
    m.arg[1] = static_cast<i16>(b);
    m.arg[2] = static_cast<i16>(c);
    m.arg[3] = static_cast<i16>(d);
    Flag_Set(kFlagMenuRequest, 1);
    switch (k) {
        case kMenuPickup:
            // The flags are saved before the loop sets the freeze flags, so the copy holds their
            // earlier state.
            m.saved_flags = gs.flags1[0];
            for (GameFlag f : kPickupFreeze) Flag_Set(f, 1);
            // On difficulty 0 a pick-up of item 30 is turned into item 29, before MenuMode_Init
            // loads an icon by this number.
            if (m.arg[0] == 30 && gs.progress.difficulty == 0) m.arg[0] = 29;
            break;
        case kMenuShop:
            Flag_Set(kFlagMenuRequest, 0);
            Flag_Set(kFlagShopRequest, 1);
            gs.reload_weapons = 0;
            break;
        case kMenuMapFound:
            // A refused area leaves the previous map request as it was.
            if (!MapPage(m, a)) break;
            gs.progress.map_request[0] = m.map_room;
            gs.progress.map_request[1] = m.map_page;
            // b and c name a flag by group and bit. When the menu task next starts with that flag
            // set, it wipes the stored request.
            gs.progress.map_request[2] = static_cast<u8>(b);
            gs.progress.map_request[3] = static_cast<u8>(c);
            Flag_Set(kFlagGroupRooms, kFlagAreaMapFirstBit + m.map_page, 1);
            break;
        case kMenuSignalUsed: SignalUsed(m); break;
        case kMenuMapButton: {
            // The area is tested before Room_GlobalIndex, so an area past the last cannot produce
            // a flag index.
            const u32 area = (a & 0xFFFF) >> 8;
            if (area > kLastArea) {
                Flag_Set(kFlagMenuRequest, 0);
                break;
            }
            Flag_Set(kFlagGroupRooms, Room_GlobalIndex(area, a & 0xFF), 1);
            MapPage(m, a);
            break;
        }
        default: break;
    }
    return 0;
}

// Returns fresh presses plus key repeat. A button held without a break reports on its first frame,
// again on the 20th, and then every 10 frames, because the counter goes back to 10 and not to 0.
// Letting go resets it.
u16 Menu_Pad(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 held = g_u16(kPad1Held);
    const u16 pressed = g_u16(kPad1Pressed);
    u16 out = 0;
    for (u32 b = 0; b < 16; ++b) {
        const u16 bit = static_cast<u16>(1u << b);
        m.hold[b] = (held & bit) != 0 ? static_cast<u8>(m.hold[b] + 1) : 0;
        if (m.hold[b] > 19) {
            m.hold[b] = 10;
            out |= held & bit;
        } else {
            out |= pressed & bit;
        }
    }
    return out;
}

void Menu_Flash(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    // State 1 arms the flash and drawing starts in the same call. MenuMode_Enter arms it on its
    // first frame, so the 10 flash frames end together with the entry.
    if (m.flash_state == 1) {
        m.flash_count = kFlashFrames;
        m.flash_state = 2;
    }
    if (m.flash_state != 2) return;
    // An additive grey wash that fades with the count, over rows torn sideways.
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{0, 0, 320, 240};
    // The wash starts at 10 * 10 = 100, or 0x646464, and ends at 10. The count stays at 10 or
    // below, so a channel cannot spill into the next.
    const u32 grey = 10u * m.flash_count;
    Menu_Tile(rect, grey | (grey << 8) | (grey << 16), 2, 2);
    Scratch_Free(sizeof(GfxRect));
    const u32 tries = 20u * m.flash_count;
    for (u32 i = 0; i < tries; ++i) {
        i32 y = static_cast<i32>(Rand8() & 0xFF);
        // Values 239 to 255 fold back to 222 to 238, which keeps the rows within 0 to 238.
        if (y >= 239) y -= 17;
        // The remainder 0 to 14 becomes a sideways shift of -8 to 6.
        const i32 s = static_cast<i32>((Rand8() & 0xFF) % 15) - 8;
        Menu_NoiseLine(s, y);
    }
    if (--m.flash_count == 0) m.flash_state = 0;
}

void Pause_LoadScreen() noexcept {
    SetTint(kLoadTint, 1);
    // The first wait lets an earlier load finish and the second holds the caller until the sheet
    // has arrived, so the function can span many frames.
    WaitLoader();
    File_RequestRaw(kMenuScreenFile, kPictureBuffer);
    WaitLoader();
    SetTint(kMenuTint, 0);
}

u32 MenuMode_Init(u32 block) noexcept {
    GameState& gs = Gs();
    MenuBlock& m = Mb(block);
    m.cursor = 0;
    m.work[0] = m.work[1] = 0;
    m.cleared58 = 0;
    m.ticker[0] = m.ticker[1] = 0;
    m.cleared61 = 0;
    std::memset(m.hold, 0, sizeof m.hold);
    // Moves the dispatch on to MenuMode_Enter, so this function runs for a single frame of the
    // loop.
    m.mode = 1;
    // This overrides the requested kind and must come before the switch, so these characters skip
    // the loads of the other kinds.
    if (Flag_Check(kFlagItemsOnly) != 0) m.kind = kMenuItemsOnly;
    switch (m.kind) {
        case kMenuMapFound:
        case kMenuMapButton:
            // The map button loads its sheet as a found map does: the map screen
            // needs the area's map data either way.
            Pause_LoadScreen();
            Game_Start(m.map_mode);
            // A nonzero mark tells LeaveToPlay that the room picture has to be loaded again.
            gs.screen_data_mark = m.map_mode;
            break;
        case kMenuDestination:
            Game_Start(4);
            gs.screen_data_mark = 4;
            break;
        case kMenuPickup:
            while (File_IsBusy() != 0) Task_Sleep(1);
            // The icon is requested once the loader is idle; item 31 has none to load.
            if (static_cast<u16>(m.arg[0]) != kItemNoIcon) Item_LoadIcon(static_cast<u16>(m.arg[0]));
            break;
        default: break;
    }
    return 0;
}

u32 MenuMode_Enter(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // Screen 0 marks the first call. Setting it to 1 keeps the countdown and flash from being
    // started again.
    if (m.screen == 0) {
        m.countdown = kEnterFrames;
        m.flash_state = 1;
        m.screen = 1;
    }
    // On the tenth call the mode moves on and the kind picks the first screen. The drawing below
    // still runs on that frame, so no frame is left blank.
    if (--m.countdown == 0) {
        m.mode = 2;
        switch (m.kind) {
            case kMenuStatus: m.screen = kScreenStatus; break;
            case kMenuPickup: m.screen = kScreenPickup; break;
            case kMenuMapFound:
            case kMenuMapButton: m.screen = kScreenMap; break;
            case kMenuDestination: m.screen = kScreenDestination; break;
            case kMenuItemsOnly:
                m.screen = kScreenItems;
                m.used_recovery = static_cast<u8>(
                    Item_CountUsed(VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery), kRecoverySlots));
                // With no recovery item in stock the items screen starts at step 5.
                if (m.used_recovery == 0) m.step = 5;
                break;
            default: break;
        }
    }
    Menu_Flash(block);
    // The status kind shows its full page during the entry, so the health and points animations
    // already run here.
    if (m.kind == kMenuStatus) {
        RoutineCall(rid::Menu_Header, block);
        Menu_Health(16, 88);
        Menu_Points(128, 88, kGrey);
        Menu_Weapons(block, 128, 24, 2);
        Menu_Frame(block);
    } else {
        Menu_Backdrop(block);
    }
    SetTint(kMenuTint, 0);
    DrawSync(0);
    return 0;
}

u32 MenuMode_Screen(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The closing screen goes without the backdrop.
    if (m.screen != kScreenClose) Menu_Backdrop(block);
    Menu_Flash(block);
    // m.screen indexes a table of 4-byte routine ids, so it must name a valid screen before this
    // mode runs.
    RoutineCall(g_u32(kMenuScreenTable + 4u * m.screen), block);
    return 0;
}

u32 Screen_Leave(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The setup falls through into step 1 on the same frame. Snd_Unduck undoes the Snd_Duck of
    // Menu_Task.
    if (m.step == 0) {
        m.step = 1;
        m.close_delay = 255;
        m.countdown = 0;
        m.leave_pos = 0;
        Se_Play(0, kCloseEffect);
        Snd_Unduck();
    }
    if (m.step == 1) {
        // The countdown serves as a growing speed: the position goes 6, 18, 36, 60, 90, 126 and
        // passes 120 on the sixth frame.
        m.countdown = static_cast<i16>(m.countdown + 6);
        m.leave_pos = static_cast<i16>(m.leave_pos + m.countdown);
        if (m.leave_pos > 120) m.step = 2;
    } else if (m.step == 2) {
        m.step = 3;
        m.countdown = 0;
        m.leave_pos = 0;
    } else if (m.step == 3) {
        // The line shrinks from both ends toward x 160: position 40 draws it from 40 to 280.
        Menu_LineFlatSemi(m.leave_pos, 120, static_cast<i16>(320 - m.leave_pos), 120, kGrey, kCloseLineSlot);
        const GuestAddr p = Packet_Alloc<DrawModePacket>();
        if (p != 0) {
            Prim_InitMode(p, 1, 0, kCloseLineTpage, 0);
            OtAdd(Ot_Slot(kCloseLineSlot), p);
        }
        m.countdown = static_cast<i16>(m.countdown + 4);
        m.leave_pos = static_cast<i16>(m.leave_pos + m.countdown);
        // Past 160 the two ends have met, and the new word hands over to the leave mode.
        if (m.leave_pos > 160) g_set_u32(block, kMenuWordLeave);
    }
    SetTint(kMenuTint, 0);
    return 0;
}

u32 MenuMode_Leave(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The first call ends the cutscene and waits for the loader. The return to play follows on the
    // next frame, when Stage_Load and the camera reload can use it.
    if (m.screen == 0) {
        Cutscene_End();
        WaitLoader();
        m.screen = 1;
        return 0;
    }
    LeaveToPlay(m);
    return 0;
}

// Prepares the menu and then loops one pass per frame. The loop has no exit of its own:
// LeaveToPlay ends it by changing the task to the game task.
u32 Menu_Task(u32) noexcept {
    GameState& gs = Gs();
    MenuBlock& m = Mb(kMenuBlock);
    Flag_Set(kFlagPauseRequest, 0);
    Flag_Set(kFlagPlateDrawn, 0);
    // Zeroing the first word of the block makes the dispatch below begin with mode 0,
    // MenuMode_Init.
    g_set_u32(kMenuBlock, 0);
    m.saved_divider = g_u32(kFrameDividerWord);
    Flag_Set(kFlagActPressed, 0);
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagFlashesOff, 1);
    Lights_Unmark();

    // The shown points and health start at the real values, so nothing rolls on opening. The
    // weapon word is kept for the comparison in LeaveToPlay.
    m.points = gs.progress.points;
    m.weapons = gs.progress.weapon_word;
    m.health_shown = ObjAt(ObjectSlot(0)).health;
    gs.weapon_panel_frames = 0;
    gs.sub_panel_frames = 0;

    Shake_Off();
    SetGeomScreen(kMenuProjection);
    Snd_Duck();
    Se_Play(0, kOpenEffect);
    m.close_delay = kCloseDelay;
    if (MapRequestFlagSet()) std::memset(gs.progress.map_request, 0, sizeof gs.progress.map_request);
    Task_Sleep(1);

    for (;;) {
        g_set_u32(kFrameDividerWord, 0);
        // The close test comes before the dispatch, so a press takes effect on the same frame.
        CloseTest(m, kMenuBlock);
        // Only the top four bits repeat while held. The other twelve count on the frame they are
        // pressed, so holding such a button does not trigger it again.
        m.pad = static_cast<u16>((Menu_Pad(kMenuBlock) & 0xF000) | (g_u16(kPad1Pressed) & 0x0FFF));
        RoutineCall(g_u32(kMenuModeTable + 4u * m.mode), kMenuBlock);
        // Linked after the mode routine has run and before the sleep ends the frame.
        LinkSceneTable();
        Task_Sleep(1);
    }
}

VSN_ROUTINE_TABLE(ui_menu_task, VSN_ROUTINE(Menu_Task), VSN_ROUTINE(MenuMode_Init), VSN_ROUTINE(MenuMode_Enter),
                  VSN_ROUTINE(MenuMode_Screen), VSN_ROUTINE(MenuMode_Leave), VSN_ROUTINE(Screen_Leave));
