#include "platform/text/Font.h"

#include <algorithm>
#include <cstring>

namespace text
{
namespace
{
// Glyphs per draw call: their vertices are numbered by 16-bit indices. A
// text with more is drawn in several calls.
constexpr uint32_t GLYPHS_PER_DRAW = 16384;

// Pixels to clip space as the fixed-function path maps pretransformed
// vertices. The colour is the same on every vertex of a text, so it is not
// interpolated.
const char* const VERTEX_SHADER =
    "in vec4 inPosition;\n"
    "in vec4 inColor0;\n"
    "in vec4 inTexCoord0;\n"
    "uniform vec4 uViewport;\n"
    "flat out vec4 vColour;\n"
    "out vec2 vTexel;\n"
    "void main()\n"
    "{\n"
    "    vec2 ndc = vec2((inPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
    "                    1.0 - (inPosition.y - uViewport.y) / uViewport.w * 2.0);\n"
    "    gl_Position = glimPosition(vec4(ndc, inPosition.z, 1.0));\n"
    "    vColour = inColor0;\n"
    "    vTexel = inTexCoord0.xy;\n"
    "}\n";

// Glyphs sit on whole pixels, so each pixel reads its texel without
// filtering: no sampler state of the caller's can blur or wrap it.
const char* const FRAGMENT_SHADER =
    "flat in vec4 vColour;\n"
    "in vec2 vTexel;\n"
    "uniform sampler2D uAtlas;\n"
    "out vec4 outColor;\n"
    "void main()\n"
    "{\n"
    "    float coverage = texelFetch(uAtlas, ivec2(floor(vTexel)), 0).a;\n"
    "    outColor = vec4(vColour.rgb, vColour.a * coverage);\n"
    "}\n";

struct RenderState
{
    uint32_t state;
    uint32_t value;
};

constexpr RenderState TEXT_STATES[] = {
    {gfx::RS_ALPHABLENDENABLE, 1},
    {gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA},
    {gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA},
    {gfx::RS_BLENDOP, gfx::BLENDOP_ADD},
    {gfx::RS_SEPARATEALPHABLENDENABLE, 0},
    {gfx::RS_ZENABLE, 0},
    {gfx::RS_ZWRITEENABLE, 0},
    {gfx::RS_STENCILENABLE, 0},
    {gfx::RS_CULLMODE, gfx::CULL_NONE},
    {gfx::RS_FILLMODE, gfx::FILL_SOLID},
    {gfx::RS_COLORWRITEENABLE, 0xF},
};
constexpr size_t TEXT_STATE_COUNT = sizeof TEXT_STATES / sizeof TEXT_STATES[0];

// The device states a text draw changes, taken on construction and put
// back on destruction.
class SavedStates
{
public:
    explicit SavedStates(gfx::Device& device) : m_device(device)
    {
        for (size_t i = 0; i < TEXT_STATE_COUNT; ++i)
            device.getRenderState(TEXT_STATES[i].state, &m_renderStates[i]);
        device.getTexture(0, &m_texture);
        device.getVertexDeclaration(&m_declaration);
        m_program = device.getProgram();
        if (m_program)
            m_program->addRef();
        device.getStreamSource(0, &m_stream, &m_streamOffset, &m_streamStride);
        device.getIndices(&m_indices);
    }

    ~SavedStates()
    {
        for (size_t i = 0; i < TEXT_STATE_COUNT; ++i)
            m_device.setRenderState(TEXT_STATES[i].state, m_renderStates[i]);
        m_device.setTexture(0, m_texture);
        m_device.setVertexDeclaration(m_declaration);
        m_device.setProgram(m_program);
        m_device.setStreamSource(0, m_stream, m_streamOffset, m_streamStride);
        m_device.setIndices(m_indices);
        for (gfx::Object* o : {static_cast<gfx::Object*>(m_texture), static_cast<gfx::Object*>(m_declaration),
                               static_cast<gfx::Object*>(m_program), static_cast<gfx::Object*>(m_stream),
                               static_cast<gfx::Object*>(m_indices)})
            if (o)
                o->release();
    }

    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;

private:
    gfx::Device& m_device;
    uint32_t m_renderStates[TEXT_STATE_COUNT] = {};
    gfx::BaseTexture* m_texture = nullptr;
    gfx::VertexDeclaration* m_declaration = nullptr;
    gfx::Program* m_program = nullptr;
    gfx::VertexBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0;
    uint32_t m_streamStride = 0;
    gfx::IndexBuffer* m_indices = nullptr;
};
}

std::unique_ptr<Font> Font::create(int cellHeight)
{
    std::unique_ptr<FontFace> face = FontFace::createDejaVuSans(cellHeight);
    if (!face)
        return nullptr;
    return std::unique_ptr<Font>(new Font(std::move(face)));
}

Font::Font(std::unique_ptr<FontFace> face) : m_face(std::move(face)), m_atlas(*m_face), m_layout(m_atlas)
{
    m_indices.reserve(size_t(GLYPHS_PER_DRAW) * 6);
    for (uint32_t g = 0; g < GLYPHS_PER_DRAW; ++g)
    {
        const uint16_t v = uint16_t(g * 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            m_indices.push_back(uint16_t(v + i));
    }
}

Font::~Font()
{
    releaseDeviceObjects();
}

void Font::releaseDeviceObjects()
{
    for (DeviceObjects& objects : m_devices)
        freeObjects(objects);
    m_devices.clear();
    m_released = true;
}

bool Font::hasDeviceObjects(const gfx::Device& device) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const DeviceObjects& o) { return o.device == &device && o.atlas; });
}

void Font::freeObjects(DeviceObjects& objects)
{
    if (objects.atlas)
        objects.atlas->release();
    if (objects.program)
        objects.program->release();
    if (objects.declaration)
        objects.declaration->release();
    if (objects.device)
        objects.device->release();
    objects = DeviceObjects{};
}

Font::DeviceObjects* Font::objectsFor(gfx::Device& device)
{
    for (DeviceObjects& objects : m_devices)
        if (objects.device == &device)
            return objects.broken ? nullptr : &objects;
    DeviceObjects& objects = m_devices.emplace_back();
    objects.device = &device;
    device.addRef();
    if (!makeObjects(objects))
    {
        objects.broken = true;
        return nullptr;
    }
    return &objects;
}

bool Font::makeObjects(DeviceObjects& objects)
{
    std::string log;
    if (gfx::failed(objects.device->createProgram(VERTEX_SHADER, FRAGMENT_SHADER, &log, &objects.program)))
        return false;
    objects.viewportUniform = objects.program->find("uViewport");
    objects.declaration = gfx::VertexDeclaration::fromFVF(TEXT_VERTEX_FVF);
    return objects.declaration != nullptr;
}

// Copies the glyph picture into the device's texture when it changed,
// making the texture anew when the picture grew.
bool Font::updateAtlas(DeviceObjects& objects)
{
    if (objects.atlas && objects.atlasVersion == m_atlas.version())
        return true;
    if (objects.atlas && objects.atlasHeight != m_atlas.height())
    {
        objects.atlas->release();
        objects.atlas = nullptr;
    }
    if (!objects.atlas)
    {
        if (gfx::failed(objects.device->createTexture(m_atlas.width(), m_atlas.height(), 1, 0, gfx::FMT_A8,
                                                      gfx::POOL_MANAGED, &objects.atlas)))
        {
            objects.atlas = nullptr;
            return false;
        }
        objects.atlasHeight = m_atlas.height();
    }
    gfx::LockedRect locked{};
    if (gfx::failed(objects.atlas->lockRect(0, &locked, nullptr, gfx::LOCK_DISCARD)))
        return false;
    for (uint32_t y = 0; y < m_atlas.height(); ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch),
                    m_atlas.pixels() + size_t(y) * m_atlas.width(), m_atlas.width());
    objects.atlas->unlockRect(0);
    objects.atlasVersion = m_atlas.version();
    return true;
}

bool Font::drawText(gfx::Device& device, std::string_view text, const gfx::Rect& rect, uint32_t format,
                    uint32_t colour)
{
    if (m_released)
        return false;
    DeviceObjects* objects = objectsFor(device);
    if (!objects)
        return false;
    m_layout.layout(text, rect, format, colour, m_vertices);
    if (m_vertices.empty())
        return true;
    if (!updateAtlas(*objects))
        return false;
    draw(*objects);
    return true;
}

void Font::draw(DeviceObjects& objects)
{
    gfx::Device& device = *objects.device;
    const SavedStates saved(device);
    for (const RenderState& s : TEXT_STATES)
        device.setRenderState(s.state, s.value);
    device.setTexture(0, objects.atlas);
    device.setVertexDeclaration(objects.declaration);
    device.setProgram(objects.program);
    gfx::Viewport viewport;
    device.getViewport(&viewport);
    const float area[4] = {float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)};
    objects.program->setFloats(objects.viewportUniform, area, 4);

    const uint32_t glyphs = uint32_t(m_vertices.size() / 4);
    for (uint32_t first = 0; first < glyphs; first += GLYPHS_PER_DRAW)
    {
        const uint32_t count = std::min(GLYPHS_PER_DRAW, glyphs - first);
        device.drawIndexedPrimitiveUP(gfx::PT_TRIANGLELIST, 0, count * 4, count * 2, m_indices.data(),
                                      gfx::FMT_INDEX16, &m_vertices[size_t(first) * 4], sizeof(TextVertex));
    }
}
}
