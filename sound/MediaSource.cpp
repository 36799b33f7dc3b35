#include "sound/MediaSource.h"

#include "platform/media/AudioDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

std::unique_ptr<MediaSource> MediaSource::load(SoundBytes file, const std::string& name, std::string* error)
{
    if (!file || file->empty())
    {
        if (error)
            *error = "it is empty";
        return nullptr;
    }
    auto input = media::MediaInput::open(media::memoryInput(file), name, error);
    if (!input)
        return nullptr;
    auto decoder = media::AudioDecoder::open(std::move(input), RATE, CHANNELS, error);
    if (!decoder)
        return nullptr;
    // A file that opens but gives no sound (every packet damaged, or none)
    // would play silence for ever: it is not played at all.
    int16_t first[CHANNELS];
    if (decoder->read(first, 1) <= 0)
    {
        if (error)
            *error = "it holds no sound that can be decoded";
        return nullptr;
    }
    if (!decoder->seek(0.0))
    {
        if (error)
            *error = "it cannot be read from its start again";
        return nullptr;
    }
    auto source = std::unique_ptr<MediaSource>(new MediaSource);
    source->m_duration = float(decoder->duration());
    source->m_decoder = std::move(decoder);
    source->m_file = std::move(file);
    source->m_name = name;
    return source;
}

MediaSource::~MediaSource() = default;

int32_t MediaSource::read(void* buffer, int32_t length)
{
    // Starting over opens the file afresh; a sound of a few frames would
    // have one read do that thousands of times. Past this many it is over.
    constexpr int kMaxRestartsPerRead = 16;
    constexpr int32_t block = CHANNELS * 2;
    const int32_t frames = length / block;
    if (frames <= 0 || !buffer)
        return 0;
    auto* out = static_cast<int16_t*>(buffer);
    int32_t done = 0;
    int restarts = 0;
    bool empty = false;  // nothing came since the last start: the sound has nothing in it
    while (done < frames)
    {
        const int n = m_decoder->read(out + done * CHANNELS, frames - done);
        if (n < 0)
            return done > 0 ? done * block : -1;
        done += n;
        empty = empty && n == 0;
        if (done == frames || !loop || empty || ++restarts > kMaxRestartsPerRead || !m_decoder->seek(0.0))
            break;
        empty = true;
    }
    if (done < frames && (!loop || empty || restarts > kMaxRestartsPerRead))
    {
        // The end of a sound that does not loop, or one that cannot: silence.
        std::memset(out + done * CHANNELS, 0, size_t(frames - done) * block);
        done = frames;
    }
    return done * block;
}

int32_t MediaSource::totalBytes() const
{
    return int32_t(std::min<double>(double(m_duration) * RATE * CHANNELS * 2, INT32_MAX));
}

std::unique_ptr<SoundSource> MediaSource::clone() const
{
    std::unique_ptr<MediaSource> copy = load(m_file, m_name);
    if (copy)
        copy->loop = loop.load();
    return copy;
}
