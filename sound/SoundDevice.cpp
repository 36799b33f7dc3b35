/*
 * Keeps the channels made through createChannel and passes stop and update calls on to each.
 * loadSource works apart from them: it hands a source to the caller, who can give it to
 * createChannel. Two sets of archive keys remember what failed and what was reported.
 */
#include "sound/SoundDevice.h"

#include "foundation/ArchiveFile.h"
#include "foundation/Report.h"

#include <algorithm>

SoundDevice::~SoundDevice() = default;

SoundChannel* SoundDevice::createChannel(std::unique_ptr<SoundSource> source, int32_t kind)
{
    std::unique_ptr<SoundChannel> channel = makeChannel(std::move(source), kind);
    if (!channel)
        return nullptr;
    channels.push_back(std::move(channel));
    return channels.back().get();
}

void SoundDevice::destroyChannel(SoundChannel* channel)
{
    const auto found = std::find_if(channels.begin(), channels.end(),
                                    [channel](const std::unique_ptr<SoundChannel>& c) { return c.get() == channel; });
    if (found != channels.end())
        channels.erase(found);
}

bool SoundDevice::stopAll()
{
    bool all = true;
    // stop() stands first in the && so that a channel returning false does not keep the later ones
    // from being stopped.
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

std::unique_ptr<SoundSource> SoundDevice::loadSource(File& archive, const char* name)
{
    if (!name)
        return nullptr;
    const std::string key = archiveEntryKey(name);
    if (m_failedSounds.count(key))
        return nullptr;
    std::string problem;
    std::unique_ptr<SoundSource> source = readSoundSource(archive, name, problem);
    // insert().second is true only for a new key, so a damaged sound that loads again and again is
    // reported the first time alone.
    if (!problem.empty() && m_reportedSounds.insert(key).second)
        reportError(REPORT_LOAD, problem.c_str());
    if (!source)
        m_failedSounds.insert(key);
    return source;
}
