#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "sound/DirectSoundDevice.h"
#include "sound/NullSoundDevice.h"
#include "sound/SoundDeviceList.h"
#include "sound/TimerChannel.h"
#include "sound/WavSource.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <thread>

TEST(SoundDeviceList, WithoutAudioThereIsOnlyNoSound)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ManualClock clock;
    SoundDeviceList list;
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.record(0)->guid, SoundDeviceList::NO_SOUND_DEVICE);
    EXPECT_EQ(list.record(0)->description, "No Sound Device");
    EXPECT_EQ(list.record(0)->module, "No Sound Device");
    EXPECT_FALSE(list.record(1));
    EXPECT_FALSE(list.record(-1));

    SoundDevice* device = list.createDevice(SoundDeviceList::DEFAULT_DEVICE);
    ASSERT_TRUE(dynamic_cast<NullSoundDevice*>(device));
    // The presentation clock then runs on the program's clock.
    SoundChannel* tune = device->createChannel(nullptr, SoundDevice::KIND_STREAM);
    ASSERT_TRUE(dynamic_cast<TimerChannel*>(tune));
    tune->play(true);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(tune->getPosition(), 2.5);
    EXPECT_FALSE(list.createDevice(SoundDeviceList::DEFAULT_DEVICE)) << "one device per list";
}

TEST(SoundDeviceList, TheDummyDriverGivesAPlayingDevice)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SoundDeviceList list;
    ASSERT_GE(list.count(), 3);
    EXPECT_EQ(list.record(1)->guid, SoundDeviceList::Guid{}) << "the default device";
    EXPECT_EQ(list.record(2)->module, "dummy");
    EXPECT_FALSE(list.record(2)->guid == SoundDeviceList::Guid{});
    EXPECT_FALSE(list.record(list.count()));
    EXPECT_FALSE(list.createDevice(list.count()));
    EXPECT_FALSE(list.createDevice(SoundDeviceList::Guid{1})) << "no record has it";

    {
        SoundDevice* device = list.createDevice(SoundDeviceList::DEFAULT_DEVICE);
        ASSERT_TRUE(dynamic_cast<DirectSoundDevice*>(device));
        EXPECT_FALSE(list.createDevice(0));
        // The dummy driver opens one device at a time: a second one, on
        // another list, is no device and falls back to no sound.
        SoundDeviceList busy;
        EXPECT_TRUE(dynamic_cast<NullSoundDevice*>(busy.createDevice(SoundDeviceList::DEFAULT_DEVICE)));
        list.device.reset();
    }
    // The same device by its own record, on another list.
    SoundDeviceList again;
    EXPECT_EQ(again.record(2)->guid, list.record(2)->guid) << "identities stay from run to run";
    EXPECT_TRUE(dynamic_cast<DirectSoundDevice*>(again.createDevice(2)));
    SoundDeviceList third;
    EXPECT_TRUE(dynamic_cast<NullSoundDevice*>(third.createDevice(SoundDeviceList::NO_SOUND_DEVICE)));
}

TEST(SoundDeviceList, WithTheSystemsOwnDriverADeviceIsAlwaysMade)
{
    // No driver named: on a machine without a sound card the device does
    // not open and the list falls back to no sound; either way there is one.
    ScopedEnv driver("SDL_AUDIODRIVER", "");
    unsetenv("SDL_AUDIODRIVER");
    SoundDeviceList list;
    SoundDevice* device = list.createDevice(SoundDeviceList::DEFAULT_DEVICE);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->createChannel(nullptr, SoundDevice::KIND_STREAM));
}

TEST(SoundDeviceList, CreateAndDestroyWhilePlaying)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    const auto ogg = std::make_shared<const std::vector<uint8_t>>(
        testfiles::ogg(testfiles::tone(44100, 2, 44100), 2, 44100));
    for (int i = 0; i < 20; ++i)
    {
        SoundDeviceList list;
        SoundDevice* device = list.createDevice(SoundDeviceList::DEFAULT_DEVICE);
        ASSERT_TRUE(device);
        for (int c = 0; c < 5; ++c)
        {
            SoundChannel* channel = device->createChannel(createSoundSource(ogg, "x.ogg"), SoundDevice::KIND_STREAM);
            ASSERT_TRUE(channel);
            channel->play(true);
        }
        device->update();
        if (i % 5 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}
