#include "foundation/TokenReader.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> tokensOf(const std::string& text, bool keepEmptyQuotes = false)
{
    TokenReader r(nullptr);
    r.keepEmptyQuotes = keepEmptyQuotes;
    r.loadText(text.data(), static_cast<uint32_t>(text.size()));
    std::vector<std::string> out;
    while (!r.atEnd())
        out.push_back(r.nextToken());
    return out;
}
}

TEST(TokenReader, SplittingRules)
{
    using V = std::vector<std::string>;
    struct Case
    {
        std::string text;
        V tokens;
    } cases[] = {
        {"a \"b c\" ; comment\nd", V{"a", "b c", "d"}},
        {"\"x;y\" z", V{"x;y", "z"}},
        {"; \"quote in comment\nnext", V{"next"}},
        {"last ; comment without line feed", V{"last"}},
        {"ab\xe4" "cd", V{"ab", "cd"}},
        {"\"\" alone", V{"alone"}},
        {"pre\"fix\"post", V{"pre", "fix", "post"}},
        {"\t\r\n  ", V{}},
        {"", V{}},
        {"\"unterminated ; quote", V{"unterminated ; quote"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokensOf(c.text), c.tokens) << c.text;
}

TEST(TokenReader, EmptyQuotesCanBeKeptAsAnEmptyToken)
{
    using V = std::vector<std::string>;
    struct Case
    {
        std::string text;
        V tokens;
    } cases[] = {
        {"\"\" alone", V{"", "alone"}},
        {"key \"\"\nnext 1", V{"key", "", "next", "1"}},
        {"key \"\"", V{"key", ""}},
        {"\"\" \"\"\t\"\";c\n\"\"", V{"", "", "", ""}},
        {"\"a\"\"\"", V{"a"}},
        {"x\"\"y", V{"x", "y"}},
        {"\"\"\"\"", V{}},
        {"; \"\"\nz", V{"z"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(tokensOf(c.text, true), c.tokens) << c.text;
        V without;
        for (const std::string& t : c.tokens)
            if (!t.empty())
                without.push_back(t);
        EXPECT_EQ(tokensOf(c.text), without) << c.text << " (without empty tokens)";
    }

    const std::string text = "a\n\"\"\n\nb \"\"";
    TokenReader r(nullptr);
    r.keepEmptyQuotes = true;
    r.loadText(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_STREQ(r.nextToken(), "a");
    EXPECT_EQ(r.lineNumber(), 2);
    EXPECT_STREQ(r.nextToken(), "");
    EXPECT_EQ(r.lineNumber(), 4);
    EXPECT_STREQ(r.nextToken(), "b");
    EXPECT_FALSE(r.atEnd()) << "an empty token is still to come";
    EXPECT_STREQ(r.nextToken(), "");
    EXPECT_TRUE(r.atEnd());
}

TEST(TokenReader, LineNumbersFollowTheReadPosition)
{
    const std::string text = "a \"b\nc\" ; x\nd\n\ne";
    TokenReader r(nullptr);
    r.loadText(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(r.lineNumber(), 1);
    EXPECT_STREQ(r.nextToken(), "a");
    EXPECT_STREQ(r.nextToken(), "b\nc");
    EXPECT_EQ(r.lineNumber(), 2) << "quoted line feeds do not count";
    EXPECT_STREQ(r.nextToken(), "d");
    EXPECT_EQ(r.lineNumber(), 4);
    EXPECT_STREQ(r.nextToken(), "e");
    EXPECT_STREQ(r.nextToken(), "");
    EXPECT_STREQ(r.nextToken(), "") << "the end keeps giving the empty token";
}

TEST(TokenReader, Numbers)
{
    struct Case
    {
        const char* token;
        int value;
    } ints[] = {{"12", 12}, {"0x1F", 31}, {"0X10", 16}, {"-5", -5}, {"99999999999", 2147483647}, {"zz", 0}};
    for (const Case& c : ints)
        EXPECT_EQ(TokenReader::parseInt(c.token), c.value) << c.token;
}

TEST(TokenReader, Times)
{
    struct Case
    {
        const char* token;
        float ms;
    } cases[] = {{"2:00", 120000}, {"500", 500}, {"1.5", 1005}, {"1:02.5", 62005},
                 {"0:01.250", 1250}, {"1.5:3", 63005}, {"", 0}, {":", 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TokenReader::parseTime(c.token), c.ms) << c.token;
}

TEST(TokenReader, FloatsIgnoreACommaLocale)
{
    const bool have = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const std::string text = "1.5 0:01.5";
    TokenReader r(nullptr);
    r.loadText(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_FLOAT_EQ(r.readFloat(), 1.5f);
    EXPECT_FLOAT_EQ(r.readTime(), 1005.0f);
    std::setlocale(LC_ALL, "C");
    if (!have)
        GTEST_SKIP() << "no comma-decimal locale installed";
}
