#include "render/meshes/PolyMesh.h"

PolyMesh::PolyMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons,
                   std::vector<Vector3> pointArray)
    : Mesh(engine, owner), pointArray(std::move(pointArray)), polygons(std::move(polygons))
{
    numVertices = pointCount();
}

void PolyMesh::prepareVertices()
{
    if (points)
        return;
    prepare();
    points = pointArray.data();
}

void PolyMesh::prepare()
{
    computeBoundingSphere(pointArray.data(), pointArray.size());
}
