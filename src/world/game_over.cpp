// The game-over sequence and the continue screen (game mode 4).
#include "world/game_over.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/inventory_slot.h"
#include "ui/hud.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/item_stock.h"
#include "world/new_game.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

constexpr GameFlag kFlagNoGameOverSound{2, 11};  // the game over plays no sound

constexpr u32 kScreenWash = 1;   // screen entry of the red wash (ScreenBuffer +116)
constexpr u32 kScreenScene = 6;  // the scene table's screen entry (ScreenBuffer +136)

constexpr u32 kPadSkip = kPadSub | kPadConfirm | kPadCancel;
constexpr u32 kPadLeftRight = kPadLeft | kPadRight;

constexpr u32 kGrey = 0x808080;
constexpr i32 kAnimX = 159, kAnimY = 128;
constexpr u32 kPromptY = 138;
constexpr i32 kPromptMax = 100;
// The choice timer stops here instead of running on. Anything past kChoiceGate behaves the same,
// so the cap just keeps the counter bounded.
constexpr u16 kChoiceTimerMax = 31;
constexpr u16 kChoiceGate = 6;  // the timer value from which a choice is taken
constexpr u16 kPictureFrames = 100;
constexpr u8 kCountMax = 99;
constexpr i16 kContinueHealth = 1200;
constexpr u16 kSpriteClut = 0x7C00;
constexpr u16 kSpriteTpage = 0x85;

ContinueAnim& Anim(GuestAddr a) noexcept { return g_ref<ContinueAnim>(a); }

void SetTint(u8 level) noexcept {
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = level;
    gs.tint_extra[0] = gs.tint_extra[1] = 0;
}

// Polls the loader and sleeps one frame between polls, so the other tasks keep running. An idle
// loader returns at once.
void WaitLoader() noexcept {
    while (File_IsBusy() != 0) Task_Sleep(1);
}

GuestAddr Prompt() noexcept { return Gs().progress.difficulty == 0 ? kPromptEasy : kPromptHard; }

// The recovery slots as a guest address, the form the item routines take. It names the same slots
// as gs.progress.recovery, so an index from Item_Find fits both.
GuestAddr Recovery() noexcept {
    return VSN_GS_ADDR(progress) + static_cast<GuestAddr>(offsetof(ProgressBlock, recovery));
}

// The game-over picture with the plate on; the next steps count it down.
void ShowPicture() noexcept {
    GameState& gs = Gs();
    // Both callers wait for the loader and clear kFlagPlateDrawn before coming here, so the plate
    // is not marked as drawn while its picture is replaced.
    Room_LoadFile(kGameOverFile);
    gs.plate_picture = kPictureBuffer;
    Flag_Set(kFlagPlateDrawn, 1);
    Fade_Set(0, 10, 1);
    gs.mode_step = kContPicture;
    gs.mode_timer = kPictureFrames;
}

// Links the current buffer's scene table into its screen entry: the continue
// screen draws no scene, so nothing else does it.
void LinkScene() noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kScreenScene);
    if (entry == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    // A table slot is one 4-byte word. The list runs from the last slot, at 4 * (kSceneOtSlots -
    // 1), down to slot 0.
    OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
}

void DrawAnims(std::initializer_list<GuestAddr> anims) noexcept {
    for (GuestAddr a : anims) Continue_Draw(kAnimX, kAnimY, kGrey, Anim(a).current);
}

// The confirm of the choice: continue from the checkpoint, or give up.
void Confirm() noexcept {
    GameState& gs = Gs();
    // Raised before the answer is looked at, so giving up counts as well as continuing; the count
    // stays at 99 once there.
    if (gs.progress.continue_count < kCountMax) ++gs.progress.continue_count;
    Se_Play(0, 2);
    // A mode_sub of 0 is "continue" and 1 is "give up", as Step_Choice toggles it. The sleep
    // matches the ten-frame fade, so the plate is switched off after the fade has had its time.
    if (gs.mode_sub != 0) {
        Fade_Set(1, 10, 1);
        Task_Sleep(10);
        WaitLoader();
        Flag_Set(kFlagPlateDrawn, 0);
        ShowPicture();
        return;
    }
    // The play clock is carried over the checkpoint load and put back below, so the time played
    // since the checkpoint still counts.
    const u32 clock = gs.play_clock;
    // This tests the room the player died in, so it has to come before Checkpoint_Load, which may
    // replace the room word. The value -1 is the "no file loaded" mark that Game_Init also writes.
    if (gs.room_word == 0x0001 || gs.room_word == 0x080A) gs.loaded_room_file = -1;
    Checkpoint_Load();
    if (gs.progress.difficulty != 0) {
        // A checkpoint taken before item 30 was picked up has none to use up:
        // the continue is granted and the slots stay as they are.
        const u32 k = Item_Find(Recovery(), kRecoverySlots, kItemContinue);
        if (k != kItemNone) {
            InventorySlot& s = gs.progress.recovery[k];
            // A count of 3 becomes 2 and the slot stays. A count of 1 becomes 0, so the slot is
            // cleared and the list compacted to close the gap.
            s.count = static_cast<i16>(s.count - 1);
            if (s.count == 0) {
                s = InventorySlot{};
                Item_Compact(Recovery(), kRecoverySlots);
            }
        }
    }
    gs.play_clock = clock;
    RoutineCall(rid::Item_Merge, Recovery());
    // Set after the checkpoint load so that these values win over the restored health and bleeding
    // state.
    gs.progress.health0 = kContinueHealth;
    gs.progress.health1 = kContinueHealth;
    gs.progress.bleeding = 0;
    // Mode 1 sends the game task through area load and room enter. Mode 0 is skipped on purpose:
    // Game_Init would set up the progress anew over the restored checkpoint. The step goes back to
    // kContArrive for the next game over.
    gs.game_mode = 1;
    gs.mode_timer = 0;
    gs.mode_sub = 0;
    gs.mode_step = kContArrive;
    Fade_Set(1, 10, 1);
    Task_Sleep(10);
}

void Step_Arrive() noexcept {
    GameState& gs = Gs();
    SetTint(128);
    DrawSync(0);
    // While the fade from GameOver_Begin runs, the step stays the same and the world is still
    // updated and drawn. The code below runs once, because both ways out of it set another step.
    if (Flag_Check(kFlagFadeRunning) != 0) {
        Game_Frame();
        Frame_Draw();
        return;
    }
    Gauge_Reset(0);
    Room_Reset();
    g_set_u32(kFrameDividerWord, 2);
    Shake_Set(-1, 0, 0);
    Flag_Set(kFlagFlashesOff, 1);
    Lights_Unmark();
    gs.mode_sub = 0;
    Flag_Set(kFlagPlateDrawn, 0);
    WaitLoader();
    // This looks at the recovery items held at the moment of death, not at those in the
    // checkpoint; that is why Confirm has to cope with a checkpoint that holds no item 30.
    if (gs.game_type == 1 ||
        (gs.progress.difficulty != 0 && Item_Find(Recovery(), kRecoverySlots, kItemContinue) == kItemNone)) {
        ShowPicture();
        return;
    }
    Room_LoadFile(kContinueFile);
    gs.plate_picture = kPictureBuffer;
    gs.mode_step = kContReveal;
    gs.mode_timer = 0;
    Continue_SetAnim(kContinueAnimA, kFramesA);
    const GuestAddr prompt = Prompt();
    // The reveal record is filled by hand, since Continue_SetAnim would store a frame list over
    // the limit and counter and set mode 0. The limit is the prompt's length, the counter starts
    // at 0, and a hold of 0 lets the first step count at once.
    g_set_u16(kContinueReveal, static_cast<u16>(Text_Length(prompt)));
    g_set_u16(kContinueReveal + 2, 0);
    Anim(kContinueReveal).hold = 0;
    Anim(kContinueReveal).mode = 1;
    g_set_u32(kContinuePromptX, static_cast<u32>(Text_Left(prompt)));
    Continue_SetAnim(kContinueAnimB, kFramesB);
    Flag_Set(kFlagPlateDrawn, 1);
    Fade_Set(0, 10, 1);
}

void Step_Reveal() noexcept {
    GameState& gs = Gs();
    Flag_Set(kFlagPlateDrawn, 1);
    if (Flag_Check(kFlagFadeRunning) != 0) return;
    Continue_AnimStep(kContinueAnimA);
    const u32 ended = Continue_AnimStep(kContinueReveal);
    // The prompt is complete or was skipped. The rest of this pass still draws, so no frame is
    // left blank between the two steps.
    if (ended == 1 || (g_u16(kPad1PressedOn) & kPadSkip) != 0) {
        Continue_SetAnim(kContinueCursor, kFramesContinue);
        gs.mode_step = kContChoice;
    }
    Text_Draw(Prompt(), g_u32(kContinuePromptX), kPromptY, g_u16(kContinueReveal + 2), kGrey, 1, 1);
    // The scene table goes in before the sprites. Both use the same screen entry, and what is
    // added later is walked first.
    LinkScene();
    Continue_AnimStep(kContinueAnimB);
    DrawAnims({kContinueAnimA, kContinueAnimB});
}

void Step_Choice() noexcept {
    GameState& gs = Gs();
    Text_Draw(Prompt(), g_u32(kContinuePromptX), kPromptY, kPromptMax, kGrey, 1, 1);
    LinkScene();
    for (GuestAddr a : {kContinueCursor, kContinueAnimA, kContinueAnimB}) Continue_AnimStep(a);
    DrawAnims({kContinueCursor, kContinueAnimA, kContinueAnimB});
    if (gs.mode_timer < kChoiceTimerMax) ++gs.mode_timer;
    // The timer is 0 on arrival and after a toggle, so five passes ignore the pad and the sixth
    // reads it. This keeps the press that skipped the reveal from also confirming the choice.
    if (gs.mode_timer < kChoiceGate) return;
    const u32 p = g_u16(kPad1PressedOn);
    if ((p & kPadLeftRight) != 0) {
        Se_Play(0, 0);
        // There are two answers, so left and right both just flip between them. A direction
        // pressed together with confirm wins, and the confirm is dropped.
        gs.mode_sub ^= 1;
        gs.mode_timer = 0;
        Continue_SetAnim(kContinueCursor, gs.mode_sub != 0 ? kFramesGiveUp : kFramesContinue);
    } else if ((p & kPadConfirm) != 0) {
        Confirm();
    }
}

void Step_Picture() noexcept {
    GameState& gs = Gs();
    Flag_Set(kFlagPlateDrawn, 1);
    --gs.mode_timer;
    // ShowPicture starts the timer at 100, so the hundredth pass starts the 20-frame fade that
    // Step_Leave waits for.
    if (gs.mode_timer == 0) {
        gs.mode_step = kContLeave;
        gs.mode_sub = 0;
        gs.mode_timer = 0;
        Fade_Set(1, 20, 1);
    }
}

void Step_Leave() noexcept {
    GameState& gs = Gs();
    if (Flag_Check(kFlagFadeRunning) != 0) return;
    Snd_ReleaseAll();
    g_fill(GsAddr(kGsControlFirst), 0, kGsControlEnd - kGsControlFirst);
    gs.shop_return = gs.title_step = gs.title_sub = gs.title_cursor = 0;
    // Entry 25 of the game mode table runs ExtraTask; the other game types go through Game_Leave.
    if (gs.game_type == 1) Game_Start(25);
    else Task_Change(rid::Game_Leave);
}

}  // namespace

// Both prompts are empty texts: their words are not part of this program.
VSN_IMAGE_TABLES(world_game_over) {
    b.halves(kPromptEasy, {0xF000});
    b.halves(kPromptHard, {0xF000});
}

u32 Item_Find(GuestAddr list, u32 count, u32 id) noexcept {
    for (u32 i = 0; i < count; ++i) {
        const InventorySlot& s = g_ref<InventorySlot>(list + 12 * i);
        // The used test comes first so that an empty slot with a leftover item id does not match.
        // Lists must stay shorter than 256 slots, or index 255 would read as kItemNone.
        if (s.used != 0 && s.item == id) return i;
    }
    return kItemNone;
}

u32 GameOver_Start(u32 frames) noexcept {
    // A second request during mode 4 is ignored; it would otherwise reset the step and start the
    // fade again.
    if (Gs().game_mode != 4) GameOver_Begin(frames);
    return 0;
}

u32 GameOver_Begin(u32 frames) noexcept {
    GameState& gs = Gs();
    // Game_Frame skips Camera_Tick while this flag is set, so the camera holds still during the
    // fade.
    Flag_Set(kFlagCameraTickOff, 1);
    g_set_u32(kFrameDividerWord, 4);

    // The last picture: a red semi-transparent wash over the scene, its
    // additive mode packet linked after it so that it is walked first.
    const GuestAddr entry = Draw_ScreenEntry(kScreenWash);
    const GuestAddr tile = Packet_Alloc<TilePacket>();
    const GuestAddr mode = Packet_Alloc<DrawModePacket>();
    // If the entry or a packet is not available, the wash is left out and the sequence goes on
    // without it.
    if (entry != 0 && tile != 0 && mode != 0) {
        TilePacket& t = g_ref<TilePacket>(tile);
        // The whole head is overwritten here, so this must come before Prim_InitTile, which fills
        // in its own part.
        t.head = PrimHead{0, 32, 0, 0, 0};
        Prim_InitTile(tile);
        Prim_SetSemi(tile, 1);
        t.pos.x = 0.0f;
        t.pos.y = 0.0f;
        t.w = 320;
        t.h = 240;
        OtAdd(entry, tile);
        Prim_InitMode(mode, 0, 1, Tpage_Make(1, 1, 320, 256), 0);
        OtAdd(entry, mode);
    }
    Frame_Draw();
    Task_Sleep(1);

    SetTint(128);
    DrawSync(0);
    Fade_Set(1, frames != 0 ? frames : 50, 3);
    Cutscene_End();
    Snd_FadeAll();
    const bool quiet_room = gs.stage == 4 && gs.room >= 7 && gs.room <= 9;
    if (!quiet_room && Flag_Check(kFlagNoGameOverSound) == 0) Se_Play(0, 4);
    // From the next pass the game task calls Game_Continue, which starts at step 0, kContArrive.
    gs.game_mode = 4;
    gs.mode_step = 0;
    gs.mode_sub = 0;
    gs.mode_timer = 0;
    return 0;
}

u32 Game_Continue(u32) noexcept {
    switch (Gs().mode_step) {
        case kContArrive: Step_Arrive(); break;
        case kContReveal: Step_Reveal(); break;
        case kContChoice: Step_Choice(); break;
        case kContPicture: Step_Picture(); break;
        case kContLeave: Step_Leave(); break;
        default: break;
    }
    return 0;
}

void Continue_SetAnim(GuestAddr anim, GuestAddr frames) noexcept {
    ContinueAnim& a = Anim(anim);
    a.list = frames;
    a.current = frames;
    // A frame is one or more 8-byte pieces: u, v, width and height at +0 to +3, control at +4,
    // hold at +5, and signed x and y offsets at +6 and +7. Control and hold are read from the
    // first piece.
    a.hold = g_u8(frames + 5);
    a.mode = 0;
}

u32 Continue_AnimStep(GuestAddr anim) noexcept {
    ContinueAnim& a = Anim(anim);
    // A hold of 3 keeps the frame for four passes: three count down to 0 and the fourth moves on.
    if (a.hold != 0) {
        --a.hold;
        return 0;
    }
    if (a.mode != 0) {
        // The counter rises on one pass in three because of the hold of 2. With a limit of 5 it
        // reports the end when it reaches 6, on pass 16.
        const u16 counter = static_cast<u16>(g_u16(anim + 2) + 1);
        g_set_u16(anim + 2, counter);
        a.hold = 2;
        return counter > g_u16(anim) ? 1 : 0;
    }
    const u8 control = g_u8(a.current + 4);
    // Control bit 0x20 ends the list. The frame and its hold of 0 are left alone, so later calls
    // return 1 again.
    if ((control & 0x20) != 0) return 1;
    if ((control & 0x40) != 0) {
        a.current = a.list;
        a.hold = g_u8(a.current + 5);
        return 2;
    }
    // The low five bits count the frame's pieces, so a three-piece frame is followed by the next
    // one 24 bytes on. A frame that neither ends nor loops needs at least one piece, or the
    // animation stays on it.
    a.current += 8u * (control & 0x1Fu);
    a.hold = g_u8(a.current + 5);
    return 0;
}

void Continue_Draw(i32 x, i32 y, u32 colour, GuestAddr frame) noexcept {
    const GuestAddr entry = Draw_ScreenEntry(kScreenScene);
    if (entry == 0) return;
    const u8 control = g_u8(frame + 4);
    const u32 pieces = control & 0x1Fu;
    for (u32 i = 0; i < pieces; ++i) {
        const GuestAddr piece = frame + 8 * i;
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        if (p == 0) return;
        SpritePacket& s = g_ref<SpritePacket>(p);
        Prim_InitSprite(p);
        s.head.r = static_cast<u8>(colour);
        s.head.g = static_cast<u8>(colour >> 8);
        s.head.b = static_cast<u8>(colour >> 16);
        Prim_SetSemi(p, control >> 7);
        // The offsets are signed bytes: 0xF0 is -16, which puts a piece at x 143 when x is 159.
        s.pos.x = static_cast<f32>(x + static_cast<i8>(g_u8(piece + 6)));
        s.pos.y = static_cast<f32>(y + static_cast<i8>(g_u8(piece + 7)));
        s.u = g_u8(piece + 0);
        s.v = g_u8(piece + 1);
        s.w = g_u8(piece + 2);
        s.h = g_u8(piece + 3);
        s.clut = kSpriteClut;
        OtAdd(entry, p);
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    // Sprite packets carry no texture page of their own. This mode packet is added last so that it
    // is walked before the sprites and sets the page for them.
    Prim_InitMode(m, 1, 0, kSpriteTpage, 0);
    OtAdd(entry, m);
}

VSN_ROUTINE_TABLE(world_game_over, VSN_ROUTINE(Game_Continue));
