#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace surfacetest;

// Expected values are worked out by hand from the projection formulas.

namespace
{
constexpr float HALF_PI = 1.5707963267948966f;
const Vector3 UNSET = {-7.0f, -7.0f, -7.0f};

std::unique_ptr<TextureLayer> projected(int32_t projection, int32_t axis = TextureLayer::AXIS_Z,
                                        Vector3 size = {1, 1, 1}, Vector3 center = {0, 0, 0},
                                        Vector3 rotation = {0, 0, 0})
{
    auto layer = imageLayer(TextureLayer::CHANNEL_COLR);
    layer->projection = projection;
    layer->axis = axis;
    const float s[3] = {size.x, size.y, size.z}, c[3] = {center.x, center.y, center.z};
    const float r[3] = {rotation.x, rotation.y, rotation.z};
    for (int i = 0; i < 3; ++i)
    {
        layer->size[i].value = s[i];
        layer->center[i].value = c[i];
        layer->rotation[i].value = r[i];
    }
    return layer;
}

MeshPolygon polygonOf(size_t corners, int32_t polygonIndex = 0)
{
    MeshPolygon p;
    p.indices.resize(corners);
    std::iota(p.indices.begin(), p.indices.end(), 0u);
    p.polygonIndex = polygonIndex;
    return p;
}

std::vector<PolyMeshVertex> verticesAt(const std::vector<Vector3>& positions)
{
    std::vector<PolyMeshVertex> vertices(positions.size());
    for (size_t j = 0; j < positions.size(); ++j)
    {
        vertices[j].position = positions[j];
        for (Vector3& set : vertices[j].uvw)
            set = UNSET;
    }
    return vertices;
}

// Set 0 of one polygon whose corner j is at positions[j] (point j).
std::vector<Vector3> project(std::unique_ptr<TextureLayer> layer, const std::vector<Vector3>& positions,
                             Vector3 normal = {0, 0, 1})
{
    Surface s(nullptr, "s");
    EXPECT_NE(s.addLayer(std::move(layer)), nullptr);
    std::vector<PolyMeshVertex> vertices = verticesAt(positions);
    s.computeTexCoords(0, normal, polygonOf(positions.size()), vertices, 0);
    std::vector<Vector3> result;
    for (const PolyMeshVertex& v : vertices)
        result.push_back(v.uvw[0]);
    return result;
}

void expectSets(const std::vector<Vector3>& actual, const std::vector<Vector3>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t j = 0; j < actual.size(); ++j)
    {
        EXPECT_NEAR(actual[j].x, expected[j].x, 1e-5f) << what << ", corner " << j;
        EXPECT_NEAR(actual[j].y, expected[j].y, 1e-5f) << what << ", corner " << j;
        EXPECT_NEAR(actual[j].z, expected[j].z, 1e-5f) << what << ", corner " << j;
    }
}

struct PointCase
{
    const char* name;
    std::unique_ptr<TextureLayer> (*layer)();
    Vector3 point, normal, expected;
};

void runPointCases(const std::vector<PointCase>& cases)
{
    for (const PointCase& c : cases)
        expectSets(project(c.layer(), {c.point}, c.normal), {c.expected}, c.name);
}
}

TEST(TexCoords, Planar)
{
    using L = TextureLayer;
    runPointCases({
        {"axis Z, size 2", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_Z, {2, 2, 2}); }, {1, -1, 0}, {}, {1, 0, 0}},
        {"axis X", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_X); }, {1, 2, 3}, {}, {3.5f, 2.5f, 0}},
        {"axis Y", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_Y); }, {1, 2, 3}, {}, {1.5f, 3.5f, 0}},
        {"axis Z", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_Z); }, {1, 2, 3}, {}, {1.5f, 2.5f, 0}},
        {"axis Z, centred", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_Z, {1, 1, 1}, {1, 2, 0}); },
         {1, 2, 3}, {}, {0.5f, 0.5f, 0}},
        {"axis X, heading", [] { return projected(L::PROJECTION_PLANAR, L::AXIS_X, {1, 1, 1}, {}, {HALF_PI, 0, 0}); },
         {1, 0, 0}, {}, {-0.5f, 0.5f, 0}},
        // An unknown axis writes nothing.
        {"axis 3", [] { return projected(L::PROJECTION_PLANAR, 3); }, {1, 2, 3}, {}, UNSET},
        {"axis -1", [] { return projected(L::PROJECTION_PLANAR, -1); }, {1, 2, 3}, {}, UNSET},
    });
}

TEST(TexCoords, CubicTakesTheAxisOfTheLargestNormalComponent)
{
    using L = TextureLayer;
    auto cubic = [] { return projected(L::PROJECTION_CUBIC, L::AXIS_Z); };
    const Vector3 p = {1, 2, 3};
    const Vector3 alongX = {3.5f, 2.5f, 0}, alongY = {1.5f, 3.5f, 0}, alongZ = {1.5f, 2.5f, 0};
    runPointCases({
        {"(0.6, 0.6, 0.5): x wins its tie with y", cubic, p, {0.6f, 0.6f, 0.5f}, alongX},
        {"(0.6, 0.6, 0.6): x wins a three-way tie", cubic, p, {0.6f, 0.6f, 0.6f}, alongX},
        {"(0.6, -0.6, 0.6): sign does not matter", cubic, p, {0.6f, -0.6f, 0.6f}, alongX},
        {"(0.5, 0.6, 0.6): y wins its tie with z", cubic, p, {0.5f, 0.6f, 0.6f}, alongY},
        {"(0, -1, 0)", cubic, p, {0, -1, 0}, alongY},
        {"(0.1, 0.2, -0.9)", cubic, p, {0.1f, 0.2f, -0.9f}, alongZ},
        {"zero normal", cubic, p, {0, 0, 0}, alongX},
    });
}

TEST(TexCoords, Cylindrical)
{
    using L = TextureLayer;
    runPointCases({
        {"axis Y, front", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y); }, {0, 0, 1}, {}, {0, 0.5f, 0}},
        {"axis Y, +x", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y); }, {1, 0, 0}, {}, {-0.25f, 0.5f, 0}},
        {"axis Y, height over size", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y, {1, 2, 1}); },
         {0, 1, 1}, {}, {0, 1.0f, 0}},
        {"axis X", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_X); }, {2, 0, 1}, {}, {0.25f, 2.5f, 0}},
        {"axis Z", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Z, {1, 1, 4}); }, {-1, 0, 2}, {},
         {0.25f, 1.0f, 0}},
        // The matrix has neither the size nor the half offset.
        {"axis Y, centre and heading",
         [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y, {3, 3, 3}, {0, 0, 1}, {HALF_PI, 0, 0}); },
         {0, 0, 2}, {}, {-0.25f, 0.5f, 0}},
        {"axis Y, size 0", [] { return projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y, {1, 0, 1}); }, {0, 2, 1}, {},
         {0, 2.5f, 0}},
        {"unknown axis", [] { return projected(L::PROJECTION_CYLINDRICAL, 5); }, {0, 2, 1}, {}, UNSET},
    });
}

TEST(TexCoords, Spherical)
{
    using L = TextureLayer;
    runPointCases({
        {"axis Y, pole", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_Y); }, {0, 1, 0}, {}, {0, 1.0f, 0}},
        {"axis Y, south pole", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_Y); }, {0, -3, 0}, {}, {0, 0, 0}},
        {"axis Y, +x", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_Y); }, {1, 0, 0}, {}, {-0.25f, 0.5f, 0}},
        {"axis Z, 45 degrees up", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_Z); }, {0, 1, 1}, {},
         {0, 0.75f, 0}},
        {"axis X, 45 degrees down", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_X); }, {-1, 0, 1}, {},
         {0.25f, 0.25f, 0}},
        // Size does not scale a sphere.
        {"axis Y, size ignored", [] { return projected(L::PROJECTION_SPHERICAL, L::AXIS_Y, {5, 5, 5}); }, {0, 1, 1},
         {}, {0, 0.75f, 0}},
        {"wrap counts",
         []
         {
             auto l = projected(L::PROJECTION_SPHERICAL, L::AXIS_Y);
             l->wrapWidth = 4;
             l->wrapHeight = 2;
             return l;
         },
         {1, 0, 0}, {}, {-1.0f, 1.0f, 0}},
    });
}

TEST(TexCoords, SeamRepair)
{
    using L = TextureLayer;
    // Corners at 0.45 and −0.45 turns round the y axis (u = atan2(−x, z) / 2π).
    const double a = 0.9 * 3.14159265358979323846;
    const float x = float(-std::sin(a)), z = float(std::cos(a));
    const std::vector<Vector3> quad = {{x, 0, z}, {-x, 0, z}, {-x, 1, z}, {x, 1, z}};

    auto cylinder = projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y);
    cylinder->wrapWidth = 2;
    expectSets(project(std::move(cylinder), quad), {{0.9f, 0.5f, 0}, {1.1f, 0.5f, 0}, {1.1f, 1.5f, 0}, {0.9f, 1.5f, 0}},
               "cylinder, wrapped twice");

    // Started at the other side: the first corner is compared with the
    // last, unrepaired, so the whole polygon moves to the other side.
    const std::vector<Vector3> turned = {quad[1], quad[2], quad[3], quad[0]};
    expectSets(project(projected(L::PROJECTION_CYLINDRICAL, L::AXIS_Y), turned),
               {{0.55f, 0.5f, 0}, {0.55f, 1.5f, 0}, {0.45f, 1.5f, 0}, {0.45f, 0.5f, 0}}, "cylinder, turned");

    // A triangle away from the seam is left alone.
    expectSets(project(projected(L::PROJECTION_SPHERICAL, L::AXIS_Y), {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}),
               {{0, 0.5f, 0}, {-0.125f, 0.5f, 0}, {0, 0.75f, 0}}, "sphere, no seam");
}

TEST(TexCoords, SolidAndUnmapped)
{
    using L = TextureLayer;
    runPointCases({
        {"solid", [] { return projected(L::PROJECTION_SOLID, L::AXIS_Z, {2, 2, 2}, {1, 0, 0}); }, {3, 2, 1}, {},
         {1.5f, 1.5f, 1.0f}},
        {"matrix without a map is solid",
         [] { return projected(L::PROJECTION_MATRIX, L::AXIS_Z, {2, 2, 2}, {1, 0, 0}); }, {3, 2, 1}, {},
         {1.5f, 1.5f, 1.0f}},
        {"front projection", [] { return projected(L::PROJECTION_FRONT); }, {3, 2, 1}, {}, {0, 0, 0}},
        {"no projection", [] { return projected(-1); }, {3, 2, 1}, {}, {0, 0, 0}},
        {"unknown projection", [] { return projected(6); }, {3, 2, 1}, {}, {0, 0, 0}},
        {"UV without a map", [] { return projected(L::PROJECTION_UV); }, {3, 2, 1}, {}, {0, 0, 0}},
    });
}

namespace
{
// A UV map over points 0 … 3 with value (p, 10 p, 100 p) for point p, and
// for polygon 1 the exceptions point 2 → (7, 8, 9) and point 9 (not in the
// polygon) → (5, 5, 5).
PolyMesh::UVMap* makeUVMap()
{
    auto* map = new PolyMesh::UVMap;
    for (int p = 0; p < 4; ++p)
        map->values.insert(map->values.end(), {float(p), 10.0f * p, 100.0f * p});
    map->polygons.resize(2);
    map->polygons[1].points = {9, 2};
    map->polygons[1].values = {5, 5, 5, 7, 8, 9};
    return map;
}

struct MapCase
{
    const char* name;
    int32_t projection;
    int32_t layerNumber;
    std::vector<uint32_t> corners;
    int32_t polygonIndex;
    std::vector<Vector3> expected;
};
}

TEST(TexCoords, UVAndMatrixFromTheMap)
{
    using L = TextureLayer;
    const MapCase cases[] = {
        {"UV, per point", L::PROJECTION_UV, 0, {0, 1, 3}, 0, {{0, 0, 0}, {1, 10, 100}, {3, 30, 300}}},
        {"UV, polygon's own value", L::PROJECTION_UV, 0, {1, 2, 3}, 1, {{1, 10, 100}, {7, 8, 9}, {3, 30, 300}}},
        {"UV, own value on the first corner at the point only", L::PROJECTION_UV, 0, {2, 1, 2}, 1,
         {{7, 8, 9}, {1, 10, 100}, {2, 20, 200}}},
        {"UV, no record for the polygon", L::PROJECTION_UV, 0, {1, 2, 3}, 40, {{1, 10, 100}, {2, 20, 200}, {3, 30, 300}}},
        {"UV, point beyond the map", L::PROJECTION_UV, 0, {1, 17, 3}, 0, {{1, 10, 100}, {0, 0, 0}, {3, 30, 300}}},
        {"UV, object layer without a map", L::PROJECTION_UV, 1, {1, 2, 3}, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"UV, object layer beyond the list", L::PROJECTION_UV, 5, {1, 2, 3}, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"UV, negative object layer", L::PROJECTION_UV, -1, {1, 2, 3}, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        // Size 2 about the origin: v / 2 + 0.5.
        {"matrix, map values transformed", L::PROJECTION_MATRIX, 0, {1, 2}, 1, {{1, 5.5f, 50.5f}, {4, 4.5f, 5}}},
    };
    for (const MapCase& c : cases)
    {
        Surface s(nullptr, "s");
        auto layer = projected(c.projection, L::AXIS_Z, {2, 2, 2});
        layer->uvMaps.push_back(CountedRef<PolyMesh::UVMap>::adopt(makeUVMap()));
        layer->uvMaps.push_back(nullptr);
        s.addLayer(std::move(layer));

        MeshPolygon polygon;
        polygon.indices = c.corners;
        polygon.polygonIndex = c.polygonIndex;
        std::vector<Vector3> positions(c.corners.size(), Vector3{100, 100, 100});
        std::vector<PolyMeshVertex> vertices = verticesAt(positions);
        s.computeTexCoords(c.layerNumber, {0, 0, 1}, polygon, vertices, 0);
        std::vector<Vector3> sets;
        for (const PolyMeshVertex& v : vertices)
            sets.push_back(v.uvw[0]);
        expectSets(sets, c.expected, c.name);
    }
}

TEST(TexCoords, EverySlotGetsItsOwnSet)
{
    using L = TextureLayer;
    Surface s(nullptr, "s");
    s.addLayer(projected(L::PROJECTION_PLANAR, L::AXIS_Z));
    // An animated layer gets the positions: the shader projects it per frame.
    auto animated = projected(L::PROJECTION_PLANAR, L::AXIS_Z);
    animated->rotation[0].envelope = ramp(0, 1);
    s.addLayer(std::move(animated));
    // The layers after it are still filled.
    s.addLayer(projected(L::PROJECTION_SOLID, L::AXIS_Z, {2, 2, 2}));
    s.addLayer(projected(L::PROJECTION_FRONT));

    // Two polygons in one vertex array; the second starts at vertex 3.
    std::vector<PolyMeshVertex> vertices = verticesAt({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {1, 2, 3}, {3, 2, 1}});
    s.computeTexCoords(0, {0, 0, 1}, polygonOf(2), vertices, 3);

    for (int j = 0; j < 3; ++j)
        for (const Vector3& set : vertices[j].uvw)
            EXPECT_EQ(set, UNSET) << "vertex " << j << " belongs to another polygon";
    const PolyMeshVertex& v = vertices[3];
    expectSets({v.uvw[0], v.uvw[1], v.uvw[2], v.uvw[3], v.uvw[4]},
               {{1.5f, 2.5f, 0}, {1, 2, 3}, {1, 1.5f, 2}, {0, 0, 0}, UNSET}, "vertex 3");
    expectSets({vertices[4].uvw[2]}, {{2, 1.5f, 1}}, "vertex 4, solid");
}

TEST(TexCoords, AVertexRangeOutsideTheArrayIsLeftAlone)
{
    Surface s(nullptr, "s");
    s.addLayer(projected(TextureLayer::PROJECTION_FRONT));
    std::vector<PolyMeshVertex> vertices = verticesAt({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    s.computeTexCoords(0, {0, 0, 1}, polygonOf(3), vertices, 1);
    s.computeTexCoords(0, {0, 0, 1}, polygonOf(1), vertices, 4);
    s.computeTexCoords(0, {0, 0, 1}, polygonOf(2), vertices, SIZE_MAX);
    s.computeVertexColors(0, polygonOf(3), vertices, 1);
    for (const PolyMeshVertex& v : vertices)
    {
        EXPECT_EQ(v.uvw[0], UNSET);
        EXPECT_EQ(v.color, 0u);
    }
}

namespace
{
// Colours (r, g, b, a) of points 0 … 2, and polygon 1's own colour at point 1.
PolyMesh::VertexColorMap* makeColorMap()
{
    auto* map = new PolyMesh::VertexColorMap;
    map->values = {1, 0, 0, 1, /**/ 0, 0, 0, 0.5f, /**/ 0, 1, 0, 1};
    map->polygons.resize(2);
    map->polygons[1].points = {1};
    map->polygons[1].values = {0, 0, 1, 1};
    return map;
}
}

TEST(VertexColors, MixOfSurfaceColourAndMap)
{
    const struct
    {
        const char* name;
        float intensity;
        int32_t layerNumber;
        int32_t polygonIndex;
        std::vector<uint32_t> expected;
    } cases[] = {
        // Intensity 0: the surface colour (200 of 255) with the map's alpha.
        {"intensity 0", 0.0f, 0, 0, {0xFFC8C8C8, 0x80C8C8C8, 0xFFC8C8C8}},
        {"intensity 1", 1.0f, 0, 0, {0xFFFF0000, 0x80000000, 0xFF00FF00}},
        // 0.75 × 200 + 0.25 × 255 = 213.75 → 214; 0.75 × 200 = 150.
        {"intensity 0.25", 0.25f, 0, 0, {0xFFD69696, 0x80969696, 0xFF96D696}},
        {"polygon's own colour", 1.0f, 0, 1, {0xFFFF0000, 0xFF0000FF, 0xFF00FF00}},
        {"no map in the layer", 1.0f, 1, 0, {0, 0, 0}},
        {"negative layer", 1.0f, -1, 0, {0, 0, 0}},
        {"layer beyond the list", 1.0f, 9, 0, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Surface s(nullptr, "s");
        s.vertexColorIntensity.value = c.intensity;
        s.vertexColorMaps.push_back(CountedRef<PolyMesh::VertexColorMap>::adopt(makeColorMap()));
        s.vertexColorMaps.push_back(nullptr);
        std::vector<PolyMeshVertex> vertices(3);
        for (PolyMeshVertex& v : vertices)
            v.color = 0x12345678;
        s.computeVertexColors(c.layerNumber, polygonOf(3, c.polygonIndex), vertices, 0);
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(vertices[j].color, c.expected[j]) << c.name << ", corner " << j << std::hex << ": "
                                                        << vertices[j].color;
    }
}

TEST(VertexColors, AnimatedIntensityAndColourAreTakenAtTimeZero)
{
    Surface s(nullptr, "s");
    s.vertexColorIntensity.envelope = ramp(1.0f, 0.0f);
    s.vertexColorIntensity.value = 0.0f;
    s.color[0].envelope = ramp(0.0f, 1.0f);
    s.vertexColorMaps.push_back(CountedRef<PolyMesh::VertexColorMap>::adopt(makeColorMap()));
    std::vector<PolyMeshVertex> vertices(1);
    s.computeVertexColors(0, polygonOf(1), vertices, 0);
    EXPECT_EQ(vertices[0].color, 0xFFFF0000u);
}
