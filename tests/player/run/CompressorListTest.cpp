#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "platform/media/AviWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The compressors that the player program's "-help" lists for "-codec N":
// every one of them records at the size it was listed for.
namespace
{
struct ProgramRun
{
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

class CompressorList : public ::testing::Test
{
protected:
    TempDir dir;

    void SetUp() override
    {
        // A presentation of one second.
        DiskFile files;
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive((dir / "demo.sar").c_str()));
        const std::string script = "0:00.000 disablelogos 1\n0:00.000 createmeta m\n0:00.000 activemeta m\n"
                                   "0:00.000 createscene s\n0:00.000 start s\n0:01.000 stopdemo\n";
        ASSERT_TRUE(writer.create("scene.scr"));
        ASSERT_EQ(writer.write(script.data(), uint32_t(script.size())), uint32_t(script.size()));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    // The player program in the presentation's folder, headless.
    ProgramRun run(const std::string& arguments)
    {
        const std::string output = dir / "stdout.txt", errors = dir / "stderr.txt";
        const std::string command = "cd '" + dir.path() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                    "XDG_CONFIG_HOME='" + dir / "config" + "' XDG_CONFIG_DIRS='" + dir / "config" +
                                    "' '" + GLIM_PLAYER_PROGRAM + "' " + arguments + " >'" + output + "' 2>'" +
                                    errors + "'";
        ProgramRun result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = readWholeFile(output);
        result.errors = readWholeFile(errors);
        return result;
    }

    // The compressors "-help" lists at `size`, by number.
    std::map<int, std::string> listed(const std::string& size)
    {
        const ProgramRun help = run("-size " + size + " -help");
        EXPECT_EQ(help.status, 0) << help.errors;
        const std::string heading = "Video compressors for -codec N at " + size + ":\n";
        const size_t at = help.output.find(heading);
        EXPECT_NE(at, std::string::npos) << help.output;
        std::map<int, std::string> list;
        std::istringstream lines(at == std::string::npos ? "" : help.output.substr(at + heading.size()));
        int number = 0;
        std::string name;
        while (lines >> number >> name)
            list[number] = name;
        return list;
    }
};
}  // namespace

// Sizes whose width or height some encoders open at and then refuse to
// encode (AMV wants a height divisible by 16, Cirrus Logic AccuPak a width
// divisible by 4), and one that every listed encoder takes.
TEST_F(CompressorList, EveryCompressorThatHelpListsRecordsAtItsSize)
{
    for (const auto& [width, height] : {std::pair{33, 25}, std::pair{100, 75}, std::pair{64, 48}})
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        const std::map<int, std::string> list = listed(size);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.begin()->first, 1);
        EXPECT_EQ(list.rbegin()->first, int(list.size()));
        // Each one writes an AVI file of pictures of that size, as a recording does.
        for (const auto& [number, name] : list)
        {
            SCOPED_TRACE(name);
            std::string error;
            const std::string path = dir / (name + ".avi");
            auto writer = media::AviWriter::openWithSound(path, width, height, 25, name, 0, 0, &error);
            ASSERT_TRUE(writer) << error;
            const std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4, 0x80);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(writer->writeFrame(picture.data(), width, height, width * 4, &error)) << error;
            EXPECT_TRUE(writer->finish(&error)) << error;
            std::filesystem::remove(path);
        }
        // The program records with the first one by its number.
        const ProgramRun recording = run("-nosetup -s demo.sar -video film.avi -codec 1 -fps 5 -size " + size);
        EXPECT_EQ(recording.status, 0) << list.begin()->second << '\n' << recording.errors;
        EXPECT_TRUE(std::filesystem::exists(dir / "film.avi"));
        std::filesystem::remove(dir / "film.avi");
    }
}
