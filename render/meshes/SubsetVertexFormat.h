#pragma once

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/VertexDeclaration.h"

#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class Surface;
struct PolyMeshVertex;

// Releases a device object when its holder lets go of it.
struct ReleaseDeviceObject
{
    void operator()(gfx::Object* object) const
    {
        if (object)
            object->release();
    }
};
template <class T>
using DeviceRef = std::unique_ptr<T, ReleaseDeviceObject>;

// The vertex layout of a draw batch, one stream:
//   position FLOAT3, normal FLOAT3 (24 bytes),
//   colour D3DCOLOR when the surface has vertex-colour maps,
//   one texture-coordinate set per active layer of the surface: FLOAT2, or
//     FLOAT3 for a layer whose transform is animated (the shaders project
//     it from the position each frame),
//   the tangent frame on the shader path when the surface has a BUMP layer:
//     48 bytes of four FLOAT3 vectors, of which the first is declared as the
//     tangent and the second as the binormal (the third, their cross
//     product, and the fourth, zero, fill the rest; GL has no attribute
//     locations left for more),
//   blend indices UBYTE4 and 1 to 4 FLOAT blend weights on the shader path
//     when the mesh has bones.
// The fixed-function path never has the tangent frame or the bone weights.
class SubsetVertexFormat
{
public:
    static constexpr uint32_t TANGENT_FRAME_BYTES = 48;

    // Chooses the layout for the surface and creates its declaration on
    // every device of the engine (a device whose declaration cannot be made
    // keeps a null one and draws nothing of the batch).
    SubsetVertexFormat(Engine* engine, const Surface& surface, int32_t boneWeights);
    SubsetVertexFormat(const SubsetVertexFormat&) = delete;
    SubsetVertexFormat& operator=(const SubsetVertexFormat&) = delete;

    // The declaration's elements, ending with the terminating element.
    std::vector<gfx::VertexElement> elements() const;
    // Writes one vertex in this layout (`stride` bytes, the tangent frame zero).
    void fill(const PolyMeshVertex& vertex, uint8_t* out) const;
    // Floats of texture-coordinate set i: 2 or 3.
    uint32_t texCoordWidth(int32_t set) const { return m_texCoordWidths[set]; }

    Engine* engine;
    // Bytes per vertex.
    uint32_t stride = 0;
    // Set when the engine has no hardware vertex shaders.
    bool softwareProcessing = false;
    // One per device of the engine.
    std::vector<DeviceRef<gfx::VertexDeclaration>> declarations;
    // The surface's active layers.
    int32_t texCoordSets = 0;
    bool tangentFrame = false;
    bool color = false;
    int32_t boneWeightCount = 0;
    // Offset of the last texture-coordinate set.
    uint32_t lastTexCoordOffset = 0;
    // Offset of the set whose u the tangent frame follows: the first BUMP
    // layer's (the last set when there is none).
    uint32_t tangentTexCoordOffset = 0;
    uint32_t tangentFrameOffset = 0;

private:
    uint32_t m_texCoordOffset = 0;
    uint32_t m_blendOffset = 0;
    uint8_t m_texCoordWidths[8] = {};
};
