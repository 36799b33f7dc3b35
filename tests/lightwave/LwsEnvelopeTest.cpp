/*
 * Checks how LwsReader turns tokens of scene text into animated values: a plain number, a key
 * block in braces, or the marker "(envelope)" followed by such a block. The tests build short
 * texts in memory, run one or more reader calls in the order of the text, then look at the filled
 * values and at the token where the reader stopped. Values mostly start from a sentinel, so a
 * field the reader must not touch can be told from one it wrote. The later tests read whole sets
 * of nine motion channels, which use the same blocks, and cut a text at each token to see that no
 * half-read value is left behind.
 */
#include "lightwave/LwsReader.h"

#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "animation/Envelope.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// No text in these tests writes this number, so finding it afterwards means the reader left the
// value alone. It is compared exactly, which is sound because it is only ever stored, not
// computed.
constexpr float UNSET = -99.0f;

// "{ Envelope" with the count, the key lines and the behaviours.
std::string block(int count, const std::vector<std::string>& keys, int pre = 1, int post = 1)
{
    // The count is written as given and need not match the number of keys, so a caller can promise
    // more or fewer keys than the block holds.
    std::string text = "{ Envelope\n  " + std::to_string(count) + "\n";
    for (const std::string& key : keys)
        text += "  Key " + key + "\n";
    return text + "  Behaviors " + std::to_string(pre) + " " + std::to_string(post) + "\n}\n";
}

// The first n of three keys at times 0, 1, 2 with values 1, 2, 3 (TCB).
std::vector<std::string> firstKeys(int n)
{
    // Each line starts with value, time and shape; six more numbers follow, whose use depends on
    // the shape. Key k has value k + 1 and time k, which KeyCounts relies on. n must be 0 to 3,
    // since it is added to the begin iterator unchecked.
    const std::vector<std::string> all = {"1 0 0 0 0 0 0 0 0", "2 1 0 0 0 0 0 0 0", "3 2 0 0 0 0 0 0 0"};
    return std::vector<std::string>(all.begin(), all.begin() + n);
}

// Gives null when the value has no envelope, so the tests can use one pointer check for "still a
// plain value". The caller does not own the result.
const Envelope* envelopeOf(const AnimatedFloat& value)
{
    return value.envelope ? value.envelope->asEnvelope() : nullptr;
}

// Nine channel values that all start at UNSET. The index is the channel number in the text: 0 to 2
// position, 3 heading, 4 pitch, 5 bank, 6 to 8 scale, as NodeChannelsInOrder shows for a node.
struct Channels
{
    AnimatedFloat value[9];
    Channels()
    {
        for (AnimatedFloat& v : value)
            v.value = UNSET;
    }
    // Hands out the addresses of this object's own values, so the object must stay alive and in
    // place while the reader fills them.
    LwsReader::Channels pointers()
    {
        LwsReader::Channels p;
        for (size_t i = 0; i < 9; ++i)
            p[i] = &value[i];
        return p;
    }
};

}

// Blocks of 0 to 3 keys, read alone, inline, and three in a row as
// "LightColor" reads its red, green and blue.
TEST(LwsEnvelope, KeyCounts)
{
    for (int count = 0; count <= 3; ++count)
    {
        SCOPED_TRACE(count);
        const std::string b = block(count, firstKeys(count), 2, 3);
        // An ASSERT that fails in this lambda leaves just the lambda, which is enough to keep the
        // null envelope from being used; the test itself goes on with the next value.
        auto check = [&](const AnimatedFloat& v)
        {
            const Envelope* e = envelopeOf(v);
            if (count == 0)
            {
                EXPECT_EQ(v.value, UNSET) << "no key: the value stays, the behaviours are no value";
                EXPECT_EQ(e, nullptr);
            }
            else if (count == 1)
            {
                // A single key cannot vary over time, so it ends up as the plain value with no
                // envelope.
                EXPECT_EQ(v.value, 1.0f);
                EXPECT_EQ(e, nullptr);
            }
            else
            {
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(v.value, UNSET) << "an envelope leaves the plain value";
                ASSERT_EQ(e->keys.size(), size_t(count));
                for (int k = 0; k < count; ++k)
                {
                    EXPECT_EQ(e->keys[k].value, float(k + 1));
                    EXPECT_EQ(e->keys[k].time, float(k));
                }
                // block() got 2 and 3 rather than its defaults of 1 and 1, so a swapped pair or
                // one that was never read would show.
                EXPECT_EQ(e->preBehaviour, 2);
                EXPECT_EQ(e->postBehaviour, 3);
            }
        };

        LwsReader plain(b + "Next");
        AnimatedFloat value(UNSET);
        plain.readEnvelope(value, false);
        check(value);
        EXPECT_EQ(plain.peek(), "Next") << "the block reader ends after its '}'";

        // The three spellings of the marker show that its letter case does not matter. The closing
        // "Next" catches a reader that takes a token too many or too few, as an error in one
        // colour would shift those after it.
        LwsReader color("LightColor (envelope)\n" + b + "(Envelope)\n" + b + "(ENVELOPE)\n" + b + "Next");
        EXPECT_EQ(color.readToken(), "LightColor");
        AnimatedFloat rgb[3] = {UNSET, UNSET, UNSET};
        for (AnimatedFloat& c : rgb)
            color.readAnimatable(c, false);
        for (const AnimatedFloat& c : rgb)
            check(c);
        EXPECT_EQ(color.peek(), "Next");
        EXPECT_FALSE(color.truncated());
    }
}

TEST(LwsEnvelope, PlainAndEnvelopedColoursMix)
{
    // Plain numbers stand on both sides of the enveloped colour, so the choice between the two
    // forms has to be made afresh for each value.
    LwsReader r("LightColor 0.25 (envelope)\n" + block(2, firstKeys(2)) + "0.75 LightIntensity 1");
    r.readToken();
    AnimatedFloat rgb[3];
    for (AnimatedFloat& c : rgb)
        r.readAnimatable(c, false);
    EXPECT_EQ(rgb[0].value, 0.25f);
    ASSERT_NE(envelopeOf(rgb[1]), nullptr);
    EXPECT_EQ(envelopeOf(rgb[1])->keys.size(), 2u);
    EXPECT_EQ(rgb[2].value, 0.75f);
    EXPECT_EQ(r.peek(), "LightIntensity");
}

// Every shape through both forms: the inline form keeps Hermite and Bezier
// keys too.
TEST(LwsEnvelope, KeyShapes)
{
    // The fields a shape should fill from the same six numbers, 0.1 to 0.6; the others must stay
    // 0. TCB takes the first three as tension, continuity and bias, Hermite and Bezier take the
    // fourth and fifth (0.4, 0.5) as parameters, and 2-D Bezier takes the first four. Linear and
    // stepped keys keep none.
    struct Case
    {
        int shape;
        float tension, continuity, bias;
        std::array<float, 4> param;
    } cases[] = {
        {Envelope::SHAPE_TCB, 0.1f, 0.2f, 0.3f, {0, 0, 0, 0}},
        {Envelope::SHAPE_HERMITE, 0, 0, 0, {0.4f, 0.5f, 0, 0}},
        {Envelope::SHAPE_BEZIER, 0, 0, 0, {0.4f, 0.5f, 0, 0}},
        {Envelope::SHAPE_LINEAR, 0, 0, 0, {0, 0, 0, 0}},
        {Envelope::SHAPE_STEPPED, 0, 0, 0, {0, 0, 0, 0}},
        {Envelope::SHAPE_BEZIER2D, 0, 0, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const Case& c : cases)
    {
        const std::string s = std::to_string(c.shape);
        // The key under test comes second, after a fixed first one, because a block of one key
        // would become a plain value and its shape would be lost.
        const std::string b =
            block(2, {"1 0 0 0 0 0 0 0 0", "5 2 " + s + " 0.1 0.2 0.3 0.4 0.5 0.6"});
        for (bool inlineForm : {false, true})
        {
            SCOPED_TRACE("shape " + s + (inlineForm ? " inline" : " block"));
            // readKeyList starts at the marker and readEnvelope at the opening brace, so the text
            // differs by just that token.
            LwsReader r(inlineForm ? "(envelope) " + b : b);
            AnimatedFloat value;
            if (inlineForm)
                r.readKeyList(value, false);
            else
                r.readEnvelope(value, false);
            EXPECT_TRUE(r.atEnd());
            const Envelope* e = envelopeOf(value);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->keys.size(), 2u);
            const EnvelopeKey& k = e->keys[1];
            EXPECT_EQ(k.shape, c.shape);
            EXPECT_EQ(k.value, 5.0f);
            EXPECT_EQ(k.time, 2.0f);
            EXPECT_EQ(k.tension, c.tension);
            EXPECT_EQ(k.continuity, c.continuity);
            EXPECT_EQ(k.bias, c.bias);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(k.param[i], c.param[i]) << i;
        }
    }
}

TEST(LwsEnvelope, UnsupportedShapes)
{
    // The three keys have shapes 0, 6 and -1, so one is kept. The result is still an envelope of
    // one key, unlike a block whose count is 1: the written count decides between envelope and
    // plain value, not the number of keys kept.
    const std::string b = block(3, {"1 0 0 0 0 0 0 0 0", "2 1 6 0 0 0 0 0 0", "3 2 -1 0 0 0 0 0 0"});
    {
        ReportCapture reports(REPORT_ASSERT);
        LwsReader r(b);
        AnimatedFloat value;
        r.readEnvelope(value, false);
        ASSERT_NE(envelopeOf(value), nullptr);
        EXPECT_EQ(envelopeOf(value)->keys.size(), 1u) << "keys of unknown shapes are left out";
        // One report for each key left out. This must be an ASSERT, since the lines below index
        // the list.
        ASSERT_EQ(reports.shown().size(), 2u);
        EXPECT_EQ(reports.shown()[0].message, "unsupported curvetype");
        EXPECT_EQ(reports.shown()[0].caption, "Assertion failed");
    }
    {
        ReportCapture reports(REPORT_ASSERT);
        LwsReader r("(envelope) " + b);
        AnimatedFloat value;
        r.readKeyList(value, false);
        ASSERT_NE(envelopeOf(value), nullptr);
        EXPECT_EQ(envelopeOf(value)->keys.size(), 1u);
        EXPECT_TRUE(reports.shown().empty()) << "the inline form drops them silently";
    }
    {
        // Nothing usable: no envelope, the value stays.
        LwsReader r(block(2, {"2 1 6 0 0 0 0 0 0", "3 2 7 0 0 0 0 0 0"}));
        // With a count of 2 and both keys dropped, not even an empty envelope may be attached.
        AnimatedFloat value(UNSET);
        r.readEnvelope(value, false);
        EXPECT_EQ(envelopeOf(value), nullptr);
        EXPECT_EQ(value.value, UNSET);
    }
}

TEST(LwsEnvelope, Behaviours)
{
    for (int pre = 0; pre <= 5; ++pre)
        for (int post = 0; post <= 5; ++post)
        {
            // All 36 pairs are read; those with unequal numbers would show the two sides being
            // swapped.
            LwsReader r(block(2, firstKeys(2), pre, post));
            AnimatedFloat value;
            r.readEnvelope(value, false);
            ASSERT_NE(envelopeOf(value), nullptr);
            EXPECT_EQ(envelopeOf(value)->preBehaviour, pre);
            EXPECT_EQ(envelopeOf(value)->postBehaviour, post);
            EXPECT_TRUE(r.atEnd());
        }
}

TEST(LwsEnvelope, Degrees)
{
    // Three values in a row: a plain number, a block of one key and a block of three. With the
    // degrees flag set, all of them must come out in radians, for example 30 * pi / 180 =
    // 0.5235988.
    LwsReader r("30 (envelope) " + block(1, {"30 0 0 0 0 0 0 0 0"}) + "(envelope) " +
                block(3, {"30 0 1 0 0 0 90 180 0", "90 1 5 0.5 90 -0.5 180 0 0", "180 2 0 0 0 0 0 0 0"}));
    AnimatedFloat plain, oneKey, keys;
    r.readAnimatable(plain, true);
    r.readAnimatable(oneKey, true);
    r.readAnimatable(keys, true);
    EXPECT_FLOAT_EQ(plain.value, 0.5235988f);
    EXPECT_FLOAT_EQ(oneKey.value, 0.5235988f);
    const Envelope* e = envelopeOf(keys);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->keys.size(), 3u);
    EXPECT_FLOAT_EQ(e->keys[0].value, 0.5235988f);
    EXPECT_FLOAT_EQ(e->keys[0].time, 0.0f) << "times stay as written";
    // Hermite tangents and 2-D Bezier value handles are values too; handle
    // times are not.
    EXPECT_FLOAT_EQ(e->keys[0].param[0], 1.5707964f);
    // The fifth of the six numbers, 180, becomes pi; the fourth, 90, became pi / 2 just above.
    EXPECT_FLOAT_EQ(e->keys[0].param[1], 3.1415927f);
    EXPECT_FLOAT_EQ(e->keys[1].value, 1.5707964f);
    // A 2-D Bezier key alternates handle time and handle value: 0.5 and -0.5 stay as written,
    // while 90 and 180 are converted.
    EXPECT_FLOAT_EQ(e->keys[1].param[0], 0.5f);
    EXPECT_FLOAT_EQ(e->keys[1].param[1], 1.5707964f);
    EXPECT_FLOAT_EQ(e->keys[1].param[2], -0.5f);
    EXPECT_FLOAT_EQ(e->keys[1].param[3], 3.1415927f);
    EXPECT_FLOAT_EQ(e->keys[2].value, 3.1415927f);
    EXPECT_TRUE(r.atEnd());
}

// Whatever a block holds, its reader ends after the block's own "}" and
// reads nothing outside it.
TEST(LwsEnvelope, BlockReadersEndAfterTheirBrace)
{
    // Blocks whose count, keys and braces disagree. A count of 3 with two keys gives both keys; a
    // count of 1 with two keys takes the first as a plain 4 and passes over the second. A key cut
    // short by the brace still counts, and a nested pair of braces must not be taken for the end.
    // The huge count shows that the brace, not the count, ends the reading.
    struct Case
    {
        const char* block;
        float value;
        // 0 stands for no envelope as well, in which case the expected value tells whether a
        // single key was taken.
        size_t keys;
    } cases[] = {
        {"{ Envelope 3 Key 1 0 0 0 0 0 0 0 0 Key 2 1 0 0 0 0 0 0 0 Behaviors 1 1 }", UNSET, 2},
        {"{ Envelope 1 Key 4 0 0 0 0 0 0 0 0 Key 5 1 0 0 0 0 0 0 0 Behaviors 1 1 }", 4, 0},
        {"{ Envelope 1 Key 4 0 }", 4, 0},
        {"{ Envelope 2 Key 4 0 0 0 0 0 0 0 0 Key 5 }", UNSET, 2},
        {"{ Envelope 2 Key 4 0 0 0 0 0 0 0 0 Extra { Nested } Behaviors 1 1 trailing }", UNSET, 1},
        {"{ Envelope }", UNSET, 0},
        {"{ }", UNSET, 0},
        {"{ Envelope 0 Behaviors 7 7 }", UNSET, 0},
        {"{ Envelope 1 Behaviors 7 7 }", UNSET, 0},
        {"{ Envelope -5 Key 4 0 0 0 0 0 0 0 0 Behaviors 1 1 }", UNSET, 0},
        {"{ Envelope 2147483647 Key 4 0 0 0 0 0 0 0 0 Key 5 1 0 0 0 0 0 0 0 }", UNSET, 2},
    };
    for (const Case& c : cases)
    {
        // The text goes on after the brace, so a reader that ran past it would move on from
        // "After", and one that looked for missing keys there would not be stopped by the end of
        // the text.
        LwsReader r(std::string(c.block) + " After 1");
        AnimatedFloat value(UNSET);
        r.readEnvelope(value, false);
        EXPECT_EQ(r.peek(), "After") << c.block;
        EXPECT_FALSE(r.truncated()) << c.block;
        EXPECT_EQ(value.value, c.value) << c.block;
        const Envelope* e = envelopeOf(value);
        EXPECT_EQ(e ? e->keys.size() : 0, c.keys) << c.block;
    }
}

TEST(LwsEnvelope, NoBlockReadsNothing)
{
    LwsReader r("Key 1 0 0 0 0 0 0 0 0 }");
    AnimatedFloat value(UNSET);
    r.readEnvelope(value, false);
    // Without an opening brace not one token is used up, so the caller can go on from the same
    // place, even when the next word is "Key".
    EXPECT_EQ(r.index(), 0u);
    EXPECT_EQ(value.value, UNSET);

    LwsReader inlineForm("(envelope) 5");
    inlineForm.readAnimatable(value, false);
    EXPECT_EQ(inlineForm.peek(), "5") << "only the marker is passed over";
    EXPECT_EQ(value.value, UNSET);
}

TEST(LwsMotion, Channels)
{
    // Each block here has one key, so a channel that is read gets a plain value, such as 14 for
    // channel 4. In the row with "Channel 2 Channel 3", the first has no block yet uses up one of
    // the two promised channels.
    struct Case
    {
        std::string text;
        std::vector<int> animated;  // channels with a plain value of 10 + channel
        const char* next;           // where the reader stops; "" when the text ended early
    } cases[] = {
        // Position x and pitch; the other seven keep their values.
        {"NumChannels 2 Channel 0 " + block(1, {"10 0 0 0 0 0 0 0 0"}) + "Channel 4 " +
             block(1, {"14 0 0 0 0 0 0 0 0"}),
         {0, 4},
         "Next"},
        // Channel 9 and -1 skip their blocks; the loop goes on.
        {"NumChannels 3 Channel 9 " + block(1, {"19 0 0 0 0 0 0 0 0"}) + "Channel -1 " +
             block(1, {"9 0 0 0 0 0 0 0 0"}) + "Channel 8 " + block(1, {"18 0 0 0 0 0 0 0 0"}),
         {8},
         "Next"},
        // The loop stops at a token that is not "Channel".
        {"NumChannels 3 Channel 1 " + block(1, {"11 0 0 0 0 0 0 0 0"}), {1}, "Next"},
        {"NumChannels 0 Channel 1 " + block(1, {"11 0 0 0 0 0 0 0 0"}), {}, "Channel"},
        // A channel without a block reads nothing more.
        {"NumChannels 2 Channel 2 Channel 3 " + block(1, {"13 0 0 0 0 0 0 0 0"}), {3}, "Next"},
        // Another keyword in place of the motion block: nothing read.
        {"LightColor 1 1 1", {}, "LightColor"},
        // The text ends where channels were promised.
        {"NumChannels 2 Channel 5 " + block(1, {"15 0 0 0 0 0 0 0 0"}), {5}, ""},
        {"NumChannels", {}, ""},
    };
    for (const Case& c : cases)
    {
        const bool ends = *c.next == '\0';
        // "Next" is added only where the reader should stop before the end. In the other rows it
        // would hide the early end that truncated() has to note.
        LwsReader r(ends ? c.text : c.text + " Next");
        Channels channels;
        r.readMotionChannels(channels.pointers());
        for (int i = 0; i < 9; ++i)
        {
            const bool animated = std::find(c.animated.begin(), c.animated.end(), i) != c.animated.end();
            EXPECT_EQ(channels.value[i].value, animated ? 10.0f + i : UNSET) << c.text << " channel " << i;
            EXPECT_EQ(channels.value[i].envelope, nullptr);
        }
        // At the end of the text peek() gives an empty string, which is why an empty next marks
        // those rows.
        EXPECT_EQ(r.peek(), c.next) << c.text;
        EXPECT_EQ(r.truncated(), ends) << c.text;
    }
}

TEST(LwsMotion, NodeChannelsInOrder)
{
    std::string text = "NumChannels 9\n";
    // Channel i gets i + 1, so nine different values show any two channels that are swapped, and
    // none equals a zero left from the start.
    for (int i = 0; i < 9; ++i)
        text += "Channel " + std::to_string(i) + "\n" + block(1, {std::to_string(i + 1) + " 0 0 0 0 0 0 0 0"});
    LwsTestNode node;
    LwsReader r(text);
    r.readMotionChannels(node);
    EXPECT_TRUE(r.atEnd());
    // The order in which channel numbers map to the node's fields; pitch, for instance, is channel
    // 4 and must read 5.
    const AnimatedFloat* expected[9] = {&node.position[0], &node.position[1], &node.position[2],
                                        &node.heading,     &node.pitch,       &node.bank,
                                        &node.scale[0],    &node.scale[1],    &node.scale[2]};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i]->value, float(i + 1)) << i;
}

// A text cut after any of its tokens: the readers stop at the end, note it,
// and every value is either read whole or left as it was.
TEST(LwsMotion, TruncatedAtEveryToken)
{
    // Mixes the cases that can be cut: an enveloped colour, a plain 0.5, a one-key colour, then
    // channel 0, the skipped channel 9 and channel 7. The behaviour pairs 0 4 and 3 2 differ from
    // the default 1 1, so a value kept without its behaviours would show.
    const std::string full = "(envelope) " + block(2, firstKeys(2), 0, 4) + "0.5 (envelope) " +
                             block(1, firstKeys(1)) + "NumChannels 3 Channel 0 " + block(3, firstKeys(3)) +
                             "Channel 9 " + block(2, firstKeys(2)) + "Channel 7 " + block(2, firstKeys(2), 3, 2);
    struct State
    {
        AnimatedFloat color[3] = {UNSET, UNSET, UNSET};
        Channels channels;
        void read(LwsReader& r)
        {
            for (AnimatedFloat& c : color)
                r.readAnimatable(c, false);
            r.readMotionChannels(channels.pointers());
        }
        // Colours first, then channels, so channel c is at index 3 + c. The pointers refer to this
        // State and are good as long as it lives.
        std::vector<const AnimatedFloat*> values() const
        {
            std::vector<const AnimatedFloat*> v = {&color[0], &color[1], &color[2]};
            for (const AnimatedFloat& c : channels.value)
                v.push_back(&c);
            return v;
        }
    };
    // The uncut text read once; every shorter text is measured against it.
    State reference;
    LwsReader whole(full);
    reference.read(whole);
    ASSERT_TRUE(whole.atEnd());
    ASSERT_FALSE(whole.truncated());
    // Channel 7 comes last, so its envelope shows the reference was read to the end and the
    // comparisons below have something to compare.
    ASSERT_NE(reference.channels.value[7].envelope, nullptr);

    const LwsTokens tokens(full);
    // n is the number of tokens kept and stays below the full count, so each text lacks at least
    // its last token and must be noted as truncated.
    for (size_t n = 0; n < tokens.count(); ++n)
    {
        SCOPED_TRACE(n);
        // join takes the last index inclusively, so the first n tokens are 0 to n - 1. With n = 0
        // that unsigned subtraction would wrap around, hence the separate empty string.
        LwsReader r(n == 0 ? std::string() : tokens.join(0, n - 1));
        // Joining and splitting again must give the same tokens, or the cut would not be where n
        // says.
        ASSERT_EQ(r.tokens().count(), n);
        State state;
        state.read(r);
        EXPECT_TRUE(r.truncated());
        EXPECT_TRUE(r.atEnd());
        const auto got = state.values(), want = reference.values();
        for (size_t i = 0; i < got.size(); ++i)
        {
            const Envelope* e = envelopeOf(*got[i]);
            if (!e && got[i]->value == UNSET)
                continue;  // untouched
            // Holds for envelopes too: reading one leaves the plain value at UNSET on both sides.
            EXPECT_EQ(got[i]->value, want[i]->value) << "value " << i;
            const Envelope* w = envelopeOf(*want[i]);
            // Both must be envelopes or both plain. A cut in the middle of a block may therefore
            // not turn an envelope into a single value, and w is known to be non-null below.
            ASSERT_EQ(e != nullptr, w != nullptr) << "value " << i;
            if (e)
            {
                EXPECT_EQ(e->keys.size(), w->keys.size()) << "value " << i;
                EXPECT_EQ(e->preBehaviour, w->preBehaviour);
                EXPECT_EQ(e->postBehaviour, w->postBehaviour);
            }
        }
    }
}
