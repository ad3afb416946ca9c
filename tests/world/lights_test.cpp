// Light picking (fixed lights, first accepted candidate, the phase pattern,
// Light_Try's range test and direction) and the light-slot runners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/guest_machine.h"
#include "world/lights.h"

namespace {

// Runners that note which slot they ran, for the order of Lights_Run.
std::vector<GuestAddr> g_runs;
// Guest address under which LogRunner is registered below. The run-order test writes it into the
// guest's runner table, so Lights_Run reaches the host function by the same lookup as a real
// runner.
constexpr u32 kLogRunner = 0x4DD850;
u32 LogRunner(u32 slot) {
    g_runs.push_back(slot);
    return 0;
}
VSN_ROUTINE_TABLE(zz_lights_test, RoutineEntry{kLogRunner, LogRunner, "Test_LogRunner"});

class LightsTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        objects_ = Crt_malloc(3 * kObjectSize);
        g_fill(objects_, 0, 3 * kObjectSize);
        Gs().objects = objects_;
        // The count must match the three records allocated above. They are zeroed, so an object
        // has no flags and no parts until a test gives it some.
        g_set_u32(kObjectCount, 3);
        sets_ = Crt_malloc(2 * kLightSetSize);
        g_fill(sets_, 0, 2 * kLightSetSize);
        Gs().room_lights = sets_;
        // Selects the second of the two light sets, the one Set() returns. Set 0 stays zero, so
        // code that ignored the camera would find no lights there.
        Gs().camera = 1;
    }
    // Runs after each test here and in LightRunners: a routine that takes guest scratch space and
    // does not give it back fails the test that called it.
    void TearDown() override { EXPECT_EQ(Scratch_Depth(), 0u); }
    // A chain of n parts at (x, y, z) hung from object j.
    GuestAddr Parts(u32 j, u32 n, i16 x = 0, i16 y = 0, i16 z = 0) {
        // The parts lie in one block and are also linked through next, with 0 ending the chain. A
        // second call for the same object replaces its chain with new zeroed parts.
        const GuestAddr first = Crt_malloc(n * kPartSize);
        g_fill(first, 0, n * kPartSize);
        for (u32 i = 0; i < n; ++i) {
            PartRecord& p = PartAt(first + i * kPartSize);
            p.x = x;
            p.y = y;
            p.z = z;
            p.next = i + 1 < n ? first + (i + 1) * kPartSize : 0;
        }
        ObjectRecord& o = ObjAt(objects_ + j * kObjectSize);
        o.parts = first;
        o.part_count = n;
        return first;
    }
    // Camera 1's light set.
    GuestAddr Set() const { return sets_ + kLightSetSize; }
    LightSet& S() const { return g_ref<LightSet>(Set()); }
    // Point light k of camera 1's lists (A first, then B).
    PointLight& L(u32 k) const { return g_ref<PointLight>(Set() + sizeof(LightSet) + k * sizeof(PointLight)); }
    // The light is switched on, and the default strength 4096 is the length its direction has
    // before being scaled by distance.
    static PointLight MakeLight(u8 r, u8 g, u8 b, i16 x, i16 y, i16 z, i16 radius, i16 strength = 4096) {
        PointLight l{};
        l.r = r;
        l.g = g;
        l.b = b;
        l.on = 1;
        l.x = x;
        l.y = y;
        l.z = z;
        l.radius = radius;
        l.strength = strength;
        return l;
    }
    // The row is the colour channel (0 red, 1 green, 2 blue) and n is the light's index on the
    // part. A channel value c is stored as c << 7, so 10 reads back as 1280.
    static i16 Col(GuestAddr part, u32 row, u32 n) { return PartAt(part).light_colour.m[row][n]; }
    GuestAddr objects_ = 0, sets_ = 0;
};

// ---- Light_Try ----------------------------------------------------------------

TEST_F(LightsTest, ALightAtHalfItsRadiusGivesHalfItsTurnedStrength) {
    const GuestAddr part = Parts(0, 1, 100, -50, 200);
    const GuestAddr light = Crt_malloc(sizeof(PointLight));
    // The light is offset by (300, 0, 400), which makes the distance exactly 500, half the radius
    // of 1000.
    g_ref<PointLight>(light) = MakeLight(10, 20, 30, 100 + 300, -50, 200 + 400, 1000);
    ASSERT_EQ(Light_Try(part, light, 1), 1u);
    EXPECT_EQ(Col(part, 0, 1), 10 << 7);
    EXPECT_EQ(Col(part, 1, 1), 20 << 7);
    EXPECT_EQ(Col(part, 2, 1), 30 << 7);
    // The geometry library's turned vector, halved (isqrt(500²) / 1000).
    const GuestAddr angles = Crt_malloc(8), m = Crt_malloc(32), v = Crt_malloc(8);
    g_fill(angles, 0, 8);
    // Builds the expected direction independently: the angles from the light to the part become a
    // matrix, which turns a vector of length 4096 along z.
    Angles_LookAt(light + offsetof(PointLight, x), part + offsetof(PartRecord, x), angles);
    RotMatrixYXZ(angles, m);
    g_fill(v, 0, 8);
    g_set_i16(v + 4, 4096);
    ApplyMatrixSV(m, v, v);
    const ShortVector& d = PartAt(part).light_dirs[1];
    // Halved as a fraction and cut toward zero: -1229 gives -614, where an arithmetic shift would
    // give -615.
    EXPECT_EQ(d.x, static_cast<i16>(std::trunc(g_i16(v) * 0.5)));
    EXPECT_EQ(d.y, static_cast<i16>(std::trunc(g_i16(v + 2) * 0.5)));
    EXPECT_EQ(d.z, static_cast<i16>(std::trunc(g_i16(v + 4) * 0.5)));
    const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // Half of 4096, with a margin for the integer rounding in the angles and the matrix. The
    // non-zero x below rules out a vector that was never turned.
    EXPECT_NEAR(len, 2048, 8);
    EXPECT_NE(d.x, 0);
    EXPECT_NE(d.z, 0);
}

// A distance equal to the radius still counts as in range. Three differences of 30000 sum to
// 2,700,000,000 when squared; as a signed 32-bit value that is negative and would pass as near, so
// the compare must be unsigned. Between 32000 and -32000 the difference 64000 wraps to -1536,
// which is inside a radius of 2000.
TEST_F(LightsTest, TheRangeTestWrapsDifferencesAndComparesUnsigned) {
    struct Case {
        const char* what;
        i16 lx, ly, lz, px, radius;
        u32 used;
    } cases[] = {
        {"just out of range", 0, 0, 1001, 0, 1000, 0},
        {"on the radius", 0, 0, 1000, 0, 1000, 1},
        {"a sum past 2^31 is far", 30000, 30000, 30000, 0, 32767, 0},
        {"differences wrap to 16 bits", 32000, 0, 0, -32000, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new zeroed part for each case, so the colour check cannot see what an accepted light
        // wrote earlier.
        const GuestAddr part = Parts(0, 1, c.px, 0, 0);
        const GuestAddr light = Crt_malloc(sizeof(PointLight));
        g_ref<PointLight>(light) = MakeLight(1, 2, 3, c.lx, c.ly, c.lz, c.radius);
        EXPECT_EQ(Light_Try(part, light, 0), c.used);
        EXPECT_EQ(Col(part, 0, 0), c.used ? 128 : 0) << "a refused light writes nothing";
    }
}

TEST_F(LightsTest, ALightOnThePartWithRadiusZeroGivesNoDirection) {
    const GuestAddr part = Parts(0, 1, 7, 8, 9);
    // Non-zero values beforehand show that the zero direction is really written. Distance 0 is
    // within radius 0, so the light is accepted, but distance over radius has no value here.
    PartAt(part).light_dirs[2] = ShortVector{5, 5, 5, {0, 0}};
    const GuestAddr light = Crt_malloc(sizeof(PointLight));
    g_ref<PointLight>(light) = MakeLight(1, 1, 1, 7, 8, 9, 0);
    EXPECT_EQ(Light_Try(part, light, 2), 1u);
    EXPECT_EQ(PartAt(part).light_dirs[2].x, 0);
    EXPECT_EQ(PartAt(part).light_dirs[2].y, 0);
    EXPECT_EQ(PartAt(part).light_dirs[2].z, 0);
}

// ---- Part_Lights ----------------------------------------------------------------

TEST_F(LightsTest, AFixedLightOneAndAnEmptyListBLeaveLightOneBlack) {
    const GuestAddr part = Parts(0, 1);
    S().fixed_bits = 1;
    S().fixed1_colour[0] = 3;
    S().fixed1_colour[1] = 4;
    S().fixed1_colour[2] = 5;
    // Offsets 8, 10 and 12 of the set hold the direction of the first fixed light as three 16-bit
    // values. It is expected unchanged in light_dirs[0].
    g_set_i16(Set() + 8, 100);
    g_set_i16(Set() + 10, -200);
    g_set_i16(Set() + 12, 300);
    S().count_a = 0;
    S().count_b = 0;
    // With 77 in each cell, a black light has to be stored as zeros; skipping the write would
    // leave 77 behind.
    for (auto& row : PartAt(part).light_colour.m)
        for (i16& c : row) c = 77;
    Part_Lights(part, 0);
    EXPECT_EQ(Col(part, 0, 0), 3 << 7);
    EXPECT_EQ(Col(part, 1, 0), 4 << 7);
    EXPECT_EQ(Col(part, 2, 0), 5 << 7);
    EXPECT_EQ(PartAt(part).light_dirs[0].x, 100);
    EXPECT_EQ(PartAt(part).light_dirs[0].y, -200);
    EXPECT_EQ(PartAt(part).light_dirs[0].z, 300);
    for (u32 row = 0; row < 3; ++row) {
        EXPECT_EQ(Col(part, row, 1), 0) << "light 1 black";
        EXPECT_EQ(Col(part, row, 2), 0) << "the scene light is off";
    }
    // Bits 0 and 1 enable the two fixed lights separately. Light 1, black a moment ago, now takes
    // the second fixed colour instead of a search in list B.
    S().fixed_bits = 3;
    S().fixed2_colour[1] = 9;
    Part_Lights(part, 0);
    EXPECT_EQ(Col(part, 1, 1), 9 << 7) << "fixed light 2";
}

TEST_F(LightsTest, EachListGivesItsFirstLightThatIsOnAndInRange) {
    const GuestAddr part = Parts(0, 1);
    // List B starts right after the entries of list A, so with count_a at 4 its first light is
    // L(4). Each light has its own colour value, which identifies the one picked. L(3) is nearer
    // than L(2) but comes later, so order decides and not distance.
    S().count_a = 4;
    S().count_b = 2;
    L(0) = MakeLight(1, 0, 0, 0, 0, 10, 100);
    L(0).on = 0;                                // off
    L(1) = MakeLight(2, 0, 0, 0, 0, 500, 100);  // out of range
    L(2) = MakeLight(3, 0, 0, 0, 0, 50, 100);   // the one
    L(3) = MakeLight(4, 0, 0, 0, 0, 20, 100);   // in range, but later
    L(4) = MakeLight(0, 5, 0, 0, 0, 900, 100);  // list B: out of range
    L(5) = MakeLight(0, 6, 0, 0, 0, 90, 100);
    Part_Lights(part, 0);
    EXPECT_EQ(Col(part, 0, 0), 3 << 7);
    EXPECT_EQ(Col(part, 1, 1), 6 << 7);
}

// ---- Obj_PickLights -------------------------------------------------------------

TEST_F(LightsTest, LightsZeroAndOneEverySecondFrameTheSceneLightEveryFrame) {
    const GuestAddr first = Parts(0, 3);
    ObjectRecord& o = ObjAt(objects_);
    o.flags = kObjActive | kObjVisible;
    o.draw_flags = 1;  // every part
    S().fixed_bits = 3;
    S().fixed1_colour[0] = 1;
    S().fixed2_colour[0] = 2;
    GameState& gs = Gs();
    PointLight& scene = g_ref<PointLight>(VSN_GS_ADDR(scene_light));
    scene = MakeLight(0, 0, 9, 0, 0, 10, 100);
    std::vector<std::string> pattern;
    for (int frame = 0; frame < 4; ++frame) {
        // Resetting to 55 before each frame separates a part written in this frame from one that
        // still holds the last frame's colours.
        for (u32 k = 0; k < 3; ++k)
            for (auto& row : PartAt(first + k * kPartSize).light_colour.m)
                for (i16& c : row) c = 55;
        Obj_PickLights();
        std::string f;
        for (u32 k = 0; k < 3; ++k) {
            const GuestAddr p = first + k * kPartSize;
            // P means that lights 0 and 1 hold the fixed colours 1 << 7 and 2 << 7, a dash that
            // light 0 still holds 55. The s after it means that the scene light's blue 9 << 7
            // arrived in column 2.
            f += Col(p, 0, 0) == 128 && Col(p, 0, 1) == 256 ? "P" : (Col(p, 0, 0) == 55 ? "-" : "?");
            f += Col(p, 2, 2) == 9 << 7 ? "s" : "?";
        }
        pattern.push_back(f);
    }
    // update_group starts at 0, so the first call is phase 1 and refreshes the scene light alone.
    // The phases then alternate, with the three parts in step.
    EXPECT_EQ(pattern, (std::vector<std::string>{"-s-s-s", "PsPsPs", "-s-s-s", "PsPsPs"}));
    // Pick again: phase 0 at once, and the request is cleared.
    o.draw_flags |= 2;
    Obj_PickLights();  // would be phase 1
    EXPECT_EQ(Col(first, 0, 0), 128);
    EXPECT_EQ(o.draw_flags, 1u);
    // The scene light off: phase 1 leaves light 2 as it was.
    gs.scene_light_on = 0;
    o.update_group = 0;  // the next frame is phase 1
    PartAt(first).light_colour.m[2][2] = 44;
    Obj_PickLights();
    EXPECT_EQ(Col(first, 2, 2), 44);
}

TEST_F(LightsTest, WithoutBitZeroOnlyTheFirstPartAndOnlyVisibleObjectsWithABody) {
    const GuestAddr first = Parts(0, 2);
    ObjAt(objects_).flags = kObjActive | kObjVisible;
    ObjAt(objects_).update_group = 1;  // the next frame is phase 0
    S().fixed_bits = 1;
    S().fixed1_colour[0] = 1;
    const GuestAddr other = Parts(1, 1);
    // This object has a part but is not visible, and the next is visible but has no parts. The
    // pass must skip both; the null part chain in particular must not be followed.
    ObjAt(objects_ + kObjectSize).flags = kObjActive;                    // not visible
    ObjAt(objects_ + 2 * kObjectSize).flags = kObjActive | kObjVisible;  // no body
    Obj_PickLights();
    EXPECT_EQ(Col(first, 0, 0), 128);
    EXPECT_EQ(Col(first + kPartSize, 0, 0), 0);
    EXPECT_EQ(Col(other, 0, 0), 0);
}

// ---- The runners ----------------------------------------------------------------

class LightRunners : public LightsTest {
   protected:
    // A slot in GameState with a script: header bytes then the lists.
    GuestAddr Slot(u8 flags, std::vector<u8> header, std::vector<u8> a, std::vector<u8> b) {
        const GuestAddr s = VSN_GS_ADDR(lights);
        const GuestAddr script = Crt_malloc(64);
        g_fill(script, 0, 64);
        // An empty list stays zero (its data may be null, which no copy may read).
        const auto put = [](GuestAddr at, const std::vector<u8>& v) {
            if (!v.empty()) g_write(at, v.data(), static_cast<u32>(v.size()));
        };
        put(script, header);
        put(script + 16, a);
        put(script + 32, b);
        LightSlot& l = g_ref<LightSlot>(s);
        // Clears levels, states and countdowns left by an earlier case, since each call reuses the
        // first slot in GameState.
        l = LightSlot{};
        l.script = script;
        l.cursor_a = script + 16;
        l.cursor_b = script + 32;
        l.flags = flags;
        return s;
    }
};

TEST_F(LightRunners, SequenceAToggles) {
    // Flags 0x41 are bit 6 for sequence A and bit 0 for in use. Header byte 1 gives three segments
    // and byte 3 the starting level; the list holds their lengths. Lengths 2, 1, 3 give levels 1,
    // 1, then 0, then 1, 1, 1. The seventh run keeps the last level and reaches state 2, and the
    // eighth frees the slot.
    const GuestAddr s = Slot(0x41, {0, 3, 0, 1}, {2, 1, 3}, {});
    const LightSlot& l = g_ref<LightSlot>(s);
    std::vector<int> levels;
    for (int i = 0; i < 7; ++i) {
        Light_Run0(s);
        levels.push_back(l.level_a);
        EXPECT_EQ(l.flags & 1, 1) << i;
    }
    EXPECT_EQ(levels, (std::vector<int>{1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(l.state_a, 2u);
    Light_Run0(s);
    EXPECT_EQ(l.flags, 0u) << "ended: bit 6 and the in-use bit cleared";
}

// Header byte 2 is the number of pairs, each a frame count and a target level. From 0 to 200 in 4
// frames the step is 50, or 12800 in 8.8. Down to 100 in 2 frames gives 38400 and 25600, and the
// 0-frame pair puts the level at 50 within one run. For 100 in 3 frames the step is 8533.33; the
// last frame must land on 25600 exactly, not on 25599 from adding up cut steps.
TEST_F(LightRunners, SequenceBRampsAndLandsOnEachLevel) {
    struct Case {
        const char* what;
        u8 segments;
        std::vector<u8> pairs;
        std::vector<int> levels;  // the 8.8 level after each run, as its 16 bits
    } cases[] = {
        {"ramps and a 0-frame segment",
         3,
         {4, 200, 2, 100, 0, 50},
         {12800, 25600, 38400, 51200, 38400, 25600, 12800, 12800}},  // level bytes 50, 100, 150, 200, ...
        {"a third of a step lands exactly", 1, {3, 100}, {8533, 17066, 25600, 25600}},
        // The first pair's 0 frames go straight on to the second, from its level 90.
        {"a first segment of 0 frames", 2, {0, 90, 2, 10}, {0x10000 - 10240, 2560, 2560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuestAddr s = Slot(0x81, {0, 0, c.segments, 0}, {}, c.pairs);
        const LightSlot& l = g_ref<LightSlot>(s);
        std::vector<int> got;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            Light_Run0(s);
            // Read as unsigned 16 bits, so a negative level appears as its wrapped value: -10240
            // is listed as 0x10000 - 10240.
            got.push_back(static_cast<u16>(l.level_b));
        }
        EXPECT_EQ(got, c.levels);
        EXPECT_EQ(l.state_b, 2u);
        EXPECT_EQ(l.flags & 1, 1);
        Light_Run0(s);
        EXPECT_EQ(l.flags, 0u);
    }
}

TEST_F(LightRunners, BothSequencesInOneSlotEndTogether) {
    // 0xC1 turns on both sequences, with one segment of 1 frame for A and one ramp of 4 frames for
    // B. A ends first and clears just its own bit 6. The in-use bit must stay until B has also
    // finished, which takes the four ramp runs, one holding run and a sixth that frees the slot.
    const GuestAddr s = Slot(0xC1, {0, 1, 1, 0}, {1}, {4, 40});
    const LightSlot& l = g_ref<LightSlot>(s);
    for (int i = 0; i < 4; ++i) Light_Run0(s);
    EXPECT_EQ(l.flags & 0x40, 0) << "A is over";
    EXPECT_EQ(l.flags & 0x81, 0x81) << "B goes on";
    Light_Run0(s);
    Light_Run0(s);
    EXPECT_EQ(l.flags, 0u);
}

TEST_F(LightRunners, RunnerOneHoldsTheSlotForCountPlusOneRuns) {
    const GuestAddr s = Slot(0x03, {}, {}, {});
    LightSlot& l = g_ref<LightSlot>(s);
    l.countdown_a = 4;
    l.level_b = 0x3400;
    int runs = 0;
    // A countdown of 4 lasts four runs, and the fifth frees the slot. The limit of 20 keeps the
    // test from hanging if the in-use bit is never cleared.
    while ((l.flags & 1) && runs < 20) {
        Light_Run1(s);
        ++runs;
    }
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(l.level_b, 0x3400) << "the level is left as it was";
}

TEST_F(LightRunners, LightsRunVisitsObjectSlotsThenGameStateSlots) {
    // Both table entries point at the logger, so slots with bit 1 clear (flags 1) and set (flags
    // 3) end up in one list in the order they were visited.
    g_set_u32(kLightRunnerTable, kLogRunner);
    g_set_u32(kLightRunnerTable + 4, kLogRunner);
    std::vector<GuestAddr> want;
    for (u32 j = 0; j < 3; ++j) {
        ObjectRecord& o = ObjAt(objects_ + j * kObjectSize);
        o.flags = j == 1 ? 0 : kObjActive;
        o.lights[0].flags = 1;
        o.lights[1].flags = j == 2 ? 0 : 3;
    }
    // An object's two slots are 24 bytes apart, at 0x190 and 0x1A8. Object 1 is missing because it
    // is inactive, although its slots are marked in use, and object 2 adds just its first slot
    // because the second has flags 0.
    want = {objects_ + 0x190, objects_ + 0x1A8, objects_ + 2 * kObjectSize + 0x190};
    for (u32 k : {1u, 4u, 9u}) {
        Gs().lights[k].flags = 1;
        want.push_back(VSN_GS_ADDR(lights) + k * 24);
    }
    // g_runs is a global that outlives a test, so it has to be emptied before the run being
    // checked.
    g_runs.clear();
    Lights_Run();
    EXPECT_EQ(g_runs, want);
}

TEST_F(LightRunners, LightsRunPicksTheRunnerByBitOne) {
    const GuestAddr s = Slot(0x03, {}, {}, {});
    // With a countdown of 0 the first run already frees the slot. Light_Run1 clears bit 0 and
    // leaves bit 1 set, so the flags end as 0x02; the runner table is not replaced by the logger
    // here.
    g_ref<LightSlot>(s).countdown_a = 0;
    Lights_Run();
    EXPECT_EQ(g_ref<LightSlot>(s).flags, 0x02) << "Light_Run1 freed it";
}

}  // namespace
