#pragma once

#include "animation/Envelope.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

#include <gtest/gtest.h>
#include <memory>

// A linear envelope from (t0, v0) to (t1, v1), continued linearly both ways.
inline std::unique_ptr<DynamicValue> linearEnvelope(float t0, float v0, float t1, float v1)
{
    auto e = std::make_unique<Envelope>();
    e->addKeyLinear(t0, v0);
    e->addKeyLinear(t1, v1);
    e->preBehaviour = Envelope::BEHAVIOUR_LINEAR;
    e->postBehaviour = Envelope::BEHAVIOUR_LINEAR;
    return e;
}

inline void expectMatrixNear(const Matrix& actual, const Matrix& expected, float eps = 2e-6f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], eps) << "element " << i;
}

inline void expectVectorNear(const Vector3& actual, const Vector3& expected, float eps = 2e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

#include "render/meshes/PartigonMesh.h"

// A mesh without geometry whose bounding box runs from lo to hi.
inline std::unique_ptr<PartigonMesh> boxMesh(const Vector3& lo, const Vector3& hi, int32_t layer = 0)
{
    auto mesh = std::make_unique<PartigonMesh>(nullptr, nullptr);
    const Vector3 points[2] = {lo, hi};
    mesh->computeBoundingSphere(points, 2);
    mesh->layerNumber = layer;
    return mesh;
}

#include "render/meshes/PolyMesh.h"
#include "render/textures/Texture.h"

#include <string>
#include <utility>
#include <vector>

// A polygon mesh over given points and polygons (point indices each), with
// its bounds computed; it has no object file and is never built.
class StandInPolyMesh : public PolyMesh
{
public:
    StandInPolyMesh(std::vector<Vector3> points, const std::vector<std::vector<uint32_t>>& polygonIndices)
        : PolyMesh(nullptr, nullptr, makePolygons(polygonIndices), std::move(points))
    {
        prepare();
    }

private:
    static std::vector<MeshPolygon> makePolygons(const std::vector<std::vector<uint32_t>>& polygonIndices)
    {
        std::vector<MeshPolygon> polygons;
        for (const std::vector<uint32_t>& indices : polygonIndices)
        {
            MeshPolygon p;
            p.indices = indices;
            polygons.push_back(std::move(p));
        }
        return polygons;
    }
};

// Names written by the destructors of logging stand-ins, in order.
using DestructionLog = std::vector<std::string>;

// A texture that writes its name into a log when it is deleted.
class LoggedTexture : public Texture
{
public:
    LoggedTexture(DestructionLog* log, const std::string& textureName) : Texture(nullptr, 0), m_log(log)
    {
        name = textureName;
    }
    ~LoggedTexture() override { m_log->push_back(name); }
    Texture* clone() const override { return nullptr; }
    void load() override {}

private:
    DestructionLog* m_log;
};
