#include "foundation/Clock.h"

#include <gtest/gtest.h>

namespace
{
int64_t fixedAt42()
{
    return 42;
}

int64_t fixedAt7()
{
    return 7;
}
}

TEST(Clock, IsMonotonicNanoseconds)
{
    int64_t last = clockNanoseconds();
    for (int i = 0; i < 1000; ++i)
    {
        const int64_t now = clockNanoseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Clock, ASourceReplacesItAndIsHandedBack)
{
    EXPECT_EQ(setClockSource(&fixedAt42), nullptr) << "the steady clock reads as null";
    EXPECT_EQ(clockNanoseconds(), 42);
    EXPECT_EQ(setClockSource(&fixedAt7), &fixedAt42);
    EXPECT_EQ(clockNanoseconds(), 7);
    EXPECT_EQ(setClockSource(nullptr), &fixedAt7);
    const int64_t steady = clockNanoseconds();
    EXPECT_GT(steady, 42) << "null restores the steady clock";
    EXPECT_EQ(setClockSource(nullptr), nullptr);
}
