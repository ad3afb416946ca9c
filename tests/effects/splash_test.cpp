// The splash: its trajectory against a model of its own, the texture splash,
// and how it counts down its owner.
#include <gtest/gtest.h>

#include <vector>

#include "effect_fixture.h"
#include "effects/effect_core.h"
#include "effects/splash.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/stage_eff_record.h"

using namespace effect_test;

namespace {

// The game's random sequence: the state times 3, its low byte replaced by
// the state's low byte plus the product's second byte; a fixed point moves on.
struct RandModel {
    u16 s;
    // Returns the low byte of the new state, 0 to 255. From 0x1234 the product is 0x369C and the
    // low byte becomes 0x34 + 0x36 = 0x6A, so the state is 0x366A and the result 106.
    i32 Next() {
        const u32 t = 3u * s;
        u32 n = (t & ~0xFFu) | ((s + (t >> 8)) & 0xFF);
        // State 0 would map to itself and repeat for good; adding 0x101 makes it 0x0101 and
        // returns 1.
        if ((n & 0xFFFF) == s) n += 0x101;
        s = static_cast<u16>(n);
        return static_cast<i32>(n & 0xFF);
    }
};

// One splash as the model follows it: motion step, then the step of its state.
struct SplashModel {
    i32 x, y, z, vx, vy, vz, pitch, p1, p2, p3, p4, start;
    int state = 0, action = 0;
    bool accel = false;
    RandModel rnd;
    // Sums are held in 32 bits but must wrap as 16-bit values do: 32767 + 1 gives -32768.
    static i16 W(i32 v) { return static_cast<i16>(v); }
    void Frame() {
        // Acceleration comes before the state's step, so a move in state 1 already uses this
        // frame's velocity. On the first frame accel is still false and the random push is the
        // whole change.
        if (accel) {
            vx = W(vx + p1);
            vy = W(vy + p2);
            vz = W(vz + p3);
        }
        if (state == 0) {
            // Each push lies in -128 to 127. The draws must stay in the order x, y, z, p4, since
            // they share one sequence.
            vx = W(vx + rnd.Next() - 128);
            vy = W(vy + rnd.Next() - 128);
            vz = W(vz + rnd.Next() - 128);
            accel = true;
            p1 = 0, p2 = 40, p3 = 0;
            p4 = rnd.Next() + 128;
            // Taken before any movement. y grows downward, and the float ends once y passes this
            // value.
            start = y;
            state = 1;
            return;
        }
        if (state != 1) return;
        x = W(x + vx), y = W(y + vy), z = W(z + vz);
        pitch = W(pitch + p4);
        // The spin p4 shrinks by 20 a frame to a floor of 30, and the pull p2 weakens by 1 a frame
        // from 40, until vy reaches 41.
        if (action == 0) {
            p4 = W(p4 - 20), p2 = W(p2 - 1);
            if (p4 < 30) p4 = 30;
            if (vy < 41) return;
            // Folded into one turn of 4096 so that the half-turn test picks the float: 2100 gives
            // action 2, 2048 still gives action 1.
            pitch &= 0xFFF;
            vx = W(vx >> 1), vz = W(vz >> 1);
            // Must go off here: p1 to p3 now hold a pitch step and two sway angles, which would
            // otherwise be added to the velocity.
            accel = false;
            vy = 80;
            action = pitch > 2048 ? 2 : 1;
            p1 = 48;
            p2 = rnd.Next();
            p3 = rnd.Next();
            p4 = 0;
            return;
        }
        // The two floats mirror each other: the pitch swings about 1024 or about 3072, 256 either
        // way, and the sway changes sign.
        const i32 dir = action == 1 ? 1 : -1, lo = action == 1 ? 768 : 2816, hi = action == 1 ? 1280 : 3328;
        vx = W(vx * 2 / 3), vz = W(vz * 2 / 3);
        x = W(x + dir * (rsin(p2) >> 8));
        z = W(z + dir * (rcos(p3) >> 8));
        // The angle moves on by 16 to 47 a frame, a draw of 255 adding 31, and wraps at 4096.
        p2 = (p2 + rnd.Next() / 8 + 16) & 0xFFF;
        p3 = (p3 + rnd.Next() / 8 + 16) & 0xFFF;
        pitch = W(pitch + p1);
        // Inside the band p1 keeps its sign, so the pitch overshoots a limit slightly before it
        // turns back.
        if (pitch < lo) {
            p1 = 48;
        } else if (pitch > hi) {
            p1 = -48;
        }
        if (y > start) state = 2;
    }
};

class SplashTest : public EffectTest {
   protected:
    // Starts at x 100 and z -50, which the trajectory model repeats; change both together.
    static GuestAddr Splash(i16 y, i16 vx, i16 vy, i16 vz, GuestAddr owner = 0, u8 draw = 0) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        x.type = 4;
        x.look = 1;
        x.x = 100;
        x.y = y;
        x.z = -50;
        x.vel_x = vx;
        x.vel_y = vy;
        x.vel_z = vz;
        x.owner = owner;
        x.draw_flags = draw;
        return e;
    }
};

TEST_F(SplashTest, TheTrajectoryFollowsTheModelUntilItIsFreed) {
    struct Case {
        u16 seed;
        i16 vx, vy, vz;
    };
    for (const Case& c : {Case{0x1234, 0, -400, 0}, Case{0x0001, 60, -900, -70}, Case{0xBEEF, -200, -150, 30},
                          Case{0x7777, 10, -600, 10}}) {
        SCOPED_TRACE(c.seed);
        SetUp();
        WriteAnim(0x6822A8, {{1, 2, 4}});
        g_set_u16(kRand8State, c.seed);
        const GuestAddr e = Splash(500, c.vx, c.vy, c.vz);
        SplashModel m{100, 500, -50, c.vx, c.vy, c.vz, 0, 0, 0, 0, 0, 0, 0, 0, false, RandModel{c.seed}};
        bool floated[3] = {false, false, false};
        int frame = 0;
        for (; frame < 400 && (EffAt(e).flags & kEffInUse) != 0; ++frame) {
            const int was = m.state;
            // On the last pass the slot has just been freed while the model stands still in state
            // 2, so the comparisons also require the freed record to keep its final values.
            Run(e);
            m.Frame();
            const EffectObject& x = EffAt(e);
            ASSERT_EQ(x.x, m.x) << frame;
            ASSERT_EQ(x.y, m.y) << frame;
            ASSERT_EQ(x.z, m.z) << frame;
            ASSERT_EQ(x.vel_y, m.vy) << frame;
            ASSERT_EQ(x.pitch, static_cast<i16>(m.pitch)) << frame;
            ASSERT_EQ(x.action, m.action) << frame;
            if (m.state == 1) floated[m.action] = true;
            if (m.state == 2 && was == 1) {
                // Passed the start height: freed on the next frame.
                EXPECT_EQ(x.state, 2);
                EXPECT_NE(x.flags & kEffInUse, 0u);
            }
        }
        EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
        EXPECT_TRUE(floated[0]);
        EXPECT_TRUE(floated[1] || floated[2]);
        EXPECT_EQ(m.state, 2);
    }
}

TEST_F(SplashTest, InitTakesTheTextureTheLookAndTheRandomPush) {
    WriteAnim(0x6822A8, {{1, 2, 4}});
    g_set_u16(kRand8State, 0x4321);
    RandModel r{0x4321};
    const GuestAddr e = Splash(-300, 5, -100, 7);
    Run(e);
    const EffectObject& x = EffAt(e);
    // Drawn in the order the init uses them: x, y and z push, then the spin.
    const i32 a = r.Next(), b = r.Next(), c = r.Next(), d = r.Next();
    EXPECT_EQ(x.state, 1);
    EXPECT_EQ(x.flags & kEffVisible, kEffVisible);
    EXPECT_EQ(x.anim_loop, 0x6822A8u);
    EXPECT_EQ(x.tpage, 0x0017);
    EXPECT_EQ(x.clut, 0x7E40);
    EXPECT_EQ(x.vel_x, 5 + a - 128);
    EXPECT_EQ(x.vel_y, -100 + b - 128);
    EXPECT_EQ(x.vel_z, 7 + c - 128);
    EXPECT_EQ(x.p4, d + 128);
    EXPECT_EQ(x.motion_step, 3);
    EXPECT_EQ(x.p2, 40);
    EXPECT_EQ(static_cast<i16>(x.param_a4), -300);
    EXPECT_EQ(x.frame.m[1][1], 4096);
}

TEST_F(SplashTest, ATextureSplashChangesLaterSplashesAndDrawsNothing) {
    const GuestAddr t = Splash(0, 0, 0, 0);
    // A nonzero p6 makes this a texture splash, with p1 as the palette and p2 as the texture page
    // for later ones.
    EffAt(t).p6 = 1;
    EffAt(t).p1 = 0x7A00;
    EffAt(t).p2 = 0x0015;
    Run(t);
    EXPECT_EQ(EffAt(t).flags, 0u);
    EXPECT_EQ(g_u16(kSplashTexturePage), 0x0015);
    EXPECT_EQ(g_u16(kSplashTextureClut), 0x7A00);
    const GuestAddr e = Splash(0, 0, 0, 0);
    Run(e);
    EXPECT_EQ(EffAt(e).tpage, 0x0015);
    EXPECT_EQ(EffAt(e).clut, 0x7A00);
}

// A kind-1 owner is counted down once, at the init for an uncounted splash
// and at the float's end otherwise; a kind-2 owner keeps its byte.
TEST_F(SplashTest, TheOwnerIsCountedDownOnce) {
    struct Case {
        u8 draw;
        u8 kind;
        u8 after_init, after_end;
    };
    for (const Case& c :
         {Case{kDrawUncounted, 1, 4, 4}, Case{0, 1, 5, 4}, Case{kDrawUncounted, 2, 5, 5}, Case{0, 2, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << "draw " << int(c.draw) << " kind " << int(c.kind));
        SetUp();
        const GuestAddr o = Owner(c.kind, 5);
        const GuestAddr e = Splash(0, 0, -200, 0, o, c.draw);
        Run(e);
        EXPECT_EQ(g_u8(o + 0x18), c.after_init);
        for (int f = 0; f < 400 && (EffAt(e).flags & kEffInUse) != 0; ++f) Run(e);
        EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
        EXPECT_EQ(g_u8(o + 0x18), c.after_end);
    }
}

TEST_F(SplashTest, ImageTables) {
    const u8 looks[16] = {0, 0, 0, 0, 0xA0, 0x22, 0x68, 0, 0, 0, 0, 0, 0xA8, 0x22, 0x68, 0};
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u8(kSplashLooks + i), looks[i]) << i;
    EXPECT_EQ(g_u16(0x721708), 0x0017);
    EXPECT_EQ(g_u16(0x72170A), 0x7E40);
    const u32 steps[3] = {rid::K2_SplashInit, rid::K2_Splash, rid::K2_Unlink};
    const u32 actions[3] = {rid::K2_SplashFall, rid::K2_FloatA, rid::K2_FloatB};
    // Both tables are indexed by number: the first by state 0 to 2, the second by action 0 to 2,
    // as in the model.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(g_u32(0x72170C + 4 * i), steps[i]);
        EXPECT_EQ(g_u32(0x721718 + 4 * i), actions[i]);
    }
}

}  // namespace
