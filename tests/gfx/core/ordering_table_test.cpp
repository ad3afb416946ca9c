// Ordering tables: clearing, linking and splicing, checked by walking the
// lists the way the walker does, and the frame's packet allocator.
#include "gfx/core/ordering_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "support/guest_machine.h"
#include "support/ot_reader.h"

namespace {

using ottest::Walk;

// A flat tile at a, code 0x60 (any non-zero code is drawn).
GuestAddr Tile(GuestAddr a) {
    g_fill(a, 0, sizeof(TilePacket));
    Prim_InitTile(a);
    return a;
}

constexpr GuestAddr kTable = 0x600000;
constexpr GuestAddr kPackets = 0x610000;

class OrderingTable : public GuestTest {};

TEST_F(OrderingTable, ClearLinksEachSlotToTheOneBelowAndSlotZeroToTheEnd) {
    for (u32 n : {1u, 8u, kSceneOtSlots}) {
        g_fill(kTable, 0xAB, 4 * kSceneOtSlots + 4);
        OtClear(kTable, n);
        EXPECT_EQ(g_u32(kTable), kOtEndNode) << n;
        for (u32 i = 1; i < n; ++i) ASSERT_EQ(g_u32(kTable + 4 * i), kTable + 4 * (i - 1)) << n << " slot " << i;
        EXPECT_EQ(g_u32(kTable + 4 * n), 0xABABABABu) << "slot past the table written, n " << n;
        EXPECT_TRUE(Walk(kTable + 4 * (n - 1)).empty());
    }
    EXPECT_EQ(g_u32(kOtEndNode), kLinkEnd);
}

TEST_F(OrderingTable, PacketLinkedLaterIntoTheSameSlotIsDrawnFirst) {
    OtClear(kTable, 8);
    const GuestAddr a = Tile(kPackets), b = Tile(kPackets + 0x100);
    OtAdd(kTable + 4 * 3, a);
    OtAdd(kTable + 4 * 3, b);
    EXPECT_EQ(Walk(kTable + 4 * 7), (std::vector<GuestAddr>{b, a}));
}

TEST_F(OrderingTable, HigherSlotsAreDrawnEarlier) {
    OtClear(kTable, kSceneOtSlots);
    const GuestAddr near = Tile(kPackets), mid = Tile(kPackets + 0x100), far = Tile(kPackets + 0x200);
    OtAdd(kTable + 4 * 1, near);
    OtAdd(kTable + 4 * 1023, far);
    OtAdd(kTable + 4 * 500, mid);
    EXPECT_EQ(Walk(kTable + 4 * 1023), (std::vector<GuestAddr>{far, mid, near}));
}

TEST_F(OrderingTable, LinkWordTakesTheSlotAndTheTopByteOnlyFromTheCode) {
    OtClear(kTable, 4);
    const GuestAddr p = Tile(kPackets);
    g_set_u32(p, 0x05123456);  // a stale link from an earlier frame
    OtAdd(kTable + 8, p);
    EXPECT_EQ(g_u32(p), kLinkPrim | (kTable + 4));
    EXPECT_EQ(g_u32(kTable + 8), p);

    // Code byte 0: linked as a pure link, followed but not drawn.
    const GuestAddr link_only = kPackets + 0x100;
    g_fill(link_only, 0, 16);
    g_set_u32(link_only, 0xFF000000);
    const GuestAddr drawn = Tile(kPackets + 0x200);
    OtAdd(kTable + 8, link_only);
    OtAdd(kTable + 8, drawn);
    EXPECT_EQ(g_u32(link_only), p);
    EXPECT_EQ(Walk(kTable + 12), (std::vector<GuestAddr>{drawn, p}));
}

TEST_F(OrderingTable, SplicedChainIsDrawnBeforeWhatTheSlotHeld) {
    OtClear(kTable, 4);
    const GuestAddr inner = kTable + 0x100;
    OtClear(inner, 16);
    const GuestAddr old = Tile(kPackets), p_far = Tile(kPackets + 0x100), p_near = Tile(kPackets + 0x200);
    OtAdd(kTable + 8, old);
    OtAdd(inner + 4 * 15, p_far);
    OtAdd(inner + 4 * 1, p_near);
    OtAddList(kTable + 8, inner + 4 * 15, inner);
    EXPECT_EQ(g_u32(kTable + 8), inner + 4 * 15);
    EXPECT_EQ(g_u32(inner), old) << "the table's slot 0 is a pure link: top byte 0";
    EXPECT_EQ(Walk(kTable + 12), (std::vector<GuestAddr>{p_far, p_near, old}));

    // Slot 0 is the chain's last node, so what was linked into it is cut off
    // by the splice: the nearest slot that is drawn is slot 1.
    OtClear(kTable, 4);
    OtClear(inner, 16);
    OtAdd(inner, p_near);
    OtAddList(kTable + 8, inner + 4 * 15, inner);
    EXPECT_TRUE(Walk(kTable + 12).empty());

    // A chain ending in a packet keeps it a primitive.
    const GuestAddr c1 = Tile(kPackets + 0x300), c2 = Tile(kPackets + 0x400);
    g_set_u32(c1, c2);
    OtAddList(kTable + 4, c1, c2);
    EXPECT_EQ(g_u32(c2), kLinkPrim | kTable);
}

// A whole frame as the game builds it: the scene table spliced into screen
// entry 6, the text list into entry 1, the message list in front of entry 0,
// single 2D primitives into other entries; the walk begins at entry 7.
TEST_F(OrderingTable, FrameWalkFollowsTheScreenListFromEntrySevenToZero) {
    for (u32 b : {0u, 1u}) {
        OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
        OtClear(SceneOt_Addr(b), kSceneOtSlots);
        OtClear(MsgOt_Addr(b), kMsgOtSlots);
        OtClear(TextOt_Addr(b), kTextOtSlots);
    }
    const u32 b = 1;
    GuestAddr next = kPackets;
    auto tile = [&] {
        const GuestAddr p = Tile(next);
        next += sizeof(TilePacket);
        return p;
    };
    const GuestAddr backdrop = tile(), scene_far = tile(), scene_near = tile(), bars = tile(), glyph = tile(),
                    cursor = tile(), message = tile(), top = tile(), other_buffer = tile();
    OtAdd(ScreenList_Entry(b, 7), backdrop);
    OtAdd(SceneOt_Addr(b) + 4 * 900, scene_far);
    OtAdd(SceneOt_Addr(b) + 4 * 2, scene_near);
    OtAddList(ScreenList_Entry(b, 6), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
    OtAdd(ScreenList_Entry(b, 2), bars);
    OtAdd(TextOt_Addr(b) + 4 * 3, cursor);
    OtAdd(TextOt_Addr(b) + 4 * 1, glyph);
    OtAddList(ScreenList_Entry(b, 1), TextOt_Addr(b) + 4 * (kTextOtSlots - 1), TextOt_Addr(b));
    OtAdd(ScreenList_Entry(b, 0), top);
    OtAdd(MsgOt_Addr(b) + 4 * 2, message);
    OtAddList(ScreenList_Entry(b, 0), MsgOt_Addr(b) + 4 * (kMsgOtSlots - 1), MsgOt_Addr(b));
    OtAdd(ScreenList_Entry(0, 6), other_buffer);

    EXPECT_EQ(Walk(ScreenList_Entry(b, 7)),
              (std::vector<GuestAddr>{backdrop, scene_far, scene_near, bars, cursor, glyph, message, top}));
    EXPECT_EQ(Walk(ScreenList_Entry(0, 7)), (std::vector<GuestAddr>{other_buffer}));
}

TEST(OrderingTableLayout, BuffersAndListsSitWhereTheGameReadsThem) {
    EXPECT_EQ(SceneOt_Addr(1), 0x87CC00u);
    EXPECT_EQ(MsgOt_Addr(1), 0x87DDECu);
    EXPECT_EQ(TextOt_Addr(1), 0x87F970u);
    EXPECT_EQ(ScreenBuffer_Addr(1), 0x87DD50u);
    EXPECT_EQ(ScreenList_Entry(0, 0), 0x87DD30u);
    EXPECT_EQ(ScreenList_Entry(1, 7), 0x87DD50u + 0x8Cu);
    EXPECT_EQ(PacketArea_Addr(0), 0x550000u);
    EXPECT_EQ(PacketArea_Addr(1), 0x500000u);
}

// ---- packet allocator ---------------------------------------------------------

class PacketArea : public GuestTest {
   protected:
    void StartFrame(u32 b) {
        g_set_u32(kBufferIndexWord, b);
        g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
    }
};

TEST_F(PacketArea, HandsOutConsecutivePacketsInTheCurrentBuffersArea) {
    for (u32 b : {0u, 1u}) {
        StartFrame(b);
        const GuestAddr s = PacketArea_Addr(b);
        EXPECT_EQ(Packet_Alloc<SpritePacket>(), s);
        EXPECT_EQ(Packet_Alloc<DrawModePacket>(), s + 28);
        EXPECT_EQ(Packet_Alloc(56), s + 40);
        EXPECT_EQ(g_u32(kPacketPointerWord), s + 96);
    }
}

TEST_F(PacketArea, RefusesAPacketPassingTheEnd) {
    StartFrame(1);
    const GuestAddr end = kPacketArea1 + kPacketAreaSize;
    g_set_u32(kPacketPointerWord, end - 30);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Packet_Alloc<PolyFT4>(), 0u);
    EXPECT_EQ(g_u32(kPacketPointerWord), end - 30) << "a refused packet takes nothing";
    EXPECT_EQ(Packet_Alloc<SpritePacket>(), end - 30) << "a smaller packet still fits";
    EXPECT_EQ(Packet_Alloc(2), end - 2);
    EXPECT_EQ(Packet_Alloc(0), end);
    EXPECT_EQ(Packet_Alloc(1), 0u);
    EXPECT_EQ(Packet_Alloc(0xFFFFFFFFu), 0u) << "a size that wraps the address is refused";
    EXPECT_EQ(g_u32(kPacketPointerWord), end);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.empty() || err == "gfx: packet area full\n") << err;  // empty when reported earlier in this run
    EXPECT_EQ(g_u32(kPacketArea0), 0u) << "nothing written into the other buffer's area";
}

// In a fresh process: many refusals, one line under the trace switch, and
// none without it.
using PacketAreaDeathTest = PacketArea;
TEST_F(PacketAreaDeathTest, FullAreaIsReportedOncePerRunUnderTrace) {
    for (const bool trace : {true, false}) {
        EXPECT_EXIT(
            {
                Packet_ReportFull(trace);
                StartFrame(0);
                g_set_u32(kPacketPointerWord, kPacketArea0 + kPacketAreaSize - 8);
                for (int i = 0; i < 3; ++i) Packet_Alloc<SpritePacket>();
                StartFrame(1);
                g_set_u32(kPacketPointerWord, kPacketArea1 + kPacketAreaSize);
                Packet_Alloc(4);
                std::exit(0);
            },
            testing::ExitedWithCode(0), trace ? "^gfx: packet area full\n$" : "^$")
            << trace;
    }
}

// A pointer left in the other buffer's area (or never set) is a fault of the
// frame set-up: debug builds stop on it, release builds take nothing.
TEST_F(PacketArea, PointerOutsideItsAreaIsCaught) {
    StartFrame(0);
    g_set_u32(kPacketPointerWord, kPacketArea1 + 0x100);
#ifdef NDEBUG
    testing::internal::CaptureStderr();
    EXPECT_EQ(Packet_Alloc(12), 0u);
    testing::internal::GetCapturedStderr();
#else
    EXPECT_DEATH(Packet_Alloc(12), "packet pointer outside its area");
#endif
}

TEST_F(OrderingTable, LinksAboveTwentyFourBitsAreCaughtInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the link checks are debug-build asserts";
#else
    OtClear(kTable, 4);
    EXPECT_DEATH(OtAdd(kTable, 0x1000000), "24-bit");
    EXPECT_DEATH(OtAddList(kTable, 0x1000000, 0x1000000), "24-bit");
    EXPECT_DEATH(OtClear(0xFFFFF0, 8), "24-bit");
    OtAdd(kTable, 0xFFFFF0);  // the highest addresses still link
    EXPECT_EQ(g_u32(kTable), 0xFFFFF0u);
#endif
}

}  // namespace
