#include "animation/Envelope.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// Expected values come from tests/scene/expected_values.py, written from the
// envelope formulas independently of this code, or by hand where noted.

namespace
{
using Builder = std::function<void(Envelope&)>;

const std::map<std::string, Builder>& shapes()
{
    static const std::map<std::string, Builder> table = {
        {"tcbPlain",
         [](Envelope& e)
         {
             e.addKeyTcb(0, 0, 0, 0, 0);
             e.addKeyTcb(1, 1, 0, 0, 0);
             e.addKeyTcb(2, 0, 0, 0, 0);
         }},
        {"tcbParams",
         [](Envelope& e)
         {
             e.addKeyTcb(0, 0, 0.5f, 0, 0);
             e.addKeyTcb(1, 2, 0, 0.3f, -0.2f);
             e.addKeyTcb(3, 1, -0.5f, 0, 0.4f);
             e.addKeyTcb(4, 4, 0, 0, 0);
         }},
        {"hermite",
         [](Envelope& e)
         {
             e.addKeyHermite(0, 1, 0, 2);
             e.addKeyHermite(2, 3, -1, 0.5f);
             e.addKeyHermite(3, 0, 1, 0);
         }},
        {"bezier",
         [](Envelope& e)
         {
             e.addKeyBezier(0, 1, 0, 2);
             e.addKeyBezier(2, 3, -1, 0.5f);
             e.addKeyBezier(3, 0, 1, 0);
         }},
        {"linear",
         [](Envelope& e)
         {
             e.addKeyLinear(0, 0);
             e.addKeyLinear(1, 2);
             e.addKeyLinear(3, -1);
         }},
        {"stepped",
         [](Envelope& e)
         {
             e.addKeyStepped(0, 1);
             e.addKeyStepped(1, 5);
             e.addKeyStepped(2, 3);
         }},
        {"mixed",
         [](Envelope& e)
         {
             e.addKeyLinear(0, 0);
             e.addKeyTcb(1, 1, 0, 0, 0);
             e.addKeyHermite(2, 3, 0.5f, -1);
             e.addKeyLinear(4, 2);
             e.addKeyTcb(5, 0, 0, 0, 0);
         }},
        {"bezier2D",
         [](Envelope& e)
         {
             e.addKeyBezier2D(0, 0, -0.3f, 0, 0.4f, 0.8f);
             e.addKeyBezier2D(1, 1, -0.25f, -0.2f, 0.5f, 0.1f);
             e.addKeyBezier2D(3, 0, -0.6f, 0.5f, 0, 0);
         }},
        {"bezier2DAfterTcb",
         [](Envelope& e)
         {
             e.addKeyTcb(0, 0, 0, 0, 0);
             e.addKeyBezier2D(2, 2, -0.5f, 0.3f, 0.5f, 0);
         }},
        {"bezier2DTinyHandle",
         [](Envelope& e)
         {
             e.addKeyBezier2D(0, 0, 0, 0, 0.000005f, 0.001f);
             e.addKeyHermite(1, 1, 0, 0);
         }},
    };
    return table;
}

struct ShapeCase
{
    const char* envelope;
    double t;
    double expected;
};

// The 2-D Bezier bisection stops within 0.0001 of the time, so its values
// carry that much error times the slope; the others are exact to rounding.
constexpr double CURVE_TOLERANCE = 1e-6;
constexpr double BISECTION_TOLERANCE = 1e-4;

const ShapeCase SHAPE_CASES[] = {
    // By hand: the TCB tangents at the middle key cancel, so both halves give 0.625.
    {"tcbPlain", 0.5, 0.625},
    {"tcbPlain", 1.5, 0.625},
    {"tcbPlain", 1.0, 1},
    {"tcbPlain", 0.25, 0.296875},
    {"tcbParams", 0.5, 1.14333333506},
    {"tcbParams", 2.0, 1.55333333828},
    {"tcbParams", 2.9, 0.991163334446},
    {"tcbParams", 3.5, 2.14999999851},
    {"hermite", 0.3, 1.351},
    {"hermite", 1.7, 2.989},
    {"hermite", 2.5, 1.39583333333},
    {"bezier", 0.3, 1.351},
    {"bezier", 1.7, 2.989},
    {"bezier", 2.5, 1.39583333333},
    {"linear", 0.5, 1},
    {"linear", 2.0, 0.5},
    {"linear", 2.5, -0.25},
    {"stepped", 0.5, 1},
    {"stepped", 1.5, 5},
    {"stepped", 2.0, 3},
    {"mixed", 0.5, 0.4375},
    {"mixed", 1.5, 2.16666666667},
    {"mixed", 3.0, 2.5},
    {"mixed", 4.5, 1.125},
    {"bezier2D", 0.2, 0.344441659678},
    {"bezier2D", 0.5, 0.680919781413},
    {"bezier2D", 0.9, 0.93145226651},
    {"bezier2D", 2.0, 0.7040831579},
    {"bezier2DAfterTcb", 0.5, 0.60445254432},
    {"bezier2DAfterTcb", 1.0, 1.28149439739},
    {"bezier2DAfterTcb", 1.5, 1.84997266185},
    // A handle time offset of at most 0.00001 makes the outgoing tangent
    // 0.001 × 1 s × 100000 = 100; the Hermite interval gives 0.5 + 100 / 8.
    {"bezier2DTinyHandle", 0.5, 13.0000005937},
};

Envelope build(const std::string& name)
{
    Envelope e;
    shapes().at(name)(e);
    return e;
}

// Linear keys (1, 2), (3, 6), (4, 5): the first key is not at 0, so
// oscillation mirrors odd cycles to before the first key.
Envelope behaviourEnvelope(int32_t code)
{
    Envelope e;
    e.addKeyLinear(1, 2);
    e.addKeyLinear(3, 6);
    e.addKeyLinear(4, 5);
    e.preBehaviour = code;
    e.postBehaviour = code;
    return e;
}

struct BehaviourCase
{
    int32_t code;
    double t;
    double expected;
};

const BehaviourCase BEHAVIOUR_CASES[] = {
    {0, -4.0, 0}, {0, -1.3, 0}, {0, 0.5, 0}, {0, 5.5, 0}, {0, 7.2, 0}, {0, 10.0, 0},
    {1, -4.0, 2}, {1, -1.3, 2}, {1, 0.5, 2}, {1, 5.5, 5}, {1, 7.2, 5}, {1, 10.0, 5},
    {2, -4.0, 4}, {2, -1.3, 3.40000009537}, {2, 0.5, 5.5}, {2, 5.5, 5}, {2, 7.2, 2.39999961853}, {2, 10.0, 2},
    {3, -4.0, 4}, {3, -1.3, 2.59999990463}, {3, 0.5, -1}, {3, 5.5, 1}, {3, 7.2, 2.39999961853}, {3, 10.0, 4},
    {4, -4.0, -2}, {4, -1.3, 0.400000095367}, {4, 0.5, 2.5}, {4, 5.5, 8}, {4, 7.2, 8.39999961853}, {4, 10.0, 11},
    {5, -4.0, -8}, {5, -1.3, -2.6}, {5, 0.5, 1}, {5, 5.5, 3.5}, {5, 7.2, 1.8}, {5, 10.0, -1},
    // An unknown code goes on with the time unchanged: the end intervals extrapolate.
    {7, -4.0, -8}, {7, -1.3, -2.6}, {7, 0.5, 1}, {7, 5.5, 3.5}, {7, 7.2, 1.8}, {7, 10.0, -1},
};
}

TEST(Envelope, KeyShapesMatchTheirFormulas)
{
    for (const ShapeCase& c : SHAPE_CASES)
    {
        const Envelope e = build(c.envelope);
        const bool bisected = std::string(c.envelope).starts_with("bezier2D");
        EXPECT_NEAR(e.evaluate(c.t), c.expected, bisected ? BISECTION_TOLERANCE : CURVE_TOLERANCE)
            << c.envelope << " at " << c.t;
    }
}

TEST(Envelope, HermiteAndBezierShapesShareTheirCurve)
{
    const Envelope hermite = build("hermite");
    const Envelope bezier = build("bezier");
    for (double t = 0.0; t <= 3.0; t += 0.125)
        EXPECT_EQ(hermite.evaluate(t), bezier.evaluate(t)) << t;
}

TEST(Envelope, BehavioursBeforeAndAfterTheKeys)
{
    for (const BehaviourCase& c : BEHAVIOUR_CASES)
    {
        const Envelope e = behaviourEnvelope(c.code);
        EXPECT_NEAR(e.evaluate(c.t), c.expected, 1e-6) << "behaviour " << c.code << " at " << c.t;
    }
}

TEST(Envelope, TwoKeyBehavioursByHand)
{
    Envelope e;
    e.addKeyLinear(0, 0);
    e.addKeyLinear(2, 10);
    // Linear continuation: 10 + 1 s × 10 / 2 s.
    e.postBehaviour = Envelope::BEHAVIOUR_LINEAR;
    EXPECT_DOUBLE_EQ(e.evaluate(3.0), 15.0);
    // Offset repeat: 3 s wraps to 1 s with one cycle, offset 10.
    e.postBehaviour = Envelope::BEHAVIOUR_OFFSET_REPEAT;
    EXPECT_DOUBLE_EQ(e.evaluate(3.0), 15.0);
    EXPECT_DOUBLE_EQ(e.evaluate(5.0), 25.0);
    e.preBehaviour = Envelope::BEHAVIOUR_OFFSET_REPEAT;
    EXPECT_DOUBLE_EQ(e.evaluate(-1.0), -5.0);
    // A time exactly on a key returns the key's value plus the offset.
    EXPECT_DOUBLE_EQ(e.evaluate(4.0), 20.0);
}

TEST(Envelope, DegenerateKeySets)
{
    Envelope empty;
    EXPECT_EQ(empty.evaluate(1.0), 0.0);

    Envelope single;
    single.addKeyTcb(1, 7, 0, 0, 0);
    single.preBehaviour = Envelope::BEHAVIOUR_RESET;
    single.postBehaviour = Envelope::BEHAVIOUR_RESET;
    for (double t : {-5.0, 1.0, 9.0})
        EXPECT_EQ(single.evaluate(t), 7.0) << t;

    // All keys at one time: repeat wraps to that time with no cycle; the
    // linear behaviours have no slope to follow and stay finite.
    Envelope equal;
    equal.addKeyHermite(1, 3, 1, 1);
    equal.addKeyHermite(1, 7, 1, 1);
    for (int32_t code : {Envelope::BEHAVIOUR_REPEAT, Envelope::BEHAVIOUR_OSCILLATE, Envelope::BEHAVIOUR_OFFSET_REPEAT})
    {
        equal.preBehaviour = equal.postBehaviour = code;
        EXPECT_EQ(equal.evaluate(5.0), 3.0) << code;
        EXPECT_EQ(equal.evaluate(-5.0), 3.0) << code;
    }
    equal.preBehaviour = equal.postBehaviour = Envelope::BEHAVIOUR_LINEAR;
    EXPECT_EQ(equal.evaluate(5.0), 7.0);
    EXPECT_EQ(equal.evaluate(-5.0), 3.0);
    // An unknown behaviour leaves the time before a zero-length interval.
    equal.preBehaviour = 9;
    EXPECT_TRUE(std::isfinite(equal.evaluate(-5.0)));
}

TEST(Envelope, TinyBezier2DHandleInLinearContinuation)
{
    // The incoming tangent of the last key is 0.002 × 1 s × 100000 = 200,
    // followed linearly for one interval past the key: 3 + 200.
    Envelope e;
    e.addKeyHermite(0, 1, 0, 0);
    e.addKeyBezier2D(1, 3, -0.000001f, 0.002f, 0, 0);
    e.postBehaviour = Envelope::BEHAVIOUR_LINEAR;
    EXPECT_NEAR(e.evaluate(2.0), 203.0, 1e-4);
}

TEST(Envelope, Bezier2DTimesOutsideTheIntervalEnd)
{
    // Oscillation with a first key after 0 mirrors odd cycles before the
    // first key, outside the curve: the time is held to the interval.
    Envelope osc;
    osc.addKeyBezier2D(1, 0, -0.3f, 0, 0.3f, 0.5f);
    osc.addKeyBezier2D(2, 1, -0.3f, -0.5f, 0.3f, 0);
    osc.preBehaviour = osc.postBehaviour = Envelope::BEHAVIOUR_OSCILLATE;
    EXPECT_NEAR(osc.evaluate(3.25), 0.30550875642802566, BISECTION_TOLERANCE);
    EXPECT_NEAR(osc.evaluate(0.25), 0.0, BISECTION_TOLERANCE);
    // Unknown codes pass times outside the keys straight to the curve.
    osc.preBehaviour = osc.postBehaviour = 42;
    EXPECT_NEAR(osc.evaluate(-100.0), 0.0, BISECTION_TOLERANCE);
    EXPECT_NEAR(osc.evaluate(100.0), 1.0, BISECTION_TOLERANCE);
    // Large key times: single precision cannot reach the tolerance, the
    // bisection stops when the parameter no longer moves.
    Envelope big;
    big.addKeyBezier2D(100000, 0, -1, 0, 1000, 3);
    big.addKeyBezier2D(200000, 10, -1000, 0, 1, 0);
    EXPECT_NEAR(big.evaluate(150000.3), 6.125025838595029, 1e-3);
    EXPECT_TRUE(std::isfinite(big.evaluate(std::nan(""))));
}

TEST(Envelope, BakedKeysFindTheIntervalOfAWalkFromTheStart)
{
    // A key per frame, with some frames keyed twice; linear keys make the
    // value tell which interval was chosen.
    Envelope e;
    std::vector<float> times;
    for (int frame = 0; frame < 1000; ++frame)
    {
        const float time = frame / 30.0f;
        e.addKeyLinear(time, static_cast<float>(frame % 7));
        times.push_back(time);
        if (frame % 13 == 0)
        {
            e.addKeyLinear(time, static_cast<float>(frame % 5));
            times.push_back(time);
        }
    }
    auto byWalk = [&](double t)
    {
        size_t i1 = 1;
        while (i1 != e.keys.size() - 1 && t > e.keys[i1].time)
            ++i1;
        const EnvelopeKey& k0 = e.keys[i1 - 1];
        const EnvelopeKey& k1 = e.keys[i1];
        if (t == k0.time)
            return double(k0.value);
        if (t == k1.time)
            return double(k1.value);
        return k0.value + (t - k0.time) / (double(k1.time) - k0.time) * (double(k1.value) - k0.value);
    };
    for (float time : times)
    {
        EXPECT_EQ(e.evaluate(time), byWalk(time)) << time;
        const double between = time + 1.0 / 90.0;
        if (between < times.back())
        {
            EXPECT_DOUBLE_EQ(e.evaluate(between), byWalk(between)) << between;
        }
    }
}

TEST(Envelope, FindKeys)
{
    Envelope none;
    EXPECT_EQ(none.findKey(1.0), nullptr);
    EXPECT_EQ(none.findKeyAfter(1.0), nullptr);
    EXPECT_EQ(none.findKeyAt(1.0), nullptr);

    Envelope e;
    e.addKeyLinear(1, 10);
    e.addKeyLinear(2, 20);
    e.addKeyLinear(3, 30);
    EXPECT_EQ(e.findKey(1.5)->value, 10.0f);
    EXPECT_EQ(e.findKey(1.0)->value, 30.0f);
    EXPECT_EQ(e.findKey(0.5)->value, 30.0f);
    EXPECT_EQ(e.findKeyAfter(1.0)->value, 20.0f);
    EXPECT_EQ(e.findKeyAfter(2.5)->value, 30.0f);
    EXPECT_EQ(e.findKeyAfter(3.0)->value, 10.0f);
    EXPECT_EQ(e.findKeyAt(2.0)->value, 20.0f);
    EXPECT_EQ(e.findKeyAt(2.5), nullptr);
}

TEST(AnimatedFloat, CachesTheEvaluatedValue)
{
    AnimatedFloat constant(2.5f);
    EXPECT_EQ(constant.get(10.0), 2.5);

    AnimatedFloat animated(99.0f);
    auto envelope = std::make_unique<Envelope>();
    envelope->addKeyLinear(0, 0);
    envelope->addKeyLinear(1, 4);
    EXPECT_EQ(envelope->asEnvelope(), envelope.get());
    animated.envelope = std::move(envelope);
    EXPECT_DOUBLE_EQ(animated.get(0.25), 1.0);
    EXPECT_EQ(animated.value, 1.0f);
}
