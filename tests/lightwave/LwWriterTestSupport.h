#pragma once

#include "animation/Envelope.h"

#include <gtest/gtest.h>
#include <string>

// Comparisons of what a writer wrote and the reader read back.

inline const Envelope* keyedEnvelope(const AnimatedFloat& value)
{
    Envelope* envelope = value.envelope ? value.envelope->asEnvelope() : nullptr;
    return envelope && envelope->keys.size() >= 2 ? envelope : nullptr;
}

// Keys with their shapes and the parameters each shape uses, and the
// behaviours.
inline void expectSameEnvelope(const Envelope& a, const Envelope& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.preBehaviour, b.preBehaviour);
    EXPECT_EQ(a.postBehaviour, b.postBehaviour);
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "key " << k);
        const EnvelopeKey& x = a.keys[k];
        const EnvelopeKey& y = b.keys[k];
        EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.shape, y.shape);
        if (x.shape == Envelope::SHAPE_TCB)
        {
            EXPECT_EQ(x.tension, y.tension);
            EXPECT_EQ(x.continuity, y.continuity);
            EXPECT_EQ(x.bias, y.bias);
        }
        const int params = x.shape == Envelope::SHAPE_BEZIER2D                                       ? 4
                           : x.shape == Envelope::SHAPE_HERMITE || x.shape == Envelope::SHAPE_BEZIER ? 2
                                                                                                     : 0;
        for (int i = 0; i < params; ++i)
            EXPECT_EQ(x.param[i], y.param[i]) << "parameter " << i;
    }
}

// The same plain value, or envelopes with the same keys. A value with an
// envelope is compared by its keys only (its plain value is the last one
// evaluated).
inline void expectSameValue(const AnimatedFloat& a, const AnimatedFloat& b, const std::string& what)
{
    const Envelope* x = keyedEnvelope(a);
    const Envelope* y = keyedEnvelope(b);
    ASSERT_EQ(x != nullptr, y != nullptr) << what;
    if (x)
        expectSameEnvelope(*x, *y, what);
    else
        EXPECT_EQ(a.value, b.value) << what;
}
