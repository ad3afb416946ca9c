// The load and save screens: the shared loop, key repeat and slot cursor, the
// twelve state routines, and the drawing of the background, rings and panel.
#include "frontend/save_screens.h"

#include <string_view>
#include <vector>

#include "frontend/save_file.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "world/door_scene.h"
#include "world/game_text.h"
#include "world/new_game.h"

namespace {

// Runs the load and save screens as two small state machines over one shared work area, which
// holds the save image at its start and the state, slot and counters from 0x2000 on. Each pass of
// the loop draws the background and rings, works out key repeat, calls the routine the state byte
// selects, links the finished scene into the current screen and sleeps. State routines choose the
// next state with SetState, and it runs from the following pass. The screens end when a back or
// done state clears the pad words and hands the task on. File access and checking are left to the
// save file module.
constexpr GuestAddr kWork = kSaveScreenWork;
constexpr u32 kScreenEntryOffset = 0x78;  // the screen-list entry the screens draw into
constexpr f32 kDepth = 0.01f;
// Ceiling of the pass counter, which the message screens hand to Text_Draw as its maximum.
constexpr u32 kCounterMax = 100;

// Sound effects.
constexpr u32 kSeMove = 0, kSeCancel = 1, kSeConfirm = 2;

// Colours and pages.
constexpr u32 kGrey = 0x808080;
constexpr u32 kAlarm = 0x2020C0;
constexpr u32 kDim = 0x101030;
constexpr u16 kPanelClut = 0x7C8F;
constexpr u32 kDigitPage = 0x15;

// Slots of the scene table.
constexpr u32 kSlotText = 10, kSlotPanel = 100, kSlotFrames = 200, kSlotRings = 900, kSlotBack = 1000;

SaveScreenWork& W(GuestAddr work) noexcept { return g_ref<SaveScreenWork>(work); }
// The slot indexes guest memory with no check here, so it must stay in 0..99; Card_SlotCursor
// keeps it there by wrapping at both ends.
SaveSlotFlags& FlagsOf(const SaveScreenWork& w) noexcept {
    return g_ref<SaveSlotFlags>(SaveSlotFlagsAddr(static_cast<u32>(w.slot)));
}
// The 16-byte step must equal the one the save file module uses when it fills the summaries; slot
// 3 lies 48 bytes in.
GuestAddr SummaryOf(const SaveScreenWork& w) noexcept {
    return VSN_GS_ADDR(save_summaries) + 16 * static_cast<u32>(w.slot);
}

// A new state is one 32-bit store: the sub-step and the two bytes after it go too.
void SetState(GuestAddr work, u32 state) noexcept { g_set_u32(work + 0x2000, state); }

// Stops at 100, so a screen left standing for long cannot overflow the counter.
void CountUp(SaveScreenWork& w) noexcept {
    if (w.counter < kCounterMax) ++w.counter;
}

// Fresh presses only. Confirm, cancel and the message keys read this instead of w.repeat, so
// holding them down does not fire again.
u16 Pressed() noexcept { return g_u16(kPad1Pressed); }

// A message screen's way out: its key goes back to state 0 with the cancel
// sound.
void LeaveOnPress(GuestAddr work) noexcept {
    if (Pressed() & kCardLeaveMessage) {
        SetState(work, 0);
        Se_Play(0, kSeCancel);
    }
}

// Run before a task change so that the press which left this screen is not taken as input by the
// next task.
void ClearPads() noexcept {
    for (GuestAddr pad : {kPad1HeldOn, kPad1PressedOn, kPad1Held, kPad1Pressed}) g_set_u16(pad, 0);
}

// The cleared-game title after a cleared game, else the given task.
void LeaveTo(u32 task) noexcept {
    if (Gs().progress.clear_count != 0) RoutineCall(rid::Game_Start, 22);
    else Task_Change(task);
}

void DrawCentred(GuestAddr text, i32 max, u32 colour, u32 mode) noexcept {
    Text_Draw(text, static_cast<u32>(Text_Left(text)), 140, max, colour, kSlotText, mode);
}

// ---- packets ----

u8 Code(u8 code, u32 colour) noexcept { return (colour & kMenuSemi) ? static_cast<u8>(code | kCodeSemi) : code; }
// Takes the colour from the low byte up and drops bits 24..31. The semi-transparency request in
// bit 31 therefore has to go through Code first, or it is lost.
PrimHead Head(u32 colour, u8 code) noexcept {
    return PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16), code};
}

template <typename T>
void Emit(u32 slot, const T& packet) noexcept {
    const GuestAddr p = Packet_Alloc<T>();
    // With no packet room left the primitive is skipped for this pass; callers are not told and
    // carry on.
    if (p == 0) return;
    g_write(p, &packet, sizeof packet);
    OtAdd(Ot_Slot(slot), p);
}

// Callers add the page change after the sprites it serves. By the PlayStation ordering-table
// convention a packet added later to a slot is drawn earlier, so the page is in force when those
// sprites are reached.
void Mode(u32 slot, u32 tpage) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(Ot_Slot(slot), p);
}

// A textured rectangle; bit 31 of colour asks for semi-transparency.
void Sprite(u32 slot, i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u16 clut, u32 colour) noexcept {
    SpritePacket s{};
    s.head = Head(colour, Code(kCodeSprite, colour));
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = clut;
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    Emit(slot, s);
}

// An 8 x 8 (code 0x74) or 16 x 16 (code 0x7C) square.
void Square(u8 code, u32 slot, i32 x, i32 y, u32 u, u32 v, u16 clut, u32 colour) noexcept {
    SpriteFixedPacket s{};
    s.head = Head(colour, Code(code, colour));
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = clut;
    Emit(slot, s);
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour) noexcept {
    Menu_DrawFrames(list, x, y, kDigitPage, kPanelClut, colour, kSlotFrames);
}

// The placeholders under a status face.
void FaceOf(GuestAddr text, u32 colour) noexcept {
    Text_Draw(text, 96, 66, 100, colour, kSlotText, 0);
    // Zeros stand in for the clear count and play time, at the same places Card_SlotInfo uses, so
    // the panel keeps its layout for a slot with nothing to show.
    Card_Number2(176, 85, 0, kDim, 600);
    Frames(0x65FC98, 172, 96, kDim);
    Card_Time(240, 108, 0, kDim, 10);
}

}  // namespace

// ---- the loop ----

u32 Load_Task(u32) noexcept {
    Flag_Set(kFlagPlateDrawn, 0);
    Card_ScreenLoop(kLoadStates);
    return 0;
}

u32 Save_Task(u32) noexcept {
    // The loop has no exit of its own; the screen ends when a state routine changes the task or
    // starts the game.
    Card_ScreenLoop(kSaveStates);
    return 0;
}

void Card_ScreenLoop(GuestAddr states) noexcept {
    // Zeroing the area is what selects state 0, sub-step 0 and slot 0 and empties the key hold
    // counts, so each entry starts afresh on the list.
    g_fill(kWork, 0, sizeof(SaveScreenWork));
    for (;;) {
        Card_Back();
        Card_Ring1();
        Card_Ring2();
        // Must run before the state routine, which reads this pass's w.repeat through the slot
        // cursor.
        Card_Repeat(kWork);
        const i32 state = static_cast<i8>(W(kWork).state);
        // Table entries are 4 bytes, so state 5 is fetched from offset 20. The state is not
        // range-checked: SetState may only be given 0..5.
        RoutineCall(g_u32(states + static_cast<u32>(4 * state)), kWork);
        const GuestAddr screen = g_u32(kCurScreenBufferWord);
        if (screen != 0) {
            const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
            // Links the scene from its last slot down to slot 0, so the background in slot 1000 is
            // drawn before the panel in 100 and the text in 10.
            OtAddList(screen + kScreenEntryOffset, ot + 4 * (kSceneOtSlots - 1), ot);
        }
        Task_Sleep(1);
    }
}

// A held key acts when pressed, again 20 passes later and then every 10.
u16 Card_Repeat(GuestAddr work) noexcept {
    SaveScreenWork& w = W(work);
    const u16 held = g_u16(kPad1Held), pressed = Pressed();
    u16 out = 0;
    for (u32 i = 0; i < 16; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        // The pass of the press makes the count 1 and any release puts it back to 0.
        w.hold[i] = (held & bit) ? static_cast<u8>(w.hold[i] + 1) : 0;
        if (w.hold[i] > 19) {
            // The 20th held pass brings the count to 20, fires and drops it to 10, so the next
            // firings come on the 30th and 40th passes. The drop also keeps the byte from
            // overflowing.
            w.hold[i] = 10;
            out |= held & bit;
        } else {
            out |= pressed & bit;
        }
    }
    w.repeat = out;
    return out;
}

// Returns 1 only for a confirm press in a pass without left, right or cancel. Movement is tested
// first, so a confirm in the same pass as a step is ignored and cannot act on a slot the player
// has not yet seen.
u32 Card_SlotCursor(GuestAddr work) noexcept {
    SaveScreenWork& w = W(work);
    if (w.repeat & kPadLeft) {
        Se_Play(0, kSeMove);
        // The slot is signed, so stepping left from 0 gives -1 and wraps to 99.
        if (--w.slot < 0) w.slot = kSaveSlots - 1;
    } else if (w.repeat & kPadRight) {
        Se_Play(0, kSeMove);
        if (++w.slot > static_cast<i32>(kSaveSlots - 1)) w.slot = 0;
    } else if (Pressed() & kPadCancel) {
        Se_Play(0, kSeCancel);
        // State 3 is the back routine in both the load and the save table, which lets the two
        // lists share this cursor.
        SetState(work, 3);
    } else {
        return (Pressed() & kPadConfirm) ? 1 : 0;
    }
    return 0;
}

// ---- load states ----

u32 Load_List(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    // SetState clears the sub-step, so this runs once per entry to the list, also on return from a
    // message; the confirm sound is then heard again.
    if (w.sub_step == 0) {
        Se_Play(0, kSeConfirm);
        w.counter = 0;
        w.sub_step = 1;
    }
    if (Card_SlotCursor(work) == 1) {
        Se_Play(0, kSeConfirm);
        w.counter = 0;
        const SaveSlotFlags& f = FlagsOf(w);
        // Slots known to be empty or broken go straight to the no-data message without touching
        // the disk; only a good one goes on to Load_Read.
        SetState(work, (f.is_save == 0 || f.broken != 0) ? 4 : 1);
    }
    // Drawn after the cursor has moved, so the panel already shows the newly chosen slot.
    Card_Panel(work);
    CountUp(w);
    Text_Draw(kTextSelectLoad, 32, 140, w.counter, kGrey, kSlotText, 0);
    return 0;
}

// Nothing in GameState changes before Load_Done: the image is read and
// checked in the work area.
u32 Load_Read(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    // The image is read to the start of the work area. Its 1524 bytes end well below 0x2000, so
    // the state, slot and counters survive the read.
    switch (Card_ReadSlot(static_cast<u32>(w.slot), work)) {
        case kCardValid: SetState(work, 2); break;
        case kCardBroken:
            // Load_Bad has no first-pass step of its own, so its counter has to be cleared here.
            w.counter = 0;
            SetState(work, 5);
            break;
        // The file was there at the last scan but cannot be opened now, so the slot is reported as
        // having no data.
        default:
            w.counter = 0;
            SetState(work, 4);
            break;
    }
    Card_Panel(work);
    Text_Draw(kTextNowLoading, 48, 120, 100, kGrey, kSlotText, 0);
    return 0;
}

// Keeps the loading text up before the game starts: one pass to reset the counter, 60 passes of
// waiting, then the hand-over in the 62nd pass.
u32 Load_Done(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    Card_Panel(work);
    Text_Draw(kTextNowLoading, 48, 120, 100, kGrey, kSlotText, 0);
    switch (w.sub_step) {
        case 0:
            w.sub_step = 1;
            w.counter = 0;
            break;
        case 1:
            if (++w.counter == 60) {
                w.sub_step = 2;
                w.counter = 0;
            }
            break;
        case 2: {
            // Only the kCardValid branch of Load_Read leads to this state, so the image has passed
            // its sum and range checks before it overwrites the live progress.
            Card_Apply(work);
            g_set_u32(VSN_GS_ADDR(game_mode), 0);
            Gs().continue_loaded = 1;
            Game_ClearState();
            ClearPads();
            LeaveTo(rid::GameTask);
            break;
        }
        default: break;
    }
    return 0;
}

// Reached by cancel from the list. No image has been applied, so the progress in GameState is as
// it was.
u32 Load_Back(u32) noexcept {
    g_set_u32(VSN_GS_ADDR(game_mode), 0);
    ClearPads();
    LeaveTo(rid::TitleTask);
    return 0;
}

u32 Load_NoData(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    if (w.sub_step == 0) {
        w.counter = 0;
        w.sub_step = 1;
    }
    Card_Panel(work);
    CountUp(w);
    Text_Draw(kTextNoData, 48, 140, w.counter, kAlarm, kSlotText, 1);
    LeaveOnPress(work);
    return 0;
}

u32 Load_Bad(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    Card_Panel(work);
    CountUp(w);
    constexpr u32 kJoined = 512;
    // The joined text needs at most 72 bytes: 32 for the first text, 4 for the break and 36 for
    // the second, terminators counted.
    const GuestAddr text = Scratch_Alloc(kJoined);
    Msg_Concat(text, kTextBroken, kTextLineBreak);
    // Appends in place: the destination is also the first source, so Msg_Concat has to keep
    // allowing that.
    Msg_Concat(text, text, kTextUnusable);
    Text_Draw(text, static_cast<u32>(Text_Left(text)), 140, w.counter, kAlarm, kSlotText, 1);
    // Released only after Text_Left and Text_Draw have read the text, and with the same size it
    // was allocated with.
    Scratch_Free(kJoined);
    LeaveOnPress(work);
    return 0;
}

// ---- save states ----

u32 Save_List(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    if (w.sub_step == 0) {
        w.sub_step = 1;
        w.counter = 0;
        Se_Play(0, kSeConfirm);
    }
    if (Card_SlotCursor(work) == 1) {
        Se_Play(0, kSeConfirm);
        w.answer = 0;
        const SaveSlotFlags& f = FlagsOf(w);
        // A broken slot still has is_save set, so it too asks before being overwritten.
        if (f.is_save != 0) {
            SetState(work, 5);
            // Starts the question on the answer that keeps the old save, so confirming twice in
            // haste does not overwrite it.
            w.answer = 1;
        } else {
            w.counter = 0;
            // A file not marked as a save is refused with the failure message rather than
            // replaced; a free slot is written at once. The counter is cleared above because
            // Save_Fail does not do it.
            SetState(work, f.has_file != 0 ? 4 : 1);
        }
    }
    Card_Panel(work);
    DrawCentred(kTextSelectSave, 100, kGrey, 0);
    return 0;
}

u32 Save_Overwrite(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    const u16 p = Pressed();
    if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, kSeMove);
        // With two answers, left and right both just flip the choice.
        w.answer ^= 1;
    } else if (p & kPadCancel) {
        // No sound is played here, since Save_List plays the confirm sound on its first pass.
        SetState(work, 0);
    } else if (p & kPadConfirm) {
        // Nonzero means keep the old save and return to the list; 0 goes on to write.
        if (w.answer != 0) {
            SetState(work, 0);
        } else {
            Se_Play(0, kSeConfirm);
            SetState(work, 1);
        }
    }
    Card_Panel(work);
    DrawCentred(kTextOverwrite, 100, kGrey, 0);
    Menu_YesNo(180, 160, w.answer, 1);
    return 0;
}

// The save takes one pass. Only a save whole on disk counts: every failure of
// the write takes the create-failure road, and the summary and mirror follow
// the disk (the save file module updates them once the file is in place).
u32 Save_Write(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    // The same address serves as image and as work area: the image fills the start, while the slot
    // is read from 0x2004 and the clock stored at 0x201C, both beyond its end.
    Card_Build(work, work);
    if (Card_WriteSlot(static_cast<u32>(w.slot), work) == 0) {
        w.counter = 0;
        SetState(work, 4);
        return 0;
    }
    Se_Play(0, kSeConfirm);
    SaveSlotFlags& f = FlagsOf(w);
    // Marks the slot good without a new scan, so the panel and the next overwrite question see the
    // save at once. On failure the code has already returned and the old flags stand.
    f.broken = 0;
    f.has_file = 1;
    f.is_save = 1;
    SetState(work, 2);
    w.counter = 0;
    Text_Draw(kTextNowSaving, 48, 120, 200, kGrey, kSlotText, 0);
    return 0;
}

u32 Save_Done(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    // The boot scan is the other place that sets this byte; setting it here makes a first save
    // count without a restart.
    g_set_u8(kSaveExistsByte, 1);
    CountUp(w);
    Card_Panel(work);
    // Goes back without the cancel sound that LeaveOnPress would play.
    if (Pressed() & kCardLeaveMessage) SetState(work, 0);
    DrawCentred(kTextSaveComplete, w.counter, 0xA06060, 1);
    return 0;
}

// Shared by a failed write and by a slot Save_List refused. The slot's flags are not touched, so
// the list shows it as before.
u32 Save_Fail(u32 work) noexcept {
    SaveScreenWork& w = W(work);
    Card_Panel(work);
    CountUp(w);
    DrawCentred(kTextUnableToSave, w.counter, kAlarm, 1);
    LeaveOnPress(work);
    return 0;
}

u32 Save_Back(u32) noexcept {
    ClearPads();
    // A save screen opened with this mark at 1 returns to the shop and skips the clearing below,
    // which belongs to the way back to the title.
    if (Gs().screen_data_mark == 1) {
        Task_Change(rid::Shop_Task);
        return 0;
    }
    for (GuestAddr a : {0x772u, 0x770u, 0x76Eu, 0x76Cu}) g_set_i16(kGameState + a, 0);
    ClearPads();
    LeaveTo(rid::TitleTask);
    return 0;
}

// ---- background and rings ----

void Card_Back() noexcept {
    constexpr u32 kTint = 0xC00808;
    constexpr u16 kClut = 0x7C4E;
    // One page covers at most 256 texels across because u is a byte, so the 320-wide background is
    // made of a 256-wide part from page 5 and a 64-wide part from page 6.
    Sprite(kSlotBack, 0, 0, 256, 240, 0, 0, kClut, kTint);
    Mode(kSlotBack, 5);
    Sprite(kSlotBack, 256, 0, 64, 240, 0, 0, kClut, kTint);
    Mode(kSlotBack, 6);
}

void Card_Ring1() noexcept {
    // Steps the phase by 2 when the divider word is set and by 1 otherwise, twice the pace of the
    // second ring in both cases.
    const i32 step = g_u32(kFrameDividerWord) != 0 ? 2 : 1;
    g_set_i16(kRingPhase1, static_cast<i16>(g_i16(kRingPhase1) + step));
    Card_Ring(kRingPhase1, 0, 0x29100808);
}

void Card_Ring2() noexcept {
    // With the divider word clear the ring grows only on odd frame counts, which is every other
    // frame.
    const u32 advance = g_u32(kFrameDividerWord) != 0 ? 1 : (Gs().frame_counter & 1);
    Card_Ring(kRingPhase2, advance, 0x29080808);
}

// The wrap runs on every call, so the first ring (always called without
// advance, its phase stepped by the caller) stays inside 0..72 too.
void Card_Ring(GuestAddr phase, u32 advance, u32 colour) noexcept {
    i16 r = g_i16(phase);
    if (advance != 0) r = static_cast<i16>(r + 1);
    // The phase is also the radius, so past 72 the ring starts again from the centre. A step of 2
    // from 71 or 72 gives 73 or 74, and both wrap to 0.
    if (r > 72) r = 0;
    g_set_i16(phase, r);

    // 64 segments need 65 points: the last angle, 64 * 64 = 4096, is a full turn and repeats the
    // first point, which closes the circle.
    constexpr u32 kPoints = 65;
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    PacketXyz outer[kPoints], inner[kPoints];
    for (u32 k = 0; k < kPoints; ++k) {
        g_set_i16(angles, 0);
        g_set_i16(angles + 2, static_cast<i16>(64 * k));
        g_set_i16(angles + 4, 0);
        RotMatrix(angles, m);
        for (i32 ring = 0; ring < 2; ++ring) {
            g_set_i16(v, 0);
            g_set_i16(v + 2, 0);
            // The first array takes radius r and the second r + 2, so the band is two units wide.
            g_set_i16(v + 4, static_cast<i16>(r + 2 * ring));
            ApplyMatrixSV(m, v, v);
            // Moves the circle to (160, 120), the middle of the 320 x 240 screen. The points turn
            // about the y axis, so z supplies the screen's vertical position.
            const PacketXyz p{static_cast<f32>(g_i16(v) + 160), static_cast<f32>(g_i16(v + 4) + 120), kDepth};
            (ring == 0 ? outer : inner)[k] = p;
        }
    }
    // Released in the reverse order of allocation, each with its own size.
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(GeomMatrix));

    for (u32 k = 1; k < kPoints; ++k) {
        PolyF4 q{};
        // The ring colours carry the packet code in their top byte, here 0x29; Head itself ignores
        // those bits.
        q.head = Head(colour, static_cast<u8>(colour >> 24));
        // Corners go in a zigzag, two on one edge and then two on the other, as a four-point
        // polygon of this kind expects; going round the outline would fold it.
        q.xyz0 = outer[k - 1];
        q.xyz1 = outer[k];
        q.xyz2 = inner[k - 1];
        q.xyz3 = inner[k];
        Emit(kSlotRings, q);
    }
    Mode(kSlotRings, 0x26);
}

// ---- the panel ----

void Card_Panel(GuestAddr work) noexcept {
    const SaveScreenWork& w = W(work);
    constexpr u32 kShade = 0x4080 | kMenuSemi;
    Sprite(kSlotPanel, 16, 36, 72, 80, 160, 0, kPanelClut, kShade);
    Sprite(kSlotPanel, 24, 52, 64, 36, 104, 96, kPanelClut, kShade);
    Mode(kSlotPanel, 6);
    Sprite(kSlotPanel, 264, 88, 40, 48, 64, 96, kPanelClut, kShade);
    Sprite(kSlotPanel, 264, 96, 32, 32, 64, 144, kPanelClut, kShade);
    Mode(kSlotPanel, 6);

    Frames(0x65FCB8, 112, 52, kGrey);
    Card_Number2(156, 52, static_cast<u32>(w.slot), 0x8080, 100);
    Frames(0x65FCA0, 106, 85, kGrey);
    Frames(0x65FD58, 168, 81, 0x80008000);
    Frames(0x65FCA8, 106, 96, kGrey);
    Frames(0x65FD58, 168, 93, 0x80008000);

    const SaveSlotFlags& f = FlagsOf(w);
    // The order matters: the summary is shown only for a slot that has a file, is a save and is
    // not broken.
    if (f.has_file == 0) Card_SlotEmpty();
    else if (f.is_save == 0) Card_SlotUnread();
    else if (f.broken != 0) Card_SlotBad();
    else Card_SlotInfo(work);

    const u32 pulse = Color_Pulse(0x80C0, 0x1020, 3);
    Menu_DrawFrames(0x685CD8, 96, 48, 12, kPanelClut, pulse, kSlotFrames);
    Menu_DrawFrames(0x6850C0, 180, 48, 12, kPanelClut, pulse, kSlotFrames);
}

void Card_SlotUnread() noexcept { FaceOf(kTextAnotherGame, 0x303030); }
void Card_SlotEmpty() noexcept { FaceOf(kTextUnused, 0x202060); }
void Card_SlotBad() noexcept { FaceOf(kTextBroken, 0x202060); }

// A summary whose difficulty lies past the table marks its slot broken; the
// slot shows as broken from the next pass on.
void Card_SlotInfo(GuestAddr work) noexcept {
    const SaveScreenWork& w = W(work);
    const SaveSlotSummary& s = g_ref<SaveSlotSummary>(SummaryOf(w));
    Text_Draw(Room_Name(s.stage, s.room), 96, 66, 100, kGrey, kSlotText, 0);
    Card_Number2(176, 85, s.clear_count, kGrey, 600);
    // Stops before the value indexes the three-entry frame table, where 2 is the last valid entry,
    // at offset 8.
    if (s.difficulty > 2) {
        SaveSlotFlags& f = FlagsOf(w);
        f.has_file = f.is_save = f.broken = 1;
        return;
    }
    Frames(g_u32(kDifficultyFrames + 4 * u32{s.difficulty}), 172, 96, kGrey);
    Card_Time(240, 108, s.play_clock, kGrey, 10);
    // Character 1 takes the face at u 0; all others share the one at u 64.
    Sprite(kSlotFrames, 27, 45, 64, 64, s.character == 1 ? 0 : 64, 192, 0x7CC0, kGrey);
    Mode(kSlotFrames, 0x95);
    if (s.bonus_bits & 1) Square(kCodeSprite16, kSlotFrames, 100, 110, 32, 72, kPanelClut, kGrey);
    if (s.unlock_bits != 0) Square(kCodeSprite16, kSlotFrames, 120, 110, 48, 72, 0x7C4F, kGrey);
    // Above 31 means some bit from bit 5 up is set, so this mark comes in addition to the one for
    // any nonzero value.
    if (s.unlock_bits > 31) Square(kCodeSprite16, kSlotFrames, 140, 110, 64, 72, 0x7C4F, kGrey);
    Mode(kSlotFrames, kDigitPage);
}

// ---- digits ----

// A value past 99 (only a tampered summary) gives a tens cell past the
// digits, on the same page.
void Card_Number2(i32 x, i32 y, u32 v, u32 colour, u32 slot) noexcept {
    // Digit cells are 8 texels wide from u 0, so 47 takes u 32 for the 4 and u 56 for the 7.
    Square(kCodeSprite8, slot, x, y, (v / 10) * 8, 0, kPanelClut, colour);
    Square(kCodeSprite8, slot, x + 8, y, (v % 10) * 8, 0, kPanelClut, colour);
    Mode(slot, kDigitPage);
}

// The clock counts 60 units a second. For 1000000: 4 hours leave 136000, 37 minutes leave 2800,
// and that gives 46 seconds, shown as 04:37:46.
void Card_Time(i32 x, i32 y, u32 f, u32 colour, u32 slot) noexcept {
    constexpr u32 kHour = 216000, kMinute = 3600, kSecond = 60;
    auto colon = [&](i32 cx) {
        // The colon is the cell right after the digit 9, at u 80.
        Square(kCodeSprite8, slot, cx, y, 80, 0, kPanelClut, colour);
        Mode(slot, kDigitPage);
    };
    Card_Number2(x, y, f / kHour, colour, slot);
    colon(x + 16);
    // Offsets follow from 8-wide cells: a pair takes 16 and a colon 8, so the pairs start at 0, 24
    // and 48.
    Card_Number2(x + 24, y, (f % kHour) / kMinute, colour, slot);
    colon(x + 40);
    Card_Number2(x + 48, y, ((f % kHour) % kMinute) / kSecond, colour, slot);
}

namespace {

VSN_ROUTINE_TABLE(frontend_save_screens, VSN_ROUTINE(Load_Task), VSN_ROUTINE(Save_Task), VSN_ROUTINE(Load_List),
                  VSN_ROUTINE(Load_Read), VSN_ROUTINE(Load_Done), VSN_ROUTINE(Load_Back), VSN_ROUTINE(Load_NoData),
                  VSN_ROUTINE(Load_Bad), VSN_ROUTINE(Save_List), VSN_ROUTINE(Save_Write), VSN_ROUTINE(Save_Done),
                  VSN_ROUTINE(Save_Back), VSN_ROUTINE(Save_Fail), VSN_ROUTINE(Save_Overwrite));

// A screen text: ASCII letters as units, a blank as 0x0000, then `tail`.
std::vector<u8> ScreenText(std::string_view s, std::initializer_list<u16> tail) {
    std::vector<u8> t;
    auto unit = [&](u16 u) {
        // Units are stored low byte first, the reverse of the save title's two-byte characters.
        t.push_back(static_cast<u8>(u));
        t.push_back(static_cast<u8>(u >> 8));
    };
    for (char c : s) unit(c == ' ' ? 0 : static_cast<u16>(static_cast<u8>(c)));
    for (u16 u : tail) unit(u);
    return t;
}

VSN_IMAGE_TABLES(frontend_save_screens) {
    // The position in this list is the state number: the load routines are 0..5 and the save
    // routines count from 0 again. Reordering it would break the numbers passed to SetState.
    b.ids(kLoadStates,
          {rid::Load_List, rid::Load_Read, rid::Load_Done, rid::Load_Back, rid::Load_NoData, rid::Load_Bad,
           rid::Save_List, rid::Save_Write, rid::Save_Done, rid::Save_Back, rid::Save_Fail, rid::Save_Overwrite});
    // The difficulty names' frame lists are not given: no address, nothing drawn.
    b.words(kDifficultyFrames, {0, 0, 0});
    struct Text {
        GuestAddr at;
        const char* s;
    };
    static const Text kTexts[] = {
        {kTextSelectLoad, "Select Data to Load"},
        {kTextSelectSave, "Select Data to Save"},
        {kTextNowLoading, "Now Loading Data"},
        {kTextNowSaving, "Now Saving Data"},
        {kTextSaveComplete, "Save Complete"},
        {kTextNoData, "No Data"},
        {kTextUnableToSave, "Unable to Save Data"},
        {kTextBroken, "Data is broken"},
        {kTextUnusable, "Data is unusable"},
        {kTextUnused, "Unused"},
        {kTextAnotherGame, "Data is for another Game"},
    };
    for (const Text& t : kTexts) {
        const std::vector<u8> v = ScreenText(t.s, {0x0005, 0xF000});
        b.bytes(t.at, v.data(), static_cast<u32>(v.size()));
    }
    const std::vector<u8> ask = ScreenText("Overwrite Data", {0x003F, 0xF000});
    b.bytes(kTextOverwrite, ask.data(), static_cast<u32>(ask.size()));
    const std::vector<u8> line = ScreenText("", {0x4000, 0xF000});
    b.bytes(kTextLineBreak, line.data(), static_cast<u32>(line.size()));
}

}  // namespace
