#include "HeadlessEngine.h"
#include "SceneTestSupport.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

namespace
{
// A 64 × 48 head drawing through the fixed-function pipeline, seen through
// a view at the origin looking along +z whose projection divides x and y
// by z (so x = ±z lands on the left and right edges).
class ObjectRenderTest : public ::testing::Test
{
protected:
    static constexpr uint32_t WIDTH = 64, HEIGHT = 48;

    void SetUp() override
    {
        ASSERT_TRUE(headless.ready()) << window::lastError();
        engine = headless.engine.get();
        device = engine->d3ddevice;
        meta = std::make_unique<Meta>("render", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        view = scene->addCamera(true);
    }

    // Clears to black, lets `draw` render with the view set up, reads back.
    template <typename Draw>
    void frame(Draw draw)
    {
        device->setViewport({0, 0, WIDTH, HEIGHT, 0.0f, 1.0f});
        device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->beginScene();
        PerspectiveNode projector(nullptr, Node::TYPE_VIEW, 0);
        engine->effectParameters->setView(Matrix::identity());
        engine->effectParameters->setProjection(*projector.getProjection(0.0, 1.0f, 100.0f));
        device->setRenderState(gfx::RS_LIGHTING, 0);
        device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        draw();
        device->endScene();
        uint32_t w = 0, h = 0;
        ASSERT_EQ(device->readBackBuffer(pixels, &w, &h), gfx::OK);
        ASSERT_EQ(w, WIDTH);
    }

    // 0xRRGGBB of a pixel.
    uint32_t rgb(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * WIDTH + x) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Some pixel of the column range on row y has that colour.
    bool anyInRow(uint32_t x0, uint32_t x1, uint32_t y, uint32_t colour) const
    {
        for (uint32_t x = x0; x <= x1; ++x)
            if (rgb(x, y) == colour)
                return true;
        return false;
    }

    HeadlessEngine headless{1, int(WIDTH), int(HEIGHT)};
    Engine* engine = nullptr;
    gfx::Device* device = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
    Camera* view = nullptr;
    std::vector<uint8_t> pixels;
};
}

TEST_F(ObjectRenderTest, BoundingBoxInRed)
{
    // A box 4 wide and 2 deep, 10 ahead and 2 to the right: its near face
    // spans x from 0 to 4 at depth 9, x / z from 0 to 0.444, pixels 32 to 46.
    const auto mesh = boxMesh({-2, -2, -1}, {2, 2, 1});
    Object* object = scene->addObject();
    object->addLOD(mesh.get(), 0.0f);
    object->position[0].value = 2.0f;
    object->position[2].value = 10.0f;
    engine->showBoundingBoxes = true;
    // Lighting on: the lines still show their own colour.
    frame([&] {
        device->setRenderState(gfx::RS_LIGHTING, 1);
        object->render(0.0, view);
    });
    uint32_t lighting = 0;
    device->getRenderState(gfx::RS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
    // The near face's left edge (x = 0) runs down the middle column, its
    // right edge (x / z = 0.444) near column 46; the row through the
    // middle crosses no edge between them.
    EXPECT_TRUE(anyInRow(31, 33, 24, 0xFF0000));
    EXPECT_TRUE(anyInRow(45, 47, 24, 0xFF0000));
    EXPECT_EQ(rgb(38, 24), 0x000000u);
    EXPECT_EQ(rgb(10, 24), 0x000000u);

    // Without the switch nothing is drawn.
    engine->showBoundingBoxes = false;
    frame([&] { object->render(0.0, view); });
    EXPECT_FALSE(anyInRow(0, WIDTH - 1, 24, 0xFF0000));
}
