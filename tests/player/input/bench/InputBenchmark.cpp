#include "PushedEvents.h"
#include "player/input/DIInput.h"
#include "player/input/GDIInput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A frame's worth of busy input: key presses and releases, mouse movement,
// wheel notches, and the text events SDL makes of the key presses.
void queueThousandEvents()
{
    for (int i = 0; i < 100; ++i)
    {
        pushed::key(true, SDL_SCANCODE_W);
        pushed::text("w");
        pushed::key(false, SDL_SCANCODE_W);
        for (int j = 0; j < 6; ++j)
            pushed::motion(100 + j, 100, 1, 0);
        pushed::wheel(1, 1.0f);
    }
}

template <class InputClass>
void pollThousandEvents(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!pushed::freshQueue())
    {
        state.SkipWithError("no video");
        return;
    }
    InputClass input;
    input.init(nullptr);
    for (auto _ : state)
    {
        state.PauseTiming();
        queueThousandEvents();
        state.ResumeTiming();
        input.poll();
    }
    if (pushed::queued() != 0)
        state.SkipWithError("events left in the queue");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(pollThousandEvents<DIInput>);
BENCHMARK(pollThousandEvents<GDIInput>);
}

BENCHMARK_MAIN();
