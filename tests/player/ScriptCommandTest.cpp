/*
 * Checks what parseScript makes of a script held in memory: the times in milliseconds, the keyword
 * lookup, the typed arguments and the messages of refused scripts. A parsing test first creates a
 * ReportCapture, then a Parsed, whose constructor loads the text and fills the command list, and
 * last compares the commands, often as text through describe. The capture has to exist before the
 * parse, because it takes up the reports made during it. expectRefused runs the same path for
 * tables of bad scripts.
 */
#include "ReportCapture.h"
#include "foundation/TokenReader.h"
#include "player/ScriptCommand.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A script in memory with the commands parsed from it.
struct Parsed
{
    explicit Parsed(const std::string& text) : reader(nullptr)
    {
        reader.loadText(text.data(), static_cast<uint32_t>(text.size()));
        ok = parseScript(reader, commands);
    }
    TokenReader reader;
    std::vector<ScriptCommand> commands;
    bool ok = false;
};

// A command as text, for comparing parses: time, id and the used arguments.
std::string describe(const ScriptCommand& c)
{
    const ScriptKeyword* k = nullptr;
    // A command holds only the numeric id, so its keyword and argument types come from a search of
    // the table. An id not found there leaves k null, which prints "?" and skips the arguments.
    for (const ScriptKeyword& e : scriptKeywords())
        if (static_cast<int32_t>(e.id) == c.id)
            k = &e;
    std::string s = std::to_string(c.time) + " " + (k ? k->keyword : "?");
    for (int i = 0; k && i < k->argCount(); ++i)
    {
        switch (k->argType(i))
        {
        case SCRIPT_ARG_STRING: s += std::string(" s:") + c.args[i].s; break;
        case SCRIPT_ARG_INT: s += " i:" + std::to_string(c.args[i].i); break;
        default: s += " f:" + std::to_string(c.args[i].f); break;
        }
    }
    return s;
}

std::vector<std::string> describe(const std::vector<ScriptCommand>& commands)
{
    std::vector<std::string> out;
    for (const ScriptCommand& c : commands)
        out.push_back(describe(c));
    return out;
}

// A script the parser refuses: the one message it shows, and how many
// commands it parsed before the error.
struct RefusedScript
{
    const char* text;
    const char* message;
    size_t kept;
};

void expectRefused(const std::vector<RefusedScript>& cases)
{
    for (const RefusedScript& c : cases)
    {
        ReportCapture capture(2);
        Parsed p(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.commands.size(), c.kept) << c.text;
        // Stops on a mismatch, as the next lines read element 0. It leaves expectRefused at once,
        // so the remaining cases of the table do not run.
        ASSERT_EQ(ReportCapture::shown().size(), 1u) << c.text;
        EXPECT_EQ(ReportCapture::shown()[0].message, c.message);
        EXPECT_EQ(ReportCapture::shown()[0].caption, "Parse Error");
    }
}
}

TEST(ScriptParser, Times)
{
    // A number without colon or dot is milliseconds. With a dot, the digits before it are seconds
    // and those after it a count of milliseconds, not decimals: "1.5" is 1000 + 5 = 1005 and
    // "1:02.5" is 60000 + 2000 + 5 = 62005. What follows a second colon adds nothing, so "1:00:00"
    // is one minute.
    struct Case
    {
        const char* time;
        int32_t ms;
    } cases[] = {
        {"2:00", 120000}, {"500", 500}, {"1.5", 1005}, {"1:02.5", 62005}, {"0", 0},
        {"0:01.250", 1250}, {"10.999", 10999}, {"1:00:00", 60000}, {"12.7e0", 12007},
    };
    for (const Case& c : cases)
    {
        ReportCapture capture;
        Parsed p(std::string(c.time) + " stopdemo");
        ASSERT_TRUE(p.ok) << c.time;
        ASSERT_EQ(p.commands.size(), 1u);
        EXPECT_EQ(p.commands[0].time, c.ms) << c.time;
        EXPECT_EQ(p.commands[0].id, SCRIPT_STOPDEMO);
    }
}

TEST(ScriptParser, KeywordsInAnyCase)
{
    ReportCapture capture;
    Parsed p("0 start a 0 START b 0 Start c 0 sTaRt d");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(describe(p.commands), (std::vector<std::string>{"0 start s:a", "0 start s:b", "0 start s:c", "0 start s:d"}));
}

TEST(ScriptParser, LineBreaksCarryNoMeaning)
{
    ReportCapture capture;
    Parsed oneLine("0 createmeta m 1.5 clear scene 0x1F -3 2:00 setbounds -1 2 3.5 4 5 6 ; a comment\n");
    // A comment runs only to the end of its line, so the 0x1F on the next line is still the second
    // argument of clear.
    Parsed spread("0\ncreatemeta\n\tm\n1.5 clear\nscene ; why not\n 0x1F\n-3\n2:00\nsetbounds -1\n2\n3.5 4\n5\n6");
    ASSERT_TRUE(oneLine.ok);
    ASSERT_TRUE(spread.ok);
    const std::vector<std::string> expected = {
        "0 createmeta s:m",
        "1005 clear s:scene i:31 i:-3",
        "120000 setbounds f:-1.000000 f:2.000000 f:3.500000 f:4.000000 f:5.000000 f:6.000000",
    };
    EXPECT_EQ(describe(oneLine.commands), expected);
    EXPECT_EQ(describe(spread.commands), expected);
}

TEST(ScriptParser, EveryKeywordReadsItsArguments)
{
    // Each keyword with arguments of its types, then a marker command: the
    // marker parses only when exactly the right number of tokens was taken.
    for (const ScriptKeyword& k : scriptKeywords())
    {
        std::string text = "100 ";
        text += k.keyword;
        for (int i = 0; i < k.argCount(); ++i)
            text += k.argType(i) == SCRIPT_ARG_STRING ? " \"a b\"" : k.argType(i) == SCRIPT_ARG_INT ? " 7" : " 2.5";
        // With one token too few taken, the leftover would be read as the next time. With one too
        // many, the 200 would be gone and restart would stand in the time's place.
        text += " 200 restart";
        ReportCapture capture;
        Parsed p(text);
        ASSERT_TRUE(p.ok) << text;
        ASSERT_EQ(p.commands.size(), 2u) << text;
        EXPECT_EQ(p.commands[0].id, static_cast<int32_t>(k.id));
        for (int i = 0; i < k.argCount(); ++i)
        {
            if (k.argType(i) == SCRIPT_ARG_STRING)
                EXPECT_STREQ(p.commands[0].args[i].s, "a b") << text;
            else if (k.argType(i) == SCRIPT_ARG_INT)
                EXPECT_EQ(p.commands[0].args[i].i, 7) << text;
            else
                EXPECT_EQ(p.commands[0].args[i].f, 2.5f) << text;
        }
        EXPECT_EQ(p.commands[1].id, SCRIPT_RESTART) << text;
    }
}

TEST(ScriptParser, KeywordTable)
{
    struct Case
    {
        const char* keyword;
        int32_t id;
        const char* types;
    } cases[] = {
        {"stopdemo", 0, ""}, {"cam", 7, "si"}, {"clear", 12, "sii"}, {"view", 13, "sffff"},
        {"fadein", 21, "fi"}, {"picflash", 26, "fs"}, {"playoggonce", 45, "s"},
        {"loadobjectlayer", 63, "ssi"}, {"setbounds", 65, "ffffff"}, {"disablelogos", 75, "i"},
        {"version", 99, "s"},
    };
    for (const Case& c : cases)
    {
        const ScriptKeyword* k = findScriptKeyword(c.keyword);
        ASSERT_NE(k, nullptr) << c.keyword;
        EXPECT_EQ(static_cast<int32_t>(k->id), c.id);
        std::string types;
        // The type serves as an index into "sift": 0 gives s, 1 gives i, 2 gives f.
        for (int i = 0; i < k->argCount(); ++i)
            types += "sift"[k->argType(i)];
        EXPECT_EQ(types, c.types) << c.keyword;
    }
    // The low three bits hold the argument count, and each argument has two more bits for its
    // type, the first argument lowest. For clear the types s, i, i give 3 + 0 + 32 + 128 = 163.
    EXPECT_EQ(findScriptKeyword("clear")->argSpec, 3u | (0u << 3) | (1u << 5) | (1u << 7));
    EXPECT_EQ(scriptKeywords().size(), 57u);
    EXPECT_EQ(findScriptKeyword("playmp3"), findScriptKeyword("PLAYMP3"));
    EXPECT_EQ(findScriptKeyword("playmp3")->id, 51u) << "not the longer playmp3once";
    EXPECT_EQ(findScriptKeyword("nosuch"), nullptr);
}

TEST(ScriptParser, EqualTimesKeepFileOrder)
{
    ReportCapture capture;
    // The names b, a, c and their keywords stand in no sorted order, so a parser that reordered
    // equal times would be noticed.
    Parsed p("1.0 stop b\n1.0 start a\n1.0 hold c\n");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(describe(p.commands), (std::vector<std::string>{"1000 stop s:b", "1000 start s:a", "1000 hold s:c"}));
}

TEST(ScriptParser, EmptyScripts)
{
    // A script without commands counts as parsed, not as an error. The last text ends inside a
    // comment, without a line break.
    for (const char* text : {"", "   \n\n", "; only a comment\n; and another"})
    {
        ReportCapture capture(3);
        Parsed p(text);
        EXPECT_TRUE(p.ok);
        EXPECT_TRUE(p.commands.empty());
        EXPECT_TRUE(ReportCapture::shown().empty());
    }
}

TEST(ScriptParser, Errors)
{
    expectRefused({
        {"0 start a\n2:00 start b\n\n1:59.999 start c\n", "scene.scr(4): error: Script not in chronoligical order!", 2},
        {"-1 restart", "scene.scr(1): error: Script not in chronoligical order!", 0},
        {"0 start a\n5 jump b\n", "scene.scr(2): error: Unknown keyword \"jump\"!", 1},
        {"0 start a 5 Jump\n\n\nb\n", "scene.scr(4): error: Unknown keyword \"Jump\"!", 1},
        {"0 start a\n7", "scene.scr(2): error: Unknown keyword \"\"!", 1},
        {"0 \"start a\"", "scene.scr(1): error: Unknown keyword \"start a\"!", 0},
    });
}

// A time, a duration or a colour that is no finite number stops the parse
// like any other error, naming the line the value stands on.
TEST(ScriptParser, NumbersThatAreNotFiniteAreRefused)
{
    // Integer arguments such as the colours are refused in the same way as floats. For a duration
    // the limit is that of a float: 1e39 would fit a double but exceeds the float maximum of about
    // 3.4e38. The message quotes the whole token, as in "0:inf".
    expectRefused({
        {"0 start a\nnan start b\n", "scene.scr(2): error: Not a finite number \"nan\"!", 1},
        {"0 start a\n1e999 start b\n", "scene.scr(2): error: Not a finite number \"1e999\"!", 1},
        {"0 start a\n0:inf start b\n", "scene.scr(2): error: Not a finite number \"0:inf\"!", 1},
        {"0 fadein\n\ninf 0xFFFFFF\n", "scene.scr(3): error: Not a finite number \"inf\"!", 0},
        {"0 fadeout 1e39 0", "scene.scr(1): error: Not a finite number \"1e39\"!", 0},
        {"0 flash 1.5 NaN", "scene.scr(1): error: Not a finite number \"NaN\"!", 0},
        {"0 clear s 3 -inf", "scene.scr(1): error: Not a finite number \"-inf\"!", 0},
        {"0 setbounds 0 0 0 1 1 1\n1 setbounds 0 0 0 1 nan 1", "scene.scr(2): error: Not a finite number \"nan\"!", 1},
        {"0 blur s 1e999 1", "scene.scr(1): error: Not a finite number \"1e999\"!", 0},
    });
    // Large but finite values are numbers still.
    ReportCapture capture(2);
    Parsed p("0 fadein 1e30 0x7FFFFFFF 0 clear s 3 4294967295");
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST(ScriptParser, ErrorsBelowLevelTwoAreSilentAndCollectedAtIt)
{
    {
        ReportCapture capture(1);
        Parsed p("0 bogus");
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(ReportCapture::shown().empty());
        EXPECT_TRUE(lastError.empty());
    }
    {
        // With true as second argument the message goes to lastError and is not shown. The first
        // block has already ended its own capture here.
        ReportCapture capture(3, true);
        Parsed p("5 start a 4 start b");
        EXPECT_FALSE(p.ok);
        EXPECT_TRUE(ReportCapture::shown().empty());
        EXPECT_STREQ(lastError.c_str(), "scene.scr(1): error: Script not in chronoligical order!");
    }
}

TEST(ScriptParser, ArgumentsCutOffByTheEnd)
{
    ReportCapture capture;
    // Missing arguments are no error: the command is kept with an empty, non-null string and
    // zeros.
    Parsed p("0 clear");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_STREQ(p.commands[0].args[0].s, "");
    EXPECT_EQ(p.commands[0].args[1].i, 0);
    EXPECT_EQ(p.commands[0].args[2].i, 0);
}

TEST(ScriptParser, HugeTimesDoNotWrap)
{
    ReportCapture capture(2);
    // 99999999 minutes are about 6e12 ms, far above INT32_MAX, so the time is clamped. A wrapped
    // value could turn negative and fail the order check, while two clamped times are equal and
    // pass it.
    Parsed p("99999999:00 start a 1e30 start b");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[0].time, INT32_MAX);
    EXPECT_EQ(p.commands[1].time, INT32_MAX);
}
