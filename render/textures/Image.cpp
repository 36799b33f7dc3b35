#include "render/textures/Image.h"

#include "foundation/ArchiveFile.h"
#include "foundation/Report.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Objects in load order; each removes itself when it is destroyed, so the
// list never holds a freed object. The list itself is never destroyed: an
// image held by a static object may be released during program exit.
std::vector<RawImage*>& sharedImages()
{
    static auto* list = new std::vector<RawImage*>;
    return *list;
}

// The files that could not be used, for the whole run, by their keys.
std::vector<std::string>& failedImages()
{
    static auto* list = new std::vector<std::string>;
    return *list;
}

// The pictures whose damage has been reported, for the whole run, by their keys.
std::vector<std::string>& damagedImages()
{
    static auto* list = new std::vector<std::string>;
    return *list;
}

bool holdsKey(const std::vector<std::string>& keys, const char* name)
{
    return std::find(keys.begin(), keys.end(), archiveEntryKey(name)) != keys.end();
}

void addKey(std::vector<std::string>& keys, const char* name)
{
    if (!holdsKey(keys, name))
        keys.push_back(archiveEntryKey(name));
}

// Opens the name on its own stream, so the caller's stream is left as it was.
struct ClonedFile
{
    explicit ClonedFile(const File& file) : stream(file.clone()) {}
    ~ClonedFile()
    {
        if (stream)
            stream->close();
    }
    std::unique_ptr<File> stream;
};
}

RawImage::RawImage(const char* name) : name(name ? name : "")
{
}

RawImage::~RawImage()
{
    auto& list = sharedImages();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Image::Image(const char* name, int32_t width, int32_t height) : RawImage(name), width(width), height(height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    data = std::make_unique<uint32_t[]>(count);
    size = static_cast<uint32_t>(count * 4);
}

bool hasExtension(const char* name, const char* extension)
{
    const size_t length = std::strlen(name);
    const size_t extLength = std::strlen(extension);
    return length >= extLength && strcasecmp(name + length - extLength, extension) == 0;
}

RawImage* findImage(const char* name)
{
    for (RawImage* image : sharedImages())
        if (strcasecmp(image->name.c_str(), name) == 0)
            return image;
    return nullptr;
}

size_t sharedImageCount()
{
    return sharedImages().size();
}

void rememberFailedImage(const char* name)
{
    addKey(failedImages(), name);
}

bool imageFailed(const char* name)
{
    return holdsKey(failedImages(), name);
}

void rememberDamagedImage(const char* name)
{
    addKey(damagedImages(), name);
}

bool imageDamaged(const char* name)
{
    return holdsKey(damagedImages(), name);
}

void forgetFailedImages()
{
    failedImages().clear();
    damagedImages().clear();
}

Image* loadImage(const char* name, File& file, bool bottomUp)
{
    if (!name)
        return nullptr;
    if (RawImage* found = findImage(name); found && found->asImage())
    {
        found->addRef();
        return found->asImage();
    }
    if (imageFailed(name) || !file.exists(name))
        return nullptr;
    Image* image = nullptr;
    if (hasExtension(name, "bmp"))
        image = loadBMP(name, *ClonedFile(file).stream, bottomUp);
    else if (hasExtension(name, "jpg"))
        image = loadJPEG(name, *ClonedFile(file).stream, bottomUp, !imageDamaged(name));
    else if (hasExtension(name, "pcx"))
        image = loadPCX(name, *ClonedFile(file).stream, bottomUp);
    else
        return nullptr;
    if (!image)
    {
        rememberFailedImage(name);
        return nullptr;
    }
    if (image->damaged)
        rememberDamagedImage(name);
    sharedImages().push_back(image);
    return image;
}

RawImage* loadRawFile(const char* name, File& file)
{
    if (!name)
        return nullptr;
    if (RawImage* found = findImage(name))
    {
        found->addRef();
        return found;
    }
    ClonedFile clone(file);
    File& stream = *clone.stream;
    if (!stream.open(name))
        return nullptr;
    auto raw = std::make_unique<RawImage>(name);
    raw->size = stream.size;
    // Rounded up to whole words, as the texture loaders read them.
    const size_t words = (static_cast<size_t>(raw->size) + 3) / 4;
    raw->data = std::make_unique<uint32_t[]>(std::max<size_t>(words, 1));
    if (stream.read(raw->data.get(), raw->size) != raw->size)
    {
        reportError(REPORT_LOAD, formatStatic("loadRawFile: Error reading \"%s\"\n", name));
        return nullptr;
    }
    sharedImages().push_back(raw.get());
    return raw.release();
}
