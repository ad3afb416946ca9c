// The door routines frame by frame on a synthetic scene: the scene player
// and two leaves in DoorWork, the animation frame set to the call's number
// before each call (so the frame tests pass at known calls), the animation
// ending from call 40 and the done bits at 17 unless a test says otherwise.
// A fade started in a call runs to its end before the next call, so a step
// that waits for the cover fade advances one call after the cover starts.
// Expected call numbers are worked out from the thresholds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door_fixture.h"
#include "state/game_flags.h"
#include "world/game_text.h"
#include "world/messages.h"

using namespace doortest;

namespace {

struct Trace {
    u32 advanced_at = 0xFFFFFFFF;  // the call in which the scene step advanced
    u32 advances = 0;
    std::vector<u8> steps;  // the routine's step after each call
    std::vector<i16> leaf0_x, leaf0_y, leaf0_yaw, leaf1_x, player_y, player_z;
};

class DoorKinds : public DoorTest {
   protected:
    void SetUp() override {
        DoorTest::SetUp();
        std::memset(&W(), 0, sizeof(DoorWork));
        Gs().objects = SceneObject(kW, 0);
        Gs().parts = kW + 0xC50;
        g_set_u32(kObjectCount, 3);
        g_set_u32(kPartCount, 30);
        for (u32 i = 0; i < 3; ++i) {
            ObjectRecord& o = Scene(i);
            o.flags = 3;
            o.scale_x = o.scale_y = o.scale_z = 4096;
        }
        Scene(0).model = kModel;
        Model_Setup(SceneObject(kW, 0), kModel);
        W().step = 1;
        W().kept_anim_set = kAnimSet;
    }
    // Runs `calls` calls of a routine; done bits 17 from call `done_from`.
    Trace Run(u32 (*routine)(u32), u32 calls, u32 done_from = 0, u32 ended_from = 40) {
        Trace t;
        for (u32 i = 0; i < calls; ++i) {
            Scene(0).anim_frame = static_cast<u16>(i);
            W().anim_ended = i >= ended_from ? 1 : 0;
            W().done_bits = i >= done_from ? 17 : 1;
            const u8 before = W().step;
            routine(kW);
            FinishFade();
            if (W().step != before) {
                if (t.advances++ == 0) t.advanced_at = i;
                W().step = before;  // Door_End would take over: keep calling to see nothing more happens
                W().kind_step = 0xEE;
            }
            t.steps.push_back(W().kind_step);
            t.leaf0_x.push_back(Scene(1).x);
            t.leaf0_y.push_back(Scene(1).y);
            t.leaf0_yaw.push_back(Scene(1).yaw);
            t.leaf1_x.push_back(Scene(2).x);
            t.player_y.push_back(Scene(0).y);
            t.player_z.push_back(Scene(0).z);
            if (W().kind_step == 0xEE) break;
        }
        return t;
    }
};

// ---- Swing doors ----

TEST_F(DoorKinds, SwingDoorsTurnTheLeafBetweenTheirFrameTests) {
    const struct {
        u32 (*routine)(u32);
        u8 character;
        u32 turn_from;  // first call that turns the leaf
        u32 turn_to;    // last call that turns it (step 5 from here)
        i16 per_call;
    } cases[] = {
        {Door_SwingA, 0, 11, 29, 20},
        {Door_SwingB, 0, 10, 28, 18},
        {Door_SwingA, 2, 0, 29, 20},  // straight to the leaf, no animation start
        {Door_SwingB, 1, 10, 28, 18},
    };
    for (const auto& c : cases) {
        SetUp();
        Gs().progress.character = c.character;
        const Trace t = Run(c.routine, 60);
        const u32 n = c.turn_to - c.turn_from + 1;
        EXPECT_EQ(t.leaf0_yaw[c.turn_to], static_cast<i16>(c.per_call * n)) << int{c.character};
        if (c.turn_from > 0) {
            EXPECT_EQ(t.leaf0_yaw[c.turn_from - 1], 0);
            EXPECT_EQ(t.steps[c.turn_from - 1], 2);
        }
        EXPECT_EQ(t.steps[c.turn_to - 1], 3);
        EXPECT_EQ(t.steps[c.turn_to], 5);
        EXPECT_EQ(t.leaf0_yaw[39], t.leaf0_yaw[c.turn_to]) << "the leaf stays open";
        EXPECT_EQ(t.advanced_at, 41u) << "the animation ends at call 40, the cover fade has run out at 41";
        EXPECT_EQ(t.advances, 1u);
        EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 1u);
        EXPECT_EQ(W().kind_byte, c.character == 2 ? 2 : 0);
    }
}

// ---- Shutters ----

TEST_F(DoorKinds, ShuttersRiseLetThePlayerThroughAndFall) {
    const struct {
        u32 (*routine)(u32);
        i32 speed;
        u32 up_at;      // call at which the leaf reaches -2000
        u32 closed_at;  // call at which it is back at -1000 (advance when done)
    } cases[] = {{Door_ShutterSlow, 30, 66, 100}, {Door_ShutterFast, 80, 24, 37}};
    for (const auto& c : cases) {
        SetUp();
        const Trace t = Run(c.routine, 200);
        EXPECT_EQ(t.leaf0_y[0], -c.speed);
        EXPECT_GT(t.leaf0_y[c.up_at - 1], -2000);
        EXPECT_LE(t.leaf0_y[c.up_at], -2000);
        EXPECT_EQ(t.steps[c.up_at], 4) << "the walk's frame test falls through";
        EXPECT_EQ(t.player_z[c.up_at], 0);
        EXPECT_EQ(t.player_z[c.up_at + 1], 27);
        EXPECT_EQ(t.steps[c.up_at + 1], 5);
        EXPECT_EQ(t.advanced_at, c.closed_at + 1) << "one call for the cover fade";
        EXPECT_EQ(t.player_z[c.closed_at], static_cast<i16>(27 * (c.closed_at - c.up_at)));
    }
}

TEST_F(DoorKinds, WalkingKindsKeepMovingWhileTheDoneBitsWait) {
    const Trace late = Run(Door_ShutterFast, 200, 60);
    EXPECT_EQ(late.advanced_at, 60u);
    EXPECT_EQ(late.steps[59], 7);
    EXPECT_EQ(late.player_z[59], static_cast<i16>(27 * (59 - 24)));
}

// ---- Sliding and double doors ----

TEST_F(DoorKinds, SlidingAndDoubleDoorsOpenAndCloseTheirLeaves) {
    const struct {
        u32 (*routine)(u32);
        i32 d0, d1;
        u32 open_at;   // |leaf 0 x| reaches the open threshold
        u32 close_at;  // the close threshold: the scene step advances
    } cases[] = {
        {Door_SlideL, 50, 0, 19, 32},    {Door_SlideR, -50, 0, 19, 32},   {Door_DoubleA, 50, -50, 19, 28},
        {Door_DoubleB, -50, 50, 19, 28}, {Door_DoubleC, -30, 30, 19, 31},
    };
    for (const auto& c : cases) {
        SetUp();
        const Trace t = Run(c.routine, 100);
        EXPECT_EQ(t.leaf0_x[0], c.d0);
        EXPECT_EQ(t.leaf1_x[0], c.d1);
        EXPECT_EQ(t.leaf0_x[c.open_at], static_cast<i16>(c.d0 * static_cast<i32>(c.open_at + 1)));
        EXPECT_EQ(t.steps[c.open_at], 5) << "steps 3 and 4 fall through";
        // The walk ends when z passes 143: six walking calls.
        EXPECT_EQ(t.steps[c.open_at + 5], 5);
        EXPECT_EQ(t.steps[c.open_at + 6], 6);
        EXPECT_EQ(t.player_z[c.open_at + 6], 162);
        EXPECT_EQ(t.advanced_at, c.close_at + 1) << "one call for the cover fade";
        // The close step and the fade step both move the leaves in the last call.
        const i32 moved_back = static_cast<i32>(c.close_at - (c.open_at + 6)) + 2;
        EXPECT_EQ(t.leaf0_x[c.close_at], static_cast<i16>(c.d0 * (static_cast<i32>(c.open_at) + 1 - moved_back)));
        EXPECT_EQ(t.leaf1_x[c.close_at], static_cast<i16>(c.d1 * (static_cast<i32>(c.open_at) + 1 - moved_back)));
    }
}

TEST_F(DoorKinds, OpeningDoubleDoorsNeverClose) {
    const struct {
        u32 (*routine)(u32);
        i32 speed;
        u32 walk_at, end_at;
    } cases[] = {{Door_Double2A, 20, 30, 70}, {Door_Double2B, 25, 24, 56}, {Door_Double2C, -25, 24, 56}};
    for (const auto& c : cases) {
        SetUp();
        const Trace t = Run(c.routine, 200);
        EXPECT_EQ(t.leaf0_x[0], 0) << "they move from step 2 on, before the tests";
        EXPECT_EQ(t.leaf0_x[1], c.speed);
        EXPECT_EQ(t.leaf1_x[1], -c.speed);
        EXPECT_EQ(t.steps[c.walk_at - 1], 2);
        EXPECT_EQ(t.steps[c.walk_at], 5);
        EXPECT_EQ(t.advanced_at, c.end_at + 1) << "one call for the cover fade";
        EXPECT_EQ(std::abs(t.leaf0_x[c.end_at]), 1400);
        EXPECT_EQ(t.player_z[c.end_at], static_cast<i16>(27 * (c.end_at - c.walk_at)));
    }
}

// ---- Lifts and the drop ----

TEST_F(DoorKinds, LiftsMoveThePlayerTheLeafAndTheLightUntilEightThousand) {
    const struct {
        u32 (*routine)(u32);
        i32 d;
    } cases[] = {{Door_LiftDown, -48}, {Door_LiftUp, 48}};
    for (const auto& c : cases) {
        SetUp();
        Gs().scene_light_pos[1] = 100;
        const Trace t = Run(c.routine, 300);
        EXPECT_EQ(t.advanced_at, 167u) << "one call for the cover fade, the lift still moving";
        EXPECT_EQ(t.player_y[166], static_cast<i16>(c.d * 167));
        EXPECT_EQ(t.leaf0_y[166], static_cast<i16>(c.d * 167));
        EXPECT_EQ(Gs().scene_light_pos[1], static_cast<i16>(100 + c.d * 168));
        EXPECT_EQ(t.steps[165], 2);
        EXPECT_EQ(Gs().camera_target[1], static_cast<i16>(c.d * 168 - 1024));
    }
    // The down lift's eye goes along x; the up lift's along z, then back in x past y 3297.
    SetUp();
    Run(Door_LiftDown, 10);
    EXPECT_EQ(Gs().camera_eye[0], 240);
    SetUp();
    Run(Door_LiftUp, 80);
    // y before the call is 48 k: below 3297 for k <= 68 (69 calls), then 11 calls.
    EXPECT_EQ(Gs().camera_eye[2], 69 * 32 + 11 * 8);
    EXPECT_EQ(Gs().camera_eye[0], -11 * 16);
}

TEST_F(DoorKinds, TheDropLowersTheEyeUntilItPassesMinus29999) {
    const Trace t = Run(Door_Drop, 300);
    EXPECT_EQ(t.advanced_at, 235u) << "one call for the cover fade";
    EXPECT_EQ(Gs().camera_eye[1], -128 * 236);
    EXPECT_EQ(t.steps[233], 2);
}

// ---- Stairs ----

class DoorStairs : public DoorKinds {
   protected:
    // The routine run in the test task, one call per pass (the file load waits inside).
    Trace RunInTask(u32 (*routine)(u32), u32 calls) {
        Trace t;
        std::vector<loadtest::Load> loads = RunTask([&] {
            t = Run(routine, 1);
            for (u32 i = 1; i < calls && W().kind_step != 0xEE; ++i) {
                Task_Sleep(1);
                Scene(0).anim_frame = static_cast<u16>(i);
                W().anim_ended = i >= 40 ? 1 : 0;
                W().done_bits = 17;
                const u8 before = W().step;
                routine(kW);
                FinishFade();
                t.steps.push_back(W().kind_step);
                t.player_y.push_back(Scene(0).y);
                t.leaf0_yaw.push_back(Scene(1).yaw);
                if (W().step != before && t.advances++ == 0) {
                    t.advanced_at = i;
                    W().kind_step = 0xEE;
                }
            }
        });
        files = Files(loads);
        return t;
    }
    std::vector<u32> files;
};

TEST_F(DoorStairs, StairsDownLoadTheirFileAndWalkDownPastMinus2749) {
    AddEmpty(489);
    const Trace t = RunInTask(Door_StairsDown, 200);
    EXPECT_EQ(files, std::vector<u32>{489});
    EXPECT_EQ(Gs().loaded_weapon_file, 489);
    EXPECT_EQ(t.player_y[0], -1286) << "character 0 starts on the first stair";
    // 18 a frame, 19 at frames 12 and 24.
    EXPECT_EQ(t.player_y[81], -1286 - 18 * 81 - 2);
    EXPECT_EQ(t.steps[81], 2);
    EXPECT_EQ(t.advanced_at, 83u) << "one call for the cover fade";
    EXPECT_EQ(Scene(0).draw_flags, 3);
}

TEST_F(DoorStairs, TheCameraVariantComesFromTheRandomState) {
    // Random state 0 draws variant 1, state 1 variant 0 (the low bit of the next state).
    const struct {
        u16 seed;
        u8 variant;
        i16 yaw;  // up with variant 0 turns leaf 0 half round
    } cases[] = {{0, 1, 0}, {1, 0, 2048}};
    for (const auto& c : cases) {
        SetUp();
        AddEmpty(505);
        Gs().progress.character = 1;
        g_set_u16(kRand8State, c.seed);
        DoorCameraAt(1) = DoorCamera{{300, -400, 500}, {}, {}, 0};
        const Trace t = RunInTask(Door_StairsUp, 3);
        EXPECT_EQ(files, std::vector<u32>{505}) << "the other characters' stairs file";
        EXPECT_EQ(W().cam_variant, c.variant);
        EXPECT_EQ(t.leaf0_yaw[0], c.yaw);
        if (c.variant == 1) {
            EXPECT_EQ(Gs().camera_target[0], 256);
            EXPECT_EQ(Gs().camera_eye[2], 500) << "the eye from door camera 1's target";
        } else {
            EXPECT_EQ(Gs().camera_target[2], Scene(0).z + 64);
        }
    }
}

// ---- Walk, waits and message ----

TEST_F(DoorKinds, TheWalkEndsPastZ767) {
    // The walking animation starts at frame 6: steps 2 to 4 in the first call.
    const Trace t = Run(Door_Walk, 100);
    EXPECT_EQ(t.steps[0], 4);
    EXPECT_EQ(t.player_z[0], 0);
    EXPECT_EQ(t.player_z[1], 27);
    EXPECT_EQ(t.steps[28], 4);
    EXPECT_EQ(t.advanced_at, 30u) << "one call for the cover fade";
    EXPECT_EQ(t.player_z[29], 27 * 29);
}

TEST_F(DoorKinds, FootstepListsOutsideGuestMemoryAreIgnored) {
    Scene(0).anim_events = kGuestEnd - 8;
    g_set_u32(kGuestEnd - 8, 1000);
    const Trace t = Run(Door_Walk, 10);
    EXPECT_EQ(t.steps.size(), 10u);
    Scene(0).anim_events = 0x6B0000;
    g_set_u32(0x6B0000, 2);
    g_set_u16(0x6B0004, 3);
    g_set_u16(0x6B0008, 7);
    EXPECT_EQ(Run(Door_Walk, 10).steps.size(), 10u);
}

TEST_F(DoorKinds, WaitKindsTakeSixtyFramesOrLongerForTheDoneBits) {
    const struct {
        u32 (*routine)(u32);
        u32 done_from;
        u32 advanced_at;
        u32 objects;
    } cases[] = {
        // 60 frames, then one call for the cover fade; a later done bit outlasts the fade.
        {Door_Wait, 0, 60, 3},
        {Door_Wait, 90, 90, 3},
        {Door_WaitHidden, 0, 60, 0},
        {Door_WaitHidden, 75, 75, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        const Trace t = Run(c.routine, 200, c.done_from);
        EXPECT_EQ(t.advanced_at, c.advanced_at);
        EXPECT_EQ(t.advances, 1u);
        EXPECT_EQ(ObjectCount(), c.objects);
        EXPECT_EQ(Flag_Check(kFlagPlayerFrozen), 0u) << "the waits do not freeze the player";
    }
}

TEST_F(DoorKinds, TheMessageDoorWaitsForTheBoxToClose) {
    const struct {
        u8 area, room;
        GuestAddr text;
    } cases[] = {{0, 1, kDoorMessageText1}, {1, 0, kDoorMessageText}, {0, 2, kDoorMessageText}};
    for (const auto& c : cases) {
        SetUp();
        // A text that waits at a prompt, over the image's empty texts.
        for (GuestAddr t : {kDoorMessageText1, kDoorMessageText}) {
            g_set_u16(t, 0x2000);
            g_set_u16(t + 2, 'A');
            g_set_u16(t + 4, 0x6000);
            g_set_u16(t + 6, kGameTextEndUnit);
        }
        W().dest_area = c.area;
        W().dest_room = c.room;
        W().done_bits = 17;
        for (u32 i = 0; i < 5; ++i) Door_Message(kW);
        EXPECT_EQ(W().name, c.text);
        EXPECT_EQ(ObjectCount(), 0u);
        EXPECT_EQ(W().kind_step, 1);
        EXPECT_EQ(W().step, 1) << "the box is open";
        Msg_Reset();  // the box closed
        Door_Message(kW);
        EXPECT_EQ(W().step, 2);
    }
}

TEST_F(DoorKinds, TheImagesEmptyMessageTextClosesByItself) {
    W().done_bits = 17;
    u32 i = 0;
    for (; i < 100 && W().step == 1; ++i) Door_Message(kW);
    EXPECT_EQ(W().step, 2) << "after " << i << " calls";
}

}  // namespace
