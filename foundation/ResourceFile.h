#pragma once

#include "foundation/File.h"
#include "foundation/Md5.h"

#include <string>

// Reads one resource compiled into the program, found by type and id. It
// opens only with its key: the folded MD5 digest of its bytes, given as the
// name in lower-case hexadecimal digits, two a byte (see `keyName`). Any other name,
// a text name included, does not match.
class ResourceFile : public File
{
public:
    ResourceFile(const char* type, uint16_t id);

    File* clone() const override;
    bool exists(const char* name) override;
    bool open(const char* name) override;
    bool create(const char*) override { return false; }
    bool close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool seek(uint32_t position) override;
    bool skip(int32_t delta) override;
    uint32_t tell() override { return position; }

    // The name that opens a resource whose folded digest is `key`.
    static std::string keyName(const uint8_t key[Md5::KEY_SIZE]);
    bool found() const { return bytes != nullptr; }

    const uint8_t* bytes = nullptr;
    uint32_t resourceSize = 0;
    uint8_t digest[Md5::KEY_SIZE] = {};
    bool isOpen = false;
    uint32_t position = 0;

private:
    ResourceFile() = default;
    bool matches(const char* name) const;
};
