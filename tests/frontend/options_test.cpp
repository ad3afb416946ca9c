// The options screen: presses through the list and the sound and reset
// pages, leaving to a title or back towards play, the binding backup and the
// display copy, the trails against a model, the text widths, the packets of
// the pages, the way back into the room and the reset through the real loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "frontend/options.h"
#include "frontend/pc_input.h"
#include "frontend/video_modes.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/glyph_textures.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"
#include "support/guest_machine.h"
#include "support/ot_reader.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"

#include "options_fixture.h"

using namespace sound_test;
using namespace optfx;

namespace {

// ---- presses -------------------------------------------------------------------

TEST_F(OptionsTest, PressesMoveTheListThePagesAndTheOptionBytes) {
    // A row gives the volumes to start from, one pad word per pass, and what must hold after the
    // last pass. A -1 in stereo, se_after or bgm_after skips that check instead of comparing with
    // the starting value. The list in sounds is the whole expected sequence, so a key that must
    // stay silent shows as a missing entry. For "effect volume down" the five presses after pass 0
    // give five sounds, {0, 2, 0, 0, 0}, and two lefts take 15 to 13.
    struct Case {
        const char* what;
        std::vector<u16> presses;  // one per pass; pass 0 initialises
        u8 se, bgm;
        u8 state, cursor;
        int stereo, se_after, bgm_after;  // -1: as it was
        std::vector<int> sounds;
        u8 answer = 0;
    } cases[] = {
        {"up from the first entry wraps to Exit Screen", {0, kUp}, 15, 15, 1, 4, -1, -1, -1, {0}},
        {"down twice", {0, kDown, kDown}, 15, 15, 1, 2, -1, -1, -1, {0, 0}},
        {"stereo toggles on left and right",
         {0, kDown, kConfirm, kRight, kLeft, kRight},
         15,
         15,
         2,
         1,
         0,
         -1,
         -1,
         {0, 2, 0, 0, 0}},
        {"effect volume at 15: right changes nothing and is silent",
         {0, kDown, kConfirm, kDown, kRight},
         15,
         15,
         2,
         1,
         1,
         15,
         -1,
         {0, 2, 0}},
        {"effect volume down", {0, kDown, kConfirm, kDown, kLeft, kLeft}, 15, 15, 2, 1, 1, 13, -1, {0, 2, 0, 0, 0}},
        {"music volume at 0: left is silent", {0, kDown, kConfirm, kUp, kLeft}, 15, 0, 2, 1, 1, 15, 0, {0, 2, 0}},
        {"music volume up from 14 stops at 15",
         {0, kDown, kConfirm, kUp, kRight, kRight},
         15,
         14,
         2,
         1,
         1,
         15,
         15,
         {0, 2, 0, 0}},
        {"the sound page's confirm goes back to the list",
         {0, kDown, kConfirm, kConfirm},
         15,
         15,
         1,
         1,
         1,
         15,
         15,
         {0, 2, 2}},
        {"the sound page's cancel goes back to the list",
         {0, kDown, kConfirm, kCancel},
         15,
         15,
         1,
         1,
         1,
         15,
         15,
         {0, 2, 1}},
        {"keys wait while the list slides back in (offset 42, 28, 12)",
         {0, kDown, kConfirm, 0, 0, 0, 0, 0, kCancel, kDown, kDown, kDown},
         15,
         15,
         1,
         1,
         1,
         15,
         15,
         {0, 2, 1}},
        {"the list takes keys again once in place",
         {0, kDown, kConfirm, 0, 0, 0, 0, 0, kCancel, kDown, kDown, kDown, kDown},
         15,
         15,
         1,
         2,
         1,
         15,
         15,
         {0, 2, 1, 0}},
        {"reset: confirm on no acts as cancel, cursor on the reset entry",
         {0, kUp, kUp, kConfirm, kConfirm},
         15,
         15,
         1,
         3,
         1,
         15,
         15,
         {0, 0, 2, 2, 1}},
        {"reset: cancel", {0, kUp, kUp, kConfirm, kCancel}, 15, 15, 1, 3, 1, 15, 15, {0, 0, 2, 1}},
        {"reset: a direction toggles the answer",
         {0, kUp, kUp, kConfirm, kRight},
         15,
         15,
         2,
         3,
         1,
         15,
         15,
         {0, 0, 2, 0},
         1},
        {"reset: two directions toggle it back",
         {0, kUp, kUp, kConfirm, kRight, kDown},
         15,
         15,
         2,
         3,
         1,
         15,
         15,
         {0, 0, 2, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        // SetUp and TearDown run by hand for each row, on top of the pair gtest runs around the
        // whole test, so both must bear being repeated. Without them the cursor, settings and
        // recorded sounds of one row would leak into the next.
        SetUp();
        // The volumes go in before the task starts, so that the edge rows (15 going up, 0 going
        // down) meet their limit on the first press that could change them.
        Settings().effect_volume = c.se;
        Settings().music_volume = c.bgm;
        Task_Start(0, rid::Option_Task);
        for (u16 p : c.presses) Pass(p);
        EXPECT_EQ(Opt().state, c.state) << c.what;
        EXPECT_EQ(Opt().cursor, c.cursor) << c.what;
        EXPECT_EQ(Opt().answer, c.answer) << c.what;
        if (c.stereo >= 0) {
            EXPECT_EQ(Settings().stereo, c.stereo) << c.what;
        }
        if (c.se_after >= 0) {
            EXPECT_EQ(Settings().effect_volume, c.se_after) << c.what;
        }
        if (c.bgm_after >= 0) {
            EXPECT_EQ(Settings().music_volume, c.bgm_after) << c.what;
        }
        // The vectors are compared whole, which checks the number and order of the sounds as well
        // as their ids.
        EXPECT_EQ(sounds_, c.sounds) << c.what;
        EXPECT_EQ(g_u32(kFrameDividerWord), 2u) << c.what << ": the screen runs at divider 2";
        TearDown();
    }
}

// The fields are filled with non-zero values first, so the zeros read afterwards can only come
// from the confirm press. The cursor is still on entry 0 here, so the confirm opens the first page
// and state becomes 2.
TEST_F(OptionsTest, ConfirmClearsThePageCountersAndCursors) {
    Task_Start(0, rid::Option_Task);
    Pass(0);
    Opt().answer = 1;
    Opt().bar_step = 3;
    Opt().bar_text = 99;
    Opt().page_spare = 7;
    Opt().item_cursor = 4;
    Opt().sound_cursor = 2;
    Opt().page_speed = 6;
    Pass(kConfirm);
    EXPECT_EQ(Opt().state, 2);
    EXPECT_EQ(Opt().answer, 0);
    EXPECT_EQ(Opt().bar_step, 0);
    EXPECT_EQ(Opt().bar_text, 0);
    EXPECT_EQ(Opt().page_spare, 0);
    EXPECT_EQ(Opt().item_cursor, 0);
    EXPECT_EQ(Opt().sound_cursor, 0);
    EXPECT_EQ(Opt().page_speed, 0);
    // The page shown tints the screen.
    Pass(0);
    EXPECT_EQ(Gs().tint[0], 160);
    EXPECT_EQ(Gs().tint[2], 160);
    EXPECT_EQ(Gs().tint_extra[0], 0);
}

TEST_F(OptionsTest, LeavingRestoresTheDividerAndGoesToATitleOrBackTowardsPlay) {
    // The divider of a row is both the value set before the screen opens and the value expected
    // after it leaves, while the screen itself runs at 2. The rows use 0, 2 and 3, so restoring a
    // fixed number would fail at least one of them. from_play goes into screen_data_mark, which
    // decides between the title and the way back to play.
    struct Case {
        const char* what;
        std::vector<u16> presses;
        u8 from_play;
        u32 divider;
        const char* change;
        std::vector<int> sounds;
    } cases[] = {
        {"Exit Screen from a title", {0, kUp, kConfirm, 0}, 0, 0, "Task_Change TitleTask", {0, 2}},
        {"cancel from a title", {0, kCancel, 0}, 0, 0, "Task_Change TitleTask", {1}},
        {"cancel from play", {0, kCancel, 0}, 1, 2, "Task_Change Opt_ToGame", {1}},
        {"Exit Screen from play", {0, kUp, kConfirm, 0}, 1, 3, "Task_Change Opt_ToGame", {0, 2}},
    };
    for (const Case& c : cases) {
        SetUp();
        g_set_u32(kFrameDividerWord, c.divider);
        Gs().screen_data_mark = c.from_play;
        // The two settings, the flags and the held pad word get non-zero values before the start,
        // so that each change on leaving, and each value that must be left alone, can be told
        // apart from an untouched zero.
        Settings().flashes_off = 1;
        Settings().auto_target_off = 1;
        Flag_Set(kFlagClockStopped, 1);
        Flag_Set(2, 9, 1);
        g_set_u16(kPad1Held, 0x1234);
        Task_Start(0, rid::Option_Task);
        for (u16 p : c.presses) {
            Pass(p);
            // The passes stop once the trace ends with a task change, as the options task has then
            // been replaced. rfind with position 0 matches at the start of the string only, so
            // this is a prefix test.
            if (!g_trace.empty() && g_trace.back().rfind("Task_Change", 0) == 0) break;
        }
        EXPECT_TRUE(Has(c.change)) << c.what;
        EXPECT_EQ(g_u32(kFrameDividerWord), c.divider) << c.what;
        EXPECT_EQ(Flag_Check(2, 9), 0u) << c.what;
        EXPECT_EQ(sounds_, c.sounds) << c.what;
        // The two ways out differ. Towards play the stopped clock is released and the auto target
        // and flash settings are carried into their flags, with the held pad word kept. Towards a
        // title the clock flag stays set and the held pad word is cleared.
        if (c.from_play) {
            EXPECT_EQ(Flag_Check(kFlagClockStopped), 0u) << c.what;
            EXPECT_EQ(Flag_Check(kFlagNoAutoTarget), 1u) << c.what;
            EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u) << c.what;
            EXPECT_EQ(g_u16(kPad1Held), 0x1234) << c.what << ": the pad words stay";
        } else {
            EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u) << c.what;
            EXPECT_EQ(g_u16(kPad1Held), 0) << c.what;
        }
        TearDown();
    }
}

TEST_F(OptionsTest, ResetYesWaitsTenPassesThenRaisesTheRequestOnly) {
    Task_Start(0, rid::Option_Task);
    // From entry 0 the first up wraps to 4 and the second reaches 3, the reset entry. Confirm
    // opens its page with the answer at 0, and left toggles it to 1.
    for (u16 p : {u16{0}, kUp, kUp, kConfirm, kLeft}) Pass(p);
    ASSERT_EQ(Opt().answer, 1);
    Pass(kConfirm);
    // The pass that takes the confirm is not counted. The flag is read before each of the next
    // nine passes and once more after them, and it must still be 0; the tenth pass raises it.
    // State 2 and cursor 3 afterwards show that the page stays open and the task only asks for the
    // reset.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Flag_Check(kFlagResetRequest), 0u) << i;
        Pass(0);
    }
    EXPECT_EQ(Flag_Check(kFlagResetRequest), 0u);
    Pass(0);
    EXPECT_EQ(Flag_Check(kFlagResetRequest), 1u);
    EXPECT_EQ(Opt().state, 2);
    EXPECT_EQ(Opt().cursor, 3);
}

// ---- init -------------------------------------------------------------------------

TEST_F(OptionsTest, InitBacksUpTheNineBindingsAndCopiesTheDisplayValues) {
    PcIn_DefaultKeys();
    // The two changed bindings are the first and the last of the nine in backup order, so a backup
    // that starts or stops one place off is caught by the two fixed values checked below.
    PcIn_SetBinding(0x20, 0x39);
    PcIn_SetBinding(0x800, 0x1C);
    // Pairs of source address and value. Their order must match that of copy[] further down, since
    // the two are compared by index.
    const u32 video[7][2] = {{kVideoChoice, 1},
                             {kVideoFullScreen, 1},
                             {kVideoWidth, 640},
                             {kVideoHeight, 480},
                             {kVideoDepth, 16},
                             {kCurrentHardware, 1},
                             {kCurrentAdapterName, 0x4E0100}};
    for (const auto& v : video) g_set_u32(v[0], v[1]);
    // All four bytes start as 0xFF, so reading the word back as 1 proves that each was written:
    // the lowest byte is the state, 1, and the other three are 0.
    g_set_u32(kOptionState, 0xFFFFFFFF);
    Opt_Init(kOptionState);
    EXPECT_EQ(g_u32(kOptionState), 1u) << "state 1, cursor 0 and the two bytes after";
    // The order of these pad bits is the order of the backup bytes. Each backup entry is one byte,
    // hence the comparison with the low byte of the binding.
    const u16 bits[9] = {0x20, 0x40, 0x10, 0x08, 0x02, 0x04, 0x01, 0x100, 0x800};
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(g_u8(kOptBindingBackup + k), PcIn_GetBinding(bits[k]) & 0xFF) << k;
    EXPECT_EQ(g_u8(kOptBindingBackup + 0), 0x39);
    EXPECT_EQ(g_u8(kOptBindingBackup + 8), 0x1C);
    const GuestAddr copy[7] = {kOptDispAdapter, kOptDispFullScreen, kOptDispWidth, kOptDispHeight,
                               kOptDispDepth,   kOptDispWindowed,   kOptDispRecord};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(g_u32(copy[i]), video[i][1]) << i;
}

// ---- drawing ----------------------------------------------------------------------

// The model of one trail pass written apart from the routine.
struct TrailModel {
    // Point 49 is the head and point 0 the end of the tail. The values are kept as i32 so that a
    // step past 0 goes negative and can be clamped, for example x 10 less 50 gives -40 and then 0.
    i32 x[50], y[50];
    void Step(bool odd) {
        // This return has to come before the draws: an even pass takes no random numbers, and
        // drawing here would put the model out of step with the routine.
        if (!odd) return;
        // The direction is drawn first and the distance second, and swapping them would give
        // another path. With r = 3 and n = 200 the head moves down by 200 % 96 = 8.
        const u32 r = Rand8() & 3;
        const u32 n = Rand8() & 0xFF;
        if (r == 2) y[49] -= n % 96;
        if (r == 3) y[49] += n % 96;
        if (r == 1) x[49] += n % 120;
        if (r == 0) x[49] -= n % 120;
        x[49] = std::clamp(x[49], 0, 244);
        y[49] = std::clamp(y[49], 0, 144);
    }
};

TEST_F(OptionsTest, TrailsFollowTheirHeadOnOddPassesAgainstAModel) {
    // The x values start after the four leading bytes and take 50 * 2 = 0x64 bytes, so the y
    // values begin at 4 + 0x64 = 0x68.
    const GuestAddr xs = kOptionState + 4, ys = kOptionState + 0x68;
    TrailModel m{};
    for (u32 i = 0; i < 50; ++i) {
        m.x[i] = static_cast<i32>(i * 5);
        m.y[i] = static_cast<i32>(140 - i);
        g_set_u16(xs + 2 * i, static_cast<u16>(m.x[i]));
        g_set_u16(ys + 2 * i, static_cast<u16>(m.y[i]));
    }
    g_set_u16(kRand8State, 0x3A7F);
    for (u32 pass = 0; pass < 40; ++pass) {
        Gs().frame_counter = pass;
        const bool odd = (pass & 1) != 0;
        // The model and the routine share one generator. The model draws first, its end state is
        // kept in after, and the seed is put back so that Opt_Lines draws the same numbers. Equal
        // end states then show that it drew equally often.
        const u16 seed = g_u16(kRand8State);
        m.Step(odd);
        const u16 after = g_u16(kRand8State);
        g_set_u16(kRand8State, seed);
        // Every third pass runs in state 2, which changes the page value of the mode packet but
        // must leave the movement of the trails alone.
        Opt().state = pass % 3 == 0 ? 2 : 1;
        FrameBuffers();
        Opt_Lines(kOptionState, xs, ys);
        ASSERT_EQ(g_u16(kRand8State), after) << pass << ": two draws on odd passes, none on even";
        // Slot 900: the mode packet linked last is walked first, then the lines from j = 49 down.
        std::vector<GuestAddr> drawn;
        // The chain of slot 900 runs on into the table entry of slot 899, so reaching that address
        // means the packets of slot 900 are finished.
        const GuestAddr slot = SceneOt_Addr(0) + 4 * 900;
        for (GuestAddr n = Link_Next(g_u32(slot)); n != Link_Next(SceneOt_Addr(0) + 4 * 899) && n != 0;
             n = Link_Next(g_u32(n))) {
            if (n == SceneOt_Addr(0) + 4 * 899) break;
            drawn.push_back(n);
        }
        // One mode packet and 49 lines, as 50 points have 49 gaps between them.
        ASSERT_EQ(drawn.size(), 50u) << pass;
        const DrawModePacket& mode = g_ref<DrawModePacket>(drawn[0]);
        EXPECT_EQ(mode.tpage & 0xFF, Opt().state == 2 ? 5 : 0x25) << pass;
        for (u32 j = 1; j < 50; ++j) {
            // Line j lies at drawn[50 - j]: j = 49 follows the mode packet at index 1 and j = 1 is
            // last. The colour fades towards the tail, so j = 40 has red 10 and green 20, with
            // green 19 at its other end.
            const LineG2& l = g_ref<LineG2>(drawn[50 - j]);
            ASSERT_EQ(l.head.code, 0x52);
            EXPECT_EQ(l.head.r, j >> 2);
            EXPECT_EQ(l.head.g, j >> 1);
            EXPECT_EQ(l.rgb1.g, (j - 1) >> 1);
            EXPECT_EQ(l.xyz0.x, static_cast<f32>(m.x[j] + 48)) << pass << " " << j;
            EXPECT_EQ(l.xyz0.y, static_cast<f32>(m.y[j] + 48)) << pass << " " << j;
            EXPECT_EQ(l.xyz1.x, static_cast<f32>(m.x[j - 1] + 48)) << pass << " " << j;
            EXPECT_EQ(l.xyz0.z, 0.01f);
            // The shift comes after the comparison because the lines join the points as they were
            // before it. Going upwards, point j is copied before it is overwritten, so each point
            // takes the old place of its neighbour and point 48 ends up on the head.
            if (odd) {
                m.x[j - 1] = m.x[j];
                m.y[j - 1] = m.y[j];
            }
        }
        for (u32 i = 0; i < 50; ++i) {
            ASSERT_EQ(g_i16(xs + 2 * i), m.x[i]) << pass << " " << i;
            ASSERT_EQ(g_i16(ys + 2 * i), m.y[i]) << pass << " " << i;
        }
    }
}

TEST_F(OptionsTest, TextWidthsSumTheGlyphsAndKeepTheWidestLine) {
    for (u32 c = 0; c < kGlyphWidthCount; ++c) g_set_f32(kGlyphWidths + 4 * c, 5.0f + static_cast<f32>(c % 4));
    const GuestAddr t8 = 0x610000, t16 = 0x611000;
    const char* text = "ab c\nabcd";  // a 'a'=97%4=1 -> 6, b 7, c 8, d 5
    g_write(t8, text, static_cast<u32>(std::strlen(text) + 1));
    // Units 0x0000 and 0x4000 together add one glyph 0 to the width, 5 as shipped and 4 with
    // spacing 1, and 0xF000 ends the text. The spacing is taken off each glyph: the second row
    // expects 2 + 5 + 6 + 4 + 7 = 24.
    const u16 units[] = {'a', 'b', 0x0000, 0x4000, 'c', 0xF000};
    g_write(t16, units, sizeof units);
    struct Case {
        const char* what;
        f32 start, spacing, blank;
        f32 w8, w16;
    } cases[] = {
        // The constants that ship are 0.0.
        {"as shipped", 0, 0, 0, 6 + 7 + 8 + 5, 6 + 7 + 5 + 8},
        {"start, spacing and blank", 2, 1, 3, 2 + 5 + 6 + 7 + 4, 2 + 5 + 6 + 4 + 7},
    };
    for (const Case& c : cases) {
        g_set_f32(kOptWidthStart, c.start);
        g_set_f32(kOptWidthSpacing, c.spacing);
        g_set_f32(kOptWidthBlank, c.blank);
        EXPECT_FLOAT_EQ(Text_Width(t8), c.w8) << c.what;
        EXPECT_FLOAT_EQ(Opt_TextWidth(t16), c.w16) << c.what;
    }
    // The first line is the widest when it is longer.
    const char* wide = "abcdabcd\nab";
    g_write(t8, wide, static_cast<u32>(std::strlen(wide) + 1));
    // The blank width is still 3 from the last row, which does no harm as the new text has no
    // blank in it.
    g_set_f32(kOptWidthStart, 0);
    g_set_f32(kOptWidthSpacing, 0);
    EXPECT_FLOAT_EQ(Text_Width(t8), 2 * (6 + 7 + 8 + 5));
    EXPECT_FLOAT_EQ(Text_Width(0), 0.0f);
}

TEST(OptionsImage, TheTablesAndTextsAreInTheImage) {
    FreshGuest();
    // The index is the state byte: 1 runs the list and 2 the open page. The page table below is
    // indexed by the list cursor in the same way, so entry 1 is sound, 3 the reset and 4 leaves.
    const u32 states[4] = {rid::Opt_Init, rid::Opt_List, rid::Opt_Page, rid::Opt_Leave};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(kOptStateTable + 4 * i), states[i]);
    const u32 pages[5] = {rid::Opt_Controller, rid::Opt_Sound, rid::Opt_Display, rid::Opt_Quit, rid::Opt_Leave};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_u32(kOptPageTable + 4 * i), pages[i]);
    EXPECT_EQ(g_u16(kOptPadBits + 2 * 7), 0x100);
    // "Reset Game?": letters, the blank as 0, '?' and the end unit.
    const u16 want[] = {'R', 'e', 's', 'e', 't', 0, 'G', 'a', 'm', 'e', '?', 0xF000};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(g_u16(kOptTextResetGame + 2 * i), want[i]) << i;
    EXPECT_EQ(g_u16(kOptTextAudio - 2), 0xF000) << "each text ends where the next begins";
    EXPECT_EQ(g_u8(kOptCreditLine), 0);
}

// The packets of one slot of the scene table in drawing order.
std::vector<GuestAddr> SlotPackets(u32 slot) {
    std::vector<GuestAddr> out;
    // Slot 0 has no lower slot to run into, so its packets end at the end node. Packets come out
    // with the last linked first, which is why the tests below index them backwards.
    const GuestAddr end = slot == 0 ? kOtEndNode : SceneOt_Addr(0) + 4 * (slot - 1);
    for (GuestAddr n = Link_Next(g_u32(SceneOt_Addr(0) + 4 * slot)); n != end && n != kOtEndNode;
         n = Link_Next(g_u32(n)))
        out.push_back(n);
    return out;
}

// The sprites (not the mode packets) among a slot's packets.
std::vector<SpritePacket> Sprites(u32 slot) {
    std::vector<SpritePacket> out;
    // The code byte sits at offset 7. Masking its low two bits lets semi-transparent sprites
    // through along with the opaque ones.
    for (GuestAddr p : SlotPackets(slot))
        if ((g_u8(p + 7) & 0xFC) == kCodeSprite) out.push_back(g_ref<SpritePacket>(p));
    return out;
}
u32 Glyphs(u32 slot) {
    u32 n = 0;
    for (GuestAddr p : SlotPackets(slot)) n += (g_u8(p + 7) & 0xFC) == kCodeGlyphQuad;
    return n;
}

TEST_F(OptionsTest, TheListDrawsTheCursorEntryAndTheOthersAtTheirPlaces) {
    // A one-frame list of 16 x 8 at every list address of the entries.
    const GuestAddr lists[] = {0x65F508, 0x65F510, 0x65F518, 0x65F520, 0x65F528, 0x65FBF0, 0x65FC50, 0x65FC28,
                               0x65FC70, 0x65FC88, 0x65FC98, 0x65FCE0, 0x65FD20, 0x65FD60, 0x65FDA0};
    // The frames have no offset of their own, so the packet positions are the places the drawing
    // code chose.
    for (GuestAddr a : lists) g_ref<SpriteFrame>(a) = SpriteFrame{0, 0, 16, 8, 0, 0, 1, 0};
    struct Case {
        const char* what;
        u8 state;
        i16 slide;
        // A pulse depends on the frame counter, so the counter has to stay the same between
        // building this table and drawing.
        u32 cursor_colour;
        u32 glyphs;
    } cases[] = {
        {"the list", 1, 0, Color_Pulse(0x606060, 0x303030, 4), 1},
        {"a page open and the list slid out by 30", 2, 30, 0x606060, 0},
    };
    for (const Case& c : cases) {
        FrameBuffers();
        Opt().state = c.state;
        Opt().cursor = 2;
        Opt().slide = c.slide;
        Opt().desc_units = 0;
        Opt_Draw(kOptionState);
        // The cursor entry has the same -3 per entry as the others, -6 for entry 2, but slides
        // left by a sixth of the slide. At slide 30 that is -11, so the icon goes from x 198 to
        // 193, while the others move right by 60.
        const i32 o = -6 - c.slide / 6;
        // The cursor entry: icon in slot 10, label and marker in slot 50.
        const auto icon = Sprites(10);
        ASSERT_EQ(icon.size(), 1u) << c.what;
        EXPECT_EQ(icon[0].pos.x, static_cast<f32>(o + 204)) << c.what;
        EXPECT_EQ(icon[0].pos.y, 92.0f) << c.what;
        EXPECT_EQ(icon[0].clut, 0x7C01) << c.what;
        EXPECT_EQ(icon[0].head.code, kCodeSprite) << c.what;
        EXPECT_EQ(icon[0].head.r, c.cursor_colour & 0xFF) << c.what;
        const auto fifty = Sprites(50);
        ASSERT_EQ(fifty.size(), 2u) << c.what;
        // Linked last, walked first: the marker, then the label.
        EXPECT_EQ(fifty[0].pos.x, 208.0f) << c.what;
        EXPECT_EQ(fifty[0].head.code, kCodeSprite | kCodeSemi) << c.what;
        EXPECT_EQ(fifty[0].clut, 0x7C02) << c.what;
        EXPECT_EQ(fifty[1].pos.x, static_cast<f32>(o + 197)) << c.what;
        EXPECT_EQ(fifty[1].pos.y, 89.0f) << c.what;
        EXPECT_EQ(fifty[1].clut, 0x7C00) << c.what;
        // The other four: icons in 800, labels and markers in 850, dim and semi-transparent.
        const auto icons = Sprites(800);
        ASSERT_EQ(icons.size(), 4u) << c.what;
        const i32 others[4] = {4, 3, 1, 0};  // walked from the last linked
        for (u32 k = 0; k < 4; ++k) {
            const i32 i = others[k];
            EXPECT_EQ(icons[k].pos.x, static_cast<f32>(2 * c.slide - 3 * i + 204)) << c.what << " " << i;
            EXPECT_EQ(icons[k].pos.y, static_cast<f32>(44 + 24 * i)) << c.what;
            EXPECT_EQ(icons[k].head.code, kCodeSprite | kCodeSemi) << c.what;
            EXPECT_EQ(icons[k].head.r, 0x30) << c.what;
        }
        const auto rest = Sprites(850);
        ASSERT_EQ(rest.size(), 8u) << c.what;
        EXPECT_EQ(rest[0].pos.x, static_cast<f32>(2 * c.slide + 208)) << c.what << ": markers are not shifted by i";
        EXPECT_EQ(rest[1].pos.x, static_cast<f32>(2 * c.slide - 12 + 197)) << c.what;
        // The background at slot 1023 and the description in the list state only.
        const auto back = Sprites(1023);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].pos.x, 32.0f);
        EXPECT_EQ(back[0].w, 256);
        EXPECT_EQ(back[0].h, 240);
        EXPECT_EQ(back[0].head.code, kCodeSprite | kCodeSemi);
        EXPECT_EQ(Glyphs(1), c.glyphs) << c.what;
        // The description counter moves on in both rows, even with a page open, when no glyph is
        // drawn.
        EXPECT_EQ(Opt().desc_units, 1) << c.what;
    }
}

TEST_F(OptionsTest, TheSoundPageColoursFollowTheCursorAndTheChoice) {
    struct Case {
        i16 cursor;
        u8 stereo;
        // The choice in force pulses while the cursor is on its row and is a steady 0x505050
        // otherwise; the other choice stays at 0x202020.
        u32 stereo_colour, mono_colour;
    } cases[] = {
        {0, 1, Color_Pulse(0xC0C0, 0x4040, 4), 0x202020},
        {0, 0, 0x202020, Color_Pulse(0xC0C0, 0x4040, 4)},
        {1, 1, 0x505050, 0x202020},
        {2, 0, 0x202020, 0x505050},
    };
    for (const Case& c : cases) {
        FrameBuffers();
        // With no press pending, Opt_Sound draws the given cursor and choice without changing them
        // first.
        g_set_u16(kPad1Pressed, 0);
        Opt().sound_cursor = c.cursor;
        Settings().stereo = c.stereo;
        Opt_Sound(kOptionState);
        // The glyphs of slot 1 by their place: "STEREO" at x 50, y 100; "MONAURAL" at x 150.
        u32 stereo = 0xFFFFFFFF, mono = 0xFFFFFFFF;
        for (GuestAddr p : SlotPackets(1)) {
            if ((g_u8(p + 7) & 0xFC) != kCodeGlyphQuad) continue;
            const f32 x = g_f32(p + 8), y = g_f32(p + 12);
            // The top byte of this word is the packet code and is masked off. A 24-bit colour can
            // never equal the 0xFFFFFFFF start value, so a missing text fails the comparison.
            const u32 colour = g_u32(p + 4) & 0xFFFFFF;
            if (y == 100.0f && x == 50.0f) stereo = colour;
            if (y == 100.0f && x == 150.0f) mono = colour;
        }
        EXPECT_EQ(stereo, c.stereo_colour) << c.cursor << " " << int(c.stereo);
        EXPECT_EQ(mono, c.mono_colour) << c.cursor << " " << int(c.stereo);
    }
}

// The lines of slot 50 as {x0, y0, x1, y1}.
std::vector<std::vector<f32>> Lines50() {
    std::vector<std::vector<f32>> out;
    for (GuestAddr p : SlotPackets(50))
        if ((g_u8(p + 7) & 0xFC) == kCodeLineF2) {
            const LineF2& l = g_ref<LineF2>(p);
            out.push_back({l.xyz0.x, l.xyz0.y, l.xyz1.x, l.xyz1.y});
        }
    return out;
}

TEST_F(OptionsTest, TheResetPageLinesGrowByTheirSpeedToTheAnswersLengths) {
    for (u8 answer : {0, 1}) {
        g_fill(kOptionState, 0, sizeof(OptionState));
        Opt().state = 2;
        Opt().cursor = 3;
        Opt().answer = answer;
        g_set_u16(kPad1Pressed, 0);
        // The yes answer sits higher on the page, so its vertical line is shorter: from y 60 it
        // ends at 104, against 144 for no.
        const i32 top = answer ? 44 : 84, row = answer ? 98 : 136;
        i32 speed = 0, line1 = 0, line2 = 0, step = 0;
        for (int pass = 0; pass < 20; ++pass) {
            speed += 2;
            if (step == 0) {
                line1 += speed;
                if (line1 >= top) line1 = top, step = 1;
            } else if (step == 1) {
                line2 += speed;
                if (line2 >= 100) line2 = 100, step = 2;
            }
            FrameBuffers();
            Opt_Quit(kOptionState);
            ASSERT_EQ(Opt().bar_line1, line1) << int(answer) << " " << pass;
            ASSERT_EQ(Opt().bar_line2, line2) << int(answer) << " " << pass;
            ASSERT_EQ(Opt().bar_step, step) << int(answer) << " " << pass;
            // Walked last-linked first: the long rule, then the horizontal, then the vertical line.
            const auto lines = Lines50();
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[2], (std::vector<f32>{32, 60, 32, static_cast<f32>(60 + line1)})) << pass;
            EXPECT_EQ(lines[1], (std::vector<f32>{28, static_cast<f32>(row), static_cast<f32>(28 + line2),
                                                  static_cast<f32>(row)}))
                << pass;
            EXPECT_EQ(lines[0], (std::vector<f32>{20, 76, 232, 76}));
        }
        EXPECT_EQ(step, 2);
        // The chosen entry is lit: yes at (84, 94), no at (88, 132), in slot 2.
        g_ref<SpriteFrame>(0x65FBC0) = SpriteFrame{0, 0, 16, 8, 0, 0, 1, 0};
        g_ref<SpriteFrame>(0x65FBC8) = SpriteFrame{0, 0, 16, 8, 0, 0, 1, 0};
        FrameBuffers();
        Opt_Quit(kOptionState);
        const auto entries = Sprites(2);
        ASSERT_EQ(entries.size(), 2u);
        const SpritePacket& no = entries[0];  // linked last
        const SpritePacket& yes = entries[1];
        EXPECT_EQ(yes.pos.x, 84.0f);
        EXPECT_EQ(no.pos.y, 132.0f);
        EXPECT_EQ(yes.head.r, answer ? 0x80 : 0x30);
        EXPECT_EQ(no.head.r, answer ? 0x30 : 0x80);
    }
}

}  // namespace
