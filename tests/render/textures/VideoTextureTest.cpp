#include "render/textures/VideoTexture.h"

#include "TestSupport.h"
#include "TextureFixtures.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "render/textures/SequenceTexture.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <memory>

using testfiles::grey;

namespace
{
constexpr int kFrames = 50;
constexpr int kRate = 25;

// Test-made MJPEG clips of 64 × 48 at 25 frames a second, 50 frames; in
// "up.avi" frame k is grey 5k, in "down.avi" grey 250 − 5k.
struct VideoTextureTest : TextureFixture
{
    TempDir dir;
    DiskFile files{""};

    void SetUp() override
    {
        TextureFixture::SetUp();
        writeClip("up.avi", [](int k, int, int) { return grey(5 * k); });
        writeClip("down.avi", [](int k, int, int) { return grey(250 - 5 * k); });
    }

    void writeClip(const std::string& name, const testfiles::Painter& paint)
    {
        std::string error;
        ASSERT_TRUE(testfiles::video(dir / name, "mjpeg", 64, 48, kRate, kFrames, paint, &error)) << error;
    }

    std::unique_ptr<VideoTexture> loaded(const std::string& name, File& from)
    {
        auto texture = std::make_unique<VideoTexture>(engine);
        EXPECT_TRUE(texture->open(name.c_str(), from)) << name;
        texture->load();
        return texture;
    }
    std::unique_ptr<VideoTexture> loaded(const std::string& name) { return loaded(dir / name, files); }

    // The grey in the middle of what `texture` gives device `device` at
    // clock `t`; −1 when it gives nothing.
    int greyAt(VideoTexture& texture, double t, int32_t device = 0)
    {
        engine->setCurrentDevice(device);
        engine->textureClock = t;
        if (!texture.getTexture(t))
            return -1;
        const std::vector<uint32_t> texels = level0(texture, device);
        return texels.empty() ? -1 : int(texels[24 * 64 + 32] & 255);
    }

    // The middle of frame k in time.
    static double middleOf(int k) { return (k + 0.5) / kRate; }
};
}

TEST_F(VideoTextureTest, EveryHeadShowsTheFrameOfTheClock)
{
    useTwoHeads();
    auto video = loaded("up.avi");
    EXPECT_EQ(video->width, 64);
    EXPECT_EQ(video->height, 48);
    EXPECT_DOUBLE_EQ(video->videoFrameRate(), 25.0);
    EXPECT_EQ(video->frameCount(), kFrames);
    for (int k : {0, 1, 2, 7, 24, 25, 31, 48, 49})
        for (int32_t device : {0, 1})
            EXPECT_NEAR(greyAt(*video, middleOf(k), device), 5 * k, 6) << "frame " << k << " head " << device;
}

TEST_F(VideoTextureTest, FrameChoiceBeforeAfterAndAroundTheEnd)
{
    struct Case
    {
        uint32_t loopMode;
        double t;
        int expected;  // grey, −1 for no texture
    } cases[] = {
        // Before the first frame there is none.
        {SequenceTexture::LOOP_HOLD, -0.01, -1},
        // After the end the last frame is held.
        {SequenceTexture::LOOP_HOLD, middleOf(60), 245},
        {SequenceTexture::LOOP_HOLD, 1000.0, 245},
        // Looping: frame k mod 50.
        {SequenceTexture::LOOP_REPEAT, middleOf(53), 15},
        {SequenceTexture::LOOP_REPEAT, middleOf(149), 245},
        {SequenceTexture::LOOP_FIRST, middleOf(70), 0},
        {SequenceTexture::LOOP_PINGPONG, middleOf(0), 245},
    };
    for (const Case& c : cases)
    {
        auto video = loaded("up.avi");
        video->loopMode = c.loopMode;
        const int seen = greyAt(*video, c.t);
        if (c.expected < 0)
            EXPECT_EQ(seen, -1) << c.t;
        else
            EXPECT_NEAR(seen, c.expected, 6) << "mode " << c.loopMode << " at " << c.t;
    }
}

TEST_F(VideoTextureTest, ATextureWithoutPicturesGivesNothing)
{
    VideoTexture unloaded(engine);
    EXPECT_EQ(greyAt(unloaded, 0.5), -1);

    // A file that is not a video: no pictures, one log line, no report.
    TempDir logDir;
    ASSERT_TRUE(openLog((logDir / "log.txt").c_str()));
    dir.write("broken.avi", std::string(3000, 'x'));
    auto broken = loaded("broken.avi");
    openLog("/dev/null");
    EXPECT_EQ(greyAt(*broken, 0.5), -1);
    EXPECT_EQ(broken->frameCount(), 0);
    const std::string log = readWholeFile(logDir / "log.txt");
    EXPECT_NE(log.find("broken.avi"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    // A name that does not exist.
    VideoTexture missing(engine);
    EXPECT_FALSE(missing.open((dir / "nosuch.avi").c_str(), files));
    missing.load();
    EXPECT_EQ(greyAt(missing, 0.5), -1);
}

TEST_F(VideoTextureTest, TheClockMayJumpAndGoBackwards)
{
    auto video = loaded("up.avi");
    for (int k : {40, 3, 4, 30, 29, 0, 49, 12, 13, 14, 2})
        EXPECT_NEAR(greyAt(*video, middleOf(k)), 5 * k, 6) << "frame " << k;
    // Within a frame nothing changes; at its end the next one shows.
    EXPECT_NEAR(greyAt(*video, 10.0 / kRate + 0.001), 50, 6);
    EXPECT_NEAR(greyAt(*video, 11.0 / kRate - 0.001), 50, 6);
    EXPECT_NEAR(greyAt(*video, 11.0 / kRate + 0.001), 55, 6);
}

TEST_F(VideoTextureTest, AVideoInsideAnArchivePlays)
{
    const std::string bytes = readWholeFile(dir / "up.avi");
    {
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive((dir / "demo.sar").c_str()));
        ASSERT_TRUE(writer.create("videos\\clip.avi"));
        ASSERT_EQ(writer.write(bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
        ASSERT_TRUE(writer.close()) << writer.error();
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    ArchiveFile archive(&files);
    ASSERT_TRUE(archive.openArchive((dir / "demo.sar").c_str())) << archive.error();
    auto video = loaded("videos/clip.avi", archive);
    EXPECT_NEAR(greyAt(*video, middleOf(17)), 85, 6);
    EXPECT_NEAR(greyAt(*video, middleOf(2)), 10, 6);
}

TEST_F(VideoTextureTest, EachVideoShowsItsOwnFrames)
{
    auto up = loaded("up.avi");
    auto down = loaded("down.avi");
    std::unique_ptr<Texture> copy(up->clone());
    for (int k : {5, 6, 20, 44})
    {
        EXPECT_NEAR(greyAt(*up, middleOf(k)), 5 * k, 6) << k;
        EXPECT_NEAR(greyAt(*down, middleOf(k)), 250 - 5 * k, 6) << k;
        EXPECT_NEAR(greyAt(static_cast<VideoTexture&>(*copy), middleOf(k)), 5 * k, 6) << k;
    }
    // Texture drawn at different times by different videos.
    EXPECT_NEAR(greyAt(*down, middleOf(1)), 245, 6);
    EXPECT_NEAR(greyAt(*up, middleOf(30)), 150, 6);
}

TEST_F(VideoTextureTest, APictureIsUploadedOnlyWhenItChanges)
{
    auto video = loaded("up.avi");
    ASSERT_NEAR(greyAt(*video, middleOf(10)), 50, 6);
    // Overwrite the device texture: drawing the same frame again must not
    // upload the picture again, a new frame must.
    const std::vector<uint32_t> marker(64 * 48, 0xFF0000FFu);
    ASSERT_TRUE(writeTextureLevel(video->textures[0], 0, marker.data()));
    engine->textureClock = middleOf(10) + 0.01;
    ASSERT_NE(video->getTexture(0.0), nullptr);
    EXPECT_EQ(level0(*video)[0], 0xFF0000FFu);
    EXPECT_NEAR(greyAt(*video, middleOf(11)), 55, 6);
    EXPECT_EQ(video->shownFrame(), 11);
}

TEST_F(VideoTextureTest, LongJumpsLandOnTheirFrameInAVideoOfKeyFramesAndDifferences)
{
    // MPEG-4 with a key frame every twelve pictures: far jumps seek to the
    // key frame before and decode from there.
    std::string error;
    ASSERT_TRUE(testfiles::video(dir / "long.avi", "mpeg4", 64, 48, kRate, 250, [](int k, int, int) { return grey(k); },
                                 &error))
        << error;
    auto video = loaded("long.avi");
    ASSERT_EQ(video->frameCount(), 250);
    for (int k : {200, 10, 120, 121, 133, 249, 0, 180, 179, 100})
    {
        EXPECT_NEAR(greyAt(*video, middleOf(k)), k, 4) << "frame " << k;
        EXPECT_EQ(video->shownFrame(), k);
    }
}

TEST_F(VideoTextureTest, FramesWithoutAPictureOfTheirOwnShowThePictureBefore)
{
    ASSERT_TRUE(testfiles::videoWithGaps(dir / "gaps.nut", 64, 48, {0, 1, 2, 5, 6, 10}));
    auto video = loaded("gaps.nut");
    const struct
    {
        int frame, shown;
    } cases[] = {{0, 0}, {3, 2}, {4, 2}, {5, 5}, {9, 6}, {10, 10}, {7, 6}, {2, 2}, {30, 10}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(greyAt(*video, middleOf(c.frame)), 5 * c.shown, 4) << "frame " << c.frame;
        EXPECT_EQ(video->shownFrame(), c.shown) << "frame " << c.frame;
    }
}

// A damaged stream whose decoder hands back a picture with a colour space
// outside FFmpeg's enumeration (found by fuzzing): the texture refuses it or
// shows a picture, with nothing undefined on the way (the sanitizer build
// stops on an invalid enum load).
TEST_F(VideoTextureTest, AColourSpaceOutsideTheEnumerationIsTreatedAsUnspecified)
{
    DiskFile data{GLIM_TEST_DATA_DIR "/video/"};
    auto damaged = std::make_unique<VideoTexture>(engine);
    // The container opens; what is damaged is a picture in it. A file that
    // does not open would show nothing of this.
    ASSERT_TRUE(damaged->open("damaged-colorspace.avi", data));
    damaged->load();
    for (double t : {0.0, 0.1, 0.15, 3.0, 0.05, 0.0, 40.0, 1.0})
        greyAt(*damaged, t);
}
