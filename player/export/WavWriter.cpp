/*
 * Streams 16-bit samples into a WAV file whose length is not known until the end. Opening writes a
 * header with a data size of zero, each write appends samples and counts their frames, and closing
 * goes back to fill in the real sizes. A non-null stream marks an unfinished file: giving that up
 * deletes the part file, while a completed one stays for the caller.
 */
#include "player/export/WavWriter.h"

#include "player/export/RecordingFiles.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kHeaderBytes = 44;
// The largest data chunk a RIFF size field can describe.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Stores the low half first, so 0x11223344 becomes the bytes 44 33 22 11 whatever the machine's
// byte order.
void put32(uint8_t* at, uint32_t value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

// The canonical 44-byte header of 16-bit PCM.
std::vector<uint8_t> header(int rate, int channels, uint32_t dataBytes)
{
    std::vector<uint8_t> h(kHeaderBytes, 0);
    const uint32_t block = uint32_t(channels) * 2;
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first eight bytes, so it is the sample bytes plus 36;
    // `kMaxDataBytes` keeps that sum within 32 bits.
    put32(h.data() + 4, dataBytes + kHeaderBytes - 8);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);
    put16(h.data() + 22, uint32_t(channels));
    put32(h.data() + 24, uint32_t(rate));
    put32(h.data() + 28, uint32_t(rate) * block);
    put16(h.data() + 32, block);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, dataBytes);
    return h;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}
}

WavWriter::~WavWriter()
{
    discard();
}

bool WavWriter::open(const std::string& fileName, int rate, int channels, std::string* error)
{
    discard();
    m_fileName = fileName;
    m_partName.clear();
    m_rate = rate;
    m_channels = channels;
    m_frames = 0;
    // A part file of its own: one that is there already is left alone.
    const int fd = recording::createPartFile(fileName, &m_partName);
    if (fd < 0)
    {
        setError(error, std::strerror(errno));
        return false;
    }
    m_file = fdopen(fd, "wb");
    if (!m_file)
    {
        // The reason is taken before the clean-up, which may change errno.
        setError(error, std::strerror(errno));
        ::close(fd);
        std::remove(m_partName.c_str());
        return false;
    }
    const std::vector<uint8_t> h = header(rate, channels, 0);
    if (std::fwrite(h.data(), 1, h.size(), m_file) != h.size())
    {
        setError(error, std::strerror(errno));
        discard();
        return false;
    }
    return true;
}

bool WavWriter::write(const int16_t* samples, int frames, std::string* error)
{
    if (!m_file || frames < 0)
    {
        setError(error, "the file is not open");
        return false;
    }
    const size_t count = size_t(frames) * size_t(m_channels);
    // Tested before anything is written, so a refused piece leaves the file as it was and it can
    // still be closed. A stereo frame takes 4 bytes, so at most 1073741814 frames fit.
    if (uint64_t(m_frames + frames) * uint64_t(m_channels) * 2 > kMaxDataBytes)
    {
        setError(error, "a WAV file holds at most 4 GB");
        return false;
    }
    if (std::fwrite(samples, sizeof(int16_t), count, m_file) != count)
    {
        setError(error, std::strerror(errno));
        return false;
    }
    m_frames += frames;
    return true;
}

bool WavWriter::close(std::string* error)
{
    if (!m_file)
    {
        setError(error, "the file is not open");
        return false;
    }
    const std::vector<uint8_t> h = header(m_rate, m_channels, uint32_t(m_frames * m_channels * 2));
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), m_file) == h.size() &&
              std::fflush(m_file) == 0;
    // Saved before fclose, which runs even after a failure and may change errno; the first error
    // is the one reported.
    std::string why = ok ? "" : std::strerror(errno);
    if (std::fclose(m_file) != 0 && ok)
    {
        ok = false;
        why = std::strerror(errno);
    }
    m_file = nullptr;
    if (!ok)
    {
        std::remove(m_partName.c_str());
        setError(error, why);
    }
    return ok;
}

void WavWriter::discard()
{
    // A successful `close` leaves the stream null, so the destructor does not delete the finished
    // part file.
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_partName.c_str());
}
