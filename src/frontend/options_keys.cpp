// The controller page (pad layout, step mode, auto targeting, the way into
// the key page) and the key-define page (which key gives each of the nine
// pad functions). Layout and bindings reach the host's tables at once.
#include "frontend/options_keys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/pc_input.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "world/game_text.h"

namespace {

// The order matches the four bytes of a row in kOptPadLayouts; ApplyLayout pairs them by index.
constexpr u16 kLayoutBits[4] = {kPadConfirm, kPadCancel, kPadSub, kPadTurnBack};
constexpr u32 kLayouts = 3;
constexpr u32 kKeyTextEnd = kOptKeyX;  // one past the key-name buffer: the key-name x words
constexpr u32 kOn = 0x808080, kOff = 0x303030, kHelp = 0xA0A0A0;

// Filled while the image tables are built. The two cancel texts stay at hand because the step mode
// setting switches row 1 of the name table between them.
GuestAddr g_cancel_text = 0, g_cancel_step_text = 0;
GuestAddr g_fire_text = 0, g_turn_text = 0, g_sub_text = 0;  // the pad labels' texts
constexpr u32 kLabelTpage = 6, kLabelClut = 0x7C00;

OptionState& St(GuestAddr a) noexcept { return g_ref<OptionState>(a); }

// Restarts the slide and the title bar, which is wanted whenever the selected row or the page
// changes. The border phase key_phase is not touched.
void ClearCounters(OptionState& s) noexcept {
    s.page_speed = s.page_slide = s.bar_line1 = s.bar_line2 = s.bar_text = s.page_spare = 0;
    s.bar_step = 0;
}

void BackToList(OptionState& s) noexcept {
    s.state = 1;
    s.cursor = 0;
    s.answer = 0;
    s.bar_step = 0;
}

// The speed grows by one per pass, so the slide runs 1, 3, 6, 10 and so on. With a cap of 60 it
// reaches 55 on the tenth pass and is held at 60 on the eleventh. Later passes overshoot by one
// and are cut back, so it rests at the cap.
void Animate(OptionState& s, i16 cap) noexcept {
    s.page_speed = static_cast<i16>(s.page_speed + 1);
    s.page_slide = static_cast<i16>(s.page_slide + s.page_speed);
    if (s.page_slide > cap) {
        s.page_slide = cap;
        s.page_speed = 0;
    }
}

// The sprite lists of the key boxes and connectors, one after another; a
// list that would run past the area is cut to the frames that fit.
class ListWriter {
   public:
    // Returns the address the caller stores for drawing. When the area is full it returns the last
    // frame slot, so the stored address still lies inside the area.
    GuestAddr Begin() noexcept {
        start_ = at_;
        count_ = 0;
        if (at_ + sizeof(SpriteFrame) > kOptKeyListEnd) return kOptKeyListEnd - sizeof(SpriteFrame);
        g_ref<SpriteFrame>(at_) = SpriteFrame{};  // an empty list until a frame is added
        return at_;
    }
    // The frame count lives in the first frame of a list, so it is patched there after each added
    // frame. The first frame overwrites the empty one Begin placed at the same address. Offsets
    // are signed bytes, hence the clamp on dx.
    void Add(u8 u, u8 v, u8 w, u8 h, i32 dx, i32 dy) noexcept {
        if (at_ + sizeof(SpriteFrame) > kOptKeyListEnd) return;
        SpriteFrame f{u, v, w, h, static_cast<i8>(std::clamp(dx, -128, 127)), static_cast<i8>(dy), 0, 0};
        g_ref<SpriteFrame>(at_) = f;
        at_ += sizeof(SpriteFrame);
        g_set_u8(start_ + offsetof(SpriteFrame, count), static_cast<u8>(++count_));
    }
    // An empty list still takes up one frame. Otherwise the next list would start at the same
    // address and the row without frames would draw that list instead.
    void End() noexcept {
        if (count_ == 0 && at_ + sizeof(SpriteFrame) <= kOptKeyListEnd) at_ += sizeof(SpriteFrame);
    }

   private:
    GuestAddr at_ = kOptKeyLists, start_ = kOptKeyLists;
    u32 count_ = 0;
};

u16 PadBit(u32 row) noexcept { return g_u16(kOptPadBits + 2 * row); }

// Four bytes per layout: for layout 1, entry 2 is byte 6 of the table, the value 5, which goes to
// kPadSub. The layout must be below kLayouts, since it is not checked here.
void ApplyLayout(u32 layout) noexcept {
    for (u32 i = 0; i < 4; ++i) PcIn_SetPadButton(kLayoutBits[i], g_u8(kOptPadLayouts + 4 * layout + i));
}

// A pad label: its frame list and its text beside it.
void Label(GuestAddr list, GuestAddr text, i32 x, i32 y, i32 tx, i32 ty, u32 colour, u32 slot) noexcept {
    Menu_DrawFrames(list, x, y, kLabelTpage, kLabelClut, colour, slot);
    Text_Draw(text, static_cast<u32>(x + tx), static_cast<u32>(y + ty), 200, colour, slot, kTextDrawTight);
}

struct LabelPos {
    i16 x, y;
};
// By layout: "180 degrees turn", the cancel label, "Decide/Check/Attack", "Sub Weapon".
constexpr LabelPos kLabelPos[kLayouts][4] = {
    {{8, 64}, {192, 64}, {192, 136}, {24, 144}},
    {{192, 64}, {192, 136}, {8, 136}, {24, 64}},
    {{8, 144}, {8, 64}, {192, 136}, {192, 64}},
};

void DrawPad(GuestAddr state, bool on) noexcept {
    const u32 d = on ? kOn : kOff;
    constexpr GuestAddr kButtons[4] = {0x65F5A0, 0x65F5A8, 0x65F5B0, 0x65F5B8};
    constexpr LabelPos kButtonPos[4] = {{148, 120}, {132, 104}, {148, 88}, {164, 104}};
    for (u32 i = 0; i < 4; ++i) Menu_DrawFrames(kButtons[i], kButtonPos[i].x, kButtonPos[i].y, 6, 0x7C01, d, 2);
    // The four button pictures stay in place; only the labels move with the layout. The routines
    // take the positions in the column order of kLabelPos: Opt_PadAim draws the turn text,
    // Opt_PadSub the cancel label, Opt_PadFire the decide text and Opt_PadMap the sub weapon text.
    const LabelPos* pos = kLabelPos[Gs().option_settings.pad_layout % kLayouts];
    Opt_PadAim(pos[0].x, pos[0].y, d);
    Opt_PadSub(state, pos[1].x, pos[1].y, d);
    Opt_PadFire(pos[2].x, pos[2].y, d);
    Opt_PadMap(pos[3].x, pos[3].y, d);
    Menu_DrawFrames(0x65F838, 112, 64, 6, 0x7C03, on ? 0x80808080u : 0x80404040u, 2);
}

// Row 9 of the key page: "Key Define" with its frame and, on the row, the
// running borders, the three choices, the title-bar lines and the help line.
void DrawKeyBottom(GuestAddr state) noexcept {
    OptionState& s = St(state);
    const bool on = s.item_cursor == 9;
    Text_Draw(kOptTextKeyDefine, 136, 217, 200, on ? kOn : kOff, 2, kTextDrawTight);
    Menu_DrawFrames(0x660128, 118, 216, 6, 0x7C01, on ? kOn : kOff, 5);
    if (!on) {
        Menu_DrawFrames(0x65F720, 196, 216, 6, 0x7C01, kOff, 5);
        return;
    }
    // Advances only while row 9 is selected, and wraps to 0 after 70.
    s.key_phase = static_cast<i16>(s.key_phase + 1);
    if (s.key_phase > 70) s.key_phase = 0;
    // Two borders run half a round apart: at phase 10 they are drawn for 10 and 45. Menu_Border
    // takes the rectangle by guest address, so it is built in scratch memory and released on each
    // turn.
    for (i32 offset : {0, 35}) {
        const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
        g_ref<GfxRect>(rect) = GfxRect{136, 217, 60, 14};
        Menu_Border(rect, s.key_phase + offset, 35, 2, 0xFFFF);
        Scratch_Free(sizeof(GfxRect));
    }
    // The choices move right with the page slide, which Opt_Keys caps at 80: the first one goes
    // from x 128 to 208.
    const i32 p = s.page_slide;
    constexpr GuestAddr kChoices[3] = {0x65FBC0, 0x65FBC8, 0x65F768};
    constexpr i32 kChoiceX[3] = {128, 155, 177};
    for (u32 i = 0; i < 3; ++i)
        Menu_DrawFrames(kChoices[i], p + kChoiceX[i], 220, 6, 0x7C01, s.key_choice == static_cast<i16>(i) ? kOn : kOff,
                        5);
    for (i32 x : {148, 170}) Menu_DrawFrames(0x65F588, p + x, 220, 6, 0x7C01, kOff, 5);
    Menu_DrawFrames(0x65F728, p + 132, 216, 6, 0x7C01, kOn, 5);
    Menu_DrawFrames(0x65F720, p + 196, 216, 6, 0x7C01, kOn, 5);
    Menu_Line(56, 210, 56, 210 + s.bar_line1, 0xFF, 1, 50);
    Menu_Line(104, 210, 104, 210 + s.bar_line2, 0xFF, 1, 50);
    Menu_SmallText(kOptHelpConfirm, 60, 206, s.bar_text, kHelp, 1);
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour) noexcept { Menu_DrawFrames(list, x, y, 6, 0x7C01, colour, 5); }

void ModePacket(u32 tpage, u32 slot) noexcept {
    // When no packet can be had the mode change is skipped and the rest of the page is still
    // drawn.
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, tpage, 0);
    OtAdd(Ot_Slot(slot), m);
}

// The controller page's operation line and its three items.
void DrawControllerItems(GuestAddr state) noexcept {
    OptionState& s = St(state);
    const OptionSettings& o = Gs().option_settings;
    const i32 p = s.page_slide;
    const i16 item = s.item_cursor;
    const u32 pulse = Color_Pulse(0xC0C0, 0x6060, 4);
    if (item == 0) {
        // This call and the one closing the block bracket the sliding frames and share slot 5 with
        // them, so the three parts belong together in this order. The slide carries the first
        // number from x 56 to 116 at the cap of 60.
        Menu_DrawArea(0, 0, 320, 240, 5);
        constexpr GuestAddr kNumbers[kLayouts] = {0x65F578, 0x65FBD0, 0x65FBD8};
        for (u32 l = 0; l < kLayouts; ++l)
            Frames(kNumbers[l], p + 56 + 16 * static_cast<i32>(l), 50, o.pad_layout == l ? kOn : kOff);
        for (i32 x : {64, 80}) Frames(0x65F588, p + x, 50, kOff);
        Frames(0x65F728, p + 26, 46, kOn);
        Frames(0x65F720, p + 92, 46, kOn);
        Menu_DrawArea(84, 44, 176, 80, 5);
    } else {
        Frames(0x65F720, 92, 46, kOff);
    }
    Text_Draw(kOptTextOperation, 32, 47, 200, item == 0 ? pulse : kOff, 2, kTextDrawTight);
    Frames(0x660028, 14, 46, item == 0 ? kOn : kOff);
    constexpr GuestAddr kItems[3] = {kOptTextStepMode, kOptTextAutoTarget, kOptTextKeyDefine};
    for (i16 i = 1; i <= 3; ++i) {
        const i32 y = 175 + 16 * (i - 1);
        const bool sel = item == i;
        const u32 c = sel ? pulse : kOff;
        Text_Draw(kItems[i - 1], 112, static_cast<u32>(y), 200, c, 2, kTextDrawTight);
        Frames(0x660070, 94, y - 1, sel ? kOn : kOff);
        // On the selected step mode and auto target rows the end frame is left to the sliding
        // block below. "Key Define" has no on/off value, so it keeps the fixed frame even when
        // selected.
        if (!(sel && i <= 2)) Frames(0x65F720, 204, y - 1, sel ? kOn : kOff);
    }
    if (item == 1 || item == 2) {
        const i32 y = item == 1 ? 178 : 194;
        // The two settings have opposite senses: step mode is on at 1, while auto targeting is on
        // when its "off" byte is 0.
        const bool is_on = item == 1 ? o.step_mode == 1 : o.auto_target_off == 0;
        Menu_DrawArea(0, 0, 320, 240, 5);
        Frames(0x65F580, p + 160, y, is_on ? kOn : kOff);
        Frames(0x65F590, p + 184, y, is_on ? kOff : kOn);
        Frames(0x65F588, p + 176, y, kOff);
        Frames(0x65F728, p + 140, y - 4, kOn);
        Frames(0x65F720, p + 204, y - 4, kOn);
        Menu_DrawArea(204, 160, 176, 80, 5);
        // The two rows mirror each other. For step mode the line lies at 200 and its upright goes
        // up, to 184 at the full length of 16; for auto targeting it lies at 182 and the upright
        // goes down to 198.
        const i32 line_y = item == 1 ? 200 : 182;
        const i32 dir = item == 1 ? -1 : 1;
        Menu_Line(32, line_y, 32 + s.bar_line1, line_y, 0xFF, 1, 50);
        Menu_Line(80, line_y, 80, line_y + dir * s.bar_line2, 0xFF, 1, 50);
        ModePacket(12, 50);
        Menu_SmallText(item == 1 ? kOptHelpStepMode : kOptHelpAutoTarget, 36, item == 1 ? 192 : 178, s.bar_text, kHelp,
                       1);
    } else if (item == 3) {
        Menu_Line(32, 196, 32 + s.bar_line1, 196, 0xFF, 1, 50);
        Menu_Line(80, 196, 80, 196 + s.bar_line2, 0xFF, 1, 50);
        ModePacket(12, 50);
        Menu_SmallText(kOptHelpKeys, 36, 188, s.bar_text, kHelp, 1);
    }
}

}  // namespace

void Opt_PadSub(GuestAddr, i32 x, i32 y, u32 colour) noexcept {
    const OptionSettings& o = Gs().option_settings;
    if (o.step_mode != 0) {
        // The step label has a third text line, and layout 1 places the cancel label low, at y
        // 136. Raising it by 16 to 120 makes room for that line.
        const i32 up = o.pad_layout == 1 ? 16 : 0;
        Label(kOptCancelStepFrames, kOptTextCancelStepLabel, x, y - up, 8, 2, colour, 40);
    } else {
        Label(kOptCancelFrames, kOptTextCancelLabel, x, y, 8, 2, colour, 40);
    }
}

void Opt_PadFire(i32 x, i32 y, u32 colour) noexcept { Label(0x6600D8, g_fire_text, x, y, 10, 2, colour, 40); }
void Opt_PadAim(i32 x, i32 y, u32 colour) noexcept { Label(0x660198, g_turn_text, x, y, 8, 1, colour, 40); }
void Opt_PadMap(i32 x, i32 y, u32 colour) noexcept { Label(0x65F770, g_sub_text, x, y, 8, 1, colour, 500); }

// Rebuilds the centred name positions, key texts, boxes and connectors of the nine rows, starting
// again at the head of the text buffer and the list area. It must run after a change of a binding
// or of a name in kOptPadNames, because Opt_Keys draws only from these stored results.
u32 Opt_KeyNames(u32) noexcept {
    GuestAddr buf = kOptKeyTextBuffer;
    ListWriter lists;
    for (u32 i = 0; i < kOptKeyRows; ++i) {
        const i32 w = static_cast<i32>(Opt_TextWidth(g_u32(kOptPadNames + 4 * i)));
        g_set_i16(kOptNameX + 2 * i, static_cast<i16>(160 - w / 2));
        // The key's 8-bit name as a GameText; a key without a name gives an empty text.
        const GuestAddr name = PcIn_KeyName(PcIn_GetBinding(PadBit(i)));
        g_set_u32(kOptKeyTextAddrs + 4 * i, buf);
        // Widens each 8-bit character to a 16-bit unit. Asking for four free bytes keeps two back
        // for the end unit that follows.
        for (GuestAddr a = name; a != 0 && g_u8(a) != 0 && buf + 4 <= kKeyTextEnd; ++a, buf += 2)
            g_set_u16(buf, g_u8(a));
        if (buf + 2 <= kKeyTextEnd) {
            g_set_u16(buf, kGameTextEndUnit);
            buf += 2;
        }
        const i32 v = static_cast<i32>(Opt_TextWidth(g_u32(kOptKeyTextAddrs + 4 * i)));
        // Tiles of 12 pixels, rounded up: a key text 40 pixels wide needs (40 + 11) / 12 = 4. The
        // text then starts at 9 - 20 + 24 = 13 on an even row and 309 - 20 - 24 = 265 on an odd
        // one, which centres it in the box to within a pixel.
        const i32 n = (v + 11) / 12;
        const i32 x = (i & 1) == 0 ? 9 - v / 2 + 6 * n : 309 - v / 2 - 6 * n;
        g_set_i16(kOptKeyX + 2 * i, static_cast<i16>(x));
        // The key box: a cap, n middle tiles going outwards, the other cap;
        // the list is drawn at x 80 (even rows) or 240 (odd rows).
        const bool even = (i & 1) == 0;
        // Even rows have their box on the left and odd rows on the right, so the two cap pictures
        // change places.
        const u8 outer_u = even ? 64 : 94, inner_u = even ? 94 : 64;
        const i32 cap_dx = even ? -73 : 70;
        g_set_u32(kOptKeyBoxes + 4 * i, lists.Begin());
        lists.Add(outer_u, 96, 3, 18, cap_dx, -1);
        // From the outer cap the tiles run toward the middle of the screen. With 4 tiles an even
        // row has offsets -70, -58, -46 and -34, an odd row 58, 46, 34 and 22.
        for (i32 j = 0; j < n; ++j) lists.Add(70, 96, 12, 18, even ? cap_dx + 3 + 12 * j : cap_dx - 12 * (j + 1), -1);
        const i32 inner_dx = even ? cap_dx + 3 + 12 * n : cap_dx - 12 * n - 3;
        lists.Add(inner_u, 96, 3, 18, inner_dx, -1);
        lists.End();
        // The connector: from the box's inner edge toward the function name.
        const i32 list_x = even ? 80 : 240;
        // An even box's inner cap has its free side on the right, hence the extra 3 pixels of cap
        // width. With 4 tiles the edges are 80 - 22 + 3 = 61 and 240 + 19 = 259.
        const i32 edge = even ? list_x + inner_dx + 3 : list_x + inner_dx;
        const i32 name_x = 160 - w / 2;
        const i32 gap = even ? name_x - edge : edge - (name_x + w);
        g_set_u32(kOptKeyConnectors + 4 * i, lists.Begin());
        // A gap of 6 pixels or less gets no connector, and End then reserves the empty list.
        // Otherwise the count is rounded up: from edge 61 to a name at 130 the gap is 69, which
        // takes 76 / 8 = 9 tiles, and the last one reaches 3 pixels past the name's start.
        if (gap > 6) {
            const i32 tiles = (gap + 7) / 8;
            for (i32 j = 0; j < tiles; ++j)
                lists.Add(248, 144, 8, 16, (even ? edge + 8 * j : edge - 8 * (j + 1)) - list_x, -1);
        }
        lists.End();
    }
    return 0;
}

u32 Opt_Controller(u32 state) noexcept {
    OptionState& s = St(state);
    // While the key page is open it takes over the whole pass. Both pages use the same cursor and
    // counters, so opening and closing must reset them.
    if (s.key_open != 0) return Opt_Keys(state);
    OptionSettings& o = Gs().option_settings;
    const u16 p = g_u16(kPad1Pressed);
    if (p & (kPadUp | kPadDown)) {
        Se_Play(0, 0);
        const i16 c = s.item_cursor;
        s.item_cursor = (p & kPadUp) ? static_cast<i16>(c <= 0 ? 3 : c - 1) : static_cast<i16>(c >= 3 ? 0 : c + 1);
        ClearCounters(s);
    } else if (p & kPadCancel) {
        Se_Play(0, 1);
        BackToList(s);
    } else if (p & kPadConfirm) {
        // Confirm opens the key page only on "Key Define"; on the other rows it leaves. Settings
        // are already live by then, so cancel and confirm differ in sound alone and neither takes
        // a change back.
        if (s.item_cursor == 3) {
            Se_Play(0, 0);
            s.key_open = 1;
            ClearCounters(s);
            s.item_cursor = 0;
            s.key_choice = 0;
        } else {
            Se_Play(0, 2);
            BackToList(s);
        }
    } else if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, 0);
        switch (s.item_cursor) {
            case 0: {
                // The remainder brings a stored value outside 0..2 into range first. Left adds 2
                // instead of subtracting 1, so layout 0 goes to (0 + 2) % 3 = 2 without dropping
                // below zero.
                const u32 l = o.pad_layout % kLayouts;
                o.pad_layout = static_cast<u8>((p & kPadRight) ? (l + 1) % kLayouts : (l + kLayouts - 1) % kLayouts);
                ApplyLayout(o.pad_layout);
                break;
            }
            case 1:
                // The setting, the game flag and the text of row 1 have to agree. The name is
                // replaced before Opt_KeyNames, which measures it to place the name and its
                // connector.
                o.step_mode ^= 1;
                Flag_Set(kFlagStepMode, o.step_mode);
                g_set_u32(kOptPadNames + 4, o.step_mode != 0 ? g_cancel_step_text : g_cancel_text);
                Opt_KeyNames();
                break;
            case 2: o.auto_target_off ^= 1; break;
            default: break;
        }
    }
    Animate(s, 60);
    Opt_TitleBar(state, 48, 16);
    DrawPad(state, s.item_cursor == 0);
    DrawControllerItems(state);
    return 0;
}

// Rows 0 to 8 wait for a key and row 9 holds the three choices. Up and down are tested first, so a
// press that counts as either moves the cursor and is not taken as a binding. On the key rows
// confirm, cancel, left and right have no function of their own; the page can only be left from
// row 9.
u32 Opt_Keys(u32 state) noexcept {
    OptionState& s = St(state);
    const u16 p = g_u16(kPad1Pressed);
    bool close = false;
    if (p & (kPadUp | kPadDown)) {
        Se_Play(0, 0);
        const i16 c = s.item_cursor;
        s.item_cursor = (p & kPadUp) ? static_cast<i16>(c <= 0 ? 9 : c - 1) : static_cast<i16>(c >= 9 ? 0 : c + 1);
        ClearCounters(s);
    } else if (s.item_cursor >= 0 && s.item_cursor < 9) {
        const u32 k = PcIn_LastKey();
        if (k != 0) {
            Se_Play(0, 0);
            const u32 row = static_cast<u32>(s.item_cursor);
            // The old key is read before anything changes, since it is handed to the row that
            // already holds the new one. If row 0 has key A and row 3 key B, pressing B on row 0
            // leaves B on row 0 and A on row 3. Keys that were distinct therefore stay distinct,
            // and one match is enough to end the search.
            const u32 old = PcIn_GetBinding(PadBit(row));
            for (u32 i = 0; i < kOptKeyRows; ++i) {
                if (i != row && PcIn_GetBinding(PadBit(i)) == k) {
                    PcIn_SetBinding(PadBit(i), old);
                    break;
                }
            }
            PcIn_SetBinding(PadBit(row), k);
            Opt_KeyNames();
        }
    } else if (p & (kPadConfirm | kPadCancel)) {
        // Cancel acts as if choice 1 had been picked.
        if (p & kPadCancel) s.key_choice = 1;
        switch (s.key_choice) {
            case 1:
                Se_Play(0, 1);
                // Puts back the saved key of each function, one byte apiece, because the edits had
                // gone straight into the live bindings.
                for (u32 i = 0; i < kOptKeyRows; ++i) PcIn_SetBinding(PadBit(i), g_u8(kOptBindingBackup + i));
                close = true;
                break;
            case 2:
                // Loads the default keys but leaves the page open, so they can be looked over or
                // changed further.
                Se_Play(0, 2);
                PcIn_DefaultKeys();
                break;
            // Choice 0 has nothing to store, as the bindings are already in force; it just closes
            // the page.
            default:
                Se_Play(0, 2);
                close = true;
                break;
        }
        Opt_KeyNames();
    } else if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, 0);
        const i16 c = s.key_choice;
        s.key_choice = (p & kPadRight) ? static_cast<i16>(c >= 2 ? 0 : c + 1) : static_cast<i16>(c <= 0 ? 2 : c - 1);
    }
    if (close) {
        // Row 3 is "Key Define" on the controller page, so the player returns to the row that
        // opened this one.
        s.key_open = 0;
        ClearCounters(s);
        s.item_cursor = 3;
    }
    Animate(s, 80);
    Opt_TitleBar(state, 48, 16);
    for (u32 i = 0; i < kOptKeyRows; ++i) {
        const u32 c = s.item_cursor == static_cast<i16>(i) ? kOn : kOff;
        const i32 y = 64 + 16 * static_cast<i32>(i);
        Text_Draw(g_u32(kOptPadNames + 4 * i), static_cast<u32>(g_i16(kOptNameX + 2 * i)), static_cast<u32>(y), 200, c,
                  2, kTextDrawTight);
        Text_Draw(g_u32(kOptKeyTextAddrs + 4 * i), static_cast<u32>(g_i16(kOptKeyX + 2 * i)), static_cast<u32>(y + 1),
                  200, c, 2, kTextDrawTight);
        // Must match list_x in Opt_KeyNames, because the stored frame offsets are relative to 80
        // or 240.
        const i32 x = (i & 1) == 0 ? 80 : 240;
        Menu_DrawFrames(g_u32(kOptKeyBoxes + 4 * i), x, y, 6, 0x7C01, c, 5);
        Menu_DrawFrames(g_u32(kOptKeyConnectors + 4 * i), x, y, 6, 0x7C03, c, 5);
    }
    DrawKeyBottom(state);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_options_keys, VSN_ROUTINE(Opt_Controller), VSN_ROUTINE(Opt_KeyNames));

void GameTextAt(ImageBuilder& b, GuestAddr a, const char* s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    b.bytes(a, u.data(), static_cast<u32>(2 * u.size()));
}

// The length is given explicitly because 16-bit units can contain zero bytes, which would cut the
// string short if it were passed as a plain C string.
GuestAddr PoolText(ImageBuilder& b, const char* s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    return b.pool_string(std::string(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
}

VSN_IMAGE_TABLES(frontend_options_keys) {
    // These texts must exist before the name loop below, which uses g_cancel_text for row 1.
    g_cancel_text = PoolText(b, "Cancel/Jet");
    g_cancel_step_text = PoolText(b, "Cancel/Jet/Step");
    g_fire_text = PoolText(b, "Decide/\nCheck/Attack");
    g_turn_text = PoolText(b, "180 degrees turn");
    g_sub_text = PoolText(b, "Sub Weapon");
    // The null entry is row 1. It shares the text of g_cancel_text, the same one Opt_Controller
    // puts back when step mode is switched off.
    const char* names[kOptKeyRows] = {"Decide/Check/Attack", nullptr,      "Sub Weapon", "Aim",
                                      "180 degrees turn",    "Aim change", "Map screen", "Sub screen",
                                      "Pause/Option"};
    for (u32 i = 0; i < kOptKeyRows; ++i)
        b.words(kOptPadNames + 4 * i, {names[i] != nullptr ? PoolText(b, names[i]) : g_cancel_text});
    // Three layouts of four bytes in the order of kLayoutBits. Each row holds 1, 2, 4 and 5 once,
    // so no two functions of a layout share a button.
    b.bytes(kOptPadLayouts, {1, 2, 4, 5, 4, 1, 5, 2, 1, 5, 2, 4});
    GameTextAt(b, kOptTextOperation, "Operation");
    GameTextAt(b, kOptTextStepMode, "Step Mode");
    GameTextAt(b, kOptTextAutoTarget, "Auto Targetting");
    GameTextAt(b, kOptTextKeyDefine, "Key Define");
    GameTextAt(b, kOptTextCancelLabel, "Cancel\nJet(underwater)");
    GameTextAt(b, kOptTextCancelStepLabel, "Cancel\nJet(underwater)\nStep");
    b.string(kOptHelpKeys, "keyboard\ndefine");
    b.string(kOptHelpAutoTarget, "auto target");
    b.string(kOptHelpStepMode, "step mode\ncontrol hard");
    b.string(kOptHelpConfirm, "confirm");
}

}  // namespace
