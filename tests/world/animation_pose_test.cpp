// The interpolated pose: keys reached exactly at their ends, the Hermite
// curve against a double-precision model and to the bit against an
// integer curve, the unwrapping of angles, the ease-in blend, and the data
// cases that must not fault.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "anim_fixture.h"

namespace {

using namespace anim_test;

// Sets the four keys, the key index and the time of object 1 by hand, as a
// step would leave them, and applies the frame.
void ApplyAt(u32 parts, GuestAddr anim, const std::array<u32, 4>& keys, u32 index, u32 count, i16 time, u32 step = 2) {
    ObjectRecord& o = O(1);
    for (u32 i = 0; i < 4; ++i) o.keys[i] = KeyAddr(anim, parts, keys[i]);
    o.anim_first_key = KeyAddr(anim, parts, 0);
    o.key_index = static_cast<i16>(index);
    o.key_count = static_cast<u16>(count);
    o.key_time = time;
    Anim_ApplyFrame(Slot(1), step);
}

// The textbook cubic Hermite between p1 and p2 with the duration-weighted
// tangents, in doubles.
double Hermite(double p0, double p1, double p2, double p3, double d0, double d1, double d2, double t, bool first,
               bool last) {
    const double m1 = first ? p2 - p1 : ((p1 - p0) * d1 + (p2 - p1) * d0) / (d0 + d1);
    const double m2 = last ? p3 - p2 : ((p3 - p2) * d1 + (p2 - p1) * d2) / (d1 + d2);
    const double s = t / d1, s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * p2 + (s3 - s2) * m2;
}

class AnimPose : public AnimTest {};

TEST_F(AnimPose, TimeZeroIsTheCurrentKeyAndTheKeysEndIsTheNext) {
    constexpr u32 kParts = 3;
    const GuestAddr anim = MakeAnim(kAnims, kParts,
                                    {MakeKey(10, kParts, {5, -7, 9}, {100, 200, -300}, {100, 3000, 4000}, {7, 11, 13}),
                                     MakeKey(14, kParts, {-50, 70, 90}, {-400, 900, 1200}, {300, 2500, 100}, {5, 3, 1}),
                                     MakeKey(6, kParts, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}),
                                     MakeKey(8, kParts, {1, 2, 3}, {4, 5, 6}, {2000, 2000, 2000})});
    MakeBody(1, kParts);
    struct Case {
        u32 index;
        i16 time;
        u32 want_key;
    } cases[] = {{1, 0, 1}, {1, 14, 2}, {0, 0, 0}, {0, 10, 1}, {2, 6, 3}};
    for (const Case& c : cases) {
        const u32 k1 = c.index;
        ApplyAt(kParts, anim, {k1 ? k1 - 1 : 0, k1, k1 + 1, std::min(k1 + 2, 3u)}, c.index, 4, c.time);
        const GuestAddr want = KeyAddr(anim, kParts, c.want_key);
        std::vector<Vec> pose = PoseMod(1);
        EXPECT_EQ(pose[0], Get(want + 4)) << c.index << " " << c.time;
        EXPECT_EQ(pose[1], Get(want + 10)) << c.index << " " << c.time;
        for (u32 p = 0; p < kParts; ++p) {
            Vec a = Get(want + 16 + 6 * p);
            for (i32& x : a) x &= 0xFFF;
            EXPECT_EQ(pose[2 + p], a) << c.index << " " << c.time << " part " << p;
        }
        EXPECT_EQ(O(1).key_time, c.time + 2);
    }
}

TEST_F(AnimPose, AnAngleCrossingTheTurnGoesTheShortWayForward) {
    const GuestAddr anim = MakeAnim(kAnims, 1,
                                    {MakeKey(16, 1, {}, {}, {4000, 100, 0}), MakeKey(16, 1, {}, {}, {100, 4000, 0})});
    MakeBody(1, 1);
    i32 last_x = 4000, last_y = 100 + 4096;
    for (i16 t = 0; t <= 16; t += 2) {
        ApplyAt(1, anim, {0, 0, 1, 1}, 0, 2, t);
        const Vec a = Get(PartOf(1, 0) + offsetof(PartRecord, pitch));
        EXPECT_GE(a[0], last_x) << t;  // 4000 up through 4096 to 4196
        EXPECT_LE(a[0], 4196) << t;
        EXPECT_LE(a[1], last_y) << t;  // 100 down through 0 to -96
        EXPECT_GE(a[1], -96) << t;
        last_x = a[0];
        last_y = a[1];
    }
    EXPECT_EQ(last_x, 4196);
    EXPECT_EQ(last_y, -96);
}

TEST_F(AnimPose, TheUnwrappingChainComparesKeyZeroWithKeyTwoAndKeyThreeWithKeyZero) {
    // p1 2000, p2 3100 stay; p0 1000 lies beyond a half turn from p2 (not
    // from p1) and becomes 5096; p3 2900 then lies beyond a half turn from
    // the moved p0 (not from p2) and becomes 6996.
    const GuestAddr anim = MakeAnim(kAnims, 1,
                                    {MakeKey(10, 1, {}, {}, {1000, 0, 0}), MakeKey(12, 1, {}, {}, {2000, 0, 0}),
                                     MakeKey(8, 1, {}, {}, {3100, 0, 0}), MakeKey(10, 1, {}, {}, {2900, 0, 0})});
    MakeBody(1, 1);
    for (i16 t = 0; t <= 12; t += 2) {
        ApplyAt(1, anim, {0, 1, 2, 3}, 1, 4, t);
        const double want = Hermite(5096, 2000, 3100, 6996, 10, 12, 8, t, false, false);
        EXPECT_NEAR(g_i16(PartOf(1, 0) + offsetof(PartRecord, pitch)), want, 2.0) << t;
    }
}

TEST_F(AnimPose, AtRandomTimesThePoseFollowsTheHermiteCurve) {
    std::mt19937 rng(24);
    // Positions change by less than 2000 from key to key; angles by less than
    // 682, so that any two of the four keys lie within a half turn and the
    // unwrapping gives back the continuous values.
    std::uniform_int_distribution<i32> dur(1, 40), step(-1999, 1999), turn(-681, 681), angle(0, 4095),
        pos(-12000, 12000);
    constexpr u32 kParts = 4;
    MakeBody(1, kParts);
    for (int round = 0; round < 400; ++round) {
        // Four keys whose values change by less than 2000 from key to key.
        std::vector<Key> keys;
        std::vector<std::vector<double>> values(4);
        i32 durations[4];
        for (u32 i = 0; i < 4; ++i) durations[i] = dur(rng);
        std::vector<Vec> base(kParts + 2);
        for (u32 m = 0; m < kParts + 2; ++m)
            for (i32& c : base[m]) c = m >= 2 ? angle(rng) : pos(rng);
        std::vector<std::vector<Vec>> poses(4, base);
        for (u32 i = 1; i < 4; ++i)
            for (u32 m = 0; m < kParts + 2; ++m)
                for (u32 c = 0; c < 3; ++c) poses[i][m][c] = poses[i - 1][m][c] + (m >= 2 ? turn(rng) : step(rng));
        for (u32 i = 0; i < 4; ++i) {
            Key k{static_cast<i16>(durations[i]), poses[i]};
            for (u32 m = 2; m < kParts + 2; ++m)
                for (i32& c : k.pose[m]) c &= 0xFFF;  // stored modulo a turn
            keys.push_back(k);
        }
        const GuestAddr anim = MakeAnim(kAnims, kParts, keys);
        const u32 index = static_cast<u32>(round % 3);  // 0: first key, 2: the last of 3
        const u32 count = index == 2 ? 3 : 4;
        const i16 t = static_cast<i16>(std::uniform_int_distribution<i32>(0, durations[1])(rng));
        ApplyAt(kParts, anim, {0, 1, 2, 3}, index, count, t);
        const std::vector<Vec> got = PoseOf(1);
        for (u32 m = 0; m < kParts + 2; ++m)
            for (u32 c = 0; c < 3; ++c) {
                const double want = Hermite(poses[0][m][c], poses[1][m][c], poses[2][m][c], poses[3][m][c],
                                            durations[0], durations[1], durations[2], t, index == 0,
                                            index == count - 1);
                double diff = got[m][c] - want;
                if (m >= 2) diff = std::remainder(diff, 4096.0);  // the same angle a turn apart
                ASSERT_LE(std::fabs(diff), 2.0) << "round " << round << " vector " << m << " c " << c;
            }
    }
}

// The integer curve, written out term by term in 32-bit wrapping
// arithmetic: division truncates, by 0 gives 0, INT_MIN by -1 wraps.
i32 W(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }
i32 GameDiv(i32 a, i32 b) { return b == 0 ? 0 : W(static_cast<i64>(a) / b); }
i32 GameCurve(i32 p0, i32 p1, i32 p2, i32 p3, i32 d0, i32 d1, i32 d2, i32 time, bool first, bool last) {
    const i32 s = GameDiv(W(static_cast<i64>(static_cast<u32>(time) << 14)), d1);
    const i32 s2 = W(i64{s} * s) >> 14, s3 = W(i64{s} * s2) >> 14;
    const i32 dp = W(i64{p2} - p1);
    const i32 t1 = first ? dp : GameDiv(W(i64{W(i64{p1} - p0)} * d1 + i64{dp} * d0), d0 + d1);
    const i32 t2 = last ? W(i64{p3} - p2) : GameDiv(W(i64{W(i64{p3} - p2)} * d1 + i64{dp} * d2), d1 + d2);
    const i32 a = W(i64{s} * t1);
    const i32 b = W(i64{s2} * W(i64{W(3 * i64{dp})} - W(2 * i64{t1}) - t2));
    const i32 c = W(i64{s3} * W(i64{t1} + t2 - W(2 * i64{dp})));
    return W(i64{p1} + (W(i64{a} + b + c) >> 14));
}
// An angle of the four keys modulo a turn, unwrapped in the chain p2 toward
// p1, p0 toward p2, p3 toward p0.
i32 Unwrapped(i32 v, i32 ref) { return v - ref > 2048 ? v - 4096 : (ref - v > 2048 ? v + 4096 : v); }

// Whole-range values and durations (zero, -1 and sums of -1 among them), at
// every key position: each component is the integer curve to the bit, the
// products that overflow 32 bits wrapping as it does.
TEST_F(AnimPose, EveryComponentIsTheIntegerCurveToTheBit) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<i32> any(-32768, 32767), pick(0, 7);
    const i16 kDurations[] = {0, -1, 1, 2, 40, 300, -7, 32767};
    constexpr u32 kParts = 5;
    MakeBody(1, kParts);
    for (int round = 0; round < 600; ++round) {
        std::vector<Key> keys;
        for (u32 i = 0; i < 4; ++i) {
            Key k{round % 3 == 0 ? kDurations[pick(rng)] : static_cast<i16>(any(rng)), {}};
            for (u32 m = 0; m < kParts + 2; ++m) k.pose.push_back({any(rng), any(rng), any(rng)});
            keys.push_back(k);
        }
        const GuestAddr anim = MakeAnim(kAnims, kParts, keys);
        const u32 index = static_cast<u32>(round % 4), count = index == 3 ? 4 : 5;  // first, middle, last
        const i16 time = static_cast<i16>(any(rng));
        O(1).blend_left = 0;
        ApplyAt(kParts, anim, {0, 1, 2, 3}, index, count, time);
        const std::vector<Vec> got = PoseOf(1);
        const bool first = index == 0, last = index == count - 1;
        for (u32 m = 0; m < kParts + 2; ++m)
            for (u32 c = 0; c < 3; ++c) {
                i32 p[4];
                for (u32 i = 0; i < 4; ++i) p[i] = keys[i].pose[m][c];
                if (m >= 2) {
                    for (i32& v : p) v &= 0xFFF;
                    p[2] = Unwrapped(p[2], p[1]);
                    p[0] = Unwrapped(p[0], p[2]);
                    p[3] = Unwrapped(p[3], p[0]);
                }
                const i32 want = GameCurve(p[0], p[1], p[2], p[3], keys[0].duration, keys[1].duration, keys[2].duration,
                                           time, first, last);
                ASSERT_EQ(got[m][c], static_cast<i16>(want)) << "round " << round << " vector " << m << " c " << c;
            }
    }
}

TEST_F(AnimPose, AOneKeyAnimationHoldsItsKeyAndEndsAfterItsDuration) {
    constexpr u32 kParts = 2;
    for (u16 loop : {u16{0}, kAnimLoop}) {
        const GuestAddr anim = MakeAnim(kAnims, kParts, {MakeKey(6, kParts, {1, 2, 3}, {40, 50, 60}, {700, 800, 900})});
        MakeBody(1, kParts);
        O(1).keys[1] = 0;
        Anim_Start(Slot(1), anim, 0, loop, 0);
        const GuestAddr key0 = KeyAddr(anim, kParts, 0);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(O(1).keys[i], key0);
        const std::vector<Vec> pose = PoseOf(1);
        std::vector<u32> results;
        for (int s = 0; s < 6; ++s) {
            results.push_back(Anim_Step(Slot(1)));
            EXPECT_EQ(PoseOf(1), pose) << s;
            for (u32 i = 0; i < 4; ++i) EXPECT_EQ(O(1).keys[i], key0);
        }
        if (loop) EXPECT_EQ(results, (std::vector<u32>{0, 0, 1, 0, 0, 1}));
        else EXPECT_EQ(results, (std::vector<u32>{0, 0, 1, 0, 0, 0}));
    }
}

TEST_F(AnimPose, BlendFourGoesAQuarterAThirdAHalfThenAllOfTheWay) {
    constexpr u32 kParts = 2;
    const GuestAddr anim = MakeAnim(kAnims, kParts,
                                    {MakeKey(40, kParts, {1200, 400, -800}, {500, 600, 700}, {1200, 40, 4000})});
    MakeBody(1, kParts);
    Put(O(1).parts + offsetof(PartRecord, offset), {0, 0, 0});
    for (u32 k = 0; k < kParts; ++k) Put(PartOf(1, k) + offsetof(PartRecord, pitch), {0, 0, 0});
    Anim_Start(Slot(1), anim, 0, 0, 4);
    // (old x (4096 - w) + new x w) >> 12 with w = 1024, 1365, 2048, 4096.
    const i32 want_x[] = {300, 599, 899, 1200};
    const i32 want_off_z[] = {-200, -400, -600, -800};
    const i32 want_z[] = {4072, 4048, 4024, 4000};  // from 0 (= 4096) toward 4000 the short way
    for (int f = 0; f < 4; ++f) {
        if (f) Anim_Step(Slot(1));
        const std::vector<Vec> pose = PoseOf(1);
        EXPECT_EQ(pose[2][0], want_x[f]) << f;
        EXPECT_EQ(pose[3][0], want_x[f]) << f;
        EXPECT_EQ(pose[0][2], want_off_z[f]) << f;
        EXPECT_EQ(pose[1], (Vec{500, 600, 700})) << f;  // the root position is taken unblended
        EXPECT_EQ(pose[2][2], want_z[f]) << f;
        EXPECT_EQ(O(1).blend_left, 3 - f);
    }
    Anim_Step(Slot(1));
    EXPECT_EQ(PoseOf(1)[2], (Vec{1200, 40, 4000}));
}

TEST_F(AnimPose, AKeyOfDurationZeroShowsItsPoseWithoutFault) {
    constexpr u32 kParts = 1;
    const GuestAddr anim = MakeAnim(kAnims, kParts,
                                    {MakeKey(0, kParts, {1, 2, 3}, {4, 5, 6}, {100, 200, 300}),
                                     MakeKey(0, kParts, {7, 8, 9}, {10, 11, 12}, {400, 500, 600}),
                                     MakeKey(8, kParts, {0, 0, 0}, {0, 0, 0}, {0, 0, 0})});
    MakeBody(1, kParts);
    Anim_Start(Slot(1), anim, 0, 0, 0);
    EXPECT_EQ(PoseOf(1), (std::vector<Vec>{{1, 2, 3}, {4, 5, 6}, {100, 200, 300}}));
    EXPECT_EQ(Anim_Step(Slot(1)), 0u);  // the key is over at once: the next one shows
    EXPECT_EQ(PoseOf(1), (std::vector<Vec>{{7, 8, 9}, {10, 11, 12}, {400, 500, 600}}));
}

TEST_F(AnimPose, ShortBodiesAreNeverWrittenPastTheirChain) {
    constexpr u32 kParts = 5;  // the model's count; the chain holds fewer
    const GuestAddr anim = MakeAnim(kAnims, kParts, {MakeKey(8, kParts, {1, 2, 3}, {4, 5, 6}, {100, 200, 300})});
    for (u32 chain : {0u, 2u}) {
        MakeBody(1, chain);
        O(1).part_count = kParts;
        const GuestAddr next = PartSlot(1, chain);  // the pool slot after the chain
        const std::vector<u8> after_chain(g_ptr(next), g_ptr(next) + kPartSize);
        Anim_Start(Slot(1), anim, 0, 0, 0);
        EXPECT_EQ(Anim_Step(Slot(1)), 0u);
        EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_pos)), (Vec{4, 5, 6}));
        EXPECT_EQ(std::vector<u8>(g_ptr(next), g_ptr(next) + kPartSize), after_chain);
        for (u32 k = 0; k < chain; ++k)
            EXPECT_EQ(Get(PartOf(1, k) + offsetof(PartRecord, pitch)), (Vec{100, 200, 300}));
        Anim_Start(Slot(1), anim, 0, 0, 3);  // a blend reads the chain the same way
        Anim_Step(Slot(1));
    }
}

TEST_F(AnimPose, APartCountOfMinusTwoWritesNoPose) {
    const GuestAddr anim = MakeAnim(kAnims, 0, {MakeKey(8, 0, {1, 2, 3}, {4, 5, 6}, {})});
    MakeBody(1, 0);
    O(1).part_count = kAnimNoPose;
    Put(Slot(1) + offsetof(ObjectRecord, root_pos), {-1, -1, -1});
    Anim_Start(Slot(1), anim, 0, 0, 2);
    Anim_Step(Slot(1));
    EXPECT_EQ(Get(Slot(1) + offsetof(ObjectRecord, root_pos)), (Vec{-1, -1, -1}));
    EXPECT_EQ(O(1).key_time, 4);
    EXPECT_EQ(O(1).blend_left, 0);
}

}  // namespace
