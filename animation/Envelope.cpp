#include "animation/Envelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// Upper bound on the bisection steps of a 2-D Bezier interval: a float
// parameter halved from 1 reaches the smallest denormal in under 160 steps.
constexpr int MAX_BISECTION_STEPS = 200;

// a ÷ b, or 0 where b is 0 (keys sharing a time): keeps every tangent finite.
double ratio(double a, double b)
{
    return b != 0.0 ? a / b : 0.0;
}

// Wraps v into [lo, hi) and counts the whole periods removed: positive after
// the key range, negative before it. The time is taken in single precision,
// as the key times are.
double wrap(double v, double lo, double hi, double* cycles)
{
    v = static_cast<float>(v);
    const double range = hi - lo;
    if (range == 0.0)
    {
        *cycles = 0.0;
        return lo;
    }
    const double w = v - range * std::floor((v - lo) / range);
    *cycles = -std::trunc((w - v) / range + (w > v ? 0.5 : -0.5));
    return w;
}

bool isOdd(double cycles)
{
    return std::fmod(cycles, 2.0) != 0.0;
}
}

double bezierValue(double p0, double p1, double p2, double p3, double s)
{
    const double c = 3.0 * (p1 - p0);
    const double b = 3.0 * (p2 - p1) - c;
    const double a = p3 - p0 - c - b;
    return ((a * s + b) * s + c) * s + p0;
}

void Envelope::addKeyTcb(float time, float value, float tension, float continuity, float bias)
{
    EnvelopeKey key;
    key.time = time;
    key.value = value;
    key.shape = SHAPE_TCB;
    key.tension = tension;
    key.continuity = continuity;
    key.bias = bias;
    keys.push_back(key);
}

void Envelope::addKeyHermite(float time, float value, float in, float out)
{
    EnvelopeKey key;
    key.time = time;
    key.value = value;
    key.shape = SHAPE_HERMITE;
    key.param[0] = in;
    key.param[1] = out;
    keys.push_back(key);
}

void Envelope::addKeyBezier(float time, float value, float in, float out)
{
    addKeyHermite(time, value, in, out);
    keys.back().shape = SHAPE_BEZIER;
}

void Envelope::addKeyLinear(float time, float value)
{
    EnvelopeKey key;
    key.time = time;
    key.value = value;
    key.shape = SHAPE_LINEAR;
    keys.push_back(key);
}

void Envelope::addKeyStepped(float time, float value)
{
    addKeyLinear(time, value);
    keys.back().shape = SHAPE_STEPPED;
}

void Envelope::addKeyBezier2D(float time, float value, float p0, float p1, float p2, float p3)
{
    EnvelopeKey key;
    key.time = time;
    key.value = value;
    key.shape = SHAPE_BEZIER2D;
    key.param[0] = p0;
    key.param[1] = p1;
    key.param[2] = p2;
    key.param[3] = p3;
    keys.push_back(key);
}

const EnvelopeKey* Envelope::findKey(double t) const
{
    if (keys.empty())
        return nullptr;
    return keys.front().time < t ? &keys.front() : &keys.back();
}

const EnvelopeKey* Envelope::findKeyAfter(double t) const
{
    if (keys.empty())
        return nullptr;
    for (const EnvelopeKey& key : keys)
        if (key.time > t)
            return &key;
    return &keys.front();
}

const EnvelopeKey* Envelope::findKeyAt(double t) const
{
    for (const EnvelopeKey& key : keys)
        if (key.time == t)
            return &key;
    return nullptr;
}

// The tangent leaving keys[i0] towards keys[i1], by the shape of keys[i0].
double Envelope::outgoing(size_t i0, size_t i1) const
{
    const EnvelopeKey& key0 = keys[i0];
    const EnvelopeKey& key1 = keys[i1];
    const EnvelopeKey* prev = i0 > 0 ? &keys[i0 - 1] : nullptr;
    const double span = double(key1.time) - key0.time;
    const double d = double(key1.value) - key0.value;
    switch (key0.shape)
    {
    case SHAPE_TCB:
    {
        const double a = (1.0 - key0.tension) * (1.0 + key0.continuity) * (1.0 + key0.bias);
        const double b = (1.0 - key0.tension) * (1.0 - key0.continuity) * (1.0 - key0.bias);
        if (!prev)
            return b * d;
        return ratio(span, double(key1.time) - prev->time) * (a * (double(key0.value) - prev->value) + b * d);
    }
    case SHAPE_HERMITE:
    case SHAPE_BEZIER:
        if (!prev)
            return key0.param[1];
        return key0.param[1] * ratio(span, double(key1.time) - prev->time);
    case SHAPE_LINEAR:
        if (!prev)
            return d;
        return ratio(span, double(key1.time) - prev->time) * (double(key0.value) - prev->value + d);
    case SHAPE_BEZIER2D:
        if (std::fabs(key0.param[2]) > 0.00001f)
            return key0.param[3] * span / key0.param[2];
        return key0.param[3] * span * 100000.0;
    default:
        return 0.0;
    }
}

// The tangent arriving at keys[i1] from keys[i0], by the shape of keys[i1].
double Envelope::incoming(size_t i0, size_t i1) const
{
    const EnvelopeKey& key0 = keys[i0];
    const EnvelopeKey& key1 = keys[i1];
    const EnvelopeKey* next = i1 + 1 < keys.size() ? &keys[i1 + 1] : nullptr;
    const double span = double(key1.time) - key0.time;
    const double d = double(key1.value) - key0.value;
    switch (key1.shape)
    {
    case SHAPE_TCB:
    {
        const double a = (1.0 - key1.tension) * (1.0 - key1.continuity) * (1.0 + key1.bias);
        const double b = (1.0 - key1.tension) * (1.0 + key1.continuity) * (1.0 - key1.bias);
        if (!next)
            return a * d;
        return ratio(span, double(next->time) - key0.time) * (b * (double(next->value) - key1.value) + a * d);
    }
    case SHAPE_HERMITE:
    case SHAPE_BEZIER:
        if (!next)
            return key1.param[0];
        return key1.param[0] * ratio(span, double(next->time) - key0.time);
    case SHAPE_LINEAR:
        if (!next)
            return d;
        return ratio(span, double(next->time) - key0.time) * (double(next->value) - key1.value + d);
    case SHAPE_BEZIER2D:
        if (std::fabs(key1.param[0]) > 0.00001f)
            return key1.param[1] * span / key1.param[0];
        return key1.param[1] * span * 100000.0;
    default:
        return 0.0;
    }
}

// The value of a 2-D Bezier interval at time t: the curve parameter is found
// by bisection on the time curve, then the value curve is read there.
double Envelope::bezier2D(size_t i0, size_t i1, double t) const
{
    const EnvelopeKey& key0 = keys[i0];
    const EnvelopeKey& key1 = keys[i1];
    const double x0 = key0.time;
    const double x1 = key0.shape == SHAPE_BEZIER2D ? x0 + key0.param[2] : x0 + (double(key1.time) - x0) / 3.0;
    const double x2 = double(key1.time) + key1.param[0];
    const double x3 = key1.time;

    // A time outside the interval (an oscillation mirrored before the first
    // key, an unknown behaviour code) has no parameter on the curve: clamp it
    // to the interval so the bisection converges.
    t = std::clamp(t, std::min(x0, x3), std::max(x0, x3));

    float s0 = 0.0f, s1 = 1.0f;
    float s = 0.5f;
    for (int step = 0; step < MAX_BISECTION_STEPS; ++step)
    {
        const float next = s0 + (s1 - s0) * 0.5f;
        // Single-precision s can stop short of the tolerance for large key
        // times; stop once it no longer moves.
        if (step > 0 && next == s)
            break;
        s = next;
        const double x = bezierValue(x0, x1, x2, x3, s);
        if (std::fabs(t - x) <= 0.0001)
            break;
        if (x > t)
            s1 = s;
        else
            s0 = s;
    }

    // After a key of another shape the curve leaves along that key's own
    // outgoing tangent, a third of it being the handle as for the time.
    const double y0 = key0.value;
    const double y1 = key0.shape == SHAPE_BEZIER2D ? y0 + key0.param[3] : y0 + outgoing(i0, i1) / 3.0;
    const double y2 = double(key1.value) + key1.param[1];
    const double y3 = key1.value;
    return bezierValue(y0, y1, y2, y3, s);
}

double Envelope::evaluate(double t) const
{
    const size_t count = keys.size();
    if (count == 0)
        return 0.0;
    if (count == 1)
        return keys.front().value;

    const EnvelopeKey& first = keys.front();
    const EnvelopeKey& last = keys.back();
    const double firstTime = first.time, lastTime = last.time;
    double offset = 0.0;
    double cycles = 0.0;

    auto repeatTime = [&](int32_t behaviour)
    {
        switch (behaviour)
        {
        case BEHAVIOUR_REPEAT:
            t = wrap(t, firstTime, lastTime, &cycles);
            break;
        case BEHAVIOUR_OSCILLATE:
            t = wrap(t, firstTime, lastTime, &cycles);
            if (isOdd(cycles))
                t = (lastTime - firstTime) - t;
            break;
        case BEHAVIOUR_OFFSET_REPEAT:
            t = wrap(t, firstTime, lastTime, &cycles);
            offset = (double(last.value) - first.value) * cycles;
            break;
        default:
            // Unknown codes go on with t unchanged.
            break;
        }
    };

    if (t < firstTime)
    {
        switch (preBehaviour)
        {
        case BEHAVIOUR_RESET:
            return 0.0;
        case BEHAVIOUR_CONSTANT:
            return first.value;
        case BEHAVIOUR_LINEAR:
            return first.value + (t - firstTime) * ratio(outgoing(0, 1), double(keys[1].time) - firstTime);
        default:
            repeatTime(preBehaviour);
        }
    }
    else if (t > lastTime)
    {
        switch (postBehaviour)
        {
        case BEHAVIOUR_RESET:
            return 0.0;
        case BEHAVIOUR_CONSTANT:
            return last.value;
        case BEHAVIOUR_LINEAR:
            return last.value + (t - lastTime) * ratio(incoming(count - 2, count - 1), lastTime - keys[count - 2].time);
        default:
            repeatTime(postBehaviour);
        }
    }

    // key1 is the first key after the first with t ≤ its time, or the last.
    // Keys ascend, so a binary search finds the same key a walk from the
    // start would; baked motion has a key per frame.
    const auto end = keys.begin() + static_cast<std::ptrdiff_t>(count - 1);
    const auto found = std::partition_point(keys.begin() + 1, end, [t](const EnvelopeKey& key) { return t > key.time; });
    const size_t i1 = static_cast<size_t>(found - keys.begin());
    const size_t i0 = i1 - 1;
    const EnvelopeKey& key0 = keys[i0];
    const EnvelopeKey& key1 = keys[i1];
    if (t == key0.time)
        return offset + key0.value;
    if (t == key1.time)
        return offset + key1.value;

    const double span = double(key1.time) - key0.time;
    // Two keys at one time enclose no curve; only unknown behaviour codes or
    // unsorted keys reach one with another time.
    if (span == 0.0)
        return offset + key0.value;
    const double u = (t - key0.time) / span;
    switch (key1.shape)
    {
    case SHAPE_TCB:
    case SHAPE_HERMITE:
    case SHAPE_BEZIER:
    {
        const double u2 = u * u, u3 = u2 * u;
        const double h1 = 2.0 * u3 - 3.0 * u2 + 1.0;
        const double h2 = -2.0 * u3 + 3.0 * u2;
        const double h3 = u3 - 2.0 * u2 + u;
        const double h4 = u3 - u2;
        return h1 * key0.value + h2 * key1.value + h3 * outgoing(i0, i1) + h4 * incoming(i0, i1) + offset;
    }
    case SHAPE_LINEAR:
        return key0.value + u * (double(key1.value) - key0.value) + offset;
    case SHAPE_STEPPED:
        return key0.value + offset;
    case SHAPE_BEZIER2D:
        return bezier2D(i0, i1, t) + offset;
    default:
        return offset;
    }
}
