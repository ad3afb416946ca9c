// The status page and the shared panels: the cursor and the choice of a
// screen, the highlight, the chase dots against the dot path, the points
// roll, the health bar's length and pictures, the weapon panel's icons and
// counts, and the header ticker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "ui/status_page.h"
#include "ui/ui_fixture.h"
#include "world/game_task.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// Guest address under which the table below registers PauseTask. Task_Start is given this number,
// not a function pointer, so the two uses must agree.
constexpr u32 kTestTask = 0x4DDB10;
// Runs the page as a task, one call after another. The loop has no exit, so a test that starts it
// relies on Task_EndAll in TearDown to get rid of it.
u32 PauseTask(u32) {
    for (;;) {
        Screen_Pause(kMenuBlock);
        // Hands control back to Task_Schedule, so that a pass holds one call of the page at most.
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_test_pause_task, RoutineEntry{kTestTask, PauseTask, "Test_PauseTask"});

constexpr GuestAddr kObjects = 0x900000;
// The directions are read from the menu block's pad word, confirm and cancel from the pressed
// word. Frame therefore takes them as two arguments, while Pass writes one value to both.
constexpr u16 kUp = 0x1000, kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;

// The record at the address that SetUp stores in Gs().objects, so what a test writes here is what
// the page reads as the player.
ObjectRecord& Pl() { return g_ref<ObjectRecord>(kObjects); }

// The body starts after the 4-byte link word, so the copy starts at offset 4 and the link stays
// zero. Check the packet's kind first: a mode packet's body has just 8 bytes, and the copy would
// read past it.
SpritePacket AsSprite(const Pkt& p) {
    SpritePacket s{};
    std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
    return s;
}
TilePacket AsTile(const Pkt& p) {
    TilePacket t{};
    std::memcpy(reinterpret_cast<u8*>(&t) + 4, p.body.data(), sizeof t - 4);
    return t;
}
// Keeps the drawing order of SlotOf, so front() is the sprite linked last. Only the kind bits are
// compared, so a flag such as semi-transparency does not hide a sprite.
std::vector<SpritePacket> Sprites(u32 slot) {
    std::vector<SpritePacket> out;
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kCodeSprite) out.push_back(AsSprite(p));
    return out;
}
// Packs red into the low byte and leaves the code byte out: r 0x11, g 0x4C, b 0x27 gives 0x274C11.
u32 Colour(const PrimHead& h) { return h.r | (h.g << 8) | (h.b << 16); }

// Drives the page in two ways. Frame calls it directly and suits choices that read no file; Pass
// runs it inside a started task and moves the file work along as well.
class StatusPage : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        Task_EndAll();
        File_Reset();
        Disc_CloseAll();
        // Guest code that reaches the game state through its pointer word needs the address stored
        // there, as the machine starts fresh.
        g_set_u32(kGameStatePtrWord, kGameState);
        folder.Use();
        // The 0x5A bytes are a marker: the load test looks for them in the picture buffer to tell
        // whether this file was read.
        folder.Add(kMenuScreenFile, std::string(64, '\x5A'));
        // Gives each table entry from 3 to 15 an empty chunk file, so that a choice which loads
        // one of them finds it in the folder.
        for (u32 n = 3; n < 16; ++n) folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * n).file, ChunkFile({}));
        g_fill(kObjects, 0, kObjectSize);
        Gs().objects = kObjects;
        Pl().health = 100;
        Pl().max_health = 200;
        // Equal to the health, so the bar is at rest and no refill runs in tests about other
        // things.
        Mb().health_shown = 100;
    }
    void TearDown() override { Task_EndAll(); }
    // One frame of the page called directly (no loads): the menu pad word and
    // the pressed word.
    void Frame(u16 pad = 0, u16 pressed = 0) {
        // Empties the lists, so a test finds the packets of this frame alone.
        UseBuffer(0);
        ++Gs().frame_counter;
        Mb().pad = pad;
        g_set_u16(kPad1Pressed, pressed);
        Screen_Pause(kMenuBlock);
    }
    // One pass of the page in a task (for the choices that load data).
    void Pass(u16 pressed = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        Mb().pad = pressed;
        g_set_u16(kPad1Pressed, pressed);
        // File work moves before the task runs, so a load that ends in this tick can be noticed by
        // the page in the same pass.
        File_Tick();
        Task_Schedule();
    }
    DataFolder folder;
};

TEST_F(StatusPage, TheCursorWrapsBothWaysAndResetsTheHighlight) {
    // Both start away from their reset values, otherwise the reset could not be seen.
    Mb().anim_value = 100;
    Mb().anim_speed = 30;
    Frame(kUp);
    EXPECT_EQ(Mb().cursor, 3);
    EXPECT_EQ(Mb().anim_value, 0);
    // Value 0 with speed 3 is also what a first frame from zero leaves, so after a move the
    // highlight climbs through the same series again.
    EXPECT_EQ(Mb().anim_speed, 3);
    Frame(kDown);
    EXPECT_EQ(Mb().cursor, 0);
    for (u8 want : {1, 2, 3, 0}) {
        Frame(kDown);
        EXPECT_EQ(Mb().cursor, want);
    }
    // A direction wins over a confirm in the same frame.
    Frame(kDown, kConfirm);
    EXPECT_EQ(Mb().cursor, 1);
    EXPECT_EQ(Mb().screen, 0);
}

TEST_F(StatusPage, TheHighlightRisesByAGrowingSpeedAndStopsAt250) {
    // Each frame adds the speed, and the speed itself grows by 3: 0, then +3, +6, +9 and so on.
    // The tenth value is 3 x 45 = 135.
    const i16 want[] = {0, 3, 9, 18, 30, 45, 63, 84, 108, 135};
    for (i16 v : want) {
        Frame();
        EXPECT_EQ(Mb().anim_value, v);
    }
    // The sum goes on with 165, 198 and 234. The next would be 273 and is held at 250, and the
    // remaining frames show that it stays there.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Mb().anim_value, 250);
}

TEST_F(StatusPage, CancelLeavesAndConfirmChoosesTheEntrysScreen) {
    Frame(0, kCancel);
    EXPECT_EQ(Mb().screen, kScreenClose);
    EXPECT_EQ(Mb().step, 0);
    EXPECT_EQ(Mb().anim_value, 0);
    // Entries 2 and 3 load data and need a task, so they have their own test below.
    for (u8 entry : {0, 1}) {
        // One store resets the block's first four bytes, so each entry starts from the same word
        // whatever the previous choice left there.
        g_set_u32(kMenuBlock, 0x00030002);
        Mb().cursor = entry;
        Mb().work[1] = 9;
        Frame(0, kConfirm);
        EXPECT_EQ(Mb().screen, entry + 1);
        EXPECT_EQ(Mb().step, 0);
        EXPECT_EQ(Mb().work[1], 0);
        // Confirming puts the highlight at its top value at once, although it has had no time to
        // rise.
        EXPECT_EQ(Mb().anim_value, 250);
        EXPECT_EQ(Gs().screen_data_mark, 0);
    }
}

TEST_F(StatusPage, TheDocumentsAndTheMapLoadTheirDataOnce) {
    Gs().stage = 2;
    Gs().room = 5;
    const u32 p = Area_SoundArea(2, 5);
    Mb().cursor = 2;
    Task_Start(0, kTestTask);
    Pass(kConfirm);
    // The page is still called after its choice, but with nothing pressed it leaves the chosen
    // screen in place while the load finishes.
    for (int i = 0; i < 10; ++i) Pass();
    EXPECT_EQ(Mb().screen, 3);
    EXPECT_EQ(Gs().screen_data_mark, 3);
    // The first round begins with the mark 3 left by the documents, the second with the map's own
    // mark already set.
    for (int round = 0; round < 2; ++round) {
        g_set_u32(kMenuBlock, 0x00000002);
        Mb().cursor = 3;
        // Without this the 0x5A bytes of the first round would still be there in the second, and a
        // skipped read would look like a real one.
        g_fill(kPictureBuffer, 0, 64);
        Pass(kConfirm);
        for (int i = 0; i < 20; ++i) Pass();
        EXPECT_EQ(Mb().screen, 4);
        EXPECT_EQ(Mb().map_page, p);
        EXPECT_EQ(Mb().map_mode, p + 5);
        EXPECT_EQ(Mb().map_room, 5);
        EXPECT_EQ(Gs().screen_data_mark, p + 5);
        // The menu-screen file is read over the room picture the first time only.
        EXPECT_EQ(g_u8(kPictureBuffer), round == 0 ? 0x5A : 0) << round;
    }
}

TEST_F(StatusPage, TheChaseDotsRunAroundTheCursorEntryOnTheDotPath) {
    Mb().cursor = 2;
    Mb().chase = 100;  // wraps to 0 this frame
    Frame();
    EXPECT_EQ(Mb().chase, 0);
    std::vector<TilePacket> dots;
    for (const Pkt& pk : SlotOf(1))
        if ((pk.code() & kCodeKindMask) == kCodeTile) dots.push_back(AsTile(pk));
    ASSERT_EQ(dots.size(), 100u);
    // The path of the 80 x 16 box at (36, 152) with 2 px dots.
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{36, 152, 80, 16};
    const DotPath path = Menu_DotPath(rect, 2);
    Scratch_Free(sizeof(GfxRect));
    // With 2 px dots the box is 40 dots wide and 8 high; two of each side and 4 more make 100.
    // That is why a chase of 100 wraps to 0.
    ASSERT_EQ(path.length, (40 + 8) * 2 + 4);
    // Tiles are linked in drawing order reversed: the last linked is first.
    std::vector<TilePacket> linked(dots.rbegin(), dots.rend());
    for (int chain = 0; chain < 2; ++chain)
        for (int i = 0; i < 50; ++i) {
            const TilePacket& t = linked[static_cast<size_t>(50 * chain + i)];
            i32 x = 0, y = 0;
            // The second chain starts 50 places on, half way round the path of 100, so the two
            // chains run opposite each other.
            Menu_DotAt(path, (50 * chain + i) % path.length, x, y);
            EXPECT_EQ(t.pos.x, static_cast<f32>(x)) << chain << " " << i;
            EXPECT_EQ(t.pos.y, static_cast<f32>(y));
            EXPECT_EQ(t.w, 2);
            // Red and green rise together by 5 for each dot, from 0 to 245 at dot 49, and blue
            // stays 0.
            EXPECT_EQ(Colour(t.head), static_cast<u32>(5 * i) | (static_cast<u32>(5 * i) << 8)) << i;
        }
}

// ---- panels -------------------------------------------------------------------------

TEST_F(StatusPage, ThePointsRollByAThirdAndEndInStepsOfOne) {
    // The step is a third of what is left, cut toward zero: 1000000 / 3 = 333333, then 666667 / 3
    // = 222222, which gives 555555. Below a rest of 3 the third would be 0, so the roll needs its
    // steps of one to arrive.
    struct Case {
        i32 from, to;
        std::vector<i32> first;
    } cases[] = {{0, 1000000, {333333, 555555, 703703, 802468}}, {1000000, 5, {666669, 444448, 296301}}};
    for (const Case& c : cases) {
        Mb().points = c.from;
        Gs().progress.points = c.to;
        std::vector<i32> seen;
        // The bound of 100 ends the loop if the roll never reaches its target; the check on
        // seen.back() then fails.
        for (int i = 0; i < 100 && Mb().points != c.to; ++i) {
            UseBuffer(0);
            Menu_Points(128, 88, 0x808080);
            seen.push_back(Mb().points);
        }
        ASSERT_GE(seen.size(), c.first.size() + 3);
        for (size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(seen[k], c.first[k]) << k;
        EXPECT_EQ(seen.back(), c.to);
        const i32 last_step = seen[seen.size() - 1] - seen[seen.size() - 2];
        EXPECT_EQ(last_step, c.to > c.from ? 1 : -1);
    }
    // Seven digits of the shown value, millions first.
    UseBuffer(0);
    // The shown and the real points agree, so no roll changes the digits under test.
    Mb().points = 40213;
    Gs().progress.points = 40213;
    Menu_Points(128, 88, 0x808080);
    std::vector<SpritePacket> s = Sprites(1);
    // Seven digits and one more sprite, which is linked last and so comes out at index 0.
    ASSERT_EQ(s.size(), 8u);
    const u32 digits[7] = {0, 0, 4, 0, 2, 1, 3};
    for (int k = 0; k < 7; ++k) {
        const SpritePacket& d = s[static_cast<size_t>(7 - k)];  // the first linked is drawn last
        EXPECT_EQ(d.pos.x, static_cast<f32>(200 + 8 * k));
        // The digit pictures lie side by side, 8 texels each: a 4 starts at u 32.
        EXPECT_EQ(d.u, 8 * digits[k]);
        EXPECT_EQ(d.w, 8);
        EXPECT_EQ(d.h, 11);
    }
    const std::vector<Pkt> tile = SlotOf(3);
    ASSERT_FALSE(tile.empty());
    const TilePacket t = AsTile(tile.back());
    EXPECT_EQ(t.pos.x, 152.0f);
    EXPECT_EQ(t.w, 128);
    EXPECT_EQ(Colour(t.head), 0x274C11u);
}

TEST_F(StatusPage, TheHealthBarRefillsAndTakesItsLengthFromTheShownHealth) {
    // The length is shown x 112 / maximum, taken before the refill: 50 of 200 gives 28, and then
    // the shown health moves up by 10 to 60. A shown 300 would give 168 and is capped at 112, then
    // drops to the real 100 in one step. A maximum of 0 gives an empty bar.
    struct Case {
        i16 shown, health, maximum;
        i32 length;
        i16 shown_after;
    } cases[] = {
        {200, 200, 200, 112, 200}, {50, 200, 200, 28, 60}, {100, 100, 200, 56, 100},
        {300, 100, 200, 112, 100}, {10, 10, 0, 0, 10},
    };
    for (const Case& c : cases) {
        UseBuffer(0);
        Pl().health = c.health;
        Pl().max_health = c.maximum;
        Mb().health_shown = c.shown;
        Menu_Health(16, 88);
        EXPECT_EQ(Mb().health_shown, c.shown_after);
        // The bar is the first sprite linked into slot 1 after the highlight.
        const std::vector<SpritePacket> s = Sprites(1);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().w, c.length) << c.shown << "/" << c.maximum;
        EXPECT_EQ(s.front().u, 112);
        EXPECT_EQ(s.front().v, 80);
    }
}

TEST_F(StatusPage, TheHealthBarsColourFollowsTheHudRule) {
    // Danger means a quarter of the maximum or less, here 50 of 200, or bleeding at full health.
    struct Case {
        i16 health;
        u16 bleeding;
        u32 frame;
        bool danger;
    } cases[] = {
        {200, 0, 7, false},
        {100, 0, 9, false},
        {50, 0, 3, true},
        {200, 5, 0, true},
    };
    for (const Case& c : cases) {
        UseBuffer(0);
        Gs().frame_counter = c.frame;
        Pl().health = c.health;
        Pl().max_health = 200;
        Pl().bleeding = c.bleeding;
        Mb().health_shown = c.health;
        Menu_Health(16, 88);
        const std::vector<SpritePacket> s = Sprites(1);
        ASSERT_FALSE(s.empty());
        // The expected colour is asked for while the frame counter still has the value used for
        // drawing. The mask drops the top byte, which Colour does not fill.
        EXPECT_EQ(Colour(s.front().head), Hud_BarColour(c.danger, c.health, 200) & 0xFFFFFF) << c.health;
        EXPECT_NE(s.front().head.code & kCodeSemi, 0);
    }
}

TEST_F(StatusPage, TheDangerPictureBlinksAtAQuarterOrBelow) {
    // A one-frame danger picture: 8 x 8 at offset (0, 0).
    const GuestAddr pic = 0x685020;
    const u8 frame[8] = {0, 0, 8, 8, 0, 0, 1, 0};
    g_write(pic, frame, sizeof frame);
    // The quarter of 200 is 50, so 51 shows nothing. The frames fit a blink on the counter's bit
    // of value 16: set in 16 and 48, clear in 15 and 32.
    struct Case {
        i16 health;
        u32 frame_counter;
        bool shown;
    } cases[] = {{50, 16, true}, {50, 15, false}, {51, 16, false}, {20, 48, true}, {20, 32, false}};
    for (const Case& c : cases) {
        UseBuffer(0);
        Gs().frame_counter = c.frame_counter;
        Pl().health = c.health;
        Pl().max_health = 200;
        Mb().health_shown = c.health;
        Menu_Health(16, 88);
        bool found = false;
        for (const Pkt& p : SlotOf(2)) {
            if ((p.code() & kCodeKindMask) != kCodeSprite) continue;
            const SpritePacket sp = AsSprite(p);
            // Position and width together pick out the test picture: x is 2 left of the panel's
            // 16, and the width is the 8 given above.
            if (sp.pos.x == 14.0f && sp.pos.y == 88.0f && sp.w == 8) found = true;
        }
        EXPECT_EQ(found, c.shown) << c.health << " frame " << c.frame_counter;
    }
}

}  // namespace
