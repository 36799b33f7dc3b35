#include "animation/Envelope.h"

#include <benchmark/benchmark.h>

// Envelope evaluation by key count: 2 keys (a plain move), 100 and 1000
// (baked motion, one key per frame). Times sweep the whole key range, so the
// interval search walks half the keys on average.
namespace
{
Envelope makeEnvelope(int keyCount, int32_t shape)
{
    Envelope e;
    for (int i = 0; i < keyCount; ++i)
    {
        const float time = i / 30.0f;
        const float value = static_cast<float>((i * 7919) % 101) * 0.01f;
        switch (shape)
        {
        case Envelope::SHAPE_LINEAR:
            e.addKeyLinear(time, value);
            break;
        case Envelope::SHAPE_BEZIER2D:
            e.addKeyBezier2D(time, value, -0.01f, 0.0f, 0.01f, 0.0f);
            break;
        default:
            e.addKeyTcb(time, value, 0.0f, 0.0f, 0.0f);
            break;
        }
    }
    return e;
}

void evaluateSweep(benchmark::State& state, int32_t shape)
{
    const int keyCount = static_cast<int>(state.range(0));
    const Envelope e = makeEnvelope(keyCount, shape);
    const double end = (keyCount - 1) / 30.0;
    double t = 0.0;
    const double step = end / 997.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(e.evaluate(t));
        t += step;
        if (t > end)
            t -= end;
    }
    state.SetItemsProcessed(state.iterations());
}

void tcb(benchmark::State& state)
{
    evaluateSweep(state, Envelope::SHAPE_TCB);
}
void linear(benchmark::State& state)
{
    evaluateSweep(state, Envelope::SHAPE_LINEAR);
}
void bezier2D(benchmark::State& state)
{
    evaluateSweep(state, Envelope::SHAPE_BEZIER2D);
}
}

BENCHMARK(tcb)->Arg(2)->Arg(100)->Arg(1000);
BENCHMARK(linear)->Arg(2)->Arg(100)->Arg(1000);
BENCHMARK(bezier2D)->Arg(2)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
