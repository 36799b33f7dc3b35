/*
 * Runs a bare LwsReader over LightWave scene files and checks the motions and values it yields,
 * with no scene reader above it. walkOne takes one keyword with its value, or one other token, and
 * walk repeats that until the text ends, filling a SceneValues that the tests compare. readRanges
 * drives the same walkOne to map which tokens belong to a value, and the cut test predicts
 * truncation from that map. A keyword added to walkOne therefore changes both the values read and
 * the number of ranges expected.
 */
#include "lightwave/LwsReader.h"

#include "LwsTestSupport.h"
#include "TestSupport.h"
#include "animation/Envelope.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// The motions and animatable values of LightWave's own scene files, read by
// a walk that passes over every other token.

namespace
{
struct SceneValues
{
    LwsTestNode object, light, camera;
    AnimatedFloat ambient, zoom;
};

// One keyword and what the readers read after it, or one other token.
void walkOne(LwsReader& r, SceneValues& s)
{
    // A keyword not handled below is dropped alone. Its arguments come back as the next tokens and
    // are dropped the same way, so the walk needs no knowledge of how many there are.
    const std::string_view t = r.readToken();
    if (t == "ObjectMotion")
        r.readMotionChannels(s.object);
    else if (t == "LightMotion")
        r.readMotionChannels(s.light);
    else if (t == "CameraMotion")
        r.readMotionChannels(s.camera);
    else if (t == "AmbientIntensity")
        r.readAnimatable(s.ambient, false);
    else if (t == "ZoomFactor")
        r.readAnimatable(s.zoom, false);
}

void walk(LwsReader& r, SceneValues& s)
{
    while (!r.atEnd())
        walkOne(r, s);
}

const Envelope* envelopeOf(const AnimatedFloat& value)
{
    // Null means the channel is constant and its number stands in value.
    return value.envelope ? value.envelope->asEnvelope() : nullptr;
}
}

TEST(LwsSceneFile, OldFormatMotions)
{
    const std::string text = readWholeFile(lightwaveData("move_x_oldformat_6.lws"));
    ASSERT_FALSE(text.empty());
    LwsReader r(text);
    // The header is read by hand here. LinearKeys leaves it to the walk, which passes over both
    // tokens.
    EXPECT_EQ(r.readToken(), "LWSC");
    EXPECT_EQ(r.readInt(), 3);
    SceneValues s;
    walk(r, s);
    EXPECT_FALSE(r.truncated());

    const Envelope* x = envelopeOf(s.object.position[0]);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->keys.size(), 3u);
    // At 30 frames a second, the rate LwsSceneReaderTest expects of this file, the times are
    // frames 0, 20 and 40: 20 / 30 = 0.6666667.
    const float values[] = {0.0f, 2.0691125f, -2.3748658f}, times[] = {0.0f, 0.6666667f, 1.3333334f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(x->keys[i].shape, Envelope::SHAPE_TCB);
        EXPECT_FLOAT_EQ(x->keys[i].value, values[i]);
        EXPECT_FLOAT_EQ(x->keys[i].time, times[i]);
    }
    EXPECT_EQ(x->preBehaviour, Envelope::BEHAVIOUR_CONSTANT);
    EXPECT_EQ(x->postBehaviour, Envelope::BEHAVIOUR_CONSTANT);
    EXPECT_FLOAT_EQ(s.object.position[1].value, -0.04f);
    EXPECT_EQ(s.object.position[1].envelope, nullptr);
    EXPECT_FLOAT_EQ(s.object.scale[0].value, 0.979758f);
    EXPECT_FLOAT_EQ(s.object.scale[1].value, 0.8858733f);
    EXPECT_FLOAT_EQ(s.object.scale[2].value, 0.954916f);

    EXPECT_FLOAT_EQ(s.light.position[0].value, -2.0f);
    EXPECT_FLOAT_EQ(s.light.position[1].value, 2.0f);
    EXPECT_FLOAT_EQ(s.light.position[2].value, -2.0f);
    // Angles are held in radians: 0.785398 is 45 degrees and 0.6108652 is 35.
    EXPECT_FLOAT_EQ(s.light.heading.value, 0.785398f);
    EXPECT_FLOAT_EQ(s.light.pitch.value, 0.6108652f);
    EXPECT_FLOAT_EQ(s.light.bank.value, 0.0f);

    EXPECT_FLOAT_EQ(s.camera.position[0].value, -0.1f);
    EXPECT_FLOAT_EQ(s.camera.position[1].value, 0.95f);
    EXPECT_FLOAT_EQ(s.camera.position[2].value, -6.384f);
    EXPECT_FLOAT_EQ(s.camera.scale[0].value, 1.0f) << "six channels: the scale keeps its default";
    EXPECT_FLOAT_EQ(s.zoom.value, 3.2f);
    EXPECT_FLOAT_EQ(s.ambient.value, 0.05f);
}

TEST(LwsSceneFile, LinearKeys)
{
    LwsReader r(readWholeFile(lightwaveData("move_xz_linear_v3.lws")));
    SceneValues s;
    walk(r, s);
    EXPECT_FALSE(r.truncated());
    for (int axis : {0, 2})
    {
        const Envelope* e = envelopeOf(s.object.position[axis]);
        ASSERT_NE(e, nullptr) << axis;
        ASSERT_EQ(e->keys.size(), 3u);
        EXPECT_EQ(e->keys[0].shape, Envelope::SHAPE_TCB);
        EXPECT_EQ(e->keys[1].shape, Envelope::SHAPE_LINEAR);
        EXPECT_EQ(e->keys[2].shape, Envelope::SHAPE_LINEAR);
    }
    EXPECT_EQ(s.object.position[1].envelope, nullptr);
}

namespace
{
// The token ranges that the walk reads with the readers: from the keyword to
// the token after its value or its last channel block.
std::vector<std::pair<size_t, size_t>> readRanges(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    LwsReader r(text);
    SceneValues s;
    while (!r.atEnd())
    {
        const size_t start = r.index();
        walkOne(r, s);
        // A token passed over moves the index by exactly one, so a larger step means that a reader
        // took tokens after the keyword.
        if (r.index() > start + 1)
            ranges.emplace_back(start, r.index());
    }
    return ranges;
}
}

// Each file cut after every token: the walk ends, a cut inside what the
// readers read is noticed, and the object's x motion is read whole or not at all.
TEST(LwsSceneFile, CutAfterEveryToken)
{
    for (const char* name : {"move_x_oldformat_6.lws", "move_xz_linear_v3.lws"})
    {
        const std::string text = readWholeFile(lightwaveData(name));
        ASSERT_FALSE(text.empty());
        const auto ranges = readRanges(text);
        // Three motions and two animatable values, one range for each branch of walkOne.
        ASSERT_EQ(ranges.size(), 5u);
        size_t cuts = 0;
        for (size_t end = 1; end < text.size(); ++end)
        {
            // A cut falls where a character above 32 is followed by one of 32 or below: in
            // "LWSC\n3\n" at 4 and at 6. Without the casts, bytes from 128 up would be negative
            // where char is signed and would pass for blanks.
            if (static_cast<unsigned char>(text[end]) > 32 || static_cast<unsigned char>(text[end - 1]) <= 32)
                continue;
            ++cuts;
            LwsReader r(std::string_view(text).substr(0, end));
            SceneValues s;
            walk(r, s);
            ASSERT_TRUE(r.atEnd());
            const size_t n = r.tokens().count();
            bool insideRead = false;
            // The keyword has index first and the value ends at last - 1. For a range of 10 to 14,
            // cuts leaving 11, 12 or 13 tokens are inside; 10 tokens stop before the keyword and
            // 14 hold the whole value.
            for (const auto& [first, last] : ranges)
                insideRead = insideRead || (first < n && n < last);
            EXPECT_EQ(r.truncated(), insideRead) << name << " cut after token " << n;
            const Envelope* x = envelopeOf(s.object.position[0]);
            EXPECT_TRUE(!x || x->keys.size() == 3u) << name << " cut after token " << n;
        }
        // Guards against a loop that skips nearly all positions and so passes without testing.
        EXPECT_GT(cuts, 1000u);
    }
}
