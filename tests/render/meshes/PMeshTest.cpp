/*
 * Checks progressive meshes: reading the collapse data, testing it against the built mesh, and
 * choosing a face count from the size on screen. A frame runs in a fixed order: resetBounds()
 * clears the choice, transformBounds() gathers the largest extent and the nearest w, and
 * chooseFaceCount() then decides once. The data tests use an engine without devices. The last test
 * draws with a headless engine and compares the pixels with those of an ordinary polygon mesh.
 */
#include "../textures/fuzz/MemoryFile.h"
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "MeshFixtures.h"
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "render/meshes/PMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace meshtest;

namespace
{
// Collapse data as the stream holds it: 16-bit little-endian words.
std::vector<uint8_t> collapseData(int minimum, const std::vector<int>& permutation, const std::vector<int>& map)
{
    // The layout is the minimum, the permutation's length and entries, then the map's length and
    // entries. Each word goes out low byte first and keeps 16 bits, so values above 65535 would
    // lose their upper part.
    std::vector<uint8_t> out;
    auto word = [&](int v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    word(minimum);
    word(int(permutation.size()));
    for (int v : permutation)
        word(v);
    word(int(map.size()));
    for (int v : map)
        word(v);
    return out;
}

std::vector<int> counting(int n)
{
    // An identity order: as a permutation or a collapse map it has the right length and leaves
    // each entry where it was.
    std::vector<int> v(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = i;
    return v;
}

// `count` separate triangles in a row along x, each over its own three
// points: x from 0 to count, y from 0 to 1.
struct Strip
{
    explicit Strip(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = float(i);
            // Taken before the insert, so it is the index of this triangle's first point. As no
            // points are shared, a strip of 1000 has exactly 3000.
            const uint32_t first = uint32_t(points.size());
            points.insert(points.end(), {{x, 0, 0}, {x, 1, 0}, {x + 1, 0, 0}});
            polygons.push_back(polygon({first, first + 1, first + 2}));
        }
    }
    std::vector<Vector3> points;
    std::vector<MeshPolygon> polygons;
};

// A progressive mesh of `data` over an object file of one surface, in an
// engine without devices.
struct PMeshData : ::testing::Test
{
    std::unique_ptr<PMesh> make(std::vector<MeshPolygon> polygons, std::vector<Vector3> points,
                                const std::vector<uint8_t>& data)
    {
        // The stream ends with this function, so the mesh has to read all it needs in its
        // constructor.
        MemoryFile stream(data.data(), data.size());
        stream.open("pmesh");
        auto mesh = std::make_unique<PMesh>(&engine, &object.file, std::move(polygons), std::move(points), stream);
        // The reports about data that does not fit quote this name, so it has to be set before the
        // build.
        mesh->name = "crowd";
        return mesh;
    }

    // Declared before the object fixture, which keeps a pointer to it; members are destroyed in
    // reverse order, so the engine goes last.
    Engine engine{nullptr};
    ObjectFixture object{&engine};
};
}

TEST_F(PMeshData, ConstructionReadsTheCollapseData)
{
    auto mesh = make({}, {}, collapseData(12, {3, 1, 2}, {0, 0, 65535, 7}));
    EXPECT_EQ(mesh->minFaceCount, 12);
    EXPECT_EQ(mesh->facePermutation, (std::vector<int32_t>{3, 1, 2}));
    // 65535 must come back as such: the words are unsigned and do not turn into −1.
    EXPECT_EQ(mesh->collapseMap, (std::vector<int32_t>{0, 0, 65535, 7}));
    // −1 means that no count has been chosen yet, and the full count stays 0 until the build.
    EXPECT_EQ(mesh->currentFaceCount, -1);
    EXPECT_EQ(mesh->maxFaceCount, 0);
    // The nearest w is a running minimum and the extent a running maximum, so they start at the
    // largest float and at 0.
    EXPECT_EQ(mesh->nearestW, FLT_MAX);
    EXPECT_EQ(mesh->screenExtent, 0.0f);
    EXPECT_EQ(mesh->asPolyMesh(), mesh.get());

    auto zeros = make({}, {}, collapseData(0, {}, {}));
    EXPECT_TRUE(zeros->facePermutation.empty());
    EXPECT_TRUE(zeros->collapseMap.empty());
    EXPECT_EQ(zeros->minFaceCount, 0);
    // The choice still gives at least 28 where the full count allows it.
    zeros->maxFaceCount = 100;
    // Neither the data's minimum of 0 nor an extent of 0 may bring the count below 28.
    zeros->chooseFaceCount();
    EXPECT_EQ(zeros->currentFaceCount, 28);
}

TEST_F(PMeshData, ShortStreamsKeepNothing)
{
    // 20 bytes: 2 for the minimum, 2 + 8 for the permutation and 2 + 6 for the map. A cut at 12
    // ends just before the map's length, and one at 13 splits it.
    const std::vector<uint8_t> whole = collapseData(40, {5, 6, 7, 8}, {1, 2, 3});
    // Cut in each field: the minimum, P, the permutation, Q, the map.
    for (size_t cut : {size_t(1), size_t(3), size_t(7), size_t(12), size_t(13), whole.size() - 1})
    {
        // The reading is all or nothing: even with one byte missing at the very end, the minimum
        // and the complete permutation are dropped too.
        auto mesh = make({}, {}, std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
        EXPECT_TRUE(mesh->facePermutation.empty()) << "cut at " << cut;
        EXPECT_TRUE(mesh->collapseMap.empty()) << "cut at " << cut;
        EXPECT_EQ(mesh->minFaceCount, 0) << "cut at " << cut;
    }
    auto mesh = make({}, {}, whole);
    EXPECT_EQ(mesh->collapseMap.size(), 3u);
    // Five bytes end inside the first permutation entry. Failing on a mesh that already holds good
    // data must clear that as well and not leave the old lists in place.
    MemoryFile again(whole.data(), 5);
    again.open("cut");
    EXPECT_FALSE(mesh->readCollapseData(again));
    EXPECT_TRUE(mesh->facePermutation.empty());
    EXPECT_TRUE(mesh->collapseMap.empty());
}

struct CheckCase
{
    const char* what;
    // What fits is one permutation entry per face and one collapse entry per vertex, 1000 and 3000
    // for the strip used here.
    int permutationLength, collapseLength;
    std::vector<std::string> reports;
};

class PMeshCheck : public PMeshData, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(PMeshCheck, BuildReportsDataThatDoesNotFit)
{
    const CheckCase& c = GetParam();
    Strip strip(1000);
    auto mesh = make(strip.polygons, strip.points, collapseData(10, counting(c.permutationLength), counting(c.collapseLength)));
    ReportCapture capture(REPORT_LOAD);
    // Data that does not fit is reported, but the build still succeeds.
    EXPECT_TRUE(mesh->build(1));
    EXPECT_EQ(mesh->numVertices, 3000);
    EXPECT_EQ(mesh->maxFaceCount, 1000);
    std::vector<std::string> shown;
    // The order counts in the comparison: the collapse map is reported before the permutation.
    for (const auto& s : ReportCapture::shown())
    {
        shown.push_back(s.message);
        EXPECT_EQ(s.caption, "Error");
    }
    EXPECT_EQ(shown, c.reports);
    // Built once: a second build reports nothing more.
    EXPECT_TRUE(mesh->build(1));
    EXPECT_EQ(ReportCapture::shown().size(), c.reports.size());
}

// The last argument turns each case into part of the test's name, so `what` must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PMeshCheck,
    ::testing::Values(CheckCase{"fits", 1000, 3000, {}},
                      CheckCase{"collapseShort", 1000, 2999, {"wrong collapse map for crowd"}},
                      CheckCase{"permutationShort", 999, 3000, {"wrong permutation for crowd"}},
                      CheckCase{"neither", 0, 0, {"wrong collapse map for crowd", "wrong permutation for crowd"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PMeshData, DroppedPolygonsDoNotCountAsFaces)
{
    Strip strip(10);
    // Two polygons no batch could draw: a line and one on a missing surface.
    strip.polygons.push_back(polygon({0, 1}));
    // The object file has a single surface, so index 5 refers to none.
    strip.polygons.push_back(polygon({0, 1, 2}, 5));
    auto mesh = make(strip.polygons, strip.points, collapseData(0, counting(10), counting(30)));
    ReportCapture capture(REPORT_LOAD);
    EXPECT_TRUE(mesh->build(1));
    // The permutation has ten entries, which fit only if faces are counted after the two bad
    // polygons have been dropped.
    EXPECT_EQ(mesh->maxFaceCount, 10);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

struct ExtentCase
{
    const char* what;
    float extent;  // negative: the box reaches behind the eye
    int32_t faces;
};

class PMeshExtent : public PMeshData, public ::testing::WithParamInterface<ExtentCase>
{
};

TEST_P(PMeshExtent, FaceCountFollowsTheScreenExtentInQuarters)
{
    const ExtentCase& c = GetParam();
    // The strip is 1 high, so scaling y by 2 × extent covers that share of the screen, whose range
    // from −1 to 1 is 2 high. With w at 1 no division changes it, and x is scaled to nothing.
    Strip strip(1000);
    auto mesh = make(strip.polygons, strip.points, collapseData(10, counting(1000), counting(3000)));
    ReportCapture capture(REPORT_LOAD);
    ASSERT_TRUE(mesh->build(1));
    mesh->resetBounds();
    Vector4 out[8];
    Matrix m = Matrix::scaling(0.0f, 2.0f * c.extent, 1.0f);
    if (c.extent < 0.0f)
    {
        // w = x − 0.5: the corners at x = 0 lie behind the eye.
        m = Matrix::identity();
        // The strip's x runs from 0 to 1000, so w runs from −0.5 to 999.5 and the box lies on both
        // sides of the eye.
        m(0, 3) = 1.0f;
        m(3, 3) = -0.5f;
    }
    mesh->transformBounds(m, out);
    // The corners come out as every mesh projects them.
    Vector4 plain[8];
    // The qualified name calls the base version, which shows that gathering the extent does not
    // alter the projected corners; they are compared byte for byte.
    mesh->Mesh::transformBounds(m, plain);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(&out[i], &plain[i], sizeof plain[i]), 0);
    if (c.extent >= 0.0f)
    {
        EXPECT_NEAR(mesh->screenExtent, c.extent, 1e-6f);
        EXPECT_EQ(mesh->nearestW, 1.0f);
    }
    else
    {
        // A corner behind the eye has no useful place on the screen, so the box counts as filling
        // it and the mesh gets all its faces.
        EXPECT_EQ(mesh->screenExtent, 1.0f);
        EXPECT_EQ(mesh->nearestW, -0.5f);
    }
    // A later, smaller box of the same frame changes nothing.
    mesh->transformBounds(Matrix::scaling(0.0f, 0.0f, 1.0f), out);
    mesh->chooseFaceCount();
    EXPECT_EQ(mesh->currentFaceCount, c.faces);
    EXPECT_EQ(mesh->detailChosen, 1);
    // Chosen once a frame.
    mesh->screenExtent = 0.0f;
    // The extent is now 0, which would give 28 faces, but detailChosen is still set and the
    // earlier choice stands.
    mesh->chooseFaceCount();
    EXPECT_EQ(mesh->currentFaceCount, c.faces);
    // Starts the next frame: the choice, the extent and the nearest w all go back to their
    // starting values.
    mesh->resetBounds();
    EXPECT_EQ(mesh->detailChosen, 0);
    EXPECT_EQ(mesh->screenExtent, 0.0f);
    EXPECT_EQ(mesh->nearestW, FLT_MAX);
}

// The extent is cut down to whole quarters: 0.6 × 4 = 2.4 gives 2 quarters, 500 of 1000 faces, and
// 0.99 gives only 750. From 1 upwards the count is full, and 0 is raised to 28, above the data's
// own minimum of 10.
INSTANTIATE_TEST_SUITE_P(Extents, PMeshExtent,
                         ::testing::Values(ExtentCase{"none", 0.0f, 28}, ExtentCase{"e0_3", 0.3f, 250},
                                           ExtentCase{"e0_6", 0.6f, 500}, ExtentCase{"e0_99", 0.99f, 750},
                                           ExtentCase{"e1_5", 1.5f, 1000}, ExtentCase{"behind", -1.0f, 1000}),
                         [](const auto& info) { return std::string(info.param.what); });

// The unit cube with each face cut into n × n quads (6n² faces), wound as
// the cube's; every face has points of its own.
struct GridCube
{
    explicit GridCube(int n)
    {
        const std::vector<Vector3> corners = cubePoints();
        for (const MeshPolygon& face : cubePolygons())
        {
            const Vector3 &a = corners[face.indices[0]], &b = corners[face.indices[1]];
            const Vector3 &c = corners[face.indices[2]], &d = corners[face.indices[3]];
            // Blends the four corners of a face: (0, 0) gives a, (n, 0) gives b, (n, n) gives c
            // and (0, n) gives d. Taking each small quad's corners in that same order keeps the
            // winding of the large face.
            const auto at = [&](int i, int j) {
                const float s = float(i) / float(n), t = float(j) / float(n);
                return a * ((1 - s) * (1 - t)) + b * (s * (1 - t)) + c * (s * t) + d * ((1 - s) * t);
            };
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                {
                    const uint32_t first = uint32_t(points.size());
                    points.insert(points.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
                    polygons.push_back(polygon({first, first + 1, first + 2, first + 3}));
                }
        }
    }
    std::vector<Vector3> points;
    std::vector<MeshPolygon> polygons;
};

// Drawn next to a polygon mesh of the same data: the face count follows the
// frame's extent, and the pixels are the same whatever count it chose.
TEST(PMeshDraw, SamePixelsAsThePolygonMesh)
{
    HeadlessEngine headless(1, 64, 48);
    ASSERT_TRUE(headless.ready());
    Engine& engine = *headless.engine;
    DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
    ASSERT_TRUE(engine.loadEffects(search));
    ObjectFixture object(&engine);
    Surface& s = object.surface(0);
    s.color[0].value = 1.0f;
    s.color[1].value = 0.5f;
    s.color[2].value = 0.0f;
    s.diffuse.value = 1.0f;
    gfx::Device& device = *engine.d3ddevice;
    device.setRenderState(gfx::RS_LIGHTING, 1);
    device.setRenderState(gfx::RS_AMBIENT, 0xFF404040);
    setTestCamera(engine, 8.0f);

    // 96 faces, well above the least face count.
    const GridCube cube(4);
    ASSERT_EQ(cube.polygons.size(), 96u);
    // One permutation entry for each of the 96 faces and one map entry for each of the 384 points,
    // so the build has nothing to report.
    const std::vector<uint8_t> data = collapseData(0, counting(96), counting(96 * 4));
    MemoryFile stream(data.data(), data.size());
    stream.open("pmesh");
    PMesh pmesh(&engine, &object.file, cube.polygons, cube.points, stream);
    PolyMesh& plain = object.mesh(cube.polygons, cube.points);
    // Has to be in place before the builds, or their reports would be missed.
    ReportCapture capture(REPORT_LOAD);
    ASSERT_TRUE(pmesh.build(1));
    ASSERT_TRUE(plain.build(1));
    EXPECT_TRUE(ReportCapture::shown().empty()) << "the collapse data fit the mesh";
    EXPECT_EQ(pmesh.maxFaceCount, 96);
    StandInObject owner;
    const Matrix turn = Matrix::rotationY(0.5f) * Matrix::rotationX(0.4f) * Matrix::scaling(3, 3, 3);
    owner.world = turn;
    engine.effectParameters->setWorld(turn);

    const struct
    {
        float extent;
        int32_t faces;
    } cases[] = {{0.1f, PMesh::LEAST_FACE_COUNT}, {0.6f, 48}, {0.8f, 72}, {1.5f, 96}};
    for (const auto& c : cases)
    {
        // Without the reset, the count chosen in the previous case would stay in force.
        pmesh.resetBounds();
        Vector4 out[8];
        // The cube is 1 wide, so it spans 2 × extent of a range that is 2 wide. This matrix only
        // sets the extent; the drawing below uses the test camera and is the same in each case.
        pmesh.transformBounds(Matrix::scaling(2.0f * c.extent, 2.0f * c.extent, 1.0f), out);
        std::vector<uint8_t> frames[2];
        int index = 0;
        for (Mesh* mesh : {static_cast<Mesh*>(&pmesh), static_cast<Mesh*>(&plain)})
        {
            clearFrame(engine, 0xFF102030);
            // Cleared before each draw, so the count below belongs to one mesh: 96 quads make 192
            // triangles, even when fewer faces were chosen.
            engine.frameCounters = {};
            owner.firstMesh = mesh;
            mesh->render(0.0, &owner, nullptr, 10.0f);
            EXPECT_EQ(engine.frameCounters.primitives, 192) << c.extent;
            uint32_t w = 0, h = 0;
            device.readBackBuffer(frames[index++], &w, &h);
        }
        // The test never calls chooseFaceCount() here, so the choice has to be made while
        // rendering.
        EXPECT_EQ(pmesh.currentFaceCount, c.faces) << "extent " << c.extent;
        EXPECT_EQ(frames[0], frames[1]) << "extent " << c.extent;
        // The cube shows.
        FrameReadback frame(engine);
        // Two empty frames would also be equal, so the middle pixel of the 64 × 48 picture must
        // differ from the clear colour. It is read from the plain mesh's frame, drawn last, and
        // the comparison above extends it to the other.
        EXPECT_NE(frame.rgb(32, 24), 0x102030u);
    }
}
