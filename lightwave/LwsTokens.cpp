/*
 * Splits its own copy of the text in one pass into tokens kept as offset, length and starting
 * line, and hands them out as views into that copy. Such views hold only while the table lives
 * unchanged. Joining goes back to the bytes between the stored tokens to rebuild the spacing.
 */
#include "lightwave/LwsTokens.h"

#include <algorithm>
#include <limits>

namespace
{
bool isSeparator(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and count as separators without
    // the cast.
    return static_cast<unsigned char>(c) <= 32;
}

// True when the byte at i ends a line: "\n", or a "\r" not followed by "\n".
bool endsLine(std::string_view text, size_t i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}
}

LwsTokens::LwsTokens(std::string_view text)
{
    // Offsets are 32-bit, as are the sizes of the files the text comes from.
    text = text.substr(0, std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max()));
    m_text.assign(text);
    const std::string_view t = m_text;
    const size_t n = t.size();
    uint32_t line = 1;
    auto countLines = [&](size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            line += endsLine(t, i) ? 1 : 0;
    };

    size_t i = 0;
    while (i < n)
    {
        if (isSeparator(t[i]))
        {
            countLines(i, i + 1);
            ++i;
            continue;
        }
        // Taken before the scan, so a quoted token spanning lines keeps the line of its opening
        // quote.
        const uint32_t startLine = line;
        size_t start = i, end;
        if (t[i] == '"')
        {
            start = i + 1;
            end = t.find('"', start);
            if (end == std::string_view::npos)
                end = n;
            countLines(start, end);
            // Steps over the closing quote; with none, end is n and the minimum stops i there.
            i = std::min(end + 1, n);
        }
        else
        {
            end = i;
            while (end < n && !isSeparator(t[end]))
                ++end;
            i = end;
        }
        m_tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start), startLine});
    }
}

std::string_view LwsTokens::token(size_t i) const
{
    if (i >= m_tokens.size())
        return "";
    return std::string_view(m_text).substr(m_tokens[i].offset, m_tokens[i].length);
}

uint32_t LwsTokens::line(size_t i) const
{
    if (m_tokens.empty())
        return 1;
    return m_tokens[std::min(i, m_tokens.size() - 1)].line;
}

std::string LwsTokens::join(size_t first, size_t last) const
{
    std::string joined;
    if (first > last || last >= m_tokens.size())
        return joined;
    joined.assign(token(first));
    for (size_t k = first + 1; k <= last; ++k)
    {
        // In a "b c" the gap is bytes 1 and 2, a space and a quote, giving a b c; "a"b has only a
        // quote between and gives ab.
        const size_t gapStart = m_tokens[k - 1].offset + m_tokens[k - 1].length;
        for (size_t g = gapStart; g < m_tokens[k].offset; ++g)
            if (m_text[g] != '"')
                joined += ' ';
        joined.append(token(k));
    }
    return joined;
}
