/*
 * Holds the rules that prompters share: which buttons a message box has and what closing it
 * answers, how file names match filter patterns, and when a default extension is added.
 */
#include "platform/dialogs/Prompter.h"

#include "platform/dialogs/DialogHost.h"

#include <string_view>

namespace dialogs
{
int messageBoxButtons(uint32_t type, int buttons[3])
{
    // Drops the icon bits: 0x24, a question with Yes and No, gives 4. Entries past the returned
    // count stay unset.
    switch (type & 0x0F)
    {
    case MB_OKCANCEL:
        buttons[0] = IDOK;
        buttons[1] = IDCANCEL;
        return 2;
    case MB_YESNOCANCEL:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        buttons[2] = IDCANCEL;
        return 3;
    case MB_YESNO:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        return 2;
    default:
        buttons[0] = IDOK;
        return 1;
    }
}

int messageBoxCloseAnswer(uint32_t type)
{
    int buttons[3];
    const int count = messageBoxButtons(type, buttons);
    for (int i = 0; i < count; ++i)
        if (buttons[i] == IDCANCEL)
            return IDCANCEL;
    // Without Cancel the last button answers: IDNO for Yes and No, IDOK for a lone OK.
    return buttons[count - 1];
}
}

namespace dialogs
{
namespace
{
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool matchesPattern(const char* name, const char* pattern)
{
    // "*." is the Windows way of saying "no extension".
    if (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == 0)
        return std::string_view(name).find('.') == std::string_view::npos;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. With "*.gz" and "a.tar.gz", ".t" fails against ".g", and the star grows until it
            // covers "a.tar".
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}
}

bool matchesFilter(const std::string& name, const std::string& patterns)
{
    // Only the last path component is matched; without a slash, npos + 1 wraps to 0 and the whole
    // name is used.
    const std::string base = name.substr(name.find_last_of('/') + 1);
    size_t start = 0;
    while (start <= patterns.size())
    {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        const std::string pattern = patterns.substr(start, end - start);
        if (!pattern.empty() && matchesPattern(base.c_str(), pattern.c_str()))
            return true;
        // After the last pattern this is size + 1, which ends the loop.
        start = end + 1;
    }
    return false;
}

std::string withDefaultExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty() || path.empty() || path.back() == '/')
        return path;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" with "jpg" becomes "/a.b/c.jpg". A
    // leading or trailing dot in the name counts as an extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path;
    return path + "." + extension;
}
}
