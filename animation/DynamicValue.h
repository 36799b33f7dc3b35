#pragma once

#include <memory>

class Envelope;

// A value that varies with time. Envelopes are the only kind; the base lets
// animated parameters hold any of them.
class DynamicValue
{
public:
    virtual ~DynamicValue() = default;
    // The value at time t (seconds, the unit of the key times).
    virtual double evaluate(double t) const = 0;
    virtual Envelope* asEnvelope() { return nullptr; }
};

// The value of an animated float at t: the envelope's value, stored back
// into `value`, or the constant when there is no envelope.
inline double evaluateInto(float& value, const DynamicValue* envelope, double t)
{
    if (!envelope)
        return value;
    const double v = envelope->evaluate(t);
    value = static_cast<float>(v);
    return v;
}

// A float with an optional envelope that animates it. While an envelope is
// attached, `value` holds the last evaluated value; otherwise it is the
// constant.
struct AnimatedFloat
{
    float value = 0.0f;
    std::unique_ptr<DynamicValue> envelope;

    AnimatedFloat() = default;
    AnimatedFloat(float constant) : value(constant) {}

    double get(double t) { return evaluateInto(value, envelope.get(), t); }
};
