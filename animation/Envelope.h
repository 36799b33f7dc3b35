#pragma once

#include "animation/DynamicValue.h"

#include <cstdint>
#include <string>
#include <vector>

// One key of an envelope. The shape governs the interval that ends at this
// key; its tangent rules also shape the neighbouring intervals.
struct EnvelopeKey
{
    float value = 0.0f;
    float time = 0.0f;
    int32_t shape = 0;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // Hermite/Bezier: [0] incoming, [1] outgoing tangent. 2-D Bezier:
    // [0], [1] incoming handle, [2], [3] outgoing handle (time, value offsets).
    float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A key-framed curve in the LightWave envelope model.
class Envelope : public DynamicValue
{
public:
    enum Shape : int32_t
    {
        SHAPE_TCB = 0,
        SHAPE_HERMITE = 1,
        SHAPE_BEZIER = 2,
        SHAPE_LINEAR = 3,
        SHAPE_STEPPED = 4,
        SHAPE_BEZIER2D = 5,
    };
    // What happens before the first and after the last key.
    enum Behaviour : int32_t
    {
        BEHAVIOUR_RESET = 0,
        BEHAVIOUR_CONSTANT = 1,
        BEHAVIOUR_REPEAT = 2,
        BEHAVIOUR_OSCILLATE = 3,
        BEHAVIOUR_OFFSET_REPEAT = 4,
        BEHAVIOUR_LINEAR = 5,
    };

    std::string name;
    // The LWO2 envelope type: the channel it animates.
    uint16_t type = 0;
    // The number by which LWO2 sub-chunks refer to the envelope.
    int32_t index = 0;
    // In ascending time order, as appended; appends never sort.
    std::vector<EnvelopeKey> keys;
    int32_t preBehaviour = BEHAVIOUR_CONSTANT;
    int32_t postBehaviour = BEHAVIOUR_CONSTANT;

    double evaluate(double t) const override;
    Envelope* asEnvelope() override { return this; }

    void addKeyTcb(float time, float value, float tension, float continuity, float bias);
    void addKeyHermite(float time, float value, float in, float out);
    void addKeyBezier(float time, float value, float in, float out);
    void addKeyLinear(float time, float value);
    void addKeyStepped(float time, float value);
    void addKeyBezier2D(float time, float value, float p0, float p1, float p2, float p3);
    void addKey(const EnvelopeKey& key) { keys.push_back(key); }

    // The first key when it lies before t, otherwise the last key; null
    // without keys. The particle emitter compares the results for t and
    // t − dt to notice that the first key was passed.
    const EnvelopeKey* findKey(double t) const;
    // The first key later than t, the first key when there is none; null
    // without keys.
    const EnvelopeKey* findKeyAfter(double t) const;
    // The key exactly at t, or null.
    const EnvelopeKey* findKeyAt(double t) const;

private:
    double outgoing(size_t key0, size_t key1) const;
    double incoming(size_t key0, size_t key1) const;
    double bezier2D(size_t key0, size_t key1, double t) const;
};

// Cubic Bezier in power form at parameter s.
double bezierValue(double p0, double p1, double p2, double p3, double s);
