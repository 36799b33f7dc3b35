#pragma once

#include <cstdint>

// The program's one monotonic clock, in nanoseconds from an arbitrary start.
// Everything that measures elapsed time (the timer channel, input timing,
// the frame-rate estimate) reads it here, so a test can replace it with a
// clock it advances by hand.
int64_t clockNanoseconds();

// Installs `source` as the clock and returns the one it replaces; null
// restores the steady system clock.
using ClockSource = int64_t (*)();
ClockSource setClockSource(ClockSource source);
