// Loaded object files on the real GL backend (llvmpipe): a cube read from
// disk draws in its surface's colour, a gradient block's ramp follows its
// keys, and a surface with reflection option 3 gets its cube.
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "LwoBytes.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "platform/window/Window.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/textures/GradientTexture.h"
#include "scene/Camera.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

using namespace lwo;

namespace
{
// The object files are put together in memory, written to a temporary folder and loaded from
// there, so each test states exactly the bytes it depends on. cube() supplies the shape, and a
// test passes further surface sub-chunks through `more` to reach the feature it checks. SetUp()
// has to find a working engine and load the effects before the meta and scene are made on it. Only
// the first test builds a mesh and calls draw(); the other two look at the textures and surfaces
// that loading alone has set up.
constexpr uint32_t BACKGROUND = 0x102030;

// A cube from (−1, −1, −1) to (1, 1, 1) of one surface "Paint", glowing in
// the given colour, with `more` surface sub-chunks.
std::string cube(float r, float g, float b, const std::string& more = "")
{
    std::string points;
    // The bits of i choose the sign of x, y and z in turn: point 5, binary 101, is (1, −1, 1). The
    // face lists below rely on this numbering.
    for (int i = 0; i < 8; ++i)
        points += vec(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    // Clockwise seen from outside, as LightWave writes them.
    const std::string faces = quad(0, 2, 3, 1) + quad(4, 5, 7, 6) + quad(0, 1, 5, 4) + quad(2, 6, 7, 3) +
                              quad(0, 4, 6, 2) + quad(1, 3, 7, 5);
    std::string tags;
    // Pairs of polygon number and tag number; tag 0 is "Paint", the only entry in TAGS.
    for (uint16_t i = 0; i < 6; ++i)
        tags += vx(i) + u2(0);
    // Full luminosity and no diffuse make the surface show its colour whatever the lights are, so
    // that exact pixel values can be expected. The vx(0) after each value means that it has no
    // envelope.
    return form(chunk("TAGS", s0("Paint")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("Cube")) +
                chunk("PNTS", points) + chunk("POLS", "FACE" + faces) + chunk("PTAG", "SURF" + tags) +
                chunk("SURF", s0("Paint") + s0("") + sub("COLR", vec(r, g, b) + vx(0)) +
                                  sub("LUMI", f4(1) + vx(0)) + sub("DIFF", f4(0) + vx(0)) + more));
}

// The meta is declared after the headless engine, so it is destroyed first, while the engine it
// was made with still exists.
class LWObjectRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp() and GoogleTest then skips the test body, so no test
        // runs with a null engine or scene.
        ASSERT_TRUE(headless.ready()) << window::lastError();
        engine = headless.engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        meta = std::make_unique<Meta>("render", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        view = scene->addCamera(true);
        view->position[2].value = -5.0f;
    }

    // Renders the object directly, with the state it needs set here, and reads the frame back once
    // the scene has ended.
    FrameReadback draw(Object* object)
    {
        gfx::Device& device = *engine->d3ddevice;
        // BACKGROUND has no alpha, so that it compares directly with what rgbAt() returns; the
        // clear adds it, giving 0xFF102030.
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        device.beginScene();
        device.setRenderState(gfx::RS_LIGHTING, 1);
        // No ambient light, so that it cannot shift the expected colours.
        device.setRenderState(gfx::RS_AMBIENT, 0);
        setTestCamera(*engine, 8.0f);
        object->render(0.0, view);
        device.endScene();
        return FrameReadback(*engine);
    }

    ReportCapture reports{REPORT_LOAD};
    HeadlessEngine headless{1, 64, 48};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* view = nullptr;
    TempDir dir;
    // Takes its path from dir, which must therefore be declared before it.
    DiskFile disk{(dir.path() + "/").c_str()};
};
}

TEST_F(LWObjectRenderTest, LoadedCubeDrawsInItsSurfaceColour)
{
    dir.write("cube.lwo", cube(1.0f, 0.0f, 0.0f));
    Mesh* mesh = loadLWObjectLayer(*scene, &disk, "cube.lwo", 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "cube.lwo:1 Cube");
    // Loading only makes the mesh; it must be built before it is drawn.
    ASSERT_TRUE(mesh->build(1));
    Object* object = scene->addObject();
    object->addLOD(mesh, 0.0f);
    // Moves the cube to x from 0.5 to 2.5, so 1.5 and 0.75 lie on it while −1.5 and 3.0 lie
    // outside. Being off centre, it also shows a mirrored picture.
    object->position[0].value = 1.5f;

    FrameReadback frame = draw(object);
    EXPECT_EQ(frame.rgbAt({1.5f, 0.0f, 0}), 0xFF0000u);
    EXPECT_EQ(frame.rgbAt({0.75f, 0.75f, 0}), 0xFF0000u);
    EXPECT_EQ(frame.rgbAt({-1.5f, 0.0f, 0}), BACKGROUND);
    EXPECT_EQ(frame.rgbAt({3.0f, 0.0f, 0}), BACKGROUND);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWObjectRenderTest, GradientRampTexelsFollowTheKeys)
{
    // Red at 0 to blue at 1, linear; a second block stepped.
    const std::string keys = f4(0) + f4(1) + f4(0) + f4(0) + f4(1) + /**/ f4(1) + f4(0) + f4(0) + f4(1) + f4(1);
    // Each key is its input followed by four colour values, and IKEY gives one interpolation per
    // key, hence the value written twice. Here 0 blends between the keys and 2 holds the first
    // until the next is reached.
    auto gradient = [&](const char* ordinal, const char* channel, uint16_t interpolation) {
        return sub("BLOK", sub("GRAD", s0(ordinal) + sub("CHAN", channel)) + sub("GRST", f4(0)) +
                               sub("GREN", f4(1)) + sub("FKEY", keys) +
                               sub("IKEY", u2(interpolation) + u2(interpolation)));
    };
    dir.write("ramp.lwo", cube(1, 1, 1, gradient("\x80", "COLR", 0) + gradient("\x81", "DIFF", 2)));
    ASSERT_NE(openLWObjectFile(*scene, &disk, "ramp.lwo"), nullptr);
    Surface* surface = meta->findSurface("ramp.lwo@Paint");
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->numActiveLayers, 2);

    const struct
    {
        int layer;
        // Texel i shows input (1023 − i) / 1024.
        int texel;
        // Texel 511 shows input 512/1024 = 0.5, half red and half blue, 0xFF800080. Texel 0 shows
        // 1023/1024, just short of the second key, so the stepped ramp is still red there while
        // the linear one is almost blue.
        uint32_t argb;
    } cases[] = {
        {0, 1023, 0xFFFF0000}, {0, 511, 0xFF800080}, {0, 767, 0xFFC0003F}, {0, 0, 0xFF0100FE},
        {1, 1023, 0xFFFF0000}, {1, 511, 0xFFFF0000}, {1, 0, 0xFFFF0000},
    };
    std::vector<uint32_t> texels[2];
    for (int i = 0; i < 2; ++i)
    {
        Texture* ramp = surface->activeLayers[i]->texture;
        ASSERT_NE(dynamic_cast<GradientTexture*>(ramp), nullptr);
        // The texels are read back only after load().
        ramp->load();
        ASSERT_TRUE(ramp->readLevel(0, 0, texels[i]));
        ASSERT_EQ(texels[i].size(), 1024u);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " texel " << c.texel);
        const uint32_t got = texels[c.layer][size_t(c.texel)];
        // Compares byte by byte with a tolerance of 1, because a value such as 0.75 × 255 = 191.25
        // may be rounded either way.
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.argb >> shift & 0xFF), 1) << std::hex << got;
    }
}

TEST_F(LWObjectRenderTest, ReflectionOptionThreeMakesTheCube)
{
    dir.write("chrome.lwo", cube(1, 1, 1, sub("RFOP", u2(3))));
    ASSERT_NE(openLWObjectFile(*scene, &disk, "chrome.lwo"), nullptr);
    Surface* surface = meta->findSurface("chrome.lwo@Paint");
    ASSERT_NE(surface, nullptr);
    // Both targets exist as soon as the file is open, before any mesh is built or drawn.
    ASSERT_NE(surface->reflectionCubeTexture, nullptr);
    ASSERT_NE(surface->reflectionDepthSurface, nullptr);
    EXPECT_EQ(surface->reflectionCubeSize, 256);
}
