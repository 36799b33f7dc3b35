#include "player/RunPlayer.h"

#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/GfxTypes.h"
#include "player/BmpWriter.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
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

class CrossFadeRecording : public ::testing::TestWithParam<int>
{
protected:
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    std::string content = dir.write("content/.keep", "");
    WorkingDir cwd{dir / "content"};
    std::optional<std::string> failure;
    int frames = 0;
    std::ostringstream out;

    void SetUp() override
    {
        DiskFile files;
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive("demo.sar"));
        ASSERT_TRUE(writer.create("scene.scr"));
        const std::string script = kScript;
        ASSERT_EQ(writer.write(script.data(), uint32_t(script.size())), uint32_t(script.size()));
        ASSERT_TRUE(writer.close());
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    int record(int fps)
    {
        PlayerRun run;
        run.setup = [](Display& display, ProjectSettings&, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = W;
            s.windowHeight = H;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            return SetupOutcome::Play;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.afterFrame = [this](Demo& demo, Display&) {
            // The script ends the run; this only guards against one that never ends.
            if (++frames >= 100)
                demo.quit = true;
        };
        run.out = &out;
        const std::string rate = std::to_string(fps);
        const char* argv[] = {"glimmerhold", "-nosetup", "-s",  "demo.sar", "-video", "f",
                              "-fps",        rate.c_str(), "-start", "0",     "-end",   "5"};
        return runPlayer(int(std::size(argv)), argv, run);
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
