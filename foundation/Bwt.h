#pragma once

#include "foundation/ByteBuffer.h"

#include <cstdint>

// The Burrows-Wheeler transform over the n + 1 suffixes of a text, the empty
// suffix included and sorting first. Each row gives the byte before its
// suffix; the row of the whole text gives none, and its number is the
// primary index (at least 1 for a non-empty text, 0 for an empty one).
class Bwt
{
public:
    // Transforms `source` into `target` (sized to the source) and returns
    // the primary index, or -1 when memory runs out or the text is too long.
    static int32_t forward(const ByteBuffer& source, ByteBuffer& target);
    // Rebuilds the text into `target`. False when the primary index or the
    // bytes cannot come from a transform (damaged data); `target` is then
    // emptied.
    static bool inverse(const ByteBuffer& source, uint32_t primary, ByteBuffer& target);
    // The same, freeing `source` as soon as it has been read (it is empty
    // afterwards, whatever the result), so that a large entry never holds
    // the transformed bytes, the walk's tables and the text at once.
    static bool inverseReleasing(ByteBuffer& source, uint32_t primary, ByteBuffer& target);
};
