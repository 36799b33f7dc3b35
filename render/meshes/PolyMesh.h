#pragma once

#include "foundation/Vector.h"
#include "render/meshes/Mesh.h"
#include "render/meshes/VertexMap.h"

#include <cstdint>
#include <vector>

class PolyMesh;

// One polygon of a loaded layer.
struct MeshPolygon
{
    // One point index per corner, in the polygon's order.
    std::vector<uint32_t> indices;
    // Index into the owner's surface table.
    int32_t surfaceIndex = 0;
    // Position of the polygon in the layer as loaded, before degenerate
    // polygons were dropped: the key of per-polygon vertex-map values.
    int32_t polygonIndex = 0;
    // The owning mesh, whose point array gives the corner positions.
    PolyMesh* mesh = nullptr;

    uint32_t cornerCount() const { return uint32_t(indices.size()); }
};

// The working vertex of the polygon-mesh build, one per polygon corner.
struct PolyMeshVertex
{
    static constexpr int MAX_TEXTURE_SETS = 8;

    Vector3 position = {0.0f, 0.0f, 0.0f};
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    // Packed ARGB.
    uint32_t color = 0;
    // (u, v, w) per active texture layer of the surface: set i for slot i.
    Vector3 uvw[MAX_TEXTURE_SETS] = {};
    // The polygon the corner belongs to.
    int32_t polygon = 0;
    // The first vertex that uses the same point.
    int32_t sharedVertex = 0;
    // Positions in the mesh's bone list, strongest first, and their weights.
    uint8_t boneIndices[4] = {};
    float boneWeights[4] = {};
};

// The mesh of one layer of a loaded LightWave object: its points and its
// polygons, each naming a surface. The build into draw batches and the
// drawing come with the mesh build; until then the class stays abstract.
class PolyMesh : public Mesh
{
public:
    // Texture coordinates (u, v, w) per point.
    class UVMap : public VertexMap<3>
    {
    };
    // Colour (r, g, b, a) per point.
    class VertexColorMap : public VertexMap<4>
    {
    };

    // Takes both arrays over.
    PolyMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons, std::vector<Vector3> pointArray);

    PolyMesh* asPolyMesh() override { return this; }
    // Computes the bounds and points `points` at the point array, once.
    void prepareVertices() override;
    Vector3* getVertices(double) override { return points; }

    // The bounding box and sphere of the point array.
    void prepare();

    int32_t pointCount() const { return int32_t(pointArray.size()); }
    int32_t polygonCount() const { return int32_t(polygons.size()); }

    // The layer's points; never resized after construction, since `points`
    // may point into it.
    std::vector<Vector3> pointArray;
    std::vector<MeshPolygon> polygons;
};
