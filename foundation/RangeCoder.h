#pragma once

#include "foundation/ByteBuffer.h"
#include "foundation/FrequencyModel.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>

// Order-0 adaptive range coding of bytes with an explicit end symbol (256),
// the last stage of archive packing. Encoder and decoder must agree bit for
// bit with the archives already written, so every constant below is part of
// the format.
class RangeEncoder
{
public:
    struct Error : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Codes all `source.size` bytes and the end symbol into `target`; on
    // return `target.size` is the coded length and both positions are 0.
    static void encode(ByteBuffer& source, ByteBuffer& target);
    // The same over a source sized up front whose bytes another thread is
    // still writing: `ready` holds how many of them are written (its waiters
    // woken on each change), and reaches the source size in the end.
    static void encode(ByteBuffer& source, ByteBuffer& target, std::atomic<int32_t>& ready);

private:
    explicit RangeEncoder(ByteBuffer* target);
    static void run(ByteBuffer& source, ByteBuffer& target, std::atomic<int32_t>* ready);
    void encodeSymbol(uint32_t s);
    void normalise();
    void flush();
    void emit(uint8_t b);
    void emitRun(uint8_t b, uint32_t count);

    FrequencyModel model;
    uint32_t low = 0;
    uint32_t range = 0x80000000u;
    uint32_t outstanding = 0;
    uint8_t pending = 179;
    ByteBuffer* target;
};

class RangeDecoder
{
public:
    struct Error : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Decodes from `source` position 0 until the end symbol; bytes past the
    // end of the source read as 0xFF. At most `limit` symbols are decoded:
    // the result is true when the end symbol came within them, false when
    // the limit was reached first (the stream is damaged or longer than the
    // caller allows). On return `target.size` is the decoded count and its
    // position 0.
    static bool decode(ByteBuffer& source, ByteBuffer& target, int32_t limit = INT32_MAX);
    // The same into a target sized to `limit` up front, telling another
    // thread how far it has got: `progress` holds the count of symbols
    // decoded so far, updated every 64 Ki symbols, and gains
    // kFinished when decoding has stopped (its waiters are woken each time).
    static constexpr uint64_t kFinished = uint64_t(1) << 32;
    static bool decode(ByteBuffer& source, ByteBuffer& target, int32_t limit, std::atomic<uint64_t>& progress);

private:
    static bool run(ByteBuffer& source, ByteBuffer& target, int32_t limit, std::atomic<uint64_t>* progress);
};
