#include "RecordingFixture.h"
#include "player/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

// A cross-fade between two scenes recorded frame by frame: from the frame
// the fade begins, every frame is the blend so far or the new scene, never
// the old one again.
namespace
{
constexpr int W = 32, H = 24;

// Before the fade the old scene, drawn last, covers the new one; while the
// fade runs the new one draws into its target.
const char* const kScript = "0:00.000 createmeta m\n"
                            "0:00.000 activemeta m\n"
                            "0:00.000 createscene new\n"
                            "0:00.000 createscene old\n"
                            "0:00.000 clear old 1 0xFFC82828\n"
                            "0:00.000 clear new 1 0xFF14B4DC\n"
                            "0:00.000 start old\n"
                            "0:00.000 start new\n"
                            "0:00.000 disablelogos 1\n"
                            "0:01.000 xfade new 1000\n"
                            "0:03.000 stopdemo\n";

struct Rgb
{
    int r, g, b;
};
constexpr Rgb OLD{200, 40, 40}, NEW{20, 180, 220};

Rgb centreOf(const std::string& file)
{
    const size_t row = size_t(H - 1 - H / 2) * size_t(bmp::stride(W));
    const size_t at = bmp::HEADER_SIZE + row + size_t(W / 2) * 3;
    if (file.size() < at + 3)
        return {-1, -1, -1};
    return {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at])};
}

// The picture at `p` of the way from the old scene to the new.
Rgb blend(double p)
{
    auto mix = [p](int a, int b) { return int(a + (b - a) * p + 0.5); };
    return {mix(OLD.r, NEW.r), mix(OLD.g, NEW.g), mix(OLD.b, NEW.b)};
}

bool near(Rgb c, Rgb e)
{
    return std::abs(c.r - e.r) <= 2 && std::abs(c.g - e.g) <= 2 && std::abs(c.b - e.b) <= 2;
}

class CrossFadeRecording : public RecordingFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        width = W;
        height = H;
        // The script ends the run; this only guards against one that never ends.
        frameLimit = 100;
        archive(kScript);
    }

    int record(int fps)
    {
        return RecordingFixture::record({"-video", "f", "-fps", std::to_string(fps), "-start", "0", "-end", "5"});
    }
};
}

TEST_P(CrossFadeRecording, NoFrameOfTheOldSceneAfterTheFadeHasBegun)
{
    const int fps = GetParam();
    ASSERT_EQ(record(fps), 0) << failure.value_or("");
    EXPECT_FALSE(failure) << *failure;
    // stopdemo runs on the frame at 3 s, which is still recorded.
    ASSERT_EQ(frames, 3 * fps + 1);
    bool begun = false;
    for (int frame = 0; frame < frames; ++frame)
    {
        const double t = double(frame) / fps;
        const double p = std::clamp(t - 1.0, 0.0, 1.0);
        const Rgb centre = centreOf(readWholeFile(bmp::frameName("f", frame)));
        SCOPED_TRACE(testing::Message() << fps << " frames a second, frame " << frame << " at " << t << " s: "
                                        << centre.r << ", " << centre.g << ", " << centre.b);
        EXPECT_TRUE(near(centre, blend(p)));
        if (begun)
        {
            EXPECT_FALSE(near(centre, OLD));
        }
        begun = begun || t > 1.0;
    }
}

INSTANTIATE_TEST_SUITE_P(FramesASecond, CrossFadeRecording, ::testing::Values(4, 7));
