#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "SceneTestSupport.h"
#include "foundation/DiskFile.h"
#include "platform/window/Window.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <cstring>

namespace
{
constexpr uint32_t BACKGROUND = 0x102030;
constexpr uint32_t RED = 0xFF0000;

// A 64 × 48 head drawing through the fixed-function pipeline, with a meta
// whose object file has one glowing red surface. The test camera shows 8
// pixels per unit around the origin, from (−4, −3) to (4, 3).
class ObjectRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        engine = headless.engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        meta = std::make_unique<Meta>("render", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        view = scene->addCamera(true);
        view->position[2].value = -5.0f;

        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "quad.lwo@Red"));
        Surface& red = *meta->surfaces.back();
        red.defined = true;
        red.color[0].value = 1.0f;
        red.color[1].value = red.color[2].value = 0.0f;
        red.luminosity.value = 1.0f;
        red.diffuse.value = 0.0f;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "quad.lwo"));
        file = meta->objectFiles.back().get();
        file->surfaces.push_back(&red);
    }

    // A square of the given size with its lower left corner at the object's
    // origin, facing the camera, as the object's only level.
    Object* square(float size)
    {
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        std::vector<Vector3> points = {{0, size, 0}, {size, size, 0}, {size, 0, 0}, {0, 0, 0}};
        file->layers.push_back(std::make_unique<PolyMesh>(engine, file, std::vector<MeshPolygon>{polygon},
                                                          std::move(points)));
        Mesh* mesh = file->layers.back().get();
        EXPECT_TRUE(mesh->build(1));
        Object* object = scene->addObject();
        object->addLOD(mesh, 0.0f);
        return object;
    }

    // Renders the objects into a cleared frame and reads it back.
    FrameReadback draw(std::initializer_list<Object*> objects)
    {
        gfx::Device& device = *engine->d3ddevice;
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        device.beginScene();
        device.setRenderState(gfx::RS_LIGHTING, 1);
        device.setRenderState(gfx::RS_AMBIENT, 0);
        setTestCamera(*engine, 8.0f);
        for (Object* object : objects)
            object->render(0.0, view);
        device.endScene();
        return FrameReadback(*engine);
    }

    HeadlessEngine headless{1, 64, 48};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* view = nullptr;
    LWObjectFile* file = nullptr;
};
}

TEST_F(ObjectRenderTest, QuadAtItsWorldPosition)
{
    Object* object = square(1.0f);
    object->position[0].value = 2.0f;
    object->position[1].value = 1.0f;
    FrameReadback moved = draw({object});
    EXPECT_EQ(moved.rgbAt({2.5f, 1.5f, 0}), RED);
    EXPECT_EQ(moved.rgbAt({0.5f, 0.5f, 0}), BACKGROUND);
    EXPECT_EQ(moved.rgbAt({3.5f, 1.5f, 0}), BACKGROUND);

    // Turned a quarter about z and moved down left: the square now covers
    // x from −4 to −3 and y from −2 to −1.
    object->position[0].value = -3.0f;
    object->position[1].value = -2.0f;
    object->bank.value = 1.5707964f;
    object->invalidate();
    FrameReadback turned = draw({object});
    EXPECT_EQ(turned.rgbAt({-3.5f, -1.5f, 0}), RED);
    EXPECT_EQ(turned.rgbAt({-2.5f, -1.5f, 0}), BACKGROUND);
    EXPECT_EQ(turned.rgbAt({2.5f, 1.5f, 0}), BACKGROUND);
}

TEST_F(ObjectRenderTest, WireframeButHiddenObjectsSolid)
{
    // Two 2 × 2 squares side by side; the renderer draws in wireframe.
    Object* shown = square(2.0f);
    shown->position[0].value = -3.0f;
    Object* hidden = square(2.0f);
    hidden->position[0].value = 1.0f;
    hidden->hidden = true;
    engine->wireframe = true;
    FrameReadback frame = draw({shown, hidden});
    // The shown square is only its outline: its middle is background.
    EXPECT_EQ(frame.rgbAt({-2.0f, 1.0f, 0}), BACKGROUND);
    EXPECT_TRUE(frame.showsNear({-3.0f, 1.0f, 0}, RED));
    // The hidden object is always drawn solid.
    EXPECT_EQ(frame.rgbAt({2.0f, 1.0f, 0}), RED);

    engine->wireframe = false;
    FrameReadback solid = draw({shown});
    EXPECT_EQ(solid.rgbAt({-2.0f, 1.0f, 0}), RED);
}

TEST_F(ObjectRenderTest, BoundingBoxInRed)
{
    // A level without polygons of its own, so only its box shows: 4 × 2
    // units around (1, 0).
    const auto box = boxMesh({-2, -1, -1}, {2, 1, 1});
    Object* object = scene->addObject();
    object->addLOD(box.get(), 0.0f);
    object->position[0].value = 1.0f;
    engine->showBoundingBoxes = true;
    // Lighting is on: the lines still show their own colour.
    FrameReadback frame = draw({object});
    uint32_t lighting = 0;
    engine->d3ddevice->getRenderState(gfx::RS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
    EXPECT_TRUE(frame.showsNear({-1.0f, 0.0f, 0}, RED));
    EXPECT_TRUE(frame.showsNear({3.0f, 0.0f, 0}, RED));
    EXPECT_TRUE(frame.showsNear({1.0f, 1.0f, 0}, RED));
    EXPECT_EQ(frame.rgbAt({1.0f, 0.0f, 0}), BACKGROUND);
    EXPECT_EQ(frame.rgbAt({-3.0f, 0.0f, 0}), BACKGROUND);

    engine->showBoundingBoxes = false;
    FrameReadback none = draw({object});
    EXPECT_FALSE(none.showsNear({-1.0f, 0.0f, 0}, RED));
}

TEST_F(ObjectRenderTest, MaterialOverrideAndFog)
{
    // The override writes its colour into the surface before each draw.
    Object* painted = square(1.0f);
    painted->materialSurface = meta->surfaces[0].get();
    painted->materialColour[1] = 1.0f;
    FrameReadback green = draw({painted});
    EXPECT_EQ(green.rgbAt({0.5f, 0.5f, 0}), 0x00FF00u);
    EXPECT_EQ(meta->surfaces[0]->color[0].value, 0.0f);
    painted->materialSurface = nullptr;
    meta->surfaces[0]->color[0].value = 1.0f;
    meta->surfaces[0]->color[1].value = 0.0f;

    // Linear fog that is complete at every depth: an object unaffected by
    // fog keeps its colour, the other one is all fog.
    Object* fogged = square(1.0f);
    fogged->position[0].value = -2.0f;
    Object* clear = square(1.0f);
    clear->noFog = true;
    gfx::Device& device = *engine->d3ddevice;
    const float zero = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &zero, sizeof bits);
    device.setRenderState(gfx::RS_FOGTABLEMODE, 3);
    device.setRenderState(gfx::RS_FOGCOLOR, 0xFF0000FF);
    device.setRenderState(gfx::RS_FOGSTART, bits);
    device.setRenderState(gfx::RS_FOGEND, bits);
    device.setRenderState(gfx::RS_FOGENABLE, 1);
    *engine->shaderStateFlags->isFogEnabled = 1;
    FrameReadback frame = draw({fogged, clear});
    EXPECT_EQ(frame.rgbAt({-1.5f, 0.5f, 0}), 0x0000FFu);
    EXPECT_EQ(frame.rgbAt({0.5f, 0.5f, 0}), RED);
    // Fog is on again afterwards.
    uint32_t fog = 0;
    device.getRenderState(gfx::RS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 1u);
    EXPECT_EQ(*engine->shaderStateFlags->isFogEnabled, 1);
}
