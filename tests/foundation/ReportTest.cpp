#include "ReportCapture.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"

#include <gtest/gtest.h>

TEST(Report, LevelZeroDropsEverything)
{
    ReportCapture capture(0, false);
    reportError(REPORT_LOAD, "File not found!");
    reportError(REPORT_ASSERT, "bad", "Assertion failed");
    EXPECT_TRUE(ReportCapture::shown().empty());
    EXPECT_TRUE(lastError.empty());
}

TEST(Report, ShownAtOrAboveThreshold)
{
    ReportCapture capture(2, false);
    reportError(REPORT_LOAD, "load", "Error");
    reportError(REPORT_PARSE, "parse", "Parse Error");
    reportError(REPORT_ASSERT, "assert", "Assertion failed");
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[1].caption, "Parse Error");
}

TEST(Report, CollectingKeepsOnlyTheLastMessage)
{
    ReportCapture capture(3, true);
    reportError(REPORT_LOAD, "first");
    reportError(REPORT_LOAD, "second");
    EXPECT_STREQ(lastError.c_str(), "second");
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST(Report, AssertionIsNotEvaluatedBelowLevelThree)
{
    for (int level = 0; level <= 3; ++level)
    {
        ReportCapture capture(level, false);
        int sideEffects = 0;
        reportAssert(++sideEffects == 0 && "message");
        EXPECT_EQ(sideEffects, level >= 3 ? 1 : 0) << "level " << level;
        EXPECT_EQ(ReportCapture::shown().size(), level >= 3 ? 1u : 0u);
    }
}

TEST(Report, AssertionMessageComesFromTheQuotedText)
{
    {
        ReportCapture capture(3, false);
        const int flags = 13;
        reportAssert(flags <= 12 && "duplicated preference flags?");
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, "duplicated preference flags?");
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");
    }
    {
        ReportCapture capture(3, false);
        const int p = 0;
        reportAssert(p != 0);
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, "- internal error -");
    }
    {
        ReportCapture capture(3, true);
        lastError = "older";
        const int p = 0;
        reportAssert(p != 0);
        EXPECT_TRUE(lastError.empty());
    }
}

TEST(Profiler, ReportListsCountersWithZeroAverage)
{
    Profiler::clear();
    EXPECT_EQ(Profiler::addCounter("CompleteRenderTime"), 0);
    EXPECT_EQ(Profiler::addCounter("Clear"), 1);
    char path[] = "/tmp/glimlog-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(openLog(path));
    Profiler::report();
    openLog("/dev/null");
    std::ifstream in(path);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l1, "----------- Profiling report --------------");
    EXPECT_EQ(l2, "                     name     execs        clocks    average      min        max");
    EXPECT_EQ(l3, "CompleteRenderTime       :        0             0          0        0          0");
    std::remove(path);
    Profiler::clear();
}
