// The script's world and presentation opcodes: message boxes and the answers
// they return, menus, the voice-over and the cut-scene camera, screen fades
// and shakes, the HUD timer, sound effects and music streams, movies, light
// flashes, door and armour files, the playable character, room kill counts
// and game over.
//
// An opcode that waits stays on its instruction (pc unchanged) and yields;
// once its condition holds it moves on by 2. Room scripts are outside input:
// a text or record address taken from the arguments must lie in guest memory,
// else the thread stops and the op does nothing.
#include <cstddef>

#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "movie/movie_player.h"
#include "sound/fade.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "ui/menu_task.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/game_task.h"
#include "world/lights.h"
#include "world/messages.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "world/script.h"
#include "world/script_op_support.h"

using namespace script_ops;

namespace {

ScriptControl& Ctl() noexcept { return g_ref<ScriptControl>(kScriptControl); }

// Game flags the opcodes wait on or switch.
constexpr u32 kFlagVoice[2] = {2, 0};          // a voice-over line plays
constexpr u32 kFlagCameraPending[2] = {2, 2};  // a camera switch is pending
constexpr u32 kFlagFade[2] = {2, 6};           // a fade runs
constexpr u32 kFlagMoviePlays[2] = {2, 23};
constexpr u32 kFlagArmour[2] = {9, 51};        // the armour pictures may be loaded
constexpr u32 kFlagScriptCamera[2] = {1, 10};  // the script drives the camera
constexpr u32 kFlagNoCameraTick[2] = {1, 1};   // the play frame skips the camera's own tick
constexpr u32 kFlagMovieMode[2] = {1, 12};
constexpr u32 kCharacterFlagGroup = 8;  // bits 32..63: cleared by a character swap

constexpr u8 kNoAnswer = 0xFF;
constexpr i32 kMessageX = 25, kMessageY = 176;
constexpr u32 kMessageKindScript = 2;

// Where a movie keeps the switches it turns off.
constexpr GuestAddr kMovieSavedDrawing = 0x7593A8;  // flag group 3's word
constexpr GuestAddr kMovieSavedUpdate = 0x7593AC;   // flag group 1's word

// The armour pictures and their palette row, where the armour file lands.
constexpr GuestAddr kArmourPalette = 0x6D1500;

constexpr u32 kKillRooms = 92;
constexpr u32 kLastStoryArea = 9;
constexpr u32 kStoryCharacters = 3;  // characters 0..2 have a stored weapon word
constexpr i16 kSwapHealth = 1200;

bool Flag(const u32 (&f)[2]) noexcept { return Flag_Check(f[0], f[1]) != 0; }
void SetFlag(const u32 (&f)[2], u32 v) noexcept { Flag_Set(f[0], f[1], v); }

// The room's kill count of a global room index, or nullptr for an area above
// 9 or an index past the 92 counted rooms.
u8* KillCount(u32 area, u32 room) noexcept {
    if (area > kLastStoryArea) return nullptr;
    const u32 g = Room_GlobalIndex(area, room);
    return g < kKillRooms ? &Gs().progress.room_kills[g] : nullptr;
}

// The kind routine of the player object (object 0) once, and its yaw to 12 bits.
void RunPlayerKind(GuestAddr player) noexcept {
    ObjectRecord& p = ObjAt(player);
    if (!(p.flags & kObjActive)) return;
    RoutineCall(Kind_Routine(KindTable::Objects, p.kind), player);
    ObjAt(player).yaw = static_cast<i16>(ObjAt(player).yaw & 0xFFF);
}

// The player's bleeding frames (ObjectRecord +0x17E, written by the creatures' attacks).
constexpr u32 kBleedFrames = 0x17E;

// The player's health, bleeding and StateWord for a new character.
void FreshCharacter(GuestAddr player, bool health, bool state) noexcept {
    ObjectRecord& p = ObjAt(player);
    if (health) p.health = p.max_health = kSwapHealth;
    Gs().progress.bleeding = 0;
    g_set_u16(player + kBleedFrames, 0);
    if (state) p.state_word = 0;
}

}  // namespace

// ---- Messages and answers -----------------------------------------------------

// Opens the message box with the text at subroutine table + s0; the message
// answer is emptied.
u32 ScrOp_Message(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const u64 text = u64{Gs().script_block} + static_cast<u32>(s0);
    if (!AddrFits(t, text, 1)) return 1;
    Message_Show(kMessageX, kMessageY, static_cast<GuestAddr>(text), kMessageKindScript);
    Ctl().answer = kNoAnswer;
    return Next(t);
}

// Waits for the message answer; r0 = the answer, which stays.
u32 ScrOp_WaitEvent(GuestAddr t) noexcept {
    const u8 answer = Ctl().answer;
    if (answer == kNoAnswer) return 1;
    Th(t).reg[0] = answer;
    return Next(t);
}

// Waits for the menu answer; r0 = the answer, which is consumed.
u32 ScrOp_WaitB4A(GuestAddr t) noexcept {
    GameState& gs = Gs();
    if (gs.item_used == kNoAnswer) return 1;
    Th(t).reg[0] = gs.item_used;
    gs.item_used = kNoAnswer;
    return Next(t);
}

// ---- Screen, timer, menu --------------------------------------------------------

// Shake_Set(s2, s1, s0).
u32 ScrOp_Call46FBC0(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    Shake_Set(s[2], s[1], s[0]);
    return Next(t);
}

// The HUD countdown of s0 seconds.
u32 ScrOp_Timer(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    RoutineCall(rid::Timer_Set, static_cast<u32>(s0) * 30u);
    return Next(t);
}

// Fade_Set(s2, s1, s0).
u32 ScrOp_Fade(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    Fade_Set(static_cast<u32>(s[2]), static_cast<u32>(s[1]), static_cast<u32>(s[0]));
    return Next(t);
}

// Once no fade runs, requests menu s4 with s3, s2, s1 and d, and yields so the
// menu takes over before the thread's next instruction.
u32 ScrOp_Menu(GuestAddr t) noexcept {
    if (Flag(kFlagFade)) return 1;
    i32 s[5];
    if (!Script_Args(t, 5, s)) return 1;
    const u32 kind = static_cast<u16>(s[4]);
    const u32 d = kind == 1 ? static_cast<u32>(static_cast<u8>(s[0])) * 256 + 255 : static_cast<u16>(s[0]);
    Menu_Open(kind, static_cast<u16>(s[3]), static_cast<u16>(s[2]), static_cast<u16>(s[1]), d);
    return NextYield(t);
}

// ---- Character and weapons ----------------------------------------------------------

// Switches the weapon word (s0 >= 0) or the playable character (-1: 0 <-> 1,
// -2: 0 <-> 2, -3: 1 <-> 3), then reloads the stage files and runs the
// player's kind routine once.
u32 ScrOp_Character(GuestAddr t) noexcept {
    i32 code;
    if (!Script_Args(t, 1, &code)) return 1;
    const GuestAddr player = Script_RecordAddr(t, kScriptRecObject, 0);
    if (!player) return 1;
    ProgressBlock& pb = Gs().progress;
    ObjectRecord& p = ObjAt(player);
    const u32 c = pb.character;
    if (code >= 0) {
        pb.weapon_word = static_cast<u16>(code);
    } else if (code == -1 || code == -2) {
        // Only characters 0..2 keep a weapon word: a swap from or to another
        // character would write past them, so it changes nothing.
        const u32 to = code == -1 ? 1 - c : (c == 0 ? 2 : 0);
        if (c >= kStoryCharacters || to >= kStoryCharacters) return Next(t);
        pb.stored_weapon_words[c] = pb.weapon_word;
        pb.character = static_cast<u8>(to);
        FreshCharacter(player, code == -1, false);
        pb.weapon_word = pb.stored_weapon_words[to];
        if (code == -1)
            for (u32 b = 32; b < 64; ++b) Flag_Set(kCharacterFlagGroup, b, 0);
    } else if (code == -3) {
        if (c == 1) {
            pb.stored_weapon_words[1] = pb.weapon_word;
            pb.character = 3;
            p.kind = 15;
            pb.weapon_word = 12;
        } else {
            pb.character = 1;
            pb.weapon_word = pb.stored_weapon_words[1];
            p.kind = 0;
        }
        FreshCharacter(player, true, true);
    }
    if (pb.character != 3) Stage_Load(pb.weapon_word & 0xFF, pb.weapon_word >> 8);
    RunPlayerKind(player);
    return Next(t);
}

// ---- Rooms ----------------------------------------------------------------------

// Kill counts cleared: every room's for 0xFFFF, else that of (area, room) in s0.
u32 ScrOp_RoomReset(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const u16 w = static_cast<u16>(s0);
    if (w == 0xFFFF) {
        for (u8& k : Gs().progress.room_kills) k = 0;
    } else if (u8* k = KillCount(w >> 8, w & 0xFF)) {
        *k = 0;
    }
    return Next(t);
}

// The room sound entry of room s2: music word s1 and stream mask s0.
u32 ScrOp_SoundSlot(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    const u16 w = static_cast<u16>(s[2]);
    const GuestAddr entry = Room_SoundSlot(w >> 8, w & 0xFF);
    g_set_u16(entry, static_cast<u16>(s[1]));
    g_set_u16(entry + 2, static_cast<u16>(s[0]));
    return Next(t);
}

// GameState +0x680 = -1: the next creature model load loads the model again.
u32 ScrOp_Op56(GuestAddr t) noexcept {
    Gs().loaded_enemy_family = -1;
    return Next(t);
}

// ---- Sounds -----------------------------------------------------------------------

// Se_PlayFlat(s2, s1, s0).
u32 ScrOp_PlayFlat(GuestAddr t) noexcept {
    i32 s[3];
    if (!Script_Args(t, 3, s)) return 1;
    Se_PlayFlat(static_cast<u32>(s[2]), s[1], s[0]);
    return Next(t);
}

// Se_StopGroup(s0).
u32 ScrOp_StopGroup(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    Se_StopGroup(s0);
    return Next(t);
}

// Strm_SetFade of the channel in bits 8..15 of s3 with the low 16 bits of s2, s1, s0.
u32 ScrOp_StreamFade(GuestAddr t) noexcept {
    i32 s[4];
    if (!Script_Args(t, 4, s)) return 1;
    Strm_SetFade((s[3] >> 8) & 0xFF, static_cast<u16>(s[2]), static_cast<u16>(s[1]), static_cast<u16>(s[0]));
    return Next(t);
}

namespace {
// A fade to silence that halts the stream, over the fade fields from the target.
void FadeOutChannel(u32 channel, u8 step) noexcept {
    StreamChannel& ch = Stream_Channel(channel);
    ch.fade_target = 0;
    ch.fade_flags = kFadeAndStop;
    ch.fade_step = step;
}
}  // namespace

// Music streams by the bits of s1 on channel w >> 8 of the word s0, in the
// order 0 start, 1 halt, 2 fade out, 4 fade out the room's channels, 3 start
// the room's channels.
u32 ScrOp_Sound(GuestAddr t) noexcept {
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    const u32 w = static_cast<u16>(s[0]);
    const i32 channel = static_cast<i32>(w >> 8);
    const u8 f = static_cast<u8>(s[1]);
    const GameState& gs = Gs();
    if (f & 0x01) Strm_Start(channel);
    if (f & 0x02) Strm_Halt(channel);
    if ((f & 0x04) && static_cast<u32>(channel) < kStreamChannelCount) FadeOutChannel(channel, 3);
    if (f & 0x18) {
        const u16 mask = g_u16(Room_SoundSlot(gs.stage, gs.room) + 2);
        if (f & 0x10)
            for (u32 b = 0; b < 8; ++b)
                if (mask & (1u << b)) FadeOutChannel(b % kStreamChannelCount, 2);
        if (f & 0x08) Strm_StartMask(mask);
    }
    return Next(t);
}

// ---- Cut-scenes and the camera --------------------------------------------------------

// s0 not 0: waits until a voice-over plays; s0 = 0: waits while one plays or
// a camera switch is pending.
u32 ScrOp_WaitCutscene(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const bool wait = s0 != 0 ? !Flag(kFlagVoice) : (Flag(kFlagVoice) || Flag(kFlagCameraPending));
    if (wait) return 1;
    return Next(t);
}

// Once no camera switch is pending: s0 = -1 ends the cut-scene, else speech
// line s0 of volume type s1.
u32 ScrOp_Cutscene(GuestAddr t) noexcept {
    if (Flag(kFlagCameraPending)) return 1;
    i32 s[2];
    if (!Script_Args(t, 2, s)) return 1;
    if (s[0] == -1) Cutscene_End();
    else Voice_Play(s[1], s[0]);
    return Next(t);
}

// Once no voice-over plays: camera s0 (16 bits, signed) 0 or above is made
// current unless it already is, and the script takes the camera; below 0 the
// script gives it back and yields. The script frame counter restarts either way.
u32 ScrOp_CutsceneCamera(GuestAddr t) noexcept {
    if (Flag(kFlagVoice)) return 1;
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    const i16 cam = static_cast<i16>(s0);
    if (cam >= 0) {
        if (cam != Gs().camera) Camera_Switch(static_cast<u32>(cam));
        SetFlag(kFlagScriptCamera, 1);
        SetFlag(kFlagNoCameraTick, 1);
        Ctl().frame = 0;
        return Next(t);
    }
    SetFlag(kFlagScriptCamera, 0);
    SetFlag(kFlagNoCameraTick, 0);
    Ctl().frame = 0;
    return NextYield(t);
}

// Waits until the current camera differs from the one the thread saw last;
// then that camera is the last seen and r0.
u32 ScrOp_WaitCamera(GuestAddr t) noexcept {
    ScriptThread& th = Th(t);
    const u8 cam = Gs().camera;
    if (cam == th.last_camera) return 1;
    th.last_camera = cam;
    th.reg[0] = cam;
    return Next(t);
}

// ---- Effects, files, movies ------------------------------------------------------------

// s0 not -1: every shared effect object of type s0 freed. -1: the room's
// effect objects freed, then every object effect in use of kind 3 whose
// byte +0x4F is above 2 and not 16.
u32 ScrOp_Effect2F(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    if (s0 != -1) {
        Eff_KillKind(static_cast<u8>(s0));
        return Next(t);
    }
    Eff_KillRoom();
    const GameState& gs = Gs();
    const u32 count = ObjEffCount();
    for (u32 i = 0; i < count; ++i) {
        const u64 rec = u64{gs.obj_effects} + u64{i} * kObjEffSize;
        if (!InGuest(rec, kObjEffSize)) break;
        const ObjEffRecord& e = ObjEffAt(static_cast<GuestAddr>(rec));
        if ((e.flags & kObjEffInUse) && e.kind == 3 && e.state > 2 && e.state != 16)
            Eff_Free(static_cast<GuestAddr>(rec));
    }
    return Next(t);
}

// A light flash of the flash record s0 in one of the room's light slots.
u32 ScrOp_Call478B80(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    constexpr u32 kFlashHeader = 4;  // three bytes and a spare before sequence A
    if (!AddrFits(t, static_cast<u32>(s0), kFlashHeader)) return 1;
    Flash_Play(0, static_cast<GuestAddr>(s0));
    return Next(t);
}

// Door_Load(s0).
u32 ScrOp_DoorLoad(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    Door_Load(static_cast<u32>(s0));
    return Next(t);
}

// Waits while the data-file loader is busy.
u32 ScrOp_WaitFile(GuestAddr t) noexcept {
    if (File_IsBusy()) return 1;
    return Next(t);
}

// Starts movie s0: the drawing switches are kept and cleared, the update
// switches kept, (1,12) set and a three-frame fade started.
u32 ScrOp_Op50(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    GameState& gs = Gs();
    Movie_Start(s0);
    g_set_u32(kMovieSavedDrawing, gs.flags3[0]);
    gs.flags3[0] = 0;
    g_set_u32(kMovieSavedUpdate, gs.flags1[0]);
    SetFlag(kFlagMovieMode, 1);
    Fade_Set(0, 3, 1);
    return NextYield(t);
}

// Plays the movie: one tick a frame while it plays; at its end a one-frame
// fade and the switches that op 0x50 kept come back.
u32 ScrOp_Op51(GuestAddr t) noexcept {
    Movie_Tick();
    if (Flag(kFlagMoviePlays)) return 1;
    GameState& gs = Gs();
    Fade_Set(1, 1, 1);
    gs.flags3[0] = g_u32(kMovieSavedDrawing);
    gs.flags1[0] = g_u32(kMovieSavedUpdate);
    return NextYield(t);
}

// GameOver_Start(s0).
u32 ScrOp_Call4529C0(GuestAddr t) noexcept {
    i32 s0;
    if (!Script_Args(t, 1, &s0)) return 1;
    GameOver_Start(static_cast<u32>(s0));
    return Next(t);
}

// While flag (9,51) is set: armour file s3, then its 128 x 256 picture to
// video memory at (s2, s1) and its palette row to row s0.
u32 ScrOp_Texture(GuestAddr t) noexcept {
    i32 s[4];
    if (!Script_Args(t, 4, s)) return 1;
    if (!Flag(kFlagArmour)) return Next(t);
    Armor_Load(static_cast<u32>(s[3]));
    const GuestAddr rect = Scratch_Alloc(8);
    const i16 picture[4] = {static_cast<i16>(s[2]), static_cast<i16>(s[1]), 128, 256};
    g_write(rect, picture, 8);
    Vram_Write(rect, kPictureBuffer);
    const i16 palette[4] = {0, static_cast<i16>(s[0]), 256, 1};
    g_write(rect, palette, 8);
    Vram_WriteClut(rect, kArmourPalette);
    Scratch_Free(8);
    return Next(t);
}

VSN_SCRIPT_OP_TABLE(
    script_world, VSN_SCRIPT_OP(0x11, ScrOp_Message), VSN_SCRIPT_OP(0x20, ScrOp_WaitEvent),
    VSN_SCRIPT_OP(0x24, ScrOp_WaitB4A), VSN_SCRIPT_OP(0x25, ScrOp_Call46FBC0), VSN_SCRIPT_OP(0x26, ScrOp_Timer),
    VSN_SCRIPT_OP(0x27, ScrOp_Fade), VSN_SCRIPT_OP(0x29, ScrOp_Character), VSN_SCRIPT_OP(0x2C, ScrOp_Menu),
    VSN_SCRIPT_OP(0x2D, ScrOp_RoomReset), VSN_SCRIPT_OP(0x2E, ScrOp_PlayFlat), VSN_SCRIPT_OP(0x2F, ScrOp_Effect2F),
    VSN_SCRIPT_OP(0x41, ScrOp_WaitCutscene), VSN_SCRIPT_OP(0x42, ScrOp_Cutscene), VSN_SCRIPT_OP(0x43, ScrOp_Sound),
    VSN_SCRIPT_OP(0x49, ScrOp_SoundSlot), VSN_SCRIPT_OP(0x4A, ScrOp_CutsceneCamera),
    VSN_SCRIPT_OP(0x4B, ScrOp_WaitCamera), VSN_SCRIPT_OP(0x4C, ScrOp_Call478B80), VSN_SCRIPT_OP(0x4D, ScrOp_DoorLoad),
    VSN_SCRIPT_OP(0x4E, ScrOp_WaitFile), VSN_SCRIPT_OP(0x50, ScrOp_Op50), VSN_SCRIPT_OP(0x51, ScrOp_Op51),
    VSN_SCRIPT_OP(0x53, ScrOp_StopGroup), VSN_SCRIPT_OP(0x55, ScrOp_StreamFade), VSN_SCRIPT_OP(0x56, ScrOp_Op56),
    VSN_SCRIPT_OP(0x57, ScrOp_Call4529C0), VSN_SCRIPT_OP(0x59, ScrOp_Texture));
