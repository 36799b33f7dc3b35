#include "foundation/TokenReader.h"

#include "foundation/CLocale.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

bool TokenReader::load(const char* name)
{
    if (!file || !file->open(name))
        return false;
    std::vector<char> data(file->size);
    const uint32_t got = data.empty() ? 0 : file->read(data.data(), file->size);
    file->close();
    loadText(data.data(), got);
    return true;
}

namespace
{
// A byte that ends a token outside quotes.
bool separates(char c)
{
    return static_cast<signed char>(c) < 33 || c == ';';
}
}

void TokenReader::loadText(const char* data, uint32_t size)
{
    textSize = size;
    text.assign(size + 1, '\0');
    if (size)
        std::memcpy(text.data(), data, size);
    lineEnds.clear();
    emptyTokens.clear();
    bool quoted = false;
    for (uint32_t i = 0; i < textSize; ++i)
    {
        char& c = text[i];
        if (c == '"')
        {
            if (keepEmptyQuotes && !quoted && i + 1 < textSize && data[i + 1] == '"' &&
                (i == 0 || separates(data[i - 1])) && (i + 2 == textSize || separates(data[i + 2])))
                emptyTokens.push_back(i);
            c = '\0';
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == ';')
        {
            while (i < textSize && text[i] != '\n')
                text[i++] = '\0';
            if (i == textSize)
                break;
        }
        if (text[i] == '\n')
            lineEnds.push_back(i);
        if (static_cast<signed char>(text[i]) < 33)
            text[i] = '\0';
    }
    readPos = 0;
    skipSeparators();
}

bool TokenReader::isEmptyToken(uint32_t pos) const
{
    return !emptyTokens.empty() && std::binary_search(emptyTokens.begin(), emptyTokens.end(), pos);
}

void TokenReader::skipSeparators()
{
    while (readPos < textSize && text[readPos] == '\0' && !isEmptyToken(readPos))
        ++readPos;
}

const char* TokenReader::nextToken()
{
    if (text.empty())
        return "";
    // An empty token is its two quotes, both NUL by now.
    const char* token = text.data() + readPos;
    if (isEmptyToken(readPos))
        readPos += 2;
    while (readPos < textSize && text[readPos] != '\0')
        ++readPos;
    skipSeparators();
    return token;
}

int TokenReader::parseInt(const char* token)
{
    const bool hex = token[0] && (token[1] == 'x' || token[1] == 'X');
    // "%x" reads past an optional "0x"; the first character is not checked.
    const long v = hex ? parseLong(token + 2, nullptr, 16) : parseLong(token, nullptr, 10);
    if (hex)
        return static_cast<int>(static_cast<unsigned>(v));
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

int TokenReader::readInt()
{
    return parseInt(nextToken());
}

float TokenReader::readFloat()
{
    return static_cast<float>(parseDouble(nextToken()));
}

float TokenReader::parseTime(const char* token)
{
    // Cut a copy at the first ':' and the first '.', then read each part
    // from its start as atof would (a missing part is 0).
    std::string t(token);
    const size_t colon = t.find(':');
    const size_t point = t.find('.');
    if (colon != std::string::npos)
        t[colon] = '\0';
    if (point != std::string::npos)
        t[point] = '\0';
    const char* s = t.c_str();
    double minutes = 0, seconds = 0, x = 0;
    if (colon != std::string::npos)
    {
        minutes = parseDouble(s);
        seconds = parseDouble(s + colon + 1);
    }
    else if (point != std::string::npos)
    {
        seconds = parseDouble(s);
    }
    if (point != std::string::npos)
        x = parseDouble(s + point + 1);
    else if (colon == std::string::npos)
        x = parseDouble(s);
    return static_cast<float>(minutes * 60000.0 + seconds * 1000.0 + x);
}

float TokenReader::readTime()
{
    return parseTime(nextToken());
}

int TokenReader::lineNumber() const
{
    const auto below = std::lower_bound(lineEnds.begin(), lineEnds.end(), readPos) - lineEnds.begin();
    return 1 + static_cast<int>(below);
}
