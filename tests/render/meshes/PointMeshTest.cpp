#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "MeshFixtures.h"
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "render/meshes/PointMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace meshtest;

namespace
{
// Distinct view nodes: the mesh only tells them apart.
Node* viewNode(int i)
{
    static int nodes[4];
    return reinterpret_cast<Node*>(&nodes[i]);
}

// A 64 × 64 head in fixed-function mode with identity world, view and
// projection, drawing point meshes of an object file with one surface.
struct PointDraw : ::testing::Test
{
    void SetUp() override
    {
        headless = std::make_unique<HeadlessEngine>(1, 64, 64);
        ASSERT_TRUE(headless->ready());
        engine = headless->engine.get();
        EffectParameters& p = *engine->effectParameters;
        p.setWorld(Matrix::identity());
        p.setView(Matrix::identity());
        p.setProjection(Matrix::identity());
        object = std::make_unique<ObjectFixture>(engine);
        clear();
    }

    void clear()
    {
        clearFrame(*engine, 0xFF000000);
        engine->frameCounters = {};
    }

    PointMesh& mesh(std::vector<Vector3> points)
    {
        meshes.push_back(std::make_unique<PointMesh>(engine, &object->file, std::move(points)));
        EXPECT_TRUE(meshes.back()->build(1));
        return *meshes.back();
    }

    // Every pixel that is not black.
    std::vector<std::pair<int, int>> lit() const
    {
        FrameReadback frame(*engine);
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < int(frame.height()); ++y)
            for (int x = 0; x < int(frame.width()); ++x)
                if (frame.rgb(x, y) != 0)
                    out.emplace_back(x, y);
        return out;
    }

    uint32_t rgb(int x, int y) const { return FrameReadback(*engine).rgb(x, y); }

    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;
    std::unique_ptr<ObjectFixture> object;
    std::vector<std::unique_ptr<PointMesh>> meshes;
};

using Pixels = std::vector<std::pair<int, int>>;
}

TEST_F(PointDraw, PointsAreUprightAndStreakFromTheirLastPosition)
{
    PointMesh& m = mesh({{0.5f, 0.5f, 0.5f}});
    // From the first frame on, a point that stays shows one pixel: its head,
    // counted from the top.
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    EXPECT_EQ(engine->frameCounters.drawCalls, 1);
    EXPECT_EQ(lit(), (Pixels{{48, 16}}));
    EXPECT_EQ(rgb(48, 16), 0xFFFFFFu);

    // Moved left: a streak on row 16 from the head (white) to the last
    // position, fading.
    m.pointPositions[0] = {-0.5f, 0.5f, 0.5f};
    clear();
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    Pixels streak;
    for (int x = 16; x <= 48; ++x)
        streak.emplace_back(x, 16);
    EXPECT_EQ(lit(), streak);
    EXPECT_EQ(rgb(16, 16), 0xFFFFFFu);
    uint32_t previous = 0xFF;
    for (int x = 17; x <= 48; ++x)
    {
        const uint32_t red = rgb(x, 16) >> 16;
        EXPECT_LE(red, previous) << "column " << x;
        previous = red;
    }
    EXPECT_LT(rgb(48, 16) >> 16, 0x20u);

    // Still again: one pixel.
    clear();
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    EXPECT_EQ(lit(), (Pixels{{16, 16}}));
}

TEST_F(PointDraw, PointsBehindTheEyeAreNotDrawn)
{
    // A perspective projection: w is the depth.
    Matrix perspective{};
    perspective(0, 0) = perspective(1, 1) = 1.0f;
    perspective(2, 2) = 1.0f;
    perspective(2, 3) = 1.0f;
    perspective(3, 2) = -0.1f;
    engine->effectParameters->setProjection(perspective);
    PointMesh& m = mesh({{0.5f, 0.5f, -1.0f}, {0.25f, 0.0f, 0.0f}});
    m.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(engine->frameCounters.drawCalls, 0);

    // In front again: the streak starts at its head, not where it was behind.
    m.pointPositions[0] = {0.5f, 0.5f, 1.0f};
    m.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(lit(), (Pixels{{48, 16}}));
}

TEST_F(PointDraw, PointsAreInTheCurrentViewport)
{
    engine->d3ddevice->setViewport({0, 0, 32, 32, 0.0f, 1.0f});
    PointMesh& m = mesh({{0.0f, 0.0f, 0.5f}});
    m.render(0.0, nullptr, nullptr, 0.0f);
    engine->d3ddevice->setViewport({0, 0, 64, 64, 0.0f, 1.0f});
    EXPECT_EQ(lit(), (Pixels{{16, 16}}));
}

TEST_F(PointDraw, ManyPointsKeepTheirOwnVertices)
{
    // More vertices than 16-bit indices can number: the last point, far
    // from the rest, is drawn where it is.
    std::vector<Vector3> points(40000, Vector3{-0.9f, -0.9f, 0.5f});
    points.back() = {0.5f, 0.5f, 0.5f};
    PointMesh& m = mesh(std::move(points));
    m.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(rgb(48, 16), 0xFFFFFFu);
    EXPECT_EQ(engine->frameCounters.primitives, 40000);
}

TEST_F(PointDraw, NothingToDraw)
{
    PointMesh& none = mesh({});
    EXPECT_EQ(none.built, 1);
    EXPECT_EQ(none.boundsValid, 0);
    none.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(engine->frameCounters.drawCalls, 0);

    // An object file without surfaces gives nothing to draw with.
    ObjectFixture bare(engine, 0);
    PointMesh unsurfaced(engine, &bare.file, {{0.0f, 0.0f, 0.5f}});
    EXPECT_TRUE(unsurfaced.build(1));
    unsurfaced.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(engine->frameCounters.drawCalls, 0);
    EXPECT_TRUE(lit().empty());
}

TEST_F(PointDraw, EachViewAndEyeHasItsOwnTails)
{
    PointMesh& m = mesh({{0.5f, 0.5f, 0.5f}});
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    m.pointPositions[0] = {-0.5f, 0.5f, 0.5f};

    // Another view sees the point for the first time: one pixel.
    clear();
    m.render(0.0, nullptr, viewNode(1), 0.0f);
    EXPECT_EQ(lit(), (Pixels{{16, 16}}));
    // So does the other eye of the first view.
    engine->currentEye = 1;
    clear();
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    EXPECT_EQ(lit(), (Pixels{{16, 16}}));
    // The first view's own eye streaks from where that view drew it.
    engine->currentEye = -1;
    clear();
    m.render(0.0, nullptr, viewNode(0), 0.0f);
    EXPECT_EQ(lit().size(), 33u);
    EXPECT_NE(rgb(48, 16), 0u);
}

TEST_F(PointDraw, BoundsOfThePoints)
{
    PointMesh& m = mesh({{1, 2, 3}, {-1, 0, 5}, {0, 4, 3}});
    EXPECT_EQ(m.boundsValid, 1);
    EXPECT_FLOAT_EQ(m.corners[0].x, -1);
    EXPECT_FLOAT_EQ(m.corners[7].y, 4);
    EXPECT_FLOAT_EQ(m.corners[7].z, 5);
    EXPECT_FLOAT_EQ(m.center.y, 2);
    EXPECT_EQ(m.asPolyMesh(), nullptr);
    EXPECT_EQ(m.getVertices(0.0), nullptr);
}

TEST(PointDrawEffects, EffectPathDrawsWithoutReports)
{
    HeadlessEngine headless(1, 64, 64);
    ASSERT_TRUE(headless.ready());
    headless.display.settings->fixedFunction = false;
    headless.engine = std::make_unique<Engine>(&headless.display);
    Engine& engine = *headless.engine;
    DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
    ASSERT_TRUE(engine.loadEffects(search));
    ObjectFixture object(&engine);
    PointMesh mesh(&engine, &object.file, {{0.5f, 0.5f, 0.5f}});
    ASSERT_TRUE(mesh.build(1));
    clearFrame(engine, 0xFF000000);
    ReportCapture capture(REPORT_LOAD);
    mesh.render(0.0, nullptr, nullptr, 0.0f);
    EXPECT_TRUE(ReportCapture::shown().empty());
    EXPECT_EQ(engine.frameCounters.drawCalls, 1);
    EXPECT_NE(FrameReadback(engine).rgb(48, 16), 0u);
}
