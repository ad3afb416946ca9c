// Drop sprites, rain drops, bubbles and stuck pieces, each step called directly.
#include <gtest/gtest.h>

#include <vector>

#include "effect_fixture.h"
#include "effects/drops.h"
#include "effects/effect_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"

using namespace effect_test;

namespace {

// Runs the steps of two effect types on guest memory and checks the fields and packets they leave.
// K2_Drops picks its step by the object's state, so Drops builds a type-18 object already in the
// wanted state, and a test then calls that dispatcher or a single step. The rain tests add a
// camera, a screen buffer and an empty ordering table, then find the drawn packets through the
// table's links. Drop data shares bytes with ordinary object fields, so many checks go by offset.
// The stuck-piece tests drive K2_Stuck on type-17 objects, and the last test pins both step
// tables.
class DropsTest : public EffectTest {
   protected:
    static GuestAddr Drops(u8 state) {
        const GuestAddr e = K2_AllocBack();
        EffAt(e).type = 18;
        EffAt(e).state = state;
        return e;
    }
};

// The two animations sit in the words at 0x98 and 0x9C: the start takes the first, the turn back
// in state 2 takes the second and returns to state 1. P6 holds the number of the flag, here 21 in
// bank 8, and a set flag ends with the slot given up, not with a sprite.
TEST_F(DropsTest, TheDropSpriteStartsUnlessItsFlagIsSetAndTurnsBack) {
    const GuestAddr a = WriteAnim(0x600000, {{1, 0, 5}, {1, 2, 5}});
    const GuestAddr b = WriteAnim(0x600100, {{1, 2, 9}});
    for (bool set : {false, true}) {
        SCOPED_TRACE(set);
        SetUp();
        Area0_SetTables();
        // Written again because SetUp has just run anew for this pass.
        WriteAnim(a, {{1, 0, 5}, {1, 2, 5}});
        WriteAnim(b, {{1, 2, 9}});
        Flag_Set(8, 21, set ? 1 : 0);
        const GuestAddr e = Drops(0);
        g_set_u32(e + 0x98, a);
        g_set_u32(e + 0x9C, b);
        EffAt(e).p5 = 1234;
        EffAt(e).p6 = 21;
        K2_Drops(e);
        const EffectObject& x = EffAt(e);
        if (set) {
            EXPECT_EQ(x.flags, 0u);
            continue;
        }
        EXPECT_EQ(x.state, 1);
        EXPECT_EQ(x.tpage, 24);
        EXPECT_EQ(x.clut, 0x7E40);
        EXPECT_EQ(x.size_x, 10);
        EXPECT_EQ(x.size_y, 10);
        EXPECT_EQ(x.yaw, 1234);
        EXPECT_EQ(x.draw_flags & 1, 1);
        EXPECT_EQ(x.anim_loop, a);
        K2_Drops(e);  // state 1 idles
        EXPECT_EQ(x.state, 1);
        EXPECT_EQ(x.anim_loop, a);
        EffAt(e).state = 2;
        K2_Drops(e);
        EXPECT_EQ(x.state, 1);
        EXPECT_EQ(x.anim_loop, b);
    }
}

// Rain drops under an identity camera at the origin: depth is z, the slot z / 4.
class RainTest : public DropsTest {
   protected:
    void SetUp() override {
        DropsTest::SetUp();
        GeomMatrix& m = Gs().camera_matrix;
        m = GeomMatrix{};
        // 4096 is 1.0 in the matrix's 12-bit fixed point.
        for (int k = 0; k < 3; ++k) m.m[k][k] = 4096;
        Gs().depth_shift = 2;
        SetGeomOffset(160, 120);
        SetGeomScreen(256);
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        // The draw mode packet is linked here and not in the scene table, so this list must start
        // empty for a test to find it.
        g_set_u32(ScreenList_Entry(0, 1), kOtEndNode);
        // The height of object 0 is the floor the drops stop at. Y grows downwards, so a drop put
        // at 1200 lies below it and is brought back to 1000.
        ObjAt(ObjectSlot(0)).y = 1000;
        e = Drops(5);
    }
    // Drop k at (x, y, z) with colour c (drop 4's colour lies on its own z,
    // so the position is written last).
    void Put(u32 k, i16 x, i16 y, i16 z, u8 c) const {
        // The fourth colour starts at 0x70, which is also that drop's z (0x6C + 4). Its third
        // byte, 0x72, lies clear of z, so a check of that colour has to read there.
        static constexpr u32 kPos[4] = {0x40, 0x48, 0x7C, 0x6C}, kCol[4] = {0x64, 0x54, 0x68, 0x70};
        g_fill(e + kCol[k], c, 3);
        g_set_u16(e + kPos[k], static_cast<u16>(x));
        g_set_u16(e + kPos[k] + 2, static_cast<u16>(y));
        g_set_u16(e + kPos[k] + 4, static_cast<u16>(z));
    }
    static u32 Slot(u32 d) { return g_u32(SceneOt_Addr(0) + 4 * d) & 0xFFFFFF; }
    // Made anew by each SetUp, so a test that calls SetUp in a loop must not keep an older copy.
    GuestAddr e = 0;
};

// Drop 0 at depth 400 falls in slot 400 / 4 = 100 and loses 8 from its colour, 200 to 192. The
// step is called directly and not through K2_Drops, because Put has written the second drop's
// colour over the state byte, and the dispatcher would find no step for 200.
TEST_F(RainTest, ANearDropOnTheFloorFadesAndDrawsATile) {
    Put(0, 0, 1000, 400, 200);
    for (u32 k = 1; k < 4; ++k) Put(k, 0, 1200, 6000, 200);  // too far: placed anew, height kept
    const GuestAddr first_packet = g_u32(kPacketPointerWord);
    K2Drops_Run(e);
    const u32 t = Slot(100);
    ASSERT_EQ(t, first_packet);
    const TilePacket& tp = g_ref<TilePacket>(t);
    EXPECT_EQ(tp.head.code, 0x62);
    EXPECT_EQ(tp.head.r, 192);
    EXPECT_EQ(tp.w, 4);  // ((300 - 100) >> 1) / 35 = 2, + 2
    EXPECT_EQ(tp.h, 4);
    EXPECT_FLOAT_EQ(tp.pos.x, 160.0f);
    const u32 mode = g_u32(ScreenList_Entry(0, 1)) & 0xFFFFFF;
    // The mode packet follows the tile directly in the packet area, although the two are linked
    // into different lists.
    ASSERT_EQ(mode, t + sizeof(TilePacket));
    EXPECT_EQ(g_u8(mode + 7), 0xE8);
    EXPECT_EQ(g_u16(mode + 4), Tpage_Make(0, 1, 320, 256));
    EXPECT_EQ(g_i16(e + 0x42), 1000);  // kept on the floor
    EXPECT_EQ(g_u8(e + 0x64), 192);
    // The far drops: neutral colour again, their heights kept, no packet.
    EXPECT_EQ(g_i16(e + 0x4A), 1000);
    EXPECT_EQ(g_u8(e + 0x54), 128);
    EXPECT_EQ(g_i16(e + 0x6E), 1000);
    EXPECT_EQ(g_u8(e + 0x72), 128);
    // One tile and one mode packet account for the whole advance, which shows that the three far
    // drops took no packet space.
    EXPECT_EQ(g_u32(kPacketPointerWord), first_packet + sizeof(TilePacket) + sizeof(DrawModePacket));
}

TEST_F(RainTest, TileSizesByDepth) {
    struct Case {
        i16 z;
        u32 slot;
        i16 size;  // 0: nothing drawn
    };
    // The size is ((300 - slot) >> 1) / 35 + 2, and a quotient of 0 draws nothing instead of a
    // tile of 2. Slot 230 gives 35 / 35 = 1, so 3; slot 231 gives 34 / 35 = 0, so no tile. Slot
    // 301 is past the range altogether.
    for (const Case& c : {Case{0, 0, 6}, Case{200, 50, 5}, Case{920, 230, 3}, Case{924, 231, 0}, Case{1100, 275, 0},
                          Case{1200, 300, 0}, Case{1204, 301, 0}}) {
        SCOPED_TRACE(c.z);
        SetUp();
        // The four drops are first parked far out of range, then drop 0 is moved, so any packet
        // found comes from drop 0.
        for (u32 k = 0; k < 4; ++k) Put(k, 0, 1000, 30000, 200);
        Put(0, 0, 1000, c.z, 200);
        const GuestAddr first_packet = g_u32(kPacketPointerWord);
        K2Drops_Run(e);
        if (c.size == 0) {
            EXPECT_EQ(g_u32(kPacketPointerWord), first_packet);
        } else {
            ASSERT_EQ(Slot(c.slot), first_packet);
            EXPECT_EQ(g_ref<TilePacket>(first_packet).w, c.size);
        }
    }
}

TEST_F(RainTest, AFadedDropIsPlacedAnewHighUpAndADropBehindTheEyeDrawsNothing) {
    for (u32 k = 0; k < 4; ++k) Put(k, 0, 1000, 30000, 200);
    Put(0, 0, 1000, 400, 10);
    const GuestAddr first_packet = g_u32(kPacketPointerWord);
    K2Drops_Run(e);
    // A colour of 10 is too low to fade further: the drop goes back up to -10000 with the neutral
    // 128 and is not drawn in that frame.
    EXPECT_EQ(g_i16(e + 0x42), -10000);
    EXPECT_EQ(g_u8(e + 0x64), 128);
    EXPECT_EQ(g_u32(kPacketPointerWord), first_packet);
    // Behind the eye: nothing is written before the table.
    std::vector<u8> before(64), after(64);
    g_read(SceneOt_Addr(0) - 64, before.data(), 64);
    Put(0, 0, 1000, -800, 200);
    K2Drops_Run(e);
    g_read(SceneOt_Addr(0) - 64, after.data(), 64);
    EXPECT_EQ(before, after);
}

TEST_F(RainTest, AFallingDropMovesDown) {
    for (u32 k = 0; k < 4; ++k) Put(k, 0, 1000, 30000, 200);
    Put(0, 0, 0, 30000, 200);
    K2Drops_Run(e);
    const i16 y = g_i16(e + 0x42);
    // The distance fallen in one run varies, so only its range is pinned: 31 to 31 + 47 = 78.
    EXPECT_GE(y, 31);
    EXPECT_LE(y, 31 + 0x2F);
}

TEST_F(DropsTest, BubblesStartColouredAndKeepTheirNumberUntilNoSlotIsLeft) {
    ObjAt(ObjectSlot(0)).x = -15600;
    ObjAt(ObjectSlot(0)).z = 14000;
    const GuestAddr e = Drops(7);
    K2_Drops(e);
    EXPECT_EQ(EffAt(e).state, 8);
    std::vector<GuestAddr> bubbles;
    for (u32 i = 0; i < kPool; ++i) {
        const EffectObject& x = EffAt(EffectSlot(i));
        if (x.type != 10 || (x.flags & kEffInUse) == 0) continue;
        bubbles.push_back(EffectSlot(i));
        EXPECT_LT(x.r, 8);
        EXPECT_GE(x.g, 112);
        EXPECT_LT(x.g, 144);
        EXPECT_GE(x.b, 112);
        EXPECT_LT(x.b, 144);
    }
    ASSERT_EQ(bubbles.size(), 20u);
    // Ten go; eight of their slots are taken by other objects.
    for (u32 k = 0; k < 10; ++k) K2_Unlink(bubbles[k]);
    // Ten bubbles stay and two freed slots are still open, so 12 of the original slots hold
    // bubbles afterwards. The eight slots now in use by type 3 must not be overwritten.
    for (u32 k = 0; k < 8; ++k) {
        EffAt(bubbles[k]).type = 3;
        EffAt(bubbles[k]).flags = kEffInUse;
    }
    K2Bubbles_Keep(e);
    u32 live = 0;
    for (GuestAddr b : bubbles) live += EffAt(b).type == 10 && (EffAt(b).flags & kEffInUse) != 0;
    EXPECT_EQ(live, 12u);
    // Far away only three are wanted: nothing is brought back.
    K2_Unlink(bubbles[12]);
    ObjAt(ObjectSlot(0)).x = 30000;
    K2Bubbles_Keep(e);
    EXPECT_EQ(EffAt(bubbles[12]).flags, 0u);
}

// Follows one bubble through states 9 to 14. The init keeps the start height in P5 and picks the
// upward speed (600 to 727) and P6 (100 to 163) within a range. The rise ends when the speed has
// turned downwards; the cap of 100 frames keeps a failure from looping for ever.
TEST_F(DropsTest, ABubbleRisesSinksWaitsAndShrinks) {
    const GuestAddr e = Drops(9);
    EffAt(e).sprite_anim = WriteAnim(0x600000, {{1, 0, 3}, {1, 2, 3}});
    EffAt(e).y = 500;
    K2_Drops(e);
    EffectObject& x = EffAt(e);
    EXPECT_EQ(x.state, 10);
    EXPECT_LE(x.vel_y, -600);
    EXPECT_GE(x.vel_y, -727);
    EXPECT_GE(x.p6, 100);
    EXPECT_LT(x.p6, 164);
    EXPECT_EQ(x.p5, 500);
    EXPECT_EQ(x.parent, GsAddr(0x778));
    EXPECT_EQ(x.draw_flags, 1);
    int frames = 0;
    while (x.state == 10 && frames++ < 100) K2Bubble_Rise(e);
    EXPECT_EQ(x.state, 11);
    EXPECT_GT(x.vel_y, 0);
    g_set_u16(e + 0x46, 0);
    K2Bubble_Sink(e);
    EXPECT_EQ(x.state, 12);
    K2Bubble_Wait(e);
    EXPECT_EQ(x.state, 12);
    // 0xFFFF is -1 as a signed halfword; the wait moves on to state 13 with it.
    g_set_u16(e + 0x46, 0xFFFF);
    K2Bubble_Wait(e);
    EXPECT_EQ(x.state, 13);
    x.size_x = x.size_y = 2;
    K2Bubble_Shrink(e);
    EXPECT_EQ(x.size_x, 2);  // action 0 keeps the size
    x.action = 1;
    // With action 1 two calls are needed to use up a size of 2: the first leaves state 13, the
    // second moves to 14, whose step frees the slot.
    K2Bubble_Shrink(e);
    EXPECT_EQ(x.state, 13);
    K2Bubble_Shrink(e);
    EXPECT_EQ(x.state, 14);
    K2_Drops(e);
    EXPECT_EQ(x.flags, 0u);
}

// State 4: the variant byte moves, not the top state, and drop 2's red lies
// on the top state: 128 runs nothing.
TEST_F(DropsTest, FourDropsEnterOnlyByTheirVariant) {
    const GuestAddr e = Drops(4);
    K2_Drops(e);
    EXPECT_EQ(EffAt(e).variant, 1);
    EXPECT_EQ(EffAt(e).state, 128);
    // A new drop starts at most 255 * 32 = 8160 below -10000, so at -1840 or higher up.
    EXPECT_EQ(g_i16(e + 0x42) <= -10000 + 255 * 32, true);
    K2_Drops(e);  // past the table: nothing
    EXPECT_EQ(EffAt(e).state, 128);
    EXPECT_EQ(EffAt(e).variant, 1);
}

class StuckTest : public EffectTest {};

// In stages 0 and 2 the piece finds the kind-20 record and stores its address at 0x98. Its own
// start position stays as an offset from that anchor: 50 + 5 = 55, and 70 + 5 = 75 once the anchor
// has moved. In stage 1 the same record is ignored.
TEST_F(StuckTest, AnchorOnlyInStagesZeroAndTwo) {
    for (u8 stage : {0, 1, 2}) {
        SCOPED_TRACE(int(stage));
        SetUp();
        Gs().stage = stage;
        const GuestAddr a = StageEffSlot(4);
        StageEffAt(a).flags = kStageEffInUse;
        StageEffAt(a).kind = 20;
        g_set_u16(a + 0x0C, 50);
        g_set_u16(a + 0x0E, 60);
        const GuestAddr e = K2_AllocBack();
        EffAt(e).type = 17;
        EffAt(e).x = 5;
        EffAt(e).y = 6;
        EffAt(e).draw_flags = kDrawSemiTrans;
        K2_Stuck(e);
        const EffectObject& x = EffAt(e);
        EXPECT_EQ(x.state, 1);
        EXPECT_NE(x.draw_flags & kDraw2D, 0);
        EXPECT_EQ(x.prim_code, 0x2E);
        const bool anchored = stage != 1;
        EXPECT_EQ(g_u32(e + 0x98), anchored ? a : 0u);
        EXPECT_EQ(x.x, anchored ? 55 : 5);
        EXPECT_EQ(x.y, anchored ? 66 : 6);
        g_set_u16(a + 0x0C, 70);
        K2_Stuck(e);
        EXPECT_EQ(x.x, anchored ? 75 : 5);
    }
}

TEST_F(StuckTest, LookTwoCyclesThePaletteByPiece) {
    // One-piece frames of one tick each: the piece number is the frame number.
    const GuestAddr anim = 0x600000;
    std::vector<Frame> frames;
    GuestAddr p = anim;
    for (u32 k = 0; k < 28; ++k, p += 8) {
        // The control byte holds the flow in its top three bits and the piece count below. Flow 2
        // on the last frame loops back to the first, so 60 ticks pass through the 28 frames more
        // than twice.
        g_ref<SpritePiece>(p) = SpritePiece{0, 0, 8, 8, static_cast<u8>(k == 27 ? (2 << 5) | 1 : 1), 1, 0, 0};
    }
    const GuestAddr e = K2_AllocBack();
    EffAt(e).type = 17;
    EffAt(e).look = 2;
    EffAt(e).clut = 0x100;
    EffAt(e).sprite_anim = anim;
    K2_Stuck(e);
    const u8 cycle[28] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0};
    for (u32 i = 0; i < 28; ++i) EXPECT_EQ(g_u8(kStuckPalette + i), cycle[i]) << i;
    for (int f = 0; f < 60; ++f) {
        K2_Stuck(e);
        const u32 piece = (EffAt(e).anim_frame - anim) / 8;
        ASSERT_LT(piece, 28u);
        EXPECT_EQ(EffAt(e).clut, 0x100 + cycle[piece]) << f;
    }
}

TEST_F(StuckTest, ImageTables) {
    // The index is the state that K2_Drops runs: 0 to 3 the drop sprite, 4 to 6 the rain, 7 and 8
    // the group of bubbles, 9 to 14 a single bubble.
    const u32 steps[15] = {rid::K2Drops_Start,  rid::Nothing,         rid::K2Drops_Back,  rid::K2_Unlink,
                           rid::K2Drops_Init,   rid::K2Drops_Run,     rid::K2_Unlink,     rid::K2Bubbles_Start,
                           rid::K2Bubbles_Keep, rid::K2Bubble_Init,   rid::K2Bubble_Rise, rid::K2Bubble_Sink,
                           rid::K2Bubble_Wait,  rid::K2Bubble_Shrink, rid::K2_Unlink};
    for (u32 i = 0; i < 15; ++i) EXPECT_EQ(g_u32(0x7219E8 + 4 * i), steps[i]) << i;
    EXPECT_EQ(g_u32(0x721A40), rid::K2Stuck_Init);
    EXPECT_EQ(g_u32(0x721A44), rid::K2Stuck_Run);
}

}  // namespace
