#include "scene/AntiPortal.h"

#include "render/meshes/PolyMesh.h"

namespace
{
Vector3 clipXYW(const Vector3& p, const Matrix& m)
{
    const Vector4 c = Vector3::transform(p, m);
    return {c.x, c.y, c.w};
}

Vector3 unitOrZero(Vector3 v)
{
    v.normalize();
    return v;
}
}

AntiPortal::AntiPortal(SceneBase* scene, int32_t id) : Object(scene, id)
{
    clipNormals.assign(4, Vector3{0.0f, 0.0f, 0.0f});
}

bool AntiPortal::buildVolume(const Matrix& m)
{
    Mesh* mesh = firstMesh();
    PolyMesh* poly = mesh ? mesh->asPolyMesh() : nullptr;
    if (!poly || poly->polygons.empty())
        return false;
    const MeshPolygon& first = poly->polygons.front();
    if (first.indices.size() < 3)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (first.indices[i] >= poly->pointArray.size())
            return false;
    const Vector3& p0 = poly->pointArray[first.indices[0]];
    const Vector3& p1 = poly->pointArray[first.indices[1]];
    const Vector3& p2 = poly->pointArray[first.indices[2]];
    const Vector3 n = (p2 - p0).cross(p1 - p0);

    // The corners of the box's flat face (once around it as 0, 2, 3, 1)
    // and the facing sign s; a box flat along no axis gives s = 0 and zero
    // normals, which hold nothing.
    static constexpr int FLAT_Z[4] = {0, 2, 4, 6};
    static constexpr int FLAT_X[4] = {0, 1, 2, 3};
    static constexpr int FLAT_Y[4] = {0, 1, 4, 5};
    const Vector3* c = mesh->corners;
    const int* face = FLAT_Z;
    float s = 0.0f;
    if (c[1] == c[0])
    {
        s = n.z >= 0.0f ? 1.0f : -1.0f;
    }
    else if (c[4] == c[0])
    {
        face = FLAT_X;
        s = n.x >= 0.0f ? 1.0f : -1.0f;
    }
    else if (c[2] == c[0])
    {
        face = FLAT_Y;
        s = n.y < 0.0f ? 1.0f : -1.0f;
    }

    apex = {0.0f, 0.0f, 0.0f};
    Vector3 k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = clipXYW(c[face[i]], m);
    clipNormals.resize(4);
    clipNormals[0] = unitOrZero((k[0] - apex).cross(k[2] - apex) * s);
    clipNormals[1] = unitOrZero((k[3] - apex).cross(k[1] - apex) * s);
    clipNormals[2] = unitOrZero((k[2] - apex).cross(k[3] - apex) * s);
    clipNormals[3] = unitOrZero((k[1] - apex).cross(k[0] - apex) * s);
    planeNormal = unitOrZero((k[1] - k[0]).cross(k[2] - k[0]) * s);
    planePoint = clipXYW(p1, m);
    return (apex - planePoint).dot(planeNormal) > 0.000001f;
}

bool AntiPortal::occludesPoint(const Vector4& point) const
{
    const Vector3 p{point.x, point.y, point.w};
    if (clipNormals.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!((p - apex).dot(clipNormals[i]) > 0.0f))
            return false;
    return (p - planePoint).dot(planeNormal) < 0.0f;
}

bool AntiPortal::occludesBox(const Vector4 corners[8]) const
{
    for (int i = 0; i < 8; ++i)
        if (!occludesPoint(corners[i]))
            return false;
    return true;
}
