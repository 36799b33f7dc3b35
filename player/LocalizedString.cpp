#include "player/LocalizedString.h"

#include "foundation/String.h"
#include "platform/config/Config.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

uint16_t g_language = LANGUAGE_ENGLISH;

namespace
{
struct Entry
{
    uint16_t id;
    const char* text;
};

// Both tables are generated from resources/strings/ and sorted by id there.
constexpr Entry GERMAN[] = {
#include "strings_1031.inc"
};
constexpr Entry ENGLISH[] = {
#include "strings_1033.inc"
};

constexpr bool sortedById(const Entry* begin, const Entry* end)
{
    for (const Entry* e = begin; e + 1 < end; ++e)
        if (e[0].id >= e[1].id)
            return false;
    return true;
}
static_assert(sortedById(std::begin(GERMAN), std::end(GERMAN)), "German table must be sorted by id");
static_assert(sortedById(std::begin(ENGLISH), std::end(ENGLISH)), "English table must be sorted by id");

const char* lookUp(const Entry* begin, const Entry* end, uint16_t id)
{
    const Entry* e = std::lower_bound(begin, end, id, [](const Entry& a, uint16_t b) { return a.id < b; });
    return e != end && e->id == id ? e->text : nullptr;
}

// The locale that names the language of messages, by POSIX precedence.
const char* messagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "";
}
}

uint16_t chooseLanguage()
{
    uint16_t language = std::strncmp(messagesLocale(), "de", 2) == 0 ? LANGUAGE_GERMAN : LANGUAGE_ENGLISH;
    if (const auto configured = config::readInt(config::MACHINE_SECTION, "Language"))
        language = static_cast<uint16_t>(*configured & 0xFFFF);
    return language == LANGUAGE_GERMAN ? LANGUAGE_GERMAN : LANGUAGE_ENGLISH;
}

const char* localizedString(uint16_t id, uint16_t language)
{
    const char* text = nullptr;
    if (language == LANGUAGE_GERMAN)
        text = lookUp(std::begin(GERMAN), std::end(GERMAN), id);
    else if (language == LANGUAGE_ENGLISH)
        text = lookUp(std::begin(ENGLISH), std::end(ENGLISH), id);
    return text ? text : "";
}

const char* loadLocalizedString(uint16_t id)
{
    // Callers keep a text across a few further calls (a message is often
    // joined from three of them), so each call writes into the next buffer.
    static String ring[20];
    static int index = 0;
    index = (index + 1) % 20;
    const char* text = localizedString(id, g_language);
    if (!*text)
        return "";
    ring[index] = text;
    return ring[index].c_str();
}
