#include "render/meshes/PolyMesh.h"

void PolyMesh::render(double, MeshOwner*, Node*, float)
{
    // Drawing comes with the shader pairs.
}
