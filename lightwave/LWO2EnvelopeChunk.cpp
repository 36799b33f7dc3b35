/*
 * Turns an envelope chunk into a record with its keys in file order. A SPAN follows the key it
 * shapes, so each key is held back until the next KEY or the end of the data shows that its shape
 * is final.
 */
#include "lightwave/LWO2EnvelopeChunk.h"

#include <optional>

namespace
{
// Sets the shape and parameters of a SPAN on the key; false for a shape
// that is not known.
bool readSpan(LwoReader data, LWO2EnvelopeKey& key)
{
    // Ties a SPAN ID to the key's shape number and to how many floats follow the ID.
    struct Shape
    {
        uint32_t id;
        int32_t shape;
        int parameters;
    };
    static constexpr Shape SHAPES[] = {
        {lwoId("TCB "), 0, 3}, {lwoId("HERM"), 1, 2}, {lwoId("BEZI"), 2, 2},
        {lwoId("LINE"), 3, 0}, {lwoId("STEP"), 4, 0}, {lwoId("BEZ2"), 5, 4},
    };
    uint32_t id = 0;
    data.readID4(id);
    for (const Shape& s : SHAPES)
    {
        if (s.id != id)
            continue;
        // Zeros fill what a shape does not read: BEZI sets p[0] and p[1], and the last two stay 0.
        float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < s.parameters; ++i)
            data.readF4(p[i]);
        key.shape = s.shape;
        // A key can get several SPANs, so the values of an earlier one are wiped first.
        key.tension = key.continuity = key.bias = 0.0f;
        for (float& q : key.param)
            q = 0.0f;
        if (s.shape == 0)
        {
            key.tension = p[0];
            key.continuity = p[1];
            key.bias = p[2];
        }
        else
            for (int i = 0; i < 4; ++i)
                key.param[i] = p[i];
        return true;
    }
    // The key is left untouched here; the caller drops it unless a later SPAN has a known shape.
    return false;
}

void readBehaviour(LwoReader data, int32_t& out)
{
    // The local keeps the record's default behaviour when the value cannot be read.
    uint16_t v;
    if (data.readU2(v))
        out = v;
}
}

void readEnvelopeChunk(LwoReader data, LWO2Envelope& envelope)
{
    data.readVX(envelope.index);
    // The key read last, added when the next key or the end comes.
    std::optional<LWO2EnvelopeKey> pending;
    bool known = true;
    // Does nothing when no key is held, as at the first KEY.
    auto flush = [&] {
        if (pending && known)
            envelope.keys.push_back(*pending);
        pending.reset();
    };
    uint32_t id;
    LwoReader sub;
    while (data.readSubChunk(id, sub))
    {
        if (id == lwoId("TYPE"))
            sub.readU2(envelope.type);
        else if (id == lwoId("PRE "))
            readBehaviour(sub, envelope.preBehaviour);
        else if (id == lwoId("POST"))
            readBehaviour(sub, envelope.postBehaviour);
        else if (id == lwoId("NAME"))
            sub.readS0(envelope.name);
        else if (id == lwoId("KEY "))
        {
            flush();
            pending.emplace();
            known = true;
            sub.readF4(pending->time);
            sub.readF4(pending->value);
        }
        else if (id == lwoId("SPAN") && pending)
            known = readSpan(sub, *pending);
    }
    // No further KEY follows the last one, so without this call it would be lost.
    flush();
}
