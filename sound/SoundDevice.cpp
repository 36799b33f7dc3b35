#include "sound/SoundDevice.h"

SoundDevice::~SoundDevice() = default;

SoundChannel* SoundDevice::createChannel(std::unique_ptr<SoundSource> source, int32_t kind)
{
    std::unique_ptr<SoundChannel> channel = makeChannel(std::move(source), kind);
    if (!channel)
        return nullptr;
    channels.push_back(std::move(channel));
    return channels.back().get();
}

bool SoundDevice::stopAll()
{
    bool all = true;
    for (const auto& channel : channels)
        all = channel->stop() && all;
    return all;
}

bool SoundDevice::isAnyPlaying()
{
    for (const auto& channel : channels)
        if (channel->isPlaying())
            return true;
    return false;
}

void SoundDevice::update()
{
    for (const auto& channel : channels)
        channel->update();
}
