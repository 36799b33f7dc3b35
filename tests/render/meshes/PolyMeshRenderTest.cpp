#include "../shaders/ShaderFixtures.h"
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "MeshFixtures.h"
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "render/ReflectionRenderer.h"

#include <gtest/gtest.h>

#include <utility>

using namespace meshtest;

namespace
{
constexpr uint32_t BACKGROUND = 0x102030;
constexpr float HALF_PI = 1.5707964f;

// What a scene would render into a mirror: the whole target in blue, far
// behind the mirror, through the stencil the mirror pass has set.
class BlueReflection : public ReflectionRenderer
{
public:
    explicit BlueReflection(Engine& engine) : m_engine(engine) {}
    void renderReflection(Scene* scene, double, const MirrorView& mirror) override
    {
        ++calls;
        seenScene = scene;
        seenCullMode = m_engine.cullMode;
        seen = mirror;
        gfx::Device& device = *m_engine.d3ddevice;
        device.getRenderState(gfx::RS_CLIPPLANEENABLE, &seenClipPlanes);
        device.getClipPlane(0, seenClipPlane);
        struct V
        {
            float x, y, z, rhw;
            uint32_t color;
        };
        const float w = float(m_engine.backBufferWidth), h = float(m_engine.backBufferHeight);
        const V quad[4] = {{-0.5f, -0.5f, 0.99f, 1, 0xFF0000FF},
                           {w - 0.5f, -0.5f, 0.99f, 1, 0xFF0000FF},
                           {-0.5f, h - 0.5f, 0.99f, 1, 0xFF0000FF},
                           {w - 0.5f, h - 0.5f, 0.99f, 1, 0xFF0000FF}};
        // A scene sets its own lights; this one leaves them as they were.
        uint32_t lighting = 0;
        device.getRenderState(gfx::RS_LIGHTING, &lighting);
        device.setProgram(nullptr);
        device.setRenderState(gfx::RS_LIGHTING, 0);
        device.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
        device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
        device.setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
        device.drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(V));
        device.setRenderState(gfx::RS_LIGHTING, lighting);
    }

    int calls = 0;
    Scene* seenScene = nullptr;
    uint32_t seenCullMode = 0;
    uint32_t seenClipPlanes = 0;
    float seenClipPlane[4] = {};
    MirrorView seen{};

private:
    Engine& m_engine;
};

// A headless engine of one 64 × 48 head with the effect files loaded, in
// fixed-function or shader mode, drawing meshes of one object file.
struct MeshDraw : ::testing::Test
{
    void SetUp() override { start(true); }

    void start(bool fixedFunction)
    {
        object.reset();
        headless = std::make_unique<HeadlessEngine>(1, 64, 48);
        ASSERT_TRUE(headless->ready());
        headless->display.settings->fixedFunction = fixedFunction;
        headless->engine = std::make_unique<Engine>(&headless->display);
        engine = headless->engine.get();
        ASSERT_TRUE(engine->depthHasStencil);
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        object = std::make_unique<ObjectFixture>(engine);
        owner.firstMesh = nullptr;
        gfx::Device& device = *engine->d3ddevice;
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        // Lit by nothing but what the surfaces give off themselves.
        device.setRenderState(gfx::RS_LIGHTING, 1);
        device.setRenderState(gfx::RS_AMBIENT, 0);
        setTestCamera(*engine, 8.0f);
        engine->frameCounters = {};
    }

    // A surface that gives off its own colour.
    Surface& glowing(Surface& s, float r, float g, float b)
    {
        s.color[0].value = r;
        s.color[1].value = g;
        s.color[2].value = b;
        s.luminosity.value = 1.0f;
        s.diffuse.value = 0.0f;
        return s;
    }

    // A quad facing the camera from (x0, y0) to (x1, y1) at depth z, wound
    // clockwise on the screen.
    static std::vector<Vector3> quad(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        return {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}};
    }

    PolyMesh& built(std::vector<MeshPolygon> polygons, std::vector<Vector3> points)
    {
        PolyMesh& mesh = object->mesh(std::move(polygons), std::move(points));
        EXPECT_TRUE(mesh.build(1));
        owner.firstMesh = &mesh;
        return mesh;
    }

    void render(PolyMesh& mesh) { mesh.render(0.0, &owner, nullptr, 10.0f); }

    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;
    std::unique_ptr<ObjectFixture> object;
    StandInObject owner;
};
}

TEST_F(MeshDraw, TwoSurfaceStripInTwoDrawCalls)
{
    glowing(object->surface(0), 1, 0, 0);
    glowing(object->addSurface(), 0, 1, 0);
    // Six points: the left quad on surface 0, the right one on surface 1.
    std::vector<Vector3> points = {{-4, 3, 0}, {0, 3, 0}, {4, 3, 0}, {4, -3, 0}, {0, -3, 0}, {-4, -3, 0}};
    PolyMesh& mesh = built({polygon({0, 1, 4, 5}, 0), polygon({1, 2, 3, 4}, 1)}, points);
    render(mesh);
    EXPECT_EQ(engine->frameCounters.drawCalls, 2);
    EXPECT_EQ(engine->frameCounters.primitives, 4);
    FrameReadback frame(*engine);
    for (uint32_t y : {0u, 24u, 47u})
    {
        EXPECT_EQ(frame.rgb(0, int(y)), 0xFF0000u);
        EXPECT_EQ(frame.rgb(31, int(y)), 0xFF0000u);
        EXPECT_EQ(frame.rgb(32, int(y)), 0x00FF00u);
        EXPECT_EQ(frame.rgb(63, int(y)), 0x00FF00u);
    }
    EXPECT_EQ(mesh.renderNesting, 0);
    EXPECT_EQ(PolyMesh::mirrorRecursionLevel, 0);
}

TEST_F(MeshDraw, WhichSurfacesEachPassDraws)
{
    // Made on the engine of the case that uses it, and gone before that
    // engine is.
    std::unique_ptr<shadertest::PixelTexture> white;
    auto tranLayer = [&](Engine& e) {
        white = std::make_unique<shadertest::PixelTexture>(&e, 1, 1, std::vector<uint32_t>{0xFFFFFFFF});
        auto layer = std::make_unique<TextureLayer>();
        layer->blockType = TextureLayer::BLOCK_IMAP;
        layer->channel = TextureLayer::CHANNEL_TRAN;
        layer->projection = TextureLayer::PROJECTION_UV;
        layer->texture = white.get();
        return layer;
    };
    struct Case
    {
        const char* name;
        bool fixedFunction;
        std::function<void(Surface&, Engine&, StandInObject&)> setUp;
        int drawCalls;
    } cases[] = {
        {"plain", true, [](Surface&, Engine&, StandInObject&) {}, 1},
        {"undefined", true, [](Surface& s, Engine&, StandInObject&) { s.defined = false; }, 0},
        {"undefined, shadow pass", false,
         [](Surface& s, Engine& e, StandInObject& o) {
             s.defined = false;
             e.shadowPassMode = 1;
             o.shadowOptions = MeshOwner::CASTS_SHADOWS;
         },
         0},
        {"transparency 1", true, [](Surface& s, Engine&, StandInObject&) { s.transparency.value = 1.0f; }, 0},
        {"transparency 1 with a TRAN layer", true,
         [&](Surface& s, Engine& e, StandInObject&) {
             s.transparency.value = 1.0f;
             s.addLayer(tranLayer(e));
         },
         1},
        {"shadow pass, no cast bit", false,
         [](Surface&, Engine& e, StandInObject& o) {
             e.shadowPassMode = 1;
             o.shadowOptions = 7 & ~MeshOwner::CASTS_SHADOWS;
         },
         0},
        {"shadow pass, cast bit", false,
         [](Surface&, Engine& e, StandInObject& o) {
             e.shadowPassMode = 1;
             o.shadowOptions = MeshOwner::CASTS_SHADOWS;
         },
         1},
        // The fixed-function path has no shadow pass of its own.
        {"shadow pass, no cast bit, fixed-function", true,
         [](Surface&, Engine& e, StandInObject& o) {
             e.shadowPassMode = 1;
             o.shadowOptions = 0;
         },
         1},
        {"bake pass, the engine's tag", false,
         [](Surface& s, Engine& e, StandInObject&) {
             *e.shaderStateFlags->bake = 1;
             s.bakeTag = e.bakeTag = 3;
         },
         1},
        {"bake pass, another tag", false,
         [](Surface& s, Engine& e, StandInObject&) {
             *e.shaderStateFlags->bake = 1;
             s.bakeTag = 2;
             e.bakeTag = 3;
         },
         0},
    };
    for (const Case& c : cases)
    {
        object.reset();
        white.reset();
        start(c.fixedFunction);
        glowing(object->surface(0), 1, 1, 0);
        owner.shadowOptions = 0;
        c.setUp(object->surface(0), *engine, owner);
        PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, quad(-2, -2, 2, 2));
        render(mesh);
        EXPECT_EQ(engine->frameCounters.drawCalls, c.drawCalls) << c.name;
    }
}

TEST_F(MeshDraw, BakePassDrawsAdditivelyWithoutDepth)
{
    start(false);
    *engine->shaderStateFlags->bake = 1;
    PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, quad(-2, -2, 2, 2));
    render(mesh);
    ASSERT_EQ(engine->frameCounters.drawCalls, 1);
    uint32_t zenable = 1, blend = 0, source = 0, destination = 0;
    engine->d3ddevice->getRenderState(gfx::RS_ZENABLE, &zenable);
    engine->d3ddevice->getRenderState(gfx::RS_ALPHABLENDENABLE, &blend);
    engine->d3ddevice->getRenderState(gfx::RS_SRCBLEND, &source);
    engine->d3ddevice->getRenderState(gfx::RS_DESTBLEND, &destination);
    EXPECT_EQ(zenable, 0u);
    EXPECT_EQ(blend, 1u);
    EXPECT_EQ(source, uint32_t(gfx::BLEND_ONE));
    EXPECT_EQ(destination, uint32_t(gfx::BLEND_ONE));
}

TEST_F(MeshDraw, MirrorsByRecursionLevel)
{
    struct Case
    {
        int32_t levelBefore;
        int drawCalls;
        uint32_t centre;
    } cases[] = {
        // Stencil, depth clear and surface; the reflection is missing.
        {0, 3, 0x663300},
        // Inside a reflection: drawn as a plain surface, blended as a
        // mirror's backdrop: its colour plus half the background.
        {1, 1, 0x6E4318},
        // In a reflection of a reflection: nothing.
        {2, 0, BACKGROUND},
    };
    for (const Case& c : cases)
    {
        start(true);
        Surface& s = glowing(object->surface(0), 0.4f, 0.2f, 0.0f);
        s.reflectivity.value = 0.5f;
        s.reflectionOptions = 0;
        PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, quad(-2, -2, 2, 2));
        ReportCapture reports(1, true);
        PolyMesh::mirrorRecursionLevel = c.levelBefore;
        render(mesh);
        EXPECT_EQ(PolyMesh::mirrorRecursionLevel, c.levelBefore);
        PolyMesh::mirrorRecursionLevel = 0;
        EXPECT_EQ(engine->frameCounters.drawCalls, c.drawCalls) << c.levelBefore;
        // Drawn over black, the mirror's blend gives its own colour.
        EXPECT_EQ(FrameReadback(*engine).rgb(32, 24), c.centre) << c.levelBefore;
    }
}

TEST_F(MeshDraw, MissingReflectionSceneIsReportedOncePerSurface)
{
    Surface& s = glowing(object->surface(0), 0.4f, 0.2f, 0.0f);
    s.reflectivity.value = 0.5f;
    s.reflectionOptions = 0;
    PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, quad(-2, -2, 2, 2));
    ReportCapture reports(1);
    for (int frame = 0; frame < 3; ++frame)
        render(mesh);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "reflection scene ist nicht zugeordnet!\n");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
    // The same with reflection option 3, which draws the surface plainly.
    Surface& other = glowing(object->addSurface(), 1, 1, 1);
    other.reflectivity.value = 0.5f;
    other.reflectionOptions = 3;
    PolyMesh& second = built({polygon({0, 1, 2, 3}, 1)}, quad(-2, -2, 2, 2));
    render(second);
    render(second);
    EXPECT_EQ(ReportCapture::shown().size(), 2u);
}

// A floor mirror at y = h seen from above, 5 units away, in perspective:
// the reflection renderer fills the target with blue, which only the
// mirror's pixels take.
TEST_F(MeshDraw, FloorMirrorShowsItsReflectionAndRestoresTheStates)
{
    for (bool fixedFunction : {true, false})
    {
        start(fixedFunction);
        const float h = 1.5f;
        EffectParameters& p = *engine->effectParameters;
        const Matrix view = Matrix::translation(0, -h, 0) * Matrix::rotationX(-HALF_PI) * Matrix::translation(0, 0, 5);
        p.setView(view);
        // 8 by 6 units across at the floor's distance; depth from 1 to 20.
        Matrix projection = Matrix::scaling(1.25f, 5.0f / 3.0f, 20.0f / 19.0f);
        projection(2, 3) = 1.0f;
        projection(3, 2) = -20.0f / 19.0f;
        projection(3, 3) = 0.0f;
        p.setProjection(projection);
        const Matrix world = Matrix::translation(0.5f, 0, 0);
        p.setWorld(world);
        owner.world = world;
        gfx::Device& device = *engine->d3ddevice;
        device.setRenderState(gfx::RS_STENCILREF, 5);
        device.setRenderState(gfx::RS_STENCILENABLE, 0);
        engine->cullMode = gfx::CULL_CCW;

        auto* reflection = new BlueReflection(*engine);
        engine->reflectionRenderer.reset(reflection);
        Surface& s = glowing(object->surface(0), 0.4f, 0.2f, 0.0f);
        s.reflectivity.value = 0.5f;
        s.reflectionOptions = 0;
        s.reflectionScene = reinterpret_cast<Scene*>(&s);  // only handed on
        // Points of the floor in object space, wound clockwise seen from above.
        const float a = 1.5f;
        PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, {{-a, h, a}, {a, h, a}, {a, h, -a}, {-a, h, -a}});
        render(mesh);

        ASSERT_EQ(reflection->calls, 1) << fixedFunction;
        EXPECT_EQ(reflection->seenScene, s.reflectionScene);
        EXPECT_EQ(reflection->seenCullMode, uint32_t(gfx::CULL_CW));
        EXPECT_EQ(reflection->seenClipPlanes, 1u);
        Matrix expected = Matrix::scaling(1, -1, 1);
        expected(3, 1) = 2 * h;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(reflection->seen.reflection.m[i], expected.m[i], 1e-6f) << i;
        EXPECT_EQ(reflection->seen.view, expected * view);
        EXPECT_EQ(reflection->seen.mesh, &mesh);

        // What the reflection shows: a point above the floor mirror, not
        // one below it (the clip plane, in world space on the fixed-function
        // path and in clip space on the shader path), nor one beside the
        // mirror's outline (the culling volume, tested as a mirrored view
        // node tests (x, y, w) of clip coordinates).
        const MirrorView& m = reflection->seen;
        auto clipOf = [&](const Vector3& q) {
            return Vector4::transform(Vector4::transform({q.x, q.y, q.z, 1.0f}, m.view), projection);
        };
        auto kept = [&](const Vector3& q) {
            const float* c = reflection->seenClipPlane;
            if (fixedFunction)
                return c[0] * q.x + c[1] * q.y + c[2] * q.z + c[3] >= 0.0f;
            const Vector4 v = clipOf(q);
            return c[0] * v.x + c[1] * v.y + c[2] * v.z + c[3] * v.w >= 0.0f;
        };
        auto seenInside = [&](const Vector3& q) {
            const Vector4 v = clipOf(q);
            const Vector3 c{v.x, v.y, v.w};
            for (const Vector3& n : m.edgeNormals)
                if ((c - m.eyePoint).dot(n) < 0.0f)
                    return false;
            return (c - m.mirrorPoint).dot(m.mirrorNormal) >= 0.0f;
        };
        EXPECT_TRUE(kept({0.5f, h + 1.0f, 0.2f}));
        EXPECT_FALSE(kept({0.5f, h - 1.0f, 0.2f}));
        EXPECT_TRUE(seenInside({0.5f, h + 1.0f, 0.2f}));
        EXPECT_TRUE(seenInside({1.8f, h + 3.0f, -1.2f}));
        EXPECT_FALSE(seenInside({3.0f, h + 1.0f, 0.0f}));
        EXPECT_FALSE(seenInside({0.5f, h + 1.0f, -2.0f}));
        EXPECT_FALSE(seenInside({0.5f, h - 1.0f, 0.2f}));

        FrameReadback frame(*engine);
        const uint32_t inside = frame.rgbAt({0.5f, h, 0});
        if (fixedFunction)
        {
            EXPECT_NEAR(double(inside >> 16), 102.0, 1.0);
            EXPECT_NEAR(double(inside >> 8 & 0xFF), 51.0, 1.0);
        }
        EXPECT_NEAR(double(inside & 0xFF), 128.0, 1.0) << fixedFunction;
        EXPECT_EQ(frame.rgbAt({3.0f, h, 0}), BACKGROUND);
        EXPECT_EQ(frame.rgbAt({0.5f, h, 2.5f}), BACKGROUND);

        float plane[4] = {1, 1, 1, 1};
        device.getClipPlane(0, plane);
        EXPECT_EQ(plane[0] == 0 && plane[1] == 0 && plane[2] == 0 && plane[3] == 0, true);
        uint32_t stencilRef = 0, stencilEnable = 1, clipPlanes = 1;
        device.getRenderState(gfx::RS_STENCILREF, &stencilRef);
        device.getRenderState(gfx::RS_STENCILENABLE, &stencilEnable);
        device.getRenderState(gfx::RS_CLIPPLANEENABLE, &clipPlanes);
        EXPECT_EQ(stencilRef, 5u);
        EXPECT_EQ(stencilEnable, 0u);
        EXPECT_EQ(clipPlanes, 0u);
        EXPECT_EQ(engine->cullMode, uint32_t(gfx::CULL_CCW));
        EXPECT_EQ(p.world, world);
        EXPECT_EQ(p.view, view);
        EXPECT_EQ(p.projection, projection);
        gfx::Matrix deviceView;
        device.getTransform(gfx::TS_VIEW, &deviceView);
        EXPECT_EQ(std::memcmp(&deviceView, &view, sizeof view), 0);
        engine->reflectionRenderer.reset();
    }
}

// A pair without shaders for the draw (here "standard.fx" was never
// loaded) leaves the batch to the fixed-function pipeline: no program, a
// white material that gives off white.
TEST_F(MeshDraw, WithoutShadersTheBatchDrawsFixedFunction)
{
    headless = std::make_unique<HeadlessEngine>(1, 64, 48);
    ASSERT_TRUE(headless->ready());
    headless->display.settings->fixedFunction = 0;
    headless->engine = std::make_unique<Engine>(&headless->display);
    engine = headless->engine.get();
    object = std::make_unique<ObjectFixture>(engine);
    clearFrame(*engine, 0xFF000000 | BACKGROUND);
    setTestCamera(*engine, 8.0f);
    engine->d3ddevice->setRenderState(gfx::RS_LIGHTING, 1);
    // A program left bound by an earlier draw.
    DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
    Sourcefile source(search);
    ASSERT_TRUE(engine->mirrorPair->load("mirrorshader.fx", source));
    Surface& s = glowing(object->surface(0), 1, 0, 0);
    engine->mirrorPair->setRenderStates(&s, 0.0);
    ASSERT_TRUE(engine->mirrorPair->apply());
    ASSERT_NE(engine->d3ddevice->getProgram(), nullptr);

    ReportCapture reports(0);
    PolyMesh& mesh = built({polygon({0, 1, 2, 3})}, quad(-2, -2, 2, 2));
    render(mesh);
    EXPECT_EQ(engine->frameCounters.drawCalls, 1);
    EXPECT_EQ(engine->d3ddevice->getProgram(), nullptr);
    FrameReadback frame(*engine);
    EXPECT_EQ(frame.rgbAt({0.5f, 0.5f, 0}), 0xFFFFFFu);
    EXPECT_EQ(frame.rgbAt({3.0f, 0.5f, 0}), BACKGROUND);
}

// The mirror's plane from its first three points that span one, and its
// culling outline from the face of its box across the thinnest axis: a
// wall facing the camera and a floor whose first points lie on a line.
TEST_F(MeshDraw, MirrorPlaneAndOutlineOfWallsAndFloors)
{
    struct Case
    {
        const char* name;
        Matrix view;
        std::vector<Vector3> points;
        Matrix reflection;
        Vector3 shown, besides, behind;  // a point the mirror shows, one beside it, one behind it
    };
    Matrix wall = Matrix::scaling(1, 1, -1);
    wall(3, 2) = 2.0f;  // the plane z = 1
    Matrix floor = Matrix::scaling(1, -1, 1);
    floor(3, 1) = -1.0f;  // the plane y = −0.5
    const Case cases[] = {
        {"wall at z = 1",
         Matrix::translation(0, 0, 5),
         {{-1.5f, 1.5f, 1}, {1.5f, 1.5f, 1}, {1.5f, -1.5f, 1}, {-1.5f, -1.5f, 1}},
         wall,
         {0.5f, 0.5f, -2},
         {4, 0, -2},
         {0, 0, 3}},
        {"floor at y = −0.5, its first three points on a line",
         Matrix::translation(0, 0.5f, 0) * Matrix::rotationX(-HALF_PI) * Matrix::translation(0, 0, 5),
         {{-1.5f, -0.5f, 1.5f}, {0, -0.5f, 1.5f}, {1.5f, -0.5f, 1.5f}, {1.5f, -0.5f, -1.5f}, {-1.5f, -0.5f, -1.5f}},
         floor,
         {0.5f, 0.5f, 0.2f},
         {0.5f, 0.5f, 4},
         {0.5f, -1.5f, 0.2f}},
    };
    for (const Case& c : cases)
    {
        start(true);
        EffectParameters& p = *engine->effectParameters;
        p.setView(c.view);
        Matrix projection = Matrix::scaling(1.25f, 5.0f / 3.0f, 20.0f / 19.0f);
        projection(2, 3) = 1.0f;
        projection(3, 2) = -20.0f / 19.0f;
        projection(3, 3) = 0.0f;
        p.setProjection(projection);
        auto* reflection = new BlueReflection(*engine);
        engine->reflectionRenderer.reset(reflection);
        Surface& s = glowing(object->surface(0), 0.4f, 0.2f, 0.0f);
        s.reflectivity.value = 0.5f;
        s.reflectionOptions = 0;
        s.reflectionScene = reinterpret_cast<Scene*>(&s);
        std::vector<uint32_t> corners(c.points.size());
        std::iota(corners.begin(), corners.end(), 0u);
        PolyMesh& mesh = built({polygon(corners)}, c.points);
        render(mesh);
        ASSERT_EQ(reflection->calls, 1) << c.name;
        const MirrorView& m = reflection->seen;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.reflection.m[i], c.reflection.m[i], 1e-6f) << c.name << " element " << i;
        auto inside = [&](const Vector3& q) {
            const Vector4 v = Vector4::transform(Vector4::transform({q.x, q.y, q.z, 1.0f}, m.view), projection);
            const Vector3 clip{v.x, v.y, v.w};
            for (const Vector3& n : m.edgeNormals)
                if ((clip - m.eyePoint).dot(n) < 0.0f)
                    return false;
            return (clip - m.mirrorPoint).dot(m.mirrorNormal) >= 0.0f;
        };
        EXPECT_TRUE(inside(c.shown)) << c.name;
        EXPECT_FALSE(inside(c.besides)) << c.name;
        EXPECT_FALSE(inside(c.behind)) << c.name;
        // Blue in the middle of the mirror.
        Vector3 middle{0, 0, 0};
        for (const Vector3& q : c.points)
            middle += q * (1.0f / float(c.points.size()));
        EXPECT_NEAR(double(FrameReadback(*engine).rgbAt(middle) & 0xFF), 128.0, 1.0) << c.name;
        engine->reflectionRenderer.reset();
    }
}

TEST_F(MeshDraw, OutlineDiagnosticDrawsTheQuadAndItsEdgeVectors)
{
    // Corners 0 1 / 2 3 at ±0.5 of the depth on the 64 × 48 target: pixels
    // x 16 and 48, y 12 and 36, whatever the depth. Each edge's vector points
    // outwards.
    const Vector3 outwards[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (float z : {0.5f, 5.0f})
    {
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        const float e = 0.5f * z;
        const Vector3 corners[4] = {{-e, e, z}, {e, e, z}, {-e, -e, z}, {e, -e, z}};
        const float v = 0.5f * z;
        const Vector3 vectors[4] = {outwards[0] * v, outwards[1] * v, outwards[2] * v, outwards[3] * v};
        drawOutlineDiagnostic(*engine, corners, vectors);
        FrameReadback frame(*engine);
        const auto lit = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (frame.rgb(x + dx, y + dy) == 0xFFFFFFu)
                        return true;
            return false;
        };
        for (const auto& [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}, {32, 12}, {48, 24}})
            EXPECT_TRUE(lit(x, y)) << x << ", " << y << " at depth " << z;
        // Half of each vector, from its edge's midpoint: a quarter of the
        // quad's size on the screen (tips at y 6 and 42, x 8 and 56).
        for (const auto& [x, y] : {std::pair{32, 8}, {53, 24}, {32, 40}, {11, 24}})
            EXPECT_TRUE(lit(x, y)) << x << ", " << y << " at depth " << z;
        for (const auto& [x, y] : {std::pair{32, 24}, {24, 18}, {40, 30}, {32, 3}, {60, 24}})
            EXPECT_EQ(frame.rgb(x, y), BACKGROUND) << x << ", " << y << " at depth " << z;
    }

    // Corner 3 behind the eye: the lines that reach it are left out, the
    // others drawn.
    clearFrame(*engine, 0xFF000000 | BACKGROUND);
    const Vector3 corners[4] = {{-2.5f, 2.5f, 5}, {2.5f, 2.5f, 5}, {-2.5f, -2.5f, 5}, {2.5f, -2.5f, -1}};
    const Vector3 none[4] = {};
    drawOutlineDiagnostic(*engine, corners, none);
    FrameReadback frame(*engine);
    EXPECT_EQ(frame.rgb(32, 12), 0xFFFFFFu);
    EXPECT_EQ(frame.rgb(16, 24), 0xFFFFFFu);
    int litPixels = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            litPixels += frame.rgb(x, y) == 0xFFFFFFu;
    // The two edges of corner 0: about 32 + 24 pixels.
    EXPECT_LT(litPixels, 70);
}
