#include "foundation/FrequencyModel.h"

#include <algorithm>
#include <cstdint>

FrequencyModel::FrequencyModel(uint32_t count, uint32_t inc)
    : symbolCount(std::clamp<uint32_t>(count, 1, kMaxSymbols)), increment(inc), topBit(1), freq{}, total(0)
{
    while (topBit * 2 <= symbolCount)
        topBit *= 2;
    for (uint32_t s = 0; s < symbolCount; ++s)
        freq[s] = increment;
    for (uint32_t i = 0; i <= kGroups; ++i)
        for (uint32_t k = 0; k < 16; ++k)
            m_step[i][k] = k >= i ? static_cast<int32_t>(increment) : 0;
    rebuild();
}

void FrequencyModel::rebuild()
{
    uint32_t sum = 0;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        if (g > 0)
            m_groupStart[g - 1] = static_cast<int32_t>(sum);
        uint32_t within = 0;
        for (uint32_t k = 0; k < 16; ++k)
        {
            m_within[g][k] = static_cast<int32_t>(within);
            const uint32_t s = g * 16 + k;
            within += s < symbolCount ? freq[s] : 0;
        }
        sum += within;
    }
    total = sum;
}

void FrequencyModel::halve()
{
    for (uint32_t s = 0; s < symbolCount; ++s)
        freq[s] = (freq[s] + 1) / 2;
    rebuild();
}
