#pragma once

#include <cstdarg>
#include <cstdint>

// The program's own character string. `length` counts the terminating NUL
// and is 0 only when no buffer is held; the buffer grows by the rule of
// `growCapacity` and never shrinks.
class String
{
public:
    String();
    String(const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    // The text strictly between the first `open` and the last `close` of
    // `text`, or a copy of `fallback` when there is nothing between them.
    String(const char* text, char open, char close, const char* fallback);
    ~String();

    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator+=(const char* text);
    String& operator+=(const String& other);

    void resize(int n);

    const char* c_str() const { return data ? data : ""; }
    operator const char*() const { return c_str(); }
    // Characters before the NUL.
    int textLength() const { return length > 0 ? length - 1 : 0; }
    bool empty() const { return textLength() == 0 || data[0] == '\0'; }

    // printf-style formatting into a string of exactly the needed size.
    static String format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static String formatV(const char* format, va_list args);
    static String fromInt(int value);
    static String fromHex(unsigned value);
    static String fromDouble(double value);
    void appendDouble(double value);
    // A new 16-bit copy of the text, owned by the caller (free with delete[]).
    char16_t* toWide() const;

    int32_t length;
    int32_t capacity;
    char* data;
};

bool operator==(const String& a, const String& b);
inline bool operator!=(const String& a, const String& b) { return !(a == b); }
// Byte order of the texts, for ordered maps.
bool operator<(const String& a, const String& b);

// The capacity a buffer of `length` bytes and `capacity` grows to when `n`
// bytes are needed. Shared by String and ByteBuffer.
int32_t growCapacity(int32_t length, int32_t capacity, int32_t n);

// Formats into one 256-byte buffer per thread, returned; valid until that
// thread's next call. Output that does not fit is cut to 255 characters.
const char* formatStatic(const char* format, ...) __attribute__((format(printf, 1, 2)));
