#include "ChildProgram.h"
#include "TestSupport.h"
#include "player/export/VideoExporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A recording of the sample stopped by SIGINT while its first frame still
// loads, through the player program: it says it stopped before its first
// frame, writes no file, leaves an earlier one alone and exits with status
// 1. The program used holds its first scene load until the signal has come
// (tests/player/run/driver), so the signal lands during loading every time.
TEST(InterruptedLoading, ARecordingStoppedBeforeItsFirstFrameSaysSoAndFails)
{
    ASSERT_TRUE(std::filesystem::exists(GLIM_SAMPLE_ARCHIVE)) << GLIM_SAMPLE_ARCHIVE;
    std::map<std::string, int> codecs;
    listVideoCodecs(64, 48, codecs);
    ASSERT_TRUE(codecs.count("ffv1"));
    struct Case
    {
        const char* what;
        std::vector<std::string> output;
    };
    const std::vector<Case> cases = {
        {"BMP images", {"-video", "rec/f", "-fps", "5"}},
        {"an AVI file", {"-video", "rec/film.avi", "-codec", std::to_string(codecs["ffv1"]), "-fps", "25"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("rec/film.avi", "an earlier film");
        std::vector<std::string> args = {"-nosetup", "-s", GLIM_SAMPLE_ARCHIVE, "-size", "64x48"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        ChildProgram program(GLIM_LOAD_HOLDING_PLAYER, args, dir.path(),
                             {"XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CONFIG_DIRS=" + (dir / "config"),
                              "XDG_STATE_HOME=" + (dir / "state"), "LC_ALL=C"},
                             dir / "said.txt", true);
        ASSERT_TRUE(program.started());
        ASSERT_EQ(program.readLine(), "loading") << readWholeFile(dir / "said.txt");
        ASSERT_EQ(kill(program.pid(), SIGINT), 0);
        EXPECT_EQ(program.exitWithin(std::chrono::minutes(1)), 1);
        const std::string said = readWholeFile(dir / "said.txt");
        EXPECT_NE(said.find("Recording stopped before its first frame: no file written.\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("Recording: "), std::string::npos) << said;
        EXPECT_EQ(filesIn(dir / "rec"), std::vector<std::string>{"film.avi"});
        EXPECT_EQ(readWholeFile(dir / "rec/film.avi"), "an earlier film");
    }
}
