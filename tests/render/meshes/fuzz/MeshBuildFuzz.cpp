#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/meshes/Subset.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Builds a polygon mesh from arbitrary bytes, as a loader that checks
// nothing would hand it over: any floats (not-a-number and infinities
// too), point and surface indices out of range, polygons of any corner
// count, back-surface indices anywhere, bones of any rest data and any
// falloff code. The build runs on both paths, without devices.
//
// Layout: surface count (byte), per surface a flags byte (1 double-sided,
// 2 a vertex-colour map slot), a back-surface index (signed byte) and a
// smoothing cosine (float); point count (byte) and three floats per
// point; polygon count (2 bytes), per polygon its corner count (byte),
// surface index (signed byte) and one byte per point index; bone count
// (byte), falloff code (signed byte), per bone eight floats and a flags
// byte (1 scaled strength, 2 limited range). Missing bytes read as 0.
namespace
{
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    float real()
    {
        uint8_t b[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class FuzzBone : public MeshBone
{
public:
    BoneRestData restData(double) override { return rest; }
    Matrix boneMatrix(double) override { return Matrix::identity(); }
    BoneRestData rest{};
};

void build(const uint8_t* data, size_t size, bool fixedFunction)
{
    Reader in(data, size);
    Engine engine(nullptr);
    engine.fixedFunction = fixedFunction;
    LWObjectFile file(nullptr, "fuzz.lwo");
    std::vector<std::unique_ptr<Surface>> surfaces;
    const int surfaceCount = in.byte() % 5;
    for (int i = 0; i < surfaceCount; ++i)
    {
        surfaces.push_back(std::make_unique<Surface>(nullptr, "fuzz"));
        Surface& s = *surfaces.back();
        const uint8_t flags = in.byte();
        s.doubleSided = flags & 1;
        if (flags & 2)
            s.vertexColorMaps.resize(1);
        s.backSurfaceIndex = int8_t(in.byte());
        s.smoothingCosine = in.real();
        s.defined = true;
        file.surfaces.push_back(&s);
    }
    std::vector<Vector3> points(in.byte());
    for (Vector3& p : points)
        p = {in.real(), in.real(), in.real()};
    std::vector<MeshPolygon> polygons(size_t(in.byte()) | size_t(in.byte()) << 8);
    for (MeshPolygon& polygon : polygons)
    {
        polygon.indices.resize(in.byte() % 40);
        polygon.surfaceIndex = int8_t(in.byte());
        for (uint32_t& index : polygon.indices)
            index = in.byte();
    }
    PolyMesh mesh(&engine, &file, std::move(polygons), std::move(points));
    mesh.layerNumber = 0;
    const int bones = in.byte() % 30;
    mesh.boneFalloff = int8_t(in.byte());
    for (int i = 0; i < bones; ++i)
    {
        auto bone = std::make_unique<FuzzBone>();
        BoneRestData& r = bone->rest;
        r.position = {in.real(), in.real(), in.real()};
        r.direction = {in.real(), in.real(), in.real()};
        r.length = in.real();
        r.strength = in.real();
        const uint8_t flags = in.byte();
        r.scaleStrength = flags & 1;
        r.limitedRange = flags & 2;
        r.inner = in.real();
        r.outer = in.real();
        mesh.bones.push_back(std::move(bone));
    }
    mesh.build(1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    build(data, size, true);
    build(data, size, false);
    return 0;
}
