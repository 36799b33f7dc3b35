/*
 * Turns effect source into GLSL for a vertex and a pixel stage, and turns compiler logs back into
 * positions in the effect's files. Loading flattens the includes into one text and numbers the
 * files; that text, the file list and the switches are the state later calls share. Compiling
 * wraps the text once per stage, with the switches as constants in front and a generated `main`
 * behind, and hands both to `Program`. A load must succeed before a stage can be built, while
 * switches may be set before or after it and are kept across loads.
 */
#include "platform/gfx/EffectCompiler.h"

#include "platform/gfx/Program.h"

#include <cctype>
// GCC 12 at -O3 with the sanitizers reports std::function members inside
// libstdc++'s regex automaton as maybe uninitialised (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace gfx
{
namespace
{
// The loaded file is at depth 0 and a file at depth 32 may include nothing more, so 32 levels can
// nest below the main file.
constexpr int MAX_INCLUDE_DEPTH = 32;
// Files are told apart in compiler logs by their line numbers: file k
// counts its lines from k × LINES_PER_FILE. (Source-string numbers of
// #line are not kept reliably by every GLSL compiler.)
constexpr long LINES_PER_FILE = 100000;

std::string lineMarker(int file, int line)
{
    return "#line " + std::to_string(long(file) * LINES_PER_FILE + line) + "\n";
}

std::string position(const std::string& file, int line)
{
    return file + "(" + std::to_string(line) + "): error: ";
}

// The name of an `#include "name"` or `#include <name>` line; false for
// any other line. `malformed` is set for an include without a name.
bool includeName(const std::string& line, std::string* name, bool* malformed)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    *malformed = true;
    // True with `malformed` still set makes the caller report the line instead of copying it into
    // the GLSL.
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
        return true;
    const char close = line[i] == '"' ? '"' : '>';
    const size_t end = line.find(close, i + 1);
    if (end == std::string::npos || end == i + 1)
        return true;
    *name = line.substr(i + 1, end - i - 1);
    *malformed = false;
    return true;
}

bool isWordChar(char c)
{
    // The cast matters: `isalnum` is undefined for negative values, which bytes above 127 have
    // where `char` is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

size_t skipSpace(const std::string& text, size_t i)
{
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// Whether the text defines or declares `vec4 entry()` (or `vec4 entry(void)`).
bool hasEntry(const std::string& text, const std::string& entry)
{
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1))
    {
        const size_t end = at + entry.size();
        // Only a whole word counts: looking for `main` passes over `main2` and `domain`.
        if ((at > 0 && isWordChar(text[at - 1])) || (end < text.size() && isWordChar(text[end])))
            continue;
        size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1])))
            --before;
        // `before == at` means that no space parts the type from the name. The character ahead of
        // `vec4` is checked too, so `ivec4 name()` does not match.
        if (before == at || before < 4 || text.compare(before - 4, 4, "vec4") != 0 ||
            (before > 4 && isWordChar(text[before - 5])))
            continue;
        size_t i = skipSpace(text, end);
        if (i >= text.size() || text[i] != '(')
            continue;
        i = skipSpace(text, i + 1);
        if (text.compare(i, 4, "void") == 0)
            i = skipSpace(text, i + 4);
        if (i < text.size() && text[i] == ')')
            return true;
    }
    return false;
}

bool validIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!isWordChar(c))
            return false;
    return true;
}
}

bool EffectCompiler::load(const std::string& name, const std::string& source, const IncludeResolver& include,
                          std::string* errors)
{
    m_loaded = false;
    m_name = name;
    m_files.assign(1, name);
    // The stack holds the 1-based numbers of the files now being expanded, starting with the main
    // file. Resetting it here also clears what a failed load left on it.
    m_includeStack.assign(1, 1);
    m_text.clear();
    std::string err;
    const bool ok = expand(source, 1, include, 0, &m_text, &err);
    if (errors)
        *errors = err;
    m_loaded = ok;
    // A failed expansion leaves partial text behind; it is dropped so that nothing can be built
    // from it.
    if (!ok)
        m_text.clear();
    return ok;
}

bool EffectCompiler::expand(const std::string& source, int file, const IncludeResolver& include, int depth,
                            std::string* out, std::string* errors)
{
    const std::string fileName = m_files[size_t(file - 1)];  // a copy: includes grow the list
    // A UTF-8 byte-order mark is no GLSL.
    size_t start = source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1;
    // `<=` lets an empty source, or the empty rest after a final newline, pass once more and give
    // one blank line. The text therefore always ends in a newline, which the `#line` appended
    // after it needs.
    while (start <= source.size())
    {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string text = source.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::string name;
        bool malformed = false;
        if (!includeName(text, &name, &malformed))
            *out += text + "\n";
        else
        {
            if (malformed)
            {
                *errors += position(fileName, line) + "#include without a file name\n";
                return false;
            }
            // Only files still open are compared, so a file may be included twice side by side but
            // not from within itself, directly or through others. Names are compared exactly as
            // written.
            for (int open : m_includeStack)
                if (m_files[size_t(open - 1)] == name)
                {
                    *errors += position(fileName, line) + "\"" + name + "\" includes itself\n";
                    return false;
                }
            std::string included;
            if (depth >= MAX_INCLUDE_DEPTH)
            {
                *errors += position(fileName, line) + "includes nest too deep at \"" + name + "\"\n";
                return false;
            }
            // The resolver may be empty; calling an empty `std::function` would throw.
            if (!include || !include(name, &included))
            {
                *errors += position(fileName, line) + "cannot open include file \"" + name + "\"\n";
                return false;
            }
            // The name goes in before the recursion because the nested call looks itself up by
            // number. A file included twice gets two numbers.
            m_files.push_back(name);
            const int child = int(m_files.size());
            m_includeStack.push_back(child);
            *out += lineMarker(child, 1);
            if (!expand(included, child, include, depth + 1, out, errors))
                return false;
            m_includeStack.pop_back();
            *out += lineMarker(file, line + 1);
        }
        if (end == source.size())
            break;
        start = end + 1;
        ++line;
    }
    return true;
}

void EffectCompiler::setSwitch(const std::string& name, const int32_t* values, uint32_t count)
{
    // A name that is no identifier cannot be a switch of any file.
    if (!values || count == 0 || !validIdentifier(name))
        return;
    // The values are copied, so the caller's array need not outlive the call. Setting a known name
    // again replaces its values and keeps its place in the output.
    std::vector<int32_t> v(values, values + count);
    for (auto& s : m_switches)
        if (s.first == name)
        {
            s.second = std::move(v);
            return;
        }
    m_switches.emplace_back(name, std::move(v));
}

bool EffectCompiler::stageSource(const std::string& entry, bool vertexStage, std::string* body,
                                 std::string* errors) const
{
    if (!m_loaded)
    {
        if (errors)
            *errors += m_name + ": error: no effect loaded\n";
        return false;
    }
    // The identifier test comes first because an empty name would be found at every position, and
    // because the name is pasted into the generated `main`.
    if (!validIdentifier(entry) || !hasEntry(m_text, entry))
    {
        // Messages are appended here, so one string can gather those of both stages.
        if (errors)
            *errors += m_name + ": error: entry point \"" + entry + "\" not found\n";
        return false;
    }
    // `VARYING` lets one declaration in the effect serve both stages, as an output of the first
    // and an input of the second.
    std::string s = vertexStage ? "#define VERTEX_SHADER 1\n#define VARYING out\n"
                                : "#define PIXEL_SHADER 1\n#define VARYING in\n";
    // One value gives `const int N = 3;`, while several give `const int N[3] = int[3](1, 0, 2);`,
    // so the number of values decides whether the effect sees a scalar or an array. Being
    // constants, they affect only programs compiled afterwards.
    for (const auto& sw : m_switches)
    {
        if (sw.second.size() == 1)
            s += "const int " + sw.first + " = " + std::to_string(sw.second[0]) + ";\n";
        else
        {
            const std::string n = std::to_string(sw.second.size());
            s += "const int " + sw.first + "[" + n + "] = int[" + n + "](";
            for (size_t i = 0; i < sw.second.size(); ++i)
                s += (i ? ", " : "") + std::to_string(sw.second[i]);
            s += ");\n";
        }
    }
    // The table fog that Direct3D applies after a pixel shader: the device
    // sets the mode (0 none, 1 on the eye depth, 2 on the depth-buffer z),
    // the colour and the range from its render states for every draw.
    if (vertexStage)
        s += "uniform vec4 glimClipPlanes[6];\nout float gl_ClipDistance[6];\nout float glimFogDepth;\n";
    else
        s += "out vec4 outColor;\nin float glimFogDepth;\n"
             "uniform int glimFogMode;\nuniform vec4 glimFogColor;\n"
             "uniform vec2 glimFogRange;  // end, 1 / (end - start)\n";
    // The switches and declarations stand before the effect's text so that it can use them. The
    // markers give its first line the number 100001 and return to file 0 for the generated `main`.
    s += lineMarker(1, 1) + m_text + lineMarker(0, 1);
    // Clip distances use the position as the entry returns it, before `glimPosition` changes it,
    // and its w serves as the eye depth for fog. With fog from 50 to 100 the range is (100, 0.02):
    // depth 75 gives f = 0.5, an even mix; at 50 or nearer the colour stays, at 100 or beyond it
    // is all fog. Alpha is not fogged.
    if (vertexStage)
        s += "void main()\n"
             "{\n"
             "    vec4 p = " + entry + "();\n"
             "    for (int i = 0; i < 6; ++i)\n"
             "        gl_ClipDistance[i] = dot(p, glimClipPlanes[i]);\n"
             "    gl_Position = glimPosition(p);\n"
             "    glimFogDepth = p.w;\n"
             "}\n";
    else
        s += "void main()\n"
             "{\n"
             "    vec4 c = " + entry + "();\n"
             "    glimAlphaTest(c.a);\n"
             "    if (glimFogMode != 0)\n"
             "    {\n"
             "        float depth = glimFogMode == 1 ? glimFogDepth : gl_FragCoord.z;\n"
             "        float f = clamp((glimFogRange.x - depth) * glimFogRange.y, 0.0, 1.0);\n"
             "        c.rgb = mix(glimFogColor.rgb, c.rgb, f);\n"
             "    }\n"
             "    outColor = c;\n"
             "}\n";
    *body = std::move(s);
    return true;
}

Program* EffectCompiler::compile(const std::string& vertexEntry, const std::string& pixelEntry,
                                 std::string* errors) const
{
    std::string err, vs, ps;
    const bool vertexOk = stageSource(vertexEntry, true, &vs, &err);
    // The pixel stage is built even if the vertex stage failed, so that a missing entry point in
    // each is reported in one go.
    const bool pixelOk = stageSource(pixelEntry, false, &ps, &err);
    Program* program = nullptr;
    if (vertexOk && pixelOk)
    {
        std::string log;
        program = Program::create(vs, ps, &log);
        if (!program)
            err += translateLog(log);
    }
    // The caller's string is replaced, not appended to, and is empty after a success.
    if (errors)
        *errors = err;
    return program;
}

// GLSL logs name positions as "source:line(column)" (or "source(line)");
// the line number tells the file (see LINES_PER_FILE).
std::string EffectCompiler::translateLog(const std::string& log) const
{
    // `0:200005(12)` fills groups 1 and 2 with line and column; `0(200005)` fills group 3 with the
    // line alone. The pattern is built once, on the first call.
    static const std::regex pattern("\\b\\d+:(\\d+)\\((\\d+)\\)|\\b\\d+\\((\\d+)\\)");
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pattern); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& m = *it;
        const bool withColumn = m[1].matched;
        const std::string digits = m[withColumn ? 1 : 3].str();
        // Runs of 12 or more digits are not converted; they count as 0 and so as generated code.
        const long number = digits.size() < 12 ? std::stol(digits) : 0;
        const size_t file = size_t(number / LINES_PER_FILE);
        const std::string name = file >= 1 && file <= m_files.size() ? m_files[file - 1] : m_name + " (generated)";
        out += log.substr(last, size_t(m.position(0)) - last);
        out += name + "(" + std::to_string(number % LINES_PER_FILE);
        if (withColumn)
        {
            out += ',';
            out += m[2].str();
        }
        out += ')';
        // Match positions count from the start of the whole log, so `last` marks where the text
        // not yet copied begins.
        last = size_t(m.position(0) + m.length(0));
    }
    // Copies what follows the last match; a log without positions comes back unchanged.
    out += log.substr(last);
    return out;
}
}
