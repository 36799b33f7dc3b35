#include "render/textures/ImageTexture.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/TextureLoader.h"
#include "render/Engine.h"
#include "render/textures/Image.h"

#include <algorithm>
#include <string>

namespace
{
// Texture loaders write their failures to the log first, then report them.
void reportLoadFailure(const char* format, const std::string& name)
{
    const char* text = formatStatic(format, name.c_str());
    logStream << text;
    logStream.flush();
    reportError(REPORT_LOAD, text);
}

uint32_t intensity(uint32_t argb)
{
    return (((argb >> 16) & 255) + ((argb >> 8) & 255) + (argb & 255)) / 3;
}
}

ImageTexture::ImageTexture(Engine* engine, uint32_t flags) : Texture(engine, flags)
{
}

ImageTexture::ImageTexture(const ImageTexture& other)
    : Texture(other), image(other.image), ddsData(other.ddsData), missingReported(other.missingReported)
{
    if (image)
        image->addRef();
    if (ddsData)
        ddsData->addRef();
}

ImageTexture::~ImageTexture()
{
    dropFiles();
}

void ImageTexture::dropFiles()
{
    if (image)
        image->release();
    if (ddsData)
        ddsData->release();
    image = nullptr;
    ddsData = nullptr;
}

Texture* ImageTexture::clone() const
{
    return new ImageTexture(*this);
}

bool ImageTexture::setFile(const char* fileName, File& file, bool bottomUp)
{
    dropFiles();
    name = fileName ? fileName : "";
    if (!fileName)
        return false;
    // Only a companion that is there is opened: most pictures have none, and
    // an archive reports every name it is asked to open and cannot.
    const std::string companion = name + ".dds";
    if (file.exists(companion.c_str()))
        ddsData = loadRawFile(companion.c_str(), file);
    if (ddsData)
        return true;
    image = loadImage(fileName, file, bottomUp);
    // A picture that is there but does not decode has been reported by its
    // decoder, with its name and the cause, and one that is missing may have
    // been reported earlier in the run: loading says nothing more.
    const bool decodable = hasExtension(fileName, "bmp") || hasExtension(fileName, "jpg") || hasExtension(fileName, "pcx");
    missingReported = !image && (imageFailed(fileName) || (decodable && file.exists(fileName)));
    return image != nullptr;
}

bool ImageTexture::markMissingReported()
{
    // Textures bound before the first report learn of it here.
    const bool first = !missingReported && !imageFailed(name.c_str());
    missingReported = true;
    rememberFailedImage(name.c_str());
    return first;
}

void ImageTexture::load()
{
    if (ddsData)
        loadDds();
    else
        loadPixels();
}

void ImageTexture::loadDds()
{
    // A ".dds" file refused once has been reported, for whichever texture.
    if (imageFailed(ddsData->name.c_str()))
        return;
    chooseFormat();
    gfx::Device* d = device(0);
    gfx::ImageInfo info;
    gfx::Texture* loaded = nullptr;
    bool ok = d && gfx::succeeded(gfx::getImageInfoFromFileInMemory(ddsData->bytes(), ddsData->size, &info));
    if (ok)
    {
        const gfx::Caps& caps = engine->caps;
        uint32_t w = gfx::DEFAULT_VALUE, h = gfx::DEFAULT_VALUE;
        if (caps.maxTextureWidth && info.width > caps.maxTextureWidth)
            w = caps.maxTextureWidth;
        if (caps.maxTextureHeight && info.height > caps.maxTextureHeight)
            h = caps.maxTextureHeight;
        // Compressed files stay as they are when the choice asks for
        // compression anyway; anything else is stored at 8 bits per channel.
        uint32_t target = storageFormat(format);
        if (gfx::isBlockFormat(format) && gfx::isBlockFormat(info.format))
            target = gfx::FMT_UNKNOWN;
        const uint32_t mipLevels = (flags & TEXTURE_MIPMAPPED) ? 0 : 1;
        ok = gfx::succeeded(gfx::createTextureFromFileInMemoryEx(d, ddsData->bytes(), ddsData->size, w, h, mipLevels,
                                                                 0, target, pool, gfx::DEFAULT_VALUE, &loaded));
    }
    if (!ok || !loaded)
    {
        reportLoadFailure("Loading texture \"%s\" from .dds-file failed!!!\n", name);
        rememberFailedImage(ddsData->name.c_str());
        return;
    }
    releaseTextures();
    textures[0] = loaded;
    baseTextures[0] = loaded;
    gfx::SurfaceDesc desc;
    loaded->getLevelDesc(0, &desc);
    width = int32_t(desc.width);
    height = int32_t(desc.height);
    depth = 1;
    if (format == 0)
        format = desc.format;
    levels = loaded->getLevelCount();
    createOnOtherDevices();
}

void ImageTexture::textureSize(int32_t imageWidth, int32_t imageHeight, bool keepSize, uint32_t maxWidth,
                               uint32_t maxHeight, int32_t* outWidth, int32_t* outHeight)
{
    int32_t w = imageWidth, h = imageHeight;
    if (!keepSize)
    {
        // Doubling stops at 2^30, beyond any device's limit, so it cannot overflow.
        for (w = 128; w < imageWidth && w < (1 << 30); w *= 2)
        {
        }
        for (h = 1; h < imageHeight && h < (1 << 30); h *= 2)
        {
        }
    }
    if (maxWidth)
        w = std::min(w, int32_t(std::min<uint32_t>(maxWidth, 0x40000000)));
    if (maxHeight)
        h = std::min(h, int32_t(std::min<uint32_t>(maxHeight, 0x40000000)));
    *outWidth = w;
    *outHeight = h;
}

std::vector<uint32_t> ImageTexture::samplePixels(Image* alphaImage) const
{
    const int32_t iw = image->width, ih = image->height;
    const float sx = float(iw) / float(width), sy = float(ih) / float(height);
    std::vector<uint32_t> texels(size_t(width) * size_t(height));
    float fy = 0.0f;
    for (int32_t y = 0; y < height; ++y, fy += sy)
    {
        const int32_t row = std::min(int32_t(fy), ih - 1);
        const uint32_t* source = image->pixels() + size_t(row) * size_t(iw);
        // The alpha image is read at the same place scaled to its own size.
        const uint32_t* alphaRow = nullptr;
        if (alphaImage)
        {
            const int32_t alphaY = int32_t(int64_t(row) * alphaImage->height / ih);
            alphaRow = alphaImage->pixels() + size_t(alphaY) * size_t(alphaImage->width);
        }
        uint32_t* out = texels.data() + size_t(y) * size_t(width);
        float fx = 0.0f;
        for (int32_t x = 0; x < width; ++x, fx += sx)
        {
            const int32_t column = std::min(int32_t(fx), iw - 1);
            const uint32_t p = source[column];
            if (flags & TEXTURE_ALPHA_ONLY)
                out[x] = (255 - intensity(p)) << 24;
            else if (alphaRow)
            {
                const uint32_t m = intensity(alphaRow[int64_t(column) * alphaImage->width / iw]);
                out[x] = (p & 0x00FFFFFF) | (((p >> 24) & m) << 24);
            }
            else
                out[x] = alphaMode == 0 ? p : p | 0xFF000000;
        }
    }
    return texels;
}

void ImageTexture::loadPixels()
{
    Image* alphaImage = alphaTexture ? alphaTexture->getImage() : nullptr;
    if (alphaTexture && (!alphaImage || !alphaImage->pixels() || alphaImage->width <= 0 || alphaImage->height <= 0))
    {
        reportLoadFailure("Missing alpha texture \"%s\" !!!\n", alphaTexture->name);
        alphaImage = nullptr;
    }
    if (!image || !image->pixels() || image->width <= 0 || image->height <= 0)
    {
        if (markMissingReported())
            reportLoadFailure("Missing texture \"%s\" !!!\n", name);
        return;
    }
    const bool keepSize = (flags & TEXTURE_NON_POW2) && (engine->caps.textureCaps & gfx::PTEXTURECAPS_NONPOW2CONDITIONAL);
    int32_t w = 0, h = 0;
    textureSize(image->width, image->height, keepSize, engine->caps.maxTextureWidth, engine->caps.maxTextureHeight, &w,
                &h);
    if (!create("", flags, w, h))
        return;
    const bool alphaOnly = (flags & TEXTURE_ALPHA_ONLY) != 0;
    if (!writeLevel0(samplePixels(alphaImage)))
        return;
    if (alphaImage && !alphaOnly)
        alphaMode = 0;
    generateMips();
}
