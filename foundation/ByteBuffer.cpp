#include "foundation/ByteBuffer.h"

#include "foundation/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

ByteBuffer::~ByteBuffer()
{
    std::free(data);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
{
    swap(other);
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other)
    {
        clear();
        swap(other);
    }
    return *this;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept
{
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
    std::swap(data, other.data);
    std::swap(position, other.position);
}

bool ByteBuffer::resize(int32_t n)
{
    if (n < 0)
        return false;
    if (n == 0)
    {
        std::free(data);
        data = nullptr;
        size = capacity = 0;
        return true;
    }
    if (n > capacity)
    {
        const int32_t newCapacity = growCapacity(size, capacity, n);
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(newCapacity)));
        if (!grown)
            return false;
        data = grown;
        capacity = newCapacity;
    }
    size = n;
    return true;
}

void ByteBuffer::read(void* out, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t available = position >= 0 && position < size ? std::min(count, size - position) : 0;
    if (available > 0)
        std::memcpy(out, data + position, static_cast<size_t>(available));
    std::memset(static_cast<uint8_t*>(out) + available, 0xFF, static_cast<size_t>(count - available));
    position = position > INT32_MAX - count ? INT32_MAX : position + count;
}

uint32_t ByteBuffer::readU32()
{
    uint8_t b[4];
    read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool ByteBuffer::write(const void* bytes, int32_t count)
{
    if (count < 0 || position < 0 || position > INT32_MAX - count)
        return false;
    const int32_t end = position + count;
    if (end > size)
    {
        const int32_t oldSize = size;
        if (!resize(end))
            return false;
        if (position > oldSize)
            std::memset(data + oldSize, 0, static_cast<size_t>(position - oldSize));
    }
    if (count > 0)
        std::memcpy(data + position, bytes, static_cast<size_t>(count));
    position = end;
    return true;
}
