/*
 * Checks what meshes share before anything is drawn: construction defaults, bounds, bounding
 * sphere, and the lookups of polygons and vertex maps. A small subclass replaces build and render,
 * so meshes work without an engine or an object file. Bounds come from the point array in
 * prepare(), or through prepareVertices(), which also sets the points pointer; the corners, centre
 * and radius are meaningful only after one of them has run on a mesh with points.
 */
#include "foundation/Matrix.h"
#include "render/meshes/PartigonMesh.h"
#include "render/meshes/PolyMesh.h"
#include "render/meshes/PolygonTriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
// The polygon mesh builds and draws through the engine; these tests need
// neither.
class TestPolyMesh : public PolyMesh
{
public:
    using PolyMesh::PolyMesh;
    // Reports success without doing anything, which lets the tests pass null for both the engine
    // and the object file.
    bool build(int32_t) override { return true; }
    void render(double, MeshOwner*, Node*, float) override {}
};

TestPolyMesh meshOf(std::vector<Vector3> points)
{
    // No polygons either: the bounds are measured from the points alone.
    return TestPolyMesh(nullptr, nullptr, {}, std::move(points));
}

void expectVector(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    // Allows a few units of rounding and treats +0 and −0 as equal, so a test that cares about the
    // sign of zero has to look at the sign bit itself.
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}
}

TEST(Mesh, ConstructionDefaults)
{
    TestPolyMesh mesh = meshOf({{1, 2, 3}, {4, 5, 6}});
    // −1 marks a mesh that has not been given a layer yet. The vertex count is known at once, but
    // `points` stays null until the vertices are prepared.
    EXPECT_EQ(mesh.layerNumber, -1);
    EXPECT_EQ(mesh.numVertices, 2);
    EXPECT_EQ(mesh.boundsValid, 0);
    EXPECT_EQ(mesh.built, 0);
    EXPECT_EQ(mesh.points, nullptr);
    EXPECT_EQ(mesh.name, "");
    EXPECT_EQ(mesh.asPolyMesh(), &mesh);

    PartigonMesh partigon(nullptr, nullptr);
    // Callers can tell the kinds of mesh apart by this: a polygon mesh returns itself, a partigon
    // mesh null.
    EXPECT_EQ(partigon.asPolyMesh(), nullptr);
    EXPECT_TRUE(partigon.build(1));
    EXPECT_EQ(partigon.built, 1);
    EXPECT_EQ(partigon.getVertices(0.0), nullptr);
}

TEST(Mesh, BoundsOfPoints)
{
    // The radius reaches from the centre to a corner of the box. Between (−1, −2, −3) and (3, 2,
    // 1) each half side is 2, so it is √12 = 2√3.
    const float r3 = std::sqrt(3.0f);
    const struct
    {
        const char* name;
        std::vector<Vector3> points;
        Vector3 min, max, center;
        float radius;
    } cases[] = {
        {"two points", {{-1, -2, -3}, {3, 2, 1}}, {-1, -2, -3}, {3, 2, 1}, {1, 0, -1}, 2 * r3},
        {"extremes from different points",
         {{0, 5, 0}, {4, 0, 0}, {0, 0, -6}, {1, 1, 1}},
         {0, 0, -6},
         {4, 5, 1},
         {2, 2.5f, -2.5f},
         std::sqrt(4 + 6.25f + 12.25f)},
        {"one point", {{2, 2, 2}}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 0},
        {"all equal", {{1, -1, 1}, {1, -1, 1}, {1, -1, 1}}, {1, -1, 1}, {1, -1, 1}, {1, -1, 1}, 0},
    };
    for (const auto& c : cases)
    {
        TestPolyMesh mesh = meshOf(c.points);
        mesh.prepare();
        EXPECT_EQ(mesh.boundsValid, 1) << c.name;
        for (int i = 0; i < 8; ++i)
        {
            // The bits of the corner index choose the side: 4 for x, 2 for y, 1 for z. Corner 0 is
            // the minimum, corner 7 the maximum, and corner 5 has the greatest x and z with the
            // least y.
            const Vector3 corner = {i & 4 ? c.max.x : c.min.x, i & 2 ? c.max.y : c.min.y, i & 1 ? c.max.z : c.min.z};
            expectVector(mesh.corners[i], corner, std::string(c.name) + ", corner " + std::to_string(i));
        }
        expectVector(mesh.center, c.center, c.name);
        EXPECT_FLOAT_EQ(mesh.radius, c.radius) << c.name;
    }
}

TEST(Mesh, NoPointsLeaveTheBoundsAlone)
{
    TestPolyMesh mesh = meshOf({});
    // Without points there are no extremes to take, so the bounds must stay marked as not valid
    // and not become a box at the origin.
    mesh.prepareVertices();
    EXPECT_EQ(mesh.boundsValid, 0);
    for (const Vector3& corner : mesh.corners)
        expectVector(corner, {0, 0, 0}, "corner");
    EXPECT_EQ(mesh.radius, 0.0f);
    EXPECT_EQ(mesh.getVertices(0.0), nullptr);
}

TEST(Mesh, AnEqualPointDoesNotReplaceTheRunningExtreme)
{
    // +0 and −0 compare equal: which one survives shows whether a later
    // point replaced the earlier one.
    TestPolyMesh mesh = meshOf({{0.0f, -0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}});
    mesh.prepare();
    // In x the +0 comes first and must survive as the minimum; in y the −0 comes first and must
    // survive as the maximum. Both hold only if the comparisons are strict.
    EXPECT_FALSE(std::signbit(mesh.corners[0].x));
    EXPECT_TRUE(std::signbit(mesh.corners[7].y));
}

TEST(Mesh, PrepareVerticesSetsPointsOnce)
{
    TestPolyMesh mesh = meshOf({{0, 0, 0}, {2, 2, 2}});
    mesh.prepareVertices();
    // The pointer refers to the mesh's own array and not to a copy, so growing that array
    // afterwards could leave it dangling.
    EXPECT_EQ(mesh.points, mesh.pointArray.data());
    EXPECT_EQ(mesh.getVertices(1.0), mesh.pointArray.data());
    EXPECT_EQ(mesh.boundsValid, 1);
    // Once prepared, the bounds are not measured again.
    mesh.boundsValid = 0;
    // A second measurement would set the cleared flag back to 1.
    mesh.prepareVertices();
    EXPECT_EQ(mesh.boundsValid, 0);
}

TEST(Mesh, TransformBounds)
{
    TestPolyMesh mesh = meshOf({{-1, -2, -3}, {3, 2, 1}});
    mesh.prepare();
    Vector4 out[8];
    mesh.transformBounds(Matrix::identity(), out);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(out[i].x, mesh.corners[i].x);
        EXPECT_EQ(out[i].y, mesh.corners[i].y);
        EXPECT_EQ(out[i].z, mesh.corners[i].z);
        EXPECT_EQ(out[i].w, 1.0f);
    }
    // A full matrix: w takes the fourth column, with no division.
    Matrix m = Matrix::translation(10, 0, 0);
    // Now w = z + 1. Corner 0 has z = −3, so w = −2, and its x is −1 + 10 = 9; a division by w
    // would have made that −4.5.
    m(2, 3) = 1.0f;
    mesh.transformBounds(m, out);
    EXPECT_FLOAT_EQ(out[0].x, 9.0f);
    EXPECT_FLOAT_EQ(out[0].w, -2.0f);
    EXPECT_FLOAT_EQ(out[7].x, 13.0f);
    EXPECT_FLOAT_EQ(out[7].w, 2.0f);
}

TEST(Mesh, DistanceToBoundingSphere)
{
    // Centre (1, 1, 1), radius √3.
    TestPolyMesh mesh = meshOf({{0, 0, 0}, {2, 2, 2}});
    // The distance is measured to the surface and is positive on both sides: the centre is r away,
    // a point 3r out is 2r away, and one r/4 from the centre is 0.75r away.
    mesh.prepare();
    const float r = std::sqrt(3.0f);
    const struct
    {
        const char* name;
        Vector3 p;
        float distance;
    } cases[] = {
        {"centre", {1, 1, 1}, r},
        {"on the sphere", {2, 2, 2}, 0},
        {"on the sphere along x", {1 + r, 1, 1}, 0},
        {"outside", {1, 1 + 3 * r, 1}, 2 * r},
        {"inside", {1, 1, 1 - r / 4}, 0.75f * r},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mesh.distanceToBoundingSphere(c.p), c.distance, 1e-5f) << c.name;
    // NaN has to come through as NaN and not pass for a distance.
    EXPECT_TRUE(std::isnan(mesh.distanceToBoundingSphere({NAN, 0, 0})));
}

TEST(Mesh, ResetBoundsClearsTheDetailChoice)
{
    TestPolyMesh mesh = meshOf({});
    // Set by hand, as if a frame had already chosen its detail; the reset lets the next frame
    // choose again.
    mesh.detailChosen = 1;
    mesh.resetBounds();
    EXPECT_EQ(mesh.detailChosen, 0);
}

TEST(MeshPolygon, TriangulatesThroughItsMesh)
{
    // Point 0 is not part of the polygon, so the indices start at 1 and a lookup that ignored them
    // would go wrong. The rest is an L shape with an inward corner at (1, 1).
    std::vector<Vector3> points = {{9, 9, 9}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    std::vector<MeshPolygon> polygons(1);
    polygons[0].indices = {1, 2, 3, 4, 5, 6};
    TestPolyMesh mesh(nullptr, nullptr, std::move(polygons), std::move(points));
    MeshPolygon& polygon = mesh.polygons[0];
    // The polygon finds its points through this pointer, so it must be set before triangulating.
    polygon.mesh = &mesh;

    const std::vector<uint32_t>& ix = polygon.indices;
    EXPECT_EQ(triangulatePolygon(polygon), triangulatePolygon(mesh.pointArray.data(), ix.data(), int(ix.size())));
    // Six corners make four triangles, which is 12 indices. The normal's length is twice the area:
    // the L covers 3, hence 6.
    EXPECT_EQ(triangulatePolygon(polygon).size(), 12u);
    expectVector(polygonNormal(polygon), {0, 0, 6}, "normal");

    // A point index the mesh does not have, or no mesh at all, gives nothing.
    MeshPolygon broken = polygon;
    // The mesh has seven points, so 7 is the first index out of range.
    broken.indices[3] = 7;
    EXPECT_TRUE(triangulatePolygon(broken).empty());
    expectVector(polygonNormal(broken), {0, 0, 0}, "broken normal");
    MeshPolygon loose = polygon;
    loose.mesh = nullptr;
    EXPECT_TRUE(triangulatePolygon(loose).empty());
    expectVector(polygonNormal(loose), {0, 0, 0}, "loose normal");
}

TEST(VertexMaps, LookupsStayInside)
{
    PolyMesh::UVMap* map = new PolyMesh::UVMap;
    // A point takes three floats. Point 2 would need floats 6 to 8, but there are only seven, so
    // it gives null.
    map->values = {1, 2, 3, 4, 5, 6, 7};  // two whole points and a stray float
    map->polygons.resize(1);
    map->polygons[0].points = {0, 1};
    map->polygons[0].values = {8, 8, 8, 9};  // the second entry's value is cut short
    ASSERT_NE(map->pointValue(1), nullptr);
    EXPECT_EQ(map->pointValue(1)[2], 6.0f);
    EXPECT_EQ(map->pointValue(2), nullptr);
    // The range check must not wrap: in 32 bits, UINT32_MAX × 3 + 3 comes out as 0 and would look
    // as if it fitted.
    EXPECT_EQ(map->pointValue(UINT32_MAX), nullptr);
    EXPECT_NE(map->polygonValues(0), nullptr);
    EXPECT_EQ(map->polygonValues(1), nullptr);
    EXPECT_EQ(map->polygonValues(-1), nullptr);
    EXPECT_NE(PolyMesh::UVMap::entryValue(map->polygons[0], 0), nullptr);
    // Entry 1 starts at the fourth float and has no second or third, so it is refused as a whole.
    EXPECT_EQ(PolyMesh::UVMap::entryValue(map->polygons[0], 1), nullptr);

    // Holders share the map; the last one to let go deletes it.
    CountedRef<PolyMesh::UVMap> owner = CountedRef<PolyMesh::UVMap>::adopt(map);
    // A new map already counts its creator, and adopt() takes over that count without adding one.
    // Constructing a holder from the plain pointer, as `shared` does below, adds one.
    EXPECT_EQ(map->refCount, 1);
    {
        CountedRef<PolyMesh::UVMap> copy = owner;
        CountedRef<PolyMesh::UVMap> shared(map);
        EXPECT_EQ(map->refCount, 3);
        CountedRef<PolyMesh::UVMap> moved = std::move(copy);
        // A move hands over the count, so it stays at 3 and leaves `copy` empty.
        EXPECT_EQ(map->refCount, 3);
        EXPECT_FALSE(copy);
    }
    EXPECT_EQ(map->refCount, 1);
}
