// Matrices to angles, the two blends, the player's two layers, root motion,
// re-anchoring and the player's reset.
#include <gtest/gtest.h>

#include <random>

#include "anim_fixture.h"
#include "gfx/core/geometry.h"
#include "guest/heap.h"

namespace {

using namespace anim_test;

// Each of the first three addresses has 8 bytes, room for one i16 triple of 6 bytes; kM comes last
// so that the matrix has free space after it.
constexpr GuestAddr kA = 0x670000, kB = 0x670008, kOut = 0x670010, kM = 0x670020;

// The signed 12-bit difference of two angles.
i32 AngleGap(i32 a, i32 b) {
    // The mask brings the difference into 0..4095 and the fold makes the upper half negative. For
    // 10 and 4090 the masked value is 16; the other way round it is 4080, which becomes -16.
    // Angles on either side of the turn therefore count as close.
    const i32 d = (a - b) & 0xFFF;
    return d >= 2048 ? d - 4096 : d;
}
void ExpectAnglesNear(const Vec& got, const Vec& want, i32 tolerance, const char* what) {
    for (u32 c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(AngleGap(got[c], want[c])), tolerance)
            << what << " c" << c << ": " << got[c] << " vs " << want[c] << " (" << want[0] << ", " << want[1] << ", "
            << want[2] << ")";
}

class AnimLayers : public AnimTest {};

// Pitches of up to 989 units: closer to a quarter turn the 4.12 matrix
// keeps so little of the yaw and roll (cos x below 0.04) that the
// recovered angles stray by 5.
constexpr i32 kPitchRange = 989;

TEST_F(AnimLayers, MatrixToAnglesGivesBackTheAnglesOfAYxzRotation) {
    std::mt19937 rng(22);
    std::uniform_int_distribution<i32> x(-kPitchRange, kPitchRange), any(0, 4095);
    for (int i = 0; i < 2000; ++i) {
        const Vec a{x(rng), any(rng), any(rng)};
        Put(kA, a);
        RotMatrixYXZ(kA, kM);
        Matrix_ToAngles(kM, kOut);
        ExpectAnglesNear(Get(kOut), a, 4, "angles");
        // Stops at the first bad triple, so that one fault does not print up to 2000 reports.
        if (HasFailure()) return;
    }
    // The conversions must give back all the scratch memory they take; a depth above 0 here would
    // mean that some call left a block behind.
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(AnimLayers, TheMatrixBlendAtItsEndsGivesItsOperands) {
    std::mt19937 rng(7);
    // Yaw and roll go beyond a turn on both sides, while the blended angles must still come out in
    // 0..4095.
    std::uniform_int_distribution<i32> x(-kPitchRange, kPitchRange), any(-5000, 5000);
    for (int i = 0; i < 500; ++i) {
        const Vec a{x(rng), any(rng), any(rng)}, b{x(rng), any(rng), any(rng)};
        for (auto [w, want] : {std::pair{0, a}, {4096, b}}) {
            // Both operands are written again for each weight, so the second result cannot depend
            // on what the first call left in memory.
            Put(kA, a);
            Put(kB, b);
            Anim_BlendMatrix(kA, kB, kOut, w);
            const Vec out = Get(kOut);
            for (i32 c : out) EXPECT_TRUE(c >= 0 && c < 4096) << c;
            ExpectAnglesNear(out, want, 4, w ? "weight 4096" : "weight 0");
        }
        if (HasFailure()) return;
    }
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(AnimLayers, TheLinearBlendGoesTheShortWayAndRewritesItsSecondOperand) {
    // A component of b more than a half turn from a is moved by a whole turn before blending: in
    // the first row 100 lies 3900 below 4000, becomes 4196, and half way gives 4098. A gap of
    // exactly 2048, as in the second row, is left alone. In the last two rows 4000 becomes -96
    // against 10, yet at weight 4096 the output is 4000 again, because only the output is reduced
    // to 0..4095.
    struct Case {
        Vec a, b;
        i32 w;
        Vec out, b_after;
    } cases[] = {
        {{0, 100, 4000}, {200, 300, 100}, 2048, {100, 200, 2}, {200, 300, 4196}},        // 4098 wraps to 2
        {{-100, 5000, 0}, {100, 900, 2048}, 1024, {4046, 903, 512}, {4196, 900, 2048}},  // a is 3996, 904, 0
        {{10, 20, 30}, {4000, 3000, 2000}, 0, {10, 20, 30}, {-96, -1096, 2000}},
        {{10, 20, 30}, {4000, 3000, 2000}, 4096, {4000, 3000, 2000}, {-96, -1096, 2000}},
    };
    for (const Case& c : cases) {
        Put(kA, c.a);
        Put(kB, c.b);
        Anim_BlendLinear(kA, kB, kOut, c.w);
        EXPECT_EQ(Get(kOut), c.out) << c.w;
        // The moved value is stored back into b without being reduced, so a caller that uses b
        // again sees 4196 or -96 there.
        EXPECT_EQ(Get(kB), c.b_after) << c.w;
    }
}

// Three animations of a 16-part body with distinct poses and durations.
struct LayerAnims {
    // Guest addresses of the two animation records, one for each layer.
    GuestAddr a, b;
};
// The keys of a last 6, 8, 10 and 12 and those of b 10, 8, 6 and 4, so the layers change keys on
// different steps. With 15 parts a key takes 108 bytes, so four of them stay well inside the
// 0x2000 bytes between the records.
LayerAnims MakeLayerAnims(u32 parts) {
    std::vector<Key> ka, kb;
    for (i32 i = 0; i < 4; ++i) {
        ka.push_back(MakeKey(static_cast<i16>(6 + 2 * i), parts, {i, 10 * i, -i}, {20 * i, 0, 50 * i},
                             {300 * i, 4000 - 200 * i, 50}, {31, 17, 5}));
        // The first angle starts at 4090 and grows by 11 per part, so it passes 4096 from part 1
        // on; poses built from these keys have to be compared modulo a turn.
        kb.push_back(MakeKey(static_cast<i16>(10 - 2 * i), parts, {-3 * i, 5, 7 * i}, {-40 * i, 7, 10 * i},
                             {4090 - 100 * i, 20 * i, 1000 + 90 * i}, {11, 13, 3}));
    }
    return {MakeAnim(kAnims, parts, ka), MakeAnim(kAnims + 0x2000, parts, kb)};
}

TEST_F(AnimLayers, StepLayersAtWeightsZeroAndFullGivesEachLayersOwnPose) {
    // As many parts as a layer record keeps offsets for; a 16th would not be restored when the
    // layers are swapped.
    constexpr u32 kParts = 15;
    const LayerAnims anims = MakeLayerAnims(kParts);
    for (auto [w, reference] : {std::pair{0, anims.a}, {4096, anims.b}}) {
        // The player runs both layers; slot 2 runs the one that should show,
        // alone, with the same flags.
        MakeBody(0, kParts);
        MakeBody(2, kParts);
        // Clears the key left by the previous weight's run, so that both objects start from the
        // same state.
        O(0).keys[1] = 0;
        O(2).keys[1] = 0;
        constexpr u32 kFlags = kAnimLoop | kAnimRootMotion;
        Anim_StartLayers(anims.a, anims.b, 1, kFlags, 0, w);
        Anim_Start(Slot(2), reference, 1, kFlags | kAnimStartNoRootMotion, 0);
        EXPECT_EQ(PoseMod(0), PoseMod(2)) << "start, weight " << w;
        // At 2 time units a step, a's 36 units take 18 steps and b's 28 take 14, so 40 steps take
        // both layers round their loop more than twice.
        for (int s = 0; s < 40; ++s) {
            const u32 r = Anim_StepLayers(w);
            const u32 r2 = Anim_Step(Slot(2));
            // The result of the layered step follows layer b. At weight 0 the reference object
            // runs a, whose end falls on other steps, so the results are compared only at full
            // weight.
            if (w == 4096) {
                EXPECT_EQ(r, r2) << s;
            }
            EXPECT_EQ(PoseMod(0), PoseMod(2)) << "step " << s << ", weight " << w;
            // Root motion is the difference between root_pos and root_prev, so root_prev must
            // agree too, or the next step would move the two objects differently.
            EXPECT_EQ(Get(Slot(0) + offsetof(ObjectRecord, root_prev)),
                      Get(Slot(2) + offsetof(ObjectRecord, root_prev)));
            if (HasFailure()) return;
        }
    }
}

TEST_F(AnimLayers, StepLayersMovesTheRootOnlyWhileLayerBGoesOn) {
    constexpr u32 kParts = 3;
    MakeBody(0, kParts);
    const GuestAddr a = MakeAnim(kAnims, kParts,
                                 {MakeKey(4, kParts, {}, {0, 0, 0}, {}), MakeKey(4, kParts, {}, {0, 0, 100}, {})});
    const GuestAddr b = MakeAnim(kAnims + 0x1000, kParts,
                                 {MakeKey(4, kParts, {}, {0, 0, 0}, {}), MakeKey(4, kParts, {}, {0, 0, 20}, {})});
    // Without kAnimLoop, the two keys of 4 units last four steps of 2 units, which is why the
    // fourth result is 1.
    Anim_StartLayers(a, b, 0, kAnimRootMotion, 0, 2048);
    std::vector<u32> results;
    std::vector<i32> z;
    for (int s = 0; s < 4; ++s) {
        results.push_back(Anim_StepLayers(2048));
        z.push_back(O(0).z);
    }
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 1}));
    EXPECT_GT(z[1], 0);
    EXPECT_EQ(z[3], z[2]);  // the step that ends moves nothing
}

TEST_F(AnimLayers, LayerRecordsKeepTheFirstFifteenPartOffsets) {
    // One part more than a layer record holds, so that the last one shows where the copying stops.
    constexpr u32 kParts = 16;
    MakeBody(0, kParts);
    O(0).keys[1] = 0x123456;
    O(0).anim_flags = 0x1234;
    O(0).frame_carry = 1;
    O(0).shadow_height = -77;
    Anim_SaveLayer(0);
    // Taken after the save, these copies of layer 1 show that loading layer 0 leaves its neighbour
    // unchanged.
    const std::vector<u8> layer1(g_ptr(kAnimLayers + kAnimLayerStride), g_ptr(kAnimLayers + 2 * kAnimLayerStride));
    const std::vector<u8> offsets1(g_ptr(kAnimLayerParts + kAnimLayerPartStride),
                                   g_ptr(kAnimLayerParts + 2 * kAnimLayerPartStride));
    EXPECT_EQ(g_u32(kAnimLayers + 0x7C), 0x123456u);
    EXPECT_EQ(g_u16(kAnimLayers + 0x102), 0x1234);
    EXPECT_EQ(g_i16(kAnimLayers + 0x10E), -77);
    EXPECT_EQ(g_i16(kAnimLayers + 0xAA), 0);  // the carry stays with the object

    // Overwrites every offset with a marker, so that the values found after the load can only come
    // from the layer record.
    for (u32 k = 0; k < kParts; ++k) Put(PartOf(0, k) + offsetof(PartRecord, offset), {-1, -2, -3});
    O(0).keys[1] = 0;
    O(0).anim_flags = 0;
    Anim_LoadLayer(0);
    EXPECT_EQ(O(0).keys[1], 0x123456u);
    EXPECT_EQ(O(0).anim_flags, 0x1234);
    for (u32 k = 0; k < 15; ++k)
        EXPECT_EQ(Get(PartOf(0, k) + offsetof(PartRecord, offset)),
                  (Vec{10 * static_cast<i32>(k), 20 * static_cast<i32>(k), 30 * static_cast<i32>(k)}))
            << k;
    EXPECT_EQ(Get(PartOf(0, 15) + offsetof(PartRecord, offset)), (Vec{-1, -2, -3}));  // the 16th is untouched
    EXPECT_EQ(std::vector<u8>(g_ptr(kAnimLayers + kAnimLayerStride), g_ptr(kAnimLayers + 2 * kAnimLayerStride)),
              layer1);
    EXPECT_EQ(std::vector<u8>(g_ptr(kAnimLayerParts + kAnimLayerPartStride),
                              g_ptr(kAnimLayerParts + 2 * kAnimLayerPartStride)),
              offsets1);
}

TEST_F(AnimLayers, RootMotionTurnsWithTheObjectAndIsScaledInOneRoom) {
    struct Case {
        i16 yaw;
        u8 stage, room;
        i32 scale;
        Vec move;  // root movement in the animation's frame
        Vec want;  // object movement
    } cases[] = {
        {0, 0, 0, 4096, {0, 0, 100}, {0, 0, 100}},
        {1024, 0, 0, 4096, {0, 0, 100}, {100, 0, 0}},  // a quarter turn: along +x
        {2048, 0, 0, 4096, {30, -5, 100}, {-30, -5, -100}},
        {1024, 9, 3, 2048, {0, 0, 100}, {50, 0, 0}},  // (100 x 8) >> 4
        {0, 9, 3, 8192, {0, -40, 0}, {0, -80, 0}},
        {0, 9, 4, 2048, {0, 0, 100}, {0, 0, 100}},  // another room of stage 9
        {0, 3, 3, 2048, {0, 0, 100}, {0, 0, 100}},
    };
    for (const Case& c : cases) {
        ObjectRecord& o = O(1);
        // A starting position away from the origin shows that the movement is added to the
        // object's position and does not replace it.
        o.x = 1000;
        o.y = -500;
        o.z = 2000;
        o.pitch = o.roll = 0;
        o.yaw = c.yaw;
        o.scale_x = o.scale_y = o.scale_z = c.scale;
        Gs().stage = c.stage;
        Gs().room = c.room;
        // A nonzero previous position makes the movement a true difference: for the first case 109
        // - 9 gives 100.
        Put(Slot(1) + offsetof(ObjectRecord, root_prev), {7, 8, 9});
        Put(Slot(1) + offsetof(ObjectRecord, root_pos), {7 + c.move[0], 8 + c.move[1], 9 + c.move[2]});
        Anim_RootMotion(Slot(1));
        // root_move keeps the movement as the animation has it, before the turn and the scale;
        // only the object's position receives the turned and scaled one.
        EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_move)), c.move);
        EXPECT_EQ((Vec{o.x - 1000, o.y + 500, o.z - 2000}), c.want) << c.yaw << " stage " << int(c.stage);
    }
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(AnimLayers, SetReanchorsOnTheRootPartAndStartsFromTheNewKeyOne) {
    constexpr u32 kParts = 3;
    MakeBody(1, kParts);
    // The root part's world position and its saved copy differ by 10 on each axis, so the checks
    // can tell which one feeds the object's position and which its previous position.
    PartRecord& root = PartAt(O(1).parts);
    root.x = 500;
    root.y = -1700;
    root.z = 300;
    root.saved[0] = 490;
    root.saved[1] = -1690;
    root.saved[2] = 290;
    O(1).floor_layer = 1;
    const GuestAddr old_anim = MakeAnim(kAnims, kParts, {MakeKey(8, kParts, {}, {}, {})});
    const GuestAddr anim = MakeAnim(kAnims + 0x1000, kParts,
                                    {MakeKey(8, kParts, {11, 22, 33}, {0, 0, 0}, {}), MakeKey(8, kParts, {}, {}, {})});
    Anim_Start(Slot(1), old_anim, 0, 0, 0);
    Anim_Set(Slot(1), anim, 0, 0, 2);
    const ObjectRecord& o = O(1);
    // x and z come from the root part, but y becomes -1000 for floor layer 1. The remaining -700
    // of the part's -1700 goes into its offset, and the first of two blend frames goes half way
    // from there: (-700 + 22) / 2 = -339.
    EXPECT_EQ((Vec{o.x, o.y, o.z}), (Vec{500, -1000, 300}));
    EXPECT_EQ((Vec{o.prev_x, o.prev_y, o.prev_z}), (Vec{490, -1690, 290}));
    EXPECT_EQ(o.keys[0], KeyAddr(anim, kParts, 0));  // not the old animation's key
    EXPECT_EQ(o.keys[1], KeyAddr(anim, kParts, 0));
    // Re-anchored offset (11, -700, 33), then half way toward the key's (11, 22, 33).
    EXPECT_EQ(Get(o.parts + offsetof(PartRecord, offset)), (Vec{11, -339, 33}));

    MakeBody(2, 0);  // no body: nothing changes
    O(2).floor_layer = 3;
    // Compares the whole record byte by byte, so a change to any field of the bodiless object
    // would show.
    const std::vector<u8> before(g_ptr(Slot(2)), g_ptr(Slot(2)) + kObjectSize);
    Anim_Set(Slot(2), anim, 0, 0, 0);
    EXPECT_EQ(std::vector<u8>(g_ptr(Slot(2)), g_ptr(Slot(2)) + kObjectSize), before);
}

TEST_F(AnimLayers, PlayerResetClearsTheMotionBitsAndKeepsTheAnimationFlags) {
    ObjectRecord& p = O(0);
    p.state_word = 0x00030205;
    p.flags = kObjActive | kObjVisible | kObjNoWalls | kObjNoObjTest | kObjOnPart;
    p.anim_flags = kAnimLoop | kAnimNoSound | kAnimStopped;
    p.hit_marks = 3;
    p.foot_mode = 0x11;
    // All bits are set beforehand, so the expected 8 proves that every other bit of the word is
    // cleared.
    g_set_u32(Slot(0) + 0x1DC, 0xFFFFFFFF);
    Player_AnimReset();
    EXPECT_EQ(p.state_word, 1u);
    // Of the five flags set above, only kObjNoWalls and kObjNoObjTest are dropped.
    EXPECT_EQ(p.flags, kObjActive | kObjVisible | kObjOnPart);
    EXPECT_EQ(p.anim_flags, kAnimLoop | kAnimNoSound | kAnimStopped);
    EXPECT_EQ(p.hit_marks, 0);
    EXPECT_EQ(p.foot_mode, 0);
    EXPECT_EQ(g_u32(Slot(0) + 0x1DC), 8u);
}

}  // namespace
