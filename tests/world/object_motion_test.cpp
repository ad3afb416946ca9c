// Head tracking, feet, update groups and water levels on bodies built in a
// room's pools.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/stage_eff_record.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

using namespace room_test;

constexpr GuestAddr kModel = 0x620000;

// A straight body of n parts, each 100 above its parent.
void WriteBody(u32 n) {
    ModelAt(kModel).part_count = n;
    for (u32 j = 0; j < n; ++j) {
        ModelPartEntry& e = ModelPartAt(kModel, j);
        e.offset[0] = e.offset[2] = 0;
        e.offset[1] = -100;
        e.parent = static_cast<i8>(j == 0 ? -1 : static_cast<i32>(j) - 1);
    }
}

class ObjectMotion : public RoomTest {
   protected:
    void SetUp() override {
        RoomTest::SetUp();
        MakeRoom({.objects_minus1 = 5, .stages_minus1 = 4});
    }
    // Object slot n with a body of `parts` parts.
    static GuestAddr Figure(u32 n, u32 parts = 10) {
        WriteBody(parts);
        Obj_Init(n);
        Model_Setup(ObjectSlot(n), kModel);
        return ObjectSlot(n);
    }
    static PartRecord& Part(GuestAddr obj, u32 k) { return PartAt(Obj_Part(ObjAt(obj).parts, k)); }
};

TEST_F(ObjectMotion, MoveResetSetsUpTheHead) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    g_fill(obj + 0x140, 0x5A, 0x30);
    Obj_MoveReset(obj, 3);
    EXPECT_EQ(o.head_mode, 4);
    EXPECT_EQ(o.head_mode_rest[0] | o.head_mode_rest[1] | o.head_mode_rest[2], 0);
    EXPECT_EQ(o.head_part, 7);
    EXPECT_EQ(o.pitch_step, 80);
    EXPECT_EQ(o.yaw_step, 80);
    EXPECT_EQ(o.pitch_limit, 512);
    EXPECT_EQ(o.yaw_limit, 768);
    EXPECT_EQ(o.head_160, 0);
    EXPECT_EQ(o.head_pitch | o.head_yaw | o.wanted_pitch | o.wanted_yaw, 0);
    EXPECT_EQ(o.look_at[0] | o.look_at[1] | o.look_at[2], 0);
    EXPECT_EQ(o.head_word, 0u);
    Head_Reset(obj);
    EXPECT_EQ(o.head_mode, 0);
}

// Pitch limit 512: whatever is wanted, the pitch stays in -512..512.
TEST_F(ObjectMotion, HeadTurnKeepsThePitchWithinItsLimit) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    Obj_MoveReset(obj, 3);
    o.pitch_step = 300;
    std::mt19937 rng(11);
    for (int i = 0; i < 5000; ++i) {
        o.wanted_pitch = static_cast<i16>(rng() & 0xFFFF);
        o.wanted_yaw = static_cast<i16>(rng() & 0xFFF);
        o.yaw = static_cast<i16>(rng() & 0xFFF);
        Head_Turn(obj);
        ASSERT_FALSE(o.head_pitch >= 513 && o.head_pitch <= 3583) << o.head_pitch;
        ASSERT_FALSE(o.head_yaw >= 769 && o.head_yaw <= 3327) << o.head_yaw;
        ASSERT_EQ(Part(obj, 7).pitch, o.head_pitch);
        ASSERT_EQ(Part(obj, 7).yaw, o.head_yaw);
    }
}

// The wanted yaw is made relative to the body; the clamp maps 2048..4095-L to
// 4096-L and L+1..2047 to L.
TEST_F(ObjectMotion, HeadTurnYawIsRelativeToTheBodyAndClamped) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    Obj_MoveReset(obj, 3);
    o.pitch_limit = 0;
    o.yaw = 1000;
    o.wanted_yaw = 1100;
    o.yaw_step = 4000;
    Head_Turn(obj);
    EXPECT_EQ(o.wanted_yaw, 100);
    EXPECT_EQ(o.head_yaw, 100);
    EXPECT_EQ(Part(obj, 7).pitch, 0);  // pitch untracked: not written
    // Far to the right: the turn stops at the limit.
    o.yaw = 0;
    o.wanted_yaw = 1500;
    Head_Turn(obj);
    EXPECT_EQ(o.head_yaw, 768);
    // Behind on the left: never through the back, held at 4096 - 768.
    o.wanted_yaw = 2600;
    for (int i = 0; i < 10; ++i) {
        o.wanted_yaw = 2600;
        Head_Turn(obj);
    }
    EXPECT_EQ(o.head_yaw, 4096 - 768);
}

TEST_F(ObjectMotion, HeadRelaxReturnsByItsStepThenFollowsTheAnimation) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    Obj_MoveReset(obj, 0);  // mode 1: relax
    o.head_pitch = 400;
    o.head_yaw = 3500;  // -596
    PartRecord& head = Part(obj, 7);
    std::vector<i16> pitches, yaws;
    for (int frame = 0; frame < 12; ++frame) {
        head.pitch = 100;  // the animation's pose of this frame
        head.yaw = 20;
        Head_Update(obj);
        pitches.push_back(head.pitch);
        yaws.push_back(head.yaw);
    }
    EXPECT_EQ(pitches[0], 320);
    EXPECT_EQ(pitches[1], 240);
    EXPECT_EQ(pitches[3], 100);
    EXPECT_EQ(yaws[0], 3580);
    EXPECT_EQ(yaws[7], 20);
    EXPECT_EQ(o.head_back, 3);
    // Both axes back: the part now takes the animation's angle as it is.
    for (i16 a : {-700, 1234, 2047}) {
        head.pitch = a;
        head.yaw = static_cast<i16>(-a);
        Head_Update(obj);
        EXPECT_EQ(head.pitch, a);
        EXPECT_EQ(head.yaw, -a);
        EXPECT_EQ(o.head_pitch, a);
    }
}

TEST_F(ObjectMotion, LookingAtAnObjectOrItsPart) {
    const GuestAddr obj = Figure(1);
    const GuestAddr other = Figure(2, 3);
    ObjectRecord& o = ObjAt(obj);
    Obj_MoveReset(obj, 1);  // mode 2
    o.look_slot = 2;
    o.look_part = 255;
    o.head_back = 3;
    ObjAt(other).x = 1000;
    ObjAt(other).y = -50;
    ObjAt(other).z = 2000;
    Obj_UpdateMatrix(obj);
    Head_Update(obj);
    EXPECT_EQ(o.head_back, 0);
    EXPECT_EQ(o.look_at[0], 1000);
    EXPECT_EQ(o.look_at[2], 2000);
    // The wanted angles look from the point toward the head, turned round.
    const GuestAddr angles = 0x630000;
    Angles_LookAt(obj + 0x150, Obj_Part(o.parts, 7) + 0x40, angles);
    EXPECT_EQ(o.wanted_pitch, g_i16(angles));
    EXPECT_EQ(o.wanted_yaw, static_cast<i16>((g_i16(angles + 2) - o.yaw) & 0xFFF));

    Part(other, 2).x = 77;
    o.look_part = 2;
    Head_Update(obj);
    EXPECT_EQ(o.look_at[0], 77);
    // A part the other body does not have: nothing changes.
    o.look_part = 9;
    o.look_at[0] = 5;
    Head_Update(obj);
    EXPECT_EQ(o.look_at[0], 5);
}

TEST_F(ObjectMotion, CharactersTwoToFourNeverLookAtAPart) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    struct Case {
        u8 game_type, character, cleared;
    } cases[] = {{0, 2, 1}, {1, 4, 1}, {2, 3, 0}, {0, 1, 0}, {0, 5, 0}};
    for (const Case& c : cases) {
        Gs().game_type = c.game_type;
        Gs().progress.character = c.character;
        o.look_part = 9;
        o.head_mode = 0;
        Head_Update(obj);
        EXPECT_EQ(o.look_part, c.cleared ? 0 : 9) << int(c.game_type) << " " << int(c.character);
    }
}

// Modes past the table run nothing and report nothing; a body without a head
// part is left alone.
TEST_F(ObjectMotion, HeadModesOutsideTheTableAndShortBodiesDoNothing) {
    const GuestAddr obj = Figure(1);
    ObjectRecord& o = ObjAt(obj);
    Obj_MoveReset(obj, 3);
    o.wanted_pitch = 300;
    testing::internal::CaptureStderr();
    for (u8 mode : {5, 6, 255}) {
        o.head_mode = mode;
        Head_Update(obj);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.head_pitch, 0);

    const GuestAddr small = Figure(2, 3);
    ObjectRecord& s = ObjAt(small);
    Obj_MoveReset(small, 3);
    s.wanted_pitch = 300;
    s.wanted_yaw = 300;
    for (u8 mode : {1, 2, 3, 4}) {
        s.head_mode = mode;
        Head_Update(small);
    }
    EXPECT_EQ(s.head_pitch, 0);
    EXPECT_EQ(s.wanted_yaw, 300);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(Part(small, k).pitch, 0);
}

TEST_F(ObjectMotion, HeadTableInTheImage) {
    const u32 want[5] = {rid::Nothing, rid::Head_Relax, rid::Head_LookAtObj, rid::Head_LookAtPoint, rid::Head_Turn};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(g_u32(kHeadRoutineTable + 4 * i), want[i]);
        EXPECT_NE(Routine_Find(want[i]), nullptr);
    }
}

// A foot that slid by (dx, dz) this frame is put back; the object moves by
// the slide, the parts also by the wall shifts.
TEST_F(ObjectMotion, AnchoredFootStaysWhereItWas) {
    const GuestAddr obj = Figure(1, 15);
    ObjectRecord& o = ObjAt(obj);
    Obj_SetFeet(obj, 11, 14);
    EXPECT_EQ(o.foot_a, Obj_Part(o.parts, 11));
    EXPECT_EQ(o.foot_b, Obj_Part(o.parts, 14));
    EXPECT_EQ(o.foot_mode, 0);
    EXPECT_EQ(Obj_AnchorFoot(obj), 0u);  // off

    struct Case {
        u8 mode;
        u32 foot;
        i16 shift_x, shift_z;
    } cases[] = {{0x01, 11, 0, 0}, {0x11, 14, 0, 0}, {0x01, 11, 30, -40}};
    for (const Case& c : cases) {
        o.state = 1;
        o.x = 1000;
        o.z = 2000;
        Obj_UpdateMatrix(obj);
        Obj_SavePos(obj);
        std::vector<i16> before;
        for (u32 k = 0; k < 15; ++k) before.push_back(Part(obj, k).x);
        // The animation slides every part by (37, -21).
        for (u32 k = 0; k < 15; ++k) {
            Part(obj, k).x = static_cast<i16>(Part(obj, k).x + 37);
            Part(obj, k).z = static_cast<i16>(Part(obj, k).z - 21);
        }
        const i16 saved_x = Part(obj, c.foot).saved[0], saved_z = Part(obj, c.foot).saved[2];
        o.foot_mode = c.mode;
        o.wall_dx = c.shift_x;
        o.wall_dz = c.shift_z;
        EXPECT_EQ(Obj_AnchorFoot(obj), 1u);
        EXPECT_EQ(Part(obj, c.foot).x, saved_x - c.shift_x);
        EXPECT_EQ(Part(obj, c.foot).z, saved_z - c.shift_z);
        EXPECT_EQ(o.x, 1000 - 37);
        EXPECT_EQ(o.z, 2000 + 21);
        for (u32 k = 0; k < 15; ++k) EXPECT_EQ(Part(obj, k).x, before[k] - c.shift_x);
    }
    // A mode naming no foot moves nothing.
    for (u8 mode : {0x21, 0x31}) {
        o.foot_mode = mode;
        const i16 x = o.x, px = Part(obj, 3).x;
        Part(obj, 11).x = static_cast<i16>(Part(obj, 11).x + 50);
        EXPECT_EQ(Obj_AnchorFoot(obj), 0u);
        EXPECT_EQ(o.x, x);
        EXPECT_EQ(Part(obj, 3).x, px);
    }
    // Feet on a body too short to have them do nothing.
    const GuestAddr small = Figure(2, 3);
    Obj_SetFeet(small, 11, 14);
    ObjAt(small).foot_mode = 0x01;
    EXPECT_EQ(ObjAt(small).foot_a, 0u);
    EXPECT_EQ(Obj_AnchorFoot(small), 0u);
}

TEST_F(ObjectMotion, ShadowSetUp) {
    const GuestAddr obj = Figure(1);
    Obj_SetShadow(obj, 8, 4096, 6000);
    EXPECT_EQ(ObjAt(obj).shadow, 0x88);
    EXPECT_EQ(ObjAt(obj).shadow_size_x, 4096);
    EXPECT_EQ(ObjAt(obj).shadow_size_z, 6000);
}

// Objects added one by one get groups 1, 1, 0, 1, 0, 1.
TEST_F(ObjectMotion, NewObjectsBalanceTheUpdateGroups) {
    std::vector<u8> groups;
    for (u32 n = 0; n < 6; ++n) groups.push_back(ObjAt(Figure(n, 2)).update_group);
    EXPECT_EQ(groups, (std::vector<u8>{1, 1, 0, 1, 0, 1}));
    // Inactive slots are not counted.
    ObjAt(ObjectSlot(1)).flags = 0;
    ObjAt(ObjectSlot(3)).flags = 0;
    ObjAt(ObjectSlot(5)).update_group = 0;
    Obj_PickGroup(ObjectSlot(5));  // counted: group 0 = {2, 4, 5}, group 1 = {0}
    EXPECT_EQ(ObjAt(ObjectSlot(5)).update_group, 1);
}

// ---- Water ----

void WriteWater(u32 slot, i16 x, i16 z, i8 width, i8 depth, i8 level, i16 yaw, u8 unit) {
    StageEffRecord& s = StageEffAt(StageEffSlot(slot));
    s.kind = kStageKindWater;
    s.water.x = x;
    s.water.z = z;
    s.water.width = width;
    s.water.depth = depth;
    s.water.level = level;
    s.water.yaw = yaw;
    s.water.unit = unit;
}

TEST_F(ObjectMotion, WaterLevelUnderAPoint) {
    const GuestAddr point = 0x630000;
    auto at = [&](i16 x, i16 z) {
        g_set_i16(point, x);
        g_set_i16(point + 2, 999);
        g_set_i16(point + 4, z);
        return Water_Level(point);
    };
    const u32 depth = Scratch_Depth();
    EXPECT_EQ(at(0, 0), -32769);
    // 4 x 2 units of 1000 from (1000, 1000): x 1000..5000, z 1000..3000.
    WriteWater(2, 1000, 1000, 4, 2, -15, 0, 2);
    EXPECT_EQ(at(3000, 2000), -1500);
    EXPECT_EQ(at(5000, 3000), -1500);
    EXPECT_EQ(at(5001, 2000), -32769);
    EXPECT_EQ(at(3000, 999), -32769);
    // Yaw 1024 turns the surface: offsets (0, d) -> (d, 0), (w, 0) -> (0, -w).
    WriteWater(4, -10000, 0, 4, 2, 7, 1024, 2);
    EXPECT_EQ(at(-9000, -3000), 700);
    EXPECT_EQ(at(-9000, 1000), -32769);
    // Overlapping surfaces: the first in slot order wins.
    WriteWater(3, 2000, 1500, 1, 1, 3, 0, 2);
    EXPECT_EQ(at(2500, 2000), -1500);
    WriteWater(1, 2000, 1500, 1, 1, 3, 0, 2);
    EXPECT_EQ(at(2500, 2000), 300);
    // Other kinds are not water.
    StageEffAt(StageEffSlot(1)).kind = 4;
    EXPECT_EQ(at(2500, 2000), -1500);
    EXPECT_EQ(Scratch_Depth(), depth);
}

}  // namespace
