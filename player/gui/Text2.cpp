#include "player/gui/Text2.h"

#include "foundation/File.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/text/TextDecoder.h"
#include "render/meshes/Mesh.h"
#include "scene/ContentLoader.h"
#include "scene/Scene.h"

#include <cstring>
#include <vector>

namespace
{
// The characters after the letters, from layer 52 on, in layer order; the
// brackets of each kind share one layer.
struct GlyphLayer
{
    uint32_t character;
    int32_t layer;
};
constexpr GlyphLayer SIGN_LAYERS[] = {
    {'.', 52}, {',', 53},  {'/', 54},    {'@', 55},  {'-', 56},  {'_', 57},  {':', 58},  {'?', 59},
    {'!', 60}, {'+', 61},  {'(', 62},    {'[', 62},  {'{', 62},  {')', 63},  {']', 63},  {'}', 63},
    {'"', 64}, {'$', 65},  {0x20AC, 66}, {'%', 67},  {'&', 68},  {'=', 69},  {'*', 70},  {'#', 71},
    {';', 72}, {0xC4, 73}, {0xD6, 74},   {0xDC, 75}, {0xE4, 76}, {0xF6, 77}, {0xFC, 78}, {0xDF, 79},
};
}

int32_t Text2::glyphLayerIndex(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return int32_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return 26 + int32_t(c - 'a');
    if (c >= '0' && c <= '9')
        return 80 + int32_t(c - '0');
    for (const GlyphLayer& g : SIGN_LAYERS)
        if (g.character == c)
            return g.layer;
    return -1;
}

Text2::Text2(const char* line1, const char* line2, const char* line3, File* archive, Meta* meta)
    : m_scene(std::make_unique<Scene>(meta))
{
    m_scene->addCamera(true)->setPosition({0.0f, 0.0f, CAMERA_Z});
    m_scene->addLight();
    // The font is opened once here: a missing or unreadable file would
    // otherwise fail, and be reported, for every letter.
    ContentLoader* loader = contentLoader();
    if (!archive || !archive->exists(FONT_FILE) || !loader)
    {
        reportError(REPORT_LOAD, String::format("%s could not be opened!\n", FONT_FILE));
        return;
    }
    // The loader reports why it could not read the file.
    if (!loader->openObjectFile(*m_scene, archive, FONT_FILE))
        return;
    const char* lines[3] = {line1, line2, line3};
    for (int i = 0; i < 3; ++i)
        layLine(lines[i], LINE_Y[i], archive);
}

Text2::~Text2() = default;

void Text2::layLine(const char* line, float y, File* archive)
{
    if (!line)
        return;
    std::vector<uint32_t> characters;
    for (const char *p = line, *end = line + std::strlen(line); p < end;)
        characters.push_back(text::nextCodePoint(p, end));

    float pen = RIGHT_EDGE;
    for (auto c = characters.rbegin(); c != characters.rend(); ++c)
    {
        if (*c == ' ')
        {
            pen -= SPACE_WIDTH;
            continue;
        }
        const int32_t layer = glyphLayerIndex(*c);
        if (layer < 0)
            continue;
        // A letter that cannot be loaded has been reported; it takes no room.
        Object* glyph = m_scene->loadObjectLayer(archive, FONT_FILE, layer, FONT_FILE);
        if (!glyph)
            continue;
        const Mesh& mesh = *glyph->firstMesh();
        const float x = pen - mesh.corners[7].x;
        glyph->setPosition({x, y, GLYPH_Z});
        pen = x + mesh.corners[0].x - GAP;
    }
}
