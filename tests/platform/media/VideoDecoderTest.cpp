/*
 * Checks VideoDecoder with small clips whose colours are computed from the frame number, so a
 * decoded picture shows which frame it came from. A clip is written to a temporary directory,
 * loaded into memory and opened from those bytes through MediaInput. The tests then call read()
 * until it returns false, or seek() followed by read(), and compare numbers and pixels. They cover
 * order, seeking, damaged and unusable input, exact colours and frame numbers without a picture.
 */
#include "platform/media/VideoDecoder.h"

#include "TestSupport.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace media;
using testfiles::grey;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so a bad path shows up later as a
    // decoder that fails to open.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Null means that either step failed; both get the same `error`. The bytes are copied into a
// shared buffer, so the caller may pass a temporary. The name stays clip.avi even when the bytes
// are NUT, as in the gaps test, so there the content has to decide the format.
std::unique_ptr<VideoDecoder> openBytes(const Bytes& bytes, std::string* error = nullptr)
{
    auto input = MediaInput::open(memoryInput(std::make_shared<const Bytes>(bytes)), "clip.avi", error);
    return input ? VideoDecoder::open(std::move(input), error) : nullptr;
}

// 50 pictures of 64 × 48 at 25 frames a second, picture k grey 5k.
struct GreyClip : ::testing::Test
{
    TempDir dir;
    Bytes bytes;

    void SetUp() override
    {
        const std::string path = dir / "grey.avi";
        std::string error;
        // Shades run from 0 to 5 · 49 = 245, so they fit a byte. A failed ASSERT here keeps the
        // test body from running on empty bytes.
        ASSERT_TRUE(testfiles::video(path, "mjpeg", 64, 48, 25, 50, [](int k, int, int) { return grey(5 * k); },
                                     &error))
            << error;
        bytes = readBytes(path);
    }

    // The grey of the centre of `frame`.
    static int centre(const VideoFrame& frame) { return int(testfiles::pixelAt(frame, 64, 32, 24) & 255); }
};
}

TEST_F(GreyClip, PicturesComeInOrderWithTheirNumbersAndShades)
{
    std::string error;
    auto decoder = openBytes(bytes, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->width(), 64);
    EXPECT_EQ(decoder->height(), 48);
    EXPECT_DOUBLE_EQ(decoder->frameRate(), 25.0);
    EXPECT_EQ(decoder->frameCount(), 50);
    VideoFrame frame;
    for (int k = 0; k < 50; ++k)
    {
        ASSERT_TRUE(decoder->read(frame)) << k;
        EXPECT_EQ(frame.number, k);
        EXPECT_GE(frame.bgra.size(), size_t(64 * 48 * 4));
        // MJPEG is lossy, hence the tolerance. Neighbouring pictures differ by only 5, so the
        // shade alone could pass for the one next to it; the number checked above settles that.
        EXPECT_NEAR(centre(frame), 5 * k, 6) << k;
        EXPECT_EQ(frame.bgra[3], 255);
    }
    EXPECT_FALSE(decoder->read(frame));
    // The end has to last: a further read must not start over or repeat the last picture.
    EXPECT_FALSE(decoder->read(frame));
}

TEST_F(GreyClip, SeekingGivesThePictureShownAtTheFrame)
{
    auto decoder = openBytes(bytes);
    ASSERT_TRUE(decoder);
    VideoFrame frame;
    // Forward, back to the start, back into the middle, and past the end
    // (which shows the last picture).
    const struct
    {
        int64_t target, number;
    } cases[] = {{30, 30}, {0, 0}, {12, 12}, {49, 49}, {400, 49}, {3, 3}};
    // One decoder serves the whole table, so a seek starts where the case before it stopped. {3,
    // 3} thus also checks that the decoder recovers after being sent past the end.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(decoder->seek(c.target)) << c.target;
        ASSERT_TRUE(decoder->read(frame)) << c.target;
        EXPECT_EQ(frame.number, c.number) << c.target;
        EXPECT_NEAR(centre(frame), 5 * c.number, 6) << c.target;
    }
    // After a seek the pictures go on from there.
    ASSERT_TRUE(decoder->seek(47));
    for (int64_t k = 47; k < 50; ++k)
    {
        ASSERT_TRUE(decoder->read(frame));
        EXPECT_EQ(frame.number, k);
    }
    EXPECT_FALSE(decoder->read(frame));
}

TEST_F(GreyClip, ADamagedFileDecodesWhatItCanAndNothingElse)
{
    // Cut short: the pictures before the cut come out, then the end.
    {
        // The cut is at half the bytes, not half the pictures, so the expected count is a loose
        // range. Stopping at 100 turns a decoder that never ends into a failed check instead of a
        // hang.
        auto decoder = openBytes(Bytes(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
        ASSERT_TRUE(decoder);
        VideoFrame frame;
        int count = 0;
        while (decoder->read(frame) && count < 100)
            ++count;
        EXPECT_GT(count, 5);
        EXPECT_LT(count, 50);
    }
    // Bytes overwritten throughout the pictures: no crash, no endless loop.
    Bytes damaged = bytes;
    // The first 2000 bytes stay intact. XOR with a nonzero mask changes each byte it touches,
    // whatever its value.
    for (size_t i = 2000; i < damaged.size(); i += 97)
        damaged[i] ^= 0x5A;
    // Refusing the damaged file is accepted too. The results of the last seek and read are
    // ignored, since they only have to return.
    if (auto decoder = openBytes(damaged))
    {
        VideoFrame frame;
        int count = 0;
        while (decoder->read(frame) && count < 1000)
            ++count;
        EXPECT_LT(count, 1000);
        decoder->seek(10);
        decoder->read(frame);
    }
}

TEST(VideoDecoder, InputsWithoutPicturesAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"text", Bytes(400, 'x')},
        {"a header alone", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
    };
    for (const auto& c : cases)
    {
        // A fresh string for each case, so a reason left by an earlier one cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(openBytes(c.bytes, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(VideoDecoder, PicturesKeepTheirColoursAndTheirTopRow)
{
    // Lossless RGB: every pixel comes back exactly, the top row first.
    TempDir dir;
    const std::string path = dir / "rgb.avi";
    // Rows 0 to 7 are red and the rest blue, an uneven split that an upside-down picture would
    // fail. Green is 3x, at most 117. The picture number shows in the blue of the red rows only,
    // as blue is already 255 below. For k = 2, pixel (10, 3) is 0xFFFF1E02 and (10, 20) is
    // 0xFF001EFF.
    const auto paint = [](int k, int x, int y) {
        return 0xFF000000u | uint32_t(y < 8 ? 0xFF0000 : 0x0000FF) | uint32_t(x * 3) << 8 | uint32_t(k);
    };
    std::string error;
    ASSERT_TRUE(testfiles::video(path, "ffv1", 40, 30, 10, 3, paint, &error)) << error;
    int w = 0, h = 0;
    const auto pictures = testfiles::decodePictures(path, &w, &h);
    ASSERT_EQ(pictures.size(), 3u);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 30);
    // ASSERT stops at the first wrong pixel; EXPECT could report 1200 per picture.
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(testfiles::pixelAt(pictures[size_t(k)], w, x, y), paint(k, x, y))
                    << k << " " << x << " " << y;
}

TEST(VideoDecoder, AFrameWithoutAPictureOfItsOwnShowsThePictureBefore)
{
    TempDir dir;
    const std::string path = dir / "gaps.nut";
    ASSERT_TRUE(testfiles::videoWithGaps(path, 32, 24, {0, 1, 2, 5, 6, 10}));
    auto decoder = openBytes(readBytes(path));
    ASSERT_TRUE(decoder);
    VideoFrame frame;
    std::vector<int64_t> numbers;
    while (decoder->read(frame))
        numbers.push_back(frame.number);
    EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 5, 6, 10}));
    // Seeking into a gap gives the picture before it, then the one after.
    const struct
    {
        // A `second` of -1 means that nothing follows. Target 4 has no picture, so 2 is shown and
        // 5 comes next; target 12 lies past the end, so 10 is shown and then reading stops.
        int64_t target, first, second;
    } cases[] = {{4, 2, 5}, {3, 2, 5}, {8, 6, 10}, {5, 5, 6}, {12, 10, -1}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(decoder->seek(c.target));
        ASSERT_TRUE(decoder->read(frame)) << c.target;
        EXPECT_EQ(frame.number, c.first) << c.target;
        // The tolerance is below the step of 5, so here the shade tells even neighbouring numbers
        // apart.
        EXPECT_NEAR(int(testfiles::pixelAt(frame, 32, 16, 12) & 255), 5 * c.first, 3) << c.target;
        if (c.second < 0)
        {
            EXPECT_FALSE(decoder->read(frame)) << c.target;
            continue;
        }
        ASSERT_TRUE(decoder->read(frame)) << c.target;
        EXPECT_EQ(frame.number, c.second) << c.target;
    }
}
