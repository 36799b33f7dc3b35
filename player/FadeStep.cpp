/*
 * Turns a fade's mode and timing into one drawing step, and packs colours into 32 bits. The end
 * checks may first advance or finish the mode; what remains picks the opacity curve. Nothing is
 * remembered between calls.
 */
#include "player/FadeStep.h"

#include "player/Demo.h"

#include <algorithm>

FadeStep fadeStep(int32_t mode, double time, double start, double duration, float blurMinAlpha)
{
    const double elapsed = time - start;
    const double p = duration > 0.0 ? elapsed / duration : 1.0;
    using M = Demo::FadeMode;
    FadeStep step;
    step.mode = mode;
    // The negated comparisons let a NaN time end the fade too. A flash-in already past its whole
    // duration passes this check and the next, ending in one call.
    if (step.mode == M::FADE_FLASH_IN && !(elapsed <= duration * 0.5))
        step.mode = M::FADE_FLASH_OUT;
    if ((step.mode == M::FADE_FLASH_OUT || step.mode == M::FADE_IN) && !(elapsed <= duration))
        step.mode = M::FADE_NONE;
    if (step.mode == M::FADE_CROSS && !(elapsed <= duration))
    {
        // The frame has drawn the old scenes already: the faded-to scene's
        // picture covers them once more, whole, before the switch.
        step.mode = M::FADE_NONE;
        step.crossFadeEnded = true;
        step.draw = true;
        step.opacity = 1.0f;
        return step;
    }
    double a = 0.0;
    switch (step.mode)
    {
    case M::FADE_FLASH_IN:
        a = 2.0 * p;
        break;
    case M::FADE_FLASH_OUT:
        a = 2.0 - 2.0 * p;
        break;
    case M::FADE_IN:
        a = 1.0 - p;
        break;
    // No end check covers a fade-out, so once its duration has passed it stays fully opaque.
    case M::FADE_OUT:
    case M::FADE_CROSS:
        a = p;
        break;
    case M::FADE_BLUR:
        a = std::max(1.0 - p, double(blurMinAlpha));
        break;
    default:
        // Mode 0 and any mode the fader does not know draw nothing.
        return step;
    }
    step.draw = true;
    // Times before the start can push the curve outside 0 to 1; NaN becomes 0.
    step.opacity = a > 0.0 ? float(std::min(a, 1.0)) : 0.0f;
    return step;
}

uint32_t packColourComponent(float value)
{
    if (value >= 1.0f)
        return 255;
    if (!(value > 0.0f))
        return 0;
    // Adding 0.5 makes the truncating cast round: 0.5 gives 128.
    return uint32_t(value * 255.0f + 0.5f);
}

uint32_t packColour(float r, float g, float b, float a)
{
    return packColourComponent(a) << 24 | packColourComponent(r) << 16 | packColourComponent(g) << 8 |
           packColourComponent(b);
}
