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

// Treats arbitrary bytes as an exported player: where its ELF headers say
// the program ends, the payload directory after that, the embedded archive
// checked against its digest, the archive's table and its "project.qzp",
// as the player's start reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_language = LANGUAGE_ENGLISH;
    uint64_t programSize = 0;
    std::vector<resources::PayloadItem> items;
    std::string error;
    if (!resources::programExtent(data, size, &programSize, &error) ||
        !resources::readPayloadDirectory(data, size, programSize, &items, &error))
        return 0;
    resources::removeAll();
    for (const resources::PayloadItem& item : items)
        resources::add(item.type.c_str(), item.id, data + programSize + item.offset, size_t(item.size));
    const embedded::Presentation presentation = embedded::checkPresentation();
    if (presentation.state == embedded::State::Present)
    {
        if (std::unique_ptr<File> archive = embedded::openArchive(presentation))
        {
            ProjectSettings settings;
            loadProjectFile(settings, archive.get(), embedded::PROJECT_ENTRY);
        }
    }
    resources::removeAll();
    return 0;
}
