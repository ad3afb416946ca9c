// The display page of the options screen: display card, screen resolution and
// window or full screen. The page edits the working copy taken when the
// screen opened (Opt_DisplayCopy) and hands it to the host only on confirm,
// and only when something changed.
#include "frontend/options_display.h"

#include <cstdio>

#include "frontend/options.h"
#include "frontend/video_modes.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "ui/menu_draw.h"

namespace {

constexpr u32 kItems = 3;
constexpr u32 kTextSlot = 1, kFrameSlot = 5;
constexpr u32 kTpage = 6;
constexpr u32 kOn = 0x808080, kOff = 0x303030, kHelp = 0xA0A0A0;
constexpr u32 kModeTextBytes = 32;

OptionState& St(GuestAddr a) noexcept { return g_ref<OptionState>(a); }

// The card and the full-screen flag go in by value, while the other five words go in by address so
// that PcVid_StepMode can rewrite them. A step of 1 or -1 comes from right or left on the
// resolution row. Step 0 follows a change of card or screen mode, when the mode in hand has to be
// settled again without moving on.
void StepMode(i32 step) noexcept {
    PcVid_StepMode(g_u32(kOptDispAdapter), g_u32(kOptDispFullScreen), kOptDispWindowed, kOptDispRecord, kOptDispWidth,
                   kOptDispHeight, kOptDispDepth, step);
}

// Cursor 2 is this page's own entry, so the list comes back with it selected. The cleared bar step
// lets the next title bar start from its beginning.
void BackToList(OptionState& s) noexcept {
    s.state = 1;
    s.cursor = 2;
    s.answer = 0;
    s.bar_step = 0;
}

// Compares five of the seven words CommitCopy writes; the windowed word and the record address are
// copied along but do not count as a change by themselves.
bool Differs() noexcept {
    return g_u32(kOptDispAdapter) != g_u32(kVideoChoice) || g_u32(kOptDispFullScreen) != g_u32(kVideoFullScreen) ||
           g_u32(kOptDispWidth) != g_u32(kVideoWidth) || g_u32(kOptDispHeight) != g_u32(kVideoHeight) ||
           g_u32(kOptDispDepth) != g_u32(kVideoDepth);
}

// The working copy becomes the values in force.
void CommitCopy() noexcept {
    g_set_u32(kVideoChoice, g_u32(kOptDispAdapter));
    g_set_u32(kVideoFullScreen, g_u32(kOptDispFullScreen));
    g_set_u32(kVideoWidth, g_u32(kOptDispWidth));
    g_set_u32(kVideoHeight, g_u32(kOptDispHeight));
    g_set_u32(kVideoDepth, g_u32(kOptDispDepth));
    g_set_u32(kCurrentHardware, g_u32(kOptDispWindowed));
    g_set_u32(kCurrentAdapterName, g_u32(kOptDispRecord));
}

void Frames(GuestAddr list, i32 x, i32 y, u32 clut, u32 colour) noexcept {
    Menu_DrawFrames(list, x, y, kTpage, clut, colour, kFrameSlot);
}

void Draw(GuestAddr state) noexcept {
    OptionState& s = St(state);
    // The remainder keeps the index inside the three-entry tables whatever the shared cursor
    // holds; -1, for example, becomes 4294967295 and gives 0.
    const u32 item = static_cast<u32>(s.item_cursor) % kItems;
    // Runs before the lines are drawn, so they show this pass's lengths. At the full 54 the
    // horizontal line ends at 16 + 54 = 70, exactly where the vertical one stands.
    Opt_TitleBar(state, 54, 12);
    const i32 bar_y = 78 + 45 * static_cast<i32>(item);
    Menu_Line(16, bar_y, 16 + s.bar_line1, bar_y, 0xFF, 1, 50);
    Menu_Line(70, bar_y, 70, bar_y + s.bar_line2, 0xFF, 1, 50);
    Menu_SmallText(g_u32(kOptDispHelpTable + 4 * item), 18, 74 + 45 * static_cast<i32>(item), s.bar_text, kHelp,
                   kTextSlot);
    constexpr GuestAddr kItemFrames[kItems] = {0x65F820, 0x65F828, 0x65F830};
    constexpr i32 kItemX[kItems] = {38, 46, 44};
    constexpr GuestAddr kBoxFrames[kItems] = {0x65FA50, 0x65FA18, 0x65FA18};
    for (u32 i = 0; i < kItems; ++i) {
        const u32 c = i == item ? kOn : kOff;
        const i32 dy = 45 * static_cast<i32>(i);
        Frames(kItemFrames[i], kItemX[i], 94 + dy, 0x7C01, c);
        Frames(0x65F7C0, 22, 91 + dy, 0x7C03, c);
        Frames(kBoxFrames[i], 138, 99 + dy, 0x7C03, c);
    }
    Frames(0x65F8F8, 22, 91 + 45 * static_cast<i32>(item), 0x7C01, 0x80C0C0C0);
    const GuestAddr name = g_u32(kOptDispRecord);
    // Centred on x 160: a name 100 pixels wide starts at 110. A record address of zero means there
    // is no name to draw.
    if (name != 0) Menu_SmallText(name, 160 - static_cast<i32>(Text_Width(name)) / 2, 60, 200, kOn, kTextSlot);
    // The mode text, formatted from the 8-bit format in the data image.
    char fmt[16] = {};
    // Copies at most 15 characters into the zeroed array, so the last byte stays zero and the
    // format is terminated even if no zero byte is met.
    for (u32 i = 0; i + 1 < sizeof fmt; ++i) {
        fmt[i] = static_cast<char>(g_u8(kOptDispModeFormat + i));
        if (fmt[i] == 0) break;
    }
    char text[kModeTextBytes];
    std::snprintf(text, sizeof text, fmt, static_cast<int>(g_u32(kOptDispWidth)),
                  static_cast<int>(g_u32(kOptDispHeight)), static_cast<int>(g_u32(kOptDispDepth)));
    // Menu_SmallText takes a guest address, so the host string goes through scratch memory. The
    // size given back must equal the size taken. A mode of 640, 480 and 16 reads "640x480x16".
    const GuestAddr buf = Scratch_Alloc(kModeTextBytes);
    g_write(buf, text, kModeTextBytes);
    Menu_SmallText(buf, 200, 139, static_cast<i32>(kModeTextBytes), kOn, kTextSlot);
    Scratch_Free(kModeTextBytes);
    Menu_SmallText(g_u32(kOptDispScreenNames + 4 * (g_u32(kOptDispFullScreen) != 0 ? 1 : 0)), 200, 185, 200, kOn,
                   kTextSlot);
}

}  // namespace

u32 Opt_Display(u32 state) noexcept {
    OptionState& s = St(state);
    const u16 p = g_u16(kPad1Pressed);
    // The branches are exclusive, so a pass carries out one action: moving comes before changing,
    // changing before cancel, and cancel before confirm. Draw follows in any case, even on the
    // pass that leaves.
    if (p & (kPadUp | kPadDown)) {
        Se_Play(0, 0);
        // Clearing the counters makes the bar lines and the help text grow again from nothing
        // beside the new item.
        s.page_speed = s.page_slide = s.bar_line1 = s.bar_line2 = s.bar_text = s.page_spare = 0;
        s.bar_step = 0;
        const i16 c = s.item_cursor;
        s.item_cursor = (p & kPadUp) ? static_cast<i16>(c <= 0 ? 2 : c - 1) : static_cast<i16>(c >= 2 ? 0 : c + 1);
    } else if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, 0);
        switch (s.item_cursor) {
            case 1: StepMode((p & kPadRight) ? 1 : -1); break;
            case 2:
                // Without windowed support in the working copy the mode cannot be switched, and
                // the press only makes its sound.
                if (g_u32(kOptDispWindowed) != 0) {
                    g_set_u32(kOptDispFullScreen, g_u32(kOptDispFullScreen) != 0 ? 0 : 1);
                    StepMode(0);
                }
                break;
            case 0:
                // The card can be changed only when the count is exactly 2. Cards are numbered
                // from 1, so stepping on from 2 gives 3 and wraps to 1; left and right do the same
                // here.
                if (g_u32(kAdapterCount) == 2) {
                    u32 a = g_u32(kOptDispAdapter) + 1;
                    if (a > 2) a = 1;
                    g_set_u32(kOptDispAdapter, a);
                    StepMode(0);
                    // Tested after StepMode because that call may rewrite the windowed word for
                    // the new card. If it is then zero, a window is not possible and full screen
                    // is forced.
                    if (g_u32(kOptDispWindowed) == 0 && g_u32(kOptDispFullScreen) == 0)
                        g_set_u32(kOptDispFullScreen, 1);
                }
                break;
            default: break;
        }
    } else if (p & kPadCancel) {
        Se_Play(0, 1);
        BackToList(s);
        // Reloads the working copy from the values in force, so abandoned changes do not show up
        // when the page is opened again.
        Opt_DisplayCopy();
    } else if (p & (kPadConfirm | kPadPause)) {
        Se_Play(0, 2);
        BackToList(s);
        // PcVid_Apply takes no arguments, so the new values must be in force before it is called.
        // An unchanged copy skips both steps.
        if (Differs()) {
            CommitCopy();
            PcVid_Apply();
        }
    }
    Draw(state);
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_options_display, VSN_ROUTINE(Opt_Display));

VSN_IMAGE_TABLES(frontend_options_display) {
    b.words(kOptDispScreenNames, {b.pool_string("WINDOW MODE"), b.pool_string("FULL SCREEN")});
    // The order must follow the item numbers used in Opt_Display: 0 card, 1 resolution, 2 screen
    // mode.
    b.words(kOptDispHelpTable,
            {b.pool_string("display card"), b.pool_string("screen resolution"), b.pool_string("screen mode")});
    b.string(kOptDispModeFormat, "%dx%dx%d");
}

}  // namespace
