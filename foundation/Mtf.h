#pragma once

#include "foundation/ByteBuffer.h"

#include <cstddef>
#include <cstdint>

// Move-to-front ranking in the archive's variant: a byte moves to the front
// only when the previous rank was above 1; after a rank of 0 or 1 it moves
// to position 1, so a single intruding byte does not push the dominant one
// off the front. Both directions start from the table 0, 1, ..., 255.
class Mtf
{
public:
    // The table of a decoding in progress, so that ranks can be decoded
    // piece by piece as they arrive.
    class Decoder
    {
    public:
        Decoder();
        // One byte per rank, continuing from the previous piece.
        void decode(const uint8_t* ranks, uint8_t* bytes, size_t count);

    private:
        uint8_t order[256];
        bool afterLowRank = false;
    };

    // The same for encoding.
    class Encoder
    {
    public:
        Encoder();
        // One rank per byte, continuing from the previous piece.
        void encode(const uint8_t* bytes, uint8_t* ranks, size_t count);

    private:
        uint8_t order[256];
        bool afterLowRank = false;
    };

    // One rank per byte; `target` sized to the source. False when the
    // target cannot be sized.
    static bool encode(const ByteBuffer& source, ByteBuffer& target);
    // One byte per rank; `target` sized to the source.
    static bool decode(const ByteBuffer& source, ByteBuffer& target);
};
