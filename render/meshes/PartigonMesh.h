#pragma once

#include "render/meshes/Mesh.h"

// A mesh that stands in a scene without drawing anything: it is ready at
// once and has no vertex data of its own.
class PartigonMesh : public Mesh
{
public:
    using Mesh::Mesh;

    bool build(int32_t) override
    {
        built = 1;
        return true;
    }
    void prepareVertices() override {}
    void render(double, MeshOwner*, Node*, float) override {}
    Vector3* getVertices(double) override { return points; }
};
