#pragma once

#include <cstdint>

// The adaptive order-0 model of the range coder: 257 symbols (the byte
// values and the end symbol 256), every frequency starting at `increment`
// and raised by it on each use, all halved (rounding up, so none reaches 0)
// when the total reaches 16384. Cumulative frequencies live in a binary
// indexed tree so that look-up, search and update are logarithmic.
class FrequencyModel
{
public:
    static constexpr uint32_t kMaxSymbols = 257;
    static constexpr uint32_t kHalvingLimit = 16384;

    FrequencyModel(uint32_t symbolCount = kMaxSymbols, uint32_t increment = 1);

    // The sum of the frequencies of the symbols below `s`.
    uint32_t cumulative(uint32_t s) const;
    // The symbol s with cumulative(s) <= value < cumulative(s) + freq[s];
    // `below` receives cumulative(s).
    uint32_t find(uint32_t value, uint32_t* below = nullptr) const;
    void update(uint32_t s);

    uint32_t symbolCount;
    uint32_t increment;
    uint32_t topBit;
    uint32_t freq[kMaxSymbols];
    // Indexed 1..symbolCount; the entries above hold a value no search
    // reaches, so the search needs no bounds test.
    uint32_t tree[2 * 256 + 1];
    uint32_t total;

private:
    void rebuild();
    void halve();
};
