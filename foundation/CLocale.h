#pragma once

// Switches the calling thread to the "C" locale for its lifetime, so numbers
// are formatted and parsed with '.' whatever locale the program (or GTK) set.
class CLocale
{
public:
    CLocale();
    ~CLocale();
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    void* m_previous;
};

// Locale-independent number parsing, with strtod/strtol semantics.
double parseDouble(const char* text, char** end = nullptr);
long parseLong(const char* text, char** end, int base);
