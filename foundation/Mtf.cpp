#include "foundation/Mtf.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
struct Table
{
    uint8_t order[256];
    bool afterLowRank = false;

    Table() { std::iota(order, order + 256, 0); }

    // Applies the move for rank r and returns the byte it stood for.
    uint8_t apply(uint32_t r)
    {
        const uint8_t b = order[r];
        if (r == 0)
            afterLowRank = true;
        else if (r == 1)
        {
            order[1] = order[0];
            order[0] = b;
            afterLowRank = true;
        }
        else
        {
            const uint32_t p = afterLowRank ? 1 : 0;
            std::memmove(order + p + 1, order + p, r - p);
            order[p] = b;
            afterLowRank = false;
        }
        return b;
    }
};
}

Mtf::Encoder::Encoder()
{
    std::iota(order, order + 256, 0);
}

void Mtf::Encoder::encode(const uint8_t* bytes, uint8_t* ranks, size_t count)
{
    Table table;
    std::memcpy(table.order, order, sizeof order);
    table.afterLowRank = afterLowRank;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* at = static_cast<const uint8_t*>(std::memchr(table.order, bytes[i], 256));
        const uint32_t r = static_cast<uint32_t>(at - table.order);
        table.apply(r);
        ranks[i] = static_cast<uint8_t>(r);
    }
    std::memcpy(order, table.order, sizeof order);
    afterLowRank = table.afterLowRank;
}

bool Mtf::encode(const ByteBuffer& source, ByteBuffer& target)
{
    if (!target.resize(source.size))
        return false;
    target.position = 0;
    Encoder().encode(source.data, target.data, static_cast<size_t>(std::max(source.size, 0)));
    return true;
}

Mtf::Decoder::Decoder()
{
    std::iota(order, order + 256, 0);
}

void Mtf::Decoder::decode(const uint8_t* ranks, uint8_t* bytes, size_t count)
{
    Table table;
    std::memcpy(table.order, order, sizeof order);
    table.afterLowRank = afterLowRank;
    for (size_t i = 0; i < count; ++i)
        bytes[i] = table.apply(ranks[i]);
    std::memcpy(order, table.order, sizeof order);
    afterLowRank = table.afterLowRank;
}

bool Mtf::decode(const ByteBuffer& source, ByteBuffer& target)
{
    if (!target.resize(source.size))
        return false;
    target.position = 0;
    Decoder().decode(source.data, target.data, static_cast<size_t>(source.size));
    return true;
}
