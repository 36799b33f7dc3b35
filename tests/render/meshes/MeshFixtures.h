#pragma once

#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/MeshOwner.h"
#include "render/meshes/PolyMesh.h"
#include "render/meshes/Subset.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace meshtest
{
// Layers only keep the texture pointer and never look through it while a
// mesh builds, so any address stands in for a texture here.
inline Texture* textureStandIn()
{
    static int object;
    return reinterpret_cast<Texture*>(&object);
}

// The object a mesh is drawn for.
class StandInObject : public MeshOwner
{
public:
    Matrix ownerMatrix(double) override { return world; }
    uint32_t ownerShadowOptions() const override { return shadowOptions; }
    Mesh* ownerFirstMesh() override { return firstMesh; }

    Matrix world = Matrix::identity();
    uint32_t shadowOptions = 0;
    Mesh* firstMesh = nullptr;
};

// An object file with surfaces of its own (a meta would own them) and the
// meshes made over it.
struct ObjectFixture
{
    explicit ObjectFixture(Engine* engine, int surfaces = 1) : engine(engine)
    {
        for (int i = 0; i < surfaces; ++i)
            addSurface();
    }

    Surface& addSurface()
    {
        ownSurfaces.push_back(std::make_unique<Surface>(nullptr, "surface"));
        ownSurfaces.back()->defined = true;
        file.surfaces.push_back(ownSurfaces.back().get());
        return *ownSurfaces.back();
    }
    Surface& surface(size_t i) { return *ownSurfaces[i]; }

    // A mesh of this file, owned by the fixture.
    PolyMesh& mesh(std::vector<MeshPolygon> polygons, std::vector<Vector3> points)
    {
        meshes.push_back(std::make_unique<PolyMesh>(engine, &file, std::move(polygons), std::move(points)));
        meshes.back()->layerNumber = 0;
        return *meshes.back();
    }

    Engine* engine;
    LWObjectFile file{nullptr, "fixture.lwo"};
    std::vector<std::unique_ptr<Surface>> ownSurfaces;
    std::vector<std::unique_ptr<PolyMesh>> meshes;
};

inline MeshPolygon polygon(std::vector<uint32_t> indices, int32_t surface = 0)
{
    MeshPolygon p;
    p.indices = std::move(indices);
    p.surfaceIndex = surface;
    return p;
}

// The unit cube from (−0.5, −0.5, −0.5) to (0.5, 0.5, 0.5): 8 points, 6
// quads with outward normals (clockwise seen from outside, as LightWave
// winds them).
inline std::vector<Vector3> cubePoints()
{
    std::vector<Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 4 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 1 ? 0.5f : -0.5f});
    return p;
}

inline std::vector<MeshPolygon> cubePolygons(int32_t surface = 0)
{
    // Bit 2 is x, bit 1 y, bit 0 z.
    return {polygon({0, 2, 6, 4}, surface), polygon({1, 5, 7, 3}, surface), polygon({0, 4, 5, 1}, surface),
            polygon({2, 3, 7, 6}, surface), polygon({0, 1, 3, 2}, surface), polygon({4, 6, 7, 5}, surface)};
}

// Reads the vertices a batch holds before its build.
struct BatchVertex
{
    Vector3 position, normal;
};

inline Vector3 readVector(const uint8_t* p)
{
    Vector3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::vector<BatchVertex> batchVertices(const Subset& s)
{
    std::vector<BatchVertex> out;
    const size_t stride = s.format->stride;
    for (uint32_t i = 0; i < s.numVertices; ++i)
    {
        const uint8_t* v = s.vertexData.data() + stride * i;
        out.push_back({readVector(v), readVector(v + 12)});
    }
    return out;
}

inline uint32_t triangleCount(const PolyMesh& mesh)
{
    uint32_t n = 0;
    for (const auto& s : mesh.subsets)
        n += s->primitiveCount;
    return n;
}
}
