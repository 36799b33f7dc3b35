#include "HyperVoxelTestSupport.h"
#include "render/shaders/EffectParameters.h"
#include "scene/effects/HVVolume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr uint32_t BACKGROUND = 0x000000;
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

// A 128 × 128 head; the view stands at (0, 0, −4) looking along +z with
// zoom 4, so the plane z = 0 shows 64 pixels per unit around pixel (64, 64).
class HVVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headless.ready());
        engine = headless.engine.get();
        volume = std::make_unique<HVVolume>(engine);
        view.position[2].value = -4.0f;
    }

    FrameReadback draw(const std::vector<Particle>& pool, double t = 0.0)
    {
        gfx::Device& device = *engine->d3ddevice;
        clearFrame(*engine, 0xFF000000 | BACKGROUND);
        device.beginScene();
        device.setRenderState(gfx::RS_LIGHTING, 0);
        volume->render(t, pool, &view);
        device.endScene();
        return FrameReadback(*engine);
    }

    // Whether any pixel of the rectangle shows the colour.
    static bool anyIn(const FrameReadback& frame, int x0, int y0, int x1, int y1, uint32_t color)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (frame.rgb(x, y) == color)
                    return true;
        return false;
    }

    HeadlessEngine headless{1, 128, 128};
    Engine* engine = nullptr;
    HyperVoxelView view{4.0f};
    std::unique_ptr<HVVolume> volume;
};

void expectMatrixNear(const Matrix& a, const Matrix& b, float eps = 1e-6f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}
}

TEST(HVVolumeTexture, ThreePlanesInTheCentralBlock)
{
    EXPECT_EQ(HVVolume::texel(16, 16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(HVVolume::texel(10, 12, 16), 0xFFFF0000u);
    EXPECT_EQ(HVVolume::texel(10, 16, 12), 0xFF00FF00u);
    EXPECT_EQ(HVVolume::texel(16, 12, 10), 0xFF0000FFu);
    EXPECT_EQ(HVVolume::texel(10, 12, 14), 0u);
    // Outside columns, rows and slices 8 to 23 everything is empty.
    EXPECT_EQ(HVVolume::texel(7, 16, 16), 0u);
    EXPECT_EQ(HVVolume::texel(16, 24, 16), 0u);
    EXPECT_EQ(HVVolume::texel(16, 16, 31), 0u);
}

TEST_F(HVVolumeTest, PlanesStandAtTheOrigin)
{
    // One particle at the origin: the red plane faces the view, the green
    // and blue ones are seen edge on as lines through the centre.
    const FrameReadback frame = draw(poolWith({{0.0f, 0.0f, 0.0f}}));
    EXPECT_EQ(volume->drawnCount, 1);
    // A quarter of the way between centre and corner of the red square.
    EXPECT_EQ(frame.rgb(72, 56), RED);
    EXPECT_EQ(frame.rgb(56, 72), RED);
    // The green line runs across just above the centre row, the blue one
    // down just right of the centre column; the slices nearest the view
    // (drawn last) cover the red one there.
    EXPECT_TRUE(anyIn(frame, 76, 60, 76, 67, GREEN));
    EXPECT_TRUE(anyIn(frame, 52, 60, 52, 67, GREEN));
    EXPECT_TRUE(anyIn(frame, 60, 76, 67, 76, BLUE));
    EXPECT_TRUE(anyIn(frame, 60, 52, 67, 52, BLUE));
    // Nothing outside the central block.
    EXPECT_EQ(frame.rgb(64 + 24, 64 + 24), BACKGROUND);
    EXPECT_EQ(frame.rgb(10, 10), BACKGROUND);
    const LitBox box = litBox(frame, BACKGROUND);
    EXPECT_GE(box.left, 64 - 20);
    EXPECT_LE(box.right, 64 + 20);
    EXPECT_GE(box.top, 64 - 20);
    EXPECT_LE(box.bottom, 64 + 20);
}

TEST_F(HVVolumeTest, StackStaysAtTheOriginWhereverTheParticles)
{
    // The particles only turn the stack and add copies of it.
    const FrameReadback frame = draw(poolWith({{0.0f, 0.0f, -100.0f}, {3.0f, 1.0f, 2.0f}}));
    EXPECT_EQ(volume->drawnCount, 2);
    EXPECT_EQ(frame.rgb(72, 56), RED);
    EXPECT_EQ(frame.rgb(10, 10), BACKGROUND);
}

TEST_F(HVVolumeTest, NoLiveParticleDrawsNothing)
{
    std::vector<Particle> pool = poolWith({});
    pool[0].position = {0.0f, 0.0f, 0.0f};
    const FrameReadback frame = draw(pool);
    EXPECT_EQ(volume->drawnCount, 0);
    EXPECT_EQ(litBox(frame, BACKGROUND).count, 0);
    uint32_t blending = 1;
    engine->d3ddevice->getRenderState(gfx::RS_ALPHABLENDENABLE, &blending);
    EXPECT_EQ(blending, 0u);
}

TEST_F(HVVolumeTest, TextureTransformTurnsAboutTheCentre)
{
    expectMatrixNear(HVVolume::textureTransform(0.0), Matrix::identity());

    const float a = float(14.0 * 3.14159265358979323846 / 180.0);
    const Matrix r = Matrix::rotationY(a) * Matrix::rotationX(-a) * Matrix::rotationZ(-a);
    const Matrix m = HVVolume::textureTransform(1.0);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(m(row, col), r(row, col), 1e-6f) << row << "," << col;
    // The centre of the texture cube stays where it is.
    const Vector4 c = Vector4::transform({0.5f, 0.5f, 0.5f, 1.0f}, m);
    EXPECT_NEAR(c.x, 0.5f, 1e-6f);
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);
    EXPECT_NEAR(c.z, 0.5f, 1e-6f);
    EXPECT_NEAR(c.w, 1.0f, 1e-6f);

    // The render hands it to stage 0.
    draw(poolWith({{0.0f, 0.0f, 0.0f}}), 1.0);
    expectMatrixNear(engine->effectParameters->textureMatrices[0], m);
    gfx::Matrix onDevice;
    engine->d3ddevice->getTransform(gfx::TS_TEXTURE0, &onDevice);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(onDevice.m[i / 4][i % 4], m.m[i], 1e-6f) << "element " << i;
}

TEST_F(HVVolumeTest, SlicesFaceTheCameraFromTheFirstLiveParticle)
{
    // Record 0 (never born) lies far off; the first live one is at the
    // origin, the camera at (4, 4, 2).
    view.position[0].value = 4.0f;
    view.position[1].value = 4.0f;
    view.position[2].value = 2.0f;
    view.invalidate();
    std::vector<Particle> pool = poolWith({{0.0f, 0.0f, 0.0f}}, 5);
    pool[0].position = {100.0f, -50.0f, 7.0f};
    draw(pool);
    const Matrix& world = engine->effectParameters->world;
    // The slice normal (local +z) along the view direction (2, 2, 1) / 3.
    const Vector3 normal{world(2, 0), world(2, 1), world(2, 2)};
    EXPECT_NEAR(normal.x, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(normal.y, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(normal.z, 1.0f / 3.0f, 1e-5f);
    // A rotation: orthonormal rows, no translation.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(world(i, 0) * world(i, 0) + world(i, 1) * world(i, 1) + world(i, 2) * world(i, 2), 1.0f, 1e-5f);
        EXPECT_EQ(world(3, i), 0.0f);
    }
    EXPECT_NEAR(world(0, 0) * world(1, 0) + world(0, 1) * world(1, 1) + world(0, 2) * world(1, 2), 0.0f, 1e-5f);
}

TEST(HVVolumeNoDevice, RenderIsHarmless)
{
    HVVolume volume(nullptr);
    HyperVoxelView view;
    volume.render(0.0, poolWith({{0.0f, 0.0f, 1.0f}}), &view);
    EXPECT_EQ(volume.drawnCount, 0);
}

TEST_F(HVVolumeTest, DrawsAfterADeviceReset)
{
    const std::vector<Particle> pool = poolWith({{0.0f, 0.0f, 0.0f}});
    EXPECT_EQ(draw(pool).rgb(72, 56), RED);
    engine->d3ddevice->forceDeviceLoss();
    engine->releaseDeviceObjects();
    ASSERT_EQ(headless.display.resetDevices(), gfx::OK);
    engine->restoreDeviceObjects();
    EXPECT_EQ(draw(pool).rgb(72, 56), RED);
}
