// The extra-modes menu and its character select over the real loader and
// frame loop: the image rows, the menu's cursor and choices by unlock word,
// the select's turns, choices and leaves for either player and controller
// count, the carousel's palette rows, and the start's progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/extra_menu.h"
#include "frontend/pc_input.h"
#include "frontend_fixture.h"
#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/progress_block.h"
#include "state/save_records.h"
#include "world/input_frame.h"

namespace {

constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000, kConfirm = 0x20, kCancel = 0x40;
constexpr GuestAddr kRawPressed1 = 0x87DC12;

ExtraWork& W() { return ExtraWorkAt(kExtraWork); }

std::vector<std::string> g_calls;
void Observe(const char* what) { g_calls.emplace_back(what); }
bool Called(const std::string& what) { return std::find(g_calls.begin(), g_calls.end(), what) != g_calls.end(); }

u32 g_pads = 2;

// One pass's pad words: pad 1's raw newly pressed (menu directions), newly
// pressed and held, then pad 2's.
struct Pad {
    u16 raw = 0, pressed1 = 0, held1 = 0, pressed2 = 0, held2 = 0;
};
u32 Pads() noexcept { return g_pads; }

TEST(ExtraMenuImage, TablesCharactersAndTexts) {
    FreshGuest();
    EXPECT_EQ(g_u32(kExtraSteps), rid::Extra_Menu);
    EXPECT_EQ(g_u32(kExtraSteps + 8), rid::Extra_Start);
    EXPECT_EQ(g_u32(kExtraSelSteps), rid::Extra_SelInit);
    EXPECT_EQ(g_u32(kExtraSelSteps + 12), rid::Extra_SelLeave);
    const u16 files[12] = {225, 226, 228, 227, 235, 223, 218, 220, 221, 219, 222, 224};
    const u8 chars[12] = {0, 1, 5, 6, 3, 7, 4, 12, 8, 9, 10, 11};
    const u32 scales[12] = {0xF00, 0xF00, 0xF00, 0xF00, 0x1000, 0xC00, 0xC00, 0xB00, 0x700, 0x500, 0x700, 0x1000};
    for (u32 n = 0; n < 12; ++n) {
        const ExtraChar& c = ExtraCharAt(n);
        EXPECT_EQ(c.file, files[n]) << n;
        EXPECT_EQ(c.character, chars[n]) << n;
        EXPECT_EQ(c.scale, scales[n]) << n;
        EXPECT_EQ(c.model, 0u);  // not given
        EXPECT_EQ(c.name, 0u);
        EXPECT_EQ(c.text, 0u);
    }
    const std::string back = "Return to title screen";
    for (size_t k = 0; k < back.size(); ++k) EXPECT_EQ(g_u16(kExtraTexts[2] + 2 * k), back[k] == ' ' ? 0 : back[k]);
    EXPECT_EQ(g_u16(kExtraTexts[2] + 2 * back.size()), 0x0005);
    EXPECT_EQ(g_u16(kExtraTexts[2] + 2 * back.size() + 2), 0xF000);
    EXPECT_EQ(g_u16(kExtraTexts[0] + 2), 0xF000);
    EXPECT_EQ(g_u16(kExtraTexts[1] + 2), 0xF000);
}

TEST(ExtraMenuChars, NextCharWrapsOverThirtyTwoBits) {
    struct Case {
        u32 mask, current;
        i32 dir;
        u32 want;
    } cases[] = {
        {0x0FE0, 5, 1, 6}, {0x0FE0, 11, 1, 5},      {0x0FE0, 5, -1, 11},    {0x0020, 5, 1, 5},
        {0x0000, 4, 1, 4}, {0x80000001, 0, -1, 31}, {0x80000001, 31, 1, 0}, {0x0FE0, 4, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Extra_NextChar(c.mask, c.current, c.dir), c.want) << c.mask << " " << c.current;
    EXPECT_EQ(Extra_FighterKind(0, 8), 33);
    EXPECT_EQ(Extra_FighterKind(1, 8), 34);
    EXPECT_EQ(Extra_FighterKind(1, 12), 42);
    EXPECT_EQ(Extra_FighterKind(0, 5), 0);
    EXPECT_EQ(Extra_FighterKind(0, 13), 0);
}

class ExtraMenuTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        Reset(0x03);
    }
    void TearDown() override {
        frontend_fx::g_after_schedule = nullptr;
        Routine_SetObserver(nullptr);
        PcIn_SetPadCountSource(nullptr);
        FrontendLoopTest::TearDown();
        Mix_Reset();
    }
    // A fresh machine whose mirror holds `unlock`; every texture file
    // carries a palette row of its own number at row 508.
    void Reset(u16 unlock) {
        Fresh();
        Frame_SetCalls(&calls_);
        for (u32 f = 218; f <= 237; ++f) {
            std::string row;
            for (u32 i = 0; i < 256; ++i) {
                row.push_back(static_cast<char>(f));
                row.push_back(0);
            }
            folder_.Add(f, ChunkFile({ClutChunk(0, 508, 256, 1, row)}));
        }
        for (u32 f : {239u, 136u, 240u}) folder_.Add(f, ChunkFile({CopyChunk(0x7F0000, "file")}));
        folder_.Use();
        frontend_fx::InterfaceSounds(90);
        g_calls.clear();
        heard_.clear();
        Routine_SetObserver(Observe);
        g_pads = 2;
        PcIn_SetPadCountSource(Pads);
        frontend_fx::g_after_schedule = [this] {
            for (u32 n : sound_test::ChannelsInUse()) {
                heard_.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
        };
        g_ref<ProgressBlock>(kSaveMirror).unlock_bits = unlock;
        g_ref<ProgressBlock>(kSaveMirror).bonus_bits = 3;
    }
    void Pass(Pad p = Pad{}) {
        g_set_u16(kRawPressed1, p.raw);
        g_set_u16(kPad1Pressed, p.pressed1);
        g_set_u16(kPadRecord1, p.held1);
        g_set_u16(kPad2PressedOn, p.pressed2);
        g_set_u16(kPadRecord2, p.held2);
        ASSERT_TRUE(Frame_Pass());
    }
    void UntilFadeEnds() {
        for (u32 n = 0; n < 300 && Flag_Check(kFlagFadeRunning) != 0; ++n) Pass();
    }
    void Start() {
        Task_Start(0, rid::ExtraTask);
        Pass();
        Pass();
        ASSERT_EQ(W().sub, 1);
        UntilFadeEnds();
    }
    // Into the select of the cursor's mode (0 wave, 1 versus).
    void ToSelect(u32 mode) {
        Start();
        if (mode == 1) Pass({kDown});
        Pass({0, kConfirm});
        UntilFadeEnds();
        SelectUp();
        ASSERT_EQ(W().step, 1);
    }
    // Passes until the select's set-up has loaded the carousel and its fade in has ended.
    void SelectUp() {
        for (u32 n = 0; n < 200 && !(W().sub == 1 && Flag_Check(kFlagFadeRunning) != 0); ++n) Pass();
        UntilFadeEnds();
        ASSERT_EQ(W().sub, 1);
    }
    bool Heard(u32 id) const { return std::find(heard_.begin(), heard_.end(), id) != heard_.end(); }
    std::vector<u32> heard_;
};

// The cursor per press by unlock word and the remembered versus choice.
TEST_F(ExtraMenuTest, CursorByUnlockWord) {
    struct Case {
        const char* what;
        u16 unlock;
        bool versus_last;
        u8 start;
        std::vector<std::pair<u16, u8>> presses;  // raw key, cursor after
    } cases[] = {
        {"wave only", 0x03, false, 0, {{kDown, 2}, {kDown, 0}, {kUp, 2}, {kUp, 0}}},
        {"31 hides versus", 0x1F, true, 0, {{kDown, 2}, {kUp, 0}}},  // and the cursor starts at 0
        {"a creature shows versus", 0x123, true, 1, {{kDown, 2}, {kDown, 0}, {kDown, 1}, {kUp, 0}, {kUp, 2}}},
        {"bits above 11 are no characters", 0xF003, false, 0, {{kDown, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(c.unlock);
        Flag_Set(kFlagVersusRoom, c.versus_last ? 1 : 0);
        Start();
        EXPECT_EQ(W().cursor, c.start);
        const bool hidden = (c.unlock & 0xFFF) <= 31;
        EXPECT_EQ((W().label[1].flags & kLabelDraw) == 0, hidden);
        EXPECT_EQ(W().label[2].y, hidden ? 98 : 116);
        for (const auto& [key, cursor] : c.presses) {
            heard_.clear();
            Pass({key});
            EXPECT_EQ(W().cursor, cursor);
            EXPECT_TRUE(Heard(0));
        }
    }
}

TEST_F(ExtraMenuTest, ChoicesOfTheMenu) {
    struct Case {
        const char* what;
        u16 unlock;
        std::vector<u16> raw;
        u16 press;
        u8 type, wave;
        bool versus_flag, to_title;
        u32 sound;
    } cases[] = {
        {"wave mode", 0x03, {}, kConfirm, 1, 0, false, false, 2},
        {"versus", 0x123, {kDown}, 0x800, 2, 5, true, false, 2},
        {"title entry", 0x03, {kDown}, kConfirm, 0, 0, false, true, 2},
        {"cancel", 0x123, {}, kCancel, 0, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(c.unlock);
        Start();
        for (u16 k : c.raw) Pass({k});
        heard_.clear();
        Pass({0, c.press});
        EXPECT_TRUE(Heard(c.sound));
        for (u32 n = 0; n < 200 && W().step == 0 && !Called("Game_Start"); ++n) Pass();
        if (c.to_title) {
            EXPECT_TRUE(Called("Game_Start"));
            EXPECT_EQ(W().step, 0);
            continue;
        }
        EXPECT_EQ(W().step, 1);
        EXPECT_EQ(Gs().game_type, c.type);
        EXPECT_EQ(Gs().wave_byte, c.wave);
        EXPECT_EQ(Flag_Check(kFlagVersusRoom) != 0, c.versus_flag);
        EXPECT_EQ(Gs().progress.difficulty, 1);
        EXPECT_EQ(W().player, 0);
    }
}

// The select: turns with held directions, the carousel's palette rows, the
// choice for either player, and the leaves.
TEST_F(ExtraMenuTest, VersusSelectBothPlayers) {
    Reset(0x0320);  // entries 5, 8, 9
    ToSelect(1);
    EXPECT_EQ(W().current, 5);
    EXPECT_EQ(W().available, 0x0320);
    EXPECT_EQ(W().pad, kPadRecord1);
    // Rows 509, 510, 511: previous (9, file 219), current (5, 223), next (8, 221).
    EXPECT_EQ(g_u16(Vram_Addr(7, 509)), 219);
    EXPECT_EQ(g_u16(Vram_Addr(7, 510)), 223);
    EXPECT_EQ(g_u16(Vram_Addr(7, 511)), 221);
    heard_.clear();
    Pass({0, 0, kRight});
    EXPECT_TRUE(Heard(86));
    EXPECT_EQ(W().current, 8);
    EXPECT_EQ(W().sub, 2);
    for (u32 n = 0; n < 60 && W().sub == 2; ++n) Pass();
    EXPECT_EQ(W().sub, 1);
    // After a right turn: 5 on the left, 8 in the middle, 9 (file 219) loaded on the right.
    EXPECT_EQ(g_u16(Vram_Addr(7, 509)), 223);
    EXPECT_EQ(g_u16(Vram_Addr(7, 510)), 221);
    EXPECT_EQ(g_u16(Vram_Addr(7, 511)), 219);
    Pass({0, 0, kLeft});
    for (u32 n = 0; n < 60 && W().sub == 2; ++n) Pass();
    EXPECT_EQ(W().current, 5);
    EXPECT_EQ(g_u16(Vram_Addr(7, 510)), 223);
    EXPECT_EQ(g_u16(Vram_Addr(7, 509)), 219);
    EXPECT_EQ(g_u16(Vram_Addr(7, 511)), 221);
    // Player 1 takes character 7 (entry 5): fighter kind 31.
    heard_.clear();
    Pass({0, kConfirm});
    EXPECT_TRUE(Heard(88));
    EXPECT_EQ(Gs().chosen_character, 31);
    EXPECT_EQ(W().leave, 1);
    UntilFadeEnds();
    SelectUp();
    ASSERT_EQ(W().player, 1);
    ASSERT_EQ(W().sub, 1);
    EXPECT_EQ(W().pad, kPadRecord2);
    EXPECT_EQ(W().palette, 8);
    // Player 2 answers to pad 2 only; pad 1 does nothing now.
    Pass({0, kConfirm});
    EXPECT_EQ(W().sub, 1);
    Pass({0, 0, 0, 0, kRight});
    for (u32 n = 0; n < 60 && W().sub == 2; ++n) Pass();
    EXPECT_EQ(W().current, 8);
    Pass({0, 0, 0, kConfirm});
    EXPECT_EQ(Gs().chosen_character2, 34);
    EXPECT_EQ(W().leave, 0);
    for (u32 n = 0; n < 300 && !Called("Task_Change GameTask"); ++n) Pass();
    EXPECT_TRUE(Called("Task_Change GameTask"));
    EXPECT_EQ(Gs().progress.unlock_bits, 0x0320);
    EXPECT_EQ(Gs().progress.bonus_bits, 2);  // unlimited ammunition dropped
}

// With one controller player 2 chooses on pad 1; cancels go back a player, then to the menu.
TEST_F(ExtraMenuTest, OneControllerAndCancels) {
    Reset(0x0100);  // entry 8 only
    g_pads = 1;
    ToSelect(1);
    EXPECT_EQ(W().current, 8);
    Pass({0, 0, kRight});
    EXPECT_EQ(W().sub, 1);  // a single character: nothing to turn to
    EXPECT_EQ(W().label[1].flags & kLabelDraw, 0);
    Pass({0, kConfirm});
    UntilFadeEnds();
    SelectUp();
    ASSERT_EQ(W().player, 1);
    EXPECT_EQ(W().pad, kPadRecord1);
    heard_.clear();
    Pass({0, kCancel});
    EXPECT_TRUE(Heard(87));
    EXPECT_EQ(W().leave, 1);
    UntilFadeEnds();
    SelectUp();
    EXPECT_EQ(W().player, 0);
    EXPECT_EQ(W().step, 1);
    Pass({0, kCancel});
    EXPECT_EQ(W().leave, 2);
    UntilFadeEnds();
    Pass();
    Pass();
    EXPECT_EQ(W().step, 0);
}

// The wave mode: every unlocked entry (low 12 bits), starting at entry 0, character numbers chosen.
TEST_F(ExtraMenuTest, WaveSelectStartsTheGame) {
    Reset(0xF013);  // entries 0, 1, 4
    ToSelect(0);
    EXPECT_EQ(W().available, 0x013);
    EXPECT_EQ(W().palette, 2);
    Pass({0, 0, kLeft});
    for (u32 n = 0; n < 60 && W().sub == 2; ++n) Pass();
    EXPECT_EQ(W().current, 4);
    Pass({0, kConfirm});
    EXPECT_EQ(Gs().chosen_character, 3);
    EXPECT_EQ(W().leave, 0);
    for (u32 n = 0; n < 300 && !Called("Task_Change GameTask"); ++n) Pass();
    EXPECT_TRUE(Called("Task_Change GameTask"));
    EXPECT_EQ(Gs().continue_loaded, 0);
}

}  // namespace
