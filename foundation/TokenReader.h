#pragma once

#include "foundation/File.h"

#include <cstdint>
#include <vector>

// Splits a whole text file into tokens in place: double quotes group, ';'
// starts a comment to the end of the line, and outside quotes every byte
// whose signed value is below 33 separates (bytes 0x80-0xFF too). These are
// the lexical rules of the scene script, the project file and meta scripts.
// LightWave scene files follow other rules (no comments, bytes 0x80-0xFF
// inside tokens) and have a tokenizer of their own.
class TokenReader
{
public:
    explicit TokenReader(File* file) : file(file) {}

    bool load(const char* name);
    // Splits text already in memory, as `load` does after reading.
    void loadText(const char* data, uint32_t size);
    // The next token, or the empty token at the end of the text.
    const char* nextToken();
    int readInt();
    float readFloat();
    // A time in milliseconds: [minutes:]seconds[.milliseconds], where the
    // part after the point is a count of milliseconds ("1.5" is 1005).
    float readTime();
    // The line of the token at the read position (the one after the last read).
    int lineNumber() const;
    bool atEnd() const { return readPos >= textSize; }

    // Whether a pair of double quotes standing alone between separators is
    // an empty token; otherwise it is no token at all. Set before loading.
    bool keepEmptyQuotes = false;

    static int parseInt(const char* token);
    static float parseTime(const char* token);

    File* file;
    std::vector<char> text;
    uint32_t textSize = 0;
    uint32_t readPos = 0;
    std::vector<uint32_t> lineEnds;
    // Offsets of the empty tokens (their opening quote), ascending.
    std::vector<uint32_t> emptyTokens;

private:
    bool isEmptyToken(uint32_t pos) const;
    void skipSeparators();
};
