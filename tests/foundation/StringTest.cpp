#include "foundation/String.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Tries comma-decimal locales until one is installed; empty when none is.
std::string useCommaLocale()
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        if (const char* set = std::setlocale(LC_ALL, name))
            return set;
    return {};
}

struct LocaleRestore
{
    ~LocaleRestore() { std::setlocale(LC_ALL, "C"); }
};
}

TEST(String, DefaultHoldsOneNulAndAppendOverwritesIt)
{
    String s;
    EXPECT_EQ(s.length, 1);
    EXPECT_EQ(s.data[0], '\0');
    s += "abc";
    EXPECT_EQ(s.length, 4);
    EXPECT_STREQ(s.c_str(), "abc");
    s += String("de");
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.length, 6);
}

TEST(String, ResizeToZeroThenAppendAllocatesExactly)
{
    String s("hello");
    s.resize(0);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.capacity, 0);
    s += "xyz";
    EXPECT_EQ(s.capacity, 4);
    EXPECT_STREQ(s.c_str(), "xyz");
}

TEST(String, GrowthRule)
{
    struct Case
    {
        int length, request, capacity;
    } cases[] = {{100, 101, 112}, {8, 9, 12}, {8, 50, 50}, {1000000, 1000001, 1065536}};
    for (const Case& c : cases)
    {
        String s;
        s.resize(0);
        s.resize(c.length);
        ASSERT_EQ(s.capacity, c.length);
        s.resize(c.request);
        EXPECT_EQ(s.capacity, c.capacity) << c.length << " -> " << c.request;
        s.resize(2);
        EXPECT_EQ(s.capacity, c.capacity) << "never shrinks";
    }
}

TEST(String, SelfAppendAndSelfAssign)
{
    String s("ab");
    s += s;
    EXPECT_STREQ(s.c_str(), "abab");
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "ab");
}

TEST(String, EqualityIsByteWiseWhateverTheCapacity)
{
    String a("text"), b;
    b.resize(100);
    b = "text";
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == String("Text"));
    EXPECT_TRUE(a == a);
}

TEST(String, FormatStaticCutsAt255)
{
    const std::string long300(300, 'q');
    const char* out = formatStatic("%s", long300.c_str());
    EXPECT_EQ(std::strlen(out), 255u);
}

TEST(String, FormatIntoStringHasExactSize)
{
    String s = String::format("%s-%d", "frame", 42);
    EXPECT_STREQ(s.c_str(), "frame-42");
    EXPECT_EQ(s.length, 9);
    EXPECT_EQ(s.capacity, 9);
}

TEST(String, NumberConversions)
{
    EXPECT_STREQ(String::fromInt(-17).c_str(), "-17");
    EXPECT_STREQ(String::fromHex(0xBEEFu).c_str(), "beef");
    EXPECT_STREQ(String::fromDouble(1.0 / 3.0).c_str(), "0.33333333");
    String s("x=");
    s.appendDouble(2.5);
    EXPECT_STREQ(s.c_str(), "x=2.5");
}

TEST(String, NumbersIgnoreACommaLocale)
{
    LocaleRestore restore;
    if (useCommaLocale().empty())
        GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_STREQ(String::fromDouble(0.5).c_str(), "0.5");
    EXPECT_STREQ(String::format("%.1f", 1.5).c_str(), "1.5");
    EXPECT_STREQ(formatStatic("%g", 1.5), "1.5");
}

TEST(String, TextBetweenDelimiters)
{
    struct Case
    {
        const char* text;
        const char* fallback;
        const char* expected;
    } cases[] = {
        {"m_preferredFlags.size() <= 12 && \"duplicated preference flags?\"", "fb", "duplicated preference flags?"},
        {"one \" quote", "fb", "fb"},
        {"adjacent \"\" quotes", "fb", "fb"},
        {"x\"y\"z", "fb", "y"},
        {"no quotes", nullptr, ""},
        {"\"a\" and \"b\"", nullptr, "a\" and \"b"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(String(c.text, '"', '"', c.fallback).c_str(), c.expected) << c.text;
}

TEST(String, ToWideDecodesUtf8)
{
    const String s("a\xc3\xa4\xe2\x82\xac");  // a, a-umlaut, euro sign
    char16_t* w = s.toWide();
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[1], u'\u00e4');
    EXPECT_EQ(w[2], u'\u20ac');
    EXPECT_EQ(w[3], 0);
    delete[] w;
}
