#pragma once

#include "foundation/File.h"

#include <cstddef>
#include <string>

// A file of the file system, found through a ';'-separated search path of
// directory prefixes (".\;..\" by convention: the working directory, then
// its parent). Names authored on Windows are mapped: '\' becomes '/', and a
// name that does not exist is matched case-insensitively per component.
class DiskFile : public File
{
public:
    explicit DiskFile(const char* searchPath = ".\\;..\\");
    ~DiskFile() override;

    File* clone() const override;
    // Searches the object's own path, as `open` does.
    bool exists(const char* name) override;
    bool open(const char* name) override;
    bool create(const char* name) override;
    bool close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    bool seek(uint32_t position) override;
    bool skip(int32_t delta) override;
    uint32_t tell() override;

    // The path `open` would read for this name, or empty when none exists.
    std::string find(const char* name) const;
    // Maps a Windows-authored name onto the file system: separators turned
    // and each missing component matched without regard to case. Returns
    // the mapped name even when nothing matches.
    static std::string mapName(const std::string& name);

    std::string searchPath;
    int handle = -1;
};

// Writes all `size` bytes to the open file `fd`, writing on where a signal
// or a full pipe cut a write short. False with errno set (EIO when nothing
// was written and no reason given).
bool writeAll(int fd, const void* data, size_t size);
