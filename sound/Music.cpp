/*
 * Finds a music file, decodes it and prepares a streaming channel for it. The archive is tried
 * first and the disk second; a step that fails leaves open through fail, which logs and reports
 * the cause. A Music therefore exists only with a channel, and its methods use m_channel without
 * checking it.
 */
#include "sound/Music.h"

#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "sound/MediaSource.h"

namespace
{
// Shown to the user: the audio file cannot be loaded or played.
const char* const kCannotPlay = "Audio-Datei kann nicht geladen bzw. wiedergegeben werden.";

// The message names the file and the cause on a line after it.
std::nullptr_t fail(const char* fileName, const std::string& why)
{
    // Appended piece by piece: GCC 12 at -O3 warns wrongly about
    // `"..." + std::string`.
    std::string line = "\"";
    line += fileName ? fileName : "";
    line += "\": ";
    line += why;
    logStream << "music " << line << std::endl;
    reportError(REPORT_LOAD, (std::string(kCannotPlay) + "\n" + line).c_str());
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
    bool empty = false;
    SoundBytes bytes = archive && archive->exists(fileName) ? readSoundFile(*archive, fileName, &empty) : nullptr;
    if (!bytes)
    {
        DiskFile disk;
        bool emptyOnDisk = false;
        bytes = readSoundFile(disk, fileName, &emptyOnDisk);
        // An empty file found in either place gives the cause as empty rather than not found.
        empty = empty || emptyOnDisk;
    }
    if (!bytes)
        return fail(fileName, empty ? "it is empty" : "not found");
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
    // Calling this while the music plays leaves it running undisturbed; only a stopped channel is
    // started, looping.
    return m_channel->isPlaying() || m_channel->play(true);
}

bool Music::stop()
{
    // Being stopped already counts as success.
    return !m_channel->isPlaying() || m_channel->stop();
}
