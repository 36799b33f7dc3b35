/*
 * Cuts strings and nested ranges out of the reader's bytes; readSubChunk decodes a header and
 * leaves clamping and padding to take.
 */
#include "lightwave/LwoReader.h"

bool LwoReader::readS0(std::string& s)
{
    if (atEnd())
        return false;
    const void* nul = std::memchr(m_pos, 0, remaining());
    const uint8_t* stop = nul ? static_cast<const uint8_t*>(nul) : m_end;
    s.assign(reinterpret_cast<const char*>(m_pos), size_t(stop - m_pos));
    // The terminator and the pad byte that keeps the length even.
    skip(size_t(stop - m_pos) + 1 + ((stop - m_pos + 1) & 1));
    return true;
}

LwoReader LwoReader::take(size_t size)
{
    // The pad follows the stated size, not the clamped one: size 5 with 8 bytes left yields 5 and
    // advances 6.
    const size_t n = size < remaining() ? size : remaining();
    const LwoReader data(m_pos, m_pos + n);
    skip(n + (size & 1));
    return data;
}

bool LwoReader::readSubChunk(uint32_t& id, LwoReader& data)
{
    if (remaining() < 6)
        return fail();
    id = id4(m_pos);
    const uint16_t size = u2(m_pos + 4);
    m_pos += 6;
    data = take(size);
    return true;
}
