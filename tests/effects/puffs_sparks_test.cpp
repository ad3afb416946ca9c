// Puffs, the glow, lone pieces, spark fields and burst fields, run through
// the effect-object type table as the frame's effect pass runs them (sparks'
// state 2 as their controller's draw runs it), against models of the random
// draws written here.
#include <gtest/gtest.h>

#include <vector>

#include "effect_fixture.h"
#include "effects/puffs_sparks.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "support/ot_reader.h"
#include "world/floors.h"

namespace {

using effect_test::Frame;
using effect_test::WriteAnim;

// The game's random step, written apart from the code.
struct RandModel {
    u16 s;
    u32 Next() {
        const u32 t = 3u * s;
        u32 n = (t & 0xFF00u) | ((s + (t >> 8)) & 0xFFu);
        if ((n & 0xFFFF) == s) n += 0x101;
        s = static_cast<u16>(n);
        return n & 0xFF;
    }
};

constexpr u16 kSeed = 0x1234;

class PuffTest : public effect_test::EffectTest {
   protected:
    void SetUp() override {
        EffectTest::SetUp();
        g_set_u16(kRand8State, kSeed);
    }
    // A type-13 puff of the look, run once (its set-up).
    GuestAddr Puff(u8 look, GuestAddr owner) {
        const GuestAddr e = Sprite(look, owner);
        EffAt(e).type = 13;
        Run(e);
        return e;
    }
    // Frames until the object is out of use (at most limit), 0 when it stays.
    static u32 FramesToFree(GuestAddr e, u32 limit) {
        for (u32 f = 1; f <= limit; ++f) {
            Run(e);
            if ((EffAt(e).flags & kEffInUse) == 0) return f;
        }
        return 0;
    }
};

// Looks 3 and 4 shrink after their delay and end when the width is 0,
// whatever the height; the other looks end with their animation. A
// kind-1 owner counts the end once (shrink and animation ending
// in one frame).
TEST_F(PuffTest, PuffsEndByShrinkOrAnimationCountedOnce) {
    struct Row {
        u8 look;
        i16 delay, width, height;
        u8 duration;  // of the one frame, flow 1 (end)
        u8 owner_kind;
        u32 freed;  // frame, after the set-up
        u8 live;    // owner's count after, from 5
    };
    const Row rows[] = {
        {0, 50, 8, 8, 6, 1, 5, 4},   // animation: timer 5 after the set-up, ends at 1
        {6, 50, 8, 8, 6, 2, 5, 5},   // another owner kind is not counted
        {3, 2, 2, 9, 200, 1, 5, 4},  // 2 frames of delay, width 2 -> 1 -> 0, freed next
        {4, 0, 1, 0, 200, 1, 2, 4},  // height already 0
        {3, 2, 2, 9, 6, 1, 5, 4},    // shrink and animation both on frame 5: one count
    };
    for (const Row& r : rows) {
        SetUp();
        const EffectLook& l = g_ref<EffectLook>(kPuffLooks + 8 * r.look);
        WriteAnim(l.animation, {{1, 1, r.duration}});
        const GuestAddr owner = Owner(r.owner_kind, 5);
        const GuestAddr e = Puff(r.look, owner);
        EffectObject& x = EffAt(e);
        ASSERT_EQ(x.state, 1);
        EXPECT_EQ(x.p5, 50);
        EXPECT_EQ(x.tpage, (l.blend << 5) | 11);
        EXPECT_EQ(x.clut, 0x7DC0 + l.palette);
        EXPECT_EQ(Gs().effect_chain_head, effect_test::SlotOf(e));
        x.p5 = r.delay;
        x.size_x = r.width;
        x.size_y = r.height;
        EXPECT_EQ(FramesToFree(e, 400), r.freed) << int{r.look} << " " << int{r.duration};
        EXPECT_EQ(StageEffAt(owner).slots.live, r.live) << int{r.look} << " " << int{r.duration};
    }
}

// Effect_Drops(count 0) makes a look-5 floor drop: height 3 plus Rand8 & 3,
// placed about the source's first part, waiting value + 30 frames, then
// shrinking over height x 16 frames.
TEST_F(PuffTest, FloorDropFollowsTheModel) {
    WriteAnim(0x681E30, {{1, 2, 255}});
    const GuestAddr source = ObjectSlot(1);
    const GuestAddr part = PartSlot(3);
    ObjAt(source).parts = part;
    PartAt(part).x = 1000;
    PartAt(part).z = -2000;
    RandModel m{kSeed};
    const i32 grow = static_cast<i32>(m.Next() & 3);
    const i32 rx = static_cast<i32>(m.Next()), rz = static_cast<i32>(m.Next());
    const GuestAddr e = Effect_Drops(source, 0, 5);
    ASSERT_NE(e, 0u);
    const EffectObject& x = EffAt(e);
    EXPECT_EQ(x.state, 2);
    EXPECT_EQ(x.size_y, 3 + grow);
    EXPECT_EQ(x.size_x, 3 + grow);
    EXPECT_EQ(x.x, 1000 - 2 * rx + 256);
    EXPECT_EQ(x.z, -2000 - 2 * rz + 256);
    EXPECT_EQ(x.motion_step, 1);  // the flat sprite's angles come with the next frame
    EXPECT_EQ(x.p4, 35);
    EXPECT_EQ(g_u16(kRand8State), m.s);
    EXPECT_EQ(Gs().effect_chain_head, effect_test::SlotOf(e));
    const u32 h = static_cast<u32>(3 + grow);
    EXPECT_EQ(FramesToFree(e, 1000), 35 + (h * 16 - 15) + 1);
    EXPECT_EQ(x.pitch, 1024);
}

// Without an object source (or a body) the drop is freed before
// anything is read or drawn, and not pushed on the chain.
TEST_F(PuffTest, FloorDropWithoutASourceIsFreedAtOnce) {
    for (GuestAddr source : {GuestAddr{0}, GuestAddr{EffectSlot(0)}, GuestAddr{ObjectSlot(2)}}) {
        SetUp();
        const GuestAddr owner = Owner(kStageKindSlots, 2);
        ObjAt(ObjectSlot(2)).parts = 0;
        const GuestAddr e = Sprite(5, owner);
        EffAt(e).type = 13;
        EffAt(e).param_a4 = static_cast<i32>(source);
        Run(e);
        EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u) << std::hex << source;
        EXPECT_EQ(StageEffAt(owner).slots.live, 1);
        EXPECT_EQ(g_u16(kRand8State), kSeed);
        EXPECT_EQ(Gs().effect_chain_head, kChainEnd);
    }
}

// An attach count-down of 0 wraps: the puff leaves its parent after 256 frames.
TEST_F(PuffTest, AttachCountFromZeroDetachesAfter256Frames) {
    WriteAnim(0x681BA8, {{1, 3, 0}});  // a frame that holds
    const GuestAddr parent = Sprite(4);
    EffAt(parent).flags |= kEffInUse;
    EffAt(parent).x = 100;
    const GuestAddr e = Puff(0, 0);
    EffAt(e).parent = parent;
    EffAt(e).attach_count = 0;
    for (u32 f = 1; f <= 255; ++f) {
        Run(e);
        ASSERT_EQ(EffAt(e).parent, parent) << f;
    }
    Run(e);
    EXPECT_EQ(EffAt(e).parent, 0u);
    EXPECT_EQ(EffAt(e).x, 100);
}

// The glow dims from the neutral colour in 16 frames, then pulses between 0
// and 96 at its screen place.
TEST_F(PuffTest, GlowPulsesAtItsScreenPlace) {
    WriteAnim(0x681E48, {{1, 2, 255}});
    const GuestAddr e = Sprite(0);
    EffAt(e).type = 14;
    EffAt(e).parent = EffectSlot(3);
    Run(e);
    const EffectObject& x = EffAt(e);
    EXPECT_EQ(x.tpage, 43);
    EXPECT_EQ(x.clut, 0x7DC3);
    EXPECT_EQ(x.draw_flags & kDraw2D, kDraw2D);
    EXPECT_EQ(x.parent, 0u);
    EXPECT_EQ(x.x, 163);
    EXPECT_EQ(x.y, 124);
    EXPECT_EQ(x.z, 1);
    std::vector<u8> reds;
    for (int f = 0; f < 16 + 18; ++f) {
        Run(e);
        reds.push_back(x.r);
    }
    EXPECT_EQ(reds[15], 0);
    EXPECT_EQ(reds[14], 8);
    EXPECT_EQ(reds[16 + 5], 96);
    EXPECT_EQ(reds[16 + 6], 88);
    EXPECT_EQ(reds[16 + 17], 0);
}

// Lone pieces: an uncounted piece lowers its owner's count at its set-up and
// forgets it; a counted one is counted at its end, and an owner out of use
// takes it along. Only a kind-1 owner counts.
TEST_F(PuffTest, LonePiecesAndTheirOwners) {
    struct Row {
        u8 draw_flags, kind;
        bool in_use;
        bool freed_first_frame;
        u8 live_after_init, live_at_end;
    };
    const Row rows[] = {
        {0, 1, true, false, 5, 4},
        {kDrawUncounted, 1, true, false, 4, 4},
        {kDrawUncounted, 2, true, false, 5, 5},
        {0, 2, true, false, 5, 5},
        {0, 1, false, true, 5, 5},
        {kDrawUncounted, 1, false, false, 4, 4},
    };
    for (const Row& r : rows) {
        SetUp();
        const GuestAddr anim = WriteAnim(0x690000, {{1, 1, 4}});
        const GuestAddr owner = Owner(r.kind, 5);
        const GuestAddr e = Sprite(0, owner, r.draw_flags);
        EffAt(e).type = 15;
        EffAt(e).sprite_anim = anim;
        Run(e);
        EXPECT_EQ(StageEffAt(owner).slots.live, r.live_after_init);
        if (!r.in_use) StageEffAt(owner).flags = 0;
        Run(e);
        EXPECT_EQ((EffAt(e).flags & kEffInUse) == 0, r.freed_first_frame) << int{r.draw_flags} << int{r.kind};
        for (int f = 0; f < 5; ++f) Run(e);
        const bool gone = (EffAt(e).flags & kEffInUse) == 0;
        EXPECT_EQ(gone, (r.draw_flags & kDrawUncounted) == 0) << int{r.draw_flags} << int{r.kind};
        EXPECT_EQ(StageEffAt(owner).slots.live, r.live_at_end) << int{r.draw_flags} << int{r.kind};
    }
}

// ---- Sparks -------------------------------------------------------------------------

struct SparkModel {
    i16 x, y, depth, phase;
    u8 r, g, b;
    i16 timer;
};

void ModelSkip(RandModel& m) {
    u32 n = 0;
    u32 bound = m.Next() % 10;
    while (n < bound) {
        m.Next();
        ++n;
        bound = m.Next() % 10;
    }
}

SparkModel ModelNew(RandModel& m) {
    SparkModel s{};
    s.x = static_cast<i16>(m.Next() + 32);
    ModelSkip(m);
    i32 y = static_cast<i32>(m.Next());
    ModelSkip(m);
    s.depth = static_cast<i16>(2 * m.Next() + 1);
    s.phase = static_cast<i16>(m.Next() << 3);
    s.timer = static_cast<i16>((m.Next() & 0x1F) * 30 + 30);
    s.y = static_cast<i16>(y > 240 ? y - 240 : y);
    return s;
}

SparkModel Read(GuestAddr e, u32 k) {
    const SparkSlot& s = kSparkSlots[k];
    return {g_i16(e + s.block), g_i16(e + s.block + 2), g_i16(e + s.block + 4), g_i16(e + s.block + 6),
            g_u8(e + s.r),      g_u8(e + s.g),          g_u8(e + s.b),          g_i16(e + s.timer)};
}

class SparkTest : public PuffTest {
   protected:
    void SetUp() override {
        PuffTest::SetUp();
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        Gs().camera = 3;
        e = EffectSlot(10);
        EffAt(e).flags = kEffInUse;
        EffAt(e).type = 16;
        Area1_SetTables(0);
    }
    void Init(u8 p1, u8 p2, u8 p3) {
        EffAt(e).p1 = p1;
        EffAt(e).p2 = p2;
        EffAt(e).p3 = p3;
        g_set_u8(e + kSparkCamera, 3);
        Run(e);
    }
    // The controller's draw: state 2 and one run.
    void Draw() {
        EffAt(e).state = 2;
        Run(e);
    }
    GuestAddr e = 0;
};

TEST_F(SparkTest, AFieldIsPlacedAsTheModelDrawsIt) {
    RandModel m{kSeed};
    Init(0, 0, 0);
    EXPECT_EQ(EffAt(e).state, 1);
    EXPECT_EQ(EffAt(e).flags & kEffVisible, 0u);
    EXPECT_EQ(g_u8(e + kSparkMaxColour), 96);
    EXPECT_EQ(g_u8(e + kSparkMaxColour + 1), 48);
    EXPECT_EQ(g_u8(e + kSparkMaxColour + 2), 48);
    for (u32 k = 0; k < kSparkCount; ++k) {
        const SparkModel want = ModelNew(m);
        const SparkModel got = Read(e, k);
        EXPECT_EQ(got.x, want.x) << k;
        EXPECT_EQ(got.y, want.y) << k;
        EXPECT_EQ(got.depth, want.depth) << k;
        EXPECT_EQ(got.phase, want.phase) << k;
        EXPECT_EQ(got.timer, want.timer) << k;
        EXPECT_EQ(got.r + got.g + got.b, 0) << k;
    }
    EXPECT_EQ(g_u16(kRand8State), m.s);
}

// Each drawn spark is a 1 x 1 semi-transparent tile at its place on its wave,
// in slot depth / 4, with a mode packet after it; the colour brightens by 8
// up to the field's greatest.
TEST_F(SparkTest, DrawLinksATileAndAModeInTheSparksSlot) {
    Init(20, 9, 200);
    std::vector<SparkModel> before;
    for (u32 k = 0; k < kSparkCount; ++k) before.push_back(Read(e, k));
    Draw();
    Draw();
    Draw();
    EXPECT_EQ(EffAt(e).state, 1);
    const auto linked = ottest::Contents(SceneOt_Addr(0), kSceneOtSlots);
    u32 tiles = 0;
    for (u32 k = 0; k < kSparkCount; ++k) {
        const SparkModel& s = before[k];
        const SparkModel now = Read(e, k);
        EXPECT_EQ(now.r, 20) << k;
        EXPECT_EQ(now.g, 9) << k;
        EXPECT_EQ(now.b, 24) << k;
        EXPECT_EQ(now.timer, s.timer - 3) << k;
        const f32 want_x = static_cast<f32>(s.x + rcos((2 * s.phase) & 0xFFE) / 1024);
        const f32 want_y = static_cast<f32>(s.y + rsin(s.phase) / 512);
        bool found = false;
        for (const ottest::Linked& l : linked) {
            if (Prim_Code(l.at) != 0x62) continue;
            const TilePacket& t = g_ref<TilePacket>(l.at);
            if (t.pos.x != want_x || t.pos.y != want_y || l.slot != static_cast<u32>(s.depth / 4)) continue;
            found = true;
            EXPECT_EQ(t.w, 1);
            EXPECT_EQ(t.h, 1);
            EXPECT_FLOAT_EQ(t.pos.z, 0.01f);
        }
        EXPECT_TRUE(found) << k;
    }
    for (const ottest::Linked& l : linked) {
        if (Prim_Code(l.at) == 0x62) {
            ++tiles;
        } else {
            EXPECT_EQ(g_ref<DrawModePacket>(l.at).tpage, Tpage_Make(0, 1, 320, 256));
        }
    }
    EXPECT_EQ(tiles, 3 * kSparkCount);
    EXPECT_EQ(linked.size(), 6 * kSparkCount);
}

// A spark whose timer runs out fades by 8 and is placed anew at black.
TEST_F(SparkTest, ARunOutSparkFadesAndIsRenewedAtBlack) {
    Init(0, 0, 0);
    const SparkSlot& s = kSparkSlots[4];
    g_set_u16(e + s.timer, 0);
    g_set_u8(e + s.r, 16);
    g_set_u8(e + s.g, 8);
    g_set_u8(e + s.b, 3);
    Draw();
    EXPECT_EQ(g_u8(e + s.r), 8);
    EXPECT_EQ(g_u8(e + s.g), 0);
    EXPECT_EQ(g_u8(e + s.b), 0);
    RandModel m{g_u16(kRand8State)};
    // Sparks 0-3 brighten; spark 4 renews on the next draw.
    Draw();
    EXPECT_EQ(g_u8(e + s.r), 0);
    const SparkModel want = ModelNew(m);
    EXPECT_EQ(Read(e, 4).x, want.x);
    EXPECT_EQ(Read(e, 4).timer, want.timer);
}

// Paused, sparks are drawn but neither age nor change colour.
TEST_F(SparkTest, PausedSparksAreDrawnButDoNotAge) {
    Init(0, 0, 0);
    std::vector<SparkModel> before;
    for (u32 k = 0; k < kSparkCount; ++k) before.push_back(Read(e, k));
    Flag_Set(kFlagPauseRequest, 1);
    Draw();
    EXPECT_EQ(ottest::Contents(SceneOt_Addr(0), kSceneOtSlots).size(), 2 * kSparkCount);
    for (u32 k = 0; k < kSparkCount; ++k) {
        EXPECT_EQ(Read(e, k).timer, before[k].timer);
        EXPECT_EQ(Read(e, k).r, 0);
    }
}

// The turn moves every phase by 16..31; a new camera renews all nine.
TEST_F(SparkTest, TurnAdvancesPhasesAndACameraChangeRenewsAll) {
    Init(0, 0, 0);
    RandModel m{g_u16(kRand8State)};
    std::vector<SparkModel> before;
    for (u32 k = 0; k < kSparkCount; ++k) before.push_back(Read(e, k));
    Run(e);
    for (u32 k = 0; k < kSparkCount; ++k)
        EXPECT_EQ(Read(e, k).phase, static_cast<i16>((before[k].phase + (m.Next() & 0xF) + 16) & 0xFFF));
    EXPECT_EQ(g_u16(kRand8State), m.s);
    Gs().camera = 4;
    Run(e);
    for (u32 k = 0; k < kSparkCount; ++k) m.Next();
    for (u32 k = 0; k < kSparkCount; ++k) EXPECT_EQ(Read(e, k).x, ModelNew(m).x) << k;
    EXPECT_EQ(g_u8(e + kSparkCamera), 4);
}

// Off releases the slot without unlinking it.
TEST_F(SparkTest, OffClearsTheFlagsOnly) {
    Init(0, 0, 0);
    EffAt(e).chain_newer = 7;
    EffAt(e).state = 3;
    Run(e);
    EXPECT_EQ(EffAt(e).flags, 0u);
    EXPECT_EQ(EffAt(e).chain_newer, 7);
}

// ---- Burst fields (by direct call) --------------------------------------------------

TEST_F(SparkTest, BurstFieldSetsUpSevenPiecesAndFadesThem) {
    EffectObject& x = EffAt(e);
    x.x = 100;
    x.y = -200;
    x.z = 300;
    x.p1 = 0;
    x.p2 = 0;
    x.p3 = 0;
    RandModel m{kSeed};
    K2Bursts_Init(e);
    EXPECT_EQ(g_u8(e + 0x5A), 128);
    EXPECT_EQ(g_u8(e + 0x5B), 128);
    EXPECT_EQ(g_u8(e + 0x64), 128);
    EXPECT_EQ(g_u8(e + kBurstFaded), 1);
    for (u32 k = 0; k < kBurstPieces; ++k) {
        const BurstSlot& s = kBurstSlots[k];
        const i16 vs = static_cast<i16>(-static_cast<i32>(m.Next() & 0x3F) - 50);
        const i16 yaw = static_cast<i16>(4 * static_cast<i32>(m.Next()) - 512);
        const u8 hs = static_cast<u8>((m.Next() & 0xF) + 100);
        const i16 timer = static_cast<i16>((m.Next() & 0x1F) * 30 + 300);
        EXPECT_EQ(g_i16(e + s.motion), vs) << k;
        EXPECT_EQ(g_i16(e + s.motion + 2), yaw) << k;
        EXPECT_EQ(g_u8(e + s.fade + 3), hs) << k;
        EXPECT_EQ(g_i16(e + s.timer), timer) << k;
        EXPECT_EQ(g_i16(e + s.position), 100) << k;
    }
    // One run under an identity camera at the origin: seven tiles with page-53 modes.
    GeomMatrix& cm = Gs().camera_matrix;
    cm = GeomMatrix{};
    for (int k = 0; k < 3; ++k) cm.m[k][k] = 4096;
    Gs().camera_distance = 4000;
    Gs().depth_shift = 4;
    SetGeomOffset(160, 120);
    SetGeomScreen(256);
    K2Bursts_Run(e);
    EXPECT_EQ(g_i16(e + kBurstCentre + 4), 4000);
    u32 tiles = 0, modes = 0;
    for (const ottest::Linked& l : ottest::Contents(SceneOt_Addr(0), kSceneOtSlots)) {
        if (Prim_Code(l.at) == 0x62) {
            ++tiles;
            EXPECT_EQ(g_ref<TilePacket>(l.at).head.r, 128);
        } else {
            ++modes;
            EXPECT_EQ(g_ref<DrawModePacket>(l.at).tpage, 53);
        }
    }
    EXPECT_EQ(tiles, kBurstPieces);
    EXPECT_EQ(modes, kBurstPieces);
    // A run-out timer fades the piece; black counts it.
    const BurstSlot& s = kBurstSlots[2];
    g_set_u16(e + s.timer, 0);
    g_fill(e + s.fade, 8, 3);
    const u8 faded = g_u8(e + kBurstFaded);
    K2Burst_Draw(e, e + s.position, e + s.motion, e + s.fade, e + s.timer);
    EXPECT_EQ(g_u8(e + s.fade), 0);
    EXPECT_EQ(g_u8(e + kBurstFaded), faded + 1);
}

}  // namespace
