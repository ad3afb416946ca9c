// The message slots and the typed message box: opening, the per-frame tick,
// the box states, the cursor sprite and the frame's message-list flush.
#include "world/messages.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/message_box.h"
#include "state/screen_buffer.h"
#include "state/text_slot.h"
#include "world/game_text.h"
#include "world/input_frame.h"

namespace {

constexpr u32 kSlotColour = 0x808080;

constexpr u32 kOpeningSpeedWord = 0x200018;  // speed 24, accumulator 32
constexpr u16 kGlyphCost = 32;
constexpr u16 kWholePage = 4480;  // 140 glyph costs
constexpr u8 kLineTwo = kBoxLineLength;
constexpr u16 kBlinkCycle = 20;  // the blink timer returns to 0 above this
constexpr u16 kBlinkShown = 9;   // cursors show while the timer is at most this
constexpr u8 kNoAnswer = 255;
constexpr u32 kFrozen = 0xFFFFFFFF;  // every per-frame switch of flag group 1 on

constexpr i32 kArrowX = 152, kArrowY = 217;
constexpr i32 kYesNoCursorY = 196;
constexpr u32 kYesNoCursorU = 16;
constexpr i32 kYesX = 178, kNoX = 228, kAnswerY = 19;

constexpr f32 kDepth = 0.01f;
constexpr u8 kCursorV = 240;
constexpr u16 kCursorClut = 0x7DCD;
constexpr i16 kCursorSize = 14;
constexpr u32 kCursorTpage = 43;
constexpr u32 kFlushTpage = 40;

// Box state offsets from typing.
constexpr u8 kToPause = 1, kToPrompt = 2, kToRelease = 1, kToYesNo = 4, kToChoice = 5, kToClose = 6;

MessageBox& Box() noexcept { return g_ref<MessageBox>(kMessageBox); }
u16 Pressed() noexcept { return g_u16(kPad1Pressed); }

void ClearPage() noexcept { g_fill(kBoxLines, 0, 4 * kBoxLineEntries); }

// Writes a page entry; past the end of the page the entry is dropped and the
// position stays at the end.
void PutEntry(MessageBox& box, u32 entry) noexcept {
    if (box.position >= kBoxLineEntries) return;
    g_set_u32(kBoxLines + 4 * box.position, entry);
    ++box.position;
}

// The blink timer's step: +1, back to 0 above 20.
void Blink(MessageBox& box) noexcept {
    if (++box.timer > kBlinkCycle) box.timer = 0;
}

// Puts back what a kind-3 box froze: the flag-group-1 word and a stopped shake.
void RestoreFrozen(const MessageBox& box) noexcept {
    Gs().flags1[0] = box.saved_flags;
    if (box.shake_stopped & 1) Flag_Set(kShakeFlagGroup, kShakeFlagBit, 1);
}

// Freezes the game for a kind-3 box: saves flag group 1 and stops a running shake.
void Freeze(MessageBox& box) noexcept {
    GameState& gs = Gs();
    box.saved_flags = gs.flags1[0];
    gs.flags1[0] = kFrozen;
    if (Flag_Check(kShakeFlagGroup, kShakeFlagBit)) {
        gs.mask_shift = 0;
        gs.plate_cut = 0;
        SetGeomOffset(160, 120);
        Flag_Set(kShakeFlagGroup, kShakeFlagBit, 0);
        box.shake_stopped = 1;
    } else {
        box.shake_stopped = 0;
    }
}

// Kinds 2 and 3. Over an open kind-3 box a kind-3 opening keeps the first
// one's saved word and shake mark (saving again would save the frozen word),
// and a kind-2 opening puts them back first, since a kind-2 box never does.
void OpenBox(GuestAddr text, u32 kind) noexcept {
    MessageBox& box = Box();
    const bool was_open = (box.flags & kBoxOpen) != 0;
    const bool was_frozen = was_open && box.state >= kBoxResultFirst;
    if (was_open) ClearPage();
    box.text = text;
    box.position = 0;
    box.answer = kNoAnswer;
    box.flags = kBoxOpen;
    box.colour = 0;
    g_set_u32(kMessageBox + offsetof(MessageBox, speed), kOpeningSpeedWord);
    Flag_Set(kBoxFlagGroup, kBoxFlagBit, 1);
    if (kind == 2) {
        if (was_frozen) RestoreFrozen(box);
        box.state = 0;
        return;
    }
    if (!was_frozen) Freeze(box);
    box.state = kBoxResultFirst;
}

// The cursor and the flushed lists go into the current ScreenBuffer's screen
// list; without one yet there is nothing to link into.
GuestAddr ScreenEntry(u32 k) noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    return screen == 0 ? 0 : screen + offsetof(ScreenBuffer, screen_list) + 4 * k;
}

}  // namespace

// Slot kinds 0 and 2-6 live two ticks; kind 1 stays until cleared.
VSN_IMAGE_TABLES(ui_messages) {
    b.ids(kSlotRoutines, {rid::MsgSlot_Step, rid::Nothing, rid::MsgSlot_Step, rid::MsgSlot_Step, rid::MsgSlot_Step,
                          rid::MsgSlot_Step, rid::MsgSlot_Step});
    b.ids(kBoxStates, {rid::Box_Type, rid::Box_Wait, rid::Box_Prompt, rid::Box_Release, rid::Box_YesNo, rid::Box_Choose,
                       rid::Box_Close, rid::Box_Type, rid::Box_Wait, rid::Box_Prompt, rid::Box_Release, rid::Box_YesNo,
                       rid::Box_Choose, rid::Box_CloseResult});
    b.halves(kYesNoCursorX, {189, 239});
    b.halves(kBoxYesText, {'Y', 'e', 's', kGameTextEndUnit});
    b.halves(kBoxNoText, {'N', 'o', kGameTextEndUnit});
}

VSN_ROUTINE_TABLE(ui_messages, VSN_ROUTINE(MsgSlot_Step), VSN_ROUTINE(Box_Type), VSN_ROUTINE(Box_Wait),
                  VSN_ROUTINE(Box_Prompt), VSN_ROUTINE(Box_Release), VSN_ROUTINE(Box_YesNo), VSN_ROUTINE(Box_Choose),
                  VSN_ROUTINE(Box_Close), VSN_ROUTINE(Box_CloseResult));

GuestAddr Message_Show(i32 x, i32 y, GuestAddr text, u32 kind) noexcept {
    const u8 k = static_cast<u8>(kind);
    if (k == 2 || k == 3) {
        OpenBox(text, k);
        return kMessageBox;
    }
    if ((k != 0 && k != 1 && k != 4) || !Text_IsAddr(text)) return 0;
    for (u32 i = 0; i < kTextSlotCount; ++i) {
        TextSlot& s = g_ref<TextSlot>(TextSlot_Addr(i));
        if (s.flags & kTextSlotInUse) continue;
        s = TextSlot{kTextSlotInUse, k, 0, 0, text, kSlotColour, static_cast<i16>(x), static_cast<i16>(y)};
        return TextSlot_Addr(i);
    }
    return 0;
}

void Msg_Tick() noexcept {
    for (u32 i = 0; i < kTextSlotCount; ++i) {
        const TextSlot& s = g_ref<TextSlot>(TextSlot_Addr(i));
        if (s.flags & kTextSlotInUse) RoutineCall(g_u32(kSlotRoutines + 4 * s.kind), TextSlot_Addr(i));
    }
    const MessageBox& box = Box();
    if (box.flags & kBoxOpen) RoutineCall(g_u32(kBoxStates + 4 * box.state), 0);
}

void Msg_Reset() noexcept {
    for (u32 i = 0; i < kTextSlotCount; ++i) g_ref<TextSlot>(TextSlot_Addr(i)).flags = 0;
    g_fill(kMessageBox, 0, sizeof(MessageBox));
    MessageBox& box = Box();
    box.x_half = 12;
    box.y_half = 88;
    ClearPage();
    Flag_Set(kBoxFlagGroup, kBoxFlagBit, 0);
}

void Msg_Clear() noexcept {
    for (u32 i = 0; i < kTextSlotCount; ++i) g_ref<TextSlot>(TextSlot_Addr(i)).flags = 0;
    Box().flags = 0;
}

void Msg_ClearBox() noexcept { ClearPage(); }

void Msg_SetScale(i32 x, i32 y) noexcept {
    MessageBox& box = Box();
    box.x_half = static_cast<u8>(x >> 1);
    box.y_half = static_cast<u8>(y >> 1);
}

u32 MsgSlot_Step(u32 slot) noexcept {
    TextSlot& s = g_ref<TextSlot>(slot);
    if (s.step++ == 1) s.flags = 0;
    return 0;
}


// Types units until one stops the frame. Confirm or cancel, once a first entry
// is on the page, types the rest of the page at once.
u32 Box_Type(u32) noexcept {
    MessageBox& box = Box();
    box.accumulator = static_cast<u16>(box.accumulator + box.speed);
    if ((Pressed() & (kPadConfirm | kPadCancel)) && box.position != 0) {
        box.accumulator = kWholePage;
    } else if (box.accumulator < kGlyphCost) {
        return 0;
    }
    for (;;) {
        const u32 unit = Text_Unit(box.text);
        box.text += 2;
        const u32 arg = unit & 0xFFF;
        switch (unit >> 12) {
            case 0x0:
                PutEntry(box, (kBoxEntryGlyph << 24) | (u32{box.colour} << 16) | unit);
                if (unit != 0) {
                    box.accumulator = static_cast<u16>(box.accumulator - kGlyphCost);
                    if (box.accumulator < kGlyphCost) return 0;
                }
                break;
            case 0x1: box.colour = static_cast<u8>(unit); break;
            case 0x2:
                if (arg != 0) box.speed = static_cast<u16>(arg);
                else box.accumulator = kWholePage;
                break;
            case 0x3:
                box.answer = 0;
                if ((unit & 0xFF) == 0) box.state += kToYesNo;
                else if ((unit & 0xFF) == 1) box.state += kToChoice;
                box.accumulator = 0;
                return 0;
            case 0x4: box.position = kLineTwo; break;
            case 0x5:
                ClearPage();
                box.position = 0;
                box.accumulator = 0;
                box.timer = 1;
                box.state += kToPause;
                return 0;
            case 0x6:
                box.state += kToPrompt;
                box.accumulator = 0;
                box.timer = 0;
                return 0;
            case 0x7:
                box.state += kToPause;
                box.timer = static_cast<u16>(arg);
                box.accumulator = 0;
                return 0;
            case 0x8: PutEntry(box, (kBoxEntryMark << 24) | (unit & 0xFF)); break;
            case 0xF:
                box.state += kToClose;
                box.accumulator = 0;
                return 0;
            default: break;  // 0x9000-0xEFFF: passed over
        }
    }
}

// A pause of 0 frames returns to typing at once.
u32 Box_Wait(u32) noexcept {
    MessageBox& box = Box();
    if (box.timer != 0 && --box.timer != 0) return 0;
    box.state -= kToPause;
    box.answer = 0;
    return 0;
}

// Waits for confirm or cancel with the page arrow blinking; no arrow when the
// text ends next.
u32 Box_Prompt(u32) noexcept {
    MessageBox& box = Box();
    const bool at_end = Text_IsEnd(Text_Unit(box.text));
    if (Pressed() & (kPadConfirm | kPadCancel)) {
        if (at_end && (box.flags & kBoxHold)) {
            box.state += kToRelease;
        } else {
            box.answer = 0;
            box.state -= kToPrompt;
        }
    }
    if (!at_end) {
        Blink(box);
        if (box.timer <= kBlinkShown) Box_Cursor(kArrowX, kArrowY, 0);
    }
    return 0;
}

u32 Box_Release(u32) noexcept {
    if (g_u16(kPad1Held) & kPadConfirm) return 0;
    MessageBox& box = Box();
    box.state -= kToPrompt + kToRelease;
    box.answer = 0;
    return 0;
}

// Left and right move the answer (both at once toggle it); the two answer
// texts are remade every frame as two-tick slots.
u32 Box_YesNo(u32) noexcept {
    MessageBox& box = Box();
    const u16 pad = Pressed();
    if (((pad & kPadLeft) && box.answer == 1) || ((pad & kPadRight) && box.answer == 0)) {
        box.answer ^= 1;
        box.timer = 0;
        Se_Play(0, 0);
    }
    Message_Show(2 * box.x_half + kYesX, 2 * box.y_half + kAnswerY, kBoxYesText, 0);
    Message_Show(2 * box.x_half + kNoX, 2 * box.y_half + kAnswerY, kBoxNoText, 0);
    Blink(box);
    if (box.timer <= kBlinkShown) Box_Cursor(g_i16(kYesNoCursorX + 2 * (box.answer & 1)), kYesNoCursorY, kYesNoCursorU);
    if (pad & kPadConfirm) {
        box.state -= kToYesNo;
    } else if (pad & kPadCancel) {
        box.answer = 1;
        box.state -= kToYesNo;
    }
    return 0;
}

// Left and right move to the marker numbered one below or above the answer
// (numbers are bytes); cancel does nothing.
u32 Box_Choose(u32) noexcept {
    MessageBox& box = Box();
    const u16 pad = Pressed();
    bool moved = false;
    if (pad & (kPadLeft | kPadRight)) {
        const u8 want = static_cast<u8>((pad & kPadLeft) ? box.answer - 1 : box.answer + 1);
        for (u32 i = 0; i < kBoxLineEntries; ++i) {
            const u32 e = g_u32(kBoxLines + 4 * i);
            if ((e >> 24) == kBoxEntryMark && (e & 0xFF) == want) {
                Se_Play(0, 0);
                box.answer = want;
                box.timer = 1;
                moved = true;
                break;
            }
        }
    }
    if (!moved) Blink(box);
    if (pad & kPadConfirm) box.state -= kToChoice;
    return 0;
}

u32 Box_Close(u32) noexcept {
    MessageBox& box = Box();
    g_set_u8(kScriptEventByte, box.answer);
    ClearPage();
    Flag_Set(kBoxFlagGroup, kBoxFlagBit, 0);
    box.flags = 0;
    return 0;
}

u32 Box_CloseResult(u32) noexcept {
    MessageBox& box = Box();
    ClearPage();
    box.flags = 0;
    RestoreFrozen(box);
    Flag_Set(kBoxFlagGroup, kBoxFlagBit, 0);
    return 0;
}

void Box_Cursor(i32 x, i32 y, u32 u) noexcept {
    const GuestAddr entry = ScreenEntry(1);
    if (entry == 0) return;
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return;
    SpritePacket s{};
    s.head = PrimHead{0, 255, 255, 255, kCodeSprite};
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = kCursorV;
    s.clut = kCursorClut;
    s.w = kCursorSize;
    s.h = kCursorSize;
    g_write(p, &s, sizeof s);
    OtAdd(entry, p);
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 1, kCursorTpage, 0);
    OtAdd(entry, m);
}

void Msg_Flush() noexcept {
    const GuestAddr list = MsgOt_Addr(g_u32(kBufferIndexWord));
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m != 0) {
        Prim_InitMode(m, 1, 0, kFlushTpage, 0);
        OtAdd(list + 8, m);
    }
    const GuestAddr entry = ScreenEntry(0);
    if (entry != 0) OtAddList(entry, list + 8, list);
}
