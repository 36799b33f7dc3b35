#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "platform/media/AviWriter.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // The player program in the presentation's folder, headless, with
    // `environment` ("NAME=VALUE ...") set.
    ProgramRun run(const std::string& arguments, const std::string& environment = "")
    {
        const std::string output = dir / "stdout.txt", errors = dir / "stderr.txt";
        const std::string command = "cd '" + dir.path() + "' && " + environment +
                                    " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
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

// A compressor's number: its place among every installed one, from 1.
int numberOf(const std::string& name)
{
    const std::vector<std::string>& installed = media::AviWriter::installedEncoders();
    const auto at = std::find(installed.begin(), installed.end(), name);
    return at == installed.end() ? 0 : int(at - installed.begin()) + 1;
}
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
        for (const auto& [number, name] : list)
            EXPECT_EQ(number, numberOf(name)) << name;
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
        const ProgramRun recording = run("-nosetup -s demo.sar -video film.avi -codec " +
                                         std::to_string(list.begin()->first) + " -fps 5 -size " + size);
        EXPECT_EQ(recording.status, 0) << list.begin()->second << '\n' << recording.errors;
        EXPECT_TRUE(std::filesystem::exists(dir / "film.avi"));
        std::filesystem::remove(dir / "film.avi");
    }
}

// "-help" at the sizes a user records at most: each compressor has one
// number in every list, its place among all installed ones, and formats of
// fixed picture sizes are listed at those sizes.
TEST_F(CompressorList, ACompressorHasOneNumberAtEverySize)
{
    const struct
    {
        const char* size;
        std::vector<std::string> listed, notListed;
    } cases[] = {
        {"176x144", {"h261", "h263", "ffv1", "amv"}, {"dvvideo"}},
        {"352x288", {"h261", "h263", "ffv1"}, {"dvvideo"}},
        // A height not divisible by 16: no AMV.
        {"640x360", {"ffv1", "ffvhuff"}, {"amv", "h263"}},
        {"640x480", {"amv", "ffv1", "ffvhuff", "libx264", "libvpx", "libxvid", "libtheora"}, {"h261", "h263"}},
        {"720x480", {"dvvideo", "ffv1"}, {"h263"}},
        {"720x576", {"dvvideo", "ffv1"}, {"h263"}},
        {"1280x720", {"ffv1", "libx264"}, {"dvvideo"}},
        {"1920x1080", {"ffv1", "ffvhuff", "libx264"}, {"amv", "h263", "dvvideo"}},
    };
    std::map<std::string, int> numbers;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const std::map<int, std::string> list = listed(c.size);
        std::vector<std::string> names;
        for (const auto& [number, name] : list)
        {
            names.push_back(name);
            EXPECT_EQ(number, numberOf(name)) << name;
            EXPECT_EQ(numbers.emplace(name, number).first->second, number) << name;
        }
        // In number order the names are in name order.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        for (const std::string& name : c.listed)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        for (const std::string& name : c.notListed)
            EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

// A compressor chosen by its number at one size records through that
// compressor at another, whether the number comes from "-codec" or from a
// project's "VideoCompressor".
TEST_F(CompressorList, ANumberRecordsThroughItsCompressorAtEverySize)
{
    const std::map<int, std::string> atVga = listed("640x480");
    const auto ffv1 = std::find_if(atVga.begin(), atVga.end(), [](const auto& e) { return e.second == "ffv1"; });
    ASSERT_NE(ffv1, atVga.end());
    const std::string number = std::to_string(ffv1->first);
    std::ofstream(dir / "film.qzp") << "GlimmerholdVersion 1\nSceneFile \"demo.sar\"\nStereoModeEnable 0\n"
                                    << "VideoCompressor " << number << "\n";
    const struct
    {
        const char* arguments;
        const char* size;
        int width, height;
    } cases[] = {
        {"-nosetup -s demo.sar -codec ", "1920x1080", 1920, 1080},
        {"-nosetup -s demo.sar -codec ", "640x360", 640, 360},
        {"film.qzp -nosetup -fps 2 -size 1920x1080", nullptr, 1920, 1080},
    };
    for (const auto& c : cases)
    {
        const std::string arguments =
            c.size ? c.arguments + number + " -fps 2 -size " + c.size : std::string(c.arguments);
        SCOPED_TRACE(arguments);
        const ProgramRun recording = run(arguments + " -video film.avi");
        ASSERT_EQ(recording.status, 0) << recording.errors;
        const testfiles::AviFacts facts = testfiles::probeAvi(dir / "film.avi");
        EXPECT_EQ(facts.videoCodec, "ffv1");
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        std::filesystem::remove(dir / "film.avi");
    }
}

// A number whose compressor cannot record the size asked for is refused
// before the first frame, saying which compressor and which size, in the
// user's language; nothing is written and no other compressor records.
TEST_F(CompressorList, ANumberWhoseCompressorCannotRecordTheSizeIsRefused)
{
    const struct
    {
        const char* encoder;
        const char* size;
        const char* locale;
        const char* reason;
    } cases[] = {
        // H.263 does not open at that size.
        {"h263", "640x480", "C", "Compressor \"h263\" cannot record 640x480: "},
        {"h263", "640x480", "de_DE.UTF-8", "Videocodec \"h263\" kann 640x480 nicht aufnehmen: "},
        // AMV opens, then refuses every picture of a height not divisible by 16.
        {"amv", "1920x1080", "C", "Compressor \"amv\" cannot record 1920x1080: "},
        {"dvvideo", "1280x720", "C", "Compressor \"dvvideo\" cannot record 1280x720: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.encoder) + " at " + c.size + " in " + c.locale);
        ASSERT_NE(numberOf(c.encoder), 0);
        const ProgramRun recording =
            run("-nosetup -s demo.sar -video film.avi -fps 5 -codec " + std::to_string(numberOf(c.encoder)) +
                    " -size " + c.size,
                std::string("LC_ALL=") + c.locale);
        EXPECT_EQ(recording.status, 1);
        EXPECT_NE(recording.errors.find("Der gewählte Videocodec konnte nicht initialisiert werden."),
                  std::string::npos)
            << recording.errors;
        EXPECT_NE(recording.errors.find(c.reason), std::string::npos) << recording.errors;
        // No film, and no part file of one.
        for (const std::string& name : filesIn(dir.path()))
            EXPECT_NE(name.rfind("film", 0), 0u) << name;
    }
}

// FFmpeg takes no picture of 16384 × 16384, whichever the encoder: "-help"
// lists none there, the outside libraries' encoders (tried on a smaller
// picture) no more than FFmpeg's own.
TEST_F(CompressorList, NoCompressorIsListedAtASizeFfmpegTakesNoPicturesOf)
{
    const ProgramRun help = run("-size 16384x16384 -help");
    EXPECT_EQ(help.status, 0) << help.errors;
    EXPECT_NE(help.output.find("No video compressor records 16384x16384 on this machine"), std::string::npos)
        << help.output;
}

// Formats of fixed picture sizes record at those sizes through the program.
TEST_F(CompressorList, FormatsOfFixedSizesRecordAtTheirSizes)
{
    const struct
    {
        const char* encoder;
        const char* decoded;  // the codec the file names
        const char* size;
        int width, height;
    } cases[] = {
        {"h261", "h261", "176x144", 176, 144},      {"h261", "h261", "352x288", 352, 288},
        {"h263", "h263", "176x144", 176, 144},      {"h263", "h263", "352x288", 352, 288},
        {"dvvideo", "dvvideo", "720x576", 720, 576},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.encoder) + " at " + c.size);
        const ProgramRun recording = run("-nosetup -s demo.sar -video film.avi -fps 5 -codec " +
                                         std::to_string(numberOf(c.encoder)) + " -size " + c.size);
        ASSERT_EQ(recording.status, 0) << recording.errors;
        const testfiles::AviFacts facts = testfiles::probeAvi(dir / "film.avi");
        EXPECT_EQ(facts.videoCodec, c.decoded);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        // A picture every fifth of the one-second show.
        EXPECT_GE(facts.videoPackets, 5);
        std::filesystem::remove(dir / "film.avi");
    }
}
