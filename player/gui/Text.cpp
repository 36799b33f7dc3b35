/*
 * Composes text on the CPU in a texture and shows it with a single quad. The constructor computes
 * the quad, creates the overlay, loads the font and clears the texels. Printing turns each
 * character into a Windows-1252 byte and then a font cell, which is copied into the locked
 * texture; rendering draws whatever has gathered there since the last clear. Steps that lack the
 * device, font or overlay they need return without drawing.
 */
#include "player/gui/Text.h"

#include "foundation/Matrix.h"
#include "platform/gfx/Device.h"
#include "platform/text/TextDecoder.h"
#include "player/gui/OverlayStates.h"
#include "render/Engine.h"
#include "render/shaders/EffectParameters.h"
#include "render/textures/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The Windows-1252 byte of a character, or -1 when the code page has none.
int windows1252Byte(uint32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    // Only bytes 0x80 to 0x9F differ from Unicode's numbering, so they are searched through the
    // decoder's table: U+20AC, the euro sign, is found at 0x80.
    for (int b = 0x80; b < 0xA0; ++b)
        if (text::windows1252ToUnicode(uint8_t(b)) == c)
            return b;
    return -1;
}

gfx::Device* firstDevice(Engine* engine)
{
    return engine && engine->numDevices > 0 && !engine->devices.empty() ? engine->devices[0] : nullptr;
}
}

Text::Text(Engine* engine, File* resources) : m_engine(engine)
{
    // Both sizes are 0 without an engine, and a back buffer one pixel high halves to 0; the size
    // test below then skips the texture, and m_width and m_height stay 0.
    const int32_t w = engine ? engine->backBufferWidth : 0;
    const int32_t h = engine ? engine->backBufferHeight / 2 : 0;
    // Pixel centres lie on whole coordinates: shifted by half a pixel, each
    // texel lands on one pixel instead of being blended with its neighbour.
    const float right = float(w) - 0.5f, bottom = float(h) - 0.5f;
    m_quad[0] = {-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 0.0f, 0.0f};
    m_quad[1] = {right, -0.5f, 0.5f, 0.5f, 0xFFFFFFFF, 1.0f, 0.0f};
    m_quad[2] = {right, bottom, 0.5f, 0.5f, 0xFFFFFFFF, 1.0f, 1.0f};
    m_quad[3] = {-0.5f, bottom, 0.5f, 0.5f, 0xFFFFFFFF, 0.0f, 1.0f};

    gfx::Device* device = firstDevice(engine);
    if (device && w > 0 && h > 0 &&
        gfx::succeeded(device->createTexture(uint32_t(w), uint32_t(h), 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED,
                                             &m_overlay)))
    {
        m_width = w;
        m_height = h;
    }
    else
    {
        m_overlay = nullptr;
    }
    if (resources)
        m_font = loadImage("small.bmp", *resources, false);
    clear();
}

Text::~Text()
{
    if (m_overlay)
        m_overlay->release();
    if (m_font)
        m_font->release();
}

void Text::setColor(float value)
{
    uint32_t colour = 0;
    // As a float, 4294967295 rounds to 2^32, so this catches each value too large for the cast;
    // the next float below, 4294967040, still fits. NaN fails both comparisons and leaves 0.
    if (value >= 4294967295.0f)
        colour = 0xFFFFFFFFu;
    else if (value > 0.0f)
        colour = uint32_t(value);
    for (GuiQuadVertex& v : m_quad)
        v.colour = colour;
}

void Text::clear()
{
    gfx::LockedRect locked{};
    if (!m_overlay || gfx::failed(m_overlay->lockRect(0, &locked, nullptr, 0)))
        return;
    // Cleared row by row, since the pitch may be larger than the row's m_width × 4 bytes.
    for (int32_t y = 0; y < m_height; ++y)
        std::memset(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch), 0, size_t(m_width) * 4);
    m_overlay->unlockRect(0);
}

// Copies one font cell into texels the caller has locked. The pitch counts texels, not bytes, and
// the cell must lie within the font's whole cells, because only the target is clipped here. Alpha
// is forced to 255, so a black background texel 0x00000000 is stored as 0xFF000000 and covers the
// frame.
void Text::stampCell(uint32_t* texels, int32_t pitch, int32_t cell, int64_t x, int64_t y) const
{
    const int32_t rows = std::min(CELL_HEIGHT, m_font->height);
    for (int32_t r = 0; r < rows; ++r)
    {
        const int64_t ty = y + r;
        if (ty < 0 || ty >= m_height)
            continue;
        const uint32_t* source = m_font->pixels() + size_t(r) * size_t(m_font->width) + size_t(cell) * CELL_WIDTH;
        uint32_t* target = texels + size_t(ty) * size_t(pitch);
        for (int32_t k = 0; k < CELL_WIDTH; ++k)
        {
            const int64_t tx = x + k;
            if (tx >= 0 && tx < m_width)
                target[tx] = source[k] | 0xFF000000u;
        }
    }
}

void Text::print(int32_t x, int32_t y, const char* text)
{
    if (!text || !m_font || !m_font->pixels() || m_font->width < CELL_WIDTH || m_font->height <= 0 || !m_overlay)
        return;
    gfx::LockedRect locked{};
    if (gfx::failed(m_overlay->lockRect(0, &locked, nullptr, 0)))
        return;
    uint32_t* texels = static_cast<uint32_t*>(locked.bits);
    const int32_t pitch = locked.pitch / 4;
    // A partial cell at the font's right edge is not counted, so stampCell never reads past a row.
    const int32_t cells = m_font->width / CELL_WIDTH;
    const char* p = text;
    const char* const end = text + std::strlen(text);
    // 64 bits: a pen far beyond the overlay cannot wrap round into it.
    for (int64_t pen = x; p < end && pen < m_width; pen += CELL_WIDTH)
    {
        // 'A' is byte 65 and so cell 33, which starts at font column 231. A character outside the
        // code page gives −1 − 32 = −33 and is skipped like a control character.
        const int32_t cell = windows1252Byte(text::nextCodePoint(p, end)) - 32;
        if (cell >= 0 && cell < cells)
            stampCell(texels, pitch, cell, pen, y);
    }
    m_overlay->unlockRect(0);
}

void Text::render()
{
    gfx::Device* device = firstDevice(m_engine);
    if (!device || !m_overlay)
        return;
    // The scene passes set their own projection again after the overlay.
    if (m_engine->effectParameters)
        m_engine->effectParameters->setProjection(Matrix::identity());
    gfx::Matrix identity = gfx::Matrix::identity();
    device->setTransform(gfx::TS_PROJECTION, identity);

    device->beginScene();
    {
        // The inner block ends this object's life before endScene, so the saved states and
        // viewport are restored within the scene.
        const OverlayStates overlay(*device);
        device->setTexture(0, m_overlay);
        device->setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
        device->setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
        device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
        device->setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        device->setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
        device->setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
        device->setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        device->setRenderState(gfx::RS_ZENABLE, 0);
        device->setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        device->setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        device->setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        device->setFVF(GUI_QUAD_FVF);
        device->setProgram(nullptr);
        device->drawPrimitiveUP(gfx::PT_TRIANGLEFAN, 2, m_quad, sizeof(GuiQuadVertex));
        // Depth testing is not among the states OverlayStates restores, so it is switched on here,
        // whatever it was before.
        device->setRenderState(gfx::RS_ZENABLE, 1);
    }
    device->endScene();
}
