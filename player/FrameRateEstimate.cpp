/*
 * Measures frames over elapsed time and smooths the result; the first tick only sets the baseline.
 */
#include "player/FrameRateEstimate.h"

void FrameRateEstimate::tick(int64_t now, int32_t frameCounter)
{
    if (!m_started)
    {
        m_started = true;
        m_lastTick = now;
        m_lastFrames = frameCounter;
        return;
    }
    const int64_t elapsed = now - m_lastTick;
    // Leaves the baseline untouched, so short intervals add up.
    if (elapsed < TICK_INTERVAL)
        return;
    // The difference of the 32-bit counts is right across a wrap.
    const int32_t frames = int32_t(uint32_t(frameCounter) - uint32_t(m_lastFrames));
    m_lastTick = now;
    m_lastFrames = frameCounter;
    const double rate = double(frames) * 1e9 / double(elapsed);
    // From 0, 6 frames in 100 ms give 9.
    fps = rate * 0.15 + fps * 0.85;
}
