// The object-effect kinds: the step block in the data image, the dispatch of
// every kind per area through the object-effect pass, each kind over frames
// against models written here, and the bounds on meshes, pieces and bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "effects/object_effects.h"
#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "obj_effect_fixture.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/game_task.h"

using namespace objeff_test;

namespace {

// Holds the routine names in call order, repeats included. It is global because the observer is a
// plain function pointer with no context argument; SetUp empties it.
std::vector<std::string> g_calls;
void Record(const char* what) { g_calls.emplace_back(what); }

// Exact match on the whole name, at any position in the list: a hit proves that the routine ran at
// least once, but says nothing of order or count.
bool Called(const std::string& name) {
    for (const std::string& c : g_calls)
        if (c == name) return true;
    return false;
}

using AreaFn = u32 (*)(u32);
// Indexed by area number, so the order of the entries matters: the tests call kAreaTables[area](0)
// before they place a record, and the same kind number can then lead to a different routine.
constexpr AreaFn kAreaTables[10] = {Area0_SetTables, Area1_SetTables, Area2_SetTables, Area3_SetTables,
                                    Area4_SetTables, Area5_SetTables, Area6_SetTables, Area7_SetTables,
                                    Area8_SetTables, Area9_SetTables};

// Many tests call SetUp again inside their case loops to start each case from a fresh room, so
// SetUp has to stand being run several times for one TearDown.
class ObjectEffects : public ObjEffTest {
   protected:
    void SetUp() override {
        ObjEffTest::SetUp();
        g_calls.clear();
        Dispatch_ResetReports();
    }
    void TearDown() override {
        // Takes the observer off here as well, so that a test which leaves early through an ASSERT
        // can't go on recording into the next one.
        Routine_SetObserver(nullptr);
        ObjEffTest::TearDown();
    }
};

// Takes a copy, byte by byte, so that the result stays as it was while later frames write to guest
// memory, and the address needs no alignment.
std::vector<u8> Bytes(GuestAddr a, u32 n) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; ++i) v[i] = g_u8(a + i);
    return v;
}

// Lays the words out low byte first, whatever the host's own order: 324 is 0x144 and becomes 44 01
// 00 00.
std::vector<u8> Words(std::initializer_list<u32> ws) {
    std::vector<u8> v;
    for (u32 w : ws)
        for (u32 k = 0; k < 4; ++k) v.push_back(static_cast<u8>(w >> (8 * k)));
    return v;
}

// The light script's entry i as the bytes the image holds.
std::vector<u8> LightEntry(u8 type, u8 size, u8 draw_flags, u8 look, u8 frame, i16 y) {
    // Starts from 40 zero bytes, so a comparison also checks that the bytes not set here are zero
    // in the image. y is stored low byte first in two's complement: -80 is 0xFFB0, hence B0 then
    // FF.
    std::vector<u8> e(40, 0);
    e[0] = type;
    e[1] = e[2] = size;
    e[3] = draw_flags;
    e[4] = e[5] = e[6] = 128;
    e[10] = static_cast<u8>(y);
    e[11] = static_cast<u8>(static_cast<u16>(y) >> 8);
    e[15] = frame;
    e[28] = look;
    return e;
}

// The game's random step, written apart from the runtime's.
struct RandModel {
    // The whole state is these 16 bits. Two models with the same seed give the same run, so a test
    // must draw exactly as often, and in the same order, as the code it follows.
    u16 s;
    // Returns the unmasked value while only its low 16 bits become the next state. From 0x1234: t
    // is 0x369C, the low byte is 0x34 + 0x36 = 0x6A, and the result is 0x366A.
    u32 Next() {
        const u32 t = 3u * s;
        u32 n = (t & 0xFFFFFF00u) | ((s + (t >> 8)) & 0xFF);
        // Keeps the sequence from sticking at a state that maps to itself: from 0 the sum is 0
        // again, so 0x101 is added and the next state is 0x101.
        if ((n & 0xFFFF) == s) n += 0x101;
        s = static_cast<u16>(n);
        return n;
    }
};

}  // namespace

// ---- the data image ------------------------------------------------------------

TEST_F(ObjectEffects, TheStepBlockHoldsTheListsTablesAndLightScript) {
    // The entry that closes the light script: the first word is all ones, and so is byte 15, the
    // one LightEntry fills with the frame.
    std::vector<u8> marker(40, 0);
    for (u32 k = 0; k < 4; ++k) marker[k] = 0xFF;
    marker[15] = 0xFF;
    // Each row starts where the one before it ends, so the rows cover the block without a gap. The
    // two 40-byte tables are eight pieces of five bytes: divisor, two spins, fall rate and mesh
    // number. They differ only in the mesh numbers.
    const std::vector<std::pair<GuestAddr, std::vector<u8>>> table = {
        {0x73776C, Words({rid::ObjEff_Turn, rid::Nothing, rid::Nothing})},
        {0x737778, Words({rid::ObjEff_BlinkMove, rid::ObjEff_BlinkDark, rid::ObjEff_BlinkLit})},
        {0x737784, Words({0, 324, 648})},
        {0x737790, {40, 42, 196, 9,  2, 70, 244, 72,  12, 1, 50, 54,  146, 14, 0, 74, 35,  192, 16, 2,
                    40, 39, 90,  18, 1, 60, 122, 244, 10, 0, 60, 116, 104, 15, 2, 55, 150, 130, 11, 0}},
        {0x7377B8, Words({rid::ObjEff_ThrownInit, rid::ObjEff_ThrownMove, rid::Eff_Free})},
        {0x7377C4, {40, 42, 196, 9,  1, 70, 244, 72,  12, 0, 50, 54,  146, 14, 1, 74, 35,  192, 16, 2,
                    40, 39, 90,  18, 0, 60, 122, 244, 10, 1, 60, 116, 104, 15, 2, 55, 150, 130, 11, 0}},
        {0x7377EC, Words({rid::ObjEff_DebrisInit, rid::ObjEff_DebrisMove})},
        {0x7377F4, Words({rid::ObjEff_InHandInit, rid::ObjEff_InHandHold, rid::Nothing, rid::Eff_Free})},
        {0x737804, {0, 0, 0, 0}},
        {0x737808, LightEntry(3, 16, 0x40, 4, 0, 0)},
        {0x737830, LightEntry(1, 13, 0, 0, 3, -80)},
        {0x737858, LightEntry(1, 10, 0, 0, 3, 64)},
        {0x737880, marker},
        {0x7378A8, Words({rid::Nothing, rid::ObjEff_Attach, rid::ObjEff_Move, rid::ObjEff_AddLight, rid::Eff_Free})},
        {0x7378BC, Words({rid::ObjEff_FlungInit, rid::ObjEff_FlungMove, rid::ObjEff_Gone})},
        {0x7378C8, Words({rid::ObjEff_ShadeSkip, rid::ObjEff_ShadeOff, rid::ObjEff_ShadeKind})},
        {0x7378D4, Words({rid::ObjEff_HurlInit, rid::ObjEff_HurlMove, rid::ObjEff_Gone})},
        {0x7378E0, Words({rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst1End})},
        {0x7378F0, Words({rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst2End})},
        {0x737900, Words({rid::Nothing, rid::ObjEff_Carry, rid::ObjEff_Move, rid::ObjEff_Burst3End})},
    };
    for (const auto& [addr, bytes] : table)
        EXPECT_EQ(Bytes(addr, static_cast<u32>(bytes.size())), bytes) << std::hex << addr;
    // The last list holds four words, so the block ends 16 bytes after its start. The bound used
    // for steps past a list rests on this address.
    EXPECT_EQ(0x737900u + 16, kObjEffStepBlockEnd);
}

// ---- dispatch through the pass ---------------------------------------------------

TEST_F(ObjectEffects, EveryListedKindRunsItsRoutineAndFirstStepPerArea) {
    // routine is the kind's own entry and step0 the first word of its step list; both names must
    // turn up within a single frame.
    struct Case {
        u32 area;
        i8 kind;
        const char* routine;
        const char* step0;
    };
    std::vector<Case> cases = {
        {1, 8, "ObjEff_Debris", "ObjEff_DebrisInit"},  {2, 8, "ObjEff_Debris", "ObjEff_DebrisInit"},
        {3, 8, "ObjEff_Debris", "ObjEff_DebrisInit"},  {8, 8, "ObjEff_Debris", "ObjEff_DebrisInit"},
        {9, 8, "ObjEff_Debris", "ObjEff_DebrisInit"},  {2, 9, "ObjEff_Thrown", "ObjEff_ThrownInit"},
        {8, 9, "ObjEff_Thrown", "ObjEff_ThrownInit"},  {9, 9, "ObjEff_Thrown", "ObjEff_ThrownInit"},
        {1, 16, "ObjEff_InHand", "ObjEff_InHandInit"}, {2, 16, "ObjEff_Lit", "Nothing"},
        {3, 16, "ObjEff_Burst1", "Nothing"},           {4, 16, "ObjEff_Flung", "ObjEff_FlungInit"},
        {5, 16, "ObjEff_Burst2", "Nothing"},           {5, 17, "ObjEff_Shaded", "ObjEff_ShadeSkip"},
        {7, 8, "ObjEff_Hurl", "ObjEff_HurlInit"},      {9, 16, "ObjEff_Burst3", "Nothing"},
    };
    // Kinds 1 and 4 belong to no single area: the same two routines are expected under each of the
    // ten area tables, while kind 16 above changes its meaning with the area.
    for (u32 area = 0; area < 10; ++area) {
        cases.push_back({area, 1, "ObjEff_Turning", "ObjEff_Turn"});
        cases.push_back({area, 4, "ObjEff_Blink", "ObjEff_BlinkMove"});
    }
    for (const Case& c : cases) {
        SetUp();
        kAreaTables[c.area](0);
        Place(0, c.kind);
        // Set only now and removed right after the frame, so that routines run by the room set-up
        // or by Place don't count as calls of the pass.
        Routine_SetObserver(Record);
        Frame();
        Routine_SetObserver(nullptr);
        EXPECT_TRUE(Called(c.routine)) << c.area << " " << int{c.kind};
        EXPECT_TRUE(Called(c.step0)) << c.area << " " << int{c.kind};
    }
}

// The lists lie back to back, and a step number is checked against the end of the whole block, not
// against its own list. A step too large for its list therefore runs a word of the next list, and
// only a step beyond the block runs nothing.
TEST_F(ObjectEffects, StepsPastAListRunTheBlockUpToItsEndOnly) {
    struct Case {
        u32 area;
        i8 kind;
        u8 step;
        const char* runs;  // nullptr: nothing runs
    };
    // The first step number outside the block, counted in words from the list's start. With the
    // turning list at 0x73776C and the end at 0x737910 that is 420 / 4 = 105; the burst 3 list has
    // 4 words left, so its step 4 is already outside.
    const u32 turning_left = (kObjEffStepBlockEnd - kTurningSteps) / 4;
    const u32 burst_left = (kObjEffStepBlockEnd - kBurst3Steps) / 4;
    // The debris list has two words, so its steps 2 and 3 fall on the first two words of the
    // in-hand list that follows it.
    const Case cases[] = {
        {0, 1, 3, "ObjEff_BlinkMove"},  // the turning list runs into the blink list
        {1, 8, 2, "ObjEff_InHandInit"},
        {1, 8, 3, "ObjEff_InHandHold"},
        {0, 1, static_cast<u8>(turning_left), nullptr},
        {9, 16, static_cast<u8>(burst_left), nullptr},
        {9, 16, 200, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        kAreaTables[c.area](0);
        const GuestAddr a = Place(0, c.kind);
        R(a).step = c.step;
        // A marker: had the turning step run after all, it would have added 48 to it.
        R(a).yaw = 5;
        Routine_SetObserver(Record);
        Frame();
        Routine_SetObserver(nullptr);
        if (c.runs != nullptr) {
            EXPECT_TRUE(Called(c.runs)) << int{c.step};
        } else {
            // Only the kind routine itself is seen; the step is reported, not run.
            EXPECT_EQ(g_calls.size(), 1u) << int{c.step};
            EXPECT_EQ(R(a).yaw, 5);
            EXPECT_TRUE(InUse(a));
        }
    }
}

// ---- turning and blinking --------------------------------------------------------

TEST_F(ObjectEffects, TurningAddsFortyEightToTheYawWhileAtStepZero) {
    // Three frames give 4000 + 3 * 48 = 4144. The value passes 4095 without being wrapped to a
    // 12-bit angle.
    const GuestAddr a = Place(0, 1);
    R(a).yaw = 4000;
    Frame(3);
    EXPECT_EQ(R(a).yaw, 4144);
    // Step 1 of the turning list is Nothing, so the record stays in use but no longer turns.
    R(a).step = 1;
    Frame(2);
    EXPECT_EQ(R(a).yaw, 4144);
}

// The cases cover both signs of the palette shift and the ends of the level: 0, which counts as 8,
// and 255, which wraps to 0 when it is raised.
TEST_F(ObjectEffects, BlinkShiftsThePaletteThenAlternatesDarkAndLit) {
    struct Case {
        i8 shift;
        u8 level;
    };
    for (const Case& c : {Case{-3, 0}, Case{5, 0}, Case{-3, 255}, Case{5, 63}}) {
        SetUp();
        const GuestAddr a = Place(0, 4, c.level);
        R(a).kind_data = c.shift;
        // Level 0 becomes 9, 63 becomes 64, and 255 becomes 0 through the cast to u8. A level that
        // wrapped to 0 counts as 8 only the next time step 0 runs.
        const u8 level = static_cast<u8>((c.level == 0 ? 8 : c.level) + 1);
        Frame();
        std::vector<u16> cluts;
        for (u32 f = 0; f < 4; ++f) cluts.push_back(static_cast<u16>(kClut + f + c.shift));
        EXPECT_EQ(MeshCluts(), cluts);
        EXPECT_EQ(R(a).level, level);
        // The palette step leaves the mesh black as well, so black shows for two frames running
        // before the first lit one.
        EXPECT_EQ(MeshColours(), ShadedAs(0));
        for (u32 frame = 0; frame < 6; ++frame) {
            Frame();
            // Dark first (step 1 to 2), then lit, by turns.
            const u32 want = frame % 2 == 0 ? 0 : (level * 2u) & 255;
            EXPECT_EQ(MeshColours(), ShadedAs(want)) << int{c.shift} << " frame " << frame;
        }
        // The dark and lit steps change the colours only. The shift is written into the mesh
        // itself, so running the palette step again adds a second shift to the first.
        EXPECT_EQ(MeshCluts(), cluts);
        // Back to step 0: the palette shifts again and the level rises.
        R(a).step = 0;
        Frame();
        EXPECT_EQ(MeshCluts()[0], static_cast<u16>(kClut + 2 * c.shift));
        EXPECT_EQ(R(a).level, static_cast<u8>((level == 0 ? 8 : level) + 1));
    }
}

// ---- thrown pieces and debris ----------------------------------------------------

namespace {
// The part of a five-byte image row that thrown pieces use; the second spin, the row's third byte,
// plays no part in their motion. The values are written out by hand, so the model doesn't depend
// on the image it is checked against.
struct Row {
    i32 divisor, spin, gravity, mesh;
};
constexpr Row kThrown[8] = {{40, 42, 9, 2},  {70, 244, 12, 1}, {50, 54, 14, 0},  {74, 35, 16, 2},
                            {40, 39, 18, 1}, {60, 122, 10, 0}, {60, 116, 15, 2}, {55, 150, 11, 0}};
// Byte offsets from kMesh, indexed by a row's mesh number: piece 0 has mesh 2 and so uses kMesh +
// 648.
constexpr u32 kThrownOffset[3] = {0, 324, 648};
struct DebrisRow {
    // Debris uses all five bytes of a row. Here fall is no gravity but the starting value of a
    // counter from which the speed is worked out afresh each frame.
    i32 divisor, spin_x, spin_y, fall, mesh;
};
constexpr DebrisRow kDebris[8] = {{40, 42, 196, 9, 1},   {70, 244, 72, 12, 0}, {50, 54, 146, 14, 1},
                                  {74, 35, 192, 16, 2},  {40, 39, 90, 18, 0},  {60, 122, 244, 10, 1},
                                  {60, 116, 104, 15, 2}, {55, 150, 130, 11, 0}};
constexpr u32 kDebrisOffset[3] = {0, 872, 1504};
}  // namespace

// Positive y points down. After the init frame each frame moves a piece by its heading and its
// upward speed, which gravity wears away. The frame that takes it below the player only sets step
// 2; the one after frees the record.
TEST_F(ObjectEffects, ThrownPiecesFlyUpAndFallUntilBelowThePlayer) {
    for (u8 piece = 0; piece < 8; ++piece) {
        for (i16 heading : {i16{0}, i16{1024}, i16{3000}}) {
            SetUp();
            Area2_SetTables();
            ObjAt(Player()).y = 0;
            const GuestAddr a = Place(0, 9, piece);
            R(a).roll = heading;
            R(a).x = 100;
            R(a).y = -10;
            R(a).z = -50;
            const Row& w = kThrown[piece];
            Frame();  // init
            ASSERT_EQ(R(a).mesh, kMesh + kThrownOffset[w.mesh]);
            // The init frame sets the upward speed of 200 but doesn't move the piece, so the model
            // still starts from the placed position.
            i32 x = 100, y = -10, z = -50, vy = -200, pitch = 0;
            u32 frames = 0;
            bool below = false;
            // The limit of 200 ends the loop if a piece never comes down; the check of below after
            // the loop then reports it.
            while (!below && frames < 200) {
                Frame();
                ++frames;
                // Eight times the spin, kept in 16 signed bits and not reduced to one turn. Piece
                // 1 adds 1952 a frame, so after 17 frames 33184 has wrapped to -32352.
                pitch = static_cast<i16>(pitch + w.spin * 8);
                x = static_cast<i16>(x + rsin(heading) / w.divisor);
                z = static_cast<i16>(z + rcos(heading) / w.divisor);
                // The move uses the speed from before this frame's gravity. Piece 0 first goes
                // from -10 to -210, and only then does its speed become -191; the other order
                // would shift every later y.
                y = static_cast<i16>(y + vy);
                vy = static_cast<i16>(vy + w.gravity);
                // Strictly below: a piece level with the player flies on for another frame.
                below = y > 0;
                ASSERT_EQ(R(a).x, x) << int{piece} << " " << heading;
                ASSERT_EQ(R(a).y, y);
                ASSERT_EQ(R(a).z, z);
                ASSERT_EQ(R(a).pitch, pitch);
                ASSERT_EQ(R(a).vel_y, vy);
                ASSERT_TRUE(InUse(a));
            }
            ASSERT_TRUE(below);
            EXPECT_EQ(R(a).step, 2);
            Frame();
            EXPECT_FALSE(InUse(a)) << int{piece} << " " << heading;
        }
    }
}

TEST_F(ObjectEffects, AThrownPieceAboveALowerPlayerFliesOn) {
    Area8_SetTables();
    // Far beneath the piece. One init frame and 59 moves at gravity 16 take y from 0 to -200 * 59
    // + 16 * 1711 = 15576, still above 30000.
    ObjAt(Player()).y = 30000;
    const GuestAddr a = Place(0, 9, 3);
    Frame(60);
    EXPECT_TRUE(InUse(a));
    EXPECT_EQ(R(a).step, 1);
}

TEST_F(ObjectEffects, DebrisSpinsAndFallsFasterUpToTenEightyAFrame) {
    for (u8 piece = 0; piece < 8; ++piece) {
        SetUp();
        Area1_SetTables();
        // The largest 16-bit y, so no debris can count as below it. The fall may then run its full
        // length, with y wrapping on the way, without the record being freed.
        ObjAt(Player()).y = 32767;  // never above the debris
        const GuestAddr a = Place(0, 8, piece);
        // Pitch and yaw must be cleared by the init, as the model counts both from 0. Roll is
        // kept, since it gives the heading of the flight.
        R(a).pitch = 77;
        R(a).yaw = 55;
        R(a).roll = 2500;
        const DebrisRow& w = kDebris[piece];
        i32 x = 0, y = 0, z = 0, px = 0, py = 0, counter = w.fall;
        i32 dy = 0;
        // Long enough to reach the limit: the slowest counter starts at 9 and needs 111 frames to
        // get to 120.
        for (u32 frame = 0; frame < 130; ++frame) {
            Frame();  // the first frame is the init and one move
            px = static_cast<i16>(px + w.spin_x);
            py = static_cast<i16>(py + w.spin_y);
            // The counter rises before the speed is taken from it and stops at 120. Starting from
            // 9, the first frame gives 10 * 10 - 120 = -20, a small rise; at the limit it is 120 *
            // 10 - 120 = 1080.
            if (counter < 120) ++counter;
            dy = counter * 10 - 120;
            y = static_cast<i16>(y + dy);
            x = static_cast<i16>(x + rsin(2500) / w.divisor);
            z = static_cast<i16>(z + rcos(2500) / w.divisor);
            ASSERT_EQ(R(a).pitch, px) << int{piece} << " " << frame;
            ASSERT_EQ(R(a).yaw, py);
            ASSERT_EQ(R(a).y, y);
            ASSERT_EQ(R(a).x, x);
            ASSERT_EQ(R(a).z, z);
            ASSERT_EQ(R(a).kind_data, counter);
        }
        EXPECT_EQ(dy, 1080);
        EXPECT_EQ(R(a).mesh, kMesh + kDebrisOffset[w.mesh]);
        EXPECT_TRUE(InUse(a));
    }
}

TEST_F(ObjectEffects, DebrisIsFreedInTheFrameItPassesBelowThePlayer) {
    Area3_SetTables();
    ObjAt(Player()).y = 100;
    const GuestAddr a = Place(0, 8, 0);
    R(a).y = -200;
    // Rises a little, then falls faster and faster (counter from 9, + 1 a frame).
    i32 y = -200, counter = 9;
    u32 frames = 0;
    // From -200 the debris climbs to -230, is back at -200 after five frames, and goes from 50 to
    // 130 in the eleventh. Unlike a thrown piece it is freed in that same frame, without a further
    // step.
    while (y <= 100 && frames < 100) {
        Frame();
        ++frames;
        ++counter;
        y += counter * 10 - 120;
        if (y <= 100) {
            ASSERT_TRUE(InUse(a)) << frames;
        }
    }
    EXPECT_GT(frames, 5u);
    EXPECT_FALSE(InUse(a));
    EXPECT_EQ(R(a).flags, 0u);
}

// ---- hurled, flung and shaded ----------------------------------------------------

TEST_F(ObjectEffects, HurledPiecesDrawTheirSpeedsAndSpinByRandomSteps) {
    for (u8 piece : {u8{0}, u8{1}, u8{2}}) {
        SetUp();
        Area7_SetTables();
        g_set_u16(kRand8State, static_cast<u16>(0x1234 + piece));
        // Seeded like the guest's generator, and drawn from below in the same order as the
        // routines: first vz, gravity and perhaps vx, then the pitch and yaw steps of each frame.
        // One draw too many or too few would put every later value out.
        RandModel rnd{static_cast<u16>(0x1234 + piece)};
        const GuestAddr a = Place(0, 8, piece);
        R(a).y = -9000;
        Frame();
        // Gives 100 to 125 in steps of 5. For piece 0 the first draw is 0x366A, its low byte 106
        // leaves 4 when divided by 6, and vz is 120.
        const i32 vz = static_cast<i32>((rnd.Next() & 0xFF) % 6) * 5 + 100;
        const i32 gravity = static_cast<i32>((rnd.Next() & 0xFF) % 5) + 3;
        i32 vx = 0;
        // Piece 0 goes to negative x and piece 1 to positive x, by 10 to 30 a frame. Piece 2 keeps
        // vx at 0 and must not draw a number for it.
        if (piece == 0) vx = -static_cast<i32>((rnd.Next() & 0xFF) % 5) * 5 - 10;
        if (piece == 1) vx = static_cast<i32>((rnd.Next() & 0xFF) % 5) * 5 + 10;
        EXPECT_EQ(R(a).vel_z, vz);
        EXPECT_EQ(R(a).gravity, gravity);
        EXPECT_EQ(R(a).vel_x, vx);
        EXPECT_EQ(R(a).flags, kObjEffInUse | kObjEffVisible);
        i32 x = 0, y = -9000, z = 0, vy = 0, pitch = 0, yaw = 0;
        u32 frames = 0;
        // The flight ends at the fixed height of -5000, not at the player's. Even the weakest
        // gravity, 3, covers the 4000 in 52 frames, so the limit of 100 is there only to stop a
        // runaway loop.
        while (y < -5000 && frames < 100) {
            Frame();
            ++frames;
            // Only the low two bits of the draw count, giving 0, 16, 32 or 48. The angles wrap at
            // 4096 here, unlike those of the thrown pieces.
            const i32 sx = static_cast<i32>((rnd.Next() * 16) & 48);
            pitch = (pitch + sx) & 4095;
            x += vx;
            z += vz;
            const i32 sy = static_cast<i32>((rnd.Next() * 16) & 48);
            yaw = (yaw + sy) & 4095;
            // Gravity is added before the move, the reverse of the thrown pieces, so the first
            // frame already falls by one gravity.
            vy += gravity;
            y += vy;
            ASSERT_EQ(R(a).pitch, pitch) << int{piece} << " " << frames;
            ASSERT_EQ(R(a).yaw, yaw);
            ASSERT_EQ(R(a).x, x);
            ASSERT_EQ(R(a).y, y);
            ASSERT_EQ(R(a).z, z);
        }
        EXPECT_EQ(R(a).step, 2);
        Frame();
        EXPECT_FALSE(InUse(a));
    }
}

TEST_F(ObjectEffects, AFlungPieceLeavesObjectOnesPartThreeMovesSixTimesAndGoes) {
    struct Case {
        i16 yaw;
        i32 sign;  // a half turn about y turns the offset's x and z round
    };
    for (const Case& c : {Case{0, 1}, Case{2048, -1}}) {
        SetUp();
        Area4_SetTables();
        const GuestAddr o = ObjectSlot(1);
        ObjAt(o).x = 1000;
        ObjAt(o).yaw = c.yaw;
        // The yaw was written straight into the record, so the matrix has to be rebuilt before the
        // piece takes its place from a part of this object.
        Obj_UpdateMatrix(o);
        const GuestAddr part = Obj_Part(ObjAt(o).parts, 3);
        const PartRecord& p = PartAt(part);
        const GuestAddr a = Place(0, 16);
        // A value that leads to no object of the test: the piece must take its place from object
        // 1, whatever its owner field holds.
        R(a).owner = 0x123456;
        R(a).roll = 99;
        Frame();
        // The offset (-34, -32, -375) is given in the object's frame. A half turn about y reverses
        // x and z but leaves y, which is why only those two carry the sign.
        EXPECT_EQ(R(a).x, p.x - 34 * c.sign);
        EXPECT_EQ(R(a).y, p.y - 32);
        EXPECT_EQ(R(a).z, p.z - 375 * c.sign);
        EXPECT_EQ(R(a).carrier, 0u);
        EXPECT_EQ(R(a).flags, kObjEffInUse | kObjEffVisible);
        EXPECT_EQ(R(a).pitch, 1024);
        EXPECT_EQ(R(a).yaw, 1024);
        EXPECT_EQ(R(a).roll, 0);
        EXPECT_EQ(R(a).vel_y, 500);
        EXPECT_EQ(R(a).countdown, 5);
        // A countdown of 5 allows six moves, at 5, 4, 3, 2, 1 and 0. The frame that frees the
        // record leaves the loop before it is counted.
        u32 moves = 0;
        while (InUse(a) && moves < 20) {
            const i32 x = R(a).x, y = R(a).y, z = R(a).z;
            Frame();
            if (!InUse(a)) break;
            ++moves;
            // The rotation of (1024, 1024, 0) turns the local (0, 500, 0) onto one world axis.
            EXPECT_EQ(std::abs(R(a).x - x) + std::abs(R(a).y - y) + std::abs(R(a).z - z), 500);
        }
        EXPECT_EQ(moves, 6u);
        EXPECT_FALSE(InUse(a));
    }
}

// Step 0 only passes on to step 2, which writes the level into the colours in each frame,
// undoubled, unlike the blink. Step 1 blackens the mesh once and then goes on to step 2.
TEST_F(ObjectEffects, ShadedMeshesFollowTheirLevel) {
    Area5_SetTables();
    const GuestAddr a = Place(0, 17, 40);
    const std::vector<u32> written = MeshColours();
    Frame();  // skip to the shading step
    EXPECT_EQ(MeshColours(), written);
    EXPECT_EQ(R(a).step, 2);
    Frame();
    EXPECT_EQ(MeshColours(), ShadedAs(40));
    R(a).level = 200;
    Frame();
    EXPECT_EQ(MeshColours(), ShadedAs(200));
    R(a).step = 1;  // off: dark once, then the level again
    Frame();
    EXPECT_EQ(MeshColours(), ShadedAs(0));
    Frame();
    EXPECT_EQ(MeshColours(), ShadedAs(200));
}

// ---- the held item -----------------------------------------------------------------

TEST_F(ObjectEffects, TheHeldItemRidesPartSevenOnlyForTheFirstCharacterWithTheFlag) {
    struct Case {
        u8 character;
        u32 flag;
        bool held;
    };
    // All four pairs of character and flag; only character 0 with the flag set may hold the item.
    for (const Case& c : {Case{0, 1, true}, Case{0, 0, false}, Case{1, 1, false}, Case{1, 0, false}}) {
        SetUp();
        Area1_SetTables();
        Gs().progress.character = c.character;
        Flag_Set(9, 46, c.flag);
        const GuestAddr hand = Obj_Part(ObjAt(Player()).parts, 7);
        PartRecord& p = PartAt(hand);
        p.offset[0] = 11;
        p.offset[1] = -22;
        p.offset[2] = 33;
        p.pitch = 100;
        p.yaw = 200;
        p.roll = 300;
        const u32 part_flags = p.flags;
        const GuestAddr a = Place(0, 16);
        Frame();
        if (!c.held) {
            EXPECT_EQ(R(a).step, 2) << int{c.character} << c.flag;
            // The flags a placed record starts with: the item is never made visible, and step 2 of
            // its list does nothing, so it idles while still in use.
            EXPECT_EQ(R(a).flags, kObjEffInUse | kObjEffViewTest);
            EXPECT_EQ(p.flags, part_flags);
            continue;
        }
        EXPECT_EQ(R(a).step, 1);
        // Bit 28 hides the hand part while the item is drawn in its place; the part's other flags
        // must come through unchanged.
        EXPECT_EQ(p.flags, part_flags | (1u << 28));
        EXPECT_EQ(R(a).x, 11);
        EXPECT_EQ(R(a).y, -22);
        EXPECT_EQ(R(a).z, 33);
        EXPECT_EQ(R(a).pitch, 100);
        EXPECT_EQ(R(a).roll, 300);
        // The item takes the part's local offset and angles, so it must hang from the part's
        // parent. With the part itself as carrier the offset would count twice.
        EXPECT_EQ(R(a).carrier, p.parent);
        EXPECT_EQ(R(a).flags, kObjEffInUse | kObjEffVisible);
        // Held: the angles follow, the part stays hidden, the record visible.
        p.flags &= ~(1u << 28);
        p.yaw = 1234;
        R(a).flags &= ~kObjEffVisible;
        Frame();
        EXPECT_EQ(R(a).yaw, 1234);
        EXPECT_EQ(R(a).x, 11);
        EXPECT_TRUE(p.flags & (1u << 28));
        EXPECT_TRUE(R(a).flags & kObjEffVisible);
    }
}

// ---- carry, attach and the bursts --------------------------------------------------

namespace {
// A carrier with the rotation m (4096 = 1.0) at (100, 200, 300).
GuestAddr Carrier(const i16 (&m)[3][3]) {
    // The matrix goes straight into the record instead of being built from angles, so the test can
    // use values that no yaw would give, such as the shrinking one called half.
    const GuestAddr c = ObjectSlot(5);
    Obj_Init(5);
    ObjectRecord& o = ObjAt(c);
    std::memcpy(o.world.m, m, sizeof(m));
    o.x = 100;
    o.y = 200;
    o.z = 300;
    return c;
}
}  // namespace

TEST_F(ObjectEffects, AttachAndCarryMoveThePieceIntoTheCarriersFrame) {
    const i16 quarter[3][3] = {{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}};
    const i16 half[3][3] = {{2048, 0, 2048}, {0, -4096, 0}, {-2048, 0, 2048}};
    struct Case {
        const char* name;
        // Points at the first row of one of the arrays above, which loses the row count; the
        // memcpy below restores a full 3 x 3 array for Carrier.
        const i16 (*m)[3];
        bool with;
    };
    for (const Case& c : {Case{"quarter", quarter, true}, Case{"half", half, true}, Case{"none", quarter, false}}) {
        // The same move is checked through two lists: step 1 is ObjEff_Attach in area 2 and
        // ObjEff_Carry in area 3.
        for (const auto& kind : {std::pair<u32, i8>{2, 16}, std::pair<u32, i8>{3, 16}}) {
            SetUp();
            kAreaTables[kind.first](0);
            i16 m[3][3];
            std::memcpy(m, c.m, sizeof(m));
            const GuestAddr carrier = Carrier(m);
            const GuestAddr a = Place(0, kind.second);
            R(a).step = 1;
            R(a).x = 40;
            R(a).y = -80;
            R(a).z = 120;
            R(a).carrier = c.with ? carrier : 0;
            Frame();
            const i32 v[3] = {40, -80, 120};
            i32 want[3] = {40, -80, 120};
            if (c.with) {
                for (u32 r = 0; r < 3; ++r) {
                    const i32 sum = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
                    // Matrix times position, scaled down by 4096, plus the carrier's place. For
                    // quarter, (40, -80, 120) turns into (120, -80, -40) and ends at (220, 120,
                    // 260).
                    want[r] = (sum >> 12) + (r == 0 ? 100 : r == 1 ? 200 : 300);
                }
            }
            EXPECT_EQ(R(a).x, want[0]) << c.name << kind.first;
            EXPECT_EQ(R(a).y, want[1]);
            EXPECT_EQ(R(a).z, want[2]);
            // The carrier is dropped once the position is in world terms; if it stayed, the
            // carrier's frame would be applied a second time.
            EXPECT_EQ(R(a).carrier, 0u);
            // The lit piece steps on in any case; a burst waits for its carrier.
            const u8 step = (kind.first == 2 || c.with) ? 2 : 1;
            EXPECT_EQ(R(a).step, step) << c.name << kind.first;
        }
    }
}

TEST_F(ObjectEffects, ABurstWithoutACarrierWaitsForEver) {
    Area9_SetTables();
    const GuestAddr a = Place(0, 16);
    // Step 1 is the carry step, which moves on only when there is a carrier, so the record keeps
    // its slot for as long as none is set.
    R(a).step = 1;
    Frame(50);
    EXPECT_EQ(R(a).step, 1);
    EXPECT_TRUE(InUse(a));
}

TEST_F(ObjectEffects, TheMoveStepGoesAlongTheRecordsOwnFrame) {
    Area3_SetTables();
    const GuestAddr a = Place(0, 16);
    R(a).step = 2;
    R(a).yaw = 1024;
    R(a).vel_z = 300;
    Frame();  // the rotation is built after the step: the placed record's is still 0
    EXPECT_EQ(R(a).x, 0);
    EXPECT_EQ(R(a).z, 0);
    Frame();
    // A quarter turn about y takes the local z speed onto the x axis, so all 300 shows up in x.
    // The absolute value leaves the direction of the turn open.
    EXPECT_EQ(std::abs(R(a).x), 300);
    EXPECT_EQ(R(a).z, 0);
}

TEST_F(ObjectEffects, BurstEndsStartASpawnerAtThePieceAndFreeIt) {
    struct Case {
        u32 area;
        GuestAddr script;
    };
    for (const Case& c : {Case{3, kBurst1Script}, Case{5, kBurst2Script}, Case{9, kBurst3Script}}) {
        SetUp();
        kAreaTables[c.area](0);
        // Makes the end marker the script's first entry, so the spawner has nothing to make and
        // can be examined as the burst left it. Byte 15 is set after the word.
        g_set_u32(c.script, kSpawnScriptEnd);
        g_set_u8(c.script + 15, 0x7F);  // far in the future: the spawner waits
        const GuestAddr a = Place(0, 16);
        R(a).step = 3;
        R(a).x = 123;
        R(a).y = -456;
        R(a).z = 789;
        Frame();
        EXPECT_FALSE(InUse(a));
        GuestAddr spawner = 0;
        for (u32 i = 0; i < EffectCount(); ++i)
            if ((EffAt(EffectSlot(i)).flags & kEffInUse) && EffAt(EffectSlot(i)).type == 6) spawner = EffectSlot(i);
        ASSERT_NE(spawner, 0u) << c.area;
        EXPECT_EQ(SpawnerAt(spawner).spawn_flags, 32u);
        EXPECT_EQ(SpawnerAt(spawner).extra, 0x00387EC0u);
        EXPECT_EQ(EffAt(spawner).x, 123);
        EXPECT_EQ(EffAt(spawner).y, -456);
        EXPECT_EQ(EffAt(spawner).z, 789);
    }
}

// ---- the light -------------------------------------------------------------------

TEST_F(ObjectEffects, ALitPieceStartsTheLightControllerAndGoes) {
    Area2_SetTables();
    const GuestAddr a = Place(0, 16);
    // Step 3 is ObjEff_AddLight; the record is put there directly so that the attach and move
    // steps can't change its position first.
    R(a).step = 3;
    R(a).x = 500;
    R(a).y = -600;
    R(a).z = 700;
    Frame();
    GuestAddr s = 0;
    for (u32 i = 0; i < StageEffCount(); ++i)
        if (StageEffAt(StageEffSlot(i)).flags & kStageEffInUse) s = StageEffSlot(i);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(StageEffAt(s).kind, 2);
    EXPECT_EQ(StageEffAt(s).step, 0);
    EXPECT_EQ(g_u32(s + 0x0C), kLightScript);
    EXPECT_EQ(g_u32(s + 0x14), a);
    EXPECT_EQ(g_u32(s + 0x18), 4u);
    EXPECT_EQ(g_u32(s + 0x1C), 0x00397EC1u);
    EXPECT_EQ(R(a).step, 4);
    // The piece is freed before the controller first runs, and yet the glow and the sparks below
    // must still appear at its place.
    Frame();
    EXPECT_FALSE(InUse(a));

    // The controller from the next stage-effect pass: the glow at once, the
    // two sparks three frames on, then the controller ends.
    auto live = [](u8 type) {
        std::vector<GuestAddr> v;
        for (u32 i = 0; i < EffectCount(); ++i) {
            const EffectObject& e = EffAt(EffectSlot(i));
            if ((e.flags & kEffInUse) && e.type == type) v.push_back(EffectSlot(i));
        }
        return v;
    };
    Eff_RunAll();
    const auto glow = live(3);
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(EffAt(glow[0]).look, 4);
    EXPECT_EQ(EffAt(glow[0]).x, 500);
    EXPECT_EQ(EffAt(glow[0]).y, -600);
    EXPECT_EQ(EffAt(glow[0]).z, 700);
    EXPECT_EQ(EffAt(glow[0]).size_x, 16);
    // The sparks carry frame 3 in the script. The first pass handled frame 0, so these two passes
    // must stay empty and the fourth brings both sparks.
    Eff_RunAll();
    Eff_RunAll();
    EXPECT_TRUE(live(1).empty());
    Eff_RunAll();
    const auto sparks = live(1);
    ASSERT_EQ(sparks.size(), 2u);
    std::vector<i16> ys = {EffAt(sparks[0]).y, EffAt(sparks[1]).y};
    // Sorted so that the check doesn't depend on which slot each spark was given. The script's
    // offsets of -80 and 64 from the piece's -600 give -680 and -536.
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<i16>{-680, -536}));
    Eff_RunAll();  // the end marker's frame lies ahead: the controller ends on the next pass
    EXPECT_EQ(StageEffAt(s).flags & kStageEffInUse, 0);
}

TEST_F(ObjectEffects, ALitPieceWithoutAFreeStageEffectMakesNothing) {
    Area2_SetTables();
    // Takes every slot, so the search for a free one fails. The piece must leave all of them
    // untouched and still go on to step 4: the light is dropped, not tried again.
    for (u32 i = 0; i < StageEffCount(); ++i) StageEffAt(StageEffSlot(i)).flags = kStageEffInUse;
    const std::vector<u8> before = Bytes(StageEffSlot(0), StageEffCount() * kStageEffSize);
    const GuestAddr a = Place(0, 16);
    R(a).step = 3;
    Frame();
    EXPECT_EQ(Bytes(StageEffSlot(0), StageEffCount() * kStageEffSize), before);
    EXPECT_EQ(R(a).step, 4);
}

// ---- bounds ----------------------------------------------------------------------

TEST_F(ObjectEffects, MeshesOutsideGuestMemoryAreLeftAlone) {
    struct Case {
        const char* name;
        GuestAddr header;
        GuestAddr tris;
        u16 tri_count;
    };
    const GuestAddr near_end = kGuestEnd - 8;
    // Each case breaks the bounds in another way. In the last one the list starts 400 bytes before
    // the end, and it is the count of 11 that runs past it; the mesh must then be left alone
    // entirely, not coloured up to the edge.
    for (const Case& c : {Case{"header past the end", near_end, kTris, 2}, Case{"header at 0", 0, kTris, 2},
                          Case{"triangles past the end", kMesh, kGuestEnd - 60, 2},
                          Case{"count past the end", kMesh, kGuestEnd - 400, 11}}) {
        // Both kinds write into their mesh: the blink its palettes and colours, the shaded kind
        // its colours. Three frames take the blink through all its steps and the shaded kind
        // through its first shading.
        for (i8 kind : {i8{4}, i8{17}}) {
            SetUp();
            Area5_SetTables();
            if (c.header == kMesh) {
                g_ref<ObjEffMesh>(kMesh).tris = c.tris;
                g_ref<ObjEffMesh>(kMesh).tri_count = c.tri_count;
            }
            const std::vector<u8> mesh = Bytes(kMesh, kMeshBytes);
            // Wide enough to cover both bad triangle lists, at 60 and at 400 bytes before the end,
            // so a partial write there would show.
            const std::vector<u8> tail = Bytes(kGuestEnd - 512, 512);
            const GuestAddr a = Place(0, kind, 77, c.header);
            R(a).kind_data = 3;
            Frame(3);
            EXPECT_EQ(Bytes(kMesh, kMeshBytes), mesh) << c.name << int{kind};
            EXPECT_EQ(Bytes(kGuestEnd - 512, 512), tail) << c.name;
            EXPECT_TRUE(InUse(a));
        }
    }
}

TEST_F(ObjectEffects, PieceNumbersPastTheTablesFreeTheRecord) {
    struct Case {
        u32 area;
        i8 kind;
        bool during_move;
    };
    // Piece 8 is the first number past the eight rows. It is tried at the init and again during
    // the move, since each of the two steps has to check the number for itself.
    for (const Case& c : {Case{2, 9, false}, Case{2, 9, true}, Case{1, 8, false}, Case{1, 8, true}}) {
        SetUp();
        kAreaTables[c.area](0);
        // Keeps the ordinary end of the flight out of reach, so a freed record can only be due to
        // the piece number.
        ObjAt(Player()).y = 32767;
        const GuestAddr a = Place(0, c.kind, c.during_move ? 0 : 8);
        R(a).y = -3000;
        if (c.during_move) {
            Frame();
            ASSERT_TRUE(InUse(a));
            R(a).piece = 8;  // as the script's field op may write it
        }
        // A copy, not a reference: the record is freed in the next frame, and its fields must show
        // that no move was made before that.
        const ObjEffRecord before = R(a);
        Frame();
        EXPECT_FALSE(InUse(a)) << int{c.kind} << c.during_move;
        EXPECT_EQ(R(a).y, before.y);
        EXPECT_EQ(R(a).mesh, before.mesh);
        EXPECT_EQ(R(a).pitch, before.pitch);
    }
}

TEST_F(ObjectEffects, AMissingBodyPartEndsTheSetUp) {
    // A 5-part player has no hand part: the held item idles.
    Area1_SetTables();
    Obj_Free(Player());
    // Five parts are numbered 0 to 4, so part 7 doesn't exist. The character and flag below would
    // otherwise let the item be held.
    MakeBody(0, kPlayerModel, 5);
    Gs().progress.character = 0;
    Flag_Set(9, 46, 1);
    const GuestAddr held = Place(0, 16);
    Frame(3);
    EXPECT_EQ(R(held).step, 2);
    EXPECT_EQ(R(held).flags & kObjEffVisible, 0u);
    EXPECT_EQ(R(held).carrier, 0u);
    R(held).step = 1;  // a hold without the part changes nothing
    const ObjEffRecord before = R(held);
    Frame();
    EXPECT_EQ(std::memcmp(&before, &R(held), sizeof before), 0);

    // Object 1 without parts, and a room with only the player: the flung piece goes.
    for (u32 objects_minus1 : {7u, 0u}) {
        SetUp();
        Area4_SetTables();
        if (objects_minus1 == 0) {
            MakeRoom({.objects_minus1 = 0, .effects = 16, .stages_minus1 = 3, .obj_effs_minus12 = 20});
            Area4_SetTables();
            MakeBody(0, kPlayerModel, 15);
        } else {
            Obj_Free(ObjectSlot(1));
            MakeBody(1, kOtherModel, 3);
        }
        const GuestAddr a = Place(0, 16);
        // A marker: the record must be freed in its first frame without a new position having been
        // written to it.
        R(a).x = 5;
        Frame();
        EXPECT_FALSE(InUse(a)) << objects_minus1;
        EXPECT_EQ(R(a).x, 5);
    }
}
