#include "platform/gfx/VertexDeclaration.h"

namespace gfx
{
namespace
{
const char* const NAMES[MAX_VERTEX_ATTRIBUTES] = {
    "inPosition", "inBlendWeight", "inBlendIndices", "inNormal",   "inColor0",   "inColor1",
    "inTexCoord0", "inTexCoord1",  "inTexCoord2",    "inTexCoord3", "inTexCoord4", "inTexCoord5",
    "inTexCoord6", "inTexCoord7",  "inTangent",      "inPointSize",
};

// GL has 16 attribute locations and every one has a meaning already. The
// binormal shares the point size's: a declaration never holds both (a
// tangent frame belongs to meshes, a point size to point sprites), and a
// program reads one of the two names at most.
constexpr int BINORMAL_LOCATION = 15;
}

int attributeLocation(uint32_t usage, uint32_t usageIndex)
{
    switch (usage)
    {
    case DECLUSAGE_POSITION:
    case DECLUSAGE_POSITIONT: return usageIndex == 0 ? 0 : -1;
    case DECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
    case DECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
    case DECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
    case DECLUSAGE_COLOR: return usageIndex < 2 ? int(4 + usageIndex) : -1;
    case DECLUSAGE_TEXCOORD: return usageIndex < 8 ? int(6 + usageIndex) : -1;
    case DECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
    case DECLUSAGE_PSIZE: return usageIndex == 0 ? 15 : -1;
    case DECLUSAGE_BINORMAL: return usageIndex == 0 ? BINORMAL_LOCATION : -1;
    default: return -1;
    }
}

const char* attributeName(int location)
{
    return location >= 0 && location < int(MAX_VERTEX_ATTRIBUTES) ? NAMES[location] : "";
}

const char* sharedAttributeName(int location)
{
    return location == BINORMAL_LOCATION ? "inBinormal" : nullptr;
}

uint32_t declTypeSize(uint32_t type)
{
    switch (type)
    {
    case DECLTYPE_FLOAT1: return 4;
    case DECLTYPE_FLOAT2: return 8;
    case DECLTYPE_FLOAT3: return 12;
    case DECLTYPE_FLOAT4: return 16;
    case DECLTYPE_D3DCOLOR:
    case DECLTYPE_UBYTE4:
    case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_FLOAT16_2: return 4;
    case DECLTYPE_SHORT4:
    case DECLTYPE_SHORT4N:
    case DECLTYPE_USHORT4N:
    case DECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

const VertexElement* VertexDeclaration::find(uint32_t usage, uint32_t usageIndex) const
{
    for (const VertexElement& e : m_elements)
        if (e.usage == usage && e.usageIndex == usageIndex)
            return &e;
    return nullptr;
}

uint32_t VertexDeclaration::stride(uint32_t stream) const
{
    uint32_t end = 0;
    for (const VertexElement& e : m_elements)
        if (e.stream == stream && e.offset + declTypeSize(e.type) > end)
            end = e.offset + declTypeSize(e.type);
    return end;
}

VertexDeclaration* VertexDeclaration::create(const VertexElement* elements)
{
    if (!elements)
        return nullptr;
    VertexDeclaration* d = new VertexDeclaration;
    uint32_t locations = 0;
    for (int i = 0; i < 64 && elements[i].stream != 0xFF; ++i)
    {
        const VertexElement& e = elements[i];
        const int location = attributeLocation(e.usage, e.usageIndex);
        // One element per location: meanings that share one exclude each other.
        if (declTypeSize(e.type) == 0 || e.stream >= 16 || location < 0 || (locations >> location & 1))
        {
            delete d;
            return nullptr;
        }
        locations |= 1u << location;
        d->m_elements.push_back(e);
    }
    return d;
}

VertexDeclaration* VertexDeclaration::fromFVF(uint32_t fvf)
{
    std::vector<VertexElement> elements;
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        elements.push_back({0, offset, type, 0, usage, index});
        offset = uint16_t(offset + declTypeSize(type));
    };
    const uint32_t position = fvf & FVF_POSITION_MASK;
    switch (position)
    {
    case FVF_XYZ: add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0); break;
    case FVF_XYZRHW: add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0); break;
    case FVF_XYZW: add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0); break;
    case FVF_XYZB1:
    case FVF_XYZB2:
    case FVF_XYZB3:
    case FVF_XYZB4:
    case FVF_XYZB5:
    {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
        uint32_t betas = (position - FVF_XYZRHW) / 2;  // XYZB1 (6) has one
        // With a LASTBETA flag the last beta is the blend indices, not a weight.
        const bool lastIndices = (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0;
        const uint32_t weights = lastIndices ? betas - 1 : betas;
        if (weights > 0)
            add(uint8_t(DECLTYPE_FLOAT1 + weights - 1), DECLUSAGE_BLENDWEIGHT, 0);
        if (lastIndices)
            add((fvf & FVF_LASTBETA_UBYTE4) ? DECLTYPE_UBYTE4 : DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES, 0);
        break;
    }
    case 0: break;
    default: return nullptr;
    }
    if (fvf & FVF_NORMAL)
        add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0);
    if (fvf & FVF_PSIZE)
        add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0);
    if (fvf & FVF_DIFFUSE)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0);
    if (fvf & FVF_SPECULAR)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1);
    const uint32_t texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return nullptr;
    for (uint32_t i = 0; i < texCount; ++i)
    {
        static const uint8_t TYPES[4] = {DECLTYPE_FLOAT2, DECLTYPE_FLOAT3, DECLTYPE_FLOAT4, DECLTYPE_FLOAT1};
        add(TYPES[(fvf >> (16 + 2 * i)) & 3], DECLUSAGE_TEXCOORD, uint8_t(i));
    }
    elements.push_back(DECL_END);
    VertexDeclaration* d = create(elements.data());
    if (d)
        d->m_fvf = fvf;
    return d;
}
}
