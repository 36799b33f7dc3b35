/*
 * Decodes Ogg Vorbis to signed 16-bit PCM, with vorbisfile reading the shared bytes through four
 * callbacks that move a position in Stream. load opens the decoder and checks the format before it
 * hands out a source, so the other methods can count on a decoder. Clones share the bytes but have
 * their own position and decoder.
 */
#include "sound/VorbisSource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
size_t readStream(void* to, size_t size, size_t count, void* user)
{
    auto* s = static_cast<VorbisSource::Stream*>(user);
    const int64_t left = int64_t(s->data->size()) - s->position;
    if (size == 0 || left <= 0)
        return 0;
    // Only whole items are delivered: with 10 bytes left, items of 4 and a count of 5, it copies 8
    // bytes and returns 2.
    const size_t whole = std::min(count, size_t(left) / size);
    std::memcpy(to, s->data->data() + s->position, whole * size);
    s->position += int64_t(whole * size);
    return whole;
}

int seekStream(void* user, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<VorbisSource::Stream*>(user);
    const int64_t size = int64_t(s->data->size());
    int64_t target;
    switch (whence)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = s->position + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    // A target equal to the size is allowed, since vorbisfile seeks to the end to learn the
    // length. A refused seek leaves the position as it was.
    if (target < 0 || target > size)
        return -1;
    s->position = target;
    return 0;
}

int closeStream(void*)
{
    return 0;  // the source owns the bytes
}

long tellStream(void* user)
{
    return long(static_cast<VorbisSource::Stream*>(user)->position);
}

std::nullptr_t fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return nullptr;
}
}

std::unique_ptr<VorbisSource> VorbisSource::load(SoundBytes file, std::string* error)
{
    if (!file || file->empty())
        return fail(error, "it is empty");
    auto source = std::unique_ptr<VorbisSource>(new VorbisSource);
    source->m_stream.data = std::move(file);
    auto decoder = std::make_unique<OggVorbis_File>();
    const ov_callbacks callbacks = {&readStream, &seekStream, &closeStream, &tellStream};
    // The decoder keeps the address of m_stream, which stays valid because the source lives on the
    // heap and only its pointer moves. Until the open succeeds the decoder is held locally, so the
    // destructor does not call ov_clear on one that never opened.
    if (ov_open_callbacks(&source->m_stream, decoder.get(), nullptr, 0, callbacks) < 0)
        return fail(error, "it is not an Ogg Vorbis stream");
    source->m_decoder = std::move(decoder);
    const vorbis_info* info = ov_info(source->m_decoder.get(), -1);
    if (!info)
        return fail(error, "its stream has no header");
    if (info->channels != 1 && info->channels != 2)
        return fail(error, "only mono and stereo play");
    if (info->rate < 100 || info->rate > 200000)
        return fail(error, "its sample rate is out of range");
    source->m_channels = info->channels;
    source->m_rate = int32_t(info->rate);
    return source;
}

VorbisSource::~VorbisSource()
{
    if (m_decoder)
        ov_clear(m_decoder.get());
}

int32_t VorbisSource::read(void* buffer, int32_t length)
{
    if (length <= 0 || !buffer)
        return 0;
    auto* out = static_cast<char*>(buffer);
    // The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples. One call may deliver
    // fewer bytes than asked for, so callers must go by the count.
    long n = ov_read(m_decoder.get(), out, length, 0, 2, 1, &m_bitstream);
    if (n > 0)
    {
        // A chained stream whose later part has another layout would be
        // read as garbage: count it as damaged.
        const vorbis_info* info = ov_info(m_decoder.get(), m_bitstream);
        if (!info || info->channels != m_channels)
            return OV_EBADLINK;
        return int32_t(n);
    }
    if (n < 0)
        return int32_t(n);
    if (!loop)
    {
        std::memset(out, 0, size_t(length));
        return length;
    }
    // Reached at the end of a looping sound; if the seek back fails, 0 tells the caller that the
    // sound has ended.
    if (ov_pcm_seek(m_decoder.get(), 0) != 0)
        return 0;
    n = ov_read(m_decoder.get(), out, length, 0, 2, 1, &m_bitstream);
    return int32_t(n);
}

float VorbisSource::duration() const
{
    const double seconds = ov_time_total(m_decoder.get(), -1);
    return seconds > 0 ? float(seconds) : 0.0f;
}

int32_t VorbisSource::totalBytes() const
{
    const ogg_int64_t frames = ov_pcm_total(m_decoder.get(), -1);
    if (frames <= 0)
        return 0;
    // Two bytes per sample: 44100 stereo frames make 176400 bytes. The product is formed in 64
    // bits and capped, so a very long sound gives INT32_MAX instead of wrapping.
    return int32_t(std::min<int64_t>(int64_t(frames) * m_channels * 2, INT32_MAX));
}

std::unique_ptr<SoundSource> VorbisSource::clone() const
{
    std::unique_ptr<VorbisSource> copy = load(m_stream.data);
    if (copy)
        copy->loop = loop.load();
    return copy;
}
