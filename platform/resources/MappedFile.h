#pragma once

#include <cstdint>
#include <string>

namespace resources
{
// A read-only view of a whole regular file, unmapped with its owner. A path
// that names no regular file (a folder, a pipe, a device) is refused
// without being read, so it can never hold the program up.
class MappedFile
{
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be mapped; `error` is then the errno value
    // that says why.
    bool ok() const { return m_error == 0; }
    int error() const { return m_error; }
    // The bytes; null for an empty file.
    const uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    int m_error = 0;
};
}
