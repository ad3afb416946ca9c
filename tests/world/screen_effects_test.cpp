// Fades, shakes, the letterbox, the trail history and the small colour and
// clean-up routines of play.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "world/screen_effects.h"

namespace {

// Drives the screen routines directly, without a frame loop: a test starts a fade, shake or
// letterbox, calls its tick once per frame, and reads the result from the game state or from the
// packets linked into the screen list. SetUp makes buffer 0 current with an empty packet area,
// which the address checks rely on. The later tests build their own objects, matrices and light
// slots in guest memory. State carries over between the cases of one test, so loops that start
// several fades reset the fade kind first.
class ScreenEffectsTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Buffer 0 current, its packet area empty, its screen list cleared.
        UseDrawBuffer(0, 0);
    }
    // The level is fixed point with 16 fraction bits, so 0x800000 reads as 128.
    static u32 Level() { return static_cast<u32>(Gs().fade_level >> 16) & 0xFF; }
    // The packets linked into screen entry 2, in walking order.
    static std::vector<GuestAddr> FadeList() {
        // The low 24 bits of each packet's first word are the address of the next. Entry 2 leads
        // on to entry 1 once its packets are done, so reaching entry 1 ends the walk; the limit of
        // 16 stops a broken chain from looping for good.
        std::vector<GuestAddr> out;
        const GuestAddr stop = ScreenList_Entry(0, 1);
        for (GuestAddr p = g_u32(ScreenList_Entry(0, 2)) & 0xFFFFFF; p != stop && out.size() < 16;
             p = g_u32(p) & 0xFFFFFF)
            out.push_back(p);
        return out;
    }
};

TEST_F(ScreenEffectsTest, AnUncoverAfterACoverFallsInTwentyStepsThenStopsDrawing) {
    // A cover of one frame brings the level straight to 255, where the uncover has to begin.
    Fade_Set(1, 1, 1);
    Fade_Tick();
    ASSERT_EQ(Level(), 255u) << "covered";
    Fade_Set(0, 20, 1);
    EXPECT_EQ(Flag_Check(kFlagFadeRunning), 1u);
    std::vector<u32> levels;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Gs().fade_draw, 1u) << "frame " << i;
        Fade_Tick();
        levels.push_back(Level());
    }
    // Steps of 256 / 20 = 12.8 fit these values: 255 - 12.8 = 242.2 and 255 - 25.6 = 229.4, with
    // the fraction cut off. Twenty such steps would pass zero, yet the level must end at exactly
    // 0.
    EXPECT_EQ(levels[0], 242u);
    EXPECT_EQ(levels[1], 229u);
    for (size_t i = 1; i < levels.size(); ++i) EXPECT_LT(levels[i], levels[i - 1]) << i;
    EXPECT_EQ(levels.back(), 0u);
    EXPECT_EQ(Gs().fade_draw, 0u) << "the mode becomes 0";
    EXPECT_EQ(Flag_Check(kFlagFadeRunning), 0u);
    // A tick that draws takes packets and moves this pointer, so an unchanged pointer means
    // nothing was drawn.
    const GuestAddr before = g_u32(kPacketPointerWord);
    Fade_Tick();
    EXPECT_EQ(g_u32(kPacketPointerWord), before) << "nothing is drawn after an uncover";
}

TEST_F(ScreenEffectsTest, ASecondFadeOfTheSameKindDoesNothing) {
    Fade_Set(1, 10, 1);
    Fade_Tick();
    Fade_Tick();
    // A copy by value, because Gs() gives the live state that the next call could change.
    const GameState copy = Gs();
    Fade_Set(1, 10, 1);
    EXPECT_EQ(Gs().fade_level, copy.fade_level);
    EXPECT_EQ(Gs().fade_frames, copy.fade_frames);
    // The new kind is accepted but goes on from the level the first fade had reached, so the
    // picture does not jump.
    Fade_Set(2, 10, 2);  // another kind leaves the level
    EXPECT_EQ(Gs().fade_level, copy.fade_level);
    EXPECT_EQ(Gs().fade_kind, 2u);
}

TEST_F(ScreenEffectsTest, FadeLengthsAndTheCoverHoldingFull) {
    struct Case {
        u32 frames;
        // The results fit a counter that holds the length less one in eight bits: 256 keeps 255
        // and takes 256 calls, while 300 keeps 299 - 256 = 43 and takes 44. A length of 0 ends
        // after one call, like 1.
        int calls;  // calls until the fade flag clears
    } cases[] = {{1, 1}, {10, 10}, {256, 256}, {300, 44}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Without this the second case would be a repeated fade of kind 1 and be ignored.
        Gs().fade_kind = 0;
        Fade_Set(1, c.frames, 1);
        int n = 0;
        // The limit lies above the longest case of 256, so a fade that never ends fails the count
        // below and does not hang.
        while (Flag_Check(kFlagFadeRunning) && n < 400) {
            Fade_Tick();
            ++n;
        }
        EXPECT_EQ(n, c.calls);
        // One tick past the end: a finished cover is still drawn at full level, unlike a finished
        // uncover.
        Fade_Tick();
        EXPECT_EQ(Gs().fade_level, 0xFF0000) << "a cover stays full";
        EXPECT_EQ(Gs().fade_draw, 1u);
    }
}

TEST_F(ScreenEffectsTest, AFrozenWorldDrawsTheFadeWithoutAdvancingIt) {
    // Either flag alone has to hold the fade.
    for (GameFlag f : {kFlagWorldFrozen, kFlagEnemyLoading}) {
        Gs().fade_kind = 0;
        Fade_Set(1, 4, 1);
        Flag_Set(f, 1);
        Fade_Tick();
        EXPECT_EQ(Gs().fade_level, 0);
        // Set to 4 - 1 by Fade_Set and not counted down by the tick.
        EXPECT_EQ(Gs().fade_frames, 3u);
        EXPECT_EQ(FadeList().size(), 2u) << "drawn all the same";
        Flag_Set(f, 0);
        // Empties the list so that the next pass counts only its own two packets.
        OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    }
}

TEST_F(ScreenEffectsTest, EachDrawModeQueuesItsTilesAfterTheirModePackets) {
    // Blend 2 subtracts and blend 1 adds. Mode 3 queues two pairs, and the red adding tile is
    // walked before the grey subtracting one.
    struct Case {
        u32 mode;
        std::vector<u32> blends;  // per tile, in walking order of the pairs
        std::vector<bool> red;
    } cases[] = {{1, {2}, {false}}, {2, {1}, {false}}, {3, {1, 2}, {true, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
        // Back to the start of the area, so the bytes used by this case can be checked exactly.
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        Gs().fade_kind = 0;
        Fade_Set(1, 2, c.mode);
        Fade_Tick();  // level 0x800000: intensity 128
        const std::vector<GuestAddr> list = FadeList();
        ASSERT_EQ(list.size(), 2 * c.blends.size());
        // Each pair takes 36 bytes, 24 for the tile and 12 for its mode packet.
        EXPECT_EQ(g_u32(kPacketPointerWord), PacketArea_Addr(0) + 36 * c.blends.size());
        for (size_t i = 0; i < c.blends.size(); ++i) {
            const DrawModePacket& m = g_ref<DrawModePacket>(list[2 * i]);
            const TilePacket& t = g_ref<TilePacket>(list[2 * i + 1]);
            EXPECT_EQ(m.code, 0xE8) << "the mode packet comes first";
            EXPECT_EQ(m.tpage, Tpage_Make(0, c.blends[i], 320, 256));
            EXPECT_EQ(m.flags, kDrawModeOnDisplay);
            // Packets linked later are walked earlier. The tile is taken and linked first, so its
            // mode packet lies 24 bytes behind it in memory but takes effect before it.
            EXPECT_EQ(list[2 * i], list[2 * i + 1] + 24) << "the tile was taken first";
            EXPECT_EQ(t.head.code, 0x62) << "a semi-transparent tile";
            EXPECT_EQ(t.head.r, 128);
            EXPECT_EQ(t.head.g, c.red[i] ? 0 : 128);
            EXPECT_EQ(t.head.b, c.red[i] ? 0 : 128);
            EXPECT_EQ(t.pos.x, 0.0f);
            EXPECT_EQ(t.pos.y, 0.0f);
            EXPECT_EQ(t.w, 320);
            EXPECT_EQ(t.h, 240);
        }
    }
}

TEST_F(ScreenEffectsTest, AModeAboveThreeRunsNothing) {
    Fade_Set(1, 2, 1);
    // Written directly into the state to get a running fade with an unknown mode. The counter must
    // stay at 2 - 1 = 1.
    Gs().fade_draw = 4;
    Fade_Tick();
    EXPECT_EQ(Gs().fade_frames, 1u);
    EXPECT_TRUE(FadeList().empty());
}

TEST_F(ScreenEffectsTest, AFullPacketAreaDrawsNoTile) {
    Fade_Set(1, 2, 1);
    // Leaves 30 bytes: enough for the 24-byte tile but not for the 12-byte mode packet after it.
    // Linked alone, the tile would be drawn with whatever blend mode was set before.
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0) + kPacketAreaSize - 30);
    testing::internal::CaptureStderr();
    Fade_Tick();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(FadeList().empty()) << "a tile without its mode packet is not linked";
}

// Offsets of a shake frame by frame, from the record the frame end reads.
std::vector<int> ShakeOffsets(int frames) {
    std::vector<int> out;
    // The flag is tested before the tick, so the tick that ends the shake still records its offset
    // and the length of the result is the shake's length.
    for (int i = 0; i < frames && Flag_Check(kFlagShakeRunning); ++i) {
        Shake_Tick();
        out.push_back(Gs().mask_shift);
    }
    return out;
}

TEST_F(ScreenEffectsTest, AShakeMovesLinearlyOnAlternateFramesAndEnds) {
    // Even frames show the mix of start and end, odd frames show 0. At frame 2 of 16 the mix is (8
    // x 14 + 0 x 2) / 16 = 7.
    Shake_Set(8, 0, 16);
    const std::vector<int> got = ShakeOffsets(40);
    const std::vector<int> want = {8, 0, 7, 0, 6, 0, 5, 0, 4, 0, 3, 0, 2, 0, 1, 0};
    EXPECT_EQ(got, want);
    EXPECT_EQ(Flag_Check(kFlagShakeRunning), 0u);
    EXPECT_EQ(Gs().shake_ended, 1u);
    EXPECT_EQ(Gs().mask_shift, 0u);
    // plate_cut runs one frame behind mask_shift: the last two offsets were 1 and 0.
    EXPECT_EQ(Gs().plate_cut, 1u) << "the previous frame's offset";
}

TEST_F(ScreenEffectsTest, AShakeOfDurationZeroRunsUntilStopped) {
    Shake_Set(4, 0, 0);
    EXPECT_EQ(ShakeOffsets(8), (std::vector<int>{4, 0, 4, 0, 4, 0, 4, 0}));
    // A start of -1 stops the shake and marks it ended, just as running out does.
    Shake_Set(-1, 0, 0);
    EXPECT_EQ(Flag_Check(kFlagShakeRunning), 0u);
    EXPECT_EQ(Gs().shake_ended, 1u);
}

TEST_F(ScreenEffectsTest, AShakeFromTwoToTenUsesTheUnsignedMix) {
    // Frame 2 gives (2 x 2 + 10 x 2) / 4 = 6. The last frame is an odd one and shows 0, so the end
    // value 10 never appears.
    Shake_Set(2, 10, 4);
    // c = 0, 2: (2 (4 - c) + 10 c) / 4
    EXPECT_EQ(ShakeOffsets(4), (std::vector<int>{2, 0, 6, 0}));
}

TEST_F(ScreenEffectsTest, ShakeOffOnlyResetsTheOffsets) {
    Shake_Set(6, 6, 0);
    Shake_Tick();
    ASSERT_EQ(Gs().mask_shift, 6u);
    // Clears the two offsets but leaves the running flag and the frame count alone.
    Shake_Off();
    EXPECT_EQ(Gs().mask_shift, 0u);
    EXPECT_EQ(Gs().plate_cut, 0u);
    EXPECT_EQ(Flag_Check(kFlagShakeRunning), 1u);
    // The first of these ticks is an odd frame with offset 0, so it takes the second to see 6
    // again.
    Shake_Tick();
    Shake_Tick();
    EXPECT_EQ(Gs().mask_shift, 6u) << "the shake goes on";
}

TEST_F(ScreenEffectsTest, TheLetterboxRisesInFortyThreeFramesAndFallsInThirteen) {
    // Without a request the letterbox stays in state 0. State 2 is fully closed and lasts as long
    // as the flag is up.
    Dim_Tick();
    EXPECT_EQ(Gs().letterbox_state, 0u);
    Flag_Set(kFlagLetterbox, 1);
    int up = 0;
    // The limit makes a letterbox that never arrives fail the count and not hang.
    while (Gs().letterbox_state != 2 && up < 100) {
        Dim_Tick();
        ++up;
    }
    EXPECT_EQ(up, 43);
    EXPECT_EQ(Gs().letterbox, 255);
    Dim_Tick();
    EXPECT_EQ(Gs().letterbox_state, 2u) << "held while requested";
    Flag_Set(kFlagLetterbox, 0);
    int down = 0;
    while (Gs().letterbox_state != 0 && down < 100) {
        Dim_Tick();
        ++down;
    }
    EXPECT_EQ(down, 13);
    EXPECT_EQ(Gs().letterbox, 0);
}

TEST_F(ScreenEffectsTest, TheTrailKeepsFourMatricesNewestFirst) {
    const GuestAddr pool = Crt_malloc(2 * kObjEffSize);
    // Zeroed because allocated memory has no set contents; the second record must read as not in
    // use.
    g_fill(pool, 0, 2 * kObjEffSize);
    Gs().obj_effects = pool;
    g_set_u32(kObjEffCount, 2);
    const GuestAddr owner = Crt_malloc(kObjectSize);
    g_fill(owner, 0, kObjectSize);
    ObjectRecord& o = ObjAt(owner);
    // Owner turned a quarter about y, at (100, -200, 300).
    const GuestAddr angles = Crt_malloc(8);
    g_fill(angles, 0, 8);
    // A full turn is 4096, so 1024 is a quarter, and the y angle is the second 16-bit word.
    g_set_u16(angles + 2, 1024);
    RotMatrix(angles, owner + offsetof(ObjectRecord, world));
    o.x = 100;
    o.y = -200;
    o.z = 300;
    ObjEffRecord& e = ObjEffAt(pool);
    e.owner = owner;
    e.flags = kObjEffInUse | kObjEffTrail;
    e.kind = 3;
    e.state = 1;
    RotMatrix(angles, pool + offsetof(ObjEffRecord, matrix));

    // The first call only claims the slot. The count of -1 means that no matrix is stored yet.
    Eff0_Trail();
    EXPECT_EQ(e.slot, 1u);
    EXPECT_EQ(e.trail_count, -1);
    // The expected newest entry, from the geometry library.
    const GuestAddr want = Crt_malloc(32 + 16);
    // Six frames overfill the four places, so the last two passes must drop the oldest matrix.
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        // A new position each frame makes every stored matrix tell itself apart by its
        // translation.
        e.x = static_cast<i16>(10 * (frame + 1));
        e.y = 0;
        e.z = 5;
        // Copied before the call, which moves these entries along.
        const GeomMatrix older = g_ref<GeomMatrix>(kTrailHistory);
        const GeomMatrix oldest_kept = g_ref<GeomMatrix>(kTrailHistory + 64);
        Eff0_Trail();
        // The count is the index of the oldest valid entry: 0, 1, 2, 3 and then 3 for good.
        EXPECT_EQ(e.trail_count, frame < 3 ? frame : 3) << "capped at 3";
        MulMatrix0(owner + offsetof(ObjectRecord, world), pool + offsetof(ObjEffRecord, matrix), want);
        // The record's position is turned by the owner's matrix first; the owner's own place is
        // added in the checks below.
        ApplyMatrix(owner + offsetof(ObjectRecord, world), pool + offsetof(ObjEffRecord, x), want + 32);
        const GeomMatrix& got = g_ref<GeomMatrix>(kTrailHistory);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got.m[i / 3][i % 3], g_ref<GeomMatrix>(want).m[i / 3][i % 3]);
        EXPECT_EQ(got.t[0], static_cast<i32>(g_u32(want + 32)) + 100);
        EXPECT_EQ(got.t[1], static_cast<i32>(g_u32(want + 36)) - 200);
        EXPECT_EQ(got.t[2], static_cast<i32>(g_u32(want + 40)) + 300);
        EXPECT_EQ(g_ref<GeomMatrix>(kTrailHistory + 32).t[0], older.t[0]) << "moved one back";
        // Entries are 32 bytes, so what was third, at 64, must now be last, at 96.
        EXPECT_EQ(g_ref<GeomMatrix>(kTrailHistory + 96).t[0], oldest_kept.t[0]);
    }
    // Without its trail bit the record gives up the slot on the next call.
    e.flags &= ~kObjEffTrail;
    Eff0_Trail();
    EXPECT_EQ(e.slot, 0u) << "idle after the frame's entry";
}

TEST_F(ScreenEffectsTest, FarColourAndAmbientColour) {
    Light_SetFar(0x332211);
    // Both screen buffers must get the colour, since they take turns. Red is the low byte of the
    // argument, so 0x332211 is stored as 11, 22, 33.
    for (u32 b = 0; b < 2; ++b) {
        EXPECT_EQ(g_u8(ScreenBuffer_Addr(b) + 0x2D), 0x11);
        EXPECT_EQ(g_u8(ScreenBuffer_Addr(b) + 0x2E), 0x22);
        EXPECT_EQ(g_u8(ScreenBuffer_Addr(b) + 0x2F), 0x33);
    }
    Gs().room_lights = 0;
    Room_SetLighting();  // no light data: nothing happens
}

TEST_F(ScreenEffectsTest, CutsceneEndClearsTheLoaderBusyWord) {
    File_Request().busy = 1;
    Cutscene_End();
    // Read back through its guest address, which also pins where the busy word lies.
    EXPECT_EQ(g_u16(0x87FFEA), 0u);
}

TEST_F(ScreenEffectsTest, LightsUnmarkReleasesTheSlotsOfActiveObjectsAndGameState) {
    const GuestAddr objs = Crt_malloc(3 * kObjectSize);
    g_fill(objs, 0, 3 * kObjectSize);
    Gs().objects = objs;
    g_set_u32(kObjectCount, 3);
    for (u32 i = 0; i < 3; ++i) {
        ObjectRecord& o = ObjAt(objs + i * kObjectSize);
        // The middle object is inactive and must keep its marks.
        o.flags = i == 1 ? 0 : kObjActive;
        // Only bit 0 is the mark: 0xC7 must become 0xC6 and 0x03 become 0x02, with the other bits
        // kept.
        o.lights[0].flags = 0xC7;
        o.lights[1].flags = 0x03;
    }
    // The game state's own slots have no owner to be inactive, so each one goes from 0x41 to 0x40.
    for (LightSlot& s : Gs().lights) s.flags = 0x41;
    Lights_Unmark();
    for (u32 i = 0; i < 3; ++i) {
        const ObjectRecord& o = ObjAt(objs + i * kObjectSize);
        EXPECT_EQ(o.lights[0].flags, i == 1 ? 0xC7 : 0xC6) << i;
        EXPECT_EQ(o.lights[1].flags, i == 1 ? 0x03 : 0x02) << i;
    }
    for (const LightSlot& s : Gs().lights) EXPECT_EQ(s.flags, 0x40);
}

}  // namespace
