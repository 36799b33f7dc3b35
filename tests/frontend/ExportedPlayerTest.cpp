#include "frontend/PlayerExport.h"

#include "TestSupport.h"
#include "foundation/Md5.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>

// The exported player run as a program of its own, headless, in a folder
// that holds nothing but itself.
namespace
{
struct ProgramRun
{
    int status = -1;
    std::string output;  // standard output and error together
};

ProgramRun runProgram(const std::string& folder, const std::string& program, const std::string& arguments,
               const std::string& config)
{
    const std::string command = "cd '" + folder + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                "XDG_CONFIG_HOME='" + config + "' XDG_CONFIG_DIRS='" + config + "' '" + program +
                                "' " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The digests of the BMP frames "f0000.bmp" onwards in `folder`.
std::vector<std::string> frameDigests(const std::string& folder)
{
    std::vector<std::string> digests;
    for (int k = 0;; ++k)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.bmp", k);
        if (!std::filesystem::exists(folder + name))
            break;
        const std::string bytes = readWholeFile(folder + name);
        Md5 md5;
        md5.update(bytes.data(), bytes.size());
        uint8_t digest[16];
        md5.digest(digest);
        digests.emplace_back(reinterpret_cast<const char*>(digest), 16);
    }
    return digests;
}

const char* const kRecord = "-nosetup -video f -fps 5 -start 0 -end 2";

class ExportedPlayerTest : public ::testing::Test
{
protected:
    TempDir dir;
    std::string config = folder("config");
    ScopedEnv tmpdir{"TMPDIR", folder("tmp")};
    std::string exported = folder("alone") + "/show";

    std::string folder(const std::string& name)
    {
        std::filesystem::create_directories(dir / name);
        return dir / name;
    }

    void SetUp() override
    {
        g_language = LANGUAGE_ENGLISH;
        folder("sample");
        std::filesystem::copy_file(GLIM_SAMPLE_ARCHIVE, dir / "sample/demo.sar",
                                   std::filesystem::copy_options::overwrite_existing);
        ProjectSettings settings;
        settings.SceneFile = "demo.sar";
        ASSERT_TRUE(saveProject((dir / "sample/demo.qzp").c_str(), settings));
        WorkingDir cwd(dir / "sample");
        const PlayerExportResult result = exportPlayer(settings, exported, GLIM_PLAYER_PROGRAM);
        ASSERT_TRUE(result.written) << result.failure;
    }

    // Changes one byte of the exported file, `from_end` bytes before its end.
    void flip(uint64_t at)
    {
        std::fstream file(exported, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(std::streamoff(at));
        const char c = char(file.get());
        file.seekp(std::streamoff(at));
        file.put(char(c ^ 0x5A));
    }
};
}

TEST_F(ExportedPlayerTest, PlaysItsOwnPresentationAsThePlayerPlaysTheProject)
{
    const ProgramRun own = runProgram(dir / "alone", exported, kRecord, config);
    ASSERT_EQ(own.status, 0) << own.output;
    const ProgramRun normal = runProgram(dir / "sample", GLIM_PLAYER_PROGRAM, std::string("demo.qzp ") + kRecord, config);
    ASSERT_EQ(normal.status, 0) << normal.output;
    const std::vector<std::string> frames = frameDigests(dir / "alone");
    EXPECT_EQ(frames.size(), 10u);
    EXPECT_TRUE(frames == frameDigests(dir / "sample"));
}

TEST_F(ExportedPlayerTest, ADamagedPresentationIsRefusedAndNothingElsePlays)
{
    // A copy of the sample beside it must not be played in its place.
    std::filesystem::copy_file(dir / "sample/demo.sar", dir / "alone/demo.sar");
    const uint64_t size = std::filesystem::file_size(exported);
    const uint64_t program = std::filesystem::file_size(GLIM_PLAYER_PROGRAM);
    struct Case
    {
        const char* what;
        uint64_t at;
        const char* message;
    } cases[] = {
        {"a byte of the archive", program + 100, "damaged"},
        {"the directory", size - 24 - 5, "damaged"},
    };
    for (const Case& c : cases)
    {
        SetUp();
        std::filesystem::copy_file(dir / "sample/demo.sar", dir / "alone/demo.sar",
                                   std::filesystem::copy_options::overwrite_existing);
        flip(c.at);
        const ProgramRun run = runProgram(dir / "alone", exported, kRecord, config);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(exported), std::string::npos) << c.what << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "alone/f0000.bmp")) << c.what;
        std::filesystem::remove(exported);
    }
}

TEST_F(ExportedPlayerTest, ACutOrChangedEndIsADamagedPresentationAndNothingElsePlays)
{
    // Without its end marker the file must still not pass for a plain
    // player: the sample beside it would be played in its place.
    const uint64_t program = std::filesystem::file_size(GLIM_PLAYER_PROGRAM);
    struct Case
    {
        const char* what;
        std::function<void(uint64_t size)> damage;
    } cases[] = {
        {"the last 4 bytes cut", [&](uint64_t size) { std::filesystem::resize_file(exported, size - 4); }},
        {"the last byte changed", [&](uint64_t size) { flip(size - 1); }},
        {"cut in the middle of the presentation",
         [&](uint64_t size) { std::filesystem::resize_file(exported, program + (size - program) / 2); }},
    };
    for (const Case& c : cases)
    {
        SetUp();
        std::filesystem::copy_file(dir / "sample/demo.sar", dir / "alone/demo.sar",
                                   std::filesystem::copy_options::overwrite_existing);
        c.damage(std::filesystem::file_size(exported));
        const ProgramRun run = runProgram(dir / "alone", exported, kRecord, config);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find("The presentation embedded in \"" + exported + "\" is damaged"), std::string::npos)
            << c.what << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "alone/f0000.bmp")) << c.what;
        std::filesystem::remove(exported);
    }
}
