// The extra-modes menu and its character select (see the header).
#include "frontend/extra_menu.h"

#include <string_view>
#include <vector>

#include "frontend/boot.h"
#include "frontend/pc_input.h"
#include "frontend/title.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/draw/scene_draw.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/save_records.h"
#include "state/screen_buffer.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/input_frame.h"
#include "world/new_game.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// The select's way out, held in ExtraWork::leave and acted on by Extra_FreeModels: 0 moves the
// step on, 1 keeps it so the select starts over for the player now set, 2 moves it back. During a
// turn the same byte holds the direction instead, so Extra_SelTurn clears it before choosing
// resumes.
enum : u8 { kLeaveStart = 0, kLeaveNext = 1, kLeaveMenu = 2 };

constexpr u16 kCharMask = 0x0FFF;  // the twelve entries; higher unlock bits name none
// Bits 5 to 11, the entries a versus player may choose from. Their characters are 4 and 7 to 12,
// and each of those has a nonzero kind in kFighterKinds.
constexpr u16 kCreatureMask = 0x0FE0;
// The value of bits 0 to 4 all set. One bit from 5 up is worth at least 32, so a masked value
// above 31 means at least one creature entry is unlocked.
constexpr u16 kVersusShownAbove = 31;
constexpr GuestAddr kMenuDim[3] = {0x5FFFA4, 0x5FFFAC, 0x5FFFB4};
constexpr GuestAddr kMenuLit[3] = {0x5FFFBC, 0x60000C, 0x60005C};
constexpr GuestAddr kArrowLeft = 0x60010C, kArrowRight = 0x600114;
constexpr u32 kGrey = 0x808080;
constexpr u32 kScreenEntryOffset = 0x88;  // the scene table and the description
constexpr u32 kLabelEntryOffset = 0x8C;   // the labels
constexpr u16 kMenuClut = 0x7E80, kSelectClut = 0x7E40;
constexpr u32 kMenuPage = 0x25, kSelectPage = 0x35;
// Slot order is previous, current, next. kSlotRow runs in the same order, and the copies in
// Extra_SelModels and Extra_SelTurn repeat these numbers as literals, so a change here has to be
// made there as well.
constexpr i32 kSlotX[3] = {640, 768, 896};
constexpr i32 kSlotRow[3] = {509, 510, 511};
constexpr i32 kLoadX = 512, kLoadY = 256, kTexW = 128, kTexH = 256, kLoadRow = 508;
constexpr u32 kPartRecords = 42, kObjectRecords = 2;
// The distance covered by the 33 steps of a turn. Each step is rsin / 8, at most 512, and the
// sines of a quarter turn in 32 parts add up to about 20.87, so the sum is near 10684 before each
// division drops its fraction. A change to the step count or the divisor in Extra_SelTurn needs a
// new value here, or the incoming model stops off centre.
constexpr i32 kOffside = 10671;
constexpr u32 kPartLightY = 0x76, kPartLightZ = 0x78;  // the first body part's light words

// Versus fighter kinds by player and playable character 0..12.
constexpr u8 kFighterKinds[2][13] = {
    {0, 0, 0, 0, 29, 0, 0, 31, 33, 35, 37, 39, 41},
    {0, 0, 0, 0, 30, 0, 0, 32, 34, 36, 38, 40, 42},
};

// Character table: {file, character, scale}; model, name frame and text are not given.
struct CharRow {
    u16 file;
    u8 character;
    u32 scale;
};
// The row index is the unlock bit, so the order is fixed by the saved progress. The character
// number is a separate value: row 5 is character 7.
constexpr CharRow kChars[kExtraCharCount] = {
    {225, 0, 0xF00}, {226, 1, 0xF00},  {228, 5, 0xF00}, {227, 6, 0xF00}, {235, 3, 0x1000}, {223, 7, 0xC00},
    {218, 4, 0xC00}, {220, 12, 0xB00}, {221, 8, 0x700}, {219, 9, 0x500}, {222, 10, 0x700}, {224, 11, 0x1000},
};

ExtraWork& W(GuestAddr w) noexcept { return ExtraWorkAt(w); }
GameState& G() noexcept { return Gs(); }
GuestAddr LabelAt(GuestAddr w, u32 i) noexcept { return w + offsetof(ExtraWork, label) + 20 * i; }
GuestAddr ModelObject(u32 i) noexcept { return kExtraModelObjects + i * kObjectSize; }
bool Fading() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }
bool Busy() noexcept { return File_IsBusy() != 0; }
// Yields a frame at a time, so it may be called only from inside a task.
void WaitLoader() noexcept {
    while (Busy()) Task_Sleep(1);
}

// Gives 0 while there is no current screen buffer; Extra_Menu then skips linking its scene table.
GuestAddr ScreenEntry(u32 offset) noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    return screen == 0 ? 0 : screen + offset;
}

void DrawText(GuestAddr text, i32 x, i32 y, u32 slot) noexcept {
    if (text == 0) return;  // a description that is not there
    Text_Draw(text, static_cast<u32>(x), static_cast<u32>(y), 100, kGrey, slot, 0);
}

// A rectangle in scratch for the video-memory routines.
struct Rect {
    // Four halfwords: x, y, width, height. The block belongs to the Rect, so the address from at()
    // is good only while the Rect is alive.
    ScratchBlock s{8};
    Rect(i32 x, i32 y, i32 w, i32 h) noexcept {
        g_set_i16(s[0], static_cast<i16>(x));
        g_set_i16(s[2], static_cast<i16>(y));
        g_set_i16(s[4], static_cast<i16>(w));
        g_set_i16(s[6], static_cast<i16>(h));
    }
    GuestAddr at() const noexcept { return s[0]; }
};
void MoveTexture(i32 from_x, i32 to_x) noexcept {
    Rect r(from_x, kLoadY, kTexW, kTexH);
    Vram_Move(r.at(), to_x, kLoadY);
}
void CopyRow(i32 from_row, i32 to_row) noexcept {
    Rect r(0, from_row, 256, 1);
    Vram_Copy(r.at(), 0, to_row);
}

// Model object i shows entry n's model (none when the entry has no model data).
void SetModel(u32 i, GuestAddr model) noexcept {
    // With no model data the object keeps the parts it has, which is why Extra_SelModels frees
    // them first.
    if (model != 0) Model_Setup(ModelObject(i), model);
}
// Scales are 4.12 fixed point, so 0x1000 is full size and 0xC00 is three quarters.
void SetScale(u32 i, u32 scale) noexcept {
    ObjectRecord& o = ObjAt(ModelObject(i));
    o.scale_x = o.scale_y = o.scale_z = static_cast<i32>(scale);
}
void SetDrawWords(u32 i, u16 tpage, u16 clut) noexcept {
    ObjAt(ModelObject(i)).tpage = tpage;
    ObjAt(ModelObject(i)).clut = clut;
}
void FreeParts(u32 i) noexcept {
    if (ObjAt(ModelObject(i)).parts != 0) Obj_Free(ModelObject(i));
}

void MenuLabel(GuestAddr w, u32 i, bool lit) noexcept {
    Extra_SetLabel(LabelAt(w, i), lit ? kMenuLit[i] : kMenuDim[i], 0);
}
// With entries 0 to 4 unlocked the masked value is 31 and versus stays hidden; entry 5 alone gives
// 32 and shows it.
bool VersusHidden() noexcept { return (G().progress.unlock_bits & kCharMask) <= kVersusShownAbove; }

// Zero flags keep all four labels from being stepped or drawn until Extra_SetLabel turns them on.
void ClearLabels(GuestAddr w) noexcept { g_fill(LabelAt(w, 0), 0, 4 * sizeof(ExtraLabel)); }

}  // namespace

// ---- labels and characters ------------------------------------------------------------------

u32 Extra_NextChar(u32 mask, u32 current, i32 direction) noexcept {
    // Starts one place away and stops after 31, so the current bit is never tested. The & 31 also
    // handles going below zero: from bit 0 backwards the first bit tried is 31, and mask 0x0009
    // then gives 3.
    for (u32 k = 1; k < 32; ++k) {
        const u32 bit = direction >= 0 ? (current + k) & 31 : (current - k) & 31;
        if ((mask >> bit) & 1) return bit;
    }
    return current;
}

u8 Extra_FighterKind(u32 player, u32 character) noexcept {
    // Player 1 with character 7 gives 32. Characters without a fighter hold 0 in the table, the
    // same answer as an index out of range.
    return player < 2 && character < 13 ? kFighterKinds[player][character] : 0;
}

void Extra_SetLabel(GuestAddr label, GuestAddr frame, u32 palette) noexcept {
    ExtraLabel& l = g_ref<ExtraLabel>(label);
    l.first = frame;
    l.frame = frame;
    l.palette = palette;
    // Byte 5 of a frame record is the number of passes it stays up. The sum is made in 64 bits so
    // that an address near the top cannot wrap past the check, and a frame of 0 takes 0 passes
    // without being read.
    l.left = frame >= kGuestLow && u64{frame} + 8 <= kGuestEnd ? g_u8(frame + 5) : 0;
    l.flags = kLabelAnimate | kLabelDraw;
}

void Extra_AnimLabels(GuestAddr w) noexcept {
    for (u32 i = 0; i < 4; ++i) {
        const GuestAddr l = LabelAt(w, i);
        if (g_ref<ExtraLabel>(l).flags & kLabelAnimate)
            Title_FrameStep(l + offsetof(ExtraLabel, frame), l + offsetof(ExtraLabel, left));
    }
}

void Extra_DrawLabels(GuestAddr w) noexcept {
    // The menu and the select keep their label graphics on different pages and palettes, and the
    // step alone tells which applies. The palette offset is added to the base: the one-player
    // select's 2 gives 0x7E42.
    const bool menu = W(w).step == 0;
    const GuestAddr entry = ScreenEntry(kLabelEntryOffset);
    for (u32 i = 0; i < 4; ++i) {
        const ExtraLabel& l = g_ref<ExtraLabel>(LabelAt(w, i));
        if ((l.flags & kLabelDraw) == 0) continue;
        const u16 clut = static_cast<u16>((menu ? kMenuClut : kSelectClut) + l.palette);
        Title_DrawFrame(l.x, l.y, kGrey, l.frame, entry, clut, menu ? kMenuPage : kSelectPage);
    }
}

// ---- the task and the menu --------------------------------------------------------------------

u32 ExtraTask(u32) noexcept {
    // Takes the progress from the save mirror before the first pass, since both the versus entry
    // and the characters on offer are read from its unlock bits.
    g_write(VSN_GS_ADDR(progress), g_ptr(kSaveMirror), kProgressBlockSize);
    // All zero is the starting state: step 0, sub-step 0, first player.
    g_fill(kExtraWork, 0, sizeof(ExtraWork));
    // One pass runs the current step once and sleeps a frame. The steps move on by changing step
    // and sub in the work, and the loop itself has no exit; leaving is done by the routines that
    // change the task.
    for (;;) {
        switch (W(kExtraWork).step) {
            case 0: Extra_Menu(kExtraWork); break;
            case 1: Extra_Select(kExtraWork); break;
            case 2: Extra_Start(kExtraWork); break;
            default: Dispatch(kExtraSteps, 3, W(kExtraWork).step, kExtraWork, "ExtraTask"); break;
        }
        Task_Sleep(1);
    }
    return 0;
}

// Sub-step 0 sets the screen up, 1 takes input, 2 waits for the fade and hands over to the select,
// 3 fades out to the title. The labels, the description and the scene table are handled after the
// switch in every sub-step, so the picture stays up during a fade.
u32 Extra_Menu(u32 w) noexcept {
    ExtraWork& x = W(w);
    const bool hidden = VersusHidden();
    switch (x.sub) {
        case 0:
            PcIn_FixedKeys(0);
            x.sub = 1;
            g_set_u32(kFrameDividerWord, 0);
            Strm_Start(0);
            Screen_LoadImage(6);
            ClearLabels(w);
            // The flag was set by the last choice made in sub-step 2, so coming back from the
            // select puts the cursor on the mode that was left.
            x.cursor = Flag_Check(kFlagVersusRoom) ? 1 : 0;
            if (hidden && x.cursor == 1) x.cursor = 0;  // versus was chosen with more unlocks than now
            for (u32 i = 0; i < 3; ++i) {
                MenuLabel(w, i, i == x.cursor);
                x.label[i].x = 160;
                x.label[i].y = 116;
            }
            // Without the versus label the third one moves up 18 lines to close the gap.
            if (hidden) {
                x.label[1].flags = 0;
                x.label[2].y = 98;
            }
            Fade_Set(0, 10, 1);
            break;
        case 1: {
            const u16 raw = g_u16(kPad1RawPressed), pressed = g_u16(kPad1Pressed);
            if (raw & (kPadUp | kPadDown)) {
                Se_Play(0, 0);
                const u8 old = x.cursor;
                // Signed, so that moving up from 0 gives -1 and wraps to 2. With versus hidden, a
                // step that lands on 1 goes one further in the same direction: 2 goes up to 0, and
                // 0 goes down to 2.
                i32 c = old;
                if (raw & kPadUp) {
                    c = c - 1 < 0 ? 2 : c - 1;
                    if (hidden && c == 1) c = 0;
                } else {
                    c = c + 1 > 2 ? 0 : c + 1;
                    if (hidden && c == 1) c = 2;
                }
                x.cursor = static_cast<u8>(c);
                MenuLabel(w, old, false);
                MenuLabel(w, x.cursor, true);
                if (hidden) x.label[1].flags = 0;
            } else if (pressed & kPadCancel) {
                Se_Play(0, 1);
                x.sub = 3;
            } else if (pressed & (kPadConfirm | kPadPause)) {
                Se_Play(0, 2);
                // The title entry goes straight to sub-step 3, which starts its own longer fade;
                // the two modes start a short one here and wait for it in sub-step 2.
                x.sub = x.cursor == 2 ? 3 : 2;
                if (x.cursor < 2) Fade_Set(1, 10, 1);
            }
            break;
        }
        case 2:
            if (Fading()) break;
            if (x.cursor == 1) {
                // The game type is also the number of players who choose: Extra_SelChoose compares
                // it with the player count to see whether the select is finished.
                G().game_type = 2;
                x.step = 1;
                x.sub = 0;
                G().wave_byte = 5;
                Flag_Set(kFlagVersusRoom, 1);
                PcIn_FixedKeys(1);
                Flag_Set(kFlagInputOff, 0);
            } else {
                G().game_type = 1;
                x.sub = 0;
                x.step = 1;
                G().wave_byte = 0;
                Flag_Set(kFlagVersusRoom, 0);
                PcIn_FixedKeys(0);
            }
            G().progress.difficulty = 1;
            x.player = 0;
            break;
        default:
            // leave serves as a latch: the first pass starts the fades, later passes wait for the
            // screen fade to end.
            if (x.leave == 0) {
                x.leave = 1;
                Fade_Set(1, 90, 1);
                Strm_SetFade(0, 3, 0, 128);
            } else if (!Fading()) {
                // Eight bytes are cleared from title_table_step on, so the fields placed right
                // after it in GameState are cleared too.
                g_fill(VSN_GS_ADDR(title_table_step), 0, 8);
                Room_Reset();
                RoutineCall(rid::Game_Start, 22);
            }
            break;
    }
    Extra_AnimLabels(w);
    Extra_DrawLabels(w);
    if (x.cursor < 3) {
        const GuestAddr text = kExtraTexts[x.cursor];
        Text_Draw(text, static_cast<u32>(Text_Left(text)), 188, 100, kGrey, 1, 0);
    }
    // The whole scene table, from its last slot down to slot 0, is linked to the screen entry; a
    // slot is 4 bytes. The select calls Frame_Draw instead.
    if (const GuestAddr entry = ScreenEntry(kScreenEntryOffset)) {
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
    }
    return 0;
}

// ---- the select -------------------------------------------------------------------------------

u32 Extra_Select(u32 w) noexcept {
    // Sub-step 3, Extra_SelLeave, has no case of its own and is reached through the routine table.
    // The sub-step runs before the drawing, so models set up or freed by it show or vanish in the
    // same pass.
    ExtraWork& x = W(w);
    switch (x.sub) {
        case 0: Extra_SelInit(w); break;
        case 1: Extra_SelChoose(w); break;
        case 2: Extra_SelTurn(w); break;
        default: Dispatch(kExtraSelSteps, 4, x.sub, w, "Extra_Select"); break;
    }
    SetBackColor(64, 64, 64);
    for (u32 i = 0; i < kObjectRecords; ++i) {
        ObjectRecord& o = ObjAt(ModelObject(i));
        if ((o.flags & kObjVisible) == 0) continue;
        // An entry without model data has no parts to light. The words are written on every pass
        // because each turn frees the parts and builds new ones.
        if (o.parts != 0) {
            g_set_i16(o.parts + kPartLightY, -10000);
            g_set_i16(o.parts + kPartLightZ, -5000);
        }
        // A full turn is 4096 units, so at 16 a pass a model goes round in 256 passes; the mask
        // keeps the angle within 0 to 4095.
        o.yaw = static_cast<i16>((o.yaw + 16) & 0xFFF);
        Obj_UpdateMatrix(ModelObject(i));
    }
    Frame_Draw();
    // Bit 4 of the counter shows the arrows for 16 frames and hides them for 16. They also stay
    // off when no other character is on offer, and once the sub-step above has left the select.
    const bool blink = (G().frame_counter & 0x10) != 0;
    const bool others = Extra_NextChar(x.available, x.current, 1) != x.current;
    x.label[1].flags = 0;
    x.label[2].flags = 0;
    if (x.step == 1 && blink && others) {
        Extra_SetLabel(LabelAt(w, 1), kArrowLeft, x.palette);
        x.label[1].x = 0;
        x.label[1].y = 96;
        Extra_SetLabel(LabelAt(w, 2), kArrowRight, x.palette);
        x.label[2].x = 288;
        x.label[2].y = 96;
    }
    Extra_DrawLabels(w);
    return 0;
}

void Extra_LoadModel(GuestAddr rect, u32 n, i32 x, i32 row) noexcept {
    // The first wait lets an earlier load finish, the second waits for this one. The texture and
    // its palette row must then be moved out of the loading area before the next request, which
    // uses the same place.
    WaitLoader();
    if (n < kExtraCharCount) File_RequestLoad(ExtraCharAt(n).file);
    WaitLoader();
    g_set_i16(rect, kLoadX);
    g_set_i16(rect + 2, kLoadY);
    g_set_i16(rect + 4, kTexW);
    g_set_i16(rect + 6, kTexH);
    Vram_Move(rect, x, kLoadY);
    g_set_i16(rect, 0);
    g_set_i16(rect + 2, kLoadRow);
    g_set_i16(rect + 4, 256);
    g_set_i16(rect + 6, 1);
    Vram_Copy(rect, 0, row);
}

u32 Extra_SelInit(u32 w) noexcept {
    ExtraWork& x = W(w);
    x.sub = static_cast<u8>(x.sub + 1);
    // Covers both pools in one fill: the objects begin 8568 bytes after the parts (42 of 204
    // bytes), and the other 1216 bytes are the two objects.
    g_fill(kExtraModelParts, 0, kExtraModelBytes);
    ClearLabels(w);
    Room_Reset();
    G().parts = kExtraModelParts;
    g_set_u32(kPartCount, kPartRecords);
    G().objects = kExtraModelObjects;
    g_set_u32(kObjectCount, kObjectRecords);
    const u16 unlock = G().progress.unlock_bits & kCharMask;
    if (G().game_type == 1) {
        Screen_LoadImage(2);
        x.current = 0;
        x.available = unlock;
        x.palette = 2;
    } else {
        Screen_LoadImage(3u + x.player);
        x.available = unlock & kCreatureMask;
        // Searching upwards from 4 finds the lowest unlocked creature: 5 when all are open, 8 when
        // only bit 8 is set.
        x.current = static_cast<u8>(Extra_NextChar(x.available, 4, 1));
        x.palette = static_cast<u8>(7 + x.player);
    }
    // Player 2 without a second controller chooses on pad 1.
    x.pad = x.player == 1 && PcIn_PadCount() >= 2 ? kPadRecord2 : kPadRecord1;
    {
        ScratchBlock rect(8);
        // The neighbours come from Extra_NextChar, so with two characters on offer the previous
        // and the next slot hold the same one, and with a single one all three slots do.
        Extra_LoadModel(rect[0], Extra_NextChar(x.available, x.current, -1), kSlotX[0], kSlotRow[0]);
        Extra_LoadModel(rect[0], x.current, kSlotX[1], kSlotRow[1]);
        Extra_LoadModel(rect[0], Extra_NextChar(x.available, x.current, 1), kSlotX[2], kSlotRow[2]);
    }
    const ExtraChar& c = ExtraCharAt(x.current < kExtraCharCount ? x.current : 0);
    for (u32 i = 0; i < kObjectRecords; ++i) {
        // Both objects begin as the current character at the centre, drawing from the middle slot.
        // The first turn gives them their separate parts: object 0 comes in and object 1 goes out.
        SetModel(i, c.model);
        ObjAt(ModelObject(i)).flags = kObjActive | kObjVisible;
        SetScale(i, c.scale);
        ObjAt(ModelObject(i)).yaw = 2048;
        // Both words name the middle slot. The low four bits of 156 are 12, and 12 * 64 is x 768;
        // 0x7F80 >> 6 is palette row 510.
        SetDrawWords(i, 156, 0x7F80);
    }
    GameState& g = G();
    g.camera_angles[0] = 4048;
    g.camera_angles[1] = g.camera_angles[2] = 0;
    g.camera_target[0] = g.camera_target[1] = g.camera_target[2] = 0;
    g.view_offset[0] = g.view_offset[1] = 0;
    g.camera_distance = 4500;
    SetGeomScreen(320);
    SetGeomOffset(160, 150);
    {
        ScratchBlock a(8);
        // The opposite of the camera angle set above: modulo 4096, -4048 is 48 and 4048 is -48.
        g_set_i16(a[0], -4048);
        g_set_i16(a[2], 0);
        g_set_i16(a[4], 0);
        RotMatrix(a[0], VSN_GS_ADDR(camera_matrix));
    }
    g.depth_shift = 4;
    SetDepthScale(16384.0f);
    Flag_Set(kFlagDrawObjects, 1);
    // Only the models are wanted over the picture, so the other draw passes are turned off.
    for (const GameFlag f :
         {kFlagDrawObjEffects, kFlagDrawShadows, kFlagDrawEffectObjects, kFlagDrawMasks, kFlagDrawStageEffects})
        Flag_Set(f, 0);
    g.plate_picture = kPictureBuffer;
    Flag_Set(kFlagPlateDrawn, 1);
    Fade_Set(0, 10, 1);
    return 0;
}

u32 Extra_SelChoose(u32 w) noexcept {
    ExtraWork& x = W(w);
    const u32 cur = x.current < kExtraCharCount ? x.current : 0;
    const ExtraChar& c = ExtraCharAt(cur);
    // The name label runs on; it starts again only when the character changes.
    if (x.label[0].first != c.name || (x.label[0].flags & kLabelDraw) == 0) Extra_SetLabel(LabelAt(w, 0), c.name, 0);
    x.label[0].x = 67;
    x.label[0].y = 143;
    DrawText(c.text, 32, 160, 4);
    // Directions are read from the held word, so a key kept down starts another turn as soon as
    // the last one ends. Cancel and confirm use the pressed word and so need a fresh press.
    const u16 held = g_u16(x.pad);
    const u16 pressed = g_u16(x.player == 1 && x.pad == kPadRecord2 ? kPad2PressedOn : kPad1Pressed);
    if (held & kPadRight) {
        const u32 n = Extra_NextChar(x.available, x.current, 1);
        if (n != x.current) Extra_SelModels(w, n, 1);
    } else if (held & kPadLeft) {
        const u32 n = Extra_NextChar(x.available, x.current, -1);
        if (n != x.current) Extra_SelModels(w, n, 0);
    } else if (pressed & kPadCancel) {
        Se_Play(0, 87);
        // Cancelling as the first player wraps 0 to 0xFF, which means back to the menu; Extra_Menu
        // sets the player to 0 again before the next select. As the second player it gives 0, and
        // the first player chooses again.
        x.player = static_cast<u8>(x.player - 1);
        x.leave = x.player == 0xFF ? kLeaveMenu : kLeaveNext;
        x.sub = 3;
        Fade_Set(1, 20, 1);
    } else if (pressed & (kPadConfirm | kPadPause)) {
        Se_Play(0, 88);
        // A one-player game stores the playable character number, versus the fighter kind: entry 8
        // is character 8, which for the first player is stored as 33.
        const u8 choice = G().game_type == 1 ? c.character : Extra_FighterKind(x.player, c.character);
        g_set_u8(VSN_GS_ADDR(chosen_character) + (x.player & 1), choice);
        x.sub = 3;
        x.player = static_cast<u8>(x.player + 1);
        // After the count goes up, 1 against type 1 or 2 against type 2 means everyone has chosen.
        // The first versus choice gives 1 against 2, so the select runs again.
        x.leave = G().game_type != x.player ? kLeaveNext : kLeaveStart;
        if (x.leave == kLeaveNext) {
            Fade_Set(1, 20, 1);
        } else {
            Strm_SetFade(0, 3, 0, 128);
            Fade_Set(1, 90, 1);
        }
    }
    return 0;
}

void Extra_SelModels(GuestAddr w, u32 next, u32 direction) noexcept {
    ExtraWork& x = W(w);
    Se_Play(0, 86);
    // The outgoing model and its scale have to be read before current and object 0 are overwritten
    // below.
    const GuestAddr old_model = ExtraCharAt(x.current < kExtraCharCount ? x.current : 0).model;
    const u32 old_scale = static_cast<u32>(ObjAt(ModelObject(0)).scale_x);
    x.current = static_cast<u8>(next);
    const bool right = direction == 1;
    // The middle slot is copied aside first, because the next two lines overwrite it with the
    // character coming in. For a turn to the right, 510 goes to 509 and then 511 to 510, and the
    // textures follow the same way.
    CopyRow(510, right ? 509 : 511);
    MoveTexture(768, right ? 640 : 896);
    CopyRow(right ? 511 : 509, 510);
    MoveTexture(right ? 896 : 640, 768);
    x.sub = 2;
    // From here until the turn ends leave is the direction: 1 towards the previous character, 0
    // towards the next.
    x.leave = static_cast<u8>(1 - direction);
    x.turn_count = 0;
    FreeParts(0);
    FreeParts(1);
    SetModel(1, old_model);
    ObjAt(ModelObject(1)).x = 0;
    // The outgoing model must follow its texture to the side slot: 154 is x 640 with row 509, 158
    // is x 896 with row 511.
    SetDrawWords(1, right ? 154 : 158, right ? 0x7F40 : 0x7FC0);
    SetScale(1, old_scale);
    const ExtraChar& c = ExtraCharAt(next < kExtraCharCount ? next : 0);
    SetModel(0, c.model);
    ObjAt(ModelObject(0)).x = static_cast<i16>(right ? kOffside : -kOffside);
    SetDrawWords(0, 156, 0x7F80);
    SetScale(0, c.scale);
}

// Two jobs run side by side over several passes, loading the character beyond the new one and
// sliding the models. The turn ends only when both are done, whichever takes longer.
u32 Extra_SelTurn(u32 w) noexcept {
    ExtraWork& x = W(w);
    const bool toward_previous = x.leave == 1;
    if (x.file_step == 0) {
        if (!Busy()) {
            x.file_step = 1;
            const u32 beyond = Extra_NextChar(x.available, x.current, toward_previous ? -1 : 1);
            if (beyond <= 11) File_RequestLoad(ExtraCharAt(beyond).file);
            // A request that is already finished need not wait for the next pass.
            if (!Busy()) x.file_step = 2;
        }
    } else if (x.file_step == 1) {
        if (!Busy()) x.file_step = 2;
    }
    if (!x.slide_done) {
        const i32 s = toward_previous ? 1 : -1, k = x.turn_count;
        ObjectRecord& m1 = ObjAt(ModelObject(1));
        ObjectRecord& m0 = ObjAt(ModelObject(0));
        // Over k = 0 to 32 the outgoing model speeds up from 0 to 512 a step while the incoming
        // one slows from 512 to 0. Both go through the same set of step sizes, so one ends at the
        // centre and the other at the full distance.
        m1.x = static_cast<i16>(m1.x + s * (rsin(32 * k) / 8));
        m0.x = static_cast<i16>(m0.x + s * (rsin(32 * (32 - k)) / 8));
        x.turn_count = static_cast<u8>(k + 1);
        if (x.turn_count > 32) x.slide_done = 1;
    }
    // Only now does the loaded texture go from the loading area to the slot on the incoming side,
    // which makes all three slots right for the next turn.
    if (x.file_step == 2 && x.slide_done) {
        CopyRow(kLoadRow, toward_previous ? 509 : 511);
        MoveTexture(kLoadX, toward_previous ? 640 : 896);
        x.sub = 1;
        x.slide_done = 0;
        x.file_step = 0;
        x.turn_count = 0;
        x.leave = 0;
    }
    return 0;
}

u32 Extra_SelLeave(u32 w) noexcept {
    ExtraWork& x = W(w);
    DrawText(ExtraCharAt(x.current < kExtraCharCount ? x.current : 0).text, 32, 160, 4);
    // Models and description stay up until the screen is dark.
    if (!Fading()) Extra_FreeModels(w);
    return 0;
}

void Extra_FreeModels(GuestAddr w) noexcept {
    ExtraWork& x = W(w);
    if (x.leave == kLeaveStart) x.step = static_cast<u8>(x.step + 1);
    else if (x.leave == kLeaveMenu) x.step = static_cast<u8>(x.step - 1);
    // With sub back at 0 and the step unchanged, kLeaveNext runs Extra_SelInit again for the other
    // player.
    x.leave = 0;
    x.sub = 0;
    for (u32 i = 0; i < kObjectRecords; ++i) {
        FreeParts(i);
        ObjAt(ModelObject(i)).flags = 0;
    }
    // Undoes the lower centre, 150, set by Extra_SelInit.
    SetGeomOffset(160, 120);
}

u32 Extra_Start(u32 w) noexcept {
    ExtraWork& x = W(w);
    x.step = static_cast<u8>(x.step + 1);
    // Unlock bits and bonus bit 1 are carried across the wipe; everything else in the progress
    // block starts from zero. A bonus value of 7 comes back as 2.
    const u16 unlock = G().progress.unlock_bits;
    const u8 bonus = G().progress.bonus_bits;
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    G().progress.unlock_bits = unlock;
    G().progress.bonus_bits = static_cast<u8>(bonus & 2);
    G().continue_loaded = 0;
    Game_ClearState();
    Task_Change(rid::GameTask);
    return 0;
}

// ---- data and routine table -------------------------------------------------------------------

VSN_IMAGE_TABLES(frontend_extra_menu) {
    // The order of the ids is the numbering of step and sub.
    b.ids(kExtraSteps, {rid::Extra_Menu, rid::Extra_Select, rid::Extra_Start});
    b.ids(kExtraSelSteps, {rid::Extra_SelInit, rid::Extra_SelChoose, rid::Extra_SelTurn, rid::Extra_SelLeave});
    for (u32 n = 0; n < kExtraCharCount; ++n) {
        // Twenty bytes is the size of ExtraChar. Model, name and text stay 0, and the code that
        // uses them takes 0 as absent.
        const GuestAddr a = kExtraChars + 20 * n;
        b.words(a, {0});
        b.halves(a + 4, {kChars[n].file});
        b.bytes(a + 6, {kChars[n].character, 0});
        b.words(a + 8, {0, kChars[n].scale, 0});
    }
    // The two mode descriptions are not given: empty texts.
    b.halves(kExtraTexts[0], {0x0005, 0xF000});
    b.halves(kExtraTexts[1], {0x0005, 0xF000});
    std::vector<u16> back;
    // Letters are stored as their own codes, and a blank becomes unit 0. The 22 letters and blanks
    // plus the two closing units make 48 bytes.
    for (char c : std::string_view("Return to title screen")) back.push_back(c == ' ' ? 0 : static_cast<u16>(c));
    back.push_back(0x0005);
    back.push_back(0xF000);
    b.bytes(kExtraTexts[2], back.data(), static_cast<u32>(2 * back.size()));
}

VSN_ROUTINE_TABLE(frontend_extra_menu, VSN_ROUTINE(ExtraTask), VSN_ROUTINE(Extra_Menu), VSN_ROUTINE(Extra_Select),
                  VSN_ROUTINE(Extra_Start), VSN_ROUTINE(Extra_SelInit), VSN_ROUTINE(Extra_SelChoose),
                  VSN_ROUTINE(Extra_SelTurn), VSN_ROUTINE(Extra_SelLeave));
