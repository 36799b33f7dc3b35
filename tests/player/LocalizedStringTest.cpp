/*
 * Checks the German and English interface texts and the choice between the two languages. The
 * table tests walk the 16-bit ids through localizedString, where an empty string means that the id
 * has no text, and compare both languages id by id. loadLocalizedString takes its language from
 * the global g_language, so the tests that set it use a fixture that puts it back. The last test
 * gives chooseLanguage its own environment and configuration folders and runs it against a list of
 * locales and settings.
 */
#include "TestSupport.h"
#include "platform/config/Config.h"
#include "player/LocalizedString.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
// Every id the program fetches.
const uint16_t USED_IDS[] = {171, 172, 173, 174, 175, 176, 177, 178, 179, 181, 186, 188, 189, 190, 192,
                             193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
                             208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222,
                             223, 224};

// Restores the interface language after a test.
struct LanguageFixture : ::testing::Test
{
    // Read before the test body runs; the destructor puts it back even when an assertion ends the
    // test early.
    uint16_t saved = g_language;
    ~LanguageFixture() override { g_language = saved; }
};

// A configuration of our own, empty unless the test writes to it.
struct ConfigFixture : LanguageFixture
{
    // Declared before the variables that use their paths, so the environment is restored before
    // the folders go.
    TempDir home, machine;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    ScopedEnv machineEnv{"XDG_CONFIG_DIRS", machine.path()};
};
}

TEST(LocalizedString, BothTablesHoldTheSameIds)
{
    for (uint16_t id : USED_IDS)
    {
        EXPECT_STRNE(localizedString(id, LANGUAGE_GERMAN), "") << id;
        EXPECT_STRNE(localizedString(id, LANGUAGE_ENGLISH), "") << id;
    }
    // An int, because a uint16_t would wrap from 65535 to 0 and the loop would not end.
    for (int id = 0; id < 0x10000; ++id)
    {
        // The first character decides: a terminating zero means no text and turns into false.
        const bool german = *localizedString(static_cast<uint16_t>(id), LANGUAGE_GERMAN);
        const bool english = *localizedString(static_cast<uint16_t>(id), LANGUAGE_ENGLISH);
        EXPECT_EQ(german, english) << "id " << id << " is in one table only";
    }
}

TEST(LocalizedString, EveryTextIsInItsLanguageButNamesAndKeys)
{
    // What reads the same in German and English: a unit, a name, the
    // statistics' words and the keys of the help panel.
    std::set<int> same = {181, 205, 301, 307, 308, 357};
    // Adds 316 to 326, 330 to 337 and 339 to 342; 327, 328, 329 and 338 are left out and so must
    // differ between the languages.
    for (int id = 316; id <= 342; ++id)
        if (id < 327 || (id > 329 && id != 338))
            same.insert(id);
    for (int id = 0; id < 0x10000; ++id)
    {
        const char* german = localizedString(static_cast<uint16_t>(id), LANGUAGE_GERMAN);
        const char* english = localizedString(static_cast<uint16_t>(id), LANGUAGE_ENGLISH);
        if (!*german)
            continue;
        // Works both ways: a listed id must read the same, and an unlisted one must not, which
        // catches a text left untranslated.
        EXPECT_EQ(std::string(german) == english, same.count(id) == 1) << id << ": " << german;
    }
}

// The expected texts are UTF-8 bytes. Some literals are split after an escape, as in "\x9f" "er",
// because a hex escape would swallow the following e or f as a further digit.
TEST(LocalizedString, TextsByLanguage)
{
    struct Case
    {
        uint16_t id;
        const char* german;
        const char* english;
    } cases[] = {
        {171, "Fehler", "Error"},
        {174, "Dies ist keine g\xc3\xbcltige Glimmerhold-Projektdatei.\nDer Ladevorgang wurde abgebrochen.",
         "This is no valid Glimmerhold projectfile.\nLoading aborted."},
        {176, "\" konnte nicht gefunden werden.", "\" could not be found."},
        {198, "Frames per second muss gr\xc3\xb6\xc3\x9f" "er 0 sein.", "Frames per second must be greater than 0."},
        {200, "\xc3\x96" "ffne Hintergrundbild", "Open Background Image"},
        {208, "Die Projektdatei \"", "The Projectfile \""},
        {221, "unbenannt.qzp", "unnamed.qzp"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(localizedString(c.id, LANGUAGE_GERMAN), c.german);
        EXPECT_STREQ(localizedString(c.id, LANGUAGE_ENGLISH), c.english);
    }
}

TEST_F(LanguageFixture, LoadFollowsTheCurrentLanguage)
{
    g_language = LANGUAGE_GERMAN;
    EXPECT_STREQ(loadLocalizedString(172), "Der Ladevorgang wurde abgebrochen.");
    g_language = LANGUAGE_ENGLISH;
    EXPECT_STREQ(loadLocalizedString(172), "Loading aborted.");
    EXPECT_STREQ(loadLocalizedString(500), "") << "no such id";
    EXPECT_STREQ(loadLocalizedString(165), "");
}

TEST_F(LanguageFixture, TwentyTextsStayValid)
{
    g_language = LANGUAGE_ENGLISH;
    // All twenty pointers are collected before the first is compared. If the fetches shared one
    // buffer, texts[0] would by then show the text of id 219.
    std::vector<const char*> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back(loadLocalizedString(static_cast<uint16_t>(200 + i)));
    for (int i = 0; i < 20; ++i)
        EXPECT_STREQ(texts[i], localizedString(static_cast<uint16_t>(200 + i), LANGUAGE_ENGLISH)) << i;
}

// LC_ALL goes before LC_MESSAGES and that before LANG, with an empty value passed over. A
// configured number beats them all: 1036 gives English even under de_DE. 66567 is 65536 + 1031, so
// its low 16 bits say German.
TEST_F(ConfigFixture, LanguageFromLocaleAndConfiguration)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* configured; // a line of the machine file, or null
        uint16_t expected;
    } cases[] = {
        {"de_DE.UTF-8", "", "", nullptr, LANGUAGE_GERMAN},
        {"de_AT", "", "", nullptr, LANGUAGE_GERMAN},
        {"en_US.UTF-8", "", "", nullptr, LANGUAGE_ENGLISH},
        {"C.UTF-8", "", "", nullptr, LANGUAGE_ENGLISH},
        {"fr_FR.UTF-8", "", "", nullptr, LANGUAGE_ENGLISH},
        {"", "de_CH.UTF-8", "en_GB.UTF-8", nullptr, LANGUAGE_GERMAN},
        {"", "", "de_DE.UTF-8", nullptr, LANGUAGE_GERMAN},
        {"", "", "", nullptr, LANGUAGE_ENGLISH},
        {"en_US.UTF-8", "", "", "Language = i:1031", LANGUAGE_GERMAN},
        {"de_DE.UTF-8", "", "", "Language = i:1033", LANGUAGE_ENGLISH},
        {"de_DE.UTF-8", "", "", "Language = i:1036", LANGUAGE_ENGLISH},
        {"de_DE.UTF-8", "", "", "Language = i:66567", LANGUAGE_GERMAN}, // 0x10407: low 16 bits
        {"de_DE.UTF-8", "", "", "Language = s:1033", LANGUAGE_GERMAN},  // a text is ignored
    };
    for (const Case& c : cases)
    {
        ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        // Rewritten for each case, so no setting carries over; a null leaves the section without
        // an entry.
        machine.write("glimmerhold.conf",
                      std::string("[Software\\Corvane Studio\\Glimmerhold]\n") + (c.configured ? c.configured : "") + "\n");
        EXPECT_EQ(chooseLanguage(), c.expected)
            << c.lcAll << "|" << c.lcMessages << "|" << c.lang << "|" << (c.configured ? c.configured : "");
    }
}
