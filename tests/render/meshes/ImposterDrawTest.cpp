#include "../textures/TextureFixtures.h"
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "foundation/Random.h"
#include "render/meshes/ImposterMesh.h"
#include "render/textures/PcxImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t BACKGROUND = 0x102030;

// Palette entries of the test pictures.
enum : uint8_t
{
    BLACK,
    RED,
    GREEN,
    BLUE,
    YELLOW,
    WHITE,
};

// Writes an 8 × 8 PCX picture whose pixel (x, y), top row first, has the
// palette entry `shade(x, y)`.
void writePcx(const std::string& path, int width, int height, const std::function<uint8_t(int, int)>& shade)
{
    PcxImage pcx;
    ASSERT_TRUE(pcx.setSize(width, height));
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (size_t i = 0; i < std::size(colours); ++i)
        std::memcpy(pcx.palette + 3 * i, colours[i], 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pcx.pixels[size_t(y) * size_t(pcx.bytesPerLine()) + size_t(x)] = shade(x, y);
    DiskFile out("");
    ASSERT_TRUE(pcx.write(out, path.c_str()));
}

// The crowd's files: every type's back view red, front view green, side
// view blue on its left half and yellow on its right; "maedel1" all white.
// The walk map is free but for its top row (z = 11).
void writeCrowd(const TempDir& dir, const char* skip = nullptr)
{
    const char* views[3] = {"hinten", "vorne", "rechts"};
    for (const char* type : ImposterMesh::FIGURE_TYPES)
        for (int view = 0; view < 3; ++view)
            for (int i = 0; i < 10; ++i)
            {
                const std::string name = formatStatic("%s_%s_%04d.pcx", type, views[view], i);
                if (skip && name == skip)
                    continue;
                const bool white = std::string(type) == "maedel1";
                writePcx(dir / name, 8, 8, [&](int x, int) -> uint8_t {
                    if (white)
                        return WHITE;
                    return view == 0 ? RED : view == 1 ? GREEN : x < 4 ? BLUE : YELLOW;
                });
            }
    writePcx(dir / "vonoben.pcx", 512, 512, [](int, int y) -> uint8_t { return y == 0 ? WHITE : BLACK; });
}

// A perspective view from the origin along +z: eight times the focal
// length of a 90° view, so that a figure 2 units away is 32 pixels wide.
Matrix projection()
{
    Matrix p{};
    const float n = 0.1f, f = 100.0f;
    p(0, 0) = p(1, 1) = 8.0f;
    p(2, 2) = f / (f - n);
    p(2, 3) = 1.0f;
    p(3, 2) = -n * f / (f - n);
    return p;
}

struct ImposterDraw : ::testing::Test
{
    void SetUp() override
    {
        headless = std::make_unique<HeadlessEngine>(1, 64, 64);
        ASSERT_TRUE(headless->ready());
        engine = headless->engine.get();
        writeCrowd(dir);
        crowd = std::make_unique<ImposterMesh>(engine);
        ReportCapture capture(REPORT_LOAD);
        ASSERT_TRUE(crowd->load((dir.path() + "/").c_str(), file));
        EXPECT_TRUE(ReportCapture::shown().empty());
        ASSERT_EQ(crowd->types.size(), 4u);
        EffectParameters& p = *engine->effectParameters;
        p.setWorld(Matrix::identity());
        p.setView(Matrix::identity());
        p.setProjection(projection());
        clear();
    }

    void clear()
    {
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        engine->frameCounters = {};
    }

    // One figure of type `type` at (0, 0, 2) walking with `velocity`.
    Imposter& place(const Vector3& velocity, int type = 0, Color4f tint = {1.0f, 1.0f, 1.0f, 1.0f})
    {
        crowd->imposters.clear();
        crowd->imposters.push_back(std::make_unique<Imposter>(crowd->types[size_t(type)]->views(), tint, velocity,
                                                              Vector3{0.0f, 0.0f, 2.0f}, 0));
        return *crowd->imposters.back();
    }

    void render(double t = 0.0) { crowd->render(Matrix::identity(), t, 0.0); }

    uint32_t rgb(int x, int y) const { return FrameReadback(*engine).rgb(x, y); }

    TempDir dir;
    DiskFile file{""};
    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;
    std::unique_ptr<ImposterMesh> crowd;
};

// Left and right of the quad's middle: the quad spans columns 16 to 47 and
// rows 28 to 59 on the 64 × 64 frame.
constexpr int LEFT = 24, RIGHT = 40, ROW = 44;
}

TEST_F(ImposterDraw, ViewsFromTheWalkingDirection)
{
    const struct
    {
        const char* what;
        Vector3 velocity;
        uint32_t left, right;
    } cases[] = {
        {"away: back", {0.0f, 0.0f, 0.5f}, 0xFF0000, 0xFF0000},
        {"towards: front", {0.0f, 0.0f, -0.5f}, 0x00FF00, 0x00FF00},
        {"right: side", {0.5f, 0.0f, 0.0f}, 0x0000FF, 0xFFFF00},
        {"left: side mirrored", {-0.5f, 0.0f, 0.0f}, 0xFFFF00, 0x0000FF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        place(c.velocity);
        clear();
        render();
        EXPECT_EQ(rgb(LEFT, ROW), c.left);
        EXPECT_EQ(rgb(RIGHT, ROW), c.right);
        EXPECT_EQ(rgb(32, 20), BACKGROUND) << "above the figure";
        EXPECT_EQ(rgb(8, ROW), BACKGROUND) << "beside the figure";
        EXPECT_EQ(engine->frameCounters.drawCalls, 1);
    }
}

TEST_F(ImposterDraw, TintMultipliesTheFrame)
{
    place({0.0f, 0.0f, 0.5f}, 1, {0.5f, 1.0f, 1.0f, 1.0f});
    render();
    const uint32_t c = rgb(32, ROW);
    EXPECT_NEAR(int(c >> 16), 128, 2);
    EXPECT_EQ(c & 0xFFFF, 0xFFFFu);
}

TEST_F(ImposterDraw, CompanionAlphaDecidesWhatShows)
{
    // A transparent companion for the first back frame of "frau1"; the
    // companion is used as stored, its first row at the foot.
    std::vector<uint32_t> argb(64, 0x00FF00FF);
    for (int x = 0; x < 8; ++x)
        argb[size_t(x)] = 0xFFFFFFFF;
    dir.write("frau1_hinten_0000.pcx.dds", makeDds(8, 8, argb));
    ImposterMesh other(engine);
    ASSERT_TRUE(other.loadFigureType((dir.path() + "/").c_str(), file, "frau1"));
    crowd->imposters.clear();
    crowd->imposters.push_back(std::make_unique<Imposter>(other.types[0]->views(), Color4f{1, 1, 1, 1},
                                                          Vector3{0.0f, 0.0f, 0.5f}, Vector3{0.0f, 0.0f, 2.0f}, 0));
    render();
    EXPECT_EQ(rgb(32, ROW), BACKGROUND);
    // The opaque first row stands at the foot.
    EXPECT_EQ(rgb(32, 58), 0xFFFFFFu);
}

TEST_F(ImposterDraw, AnimationFramesFollowTheWalkSpeed)
{
    // Frame 1 of the back view white (in a folder of its own: pictures are
    // shared by name).
    TempDir second;
    writeCrowd(second);
    writePcx(second / "frau1_hinten_0001.pcx", 8, 8, [](int, int) -> uint8_t { return WHITE; });
    ImposterMesh other(engine);
    ASSERT_TRUE(other.loadFigureType((second.path() + "/").c_str(), file, "frau1"));
    crowd->imposters.clear();
    crowd->imposters.push_back(std::make_unique<Imposter>(other.types[0]->views(), Color4f{1, 1, 1, 1},
                                                          Vector3{0.0f, 0.0f, 0.5f}, Vector3{0.0f, 0.0f, 2.0f}, 0));
    for (auto [t, colour] : {std::pair{0.0, 0xFF0000u}, std::pair{0.2, 0xFFFFFFu}, std::pair{2.0, 0xFF0000u},
                             std::pair{-1.0, 0xFF0000u}})
    {
        clear();
        render(t);
        EXPECT_EQ(rgb(32, ROW), colour) << "t = " << t;
    }
}

TEST_F(ImposterDraw, DeviceStatesAndMatricesAreLeftAsTheyWere)
{
    gfx::Device& device = *engine->d3ddevice;
    device.setRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    device.setRenderState(gfx::RS_TEXTUREFACTOR, 0x12345678);
    device.setRenderState(gfx::RS_ALPHAREF, 3);
    device.setRenderState(gfx::RS_LIGHTING, 1);
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_ADD);
    device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device.setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    const Matrix world = Matrix::translation(1, 2, 3), view = Matrix::rotationY(0.3f);
    engine->effectParameters->setWorld(world);
    engine->effectParameters->setView(view);
    const gfx::DeviceState before = device.state();

    place({0.0f, 0.0f, 0.5f});
    crowd->render(Matrix::identity(), 0.0, 0.0);
    EXPECT_EQ(engine->frameCounters.drawCalls, 1);

    const gfx::DeviceState& after = device.state();
    for (uint32_t s = 0; s < gfx::RENDER_STATE_COUNT; ++s)
        EXPECT_EQ(after.renderStates[s], before.renderStates[s]) << "render state " << s;
    for (uint32_t stage = 0; stage < gfx::TEXTURE_STAGE_COUNT; ++stage)
        for (uint32_t s = 0; s < gfx::TEXTURE_STAGE_STATE_COUNT; ++s)
            EXPECT_EQ(after.stageStates[stage][s], before.stageStates[stage][s]) << "stage " << stage << " state " << s;
    EXPECT_EQ(after.textures[0], before.textures[0]);
    EXPECT_EQ(engine->effectParameters->world, world);
    EXPECT_EQ(engine->effectParameters->view, view);
    EXPECT_EQ(std::memcmp(after.world[0].m, world.m, sizeof world.m), 0);
    EXPECT_EQ(std::memcmp(after.view.m, view.m, sizeof view.m), 0);
}

TEST_F(ImposterDraw, CrowdDrawsOncePerFrameTextureAndWalks)
{
    runtimeSrand(1);
    crowd->populate();
    ASSERT_EQ(crowd->imposters.size(), 2800u);
    std::vector<Vector3> before;
    for (const auto& imposter : crowd->imposters)
        before.push_back(imposter->position);
    const Matrix camera = Matrix::translation(0.0f, 1.0f, -12.0f);
    crowd->render(camera, 0.5, 1.0);
    // At most one draw per frame texture shown: 4 types × 3 views, one frame
    // each (a speed below 1 shows frame 0 to 4 at t = 0.5).
    EXPECT_GE(engine->frameCounters.drawCalls, 4);
    EXPECT_LE(engine->frameCounters.drawCalls, 4 * 3 * 5);
    EXPECT_EQ(engine->frameCounters.primitives, 2 * 2800);
    // Every figure took a step or turned.
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i)
        moved += !(crowd->imposters[i]->position == before[i]);
    EXPECT_GT(moved, 2700);
    // Something of the crowd shows.
    FrameReadback frame(*engine);
    int drawn = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            drawn += frame.rgb(x, y) != BACKGROUND;
    EXPECT_GT(drawn, 100);
}

TEST(ImposterLoad, IncompleteTypesAndMissingMapAreLeftOut)
{
    HeadlessEngine headless(1, 16, 16);
    ASSERT_TRUE(headless.ready());
    TempDir dir;
    writeCrowd(dir, "junge1_vorne_0007.pcx");
    DiskFile file("");
    {
        ReportCapture capture(REPORT_LOAD);
        ImposterMesh crowd(headless.engine.get());
        EXPECT_TRUE(crowd.load((dir.path() + "/").c_str(), file));
        ASSERT_EQ(crowd.types.size(), 3u);
        EXPECT_EQ(crowd.types[2]->name, "mann1");
        ASSERT_EQ(ReportCapture::shown().size(), 1u);
        EXPECT_NE(ReportCapture::shown()[0].message.find("junge1_vorne_0007.pcx"), std::string::npos);
        // Types are drawn by an equal share of the random numbers.
        runtimeSrand(1);
        crowd.populate();
        EXPECT_EQ(crowd.imposters.size(), 2800u);
    }
    std::filesystem::remove(dir / "vonoben.pcx");
    {
        ReportCapture capture(REPORT_LOAD);
        ImposterMesh crowd(headless.engine.get());
        EXPECT_FALSE(crowd.load((dir.path() + "/").c_str(), file));
        EXPECT_EQ(crowd.walkMap, nullptr);
        EXPECT_EQ(ReportCapture::shown().size(), 2u);
        crowd.populate();
        EXPECT_TRUE(crowd.imposters.empty());
    }
}

TEST(ImposterLoad, WalkMapIsReadFromAbove)
{
    TempDir dir;
    writeCrowd(dir);
    DiskFile file("");
    ImposterMesh crowd(nullptr);
    crowd.load((dir.path() + "/").c_str(), file);
    ASSERT_NE(crowd.walkMap, nullptr);
    // The picture's top row is z = 11.
    EXPECT_NE(Imposter::isBlocked(*crowd.walkMap, 0.0f, 11.0f), 0u);
    EXPECT_EQ(Imposter::isBlocked(*crowd.walkMap, 0.0f, -11.0f), 0u);
    EXPECT_EQ(Imposter::isBlocked(*crowd.walkMap, 0.0f, 10.9f), 0u);
}
