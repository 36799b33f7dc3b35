/*
 * Checks how LwsTokens cuts scene text into tokens, numbers their lines and joins a run of them
 * back into text. The split cases go through a helper that collects the tokens of one text; the
 * other tests query a token object directly, including with indexes past its end.
 */
#include "lightwave/LwsTokens.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Copies each token into its own string, so the result outlives the local LwsTokens.
std::vector<std::string> split(const std::string& text)
{
    const LwsTokens tokens(text);
    std::vector<std::string> out;
    for (size_t i = 0; i < tokens.count(); ++i)
        out.emplace_back(tokens.token(i));
    return out;
}

using Tokens = std::vector<std::string>;
}

TEST(LwsTokens, SplitRules)
{
    // Literals are broken after some hex escapes because a following c or d would be read as
    // another hex digit. The text with a NUL needs its explicit length, or it would stop at "a".
    struct Case
    {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"LWSC\r\n3\r\n\r\nFirstFrame 1", {"LWSC", "3", "FirstFrame", "1"}},
        {"a\tb\x01" "c\x1f" "d", {"a", "b", "c", "d"}},
        {std::string("a\0b", 3), {"a", "b"}},
        // No comments: ';' is a character like any other.
        {"a;b ;c ;", {"a;b", ";c", ";"}},
        // Bytes from 0x80 up and DEL belong to tokens.
        {"caf\xc3\xa9 x\xa0y \x80\xff \x7f", {"caf\xc3\xa9", "x\xa0y", "\x80\xff", "\x7f"}},
        {"\"my object.lwo\" next", {"my object.lwo", "next"}},
        {"\"two\nlines\"", {"two\nlines"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed to the end", {"unclosed to the end"}},
        {"\"", {""}},
        // A quote inside a token is an ordinary character; one that closes a
        // quoted token ends it.
        {"a\"b c\"", {"a\"b", "c\""}},
        {"\"a\"b", {"a", "b"}},
        {"{ Envelope\n  1\n}", {"{", "Envelope", "1", "}"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.text), c.tokens) << c.text;
}

TEST(LwsTokens, LineNumbers)
{
    // "\r\n" counts as one line end and a lone "\r" as another, so c is on 3 and d on 4. The
    // quoted token keeps its starting line, 6, and its inner newline puts h on 7.
    const LwsTokens tokens("a\nb\r\nc\rd\n\n e \"f\ng\" h");
    const uint32_t expected[] = {1, 2, 3, 4, 6, 6, 7};
    // Stops here on a mismatch, so the loop can't index past expected.
    ASSERT_EQ(tokens.count(), std::size(expected));
    for (size_t i = 0; i < tokens.count(); ++i)
        EXPECT_EQ(tokens.line(i), expected[i]) << tokens.token(i);
    EXPECT_EQ(tokens.line(tokens.count()), 7u) << "past the end: the last token's line";
    EXPECT_EQ(LwsTokens("").line(0), 1u);
}

TEST(LwsTokens, PastTheEndIsEmpty)
{
    const LwsTokens tokens("a");
    EXPECT_EQ(tokens.token(1), "");
    // The largest index would wrap to 0 in a check that adds one to it.
    EXPECT_EQ(tokens.token(size_t(-1)), "");
    // A default string_view also equals "" but has null data, hence the separate pointer check.
    EXPECT_NE(tokens.token(5).data(), nullptr);
}

TEST(LwsTokens, JoinKeepsTheTextBetweenTokens)
{
    // Tokens are 2 "C:my", 3 "objects\box.lwo", 4 "a b", 5 "c" and 6 "d"; both ends of a join are
    // inclusive.
    const LwsTokens tokens("LoadObjectLayer 1 C:my  objects\\box.lwo\n\"a b\" c\td");
    EXPECT_EQ(tokens.join(2, 3), "C:my  objects\\box.lwo");
    EXPECT_EQ(tokens.join(4, 6), "a b c d") << "quotes left out, a tab read as a space";
    EXPECT_EQ(tokens.join(3, 3), "objects\\box.lwo");
    EXPECT_EQ(tokens.join(5, 4), "");
    EXPECT_EQ(tokens.join(6, 7), "") << "last past the end";
}
