/*
 * Records a short scripted show through the whole player and checks the BMP files it leaves in the
 * working folder. The fixture packs the script into an archive, and each test then runs the
 * player, compares the file names with a generated list and reads pixels straight out of the
 * bytes. Two tests record into a folder that does not exist and expect the run to stop after one
 * frame.
 */
#include "RecordingFixture.h"
#include "player/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A presentation recorded as a BMP sequence, end to end and in-process: a
// test-made archive with its scene script, the player run headless at
// 64 × 48 and 10 frames a second from 0 to 5 seconds.
namespace
{
constexpr int W = 64, H = 48;

// At 10 frames a second the times are frame numbers: green from frame 10, a white flash over 20 to
// 30, a fade to blue over 30 to 40.
const char* const kScript = "0:00.000 createmeta m\n"
                            "0:00.000 activemeta m\n"
                            "0:00.000 createscene s\n"
                            "0:00.000 clear s 1 0xFFFF0000\n"
                            "0:00.000 start s\n"
                            "0:00.000 disablelogos 1\n"
                            "0:01.000 clear s 1 0xFF00FF00\n"
                            "0:02.000 flash 1.0 0xFFFFFF\n"
                            "0:03.000 fadeout 1.0 0x0000FF\n"
                            "0:04.000 stopdemo\n";

uint32_t get32(const std::string& file, size_t at)
{
    // Little-endian, lowest byte first. The cast to uint8_t comes first because a signed char of
    // 0x80 or more would otherwise spread its sign into the upper bytes.
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
           uint32_t(uint8_t(file[at + 3])) << 24;
}

// Red, green and blue of the centre pixel of a 24-bit BMP.
struct Rgb
{
    int r, g, b;
};
Rgb centreOf(const std::string& file)
{
    // Rows are stored bottom up, so picture row 24 from the top is row 48 - 1 - 24 = 23 in the
    // file.
    const size_t row = size_t(H - 1 - H / 2) * size_t(bmp::stride(W));
    const size_t at = bmp::HEADER_SIZE + row + size_t(W / 2) * 3;
    // Each pixel is stored as blue, green, red.
    return {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at])};
}

bool near(Rgb c, int r, int g, int b)
{
    return std::abs(c.r - r) <= 2 && std::abs(c.g - g) <= 2 && std::abs(c.b - b) <= 2;
}

class RecordingEndToEnd : public RecordingFixture
{
protected:
    void SetUp() override
    {
        width = W;
        height = H;
        // The script ends the run; this only guards against one that never ends.
        frameLimit = 200;
        archive(kScript);
    }

    int record(const std::string& name)
    {
        // The end at 5 s would allow 50 frames; stopdemo at 4 s comes first.
        return RecordingFixture::record({"-video", name, "-fps", "10", "-start", "0", "-end", "5"});
    }

    // The BMP files of the working folder, by name.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().extension() == ".bmp")
                names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare with the expected
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<std::string> sequence(const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k)
        names.push_back(bmp::frameName(prefix, k));
    return names;
}
}

TEST_F(RecordingEndToEnd, TheScriptRecordedFrameByFrame)
{
    ASSERT_EQ(record("f"), 0) << failure.value_or("");
    EXPECT_FALSE(failure) << *failure;
    // stopdemo runs on frame 40, which is still drawn and captured.
    EXPECT_EQ(frames, 41);
    ASSERT_EQ(files(), sequence("f", 41));

    const std::string first = readWholeFile("f0000.bmp");
    ASSERT_EQ(first.size(), size_t(bmp::HEADER_SIZE + bmp::stride(W) * H));
    EXPECT_EQ(first.substr(0, 2), "BM");
    EXPECT_EQ(get32(first, 2), uint32_t(first.size()));
    EXPECT_EQ(get32(first, 18), uint32_t(W));
    EXPECT_EQ(get32(first, 22), uint32_t(H));

    // The flash peaks halfway: frame 22 is 0.2 s in, 0.4 of the way to white, so red and blue are
    // 0.4 × 255 = 102. Frame 29 is on the way down at 0.2, giving 51. Frame 35 is half green, half
    // blue.
    const struct
    {
        int frame, r, g, b;
    } cases[] = {
        {0, 255, 0, 0},     {5, 255, 0, 0},     {15, 0, 255, 0},   {20, 0, 255, 0},
        {22, 102, 255, 102}, {25, 255, 255, 255}, {29, 51, 255, 51}, {30, 0, 255, 0}, {35, 0, 127, 128},
        {40, 0, 0, 255},
    };
    for (const auto& c : cases)
    {
        const Rgb centre = centreOf(readWholeFile(bmp::frameName("f", c.frame)));
        EXPECT_TRUE(near(centre, c.r, c.g, c.b))
            << "frame " << c.frame << ": " << centre.r << ", " << centre.g << ", " << centre.b;
    }
}

TEST_F(RecordingEndToEnd, TwoChannelStereoWritesBothEyes)
{
    stereo = true;
    // The extension is dropped from the given name, and the eye goes before the frame number.
    ASSERT_EQ(record("f.bmp"), 0) << failure.value_or("");
    std::vector<std::string> expected = sequence("f_left", 41);
    const std::vector<std::string> right = sequence("f_right", 41);
    expected.insert(expected.end(), right.begin(), right.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(near(centreOf(readWholeFile("f_right0015.bmp")), 0, 255, 0));
}

TEST_F(RecordingEndToEnd, AFrameThatCannotBeWrittenFailsTheRun)
{
    EXPECT_NE(record("nosuchfolder/f"), 0);
    EXPECT_EQ(frames, 1);
    // Stops here when there is no report, since the next line dereferences it.
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("BMP file \"nosuchfolder/f0000.bmp\" cannot be written."), std::string::npos) << *failure;
    EXPECT_TRUE(files().empty());
}

TEST_F(RecordingEndToEnd, AStereoFrameThatCannotBeWrittenIsReportedOnce)
{
    // The left eye fails first; the right eye of that frame adds no second report.
    stereo = true;
    EXPECT_NE(record("nosuchfolder/f"), 0);
    EXPECT_EQ(frames, 1);
    ASSERT_TRUE(failure);
    // The fixture keeps only the latest report, so one for the right eye would replace this text
    // and fail the check.
    EXPECT_NE(failure->find("BMP file \"nosuchfolder/f_left0000.bmp\" cannot be written."), std::string::npos)
        << *failure;
    EXPECT_TRUE(files().empty());
}
