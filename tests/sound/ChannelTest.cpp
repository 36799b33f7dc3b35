/*
 * Tests sound channels by pulling mixed samples out of a PullRig and comparing them, and the
 * channels' positions, with numbers worked out by hand. Streams feed a ring of 80000 bytes from a
 * source, whole sounds sit in one buffer, and timer channels follow the program clock. For the
 * first two, a position is the number of bytes played divided by 176400, the byte rate of 44.1 kHz
 * stereo 16-bit sound, whatever the real format. A typical test creates a channel, plays it, pulls
 * a number of frames and checks; the frames pulled stand for the time passed. Channels from
 * createChannel belong to the device, those from makeChannel and clone to the test.
 */
#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "sound/NullSoundDevice.h"
#include "sound/TimerChannel.h"
#include "sound/VorbisSource.h"
#include "sound/WavSource.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
SoundBytes shared(std::vector<uint8_t> bytes)
{
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// Goes through a complete WAV file in memory, so the loader is exercised too. `samples` is
// interleaved: a stereo frame takes two entries.
std::unique_ptr<SoundSource> wavSource(const std::vector<int16_t>& samples, int channels, int rate)
{
    return WavSource::load(shared(testfiles::wav(samples, channels, rate)));
}

// A mono ramp of `frames` frames: 0, 1, 2, ...
std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> s(static_cast<size_t>(frames));
    // The value is the frame's own index, so an output sample tells which source frame it came
    // from. The modulo keeps it within 16 bits; a ramp of more than 30000 frames starts again at
    // 0.
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = int16_t(i % 30000);
    return s;
}

// Where the ring's clock stands after `seconds` of pull-mode playing.
double positionAfter(PullRig& rig, SoundChannel* channel, double seconds)
{
    // Seconds are counted at the output rate, not the sound's own. The result is the position
    // since the start, so it adds up over several calls.
    rig.pull(int(seconds * rig.audio->rate()), channel);
    return channel->getPosition();
}
}

TEST(StreamingClock, OneSecondOfCdSoundReadsOneSecond)
{
    PullRig rig;
    SoundChannel* tune = rig.device.createChannel(wavSource(testfiles::tone(88200, 2, 44100), 2, 44100),
                                                  SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    // The kind picks the class, not the file format: a WAV source is streamed by a VorbisChannel
    // as well.
    EXPECT_TRUE(dynamic_cast<VorbisChannel*>(tune));
    EXPECT_DOUBLE_EQ(tune->getPosition(), 0.0);
    ASSERT_TRUE(tune->play(true));
    // 44100 frames of 4 bytes are 176400 bytes, one second. The tolerance of 441 frames is 10 ms.
    EXPECT_NEAR(positionAfter(rig, tune, 1.0), 1.0, 441.0 / 44100);
}

TEST(StreamingClock, PassesOfTheRingAreNotLostWithoutAsking)
{
    PullRig rig;
    SoundChannel* tune = rig.device.createChannel(wavSource(testfiles::tone(4410, 2, 44100), 2, 44100),
                                                  SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    // Five passes of the 80000-byte ring (20000 frames each) and a bit, in
    // one go and without asking the position in between.
    rig.pull(5 * 20000 + 250, nullptr, 4096);
    // The 250 extra frames are 1000 bytes, so 401000 / 176400 gives about 2.27 seconds. A clock
    // that knew just the place in the ring would read 1000 / 176400.
    EXPECT_DOUBLE_EQ(tune->getPosition(), (5 * 80000 + 1000) / 176400.0);
}

TEST(StreamingClock, TheClockCountsCdBytesWhateverTheFormat)
{
    TempDir dir;
    // Opened before the channel is created, because the message looked for below is written during
    // creation.
    ASSERT_TRUE(openLog((dir / "log.txt").c_str()));
    PullRig rig;
    SoundChannel* tune = rig.device.createChannel(wavSource(testfiles::tone(22050, 1, 22050), 1, 22050),
                                                  SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    // Sends later messages elsewhere, so the file read next holds what was logged up to this
    // point.
    openLog("/dev/null");
    const std::string log = readWholeFile(dir / "log.txt");
    EXPECT_NE(log.find("22050 Hz, 1 channel(s), 16 bit: the presentation clock assumes 44.1 kHz stereo 16-bit"),
              std::string::npos)
        << log;
    tune->play(true);
    // As specified: one second of mono sound at 22050 Hz is 44100 bytes.
    EXPECT_NEAR(positionAfter(rig, tune, 1.0), 0.25, 0.25 * 441.0 / 44100);
}

TEST(StreamingClock, FrequencyDoubledRunsTwiceAsFast)
{
    PullRig rig;
    SoundChannel* tune = rig.device.createChannel(wavSource(testfiles::tone(44100, 2, 44100), 2, 44100),
                                                  SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    ASSERT_TRUE(tune->setFrequency(88200));
    tune->play(true);
    // At double rate 44100 output frames use up 88200 source frames, which is 352800 bytes or 2
    // seconds on the clock. The sound is one second long and loops.
    EXPECT_NEAR(positionAfter(rig, tune, 1.0), 2.0, 2.0 * 441.0 / 44100);
    ASSERT_TRUE(tune->setFrequency(0)) << "0 restores the sound's own rate";
    // The change of rate does not reset the clock: the next second at the normal rate adds 1 to
    // the 2 already there.
    EXPECT_NEAR(positionAfter(rig, tune, 1.0), 3.0, 3.0 * 441.0 / 44100);
}

TEST(StreamingClock, StopFreezesAndPlayResumes)
{
    PullRig rig;
    SoundChannel* tune = rig.device.createChannel(wavSource(testfiles::tone(44100, 2, 44100), 2, 44100),
                                                  SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    const double before = positionAfter(rig, tune, 0.5);
    ASSERT_TRUE(tune->stop());
    EXPECT_FALSE(tune->stop()) << "not playing";
    EXPECT_FALSE(tune->isPlaying());
    // Half a second is pulled while the channel is stopped, and none of it counts.
    EXPECT_DOUBLE_EQ(positionAfter(rig, tune, 0.5), before);
    ASSERT_TRUE(tune->play(true));
    // Measured from the frozen position and with a tolerance far below one frame, so stopping and
    // resuming may neither lose nor repeat any bytes.
    EXPECT_NEAR(positionAfter(rig, tune, 0.5), before + 0.5, 1e-9);
    EXPECT_FALSE(tune->setPosition(0.0)) << "a stream does not seek";
}

TEST(Streaming, ANonLoopingWavEndsInSilence)
{
    PullRig rig;
    // 30000 frames exceed the 20000 that the ring holds, so the sound needs refills before its
    // end. In the comparisons below the offsets count samples, two per frame.
    const std::vector<int16_t> samples = testfiles::tone(30000, 2, 44100);
    SoundChannel* tune = rig.device.createChannel(wavSource(samples, 2, 44100), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(false);
    const std::vector<int16_t> out = rig.pull(44100 * 2, tune);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + long(samples.size())), samples);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + long(samples.size()), out.end()),
              std::vector<int16_t>(out.size() - samples.size(), 0));
    EXPECT_TRUE(tune->isPlaying()) << "the ring plays on, silent";
}

TEST(Streaming, AnOddSizedLoopingWavLoopsWithoutASeam)
{
    PullRig rig(44100, 1);
    const int frames = 12347;  // not a divisor of the ring or of a read
    SoundChannel* tune = rig.device.createChannel(wavSource(ramp(frames), 1, 44100), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    // 86434 frames go more than twice round the ring of 40000 mono frames and across seven loop
    // seams. As 12347 is below 30000, the ramp itself never wraps, and the modulo in the check is
    // the loop alone.
    const std::vector<int16_t> out = rig.pull(frames * 7 + 5, tune);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], int16_t(i % frames)) << "frame " << i;
}

TEST(Streaming, ARingThatRunsDryPlaysSilenceNotOldSound)
{
    PullRig rig(44100, 1);
    const int frames = 12347;
    SoundChannel* tune = rig.device.createChannel(wavSource(ramp(frames), 1, 44100), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    // Take the channel out of the device's worker, which returns only once
    // no refill of it runs: no refill for longer than the ring (40000 mono
    // frames) lasts. (Clearing its playing flag instead would leave a
    // refill that had already seen it set free to run.)
    rig.device.worker->remove(dynamic_cast<VorbisChannel*>(tune));
    std::vector<int16_t> out = rig.pull(50000);
    // The ring was full when refills ended, so its last frame is source frame 39999 - 3 * 12347 =
    // 2958. The 10000 frames after it must be silent.
    EXPECT_EQ(out[39999], int16_t(39999 % frames));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 40000, out.end()), std::vector<int16_t>(10000, 0));
    EXPECT_DOUBLE_EQ(tune->getPosition(), 50000 * 2 / 176400.0) << "the clock went on";
    // Refilled, the sound goes on where the source was.
    dynamic_cast<VorbisChannel*>(tune)->Fill();
    out = rig.pull(100, tune);
    // The source did not move during the silence: it goes on with frame 40000, value 2959,
    // although the clock has counted 50000 frames.
    EXPECT_EQ(out[0], int16_t(40000 % frames));
    EXPECT_EQ(out[99], int16_t(40099 % frames));
}

TEST(Streaming, VorbisRewinds)
{
    PullRig rig;
    const std::vector<int16_t> tone = testfiles::tone(10000, 2, 44100);
    auto source = VorbisSource::load(shared(testfiles::ogg(tone, 2, 44100)));
    ASSERT_TRUE(source);
    SoundChannel* tune = rig.device.createChannel(std::move(source), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    // One pass is 10000 frames or 20000 samples, so this covers three and a half passes. Later
    // passes are compared with the first one and not with `tone`, because Vorbis is lossy and does
    // not give back the exact samples.
    const std::vector<int16_t> out = rig.pull(35000, tune);
    for (int pass = 1; pass < 3; ++pass)
        EXPECT_EQ(std::vector<int16_t>(out.begin() + pass * 20000, out.begin() + pass * 20000 + 2000),
                  std::vector<int16_t>(out.begin(), out.begin() + 2000))
            << "pass " << pass;
}

TEST(Streaming, PlayWhilePlayingOnlyChangesTheLoop)
{
    PullRig rig;
    auto source = wavSource(ramp(1000), 1, 44100);
    // Kept to look at the source after it has moved into the channel, which owns it from then on.
    SoundSource* raw = source.get();
    SoundChannel* tune = rig.device.createChannel(std::move(source), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune->play(false));
    EXPECT_FALSE(raw->loop);
    // False because nothing was started, yet the new loop setting has still reached the source.
    EXPECT_FALSE(tune->play(true));
    EXPECT_TRUE(raw->loop);
    EXPECT_TRUE(tune->setLoop(false));
    EXPECT_FALSE(raw->loop);
}

TEST(Streaming, AClonePlaysItsOwnCopy)
{
    PullRig rig(44100, 1);
    SoundChannel* tune = rig.device.createChannel(wavSource(ramp(5000), 1, 44100), SoundDevice::KIND_STREAM);
    ASSERT_TRUE(tune);
    tune->play(true);
    rig.pull(1000, tune);
    std::unique_ptr<SoundChannel> copy = tune->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->source.get(), tune->source.get());
    // Silences the original, so that the samples pulled next come from the copy alone.
    tune->stop();
    copy->play(true);
    const std::vector<int16_t> out = rig.pull(100, copy.get());
    EXPECT_EQ(out[0], 0) << "from its own start";
    EXPECT_EQ(out[99], 99);
}

TEST(Streaming, ThreeDStreamsAreMono)
{
    PullRig rig;
    std::atomic<int> deleted{0};
    EXPECT_TRUE(rig.device.createChannel(std::make_unique<CountingSource>(1, 44100, 1000, &deleted),
                                         SoundDevice::KIND_STREAM | SoundDevice::KIND_3D));
    // A refused source does not come back to the caller: createChannel has taken it over, and it
    // is deleted at once.
    EXPECT_FALSE(rig.device.createChannel(std::make_unique<CountingSource>(2, 44100, 1000, &deleted), 131));
    EXPECT_EQ(deleted, 1) << "the refused source is deleted";
    // The counter is declared after the rig and so dies before it. Clearing the channels here
    // deletes the source while the counter still exists.
    rig.device.channels.clear();
    EXPECT_EQ(deleted, 2) << "the channel's source goes with it";
}

// Creates, plays and destroys 100 channels while another thread mixes without a pause. The sound
// itself is not checked; the test shows that setup and teardown can overlap with mixing and the
// device's own refills without a crash or a hang.
TEST(Streaming, CreateAndDestroyWhilePlaying)
{
    PullRig rig;
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<int16_t> block(256 * 2);
        while (!done)
            rig.audio->mix(block.data(), 256);
    });
    const std::vector<uint8_t> ogg = testfiles::ogg(testfiles::tone(20000, 2, 44100), 2, 44100);
    for (int i = 0; i < 100; ++i)
    {
        // Odd rounds stream Vorbis, even ones WAV. The explicit conversion gives both branches of
        // the conditional the same type.
        auto source = i % 2 ? std::unique_ptr<SoundSource>(VorbisSource::load(shared(ogg)))
                            : wavSource(testfiles::tone(3000, 2, 44100), 2, 44100);
        std::unique_ptr<SoundChannel> channel = rig.device.makeChannel(std::move(source), SoundDevice::KIND_STREAM);
        ASSERT_TRUE(channel);
        channel->play(true);
        rig.device.update();
        channel->update();
        // Lets every tenth channel live for a while, so the mixer gets to play it; the others are
        // destroyed right after their first update.
        if (i % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
    // The thread uses the rig and `block` by way of the lambda, so it must have ended before the
    // rig is destroyed.
    mixer.join();
}

TEST(WholeSound, PositionVolumeAndCursor)
{
    PullRig rig;
    SoundChannel* sound = rig.device.createChannel(wavSource(testfiles::tone(88200, 2, 44100), 2, 44100),
                                                   SoundDevice::KIND_WHOLE);
    ASSERT_TRUE(sound);
    auto* whole = dynamic_cast<DirectSoundChannel*>(sound);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size, 88200 * 4);
    sound->play(false);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_DOUBLE_EQ(positionAfter(rig, sound, 1.0), 1.0);

    // The buffer's volume is in hundredths of a decibel, from -10000 for silence to 0 for full.
    // The setting is held to 0 to 1 and mapped linearly: 0.5 gives (0.5 - 1) * 10000 = -5000,
    // while 2 and -1 end at the limits.
    struct Case
    {
        float volume;
        int32_t buffer;
    } volumes[] = {{1.0f, 0}, {0.5f, -5000}, {0.0f, -10000}, {2.0f, 0}, {-1.0f, -10000}};
    for (const Case& c : volumes)
    {
        ASSERT_TRUE(sound->setVolume(c.volume));
        EXPECT_EQ(whole->buffer->volume(), c.buffer) << c.volume;
    }

    // 2.0 * 176400 is 352800, the size of the buffer, and a position must lie below it.
    EXPECT_FALSE(sound->setPosition(2.0)) << "exactly the buffer's length";
    EXPECT_FALSE(sound->setPosition(-1.0));
    EXPECT_TRUE(sound->setPosition(1.5));
    EXPECT_DOUBLE_EQ(sound->getPosition(), 1.5);
    // Half a second was left, and one second is pulled. Unlike a stream, a whole sound that does
    // not loop stops by itself at its end.
    rig.pull(44100);
    EXPECT_FALSE(sound->isPlaying()) << "played to its end";
}

TEST(WholeSound, MonoAt22050CountsAsCdBytes)
{
    PullRig rig;
    SoundChannel* sound = rig.device.createChannel(wavSource(testfiles::tone(44100, 1, 22050), 1, 22050),
                                                   SoundDevice::KIND_WHOLE);
    ASSERT_TRUE(sound);
    sound->play(false);
    // 22050 mono frames are 44100 bytes, a quarter of 176400. The rule is the one for streams, but
    // here the match is exact.
    EXPECT_DOUBLE_EQ(positionAfter(rig, sound, 1.0), 0.25);
}

TEST(WholeSound, AClonePlaysTheSameBytes)
{
    PullRig rig(44100, 1);
    SoundChannel* sound = rig.device.createChannel(wavSource(ramp(500), 1, 44100), SoundDevice::KIND_WHOLE);
    ASSERT_TRUE(sound);
    std::unique_ptr<SoundChannel> copy = sound->clone();
    ASSERT_TRUE(copy);
    // Set after cloning and on the original alone; the copy must still come out at full level, so
    // volume belongs to the channel.
    sound->setVolume(0.0f);
    copy->play(false);
    const std::vector<int16_t> out = rig.pull(500);
    EXPECT_EQ(out, ramp(500));
}

TEST(WholeSound, WriteAndClearWrapPastTheEnd)
{
    PullRig rig(44100, 1);
    SoundChannel* sound = rig.device.createChannel(wavSource(ramp(100), 1, 44100), SoundDevice::KIND_WHOLE);
    auto* whole = dynamic_cast<DirectSoundChannel*>(sound);
    ASSERT_TRUE(whole);
    const int16_t values[4] = {-1, -2, -3, -4};
    // The buffer has 200 bytes. Bytes 196 to 199 take -1 and -2 as frames 98 and 99, and bytes 0
    // to 3 take -3 and -4 as frames 0 and 1.
    ASSERT_TRUE(whole->write(196, values, 8));  // two frames at the end, two at the start
    // Bytes 4 to 7 are frames 2 and 3; frame 4 keeps its ramp value.
    ASSERT_TRUE(whole->clear(4, 4));
    // A start equal to the size is refused even though writes may wrap, and so is a length greater
    // than the size, as the next line checks.
    EXPECT_FALSE(whole->write(200, values, 2)) << "past the end";
    EXPECT_FALSE(whole->clear(0, 202));
    sound->play(false);
    const std::vector<int16_t> out = rig.pull(100);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 5), (std::vector<int16_t>{-3, -4, 0, 0, 4}));
    EXPECT_EQ(out[98], -1);
    EXPECT_EQ(out[99], -2);

    // Silence of 8-bit sound is its middle value.
    auto eight = WavSource::load(shared(testfiles::wav(std::vector<int16_t>(50, 20000), 1, 44100, 8)));
    SoundChannel* quiet = rig.device.createChannel(std::move(eight), SoundDevice::KIND_WHOLE);
    ASSERT_TRUE(quiet);
    ASSERT_TRUE(dynamic_cast<DirectSoundChannel*>(quiet)->clear(0, 50));
    // The first sound has been pulled to its end, so this one is heard alone. Unsigned 8-bit
    // samples rest at 128; clearing with zero bytes would give a loud constant level.
    quiet->play(false);
    EXPECT_EQ(rig.pull(50), std::vector<int16_t>(50, 0));
}

TEST(WholeSound, ThreeDSettingsWaitForTheDeviceUpdate)
{
    PullRig rig;
    // A constant level, so that any frame pulled shows the gain directly. In the stereo output,
    // out[0] is the left side and out[1] the right.
    std::vector<int16_t> loud(1000, 10000);
    auto source = WavSource::load(shared(testfiles::wav(loud, 1, 44100)));
    std::unique_ptr<SoundChannel> channel = rig.device.makeChannel(std::move(source), SoundDevice::KIND_STREAM |
                                                                                           SoundDevice::KIND_3D);
    ASSERT_TRUE(channel);
    channel->setLoop(true);
    channel->play(true);
    // The defaults put it 2 to the right, within the minimum distance.
    std::vector<int16_t> out = rig.pull(10, channel.get());
    EXPECT_EQ(out[1], 10000);
    EXPECT_LT(out[0], 100);
    channel->set3DParameters({-200, 0, 0}, {1, 0, 0}, {0, 0, 0});
    out = rig.pull(10, channel.get());
    EXPECT_LT(out[0], 100) << "not before the update";
    rig.device.update();
    out = rig.pull(10, channel.get());
    // The minimum distance is 100 and the sound is 200 away, so the level is 10000 * 100 / 200.
    EXPECT_NEAR(out[0], 5000, 1) << "on the left at twice the minimum distance";
    EXPECT_LT(out[1], 100);
    rig.device.setListener({-200, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
    rig.device.update();
    out = rig.pull(10, channel.get());
    EXPECT_EQ(out[0], 10000) << "the listener moved onto it";
    rig.device.setListenerFactors(1.0f, 0.0f, 1.0f);
    // Again 200 from the listener, who now stands at -200. With the rolloff factor at 0 the level
    // stays at 10000 instead of falling to 5000.
    channel->set3DParameters({-400, 0, 0}, {1, 0, 0}, {0, 0, 0});
    rig.device.update();
    EXPECT_EQ(rig.pull(10, channel.get())[0], 10000) << "no rolloff";
}

// The clock is not handed to the timer; both meet in the program clock, which moves when the test
// advances it. The position adds up the time spent playing, 1.5 + 0.25 = 1.75, and leaves out the
// 3 seconds before play and the 10 while stopped.
TEST(TimerChannel, RunsOnTheProgramClock)
{
    ManualClock clock;
    TimerChannel timer;
    ASSERT_TRUE(timer.init());
    EXPECT_DOUBLE_EQ(timer.getPosition(), 0.0);
    clock.advance(3.0);
    EXPECT_DOUBLE_EQ(timer.getPosition(), 0.0) << "not started";
    ASSERT_TRUE(timer.play(false));
    clock.advance(1.5);
    EXPECT_DOUBLE_EQ(timer.getPosition(), 1.5);
    ASSERT_TRUE(timer.stop());
    clock.advance(10.0);
    EXPECT_DOUBLE_EQ(timer.getPosition(), 1.5) << "stop freezes";
    ASSERT_TRUE(timer.play(true));
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(timer.getPosition(), 1.75) << "play resumes";
    timer.play(true);
    EXPECT_DOUBLE_EQ(timer.getPosition(), 1.75) << "playing again changes nothing";
    // These calls report success; what they do to the position is not checked.
    EXPECT_TRUE(timer.setPosition(100.0));
    EXPECT_TRUE(timer.setFrequency(1));
    EXPECT_TRUE(timer.setVolume(0.3f));
    EXPECT_FALSE(timer.clone());
}

TEST(Devices, TimerChannelsWhereThereIsNoSound)
{
    PullRig rig;
    std::atomic<int> deleted{0};
    // A missing source, the timer kind and a device without sound each lead to a TimerChannel, so
    // callers still get a channel with a running clock.
    EXPECT_TRUE(dynamic_cast<TimerChannel*>(rig.device.createChannel(nullptr, SoundDevice::KIND_STREAM)));
    EXPECT_TRUE(dynamic_cast<TimerChannel*>(
        rig.device.createChannel(std::make_unique<CountingSource>(2, 44100, 10, &deleted), SoundDevice::KIND_TIMER)));
    NullSoundDevice null;
    EXPECT_TRUE(dynamic_cast<TimerChannel*>(
        null.createChannel(std::make_unique<CountingSource>(2, 44100, 10, &deleted), SoundDevice::KIND_STREAM)));
    EXPECT_EQ(deleted, 0) << "the timer channels own their sources";
    // Both devices are emptied while `deleted` still exists; the rig outlives it.
    rig.device.channels.clear();
    null.channels.clear();
    EXPECT_EQ(deleted, 2);
}

TEST(Devices, StopAllAndVolume)
{
    PullRig rig;
    SoundChannel* a = rig.device.createChannel(wavSource(ramp(100), 1, 44100), SoundDevice::KIND_WHOLE);
    SoundChannel* b = rig.device.createChannel(nullptr, SoundDevice::KIND_TIMER);
    EXPECT_FALSE(rig.device.isAnyPlaying());
    a->play(true);
    b->play(true);
    EXPECT_TRUE(rig.device.isAnyPlaying());
    // Reaches the timer channel as well as the audible one, since isAnyPlaying() counts both
    // kinds.
    EXPECT_TRUE(rig.device.stopAll());
    EXPECT_FALSE(rig.device.isAnyPlaying());
    rig.device.setVolume(0.5f);
    EXPECT_FLOAT_EQ(rig.device.masterVolume, 0.5f);
}
