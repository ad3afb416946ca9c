// The map screen: the set-up and its choice of view, the flips over the
// owned sheets, the way back, door colours, the crosshair's glide, the
// compass, the interference screen, and the detail view's zoom, centring,
// scroll and picture loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/map_detail.h"
#include "ui/map_screen.h"
#include "ui/map_sheets.h"
#include "ui/menu_draw.h"
#include "ui/menu_task.h"
#include "ui/menu_sounds.h"
#include "ui/ui_fixture.h"
#include "world/area_tables.h"
#include "world/game_task.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// Guest address of the block that SetUp zeroes and hands to Gs().objects, so its first record is
// the player's.
constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kList = 0x6A8000;  // a one-frame SpriteFrameList
// Pad bits as the tests put them into the pad 1 words. They can be joined, as in kUp | kLeft.
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000, kConfirm = 0x20, kCancel = 0x40;

ObjectRecord& Pl() { return g_ref<ObjectRecord>(kObjects); }
// Reads a menu block field as a signed 16-bit value. SetW stores the low 16 bits, so a negative
// number put in with it comes back unchanged.
i16 W(u32 off) { return g_i16(kMenuBlock + off); }
void SetW(u32 off, i32 v) { g_set_u16(kMenuBlock + off, static_cast<u16>(v)); }
// Packs the first three body bytes with the first one lowest: bytes 30 30 B0 read as 0xB03030. The
// fourth byte is left out, so colour comparisons don't depend on it.
u32 Colour(const std::vector<u8>& body) { return body[0] | (body[1] << 8) | (body[2] << 16); }

// Compares codes under kCodeKindMask, so packets that differ merely in bits outside the mask are
// still found. The order SlotOf gives is kept, which tests that index the result rely on.
std::vector<Pkt> OfKind(u32 slot, u8 kind) {
    std::vector<Pkt> out;
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kind) out.push_back(p);
    return out;
}
// Unlike OfKind this wants the whole code to match.
std::vector<Pkt> Code(u32 slot, u8 code) {
    std::vector<Pkt> out;
    for (const Pkt& p : SlotOf(slot))
        if (p.code() == code) out.push_back(p);
    return out;
}

struct Area {
    i32 x, y, w, h;
};
// Each corner is one word with x in bits 0-9 and y in bits 10-19. The second corner is inside the
// area, hence the + 1: x from 0 to 319 gives a width of 320.
Area AreaOf(const Pkt& p) {
    u32 tl, br;
    std::memcpy(&tl, p.body.data(), 4);
    std::memcpy(&br, p.body.data() + 4, 4);
    const i32 x = tl & 0x3FF, y = (tl >> 10) & 0x3FF, x1 = br & 0x3FF, y1 = (br >> 10) & 0x3FF;
    return {x, y, x1 - x + 1, y1 - y + 1};
}

// Overwrites one 16-byte row of the room table, found by global room index. There is no range
// check, so a caller must keep g below kMapRoomCount.
void PutRoom(u32 g, i32 c, i16 d, GuestAddr list, i16 x, i16 y) {
    g_ref<MapRoom>(kMapRooms + 16 * g) = MapRoom{c, d, 0, list, x, y};
}

// Drives Screen_Map one frame at a time without the menu task: a test puts the menu block into a
// step, calls Frame, then reads back the fields, the packets and the sounds.
class MapScreen : public uitest::UiTest {
   protected:
    // Also called by hand at the top of many case loops, so that flags, scroll and player values
    // from one case don't reach the next. Cases must therefore write their own values after it.
    void SetUp() override {
        UiTest::SetUp();
        File_Reset();
        g_fill(kObjects, 0, kObjectSize);
        Gs().objects = kObjects;
        SpriteFrame f{0, 0, 4, 4, 0, 0, 1, 0};
        g_write(kList, &f, sizeof f);
        // The player in area 1, room 0 (global room 6) on map 1, which is owned.
        Gs().progress.character = 0;
        PlaceIn(1, 0);
        // Flag group 11 holds both kinds of map knowledge used here: owned sheets from
        // kMapOwnedFirst on, and visited rooms by their global index.
        Flag_Set(11, kMapOwnedFirst + 1, 1);
        Mb().kind = kMenuStatus;
        Mb().screen = kScreenMap;
        menusound::MakeSounds({12, 13, 14});
        heard.clear();
    }
    void TearDown() override { Mix_Reset(); }
    // Stage and room are stored first because Map_PlayerMap takes no argument and can learn the
    // place from the game state alone. The shown sheet then starts as the player's own.
    void PlaceIn(u32 area, u32 room) {
        Gs().stage = static_cast<u8>(area);
        Gs().room = static_cast<u8>(room);
        Mb().map_page = static_cast<u8>(Map_PlayerMap());
        Mb().map_room = static_cast<u8>(room);
    }
    // The counter goes up before the screen runs, so a test that wants to draw on count 8 sets 7.
    // Pressed and held are separate words: a press passed alone leaves the held word at 0.
    void Frame(u16 pressed = 0, u16 held = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1Held, held);
        Screen_Map(kMenuBlock);
        heard.push_back(menusound::Heard());
    }
    // One entry per Frame call, so heard.back() is what the latest frame played.
    std::vector<std::vector<u32>> heard;
};

// ---- set-up ---------------------------------------------------------------------

TEST_F(MapScreen, SetUpChoosesTheSheetOrTheInterferenceByTheRoomsEntry) {
    struct Case {
        u32 area, room;
        GuestAddr list;
        u8 step;
        const char* why;
    } cases[] = {
        {1, 0, kList, 1, "global room 6 has a list"},
        {1, 0, 0, 7, "a row without a list is no map entry"},
        {9, 9, kList, 7, "global room 91 is past the 88 rows"},
    };
    for (const Case& c : cases) {
        SetUp();
        PlaceIn(c.area, c.room);
        // Area 9, room 9 gives 91, which has no row to fill, so PutRoom must be skipped there or
        // it would write past the table.
        const u32 g = Room_GlobalIndex(c.area, c.room);
        if (g < kMapRoomCount) PutRoom(g, 0, 0, c.list, 10, 10);
        Mb().step = 0;
        // Any value but 128 will do: the check below then proves that the set-up wrote the tint.
        Gs().tint[0] = 7;
        Frame();
        EXPECT_EQ(Mb().step, c.step) << c.why;
        // The crosshair's start, the glide count and the divider are expected in the interference
        // cases too, so the set-up must write them whichever step it picks.
        EXPECT_EQ(W(kMbCrossX), 4);
        EXPECT_EQ(W(kMbCrossY), 52);
        EXPECT_EQ(W(kMbGlide), 30);
        EXPECT_EQ(Gs().tint[0], 128);
        EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    }
}

// ---- flips ----------------------------------------------------------------------

TEST_F(MapScreen, FlipsRunOverTheOwnedSheetsBothWays) {
    struct Case {
        std::vector<u32> owned;
        u8 shown;
        u32 next, prev;
    } cases[] = {
        {{1}, 1, 1, 1},       {{1, 3, 10}, 1, 3, 10}, {{1, 3, 10}, 10, 1, 3}, {{1, 3, 10}, 3, 10, 1},
        {{0, 10}, 0, 10, 10}, {{0, 10}, 10, 0, 0},    {{0, 10}, 4, 10, 0},  // an unowned shown sheet
    };
    for (const Case& c : cases) {
        // SetUp has already made sheet 1 owned and earlier cases leave their own flags, so the
        // slate is wiped before the case's sheets are set.
        for (u32 m = 0; m < kMapCount; ++m) Flag_Set(11, kMapOwnedFirst + m, 0);
        for (u32 m : c.owned) Flag_Set(11, kMapOwnedFirst + m, 1);
        Mb().map_page = c.shown;
        // Both searches wrap. With 1, 3 and 10 owned, next from 10 is 1 and previous from 1 is 10;
        // with one sheet owned both give back that sheet.
        EXPECT_EQ(Map_NextArea(kMenuBlock), c.next) << c.shown;
        EXPECT_EQ(Map_PrevArea(kMenuBlock), c.prev) << c.shown;
        // The count is one less than the number of owned sheets, so 0 means there is nothing to
        // flip to.
        EXPECT_EQ(Map_CountAreas(), static_cast<i32>(c.owned.size()) - 1);
    }
}

TEST_F(MapScreen, ARightPressAsksForTheNextSheet) {
    Flag_Set(11, kMapOwnedFirst + 3, 1);
    Mb().step = 1;
    SetW(kMbZoom, 9);
    Frame(kRight);
    EXPECT_EQ(Mb().step, 2);
    // The mode carries the sheet asked for as 5 plus its number, here 3, while map_page still
    // holds 1.
    EXPECT_EQ(Mb().map_mode, 5 + 3);
    EXPECT_EQ(W(kMbZoom), 0);
    EXPECT_EQ(Mb().map_page, 1) << "shown only once loaded";
    // Puts the screen straight into the step after the request, from which a frame without input
    // returns to the normal view.
    Mb().step = 3;
    Frame();
    EXPECT_EQ(Mb().step, 1);
}

TEST_F(MapScreen, WithOneSheetOwnedSidesDoNothingAndNoArrowsShow) {
    Mb().step = 1;
    // Sixteen frames take bit 3 of the counter through both its states, so the missing arrows
    // can't be put down to the dark half of a blink.
    for (int i = 0; i < 16; ++i) {
        Frame(kRight);
        EXPECT_EQ(Mb().step, 1);
        EXPECT_TRUE(OfKind(100, kCodePolyF3).empty());
    }
    Flag_Set(11, kMapOwnedFirst + 4, 1);
    Gs().frame_counter = 7;  // the next frame has bit 3 set
    Frame();
    EXPECT_EQ(OfKind(100, kCodePolyF3).size(), 2u);
}

TEST_F(MapScreen, ConfirmZoomsOnlyWithADetailedViewOnThePlayersOwnSheet) {
    // The player stands in global room 6 on sheet 1. A divisor of 0 means the room has no detailed
    // view, and sheet 2 isn't the player's; either one leaves the step at 1.
    struct Case {
        i32 divisor;
        u8 shown;
        u8 step;
    } cases[] = {{1000000, 1, 4}, {0, 1, 1}, {1000000, 2, 1}};
    for (const Case& c : cases) {
        PutRoom(6, c.divisor, 70, kList, 271, 141);
        Mb().step = 1;
        Mb().map_page = c.shown;
        Frame(kConfirm);
        EXPECT_EQ(Mb().step, c.step) << c.divisor << " " << int(c.shown);
    }
    Mb().step = 1;
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 8);
}

TEST_F(MapScreen, BackClosesForAFoundMapAndElseReturnsToTheStatusPage) {
    Mb().step = 8;
    Mb().kind = kMenuMapFound;
    Frame();
    EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
    EXPECT_EQ(Mb().kind, 0);
    // The frame before has changed the screen, step and sub_step, so all of them are written
    // afresh for each kind.
    for (u8 kind : {u8(kMenuStatus), u8(kMenuMapButton)}) {
        Mb().mode = 2;
        Mb().screen = kScreenMap;
        Mb().step = 8;
        Mb().sub_step = 1;
        Mb().kind = kind;
        Frame();
        EXPECT_EQ(Mb().screen, kScreenStatus);
        EXPECT_EQ(Mb().step, 0);
        EXPECT_EQ(Mb().sub_step, 0);
        // The set-up had put 2 here; leaving for the status page must put it back to 0.
        EXPECT_EQ(g_u32(kFrameDividerWord), 0u);
    }
}

// ---- doors ----------------------------------------------------------------------

TEST_F(MapScreen, DoorColoursFollowTheLockAndWhoMayOpenIt) {
    constexpr GuestAddr kDoor = 0x6A9000;
    // A flag of 0 is a door without a lock. Otherwise the door counts as open once its flag is set
    // in group 8, and as openable with item 46 from group 9 or by the matching character, where
    // 255 matches nobody. A colour of -2 means drawn, but not in the locked colour 0x1010D0.
    struct Case {
        u16 flag;
        bool open;
        i16 character;
        bool key;
        u32 frame;
        i64 colour;  // -1: nothing drawn
    } cases[] = {
        {0, false, 255, false, 0, 0xB03030},  {12, true, 255, false, 0, 0xB03030},
        {12, false, 255, false, 4, 0x1010D0}, {12, false, 1, false, 4, 0x1010D0},  // another character's door
        {12, false, 255, true, 4, -2},                                             // key owned: blinking, lit
        {12, false, 255, true, 0, -1},                                             // ... and dark
        {12, false, 0, false, 4, -2},                                              // the player's character opens it
    };
    for (const Case& c : cases) {
        // The second case sets lock flag 12, which the third needs clear, so the state is built
        // anew.
        SetUp();
        g_ref<MapDoor>(kDoor) = MapDoor{13, 0, c.flag, 46, c.character, 1, 2, 7, 2};
        if (c.open) Flag_Set(8, c.flag, 1);
        if (c.key) Flag_Set(9, 46, 1);
        // Map_DoorColour is called directly, not through Frame, so it sees exactly this count: 4
        // is lit and 0 dark.
        Gs().frame_counter = c.frame;
        const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
        g_ref<GfxRect>(rect) = GfxRect{1, 2, 7, 2};
        Map_DoorColour(kDoor, rect, 400);
        // The release is told a size and no address, so it must match the allocation above.
        Scratch_Free(sizeof(GfxRect));
        const auto tiles = OfKind(400, kCodeTile);
        if (c.colour == -1) {
            EXPECT_TRUE(tiles.empty());
            continue;
        }
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].code() & kCodeSemi, 0) << "opaque";
        if (c.colour >= 0) EXPECT_EQ(Colour(tiles[0].body), c.colour);
        else EXPECT_NE(Colour(tiles[0].body), 0x1010D0u);
    }
}

TEST_F(MapScreen, DoorsOfUnvisitedRoomsAreLeftOffTheSheet) {
    // Map 1's first two door rows: rooms 13 and 1; only room 1 is visited.
    g_ref<MapDoor>(kMapDoorTables[1].at) = MapDoor{13, 0, 0, 0, 255, 93, 142, 7, 2};
    // The rows are 16 bytes apart. Both doors have lock flag 0 and would get the same colour, so
    // the visited flag alone decides which one is drawn.
    g_ref<MapDoor>(kMapDoorTables[1].at + 16) = MapDoor{1, 0, 0, 0, 255, 279, 118, 6, 2};
    Flag_Set(11, Room_GlobalIndex(1, 1), 1);
    Mb().step = 1;
    Frame();
    const auto tiles = OfKind(400, kCodeTile);
    std::vector<std::vector<u8>> doors;
    // Other tiles may share slot 400, so the doors are picked out by the unlocked colour.
    for (const Pkt& t : tiles)
        if (Colour(t.body) == 0xB03030) doors.push_back(t.body);
    // One door plus the legend's open swatch.
    EXPECT_EQ(doors.size(), 2u);
}

// ---- sheet particulars -------------------------------------------------------------

// The sprites of one slot drawn at x (the rooms stand at distinct x).
std::vector<u32> ColoursAt(u32 slot, i32 x) {
    std::vector<u32> out;
    for (const Pkt& p : OfKind(slot, kCodeSprite)) {
        SpritePacket s{};
        // A Pkt body begins after the packet's first 4 bytes, so it is copied in at offset 4 to
        // line up with the struct's fields.
        std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
        if (static_cast<i32>(s.pos.x) == x) out.push_back(Colour(p.body));
    }
    return out;
}

TEST_F(MapScreen, OnMap0RoomsFourAndFiveCountAsRoomZeroAndCastNoSilhouette) {
    // The player stands in room 4, yet the highlight in slot 425 is expected on room 0, while room
    // 4 is drawn in slot 435 like any other visited room. Slot 440 holds the silhouettes.
    PlaceIn(0, 4);
    for (u32 r : {0u, 4u}) {
        PutRoom(Room_GlobalIndex(0, r), 0, 0, kList, static_cast<i16>(100 + r), 100);
        Flag_Set(11, Room_GlobalIndex(0, r), 1);
    }
    Mb().step = 1;
    Frame();
    EXPECT_EQ(ColoursAt(425, 100), std::vector<u32>{0x073060}) << "room 0 lit as the player's";
    EXPECT_EQ(ColoursAt(435, 104), std::vector<u32>{0x03103B});
    EXPECT_EQ(ColoursAt(440, 100).size(), 1u);
    EXPECT_TRUE(ColoursAt(440, 104).empty());
}

TEST_F(MapScreen, Map7DrawsRoomsSixAndSevenAloneWhileThePlayerIsInThem) {
    for (u32 r = 0; r < 8; ++r) PutRoom(Room_GlobalIndex(6, r), 0, 0, kList, static_cast<i16>(100 + r), 100);
    for (u32 room : {6u, 2u}) {
        SetUp();
        // Written again in each turn because SetUp has just run. Room r stands at x = 100 + r,
        // which is how ColoursAt tells the rooms apart.
        for (u32 r = 0; r < 8; ++r) PutRoom(Room_GlobalIndex(6, r), 0, 0, kList, static_cast<i16>(100 + r), 100);
        PlaceIn(6, room);
        Mb().step = 1;
        Frame();
        // No room is marked visited here, so the check goes by the silhouettes in slot 440. From
        // room 6 just rooms 6 and 7 may appear, and from room 2 just rooms 0 to 5.
        for (u32 r = 0; r < 8; ++r) {
            const bool shown = room >= 6 ? r >= 6 : r < 6;
            EXPECT_EQ(ColoursAt(440, static_cast<i32>(100 + r)).size(), shown ? 1u : 0u) << room << " " << r;
        }
    }
}

TEST_F(MapScreen, TheMarkedRoomBlinksRedOnItsSheet) {
    PutRoom(Room_GlobalIndex(1, 3), 0, 0, kList, 120, 100);
    u8* mr = Gs().progress.map_request;
    // The request's first two bytes name the place, room 3 and then 1, matching the row filled
    // above.
    mr[0] = 3;
    mr[1] = 1;
    mr[2] = 4;
    mr[3] = 9;
    Mb().step = 1;
    // Frame raises this to 8, where bit 3 is set and the mark is lit. The 15 further down becomes
    // 16, where the bit is clear.
    Gs().frame_counter = 7;
    Frame();
    EXPECT_EQ(ColoursAt(425, 120), std::vector<u32>{0x802020});
    Gs().frame_counter = 15;
    Frame();
    EXPECT_TRUE(ColoursAt(425, 120).empty()) << "bit 3 of the frame counter";
}

// ---- crosshair -------------------------------------------------------------------

TEST_F(MapScreen, TheCrosshairGlidesThirtyFramesOntoThePlayersRoom) {
    PutRoom(6, 1000000, 70, kList, 271, 141);
    Mb().step = 0;
    Frame();
    ASSERT_EQ(Mb().step, 1);
    // The test runs the same glide beside the screen. The count drops first and the distance left
    // is divided by what remains: 4 + 267 / 29 = 13 and 52 + 89 / 29 = 55 on the first frame.
    // Dividing anew each time absorbs the rounding, so at a count of 1 the whole rest is covered.
    i32 x = 4, y = 52, n = 30;
    for (int frame = 1; frame <= 31; ++frame) {
        Frame();
        if (n > 0) {
            --n;
            if (n > 0) {
                x += (271 - x) / n;
                y += (141 - y) / n;
            } else {
                // At a count of 0 there is nothing to divide by, so the position is set outright.
                // The 31st frame then shows that it stays put.
                x = 271;
                y = 141;
            }
        }
        EXPECT_EQ(W(kMbCrossX), x) << frame;
        EXPECT_EQ(W(kMbCrossY), y) << frame;
    }
    EXPECT_EQ(x, 271);
    EXPECT_EQ(W(kMbGlide), 0);
}

// ---- compass ---------------------------------------------------------------------

TEST_F(MapScreen, TheCompassPointsAlongTheFacingAndTurnsInTheTwoRooms) {
    // A facing of 2048 is half a turn. Facing 0 points the tip up the screen, 20 above the centre,
    // except in area 4, room 10, where the same facing points it down.
    struct Case {
        u32 area, room;
        i16 facing;
        i16 tip_dy;  // the tip: (x, y + tip_dy)
    } cases[] = {
        {1, 0, 0, -20},
        {1, 0, 2048, 20},
        {4, 10, 0, 20},  // room 0x040A turns by half a turn
        {4, 10, 2048, -20},
    };
    for (const Case& c : cases) {
        SetUp();
        PlaceIn(c.area, c.room);
        Pl().yaw = c.facing;
        Map_Arrow(kMenuBlock, 100, 100);
        const auto tri = OfKind(430, kCodePolyF3);
        ASSERT_EQ(tri.size(), 1u);
        PolyF3 p{};
        std::memcpy(reinterpret_cast<u8*>(&p) + 4, tri[0].body.data(), sizeof p - 4);
        EXPECT_NEAR(p.xyz0.x, 100, 0.5f);
        EXPECT_NEAR(p.xyz0.y, 100 + c.tip_dy, 0.5f);
        // The base lies on the far side of the centre at half the tip's distance: with the tip at
        // y 80 it is at 110.
        EXPECT_NEAR(p.xyz1.y, 100 - c.tip_dy / 2, 0.5f);
    }
}

TEST_F(MapScreen, OnlyThePlayersSheetShowsTheCompass) {
    Mb().map_page = 2;
    Map_Arrow(kMenuBlock, 100, 100);
    EXPECT_TRUE(OfKind(430, kCodePolyF3).empty());
}

// ---- interference ----------------------------------------------------------------

TEST_F(MapScreen, InterferenceShiftsTheLinesItsRandomValuesName) {
    // The test first draws the 100 pairs itself, then restores the seed so that the screen draws
    // the same ones. This holds only while the screen takes the shift before the row and uses no
    // random value ahead of them.
    g_set_u16(kRand8State, 0x1234);
    std::vector<std::pair<i32, i32>> want;  // (shift, y)
    for (int i = 0; i < 100; ++i) {
        // The remainder runs from 0 to 14 and the shift from -8 to 6. A remainder of 8 would be no
        // shift, so no copy is expected, but its row value is still drawn to keep the pairs in
        // step.
        const u32 s = (Rand8() & 0xFF) % 15;
        // Row values from 239 up wrap to the top: 239 becomes 0 and 255 becomes 16.
        const u32 r = Rand8() & 0xFF;
        if (s != 8)
            want.push_back({static_cast<i32>(s) - 8, r < 239 ? static_cast<i32>(r) : static_cast<i32>(r) - 239});
    }
    g_set_u16(kRand8State, 0x1234);
    Mb().step = 7;
    SetW(kMbBand, 0);
    Gs().frame_counter = 1;  // even: the band stays
    Frame();
    EXPECT_EQ(Mb().step, 7);
    // Makes sure that the comparison below has a fair number of lines to work on.
    EXPECT_GT(want.size(), 50u);
    // The copies of screen list entry 1: the lines, then the band's one.
    std::vector<std::pair<i32, i32>> got;
    i32 band = 0;
    for (const Pkt& p : uitest::ListOf(ScreenList_Entry(0, 1), ScreenList_Entry(0, 0))) {
        if (p.code() != kCodeMoveImage) continue;
        MoveImagePacket m{};
        std::memcpy(reinterpret_cast<u8*>(&m) + 4, p.body.data(), sizeof m - 4);
        // Height tells the copies apart: the band is 100 rows tall and a shifted line is 1.
        if (m.rect.h == 100) {
            ++band;
            continue;
        }
        EXPECT_EQ(m.rect.h, 1);
        // Recovers the shift from the rectangle. An x of 6 means 6; an x of 0 with a width of 312
        // means -(320 - 312) = -8.
        const i32 shift = m.rect.x > 0 ? m.rect.x : -(320 - m.rect.w);
        got.push_back({shift, m.rect.y});
    }
    // Only the set of copies matters, not their order in the list, so both sides are sorted.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(band, 1);
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 8);
}

TEST_F(MapScreen, TheInterferenceBandWrapsPastRow139) {
    // The band moves 2 rows and is 100 tall on a field of 239 rows. From 138 it moves to 140,
    // where 99 rows fit (140 to 238) and the last one goes to row 0. From 136 it ends at row 237
    // and stays in one piece.
    struct Case {
        i16 before;
        i32 p;
        std::vector<std::pair<i32, i32>> tiles;  // (y, h)
    } cases[] = {
        {136, 138, {{138, 100}}},
        {138, 140, {{140, 99}, {0, 1}}},
        {236, 238, {{238, 1}, {0, 99}}},
    };
    for (const Case& c : cases) {
        SetUp();
        Mb().step = 7;
        SetW(kMbBand, c.before);
        Gs().frame_counter = 0;  // the frame's counter is odd: the band moves
        Frame();
        EXPECT_EQ(W(kMbBand), c.p);
        std::vector<std::pair<i32, i32>> got;
        for (const Pkt& t : OfKind(600, kCodeTile)) {
            TilePacket tp{};
            std::memcpy(reinterpret_cast<u8*>(&tp) + 4, t.body.data(), sizeof tp - 4);
            got.push_back({static_cast<i32>(tp.pos.y), tp.h});
        }
        std::sort(got.begin(), got.end());
        auto want = c.tiles;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.p;
    }
}

// ---- detail view ------------------------------------------------------------------

class MapDetail : public MapScreen {
   protected:
    // Starts in the detail view itself, step 6, with nothing zoomed yet. Its sub_step is 0 while
    // zooming in, 1 while scrolling and 2 while zooming out.
    void SetUp() override {
        MapScreen::SetUp();
        PutRoom(6, 1000000, 70, kList, 271, 141);
        Mb().step = 6;
        Mb().sub_step = 0;
        SetW(kMbZoom, 0);
    }
    std::vector<Area> Areas() {
        std::vector<Area> out;
        for (const Pkt& p : Code(200, kCodeDrawArea)) out.push_back(AreaOf(p));
        return out;
    }
};

TEST_F(MapDetail, TheWindowGrowsFromTheRoomsSpotAndZoomsBackOut) {
    for (int frame = 1; frame <= 18; ++frame) {
        // Read before the frame, because the window is drawn at the old zoom and the zoom grows
        // afterwards.
        const i32 z = W(kMbZoom);
        Frame();
        const auto areas = Areas();
        ASSERT_EQ(areas.size(), 2u);
        // Drawing order: the window first, the full screen last.
        EXPECT_EQ(areas[0].x, 271 - z * (271 - 18) / 70) << frame;
        // The corner slides from the room's spot to (18, 60) as the zoom nears 70. At zoom 4, x is
        // 271 - 4 * 253 / 70 = 257 and y is 141 - 4 * 81 / 70 = 137, with a window 8 wide.
        EXPECT_EQ(areas[0].y, 141 - z * (141 - 60) / 70) << frame;
        if (z > 0) {
            EXPECT_EQ(areas[0].w, 2 * z);
        }
        EXPECT_EQ(areas[1].w, 320);
        // Seventeen steps of 4 reach 68; the eighteenth would make 72 and is held at 70.
        EXPECT_EQ(W(kMbZoom), frame < 18 ? 4 * frame : 70) << frame;
    }
    EXPECT_EQ(Mb().sub_step, 1);
    Frame();
    const auto areas = Areas();
    EXPECT_EQ(areas[0].x, 18);
    EXPECT_EQ(areas[0].y, 60);
    EXPECT_EQ(areas[0].w, 140);
    Frame(kCancel, kUp);
    EXPECT_EQ(Mb().sub_step, 1) << "cancel waits for the pad to be let go";
    Frame(kCancel);
    EXPECT_EQ(Mb().sub_step, 2);
    // Zooming out takes as many frames: seventeen steps bring 70 down to 2 and the eighteenth
    // stops at 0.
    for (int i = 0; i < 18; ++i) Frame();
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(W(kMbZoom), 0);
}

TEST_F(MapDetail, ZoomingInCentresThePlayerWithinTheBounds) {
    // The scroll is (88, 130) less the player's offset in x and plus it in z, kept within 57
    // either way: 31 to 145 and 73 to 187. At x 30000 the offset is 142, and 88 - 142 is raised to
    // 31.
    struct Case {
        i16 x, z;
        i16 sx, sy;
    } cases[] = {
        {0, 0, 88, 130},
        // 1000 units east: 70 x 1000 x 68 / 1000000 = 4 pixels.
        {1000, 0, 84, 130},
        {0, -1000, 88, 126},
        // Far off: the bounds hold the scroll.
        {30000, -30000, 31, 73},
        {-30000, 30000, 145, 187},
    };
    for (const Case& c : cases) {
        SetUp();
        Pl().x = c.x;
        Pl().z = c.z;
        // The zoom after seventeen steps, so this one frame ends the zoom-in. The offset is worked
        // out with 68, not with the 70 it ends on.
        SetW(kMbZoom, 68);
        Frame();
        EXPECT_EQ(W(kMbScrollX), c.sx) << c.x;
        EXPECT_EQ(W(kMbScrollY), c.sy) << c.z;
    }
}

TEST_F(MapDetail, ScrollingMovesAgainstTheHeldDirectionsAndStopsAtTheBounds) {
    // A held direction moves the scroll 3 a frame the opposite way, so kDown lowers y from 130 to
    // 127. A step past a bound is cut to it: 144 + 3 gives 145.
    struct Case {
        i16 x, y;
        u16 held;
        i16 wx, wy;
        bool tick;
    } cases[] = {
        {88, 130, kDown, 88, 127, true},
        {88, 130, kUp | kLeft, 91, 133, true},
        {88, 130, kRight, 85, 130, true},
        {31, 130, kRight | kDown, 31, 127, true},  // one axis stops, the other moves
        {31, 73, kRight | kDown, 31, 73, false},   // both at their bounds: no tick
        {144, 186, kLeft | kUp, 145, 187, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Mb().sub_step = 1;
        SetW(kMbZoom, 70);
        SetW(kMbScrollX, c.x);
        SetW(kMbScrollY, c.y);
        Frame(0, c.held);
        EXPECT_EQ(W(kMbScrollX), c.wx);
        EXPECT_EQ(W(kMbScrollY), c.wy);
        EXPECT_EQ(Mb().sub_step, 1);
    }
}

TEST_F(MapDetail, DoorsOfTheRoomShowExceptOnTheirHiddenFloors) {
    // Three rooms hide their doors on one floor: area 6 room 3 on floor 5, area 7 room 5 on floor
    // 0 and area 7 room 6 on floor 4. Each is also tried on another floor, where the door must
    // show.
    struct Case {
        u32 area, room;
        i16 floor;
        size_t doors;
    } cases[] = {
        {1, 0, 0, 1}, {6, 3, 5, 0}, {6, 3, 1, 1}, {7, 5, 0, 0}, {7, 5, 2, 1}, {7, 6, 4, 0}, {7, 6, 5, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        PlaceIn(c.area, c.room);
        Pl().floor_layer = c.floor;
        // Fills the table's fourth row. Room and area come first and must match the player's
        // place; lock flag 0 gives the unlocked colour that the count below looks for.
        g_ref<MapDoor>(kMapDetailDoors +
                       16 * 3) = MapDoor{static_cast<u8>(c.room), static_cast<u8>(c.area), 0, 0, 0, 152, 70, 6, 3};
        SetW(kMbScrollX, 128);
        SetW(kMbScrollY, 128);
        Map_Doors(kMenuBlock);
        size_t n = 0;
        for (const Pkt& t : OfKind(200, kCodeTile)) n += Colour(t.body) == 0xB03030 ? 1 : 0;
        EXPECT_EQ(n, c.doors) << c.area << "/" << c.room << " floor " << c.floor;
    }
}

TEST_F(MapDetail, ThePictureLoadsOnceForARoomButAlwaysForRoomZero) {
    struct Case {
        u32 area, room;
        u32 loads;
    } cases[] = {{1, 0, 1}, {0, 0, 2}};
    for (const Case& c : cases) {
        SetUp();
        PlaceIn(c.area, c.room);
        PutRoom(Room_GlobalIndex(c.area, c.room), 1000, 1, kList, 50, 50);
        // This byte keeps the global index of the room whose picture was asked for. Index 0 looks
        // the same as the cleared value, so for area 0, room 0 a kept picture can't be recognised
        // and both passes load.
        Mb().cleared61 = 0;
        const u32 before = g_u32(kLoadCounter);
        for (int pass = 0; pass < 2; ++pass) {
            // Without this the second pass could be held back by a busy loader, and the count
            // would say nothing about the kept room.
            g_ref<FileRequest>(kFileRequestAddr).busy = 0;  // the loader idle again
            Mb().step = 4;
            Frame();
            EXPECT_EQ(Mb().step, 5);
            EXPECT_EQ(Mb().cleared61, Room_GlobalIndex(c.area, c.room));
        }
        // The difference is taken because the counter need not start at 0.
        EXPECT_EQ(g_u32(kLoadCounter) - before, c.loads) << c.area;
    }
}

TEST_F(MapDetail, ARequestTheBusyLoaderRefusesIsAskedAgain) {
    // Room 0 is used because it asks for its picture again on a second visit; another room would
    // find its index kept and make no request to refuse.
    PlaceIn(0, 0);
    PutRoom(0, 1000, 1, kList, 50, 50);
    Mb().step = 4;
    Frame();
    ASSERT_EQ(Mb().step, 5);
    ASSERT_NE(File_IsBusy(), 0u);
    Mb().step = 4;
    Frame();
    EXPECT_EQ(Mb().step, 4);
    Frame();
    EXPECT_EQ(Mb().step, 4);
}

// ---- sounds ----------------------------------------------------------------------

using Sounds = std::vector<u32>;

TEST_F(MapScreen, FlipsAndTheZoomRequestSoundAndTheRestIsQuiet) {
    PutRoom(6, 1000000, 70, kList, 271, 141);
    // With sheets 1 and 3 owned, left and right from sheet 1 both lead to 3, so either press is a
    // real flip.
    Flag_Set(11, kMapOwnedFirst + 3, 1);
    struct Case {
        u8 shown;
        u16 pressed;
        u8 step;
        Sounds sounds;
    } cases[] = {
        {1, kRight, 2, {13}}, {1, kLeft, 2, {13}}, {1, kConfirm, 4, {14}},
        {3, kConfirm, 1, {}}, {1, kCancel, 8, {}}, {1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        Mb().step = 1;
        Mb().map_page = c.shown;
        SetW(kMbGlide, 0);  // the crosshair settled: no tick of its own
        Frame(c.pressed);
        EXPECT_EQ(Mb().step, c.step) << c.pressed;
        EXPECT_EQ(heard.back(), c.sounds) << c.pressed << " on sheet " << int(c.shown);
    }
}

TEST_F(MapScreen, TheCrosshairTicksOnEachOfItsThirtyGlideFramesOnly) {
    PutRoom(6, 1000000, 70, kList, 271, 141);
    Mb().step = 0;
    // This frame is the set-up; the thirty ticks are counted from the next one.
    Frame();
    ASSERT_EQ(Mb().step, 1);
    for (int frame = 1; frame <= 33; ++frame) {
        Frame();
        EXPECT_EQ(heard.back(), frame <= 30 ? Sounds{12} : Sounds{}) << frame;
    }
}

TEST_F(MapScreen, TheWayBackToTheStatusPageSoundsAndAFoundMapClosesQuietly) {
    for (u8 kind : {u8(kMenuMapFound), u8(kMenuMapButton), u8(kMenuStatus)}) {
        Mb().mode = 2;
        Mb().screen = kScreenMap;
        Mb().step = 8;
        Mb().kind = kind;
        Frame();
        // Sound 13 is the one a sheet flip makes too; a found map closes without it.
        EXPECT_EQ(heard.back(), kind == kMenuMapFound ? Sounds{} : Sounds{13}) << int(kind);
    }
}

TEST_F(MapDetail, ScrollTicksOnlyOnAMoveAndCancelSoundsOnce) {
    struct Case {
        i16 x, y;
        u16 pressed, held;
        Sounds sounds;
        u8 sub_step;
    } cases[] = {
        {88, 130, 0, kDown, {12}, 1},       {31, 130, 0, kRight | kDown, {12}, 1},
        {31, 73, 0, kRight | kDown, {}, 1},  // both at their bounds
        {88, 130, kCancel, kUp, {12}, 1},    // a held direction keeps the cancel back
        {88, 130, kCancel, 0, {13}, 2},     {88, 130, 0, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        Mb().sub_step = 1;
        SetW(kMbZoom, 70);
        SetW(kMbScrollX, c.x);
        SetW(kMbScrollY, c.y);
        Frame(c.pressed, c.held);
        EXPECT_EQ(heard.back(), c.sounds) << c.x << "," << c.y << " held " << c.held;
        EXPECT_EQ(Mb().sub_step, c.sub_step);
        // Resets the mixer before the next case sets up. gtest calls TearDown once more after the
        // last case, so it has to bear running twice.
        TearDown();
    }
}

TEST_F(MapDetail, ZoomingInAndOutIsQuiet) {
    for (int i = 0; i < 18; ++i) {
        Frame();
        EXPECT_EQ(heard.back(), Sounds{}) << i;
    }
    ASSERT_EQ(Mb().sub_step, 1);
    // Set by hand instead of pressing cancel, whose own sound would be heard on the first frame.
    Mb().sub_step = 2;
    for (int i = 0; i < 18; ++i) {
        Frame();
        EXPECT_EQ(heard.back(), Sounds{}) << i;
    }
    EXPECT_EQ(Mb().step, 1);
}

}  // namespace
