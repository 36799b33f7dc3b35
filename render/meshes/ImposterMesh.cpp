#include "render/meshes/ImposterMesh.h"

#include "foundation/File.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/textures/Image.h"
#include "render/textures/ImageTexture.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace
{
constexpr uint32_t BUFFER_BYTES = uint32_t(ImposterMesh::MAX_IMPOSTERS) * Imposter::VERTICES * sizeof(Imposter::Vertex);
// The frame textures are staged, mipmapped and keep their colour.
constexpr uint32_t FRAME_TEXTURE_FLAGS = TEXTURE_STAGED | TEXTURE_MIPMAPPED | TEXTURE_COLOR;
constexpr const char* VIEW_NAMES[3] = {"hinten", "vorne", "rechts"};

// A random number of the runtime's stream divided by 2^15 or 2^14.
float randomUnit()
{
    return float(runtimeRand()) / 32768.0f;
}

// The device states the crowd's draw sets, read before and written back
// after, so that later draws find them as they were.
class SavedStates
{
public:
    explicit SavedStates(gfx::Device& device) : m_device(device)
    {
        for (size_t i = 0; i < std::size(RENDER_STATES); ++i)
            device.getRenderState(RENDER_STATES[i], &m_render[i]);
        for (size_t i = 0; i < std::size(STAGE_STATES); ++i)
            device.getTextureStageState(STAGE_STATES[i].first, STAGE_STATES[i].second, &m_stage[i]);
        device.getTexture(0, &m_texture);
    }
    ~SavedStates()
    {
        for (size_t i = 0; i < std::size(RENDER_STATES); ++i)
            m_device.setRenderState(RENDER_STATES[i], m_render[i]);
        for (size_t i = 0; i < std::size(STAGE_STATES); ++i)
            m_device.setTextureStageState(STAGE_STATES[i].first, STAGE_STATES[i].second, m_stage[i]);
        m_device.setTexture(0, m_texture);
        if (m_texture)
            m_texture->release();
    }
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;

private:
    static constexpr uint32_t RENDER_STATES[] = {
        gfx::RS_ZENABLE,          gfx::RS_ZWRITEENABLE, gfx::RS_CULLMODE,      gfx::RS_ALPHABLENDENABLE,
        gfx::RS_SRCBLEND,         gfx::RS_DESTBLEND,    gfx::RS_ALPHATESTENABLE, gfx::RS_ALPHAFUNC,
        gfx::RS_ALPHAREF,         gfx::RS_LIGHTING,
    };
    static constexpr std::pair<uint32_t, uint32_t> STAGE_STATES[] = {
        {0, gfx::TSS_TEXCOORDINDEX}, {0, gfx::TSS_COLOROP},   {0, gfx::TSS_COLORARG1},
        {0, gfx::TSS_COLORARG2},     {0, gfx::TSS_ALPHAOP},   {0, gfx::TSS_ALPHAARG1},
        {0, gfx::TSS_ALPHAARG2},     {0, gfx::TSS_TEXTURETRANSFORMFLAGS}, {1, gfx::TSS_COLOROP},
    };

    gfx::Device& m_device;
    uint32_t m_render[std::size(RENDER_STATES)] = {};
    uint32_t m_stage[std::size(STAGE_STATES)] = {};
    gfx::BaseTexture* m_texture = nullptr;
};

void setDrawStates(gfx::Device& device)
{
    device.setRenderState(gfx::RS_ZENABLE, 1);
    device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    // The figures' outlines come from the texture's alpha.
    device.setRenderState(gfx::RS_ALPHATESTENABLE, 1);
    device.setRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
    device.setRenderState(gfx::RS_ALPHAREF, 127);
    // The vertex colour is the tint as it stands.
    device.setRenderState(gfx::RS_LIGHTING, 0);
    device.setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    device.setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
    device.setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    device.setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device.setTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}
}

ImposterMesh::ImposterMesh(Engine* engine) : engine(engine)
{
}

ImposterMesh::~ImposterMesh()
{
    if (walkMap)
        walkMap->release();
}

bool ImposterMesh::loadFigureType(const char* directory, File& file, const char* type)
{
    auto figure = std::make_unique<FigureType>();
    figure->name = type;
    Imposter::Frames* frames[3] = {&figure->back, &figure->front, &figure->right};
    for (int i = 0; i < Imposter::FRAME_COUNT; ++i)
        for (int view = 0; view < 3; ++view)
        {
            const std::string name =
                formatStatic("%s%s_%s_%04d.pcx", directory ? directory : "", type, VIEW_NAMES[view], i);
            auto texture = std::make_unique<ImageTexture>(engine, FRAME_TEXTURE_FLAGS);
            // Row 0 is the picture's foot, where the quad has v = 0.
            if (!texture->setFile(name.c_str(), file, true))
            {
                reportError(REPORT_LOAD, formatStatic("Imposter figure \"%s\" left out: \"%s\" cannot be read\n",
                                                      type, name.c_str()));
                return false;
            }
            // Without a renderer there is nothing to upload to.
            if (engine)
                texture->load();
            (*frames[view])[size_t(i)] = texture.get();
            figure->textures[view][size_t(i)] = std::move(texture);
        }
    types.push_back(std::move(figure));
    return true;
}

bool ImposterMesh::load(const char* directory, File& file)
{
    const std::string prefix = directory ? directory : "";
    // Loaded once: a second call only makes what is missing.
    if (types.empty())
        for (const char* type : FIGURE_TYPES)
            loadFigureType(prefix.c_str(), file, type);
    if (!walkMap)
    {
        const std::string mapName = prefix + WALK_MAP;
        // Held bottom row first: row 0 is z = −11, the picture seen from above.
        walkMap = loadImage(mapName.c_str(), file, true);
        if (!walkMap)
            reportError(REPORT_LOAD, formatStatic("Imposter walk map \"%s\" cannot be read\n", mapName.c_str()));
    }
    if (engine)
    {
        m_vertexBuffers.resize(engine->devices.size());
        const uint32_t usage = gfx::USAGE_WRITEONLY | gfx::USAGE_DYNAMIC |
                               (engine->hwTransformAndLight ? 0u : uint32_t(gfx::USAGE_SOFTWAREPROCESSING));
        for (size_t d = 0; d < engine->devices.size(); ++d)
        {
            gfx::Device* device = engine->devices[d];
            if (!device || m_vertexBuffers[d])
                continue;
            // The layer keeps buffers of every pool across a device reset.
            gfx::VertexBuffer* buffer = nullptr;
            device->createVertexBuffer(BUFFER_BYTES, usage, Imposter::VERTEX_FVF, gfx::POOL_DEFAULT, &buffer);
            m_vertexBuffers[d].reset(buffer);
        }
    }
    return walkMap && !types.empty();
}

void ImposterMesh::populate()
{
    if (!walkMap || types.empty())
        return;
    const int64_t typeCount = int64_t(types.size());
    for (int32_t made = 0; made < POPULATION && imposters.size() < size_t(MAX_IMPOSTERS); ++made)
    {
        Vector3 direction{0.0f, 0.0f, 0.0f};
        direction.z = randomUnit() - 0.5f;
        direction.x = randomUnit() - 0.5f;
        direction.normalize();

        float x = 0.0f, z = 0.0f;
        bool placed = false;
        for (int32_t tries = 0; tries < MAX_PLACE_TRIES && !placed; ++tries)
        {
            z = (float(runtimeRand()) / 16384.0f - 1.0f) * 11.0f;
            x = (float(runtimeRand()) / 16384.0f - 1.0f) * 11.0f;
            placed = !Imposter::isBlocked(*walkMap, x, z);
        }
        if (!placed)
        {
            reportError(REPORT_LOAD, "No free place for imposters on the walk map\n");
            return;
        }

        // Each type an equal share of the random numbers.
        const int64_t k = std::min<int64_t>(int64_t(runtimeRand()) * typeCount / 32768, typeCount - 1);
        const int b1 = runtimeRand() & 0xFF, b2 = runtimeRand() & 0xFF, b3 = runtimeRand() & 0xFF;
        constexpr float BYTE_SHARE = 0.0013020834f;  // 1/768
        const Color4f tint{float(b3) * BYTE_SHARE + 0.625f, float(b2) * BYTE_SHARE + 0.625f,
                           float(b1) * BYTE_SHARE + 0.625f, 1.0f};
        const float speed = float(runtimeRand()) * 2.0324707e-05f + 0.25f;
        const int32_t number = int32_t(imposters.size());
        imposters.push_back(std::make_unique<Imposter>(types[size_t(k)]->views(), tint, direction * speed,
                                                       Vector3{x, 0.0f, z}, number));
    }
}

void ImposterMesh::render(const Matrix& cameraWorld, double t, double dt)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    const int32_t d = engine ? engine->currentDevice : -1;
    gfx::VertexBuffer* buffer =
        d >= 0 && size_t(d) < m_vertexBuffers.size() ? m_vertexBuffers[size_t(d)].get() : nullptr;
    if (!device || !buffer || imposters.empty())
        return;
    const size_t count = std::min(imposters.size(), size_t(MAX_IMPOSTERS));

    // The frame each figure shows, before it steps.
    m_shown.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Imposter& imposter = *imposters[i];
        const Imposter::Frames* frames = imposter.selectView(cameraWorld);
        m_shown[i] = frames ? (*frames)[size_t(imposter.frameAt(t))] : nullptr;
    }
    // Grouped by texture, in imposter order within a group, so that each
    // frame texture is one draw.
    m_order.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_order[i] = uint32_t(i);
    std::stable_sort(m_order.begin(), m_order.end(),
                     [&](uint32_t a, uint32_t b) { return std::less<Texture*>()(m_shown[a], m_shown[b]); });

    Matrix inverse;
    matrixInverseAffine(&inverse, cameraWorld);
    void* data = nullptr;
    const uint32_t bytes = uint32_t(count * Imposter::VERTICES * sizeof(Imposter::Vertex));
    const bool written = buffer->lock(0, bytes, &data, gfx::LOCK_DISCARD) == gfx::OK && data;
    if (written)
    {
        Imposter::Vertex* v = static_cast<Imposter::Vertex*>(data);
        for (size_t k = 0; k < count; ++k)
            imposters[m_order[k]]->updateCorners(cameraWorld, inverse, v + k * Imposter::VERTICES);
        buffer->unlock();
    }
    // Every figure walks, in order, whether or not it was drawn.
    for (size_t i = 0; i < count; ++i)
        imposters[i]->step(walkMap, dt);
    if (!written)
        return;

    EffectParameters& parameters = *engine->effectParameters;
    const Matrix savedWorld = parameters.world, savedView = parameters.view;
    {
        SavedStates saved(*device);
        // The quads are in camera space already.
        parameters.setWorld(Matrix::identity());
        parameters.setView(Matrix::identity());
        device->setProgram(nullptr);
        device->setFVF(Imposter::VERTEX_FVF);
        device->setStreamSource(0, buffer, 0, sizeof(Imposter::Vertex));
        setDrawStates(*device);
        for (size_t first = 0; first < count;)
        {
            Texture* texture = m_shown[m_order[first]];
            size_t last = first + 1;
            while (last < count && m_shown[m_order[last]] == texture)
                ++last;
            // A figure without frames has nothing to show.
            if (texture)
            {
                device->setTexture(0, texture->getTexture(t));
                device->drawPrimitive(gfx::PT_TRIANGLELIST, uint32_t(first * Imposter::VERTICES),
                                      uint32_t(2 * (last - first)));
                engine->frameCounters.drawCalls += 1;
                engine->frameCounters.primitives += int32_t(2 * (last - first));
            }
            first = last;
        }
    }
    parameters.setWorld(savedWorld);
    parameters.setView(savedView);
}
