#include "foundation/Clock.h"

#include <atomic>
#include <chrono>

namespace
{
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<ClockSource> currentSource{&steadyNanoseconds};
}

int64_t clockNanoseconds()
{
    return currentSource.load(std::memory_order_acquire)();
}

ClockSource setClockSource(ClockSource source)
{
    ClockSource previous = currentSource.exchange(source ? source : &steadyNanoseconds, std::memory_order_acq_rel);
    // The steady clock is reported as null, so handing back what this
    // returned restores exactly what was there.
    return previous == &steadyNanoseconds ? nullptr : previous;
}
