#include "player/EmbeddedPresentation.h"

#include "foundation/ArchiveFile.h"
#include "foundation/DiskFile.h"
#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "foundation/ResourceFile.h"
#include "player/LocalizedString.h"
#include "platform/resources/Payload.h"
#include "platform/resources/Resources.h"

#include <cstring>

namespace embedded
{
namespace
{
// The base stream of the embedded archive: the archive itself opens from
// the resource by its key, every other name from the disk.
class ResourceOrDiskFile : public File
{
public:
    // Copies of the resource share its bytes and digest: hashing a large
    // presentation once is enough.
    explicit ResourceOrDiskFile(const ResourceFile& resource)
        : m_resource(static_cast<ResourceFile*>(resource.clone())), m_key(ResourceFile::keyName(resource.digest))
    {
    }

    File* clone() const override { return new ResourceOrDiskFile(*m_resource); }
    bool exists(const char* name) override { return isKey(name) ? m_resource->exists(name) : m_disk.exists(name); }
    bool open(const char* name) override
    {
        close();
        m_current = isKey(name) ? static_cast<File*>(m_resource.get()) : &m_disk;
        if (!m_current->open(name))
        {
            m_current = nullptr;
            return false;
        }
        size = m_current->size;
        return true;
    }
    bool create(const char*) override { return false; }
    bool close() override
    {
        const bool closed = !m_current || m_current->close();
        m_current = nullptr;
        return closed;
    }
    uint32_t read(void* buffer, uint32_t count) override { return m_current ? m_current->read(buffer, count) : 0; }
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool seek(uint32_t position) override { return m_current && m_current->seek(position); }
    bool skip(int32_t delta) override { return m_current && m_current->skip(delta); }
    uint32_t tell() override { return m_current ? m_current->tell() : 0; }

private:
    bool isKey(const char* name) const { return name && m_key == name; }

    std::unique_ptr<ResourceFile> m_resource;
    std::string m_key;
    DiskFile m_disk;
    File* m_current = nullptr;
};

// The reason is the user's to read, after the program's name: from the
// string table, without the name again.
Presentation damaged(StringId why)
{
    Presentation presentation;
    presentation.state = State::Damaged;
    presentation.error = loadLocalizedString(why);
    return presentation;
}
}

Presentation findPresentation(const char* programPath)
{
    bool carried = false;
    std::string why;
    const bool loaded = programPath ? resources::loadPayload(programPath, &why, &carried)
                                    : resources::loadOwnPayload(&why, &carried);
    if (!loaded)
    {
        // The user reads the reason in their language; the log keeps the
        // reader's own account of what is wrong.
        logStream << why << std::endl;
        return damaged(STR_PRESENTATION_UNREADABLE);
    }
    // A program that carries nothing has no presentation, whatever an
    // earlier read in this process registered.
    if (!carried)
        return {};
    Presentation presentation = checkPresentation();
    // Bytes after the program are a presentation or a damaged one, never nothing.
    if (presentation.state == State::None)
        return damaged(STR_PRESENTATION_INCOMPLETE);
    return presentation;
}

Presentation checkPresentation()
{
    resources::Blob archive, key;
    const bool hasArchive = resources::find(ARCHIVE_TYPE, ID, &archive);
    const bool hasKey = resources::find(KEY_TYPE, ID, &key);
    if (!hasArchive && !hasKey)
        return {};
    if (!hasArchive || !hasKey || key.size != Md5::KEY_SIZE)
        return damaged(STR_PRESENTATION_INCOMPLETE);
    auto resource = std::make_shared<const ResourceFile>(ARCHIVE_TYPE, ID);
    if (!resource->found() || std::memcmp(resource->digest, key.data, Md5::KEY_SIZE) != 0)
        return damaged(STR_PRESENTATION_CHANGED);
    Presentation presentation;
    presentation.state = State::Present;
    presentation.archive = std::move(resource);
    return presentation;
}

std::unique_ptr<File> openArchive(const Presentation& presentation)
{
    if (presentation.state != State::Present || !presentation.archive)
        return nullptr;
    ResourceOrDiskFile base(*presentation.archive);
    auto archive = std::make_unique<ArchiveFile>(&base);
    if (!archive->openArchive(ResourceFile::keyName(presentation.archive->digest).c_str()))
        return nullptr;
    return archive;
}
}
