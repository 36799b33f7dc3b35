#include "platform/resources/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resources
{
MappedFile::MappedFile(const std::string& path)
{
    // Opening a pipe for reading would wait for a writer: never wait here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        m_error = errno;
        return;
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
        m_error = errno;
    else if (S_ISDIR(info.st_mode))
        m_error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        m_error = EINVAL;
    else if (info.st_size > 0)
    {
        void* data = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            m_error = errno;
        else
        {
            m_data = static_cast<const uint8_t*>(data);
            m_size = uint64_t(info.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_data)
        munmap(const_cast<uint8_t*>(m_data), size_t(m_size));
}
}
