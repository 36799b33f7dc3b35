/*
 * Turns the text of a scene script into a list of timed commands with typed arguments. Each
 * command in the text is a time, a keyword and the arguments that the keyword's table entry asks
 * for. The parser looks the keyword up, then lets the entry's packed spec drive the reading of
 * each argument, so a new command needs only an id and a table row here. Errors are reported where
 * they are found, and a false result passes up to end the parse.
 */
#include "player/ScriptCommand.h"

#include "foundation/CLocale.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "foundation/TokenReader.h"

#include <cmath>
#include <strings.h>

namespace
{
// The packed argument spec of a list of type letters: s string, i int,
// f float, t time.
constexpr uint32_t args(const char* letters)
{
    // Packs the count into the low three bits and two bits of type per argument above it. "sf"
    // gives 2 for the count, 0 << 3 for the string and 2 << 5 = 64 for the float, together 66. The
    // count must stay at 7 or below: an eighth letter would carry into the type bits of argument
    // 0.
    uint32_t spec = 0;
    uint32_t n = 0;
    for (; letters[n]; ++n)
    {
        const char c = letters[n];
        const uint32_t type = c == 'i' ? SCRIPT_ARG_INT : c == 'f' ? SCRIPT_ARG_FLOAT : c == 't' ? SCRIPT_ARG_TIME : SCRIPT_ARG_STRING;
        spec |= type << (3 + 2 * n);
    }
    return spec | n;
}

// The specs are worked out at compile time. A keyword's letters fix how many tokens the parser
// takes after it, so a wrong letter count would make it read the next command's time as an
// argument, or an argument as a time.
constexpr ScriptKeyword KEYWORDS[] = {
    {SCRIPT_STOPDEMO, "stopdemo", args("")},
    {SCRIPT_CREATEQZMETA, "createqzmeta", args("")},
    {SCRIPT_LOADMETASCRIPT, "loadmetascript", args("s")},
    {SCRIPT_ACTIVEMETA, "activemeta", args("s")},
    {SCRIPT_FREEMETA, "freemeta", args("s")},
    {SCRIPT_RESTART, "restart", args("")},
    {SCRIPT_CAM, "cam", args("si")},
    {SCRIPT_SETRT, "setrt", args("ss")},
    {SCRIPT_HOLD, "hold", args("s")},
    {SCRIPT_START, "start", args("s")},
    {SCRIPT_STOP, "stop", args("s")},
    {SCRIPT_CLEAR, "clear", args("sii")},
    {SCRIPT_VIEW, "view", args("sffff")},
    {SCRIPT_VIEWMOVE, "viewmove", args("sffff")},
    {SCRIPT_SETPOS, "setpos", args("sf")},
    {SCRIPT_SCREENSHOT, "screenshot", args("sf")},
    {SCRIPT_CONTINUE, "continue", args("s")},
    {SCRIPT_TEXANIMS, "texanims", args("i")},
    {SCRIPT_BLUR, "blur", args("sff")},
    {SCRIPT_XFADE, "xfade", args("sf")},
    {SCRIPT_FADEIN, "fadein", args("fi")},
    {SCRIPT_FADEOUT, "fadeout", args("fi")},
    {SCRIPT_FLASH, "flash", args("fi")},
    {SCRIPT_PICFADEIN, "picfadein", args("fs")},
    {SCRIPT_PICFADEOUT, "picfadeout", args("fs")},
    {SCRIPT_PICFLASH, "picflash", args("fs")},
    {SCRIPT_LIGHTFALLOFF, "lightfalloff", args("i")},
    {SCRIPT_LIGHTFLASH, "lightflash", args("i")},
    {SCRIPT_FOV, "fov", args("i")},
    {SCRIPT_IMPOSTERS, "imposters", args("i")},
    {SCRIPT_LOADPIC, "loadpic", args("s")},
    {SCRIPT_FREEPIC, "freepic", args("s")},
    {SCRIPT_PLAYMP3ONCE, "playmp3once", args("s")},
    {SCRIPT_PLAYOGGONCE, "playoggonce", args("s")},
    {SCRIPT_PLAYXM, "playxm", args("s")},
    {SCRIPT_PLAYMP3, "playmp3", args("s")},
    {SCRIPT_PLAYIT, "playit", args("s")},
    {SCRIPT_PLAYMOD, "playmod", args("s")},
    {SCRIPT_PLAYSYN, "playsyn", args("ss")},
    {SCRIPT_PLAYOGG, "playogg", args("s")},
    {SCRIPT_STOPSOUND, "stopsound", args("")},
    {SCRIPT_PLAYNONE, "playnone", args("")},
    {SCRIPT_IMSSETPOS, "imssetpos", args("ii")},
    {SCRIPT_IMSFADEOUT, "imsfadeout", args("f")},
    {SCRIPT_CREATEMETA, "createmeta", args("s")},
    {SCRIPT_CREATESCENE, "createscene", args("s")},
    {SCRIPT_ADDCAM, "addcam", args("ss")},
    {SCRIPT_LOADOBJECTLAYER, "loadobjectlayer", args("ssi")},
    {SCRIPT_SETUSERCAMSCENE, "setusercamscene", args("s")},
    {SCRIPT_SETBOUNDS, "setbounds", args("ffffff")},
    {SCRIPT_SETUSERCAMSPEED, "setusercamspeed", args("f")},
    {SCRIPT_SETUSERCAMSHIFTSPEED, "setusercamshiftspeed", args("f")},
    {SCRIPT_SETWIREFRAME, "setwireframe", args("i")},
    {SCRIPT_DRAWFPS, "drawfps", args("i")},
    {SCRIPT_CREATETEXT, "createtext", args("ss")},
    {SCRIPT_DISABLELOGOS, "disablelogos", args("i")},
    {SCRIPT_VERSION, "version", args("s")},
};

// A time truncated toward zero to whole milliseconds; times beyond the
// 32-bit range stick at its ends, and what is no number counts as 0.
int32_t wholeMilliseconds(float time)
{
    // Widened to double because a float cannot hold 2147483647 exactly; the limits below are then
    // compared without rounding.
    const double t = time;
    if (std::isnan(t))
        return 0;
    if (t >= 2147483647.0)
        return INT32_MAX;
    if (t <= -2147483648.0)
        return INT32_MIN;
    // The checks above keep the value inside the range, where this cast is defined; outside it the
    // result would be undefined. 1999.9 becomes 1999 and -0.5 becomes 0.
    return static_cast<int32_t>(t);
}

// A token and the line it stands on.
struct Token
{
    const char* text;
    int line;
};

Token nextToken(TokenReader& reader)
{
    // The line number is taken before the token is read, since reading moves the reader on.
    const int line = reader.lineNumber();
    return {reader.nextToken(), line};
}

// A time, a duration or a colour that is no finite number (nan, inf, or
// beyond the range of a float) is a parse error, so nothing downstream
// ever sees one.
bool finiteOrReported(const Token& token, double value)
{
    if (std::isfinite(value))
        return true;
    reportError(REPORT_PARSE,
                String::format("scene.scr(%d): error: Not a finite number \"%s\"!", token.line, token.text),
                "Parse Error");
    return false;
}

// Reads argument `arg` by its type; false when a number is refused.
bool readArg(TokenReader& reader, ScriptArgType type, ScriptArg& arg)
{
    if (type == SCRIPT_ARG_STRING)
    {
        // Only the pointer is kept; the characters stay in the reader's text.
        arg.s = reader.nextToken();
        return true;
    }
    const Token token = nextToken(reader);
    switch (type)
    {
    case SCRIPT_ARG_INT:
        arg.i = TokenReader::parseInt(token.text);
        // An int can hold neither nan nor inf, so the same text is parsed again as a double for
        // the check.
        return finiteOrReported(token, parseDouble(token.text));
    case SCRIPT_ARG_FLOAT:
        arg.f = static_cast<float>(parseDouble(token.text));
        // Checked after the narrowing to float: "1e39" is finite as a double but not as a float,
        // and is refused.
        return finiteOrReported(token, arg.f);
    default:
        arg.f = TokenReader::parseTime(token.text);
        return finiteOrReported(token, arg.f);
    }
}
}

std::span<const ScriptKeyword> scriptKeywords()
{
    return KEYWORDS;
}

const ScriptKeyword* findScriptKeyword(const char* keyword)
{
    // A linear search that ignores case, so "FadeIn" finds "fadein". The result points into the
    // static table and stays valid for the whole run.
    for (const ScriptKeyword& k : KEYWORDS)
        if (strcasecmp(k.keyword, keyword) == 0)
            return &k;
    return nullptr;
}

bool parseScript(TokenReader& reader, std::vector<ScriptCommand>& commands)
{
    // Starting from 0 also refuses a first command whose truncated time is negative. Equal times
    // pass, and the comparison uses whole milliseconds: 10.9 followed by 10.2 is accepted, as both
    // count as 10.
    int32_t previousTime = 0;
    while (!reader.atEnd())
    {
        ScriptCommand command;
        const Token time = nextToken(reader);
        const float milliseconds = TokenReader::parseTime(time.text);
        if (!finiteOrReported(time, milliseconds))
            return false;
        command.time = wholeMilliseconds(milliseconds);
        // The name is always "scene.scr", whatever the project calls the script.
        if (command.time < previousTime)
        {
            reportError(REPORT_PARSE,
                        String::format("scene.scr(%d): error: Script not in chronoligical order!", reader.lineNumber()),
                        "Parse Error");
            return false;
        }
        previousTime = command.time;

        const char* word = reader.nextToken();
        const ScriptKeyword* keyword = findScriptKeyword(word);
        if (!keyword)
        {
            reportError(REPORT_PARSE,
                        String::format("scene.scr(%d): error: Unknown keyword \"%s\"!", reader.lineNumber(), word),
                        "Parse Error");
            return false;
        }
        command.id = static_cast<int32_t>(keyword->id);
        // Reads exactly as many tokens as the keyword asks for; the slots after them keep the
        // zeros of the initializer.
        for (int i = 0; i < keyword->argCount(); ++i)
            if (!readArg(reader, keyword->argType(i), command.args[i]))
                return false;
        // Appended only once its arguments have all been read, so the list never holds a
        // half-filled command.
        commands.push_back(command);
    }
    return true;
}
