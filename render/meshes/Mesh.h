#pragma once

#include "foundation/RefCountBase.h"
#include "foundation/Vector.h"
#include "render/EngineResource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Engine;
class LWObjectFile;
class MeshOwner;
class MirrorNode;
class Node;
class PolyMesh;
struct Matrix;

// The base of every drawable geometry: its name, its bounding box with the
// enclosing sphere, and the links to the renderer and to the object file
// whose surface table its polygons index. An object builds a mesh once, then
// each frame resets and projects its bounds and renders it.
class Mesh : public EngineResource
{
public:
    // The offsets of a LightWave morph map, carried from the loader; the
    // engine never morphs, so nothing reads them.
    class MorphMap : public RefCountBase
    {
    public:
        std::string name;
        std::vector<float> pointValues;
        std::vector<float> polygonValues;
    };

    Mesh(Engine* engine, LWObjectFile* owner) : engine(engine), owner(owner) {}
    // `points` may point into the mesh's own arrays: a copy would share them.
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // The polygon-mesh family returns itself, every other kind null.
    virtual PolyMesh* asPolyMesh() { return nullptr; }
    // Creates what drawing needs, once; true when the mesh is ready to draw.
    // The object passes 1.
    virtual bool build(int32_t flag) = 0;
    // Computes the vertex data that picking and mirrors use (`points`).
    virtual void prepareVertices() = 0;
    // Start of a frame's bounds measurement.
    virtual void resetBounds() { detailChosen = 0; }
    // Each box corner (x, y, z, 1) × m, all four components, no division.
    virtual void transformBounds(const Matrix& m, Vector4 out[8]) const;
    // Draws the mesh for the object at time t seen from the view, at the
    // distance from the view that chose this level of detail. The view is
    // only handed on (to the reflection renderer); wire meshes draw for
    // the node they were made for and need no object.
    virtual void render(double t, MeshOwner* object, Node* view, float distance) = 0;
    // The point array (`points`).
    virtual Vector3* getVertices(double t) = 0;

    // The box over the points and the sphere around it; no points leave the
    // bounds as they were.
    void computeBoundingSphere(const Vector3* pointArray, size_t count);
    // Distance from p to the nearest point of the bounding sphere's surface,
    // positive inside as outside.
    float distanceToBoundingSphere(const Vector3& p) const;

    Engine* engine;
    // The loaded object file whose surface table the polygons index.
    LWObjectFile* owner;
    uint8_t boundsValid = 0;
    // Corner i takes x from the maximum when bit 2 of i is set, y when bit 1
    // is set, z when bit 0 is set: corner 0 is the minimum, corner 7 the
    // maximum.
    Vector3 corners[8] = {};
    Vector3 center = {0.0f, 0.0f, 0.0f};
    // Distance from the centre to the maximum corner.
    float radius = 0.0f;
    // Polygon corners in all (polygon-mesh family).
    int32_t numVertices = 0;
    // The mesh's layer in its object file.
    int32_t layerNumber = -1;
    // Some polygon uses a transparent surface: the loader sets it, the
    // scene's sort reads it.
    bool hasTransparency = false;
    std::string name;
    uint8_t built = 0;
    // Set once a frame's level of detail has been chosen.
    uint8_t detailChosen = 0;
    // Render calls of this mesh in progress.
    int32_t renderNesting = 0;
    // Points for picking and mirror planes; null until prepared. Not owned.
    Vector3* points = nullptr;
    // The mirrored view of a reflection being rendered, else null.
    MirrorNode* mirrorView = nullptr;
};
