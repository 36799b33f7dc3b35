#pragma once

#include "foundation/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

// A `File` over bytes in memory for the fuzz targets: every name opens the
// same bytes; `create` starts an empty buffer that `write` appends to.
class MemoryFile : public File
{
public:
    MemoryFile(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}

    File* clone() const override { return new MemoryFile(m_data, m_length); }
    bool exists(const char*) override { return true; }
    bool open(const char*) override
    {
        if (m_open)
            return false;
        m_open = true;
        m_position = 0;
        size = static_cast<uint32_t>(std::min<size_t>(m_length, 0xFFFFFFFFu));
        return true;
    }
    bool create(const char*) override
    {
        if (m_open)
            return false;
        m_open = true;
        written.clear();
        size = 0;
        return true;
    }
    bool close() override
    {
        const bool was = m_open;
        m_open = false;
        size = 0;
        return was;
    }
    uint32_t read(void* buffer, uint32_t count) override
    {
        if (!m_open || m_position >= size)
            return 0;
        const uint32_t n = std::min(count, size - m_position);
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return n;
    }
    uint32_t write(const void* buffer, uint32_t count) override
    {
        if (!m_open)
            return 0;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), bytes, bytes + count);
        size += count;
        return count;
    }
    bool seek(uint32_t position) override
    {
        if (!m_open || position > size)
            return false;
        m_position = position;
        return true;
    }
    bool skip(int32_t delta) override
    {
        const int64_t target = int64_t(m_position) + delta;
        return target >= 0 && seek(static_cast<uint32_t>(std::min<int64_t>(target, 0xFFFFFFFF)));
    }
    uint32_t tell() override { return m_position; }

    std::vector<uint8_t> written;

private:
    const uint8_t* m_data;
    size_t m_length;
    bool m_open = false;
    uint32_t m_position = 0;
};
