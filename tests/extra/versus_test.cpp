// The versus controller: its image tables, the introduction's four camera
// sweeps and captions, the fight's clock and ends, the per-side rules of a
// hit, the winner rule, the captions' hop, the HUD's packets and the hit
// dispatcher, on the fighter room with two still fighters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "extra/fight_core.h"
#include "extra/versus.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/fight_latch.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/fighter_room.h"
#include "world/game_task.h"

namespace {

using fighter_test::FighterRoomTest;

TEST(VersusImage, StepTableAndHudSprites) {
    FreshGuest();
    const u32 steps[kVsSteps] = {rid::Vs_Init,    rid::Vs_Intro, rid::Vs_Fight, rid::Vs_Win,
                                 rid::Vs_Timeout, rid::Vs_Draw,  rid::Vs_Exit};
    for (u32 i = 0; i < kVsSteps; ++i) EXPECT_EQ(g_u32(kVsStepTable + 4 * i), steps[i]);
    struct Row {
        u32 n;
        i16 x, y;
        u8 u, v;
        i16 w, h;
        u8 r, g, b;
    };
    const Row rows[] = {
        {0, 8, 16, 0, 0, 128, 16, 128, 128, 128},      {4, 8, 16, 0, 16, 128, 16, 128, 0, 0},
        {6, 184, 16, 0, 48, 128, 16, 128, 128, 0},     {11, 184, 16, 0, 48, 128, 16, 0, 0, 128},
        {12, 144, 20, 160, 64, 32, 16, 128, 128, 128}, {14, 232, 24, 80, 80, 80, 16, 128, 128, 128},
        {18, 230, 48, 0, 64, 16, 16, 128, 128, 128},   {19, 42, 50, 0, 200, 64, 8, 48, 48, 128},
        {22, 248, 50, 0, 208, 64, 8, 128, 128, 128},
    };
    for (const Row& r : rows) {
        const VsHudSprite& e = g_ref<VsHudSprite>(kVsHudSprites + 16 * r.n);
        EXPECT_EQ(e.x, r.x) << r.n;
        EXPECT_EQ(e.y, r.y) << r.n;
        EXPECT_EQ(e.u, r.u) << r.n;
        EXPECT_EQ(e.v, r.v) << r.n;
        EXPECT_EQ(e.w, r.w) << r.n;
        EXPECT_EQ(e.h, r.h) << r.n;
        EXPECT_EQ(e.r, r.r) << r.n;
        EXPECT_EQ(e.g, r.g) << r.n;
        EXPECT_EQ(e.b, r.b) << r.n;
    }
    for (u32 n = 0; n < kVsHudSpriteCount; ++n) EXPECT_EQ(g_u16(kVsHudSprites + 16 * n + 14), 0x10) << n;
    EXPECT_EQ(kVsHudSprites + 16 * kVsHudSpriteCount, 0x71EE80u);
}

class VersusTest : public FighterRoomTest {
   protected:
    GuestAddr rec_ = 0, f1_ = 0, f2_ = 0, pool_ = 0;

    void SetUp() override {
        FighterRoomTest::SetUp();
        ASSERT_GE(ObjectCount(), 4u);
        f1_ = PlaceFighter(1, 33, 0, 0, -3000, 0);
        f2_ = PlaceFighter(2, 34, 0, 0, 3000, 2048);
        for (GuestAddr f : {f1_, f2_}) {
            ObjAt(f).flags = kObjActive | kObjTargetable | kObjNoObjTest | kObjNoWalls;
            ObjAt(f).state = 1;
            ObjAt(f).health = ObjAt(f).max_health = 600;
        }
        rec_ = Crt_malloc(52);
        g_fill(rec_, 0, 52);
        VersusAt(rec_).kind = 21;
        SetCaptionPool(41);
    }
    // A pool of n object effects, with a sentinel block behind it.
    void SetCaptionPool(u32 n) {
        pool_ = Crt_malloc((n + 8) * sizeof(ObjEffRecord));
        g_fill(pool_, 0, n * sizeof(ObjEffRecord));
        g_fill(pool_ + n * sizeof(ObjEffRecord), 0xA5, 8 * sizeof(ObjEffRecord));
        Gs().obj_effects = pool_;
        g_set_u32(kObjEffCount, n);
    }
    ObjEffRecord& Cap(u32 n) { return g_ref<ObjEffRecord>(pool_ + n * sizeof(ObjEffRecord)); }
    VersusRecord& V() { return VersusAt(rec_); }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) Versus(rec_);
    }
    void EndFade() { Flag_Set(kFlagFadeRunning, 0); }
    // Frames while the captions hop (sub-step 3 of an end), at most 300.
    void HopFrames() {
        for (u32 frames = 0; V().sub == 3 && frames < 300; ++frames) Frames(1);
    }
};

// The four sweeps end near the same shot after 45 frames; the captions then
// fly in and the fight starts with the HUD.
TEST_F(VersusTest, IntroForEachCameraVariant) {
    std::vector<bool> seen(4, false);
    for (u16 seed = 1; seed < 64 && !(seen[0] && seen[1] && seen[2] && seen[3]); ++seed) {
        g_fill(rec_, 0, 52);
        g_set_u16(kRand8State, seed);
        Frames(2);  // init, then the pick
        ASSERT_EQ(V().step, 1);
        const u8 r = V().pick;
        if (seen[r]) continue;
        seen[r] = true;
        EXPECT_EQ(Gs().progress.character, 4);
        EXPECT_EQ(V().clock, kVsClockStart);
        EXPECT_TRUE(Flag_Check(kFlagInputOff) && Flag_Check(kFlagBusy) && Flag_Check(kFlagVersusCamera));
        EXPECT_EQ(Cap(13).flags, 1u);
        EXPECT_EQ(Cap(40).flags, 1u);
        EXPECT_EQ(g_i32(kVsCaptionOwner), 0x1000);
        EXPECT_EQ(g_u32(kVsCaptionOwner + 0x50), 3u);
        Frames(45);
        EXPECT_EQ(V().sub, 2) << int(r);
        auto near = [](i32 a, i32 want, i32 mod) {
            return std::abs(((a - want) % mod + mod + mod / 2) % mod - mod / 2) <= 50;
        };
        EXPECT_TRUE(near(V().target_y, 0, 65536)) << int(r) << " " << V().target_y;
        EXPECT_TRUE(near(V().target_z, 0, 65536)) << int(r);
        EXPECT_TRUE(near(V().pitch, -300, 4096)) << int(r) << " " << V().pitch;
        EXPECT_TRUE(near(V().yaw, 0, 4096)) << int(r) << " " << V().yaw;
        EXPECT_TRUE(near(V().distance, 15000, 65536)) << int(r) << " " << V().distance;
        EXPECT_EQ(Gs().camera_target[1], V().target_y);
        EXPECT_EQ(Gs().camera_distance, V().distance);
        EXPECT_TRUE(Flag_Check(kFlagFadeRunning));
    }
    ASSERT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    // The rest of the introduction, the fades ending at once.
    Frames(1);
    EXPECT_EQ(V().sub, 2);  // waits for the fade
    EndFade();
    Frames(1);
    EXPECT_FALSE(Flag_Check(kFlagVersusCamera));
    EndFade();
    Frames(1);
    EXPECT_EQ(Cap(36).flags, 3u);
    EXPECT_EQ(Cap(36).owner, kVsCaptionOwner);
    EXPECT_EQ(Cap(40).x, -6000);
    Frames(1);
    EXPECT_EQ(Cap(40).x, -6000 + 410);
    Frames(19);
    EXPECT_EQ(V().sub, 5);
    EXPECT_EQ(Cap(39).x, 1100);
    Frames(20);
    EXPECT_EQ(Cap(36).flags, 0u);
    EXPECT_EQ(Cap(31).flags, 3u);
    Cap(33).y = 0;
    Frames(5);
    EXPECT_EQ(V().sub, 7);
    EXPECT_EQ(Cap(33).x, -150);
    EXPECT_EQ(Cap(33).y, 500);
    EndFade();
    Frames(1);
    EXPECT_EQ(V().sub, 8);
    EndFade();
    Frames(1);
    EXPECT_EQ(V().step, 2);
    EXPECT_EQ(V().draw, rid::Vs_Hud);
    EXPECT_EQ(Cap(31).flags, 0u);
    EXPECT_FALSE(Flag_Check(kFlagInputOff) || Flag_Check(kFlagBusy));
}

// One fight frame: the clock, its hold, and the three ends.
TEST_F(VersusTest, FightEndsByClockKnockOutAndDraw) {
    struct Case {
        i16 clock;
        bool held;
        i16 h1, h2;
        i8 step;
        i16 clock_after;
    };
    const Case cases[] = {
        {31, false, 10, 10, 2, 30},     // 30 is not below 30
        {30, false, 10, 10, 4, 29},     // time-out
        {29, true, 10, 10, 2, 2999},    // held: never runs out
        {0, false, 10, 10, 4, 0},       // stays at 0
        {900, false, -1, -1, 5, 899},   // both down in one frame: a draw
        {900, false, -1, 500, 3, 899},  // one down: a knock-out
        {900, false, 300, -5, 3, 899},
    };
    for (const Case& c : cases) {
        g_fill(rec_, 0, 52);
        V().step = 2;
        V().step_word = 2;
        V().clock = c.clock;
        Flag_Set(kFlagVsClockHeld, c.held ? 1 : 0);
        Flag_Set(kFlagInputOff, 0);
        ObjAt(f1_).health = c.h1;
        ObjAt(f2_).health = c.h2;
        ObjAt(f1_).flags |= kObjTargetable;
        Vs_Fight(rec_);
        EXPECT_EQ(V().step, c.step) << c.clock << " " << c.h1 << " " << c.h2;
        EXPECT_EQ(V().step_word, static_cast<u32>(c.step)) << c.clock;
        EXPECT_EQ(V().clock, c.clock_after) << c.clock;
        if (c.step != 2) {
            EXPECT_TRUE(Flag_Check(kFlagInputOff));
            EXPECT_EQ(ObjAt(f1_).flags & kObjTargetable, 0u);
        }
    }
}

TEST_F(VersusTest, WinnerRule) {
    struct Case {
        i16 h1, m1, h2, m2;
        u8 winner;
    };
    const Case cases[] = {
        {300, 600, 300, 600, kVsDraw}, {50, 100, 60, 120, kVsDraw},  // equal ratios
        {301, 600, 300, 600, 0},       {1, 7, 1, 6, 1},              // 857 against 1000
        {10, 0, 0, 100, kVsDraw},                                    // a maximum of 0 counts as ratio 0
        {-1, 100, 0, 100, 1},
    };
    for (const Case& c : cases) {
        ObjAt(f1_).health = c.h1;
        ObjAt(f1_).max_health = c.m1;
        ObjAt(f2_).health = c.h2;
        ObjAt(f2_).max_health = c.m2;
        EXPECT_EQ(Vs_Winner(), c.winner) << c.h1 << "/" << c.m1 << " " << c.h2 << "/" << c.m2;
    }
}

// The dispatcher turns pending hits of active slots into Hit states.
TEST_F(VersusTest, HitDispatcher) {
    const GuestAddr self = Slot(3);
    FighterViewOf(f1_) = {1, 3};
    FighterViewOf(f2_) = {0, 5};
    ObjAt(f1_).state_word = 0x00000C01;
    ObjAt(f2_).state_word = 0x00000101;
    Ao17_Handler(self);
    EXPECT_EQ(ObjAt(self).flags, kObjActive);
    EXPECT_EQ(ObjAt(f1_).state_word, 0x00000702u);
    EXPECT_EQ(FighterViewOf(f1_).pending_hit, 0);
    EXPECT_EQ(FighterViewOf(f1_).attack_id, 7);
    EXPECT_TRUE(Flag_Check(kFlagSlot1Hit));
    EXPECT_FALSE(Flag_Check(kFlagSlot2Hit));
    EXPECT_EQ(ObjAt(f2_).state_word, 0x00000101u);
    // An inactive slot keeps its pending hit; a large id spreads into the step byte.
    ObjAt(f2_).flags &= ~kObjActive;
    FighterViewOf(f2_) = {1, 0x1FE};
    Ao17_Handler(self);
    EXPECT_EQ(FighterViewOf(f2_).pending_hit, 1);
    ObjAt(f2_).flags |= kObjActive;
    Ao17_Handler(self);
    EXPECT_EQ(ObjAt(f2_).state_word, 0x00020202u);
    EXPECT_TRUE(Flag_Check(kFlagSlot2Hit));
}

// Side 2 hit twice: side 1's row and shown count, side 2's knock-back push
// by 10 x (2 x damage / 3) along its hit direction, and the row's end when
// side 2 is back in Normal.
TEST_F(VersusTest, PadRowsAndKnockBack) {
    FightLatch& l = FightLatchRef();
    ObjAt(f2_).state = 2;
    ObjAt(f2_).hit_damage = 90;
    ObjAt(f2_).hit_direction = 0;
    for (int hit = 1; hit <= 2; ++hit) {
        Flag_Set(kFlagSlot2Hit, 1);
        const i16 z = ObjAt(f2_).z;
        Vs_Pad(rec_, 1, 0, 0);
        EXPECT_FALSE(Flag_Check(kFlagSlot2Hit));
        EXPECT_EQ(V().row[0], hit);
        EXPECT_EQ(V().shown[0], hit);
        EXPECT_EQ(V().shown_frames[0], 90);
        EXPECT_EQ(l.cancel[0], 10);
        EXPECT_EQ(l.knock_amount[1], 90);
        EXPECT_EQ(l.knock_frames[1], 9);
        EXPECT_EQ(ObjAt(f2_).z - z, 600);
        EXPECT_EQ(ObjAt(f2_).x, 0);
    }
    Vs_Pad(rec_, 1, 0, 0);
    EXPECT_EQ(l.knock_frames[1], 8);
    // A super move suspends the knock-back.
    Flag_Set(kFlagSuperRunning, 1);
    const i16 z = ObjAt(f2_).z;
    Vs_Pad(rec_, 1, 0, 0);
    EXPECT_EQ(l.knock_frames[1], 0);
    EXPECT_EQ(ObjAt(f2_).z, z);
    Flag_Set(kFlagSuperRunning, 0);
    // The shown count lasts 90 frames of the controller.
    V().step = 7;  // past the step table: only the shared frame work runs
    Frames(89);
    EXPECT_EQ(V().shown[0], 2);
    Frames(1);
    EXPECT_EQ(V().shown[0], 0);
    EXPECT_EQ(V().row[0], 2);
    ObjAt(f2_).state = 1;
    Vs_Pad(rec_, 0, 1, 0);
    EXPECT_EQ(V().row[0], 0);
}

// Every controller frame draws the same HUD list; the mode packet heads the entry.
class VersusHudTest : public VersusTest {
   protected:
    struct Sprite {
        i32 x, y, u, v, w, h, r, g, b;
        u16 clut;
    };
    static u32 Count(GuestAddr entry) {
        u32 n = 0;
        for (GuestAddr p = g_u32(entry) & 0xFFFFFF; p != (kOtEndNode & 0xFFFFFF) && n < 64; p = g_u32(p) & 0xFFFFFF)
            ++n;
        return n - 1;
    }
    std::vector<Sprite> Hud(u8* mode_code = nullptr) {
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        const GuestAddr entry = ScreenList_Entry(0, 1);
        g_set_u32(entry, kOtEndNode);
        Vs_Hud(rec_);
        // 28 bytes a sprite, 12 the mode packet.
        EXPECT_EQ(g_u32(kPacketPointerWord) - PacketArea_Addr(0), 28 * Count(entry) + 12);
        std::vector<Sprite> out;
        GuestAddr p = g_u32(entry) & 0xFFFFFF;
        if (mode_code) *mode_code = g_u8(p + 7);
        p = g_u32(p) & 0xFFFFFF;
        while (p != (kOtEndNode & 0xFFFFFF) && out.size() < 64) {
            const SpritePacket& q = g_ref<SpritePacket>(p);
            out.insert(out.begin(), {static_cast<i32>(q.pos.x), static_cast<i32>(q.pos.y), q.u, q.v, q.w, q.h, q.head.r,
                                     q.head.g, q.head.b, q.clut});
            p = g_u32(p) & 0xFFFFFF;
        }
        return out;
    }
};

TEST_F(VersusHudTest, BarsByHealth) {
    struct Case {
        i16 h, m;
        i32 e;
        u8 r, g;  // fill colour
    };
    const Case cases[] = {
        {600, 600, 0, 0, 128}, {300, 600, 63, 128, 128}, {301, 600, 63, 0, 128}, {150, 600, 95, 128, 0},
        {0, 600, 126, 128, 0}, {-1, 600, 126, 128, 0},   {0, 0, 0, 128, 0},
    };
    V().clock = 2999;
    for (const Case& c : cases) {
        ObjAt(f1_).health = ObjAt(f2_).health = c.h;
        ObjAt(f1_).max_health = ObjAt(f2_).max_health = c.m;
        u8 code = 0;
        const std::vector<Sprite> s = Hud(&code);
        EXPECT_EQ(code, 0xE8);
        ASSERT_EQ(s.size(), 8u);
        const Sprite& f1 = s[2];
        const Sprite& f2 = s[3];
        EXPECT_EQ(f1.x, 8 + c.e) << c.h << "/" << c.m;
        EXPECT_EQ(f1.u, c.e);
        EXPECT_EQ(f1.w, 128 - c.e);
        EXPECT_EQ(f1.v, 16);
        EXPECT_EQ(f2.x, 184);
        EXPECT_EQ(f2.u, 0);
        EXPECT_EQ(f2.w, 128 - c.e);
        EXPECT_EQ(f1.r, c.r);
        EXPECT_EQ(f1.g, c.g);
        EXPECT_EQ(f2.r, c.r);
        EXPECT_EQ(f1.clut, 0x7EC1);
    }
}

TEST_F(VersusHudTest, CountsClockPlatesAndRefill) {
    V().clock = 2999;
    V().shown[0] = 1;
    V().shown_frames[0] = 90;
    std::vector<Sprite> s = Hud();
    ASSERT_EQ(s.size(), 8u);         // frames, fills, plates, two digits: a count of 1 is not shown
    EXPECT_EQ(s[4].v, 80 + 16 * 2);  // kind 33: species 2
    EXPECT_EQ(s[5].v, 80 + 16 * 2);
    EXPECT_EQ(s[6].u, 16 * 9);
    EXPECT_EQ(s[7].u, 16 * 9);
    struct Case {
        i8 count;
        std::vector<i32> us;  // the digit sprites' u
    };
    for (const Case& c : {Case{2, {32}}, Case{10, {16, 0}}, Case{99, {144, 144}}}) {
        V().shown[1] = c.count;
        V().shown_frames[1] = 5;
        V().shown[0] = 0;
        s = Hud();
        ASSERT_EQ(s.size(), 8u + c.us.size() + 2) << int(c.count);
        for (u32 i = 0; i < c.us.size(); ++i) EXPECT_EQ(s[6 + i].u, c.us[i]) << int(c.count);
        EXPECT_EQ(s[6].x, c.count >= 10 ? 212 : 230);
        EXPECT_EQ(s[6 + c.us.size()].v, 200);  // shadow, then label
        EXPECT_EQ(s[7 + c.us.size()].v, 208);
    }
    V().shown_frames[1] = 0;
    V().clock = 29;
    s = Hud();
    EXPECT_EQ(s[6].u, 0);
    EXPECT_EQ(s[7].u, 0);
    Flag_Set(kFlagVsClockHeld, 1);
    Flag_Set(kFlagFullHealth, 1);
    s = Hud();
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[2].b, 128);
    EXPECT_EQ(s[2].w, 128);
    EXPECT_EQ(s[3].x, 184);
    EXPECT_EQ(s[6].u, 160);
    EXPECT_EQ(s[6].w, 32);
}

// A caption piece drops from high up, lands at -2000 with a shake and wobbles.
TEST_F(VersusTest, HopDropsAndWobbles) {
    g_set_u16(kRand8State, 77);
    ObjEffRecord& p = Cap(15);
    const GuestAddr a = pool_ + 15 * sizeof(ObjEffRecord);
    Vs_Hop(rec_, a);
    EXPECT_EQ(p.flags, 3u);
    EXPECT_GE(p.counter, 1);
    EXPECT_LE(p.counter, 5);
    EXPECT_LE(p.y, -9745);
    EXPECT_GE(p.y, -10000);
    u32 frames = 0;
    while (p.step != 3 && frames < 200) {
        Vs_Hop(rec_, a);
        ++frames;
    }
    ASSERT_EQ(p.step, 3);
    EXPECT_EQ(p.y, -2000);
    EXPECT_TRUE(Flag_Check(kFlagShakeRunning));
    std::vector<i16> rolls;
    while (p.step == 3) {
        Vs_Hop(rec_, a);
        rolls.push_back(p.roll);
    }
    EXPECT_EQ(rolls, (std::vector<i16>{-10, 8, -6, 4, -3, 2, -1, 0}));
    EXPECT_EQ(V().timer, 1);
}

// A 20-record pool: the captions past it are never written, count as
// finished hops, and the time-out and draw still run to their end.
TEST_F(VersusTest, CaptionsPastThePool) {
    SetCaptionPool(20);
    const u32 behind = 8 * sizeof(ObjEffRecord);
    V().step = 4;
    V().step_word = 4;
    ObjAt(f1_).health = 200;
    ObjAt(f2_).health = 200;
    Frames(1);
    EXPECT_EQ(Cap(19).flags, 3u);
    EXPECT_EQ(V().sub, 1);
    Frames(1);  // record 26 is missing: the scroll has ended
    EXPECT_EQ(V().sub, 2);
    Frames(1);
    EXPECT_EQ(V().step, 5);
    EXPECT_EQ(V().sub, 2);
    EXPECT_TRUE(Flag_Check(kFlagFighterDone));
    Frames(1);
    EXPECT_EQ(V().sub, 3);
    EXPECT_EQ(V().timer, 4);
    Frames(1);
    EXPECT_EQ(V().sub, 4);
    Frames(15 + 45);
    EXPECT_EQ(V().step, 6);
    for (u32 i = 0; i < behind; ++i) ASSERT_EQ(g_u8(pool_ + 20 * sizeof(ObjEffRecord) + i), 0xA5) << i;
}

// A knock-out: slow motion for 60 frames, the winner's captions hop, the
// species voice and the closing shot, then the exit step.
TEST_F(VersusTest, KnockOutToExit) {
    ObjAt(f2_).health = -1;
    V().step = 2;
    V().step_word = 2;
    V().clock = 900;
    Frames(1);
    ASSERT_EQ(V().step, 3);
    Frames(1);
    EXPECT_EQ(g_u32(kFrameDividerWord), 3u);
    Frames(60);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    EXPECT_EQ(V().sub, 2);
    Frames(3);
    EXPECT_EQ(V().sub, 2);  // waits for the loser's end
    Flag_Set(kFlagFighterDone, 1);
    Frames(1);
    EXPECT_EQ(V().winner, 0);
    EXPECT_EQ(V().sub, 3);
    EXPECT_FALSE(Flag_Check(kFlagDrawObjects));
    EXPECT_EQ(Gs().camera_target[1], -3700);
    EXPECT_EQ(Gs().camera_distance, 500);
    HopFrames();
    ASSERT_EQ(V().sub, 4);
    EXPECT_EQ(Cap(13).step, 4);
    EXPECT_EQ(Cap(14).step, 0);  // side 2's caption stays down
    EXPECT_EQ(Cap(18).step, 4);
    Frames(16);
    EXPECT_EQ(V().sub, 5);
    EXPECT_TRUE(Flag_Check(kFlagDrawObjects));
    EXPECT_EQ(Gs().tint_extra[1], 1);
    Frames(45);
    EXPECT_EQ(V().step, 6);
    EXPECT_EQ(V().target_z, 5400 - 45 * 120);
}

// A caption piece that room data left at step 4 or past it when the end shot
// starts has nothing left to hop: it counts as finished, and the bout reaches
// its exit.
TEST_F(VersusTest, APieceAlreadyPastItsHopCountsAsFinished) {
    for (const u8 step : {u8{4}, u8{5}, u8{255}}) {
        SCOPED_TRACE(static_cast<int>(step));
        SetUp();
        ObjAt(f2_).health = -1;
        V().step = 2;
        V().step_word = 2;
        V().clock = 900;
        Frames(62);
        ASSERT_EQ(V().sub, 2);
        Flag_Set(kFlagFighterDone, 1);
        Cap(16).step = step;
        Frames(1);
        ASSERT_EQ(V().sub, 3);
        HopFrames();
        EXPECT_EQ(V().sub, 4);
        Frames(16 + 45);
        EXPECT_EQ(V().step, 6);
    }
}

// The exit waits a first frame, then for the fade and the voice; then it
// clears the HUD's refill and the held clock once and starts game mode 25,
// the extra-modes menu.
std::vector<std::string> g_exit_calls;
void ObserveExit(const char* what) { g_exit_calls.emplace_back(what); }

TEST_F(VersusTest, ExitWaitsForTheFadeAndTheVoiceThenStartsTheMenu) {
    // The menu's file, which Game_Start reads before the task change.
    DataFolder folder;
    folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * 25).file, ChunkFile({}));
    folder.Use();
    V().step = 6;
    V().step_word = 6;
    Flag_Set(kFlagFullHealth, 1);
    Flag_Set(kFlagVsClockHeld, 1);
    Flag_Set(kFlagFadeRunning, 1);
    Flag_Set(kFlagVoicePlaying, 1);
    g_exit_calls.clear();
    Routine_SetObserver(ObserveExit);
    const auto started = [] { return std::count(g_exit_calls.begin(), g_exit_calls.end(), std::string("Game_Start")); };
    Frames(1);
    EXPECT_EQ(V().sub, 1);
    const struct { bool fade, voice; } waits[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& w : waits) {
        Flag_Set(kFlagFadeRunning, w.fade);
        Flag_Set(kFlagVoicePlaying, w.voice);
        Frames(2);
        EXPECT_EQ(started(), 0) << "fade " << w.fade << " voice " << w.voice;
        EXPECT_TRUE(Flag_Check(kFlagFullHealth));
        EXPECT_TRUE(Flag_Check(kFlagVsClockHeld));
    }
    Flag_Set(kFlagFadeRunning, 0);
    Flag_Set(kFlagVoicePlaying, 0);
    Frames(1);
    Routine_SetObserver(nullptr);
    EXPECT_EQ(started(), 1);
    EXPECT_FALSE(Flag_Check(kFlagFullHealth));
    EXPECT_FALSE(Flag_Check(kFlagVsClockHeld));
    const GameModeEntry& menu = g_ref<GameModeEntry>(kGameModeTable + 8 * 25);
    EXPECT_EQ(std::count(g_exit_calls.begin(), g_exit_calls.end(),
                         std::string("Task_Change ") + Routine_IdName(menu.routine)),
              1);
}

}  // namespace
