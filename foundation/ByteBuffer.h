#pragma once

#include <cstdint>

// A growable byte array with a read and write cursor: the unit of work of
// the archive, the transforms and the range coder. It grows by the rule of
// `String` (`growCapacity`); resizing to 0 frees the bytes. Reading past the
// end yields 0xFF bytes, so a decoder fed a short stream sees a defined tail.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // Sets the size, keeping the contents that still fit; new bytes are not
    // initialised. False (and nothing changed) when memory runs out or `n`
    // is negative.
    bool resize(int32_t n);
    // Copies `count` bytes from `position`, 0xFF for those past the end,
    // and advances `position` by `count`.
    void read(void* out, int32_t count);
    uint8_t readByte()
    {
        if (position >= 0 && position < size)
            return data[position++];
        if (position < INT32_MAX)
            ++position;
        return 0xFF;
    }
    uint32_t readU32();
    // Writes at `position`, growing the buffer; a gap between the end and
    // `position` is filled with zeros. False when the buffer cannot grow.
    bool write(const void* bytes, int32_t count);
    bool writeByte(uint8_t b) { return write(&b, 1); }
    void clear() { resize(0); position = 0; }
    void swap(ByteBuffer& other) noexcept;

    int32_t size = 0;
    int32_t capacity = 0;
    uint8_t* data = nullptr;
    int32_t position = 0;
};
