// The generic figure (kind 1) and the scripted prop (kind 16): the handlers'
// order of steps, their state and action tables, and what each state sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim_fixture.h"
#include "guest/routines.h"
#include "state/model_header.h"
#include "world/generic_handler.h"
#include "world/prop_handler.h"

namespace {

using namespace anim_test;

// Stands in for an entry of the guest state table. The tables hold routine ids as 32-bit words, so
// a test can swap in a host routine by writing its id there.
constexpr u32 kLogState = 0x4DD7A0;  // a state routine that logs
constexpr u32 kCallback = 0x4DD7A4;  // a routine for GameState +0x930 that logs
constexpr GuestAddr kModel = 0x672000;

// Global because a routine receives only the object's address and has no other way to reach the
// test. SetUp empties it, and a test running several cases must empty it again for each.
std::vector<std::string> g_log;

// Marks the two collision tests leave on an object that has cylinder lists:
// the object test clears +0x130, the wall test writes the circle's radius.
constexpr u32 kUntouched = 0xA5A5A5A5;
// Works as a mark only while the wall test writes some other value, so it is negative, which no
// radius in the figure's lists is.
constexpr i16 kNoRadius = -12345;
bool ObjectsTested(const ObjectRecord& o) { return o.touched != kUntouched; }
bool WallsTested(const ObjectRecord& o) { return o.wall_radius != kNoRadius; }

// Logs whether the position was saved before the state routine ran, and
// whether either collision test had run before it.
u32 TestLogState(u32 object) {
    const ObjectRecord& o = ObjAt(object);
    // The saved position can equal the current one by chance, so a caller must make the two differ
    // before the handler runs.
    g_log.push_back(o.prev_x == o.x && o.prev_y == o.y && o.prev_z == o.z ? "state" : "state (position not saved)");
    if (ObjectsTested(o) || WallsTested(o)) g_log.push_back("collided before the state");
    return 0;
}
// Gives the object the figure's cylinder lists and the two marks.
void ArmCollisionMarks(ObjectRecord& o) {
    // Without a list the object test returns early and leaves touched as it was, so its mark could
    // not show whether it had been called.
    o.cylinders_a = kGenericCylinders;
    o.cylinders_b = kGenericCylindersLow;
    o.touched = kUntouched;
    o.wall_radius = kNoRadius;
}
// Logs the collision tests that ran, in the handler's order.
void LogCollisions(const ObjectRecord& o) {
    // The marks tell that a test ran, not when, so the order of these two entries is fixed here.
    // Call this after the handler has returned.
    if (ObjectsTested(o)) g_log.push_back("objects");
    if (WallsTested(o)) g_log.push_back("walls");
}

// Logs the frame counter it sees.
u32 TestCallback(u32 object) {
    g_log.push_back("callback at frame " + std::to_string(ObjAt(object).anim_frame));
    return 0;
}

// Ties the two ids to host functions, so that an id read from guest memory, such as a patched
// state entry or eater_routine, leads to the logging code.
VSN_ROUTINE_TABLE(zz_test_object_kinds, RoutineEntry{kLogState, TestLogState, "Test_LogState"},
                  RoutineEntry{kCallback, TestCallback, "Test_Callback"});

// A model of n parts, each hanging from the one before.
void MakeModel(u32 n) {
    ModelAt(kModel).part_count = n;
    for (u32 j = 0; j < n; ++j) {
        ModelPartEntry& e = ModelPartAt(kModel, j);
        e.offset[0] = 0;
        e.offset[1] = static_cast<i16>(-100);
        e.offset[2] = 0;
        // Part 0 gets parent -1, which makes it the root; part 14 of a 15-part model gets 13.
        e.parent = static_cast<i8>(j) - 1;
        e.vertex_triples = 0;
    }
}

class ObjectKinds : public AnimTest {
   protected:
    void SetUp() override {
        AnimTest::SetUp();
        g_log.clear();
        // The feet are looked up at parts 11 and 14 of the chain, so 15 is the smallest count that
        // holds both.
        MakeModel(15);
    }
    // A running animation on object 1.
    GuestAddr StartLooping(u32 parts) {
        // Callers build the body with MakeBody first and pass the same part count here, so that
        // keys and body agree.
        std::vector<Key> keys;
        for (i32 i = 0; i < 3; ++i) keys.push_back(MakeKey(4, parts, {}, {0, 0, 10 * i}, {50 * i, 0, 0}));
        const GuestAddr anim = MakeAnim(kAnims, parts, keys);
        Anim_Start(Slot(1), anim, 0, kAnimLoop, 0);
        return anim;
    }
};

TEST_F(ObjectKinds, TheStateAndActionTablesHoldTheirRoutines) {
    // The index is the low byte of state_word: 0 sets up, 1 to 5 share one step routine, and 6
    // calls the stored routine before stepping.
    const u32 generic[] = {rid::Generic_Init, rid::Generic_Step, rid::Generic_Step,  rid::Generic_Step,
                           rid::Generic_Step, rid::Generic_Step, rid::Generic_StepCb};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(g_u32(kGenericStates + 4 * i), generic[i]) << i;
    const u32 states[] = {rid::Prop_Init, rid::Prop_Run, rid::Obj_Disable};
    const u32 actions[] = {rid::Prop_Play, rid::Nothing, rid::Prop_PlayTimed};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(g_u32(kPropStates + 4 * i), states[i]) << i;
        EXPECT_EQ(g_u32(kPropActions + 4 * i), actions[i]) << i;
    }
}

TEST_F(ObjectKinds, TheFigureSavesItsPositionRunsItsStateAndCollidesUnlessTold) {
    struct Case {
        u32 flags;
        u8 state;
        std::vector<std::string> log;
    } cases[] = {
        {0, 4, {"state", "objects", "walls"}},  {kObjNoObjTest, 4, {"state", "walls"}},
        {kObjNoWalls, 4, {"state", "objects"}}, {kObjNoObjTest | kObjNoWalls, 4, {"state"}},
        {0, 7, {"objects", "walls"}},  // past the table: no state routine
    };
    // Replaces the entry of state 4, at byte 16 of the table. State 7 lies one past the last
    // entry, 6, so that case must log collisions alone.
    g_set_u32(kGenericStates + 4 * 4, kLogState);
    for (const Case& c : cases) {
        MakeBody(1, 3);
        ObjectRecord& o = O(1);
        o.flags = kObjActive | kObjVisible | c.flags;
        o.state_word = c.state;
        o.x = 100;
        o.y = -200;
        o.z = 300;
        // Differs from the position on each axis, so a save that came late or not at all shows in
        // the log or in the check below.
        o.prev_x = o.prev_y = o.prev_z = 0;
        PartAt(o.parts).saved[0] = 1234;  // the parts are not synced
        ArmCollisionMarks(o);
        g_log.clear();
        Generic_Handler(Slot(1));
        LogCollisions(o);
        EXPECT_EQ(g_log, c.log) << c.flags << " state " << int(c.state);
        EXPECT_EQ((Vec{o.prev_x, o.prev_y, o.prev_z}), (Vec{100, -200, 300}));
        EXPECT_EQ(PartAt(o.parts).saved[0], 1234);
    }
}

TEST_F(ObjectKinds, TheFiguresStepStatesStepTheAnimation) {
    MakeBody(1, 3);
    StartLooping(3);
    for (u8 state = 1; state <= 5; ++state) {
        O(1).state_word = state;
        // Read afresh before each call, since the animation runs on through all five states.
        const u16 frame = O(1).anim_frame;
        Generic_Handler(Slot(1));
        EXPECT_EQ(O(1).anim_frame, frame + 1) << int(state);
    }
}

TEST_F(ObjectKinds, InitSetsTheFiguresFields) {
    ObjectRecord& o = O(1);
    o.model = kModel;
    o.state_word = 0;
    Generic_Handler(Slot(1));
    EXPECT_EQ(o.flags, kObjActive | kObjVisible);
    EXPECT_EQ(o.health, 1200);
    EXPECT_EQ(o.cylinders_a, kGenericCylinders);
    EXPECT_EQ(o.cylinders_b, kGenericCylindersLow);
    EXPECT_EQ(o.pitch_step, 96);
    EXPECT_EQ(o.yaw_step, 96);
    EXPECT_EQ(o.head_part, 7);
    EXPECT_EQ(o.look_slot, 1);
    EXPECT_EQ(o.wanted_pitch, 512);
    EXPECT_EQ(o.pitch_limit, 512);
    EXPECT_EQ(o.wanted_yaw, 768);
    EXPECT_EQ(o.yaw_limit, 768);
    EXPECT_EQ(o.head_class, 5);
    EXPECT_EQ(o.state_word, 4u);  // step state, action 0, step 0, variant 0
}

TEST_F(ObjectKinds, InitBuildsTheBodyShadowHeadAndFeet) {
    ObjectRecord& o = O(1);
    o.model = kModel;
    o.state_word = 0;
    // Nonzero values here and below, so that the zeros expected after Init prove it wrote these
    // fields.
    o.look_at[0] = 55;
    o.head_mode = 3;
    o.head_word = 9;
    o.foot_mode = 0x11;
    Generic_Init(Slot(1));
    ASSERT_NE(o.parts, 0u);
    EXPECT_EQ(o.part_count, 15u);
    EXPECT_EQ(o.draw_flags, 2);
    EXPECT_EQ(o.shadow, 0x88);
    EXPECT_EQ(o.shadow_size_x, 4096);
    EXPECT_EQ(o.shadow_size_z, 4096);
    EXPECT_EQ(o.look_at[0], 0);
    EXPECT_EQ(o.head_mode, 0);
    EXPECT_EQ(o.head_word, 0u);
    EXPECT_EQ(o.foot_mode, 0);
    GuestAddr p = o.parts;
    for (u32 k = 0; k < 11; ++k) p = PartAt(p).next;
    EXPECT_EQ(o.foot_a, p);
    // Carries on from part 11 instead of the head: three more links lead to part 14, the last one.
    for (u32 k = 11; k < 14; ++k) p = PartAt(p).next;
    EXPECT_EQ(o.foot_b, p);
}

// The look-at part is cleared for characters 2, 3 and 4 outside the versus mode.
TEST_F(ObjectKinds, TheHeadLetsGoOfItsPartForThreeCharactersOutsideVersus) {
    struct Case {
        u8 character, game_type;
        bool cleared;
    } cases[] = {{2, 0, true}, {3, 1, true}, {4, 0, true}, {1, 0, false}, {5, 0, false}, {2, 2, false}, {4, 2, false}};
    for (const Case& c : cases) {
        MakeBody(1, 3);
        O(1).state_word = 1;
        // With both collision tests flagged off, the case is confined to the step and the head
        // handling.
        O(1).flags = kObjActive | kObjNoObjTest | kObjNoWalls;
        O(1).look_part = 9;
        O(1).head_mode = 0;
        Gs().progress.character = c.character;
        Gs().game_type = c.game_type;
        Generic_Handler(Slot(1));
        EXPECT_EQ(O(1).look_part, c.cleared ? 0 : 9) << int(c.character) << " " << int(c.game_type);
    }
}

TEST_F(ObjectKinds, StateSixRunsTheStoredRoutineBeforeTheStep) {
    MakeBody(1, 3);
    StartLooping(3);
    // Two steps bring the frame to 2. The callback must see 2 and the handler must end at 3, which
    // puts the callback before the step.
    Anim_Step(Slot(1));
    Anim_Step(Slot(1));
    Gs().eater_routine = kCallback;
    O(1).state_word = 6;
    ArmCollisionMarks(O(1));
    Generic_Handler(Slot(1));
    LogCollisions(O(1));
    EXPECT_EQ(g_log, (std::vector<std::string>{"callback at frame 2", "objects", "walls"}));
    EXPECT_EQ(O(1).anim_frame, 3);
}

TEST_F(ObjectKinds, PropInitSetsItsFieldsAndTopState) {
    struct Case {
        i16 y, floor;
    } cases[] = {{-1500, 1}, {1500, -1}, {-999, 0}, {-32000, 32}, {-2000, 2}};
    // The expected layers fit y divided by -1000 and cut toward zero: 1500 gives -1, not -2, and
    // -999 gives 0.
    for (const Case& c : cases) {
        ObjectRecord& o = O(1);
        o.flags = kObjActive | kObjTargetable;
        o.state_word = 0x77660000;  // top state 0, step and variant bytes set
        o.model = kModel;
        o.y = c.y;
        g_set_u32(Slot(1) + kPropAnimEnded, 5);
        Prop_Init(Slot(1));
        EXPECT_EQ(o.floor_layer, c.floor) << c.y;
        EXPECT_EQ(o.health, 1000);
        EXPECT_EQ(o.flags, kObjActive | kObjTargetable | kObjVisible);
        EXPECT_EQ(g_u32(Slot(1) + kPropAnimEnded), 0u);
        EXPECT_EQ(o.draw_flags, 3);  // written after the model set-up
        // Only the low byte moves on to 1 and the upper bytes survive, unlike the figure's Init,
        // which sets the whole word.
        EXPECT_EQ(o.state_word, 0x77660001u);
    }
}

TEST_F(ObjectKinds, ATimedPropAsksToBeSwitchedOffInFrameLifePlusOne) {
    for (i16 life : {0, 1, 4}) {
        MakeBody(1, 3);
        StartLooping(3);
        ObjectRecord& o = O(1);
        o.flags = kObjActive | kObjVisible;
        // The low byte 1 picks Prop_Run from the states, and the next byte 2 picks Prop_PlayTimed
        // from the actions.
        o.state_word = 0x0201;  // run, action 2
        g_set_i16(Slot(1) + kPropLife, life);
        int asked = 0;
        for (int frame = 1; frame <= life + 1; ++frame) {
            // Calls the run state directly, so the request flag stays readable; Prop_Handler would
            // act on it within the same call.
            Prop_Run(Slot(1));
            // Keeps the first frame that asks. With life 4, frames 1 to 4 leave it at 0 and frame
            // 5 sets it; with life 0 the first frame does.
            if (o.flags & kObjDisableRequest) asked = asked ? asked : frame;
        }
        EXPECT_EQ(asked, life + 1) << life;
        EXPECT_EQ(O(1).anim_frame, life + 1);  // it played every frame
    }
}

TEST_F(ObjectKinds, ATimedPropIsSwitchedOffInFrameLifePlusOne) {
    constexpr i16 kLife = 3;
    MakeBody(1, 3);
    StartLooping(3);
    ObjectRecord& o = O(1);
    o.flags = kObjActive | kObjVisible;
    o.state_word = 0x0201;
    g_set_i16(Slot(1) + kPropLife, kLife);
    for (int frame = 1; frame <= kLife; ++frame) {
        Prop_Handler(Slot(1));
        EXPECT_TRUE(o.flags & kObjActive) << frame;
    }
    // The fourth call with life 3: the request is made and carried out in one call, which clears
    // the flags and releases the parts.
    Prop_Handler(Slot(1));
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.parts, 0u);
}

TEST_F(ObjectKinds, APropPlaysItsAnimationAndKeepsTheResult) {
    MakeBody(1, 3);
    std::vector<Key> keys{MakeKey(2, 3, {}, {}, {}), MakeKey(2, 3, {}, {}, {})};
    Anim_Start(Slot(1), MakeAnim(kAnims, 3, keys), 0, 0, 0);
    O(1).state_word = 0x0001;  // run, action 0
    std::vector<u32> ended;
    for (int i = 0; i < 4; ++i) {
        Prop_Handler(Slot(1));
        ended.push_back(g_u32(Slot(1) + kPropAnimEnded));
    }
    // The word is rewritten on each call, not latched: it is 1 only in the call where the
    // animation ends, and 0 again from the next.
    EXPECT_EQ(ended, (std::vector<u32>{0, 1, 0, 0}));
}

TEST_F(ObjectKinds, AStillPropNeitherStepsNorPrints) {
    MakeBody(1, 3);
    StartLooping(3);
    O(1).state_word = 0x0101;  // run, action 1
    // A playing action would overwrite this with 0 or 1, so a surviving 7 shows that none ran.
    g_set_u32(Slot(1) + kPropAnimEnded, 7);
    testing::internal::CaptureStderr();
    Prop_Run(Slot(1));
    // Replaces just the action byte, leaving the run state in place; 3 is the first index past the
    // three entries.
    O(1).action = 3;  // past the action table: nothing either
    Prop_Run(Slot(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(O(1).anim_frame, 0);
    EXPECT_EQ(g_u32(Slot(1) + kPropAnimEnded), 7u);
}

}  // namespace
