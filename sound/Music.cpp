#include "sound/Music.h"

#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "sound/MediaSource.h"

namespace
{
const char* const kCannotPlay = "Audio-Datei kann nicht geladen bzw. wiedergegeben werden.";

std::nullptr_t fail(const char* fileName, const std::string& why)
{
    logStream << "music \"" << (fileName ? fileName : "") << "\": " << why << std::endl;
    reportError(REPORT_LOAD, kCannotPlay);
    return nullptr;
}
}

Music::Music(std::unique_ptr<SoundChannel> channel) : m_channel(std::move(channel))
{
}

Music::~Music()
{
    m_channel->stop();
}

std::unique_ptr<Music> Music::open(SoundDevice& device, File* archive, const char* fileName)
{
    if (!fileName || !*fileName)
        return fail(fileName, "no file name");
    // Asked first, so that a file found only on disk reports nothing missing.
    SoundBytes bytes = archive && archive->exists(fileName) ? readSoundFile(*archive, fileName) : nullptr;
    if (!bytes)
    {
        DiskFile disk;
        bytes = readSoundFile(disk, fileName);
    }
    if (!bytes)
        return fail(fileName, "not found");
    std::string error;
    std::unique_ptr<MediaSource> source = MediaSource::load(bytes, fileName, &error);
    if (!source)
        return fail(fileName, error);
    std::unique_ptr<SoundChannel> channel = device.makeChannel(std::move(source), SoundDevice::KIND_STREAM);
    if (!channel)
        return fail(fileName, "no channel to play it on");
    channel->setVolume(1.0f);
    return std::unique_ptr<Music>(new Music(std::move(channel)));
}

bool Music::run()
{
    return m_channel->isPlaying() || m_channel->play(true);
}

bool Music::stop()
{
    return !m_channel->isPlaying() || m_channel->stop();
}
