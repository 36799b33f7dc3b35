/*
 * Checks how a mesh turns polygons into drawable batches, from dropping bad polygons through
 * smoothing normals, weighing bones and welding corners to the bytes of a batch. Most tests use an
 * engine without a display and inspect the mesh's subsets after build or makeSubsets. The welder
 * and the smoother are also run alone against slow reference loops that spell out their rules, and
 * the bone weights against fractions worked out by hand. The last tests cover small geometry
 * helpers and the texture list, which needs a real headless device.
 */
#include "../textures/TextureFixtures.h"
#include "HeadlessEngine.h"
#include "MeshFixtures.h"
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "render/meshes/NormalSmoother.h"
#include "render/meshes/VertexWelder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace meshtest;

namespace
{
// The build without devices: batches are made and filled, no buffers.
struct PolyMeshBuild : ::testing::Test
{
    // The engine must be declared before the object, which keeps its address: members are
    // constructed in this order and destroyed in reverse.
    Engine engine{nullptr};
    ObjectFixture object{&engine};
};

// Smoothing thresholds are cosines, so a wider angle is a smaller number. 90.5 degrees gives about
// −0.0087, which lets the faces of a right angle (dot product 0) smooth together, while 89.5 gives
// about 0.0087 and keeps them apart.
float cosDegrees(double degrees)
{
    return float(std::cos(degrees * 3.14159265358979 / 180.0));
}
}

// A cube has 6 faces of 4 corners and 2 triangles each, hence 24 corners and 12 triangles.
// Unsmoothed, a corner welds with none of another face, so 24 vertices stay; smoothed over right
// angles, the three corners at each cube point agree and 8 remain. A back surface adds a second
// batch with vertices of its own (48), whereas double-sided adds triangles over the same 24
// vertices.
TEST_F(PolyMeshBuild, CubeTrianglesVerticesAndBatches)
{
    struct Case
    {
        const char* name;
        float smoothingCosine;  // 0 keeps the default
        bool backSurface, doubleSided;
        uint32_t triangles;
        size_t batches;
        uint32_t vertices;  // in all batches
    } cases[] = {
        {"default smoothing", 0.0f, false, false, 12, 1, 24},
        {"smoothed over 90.5 degrees", cosDegrees(90.5), false, false, 12, 1, 8},
        {"back surface", 0.0f, true, false, 24, 2, 48},
        {"double-sided", 0.0f, false, true, 24, 1, 24},
        {"back surface wins over double-sided", 0.0f, true, true, 24, 2, 48},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fixture of its own with two surfaces, so that back surface index 1
        // exists and no setting carries over to the next case.
        ObjectFixture o(&engine, 2);
        if (c.smoothingCosine != 0.0f)
            o.surface(0).smoothingCosine = c.smoothingCosine;
        o.surface(0).backSurfaceIndex = c.backSurface ? 1 : -1;
        o.surface(0).doubleSided = c.doubleSided;
        PolyMesh& mesh = o.mesh(cubePolygons(), cubePoints());
        EXPECT_TRUE(mesh.build(1)) << c.name;
        // The mesh's own count is of polygon corners before welding, so it stays 24 in every case;
        // only the sums over the batches change.
        EXPECT_EQ(mesh.numVertices, 24) << c.name;
        EXPECT_EQ(triangleCount(mesh), c.triangles) << c.name;
        ASSERT_EQ(mesh.subsets.size(), c.batches) << c.name;
        uint32_t vertices = 0;
        for (const auto& s : mesh.subsets)
            vertices += s->numVertices;
        EXPECT_EQ(vertices, c.vertices) << c.name;
        // The order of the batches matters here: the front surface's batch comes first and the
        // back surface's second.
        if (c.backSurface)
        {
            EXPECT_EQ(mesh.subsets[1]->surface, &o.surface(1)) << c.name;
        }
    }
}

TEST_F(PolyMeshBuild, SmoothedCubeCornersPointOutAlongTheDiagonals)
{
    object.surface(0).smoothingCosine = cosDegrees(90.5);
    PolyMesh& mesh = object.mesh(cubePolygons(), cubePoints());
    mesh.makeSubsets();
    ASSERT_EQ(mesh.subsets.size(), 1u);
    // The three face normals at a cube corner are perpendicular unit vectors. Their sum, such as
    // (1, 1, 1), has length √3, so each component becomes 1/√3, about 0.577, once normalised. The
    // sign can be taken from the position because the cube lies around the origin.
    const float k = 1.0f / std::sqrt(3.0f);
    for (const BatchVertex& v : batchVertices(*mesh.subsets[0]))
    {
        EXPECT_NEAR(v.normal.x, std::copysign(k, v.position.x), 1e-6f);
        EXPECT_NEAR(v.normal.y, std::copysign(k, v.position.y), 1e-6f);
        EXPECT_NEAR(v.normal.z, std::copysign(k, v.position.z), 1e-6f);
    }
}

TEST_F(PolyMeshBuild, UnsmoothedCubeFacesFaceOutwards)
{
    PolyMesh& mesh = object.mesh(cubePolygons(), cubePoints());
    mesh.makeSubsets();
    for (const BatchVertex& v : batchVertices(*mesh.subsets[0]))
    {
        // The normal is one of the axes and the corner lies on that side.
        EXPECT_NEAR(std::fabs(v.normal.x) + std::fabs(v.normal.y) + std::fabs(v.normal.z), 1.0f, 1e-6f);
        // With the cube around the origin, an outward normal has a positive dot product with its
        // corner; a face wound the wrong way would give a negative one.
        EXPECT_GT(v.normal.dot(v.position), 0.0f);
    }
}

TEST_F(PolyMeshBuild, PolygonsNoBatchCanDrawAreDroppedAndTheOthersKeepTheirIndex)
{
    object.addSurface().backSurfaceIndex = 7;  // surface 1: a back surface the table lacks
    std::vector<MeshPolygon> polygons = {
        polygon({0, 1}),           // two corners
        polygon({0, 1, 2}),        // kept: index 1
        polygon({0, 1, 2}, 5),     // no surface 5
        polygon({0, 1, 9}),        // no point 9
        polygon({0, 2, 3}, -1),    // negative surface index
        polygon({1, 2, 3}, 1),     // kept: index 5, front face only
    };
    PolyMesh& mesh = object.mesh(std::move(polygons), {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    ASSERT_TRUE(mesh.build(1));
    // The two survivors move up to places 0 and 1, but polygonIndex still tells their places in
    // the list as it was given, 1 and 5.
    ASSERT_EQ(mesh.polygonCount(), 2);
    EXPECT_EQ(mesh.polygons[0].polygonIndex, 1);
    EXPECT_EQ(mesh.polygons[1].polygonIndex, 5);
    EXPECT_EQ(mesh.polygons[0].mesh, &mesh);
    // Two kept triangles of three corners each; the corners of dropped polygons are not counted.
    EXPECT_EQ(mesh.numVertices, 6);
    // One batch for surface 0 and one for surface 1. Back surface 7 does not exist, so it adds no
    // third batch and does not cost the polygon its front face.
    ASSERT_EQ(mesh.subsets.size(), 2u);
    EXPECT_EQ(mesh.subsets[0]->primitiveCount, 1u);
    EXPECT_EQ(mesh.subsets[1]->primitiveCount, 1u);
}

TEST_F(PolyMeshBuild, IndicesTheLoaderGaveAreKept)
{
    // Here the indices 4 and 9 are set beforehand and differ from the places 0 and 1, so
    // renumbering by place would show.
    std::vector<MeshPolygon> polygons = {polygon({0, 1, 2}), polygon({0, 2, 3})};
    polygons[0].polygonIndex = 4;
    polygons[1].polygonIndex = 9;
    PolyMesh& mesh = object.mesh(std::move(polygons), {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    mesh.removeDegeneratePolygons();
    EXPECT_EQ(mesh.polygons[0].polygonIndex, 4);
    EXPECT_EQ(mesh.polygons[1].polygonIndex, 9);
}

TEST_F(PolyMeshBuild, ATriangleWhoseCornersWeldIsDropped)
{
    // Corners 0 and 1 are the same point with the same normal.
    PolyMesh& mesh = object.mesh({polygon({0, 0, 1}), polygon({0, 1, 2})}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    ASSERT_TRUE(mesh.build(1));
    // The polygon {0, 0, 1} has three corners and valid indices, so it passes the checks on
    // polygons; it goes only when two of its three indices turn out to name the same batch vertex.
    ASSERT_EQ(mesh.subsets.size(), 1u);
    EXPECT_EQ(mesh.subsets[0]->primitiveCount, 1u);

    // Nothing drawable left: no batch at all, and the mesh is built.
    PolyMesh& empty = object.mesh({polygon({0, 0, 1})}, {{0, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(empty.build(1));
    EXPECT_TRUE(empty.subsets.empty());
}

// The first two triangles are both wound so that their normals point along −z; with opposite
// windings the normals would differ and the shared corners could not weld. The third has the
// normal −y.
TEST_F(PolyMeshBuild, CoplanarPolygonsShareOneNormalAndRightAnglesStaySharp)
{
    // Two triangles in the plane z = 0 and one standing on the shared edge.
    const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    PolyMesh& mesh =
        object.mesh({polygon({0, 2, 1}), polygon({1, 2, 3}), polygon({0, 1, 4})}, std::vector<Vector3>(points));
    mesh.makeSubsets();
    const std::vector<BatchVertex> vertices = batchVertices(*mesh.subsets[0]);
    // 4 in the plane (welded across the two triangles), 3 on the wall.
    EXPECT_EQ(vertices.size(), 7u);
    // A normal along one axis gives a sum of 1. Had the wall been blended with the plane, the
    // corners on the shared edge would have y and z of about 0.707 each and a sum of 1.41.
    for (const BatchVertex& v : vertices)
        EXPECT_NEAR(std::fabs(v.normal.z) + std::fabs(v.normal.y), 1.0f, 1e-6f);
}

TEST_F(PolyMeshBuild, ARetryAfterAFailedBuildAddsNoSecondSetOfBatches)
{
    PolyMesh& mesh = object.mesh(cubePolygons(), cubePoints());
    // Calling makeSubsets by itself leaves the mesh with batches but not yet built, the state in
    // which a retry finds it. The calls after it, the second successful build included, must
    // neither add a batch nor fill the existing one twice, so the count stays 12 triangles.
    mesh.makeSubsets();
    mesh.makeSubsets();
    EXPECT_EQ(mesh.subsets.size(), 1u);
    EXPECT_TRUE(mesh.build(1));
    EXPECT_TRUE(mesh.build(1));
    EXPECT_EQ(mesh.subsets.size(), 1u);
    EXPECT_EQ(triangleCount(mesh), 12u);
}

TEST_F(PolyMeshBuild, SemiRegularMeshMakesItsBatchesWithoutBuffers)
{
    SemiRegMesh mesh(&engine, &object.file, cubePolygons(), cubePoints());
    EXPECT_TRUE(mesh.build(1));
    EXPECT_EQ(mesh.built, 1);
    ASSERT_EQ(mesh.subsets.size(), 1u);
    // The mesh counts as built although its batch does not: without a device the batch is filled
    // but has no buffers.
    EXPECT_EQ(mesh.subsets[0]->built, 0);
    EXPECT_EQ(mesh.subsets[0]->primitiveCount, 12u);
}

// --- welding ---------------------------------------------------------------

namespace
{
// A corner that differs only in what the welder compares. The position is left alone, since
// sharedVertex is what tells points apart, and only u varies among the coordinates.
PolyMeshVertex cornerAt(int32_t shared, float u, Vector3 normal = {0, 0, 1}, uint32_t color = 0)
{
    PolyMeshVertex v;
    v.sharedVertex = shared;
    v.normal = normal;
    v.color = color;
    v.uvw[0] = {u, 0.25f, 0.0f};
    return v;
}

// The rule as written: the first earlier batch vertex of the same point
// that matches, else a new one.
std::vector<uint32_t> weldByHand(const std::vector<PolyMeshVertex>& corners, int32_t sets)
{
    // Only the matching rule of this welder is used; nothing is ever welded with it, so its lookup
    // cannot influence the reference result.
    VertexWelder rule(sets, 0);
    // made holds, for each batch vertex, the corner that created it, and later corners are
    // compared with that one alone. With u at 0, 0.8e-6 and 1.6e-6 the second joins vertex 0, but
    // the third is too far from the first and becomes vertex 1, although it is close to the
    // second.
    std::vector<uint32_t> made, result;
    for (uint32_t o = 0; o < corners.size(); ++o)
    {
        uint32_t found = uint32_t(made.size());
        for (uint32_t b = 0; b < made.size(); ++b)
            if (rule.matches(corners[made[b]], corners[o]))
            {
                found = b;
                break;
            }
        if (found == made.size())
            made.push_back(o);
        result.push_back(found);
    }
    return result;
}

// Entry i of the result is the batch vertex given to corner i, numbered in order of creation.
// Corners must go in one by one in list order, because an earlier corner decides what a later one
// can join.
std::vector<uint32_t> weld(const std::vector<PolyMeshVertex>& corners, int32_t sets)
{
    VertexWelder welder(sets, corners.size());
    std::vector<uint32_t> result;
    for (const PolyMeshVertex& corner : corners)
        result.push_back(welder.weld(corner));
    return result;
}
}

// The cell edge case has its two values 9e-7 apart on either side of 2^-14: within the tolerance,
// so they must weld even though a lookup by cell puts them in different cells. A value that is not
// a number matches nothing, itself included, because comparisons with it are false.
TEST(VertexWelder, ToleranceOfOneMillionth)
{
    struct Case
    {
        const char* name;
        PolyMeshVertex a, b;
        bool welds;
    } cases[] = {
        {"equal", cornerAt(0, 0.0f), cornerAt(0, 0.0f), true},
        {"1e-6 apart near the origin", cornerAt(0, 0.0f), cornerAt(0, 1e-6f), true},
        {"2e-6 apart near the origin", cornerAt(0, 0.0f), cornerAt(0, 2e-6f), false},
        // At 0.5 the float spacing turns 1e-6 into 1.013e-6.
        {"1e-6 apart at 0.5", cornerAt(0, 0.5f), cornerAt(0, 0.5f + 1e-6f), false},
        {"across a cell edge", cornerAt(0, 0.00006103515625f - 5e-7f), cornerAt(0, 0.00006103515625f + 4e-7f), true},
        {"another point", cornerAt(0, 0.0f), cornerAt(1, 0.0f), false},
        {"another colour", cornerAt(0, 0.0f, {0, 0, 1}, 1), cornerAt(0, 0.0f, {0, 0, 1}, 2), false},
        {"normals 1e-6 apart", cornerAt(0, 0.0f, {0, 0, 1}), cornerAt(0, 0.0f, {1e-6f, 0, 1}), true},
        {"normals 2e-6 apart", cornerAt(0, 0.0f, {0, 0, 1}), cornerAt(0, 0.0f, {2e-6f, 0, 1}), false},
        {"not a number", cornerAt(0, NAN), cornerAt(0, NAN), false},
    };
    for (const Case& c : cases)
    {
        const std::vector<PolyMeshVertex> corners = {c.a, c.b};
        // The first corner always makes vertex 0, so the second has welded exactly when its index
        // is 0 as well; otherwise it is 1.
        EXPECT_EQ(weld(corners, 1)[1] == 0, c.welds) << c.name;
    }
    // Without coordinate sets the coordinates do not count.
    EXPECT_EQ(weld({cornerAt(0, 0.0f), cornerAt(0, 5.0f)}, 0)[1], 0u);
    // w counts too.
    PolyMeshVertex w = cornerAt(0, 0.0f);
    w.uvw[0].z = 1.0f;
    EXPECT_EQ(weld({cornerAt(0, 0.0f), w}, 1)[1], 1u);
}

TEST(VertexWelder, TakesTheFirstMatchAsTheRuleDoesForAnyValues)
{
    // Values crowded round cell edges and each other, so that neighbours,
    // chains of near matches and first-match order all come up.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 5);
    // Steps of 6e-7 are chosen against the tolerance of 1e-6: values one step apart weld, values
    // two steps apart do not. That yields chains in which the order of the corners decides the
    // outcome.
    std::uniform_int_distribution<int> step(-3, 3);
    const float edges[] = {0.0f, 0.00006103515625f, 0.5f, -0.25f, 1.0f, 3.0f};
    std::vector<PolyMeshVertex> corners;
    for (int i = 0; i < 4000; ++i)
    {
        const float u = edges[pick(random)] + float(step(random)) * 6e-7f;
        const float n = edges[pick(random) % 3] + float(step(random)) * 6e-7f;
        // Only three points for 4000 corners, so each point gathers over 1300 candidates and many
        // of them compete for the same vertex.
        corners.push_back(cornerAt(i % 3, u, {n, 0.0f, 1.0f}));
    }
    EXPECT_EQ(weld(corners, 1), weldByHand(corners, 1));
}

// --- smoothing -------------------------------------------------------------

TEST(NormalSmoother, ManyCornersSumAsThePairsDo)
{
    // A cone's tip: normals round a circle, two thresholds, repeated and
    // zero normals among them, and one that is not a number.
    std::vector<NormalSmoother::Corner> corners;
    const int n = 300;
    for (int i = 0; i < n; ++i)
    {
        // i % 100 repeats every direction three times. The vector has length 1, since 0.8² + 0.6²
        // = 1, so a dot product is the cosine of the angle between two normals.
        const double a = 2.0 * 3.14159265358979 * (i % 100) / 100.0;
        Vector3 normal{float(0.8 * std::cos(a)), 0.6f, float(0.8 * std::sin(a))};
        if (i % 37 == 0)
            normal = {0, 0, 0};
        // Neighbouring corners alternate between the two thresholds, so one of a pair may take the
        // other's normal without giving its own in return.
        corners.push_back({normal, i % 2 ? cosDegrees(30.0) : cosDegrees(89.5)});
    }
    corners.push_back({{NAN, 0, 0}, 0.5f});
    // A zero normal has dot product 0 with everything, and 0 passes a threshold of −0.5, so this
    // corner collects every normal except the one that is not a number. Of the 300, 9 are zero,
    // which leaves a y of 291 × 0.6 = 174.6.
    corners.push_back({{0, 0, 0}, -0.5f});

    NormalSmoother smoother;
    std::vector<Vector3> fast(corners.size()), slow(corners.size());
    smoother.smooth(corners, fast);
    // The pairs, as the rule states them.
    for (size_t a = 0; a < corners.size(); ++a)
        slow[a] = corners[a].faceNormal;
    for (size_t a = 0; a < corners.size(); ++a)
        for (size_t b = a + 1; b < corners.size(); ++b)
        {
            // Each pair is visited once and tested twice, against the threshold of either corner.
            // A dot product that is not a number fails both tests, so the bad normal spreads to no
            // other corner.
            const float d = corners[a].faceNormal.dot(corners[b].faceNormal);
            if (d >= corners[a].cosine)
                slow[a] += corners[b].faceNormal;
            if (d >= corners[b].cosine)
                slow[b] += corners[a].faceNormal;
        }
    for (size_t i = 0; i < corners.size(); ++i)
    {
        // Corner n has the normal that is not a number, and no tolerance can hold for it. It is
        // checked on its own below: its sum starts from its own normal and so stays not a number.
        if (i == size_t(n))
            continue;
        EXPECT_NEAR(fast[i].x, slow[i].x, 1e-3f) << i;
        EXPECT_NEAR(fast[i].y, slow[i].y, 1e-3f) << i;
        EXPECT_NEAR(fast[i].z, slow[i].z, 1e-3f) << i;
    }
    EXPECT_TRUE(std::isnan(fast[n].x));
}

// --- bone weights ----------------------------------------------------------

namespace
{
// A bone of the given rest pose that nothing moves.
class StandInBone : public MeshBone
{
public:
    explicit StandInBone(BoneRestData rest) : rest(rest) {}
    BoneRestData restData(double) override { return rest; }
    Matrix boneMatrix(double) override { return Matrix::identity(); }
    BoneRestData rest;
};

// Unit length along z from `start`, strength s.
BoneRestData boneAt(Vector3 start, float s = 1.0f, Vector3 axis = {0, 0, 1})
{
    // The strength is neither scaled nor limited in range as made here; tests that want either set
    // scaleStrength or limitedRange on the returned value.
    return {start, axis, 1.0f, s, false, false, 0.0f, 1.0f};
}

struct Weighted
{
    uint8_t bones[4];
    float weights[4];
};

// Weighs a single vertex against the given bones, with neither engine nor object file behind the
// mesh. The falloff must be set before the weights are computed, and the number of weights per
// vertex is read from the mesh afterwards.
Weighted weigh(const std::vector<BoneRestData>& bones, int32_t falloff, Vector3 at, int32_t* perVertex = nullptr)
{
    PolyMesh mesh(nullptr, nullptr, {}, {});
    for (const BoneRestData& b : bones)
        mesh.bones.push_back(std::make_unique<StandInBone>(b));
    mesh.boneFalloff = falloff;
    PolyMeshVertex v;
    v.position = at;
    // The braces pass a view of one vertex, so the indices and weights are written into v itself.
    mesh.computeBoneWeights({&v, 1});
    if (perVertex)
        *perVertex = mesh.weightsPerVertex;
    Weighted w;
    std::copy(v.boneIndices, v.boneIndices + 4, w.bones);
    std::copy(v.boneWeights, v.boneWeights + 4, w.weights);
    return w;
}
}

// A weight is strength / distance^falloff, divided by the sum of all. For falloff 1 that is 1/1
// and 3/2, so 0.4 and 0.6; for falloff 2 it is 1/1 and 3/4, so about 0.57 and 0.43. Falloff 0
// takes the square root of the distance instead: 1 and 3/√2, so about 0.32 and 0.68.
TEST(BoneWeights, StrengthOverDistanceToTheFalloffPower)
{
    // Distances 1 and 2 from the vertex at (1, 0, 0.5); the second bone has
    // strength 3.
    const std::vector<BoneRestData> two = {boneAt({0, 0, 0}), boneAt({3, 0, 0}, 3.0f)};
    struct Case
    {
        int32_t falloff;
        float first, second;  // weights of bone 0 and bone 1
    } cases[] = {
        {0, 1.0f / (1.0f + 3.0f / std::sqrt(2.0f)), (3.0f / std::sqrt(2.0f)) / (1.0f + 3.0f / std::sqrt(2.0f))},
        {1, 1.0f / 2.5f, 1.5f / 2.5f},
        {2, 1.0f / 1.75f, 0.75f / 1.75f},
    };
    for (const Case& c : cases)
    {
        int32_t perVertex = 0;
        const Weighted w = weigh(two, c.falloff, {1, 0, 0.5f}, &perVertex);
        EXPECT_EQ(perVertex, 2);
        // Strongest first.
        const bool firstWins = c.first >= c.second;
        EXPECT_EQ(w.bones[0], firstWins ? 0 : 1) << c.falloff;
        EXPECT_NEAR(w.weights[firstWins ? 0 : 1], c.first, 1e-6f) << c.falloff;
        EXPECT_NEAR(w.weights[firstWins ? 1 : 0], c.second, 1e-6f) << c.falloff;
        EXPECT_EQ(w.weights[2], 0.0f);
    }
}

TEST(BoneWeights, DistanceToTheBoneAsASegment)
{
    // Before the start the distance is to the start, past the end to the
    // end: 2 and 7 from (0, 0, −2), 3 and 1 from (0, 0, 4).
    const std::vector<BoneRestData> line = {boneAt({0, 0, 0}), boneAt({0, 0, 5})};
    // The weights before scaling are 1/2 and 1/7, and 1/2 of their sum 9/14 is 7/9. From (0, 0, 4)
    // they are 1/3 and 1, so bone 1 gets 3/4.
    Weighted w = weigh(line, 1, {0, 0, -2});
    EXPECT_EQ(w.bones[0], 0);
    EXPECT_NEAR(w.weights[0], 7.0f / 9.0f, 1e-6f);
    w = weigh(line, 1, {0, 0, 4});
    EXPECT_EQ(w.bones[0], 1);
    EXPECT_NEAR(w.weights[0], 0.75f, 1e-6f);
    // Strength scaled by a rest length of 4 against 1 at equal distance.
    std::vector<BoneRestData> scaled = {boneAt({-1, 0, 0}), boneAt({1, 0, 0})};
    // The vertex at z = 0.5 lies beside both segments, so the longer bone stays at distance 1 and
    // only its strength changes: 4 against 1, a share of 0.8.
    scaled[1].length = 4.0f;
    scaled[1].scaleStrength = true;
    w = weigh(scaled, 1, {0, 0, 0.5f});
    EXPECT_EQ(w.bones[0], 1);
    EXPECT_NEAR(w.weights[0], 0.8f, 1e-6f);
}

// Inside the inner limit a bone counts with its full strength, not divided by the distance: at
// 0.25 the ranged bone weighs 1 and the other 1/2.75, which makes 2.75/3.75 and 1/3.75. Beyond its
// range a bone weighs 0, and if that leaves nothing at all the first slot still gets 1, so that
// the weights sum to one.
TEST(BoneWeights, CasesThatDivideByNothingStayFiniteAndSumToOne)
{
    BoneRestData ranged = boneAt({0, 0, 0});
    ranged.limitedRange = true;
    ranged.inner = 0.5f;
    ranged.outer = 0.0f;
    BoneRestData outside = boneAt({5, 0, 0});
    outside.limitedRange = true;
    outside.inner = 0.0f;
    outside.outer = 1.0f;
    struct Case
    {
        const char* name;
        std::vector<BoneRestData> bones;
        Vector3 at;
        float weights[2];
    } cases[] = {
        {"two bones through the vertex", {boneAt({0, 0, 0}), boneAt({0, 0, 0}, 1.0f, {1, 0, 0})}, {0, 0, 0}, {0.5f, 0.5f}},
        {"negative strengths through the vertex",
         {boneAt({0, 0, 0}, -1.0f), boneAt({0, 0, 0}, -2.0f, {1, 0, 0})},
         {0, 0, 0},
         {1.0f, 0.0f}},
        {"outer limit 0: nothing outside the inner limit", {ranged, boneAt({2, 0, 0})}, {1, 0, 0}, {1.0f, 0.0f}},
        {"outer limit 0: full strength inside", {ranged, boneAt({3, 0, 0})}, {0.25f, 0, 0}, {2.75f / 3.75f, 1.0f / 3.75f}},
        {"every weight 0", {outside, outside}, {0, 0, 0}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        const Weighted w = weigh(c.bones, 1, c.at);
        EXPECT_TRUE(std::isfinite(w.weights[0]) && std::isfinite(w.weights[1])) << c.name;
        EXPECT_FLOAT_EQ(w.weights[0] + w.weights[1], 1.0f) << c.name;
        // Only the sorted weights are compared; which bone holds which slot is left open, as it
        // would be arbitrary for equal ones.
        EXPECT_NEAR(w.weights[0], c.weights[0], 1e-6f) << c.name;
        EXPECT_NEAR(w.weights[1], c.weights[1], 1e-6f) << c.name;
    }
}

TEST(BoneWeights, FourStrongestOfTheFirstTwentyFour)
{
    // Bone i at distance i + 1; bone 25 would be the nearest of all.
    std::vector<BoneRestData> bones;
    for (int i = 0; i < 25; ++i)
        bones.push_back(boneAt({float(i + 1), 0, 0}));
    // This bone, at distance 0.1, would outweigh all others if it were considered. It comes after
    // the first 24, so it must not appear in any slot.
    bones.push_back(boneAt({0.1f, 0, 0}));
    int32_t perVertex = 0;
    const Weighted w = weigh(bones, 1, {0, 0, 0.5f}, &perVertex);
    EXPECT_EQ(perVertex, 4);
    // The four kept weights are scaled by their own sum, 25/12, not by that of all bones: bone 0
    // gets 0.48 and bone 3 gets 0.12.
    const float sum = 1.0f + 1.0f / 2 + 1.0f / 3 + 1.0f / 4;
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(w.bones[k], k);
        EXPECT_NEAR(w.weights[k], 1.0f / float(k + 1) / sum, 1e-6f);
    }
    // One bone takes everything.
    const Weighted one = weigh({boneAt({4, 0, 0})}, 2, {0, 0, 0.5f}, &perVertex);
    EXPECT_EQ(perVertex, 1);
    EXPECT_EQ(one.weights[0], 1.0f);
}

// Two bones add 12 bytes to the 24 of a plain vertex: four index bytes and two float weights. On
// the fixed-function path the weights are still computed, as perVertex shows, but the vertex keeps
// its 24 bytes.
TEST_F(PolyMeshBuild, BoneDataReachTheBatchOnlyOnTheShaderPathAndWithBones)
{
    struct Case
    {
        bool fixedFunction;
        int bones;
        uint32_t stride;
        int32_t perVertex;
    } cases[] = {{false, 0, 24, 0}, {false, 2, 36, 2}, {true, 2, 24, 2}};
    for (const Case& c : cases)
    {
        // The path has to be chosen before makeSubsets, which settles the vertex format.
        engine.fixedFunction = c.fixedFunction;
        PolyMesh& mesh = object.mesh({polygon({0, 1, 2})}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        for (int i = 0; i < c.bones; ++i)
            mesh.bones.push_back(std::make_unique<StandInBone>(boneAt({float(i), 0, 0}, 1.0f, {0, 1, 0})));
        mesh.makeSubsets();
        EXPECT_EQ(mesh.weightsPerVertex, c.perVertex);
        const Subset& s = *mesh.subsets[0];
        ASSERT_EQ(s.format->stride, c.stride);
        if (c.stride == 36)
        {
            // Vertex (1, 1, 0) lies on bone 1 and 1 away from bone 0.
            const uint8_t* v = s.vertexData.data() + 2 * 36;
            EXPECT_EQ(readVector(v).x, 1.0f);
            EXPECT_EQ(v[24], 1);
            EXPECT_EQ(v[25], 0);
            float w[2];
            // Copied because the batch data are bytes; reading floats through a cast pointer would
            // break the aliasing rules. The indices start at byte 24 and take 4, so the weights
            // start at 28.
            std::memcpy(w, v + 28, 8);
            EXPECT_FLOAT_EQ(w[0] + w[1], 1.0f);
            EXPECT_GT(w[0], 0.99f);
        }
    }
}

TEST_F(PolyMeshBuild, DrawingWithoutADeviceDrawsNothing)
{
    Surface& s = object.surface(0);
    s.reflectivity.value = 0.5f;
    s.reflectionOptions = 0;
    PolyMesh& mesh = object.mesh(cubePolygons(), cubePoints());
    ASSERT_TRUE(mesh.build(1));
    StandInObject owner;
    mesh.render(0.0, &owner, nullptr, 1.0f);
    EXPECT_EQ(engine.frameCounters.drawCalls, 0);
    // Both counters must be back at 0 even though nothing was drawn. The mirror level is static,
    // so a leftover would affect every other mesh too.
    EXPECT_EQ(mesh.renderNesting, 0);
    EXPECT_EQ(PolyMesh::mirrorRecursionLevel, 0);
}

TEST(MeshGeometry, AreaDominantAxisAndNormal)
{
    const struct
    {
        const char* what;
        float a[2], b[2], c[2];
        float area;
    } areas[] = {
        {"right triangle", {0, 0}, {4, 0}, {0, 3}, 6.0f},
        {"wound the other way", {0, 0}, {0, 3}, {4, 0}, 6.0f},
        {"moved and thin", {10, 10}, {12, 10}, {11, 10.5f}, 0.5f},
        {"one point thrice", {1, 2}, {1, 2}, {1, 2}, 0.0f},
        // Rounding takes Heron's product below 0 here.
        {"points on one line", {0, 0}, {1, 1}, {4, 4}, 0.0f},
    };
    // The area carries no sign, so both windings give 6. For points on a line, a product just
    // below 0 must still give 0 and not the square root of a negative number.
    for (const auto& c : areas)
        EXPECT_NEAR(triangleArea2D(c.a, c.b, c.c), c.area, 1e-5f) << c.what;

    const struct
    {
        Vector3 v;
        int32_t axis;
    } axes[] = {
        {{3, -1, 2}, 1}, {{1, -4, 2}, 2}, {{1, 2, -5}, 0},
        // Ties: x before y before z.
        {{2, -2, 1}, 1}, {{-2, 1, 2}, 1}, {{1, 3, -3}, 2}, {{-1, -1, -1}, 1}, {{0, 0, 0}, 1},
    };
    // The result is the axis after the one with the largest magnitude, wrapping round: x gives 1,
    // y gives 2 and z gives 0. Signs do not matter, and the zero vector counts as a tie that x
    // wins.
    for (const auto& c : axes)
        EXPECT_EQ(dominantAxis(c.v), c.axis) << c.v.x << ", " << c.v.y << ", " << c.v.z;

    const struct
    {
        Vector3 a, b, c, normal;
    } normals[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        // Not normalised: twice the area, from the first point.
        {{1, 1, 1}, {3, 1, 1}, {1, 1, 4}, {0, -6, 0}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
    };
    // The normal is (b − a) × (c − a). In the third case (2, 0, 0) × (0, 0, 3) = (0, −6, 0), twice
    // the area of 3. Exact comparison works because small whole numbers are exact in floats.
    for (const auto& c : normals)
        EXPECT_EQ(triangleNormal(c.a, c.b, c.c), c.normal);
}

TEST(MeshTextures, FoundByNameOrLoadedOnce)
{
    HeadlessEngine headless;
    ASSERT_TRUE(headless.ready());
    TempDir dir;
    dir.write("wall.bmp", makeGreyBmp(4, 2, [](int x, int) { return 60 * x; }));
    const DiskFile source((dir.path() + "/").c_str());
    // The list owns the textures and is declared after the headless engine, so they are released
    // while the engine still exists. The pointers returned below are only borrowed from it.
    std::vector<std::unique_ptr<Texture>> list;
    ReportCapture capture(REPORT_LOAD);

    Texture* wall = findOrLoadImageTexture(headless.engine.get(), source, list, "wall.bmp");
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].get(), wall);
    EXPECT_EQ(wall->name, "wall.bmp");
    EXPECT_NE(wall->flags & TEXTURE_STAGED, 0u);
    // Loaded: the device texture holds the picture.
    std::vector<uint32_t> texels;
    ASSERT_TRUE(wall->readLevel(0, 0, texels));
    EXPECT_EQ(texels[0] & 0xFFFFFF, 0u);
    // The picture has 8 pixels, so index 127 shows that the texture is larger and the picture
    // stretched over it. The grey is that of the last column, 60 × 3 = 180 or 0xB4; the mask
    // leaves out alpha.
    EXPECT_EQ(texels[127] & 0xFFFFFF, 0xB4B4B4u);
    EXPECT_TRUE(ReportCapture::shown().empty());

    EXPECT_EQ(findOrLoadImageTexture(headless.engine.get(), source, list, "wall.bmp"), wall);
    EXPECT_EQ(list.size(), 1u);

    // A name that no file has: nothing is added; the name matches exactly.
    for (const char* missing : {"missing.bmp", "wall.bm", "wall.bmp.bmp"})
    {
        EXPECT_EQ(findOrLoadImageTexture(headless.engine.get(), source, list, missing), nullptr) << missing;
        EXPECT_EQ(list.size(), 1u) << missing;
    }
    // Another spelling finds the same file on disk, but not the listed
    // texture: a second one is loaded.
    Texture* upper = findOrLoadImageTexture(headless.engine.get(), source, list, "WALL.BMP");
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, wall);
    EXPECT_EQ(list.size(), 2u);
}
