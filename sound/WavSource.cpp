#include "sound/WavSource.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t u16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

std::nullptr_t fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return nullptr;
}
}

std::unique_ptr<WavSource> WavSource::load(SoundBytes file, std::string* error)
{
    if (!file || file->size() < 12 || std::memcmp(file->data() + 8, "WAVE", 4) != 0)
        return fail(error, "not a WAVE file");
    const uint8_t* bytes = file->data();
    const size_t fileSize = file->size();
    auto source = std::unique_ptr<WavSource>(new WavSource);
    bool haveFormat = false, haveData = false;
    size_t dataOffset = 0, dataBytes = 0;
    for (size_t pos = 12; pos + 8 <= fileSize && !(haveFormat && haveData);)
    {
        const uint32_t length = u32(bytes + pos + 4);
        const size_t body = pos + 8;
        // A chunk cut short by the end of the file keeps what is there.
        const size_t present = std::min<size_t>(length, fileSize - body);
        if (std::memcmp(bytes + pos, "fmt ", 4) == 0 && !haveFormat)
        {
            if (present < 16)
                return fail(error, "its format chunk is too short");
            const uint8_t* f = bytes + body;
            source->format = {u16(f), u16(f + 2), u32(f + 4), u32(f + 8), u16(f + 12), u16(f + 14)};
            haveFormat = true;
        }
        else if (std::memcmp(bytes + pos, "data", 4) == 0 && !haveData)
        {
            dataOffset = body;
            dataBytes = present;
            haveData = true;
        }
        // Chunks are padded to an even length.
        pos = body + size_t(length) + (length & 1);
    }
    if (!haveFormat)
        return fail(error, "it has no format chunk");
    const Format& f = source->format;
    if (f.formatTag != 1)
        return fail(error, "it is not PCM");
    if ((f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return fail(error, "only 8- and 16-bit sound in one or two channels plays");
    if (f.samplesPerSec < 100 || f.samplesPerSec > 200000)
        return fail(error, "its sample rate is out of range");
    const size_t block = size_t(f.channels) * f.bitsPerSample / 8;
    // Whole frames only, and no more than the 32-bit sizes of the sound layer hold.
    dataBytes = std::min<size_t>(dataBytes, 0x0FFFFFFF) / block * block;
    if (!haveData || dataBytes == 0)
        return fail(error, "it holds no sound");
    source->m_file = std::move(file);
    source->data = bytes + dataOffset;
    source->size = int32_t(dataBytes);
    return source;
}

int32_t WavSource::read(void* buffer, int32_t length)
{
    if (length <= 0 || !buffer)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    readPosition = std::clamp(readPosition, 0, size);
    while (done < length)
    {
        if (readPosition >= size)
        {
            if (!loop)
                break;
            readPosition = 0;
        }
        const int32_t n = std::min(length - done, size - readPosition);
        std::memcpy(out + done, data + readPosition, size_t(n));
        readPosition += n;
        done += n;
    }
    return done;
}

float WavSource::duration() const
{
    return float(size) / (float(format.bitsPerSample) / 8.0f * float(format.samplesPerSec) * float(format.channels));
}

std::unique_ptr<SoundSource> WavSource::clone() const
{
    auto copy = std::unique_ptr<WavSource>(new WavSource);
    copy->size = size;
    copy->data = data;
    copy->format = format;
    copy->m_file = m_file;
    copy->loop = loop.load();
    return copy;
}
