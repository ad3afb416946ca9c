// Pacing on exact deadlines with an injected clock and an injected audio
// queue: nominal slots of max(divider, 1) / 60 s without rounding drift, a new
// schedule after falling behind, and the nudge that keeps the device's queue
// near 100 ms when the sound card's clock runs at another rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/frame_fixture.h"
#include "guest/routines.h"
#include "host/frame_loop.h"

namespace {

constexpr u64 kMs = 1000;  // a clock of 1000 ticks per second: ticks are milliseconds

// Each pass ends exactly at the last deadline, as when a pass costs nothing.
TEST(Pacer, DeadlinesFollowTheNominalRateExactly) {
    const struct {
        u32 divider;
        u64 first3[3];
        u64 after60;  // 60 passes: max(divider, 1) seconds
    } cases[] = {
        {0, {17, 34, 50}, 1000},   {1, {17, 34, 50}, 1000},   {2, {34, 67, 100}, 2000},
        {3, {50, 100, 150}, 3000}, {4, {67, 134, 200}, 4000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.divider);
        FramePacer p;
        Pacer_StartPass(p, 5000);
        u64 now = 5000, d = 0;
        for (int i = 0; i < 60; ++i) {
            d = Pacer_NextDeadline(p, now, k.divider, -1, kMs);
            if (i < 3) {
                EXPECT_EQ(d - 5000, k.first3[i]) << i;
            }
            Pacer_StartPass(p, d);  // later passes keep the schedule
            now = d;
        }
        EXPECT_EQ(d - 5000, k.after60);
    }
}

TEST(Pacer, APassBehindByUpToOneSlotCatchesUpAndOneFurtherBehindStartsAgain) {
    FramePacer p;
    Pacer_StartPass(p, 0);
    EXPECT_EQ(Pacer_NextDeadline(p, 0, 2, -1, 600), 20u);  // 600 ticks per second: a slot is 20
    // A pass ends 15 ticks late: the next deadline stays on the schedule (40),
    // so the time is made up.
    EXPECT_EQ(Pacer_NextDeadline(p, 35, 2, -1, 600), 40u);
    // Ending exactly one slot after its deadline still counts as on schedule.
    EXPECT_EQ(Pacer_NextDeadline(p, 80, 2, -1, 600), 60u);
    // More than a slot behind: no burst, the schedule restarts at now.
    EXPECT_EQ(Pacer_NextDeadline(p, 141, 2, -1, 600), 141u);
    EXPECT_EQ(Pacer_NextDeadline(p, 141, 2, -1, 600), 161u);
    // The divider of each pass sets its own slot.
    EXPECT_EQ(Pacer_NextDeadline(p, 161, 4, -1, 600), 201u);
}

TEST(Pacer, TheNudgeFollowsTheQueueAndStaysWithinAQuarterMillisecond) {
    const u64 f = 1000000;            // microsecond ticks
    const i64 quarter_ms = 250 * 60;  // in 60ths of a tick
    const struct {
        i64 queued;
        i64 nudge;
    } cases[] = {
        {-1, 0},                                // no device: no nudge
        {kPaceQueueTarget, 0},                  // 100 ms queued
        {kPaceQueueTarget + 1764, 100 * 60},    // 10 ms too much: 0.1 ms later
        {kPaceQueueTarget - 1764, -100 * 60},   // 10 ms too little: 0.1 ms earlier
        {kPaceQueueTarget + 4410, quarter_ms},  // 25 ms: the limit
        {35280 + 8192 * 4, quarter_ms},         // far above: the limit
        {0, -quarter_ms},                       // empty: the limit
    };
    for (const auto& k : cases) EXPECT_EQ(Pacer_Nudge(k.queued, f), k.nudge) << k.queued;
    // Large counters and queues stay exact (no overflow).
    EXPECT_EQ(Pacer_Nudge(0xFFFFFFFFll, 10000000000ull), 10000000000ll * 60 / 4000);
}

// A sound card whose clock runs 0.3 % fast or slow drains the queue at its
// own rate while every pass queues exactly 1470 frames (5880 bytes). With the
// nudge the queue, as measured after each mix, settles within a tenth of
// 100 ms, so it never runs dry between two passes nor reaches the 200 ms cap.
TEST(Pacer, TheNudgeKeepsTheQueueNearATenthOfASecondAgainstADriftingCard) {
    for (const double card : {1.003, 0.997}) {
        SCOPED_TRACE(card);
        const u64 f = 1000000;
        FramePacer p;
        u64 now = 0;
        Pacer_StartPass(p, now);
        double queued = 0;  // bytes; the device starts empty
        double measured_lo = 1e9, measured_hi = 0, trough = 1e9;
        for (int pass = 0; pass < 20000; ++pass) {
            queued += 1470 * 4;  // the pass's mix
            if (pass > 3000) {
                measured_lo = std::min(measured_lo, queued);
                measured_hi = std::max(measured_hi, queued);
            }
            const u64 d = Pacer_NextDeadline(p, now, 2, static_cast<i64>(queued), f);
            queued -= static_cast<double>(d - now) / f * 44100.0 * card * 4;
            if (pass > 3000) trough = std::min(trough, queued);
            queued = std::max(0.0, queued);
            now = d;
        }
        EXPECT_GT(measured_lo, 17640 * 0.85);
        EXPECT_LT(measured_hi, 17640 * 1.15);
        EXPECT_GT(trough, 0) << "the card never runs dry";
    }
}

constexpr u32 kSleeper = 0x4DD720;
u32 Sleeper(u32) {
    for (;;) Task_Sleep(1);
}
VSN_ROUTINE_TABLE(zz_test_pacing, RoutineEntry{kSleeper, Sleeper, "Test_PacingSleeper"});

TEST_F(FrameLoopTest, TheLoopWaitsForEachDeadlineAndNeverUnderVsnFast) {
    Task_Start(0, kSleeper);
    g_rec.frequency = 1000000;
    g_rec.pass_cost = 5000;  // every pass takes 5 ms before its wait
    const u64 t0 = g_rec.now;
    EXPECT_EQ(Run(3), 3u);
    ASSERT_EQ(g_rec.waits.size(), 3u);
    EXPECT_EQ(g_rec.waits[0] - t0, 33334u);
    EXPECT_EQ(g_rec.waits[1] - t0, 66667u);
    EXPECT_EQ(g_rec.waits[2] - t0, 100000u);

    // A nudge only from a device that plays: 10 ms too much sound waits 0.1 ms longer.
    g_rec.queued = kPaceQueueTarget + 1764;
    EXPECT_EQ(Run(1), 1u);
    EXPECT_EQ(g_rec.waits.back() - t0, 133334u + 100u);

    Fresh();
    Task_Start(0, kSleeper);
    Cfg().env.fast = true;
    g_rec.log_clock = true;
    EXPECT_EQ(Run(3), 3u);
    EXPECT_TRUE(g_rec.waits.empty());
    EXPECT_EQ(std::count(g_rec.log.begin(), g_rec.log.end(), "clock"), 0);
}

// The real table's queue level: no device plays under VSN_MUTE (and none is
// open before the audio device lands), so there is nothing to nudge toward.
TEST_F(FrameLoopTest, TheRealQueueLevelIsNoneWhenMuted) {
    Cfg().env.mute = true;
    EXPECT_EQ(Frame_RealCalls().audio_queued(), -1);
}

}  // namespace
