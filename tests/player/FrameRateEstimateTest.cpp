#include "player/FrameRateEstimate.h"

#include <gtest/gtest.h>

#include <climits>

TEST(FrameRateEstimate, BlendsEachTenthOfASecondsRateIn)
{
    FrameRateEstimate e;
    const int64_t ms = 1'000'000;
    e.tick(5 * ms, 0);
    EXPECT_EQ(e.fps, 0.0);

    // 10 frames each 100 ms: 100 frames per second, approached step by step.
    e.tick(55 * ms, 6);  // not due yet: nothing changes
    EXPECT_EQ(e.fps, 0.0);
    e.tick(105 * ms, 10);
    EXPECT_DOUBLE_EQ(e.fps, 15.0);
    e.tick(205 * ms, 20);
    EXPECT_DOUBLE_EQ(e.fps, 15.0 * 0.85 + 15.0);
    for (int i = 3; i < 200; ++i)
        e.tick((5 + 100 * i) * ms, 10 * i);
    EXPECT_NEAR(e.fps, 100.0, 1e-6);

    // A tick that comes late (the loop was busy for 250 ms) still measures 100.
    const int64_t last = (5 + 100 * 199) * ms;
    e.tick(last + 250 * ms, 10 * 199 + 25);
    EXPECT_NEAR(e.fps, 100.0, 1e-6);
}

TEST(FrameRateEstimate, TheFrameCounterMayWrap)
{
    FrameRateEstimate e;
    e.tick(0, INT_MAX - 4);
    e.tick(100'000'000, INT_MIN + 5);  // ten frames later
    EXPECT_DOUBLE_EQ(e.fps, 15.0);
}
