/*
 * Hands out an initialised timer channel for any source and kind, without an audio device.
 */
#include "sound/NullSoundDevice.h"

#include "sound/TimerChannel.h"

std::unique_ptr<SoundChannel> NullSoundDevice::makeChannel(std::unique_ptr<SoundSource> source, int32_t)
{
    auto channel = std::make_unique<TimerChannel>();
    channel->init();
    channel->source = std::move(source);
    return channel;
}
