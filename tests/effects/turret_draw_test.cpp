// The turret's drawing, decoded from the packets it links: the wait's burst
// and label, the live frame's fades, combo, bars, gauge, sky, clouds, tape,
// ladder, arrows, marks and the camera clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/turret.h"
#include "effects/turret_draw.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "support/player_room.h"
#include "world/pool_carving.h"

namespace {

// Models the generator on its 16-bit state. 0x1234 times 3 is 0x369C; its high byte 0x36 is kept
// and also added to the low byte 0x34, giving 0x366A. A state that maps to itself gets 0x101
// added, so 0x0001 becomes 0x0102 and the sequence cannot stick there.
u16 NextRand(u16 s) {
    const u32 t = 3u * s;
    u32 n = (t & 0xFF00u) | ((s + (t >> 8)) & 0xFFu);
    if ((n & 0xFFFF) == s) n += 0x101;
    return static_cast<u16>(n);
}

// A textured quad as drawn: screen rectangle, texture rectangle, CLUT, page,
// colour and code.
struct Q {
    i32 l, t, r, b;
    i32 u0, v0, u1, v1;
    u16 clut, page;
    u8 colour, code;
};

// Corners 0 and 3 are taken as opposite corners of the rectangle, so a mirrored quad shows up as
// u0 greater than u1. Coordinates are truncated to whole pixels, and only the red byte stands for
// the colour.
Q Decode(GuestAddr p) {
    const PolyFT4& q = g_ref<PolyFT4>(p);
    return {static_cast<i32>(q.xyz0.x),
            static_cast<i32>(q.xyz0.y),
            static_cast<i32>(q.xyz3.x),
            static_cast<i32>(q.xyz3.y),
            q.uv0.u,
            q.uv0.v,
            q.uv3.u,
            q.uv3.v,
            q.clut,
            q.tpage,
            q.head.r,
            q.head.code};
}

class TurretDrawTest : public player_test::PlayerRoomTest {
   protected:
    // The values give a 320 x 240 view centred on (160, 120) at projection distance 290. The half
    // angle follows from them, about 28.9 degrees or 328 in units of 4096 a turn. 4096 on the
    // matrix diagonal is 1.0 in fixed point.
    void SetUp() override {
        PlayerRoomTest::SetUp();
        Gs().effect_chain_head = kChainEnd;
        FrameBuffers();
        t_ = StageEffSlot(2);
        g_fill(t_, 0, kStageEffSize);
        StageEffAt(t_).flags = kStageEffInUse;
        StageEffAt(t_).kind = 16;
        SetGeomScreen(290);
        SetGeomOffset(160, 120);
        g_fill(kTurretWork, 0, sizeof(TurretWork));
        Tw().durability = Tw().shown = 180;
        R().turret.half_angle = static_cast<i16>(ratan2(160, 290));
        for (u32 i = 0; i < 3; ++i) Gs().camera_matrix.m[i][i] = 4096;
        Gs().camera_distance = 200;
    }
    StageEffRecord& R() { return StageEffAt(t_); }
    // Reads buffer 0's table only; a test that draws into the other buffer has to read that table
    // itself.
    static std::vector<ottest::Linked> Slot(u32 k) { return ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, k); }
    // The textured quads of a slot of a page, in link order (the last drawn first).
    static std::vector<Q> Quads(u32 slot, u16 page) {
        // The slot comes in drawing order and is reversed into link order. Masking with 0xFC
        // ignores the blend and raw-texture bits, so codes 0x2C to 0x2F all match, and the code is
        // tested before the packet is read as a textured quad.
        std::vector<Q> out;
        auto s = Slot(slot);
        std::reverse(s.begin(), s.end());
        for (const auto& l : s)
            if ((Prim_Code(l.at) & 0xFC) == 0x2C && g_ref<PolyFT4>(l.at).tpage == page) out.push_back(Decode(l.at));
        return out;
    }
    static u32 Count(u32 slot, u8 code) {
        u32 n = 0;
        for (const auto& l : Slot(slot)) n += Prim_Code(l.at) == code;
        return n;
    }
    // The glitches a wait draw makes from the random state s, by the rule.
    static u32 WaitGlitches(u16 s) {
        // The order of draws must match the drawing code exactly, as each one moves the shared
        // state. The first draw cancels the burst when its low byte divides by 3; seed 0x1234
        // gives 0x6A = 106, which does not.
        u32 packets = 0;
        s = NextRand(s);
        if ((s & 0xFF) % 3 == 0) return 0;
        s = NextRand(s);
        for (u32 made = 1;; ++made) {
            // Each glitch takes three draws. The outer two only advance the state here; the middle
            // one decides whether a packet is linked, with remainder 8 of 15 linking none.
            const u16 b = NextRand(s), c = NextRand(b), e = NextRand(c);
            (void)b;
            (void)e;
            s = e;
            packets += (c & 0xFF) % 15 != 8;
            s = NextRand(s);
            // A value of 0 to 7 is compared with the number made, so the loop ends after the
            // eighth glitch at the latest.
            if ((s & 7) < made) break;
        }
        return packets;
    }
    GuestAddr t_ = 0;
};

TEST_F(TurretDrawTest, TheWaitsBurstFollowsTheRandomBytes) {
    u32 bursts = 0;
    for (u16 seed : {0x0001, 0x1234, 0x4321, 0xBEEF, 0x7777, 0x0F0F}) {
        FrameBuffers();
        // A drawn value that differs from the counter marks a logic frame not yet drawn; the draw
        // then brings it up to 5.
        Tw().counter = 5;
        Tw().drawn = 4;
        g_set_u16(kRand8State, seed);
        Turret_DrawWait(t_);
        const u32 want = WaitGlitches(seed);
        bursts += want != 0;
        EXPECT_EQ(Count(1, 0xEC), want) << seed;
        EXPECT_EQ(Tw().drawn, 5);
        // The frame picture at 128 under the full overlay.
        const auto frame = Quads(1, 0x436);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(frame[0].colour, 128);
        EXPECT_EQ(Count(1, 0x2A), 2u);
        EXPECT_EQ(g_ref<PolyF4>(Slot(1)[1].at).head.r, 252);
    }
    // Without this check the test would also pass if no seed produced a burst and each comparison
    // were 0 against 0.
    EXPECT_GT(bursts, 0u);
}

// The source is 6 x 32 pixels, its upper 16 rows 0x1111 and its lower 16 rows 0x2222, so the
// copied value tells which half was taken. The wait's draw takes the upper half at counter 1 and
// the lower at 85; the live draw takes the lower at 2.
TEST_F(TurretDrawTest, TheLabelIsSwappedAtCountersOneAndEightyFive) {
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 6; ++x) g_set_u16(Vram_Addr(464 + x, 256 + y), static_cast<u16>(y < 16 ? 0x1111 : 0x2222));
    struct Case {
        i16 counter;
        bool by_wait;
        u16 want;
    } cases[] = {{1, true, 0x1111}, {85, true, 0x2222}, {2, false, 0x2222}};
    for (const Case& c : cases) {
        // Opposite corners of the 6 x 16 destination are cleared for each case; the last two cases
        // expect the same value, so a leftover copy would otherwise hide a missing one.
        g_set_u16(Vram_Addr(432, 384), 0);
        g_set_u16(Vram_Addr(437, 399), 0);
        Tw().counter = c.counter;
        Tw().drawn = 0;
        if (c.by_wait) Turret_DrawWait(t_);
        else Turret_Draw(t_);
        EXPECT_EQ(g_u16(Vram_Addr(432, 384)), c.want) << c.counter;
        EXPECT_EQ(g_u16(Vram_Addr(437, 399)), c.want) << c.counter;
    }
}

TEST_F(TurretDrawTest, CounterTwoFadesTheFrameAndARepeatedDrawMakesNoGlitches) {
    Tw().counter = 2;
    Tw().drawn = 1;
    g_set_u16(kRand8State, 0x1234);
    Turret_Draw(t_);
    const auto frame = Quads(1, 0x436);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].colour, 125);
    EXPECT_EQ(Quads(1, 0x437).size(), 1u);
    u32 overlay = 0;
    // Filtering by shade as well as code counts only the fading overlay, which has gone from the
    // wait's 252 to 244.
    for (const auto& l : Slot(1))
        if (Prim_Code(l.at) == 0x2A && g_ref<PolyF4>(l.at).head.r == 244) ++overlay;
    EXPECT_EQ(overlay, 2u);
    EXPECT_GT(Count(1, 0xEC), 0u);
    // The same logic frame again: no glitches, no random draws, the picture still.
    FrameBuffers();
    // The state is saved after the first draw, which consumed random numbers. The second draw has
    // the same counter and must leave the state alone, so redrawing does not disturb the sequence.
    const u16 state = g_u16(kRand8State);
    Turret_Draw(t_);
    EXPECT_EQ(Count(1, 0xEC), 0u);
    EXPECT_EQ(g_u16(kRand8State), state);
    EXPECT_EQ(Quads(1, 0x436).size(), 1u);
}

// Counters 100 to 121 contain two multiples of 11, namely 110 and 121. The sprites are effect
// objects, not packets, so resetting the frame buffers does not remove them and both can be
// counted after the loop.
TEST_F(TurretDrawTest, TheBackdropSpriteComesEveryEleventhFrame) {
    auto sprites = [] {
        u32 n = 0;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            n += (e.flags & kEffInUse) && e.type == 16 && e.look == 7;
        }
        return n;
    };
    // The sprite's z is taken relative to the player's: -17400 + 7000 = -10400, while its x is a
    // fixed -9000.
    ObjAt(player()).z = -17400;
    for (i16 c = 100; c <= 121; ++c) {
        Tw().counter = c;
        FrameBuffers();
        Turret_Draw(t_);
        Turret_Draw(t_);  // a repeated draw makes none
    }
    EXPECT_EQ(sprites(), 2u);  // 110 and 121
    for (u32 i = 0; i < EffectCount(); ++i) {
        const EffectObject& e = EffAt(EffectSlot(i));
        if (!(e.flags & kEffInUse) || e.look != 7) continue;
        EXPECT_EQ(e.x, -9000);
        EXPECT_EQ(e.z, -17400 + 7000);
        EXPECT_EQ(e.size_x, 290);
        EXPECT_EQ(e.size_y, 110);
        EXPECT_EQ(e.p4, 20);
    }
}

// The count's digits are linked before the points', in rows at y = 182 and y = 200, with cells 8
// pixels apart. A count of 7 puts one digit at 72, while 40 points put the 0 at 76 and the 4 at
// 68. A count of 0 draws neither digits nor label.
TEST_F(TurretDrawTest, TheComboShowsTheChainLengthAndPoints) {
    struct Case {
        u16 count;
        i32 points;
        std::vector<i32> lefts;  // the digit cells' left edges, units first
    } cases[] = {{0, 0, {}}, {7, 40, {72, 76, 68}}, {12, 300, {76, 68, 76, 68, 60}}};
    for (const Case& c : cases) {
        FrameBuffers();
        Tw().combo.count = c.count;
        Tw().combo.sum_b = c.points;
        Turret_DrawCombo(t_);
        std::vector<i32> lefts;
        u32 labels = 0;
        for (const Q& q : Quads(1, 0x418)) {
            if (q.t == 182 || q.t == 200) lefts.push_back(q.l);
            labels += q.l == 20 && q.t == 180 && q.code == 0x2E;
        }
        EXPECT_EQ(lefts, c.lefts) << c.count;
        EXPECT_EQ(labels, c.count != 0 ? 1u : 0u) << c.count;
    }
    // The digit's texture: 7 at u 96..104.
    FrameBuffers();
    Tw().combo.count = 7;
    Turret_DrawCombo(t_);
    // The count has a single digit, so the first quad linked on this page is the 7 itself.
    EXPECT_EQ(Quads(1, 0x418)[0].u0, 96);
}

// One draw lowers the shown value by 1, from 120 to 119, before the bars are built. Each value
// gives a left and a right bar; the real pair is linked first and so is drawn last, on top of the
// shown pair.
TEST_F(TurretDrawTest, BarsFollowTheDurability) {
    Tw().durability = 90;
    Tw().shown = 120;
    Tw().counter = 3;
    Turret_Draw(t_);
    EXPECT_EQ(Tw().shown, 119);
    std::vector<Q> bars;
    for (const Q& q : Quads(1, 0x418))
        if (q.t == 24 && q.b == 48) bars.push_back(q);
    ASSERT_EQ(bars.size(), 4u);
    // The real value first: d = 90 x 64 / 180 = 32, h = 32; palette 0 (shown >= 90).
    EXPECT_EQ(bars[0].l, 96 + 32);
    EXPECT_EQ(bars[0].clut, 0x7F47);
    EXPECT_EQ(bars[1].r, 160 + 32);
    // The shown value: d = 61 x 64 / 180 = 21, h = 119 x 64 / 180 = 42, palette 3.
    EXPECT_EQ(bars[2].l, 96 + 21);
    EXPECT_EQ(bars[3].r, 160 + 42);
    EXPECT_EQ(bars[3].clut, 0x7F47 + 3);
    EXPECT_EQ(bars[0].colour, 158 - 2 * 3);
    // Below 90 shown, the palette steps by 22.
    FrameBuffers();
    Tw().shown = 40;
    Tw().durability = 40;
    // The caller works out the palette: (90 - 40) / 22 truncates to 2, hence CLUT 0x7F49.
    Turret_DrawBar(Tw().durability, (90 - Tw().shown) / 22);
    EXPECT_EQ(Quads(1, 0x418)[0].clut, 0x7F47 + 2);
}

// The flag selects one of two routes, each with its own marker path, picture size and palette
// limits. Neighbouring values pin where the palette changes: between 28 and 29 and between 41 and
// 42 with the flag set, between 8 and 9 and between 42 and 43 with it clear.
TEST_F(TurretDrawTest, TheRouteGaugeRows) {
    struct Case {
        bool set;
        i16 b;
        i32 f, d;
        u16 e;
    } cases[] = {
        {true, 55, 33, 6, 0x7E85},   {true, 41, 25, 2, 0x7E84},   {true, 42, 26, 3, 0x7E85},
        {true, 28, 17, -1, 0x7E83},  {true, 29, 18, -1, 0x7E84},  {true, 10, 6, -1, 0x7E82},
        {false, 56, 49, 15, 0x7E86}, {false, 17, 15, 15, 0x7E83}, {false, 30, 26, 15, 0x7E84},
        {false, 42, 37, 15, 0x7E85}, {false, 43, 38, 15, 0x7E86}, {false, 8, 7, 6, 0x7E82},
        {false, 9, 8, 7, 0x7E83},
    };
    Tw().counter = 16;  // the marker blinks on
    for (const Case& c : cases) {
        FrameBuffers();
        Flag_Set(6, 129, c.set ? 1 : 0);
        R().turret.progress = c.b;
        Turret_DrawGauge(t_);
        const auto q = Quads(1, 0x407);
        ASSERT_EQ(q.size(), 4u);
        // The blinking marker is linked first, which puts it on top and at index 0. Its place is
        // an offset from (232, 170): flag set and progress 55 give (265, 176).
        EXPECT_EQ(q[0].l, 232 + c.f) << c.set << " " << c.b;
        EXPECT_EQ(q[0].t, 170 + c.d) << c.set << " " << c.b;
        EXPECT_EQ(q[3].clut, c.e) << c.set << " " << c.b;
        EXPECT_EQ(q[3].b, c.set ? 191 : 199);
        EXPECT_EQ(q[2].l, (c.set ? 297 : 313) - 32);
        EXPECT_EQ(q[2].colour, 143);
    }
    FrameBuffers();
    Tw().counter = 0;
    Turret_DrawGauge(t_);
    EXPECT_EQ(Quads(1, 0x407).size(), 3u);  // no marker
}

// Panels are 256 wide and stand side by side, at 32, -224 and 288 before the shift. Beyond a yaw
// of 200 either way one outer panel changes sides: at -201 the one at 288 goes to -480, at 201 the
// one at -224 goes to 544.
TEST_F(TurretDrawTest, TheSkyPanels) {
    struct Case {
        i16 yaw;
        std::vector<i32> lefts;  // of pages 0x85, 0x8E, 0x8E mirrored
        bool mirror_right;
    } cases[] = {{-201, {32, -224, -480}, false},
                 {-200, {32, -224, 288}, true},
                 {200, {32, -224, 288}, true},
                 {201, {32, 544, 288}, true}};
    for (const Case& c : cases) {
        FrameBuffers();
        // Camera angles are stored in 12 bits, so -201 is written as 3895 and the drawing has to
        // recover the sign.
        Gs().camera_angles[1] = static_cast<i16>(c.yaw & 0xFFF);
        Gs().camera_angles[0] = 0;
        Turret_DrawSky(t_);
        const i32 d = c.yaw * 120 / R().turret.half_angle;
        const auto a = Quads(1023, 0x85), b = Quads(1023, 0x8E);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(a[0].l, c.lefts[0] - d) << c.yaw;
        EXPECT_EQ(b[0].l, c.lefts[1] - d) << c.yaw;
        EXPECT_EQ(b[1].l, c.lefts[2] - d) << c.yaw;
        EXPECT_EQ(b[1].u0, 255) << c.yaw;  // mirrored
        EXPECT_EQ(a[0].t, -113);
        EXPECT_EQ(a[0].b, -113 + 256);
        EXPECT_FLOAT_EQ(g_ref<PolyFT4>(Slot(1023)[0].at).xyz0.z, 0.99f);
    }
}

TEST_F(TurretDrawTest, CloudsAreSquaresInFrontAndSplitWhereTheyCrossTheNearPlane) {
    // Far below the layer, looking straight up: all 100 squares whole.
    Gs().camera_target[0] = 0;
    Gs().camera_target[1] = 20000;
    Gs().camera_target[2] = 0;
    Gs().camera_matrix = GeomMatrix{};
    // These rows make depth the negated world y, so the view points towards smaller y, which is up
    // here. From y = 20000 the whole layer lies in front, nothing is cut, and each of the 100
    // squares stays one quad.
    Gs().camera_matrix.m[0][0] = 4096;
    Gs().camera_matrix.m[1][2] = 4096;
    Gs().camera_matrix.m[2][1] = -4096;
    Gs().camera_distance = 0;
    R().turret.cloud = 12;
    Turret_DrawClouds(t_);
    EXPECT_EQ(Count(1023, 0x2C), 100u);
    const Q q = Decode(Slot(1023)[0].at);
    // The cloud counter is used directly as the texture's top v, which scrolls the picture.
    EXPECT_EQ(q.v0, 12);
    EXPECT_EQ(q.clut, 0x7F45);
    // Level with the layer and turned an eighth: the near plane cuts squares
    // across their corners, into triangles and five-corner polygons.
    FrameBuffers();
    Gs().camera_target[0] = 0;
    Gs().camera_target[1] = -1001;
    Gs().camera_target[2] = 0;
    Gs().camera_matrix = GeomMatrix{};
    // 2896 is 4096 times the cosine of 45 degrees. Cut shapes may only come out as quads and
    // triangles, so a five-corner piece has to be split into these.
    Gs().camera_matrix.m[0][0] = 2896;
    Gs().camera_matrix.m[0][2] = -2896;
    Gs().camera_matrix.m[1][1] = 4096;
    Gs().camera_matrix.m[2][0] = 2896;
    Gs().camera_matrix.m[2][2] = 2896;
    Turret_DrawClouds(t_);
    EXPECT_GT(Count(1023, 0x24), 0u);
    for (const auto& l : Slot(1023)) EXPECT_TRUE(Prim_Code(l.at) == 0x2C || Prim_Code(l.at) == 0x24);
}

TEST_F(TurretDrawTest, TapeAndLadder) {
    // The window runs from x = 96 to 224, and 12 angle units move the tape one pixel, truncated
    // towards zero: 11 moves nothing, 12 moves it to 159, -24 to 162. Moved right, the second
    // piece is cut at 224 and its u1 drops by the same 2 to 118.
    struct Tape {
        i16 yaw;
        Q left, right;
    } tapes[] = {
        {11, {96, 170, 160, 186, 24, 72, 120, 88, 0, 0, 0, 0}, {160, 170, 224, 186, 24, 72, 120, 88, 0, 0, 0, 0}},
        {12, {96, 170, 159, 186, 23, 72, 120, 88, 0, 0, 0, 0}, {159, 170, 223, 186, 24, 72, 120, 88, 0, 0, 0, 0}},
        {-24, {98, 170, 162, 186, 24, 72, 120, 88, 0, 0, 0, 0}, {162, 170, 224, 186, 24, 72, 118, 88, 0, 0, 0, 0}},
    };
    for (const Tape& c : tapes) {
        FrameBuffers();
        Gs().camera_angles[1] = static_cast<i16>(c.yaw & 0xFFF);
        Turret_Hud(t_);
        std::vector<Q> piece;
        for (const Q& q : Quads(1, 0x418))
            if (q.t == 170) piece.push_back(q);
        ASSERT_EQ(piece.size(), 2u);
        for (u32 k = 0; k < 2; ++k) {
            const Q& w = k == 0 ? c.left : c.right;
            EXPECT_EQ(piece[k].l, w.l) << c.yaw;
            EXPECT_EQ(piece[k].r, w.r) << c.yaw;
            EXPECT_EQ(piece[k].u0, w.u0 & 0xFF) << c.yaw;
            EXPECT_EQ(piece[k].u1, w.u1) << c.yaw;
        }
    }
    // Three pitch units move the ladder one pixel. At -3 it moves up and loses its top texture
    // row, so v starts at 65; at 3 it moves down and a second piece one pixel high fills the gap
    // at 68.
    struct Ladder {
        i16 pitch;
        std::vector<std::pair<i32, i32>> ys;  // top, bottom of each piece
        std::vector<std::pair<i32, i32>> vs;
    } ladders[] = {
        {-3, {{68, 179}}, {{65, 176}}},
        {0, {{68, 180}}, {{64, 176}}},
        {3, {{69, 180}, {68, 69}}, {{64, 175}, {191, 192}}},
    };
    for (const Ladder& c : ladders) {
        FrameBuffers();
        Gs().camera_angles[0] = static_cast<i16>(c.pitch & 0xFFF);
        Turret_Hud(t_);
        std::vector<std::pair<i32, i32>> ys, vs;
        for (const Q& q : Quads(1, 0x418))
            if (q.l == 24 && q.r == 40) {
                ys.push_back({q.t, q.b});
                vs.push_back({q.v0, q.v1});
            }
        EXPECT_EQ(ys, c.ys) << c.pitch;
        EXPECT_EQ(vs, c.vs) << c.pitch;
    }
}

TEST_F(TurretDrawTest, ArrowsAndMarks) {
    const GuestAddr a = MakeTarget(2, 0, -1000, 5000);
    const GuestAddr b = MakeTarget(3, 0, -1000, 5000);
    ObjAt(a).fight_flags = kFightToken;
    ObjAt(b).fight_flags = kFightToken;
    // The arrow appears from a count-down of 54 down. From 54 to 36 its palette is constant; at 35
    // it is still the fifth above 0x7F41, and it reaches 0x7F41 at 0.
    struct Case {
        i16 countdown;
        u16 clut;  // 0: no arrow
    } cases[] = {{55, 0}, {54, 0x7F46}, {36, 0x7F46}, {35, 0x7F41 + 5}, {0, 0x7F41}};
    for (const Case& c : cases) {
        FrameBuffers();
        Tw().counter = 0;
        Tw().left = a;
        Tw().right = 0;
        g_set_i16(a + kTurretCountdownAt, c.countdown);
        Turret_Hud(t_);
        std::vector<Q> arrows;
        for (const Q& q : Quads(1, 0x418))
            if (q.t == 48 && q.b == 112) arrows.push_back(q);
        if (c.clut == 0) {
            EXPECT_TRUE(arrows.empty()) << c.countdown;
        } else {
            ASSERT_EQ(arrows.size(), 1u) << c.countdown;
            EXPECT_EQ(arrows[0].l, 54);
            EXPECT_EQ(arrows[0].clut, c.clut) << c.countdown;
        }
    }
    // Counter mod 10 above 4: no arrows.
    FrameBuffers();
    // The count-down is still 0 from the last case, which drew an arrow at counter 0, so the
    // counter alone hides it here.
    Tw().counter = 5;
    Turret_Hud(t_);
    for (const Q& q : Quads(1, 0x418)) EXPECT_FALSE(q.t == 48 && q.b == 112);

    // Marks: even slots while counter bit 3 is clear, odd ones while set;
    // none with a side flag, a far count-down, or no body part.
    Tw().left = 0;
    g_set_i16(a + kTurretCountdownAt, 59);
    g_set_i16(b + kTurretCountdownAt, 59);
    struct Mark {
        i16 counter;
        u8 side2;
        i16 countdown3;
        u8 kind3;
        u32 want;
    } marks[] = {{0, 0, 59, 2, 1}, {8, 0, 59, 2, 1}, {0, 1, 59, 2, 0}, {8, 0, 60, 2, 0}, {8, 0, 59, 12, 0}};
    for (const Mark& m : marks) {
        FrameBuffers();
        Tw().counter = m.counter;
        Tw().side[2] = m.side2;
        g_set_i16(b + kTurretCountdownAt, m.countdown3);
        ObjAt(b).kind = m.kind3;
        Turret_Hud(t_);
        EXPECT_EQ(Quads(1, 0x438).size(), m.want) << m.counter << " " << int(m.kind3);
    }
}

// Angles above 2048 stand for negative ones. At timer 39 pitch is held within -130 to 200 and yaw
// within -790 to 790, so 3900 (-196) becomes 3966 and 3200 (-896) becomes 3306; at 38 the same
// angles pass unchanged.
TEST_F(TurretDrawTest, TheHitTintAndTheClamps) {
    struct Case {
        i16 timer, pitch, yaw;
        i16 want_pitch, want_yaw;
    } cases[] = {
        {39, 300, 900, 200, 790},
        {39, 3900, 3200, 3966, 3306},
        {38, 300, 900, 300, 900},
        {200, 100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        FrameBuffers();
        Tw().hit_timer = c.timer;
        Gs().camera_angles[0] = c.pitch;
        Gs().camera_angles[1] = c.yaw;
        Turret_DrawHit(t_);
        EXPECT_EQ(Gs().camera_angles[0], c.want_pitch) << c.timer;
        EXPECT_EQ(Gs().camera_angles[1], c.want_yaw) << c.timer;
        const auto s = Slot(1);
        ASSERT_EQ(s.size(), 3u);
        // 0x40 selects subtractive blending and must be drawn before the quad. The quad's equal
        // green and blue are then taken off the picture, so red remains and the tint deepens with
        // the timer.
        EXPECT_EQ(g_ref<DrawModePacket>(s[0].at).tpage, 0x40);
        const PolyF4& p = g_ref<PolyF4>(s[1].at);
        EXPECT_EQ(p.head.r, 0);
        EXPECT_EQ(p.head.g, static_cast<u8>(c.timer));
        EXPECT_EQ(p.head.b, static_cast<u8>(c.timer));
    }
}

// With the half angle taken as 1, the shift is 10 x 120 = 1200 and the panel's left edge lands at
// -1168. The HUD call has no check of its own: it only has to return without dividing by zero.
TEST_F(TurretDrawTest, ZeroDivisorsCountAsOne) {
    R().turret.half_angle = 0;
    Gs().camera_angles[1] = 10;
    R().turret.yaw = 0;
    Turret_DrawSky(t_);
    Turret_Hud(t_);
    EXPECT_EQ(Quads(1023, 0x85)[0].l, 32 - 10 * 120);
}

TEST_F(TurretDrawTest, SpritesAndRowShifts) {
    // The first sprite is linked first and drawn last, hence s[2]. Its width byte 0 means 256, and
    // its offset bytes are signed: 128 - 4 = 124 and 128 + 6 = 134.
    const u8 list[16] = {10, 20, 0, 8, static_cast<u8>(-4), 6, 2, 0, 30, 40, 16, 16, 0, 0, 0, 0};
    g_write(0x5E02A8, list, sizeof list);
    Sprites_Draw(0x5E02A8, 128, 128, 0x15, 0x7E42, 0x80008080);
    auto s = Slot(1);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(g_u32(s[0].at + 4), 0xE1000400u | 0x15);
    EXPECT_EQ(s[0].size, 2u);
    const SpritePacket& sp = g_ref<SpritePacket>(s[2].at);
    EXPECT_EQ(sp.head.code, 0x66);
    EXPECT_EQ(sp.w, 256);
    EXPECT_EQ(sp.pos.x, 124.0f);
    EXPECT_EQ(sp.pos.y, 134.0f);
    EXPECT_EQ(sp.clut, 0x7E42);
    EXPECT_EQ(sp.head.b, 0);
    EXPECT_EQ(s[2].size, 4u);

    // The moved width is what is left of 320 pixels, 315 for a shift of 5 and 317 for -3. Rows in
    // the second buffer lie 256 lower, so y = 10 becomes 266.
    struct Case {
        i32 shift;
        u32 buffer;
        i16 sx, w;
        i32 dx, y;
    } cases[] = {{5, 0, 0, 315, 5, 10}, {-3, 1, 0, 317, 0, 266}};
    for (const Case& c : cases) {
        UseDrawBuffer(c.buffer);
        Screen_ShiftRows(c.shift, 10, 2);
        // The packet goes into the table of the buffer chosen above, so it is read from there and
        // not through Slot, which sees buffer 0 only.
        const auto l = ottest::InSlot(SceneOt_Addr(c.buffer), kSceneOtSlots, 1);
        ASSERT_EQ(l.size(), 1u);
        const MoveImagePacket& m = g_ref<MoveImagePacket>(l[0].at);
        EXPECT_EQ(m.rect.x, c.sx);
        EXPECT_EQ(m.rect.y, c.y);
        EXPECT_EQ(m.rect.w, c.w);
        EXPECT_EQ(m.rect.h, 2);
        EXPECT_EQ(m.dest_x, c.dx);
        EXPECT_EQ(m.dest_y, c.y);
    }
    // The buffers are reset first because the earlier cases left packets in this slot; a shift of
    // 0 must link nothing at all.
    FrameBuffers();
    Screen_ShiftRows(0, 10, 2);
    EXPECT_TRUE(Slot(1).empty());
}

}  // namespace
