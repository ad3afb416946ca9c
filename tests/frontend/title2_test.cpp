// The title after a cleared game over the real loader and frame loop: its
// texts and tables, the menu's keys and sounds, the difficulty list, each
// choice's fade, writes and start, the new progress after a clear, a start
// left at step 1 by an earlier title, and the entries' drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/title2.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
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
#include "state/screen_buffer.h"
#include "support/ot_reader.h"

namespace {

// Each Title2Test case starts the title task in a fresh guest, feeds it one pad word per frame
// pass and compares guest memory with expected values. A hook run after the scheduler records
// started sounds and the drawn packets into the fixture, while a routine observer logs task and
// game starts into globals. Reset must come before Start, since it installs both hooks, the files
// and the sound bank. Frames are absent until InstallFrames writes them, so a test that looks at
// sprites or frame addresses calls it first. The two plain checks look at the static tables and at
// the progress copy.
constexpr GuestAddr kFrames = 0x800000;  // the test's animation frames
constexpr u16 kUp = 0x1000, kDown = 0x4000, kConfirm = 0x20, kPause = 0x800, kCancel = 0x40;

Title2Work& W() { return g_ref<Title2Work>(kTitle2Work); }
u16 SubStep() { return Gs().title_run_step; }
u16 ChoiceStep() { return Gs().title_menu_step; }

std::vector<std::string> g_calls;
std::vector<u8> g_progress_at_change;  // the progress at the first start or task change
// Takes the progress copy at the first Game_Start or at a name that begins with Task_Change. Later
// calls leave the copy alone until a test empties it, so it shows the state handed over and not
// what the new task made of it.
void Observe(const char* what) {
    g_calls.emplace_back(what);
    const std::string w = what;
    if (g_progress_at_change.empty() && (w == "Game_Start" || w.rfind("Task_Change", 0) == 0)) {
        const u8* p = g_ptr(VSN_GS_ADDR(progress));
        g_progress_at_change.assign(p, p + kProgressBlockSize);
    }
}
// Matches the whole recorded string, so a task change has to be asked for with its target, as in
// "Task_Change GameTask".
bool Called(const std::string& what) { return std::find(g_calls.begin(), g_calls.end(), what) != g_calls.end(); }

TEST(Title2Image, TextsAndTables) {
    FreshGuest();
    // Checks one text of 16-bit glyphs, where a space is stored as 0, and returns the address just
    // past its 0xF000 end word. "Mini-Game" has 9 glyphs: the end word is at +18 and the result is
    // +20.
    auto expect = [](GuestAddr at, const std::string& s, bool glyph5) {
        SCOPED_TRACE(s);
        for (size_t k = 0; k < s.size(); ++k) EXPECT_EQ(g_u16(at + 2 * k), s[k] == ' ' ? 0 : s[k]) << k;
        GuestAddr end = at + 2 * static_cast<GuestAddr>(s.size());
        if (glyph5) {
            EXPECT_EQ(g_u16(end), 0x0005);
            end += 2;
        }
        EXPECT_EQ(g_u16(end), 0xF000);
        return end + 2;
    };
    // Comparing the returned address with the next text's address also proves that the texts lie
    // back to back.
    EXPECT_EQ(expect(kTitle2Texts[0], "Start a new game from the beginning", true), kTitle2Texts[1]);
    EXPECT_EQ(expect(kTitle2Texts[1], "Start from a place last saved", true), kTitle2Texts[2]);
    const GuestAddr rest = expect(kTitle2Texts[2], "Mini-Game", false);
    // The third text is followed by zero padding up to the fourth, and the last two texts consist
    // of the end word alone.
    for (GuestAddr a = rest; a < kTitle2Texts[3]; a += 2) EXPECT_EQ(g_u16(a), 0) << std::hex << a;
    EXPECT_EQ(g_u16(kTitle2Texts[3]), 0xF000);
    EXPECT_EQ(g_u16(kTitle2Texts[4]), 0xF000);
    for (GuestAddr a = kTitle2MenuLit; a < kTitle2Table; a += 4) EXPECT_EQ(g_u32(a), 0u) << "frames not given";
    EXPECT_EQ(g_u32(kTitle2Table), rid::Title2_Init);
    EXPECT_EQ(g_u32(kTitle2Table + 4), rid::Title2_Run);
}

class Title2Test : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        Reset();
    }
    void TearDown() override {
        // The hook captures this fixture, so it is dropped before the fixture goes away; a later
        // pass would otherwise call into a dead object.
        frontend_fx::g_after_schedule = nullptr;
        Routine_SetObserver(nullptr);
        FrontendLoopTest::TearDown();
        Mix_Reset();
    }
    // Also called inside loops to give each case its own guest, so anything a case writes to guest
    // memory belongs after this call.
    void Reset() {
        Fresh();
        Frame_SetCalls(&calls_);
        for (u32 f : {239u, 236u, 136u, 240u}) folder_.Add(f, ChunkFile({CopyChunk(0x7F0000, "file")}));
        folder_.Use();
        Sounds();
        g_calls.clear();
        heard_.clear();
        Routine_SetObserver(Observe);
        // Runs in each pass after the tasks. Channels found in use are noted by group and then
        // released, so a sound is counted in the pass that started it and not again in the next
        // one.
        frontend_fx::g_after_schedule = [this] {
            for (u32 n : sound_test::ChannelsInUse()) {
                heard_.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
            Snapshot();
        };
        Gs().progress.clear_count = 1;
    }
    // Effect ids 0 to 89 on test sounds; the group played is the id.
    static void Sounds() {
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        std::vector<EntrySpec> entries;
        std::vector<std::vector<u8>> waves;
        // Ids run to 89 because that is the highest sound the tests listen for. The id goes into
        // both the bank entry and the descriptor, which lets Heard look it up by group.
        for (u32 id = 0; id < 90; ++id) {
            entries.push_back(EntrySpec{0, id, static_cast<u8>(id + 1), 0, 127, 64});
            waves.push_back(sound_test::ToneWav());
        }
        sound_test::MakeBank(0, entries, waves);
        for (u32 id = 0; id < 90; ++id) sound_test::SetDescriptor(id, 0, 0, static_cast<u8>(id));
    }
    // A key lasts one pass: the next call without an argument writes 0 again. The assertion leaves
    // this helper only, so the calling test carries on after a failure.
    void Pass(u16 pressed = 0) {
        g_set_u16(kPad1Pressed, pressed);
        ASSERT_TRUE(Frame_Pass());
    }
    // The task started and its menu up (sub-step 1).
    void Start() {
        Task_Start(0, rid::Title2Task);
        Pass();
        Pass();
        ASSERT_EQ(SubStep(), 1u);
    }
    // Counts passes until the fade flag drops, giving 0 if no fade runs. A fade that never ends
    // returns the limit, so a comparison fails and the test does not hang.
    u32 UntilFadeEnds(u32 limit = 300) {
        u32 n = 0;
        for (; n < limit && Flag_Check(kFlagFadeRunning) != 0; ++n) Pass();
        return n;
    }
    // Frames of the test's own, one per table entry: one sprite whose u is
    // the entry's number (menu lit 1-5, dim 11-15, difficulties lit 21-23,
    // dim 31-33), last frame; `a` is OR-ed into byte A.
    static void InstallFrames(u8 a = 0) {
        const struct {
            GuestAddr table;
            u32 n, u;
        } tables[] = {{kTitle2MenuLit, 5, 1},
                      {kTitle2MenuDim, 5, 11},
                      {kTitle2LevelLit, 3, 21},
                      {kTitle2LevelDim, 3, 31}};
        // The address runs on across the four tables, so the 8-byte frames start at index 0 (menu
        // lit), 5 (menu dim), 10 (difficulties lit) and 13 (difficulties dim). The tests rebuild
        // addresses from these: difficulty 1 lit is kFrames + 8 * 11.
        GuestAddr f = kFrames;
        for (const auto& t : tables)
            for (u32 k = 0; k < t.n; ++k, f += 8) {
                g_set_u8(f, static_cast<u8>(t.u + k));
                g_set_u8(f + 1, 9);
                g_set_u8(f + 2, 16);
                g_set_u8(f + 3, 8);
                g_set_u8(f + 4, static_cast<u8>(1 | 0x20 | a));
                g_set_u8(f + 5, 3);
                // Offsets -4 and +2 from the entry's origin at (160, 160) give the (156, 162)
                // expected in the drawing test.
                g_set_u8(f + 6, static_cast<u8>(-4));
                g_set_u8(f + 7, 2);
                g_set_u32(t.table + 4 * k, f);
            }
    }
    // The title's sprites and mode packets linked into the screen entry at
    // +0x88, in drawing order.
    struct Drawn {
        // us, cluts, codes and xy share one index per sprite; modes is a separate list with its
        // own length.
        std::vector<u32> us;
        std::vector<u16> cluts;
        std::vector<u16> modes;  // the mode packets' pages
        std::vector<u8> codes;
        std::vector<std::pair<f32, f32>> xy;
    };
    static Drawn SpritesDrawn() {
        Drawn d;
        const GuestAddr entry = g_u32(kCurScreenBufferWord) + 0x88;
        for (GuestAddr p : ottest::Walk(entry)) {
            const u8 code = g_u8(p + 7);
            // The mask drops the low two code bits so that semi-transparent sprites count too. The
            // exact depth 0.01f tells the title's sprites from others linked in the same entry.
            if ((code & 0xFC) == kCodeSprite && g_f32(p + offsetof(SpritePacket, pos) + 8) == 0.01f) {
                d.us.push_back(g_u8(p + offsetof(SpritePacket, u)));
                d.cluts.push_back(g_u16(p + offsetof(SpritePacket, clut)));
                d.codes.push_back(code);
                d.xy.emplace_back(g_f32(p + offsetof(SpritePacket, pos)), g_f32(p + offsetof(SpritePacket, pos) + 4));
            } else if (code == kCodeDrawMode) {
                const u16 page = g_u16(p + offsetof(DrawModePacket, tpage));
                // Page 0x2E belongs to the menu and 0x3E to the difficulty list; mode packets with
                // another page are passed over.
                if (page == 0x2E || page == 0x3E) d.modes.push_back(page);
            }
        }
        return d;
    }
    // What the last pass drew, read right after the task ran.
    void Snapshot() {
        drawn_ = SpritesDrawn();
        description_ = ottest::InSlot(SceneOt_Addr(g_u32(kBufferIndexWord)), kSceneOtSlots, 1).size();
    }
    Drawn drawn_;
    size_t description_ = 0;
    bool Heard(u32 id) const { return std::find(heard_.begin(), heard_.end(), id) != heard_.end(); }
    // Grows over passes until a test clears it, unlike drawn_ and description_, which each pass
    // replaces.
    std::vector<u32> heard_;
};

TEST_F(Title2Test, InitClearsTheWorkAndTheMenuComesUp) {
    // With the work filled with 0xAB, the zero cursor and animation address below can only come
    // from the init step.
    g_fill(kTitle2Work, 0xAB, sizeof(Title2Work));
    Gs().game_type = 2;
    Flag_Set(kFlagPlateDrawn, 1);
    g_set_u32(kFrameDividerWord, 2);
    Task_Start(0, rid::Title2Task);
    Pass();
    EXPECT_EQ(Gs().title_table_step, 1u);
    EXPECT_EQ(Gs().game_type, 0);
    EXPECT_EQ(W().cursor, 0);
    EXPECT_EQ(W().anim[4].first, 0u);
    EXPECT_EQ(SubStep(), 0u);
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);
    // The second pass runs the menu's first sub-step, which sets the plate flag that init cleared,
    // names the picture and brings the frame divider from 2 to 0.
    Pass();
    EXPECT_EQ(SubStep(), 1u);
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 1u);
    EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
    EXPECT_EQ(g_u32(kFrameDividerWord), 0u);
}

TEST_F(Title2Test, UpAndDownWrapOverFiveEntries) {
    Start();
    const struct {
        u16 key;
        u8 cursor;
    } steps[] = {{kUp, 4}, {kUp, 3}, {kDown, 4}, {kDown, 0}, {kDown, 1}, {kUp, 0}, {kUp, 4}};
    // The steps build on each other from cursor 0: up wraps to 4, and down from 4 wraps to 0. Each
    // move plays sound 0.
    for (const auto& s : steps) {
        heard_.clear();
        Pass(s.key);
        EXPECT_EQ(W().cursor, s.cursor);
        EXPECT_TRUE(Heard(0));
    }
}

TEST_F(Title2Test, EveryChoiceFadesWritesAndStarts) {
    // In the expected columns 7 means untouched, because that value is planted before the confirm.
    // The room word has the stage in its high byte and the room in its low byte, so 0x0203 is
    // stage 2, room 3.
    struct Case {
        const char* what;
        u8 cursor;
        u16 room_word;       // of the mirror (continue)
        bool confirm_sound;  // sound 2 at the menu's confirm
        u32 fade;            // passes until the fade has ended
        const char* start;   // the task changed to
        i16 core_file;
        u8 screen_mark, continue_mark;
        bool steps_zeroed;
    } cases[] = {
        // New game and a continue outside the starting room clear the play state (the core file word).
        {"new game", 0, 0, true, 149, "Task_Change OpeningTask", 0, 7, 0, false},
        {"continue in the starting room", 1, 0x0101, false, 149, "Task_Change OpeningTask", 7, 7, 1, false},
        {"continue elsewhere", 1, 0x0203, false, 149, "Task_Change GameTask", 0, 7, 1, false},
        {"extra modes", 2, 0, false, 199, "Task_Change ExtraTask", 7, 0, 7, true},
        {"load", 3, 0, true, 9, "Task_Change Load_Task", -1, 7, 7, true},
        {"options", 4, 0, true, 9, "Task_Change Option_Task", 7, 0, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ProgressBlock& m = g_ref<ProgressBlock>(kSaveMirror);
        // Since 7 is odd, the pattern does not repeat within 256 bytes, so a copy shifted by a few
        // bytes would show up in the comparison with the progress.
        for (u32 i = 0; i < kProgressBlockSize; ++i) g_set_u8(kSaveMirror + i, static_cast<u8>(i * 7 + 1));
        m.room = static_cast<u8>(c.room_word);
        m.stage = static_cast<u8>(c.room_word >> 8);
        Start();
        for (u8 i = 0; i < c.cursor; ++i) Pass(kDown);
        // Planted after Start, so init cannot overwrite the marks and a change comes from the
        // choice itself.
        Gs().loaded_core_file = 7;
        Gs().screen_data_mark = 7;
        Gs().continue_loaded = 7;
        heard_.clear();
        Pass(kConfirm);
        EXPECT_EQ(Heard(2), c.confirm_sound);
        EXPECT_EQ(SubStep(), 2u);
        heard_.clear();
        // A new game opens the difficulty list first and needs a second confirm; the other choices
        // begin their fade on the next pass without a key. Both ways end at choice step 1.
        if (c.cursor == 0) {
            Pass(kConfirm);  // the difficulty list's confirm
        } else {
            Pass();
        }
        EXPECT_EQ(Heard(89), c.cursor <= 2) << "sound 89 for new game, continue and extra modes";
        EXPECT_FALSE(Heard(2));
        EXPECT_EQ(ChoiceStep(), 1u);
        // Emptied here so that the log and the progress copy cover only what happens from the fade
        // onward.
        g_calls.clear();
        g_progress_at_change.clear();
        EXPECT_EQ(UntilFadeEnds(), c.fade);
        EXPECT_FALSE(Called("Game_Start")) << "nothing starts while the fade runs";
        testing::internal::CaptureStderr();
        // The start follows the fade within a few passes. The loop stops at the first match, so
        // the checks below see the state before the new task runs on for more passes.
        for (int i = 0; i < 10 && !Called(c.start); ++i) Pass();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Called(c.start));
        EXPECT_EQ(Gs().loaded_core_file, c.core_file);
        EXPECT_EQ(Gs().screen_data_mark, c.screen_mark);
        if (c.cursor == 1) {
            EXPECT_EQ(Gs().continue_loaded, c.continue_mark);
            // The copy from the moment of the change is compared, because the live progress may
            // have moved on by now.
            EXPECT_EQ(g_progress_at_change,
                      std::vector<u8>(g_ptr(kSaveMirror), g_ptr(kSaveMirror) + kProgressBlockSize))
                << "the progress is the mirror";
        }
        if (c.steps_zeroed) {
            EXPECT_EQ(SubStep(), 0u);
            EXPECT_EQ(ChoiceStep(), 0u);
        } else {
            EXPECT_EQ(SubStep(), 2u);
            EXPECT_EQ(ChoiceStep(), 1u);
        }
        if (c.cursor == 2) {
            EXPECT_EQ(Flag_Check(kFlagVersusRoom), 0u);
        }
    }
}

TEST_F(Title2Test, TheDifficultyListOffersOneAndTwoFlipsAndCancelRestoresTheMenu) {
    InstallFrames();
    Start();
    Pass(kConfirm);
    EXPECT_EQ(W().difficulty, 1);
    for (u32 i : {0u, 3u, 4u}) EXPECT_EQ(W().anim[i].shown, 0) << i;
    // While the list is open, animation slots 1 and 2 carry difficulties 1 and 2, and the
    // remaining menu slots are hidden.
    EXPECT_EQ(W().anim[1].first, kFrames + 8 * (10 + 1)) << "difficulty 1 highlighted";
    EXPECT_EQ(W().anim[2].first, kFrames + 8 * (13 + 2)) << "difficulty 2 dim";
    for (u16 key : {kUp, kDown, kDown}) {
        const u8 before = W().difficulty;
        Pass(key);
        // With two difficulties on offer, up and down do the same: the three keys give 2, 1, 2.
        EXPECT_EQ(W().difficulty, before == 1 ? 2 : 1);
        EXPECT_EQ(W().anim[W().difficulty].first, kFrames + 8 * (10 + W().difficulty));
        EXPECT_EQ(W().anim[before].first, kFrames + 8 * (13 + before));
    }
    heard_.clear();
    Pass(kCancel);
    EXPECT_TRUE(Heard(1));
    EXPECT_EQ(SubStep(), 1u);
    // After cancel the cursor is still on entry 0, so slot 0 has its lit frame and slots 1 to 4
    // get the dim frames at index 5 + i back.
    EXPECT_EQ(W().anim[0].first, kFrames);
    for (u32 i = 1; i < 5; ++i) {
        EXPECT_EQ(W().anim[i].first, kFrames + 8 * (5 + i)) << i;
        EXPECT_EQ(W().anim[i].shown, 1) << i;
    }
    // Pause and 0x10 confirm the list too.
    Pass(kConfirm);
    // This covers 0x10; the pause key is pressed in ANewGameStartsWithTheChosenDifficulty.
    Pass(0x10);
    EXPECT_EQ(ChoiceStep(), 1u);
}

TEST_F(Title2Test, NewStateKeepsOnlyTheThreeFieldsOfTheMirror) {
    // Bit 0 alone decides the infinite ammo flag, while the whole byte is carried over: 0xFE
    // leaves the flag off and 0xFF sets it.
    for (u8 bonus : {0x00, 0x01, 0xFE, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(bonus));
        FreshGuest();
        for (u32 i = 0; i < kProgressBlockSize; ++i) g_set_u8(kSaveMirror + i, static_cast<u8>(0x5A ^ i));
        g_ref<ProgressBlock>(kSaveMirror).bonus_bits = bonus;
        // A non-zero fill makes any byte that the call fails to clear visible in the memcmp.
        g_fill(VSN_GS_ADDR(progress), 0xCC, kProgressBlockSize);
        Gs().continue_loaded = 1;
        Title2_NewState();
        const ProgressBlock& m = g_ref<ProgressBlock>(kSaveMirror);
        ProgressBlock want{};
        want.clear_count = m.clear_count;
        want.unlock_bits = m.unlock_bits;
        want.bonus_bits = bonus;
        EXPECT_EQ(Flag_Check(kFlagInfiniteAmmo), (bonus & 1) ? 1u : 0u);
        // The flag has been checked above and is cleared so that its bit does not upset the
        // comparison with the otherwise zero block.
        Flag_Set(kFlagInfiniteAmmo, 0);  // a bit of the progress's item flags
        EXPECT_EQ(0, std::memcmp(&Gs().progress, &want, kProgressBlockSize));
        EXPECT_EQ(Gs().continue_loaded, 0);
    }
}

TEST_F(Title2Test, ANewGameStartsWithTheChosenDifficulty) {
    Start();
    // Reset put 1 into the live progress, so finding 3 there at the end shows that the count came
    // from the mirror.
    g_ref<ProgressBlock>(kSaveMirror).clear_count = 3;
    Pass(kConfirm);
    Pass(kDown);
    Pass(kPause);
    UntilFadeEnds();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10 && !Called("Task_Change OpeningTask"); ++i) Pass();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Gs().progress.difficulty, 2);
    EXPECT_EQ(Gs().progress.clear_count, 3);
    // The menu runs with divider 0; starting the game sets it to 2.
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
}

TEST_F(Title2Test, AStartLeftAtStepOneRunsTheMenuWithTheCursorKept) {
    // With the table step already at 1 init is skipped, so one pass reaches sub-step 1 and the
    // cursor survives. Start is not used here because it makes two passes.
    Gs().title_table_step = 1;
    Gs().title_run_step = 0;
    W().cursor = 3;
    Task_Start(0, rid::Title2Task);
    Pass();
    EXPECT_EQ(SubStep(), 1u) << "straight into the menu";
    EXPECT_EQ(W().cursor, 3);
    EXPECT_EQ(Gs().title_table_step, 1u);
    Pass(kDown);
    EXPECT_EQ(W().cursor, 4);
}

TEST_F(Title2Test, DrawingCodesPalettesAndThePageSwitch) {
    for (u8 a : {0x00, 0x40, 0x80}) {
        SCOPED_TRACE(static_cast<int>(a));
        Reset();
        InstallFrames(a);
        Start();
        Pass();
        // Bit 0x80 of byte A selects the semi-transparent code and bit 0x40 the next palette, so
        // 0x40 turns 0x7FC0 into 0x7FC1.
        const u8 code = (a & 0x80) ? kCodeSprite | kCodeSemi : kCodeSprite;
        const u16 palette = (a & 0x40) ? 1 : 0;
        // Linked in entry order, drawn last linked first.
        ASSERT_EQ(drawn_.us, (std::vector<u32>{15, 14, 13, 12, 1})) << "the cursor lit, the rest dim";
        for (u32 i = 0; i < drawn_.us.size(); ++i) {
            EXPECT_EQ(drawn_.cluts[i], 0x7FC0 + palette);
            EXPECT_EQ(drawn_.codes[i], code);
            EXPECT_EQ(drawn_.xy[i], (std::pair<f32, f32>{156.0f, 162.0f}));
        }
        EXPECT_EQ(drawn_.modes, (std::vector<u16>(5, 0x2E))) << "one mode packet after each entry's sprites";
        Pass(kConfirm);  // the difficulty list
        // Difficulty 2 is dim (31 + 2) and difficulty 1 lit (21 + 1), again with the last linked
        // first. Hidden entries add neither sprites nor mode packets, hence two modes.
        EXPECT_EQ(drawn_.us, (std::vector<u32>{33, 22}));
        for (u16 c : drawn_.cluts) EXPECT_EQ(c, 0x7F80 + palette);
        EXPECT_EQ(drawn_.modes, (std::vector<u16>(2, 0x3E)));
        Pass(kCancel);  // the menu again, its page again
        EXPECT_EQ(drawn_.modes, (std::vector<u16>(5, 0x2E)));
    }
}

TEST_F(Title2Test, TheDescriptionOnlyOutsideTheChoiceAndNothingWithoutFrames) {
    // InstallFrames is not called, so the table entries stay 0 and the entries link no sprite and
    // no mode packet, while the description is still drawn.
    Start();
    Pass();
    EXPECT_GT(description_, 0u) << "the cursor's description";
    EXPECT_TRUE(drawn_.us.empty()) << "frames not given: nothing drawn";
    EXPECT_TRUE(drawn_.modes.empty());
    // Continue: the choice's passes draw no description.
    Pass(kDown);
    Pass(kConfirm);
    EXPECT_EQ(SubStep(), 2u);
    // The description is already gone in the pass that takes the confirm, not just in the one
    // after it.
    EXPECT_EQ(description_, 0u);
    Pass();
    EXPECT_EQ(description_, 0u);
}

}  // namespace
