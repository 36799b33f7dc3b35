#include "foundation/File.h"
#include "player/EmbeddedPresentation.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"
#include "platform/resources/Payload.h"
#include "platform/resources/Resources.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Treats arbitrary bytes as an exported player: the payload directory at
// its end, the embedded archive checked against its digest, the archive's
// table and its "project.qzp", as the player's start reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_language = LANGUAGE_ENGLISH;
    std::vector<resources::PayloadItem> items;
    uint64_t start = 0;
    std::string error;
    if (!resources::readPayloadDirectory(data, size, &items, &start, &error))
        return 0;
    resources::removeAll();
    for (const resources::PayloadItem& item : items)
        resources::add(item.type.c_str(), item.id, data + start + item.offset, size_t(item.size));
    if (embedded::checkPresentation(&error) == embedded::State::Present)
    {
        if (std::unique_ptr<File> archive = embedded::openArchive())
        {
            ProjectSettings settings;
            loadProjectFile(settings, archive.get(), embedded::PROJECT_ENTRY);
        }
    }
    resources::removeAll();
    return 0;
}
