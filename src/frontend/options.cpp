// The options screen: the task, its list, the sound and reset pages, the
// common picture, leaving, and the way back into the room after a visit from
// the pause.
#include "frontend/options.h"

#include <algorithm>
#include <vector>

#include "frontend/pc_input.h"
#include "frontend/video_modes.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/scene_draw.h"
#include "gfx/draw/text_draw.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "world/camera.h"
#include "world/game_over.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

namespace {

constexpr u16 kDirections = kPadUp | kPadRight | kPadDown | kPadLeft;
constexpr u32 kScreenEntry = 2;        // the screen-list entry at ScreenBuffer +0x78 takes the scene table
constexpr u16 kNoCameraRoom = 0x0905;  // room 5 of stage 9: the camera is not reloaded
// The list is fully out at 80. Opt_Draw moves the other entries right by twice the slide, 160, and
// the chosen one left by a sixth of it, 13.
constexpr i16 kSlideOut = 80;
constexpr i16 kDescMax = 500;
constexpr i16 kBarTextMax = 200;
constexpr u32 kTrailPoints = 50;
constexpr u32 kTrailSlot = 900;
constexpr u8 kLineCode = kCodeLineG2 | kCodeSemi;  // 0x52
constexpr f32 kDepth = 0.01f;

// The list entries: icon, label and marker lists (from OPTION.DAT) and the description.
struct ListEntry {
    GuestAddr icon, label, marker, text;
};
// The index is the list cursor, and it also picks the routine in the page table, so both must keep
// the same order.
constexpr ListEntry kEntries[5] = {
    {0x65F510, 0x65FBF0, 0x65FC98, kOptTextKeys},  {0x65F518, 0x65FC50, 0x65FCE0, kOptTextAudio},
    {0x65F508, 0x65FC28, 0x65FD20, kOptTextVideo}, {0x65F520, 0x65FC70, 0x65FD60, kOptTextReset},
    {0x65F528, 0x65FC88, 0x65FDA0, kOptTextExit},
};

OptionState& St(GuestAddr a) noexcept { return g_ref<OptionState>(a); }
u16 Pressed() noexcept { return g_u16(kPad1Pressed); }

// Clears the held and pressed words so that the button that closed this screen is not taken as
// input by the task that follows.
void ClearPadWords() noexcept {
    g_set_u16(kPad1HeldOn, 0);
    g_set_u16(kPad1PressedOn, 0);
    g_set_u16(kPad1Held, 0);
    g_set_u16(kPad1Pressed, 0);
}

void SetTint(u8 level) noexcept {
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = level;
    gs.tint_extra[0] = gs.tint_extra[1] = 0;
}

// The six page counters +0x19E..+0x1A8.
void ClearPageCounters(OptionState& s) noexcept {
    s.page_speed = s.page_slide = s.bar_line1 = s.bar_line2 = s.bar_text = s.page_spare = 0;
}

// A mode packet of a texture page linked into a slot of the scene table.
void ModeInto(GuestAddr slot, u32 tpage) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // With no packet left the mode change is simply dropped.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(slot, p);
}
void Mode(u32 slot, u32 tpage) noexcept { ModeInto(Ot_Slot(slot), tpage); }

// A rectangle record on the scratch stack for the kit's sprite.
void SpriteAt(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, u32 semi, u32 slot) noexcept {
    // The record is needed only during the call, and scratch space is a stack, so it is given back
    // in the same function.
    const GuestAddr r = Scratch_Alloc(8);
    Gfx_SetRect(r, static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(w), static_cast<u32>(h));
    Menu_Sprite(r, u, v, clut, colour, semi, slot);
    Scratch_Free(8);
}

}  // namespace

// ---- the task -----------------------------------------------------------------

u32 Option_Task(u32) noexcept {
    Flag_Set(kFlagPlateDrawn, 0);
    g_fill(kOptionState, 0, sizeof(OptionState));
    // Saved after the fill, which would otherwise erase it. Opt_Leave puts the value back.
    St(kOptionState).saved_divider = g_u32(kFrameDividerWord);
    Shake_Off();
    g_set_u32(kFrameDividerWord, 2);
    for (;;) {
        OptionState& s = St(kOptionState);
        s.pad_copy = g_i16(kOptPadRecordWord);
        // States 0 to 3 are set up, list, page and leave. The routine is looked up in guest memory
        // on each pass, so a state written by one pass takes effect in the next.
        if (s.state < 4) RoutineCall(g_u32(kOptStateTable + 4 * u32{s.state}), kOptionState);
        if (const GuestAddr entry = Draw_ScreenEntry(kScreenEntry)) {
            const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
            OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
        }
        Task_Sleep(1);
    }
}

void Opt_DisplayCopy() noexcept {
    g_set_u32(kOptDispAdapter, g_u32(kVideoChoice));
    g_set_u32(kOptDispFullScreen, g_u32(kVideoFullScreen));
    g_set_u32(kOptDispWidth, g_u32(kVideoWidth));
    g_set_u32(kOptDispHeight, g_u32(kVideoHeight));
    g_set_u32(kOptDispDepth, g_u32(kVideoDepth));
    g_set_u32(kOptDispWindowed, g_u32(kCurrentHardware));
    g_set_u32(kOptDispRecord, g_u32(kCurrentAdapterName));
}

u32 Opt_Init(u32 state) noexcept {
    // State list and cursor 0 in one word; bytes +2 and +3 go with them.
    g_set_u32(state, 1);
    // Remembers the current binding of each pad function as a byte, in the order of kOptPadBits.
    for (u32 k = 0; k < kOptPadFunctions; ++k)
        g_set_u8(kOptBindingBackup + k, static_cast<u8>(PcIn_GetBinding(g_u16(kOptPadBits + 2 * k))));
    RoutineCall(rid::Opt_KeyNames, state);
    Opt_DisplayCopy();
    return 0;
}

u32 Opt_List(u32 state) noexcept {
    OptionState& s = St(state);
    // Input waits until the list has slid fully back after a page, though the drawing goes on.
    if (s.slide == 0) {
        const u16 p = Pressed();
        if (p & kPadUp) {
            Se_Play(0, 0);
            // The description is written out again from its first unit whenever the cursor moves.
            s.desc_units = 0;
            s.cursor = s.cursor == 0 ? 4 : static_cast<u8>(s.cursor - 1);
        } else if (p & kPadDown) {
            Se_Play(0, 0);
            s.desc_units = 0;
            s.cursor = s.cursor >= 4 ? 0 : static_cast<u8>(s.cursor + 1);
        } else if (p & kPadCancel) {
            Se_Play(0, 1);
            s.state = 3;
        } else if (p & kPadConfirm) {
            Se_Play(0, 2);
            s.state = 2;
            s.answer = 0;
            s.bar_step = 0;
            // The page counters and cursors are shared by the pages, so they are cleared on
            // opening; otherwise a page would begin with the last one's lines and rows.
            ClearPageCounters(s);
            s.item_cursor = 0;
            s.sound_cursor = 0;
        }
    }
    // The list comes back with growing speed: from 80 it goes 78, 74, 68, 60, 50, 38, 24, 8 and
    // then below zero, where both values are set to 0 on the ninth pass. At rest the same lines
    // run and end at 0 again.
    s.slide_speed = static_cast<i16>(s.slide_speed + 2);
    s.slide = static_cast<i16>(s.slide - s.slide_speed);
    if (s.slide < 0) s.slide = s.slide_speed = 0;
    Opt_Draw(state);
    return 0;
}

u32 Opt_Page(u32 state) noexcept {
    {
        // The page runs first and may already set the state back to the list; the slide and the
        // drawing below still finish this pass. Cursor 4 is the exit entry, whose page is
        // Opt_Leave.
        const u32 cursor = St(state).cursor;
        if (cursor < 5) RoutineCall(g_u32(kOptPageTable + 4 * cursor), state);
    }
    OptionState& s = St(state);
    s.slide_speed = static_cast<i16>(s.slide_speed + 2);
    s.slide = static_cast<i16>(s.slide + s.slide_speed);
    // The slide out speeds up in the same way: 2, 6, 12, 20, 30, 42, 56, 72, then 90, which is cut
    // to 80 and held there with the speed back at 0.
    if (s.slide > kSlideOut) {
        s.slide_speed = 0;
        s.slide = kSlideOut;
    }
    Opt_Draw(state);
    SetTint(160);
    return 0;
}

u32 Opt_Leave(u32) noexcept {
    GameState& gs = Gs();
    Flag_Set(2, 9, 0);
    // Read from the fixed work address, since the routine ignores its argument.
    g_set_u32(kFrameDividerWord, St(kOptionState).saved_divider);
    // A nonzero mark means the screen was opened from a running game. The clock is started again,
    // the changed settings are turned into game flags, and Opt_ToGame takes over. Without it the
    // way out leads to the front end, chosen by the clear count.
    if (gs.screen_data_mark != 0) {
        Flag_Set(kFlagClockStopped, 0);
        Flag_Set(kFlagNoAutoTarget, gs.option_settings.auto_target_off);
        Flag_Set(kFlagFlashesOff, gs.option_settings.flashes_off);
        Snd_Unduck();
        Task_Change(rid::Opt_ToGame);
        return 0;
    }
    ClearPadWords();
    if (gs.progress.clear_count != 0) Game_Start(22);
    else Task_Change(rid::TitleTask);
    return 0;
}

// ---- drawing ------------------------------------------------------------------

void Opt_Lines(GuestAddr state, GuestAddr xs, GuestAddr ys) noexcept {
    const bool odd = (Gs().frame_counter & 1) != 0;
    // The head of the trail is the last point, number 49; point 0 is the end of the tail.
    const GuestAddr hx = xs + 2 * (kTrailPoints - 1), hy = ys + 2 * (kTrailPoints - 1);
    // The trail moves on odd frames only, and both trails are drawn on every one.
    if (odd) {
        // One random number picks the direction and the other the length: up to 95 up or down, up
        // to 119 left or right.
        const u32 r = Rand8() & 3;
        const u32 n = Rand8() & 0xFF;
        i32 x = g_i16(hx), y = g_i16(hy);
        switch (r) {
            case 2: y -= static_cast<i32>(n % 96); break;
            case 3: y += static_cast<i32>(n % 96); break;
            case 1: x += static_cast<i32>(n % 120); break;
            default: x -= static_cast<i32>(n % 120); break;
        }
        // The limits keep the head inside the field; with the 48 added when drawing, it stays
        // between 48 and 292 across and 48 and 192 down.
        g_set_u16(hx, static_cast<u16>(std::clamp(x, 0, 244)));
        g_set_u16(hy, static_cast<u16>(std::clamp(y, 0, 144)));
    }
    const GuestAddr slot = Ot_Slot(kTrailSlot);
    for (u32 j = 1; j < kTrailPoints; ++j) {
        LineG2 l{};
        // The colour grows with the point number, so the trail fades towards its tail: point 49
        // has 12, 24, 12, and point 0 is black.
        l.head = PrimHead{0, static_cast<u8>(j >> 2), static_cast<u8>(j >> 1), static_cast<u8>(j >> 2), kLineCode};
        l.xyz0 = PacketXyz{static_cast<f32>(g_i16(xs + 2 * j) + 48), static_cast<f32>(g_i16(ys + 2 * j) + 48), kDepth};
        l.rgb1 = PacketRgb{static_cast<u8>((j - 1) >> 2), static_cast<u8>((j - 1) >> 1), static_cast<u8>((j - 1) >> 2),
                           0};
        l.xyz1 = PacketXyz{static_cast<f32>(g_i16(xs + 2 * (j - 1)) + 48),
                           static_cast<f32>(g_i16(ys + 2 * (j - 1)) + 48), kDepth};
        if (const GuestAddr p = Packet_Alloc<LineG2>()) {
            g_write(p, &l, sizeof l);
            OtAdd(slot, p);
        }
        // Each point takes the place of the one after it. This comes after the segment is built
        // and runs upwards, so every segment is still drawn from the old positions and no point is
        // overwritten before it has been copied.
        if (odd) {
            g_set_u16(xs + 2 * (j - 1), g_u16(xs + 2 * j));
            g_set_u16(ys + 2 * (j - 1), g_u16(ys + 2 * j));
        }
    }
    // Linked after the lines because OtAdd puts a packet at the front of its slot, so the last one
    // added is drawn first. The other mode changes in this file are placed the same way.
    ModeInto(slot, St(state).state == 2 ? 5 : 0x25);
}

// Draws the whole common picture for both the list and an open page: the two trails, the
// background, the frames and the five entries. Only the slide, the cursor and the state make the
// difference.
void Opt_Draw(GuestAddr state) noexcept {
    Opt_Lines(state, state + offsetof(OptionState, trail1_x), state + offsetof(OptionState, trail1_y));
    Opt_Lines(state, state + offsetof(OptionState, trail2_x), state + offsetof(OptionState, trail2_y));

    SpriteAt(32, 0, 256, 240, 0, 0, 0x7C00, Color_Pulse(0x606060, 0x808080, 6), 1, 1023);
    Mode(1023, 5);

    Menu_DrawFrames(0x65FA80, 0, 16, 0x26, 0x7C00, 0x80808080, 100);
    Menu_DrawFrames(0x65FB00, 224, 16, 0x26, 0x7C00, 0x80808080, 100);
    Menu_DrawFrames(kFramesB, 17, 17, 6, 0x7C01, 0x606060, 2);
    Menu_SmallText(kOptCreditLine, 132, 29, 100, 0x3A7219, 1);

    OptionState& s = St(state);
    const bool page_open = s.state == 2;
    const i32 sx = 2 * s.slide;
    for (u32 n = 0; n < 5; ++n) {
        const i32 i = static_cast<i32>(n);
        // Rows are 24 apart, from 44 to 140. Icons and labels also shift 3 to the left per row,
        // which gives the list its slant.
        const i32 y = 44 + 24 * i;
        const ListEntry& e = kEntries[n];
        if (n == s.cursor) {
            const i32 o = -3 * i - s.slide / 6;
            // The chosen entry pulses while the list has the input and stays steady once its page
            // is open.
            const u32 colour = page_open ? 0x606060 : Color_Pulse(0x606060, 0x303030, 4);
            Menu_DrawFrames(e.icon, o + 204, y, 6, 0x7C01, colour, 10);
            Menu_DrawFrames(e.label, o + 197, y - 3, 6, 0x7C00, colour, 50);
            Menu_DrawFrames(e.marker, 208, y, 0x26, 0x7C02, colour | kMenuSemi, 50);
            // One more unit of the description may show on each pass. The cap stops the count from
            // growing without end while the screen is left alone.
            St(state).desc_units = static_cast<i16>(std::min<i32>(St(state).desc_units + 1, kDescMax));
            if (St(state).state == 1) Text_Draw(e.text, 48, 180, St(state).desc_units, 0x3380, 1, 1);
        } else {
            Menu_DrawFrames(e.icon, sx - 3 * i + 204, y, 6, 0x7C01, 0x80303030, 800);
            Menu_DrawFrames(e.label, sx - 3 * i + 197, y - 3, 6, 0x7C00, 0x80303030, 850);
            Menu_DrawFrames(e.marker, sx + 208, y, 6, 0x7C02, 0x80303030, 850);
        }
    }
}

// Draws nothing itself but moves the counters of a three-part opening: the first line grows, then
// the second, then the text. Each part begins only when the one before has passed its limit and
// been cut to it: a length of 10 goes 4, 8, 10. Setting bar_step to 0 without clearing the
// counters leaves the lines at the lengths they had.
void Opt_TitleBar(GuestAddr state, i32 length1, i32 length2) noexcept {
    OptionState& s = St(state);
    switch (s.bar_step) {
        case 0:
            s.bar_line1 = static_cast<i16>(s.bar_line1 + 4);
            if (s.bar_line1 > length1) {
                s.bar_line1 = static_cast<i16>(length1);
                s.bar_step = 1;
            }
            break;
        case 1:
            s.bar_line2 = static_cast<i16>(s.bar_line2 + 4);
            if (s.bar_line2 > length2) {
                s.bar_line2 = static_cast<i16>(length2);
                s.bar_step = 2;
            }
            break;
        case 2:
            s.bar_text = static_cast<i16>(s.bar_text + 1);
            if (s.bar_text > kBarTextMax) {
                s.bar_text = kBarTextMax;
                s.bar_step = 3;
            }
            break;
        default: break;
    }
}

f32 Opt_TextWidth(GuestAddr text) noexcept {
    const f32 spacing = g_f32(kOptWidthSpacing);
    f32 w = g_f32(kOptWidthStart);
    // An address that holds no text gives the starting width alone.
    if (!Text_IsAddr(text)) return w;
    for (GuestAddr a = text;; a += 2) {
        const u16 u = Text_Unit(a);
        if (Text_IsEnd(u)) break;
        // Units with any of the top four bits set are control codes and take no room. The text has
        // to close with an end unit, as that is what stops the loop.
        if ((u & 0xF000) == 0) w += Text_Advance(u) - spacing;
    }
    return w;
}

// The counterpart of Opt_TextWidth for plain byte strings: it ends at a zero byte or the end of
// guest memory, and with several lines gives the widest.
f32 Text_Width(GuestAddr text) noexcept {
    const f32 start = g_f32(kOptWidthStart);
    const f32 spacing = g_f32(kOptWidthSpacing);
    const f32 blank = g_f32(kOptWidthBlank);
    f32 widest = start, line = start;
    if (!Text_IsAddr(text)) return widest;
    for (GuestAddr a = text; a < kGuestEnd; ++a) {
        const u8 c = g_u8(a);
        if (c == 0) break;
        if (c == '\n') {
            widest = std::max(widest, line);
            line = start;
        } else if (c == ' ') {
            line += blank;
        } else {
            line += Text_Advance(c) - spacing;
        }
    }
    // The last line has no newline after it, so it is compared here: for "AB\nC" the first line
    // was taken at the newline and C is taken now.
    return std::max(widest, line);
}

// ---- pages ----------------------------------------------------------------------

u32 Opt_Sound(u32 state) noexcept {
    OptionState& s = St(state);
    OptionSettings& o = Gs().option_settings;
    const u16 p = Pressed();
    if (p & kPadUp) {
        s.sound_cursor = static_cast<i16>(s.sound_cursor <= 0 ? 2 : s.sound_cursor - 1);
        Se_Play(0, 0);
    } else if (p & kPadDown) {
        s.sound_cursor = static_cast<i16>(s.sound_cursor >= 2 ? 0 : s.sound_cursor + 1);
        Se_Play(0, 0);
    } else if (p & (kPadConfirm | kPadCancel)) {
        // Both buttons close the page and differ only in the sound. The settings are written as
        // they are changed, so cancel does not bring the old ones back.
        Se_Play(0, (p & kPadConfirm) ? 2 : 1);
        s.state = 1;
        s.cursor = 1;
        s.answer = 0;
        s.bar_step = 0;
    } else if (s.sound_cursor == 0) {
        if (p & (kPadLeft | kPadRight)) {
            Se_Play(0, 0);
            o.stereo ^= 1;
            s.bar_step = 0;
        }
    } else if (s.sound_cursor == 1 || s.sound_cursor == 2) {
        // A reference to the setting itself, so the steps below change it directly. Volumes run
        // from 0 to 15, and with both directions pressed right wins unless the volume is already
        // at 15.
        u8& v = s.sound_cursor == 1 ? o.effect_volume : o.music_volume;
        const u8 before = v;
        if ((p & kPadRight) && v <= 14) ++v;
        else if ((p & kPadLeft) && v > 0) --v;
        // No sound at either end of the range, since nothing changed.
        if (v != before) Se_Play(0, 0);
    }

    const bool mono = o.stereo == 0;
    // The output mode in use stays brighter than the other even when the cursor is on a volume
    // row; it pulses only while its own row is chosen.
    const u32 chosen = s.sound_cursor == 0 ? Color_Pulse(0xC0C0, 0x4040, 4) : 0x505050;
    const u32 other = 0x202020;
    Text_Draw(kOptTextStereo, 50, 100, 200, mono ? other : chosen, 1, 0);
    Text_Draw(kOptTextMonaural, 150, 100, 200, mono ? chosen : other, 1, 0);
    const u32 se = s.sound_cursor == 1 ? Color_Pulse(0xC0C0, 0x4040, 4) : other;
    const u32 bgm = s.sound_cursor == 2 ? Color_Pulse(0xC0C0, 0x4040, 4) : other;
    Text_Draw(kOptTextSeVolume, 50, 140, 200, se, 1, 0);
    Menu_Number12(160, 140, 2, 0, se, o.effect_volume, 1);
    Text_Draw(kOptTextBgmVolume, 50, 180, 200, bgm, 1, 0);
    Menu_Number12(160, 180, 2, 0, bgm, o.music_volume, 1);
    return 0;
}

u32 Opt_Quit(u32 state) noexcept {
    OptionState& s = St(state);
    const u16 p = Pressed();
    // Shared by the cancel button and a confirmed "no": both return to the list with the cursor on
    // the reset entry.
    const auto cancel = [&s] {
        Se_Play(0, 1);
        s.state = 1;
        s.cursor = 3;
        s.answer = 0;
        s.bar_step = 0;
    };
    // With two answers any direction just swaps them. Clearing the counters makes the pointer
    // lines grow again from zero towards the new answer.
    if (p & kDirections) {
        Se_Play(0, 0);
        s.answer ^= 1;
        s.bar_step = 0;
        ClearPageCounters(s);
    } else if (p & kPadCancel) {
        cancel();
    } else if (p & kPadConfirm) {
        Se_Play(0, 2);
        if (s.answer == 1) {
            // The reset request: the frame loop restarts the game at the end of a pass.
            Task_Sleep(10);
            Flag_Set(kFlagResetRequest, 1);
        } else {
            cancel();
        }
    }

    OptionState& t = St(state);
    // The speed goes up by 2 a pass and carries over from the first line to the second. For "no"
    // the first line runs 2, 6, 12 and so on up to 72, is cut to 84 on the ninth pass, and the
    // second then starts with a step of 20.
    t.page_speed = static_cast<i16>(t.page_speed + 2);
    if (t.bar_step == 0) {
        const i16 top = t.answer == 1 ? 44 : 84;
        t.bar_line1 = static_cast<i16>(t.bar_line1 + t.page_speed);
        if (t.bar_line1 >= top) {
            t.bar_line1 = top;
            t.bar_step = 1;
        }
    } else if (t.bar_step == 1) {
        t.bar_line2 = static_cast<i16>(t.bar_line2 + t.page_speed);
        if (t.bar_line2 >= 100) {
            t.bar_line2 = 100;
            t.bar_step = 2;
        }
    }
    const bool yes = t.answer == 1;
    Menu_Line(32, 60, 32, 60 + t.bar_line1, 0x67FF, 1, 50);
    // The horizontal line meets the row of the current answer, 98 for yes and 136 for no; the
    // vertical one ends a little below it, at 104 or 144.
    const i32 hy = yes ? 98 : 136;
    Menu_Line(28, hy, 28 + t.bar_line2, hy, 0x67FF, 1, 50);
    Mode(50, 12);
    Menu_DrawFrames(0x65F9F8, 192, 76, 6, 0x7C03, 0x80808080, 50);
    Text_Draw(kOptTextResetGame, 34, 58, 100, 0x3380, 1, 0);
    Menu_Line(20, 76, 232, 76, 0x67FF, 1, 50);
    Mode(50, 12);
    Menu_DrawFrames(0x65FBC0, 84, 94, 6, 0x7C01, yes ? 0x808080 : 0x303030, 2);
    Menu_DrawFrames(0x65FC70, 74, 90, 6, 0x7C02, yes ? 0x80808080 : 0x80303030, 50);
    Menu_DrawFrames(0x65FBC8, 88, 132, 6, 0x7C01, yes ? 0x303030 : 0x808080, 2);
    Menu_DrawFrames(0x65FC70, 74, 128, 6, 0x7C02, yes ? 0x80303030 : 0x80808080, 50);
    return 0;
}

// ---- back into the room ----------------------------------------------------------

u32 Opt_ToGame(u32) noexcept {
    // The routine runs twice per visit. The first run sets the latch and opens the options screen;
    // Opt_Leave later changes the task back to this routine, and with the latch set it goes on to
    // restore the room.
    if (g_u8(kOptLatch) == 0) {
        g_set_u8(kOptLatch, 1);
        Game_Start(0);  // changes the task to the options screen
        Frame_Draw();
        return 0;
    }
    GameState& gs = Gs();
    if (gs.screen_data_mark != 0 && gs.room_word != kNoCameraRoom) {
        gs.resumed_from_shop = 1;
        // The camera is put back to the previous one first, so that Camera_Switch is a real change
        // to the camera that was in use.
        const u8 old = gs.camera;
        gs.camera = gs.camera_prev;
        Camera_Switch(old);
        gs.camera_loaded = 255;
        Camera_Load();
        Fade_Set(1, 1, 1);
        Task_Sleep(1);
        // The mark is cleared only after the camera has been loaded and a frame has passed;
        // Opt_Leave reads it to tell a visit from the game.
        Gs().screen_data_mark = 0;
    }
    // Opt_Page leaves the tint at 160, so stage 7 gets its own level back.
    if (Gs().stage == 7) SetTint(112);
    Flag_Set(kFlagPauseRequest, 0);
    Fade_Set(0, 15, 1);
    ClearPadWords();
    // Ready for the next visit, which has to start with the first half again.
    g_set_u8(kOptLatch, 0);
    Task_Change(rid::GameTask);
    Frame_Draw();
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_options, VSN_ROUTINE(Option_Task), VSN_ROUTINE(Opt_Init), VSN_ROUTINE(Opt_List),
                  VSN_ROUTINE(Opt_Page), VSN_ROUTINE(Opt_Leave), VSN_ROUTINE(Opt_Sound), VSN_ROUTINE(Opt_Quit),
                  VSN_ROUTINE(Opt_ToGame));

// A GameText of plain letters: a letter is its own unit, a blank 0x0000,
// then the end unit.
void GameTextAt(ImageBuilder& b, GuestAddr a, const char* s) {
    std::vector<u16> t;
    // The cast through u8 keeps a character above 127 from being sign-extended into the control
    // bits at the top of the unit.
    for (const char* c = s; *c; ++c) t.push_back(*c == ' ' ? 0 : static_cast<u16>(static_cast<u8>(*c)));
    t.push_back(0xF000);
    std::vector<u8> bytes(t.size() * 2);
    for (size_t i = 0; i < t.size(); ++i) {
        // Low byte first: an "S" is stored as 53 00 and the end unit as 00 F0.
        bytes[2 * i] = static_cast<u8>(t[i]);
        bytes[2 * i + 1] = static_cast<u8>(t[i] >> 8);
    }
    b.bytes(a, bytes.data(), static_cast<u32>(bytes.size()));
}

VSN_IMAGE_TABLES(frontend_options) {
    // Ids 0 to 3 are the states used by Option_Task. Ids 4 to 8 follow the list entries: keys,
    // audio, video, reset and exit, the last being Opt_Leave a second time.
    b.ids(kOptStateTable, {rid::Opt_Init, rid::Opt_List, rid::Opt_Page, rid::Opt_Leave, rid::Opt_Controller,
                           rid::Opt_Sound, rid::Opt_Display, rid::Opt_Quit, rid::Opt_Leave});
    b.halves(kOptPadBits, {0x20, 0x40, 0x10, 0x08, 0x02, 0x04, 0x01, 0x100, 0x800});
    GameTextAt(b, kOptTextKeys, "Set Key Configurations");
    GameTextAt(b, kOptTextAudio, "Set Audio Configurations");
    GameTextAt(b, kOptTextStereo, "STEREO");
    GameTextAt(b, kOptTextMonaural, "MONAURAL");
    GameTextAt(b, kOptTextSeVolume, "SE VOLUME");
    GameTextAt(b, kOptTextBgmVolume, "BGM VOLUME");
    GameTextAt(b, kOptTextVideo, "Set Video Configurations");
    GameTextAt(b, kOptTextReset, "Reset The Game");
    GameTextAt(b, kOptTextExit, "Exit Screen");
    GameTextAt(b, kOptTextResetGame, "Reset Game?");
    // The credit line and the width constants are not given: an empty text
    // and 0.0, so widths are the plain sum of the glyph widths.
    b.bytes(kOptCreditLine, {0});
    b.words(kOptWidthStart, {0});
    b.words(kOptWidthSpacing, {0});
    b.words(kOptWidthBlank, {0});
}

}  // namespace
