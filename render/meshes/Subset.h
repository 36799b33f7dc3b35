#pragma once

#include "platform/gfx/Buffer.h"
#include "render/EngineResource.h"
#include "render/meshes/SubsetVertexFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class Mesh;
class ShaderPair;
class Surface;
struct PolyMeshVertex;

// One draw batch of a mesh: the triangles of one surface with their
// vertices, held on every device of the engine as a vertex buffer and an
// index buffer, drawn with the batch's vertex declaration.
class Subset : public EngineResource
{
public:
    Subset(Engine* engine, Mesh* mesh, Surface* surface);
    ~Subset() override;
    Subset(const Subset&) = delete;
    Subset& operator=(const Subset&) = delete;

    // Draws the batch on the engine's current device with the pair:
    // `setRenderStates`, then `apply`, then `setTextures` when `apply`
    // succeeded, else a fixed-function set-up with no program; then one
    // indexed draw, counted in the engine's frame counters. Nothing is
    // drawn without a pair or before the batch is built for the device.
    virtual void render(ShaderPair* pair, double t);
    // Creates the device buffers; false when one cannot be made.
    virtual bool build() = 0;
    // Appends vertices (written in the batch's layout); false once built.
    virtual bool addVertices(const PolyMeshVertex* vertices, int32_t count) = 0;
    // Appends indices, three per triangle and relative to the batch's first
    // vertex; false once built.
    virtual bool addTriangles(const uint32_t* indices, int32_t count) = 0;
    virtual bool query() = 0;

    Engine* engine;
    // The owning mesh.
    Mesh* mesh;
    Surface* surface;
    uint32_t primitiveCount = 0;
    // 0 until the first triangles, then a triangle list.
    uint32_t primitiveType = 0;
    uint32_t vertexUsage = 0;
    uint32_t numVertices = 0;
    // The vertices in the device layout, until the buffers hold them.
    std::vector<uint8_t> vertexData;
    // One per device; null until built.
    std::vector<DeviceRef<gfx::VertexBuffer>> vertexBuffers;
    uint32_t indexBytes = 0;
    uint32_t indexUsage = 0;
    // FMT_INDEX16 or FMT_INDEX32, chosen by the build.
    uint32_t indexFormat = gfx::FMT_INDEX16;
    uint32_t indexCount = 0;
    // Until the buffers hold them.
    std::vector<uint32_t> indices;
    std::vector<DeviceRef<gfx::IndexBuffer>> indexBuffers;
    std::unique_ptr<SubsetVertexFormat> format;

private:
    // The stages and material of a draw whose pair has no shaders for it.
    void setFixedFunction(gfx::Device& device);
};

// The batch a polygon mesh builds once: filled while not built, then put
// into managed buffers that survive device resets. The memory copies are
// dropped once every device has its buffers.
class StaticSubset : public Subset
{
public:
    // The layout follows the surface and, for a polygon mesh, its bone
    // weights per vertex.
    StaticSubset(Engine* engine, Mesh* mesh, Surface* surface);

    // False when already built. A build that failed on one device makes
    // only what is still missing when it is called again.
    bool build() override;
    bool addVertices(const PolyMeshVertex* vertices, int32_t count) override;
    bool addTriangles(const uint32_t* indices, int32_t count) override;
    bool query() override { return false; }

    // Sums the tangent frame of every vertex over its triangles, from the
    // positions, the normal and the u of the last texture-coordinate set.
    void computeTangentFrames();

    uint8_t built = 0;

private:
    bool buildVertexBuffers();
    bool buildIndexBuffers();
    // The largest index decides between 16 and 32 bits.
    void chooseIndexFormat();

    bool m_framesComputed = false;
};
