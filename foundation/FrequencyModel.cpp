#include "foundation/FrequencyModel.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

FrequencyModel::FrequencyModel(uint32_t count, uint32_t inc)
    : symbolCount(std::clamp<uint32_t>(count, 1, kMaxSymbols)), increment(inc), topBit(1), freq{}, tree{}, total(0)
{
    while (topBit * 2 <= symbolCount)
        topBit *= 2;
    for (uint32_t s = 0; s < symbolCount; ++s)
        freq[s] = increment;
    rebuild();
}

void FrequencyModel::rebuild()
{
    std::fill(std::begin(tree), std::end(tree), UINT32_MAX);
    tree[0] = 0;
    total = 0;
    for (uint32_t i = 1; i <= symbolCount; ++i)
    {
        tree[i] = freq[i - 1];
        total += freq[i - 1];
    }
    // Each entry i covers the i & -i symbols ending at symbol i - 1.
    for (uint32_t i = 1; i <= symbolCount; ++i)
    {
        const uint32_t parent = i + (i & (0u - i));
        if (parent <= symbolCount)
            tree[parent] += tree[i];
    }
}

uint32_t FrequencyModel::cumulative(uint32_t s) const
{
    uint32_t sum = 0;
    for (uint32_t i = std::min(s, symbolCount); i > 0; i &= i - 1)
        sum += tree[i];
    return sum;
}

uint32_t FrequencyModel::find(uint32_t value, uint32_t* below) const
{
    // After ranking, symbol 0 is by far the most frequent.
    if (value < freq[0])
    {
        if (below)
            *below = 0;
        return 0;
    }
    // The descent without branches: they would be mispredicted half the time.
    uint32_t index = 0;
    uint32_t sum = 0;
    for (uint32_t mask = topBit; mask != 0; mask >>= 1)
    {
        const uint32_t t = index | mask;
        const uint32_t v = tree[t];
        const bool take = value >= v;
        index = take ? t : index;
        value -= take ? v : 0;
        sum += take ? v : 0;
    }
    if (below)
        *below = sum;
    return index;
}

void FrequencyModel::update(uint32_t s)
{
    freq[s] += increment;
    for (uint32_t i = s + 1; i <= symbolCount; i = ((i - 1) | i) + 1)
        tree[i] += increment;
    total += increment;
    if (total >= kHalvingLimit)
        halve();
}

void FrequencyModel::halve()
{
    for (uint32_t s = 0; s < symbolCount; ++s)
        freq[s] = (freq[s] + 1) / 2;
    rebuild();
}
