// The jump and airborne fire, frame by frame in the player room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <vector>

#include "audio/mixer.h"
#include "gfx/core/motion_math.h"
#include "guest/memory.h"
#include "player/jump.h"
#include "player/weapon_fire.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/effect_slots.h"
#include "world/objects.h"

namespace {

using namespace player_test;

// Steps the player's jump state frame by frame and compares height, speed and state words with
// exact numbers, then checks the fire of weapons 10 and 11 in the air. StartJump prepares the
// state, Run advances it with the given pad input, and a first Run performs the start frame, which
// does not move the player. Some fire tests skip the input path and call Crouch_Fire directly,
// after setting the gate and the counters by hand.
constexpr u16 kTurnAbout = 0x02, kAim = 0x08, kFire = 0x20, kCancel = 0x40;
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000;

// Adds a known landing length and two audible effects to the player room.
class Jump : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        // The landing lasts 6 frames, which bounds how long the tests must wait for its end.
        SetAnimLength(kLandAnim, 6);
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(4000, 550.0)});
        // Effects 16 and 17 play the two different tones of bank 0. TakeSounds reports them by
        // these numbers: 16 for the shot of weapon 10, 17 for the click without ammunition.
        sound_test::SetDescriptor(16, 0, 1, 0);
        sound_test::SetDescriptor(17, 0, 1, 1);
    }
    void TearDown() override {
        Mix_Reset();
        PlayerRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    // Standing at (0, 0, -2000) facing +z, then the jump's StateWord.
    void StartJump(u16 weapon = 0, i16 rounds = 10) {
        SetCharacter(0, weapon);
        SetCollisionGroups(OpenRoomGroups());
        EnterPlayer(0, 0, -2000, 0);
        // One frame lets the player settle into the standing state, which is asserted before the
        // state word is replaced.
        Run(1);
        ASSERT_EQ(P().state_word, 0x00010001u);
        Gs().progress.weapons[0] = InventorySlot{1, static_cast<u8>(weapon), 0, 0, rounds, 99};
        // The upper bytes are 0, so the step is 0 and the next Run performs the start frame of the
        // jump.
        P().state_word = 0x0901;
    }
    // Returns the effects now on the channels and clears them, so a second call reports only what
    // started in between. Tests also call it just to drop earlier sounds. The sort makes the
    // result independent of channel order.
    static std::vector<u32> TakeSounds() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        std::sort(ids.begin(), ids.end());
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        return ids;
    }
};

// The model of a jump over the flat floor: y and z each frame from the start
// frame, with forward speed f, until the player stands on the floor again.
struct Track {
    std::vector<i32> y, z, up;
};
// Negative y is up. The rise takes 22 frames, as 22 * 15 = 330 passes 320, and peaks at y = -3575.
// The fall then needs 61 frames, since 61 * 60 = 3660 is the first such product to reach 3575, so
// the landing comes at k = 83, inside the 120 frames the test asks for.
Track JumpModel(i32 f, u32 frames) {
    Track t;
    i32 y = 0, z = -8000, vy = -320;
    bool rising = true, landed = false;
    // The start frame does not move.
    t.y.push_back(0);
    t.z.push_back(z);
    t.up.push_back(vy);
    for (u32 k = 1; k < frames; ++k) {
        if (!landed) {
            // The position moves by the speed of the frame before, and only then does the speed
            // change. Swapping the two would shift every height by one step.
            y += vy;
            z += f;
            if (rising) {
                vy += 15;
                if (vy >= 0) {
                    rising = false;
                    // The speed would be +10 here. It is cut to 0, so the fall starts from rest.
                    vy = 0;
                }
            } else {
                vy += 2;
                if (y >= 0) {
                    // The last step overshoots the floor to y = 85 and is put back on it.
                    y = 0;
                    landed = true;
                    vy = 0;
                }
            }
        }
        t.y.push_back(y);
        t.z.push_back(z);
        t.up.push_back(vy);
    }
    return t;
}

TEST_F(Jump, RisesAtMinus320Plus15AFrameThenSinksByTwoMoreAFrameAndLands) {
    struct Case {
        u16 held;
        i32 forward;
    } cases[] = {{0, 0}, {kUp, 90}, {kDown, -90}, {kUp | kDown, -90}};
    // The last case shows that down wins when up and down are held together.
    for (const Case& c : cases) {
        StartJump();
        // The model starts at z = -8000, while StartJump leaves the player at -2000.
        P().z = P().prev_z = -8000;
        const Track want = JumpModel(c.forward, 120);
        bool stood = false;
        for (u32 k = 0; k < 120 && !stood; ++k) {
            // The direction is held on the start frame only. That fixes the forward speed, and the
            // later frames without input keep it.
            Run(1, Pad{k == 0 ? c.held : u16{0}, 0});
            // The model knows nothing of the landing animation, so from step 3 on only the floor
            // height is compared.
            if (P().step == 3 || P().state_word == 0x00000001u) {
                stood = P().state_word == 0x00000001u;
                ASSERT_EQ(P().y, 0) << "landed, frame " << k;
                continue;
            }
            ASSERT_EQ(P().y, want.y[k]) << "frame " << k << " held " << c.held;
            ASSERT_EQ(P().z, want.z[k]) << "frame " << k << " held " << c.held;
            ASSERT_EQ(W().air_up, want.up[k]) << "frame " << k;
            ASSERT_EQ(W().air_forward, c.forward);
            EXPECT_EQ(P().hit_cooldown, P().step == 1 ? 99 : 0)
                << "unhittable while rising (100, counted down once), frame " << k;
            EXPECT_TRUE(Flag_Check(kFlagAirborne));
        }
        EXPECT_TRUE(stood) << c.held;
        EXPECT_FALSE(Flag_Check(kFlagAirborne));
        EXPECT_EQ(W().jumped, 0);
        EXPECT_EQ(W().blend, 4);
    }
}

TEST_F(Jump, ACeilingTwoLevelsUpEndsTheRise) {
    std::vector<CollGroupDesc> g = OpenRoomGroups();
    CollGroupDesc ceiling = Outline({{-3000, -5000}, {-3000, 0}, {3000, 0}, {3000, -5000}}, 0x0004);
    ceiling.kind = 0x41;
    ceiling.flags.assign(4, 0);
    g.push_back(ceiling);
    StartJump();
    // Must follow StartJump, which installs the open room's groups and would drop the ceiling.
    SetCollisionGroups(g);
    Run(1);
    ASSERT_EQ(P().step, 1);
    Run(1);
    // The head passed y = -2000 at once: falling from y = -320 with speed 0.
    EXPECT_EQ(P().y, -320);
    EXPECT_EQ(P().step, 2);
    EXPECT_EQ(W().air_up, 0);
    Run(1);
    // The first falling frame moves by the old speed of 0, so the height stays and only the speed
    // grows to 2.
    EXPECT_EQ(P().y, -320);
    EXPECT_EQ(W().air_up, 2);
}

TEST_F(Jump, AFallStartGoesOnToItsFallInOneFrameAndMayJumpOnceFromIt) {
    struct Case {
        u8 jumped;
        bool jumps;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        StartJump();
        P().y = P().prev_y = -1500;
        // The third byte is the step. 4 is the start of a fall, and one Run carries it on to step
        // 6.
        P().state_word = 0x00040901;
        Run(1);
        EXPECT_EQ(P().step, 6);
        EXPECT_EQ(P().y, -1500);
        EXPECT_EQ(W().air_up, 0);
        EXPECT_EQ(P().hit_cooldown, 0);
        W().jumped = c.jumped;
        Run(1, Pad{0, kCancel});
        // A state word with step 0 means a new jump was begun. With `jumped` already 1 the press
        // is ignored.
        EXPECT_EQ(P().state_word == 0x00000901u, c.jumps) << int{c.jumped};
        if (c.jumps) {
            EXPECT_EQ(W().blend, 4);
            Run(1);
            EXPECT_EQ(P().step, 1);
            EXPECT_EQ(W().air_up, -320);
            EXPECT_EQ(W().jumped, 1);
        }
    }
}

TEST_F(Jump, CancelAtTheLandingsEndJumpsAgain) {
    StartJump();
    for (u32 k = 0; k < 150 && P().step != 3; ++k) Run(1);
    ASSERT_EQ(P().step, 3);
    // Cancel is pressed on every frame, so the test need not know on which frame of the landing it
    // is accepted.
    for (u32 k = 0; k < 20 && P().state_word != 0x0901u; ++k) Run(1, Pad{0, kCancel});
    EXPECT_EQ(P().state_word, 0x0901u);
    EXPECT_TRUE(Flag_Check(kFlagAirborne));
    EXPECT_EQ(W().jumped, 0);
}

TEST_F(Jump, ForwardInputBuildsUpAndTheFrameIsRebasedAtTheLimit) {
    StartJump();
    Run(1);
    // Rising: the limit is 80, so three frames of up (96) rebase the frame.
    P().yaw = 1024;
    Run(1, Pad{kUp, 0});
    EXPECT_EQ(W().air_input, 32);
    Run(2, Pad{kUp, 0});
    EXPECT_EQ(W().air_input, 96);
    const i16 x = P().x, z = P().z;
    // The stored 96 becomes the forward speed along the new facing, and the input starts again
    // from 0.
    Run(1);
    EXPECT_EQ(W().air_forward, 96);
    EXPECT_EQ(W().air_input, 0);
    EXPECT_EQ(W().air_angles[1], 1024);
    EXPECT_EQ(P().x, x + 96) << "the new frame faces +x";
    EXPECT_EQ(P().z, z);
    // At or beyond the limit either way the input becomes the speed first.
    W().air_input = -80;
    // -80 is at the limit, so it becomes the speed. This frame's down then counts from 0 and
    // leaves -32.
    Run(1, Pad{kDown, 0});
    EXPECT_EQ(W().air_forward, -80);
    EXPECT_EQ(W().air_input, -32);
    W().air_input = 79;  // below the limit: kept, and up adds to it
    Run(1, Pad{kUp, 0});
    EXPECT_EQ(W().air_forward, -80);
    EXPECT_EQ(W().air_input, 111);
}

TEST_F(Jump, TurnAboutSwingsTheFacingBy150AFrame) {
    StartJump();
    Run(1);
    Run(1, Pad{0, kTurnAbout});
    EXPECT_EQ(W().facing_settled, 0);
    EXPECT_EQ(W().turn_target, 2048);
    std::vector<i16> yaws;
    // Thirteen steps of 150 reach 1950, and the next is cut at 2048, so 15 frames are enough to
    // settle.
    for (u32 k = 0; k < 15; ++k) {
        Run(1, Pad{kRight, 0});  // no steering while swinging
        yaws.push_back(P().yaw);
    }
    for (u32 k = 0; k < 13; ++k) EXPECT_EQ(std::abs(Angle_Diff(0, yaws[k])), std::min<i32>(150 * (k + 1), 2048)) << k;
    EXPECT_EQ(W().facing_settled, 1);
    Run(1, Pad{kRight, 0});
    EXPECT_EQ(P().yaw, (2048 + 80) & 0xFFF) << "settled: steering 80";
}

TEST_F(Jump, AimWithATargetSwingsToItAndWithoutOneChangesNothing) {
    StartJump();
    Run(1);
    const i16 target = W().turn_target;
    Run(1, Pad{kRight, kAim});
    EXPECT_EQ(W().facing_settled, 1);
    EXPECT_EQ(W().turn_target, target);
    EXPECT_EQ(P().yaw, 80) << "the controls go on";
    MakeTarget(2, 3000, 0, P().z);  // off to +x
    Run(1, Pad{kRight, kAim});
    EXPECT_EQ(W().facing_settled, 0);
    // The player faced +z and the target lies to +x, about a quarter turn away.
    EXPECT_NEAR(W().turn_target, 1024, 40);
    EXPECT_EQ(P().yaw, 80) << "no steering on the frame of the aim";
}

// ---- Airborne fire ----

TEST_F(Jump, TheGateReopensNineFramesAfterAShotForWeaponTenAndSixteenForEleven) {
    struct Case {
        u16 weapon;
        u32 gap;
    } cases[] = {{10, 9}, {11, 16}};
    for (const Case& c : cases) {
        StartJump(c.weapon, 100);
        Eff_FreeAll();
        // A shot sets this counter to 0, so a nonzero start keeps the first frame from being taken
        // for a shot.
        W().hold_counter = 100;
        std::vector<u32> shots;
        for (u32 k = 0; k < 40; ++k) {
            Run(1, Pad{kAim | kFire, 0});
            if (W().hold_counter == 0) shots.push_back(k);
            if (c.weapon == 11) Eff_FreeAll();  // the rockets leave their records
        }
        ASSERT_GE(shots.size(), 3u) << c.weapon;
        // Only the gaps are compared, so the frame of the first shot does not matter.
        for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], c.gap) << c.weapon;
    }
}

TEST_F(Jump, WeaponTenHitsWithKindTenAndSpendsNothing) {
    StartJump(10, 1);
    Run(2);
    P().pitch = 1024;  // the body's axis, and the gun's, point ahead
    const GuestAddr t = MakeTarget(2, 0, P().y, 0);
    // Opens the gate by hand, as no frame is run before the direct call.
    W().fire_gate = 1;
    TakeSounds();
    EXPECT_EQ(Crouch_Fire(player()), 0u);
    EXPECT_EQ(ObjAt(t).hit_kind, 10);
    EXPECT_EQ(Gs().progress.weapons[0].count, 1);
    EXPECT_EQ(TakeSounds(), std::vector<u32>{16});
    EXPECT_EQ(W().fire_gate, 0);
    EXPECT_EQ(W().hold_counter, 0);
}

TEST_F(Jump, WeaponElevenLaunchesARocketOrNothingWithNoRecordFree) {
    StartJump(11, 5);
    Run(2);
    // With every record free the rocket takes the first one, which is the one read below.
    Eff_FreeAll();
    EXPECT_EQ(Crouch_Fire(player()), 0u);
    const ObjEffRecord& r = ObjEffAt(Gs().obj_effects);
    EXPECT_EQ(r.flags & kObjEffInUse, 1u);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.state, 7);
    EXPECT_EQ(Gs().progress.weapons[0].count, 4);
    // The rocket holds one record, so the count starts at 1 and the loop takes all the others.
    for (u32 j = 1; j < kObjEffAllocCount; ++j) ASSERT_NE(Eff_Alloc(), 0u);
    TakeSounds();
    EXPECT_EQ(Crouch_Fire(player()), 0u);
    EXPECT_EQ(Gs().progress.weapons[0].count, 4) << "no shot";
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(Jump, WithoutAmmunitionAFirePressClicksAndTheResultIsOne) {
    struct Case {
        u16 weapon, pressed;
        std::vector<u32> heard;
    } cases[] = {{10, kFire, {17}}, {11, kFire, {17}}, {10, 0, {}}};
    for (const Case& c : cases) {
        StartJump(c.weapon, 0);
        Run(2);
        W().fire_gate = 1;
        W().hold_counter = 5;
        TakeSounds();
        // Crouch_Fire is called without a Run, so the pressed buttons are written straight to
        // guest memory.
        g_set_u16(kPad1PressedOn, c.pressed);
        EXPECT_EQ(Crouch_Fire(player()), 1u);
        EXPECT_EQ(TakeSounds(), c.heard);
        EXPECT_EQ(W().fire_gate, 0);
        EXPECT_EQ(W().hold_counter, 0);
        EXPECT_EQ(ObjEffAt(Gs().obj_effects).state == 7, false);
    }
}

}  // namespace
