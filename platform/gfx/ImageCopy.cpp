#include "platform/gfx/ImageCopy.h"

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <vector>

namespace gfx
{
namespace
{
bool validRect(const Rect& r, uint32_t width, uint32_t height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= width &&
           uint32_t(r.bottom) <= height;
}

// Reads a whole surface as ARGB words.
bool readSurface(Surface* s, std::vector<uint32_t>& argb)
{
    LockedRect lr{};
    if (failed(s->lockRect(&lr, nullptr, LOCK_READONLY)))
        return false;
    argb.resize(size_t(s->width()) * s->height());
    const bool ok = decodeImage(s->format(), static_cast<const uint8_t*>(lr.bits), uint32_t(lr.pitch), s->width(),
                                s->height(), argb.data());
    s->unlockRect();
    return ok;
}

Result writeRegion(Surface* destination, const Rect* destinationRect, const std::vector<uint32_t>& region,
                   uint32_t regionWidth, uint32_t regionHeight, uint32_t filter)
{
    const uint32_t w = destination->width(), h = destination->height();
    const Rect d = destinationRect ? *destinationRect : Rect{0, 0, int32_t(w), int32_t(h)};
    if (!validRect(d, w, h))
        return INVALIDCALL;
    const uint32_t dw = uint32_t(d.right - d.left), dh = uint32_t(d.bottom - d.top);
    const bool linear = filter != TEXF_POINT && filter != TEXF_NONE;
    const std::vector<uint32_t> scaled = dw == regionWidth && dh == regionHeight
                                             ? region
                                             : resampleImage(region, regionWidth, regionHeight, dw, dh, linear);
    const bool whole = dw == w && dh == h;
    std::vector<uint32_t> image;
    if (whole)
        image = scaled;
    else if (!readSurface(destination, image))
        return INVALIDCALL;
    else
        for (uint32_t y = 0; y < dh; ++y)
            std::copy_n(&scaled[size_t(y) * dw], dw, &image[size_t(d.top + y) * w + uint32_t(d.left)]);
    LockedRect lr{};
    if (failed(destination->lockRect(&lr, nullptr, whole ? uint32_t(LOCK_DISCARD) : 0u)))
        return INVALIDCALL;
    const bool ok = encodeImage(destination->format(), image.data(), w, h, static_cast<uint8_t*>(lr.bits),
                                uint32_t(lr.pitch));
    destination->unlockRect();
    return ok ? OK : INVALIDCALL;
}
}

Result loadSurfaceFromMemory(Surface* destination, const Rect* destinationRect, const void* source,
                             uint32_t sourceFormat, uint32_t sourcePitch, const Rect& sourceRect, uint32_t filter)
{
    if (!destination || !source || sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.left >= sourceRect.right ||
        sourceRect.top >= sourceRect.bottom || !pixelFormatInfo(sourceFormat))
        return INVALIDCALL;
    // The source is decoded from its top-left corner to the rectangle's far edge.
    const uint32_t fullWidth = uint32_t(sourceRect.right), fullHeight = uint32_t(sourceRect.bottom);
    if (sourcePitch < rowPitch(sourceFormat, fullWidth))
        return INVALIDCALL;
    std::vector<uint32_t> all(size_t(fullWidth) * fullHeight);
    if (!decodeImage(sourceFormat, static_cast<const uint8_t*>(source), sourcePitch, fullWidth, fullHeight,
                     all.data()))
        return INVALIDCALL;
    const uint32_t w = uint32_t(sourceRect.right - sourceRect.left), h = uint32_t(sourceRect.bottom - sourceRect.top);
    std::vector<uint32_t> region(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(&all[size_t(sourceRect.top + y) * fullWidth + uint32_t(sourceRect.left)], w, &region[size_t(y) * w]);
    return writeRegion(destination, destinationRect, region, w, h, filter);
}

Result loadSurfaceFromSurface(Surface* destination, const Rect* destinationRect, Surface* source,
                              const Rect* sourceRect, uint32_t filter)
{
    if (!destination || !source)
        return INVALIDCALL;
    const Rect s = sourceRect ? *sourceRect : Rect{0, 0, int32_t(source->width()), int32_t(source->height())};
    if (!validRect(s, source->width(), source->height()))
        return INVALIDCALL;
    std::vector<uint32_t> all;
    if (!readSurface(source, all))
        return INVALIDCALL;
    const uint32_t w = uint32_t(s.right - s.left), h = uint32_t(s.bottom - s.top);
    std::vector<uint32_t> region(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(&all[size_t(s.top + y) * source->width() + uint32_t(s.left)], w, &region[size_t(y) * w]);
    return writeRegion(destination, destinationRect, region, w, h, filter);
}
}
