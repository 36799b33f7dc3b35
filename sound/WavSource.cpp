/*
 * Parses a WAVE file in load() and then serves its samples straight from the file's own bytes.
 * load() walks the chunks until it has both a format and a data chunk, checks the format and cuts
 * the sound to whole frames. Problems that still leave something to play gather in a list that
 * becomes `damage`; the others end the load through fail(). read() moves a position through the
 * samples, and clone() makes another source over the same bytes.
 */
#include "sound/WavSource.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Little-endian, whatever the machine's order. Each byte is widened before its shift, because a
// top byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t u16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Returns a null pointer constant, which converts to the empty unique_ptr, so load() can report
// and return in one statement.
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
    std::vector<std::string> damage;
    // "RF64" files keep their sizes in a "ds64" chunk and write 0xFFFFFFFF
    // in the others.
    const bool rf64 = std::memcmp(bytes, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(bytes, "RIFF", 4) != 0)
        damage.push_back("it does not begin with \"RIFF\"");
    uint64_t rf64DataBytes = 0;
    bool haveFormat = false, haveData = false;
    size_t dataOffset = 0, dataBytes = 0;
    // `pos` is at a chunk's tag, with the length 4 bytes on and the body 8 on. The condition
    // guarantees a whole header, so `fileSize - body` below cannot wrap. The walk stops once both
    // chunks are found, and a repeated one before that is passed over.
    for (size_t pos = 12; pos + 8 <= fileSize && !(haveFormat && haveData);)
    {
        const uint32_t length = u32(bytes + pos + 4);
        const size_t body = pos + 8;
        // A chunk cut short by the end of the file keeps what is there.
        const size_t present = std::min<size_t>(length, fileSize - body);
        // The 64-bit length of the sound is in bytes 8 to 15 of the body, low half first, hence
        // the 16 bytes required. The chunk counts only as the first one, at offset 12.
        if (rf64 && pos == 12 && std::memcmp(bytes + pos, "ds64", 4) == 0 && present >= 16)
            rf64DataBytes = u32(bytes + body + 8) | uint64_t(u32(bytes + body + 12)) << 32;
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
            haveData = true;
            // A length of 0xFFFFFFFF is that of a stream whose writer never
            // came back to fill it in (or, in RF64, the one in "ds64"): the
            // sound runs to the end of the file.
            if (length == 0xFFFFFFFFu && rf64 && rf64DataBytes)
                dataBytes = std::min<uint64_t>(rf64DataBytes, fileSize - body);
            else if (length == 0xFFFFFFFFu)
            {
                dataBytes = fileSize - body;
                if (!rf64)
                    damage.push_back("the length of its sound is not stored (0xFFFFFFFF), so it plays to the end "
                                     "of the file");
            }
            else
            {
                dataBytes = present;
                if (present < length)
                    damage.push_back("the file ends after " + std::to_string(present) + " of the " +
                                     std::to_string(length) + " bytes of its sound");
            }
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
    // Bytes per frame: 2 channels of 16 bits give 4. The checks above keep it from being 0, which
    // the divisions below need.
    const size_t block = size_t(f.channels) * f.bitsPerSample / 8;
    // Whole frames only, and no more than the 32-bit sizes of the sound layer hold.
    constexpr size_t MOST = 0x0FFFFFFF;
    if (dataBytes > MOST)
        damage.push_back("only the first " + std::to_string(MOST / block * block) + " bytes of its sound play");
    // With 4-byte frames, 1003 bytes become 1000. The limit also keeps the cast to int32_t below
    // from overflowing.
    dataBytes = std::min(dataBytes, MOST) / block * block;
    if (!haveData || dataBytes == 0)
        return fail(error, "it holds no sound");
    // The source takes over the file's bytes here, because `data` points into them and has to stay
    // valid as long as the source.
    source->m_file = std::move(file);
    source->data = bytes + dataOffset;
    source->size = int32_t(dataBytes);
    for (const std::string& d : damage)
        source->damage += (source->damage.empty() ? "" : "; ") + d;
    return source;
}

int32_t WavSource::read(void* buffer, int32_t length)
{
    if (length <= 0 || !buffer)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The position may lie outside the data on entry; clamping keeps the subtraction and the copy
    // below within it.
    readPosition = std::clamp(readPosition, 0, size);
    while (done < length)
    {
        if (readPosition >= size)
        {
            if (!loop)
                break;
            readPosition = 0;
        }
        // Copies up to the end of the request or of the data, whichever is nearer. Looping over 10
        // bytes from position 8, a request for 6 copies 2, wraps and copies 4. Looping needs
        // `size` above 0 to advance, which load() ensures.
        const int32_t n = std::min(length - done, size - readPosition);
        std::memcpy(out + done, data + readPosition, size_t(n));
        readPosition += n;
        done += n;
    }
    return done;
}

float WavSource::duration() const
{
    // Bytes divided by bytes per second: 176400 bytes of 16-bit stereo at 44100 Hz last 1 second.
    return float(size) / (float(format.bitsPerSample) / 8.0f * float(format.samplesPerSec) * float(format.channels));
}

// The samples are not duplicated: the copy points at the same data and holds `m_file` too, so
// either source can go first. The read position is not carried over.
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
