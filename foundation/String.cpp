#include "foundation/String.h"

#include "foundation/CLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace
{
char* allocate(int32_t n)
{
    char* p = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// vsnprintf in the C locale; returns the count it would have written.
int formatC(char* buffer, size_t size, const char* format, va_list args)
{
    CLocale c;
    return std::vsnprintf(buffer, size, format, args);
}
}

int32_t growCapacity(int32_t length, int32_t capacity, int32_t n)
{
    const int32_t step = std::clamp(length / 8, 4, 65536);
    return std::max(n, capacity + step);
}

String::String() : length(0), capacity(0), data(nullptr)
{
    resize(1);
    data[0] = '\0';
}

String::String(const char* text) : length(0), capacity(0), data(nullptr)
{
    *this = text;
}

String::String(const String& other) : length(0), capacity(0), data(nullptr)
{
    if (other.length > 0)
    {
        resize(other.length);
        std::memcpy(data, other.data, static_cast<size_t>(other.length));
    }
}

String::String(String&& other) noexcept
    : length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0)),
      data(std::exchange(other.data, nullptr))
{
}

String::String(const char* text, char open, char close, const char* fallback)
    : length(0), capacity(0), data(nullptr)
{
    const char* p = text ? std::strchr(text, open) : nullptr;
    const char* q = text ? std::strrchr(text, close) : nullptr;
    if (p && q && q - p >= 2)
    {
        const int32_t n = static_cast<int32_t>(q - p - 1);
        resize(n + 1);
        std::memcpy(data, p + 1, static_cast<size_t>(n));
        data[n] = '\0';
    }
    else
    {
        *this = fallback ? fallback : "";
    }
}

String::~String()
{
    std::free(data);
}

String& String::operator=(const char* text)
{
    if (!text)
        text = "";
    const int32_t n = static_cast<int32_t>(std::strlen(text)) + 1;
    if (data && text >= data && text < data + length)
    {
        // Assigning a part of ourselves: copy first.
        String copy(text);
        return *this = std::move(copy);
    }
    resize(n);
    std::memcpy(data, text, static_cast<size_t>(n));
    return *this;
}

String& String::operator=(const String& other)
{
    if (this != &other)
        *this = other.c_str();
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other)
    {
        std::free(data);
        length = std::exchange(other.length, 0);
        capacity = std::exchange(other.capacity, 0);
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

String& String::operator+=(const char* text)
{
    if (!text)
        return *this;
    if (data && text >= data && text < data + length)
    {
        String copy(text);
        return *this += copy;
    }
    const int32_t added = static_cast<int32_t>(std::strlen(text)) + 1;
    const int32_t at = length > 0 ? length - 1 : 0;
    resize(at + added);
    std::memcpy(data + at, text, static_cast<size_t>(added));
    return *this;
}

String& String::operator+=(const String& other)
{
    if (this == &other)
    {
        String copy(other);
        return *this += copy.c_str();
    }
    return *this += other.c_str();
}

void String::resize(int n)
{
    if (n <= 0)
    {
        std::free(data);
        data = nullptr;
        length = capacity = 0;
        return;
    }
    if (!data)
    {
        data = allocate(n);
        capacity = length = n;
        return;
    }
    if (n > capacity)
    {
        const int32_t newCapacity = growCapacity(length, capacity, n);
        char* grown = allocate(newCapacity);
        std::memcpy(grown, data, static_cast<size_t>(length));
        std::free(data);
        data = grown;
        capacity = newCapacity;
    }
    length = n;
}

String String::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    String s = formatV(format, args);
    va_end(args);
    return s;
}

String String::formatV(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int needed = formatC(nullptr, 0, format, measure);
    va_end(measure);
    String s;
    if (needed < 0)
        return s;
    s.resize(needed + 1);
    if (formatC(s.data, static_cast<size_t>(needed) + 1, format, args) < 0)
        s.data[needed] = '\0';
    return s;
}

String String::fromInt(int value)
{
    return String(formatStatic("%d", value));
}

String String::fromHex(unsigned value)
{
    return String(formatStatic("%x", value));
}

String String::fromDouble(double value)
{
    String s(formatStatic("%.8g", value));
    for (char* p = s.data; *p; ++p)
        if (*p == ',')
            *p = '.';
    return s;
}

void String::appendDouble(double value)
{
    *this += fromDouble(value);
}

char16_t* String::toWide() const
{
    // Decodes UTF-8 into UTF-16; malformed bytes become U+FFFD.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(c_str());
    const size_t n = std::strlen(c_str());
    char16_t* out = new char16_t[n * 2 + 1];
    size_t o = 0;
    for (size_t i = 0; i < n;)
    {
        unsigned c = s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0)
        {
            out[o++] = 0xFFFD;
            ++i;
            continue;
        }
        unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k)
        {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok)
        {
            out[o++] = 0xFFFD;
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
        {
            out[o++] = static_cast<char16_t>(cp);
        }
    }
    out[o] = 0;
    return out;
}

bool operator==(const String& a, const String& b)
{
    if (&a == &b)
        return true;
    return a.length == b.length &&
           (a.length == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.length)) == 0);
}

bool operator<(const String& a, const String& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

const char* formatStatic(const char* format, ...)
{
    thread_local char buffer[256];
    va_list args;
    va_start(args, format);
    if (formatC(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    va_end(args);
    buffer[255] = '\0';
    return buffer;
}
