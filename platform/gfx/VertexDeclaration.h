#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"

#include <vector>

// A vertex layout: elements by stream, offset, type and meaning. Each
// meaning (usage and index) has a fixed attribute location in every GL
// program, so any program can draw any declaration that feeds it.
namespace gfx
{
constexpr uint32_t MAX_VERTEX_ATTRIBUTES = 16;

// The attribute location of a meaning, or -1 when it has none.
int attributeLocation(uint32_t usage, uint32_t usageIndex);
// The GLSL input name bound to a location ("inPosition", "inTexCoord0", …).
const char* attributeName(int location);
// The second name bound to a location that two meanings share, or null:
// "inBinormal" on the location of "inPointSize".
const char* sharedAttributeName(int location);

class VertexDeclaration : public Object
{
public:
    const std::vector<VertexElement>& elements() const { return m_elements; }
    // The element of a meaning, or null.
    const VertexElement* find(uint32_t usage, uint32_t usageIndex) const;
    bool pretransformed() const { return find(DECLUSAGE_POSITIONT, 0) != nullptr; }
    uint32_t fvf() const { return m_fvf; }  // 0 unless made from an FVF code
    // Bytes per vertex of stream 0.
    uint32_t stride(uint32_t stream = 0) const;

    // Reads elements up to `DECL_END`; null for an invalid declaration.
    static VertexDeclaration* create(const VertexElement* elements);
    // The declaration an FVF code stands for; null for an invalid code.
    static VertexDeclaration* fromFVF(uint32_t fvf);

private:
    VertexDeclaration() = default;
    std::vector<VertexElement> m_elements;
    uint32_t m_fvf = 0;
};

// Bytes of one element of a type (0 for an unknown type).
uint32_t declTypeSize(uint32_t type);
}
