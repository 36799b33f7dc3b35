/*
 * Drives the audio mixer and compares the 16-bit samples it returns with values worked out by
 * hand. Apart from the AudioDevice tests, a test makes a device in pull mode, which mixes when
 * mix() is called, so results do not depend on a clock. makeBuffer fills a buffer through lock and
 * unlock, play starts it, and pull advances the device together with the cursors of its playing
 * buffers. The number and size of the pulls therefore matter: each goes on where the last one
 * ended. levels3D wraps these steps for one placed source.
 */
#include "TestSupport.h"
#include "platform/audio/Device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace audio;

namespace
{
// A frame is one sample per channel, so 64 frames of a stereo device give 128 values. The device
// must be in pull mode, since mix() refuses on one that plays by itself.
std::vector<int16_t> pull(Device& device, int frames)
{
    std::vector<int16_t> out(size_t(frames) * device.channels());
    EXPECT_TRUE(device.mix(out.data(), frames));
    return out;
}

// A buffer holding `samples` (16-bit, interleaved by `channels`) at `rate`.
std::shared_ptr<Buffer> makeBuffer(Device& device, const std::vector<int16_t>& samples, int channels, int rate,
                                   bool is3D = false)
{
    BufferDesc desc;
    desc.format = {channels, rate, 16};
    desc.bytes = uint32_t(samples.size() * 2);
    desc.is3D = is3D;
    std::shared_ptr<Buffer> buffer = device.createBuffer(desc);
    if (!buffer)
        return nullptr;
    void *p1, *p2;
    uint32_t n1, n2;
    // A lock from offset 0 over the full length does not wrap, so the first part covers the whole
    // buffer and the second needs no copy.
    EXPECT_TRUE(buffer->lock(0, desc.bytes, &p1, &n1, &p2, &n2));
    std::memcpy(p1, samples.data(), n1);
    EXPECT_TRUE(buffer->unlock(p1, n1, p2, n2));
    return buffer;
}

// Steps once per sample, not per frame, so left and right differ and swapped channels would show:
// with 7 the first frame is -30000, -29993. The remainder keeps values from -30000 to 29999,
// inside 16 bits; the ramp starts over after 8572 samples.
std::vector<int16_t> ramp(int frames, int channels, int step = 7)
{
    std::vector<int16_t> s(size_t(frames) * channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(int(i * step % 60000) - 30000);
    return s;
}

// With one level throughout, the gain can be read from any sample.
std::vector<int16_t> constant(int frames, int channels, int16_t value)
{
    return std::vector<int16_t>(size_t(frames) * channels, value);
}
}

TEST(Mixer, UnityGainAtTheDeviceRateIsBitExact)
{
    // Rate and channel count match the device and the volume is untouched, so there is nothing to
    // resample or scale and any rounding would break the equality.
    auto device = Device::createPull(44100, 2);
    const std::vector<int16_t> samples = ramp(5000, 2);
    auto buffer = makeBuffer(*device, samples, 2, 44100);
    buffer->play(false);
    const std::vector<int16_t> out = pull(*device, 5000);
    EXPECT_EQ(out, samples);
    EXPECT_EQ(buffer->status(), 0u) << "a buffer that does not loop stops at its end";
    EXPECT_EQ(buffer->framesPlayed(), 5000u);
}

TEST(Mixer, KnowsWhetherAnyBufferHasPlayed)
{
    auto device = Device::createPull(44100, 2);
    auto buffer = makeBuffer(*device, constant(100, 2, 0), 2, 44100);
    pull(*device, 50);
    EXPECT_FALSE(device->hasPlayed()) << "made but never played";
    // A silent buffer that plays counts: it is the presentation's sound.
    buffer->setVolume(VOLUME_MIN);
    buffer->play(false);
    pull(*device, 50);
    EXPECT_TRUE(device->hasPlayed());
    // Half of the 100 frames are already played, so this pull runs well past the end and the flag
    // is read after the buffer has stopped.
    pull(*device, 200);
    EXPECT_TRUE(device->hasPlayed()) << "and stays so after it ended";
}

TEST(Mixer, VolumeIsHundredthsOfADecibel)
{
    // The gain is 10 to the power of volume / 2000. At -600 that is 0.501, so 20000 becomes 10024;
    // at -10000 it is 0.00001, which leaves 0.2 and rounds to 0.
    struct Case
    {
        int32_t volume;
        int16_t expected;
    } cases[] = {
        {0, 20000},
        {-600, int16_t(std::lrint(20000 * std::pow(10.0, -600 / 2000.0)))},  // about half loudness
        {-10000, 0},                                                         // silence
    };
    for (const Case& c : cases)
    {
        auto device = Device::createPull(44100, 2);
        auto buffer = makeBuffer(*device, constant(64, 2, 20000), 2, 44100);
        ASSERT_TRUE(buffer->setVolume(c.volume));
        EXPECT_EQ(buffer->volume(), c.volume);
        buffer->play(true);
        const std::vector<int16_t> out = pull(*device, 64);
        for (int16_t v : out)
            ASSERT_NEAR(v, c.expected, 1) << c.volume;
    }
    auto device = Device::createPull(44100, 2);
    auto buffer = makeBuffer(*device, constant(4, 2, 1), 2, 44100);
    // Volume can lower a sound but not amplify it: 0 is the top of the range and -10000 the
    // bottom, and one step beyond either is refused.
    EXPECT_FALSE(buffer->setVolume(1));
    EXPECT_FALSE(buffer->setVolume(-10001));
}

TEST(Mixer, BuffersSumAndClampToSixteenBits)
{
    // The sum must be formed in more than 16 bits and limited afterwards. Wrapped to 16 bits,
    // 30000 + 30000 would come out as -5536 instead of 32767.
    struct Case
    {
        int16_t a, b, expected;
    } cases[] = {
        {1000, 2000, 3000},
        {30000, 30000, 32767},
        {-30000, -30000, -32768},
        {32767, -32768, -1},
    };
    for (const Case& c : cases)
    {
        auto device = Device::createPull(48000, 2);
        auto first = makeBuffer(*device, constant(16, 2, c.a), 2, 48000);
        auto second = makeBuffer(*device, constant(16, 2, c.b), 2, 48000);
        first->play(true);
        second->play(true);
        for (int16_t v : pull(*device, 16))
            ASSERT_EQ(v, c.expected) << c.a << " + " << c.b;
    }
}

TEST(Mixer, MonoReachesBothChannels)
{
    auto device = Device::createPull(22050, 2);
    const std::vector<int16_t> mono = ramp(100, 1);
    auto buffer = makeBuffer(*device, mono, 1, 22050);
    buffer->play(false);
    const std::vector<int16_t> out = pull(*device, 100);
    // Both sides get the sample at full level, not half of it each.
    for (size_t i = 0; i < mono.size(); ++i)
    {
        ASSERT_EQ(out[2 * i], mono[i]);
        ASSERT_EQ(out[2 * i + 1], mono[i]);
    }
}

TEST(Mixer, StereoOnAMonoDeviceIsTheAverage)
{
    auto device = Device::createPull(44100, 1);
    // Frame by frame, (1000 + 3000) / 2 is 2000 and (-400 + 800) / 2 is 200.
    auto buffer = makeBuffer(*device, {1000, 3000, -400, 800}, 2, 44100);
    buffer->play(false);
    EXPECT_EQ(pull(*device, 2), (std::vector<int16_t>{2000, 200}));
}

TEST(Mixer, EightBitIsUnsignedAround128)
{
    auto device = Device::createPull(11025, 2);
    BufferDesc desc;
    desc.format = {1, 11025, 8};
    desc.bytes = 4;
    auto buffer = device->createBuffer(desc);
    ASSERT_TRUE(buffer);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(buffer->lock(0, 4, &p1, &n1, &p2, &n2));
    // Subtracting 128 and multiplying by 256 gives the 16-bit value: 128 is silence, 255 becomes
    // 32512 and 0 becomes -32768. Each appears twice below because mono goes to both channels.
    const uint8_t bytes[4] = {128, 128, 255, 0};
    std::memcpy(p1, bytes, 4);
    buffer->unlock(p1, n1, p2, n2);
    buffer->play(false);
    EXPECT_EQ(pull(*device, 4), (std::vector<int16_t>{0, 0, 0, 0, 127 * 256, 127 * 256, -128 * 256, -128 * 256}));
}

TEST(Mixer, ResamplesLinearly)
{
    // The steps between the samples are uneven, so a wrong position or weight gives a different
    // number.
    const std::vector<int16_t> mono = {0, 1000, 3000, 7000, 15000, 1000};
    {
        // Twice the device rate: every other frame.
        auto device = Device::createPull(22050, 1);
        auto buffer = makeBuffer(*device, mono, 1, 44100);
        buffer->play(false);
        // Frames 0, 2 and 4 are taken as they are. The fourth output falls on position 6, past the
        // last of the six frames, and is silent.
        EXPECT_EQ(pull(*device, 4), (std::vector<int16_t>{0, 3000, 15000, 0}));
    }
    {
        // Half the device rate: each frame, then the midpoint to the next.
        auto device = Device::createPull(44100, 1);
        auto buffer = makeBuffer(*device, mono, 1, 22050);
        buffer->play(true);
        // Each output moves on by half a frame. The last one lies between the final 1000 and,
        // because the buffer loops, the first frame's 0, hence 500. Twelve outputs use up six
        // source frames.
        EXPECT_EQ(pull(*device, 12),
                  (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 5000, 7000, 11000, 15000, 8000, 1000, 500}));
        EXPECT_EQ(buffer->framesPlayed(), 6u);
    }
    {
        // Frequency doubled on a buffer of the device's rate; 0 restores it.
        auto device = Device::createPull(44100, 1);
        auto buffer = makeBuffer(*device, mono, 1, 44100);
        ASSERT_TRUE(buffer->setFrequency(88200));
        EXPECT_EQ(buffer->frequency(), 88200u);
        buffer->play(true);
        // Three outputs at double speed bring the cursor to frame 6, the loop point. The pull
        // after the frequency is restored therefore begins at frame 0 again and reads 0, 1000,
        // 3000.
        EXPECT_EQ(pull(*device, 3), (std::vector<int16_t>{0, 3000, 15000}));
        ASSERT_TRUE(buffer->setFrequency(FREQUENCY_ORIGINAL));
        EXPECT_EQ(buffer->frequency(), 44100u);
        EXPECT_EQ(pull(*device, 3), (std::vector<int16_t>{0, 1000, 3000}));
        EXPECT_FALSE(buffer->setFrequency(99));
        EXPECT_FALSE(buffer->setFrequency(200001));
    }
}

TEST(Mixer, LockWrapsIntoTwoParts)
{
    auto device = Device::createPull(44100, 2);
    auto buffer = makeBuffer(*device, constant(100, 2, 0), 2, 44100);
    void *p1, *p2;
    uint32_t n1, n2;
    // The buffer has 100 frames of 4 bytes, 400 in all. From 360 there are 40 bytes to the end,
    // and the other 40 come from the start. The distance of 360 between the pointers shows that
    // the second part begins at byte 0.
    ASSERT_TRUE(buffer->lock(360, 80, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 40u);
    EXPECT_EQ(n2, 40u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 360);
    EXPECT_TRUE(buffer->unlock(p1, n1, p2, n2));
    EXPECT_FALSE(buffer->lock(400, 4, &p1, &n1, &p2, &n2)) << "offset past the end";
    EXPECT_FALSE(buffer->lock(0, 404, &p1, &n1, &p2, &n2)) << "more than the buffer";
    EXPECT_FALSE(buffer->lock(0, 0, &p1, &n1, &p2, &n2));
    // A length of 4 is a whole frame, so it is the pointer, which lies outside the buffer, that
    // must be refused.
    int16_t elsewhere[2];
    EXPECT_FALSE(buffer->unlock(elsewhere, 4, nullptr, 0));
}

TEST(Mixer, CursorsLoopingAndRestart)
{
    auto device = Device::createPull(44100, 2);
    auto buffer = makeBuffer(*device, ramp(100, 2), 2, 44100);
    // Both start at 1 so that the zeros below prove that the call wrote them.
    uint32_t play = 1, write = 1;
    buffer->getCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    buffer->play(true);
    EXPECT_EQ(buffer->status(), uint32_t(STATUS_PLAYING | STATUS_LOOPING));
    pull(*device, 250);
    buffer->getCurrentPosition(&play, &write);
    // 250 frames are two and a half passes over 100, which leaves the cursor at frame 50, or byte
    // 200. The position wraps with the loop, whereas framesPlayed goes on counting through it.
    EXPECT_EQ(play, 50u * 4);
    EXPECT_EQ(write, 50u * 4);
    EXPECT_EQ(buffer->framesPlayed(), 250u);

    // Stopped, nothing moves; played again, it continues from the cursor.
    buffer->stop();
    pull(*device, 30);
    EXPECT_EQ(buffer->framesPlayed(), 250u);
    ASSERT_TRUE(buffer->setCurrentPosition(10 * 4 + 3));  // rounded down to a frame
    buffer->play(false);
    const std::vector<int16_t> out = pull(*device, 100);
    // Byte 43 lies within frame 10, whose left sample is number 20 of the interleaved ramp. From
    // there 90 frames remain, so output frame 90 is the first silent one.
    EXPECT_EQ(out[0], ramp(100, 2)[20]);
    EXPECT_EQ(out[2 * 90], 0) << "silence after the end";
    EXPECT_EQ(buffer->status(), 0u);
    // Either cursor may be left out by passing null.
    buffer->getCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u) << "a buffer that played to its end starts over";
    // The last byte of the buffer is 399, so 400 is already outside.
    EXPECT_FALSE(buffer->setCurrentPosition(400));
}

TEST(Mixer, PastTheReadLimitIsSilence)
{
    auto device = Device::createPull(44100, 1);
    auto buffer = makeBuffer(*device, {1, 2, 3, 4}, 1, 44100);
    // The limit counts source frames across loops, not a place in the buffer: 6 allows the four
    // frames once and then two more.
    buffer->setReadLimit(6);  // one pass and a half
    buffer->play(true);
    EXPECT_EQ(pull(*device, 10), (std::vector<int16_t>{1, 2, 3, 4, 1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(buffer->framesMixed(), 10u) << "the cursor moves on";
    // The silent frames still moved the cursor, which is now at frame 10, the third of the four.
    // Raising the limit to 12 thus lets 3 and 4 through, and not the frames that were missed.
    buffer->setReadLimit(12);
    EXPECT_EQ(pull(*device, 4), (std::vector<int16_t>{3, 4, 0, 0}));

    // Interpolation does not reach past the limit either.
    auto slow = makeBuffer(*device, {1000, 3000, 5000, 7000}, 1, 22050);
    buffer->stop();
    slow->setReadLimit(2);
    slow->play(true);
    // Outputs lie half a frame apart. The fourth falls between frame 1, which is 3000, and frame
    // 2, which is past the limit and counts as 0, so it is 1500.
    EXPECT_EQ(pull(*device, 6), (std::vector<int16_t>{1000, 2000, 3000, 1500, 0, 0}));
}

TEST(Mixer, DuplicatesShareTheirBytes)
{
    auto device = Device::createPull(44100, 1);
    auto original = makeBuffer(*device, constant(8, 1, 100), 1, 44100);
    // With the original silent, what is heard comes from the copy. The copy takes over this volume
    // and then changes its own; if they shared one, both would sound and add up to 2468.
    original->setVolume(-10000);
    auto copy = original->duplicate();
    EXPECT_EQ(copy->volume(), -10000);
    copy->setVolume(0);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(original->lock(0, 16, &p1, &n1, &p2, &n2));
    // Written through the original after the copy was made, so the copy yields 1234 only if both
    // use the same memory.
    std::vector<int16_t> values(8, 1234);
    std::memcpy(p1, values.data(), 16);
    original->unlock(p1, n1, p2, n2);
    original->play(false);
    copy->play(false);
    EXPECT_EQ(pull(*device, 8), values);
    original.reset();
    copy->play(false);
    EXPECT_EQ(pull(*device, 8), values) << "the bytes live as long as a buffer uses them";
}

TEST(Mixer, RefusesFormatsItDoesNotPlay)
{
    auto device = Device::createPull(44100, 2);
    // The first three sizes are whole frames, so the format itself is what gets refused: three
    // channels of 16 bits take 6 bytes, and 600 / 6 is 100. For 16-bit stereo a frame is 4 bytes,
    // which makes 6 bytes one frame and a half.
    struct Case
    {
        WaveFormat format;
        uint32_t bytes;
        bool is3D;
    } cases[] = {
        {{3, 44100, 16}, 600, false},
        {{2, 44100, 24}, 600, false},
        {{2, 99, 16}, 600, false},
        {{2, 44100, 16}, 6, false},    // not a whole frame
        {{2, 44100, 16}, 0, false},
        {{2, 44100, 16}, 400, true},   // 3D is mono
        {{1, 44100, 16}, BUFFER_BYTES_MAX + 1, false},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(device->createBuffer({c.format, c.bytes, c.is3D}, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(Device::createPull(44100, 3));
}

namespace
{
// Left and right levels of a constant mono 3D buffer placed by `params`.
std::pair<int, int> levels3D(const Buffer3DParams& params, const ListenerParams& listener = {})
{
    auto device = Device::createPull(44100, 2);
    device->setListener(listener, Apply::Immediate);
    auto buffer = makeBuffer(*device, constant(16, 1, 16000), 1, 44100, true);
    EXPECT_TRUE(buffer->set3DParameters(params, Apply::Immediate));
    buffer->play(true);
    const std::vector<int16_t> out = pull(*device, 16);
    return {out[0], out[1]};
}
}

TEST(Mixer3D, AtTheListenerPlaysAtFullVolume)
{
    // At zero distance the source has no direction, so neither side may be lowered.
    EXPECT_EQ(levels3D({}), (std::pair<int, int>{16000, 16000}));
}

TEST(Mixer3D, ASourceToTheRightIsLouderOnTheRight)
{
    Buffer3DParams p;
    p.position = {1, 0, 0};
    const auto [left, right] = levels3D(p);
    EXPECT_GT(right, left);
    // Panning lowers the far side and leaves the near one at full level.
    EXPECT_EQ(right, 16000);
    p.position = {-1, 0, 0};
    const auto [left2, right2] = levels3D(p);
    EXPECT_GT(left2, right2);

    // A listener turned round hears it on the other side.
    ListenerParams behind;
    // Facing the other way with the same up direction swaps left and right, so the source at x = 1
    // is now on the left.
    behind.front = {0, 0, -1};
    p.position = {1, 0, 0};
    const auto [left3, right3] = levels3D(p, behind);
    EXPECT_GT(left3, right3);
}

TEST(Mixer3D, RolloffAttenuatesWithDistance)
{
    Buffer3DParams p;
    p.position = {0, 0, 20};  // straight ahead, twice the minimum distance
    p.minDistance = 10;
    ListenerParams listener;
    listener.rolloffFactor = 1.0f;
    // The gain is the minimum distance over the distance, 10 / 20, so 16000 becomes 8000. A
    // rolloff factor of 0 switches this off.
    const auto [left, right] = levels3D(p, listener);
    EXPECT_NEAR(left, 8000, 1) << "-6 dB";
    EXPECT_NEAR(right, 8000, 1);
    listener.rolloffFactor = 0.0f;
    EXPECT_EQ(levels3D(p, listener), (std::pair<int, int>{16000, 16000}));
    // No further attenuation past the maximum distance.
    listener.rolloffFactor = 1.0f;
    // The distance used stops at 20, which gives 10 / 20 again. Without that limit, 10 / 1000
    // would leave a level of 160.
    p.maxDistance = 20;
    p.position = {0, 0, 1000};
    EXPECT_NEAR(levels3D(p, listener).first, 8000, 1);
}

TEST(Mixer3D, OutsideTheConeTakesTheOutsideVolume)
{
    Buffer3DParams p;
    p.position = {0, 0, 5};
    p.minDistance = 10;  // no distance attenuation
    // The listener is 180 degrees off the axis of the cone and so outside it. Turned round below,
    // the axis points straight at the listener, inside the inner cone, and the outside volume no
    // longer applies.
    p.coneOrientation = {0, 0, 1};  // pointing away from the listener
    p.insideConeAngle = 90;
    p.outsideConeAngle = 180;
    p.coneOutsideVolume = -2000;  // a tenth
    EXPECT_NEAR(levels3D(p).first, 1600, 1);
    p.coneOrientation = {0, 0, -1};  // towards the listener
    EXPECT_EQ(levels3D(p).first, 16000);
}

TEST(Mixer3D, DeferredSettingsWaitForTheCommit)
{
    auto device = Device::createPull(44100, 2);
    auto buffer = makeBuffer(*device, constant(16, 1, 16000), 1, 44100, true);
    buffer->play(true);
    Buffer3DParams p;
    p.position = {0, 0, 20};
    p.minDistance = 10;
    // A deferred setting can be read back at once, but the mixer keeps the old one until the
    // commit. The one-frame pulls below sample the level in force at that moment.
    ASSERT_TRUE(buffer->set3DParameters(p, Apply::Deferred));
    EXPECT_EQ(buffer->get3DParameters().position.z, 20.0f);
    EXPECT_EQ(pull(*device, 1)[0], 16000);
    device->commitDeferredSettings();
    EXPECT_NEAR(pull(*device, 1)[0], 8000, 1);

    ListenerParams listener;
    // Listener settings wait for the same commit. Without rolloff the distance of 20 no longer
    // counts, so the level goes back from 8000 to 16000.
    listener.rolloffFactor = 0.0f;
    ASSERT_TRUE(device->setListener(listener, Apply::Deferred));
    EXPECT_NEAR(pull(*device, 1)[0], 8000, 1);
    device->commitDeferredSettings();
    EXPECT_EQ(pull(*device, 1)[0], 16000);

    p.mode = MODE_DISABLE;
    ASSERT_TRUE(buffer->set3DParameters(p, Apply::Immediate));
    EXPECT_EQ(pull(*device, 1)[0], 16000);

    listener.distanceFactor = 0.0f;
    EXPECT_FALSE(device->setListener(listener, Apply::Immediate));
    auto flat = makeBuffer(*device, constant(4, 1, 1), 1, 44100);
    EXPECT_FALSE(flat->set3DParameters(p, Apply::Immediate)) << "not a 3D buffer";
}

TEST(AudioDevice, ADriverThatDoesNotExistDoesNotOpen)
{
    // SDL takes its driver name from this variable when audio starts, so it has to be set before
    // the device is opened.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string error;
    EXPECT_FALSE(Device::open(nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(playbackDevices().empty());
}

TEST(AudioDevice, TheDummyDriverPlaysInRealTime)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string name;
    EXPECT_FALSE(playbackDevices(&name).empty());
    EXPECT_EQ(name, "dummy");
    std::string error;
    auto device = Device::open(nullptr, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_FALSE(device->isPullMode());
    int16_t block[4];
    EXPECT_FALSE(device->mix(block, 2)) << "a playing device mixes by itself";
    // One second of sound, looped, so it keeps playing however long the wait below takes.
    auto buffer = makeBuffer(*device, constant(44100, 2, 100), 2, 44100);
    buffer->play(true);
    // The count grows as the device plays; wait for it without timing it.
    uint64_t played = 0;
    // Gives up after 400 waits of 5 ms, about two seconds, and ends as soon as a frame is counted.
    // A device that stands still thus fails the check below instead of hanging the test.
    for (int i = 0; i < 400 && played == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        played = buffer->framesPlayed();
    }
    EXPECT_GT(played, 0u);
    uint32_t play = 0, write = 0;
    buffer->getCurrentPosition(&play, &write);
    // Frames are mixed ahead of being heard, so the played count may lag behind the mixed count
    // but not pass it.
    EXPECT_LE(buffer->framesPlayed(), buffer->framesMixed());
}
