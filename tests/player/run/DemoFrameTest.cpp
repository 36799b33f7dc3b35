/*
 * Calls Demo::frame directly on a headless engine and compares what it leaves behind: the demo's
 * clock, the engine's texture clock and the trace of passes and presents. The clock tests share
 * one fixture and feed time in through a fake sound channel or a recording's settings. The pass
 * tests build an engine per table row instead, because the number of heads is given at
 * construction. Recordings run with capture turned off, so they exercise timing and passes without
 * leaving pictures.
 */
#include "player/Demo.h"

#include "HeadlessEngine.h"
#include "player/ProjectSettings.h"
#include "sound/SoundChannel.h"

#include <gtest/gtest.h>

#include <memory>

// One player frame on the headless device, without a script: the clock from
// the tune or the recording, and the render passes of each stereo mode.
namespace
{
// A tune whose position the test sets.
class ClockChannel : public SoundChannel
{
public:
    // The playback calls just report success. The position moves when a test writes it or
    // setPosition is called, so no tune time passes between two frames by itself.
    bool play(bool) override { return true; }
    bool setLoop(bool) override { return true; }
    bool setFrequency(int32_t) override { return true; }
    bool stop() override { return true; }
    double getPosition() override { return position; }
    bool setVolume(float) override { return true; }
    bool setPosition(double seconds) override
    {
        position = seconds;
        return true;
    }
    double position = 0.0;
};

// Members are built in the order they are declared: engine refers to what headless holds and demo
// takes the engine's address, so this order has to stay. Destruction runs the other way, demo
// first.
struct FrameFixture : ::testing::Test
{
    explicit FrameFixture(int heads = 1) : headless(heads) {}
    HeadlessEngine headless;
    Engine& engine = *headless.engine;
    Demo demo{&engine};
    ProjectSettings settings;

    void SetUp() override { ASSERT_TRUE(headless.ready()); }

    // Records as a BMP sequence without writing anything.
    void record(int fps, int start, int end)
    {
        settings.VideoFile = "f";
        settings.VideoFps = fps;
        settings.VideoStartTime = start;
        settings.VideoEndTime = end;
        // These tests call frame() without init(), so the prefix and the capture switch are set by
        // hand.
        demo.bmpPrefix[0] = "f";
        demo.captureEnabled = false;
    }
};

using DemoClock = FrameFixture;

TEST_F(DemoClock, WithoutATuneTheTimeStaysAtZero)
{
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(demo.frame(settings));
        EXPECT_EQ(demo.time, 0.0);
    }
    EXPECT_EQ(demo.frameCount, 3);
}

TEST_F(DemoClock, TheTimeFollowsTheTuneAtTheSpeed)
{
    ClockChannel tune;
    demo.tune = &tune;
    tune.position = 2.0;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_DOUBLE_EQ(demo.time, 2.0);
    EXPECT_DOUBLE_EQ(demo.rawClock, 2.0);
    EXPECT_DOUBLE_EQ(engine.textureClock, 2.0);
    // The time is the tune's position scaled, not a sum of steps: 4.0 * 0.5 = 2.0. Adding the last
    // two seconds at half speed would give 3.0 instead.
    demo.speed = 0.5;
    tune.position = 4.0;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_DOUBLE_EQ(demo.time, 2.0);
}

TEST_F(DemoClock, PlayingBackwardsStopsAtTheStart)
{
    ClockChannel tune;
    demo.tune = &tune;
    // 5.0 * -1 would lie before the start, so the time is held at 0, the speed drops to 0 and
    // timeBase takes the tune's position. With the speed at 0, moving the tune on to 6.0 changes
    // nothing.
    demo.speed = -1.0;
    tune.position = 5.0;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_EQ(demo.time, 0.0);
    EXPECT_EQ(demo.speed, 0.0);
    EXPECT_EQ(demo.timeBase, 5.0);
    tune.position = 6.0;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_EQ(demo.time, 0.0);
}

TEST_F(DemoClock, ANewTuneLetsTheTimeRunOnFromWhereItWas)
{
    ClockChannel first, second;
    demo.tune = &first;
    first.position = 3.0;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_DOUBLE_EQ(demo.time, 3.0);
    demo.tune = &second;
    // The second tune stands at 0 while the time is 3.0. The rebase keeps 3.0 and counts the new
    // tune from there, so its 1.5 s give 4.5.
    demo.rebaseClock = true;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_DOUBLE_EQ(demo.time, 3.0);
    second.position = 1.5;
    ASSERT_TRUE(demo.frame(settings));
    EXPECT_DOUBLE_EQ(demo.time, 4.5);
}

TEST_F(DemoClock, ARecordingRunsOnTheFrameCountAndEndsAtItsEnd)
{
    ClockChannel tune;
    // Far outside the recorded span of 2 to 3 s, so a time taken from the tune would show at once.
    tune.position = 100.0;
    demo.tune = &tune;
    record(10, 2, 3);
    const int64_t presents = demo.trace.presents;
    for (int frame = 0; frame < 10; ++frame)
    {
        ASSERT_TRUE(demo.frame(settings));
        // Fractions of a second too: the clock does not stand between seconds.
        EXPECT_DOUBLE_EQ(demo.time, 2.0 + frame / 10.0);
        // Animated textures follow the recording, not the tune playing meanwhile.
        EXPECT_DOUBLE_EQ(engine.textureClock, demo.time);
        EXPECT_FALSE(demo.quit);
    }
    EXPECT_EQ(demo.trace.presents, presents + 10);
    // Frame 10 is at the end time: nothing more is drawn.
    EXPECT_TRUE(demo.frame(settings));
    // The end is told through quit; the return value stays true, and the frame that finds the end
    // is not counted.
    EXPECT_TRUE(demo.quit);
    EXPECT_EQ(demo.trace.presents, presents + 10);
    EXPECT_EQ(demo.frameCount, 10);
}

// Render passes: mask and clear of each pass, presents per frame.
struct PassCase
{
    const char* name;
    int heads;
    int32_t stereoMode;
    bool recording;
    int passes;
    // The loop compares the first `passes` entries; rows with one pass fill in the second just to
    // complete the arrays.
    uint32_t masks[2];
    bool cleared[2];
    int presents;
};

// googletest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's bytes.
void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemoPasses : public ::testing::TestWithParam<PassCase>
{
};

TEST_P(DemoPasses, Table)
{
    const PassCase& c = GetParam();
    HeadlessEngine headless(c.heads);
    ASSERT_TRUE(headless.ready());
    Engine& engine = *headless.engine;
    engine.stereoMode = c.stereoMode;
    Demo demo(&engine);
    ProjectSettings settings;
    if (c.recording)
    {
        settings.VideoFile = "f";
        settings.VideoFps = 10;
        // Recording in mode 2 takes two passes with a present for each, so both prefixes are set.
        demo.bmpPrefix[0] = demo.bmpPrefix[1] = "f";
        demo.captureEnabled = false;
    }
    EXPECT_EQ(demo.passCount(settings), c.passes);
    ASSERT_TRUE(demo.frame(settings));
    for (int pass = 0; pass < c.passes; ++pass)
    {
        EXPECT_EQ(demo.trace.masks[pass], c.masks[pass]) << "pass " << pass;
        EXPECT_EQ(demo.trace.cleared[pass], c.cleared[pass]) << "pass " << pass;
    }
    EXPECT_EQ(demo.trace.presents, c.presents);
    // The overlays always draw with every channel.
    EXPECT_EQ(engine.colourWriteMask, 15u);
}

// The anaglyph masks 9 (1 + 8) and 14 (2 + 4 + 8) together cover all four bits of 15. Its second
// pass must not clear, or the first picture would be lost before the single present. Mode 2 needs
// its second pass just while recording.
INSTANTIATE_TEST_SUITE_P(
    StereoModes, DemoPasses,
    ::testing::Values(PassCase{"Mono", 1, 0, false, 1, {15, 15}, {true, true}, 1},
                      PassCase{"Anaglyph", 1, 1, false, 2, {9, 14}, {true, false}, 1},
                      PassCase{"TwoFilesPlaying", 1, 2, false, 1, {15, 15}, {true, true}, 1},
                      PassCase{"TwoFilesRecording", 1, 2, true, 2, {15, 15}, {true, true}, 2},
                      PassCase{"TwoHeads", 2, 3, false, 2, {15, 15}, {true, true}, 1}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });
}  // namespace
