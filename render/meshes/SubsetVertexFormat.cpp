/*
 * Computes the byte layout of a batch's vertices and writes vertices in it. The constructor walks
 * the parts in order, adding up offsets and widths, then has `elements` describe the result for
 * each device's declaration. `fill` places the data by the same offsets. A change to the order or
 * width of a part must be made in all three, or the device reads the wrong bytes.
 */
#include "render/meshes/SubsetVertexFormat.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/meshes/PolyMesh.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t COLOR_OFFSET = 24;
// Position of the BUMP count in `Surface::channelCounts`.
constexpr int BUMP_SLOT = 4;
}

// On the shader path, with vertex colour, a bump layer of 2 floats, an animated layer of 3 and two
// bone weights, the sets start at 28 and 36, the tangent frame at 48 and the blend data at 96, and
// the stride is 108.
SubsetVertexFormat::SubsetVertexFormat(Engine* engine, const Surface& surface, int32_t boneWeights)
    : engine(engine), softwareProcessing(engine && !engine->hwVertexShaders)
{
    const bool shaderPath = engine && !engine->fixedFunction;
    texCoordSets = std::clamp(surface.numActiveLayers, 0, int32_t(Surface::MAX_ACTIVE_LAYERS));
    // Needs at least one set, because the frame is computed from a set's u.
    tangentFrame = shaderPath && surface.channelCounts[BUMP_SLOT] >= 1 && texCoordSets > 0;
    color = !surface.vertexColorMaps.empty();
    boneWeightCount = shaderPath ? std::clamp(boneWeights, 0, 4) : 0;

    uint32_t offset = color ? COLOR_OFFSET + 4 : COLOR_OFFSET;
    m_texCoordOffset = offset;
    bool bumpSetFound = false;
    for (int32_t i = 0; i < texCoordSets; ++i)
    {
        const TextureLayer* layer = surface.activeLayers[i];
        m_texCoordWidths[i] = layer && layer->isTransformAnimated() ? 3 : 2;
        lastTexCoordOffset = offset;
        // The bump layers bend the normal in the frame of the first one's set.
        if (!bumpSetFound)
            tangentTexCoordOffset = offset;
        // Updated after the offset is taken, so the first bump layer's own offset is kept and
        // later sets no longer change it. For plain, bump, plain at 24, 32 and 40 it stays 32.
        bumpSetFound = bumpSetFound || (layer && layer->channel == TextureLayer::CHANNEL_BUMP);
        offset += 4u * m_texCoordWidths[i];
    }
    tangentFrameOffset = offset;
    if (tangentFrame)
        offset += TANGENT_FRAME_BYTES;
    m_blendOffset = offset;
    if (boneWeightCount > 0)
        offset += 4 + 4u * uint32_t(boneWeightCount);
    stride = offset;

    // Reads the members set above, so it has to come after the last offset is known.
    const std::vector<gfx::VertexElement> list = elements();
    const size_t devices = engine ? engine->devices.size() : 0;
    declarations.resize(devices);
    for (size_t i = 0; i < devices; ++i)
    {
        gfx::VertexDeclaration* declaration = nullptr;
        if (gfx::Device* device = engine->devices[i])
            device->createVertexDeclaration(list.data(), &declaration);
        declarations[i].reset(declaration);
    }
}

std::vector<gfx::VertexElement> SubsetVertexFormat::elements() const
{
    std::vector<gfx::VertexElement> list;
    auto add = [&](uint32_t offset, uint8_t type, uint8_t usage, uint8_t index) {
        // The two fixed zeros are the stream number and the default tessellation method.
        list.push_back({0, uint16_t(offset), type, 0, usage, index});
    };
    add(0, gfx::DECLTYPE_FLOAT3, gfx::DECLUSAGE_POSITION, 0);
    add(12, gfx::DECLTYPE_FLOAT3, gfx::DECLUSAGE_NORMAL, 0);
    if (color)
        add(COLOR_OFFSET, gfx::DECLTYPE_D3DCOLOR, gfx::DECLUSAGE_COLOR, 0);
    uint32_t offset = m_texCoordOffset;
    for (int32_t i = 0; i < texCoordSets; ++i)
    {
        const uint8_t type = m_texCoordWidths[i] == 3 ? gfx::DECLTYPE_FLOAT3 : gfx::DECLTYPE_FLOAT2;
        add(offset, type, gfx::DECLUSAGE_TEXCOORD, uint8_t(i));
        offset += 4u * m_texCoordWidths[i];
    }
    if (tangentFrame)
    {
        add(tangentFrameOffset, gfx::DECLTYPE_FLOAT3, gfx::DECLUSAGE_TANGENT, 0);
        add(tangentFrameOffset + 12, gfx::DECLTYPE_FLOAT3, gfx::DECLUSAGE_BINORMAL, 0);
    }
    if (boneWeightCount > 0)
    {
        add(m_blendOffset, gfx::DECLTYPE_UBYTE4, gfx::DECLUSAGE_BLENDINDICES, 0);
        // The FLOAT1 to FLOAT4 types are consecutive, so 3 weights give FLOAT3.
        add(m_blendOffset + 4, uint8_t(gfx::DECLTYPE_FLOAT1 + boneWeightCount - 1), gfx::DECLUSAGE_BLENDWEIGHT, 0);
    }
    // The device gets only a pointer to the list and finds its length by this element.
    list.push_back(gfx::DECL_END);
    return list;
}

void SubsetVertexFormat::fill(const PolyMeshVertex& vertex, uint8_t* out) const
{
    // The frame bytes are not written below, and `StaticSubset::computeTangentFrames` adds onto
    // them, so they must start at zero.
    std::memset(out, 0, stride);
    std::memcpy(out, &vertex.position, 12);
    std::memcpy(out + 12, &vertex.normal, 12);
    if (color)
        std::memcpy(out + COLOR_OFFSET, &vertex.color, 4);
    uint8_t* p = out + m_texCoordOffset;
    for (int32_t i = 0; i < texCoordSets; ++i)
    {
        // A set of 2 floats takes u and v and drops the third coordinate.
        std::memcpy(p, &vertex.uvw[i], 4u * m_texCoordWidths[i]);
        p += 4u * m_texCoordWidths[i];
    }
    if (boneWeightCount > 0)
    {
        // All four index bytes are copied, as UBYTE4 has a fixed size, but only as many weights as
        // the layout holds.
        std::memcpy(out + m_blendOffset, vertex.boneIndices, 4);
        std::memcpy(out + m_blendOffset + 4, vertex.boneWeights, 4u * uint32_t(boneWeightCount));
    }
}
