#pragma once

#include <cstdint>

// The smoothed frame rate that the statistics show. Every 100 ms of the
// monotonic clock the frames counted since the last tick, as a rate per
// second, are blended in with the weight 0.15. It stands in for a 100 ms
// window timer: the main loop (and anything that pumps events while it
// waits) calls `tick` as often as it likes, and a tick that comes late
// measures the time that really passed.
class FrameRateEstimate
{
public:
    static constexpr int64_t TICK_INTERVAL = 100'000'000;  // nanoseconds

    // `now` from the monotonic clock in nanoseconds; `frameCounter` the
    // renderer's count of frames drawn, which may wrap.
    void tick(int64_t now, int32_t frameCounter);

    double fps = 0.0;

private:
    bool m_started = false;
    int64_t m_lastTick = 0;
    int32_t m_lastFrames = 0;
};
