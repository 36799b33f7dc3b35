#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The token table of a LightWave scene file. A token is a run of bytes above
// 32; every byte of 32 or less separates, and bytes 0x80-0xFF belong to
// tokens. A double quote at the start of a token opens a quoted token that
// runs to the next double quote (or the end of the text) and may hold
// separators; the quotes are not part of it. There are no comments: ';' is
// an ordinary character. (The foundation's TokenReader has other rules.)
class LwsTokens
{
public:
    LwsTokens() = default;
    // Splits a copy of the text.
    explicit LwsTokens(std::string_view text);

    size_t count() const { return m_tokens.size(); }
    // Token i, or "" past the last. A token view is followed in memory by the
    // byte that ended it (a separator, a quote or the text's closing zero),
    // so number parsers stop at its end.
    std::string_view token(size_t i) const;
    // The 1-based line on which token i starts; past the last token, the
    // line of the last one (1 for an empty table). "\r\n", "\n" and a lone
    // "\r" end a line.
    uint32_t line(size_t i) const;
    // Tokens first..last (inclusive, last < count) as they stood in the
    // text: each separator byte between them becomes a space, the quotes of
    // quoted tokens are left out.
    std::string join(size_t first, size_t last) const;

private:
    struct Token
    {
        uint32_t offset;
        uint32_t length;
        uint32_t line;
    };

    std::string m_text;
    std::vector<Token> m_tokens;
};
