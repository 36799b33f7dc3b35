#include "foundation/RangeCoder.h"

#include <algorithm>

namespace
{
constexpr uint32_t kTop = 0x80000000u;
constexpr uint32_t kBottom = 0x800000u;
constexpr int kShift = 23;
constexpr uint32_t kSettle = 0x7F800000u;
constexpr uint32_t kEndSymbol = 256;
}

RangeEncoder::RangeEncoder(ByteBuffer* out) : model(257, 1), target(out)
{
}

void RangeEncoder::encode(ByteBuffer& source, ByteBuffer& target)
{
    run(source, target, nullptr);
}

void RangeEncoder::encode(ByteBuffer& source, ByteBuffer& target, std::atomic<int32_t>& ready)
{
    run(source, target, &ready);
}

void RangeEncoder::run(ByteBuffer& source, ByteBuffer& target, std::atomic<int32_t>* ready)
{
    RangeEncoder encoder(&target);
    // Room for the usual case up front; the buffer grows if coding expands.
    target.resize(std::min<int64_t>(INT32_MAX, int64_t(source.size) + source.size / 16 + 16));
    target.position = 0;
    const uint8_t* p = source.data;
    for (int32_t i = 0; i < source.size;)
    {
        int32_t end = source.size;
        if (ready)
        {
            int32_t written = ready->load(std::memory_order_acquire);
            while (written <= i)
            {
                ready->wait(written, std::memory_order_acquire);
                written = ready->load(std::memory_order_acquire);
            }
            end = std::min(end, written);
        }
        for (; i < end; ++i)
            encoder.encodeSymbol(p[i]);
    }
    encoder.encodeSymbol(kEndSymbol);
    encoder.flush();
    target.resize(target.position);
    target.position = 0;
    source.position = 0;
}

void RangeEncoder::emit(uint8_t b)
{
    ByteBuffer& out = *target;
    if (out.position < out.size)
    {
        out.data[out.position++] = b;
        return;
    }
    if (!out.write(&b, 1))
        throw Error("target buffer full");
}

void RangeEncoder::emitRun(uint8_t b, uint32_t count)
{
    for (; count > 0; --count)
        emit(b);
}

void RangeEncoder::normalise()
{
    while (range <= kBottom)
    {
        if (low < kSettle)
        {
            emit(pending);
            emitRun(0xFF, outstanding);
            outstanding = 0;
            pending = static_cast<uint8_t>(low >> kShift);
        }
        else if (low < kTop)
        {
            if (outstanding == 0xFFFFFFFEu)
                throw Error("too many bytes outstanding");
            ++outstanding;
        }
        else
        {
            emit(static_cast<uint8_t>(pending + 1));
            emitRun(0x00, outstanding);
            outstanding = 0;
            pending = static_cast<uint8_t>(low >> kShift);
        }
        range <<= 8;
        low = (low & (kBottom - 1)) << 8;
    }
}

void RangeEncoder::encodeSymbol(uint32_t s)
{
    const uint32_t f = model.freq[s];
    const uint32_t c = model.cumulative(s);
    const uint32_t t = model.total;
    normalise();
    const uint32_t r = range / t;
    low += r * c;
    if (c + f < t)
        range = r * f;
    else
        range -= r * c;  // the last symbol takes the rounding remainder
    model.update(s);
}

void RangeEncoder::flush()
{
    normalise();
    const uint32_t v = low >> kShift;
    if (v > 0xFF)
    {
        emit(static_cast<uint8_t>(pending + 1));
        emitRun(0x00, outstanding);
    }
    else
    {
        emit(pending);
        emitRun(0xFF, outstanding);
    }
    emit(static_cast<uint8_t>(v));
    emit(static_cast<uint8_t>(low >> 15));
}

bool RangeDecoder::decode(ByteBuffer& source, ByteBuffer& target, int32_t limit)
{
    return run(source, target, limit, nullptr);
}

bool RangeDecoder::decode(ByteBuffer& source, ByteBuffer& target, int32_t limit, std::atomic<uint64_t>& progress)
{
    bool ended = false;
    if (target.resize(std::max(limit, 0)))
        ended = run(source, target, limit, &progress);
    else
        target.clear();
    progress.store(kFinished | uint64_t(std::max(target.size, 0)), std::memory_order_release);
    progress.notify_all();
    return ended;
}

bool RangeDecoder::run(ByteBuffer& source, ByteBuffer& target, int32_t limit, std::atomic<uint64_t>* progress)
{
    // How often the progress is told: often enough to keep a follower busy,
    // rarely enough to cost nothing.
    constexpr int32_t kProgressStep = 1 << 16;
    FrequencyModel model(257, 1);
    const uint8_t* in = source.data;
    const uint8_t* inEnd = in + std::max(source.size, 0);
    auto next = [&]() -> uint32_t { return in < inEnd ? *in++ : 0xFFu; };

    limit = std::max(limit, 0);
    // A caller that knows the decoded size pre-sizes the target; otherwise
    // it grows as symbols arrive.
    int32_t count = 0;
    target.position = 0;
    next();  // the encoder's initial pending byte
    uint32_t lastByte = next();
    uint32_t code = lastByte >> 1;
    uint32_t range = 128;
    bool ended = false;
    for (;;)
    {
        while (range <= kBottom)
        {
            code = (code << 8) | ((lastByte & 1) << 7);
            lastByte = next();
            code |= lastByte >> 1;
            range <<= 8;
        }
        const uint32_t t = model.total;
        const uint32_t step = range / t;
        // After ranking, symbol 0 is by far the most frequent: whether it
        // came needs no second division (code / step < freq(0) exactly when
        // code < step * freq(0), which cannot overflow as it is at most range).
        uint32_t c = 0;
        uint32_t s = 0;
        if (code >= step * model.freq[0])
            s = model.find(std::min(code / step, t - 1), &c);
        if (s == kEndSymbol)
        {
            ended = true;
            break;
        }
        if (count == limit)
            break;
        if (count < target.size)
            target.data[count] = static_cast<uint8_t>(s);
        else
        {
            target.position = count;
            if (!target.writeByte(static_cast<uint8_t>(s)))
                break;
        }
        ++count;
        if (progress && count % kProgressStep == 0)
        {
            progress->store(uint64_t(count), std::memory_order_release);
            progress->notify_all();
        }
        const uint32_t f = model.freq[s];
        code -= step * c;
        if (c + f < t)
            range = step * f;
        else
            range -= step * c;
        model.update(s);
    }
    target.resize(count);
    target.position = 0;
    source.position = 0;
    return ended;
}
