// The effect-object core: its image tables, the sprite stepper against a
// hand-counted table, the type-3 life of a sprite, the owner's live count by
// event, the init classes of every look, the motion steps, the fade, the
// parent services against an integer model, the owning-object walk, the
// effect light, the hidden-zone test and the matrix-to-angles conversion
// against a model in doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

using namespace effect_test;

// Checks the shared machinery of effect objects: the tables in the guest image, the animation
// stepper, and the steps that start, move, fade and free a sprite. Most tests build an object with
// Sprite, often with an owner from Owner, and call Run once per frame; others call one routine
// directly to isolate it. Objects live in guest memory, so a reference taken before a call shows
// what the call changed. Expected results come from hand-counted tables or from small models
// written here, which share no code with the routines. SetUp is repeated inside loops so that one
// case cannot affect the next.
constexpr GuestAddr kAnimAt = 0x5F0000;

// ---- Image tables ----------------------------------------------------------------

std::vector<u8> Words(std::initializer_list<u32> w) {
    std::vector<u8> v;
    // Lowest byte first, as guest memory holds a word: 0x681EB8 becomes B8 1E 68 00.
    for (u32 x : w)
        for (int k = 0; k < 4; ++k) v.push_back(static_cast<u8>(x >> (8 * k)));
    return v;
}

TEST(EffectImage, TheCoreTablesLieAtTheirAddresses) {
    FreshGuest();
    std::vector<u8> looks;
    const u8 rows[16][3] = {{3, 2, 0}, {2, 2, 0}, {3, 6, 0}, {1, 3, 0}, {1, 0, 0}, {3, 3, 0}, {1, 3, 0}, {3, 3, 0},
                            {1, 3, 0}, {1, 7, 0}, {2, 1, 0}, {1, 3, 0}, {1, 3, 0}, {3, 2, 0}, {2, 2, 0}, {1, 9, 0}};
    const u32 anims[16] = {0x681EB8, 0x681EB8, 0x681FC0, 0x682160, 0x682248, 0x681FE8, 0x682140, 0x6821A8,
                           0x682150, 0x6822B0, 0x681E40, 0x6822D0, 0x682310, 0x681F60, 0x681F60, 0x682360};
    for (int i = 0; i < 16; ++i) {
        // One look takes eight bytes: the primitive bits, the blend, the palette, a zero, then the
        // address of its animation. Sixteen rows fill 0x80 bytes, so the type-3 step table at
        // 0x7216E8 follows directly.
        looks.insert(looks.end(), {2, rows[i][0], rows[i][1], 0});
        const std::vector<u8> a = Words({anims[i]});
        looks.insert(looks.end(), a.begin(), a.end());
    }
    const struct {
        GuestAddr addr;
        std::vector<u8> bytes;
    } tables[] = {
        {0x7215E4, Words({rid::DrawSync, rid::K2Step_SetAngles, rid::K2Step_SetYaw, rid::K2Step_Accel,
                          rid::K2Step_SpinAccel, rid::K2Step_Rise, rid::K2Step_Grow, rid::K2Step_GrowLaterInit,
                          rid::K2Step_GrowLater, rid::K2Step_Hold})},
        {0x721668, looks},
        {0x7216E8, Words({rid::K2_Init, rid::K2_Move, rid::K2_Unlink, rid::K2_FadeOut})},
        {0x7033A8, {0x00, 0x20, 0x00, 0x10, 0x00, 0x05}},
    };
    for (const auto& t : tables) {
        std::vector<u8> got(t.bytes.size());
        g_read(t.addr, got.data(), static_cast<u32>(got.size()));
        EXPECT_EQ(got, t.bytes) << std::hex << t.addr;
    }
    // The routines of the tables are all written.
    for (u32 i = 0; i < 10; ++i) EXPECT_NE(Routine_Find(g_u32(kMotionStepTable + 4 * i)), nullptr) << i;
    for (u32 i = 0; i < 4; ++i) EXPECT_NE(Routine_Find(g_u32(kEffectStepTable + 4 * i)), nullptr) << i;
    // The handlers must be found by their guest address too, as that exact native function.
    EXPECT_EQ(Routine_Find(rid::K2_Handler), K2_Handler);
    EXPECT_EQ(Routine_Find(rid::K2_Handler2), K2_Handler2);
}

// ---- Sprite stepper ----------------------------------------------------------------

// Per tick (K2_SetAnim first, then K2_AnimStep): frame index, timer, result.
struct Tick {
    u32 frame;  // pieces from the start
    u16 timer;
    // Not compared for the first tick, which is K2_SetAnim.
    i32 result;
};
struct StepperCase {
    const char* what;
    std::vector<Frame> frames;
    std::vector<Tick> ticks;
};

// Setting an animation loads the duration less 1, so 3 gives a timer of 2. A step counts down;
// when the timer stands at 0 on entry and the flow is 0, it moves on to the next frame. The flow
// is returned in the tick where the timer reaches 0, and only there: below 0 the timer runs on as
// 0xFFFF, 0xFFFE and the result is 0. The flow is a signed top field, so control 0x81 gives -4. A
// count of 0 pieces makes the next frame the same frame.
TEST(EffectStepper, TicksMatchTheCountedTable) {
    const StepperCase cases[] = {
        {"duration 3 then an end of 1",
         {{1, 0, 3}, {1, 1, 1}},
         {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 1}, {1, 0xFFFF, 0}, {1, 0xFFFE, 0}}},
        {"a first frame of duration 0 advances at once",
         {{1, 0, 0}, {1, 1, 2}},
         {{1, 1, 0}, {1, 0, 1}, {1, 0xFFFF, 0}}},
        {"two pieces, then a loop", {{2, 0, 1}, {1, 2, 1}}, {{0, 0, 0}, {2, 0, 2}, {0, 0, 0}, {2, 0, 2}, {0, 0, 0}}},
        {"control 0 repeats the frame", {{0, 0, 1}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"control 0x81 gives -4", {{1, 4, 2}}, {{0, 1, 0}, {0, 0, -4}, {0, 0xFFFF, 0}}},
        {"an advance to duration 0 gives 0xFFFF", {{1, 0, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0xFFFF, 0}, {1, 0xFFFE, 0}}},
        {"flow 3 holds the frame", {{1, 3, 3}}, {{0, 2, 0}, {0, 1, 0}, {0, 0, 3}, {0, 0xFFFF, 0}}},
        {"duration 1 then duration 3", {{1, 0, 1}, {1, 1, 3}}, {{0, 0, 0}, {1, 2, 0}, {1, 1, 0}, {1, 0, 1}}},
    };
    for (const StepperCase& c : cases) {
        FreshGuest();
        const GuestAddr e = 0x600000;
        GuestAddr p = kAnimAt;
        for (const Frame& f : c.frames) {
            WriteAnim(p, {f});
            // A frame of 0 pieces still fills one 8-byte entry, so the next one must be written
            // after it.
            p += 8 * (f.pieces == 0 ? 1 : f.pieces);
        }
        for (size_t t = 0; t < c.ticks.size(); ++t) {
            i32 r = 0;
            if (t == 0) {
                K2_SetAnim(e, kAnimAt);
            } else {
                r = static_cast<i32>(K2_AnimStep(e));
            }
            const EffectObject& x = EffAt(e);
            EXPECT_EQ(x.anim_loop, kAnimAt) << c.what;
            EXPECT_EQ(x.anim_frame, kAnimAt + 8 * c.ticks[t].frame) << c.what << " tick " << t;
            EXPECT_EQ(x.frame_timer, c.ticks[t].timer) << c.what << " tick " << t;
            if (t > 0) {
                EXPECT_EQ(r, c.ticks[t].result) << c.what << " tick " << t;
            }
        }
    }
}

// Animation addresses from scripts and data may point anywhere.
TEST(EffectStepper, AnimationsOutsideGuestMemoryEndWithoutAReadOfThem) {
    FreshGuest();
    const GuestAddr e = 0x600000;
    // Guest memory ends at 0x2887000, so 0x2886FF9 leaves 7 bytes, one short of a piece.
    // 0xFFFFFFF8 is chosen because adding 8 to it wraps to 0, which a plain end check would
    // accept.
    for (GuestAddr bad : {0u, 0x3FFFFFu, 0x2886FF9u, 0xFFFFFFF8u}) {
        // Stale values, so that the zeros below prove that K2_SetAnim wrote both fields.
        EffAt(e).anim_loop = EffAt(e).anim_frame = 0x1234;
        K2_SetAnim(e, bad);
        EXPECT_EQ(EffAt(e).anim_loop, 0u) << bad;
        EXPECT_EQ(EffAt(e).anim_frame, 0u) << bad;
        EXPECT_EQ(K2_AnimStep(e), 1u) << bad;
    }
    // A run of pieces that leaves guest memory ends the animation.
    const GuestAddr last = 0x2887000 - 8;
    // Only one of the four pieces fits before the end of memory, so the step to the next frame
    // would land 24 bytes past it.
    WriteAnim(last, {{4, 0, 1}});
    K2_SetAnim(e, last);
    EXPECT_EQ(K2_AnimStep(e), 1u);
    EXPECT_EQ(EffAt(e).anim_frame, 0u);
}

// ---- The life of a type-3 sprite ----------------------------------------------------

class EffectLife : public EffectTest {};

// The first run is the init and already shows frame 0. The third reaches the last frame, whose end
// sets the free state, but the sprite is still in use and visible, so that frame gets drawn.
// Freeing takes one more run.
TEST_F(EffectLife, ALook3SpriteLivesItsFramesAndIsFreedTheFrameAfter) {
    const GuestAddr anim = g_u32(kEffectLookTable + 8 * 3 + 4);
    WriteAnim(anim, {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    const GuestAddr e = Sprite(3);
    for (u32 frame = 0; frame < 3; ++frame) {
        Run(e);
        ASSERT_NE(EffAt(e).flags & kEffInUse, 0u) << frame;
        EXPECT_EQ(EffAt(e).anim_frame, anim + 8 * frame);
        EXPECT_NE(EffAt(e).flags & kEffVisible, 0u);
    }
    EXPECT_EQ(EffAt(e).state, kK2Free);
    Run(e);
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
}

// A sprite that does not animate never reaches an end and stays on its first frame. An uncounted
// one gives up its place in the owner's count at init, 5 to 4, and from then on neither its
// animation's end nor the owner's loss touches the count or the sprite.
TEST_F(EffectLife, Bit4NeverAnimatesAndBit3OutlivesTheEndAndTheOwner) {
    const GuestAddr anim = g_u32(kEffectLookTable + 8 * 3 + 4);
    WriteAnim(anim, {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    const GuestAddr still = Sprite(3, 0, kDrawNoAnim);
    for (int i = 0; i < 10; ++i) Run(still);
    EXPECT_NE(EffAt(still).flags & kEffInUse, 0u);
    EXPECT_EQ(EffAt(still).anim_frame, anim);

    const GuestAddr owner = Owner(kStageKindSlots, 5);
    const GuestAddr kept = Sprite(3, owner, kDrawUncounted);
    Run(kept);
    EXPECT_EQ(StageEffAt(owner).slots.live, 4);  // lowered once, at init
    StageEffAt(owner).flags = 0;
    for (int i = 0; i < 10; ++i) Run(kept);
    EXPECT_NE(EffAt(kept).flags & kEffInUse, 0u);
    EXPECT_EQ(EffAt(kept).state, kK2Move);
    EXPECT_EQ(StageEffAt(owner).slots.live, 4);
}

// ---- Owner rule ------------------------------------------------------------------------

enum class Event { Init, AnimEnd, MotionEnd, ParentLoss, OwnerEnded, Reuse };

struct OwnerCase {
    bool bit3;
    u8 kind;
    Event event;
    u8 live;     // the owner's count after the event (from 5)
    bool freed;  // out of use after the event's frame
};

// The count belongs to owners of kind 1; kind 2 stays at 5 throughout. A counted sprite lowers it
// when it ends, an uncounted one already at init. If the owner itself has ended, a counted sprite
// of kind 1 is freed and the count is left alone.
TEST_F(EffectLife, TheOwnersLiveCountByEvent) {
    using E = Event;
    const OwnerCase cases[] = {
        {false, 1, E::Init, 5, false},      {true, 1, E::Init, 4, false},        {true, 2, E::Init, 5, false},
        {false, 1, E::AnimEnd, 4, false},   {true, 1, E::AnimEnd, 5, false},     {false, 2, E::AnimEnd, 5, false},
        {false, 1, E::MotionEnd, 4, true},  {true, 1, E::MotionEnd, 4, true},    {false, 2, E::MotionEnd, 5, true},
        {false, 1, E::ParentLoss, 4, true}, {false, 2, E::ParentLoss, 5, true},  {false, 1, E::OwnerEnded, 5, true},
        {true, 1, E::OwnerEnded, 5, false}, {false, 2, E::OwnerEnded, 5, false}, {false, 1, E::Reuse, 4, true},
        {false, 2, E::Reuse, 5, true},
    };
    int n = 0;
    for (const OwnerCase& c : cases) {
        SetUp();
        const GuestAddr anim = g_u32(kEffectLookTable + 8 * 3 + 4);
        WriteAnim(anim, {{1, 0, 1}, {1, 1, 1}});
        WriteAnim(g_u32(kEffectLookTable + 8 * 15 + 4), {{1, 0, 50}});
        const GuestAddr owner = Owner(c.kind, 5);
        // Look 15 is freed in the frame its parent is found out of use, which is what the
        // parent-loss event needs.
        const u8 look = c.event == E::ParentLoss ? 15 : 3;
        const GuestAddr e = Sprite(look, owner, c.bit3 ? kDrawUncounted : 0);
        EffectObject& x = EffAt(e);
        if (c.event != E::Init) {
            Run(e);  // the init
            // The init of an uncounted sprite has already taken one off; starting again from 5
            // makes the event's own effect visible.
            StageEffAt(owner).slots.live = 5;
            // Only the animation-end event lets the animation end this frame.
            if (c.event != E::AnimEnd) x.frame_timer = 10;
        }
        switch (c.event) {
            case E::Init: break;
            case E::AnimEnd: break;  // the second frame's end comes in the move step
            case E::MotionEnd:
                x.motion_step = 5;
                // Step 5 ends the sprite when P3 goes from 1 to 0, so the next frame is the last.
                x.p3 = 1;
                break;
            case E::ParentLoss: x.parent = EffectSlot(kFront); break;  // a slot out of use
            case E::OwnerEnded: StageEffAt(owner).flags = 0; break;
            case E::Reuse: break;
        }
        if (c.event == E::Reuse) {
            K2_PushFront(e);
            // Pushed onto the chain, the sprite can be recycled. The loop fills the pool until the
            // allocator hands back this very slot; the bound lets a failure end.
            for (u32 k = 0; k <= kPool && K2_AllocBack() != e; ++k) {
            }
        } else {
            Run(e);
        }
        EXPECT_EQ(StageEffAt(owner).slots.live, c.live) << "case " << n;
        // After reuse the slot is in use again for its new holder, so the flag says nothing about
        // the old sprite.
        if (c.event != E::Reuse) {
            EXPECT_EQ((x.flags & kEffInUse) == 0, c.freed) << "case " << n;
        }
        if (c.event == E::AnimEnd) {
            EXPECT_EQ(x.state, c.bit3 ? kK2Move : kK2Free) << "case " << n;
        }
        ++n;
    }
}

// A counted object recycled by the back allocator on a full pool leaves a
// count of 0 at 0.
TEST_F(EffectLife, ARecycledCountedObjectNeverWrapsTheCount) {
    // The end of the animation takes the count from 1 to 0 while the sprite is still in use and on
    // the chain. Recycling it afterwards must not count it a second time.
    const GuestAddr owner = Owner(kStageKindSlots, 1);
    WriteAnim(g_u32(kEffectLookTable + 8 * 11 + 4), {{1, 0, 1}, {1, 1, 1}});
    const GuestAddr e = Sprite(11, owner);  // pushed at init
    Run(e);                                 // init
    Run(e);                                 // move: the end counts it
    EXPECT_EQ(StageEffAt(owner).slots.live, 0);
    ASSERT_NE(EffAt(e).flags & kEffInUse, 0u);
    for (GuestAddr got = 0; got != e;) {
        got = K2_AllocBack();
        ASSERT_NE(got, 0u);
    }
    EXPECT_EQ(StageEffAt(owner).slots.live, 0);
}

// ---- Init classes -----------------------------------------------------------------

TEST_F(EffectLife, InitClassesOfEveryLook) {
    // Looks 16 and 200 lie past the sixteen rows. They are still read by address, so the expected
    // values are taken from whatever bytes are there and not from fixed numbers.
    for (u32 look : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 200u}) {
        SetUp();
        const GuestAddr entry = kEffectLookTable + 8 * look;
        const GuestAddr e = Sprite(static_cast<u8>(look));
        EffectObject& x = EffAt(e);
        // Marker values show what the init overwrites: look 4 keeps the spawner's page and
        // palette, the rotation becomes the identity and the translation is kept.
        x.tpage = 0x1111;
        x.clut = 0x2222;
        x.frame.m[0][1] = 77;
        x.frame.t[0] = 500;
        ASSERT_EQ(K2_Init(e), 0u);
        const u8 blend = g_u8(entry + 1), palette = g_u8(entry + 2);
        const bool pushed = look == 0 || look == 1 || look == 11 || look == 12 || look == 15;
        const bool col10 = look == 0 || look == 1 || look == 13 || look == 14;
        SCOPED_TRACE(look);
        if (look == 4) {
            EXPECT_EQ(x.tpage, 0x1111);
            EXPECT_EQ(x.clut, 0x2222);
        } else {
            // The page is 10 for looks 0, 1, 13 and 14 and 11 otherwise, below the blend bits.
            // Look 0 has blend 3 and palette 2: 3 << 5 | 10 = 0x6A, and 0x7E08 + 2 = 0x7E0A.
            EXPECT_EQ(static_cast<u16>(x.tpage), (blend << 5) | (col10 ? 10 : 11));
            EXPECT_EQ(static_cast<u16>(x.clut), (col10 ? 0x7E08 : 0x7DC0) + palette);
        }
        EXPECT_EQ(x.prim_code, 0x2C | g_u8(entry));
        EXPECT_EQ(Gs().effect_chain_head, pushed ? SlotOf(e) : kChainEnd);
        EXPECT_EQ(x.flags, kEffInUse | kEffVisible | (look == 13 || look == 14 ? kEffHiddenTest : 0u));
        EXPECT_EQ(x.state, look == 15 ? kK2Fade : kK2Move);
        EXPECT_EQ(x.frame.m[0][0], 4096);
        EXPECT_EQ(x.frame.m[0][1], 0);
        EXPECT_EQ(x.frame.t[0], 500);  // the spawner's translation stays
    }
}

TEST_F(EffectLife, ALook13WithAParentOutOfUseIsFreedBeforeItIsDrawn) {
    const GuestAddr owner = Owner(kStageKindSlots, 3);
    const GuestAddr e = Sprite(13, owner);
    EffAt(e).parent = EffectSlot(kFront);  // never allocated
    // One run does both the init and the release. Flags of exactly 0 mean that the visible bit
    // never outlives it, and the counted sprite takes the owner from 3 to 2.
    Run(e);
    EXPECT_EQ(EffAt(e).flags, 0u);
    EXPECT_EQ(StageEffAt(owner).slots.live, 2);
}

// ---- Motion steps ----------------------------------------------------------------------

struct MotionCase {
    u8 step;
    i16 p[4];
    i16 size_x, size_y;
    int frames;
    // expected after the frames
    u8 step_after;
    // P1 to P4 after the last frame; steps count down or rewrite their own parameters, so these
    // are part of the result.
    i16 p_after[4];
    i16 angles[3], vel[3];
    i16 size_x_after, size_y_after;
    bool freed;
};

TEST_F(EffectLife, MotionSteps) {
    // Steps 6 and 8 treat their limits differently. Step 6 grows both sizes by P4 and holds them
    // within 0 to 255; a size of 5 with -10 becomes 0 and frees the sprite. Step 8 grows the
    // height by P2 and the width by P3, so 10 by 20 with 4 and 5 becomes 15 by 24, and a size
    // below 0 is left as it is: 20 - 30 = -10.
    const MotionCase cases[] = {
        // step 1: angles := P1..P3, step 0
        {1, {10, 20, 30, 40}, 0, 0, 1, 0, {10, 20, 30, 40}, {10, 20, 30}, {0, 0, 0}, 0, 0, false},
        // step 2: yaw := P1
        {2, {10, 20, 30, 40}, 0, 0, 1, 0, {10, 20, 30, 40}, {0, 10, 0}, {0, 0, 0}, 0, 0, false},
        // step 3 twice: velocity += P1..P3
        {3, {1, -2, 3, 9}, 0, 0, 2, 3, {1, -2, 3, 9}, {0, 0, 0}, {2, -4, 6}, 0, 0, false},
        // step 4 twice: roll += P4 as well
        {4, {1, -2, 3, 9}, 0, 0, 2, 4, {1, -2, 3, 9}, {0, 0, 18}, {2, -4, 6}, 0, 0, false},
        // step 5: P3 from 2 to 1 is not an end
        {5, {5, 7, 2, 0}, 0, 0, 1, 5, {5, 7, 1, 0}, {0, 0, 7}, {0, 5, 0}, 0, 0, false},
        // step 5: the 1 -> 0 step ends it
        {5, {5, 7, 1, 0}, 0, 0, 1, 5, {5, 7, 0, 0}, {0, 0, 7}, {0, 5, 0}, 0, 0, true},
        // step 5: 0 -> -1 is no end
        {5, {5, 7, 0, 0}, 0, 0, 1, 5, {5, 7, -1, 0}, {0, 0, 7}, {0, 5, 0}, 0, 0, false},
        // step 6: sizes grow and clamp at 255
        {6, {1, 1, 1, 10}, 250, 100, 1, 6, {1, 1, 1, 10}, {0, 0, 0}, {1, 1, 1}, 255, 110, false},
        {6, {0, 0, 0, 10}, 100, 250, 1, 6, {0, 0, 0, 10}, {0, 0, 0}, {0, 0, 0}, 110, 255, false},
        // step 6: a size below 0 is 0 and ends it
        {6, {0, 0, 0, -10}, 5, 50, 1, 6, {0, 0, 0, -10}, {0, 0, 0}, {0, 0, 0}, 0, 40, true},
        // step 7 then step 4: angles once, then vertical acceleration by the old P4
        {7, {11, 22, 33, 6}, 0, 0, 2, 4, {0, 6, 0, 0}, {11, 22, 33}, {0, 6, 0}, 0, 0, false},
        // step 8: P1 frames of delay (1 -> 0 -> -1: grows on the second frame)
        {8, {1, 4, 5, 0}, 10, 20, 1, 8, {0, 4, 5, 0}, {0, 0, 0}, {0, 0, 0}, 10, 20, false},
        {8, {1, 4, 5, 0}, 10, 20, 2, 8, {-1, 4, 5, 0}, {0, 0, 0}, {0, 0, 0}, 15, 24, false},
        // step 8: reaching 255 ends the step
        {8, {0, 100, 1, 0}, 10, 200, 1, 0, {-1, 100, 1, 0}, {0, 0, 0}, {0, 0, 0}, 11, 255, false},
        // step 8: below 0 ends it
        {8, {0, -30, 0, 0}, 10, 20, 1, 8, {-1, -30, 0, 0}, {0, 0, 0}, {0, 0, 0}, 10, -10, true},
        // step 9: held at the angles until P4 runs out
        {9, {1, 2, 3, 2}, 0, 0, 1, 9, {1, 2, 3, 1}, {1, 2, 3}, {0, 0, 0}, 0, 0, false},
        {9, {1, 2, 3, 2}, 0, 0, 2, 9, {1, 2, 3, 0}, {1, 2, 3}, {0, 0, 0}, 0, 0, true},
    };
    int n = 0;
    for (const MotionCase& c : cases) {
        SetUp();
        const GuestAddr owner = Owner(kStageKindSlots, 5);
        const GuestAddr e = Sprite(3, owner);
        EffectObject& x = EffAt(e);
        x.motion_step = c.step;
        for (int k = 0; k < 4; ++k) x.param[k] = c.p[k];
        x.size_x = c.size_x;
        x.size_y = c.size_y;
        // The step is read again for every frame, since a step may replace itself. Step 7 sets the
        // angles, moves P4 into P2 and hands over to step 4, which then adds 6 to the vertical
        // speed in the second frame.
        for (int f = 0; f < c.frames; ++f) RoutineCall(g_u32(kMotionStepTable + 4 * x.motion_step), e);
        SCOPED_TRACE(n++);
        EXPECT_EQ(x.motion_step, c.step_after);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(x.param[k], c.p_after[k]) << "P" << k + 1;
        EXPECT_EQ(x.pitch, c.angles[0]);
        EXPECT_EQ(x.yaw, c.angles[1]);
        EXPECT_EQ(x.roll, c.angles[2]);
        EXPECT_EQ(x.vel_x, c.vel[0]);
        EXPECT_EQ(x.vel_y, c.vel[1]);
        EXPECT_EQ(x.vel_z, c.vel[2]);
        EXPECT_EQ(x.size_x, c.size_x_after);
        EXPECT_EQ(x.size_y, c.size_y_after);
        EXPECT_EQ((x.flags & kEffInUse) == 0, c.freed);
        EXPECT_EQ(StageEffAt(owner).slots.live, c.freed ? 4 : 5);
    }
}

TEST_F(EffectLife, AMotionStepPastTheTableRunsNothing) {
    // Static, so the lambda below can reach it without a capture.
    static std::vector<std::string> seen;
    seen.clear();
    Routine_SetObserver([](const char* what) { seen.emplace_back(what); });
    const GuestAddr e = Sprite(3);
    // The motion table starts at 0x7215E4, so entry 65 would be at 0x7215E4 + 260 = 0x7216E8,
    // where K2_Init stands first. Running it would restart the sprite.
    EffAt(e).motion_step = 65;  // would read the type-3 steps after the table
    EffAt(e).state = 200;
    Run(e);
    Routine_SetObserver(nullptr);
    EXPECT_EQ(EffAt(e).state, 200);
    // Both the motion step and the state are past their tables; each is looked up as address 0,
    // and nothing runs.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("handler 0x000000")), 2);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("K2_Init")), 0);
}

// ---- Fade ------------------------------------------------------------------------------

TEST_F(EffectLife, TheFadeWaitsP1FramesThenLastsSixtyFourFrames) {
    WriteAnim(g_u32(kEffectLookTable + 8 * 15 + 4), {{1, 1, 1}});
    const GuestAddr e = Sprite(15);
    EffectObject& x = EffAt(e);
    x.p1 = 2;
    x.size_x = 100;
    x.size_y = 90;
    Run(e);  // the init
    ASSERT_EQ(x.state, kK2Fade);
    Run(e);
    Run(e);
    EXPECT_EQ(x.r, 128);
    Run(e);  // the third run of the fade
    EXPECT_EQ(x.r, 126);
    EXPECT_EQ(x.g, 126);
    EXPECT_EQ(x.size_x, 99);
    EXPECT_EQ(x.size_y, 89);
    for (int fading = 2; fading < 64; ++fading) {
        Run(e);
        ASSERT_NE(x.flags & kEffInUse, 0u) << fading;
    }
    Run(e);
    EXPECT_EQ(x.flags & kEffInUse, 0u);
    EXPECT_EQ(x.r, 0);
}

TEST_F(EffectLife, TheFadeEndsWhenASizeRunsOut) {
    const GuestAddr e = Sprite(15);
    EffectObject& x = EffAt(e);
    x.p1 = 0;
    x.size_x = 3;
    x.size_y = 10;
    // State and visible bit are set by hand because the init is skipped; a P1 of 0 starts the fade
    // with the first call.
    x.state = kK2Fade;
    x.flags |= kEffVisible;
    K2_FadeOut(e);
    K2_FadeOut(e);
    EXPECT_NE(x.flags & kEffInUse, 0u);
    K2_FadeOut(e);  // width 1 -> 0
    EXPECT_EQ(x.flags & kEffInUse, 0u);
}

TEST_F(EffectLife, ALook15IsFreedInTheFrameItsParentIsFoundOutOfUse) {
    const GuestAddr parent = K2_Alloc();
    const GuestAddr e = Sprite(15);
    EffAt(e).parent = parent;
    // A long delay keeps the fade from ending the sprite before the parent goes.
    EffAt(e).p1 = 100;
    Run(e);
    Run(e);
    EXPECT_NE(EffAt(e).flags & kEffInUse, 0u);
    EffAt(parent).flags = 0;
    Run(e);
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
}

// ---- Type 4 ----------------------------------------------------------------------------

TEST_F(EffectLife, TheSplashHandlerFreesWithAnyOwnerOutOfUse) {
    for (u8 kind : {1, 2, 7}) {
        SetUp();
        const GuestAddr owner = Owner(kind, 5);
        const GuestAddr e = K2_AllocBack();
        EffAt(e).type = 4;
        EffAt(e).owner = owner;
        EffAt(e).state = 9;  // past the splash table: nothing runs
        Run(e);
        EXPECT_NE(EffAt(e).flags & kEffInUse, 0u);
        StageEffAt(owner).flags = 0;
        Run(e);
        EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u) << int{kind};
        EXPECT_EQ(StageEffAt(owner).slots.live, 5);
    }
}

// ---- Parents ---------------------------------------------------------------------------

// matrix x v >> 12 in plain integers.
std::array<i32, 3> Model(const GeomMatrix& m, i32 x, i32 y, i32 z) {
    // The sum is taken in 64 bits and shifted once at the end, so the three products are not
    // rounded one by one. The shift rounds down: -549000 >> 12 is -135, not -134.
    std::array<i32, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[i] = static_cast<i32>((i64{m.m[i][0]} * x + i64{m.m[i][1]} * y + i64{m.m[i][2]} * z) >> 12);
    return r;
}

// 3547 and 2048 are the cosine and sine of 30 degrees times 4096.
GeomMatrix Turned() {
    GeomMatrix m{};
    const i16 rows[3][3] = {{3547, -2048, 0}, {2048, 3547, 0}, {0, 0, 4096}};  // 30 degrees about z
    std::memcpy(m.m, rows, sizeof rows);
    m.t[0] = 30000;
    m.t[1] = -200;
    m.t[2] = 7;
    return m;
}

// The rotation is copied from the parent's frame, but the translation comes from the parent's
// position: 100, not the 30000 in its frame. When the parent is out of use the sprite becomes its
// own parent, which keeps the last frame, so the 9999 never arrives.
TEST_F(EffectLife, AnAttachedSpriteFollowsItsParentAndFreezesWhenItGoes) {
    const GuestAddr parent = K2_Alloc();
    EffectObject& p = EffAt(parent);
    p.frame = Turned();
    p.x = 100;
    p.y = -50;
    p.z = 25;
    const GuestAddr e = Sprite(3);
    EffAt(e).parent = parent;
    K2_SyncParent(e);
    const EffectObject& x = EffAt(e);
    EXPECT_EQ(std::memcmp(x.frame.m, p.frame.m, sizeof p.frame.m), 0);
    EXPECT_EQ(x.frame.t[0], 100);
    EXPECT_EQ(x.frame.t[1], -50);
    EXPECT_EQ(x.frame.t[2], 25);
    p.flags = 0;
    p.x = 9999;
    K2_SyncParent(e);
    EXPECT_EQ(x.parent, e);
    K2_SyncParent(e);
    EXPECT_EQ(x.frame.t[0], 100);
}

TEST_F(EffectLife, DetachAndToWorldAgainstTheIntegerModel) {
    for (const u8 flags : {u8{0}, kDrawWorldAxes}) {
        for (const u8 step : {u8{0}, u8{3}}) {
            SetUp();
            const GuestAddr e = Sprite(3);
            EffectObject& x = EffAt(e);
            x.frame = Turned();
            // As its own parent the sprite keeps the frame set above; a sync would not replace it.
            x.parent = e;
            x.x = 1000;
            x.y = 2000;
            x.z = -300;
            x.vel_x = 40;
            x.vel_y = -10;
            x.vel_z = 3;
            x.p1 = 8;
            x.p2 = 16;
            x.p3 = -4;
            x.draw_flags = flags;
            x.motion_step = step;
            // Worked out before the calls, because K2_Detach overwrites the fields they are based
            // on. The position gets the translation as well: x is -135 + 30000 = 29865. Speeds and
            // accelerations are directions and are only rotated.
            const auto pos = Model(x.frame, 1000, 2000, -300);
            const auto vel = Model(x.frame, 40, -10, 3);
            const auto par = Model(x.frame, 8, 16, -4);
            const GuestAddr out = 0x610000;
            ASSERT_EQ(K2_ToWorld(e, out), 1u);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(g_i16(out + 2 * k), static_cast<i16>(pos[k] + x.frame.t[k]));
            K2_Detach(e);
            EXPECT_EQ(x.parent, 0u);
            EXPECT_EQ(x.x, static_cast<i16>(pos[0] + 30000));
            EXPECT_EQ(x.y, static_cast<i16>(pos[1] - 200));
            EXPECT_EQ(x.z, static_cast<i16>(pos[2] + 7));
            // With kDrawWorldAxes the speed is already in world axes and must not be turned.
            if (flags == 0) {
                EXPECT_EQ(x.vel_x, vel[0]);
                EXPECT_EQ(x.vel_y, vel[1]);
                EXPECT_EQ(x.vel_z, vel[2]);
            } else {
                EXPECT_EQ(x.vel_x, 40);
            }
            // P1 to P3 are an acceleration only while motion step 3 runs; in step 0 they may mean
            // something else, so they stay as they are.
            EXPECT_EQ(x.p1, step == 3 ? par[0] : 8);
            EXPECT_EQ(x.p2, step == 3 ? par[1] : 16);
            // Without a parent: nothing written, nothing changed.
            g_set_u16(out, 0xABCD);
            EXPECT_EQ(K2_ToWorld(e, out), 0u);
            EXPECT_EQ(g_u16(out), 0xABCD);
            const i16 before = x.x;
            K2_Detach(e);
            EXPECT_EQ(x.x, before);
        }
    }
}

TEST_F(EffectLife, TheAttachCountDownDetachesAtZero) {
    const GuestAddr e = Sprite(3, 0, kDrawNoAnim);
    EffectObject& x = EffAt(e);
    Run(e);
    // Set after the init run, so that the count below covers exactly two frames: 2 to 1 stays
    // attached, 1 to 0 detaches.
    x.parent = e;
    x.frame = Turned();
    x.attach_count = 2;
    Run(e);
    EXPECT_EQ(x.parent, e);
    Run(e);
    EXPECT_EQ(x.parent, 0u);
    EXPECT_EQ(x.attach_count, 0);
}

// The walk goes from part to part until it meets an object record, and gives 0 when the first
// parent is not a part in the pool, when a link is 0 or when the links form a ring.
TEST_F(EffectLife, TheOwningObjectOfAPartChain) {
    const GuestAddr parts = Gs().parts;
    const GuestAddr obj = ObjectSlot(2);
    const GuestAddr p0 = PartSlot(0), p1 = PartSlot(1), p2 = PartSlot(2);
    PartAt(p2).parent = p1;
    PartAt(p1).parent = p0;
    PartAt(p0).parent = obj;
    const GuestAddr e = Sprite(3);
    EffectObject& x = EffAt(e);
    x.parent = p2;
    EXPECT_EQ(K2_OwnerObj(e), obj);
    x.parent = parts + PartCount() * kPartSize;  // one past the pool
    EXPECT_EQ(K2_OwnerObj(e), 0u);
    x.parent = obj;  // an object is no part
    EXPECT_EQ(K2_OwnerObj(e), 0u);
    PartAt(p0).parent = 0;  // a broken chain ends without a fault
    x.parent = p2;
    EXPECT_EQ(K2_OwnerObj(e), 0u);
    // The links now run p2, p1, p0 and back to p2, so only a limit on the walk can end it.
    PartAt(p0).parent = p2;  // a cycle ends too
    EXPECT_EQ(K2_OwnerObj(e), 0u);
    // A look-15 sprite keeps it.
    PartAt(p0).parent = obj;
    x.look = 15;
    x.state = 0;
    K2_Init(e);
    EXPECT_EQ(x.owning_object, obj);
}

// ---- The effect light -------------------------------------------------------------------

TEST_F(EffectLife, TheLightStandsAtTheDetachedObject) {
    for (u32 index : {0u, 1u, 2u}) {
        SetUp();
        const GuestAddr parent = K2_Alloc();
        EffAt(parent).x = 1000;
        EffAt(parent).frame.m[0][0] = EffAt(parent).frame.m[1][1] = EffAt(parent).frame.m[2][2] = 4096;
        const GuestAddr e = Sprite(3);
        EffAt(e).parent = parent;
        EffAt(e).x = 5;
        EffAt(e).y = 6;
        K2_Light(e, index);
        const GameState& gs = Gs();
        EXPECT_EQ(EffAt(e).parent, 0u);
        EXPECT_EQ(gs.scene_light_on, 1);
        EXPECT_EQ(gs.scene_light_pos[0], 1005);
        EXPECT_EQ(gs.scene_light_pos[1], 6);
        EXPECT_EQ(gs.scene_light_radius, 1536);
        const i16 strengths[] = {8192, 4096, 1280};
        EXPECT_EQ(gs.scene_light_strength, strengths[index]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(gs.scene_light_colour[k], 128);
    }
}

// ---- Hidden zone ---------------------------------------------------------------------

TEST_F(EffectLife, TheHiddenZoneSetsAndClearsTheDrawnBit) {
    const GuestAddr e = Sprite(3);
    EffectObject& x = EffAt(e);
    x.flags |= kEffVisible | kEffHiddenTest;
    Gs().camera_view_zone = 0;
    K2_UpdateHidden(e);
    EXPECT_EQ(x.flags & kEffVisible, 0u);
    Flag_Set(3, 10, 1);
    K2_UpdateHidden(e);
    EXPECT_NE(x.flags & kEffVisible, 0u);
    // Out of use: left alone.
    Flag_Set(3, 10, 0);
    x.flags = kEffVisible;
    K2_UpdateHidden(e);
    EXPECT_EQ(x.flags, kEffVisible);
}

// ---- Matrix to angles --------------------------------------------------------------------

// The conversion in doubles, with the library's angle and root rules.
std::array<i32, 3> AnglesModel(const double m[3][3], std::array<i32, 3> a) {
    // The library divides by 3.14 and cuts off the fraction, and the model has to do the same to
    // match exactly: a quarter turn gives 1.5708 * 2048 / 3.14 = 1024.5, so 1024.
    auto at2 = [](double y, double x) { return static_cast<i32>(std::trunc(std::atan2(y, x) * 2048.0 / 3.14)); };
    const double w[3] = {std::trunc(m[0][2]), std::trunc(m[1][2]), std::trunc(m[2][2])};
    a[0] -= at2(w[1], w[2]);
    const double yz = std::floor((w[1] * w[1] + w[2] * w[2]) / 4096.0);
    a[1] += at2(w[0], std::trunc(std::sqrt(std::floor(yz) / 4096.0)));
    const double v[3] = {m[0][1], m[1][1], m[2][1]};
    // The second column is turned back by the two angles found so far, so that only the turn about
    // z is left in it. This must come after a[0] and a[1] are final. The casts bring the sums into
    // 16 bits, as the guest stores them, and 4096 units make a full turn.
    const double tx = -static_cast<i16>(a[0]) * 2 * M_PI / 4096, ty = -static_cast<i16>(a[1]) * 2 * M_PI / 4096;
    // Rz(0) Ry(ty) Rx(tx)
    const double cx = std::cos(tx), sx = std::sin(tx), cy = std::cos(ty), sy = std::sin(ty);
    const double r[3][3] = {{cy, sy * sx, sy * cx}, {0, cx, -sx}, {-sy, cy * sx, cy * cx}};
    const double c0 = r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2];
    const double c1 = r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2];
    // For the quarter about z the column is (-4096, 0, 0); the angle is -1024, and -7 + 1024 =
    // 1017.
    a[2] -= at2(c0, c1);
    return a;
}

TEST_F(EffectLife, MatrixAnglesAgainstTheModel) {
    struct Case {
        const char* what;
        i16 m[3][3];
        // Allowed difference in angle units: 0 for right angles, 2 where the entries of the matrix
        // are rounded.
        i32 tolerance;
    };
    const Case cases[] = {
        {"identity", {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, 0},
        {"quarter about x", {{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}, 0},
        {"quarter about z", {{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}, 0},
        {"half about y", {{-4096, 0, 0}, {0, 4096, 0}, {0, 0, -4096}}, 0},
        {"thirty about z", {{3547, -2048, 0}, {2048, 3547, 0}, {0, 0, 4096}}, 2},
        {"thirty about x", {{4096, 0, 0}, {0, 3547, -2048}, {0, 2048, 3547}}, 2},
    };
    for (const Case& c : cases) {
        const GuestAddr m = 0x620000, a = 0x620040;
        std::memcpy(g_ref<GeomMatrix>(m).m, c.m, sizeof c.m);
        // The routine adds to the angles already there, so it starts from values other than 0 to
        // show that they are kept and used.
        g_set_u16(a, 5);
        g_set_u16(a + 2, 0);
        g_set_u16(a + 4, static_cast<u16>(-7));
        // The routine must give back whatever scratch space it takes.
        const u32 scratch_before = Scratch_Depth();
        K2_MatrixAngles(m, a);
        EXPECT_EQ(Scratch_Depth(), scratch_before) << c.what;
        double md[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) md[r][k] = c.m[r][k];
        const auto want = AnglesModel(md, {5, 0, -7});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g_i16(a + 2 * k), static_cast<i16>(want[k]), c.tolerance) << c.what << k;
    }
    // The identity adds nothing.
    const GuestAddr m = 0x620000, a = 0x620040;
    g_set_u16(a, 5);
    g_set_u16(a + 2, 0);
    g_set_u16(a + 4, static_cast<u16>(-7));
    // Checked against plain numbers as well, so that this case does not rest on the model.
    std::memcpy(g_ref<GeomMatrix>(m).m, cases[0].m, sizeof cases[0].m);
    K2_MatrixAngles(m, a);
    EXPECT_EQ(g_i16(a), 5);
    EXPECT_EQ(g_i16(a + 2), 0);
    EXPECT_EQ(g_i16(a + 4), -7);
}

}  // namespace
