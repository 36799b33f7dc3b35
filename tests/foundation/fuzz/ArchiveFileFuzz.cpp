#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "platform/resources/Resources.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Opens arbitrary bytes as an archive and unpacks every entry it lists.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resources::add("FUZZ", 1, data, size);
    ResourceFile resource("FUZZ", 1);
    ArchiveFile archive(&resource);
    if (archive.openArchive(ResourceFile::keyName(resource.digest).c_str()))
    {
        std::vector<uint8_t> out;
        for (const ArchiveEntry& entry : archive.entries)
        {
            if (!archive.open(entry.name.c_str()))
                continue;
            out.resize(archive.size);
            archive.read(out.data(), archive.size);
        }
    }
    resources::removeAll();
    return 0;
}
