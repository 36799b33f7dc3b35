#pragma once

#include <cstdint>
#include <span>
#include <vector>

class TokenReader;

// One argument slot of a script command, read by the keyword's type for it.
union ScriptArg
{
    const char* s; // a string token, pointing into the script's TokenReader
    int32_t i;
    float f;       // a float, or a time in milliseconds
};

// One parsed command of the scene script ("scene.scr").
struct ScriptCommand
{
    static constexpr int MAX_ARGS = 8;

    int32_t time = 0; // presentation time in milliseconds when it is due
    int32_t id = 0;   // keyword id, see ScriptKeywordId
    ScriptArg args[MAX_ARGS] = {};
};

// Argument types of the keyword table.
enum ScriptArgType : uint32_t
{
    SCRIPT_ARG_STRING = 0,
    SCRIPT_ARG_INT = 1,
    SCRIPT_ARG_FLOAT = 2,
    SCRIPT_ARG_TIME = 3,
};

// One entry of the keyword table. `argSpec` packs the argument count in bits
// 0-2 and the type of argument i in bits 3+2i and 4+2i.
struct ScriptKeyword
{
    uint32_t id;
    const char* keyword;
    uint32_t argSpec;

    int argCount() const { return static_cast<int>(argSpec & 7); }
    ScriptArgType argType(int i) const { return static_cast<ScriptArgType>((argSpec >> (3 + 2 * i)) & 3); }
};

// Keyword ids; the gaps are ids without a keyword.
enum ScriptKeywordId : int32_t
{
    SCRIPT_STOPDEMO = 0,
    SCRIPT_CREATEQZMETA = 1,
    SCRIPT_LOADMETASCRIPT = 2,
    SCRIPT_ACTIVEMETA = 3,
    SCRIPT_FREEMETA = 4,
    SCRIPT_RESTART = 5,
    SCRIPT_CAM = 7,
    SCRIPT_SETRT = 8,
    SCRIPT_HOLD = 9,
    SCRIPT_START = 10,
    SCRIPT_STOP = 11,
    SCRIPT_CLEAR = 12,
    SCRIPT_VIEW = 13,
    SCRIPT_VIEWMOVE = 14,
    SCRIPT_SETPOS = 15,
    SCRIPT_SCREENSHOT = 16,
    SCRIPT_CONTINUE = 17,
    SCRIPT_TEXANIMS = 18,
    SCRIPT_BLUR = 19,
    SCRIPT_XFADE = 20,
    SCRIPT_FADEIN = 21,
    SCRIPT_FADEOUT = 22,
    SCRIPT_FLASH = 23,
    SCRIPT_PICFADEIN = 24,
    SCRIPT_PICFADEOUT = 25,
    SCRIPT_PICFLASH = 26,
    SCRIPT_LIGHTFALLOFF = 34,
    SCRIPT_LIGHTFLASH = 35,
    SCRIPT_FOV = 36,
    SCRIPT_IMPOSTERS = 37,
    SCRIPT_LOADPIC = 40,
    SCRIPT_FREEPIC = 41,
    SCRIPT_PLAYMP3ONCE = 43,
    SCRIPT_PLAYOGGONCE = 45,
    SCRIPT_PLAYXM = 50,
    SCRIPT_PLAYMP3 = 51,
    SCRIPT_PLAYIT = 52,
    SCRIPT_PLAYMOD = 53,
    SCRIPT_PLAYSYN = 54,
    SCRIPT_PLAYOGG = 55,
    SCRIPT_STOPSOUND = 56,
    SCRIPT_PLAYNONE = 57,
    SCRIPT_IMSSETPOS = 58,
    SCRIPT_IMSFADEOUT = 59,
    SCRIPT_CREATEMETA = 60,
    SCRIPT_CREATESCENE = 61,
    SCRIPT_ADDCAM = 62,
    SCRIPT_LOADOBJECTLAYER = 63,
    SCRIPT_SETUSERCAMSCENE = 64,
    SCRIPT_SETBOUNDS = 65,
    SCRIPT_SETUSERCAMSPEED = 66,
    SCRIPT_SETUSERCAMSHIFTSPEED = 67,
    SCRIPT_SETWIREFRAME = 68,
    SCRIPT_DRAWFPS = 69,
    SCRIPT_CREATETEXT = 71,
    SCRIPT_DISABLELOGOS = 75,
    SCRIPT_VERSION = 99,
};

// The keyword table in search order.
std::span<const ScriptKeyword> scriptKeywords();

// The first entry whose keyword equals `keyword` without regard to case, or null.
const ScriptKeyword* findScriptKeyword(const char* keyword);

// Parses the whole text of `reader` into `commands`, appending in file order.
// False at the first error (times out of order, unknown keyword, a number
// that is not finite), which is reported as a parse error; the commands before it stay in the list. String
// arguments point into the reader's text, so the reader must outlive them.
bool parseScript(TokenReader& reader, std::vector<ScriptCommand>& commands);
