/*
 * Adds up finished runs in elapsed and the current run since startTime: after 2 s played, a stop
 * and 3 s more, the position is 5.0.
 */
#include "sound/TimerChannel.h"

#include "foundation/Clock.h"

bool TimerChannel::init()
{
    playing = false;
    startTime = 0;
    elapsed = 0;
    return true;
}

bool TimerChannel::play(bool)
{
    // Restarting startTime during a run would lose the time already counted.
    if (!playing)
    {
        startTime = clockNanoseconds();
        playing = true;
    }
    return true;
}

bool TimerChannel::stop()
{
    if (playing)
    {
        elapsed += clockNanoseconds() - startTime;
        playing = false;
    }
    return true;
}

double TimerChannel::getPosition()
{
    const int64_t running = playing ? clockNanoseconds() - startTime : 0;
    return double(elapsed + running) * 1e-9;
}
