// The message box frame by frame: what each frame's typing, prompt, question
// and closing leave in the page, the state, the answer, the event byte and
// the flags, for texts and button presses given per frame; the slots, the
// reset routines and what a kind-3 box freezes and gives back.
#include "world/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/message_box.h"
#include "state/text_slot.h"
#include "ui/ui_fixture.h"
#include "world/game_text.h"
#include "world/input_frame.h"

using namespace uitest;

namespace {

// kLeft and kRight have the same values as the text units 0x8000 (marker 0) and 0x2000 (speed).
// Which one is meant depends on where the number goes: to Frame as a pad word, or to Open as text.
constexpr u16 kConfirm = 0x20, kCancel = 0x40, kLeft = 0x8000, kRight = 0x2000;
constexpr u16 kEnd = 0xF000;
// This is the answer of a box that met no pause, prompt or question. SetUp also writes it to the
// event byte before each test.
constexpr u8 kNone = 255;

// One frame's pad words.
struct Pads {
    u16 pressed = 0;
    // Most tests leave this at 0 even while a button is pressed. The hold-bit tests fill it in,
    // because the wait for release looks at held buttons and not at new presses.
    u16 held = 0;
};

// What the box shows and holds after a frame.
struct Snap {
    u8 state, answer, flags, event, position;
    std::string page;  // line 1 '|' line 2; '_' a blank, '*' a marker, trailing empties left out
    bool cursor;       // a cursor sprite was made this frame
    bool open_flag;    // flag (2,31)
};

// An entry has its kind in the top byte and its glyph in the low 12 bits. 0x01030042 is kind 1
// with glyph 0x42, shown as 'B'. A blank is a glyph entry with code 0, so it differs from an empty
// entry, which shows as '.'.
std::string Line(u32 first) {
    std::string s;
    size_t used = 0;
    for (u32 i = first; i < first + kBoxLineLength; ++i) {
        const u32 e = g_u32(kBoxLines + 4 * i);
        const u32 kind = e >> 24;
        char c = '.';
        if (kind == kBoxEntryGlyph) c = (e & 0xFFF) == 0 ? '_' : static_cast<char>(e & 0x7F);
        else if (kind == kBoxEntryMark) c = '*';
        s += c;
        // A blank or marker counts as used, so a trailing one stays in the result. Empty entries
        // are cut only behind the last used one; one in between stays as '.'.
        if (c != '.') used = s.size();
    }
    return s.substr(0, used);
}

std::string Page() { return Line(0) + "|" + Line(kBoxLineLength); }

// This is a reference into guest memory, so its fields change with the next tick. Snap holds
// copies for comparing frames.
MessageBox& Box() { return g_ref<MessageBox>(kMessageBox); }

class MessageBoxTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        Msg_Reset();
        g_set_u8(kScriptEventByte, kNone);
    }

    // Opens a box of `kind` on the units placed at kTexts.
    GuestAddr Open(const std::vector<u16>& units, u32 kind = 2, bool hold = false) {
        // The units go to the same address each time, so a second Open overwrites the text of a
        // box that is still open.
        PutUnits(kTexts, units);
        const GuestAddr box = Message_Show(25, 176, kTexts, kind);
        // The hold bit has to be added after Message_Show, because opening sets the flags to
        // kBoxOpen alone.
        if (hold) g_set_u8(box, g_u8(box) | kBoxHold);
        return box;
    }

    // Both pad words are rewritten on each call, so a press lasts for one frame unless the next
    // call passes it again.
    Snap Frame(Pads p = {}) {
        g_set_u16(kPad1Pressed, p.pressed);
        g_set_u16(kPad1Held, p.held);
        // The buffer is chosen before the tick so that the sprites land in list 0, the list read
        // back below.
        UseBuffer(0);
        Msg_Tick();
        const GuestAddr entry1 = ScreenList_Entry(0, 1);
        const MessageBox& b = Box();
        // The cursor is found by looking for packets between entry 1 and entry 0 of the screen
        // list. What kind of packet it is makes no difference here; the tests that care compare
        // the bodies themselves.
        return Snap{b.state,
                    b.answer,
                    b.flags,
                    g_u8(kScriptEventByte),
                    b.position,
                    Page(),
                    !ListOf(entry1, ScreenList_Entry(0, 0)).empty(),
                    Flag_Check(kBoxFlagGroup, kBoxFlagBit) != 0};
    }

    std::vector<Snap> Frames(const std::vector<Pads>& pads) {
        std::vector<Snap> out;
        for (const Pads& p : pads) out.push_back(Frame(p));
        return out;
    }
    // Runs frames without presses until the box is closed (at most n).
    void RunToClose(u32 n = 400) {
        // Running out of frames raises no failure here. A text that stops at a prompt or question
        // would use up all n frames, so callers answer it first and check the outcome afterwards.
        for (u32 i = 0; i < n && (Box().flags & kBoxOpen); ++i) Frame();
    }
};

// ---- typing ---------------------------------------------------------------------------

TEST_F(MessageBoxTest, OpeningSetsTheTypingWordsAndTheOpenFlag) {
    EXPECT_EQ(Open(Cat({Units("Hi"), {kEnd}})), kMessageBox);
    const MessageBox& b = Box();
    EXPECT_EQ(b.flags, kBoxOpen);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.answer, kNone);
    // Speed and accumulator are two halfwords read as one word: the low half 0x18 is 24 and the
    // high half 0x20 is 32.
    EXPECT_EQ(g_u32(kMessageBox + offsetof(MessageBox, speed)), 0x200018u) << "speed 24, accumulator 32";
    EXPECT_EQ(b.x_half, 12) << "the box keeps its stored position";
    EXPECT_EQ(b.y_half, 88);
    EXPECT_TRUE(Flag_Check(kBoxFlagGroup, kBoxFlagBit));
}

TEST_F(MessageBoxTest, FourGlyphsInFiveFramesAtTheOpeningSpeed) {
    // The pages fit a glyph cost of 32, with the speed added at the start of each frame. 32 + 24 =
    // 56 types A and leaves 24, then 48 leaves 16, 40 leaves 8 and 32 leaves 0. Frame 5 has only
    // 24 and types nothing; frame 6 has 48 and types E.
    Open(Cat({Units("ABCDEFGH"), {kEnd}}));
    const std::vector<Snap> s = Frames(std::vector<Pads>(6));
    const char* want[] = {"A|", "AB|", "ABC|", "ABCD|", "ABCD|", "ABCDE|"};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].page, want[i]) << "frame " << i + 1;
}

// Each row: a text, its presses per frame, and the page after each frame.
struct TypingCase {
    const char* name;
    std::vector<u16> text;
    // The number of pads sets how many frames the row runs, so pages needs an entry for each of
    // them.
    std::vector<Pads> pads;
    std::vector<std::string> pages;
};

// The speed row shows that a new speed counts from the next frame on. Frame 1 still has 32 + 24 =
// 56, types A and keeps 24; frame 2 has 24 + 64 = 88, which pays for B and C. In the marker row
// the 48 of frame 2 pays for B alone, and the blanks and the marker before it are free.
TEST_F(MessageBoxTest, PagesFrameByFrame) {
    const std::vector<TypingCase> cases = {
        {"0x2000 first shows the whole text in the first frame",
         Cat({{0x2000}, Units("Hello"), {kEnd}}),
         {{}},
         {"Hello|"}},
        {"0x4000 first starts on the second line", Cat({{0x4000, 0x2000}, Units("AB"), {kEnd}}), {{}}, {"|AB"}},
        {"a blank and a marker cost nothing", Cat({{'A', 0, 0x8003, 0, 'B', 'C'}, {kEnd}}), {{}, {}}, {"A|", "A_*_B|"}},
        {"confirm before the first glyph does not skip",
         Cat({Units("ABCDEFGH"), {kEnd}}),
         {{kConfirm}, {}},
         {"A|", "AB|"}},
        {"confirm after the first glyph types the rest of the page",
         Cat({Units("ABCDEFGH"), {0x4000}, Units("IJ"), {0x6000}, Units("KL"), {kEnd}}),
         {{}, {kCancel}},
         {"A|", "ABCDEFGH|IJ"}},
        {"a colour unit and a speed unit type nothing; speed 64 types two glyphs a frame",
         Cat({{0x1002, 0x2040}, Units("ABCD"), {kEnd}}),
         {{}, {}},
         {"A|", "ABC|"}},
        {"0x5nnn clears the page and pauses a frame",
         Cat({{0x2000}, Units("AB"), {0x5000, 0x2000}, Units("CD"), {kEnd}}),
         {{}, {}, {}, {}},
         {"|", "|", "|", "CD|"}},
    };
    for (const TypingCase& c : cases) {
        // Each row starts from a closed box and an empty page, since most rows stop before their
        // text has ended.
        Msg_Reset();
        Open(c.text);
        for (size_t i = 0; i < c.pads.size(); ++i)
            EXPECT_EQ(Frame(c.pads[i]).page, c.pages[i]) << c.name << ", frame " << i + 1;
    }
}

// The colour goes into bits 16 and up of each later entry: 0x1003 gives 0x03 there. The unit takes
// no entry of its own, so B follows A directly, 4 bytes on.
TEST_F(MessageBoxTest, AColourUnitColoursTheEntriesAfterIt) {
    Open(Cat({{0x2000, 'A', 0x1003, 'B'}, {kEnd}}));
    Frame();
    EXPECT_EQ(g_u32(kBoxLines), 0x01000000u | 'A');
    EXPECT_EQ(g_u32(kBoxLines + 4), 0x01030000u | 'B');
}

TEST_F(MessageBoxTest, ATextWithoutStopsClosesWith255) {
    Open(Cat({{0x2000}, Units("Done"), {kEnd}}));
    // With 0x2000 in front, the glyphs and the end unit are all handled in this one frame. Closing
    // takes a second frame.
    const Snap typed = Frame();
    EXPECT_EQ(typed.state, 6) << "the end unit moves to the closing state";
    EXPECT_EQ(typed.event, kNone);
    const Snap closed = Frame();
    EXPECT_EQ(closed.flags, 0);
    EXPECT_EQ(closed.event, kNone) << "the answer stays 255";
    EXPECT_EQ(closed.page, "|") << "closing clears the page";
    EXPECT_FALSE(closed.open_flag);
}

TEST_F(MessageBoxTest, APauseCountsItsFramesAndAnswersZero) {
    Open(Cat({{0x2000, 'A', 0x7005, 0x2000, 'B'}, {kEnd}}));
    // Frame 1 types A and enters the pause. Frames 2 to 5 count it down, frame 6 leaves it, frame
    // 7 has too little in the accumulator for a glyph, and frame 8 types B.
    std::vector<Snap> s = Frames(std::vector<Pads>(8));
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(s[i].state, 1) << "frame " << i + 1;
    EXPECT_EQ(s[4].answer, 0xFF) << "still pausing";
    EXPECT_EQ(s[5].state, 0) << "the fifth pause frame returns to typing";
    EXPECT_EQ(s[5].answer, 0);
    EXPECT_EQ(s[6].page, "A|") << "typing starts again from an empty accumulator";
    EXPECT_EQ(s[7].page, "AB|");
}

TEST_F(MessageBoxTest, APauseOfZeroFramesReturnsAtOnce) {
    // Even a pause of 0 costs frames: one to leave the pause state and one to fill the
    // accumulator, so B comes in frame 4.
    Open(Cat({{0x2000, 'A', 0x7000, 0x2000, 'B'}, {kEnd}}));
    EXPECT_EQ(Frame().state, 1);
    const Snap s = Frame();
    EXPECT_EQ(s.state, 0) << "back to typing in the next frame";
    EXPECT_EQ(s.answer, 0);
    Frame();
    EXPECT_EQ(Frame().page, "AB|");
}

// ---- prompts ----------------------------------------------------------------------------

TEST_F(MessageBoxTest, ThePageArrowBlinksNineShownThenElevenHiddenThenTenShown) {
    Open(Cat({{0x2000, 'A', 0x6000, 'B'}, {kEnd}}));
    // This frame types the page and only enters the prompt. The arrow starts with the next one, so
    // the frame is left out of the count.
    Frame();
    std::string seen;
    for (int i = 0; i < 42; ++i) seen += Frame().cursor ? '#' : '.';
    // The full cycle is 10 shown and 11 hidden, with the first shown run one frame shorter. 9 + 11
    // + 10 + 11 + 1 makes the 42 frames.
    EXPECT_EQ(seen, std::string(9, '#') + std::string(11, '.') + std::string(10, '#') + std::string(11, '.') + "#");
}

TEST_F(MessageBoxTest, ThePageArrowIsAtTheBottomOfTheBox) {
    Open(Cat({{0x2000, 'A', 0x6000, 'B'}, {kEnd}}));
    Frame();
    Frame();
    const std::vector<Pkt> e = ListOf(ScreenList_Entry(0, 1), ScreenList_Entry(0, 0));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].body, ModeBody(43, true)) << "the mode packet is linked after the sprite";
    EXPECT_EQ(e[1].body, SpriteBody(kCodeSprite, 152, 217, 0, 240, 0x7DCD, 14, 14, 0xFFFFFF));
}

TEST_F(MessageBoxTest, APromptBeforeTheEndShowsNoArrowAndConfirmCloses) {
    // The end unit directly after 0x6000 makes this the last prompt. No page follows, so there is
    // nothing for an arrow to announce.
    Open(Cat({{0x2000, 'A', 0x6000}, {kEnd}}));
    Frame();
    const Snap wait = Frame();
    EXPECT_EQ(wait.state, 2);
    EXPECT_FALSE(wait.cursor);
    const Snap go = Frame({kConfirm});
    EXPECT_EQ(go.state, 0);
    EXPECT_EQ(go.answer, 0);
    EXPECT_EQ(Frame().state, 0) << "the accumulator starts again from 0";
    EXPECT_EQ(Frame().state, 6);
    EXPECT_EQ(Frame().event, 0) << "a prompt leaves answer 0 in the event byte";
}

TEST_F(MessageBoxTest, WithTheHoldBitTheLastPromptWaitsForConfirmToBeReleased) {
    Open(Cat({{0x2000, 'A', 0x6000}, {kEnd}}), 2, true);
    Frame();
    // Without the hold bit this press would go straight back to state 0. With it, the box moves to
    // state 3 and stays there while confirm is in the held word.
    EXPECT_EQ(Frame({kConfirm, kConfirm}).state, 3);
    EXPECT_EQ(Frame({0, kConfirm}).state, 3) << "held";
    EXPECT_EQ(Frame({0, kConfirm}).state, 3);
    const Snap released = Frame({0, kCancel});
    EXPECT_EQ(released.state, 0) << "cancel held does not hold the box";
    EXPECT_EQ(released.answer, 0);
    Frame();
    EXPECT_EQ(Frame().state, 6);
    EXPECT_EQ(Frame().flags, 0);
}

TEST_F(MessageBoxTest, TheHoldBitDoesNotHoldAPromptInTheMiddle) {
    Open(Cat({{0x2000, 'A', 0x6000, 0x2000, 'B'}, {kEnd}}), 2, true);
    Frame();
    // More text follows this prompt, so the box returns to typing although confirm is still down.
    EXPECT_EQ(Frame({kConfirm, kConfirm}).state, 0);
    Frame({0, kConfirm});
    EXPECT_EQ(Frame({0, kConfirm}).page, "AB|");
}

// ---- questions --------------------------------------------------------------------------

TEST_F(MessageBoxTest, YesNoMovesTogglesAndCancelAnswersOne) {
    Open(Cat({{0x2000}, Units("Go"), {0x3000}, {kEnd}}));
    EXPECT_EQ(Frame().state, 4);
    EXPECT_EQ(Box().answer, 0);
    // Left selects 0 and right selects 1, each stopping at its end; both together flip the answer.
    // The last step leaves 0, so the 1 after cancel can come only from cancel.
    struct Step {
        Pads pads;
        u8 answer;
    } steps[] = {{{kLeft}, 0},          {{kRight}, 1},         {{kRight}, 1},
                 {{kLeft | kRight}, 0}, {{kLeft | kRight}, 1}, {{kLeft}, 0}};
    for (const Step& st : steps) EXPECT_EQ(Frame(st.pads).answer, st.answer) << "pad " << std::hex << st.pads.pressed;
    const Snap cancel = Frame({kCancel});
    EXPECT_EQ(cancel.answer, 1) << "cancel answers 1 whatever was selected";
    EXPECT_EQ(cancel.state, 0);
    RunToClose();
    EXPECT_EQ(g_u8(kScriptEventByte), 1);
}

TEST_F(MessageBoxTest, YesNoConfirmKeepsTheSelectedAnswer) {
    Open(Cat({{0x2000}, Units("Go"), {0x3000}, {kEnd}}));
    Frame();
    // Moving to 1 first shows that confirm keeps the selection, since the question opens with
    // answer 0.
    Frame({kRight});
    EXPECT_EQ(Frame({kConfirm}).state, 0);
    RunToClose();
    EXPECT_EQ(g_u8(kScriptEventByte), 1);
}

TEST_F(MessageBoxTest, YesNoMakesItsTwoAnswerSlotsAndBlinksItsCursor) {
    // Open passes 25 and 176, but the answers are placed from 30 / 2 = 15 and 190 / 2 = 95. A
    // kind-2 box uses its stored position, not the one given to Message_Show.
    Msg_SetScale(30, 190);
    Open(Cat({{0x2000}, Units("Go"), {0x3000}, {kEnd}}));
    Frame();
    const Snap s = Frame();
    ASSERT_TRUE(s.cursor);
    const TextSlot& yes = g_ref<TextSlot>(TextSlot_Addr(0));
    const TextSlot& no = g_ref<TextSlot>(TextSlot_Addr(1));
    EXPECT_EQ(yes.flags & kTextSlotInUse, kTextSlotInUse);
    EXPECT_EQ(yes.text, kBoxYesText);
    EXPECT_EQ(yes.x, 2 * 15 + 178);
    EXPECT_EQ(yes.y, 2 * 95 + 19);
    EXPECT_EQ(no.text, kBoxNoText);
    EXPECT_EQ(no.x, 2 * 15 + 228);
    EXPECT_EQ(Text_Length(kBoxYesText), 3u);
    EXPECT_EQ(Text_Length(kBoxNoText), 2u);
    const std::vector<Pkt> e = ListOf(ScreenList_Entry(0, 1), ScreenList_Entry(0, 0));
    ASSERT_EQ(e.size(), 2u);
    // The x values 189 here and 239 after the move are the two entries of kYesNoCursorX, while the
    // answer texts are placed relative to the box.
    EXPECT_EQ(e[1].body, SpriteBody(kCodeSprite, 189, 196, 16, 240, 0x7DCD, 14, 14, 0xFFFFFF));
    Frame({kRight});
    const std::vector<Pkt> moved = ListOf(ScreenList_Entry(0, 1), ScreenList_Entry(0, 0));
    ASSERT_EQ(moved.size(), 2u) << "a change restarts the blink with the cursor shown";
    EXPECT_EQ(moved[1].body, SpriteBody(kCodeSprite, 239, 196, 16, 240, 0x7DCD, 14, 14, 0xFFFFFF));
}

TEST_F(MessageBoxTest, AChoiceMovesBetweenMarkersAndStopsOnTheLast) {
    Open(Cat({{0x2000, 0x8000}, Units("A"), {0x8001}, Units("B"), {0x8002}, Units("C"), {0x3001}, {kEnd}}));
    const Snap opened = Frame();
    EXPECT_EQ(opened.state, 5);
    EXPECT_EQ(opened.page, "*A*B*C|");
    EXPECT_EQ(Frame({kRight}).answer, 1);
    // A move restarts the blink timer and the same frame counts it to 1. The timer therefore tells
    // a real move from a press that found no marker, which leaves it running on to 2.
    EXPECT_EQ(Box().timer, 1);
    EXPECT_EQ(Frame({kRight}).answer, 2);
    const Snap last = Frame({kRight});
    EXPECT_EQ(last.answer, 2) << "no marker 3: the answer stays";
    EXPECT_EQ(Box().timer, 2) << "only the blink moves on";
    EXPECT_EQ(Frame({kCancel}).state, 5) << "cancel does nothing";
    EXPECT_EQ(Frame({kLeft}).answer, 1);
    EXPECT_EQ(Frame({kConfirm}).state, 0);
    RunToClose();
    EXPECT_EQ(g_u8(kScriptEventByte), 1);
}

TEST_F(MessageBoxTest, AChoiceSearchesMarkerNumbersAsBytes) {
    // The question opens on answer 0, and the text has markers 255 and 0 only. Both moves succeed
    // only if the sum wraps within a byte.
    Open(Cat({{0x2000, 0x80FF}, Units("Z"), {0x8000}, Units("A"), {0x3001}, {kEnd}}));
    Frame();
    EXPECT_EQ(Frame({kLeft}).answer, 255) << "0 - 1 is marker 255";
    EXPECT_EQ(Frame({kRight}).answer, 0) << "255 + 1 is marker 0";
}

// ---- kind 3 -------------------------------------------------------------------------------

TEST_F(MessageBoxTest, AKindThreeBoxFreezesTheGameAndGivesBackWordAndShake) {
    Gs().flags1[0] = 0x12340001;
    Flag_Set(kShakeFlagGroup, kShakeFlagBit, 1);
    // These two start nonzero so that the zeros checked below must come from the opening.
    Gs().plate_cut = 5;
    Gs().mask_shift = 7;
    // 0x33 is neither 255 nor a possible answer of this text, so any write by the closing box
    // would show.
    g_set_u8(kScriptEventByte, 0x33);
    Open(Cat({{0x2000}, Units("Hm"), {0x6000}, Units("?"), {kEnd}}), 3);
    // States 7 to 13 mirror 0 to 6, seven higher: typing is 7, the prompt 2 + 7 = 9 and closing 6
    // + 7 = 13.
    EXPECT_EQ(Box().state, 7);
    EXPECT_EQ(Gs().flags1[0], 0xFFFFFFFFu);
    EXPECT_EQ(Box().saved_flags, 0x12340001u);
    EXPECT_EQ(Gs().plate_cut, 0);
    EXPECT_EQ(Gs().mask_shift, 0);
    EXPECT_FALSE(Flag_Check(kShakeFlagGroup, kShakeFlagBit));
    EXPECT_EQ(Box().shake_stopped, 1);

    EXPECT_EQ(Frame().state, 9) << "the prompt of the kind-3 half";
    EXPECT_EQ(Frame({kConfirm}).state, 7);
    u8 last = 7;
    for (int i = 0; i < 10 && (Box().flags & kBoxOpen); ++i) {
        const Snap s = Frame();
        // The frame that closes the box returns flags 0 and is passed over, so last keeps the
        // final state seen while the box was open.
        if (s.flags) last = s.state;
    }
    EXPECT_EQ(last, 13) << "the kind-3 closing state";
    EXPECT_EQ(Box().flags, 0);
    EXPECT_FALSE(Flag_Check(kBoxFlagGroup, kBoxFlagBit));
    EXPECT_EQ(Gs().flags1[0], 0x12340001u) << "exactly the word saved at opening";
    EXPECT_TRUE(Flag_Check(kShakeFlagGroup, kShakeFlagBit)) << "the shake runs again";
    EXPECT_EQ(g_u8(kScriptEventByte), 0x33) << "a kind-3 box leaves the event byte alone";
    EXPECT_EQ(Box().answer, 0) << "its opener finds the answer in the box";
}

TEST_F(MessageBoxTest, AKindThreeBoxWithoutAShakeStartsNone) {
    Gs().flags1[0] = 0x00000100;
    Open(Cat({Units("x"), {kEnd}}), 3);
    // Closing reads this to decide about the shake. With 0 it must leave the flag down instead of
    // raising one that was never set.
    EXPECT_EQ(Box().shake_stopped, 0);
    RunToClose();
    EXPECT_EQ(Gs().flags1[0], 0x00000100u);
    EXPECT_FALSE(Flag_Check(kShakeFlagGroup, kShakeFlagBit));
}

TEST_F(MessageBoxTest, AKindThreeQuestionStaysInItsHalf) {
    Open(Cat({{0x2000}, Units("Q"), {0x3000}, {kEnd}}), 3);
    // The yes/no state is 4 + 7 = 11, and cancel returns to 7, not 0. A return to 0 would end in
    // the kind-2 closing, which does not belong to a frozen game.
    EXPECT_EQ(Frame().state, 11);
    EXPECT_EQ(Frame({kCancel}).state, 7);
    Frame();
    EXPECT_EQ(Frame().state, 13);
}

TEST_F(MessageBoxTest, ASecondKindThreeOpeningKeepsTheFirstSavedWord) {
    Gs().flags1[0] = 0x0000ABCD;
    Flag_Set(kShakeFlagGroup, kShakeFlagBit, 1);
    Open(Cat({Units("first"), {kEnd}}), 3);
    Frame();
    // By now the flag word is all ones and the shake flag is down. Saving them again would store
    // 0xFFFFFFFF and no shake, and closing would then leave the game frozen.
    Open(Cat({{0x2000}, Units("two"), {kEnd}}), 3);
    EXPECT_EQ(Box().saved_flags, 0x0000ABCDu);
    EXPECT_EQ(Box().shake_stopped, 1);
    EXPECT_EQ(Frame().page, "two|") << "the second text replaces the first";
    RunToClose();
    EXPECT_EQ(Gs().flags1[0], 0x0000ABCDu) << "the game runs again";
    EXPECT_TRUE(Flag_Check(kShakeFlagGroup, kShakeFlagBit));
}

TEST_F(MessageBoxTest, AKindTwoOpeningOverAKindThreeBoxUnfreezesTheGame) {
    Gs().flags1[0] = 0x00000042;
    Open(Cat({Units("first"), {kEnd}}), 3);
    Frame();
    // A kind-2 box closes through state 6, not through 13 where a kind-3 box gives the word back.
    // The saved word therefore has to be restored at this opening.
    Open(Cat({{0x2000}, Units("two"), {kEnd}}), 2);
    EXPECT_EQ(Gs().flags1[0], 0x00000042u);
    EXPECT_EQ(Box().state, 0);
    RunToClose();
    EXPECT_EQ(g_u8(kScriptEventByte), kNone);
}

// ---- outside input ------------------------------------------------------------------------

TEST_F(MessageBoxTest, ALineOfOneHundredAndFiftyGlyphsStopsAtTheEndOfThePage) {
    std::vector<u16> text = {0x2000};
    // No glyph here is 0, so none is a free blank and each one uses up part of the frame's typing
    // budget.
    for (int i = 0; i < 150; ++i) text.push_back('a' + i % 26);
    text.push_back(kEnd);
    Open(text);
    // This is a copy, not a reference, because it is compared after the box has run. Slot 0 lies
    // directly behind the 140 page entries, so an entry too many would change it.
    const TextSlot before = g_ref<TextSlot>(TextSlot_Addr(0));
    Frame();
    EXPECT_EQ(Box().position, 140);
    EXPECT_EQ(Box().state, 0) << "140 glyph costs spend the whole page";
    RunToClose();
    EXPECT_EQ(Box().position, 140) << "the position stops at the end of the page";
    const TextSlot after = g_ref<TextSlot>(TextSlot_Addr(0));
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << "nothing is written behind the page";
}

TEST_F(MessageBoxTest, ATextRunningToTheEndOfGuestMemoryEndsThere) {
    // Four units of 2 bytes fill the last 8 bytes exactly, leaving no room for an end unit.
    const GuestAddr text = kGuestEnd - 8;
    PutUnits(text, {0x2000, 'A', 'B', 'C'});
    EXPECT_EQ(Message_Show(0, 0, text, 2), kMessageBox);
    const Snap s = Frame();
    EXPECT_EQ(s.page, "ABC|");
    EXPECT_EQ(s.state, 6) << "the end of guest memory reads as an end unit";
    EXPECT_EQ(Frame().flags, 0);
}

TEST_F(MessageBoxTest, ATextAtNoAddressOpensAndClosesAtOnce) {
    EXPECT_EQ(Message_Show(0, 0, 0, 2), kMessageBox) << "kind 2 still returns the box";
    EXPECT_EQ(Frame().state, 6);
    const Snap closed = Frame();
    EXPECT_EQ(closed.flags, 0);
    EXPECT_EQ(closed.event, kNone);
    EXPECT_EQ(Message_Show(0, 0, 0, 3), kMessageBox);
    RunToClose(3);
    EXPECT_EQ(Box().flags, 0);
    // The slot kinds return 0 for a text without an address, while kinds 2 and 3 still open the
    // box and let it close by itself.
    for (u32 kind : {0u, 1u, 4u}) EXPECT_EQ(Message_Show(0, 0, 0, kind), 0u) << "kind " << kind;
    // kGuestEnd is the first address past guest memory, so it is refused like address 0.
    EXPECT_EQ(Message_Show(0, 0, kGuestEnd, 0), 0u);
}

// ---- slots and resets ---------------------------------------------------------------------

TEST_F(MessageBoxTest, KindsTakeSlotsOrTheBoxOrNothing) {
    PutUnits(kTexts, Cat({Units("s"), {kEnd}}));
    // The rows depend on their order, since each slot kind takes the next free slot and no tick
    // runs to free one. Only the low byte of the kind counts: 0x103 acts as 3 and opens the box,
    // 0x100 acts as 0 and takes slot 3.
    struct Row {
        u32 kind;
        GuestAddr want;
    } rows[] = {{0, TextSlot_Addr(0)},
                {1, TextSlot_Addr(1)},
                {4, TextSlot_Addr(2)},
                {5, 0},
                {0x103, kMessageBox},
                {0x100, TextSlot_Addr(3)},
                {255, 0}};
    for (const Row& r : rows) EXPECT_EQ(Message_Show(-7, 300, kTexts, r.kind), r.want) << "kind " << r.kind;
    const TextSlot& s = g_ref<TextSlot>(TextSlot_Addr(2));
    EXPECT_EQ(s.flags, kTextSlotInUse);
    EXPECT_EQ(s.kind, 4);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.text, kTexts);
    EXPECT_EQ(s.colour, 0x808080u);
    // A slot keeps the position signed and in full, unlike the box with its halves.
    EXPECT_EQ(s.x, -7);
    EXPECT_EQ(s.y, 300);
}

TEST_F(MessageBoxTest, WithEverySlotBusyASlotTextIsNotShown) {
    PutUnits(kTexts, Cat({Units("s"), {kEnd}}));
    for (u32 i = 0; i < kTextSlotCount; ++i) ASSERT_NE(Message_Show(0, 0, kTexts, 1), 0u);
    EXPECT_EQ(Message_Show(0, 0, kTexts, 0), 0u);
}

TEST_F(MessageBoxTest, KindZeroAndFourLiveTwoTicksKindOneStays) {
    PutUnits(kTexts, Cat({Units("s"), {kEnd}}));
    // The three calls fill slots 0, 1 and 2 in this order, which the indexes passed to live rely
    // on.
    Message_Show(0, 0, kTexts, 0);
    Message_Show(0, 0, kTexts, 1);
    Message_Show(0, 0, kTexts, 4);
    auto live = [](u32 i) { return (g_ref<TextSlot>(TextSlot_Addr(i)).flags & kTextSlotInUse) != 0; };
    Frame();
    EXPECT_TRUE(live(0));
    EXPECT_TRUE(live(2));
    Frame();
    EXPECT_FALSE(live(0));
    EXPECT_FALSE(live(2));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(live(1)) << "a kind-1 slot stays until cleared";
    Msg_Clear();
    EXPECT_FALSE(live(1));
}

TEST_F(MessageBoxTest, TheSlotRoutineTableAndTheStateTable) {
    // The table is indexed by kind, 4 bytes each. Kind 1 has the routine that does nothing, which
    // is why its slot never runs out.
    EXPECT_EQ(g_u32(kSlotRoutines + 4), rid::Nothing);
    for (u32 k : {0u, 2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(g_u32(kSlotRoutines + 4 * k), rid::MsgSlot_Step);
    const u32 halves[7] = {rid::Box_Type,  rid::Box_Wait,   rid::Box_Prompt, rid::Box_Release,
                           rid::Box_YesNo, rid::Box_Choose, rid::Box_Close};
    for (u32 s = 0; s < 7; ++s) {
        EXPECT_EQ(g_u32(kBoxStates + 4 * s), halves[s]) << "state " << s;
        // The upper seven states share the routines of the lower seven except the last, where a
        // kind-3 box needs its own closing.
        EXPECT_EQ(g_u32(kBoxStates + 4 * (s + 7)), s == 6 ? rid::Box_CloseResult : halves[s]) << "state " << s + 7;
    }
    EXPECT_EQ(g_i16(kYesNoCursorX), 189);
    EXPECT_EQ(g_i16(kYesNoCursorX + 2), 239);
    // The do-nothing routine must be registered like the others, or the table entry would name a
    // routine that cannot be found.
    EXPECT_NE(Routine_Find(rid::Nothing), nullptr);
}

TEST_F(MessageBoxTest, ResetZeroesTheBoxAndExactlyThePage) {
    Open(Cat({{0x2000}, Units("abc"), {kEnd}}), 3);
    Frame();
    // This word and the slot byte below stand on either side of the page and show a reset that
    // clears too much.
    g_set_u32(kBoxLines - 4, 0x11111111);
    g_set_u8(TextSlot_Addr(0) + 4, 0x22);
    // The text wrote only three entries. Filling all 560 bytes, 140 entries of 4, makes sure a
    // reset that clears too little is noticed.
    g_fill(kBoxLines, 0x5A, 560);
    Msg_Reset();
    for (u32 i = 0; i < 560; ++i) ASSERT_EQ(g_u8(kBoxLines + i), 0) << "page byte " << i;
    EXPECT_EQ(g_u32(kBoxLines - 4), 0x11111111u);
    EXPECT_EQ(g_u8(TextSlot_Addr(0) + 4), 0x22) << "the slots begin right after the page";
    const MessageBox& b = Box();
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.saved_flags, 0u);
    // The position is not zeroed with the rest of the box.
    EXPECT_EQ(b.x_half, 12);
    EXPECT_EQ(b.y_half, 88);
    EXPECT_FALSE(Flag_Check(kBoxFlagGroup, kBoxFlagBit));
}

TEST_F(MessageBoxTest, ClearLeavesThePageAndTheOpenFlagToTheCaller) {
    Open(Cat({{0x2000}, Units("ab"), {0x6000}, {kEnd}}));
    Frame();
    // Msg_Clear only takes down the box's own flags, and Msg_ClearBox below empties the page.
    // Neither lowers flag (2,31); Msg_Reset does, so a caller using these two must lower it
    // itself.
    Msg_Clear();
    EXPECT_EQ(Box().flags, 0);
    EXPECT_EQ(Page(), "ab|");
    EXPECT_TRUE(Flag_Check(kBoxFlagGroup, kBoxFlagBit));
    Msg_ClearBox();
    EXPECT_EQ(Page(), "|");
    EXPECT_TRUE(Flag_Check(kBoxFlagGroup, kBoxFlagBit));
}

TEST_F(MessageBoxTest, OpeningOverAnOpenBoxClearsItsPage) {
    Open(Cat({{0x2000}, Units("old"), {0x6000}, {kEnd}}));
    Frame();
    Open(Cat({Units("N"), {kEnd}}));
    // The page is already empty before the first frame; otherwise the shorter new text would leave
    // "ld" of the old one standing.
    EXPECT_EQ(Page(), "|");
    EXPECT_EQ(Frame().page, "N|");
}

TEST_F(MessageBoxTest, SetScaleStoresTheHalvedPosition) {
    // Odd values lose their last bit: 51 becomes 25 and 181 becomes 90, so doubling them again
    // gives 50 and 180.
    Msg_SetScale(51, 181);
    EXPECT_EQ(Box().x_half, 25);
    EXPECT_EQ(Box().y_half, 90);
}

}  // namespace
