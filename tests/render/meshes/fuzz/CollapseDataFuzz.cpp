#include "../../textures/fuzz/MemoryFile.h"
#include "foundation/Report.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PMesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Reads arbitrary bytes as the collapse data after a progressive mesh's
// polygons (any lengths, cut anywhere), then builds the mesh, measures a
// few boxes and chooses a face count, without devices. The first byte
// gives the number of triangles of the mesh.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    reportLevel = 0;
    Engine engine(nullptr);
    LWObjectFile file(nullptr, "fuzz.lwo");
    Surface surface(nullptr, "fuzz");
    surface.defined = true;
    file.surfaces.push_back(&surface);
    std::vector<Vector3> points;
    std::vector<MeshPolygon> polygons;
    for (uint32_t i = 0; i < data[0]; ++i)
    {
        const float x = float(i);
        points.insert(points.end(), {{x, 0, 0}, {x, 1, 0}, {x + 1, 0, 0}});
        MeshPolygon p;
        p.indices = {3 * i, 3 * i + 1, 3 * i + 2};
        polygons.push_back(p);
    }
    MemoryFile stream(data + 1, size - 1);
    stream.open("fuzz.pm");
    PMesh mesh(&engine, &file, std::move(polygons), std::move(points), stream);
    if (mesh.facePermutation.size() > 65535 || mesh.collapseMap.size() > 65535)
        __builtin_trap();
    mesh.build(1);
    mesh.resetBounds();
    Vector4 out[8];
    Matrix m = Matrix::identity();
    m(3, 3) = float(int(size % 5) - 2);
    mesh.transformBounds(m, out);
    mesh.chooseFaceCount();
    if (mesh.currentFaceCount < 0 || mesh.currentFaceCount > mesh.maxFaceCount)
        __builtin_trap();
    return 0;
}
