#include "render/textures/SequenceTexture.h"

#include <cmath>
#include <limits>

SequenceTexture::SequenceTexture(Engine* engine) : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED)
{
    loopMode = LOOP_REPEAT;
}

SequenceTexture::SequenceTexture(const SequenceTexture& other)
    : Texture(other), firstFrame(other.firstFrame), lastFrame(other.lastFrame), frameOffset(other.frameOffset)
{
}

Texture* SequenceTexture::clone() const
{
    return new SequenceTexture(*this);
}

void SequenceTexture::load()
{
    for (auto& frame : frames)
        if (frame)
            frame->load();
}

void SequenceTexture::setFlags(uint32_t newFlags)
{
    Texture::setFlags(newFlags);
    for (auto& frame : frames)
        if (frame)
            frame->setFlags(newFlags);
}

void SequenceTexture::setFrameRange(uint32_t first, uint32_t last)
{
    firstFrame = first;
    lastFrame = last;
    frames.clear();
    if (last >= first)
        frames.resize(size_t(last - first) + 1);
}

Texture* SequenceTexture::getFrame(double t) const
{
    const uint32_t count = lastFrame - firstFrame + 1;
    if (count == 0 || frames.empty())
        return nullptr;
    // Truncated toward zero; times far outside the range saturate instead of overflowing.
    const double product = std::trunc(double(frameRate) * t);
    int32_t f = 0;
    if (product >= double(std::numeric_limits<int32_t>::max()))
        f = std::numeric_limits<int32_t>::max();
    else if (product <= double(std::numeric_limits<int32_t>::min()))
        f = std::numeric_limits<int32_t>::min();
    else if (!std::isnan(product))
        f = int32_t(product);
    // A time before the offset wraps to a very large frame number.
    uint32_t n = uint32_t(f) - uint32_t(frameOffset);
    switch (loopMode)
    {
    case LOOP_FIRST:
        if (n > count - 1)
            n = 0;
        break;
    case LOOP_HOLD:
        if (n > count - 1)
            n = count - 1;
        break;
    case LOOP_REPEAT: n %= count; break;
    case LOOP_PINGPONG:
    {
        const uint32_t q = n / count, r = n % count;
        n = (q & 1) ? r : count - 1 - r;
        break;
    }
    default: break;
    }
    if (n >= count || n >= frames.size())
        return nullptr;
    for (size_t i = n + 1; i-- > 0;)
        if (frames[i])
            return frames[i].get();
    return nullptr;
}

gfx::BaseTexture* SequenceTexture::getTexture(double t)
{
    Texture* frame = getFrame(t);
    return frame ? frame->getTexture(0.0) : nullptr;
}
