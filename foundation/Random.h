#pragma once

// The classic C runtime generator that the program's random effects were
// tuned with: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
// One stream for the main thread, seeded with 1, so the order of calls
// reproduces the same sequence everywhere.
constexpr int RUNTIME_RAND_MAX = 0x7FFF;

int runtimeRand();
void runtimeSrand(unsigned seed);
