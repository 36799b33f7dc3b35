#pragma once

#include "foundation/Vector.h"
#include "render/meshes/Mesh.h"
#include "render/meshes/MeshBone.h"
#include "render/meshes/VertexMap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class File;
class PolyMesh;
class StaticSubset;
class Surface;
class Texture;
struct MirrorView;

// One polygon of a loaded layer.
struct MeshPolygon
{
    // One point index per corner, in the polygon's order.
    std::vector<uint32_t> indices;
    // Index into the owner's surface table.
    int32_t surfaceIndex = 0;
    // Position of the polygon in the layer as loaded, before any polygon
    // was dropped: the key of per-polygon vertex-map values. −1 until set;
    // the build then takes the polygon's position in the array it is given.
    int32_t polygonIndex = -1;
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
    // Names the point the corner lies at (the build gives its index in the
    // point array): only corners of the same point weld.
    int32_t sharedVertex = 0;
    // Positions in the mesh's bone list, strongest first, and their weights.
    uint8_t boneIndices[4] = {};
    float boneWeights[4] = {};
};

// The mesh of one layer of a loaded LightWave object: its points and its
// polygons, each naming a surface of the owner's table, and the bones that
// deform it. The build turns the polygons into one draw batch per surface,
// once:
// - polygons no batch could draw are dropped;
// - each polygon is cut into triangles, with a reversed copy for a back
//   surface or a double-sided surface;
// - each corner becomes a vertex with its face normal, smoothed with the
//   other corners at its point by the surfaces' smoothing angles;
// - the surfaces compute texture coordinates and colours, the bones their
//   weights;
// - per surface, equal vertices at a point are welded and the triangles
//   go into a `StaticSubset`, whose device buffers are then made.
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

    // Render calls in progress that passed the depth test: 1 in an ordinary
    // draw, 2 inside a mirror's reflection. A mirror is drawn as a mirror
    // only at level 1, and nothing is drawn at a third level. One thread
    // draws, and every mesh shares it.
    static int32_t mirrorRecursionLevel;
    // The most threads a build takes; 0 leaves it to the machine (up to 8).
    // The batches do not depend on it: tests vary it to show so.
    static std::atomic<unsigned> buildThreadLimit;

    // Bones beyond these do not weight the vertices; and a vertex keeps at
    // most the strongest four.
    static constexpr int32_t MAX_BONES = 24;
    static constexpr int32_t MAX_WEIGHTS = 4;

    // Takes both arrays over.
    PolyMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons, std::vector<Vector3> pointArray);
    ~PolyMesh() override;

    PolyMesh* asPolyMesh() override { return this; }
    // True when every batch has its device buffers. A build that failed
    // (a buffer could not be made) makes only what is missing when called
    // again.
    bool build(int32_t flag) override;
    // Computes the bounds and points `points` at the point array, once.
    void prepareVertices() override;
    // Draws the batches for the object at t, each by the pass it belongs
    // to: in the bake pass only the surfaces of the engine's bake tag; in
    // the shadow pass (shader path) only for an object that casts shadows;
    // a planar mirror (reflectivity, reflection option 0) through the
    // stencil with its reflection; a surface of transparency 1 without a
    // TRAN layer not at all; every other defined surface plainly.
    void render(double t, MeshOwner* object, Node* view, float distance) override;
    Vector3* getVertices(double) override { return points; }

    // The bounding box and sphere of the point array.
    void prepare();
    // Everything of the build but the device buffers: the batches, filled.
    // Runs once.
    void makeSubsets();
    // Drops the polygons that no batch could draw: fewer than 3 corners, a
    // surface index without a surface, a point index without a point.
    void removeDegeneratePolygons();
    // Weights every vertex by the first `MAX_BONES` bones, the strongest
    // `weightsPerVertex` kept and normalised; sets `weightsPerVertex`.
    void computeBoneWeights(std::span<PolyMeshVertex> vertices);
    // The surface of the owner's table at `index`, or null.
    Surface* surfaceAt(int32_t index) const;

    int32_t pointCount() const { return int32_t(pointArray.size()); }
    int32_t polygonCount() const { return int32_t(polygons.size()); }

    // The layer's points; never resized after construction, since `points`
    // may point into it.
    std::vector<Vector3> pointArray;
    std::vector<MeshPolygon> polygons;
    // Owned; the first `MAX_BONES` weight the vertices.
    std::vector<std::unique_ptr<MeshBone>> bones;
    // Falloff exponent code of the bone weights: distance ^ 2^(code − 1).
    int32_t boneFalloff = 0;
    // min(bone count, 4), set by the build.
    int32_t weightsPerVertex = 0;
    // One per surface that has triangles, in surface order.
    std::vector<std::unique_ptr<StaticSubset>> subsets;

private:
    struct BuildData;
    struct MirrorPlane;

    // The stencil, depth-clear, reflection and surface draws of one mirror
    // batch at recursion level `level`.
    void renderMirror(StaticSubset& subset, int32_t level, double t, MeshOwner* object, Node* view);
    // The world-space plane of the object's first mesh; false when its
    // points lie on one line.
    bool mirrorPlane(double t, MeshOwner* object, MirrorPlane& plane);
    // The reflection's culling volume from this mesh's outline.
    void mirrorOutline(const Matrix& world, MirrorView& mirror) const;

    void triangulate(BuildData& data) const;
    void smoothNormals(BuildData& data) const;
    // The vertices of polygon p's corners, complete: position, smoothed
    // normal, texture coordinates, colour, bone weights; added to `out`.
    void makeCornerVertices(const BuildData& data, uint32_t p, std::vector<PolyMeshVertex>& out);
    void createSubsets(BuildData& data);
    struct WeldBlock;
    // Makes the corner vertices of `count` triangles for the weld, each
    // corner given to one of `parts` welders by its point; without a list
    // the triangles from `first` on, in order.
    void makeWeldBlock(const BuildData& data, const uint32_t* triangles, size_t first, size_t count,
                       unsigned parts, WeldBlock& block);
    // Welds the corners of the surface's triangles, given in draw order (or
    // without a list the triangles from the first, in order), and adds the
    // vertices and the triangles that remain to its batch.
    void weldSurface(const BuildData& data, Surface* surface, const uint32_t* triangles, size_t count,
                     StaticSubset& subset, WeldBlock* ring);
    // Sets `weightsPerVertex` and gives the rest data of the weighting
    // bones and the weights' exponent, for `weighVertices`.
    void prepareBoneWeights(std::vector<BoneRestData>& rest, double& exponent);
    void weighVertices(const std::vector<BoneRestData>& rest, double exponent,
                       std::span<PolyMeshVertex> vertices) const;

    bool m_subsetsMade = false;
};

// A polygon mesh whose build makes its batches but never their device
// buffers, so it draws nothing. Nothing constructs one.
class SemiRegMesh : public PolyMesh
{
public:
    using PolyMesh::PolyMesh;
    bool build(int32_t flag) override;

    int32_t reserved = 0;
};

// The texture of `list` whose name is `name` exactly; else an image texture
// made on `engine` from the file `name` found through a clone of `source`,
// loaded and appended to `list`. Null when the file cannot be read: nothing
// is added then.
Texture* findOrLoadImageTexture(Engine* engine, const File& source, std::vector<std::unique_ptr<Texture>>& list,
                                const std::string& name);

// The area of the plane triangle (a, b, c), each point (x, y), by Heron's
// formula: 0 for points on one line.
float triangleArea2D(const float a[2], const float b[2], const float c[2]);
// The axis of the largest absolute component: 1 for x, 2 for y, 0 for z;
// x wins a tie, then y.
int32_t dominantAxis(const Vector3& v);
// (b − a) × (c − a), not normalised.
Vector3 triangleNormal(const Vector3& a, const Vector3& b, const Vector3& c);

// Draws the outline of a mirror quad over the engine's current target: the
// edges 0-1, 1-3, 3-2 and 2-0 of the four view-space points and, from each
// edge's midpoint, the edge's vector (in the same order) at half length.
// A view-space point (x, y, z) lands on pixel (W·x/z/2 + W/2, H/2 − H·y/z/2)
// of the W × H back buffer. A line with an end at or behind the eye (z ≤ 0)
// is left out; a depth beyond the far end of the depth range is drawn there.
// Texture stage 0 and the program are unset.
void drawOutlineDiagnostic(Engine& engine, const Vector3 (&points)[4], const Vector3 (&vectors)[4]);
