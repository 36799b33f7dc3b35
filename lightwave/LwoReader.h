#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// A LightWave four-character ID as a 32-bit value with the first character
// in the low byte, on any host: the value of the render engine's
// four-character codes, so block types and channels compare equal to them.
constexpr uint32_t lwoId(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}

// Reads the big-endian primitives of an LWO2 file from a range of bytes.
// No read leaves the range: a field that does not fit is absent (the read
// returns false and the reader stands at the end of its range), so a chunk
// that holds less than its handler expects never moves the handler into
// the next chunk, and every loop over a range ends.
class LwoReader
{
public:
    LwoReader() = default;
    LwoReader(const uint8_t* begin, const uint8_t* end) : m_pos(begin), m_end(end) {}

    size_t remaining() const { return size_t(m_end - m_pos); }
    bool atEnd() const { return m_pos >= m_end; }
    const uint8_t* position() const { return m_pos; }
    const uint8_t* end() const { return m_end; }

    static uint16_t u2(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
    static uint32_t u4(const uint8_t* p)
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    static float f4(const uint8_t* p)
    {
        const uint32_t bits = u4(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The first character in the low byte, as `lwoId` puts it, on any host.
    static uint32_t id4(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Bytes a VX index at p takes: 4 when its first byte is 0xFF, else 2.
    static size_t vxSize(const uint8_t* p) { return p[0] == 0xFF ? 4 : 2; }
    // A VX index: a U2, or, when its high byte is 0xFF, 24 bits in the
    // three bytes that follow it.
    static uint32_t vx(const uint8_t* p)
    {
        return p[0] == 0xFF ? uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : u2(p);
    }

    bool readID4(uint32_t& id)
    {
        return fixed(4, [&](const uint8_t* p) { id = id4(p); });
    }
    bool readU1(uint8_t& v)
    {
        return fixed(1, [&](const uint8_t* p) { v = *p; });
    }
    bool readU2(uint16_t& v)
    {
        return fixed(2, [&](const uint8_t* p) { v = u2(p); });
    }
    bool readU4(uint32_t& v)
    {
        return fixed(4, [&](const uint8_t* p) { v = u4(p); });
    }
    bool readF4(float& v)
    {
        return fixed(4, [&](const uint8_t* p) { v = f4(p); });
    }
    bool readVX(uint32_t& v)
    {
        if (remaining() < 2 || remaining() < vxSize(m_pos))
            return fail();
        v = vx(m_pos);
        m_pos += vxSize(m_pos);
        return true;
    }
    // A NUL-terminated string padded to an even length. A string that is
    // not terminated inside the range ends with the range; false only when
    // nothing is left to read.
    bool readS0(std::string& s);

    void skip(size_t n) { m_pos += n < remaining() ? n : remaining(); }
    // The next `size` bytes, or as many as are left, as a reader of their
    // own; this reader moves past them and past the pad byte of an odd size.
    LwoReader take(size_t size);
    // A sub-chunk: its ID, its U2 size and its data (clamped to this range),
    // after which this reader stands behind the data and its pad byte.
    // False when fewer than 6 bytes are left.
    bool readSubChunk(uint32_t& id, LwoReader& data);

private:
    template <class Read>
    bool fixed(size_t n, Read read)
    {
        if (remaining() < n)
            return fail();
        read(m_pos);
        m_pos += n;
        return true;
    }
    bool fail()
    {
        m_pos = m_end;
        return false;
    }

    const uint8_t* m_pos = nullptr;
    const uint8_t* m_end = nullptr;
};
