#pragma once

#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"

#include <memory>

class File;

// The project's music (its "AudioFile"): any sound file the media layer
// decodes (mp3, Ogg Vorbis, WAV and the rest), streamed on the current
// sound device beside the presentation's own channels and looping without
// a gap. On a device without sound it is silent.
class Music
{
public:
    // Reads `fileName` from `archive` (which reads loose files where it has
    // no such entry; null for none), else from disk through the search path
    // with the name mapping, and prepares it stopped. Null, after reporting
    // "Audio-Datei kann nicht geladen bzw. wiedergegeben werden." (the
    // reason goes to the log), when it is missing or does not decode.
    static std::unique_ptr<Music> open(SoundDevice& device, File* archive, const char* fileName);
    ~Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Starts the music; at its end it starts over at once.
    bool run();
    bool stop();
    bool isPlaying() { return m_channel->isPlaying(); }
    // The channel the music plays on; the music owns it.
    SoundChannel& channel() { return *m_channel; }

private:
    explicit Music(std::unique_ptr<SoundChannel> channel);
    std::unique_ptr<SoundChannel> m_channel;
};
