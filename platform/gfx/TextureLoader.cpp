#include "platform/gfx/TextureLoader.h"

#include "platform/gfx/DdsFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gfx
{
namespace
{
bool fileValue(uint32_t v)
{
    return v == 0 || v == DEFAULT_VALUE;
}

std::vector<uint32_t> decodeLevel(const DdsImage& image, uint32_t level)
{
    const uint32_t w = std::max(1u, image.width >> level), h = std::max(1u, image.height >> level);
    std::vector<uint32_t> argb(size_t(w) * h);
    decodeImage(image.format, image.levels[level].data(), rowPitch(image.format, w), w, h, argb.data());
    return argb;
}

bool upload(Texture* texture, uint32_t level, const uint8_t* bytes, size_t count)
{
    LockedRect lr{};
    if (failed(texture->lockRect(level, &lr, nullptr, LOCK_DISCARD)))
        return false;
    std::memcpy(lr.bits, bytes, count);
    texture->unlockRect(level);
    return true;
}
}

Result getImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo* out)
{
    if (!out)
        return INVALIDCALL;
    DdsImage image;
    std::string error;
    if (!readDdsHeader(static_cast<const uint8_t*>(data), size, &image, &error))
        return INVALIDCALL;
    *out = {image.width, image.height, 1, image.fileLevels, image.format, RTYPE_TEXTURE};
    return OK;
}

Result createTextureFromFileInMemoryEx(Device* device, const void* data, size_t size, uint32_t width, uint32_t height,
                                       uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                       uint32_t filter, Texture** out)
{
    if (!device || !out)
        return INVALIDCALL;
    *out = nullptr;
    DdsImage image;
    std::string error;
    if (!readDds(static_cast<const uint8_t*>(data), size, &image, &error))
        return INVALIDCALL;
    const uint32_t w = fileValue(width) ? image.width : width;
    const uint32_t h = fileValue(height) ? image.height : height;
    const bool fileFormat = format == FMT_UNKNOWN || format == DEFAULT_VALUE;
    uint32_t target = fileFormat ? image.format : format;
    const uint32_t levels = mipLevels == DEFAULT_VALUE ? 0 : mipLevels;
    Texture* texture = nullptr;
    Result r = device->createTexture(w, h, levels, usage, target, pool, &texture);
    if (failed(r) && fileFormat && target != FMT_A8R8G8B8)
    {
        // A file format the GL driver cannot hold (block compression
        // without the extension) is converted instead.
        target = FMT_A8R8G8B8;
        r = device->createTexture(w, h, levels, usage, target, pool, &texture);
    }
    if (failed(r))
        return r;
    const bool sameSize = w == image.width && h == image.height;
    std::vector<uint32_t> argb;  // the level above, when the next one is filtered from it
    for (uint32_t level = 0; level < texture->getLevelCount(); ++level)
    {
        const uint32_t lw = texture->levelWidth(level), lh = texture->levelHeight(level);
        const bool fromFile = sameSize && level < image.levels.size();
        const bool nextFiltered = level + 1 < texture->getLevelCount() && !(sameSize && level + 1 < image.levels.size());
        if (fromFile && target == image.format)
        {
            upload(texture, level, image.levels[level].data(), image.levels[level].size());
            if (nextFiltered)
                argb = decodeLevel(image, level);
            continue;
        }
        if (fromFile)
            argb = decodeLevel(image, level);
        else if (level == 0)
            argb = resampleImage(decodeLevel(image, 0), image.width, image.height, lw, lh,
                                 filter != TEXF_POINT && filter != TEXF_NONE);
        else
            argb = boxFilterHalf(argb, texture->levelWidth(level - 1), texture->levelHeight(level - 1));
        std::vector<uint8_t> bytes(imageSize(target, lw, lh));
        if (!encodeImage(target, argb.data(), lw, lh, bytes.data(), rowPitch(target, lw)))
        {
            texture->release();
            return INVALIDCALL;
        }
        upload(texture, level, bytes.data(), bytes.size());
    }
    *out = texture;
    return OK;
}
}
