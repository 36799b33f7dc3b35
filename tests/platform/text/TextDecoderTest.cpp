/*
 * Feeds byte strings to the decoder and compares the code points. Valid UTF-8 is read as such, and
 * a byte that starts no valid sequence is taken as Windows-1252.
 */
#include "platform/text/TextDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace text;

namespace
{
std::vector<uint32_t> decode(const std::string& s)
{
    std::vector<uint32_t> out;
    const char* p = s.data();
    const char* const end = p + s.size();
    // nextCodePoint moves `p` itself and has to advance on every call, or this loop would not end.
    while (p < end)
        out.push_back(nextCodePoint(p, end));
    return out;
}
}

TEST(TextDecoder, ReadsUtf8AndFallsBackToWindows1252PerByte)
{
    // A bad sequence gives up only its first byte and decoding resumes at the next: E0 80 AF
    // yields 0xE0, then 0x80 as the euro sign 0x20AC, then 0xAF.
    const struct
    {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"ASCII", "Ab 1", {'A', 'b', ' ', '1'}},
        {"two bytes", "M\xC3\xBCnchen", {'M', 0xFC, 'n', 'c', 'h', 'e', 'n'}},
        {"Windows-1252", "M\xFCnchen", {'M', 0xFC, 'n', 'c', 'h', 'e', 'n'}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"Windows-1252 euro and quotes", "\x80\x84\x93", {0x20AC, 0x201E, 0x201C}},
        {"undefined Windows-1252 bytes", "\x81\x8D\x8F\x90\x9D", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
        {"overlong form", "\xC0\xAF", {0xC0, 0xAF}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xE0, 0x20AC, 0xAF}},
        {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x20AC}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x20AC, 0x20AC}},
        {"cut short at the end", "a\xC3", {'a', 0xC3}},
        {"lead byte followed by no continuation", "\xC3(", {0xC3, '('}},
        {"stray continuation byte", "\xBC", {0xBC}},
        {"NUL is a character", std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
}

TEST(TextDecoder, MapsTheWholeWindows1252Page)
{
    for (int b = 0; b < 256; ++b)
    {
        const uint32_t c = windows1252ToUnicode(uint8_t(b));
        // Outside 0x80 to 0x9F a byte is its own code point. Inside, undefined bytes such as 0x81
        // also stay as they are, so only a lower bound holds for all.
        if (b < 0x80 || b >= 0xA0)
            EXPECT_EQ(c, uint32_t(b));
        else
            EXPECT_TRUE(c >= 0x80) << b;
    }
    EXPECT_EQ(windows1252ToUnicode(0x9F), 0x178u);
    EXPECT_EQ(windows1252ToUnicode(0x8A), 0x160u);
}
