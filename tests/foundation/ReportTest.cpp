#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/Profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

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

// A failure told with the cause that was reported before it: the cause is
// in the text that is collected or shown, and on stderr only once.
TEST(Report, AFailureWithItsCauseWritesTheCauseOnce)
{
    TempDir dir;
    const std::string errFile = dir / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    {
        ReportCapture capture(3, true);
        reportError(REPORT_LOAD, "the cause");
        reportErrorWithCause(REPORT_LOAD, "Failed loading metascript!\n\"m.mts\"", lastError.c_str());
        EXPECT_STREQ(lastError.c_str(), "Failed loading metascript!\n\"m.mts\"\nthe cause");
    }
    {
        ReportCapture capture(3, false);
        reportErrorWithCause(REPORT_LOAD, "heading", "why");
        reportErrorWithCause(REPORT_LOAD, "alone", "");
        ASSERT_EQ(ReportCapture::shown().size(), 2u);
        EXPECT_EQ(ReportCapture::shown()[0].message, "heading\nwhy");
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
        EXPECT_EQ(ReportCapture::shown()[1].message, "alone");
    }
    {
        ReportCapture capture(0, true);
        reportErrorWithCause(REPORT_LOAD, "dropped", "why");
        EXPECT_TRUE(lastError.empty());
        EXPECT_TRUE(ReportCapture::shown().empty());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(readWholeFile(errFile), "[Error, collected] the cause\n"
                                      "[Error, collected] Failed loading metascript! \"m.mts\"\n"
                                      "[Error, shown] heading\n"
                                      "[Error, shown] alone\n"
                                      "[Error, dropped] dropped\n");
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
