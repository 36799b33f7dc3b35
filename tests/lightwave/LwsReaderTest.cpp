/*
 * Tests the token cursor that the scene readers are built on, and at the end a whole scene read
 * with it. An LwsReader splits a text into tokens and moves an index over them; the read methods
 * take tokens from there, and a read past the last one gives an empty or zero result and marks the
 * text as truncated. The tests cover numbers, braces, lines and that end state. The last test runs
 * LwsSceneReader over a folder to check how missing pictures are reported.
 */
#include "lightwave/LwsReader.h"

#include "animation/DynamicValue.h"
#include "foundation/DiskFile.h"
#include "lightwave/LwsSceneReader.h"
#include "render/Engine.h"
#include "render/textures/ImageTexture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include "ReportCapture.h"
#include "TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(LwsReader, TokensAndNamedBlocks)
{
    LwsReader r("a { Clip } } x");
    EXPECT_EQ(r.peek(), "a");
    EXPECT_EQ(r.readString(), "a") << "not on '{': the token itself";
    EXPECT_EQ(r.readString(), "Clip");
    EXPECT_TRUE(r.expectClose());
    EXPECT_TRUE(r.expectClose());
    EXPECT_FALSE(r.expectClose()) << "not on '}'";
    // The tokens are "a", "{", "Clip", "}", "}" and "x". The two successful closes moved the index
    // to 5, and the failed one left it there, so "x" is still to be read.
    EXPECT_EQ(r.index(), 5u);
    EXPECT_EQ(r.readToken(), "x");
    EXPECT_TRUE(r.atEnd());
    // Taking the last token is not truncation; asking for one more would be.
    EXPECT_FALSE(r.truncated());
}

// An integer is the leading part of its token that reads as one: "1-60" gives 1 and "3.0" gives 3.
// Without leading digits the result is 0, and values out of range stop at the limits of int32_t.
// The whole token is used up in all cases, even the quoted empty one.
TEST(LwsReader, Integers)
{
    struct Case
    {
        const char* token;
        int32_t value;
    } cases[] = {{"12", 12},         {"-7", -7},         {"+3", 3},           {"3.0", 3},
                 {"1-60", 1},        {"abc", 0},         {"\"\"", 0},         {"007", 7},
                 {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const Case& c : cases)
    {
        LwsReader r(c.token);
        EXPECT_EQ(r.readInt(), c.value) << c.token;
        EXPECT_TRUE(r.atEnd());
    }
}

// Like integers, floats take the longest valid start of the token, so "1e2x" gives 100 and "1,5"
// gives 1. The words and hexadecimal forms that strtod would accept count as no number: "inf"
// gives 0, and "0x10" stops after its first digit.
TEST(LwsReader, Floats)
{
    struct Case
    {
        const char* token;
        double value;
    } cases[] = {{"0.05", 0.05},   {"-1.5e3", -1500}, {".5", 0.5},  {"-.25", -0.25}, {"1.", 1},
                 {"+2", 2},        {"1e2x", 100},     {"1,5", 1},   {"abc", 0},      {"inf", 0},
                 {"-nan", 0},      {"0x10", 0},       {"e5", 0},    {"-", 0},        {"3", 3},
                 {"2.0691125392913814", 2.0691125392913814}};
    for (const Case& c : cases)
    {
        LwsReader r(c.token);
        EXPECT_EQ(r.readDouble(), c.value) << c.token;
        // Goes back to the same token, so both readers are tested on it. The float must equal the
        // double rounded once, hence the exact comparison.
        r.setIndex(0);
        EXPECT_EQ(r.readFloat(), static_cast<float>(c.value)) << c.token;
    }
}

// The prefix "0x" is optional and reading stops at the first character that is no hex digit:
// "abcdefg" gives abcdef. A minus sign wraps around in 32 bits, so "-1" gives ffffffff.
TEST(LwsReader, HexIdentifiers)
{
    struct Case
    {
        const char* token;
        uint32_t value;
    } cases[] = {{"10000000", 0x10000000}, {"0x21000000", 0x21000000}, {"4001ffff", 0x4001ffff},
                 {"FFFFFFFF", 0xffffffff}, {"-1", 0xffffffff},          {"zz", 0},
                 {"abcdefg", 0xabcdef},    {"50000000", 0x50000000}};
    for (const Case& c : cases)
        EXPECT_EQ(LwsReader(c.token).readHex(), c.value) << c.token;
}

TEST(LwsReader, NumbersIgnoreAGermanLocale)
{
    ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok()) << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    // Shows that the locale really is in force: strtod stops at the '.' and returns 0. Without
    // this the test would pass even for a reader that depends on the locale.
    ASSERT_EQ(std::strtod("0.05", nullptr), 0.0) << "the locale reads ',' as the decimal point";

    // Holds the same number in three places: as a bare float, as a plain animatable value, and as
    // a key of an envelope announced by "(envelope)".
    LwsReader r("0.05 AmbientIntensity 0.05 (envelope) { Envelope 1 Key 0.05 0 0 0 0 0 0 0 0 Behaviors 1 1 }");
    EXPECT_EQ(r.readFloat(), 0.05f);
    EXPECT_EQ(r.readToken(), "AmbientIntensity");
    AnimatedFloat plain, enveloped;
    r.readAnimatable(plain, false);
    r.readAnimatable(enveloped, false);
    EXPECT_EQ(plain.value, 0.05f);
    // The value comes from the envelope's key, as the text gives no number of its own before the
    // block.
    EXPECT_EQ(enveloped.value, 0.05f);
    EXPECT_TRUE(r.atEnd());
}

// skipBlock assumes that the opening brace has already been taken, so it starts at depth one and
// stops behind the brace that brings the depth to zero. In "{ a } } } e" from index 0 the depth
// goes 2, 1, 0, and "} e" is left. If that brace is missing, it runs to the end and the text
// counts as truncated.
TEST(LwsReader, SkipBlock)
{
    struct Case
    {
        const char* text;
        size_t start;
        const char* next;  // the token after the skip; "" at the end
        bool truncated;
    } cases[] = {
        // From inside the block opened at index 0.
        {"{ a { b } { c } d } e", 1, "e", false},
        {"} e", 0, "e", false},
        {"a b } e", 0, "e", false},
        {"{ x } { y } } e", 0, "e", false},
        {"{ { { } } } } e", 0, "e", false},
        {"{ a } } } e", 0, "} e", false},
        {"a { b } c", 0, "", true},
        {"{ a }", 0, "", true},
        {"", 0, "", true},
    };
    for (const Case& c : cases)
    {
        LwsReader r(c.text);
        r.setIndex(c.start);
        r.skipBlock();
        // Joins all tokens that are left, not just the next one, so a skip that stops too early
        // shows as well.
        std::string rest;
        for (size_t i = r.index(); i < r.tokens().count(); ++i)
        {
            if (!rest.empty())
                rest += ' ';
            rest += r.tokens().token(i);
        }
        EXPECT_EQ(rest, c.next) << c.text;
        EXPECT_EQ(r.truncated(), c.truncated) << c.text;
    }

    // A named block as a clip reads it: the name, then the rest skipped.
    LwsReader named("{ a { b } { c } d } e");
    EXPECT_EQ(named.readString(), "a");
    // readString took both the brace and the name, which puts the index inside the block, as
    // skipBlock needs it.
    named.skipBlock();
    EXPECT_EQ(named.peek(), "e");
}

// A line is returned as its remaining tokens joined by single blanks, without their quotes. The
// index then stands on the first token of the next line.
TEST(LwsReader, LinesWithBlanks)
{
    LwsReader r("LightName  My Light\nAddCamera\nCameraName \"Cam\" one\n");
    EXPECT_EQ(r.readToken(), "LightName");
    EXPECT_EQ(r.readLine(), "My Light");
    EXPECT_EQ(r.readLine(), "AddCamera");
    EXPECT_EQ(r.readToken(), "CameraName");
    EXPECT_EQ(r.readLine(), "Cam one");
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.truncated());
    EXPECT_EQ(r.readLine(), "");
    EXPECT_TRUE(r.truncated());
}

// Checks that the read methods can be called again and again at the end: they return zero or empty
// results, leave their targets unchanged and do not move the index beyond the token count.
TEST(LwsReader, ReadersStopAtTheEnd)
{
    LwsReader r("7");
    EXPECT_EQ(r.readInt(), 7);
    EXPECT_FALSE(r.truncated());
    EXPECT_EQ(r.line(), 1u);

    EXPECT_EQ(r.readToken(), "");
    EXPECT_EQ(r.readString(), "");
    EXPECT_EQ(r.readInt(), 0);
    EXPECT_EQ(r.readFloat(), 0.0f);
    EXPECT_EQ(r.readHex(), 0u);
    EXPECT_FALSE(r.expectClose());
    r.skipBlock();
    AnimatedFloat value(3.0f);
    r.readAnimatable(value, false);
    r.readEnvelope(value, false);
    r.readKeyList(value, false);
    AnimatedFloat channels[9];
    r.readMotionChannels({&channels[0], &channels[1], &channels[2], &channels[3], &channels[4], &channels[5],
                          &channels[6], &channels[7], &channels[8]});
    EXPECT_EQ(r.index(), 1u);
    EXPECT_TRUE(r.truncated());
    EXPECT_EQ(value.value, 3.0f) << "nothing read, nothing changed";
    EXPECT_EQ(value.envelope, nullptr);

    // An index beyond the end is limited to the number of tokens, here 1. Going back to 0 works
    // even after truncation.
    r.setIndex(99);
    EXPECT_EQ(r.index(), 1u);
    r.setIndex(0);
    EXPECT_EQ(r.peek(), "7");
}

TEST(LwsReader, ReadStringOnALastBrace)
{
    LwsReader r("{");
    // The brace is taken, but the name after it is missing, which is what counts as truncation.
    EXPECT_EQ(r.readString(), "");
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.truncated());
}

// A picture that a scene's clip names and that is not there is reported
// once, when the scene is read, naming the picture and the scene: whether
// the scene is ever shown or not, and however often its texture is loaded.
TEST(LwsReader, AMissingPictureOfAClipIsReportedOnceWithItsScene)
{
    TempDir dir;
    dir.write("present.jpg", readWholeFile(std::string(GLIM_TEST_DATA_DIR) + "/images/colour_baseline.jpg"));
    DiskFile folder((dir.path() + "/;").c_str());
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    const std::string clip = "{ Clip\n  { Still missing.jpg\n  }\n}\n";
    const std::string camera = "AddCamera\nCameraMotion\nNumChannels 0\n";
    ReportCapture capture(REPORT_LOAD);
    // The two scenes share one meta and name the missing picture twice each, for a light and for
    // the background. Those four mentions must lead to a single report, which carries the name of
    // the first scene.
    for (const char* name : {"first.lws", "second.lws"})
    {
        Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
        LwsSceneReader reader(*scene, &folder, nullptr, 0.0f, 1.0f);
        ASSERT_TRUE(reader.readText("LWSC\n3\nAddLight\nLightProjImage\n" + clip +
                                        "AddLight\nLightProjImage\n{ Clip { Still present.jpg } }\n" + camera +
                                        "BGImage\n" + clip,
                                    name));
    }
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message,
              "Missing texture \"missing.jpg\" !!!\nThe scene \"first.lws\" names it, but it is not found.\n");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    // One texture for the missing picture and one for the present one, across both scenes. The
    // missing one is named first and therefore stands first.
    ASSERT_EQ(meta.textures.size(), 2u);
    auto* missing = dynamic_cast<ImageTexture*>(meta.textures[0].get());
    ASSERT_TRUE(missing);
    missing->load();
    missing->load();
    EXPECT_EQ(ReportCapture::shown().size(), 1u) << "loading says nothing more";

    // A picture that no reader reported is told once by its loads.
    ImageTexture other(&engine);
    // Made by hand and not by a scene reader, so nothing has been reported for it yet. The first
    // load reports it without a scene name, and the second stays silent.
    other.name = "absent.jpg";
    other.load();
    other.load();
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[1].message, "Missing texture \"absent.jpg\" !!!\n");
}
