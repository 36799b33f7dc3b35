/*
 * Turns a time into one of several frame textures and returns that frame's device texture. The
 * time is scaled to a frame number, shifted by the offset, folded into the range by the loop mode,
 * and then searched backwards past empty slots. The range has to be set before the slots are
 * filled, because setting it discards the frames held so far.
 */
#include "render/textures/SequenceTexture.h"

#include <cmath>
#include <limits>

SequenceTexture::SequenceTexture(Engine* engine) : Texture(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED)
{
    loopMode = LOOP_REPEAT;
}

SequenceTexture::SequenceTexture(const SequenceTexture& other)
    : Texture(other), firstFrame(other.firstFrame), lastFrame(other.lastFrame), frameOffset(other.frameOffset),
      digits(other.digits), suffix(other.suffix)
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
    // Reaches only the frames present now; a frame stored later keeps its own flags.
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

int32_t SequenceTexture::frameNumber(double rate, double t)
{
    // Truncated toward zero; times far outside the range saturate instead of overflowing.
    const double product = std::trunc(rate * t);
    if (product >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (product <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // NaN fails both comparisons above, so it must be caught before the integer conversion.
    return std::isnan(product) ? 0 : int32_t(product);
}

uint32_t SequenceTexture::loopFrame(uint32_t n, uint32_t count, uint32_t mode)
{
    // Returns before the modulo and `count - 1` can see a zero count.
    if (count == 0)
        return n;
    switch (mode)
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
        // With 4 frames, n = 0 to 7 gives 3, 2, 1, 0, 0, 1, 2, 3.
        const uint32_t q = n / count, r = n % count;
        n = (q & 1) ? r : count - 1 - r;
        break;
    }
    default: break;
    }
    return n;
}

Texture* SequenceTexture::getFrame(double t) const
{
    const uint32_t count = lastFrame - firstFrame + 1;
    if (count == 0 || frames.empty())
        return nullptr;
    // A time before the offset wraps to a very large frame number.
    const uint32_t n = loopFrame(uint32_t(frameNumber(frameRate, t)) - uint32_t(frameOffset), count, loopMode);
    if (n >= count || n >= frames.size())
        return nullptr;
    // The decrement sits in the test, so slot 0 is still examined and the unsigned index never
    // goes below it.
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
