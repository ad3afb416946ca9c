// The controller page and the key page: the layout reaching the pad map both
// ways round, step mode renaming row 1, the key swap, restore against
// defaults, and the key-name work.
#include <gtest/gtest.h>

#include <SDL.h>

#include <span>
#include <vector>

#include "frontend/options_keys.h"
#include "frontend/pc_input.h"
#include "options_fixture.h"
#include "platform/input.h"
#include "state/game_flags.h"
#include "support/ot_reader.h"
#include "support/headless_video.h"
#include "ui/menu_draw.h"
#include "world/game_text.h"

#include <algorithm>
#include <string>

namespace {

using namespace optfx;

// These are DirectInput key codes, the numbering bindings are stored in. Presses are simulated
// with SDL scancodes instead, so a test that presses SDL_SCANCODE_Q expects 0x10 in the binding.
constexpr u32 kKeyQ = 0x10, kKeyA = 0x1E;

// Calls the page function directly rather than through the task scheduler. Each test starts on
// item 0 of the controller page with default bindings, and sets key_open itself or confirms item 3
// to reach the key page.
class OptKeysTest : public OptionsTest {
   protected:
    void SetUp() override {
        OptionsTest::SetUp();
        PcIn_DefaultKeys();
        PcIn_DefaultPad();
        Opt().state = 2;
        Opt().cursor = 0;
        // Cancel on the key page puts back what this table holds, one byte per row, so it has to
        // match the bindings in force when a test begins.
        for (u32 k = 0; k < kOptKeyRows; ++k) g_set_u8(kOptBindingBackup + k, static_cast<u8>(PcIn_GetBinding(Bit(k))));
        // The name texts, boxes and connectors are worked out from the bindings, so this comes
        // after the defaults are set. A test that changes bindings by hand must call it again
        // before reading them.
        Opt_KeyNames();
        // An empty latch and a dropped last key keep a key left over from an earlier test from
        // being taken as the first binding.
        Latch({});
        Input_TakeLastKey();
    }
    // The pad bit a row stands for, read from a table of 16-bit words. Bindings are looked up by
    // this bit, not by row number.
    static u16 Bit(u32 row) { return g_u16(kOptPadBits + 2 * row); }
    // Replaces the whole keyboard state: a scancode not in the list counts as released, so an
    // empty list lets go of every key.
    static void Latch(const std::vector<SDL_Scancode>& held) {
        std::vector<u8> keys(SDL_NUM_SCANCODES, 0);
        for (SDL_Scancode s : held) keys[s] = 1;
        Input_LatchKeys(keys);
    }
    // One page pass with a press and, optionally, a key that went down.
    void Press(u16 p, SDL_Scancode key = SDL_SCANCODE_UNKNOWN) {
        // Releasing everything first makes the key go down anew, even when the previous press used
        // the same one.
        Latch({});
        if (key != SDL_SCANCODE_UNKNOWN) Latch({key});
        g_set_u16(kPad1Pressed, p);
        FrameBuffers();
        Opt_Controller(kOptionState);
        // Cleared so that the press lasts for one pass only.
        g_set_u16(kPad1Pressed, 0);
    }
    // Looks backwards through the pad map: ten entries of four bytes, the button number first and
    // its pad bits second. Returns the number of the first button that gives exactly these bits,
    // or 0xFFFF when none does.
    static u16 Button(u16 bits) {
        for (u32 i = 0; i < 10; ++i)
            if (g_u16(kPadLayout + 4 * i + 2) == bits) return g_u16(kPadLayout + 4 * i);
        return 0xFFFF;
    }
    // Reads a 16-bit text up to its end unit. The limit of 40 units stops the loop if the end unit
    // is absent.
    static std::vector<u16> Units(GuestAddr t) {
        std::vector<u16> u;
        for (GuestAddr a = t; !Text_IsEnd(g_u16(a)) && u.size() < 40; a += 2) u.push_back(g_u16(a));
        return u;
    }
    // Builds the expected units for a plain string, for comparison with Units().
    static std::vector<u16> Ascii(const char* s) {
        std::vector<u16> u;
        for (; *s; ++s) u.push_back(*s == ' ' ? 0 : static_cast<u16>(*s));  // a blank is unit 0
        return u;
    }
};

// The layout runs from 0 to 2 and starts at 0. Two lefts give 2 and 1, then three rights give 2, 0
// and 1. Each row lists the buttons that must then give 0x20, 0x40, 0x10 and 0x02; in layout 1
// these are 4, 1, 5 and 2.
TEST_F(OptKeysTest, TheLayoutWrapsBothWaysAndReachesThePadMapAtOnce) {
    struct Case {
        u16 press;
        u8 layout;
        u16 b20, b40, b10, b02;
    } cases[] = {{kLeft, 2, 1, 5, 2, 4},
                 {kLeft, 1, 4, 1, 5, 2},
                 {kRight, 2, 1, 5, 2, 4},
                 {kRight, 0, 1, 2, 4, 5},
                 {kRight, 1, 4, 1, 5, 2}};
    for (const Case& c : cases) {
        Press(c.press);
        EXPECT_EQ(Settings().pad_layout, c.layout);
        EXPECT_EQ(Button(0x20), c.b20);
        EXPECT_EQ(Button(0x40), c.b40);
        EXPECT_EQ(Button(0x10), c.b10);
        EXPECT_EQ(Button(0x02), c.b02);
    }
    Press(kCancel);  // the layout stays after leaving
    EXPECT_EQ(Opt().state, 1);
    // The last case left layout 1 in force, where button 4 gives 0x20.
    EXPECT_EQ(Button(0x20), 4);
}

TEST_F(OptKeysTest, TheItemsWrapAndConfirmLeavesOrOpensTheKeyPage) {
    Press(kUp);
    EXPECT_EQ(Opt().item_cursor, 3);
    Press(kDown);
    EXPECT_EQ(Opt().item_cursor, 0);
    // Values other than zero are planted here so that the reset made by a cursor move can be seen.
    Opt().page_slide = 9;
    Opt().bar_step = 2;
    Press(kDown);
    EXPECT_EQ(Opt().item_cursor, 1);
    EXPECT_EQ(Opt().bar_step, 0);
    EXPECT_LE(Opt().page_slide, 1);  // zeroed, then one animation step
    Press(kConfirm);                 // items 0-2: back to the list
    EXPECT_EQ(Opt().state, 1);
    EXPECT_EQ(Opt().cursor, 0);
    EXPECT_EQ(Opt().key_open, 0);
}

// Step mode must change three things together: the setting, its flag and row 1's name. Auto
// targeting shares none of them, so the flag is still 0 after item 2 is changed.
TEST_F(OptKeysTest, StepModeRenamesRowOneAndAutoTargetingOnlyFlipsItsByte) {
    Opt().item_cursor = 1;
    Press(kRight);
    EXPECT_EQ(Settings().step_mode, 1);
    EXPECT_EQ(Flag_Check(kFlagStepMode), 1u);
    EXPECT_EQ(Units(g_u32(kOptPadNames + 4)), Ascii("Cancel/Jet/Step"));
    Press(kLeft);
    EXPECT_EQ(Settings().step_mode, 0);
    EXPECT_EQ(Units(g_u32(kOptPadNames + 4)), Ascii("Cancel/Jet"));
    Opt().item_cursor = 2;
    Press(kRight);
    EXPECT_EQ(Settings().auto_target_off, 1);
    EXPECT_EQ(Flag_Check(kFlagStepMode), 0u);
}

TEST_F(OptKeysTest, ARowTakesAKeyAndTheRowThatHadItTakesTheOldOne) {
    Opt().item_cursor = 3;
    Press(kConfirm);
    ASSERT_EQ(Opt().key_open, 1);
    EXPECT_EQ(Opt().item_cursor, 0);
    const u32 row0 = PcIn_GetBinding(Bit(0)), row3 = PcIn_GetBinding(Bit(3));
    // The swap could not be told apart from no change if both rows held the same key.
    ASSERT_NE(row0, row3);
    ASSERT_NE(row3, 0u);
    // Row 3's key on row 0: the two swap.
    PcIn_SetBinding(Bit(3), kKeyQ);
    // Row 0 held its default key and row 3 now holds Q. Pressing Q gives Q to row 0 and passes the
    // old key of row 0 to row 3, so no function loses its key.
    Press(0, SDL_SCANCODE_Q);
    EXPECT_EQ(PcIn_GetBinding(Bit(0)), kKeyQ);
    EXPECT_EQ(PcIn_GetBinding(Bit(3)), row0);
    EXPECT_EQ(Units(g_u32(kOptKeyTextAddrs)), Ascii("Q"));
    // No key: nothing changes; a direction moves instead of binding.
    Press(0);
    EXPECT_EQ(PcIn_GetBinding(Bit(0)), kKeyQ);
    // When a direction and a key arrive in one pass the direction wins: the cursor goes to row 1,
    // and A is bound neither to the row it left nor to the row it reached.
    Press(kDown, SDL_SCANCODE_A);
    EXPECT_EQ(Opt().item_cursor, 1);
    EXPECT_NE(PcIn_GetBinding(Bit(0)), kKeyA);
    EXPECT_NE(PcIn_GetBinding(Bit(1)), kKeyA);
}

// The backup is taken with Q on row 0, which is not that row's default. That makes a restore from
// the backup distinguishable from a return to the defaults.
TEST_F(OptKeysTest, RestoreBringsBackTheOpeningKeysNotTheDefaults) {
    Opt().key_open = 1;
    PcIn_SetBinding(Bit(0), kKeyQ);  // a binding made before this visit
    for (u32 k = 0; k < kOptKeyRows; ++k) g_set_u8(kOptBindingBackup + k, static_cast<u8>(PcIn_GetBinding(Bit(k))));
    Press(0, SDL_SCANCODE_X);
    Opt().item_cursor = 4;
    Press(0, SDL_SCANCODE_A);
    // Rows 0 to 8 are the keys, so 9 is the item below them. Its choice is moved with right and
    // carried out with confirm.
    Opt().item_cursor = 9;
    Press(kRight);
    Press(kRight);  // defaults: the page stays
    Press(kConfirm);
    EXPECT_EQ(Opt().key_open, 1);
    EXPECT_NE(PcIn_GetBinding(Bit(0)), kKeyQ);
    // Kept to prove at the end that the key brought back by cancel differs from the default.
    const u32 default0 = PcIn_GetBinding(Bit(0));
    Press(0x40);  // cancel restores
    EXPECT_EQ(Opt().key_open, 0);
    // Closing the key page puts the cursor back on the controller page item that opened it.
    EXPECT_EQ(Opt().item_cursor, 3);
    EXPECT_EQ(PcIn_GetBinding(Bit(0)), kKeyQ);
    EXPECT_NE(default0, kKeyQ);
}

TEST_F(OptKeysTest, KeyNamesTakeTheirPlaceOnEvenAndOddRows) {
    for (u32 i = 0; i < kOptKeyRows; ++i) {
        SCOPED_TRACE(i);
        const GuestAddr t = g_u32(kOptKeyTextAddrs + 4 * i);
        EXPECT_GE(t, kOptKeyTextBuffer);
        EXPECT_LT(t, 0x74E294u);
        const i32 v = static_cast<i32>(Opt_TextWidth(t));
        // The number of 12-unit middle tiles, rounded up. For a text 20 wide, n is 31 / 12 = 2; an
        // even row then starts at 9 - 10 + 12 = 11 and an odd row at 309 - 10 - 12 = 287. Boxes
        // grow toward the middle of the screen, and the text shifts by half of that growth.
        const i32 n = (v + 11) / 12;
        EXPECT_EQ(g_i16(kOptKeyX + 2 * i), (i & 1) == 0 ? 9 - v / 2 + 6 * n : 309 - v / 2 - 6 * n);
        const i32 w = static_cast<i32>(Opt_TextWidth(g_u32(kOptPadNames + 4 * i)));
        // Function names are centred on x 160: a name 100 wide starts at 110.
        EXPECT_EQ(g_i16(kOptNameX + 2 * i), 160 - w / 2);
    }
    // A key without a name shows an empty text.
    PcIn_SetBinding(Bit(2), 0xFE);
    Opt_KeyNames();
    EXPECT_TRUE(Units(g_u32(kOptKeyTextAddrs + 8)).empty());
}

std::string Str8(GuestAddr a) { return reinterpret_cast<const char*>(g_ptr(a)); }

TEST_F(OptKeysTest, TheTextsAndTablesReadBack) {
    const char* names[kOptKeyRows] = {"Decide/Check/Attack", "Cancel/Jet", "Sub Weapon", "Aim",
                                      "180 degrees turn",    "Aim change", "Map screen", "Sub screen",
                                      "Pause/Option"};
    // Row 1 reads "Cancel/Jet" because step mode is off in a fresh run; step mode points this
    // entry at another text.
    for (u32 i = 0; i < kOptKeyRows; ++i) EXPECT_EQ(Units(g_u32(kOptPadNames + 4 * i)), Ascii(names[i])) << i;
    // Three layouts of four button numbers, each in the order 0x20, 0x40, 0x10, 0x02. The second
    // group, 4, 1, 5, 2, is layout 1.
    const u8 layouts[12] = {1, 2, 4, 5, 4, 1, 5, 2, 1, 5, 2, 4};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(g_u8(kOptPadLayouts + i), layouts[i]) << i;
    struct Fixed {
        GuestAddr at;
        std::vector<u16> units;
    } fixed[] = {{kOptTextOperation, Ascii("Operation")},
                 {kOptTextStepMode, {'S', 't', 'e', 'p', 0, 'M', 'o', 'd', 'e'}},
                 {kOptTextKeyDefine, {'K', 'e', 'y', 0, 'D', 'e', 'f', 'i', 'n', 'e'}}};
    for (const Fixed& f : fixed) EXPECT_EQ(Units(f.at), f.units);
    // Each fixed text ends right where the next one starts.
    EXPECT_EQ(g_u16(kOptTextStepMode - 2), kGameTextEndUnit);
    EXPECT_EQ(g_u16(kOptTextAutoTarget - 2), kGameTextEndUnit);
    EXPECT_EQ(g_u16(kOptTextKeyDefine - 2), kGameTextEndUnit);
    EXPECT_EQ(g_u16(kOptTextCancelStepLabel - 2), kGameTextEndUnit);
    // Six letters of two bytes each put the next unit at offset 12.
    EXPECT_EQ(g_u16(kOptTextCancelLabel + 12), 0x4000);  // "Cancel" then the line break
    EXPECT_EQ(Str8(kOptHelpKeys), "keyboard\ndefine");
    EXPECT_EQ(Str8(kOptHelpAutoTarget), "auto target");
    EXPECT_EQ(Str8(kOptHelpStepMode), "step mode\ncontrol hard");
    EXPECT_EQ(Str8(kOptHelpConfirm), "confirm");
}

// A frame record is eight bytes, and the count in the first record covers the whole list.
SpriteFrame Frame(GuestAddr list, u32 k) { return g_ref<SpriteFrame>(list + 8 * k); }

TEST_F(OptKeysTest, KeyBoxesAndConnectorsForNoAndOneMiddleTile) {
    // A key without a name measures the start width alone: 0 gives no middle
    // tile, 12 gives one.
    for (f32 start : {0.0f, 12.0f}) {
        SCOPED_TRACE(start);
        // The start width is added to every measured key name, so with nameless keys it alone
        // decides the number of middle tiles.
        g_set_f32(kOptWidthStart, start);
        for (u32 r = 0; r < kOptKeyRows; ++r) PcIn_SetBinding(Bit(r), 0xFE);
        Opt_KeyNames();
        const i32 n = start > 0 ? 1 : 0;
        for (u32 i : {0u, 1u}) {
            SCOPED_TRACE(i);
            const bool even = i == 0;
            const GuestAddr box = g_u32(kOptKeyBoxes + 4 * i);
            // The middle tiles plus an outer and an inner cap.
            ASSERT_EQ(Frame(box, 0).count, n + 2);
            // Odd rows mirror even ones: the cap picture at u 64 is the outer end on the left side
            // and the inner end on the right side.
            EXPECT_EQ(Frame(box, 0).u, even ? 64 : 94);
            EXPECT_EQ(Frame(box, 0).dx, even ? -73 : 70);
            EXPECT_EQ(Frame(box, 0).dy, -1);
            if (n == 1) {
                EXPECT_EQ(Frame(box, 1).u, 70);
                EXPECT_EQ(Frame(box, 1).w, 12);
                EXPECT_EQ(Frame(box, 1).dx, even ? -70 : 58);
            }
            const SpriteFrame inner = Frame(box, n + 1);
            EXPECT_EQ(inner.u, even ? 94 : 64);
            // Tiles extend inward from the outer cap. With one tile the inner cap moves from -70
            // to -58 on an even row, and from 67 to 55 on an odd row.
            const i32 inner_dx = even ? -70 + 12 * n : 67 - 12 * n;
            EXPECT_EQ(inner.dx, inner_dx);
            // The connector runs from the box's inner edge to the name.
            const i32 list_x = even ? 80 : 240;
            // A cap is 3 wide and dx is its left side, so an even row adds 3 to reach the inner
            // edge. Without tiles the edges are 80 - 70 + 3 = 13 and 240 + 67 = 307.
            const i32 edge = list_x + inner_dx + (even ? 3 : 0);
            const i32 w = static_cast<i32>(Opt_TextWidth(g_u32(kOptPadNames + 4 * i)));
            const i32 name_x = 160 - w / 2;
            const i32 gap = even ? name_x - edge : edge - (name_x + w);
            ASSERT_GT(gap, 6);
            const GuestAddr conn = g_u32(kOptKeyConnectors + 4 * i);
            // Connector tiles are 8 wide and the count rounds up, so a gap of 50 takes 57 / 8 = 7
            // tiles.
            ASSERT_EQ(Frame(conn, 0).count, (gap + 7) / 8);
            EXPECT_EQ(Frame(conn, 0).u, 248);
            EXPECT_EQ(Frame(conn, 0).v, 144);
            // Even rows lay tiles rightward from the edge. Odd rows lay them leftward, so their
            // first tile starts 8 before the edge.
            EXPECT_EQ(Frame(conn, 0).dx, even ? edge - list_x : edge - 8 - list_x);
            EXPECT_EQ(Frame(conn, 1).dx, even ? edge + 8 - list_x : edge - 16 - list_x);
            EXPECT_EQ(Frame(conn, 0).dy, -1);
        }
    }
}

// Box and connector lists share one fixed area, and a longer key name needs more box tiles. Giving
// all rows the longest name checks that the lists still end within that area.
TEST_F(OptKeysTest, TheWidestKeyNameOnEveryRowStaysInsideTheListArea) {
    u32 widest = 0;
    f32 most = -1;
    for (u32 k = 1; k < 0x100; ++k) {
        const GuestAddr name = PcIn_KeyName(k);
        if (name == 0) continue;
        f32 w = 0;
        // The number of characters stands in for the width here; it only serves to choose a key.
        for (GuestAddr a = name; g_u8(a) != 0; ++a) w += 1;
        if (w > most) most = w, widest = k;
    }
    ASSERT_NE(widest, 0u);
    // Written straight into the bindings, since pressing the key row by row would swap it away
    // from the row before.
    for (u32 r = 0; r < kOptKeyRows; ++r) PcIn_SetBinding(Bit(r), widest);
    Opt_KeyNames();
    GuestAddr last = 0;
    for (u32 i = 0; i < kOptKeyRows; ++i) {
        for (GuestAddr l : {g_u32(kOptKeyBoxes + 4 * i), g_u32(kOptKeyConnectors + 4 * i)}) {
            EXPECT_GE(l, kOptKeyLists);
            // An empty list still occupies one record, because its count is stored there.
            const u32 count = std::max<u32>(Frame(l, 0).count, 1);
            EXPECT_LE(l + 8 * count, kOptKeyListEnd) << i;
            last = std::max(last, l + 8 * count);
        }
        EXPECT_GT(Frame(g_u32(kOptKeyBoxes + 4 * i), 0).count, 2) << i;
    }
    EXPECT_LE(last, kOptKeyListEnd);
}

TEST_F(OptKeysTest, ThePadLabelsFollowTheLayoutAndStepMode) {
    // One-frame lists for the four labels; each frame's width names its label.
    const GuestAddr lists[5] = {0x660198, kOptCancelFrames, 0x6600D8, 0x65F770, kOptCancelStepFrames};
    for (u32 i = 0; i < 5; ++i) {
        // Widths 20 to 24 identify the list a drawn sprite came from, whatever its position.
        const SpriteFrame f{0, 0, static_cast<u8>(20 + i), 8, 0, 0, 1, 0};
        g_ref<SpriteFrame>(lists[i]) = f;
    }
    struct Case {
        u8 layout, step;
        i32 x[4], y[4];
    } cases[] = {{1, 0, {192, 192, 8, 24}, {64, 136, 136, 64}},
                 {1, 1, {192, 192, 8, 24}, {64, 120, 136, 64}},
                 {2, 1, {8, 8, 192, 192}, {144, 64, 136, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.layout) * 10 + c.step);
        Settings().pad_layout = c.layout;
        Settings().step_mode = c.step;
        FrameBuffers();
        Press(0);
        std::vector<std::pair<i32, i32>> at[5];
        // The labels are looked for in two slots of the ordering table, and the matches are
        // pooled, so a label drawn in both would be counted twice and fail the size check.
        for (u32 slot : {40u, 500u})
            for (const ottest::Linked& l : ottest::InSlot(SceneOt_Addr(g_u32(kBufferIndexWord)), kSceneOtSlots, slot)) {
                const SpritePacket sp = g_ref<SpritePacket>(l.at);
                // The mask drops the low two bits of the packet code, so variants of the sprite
                // command match too. Height and width then leave only the planted frames.
                if ((sp.head.code & 0xFC) == kCodeSprite && sp.h == 8 && sp.w >= 20 && sp.w < 25)
                    at[sp.w - 20].push_back({i32(sp.pos.x), i32(sp.pos.y)});
            }
        for (u32 k = 0; k < 4; ++k) {
            const u32 which = k == 1 && c.step ? 4 : k;
            ASSERT_EQ(at[which].size(), 1u) << k;  // each label once
            EXPECT_EQ(at[which][0], std::make_pair(c.x[k], c.y[k])) << k;
        }
        // The cancel label that does not belong to the current step mode must not be drawn at all.
        EXPECT_TRUE(at[c.step ? 1 : 4].empty());
    }
}

}  // namespace

namespace {

using namespace optfx;

// A real controller through SDL's virtual joystick: the layout the page sets
// reaches the device reading.
class OptPadDeviceTest : public OptionsTest {
   protected:
    void SetUp() override {
        OptionsTest::SetUp();
        PcIn_DefaultKeys();
        PcIn_DefaultPad();
        // The video driver and the joystick hint have to be set before the subsystems start,
        // because SDL reads them at that point.
        setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "vsn options pad";
        index_ = SDL_JoystickAttachVirtualEx(&d);
        ASSERT_GE(index_, 0) << SDL_GetError();
        SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(index_);
        // These two bytes hold SDL's checksum of the device name. With them zeroed, the mapping
        // applies without a checksum to match.
        g.data[2] = g.data[3] = 0;
        char guid[64];
        SDL_JoystickGetGUIDString(g, guid, sizeof guid);
        // The mapping gives each listed button the raw number of its SDL constant, so a test can
        // press a virtual button by its SDL_CONTROLLER_BUTTON name.
        const std::string m = std::string(guid) +
                              ",vsn options pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                              "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,"
                              "dpright:b14,touchpad:b20,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:+a4,"
                              "righttrigger:+a5";
        ASSERT_GE(SDL_GameControllerAddMapping(m.c_str()), 0) << SDL_GetError();
        js_ = SDL_JoystickOpen(index_);
        ASSERT_NE(js_, nullptr) << SDL_GetError();
        // All axes rest at zero so that no stick or trigger adds bits to the polled word.
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(js_, a, 0);
        // Anything the first poll writes to stderr is captured and dropped, which keeps it out of
        // the test output.
        testing::internal::CaptureStderr();
        Poll();
        testing::internal::GetCapturedStderr();
        Opt().state = 2;
    }
    // Also runs when an assertion in SetUp failed, so js_ may still be null. Input lets go of its
    // devices before the virtual one is detached, and the SDL subsystems stop after that.
    void TearDown() override {
        Platform_SetKeyboardSource(nullptr);
        Input_CloseAll();
        if (js_ != nullptr) {
            // Device indices can shift as devices come and go, so the pad is found again by its
            // instance id rather than by index_.
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(js_)) SDL_JoystickDetachVirtual(i);
            SDL_JoystickClose(js_);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
        OptionsTest::TearDown();
    }
    // One device reading, reduced to the first pad's word; the quit request is ignored.
    static u16 Poll() {
        bool quit = false;
        const PadWords w = PcIn_Poll(quit);
        return w.pad[0];
    }
    int index_ = -1;
    SDL_Joystick* js_ = nullptr;
};

TEST_F(OptPadDeviceTest, LayoutOneMakesButtonFourDecide) {
    // The button stays held through the whole test. Only the layout changes between the two polls,
    // so the same button goes from 0x10 to 0x20 without being pressed again.
    SDL_JoystickSetVirtualButton(js_, SDL_CONTROLLER_BUTTON_X, 1);  // controller button number 4
    EXPECT_EQ(Poll(), 0x10);                                        // layout 0: the sub weapon
    g_set_u16(kPad1Pressed, kRight);
    FrameBuffers();
    Opt_Controller(kOptionState);
    ASSERT_EQ(Settings().pad_layout, 1);
    EXPECT_EQ(Poll(), 0x20);
}

// Global because the keyboard source is a plain function without a context argument. The vector
// keeps its size, so the span handed out stays valid.
std::vector<u8> g_keyboard(SDL_NUM_SCANCODES, 0);
std::span<const u8> TestKeyboard() noexcept { return g_keyboard; }

TEST_F(OptPadDeviceTest, AKeyHeldOnTheKeyboardRebindsRowZeroAndThenGivesItsBit) {
    std::fill(g_keyboard.begin(), g_keyboard.end(), 0);
    Platform_SetKeyboardSource(TestKeyboard);
    SDL_JoystickSetVirtualButton(js_, SDL_CONTROLLER_BUTTON_X, 0);
    // A poll with everything up, followed by dropping the last key, leaves X as the only key the
    // page can find.
    Poll();
    Input_TakeLastKey();
    Opt().key_open = 1;
    Opt().item_cursor = 0;
    // Row 0 must not hold X already, or the check after the page pass would prove nothing.
    ASSERT_NE(PcIn_GetBinding(0x20), 0x2Du);
    EXPECT_EQ(Poll() & 0x20, 0);
    g_keyboard[SDL_SCANCODE_X] = 1;  // X goes down
    const u16 before = Poll();
    // The page gets the word the poll produced with X down, as it would in a real frame, rather
    // than an invented press.
    g_set_u16(kPad1Pressed, before);
    FrameBuffers();
    Opt_Controller(kOptionState);
    EXPECT_EQ(PcIn_GetBinding(0x20), 0x2Du);  // DirectInput code of X
    // X is still held from before the binding, and the next poll already reports it under its new
    // function.
    EXPECT_EQ(Poll() & 0x20, 0x20);
    g_keyboard[SDL_SCANCODE_X] = 0;
    EXPECT_EQ(Poll() & 0x20, 0);
    Platform_SetKeyboardSource(nullptr);
}

}  // namespace
