/*
 * Times two stages of reading LWSC text separately: splitting it into tokens, and turning motion
 * blocks into animated channel values. Both benchmarks take their text from motions() before the
 * timed loop, so building the string is not in the figures. The second keeps one reader and
 * rewinds it on each pass.
 */
#include "lightwave/LwsReader.h"

#include "animation/DynamicValue.h"

#include <benchmark/benchmark.h>
#include <string>

// A scene-sized motion text: 1000 items with nine channels of three TCB keys.
namespace
{
constexpr int ITEMS = 1000;

std::string motions()
{
    std::string text = "LWSC\n3\n\n";
    for (int item = 0; item < ITEMS; ++item)
    {
        text += "LoadObjectLayer 1 cube.lwo\nObjectMotion\nNumChannels 9\n";
        for (int c = 0; c < 9; ++c)
        {
            // The 3 is the key count and must match the Key lines below, as NumChannels 9 must
            // match the loop over c. One text holds 1000 × 9 × 3 = 27 000 keys.
            text += "Channel " + std::to_string(c) + "\n{ Envelope\n  3\n";
            text += "  Key 0 0 0 0 0 0 0 2.0682507681379905 0\n";
            text += "  Key 2.0691125392913814 0.66666666666666663 0 0 0 0 -1.1874328851699831 -1.1874328851699831 0\n";
            text += "  Key -2.3748657703399658 1.3333333333333333 0 0 0 0 -4.4421274232050125 0 0\n";
            text += "  Behaviors 1 1\n}\n";
        }
        text += "ShadowOptions 7\n";
    }
    return text;
}

void BM_Tokenize(benchmark::State& state)
{
    const std::string text = motions();
    for (auto _ : state)
    {
        LwsTokens tokens(text);
        benchmark::DoNotOptimize(tokens.count());
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ReadMotions(benchmark::State& state)
{
    LwsReader reader(motions());
    AnimatedFloat values[9];
    LwsReader::Channels channels;
    for (size_t i = 0; i < 9; ++i)
        channels[i] = &values[i];
    for (auto _ : state)
    {
        // Without the rewind, passes after the first would start at the end and time an empty
        // loop.
        reader.setIndex(0);
        while (!reader.atEnd())
            if (reader.readToken() == "ObjectMotion")
                reader.readMotionChannels(channels);
        benchmark::DoNotOptimize(values[0].envelope.get());
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_ReadMotions)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
