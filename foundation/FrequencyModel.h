#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The adaptive order-0 model of the range coder: up to 257 symbols (the
// byte values and the end symbol 256), every frequency starting at
// `increment` and raised by it on each use, all halved (rounding up, so none
// reaches 0) when the total reaches 16384. The symbols lie in groups of 16;
// the model keeps the cumulative frequency at the start of each group, and
// within each group at each symbol, so that a look-up is two reads, and a
// search or an update works on 16 values side by side, with no branch or
// chain of dependent reads to wait for.
class FrequencyModel
{
public:
    static constexpr uint32_t kMaxSymbols = 257;
    static constexpr uint32_t kHalvingLimit = 16384;
    static constexpr uint32_t kGroups = (kMaxSymbols + 15) / 16;

    FrequencyModel(uint32_t symbolCount = kMaxSymbols, uint32_t increment = 1);

    // The sum of the frequencies of the symbols below `s`.
    uint32_t cumulative(uint32_t s) const
    {
        if (s >= symbolCount)
            return total;
        const uint32_t g = s / 16;
        return static_cast<uint32_t>((g > 0 ? m_groupStart[g - 1] : 0) + m_within[g][s % 16]);
    }

    // The symbol s with cumulative(s) <= value < cumulative(s) + freq[s],
    // for value < total; `below` receives cumulative(s).
    uint32_t find(uint32_t value, uint32_t* below = nullptr) const
    {
        // Frequencies stay far below 2^31, so the search compares signed.
        const int32_t v = static_cast<int32_t>(value);
        const uint32_t g = countNotAbove(m_groupStart, v);
        const int32_t base = g > 0 ? m_groupStart[g - 1] : 0;
        const uint32_t j = countNotAbove(m_within[g], v - base) - 1;
        if (below)
            *below = static_cast<uint32_t>(base + m_within[g][j]);
        return g * 16 + j;
    }

    void update(uint32_t s)
    {
        freq[s] += increment;
        const uint32_t g = s / 16;
        m_within[g] += m_step[s % 16 + 1];
        m_groupStart += m_step[g];
        total += increment;
        if (total >= kHalvingLimit)
            halve();
    }

    uint32_t symbolCount;
    uint32_t increment;
    uint32_t topBit;
    uint32_t freq[kMaxSymbols];
    uint32_t total;

private:
    using Lanes = int32_t __attribute__((vector_size(64)));

    // How many of the 16 lanes are not above `value`.
    static uint32_t countNotAbove(const Lanes& lanes, int32_t value)
    {
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi32(value);
        const __m128i* p = reinterpret_cast<const __m128i*>(&lanes);
        // Lanes above the value give -1; their sum, negated, counts them.
        __m128i above = _mm_add_epi32(_mm_add_epi32(_mm_cmpgt_epi32(p[0], v), _mm_cmpgt_epi32(p[1], v)),
                                      _mm_add_epi32(_mm_cmpgt_epi32(p[2], v), _mm_cmpgt_epi32(p[3], v)));
        above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0x4E));
        above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0xB1));
        return static_cast<uint32_t>(16 + _mm_cvtsi128_si32(above));
#else
        uint32_t n = 0;
        for (uint32_t k = 0; k < 16; ++k)
            n += lanes[k] <= value ? 1 : 0;
        return n;
#endif
    }

    void rebuild();
    void halve();

    // m_groupStart[k]: the cumulative frequency at the start of group k + 1
    // (the total for groups past the last symbol).
    Lanes m_groupStart;
    // m_within[g][k]: the sum of the frequencies of group g's symbols below
    // its k-th one.
    Lanes m_within[kGroups];
    // m_step[i]: `increment` in lanes i and above.
    Lanes m_step[kGroups + 1];
};
