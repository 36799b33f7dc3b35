#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(Multisample, BackBufferResolvesForReadBackAndCopies)
{
    System* system = System::create();
    ASSERT_NE(system, nullptr);
    uint32_t levels = 0;
    if (failed(system->checkDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_NONMASKABLE, &levels)))
    {
        system->release();
        GTEST_SKIP() << "no multisampling";
    }
    uint32_t type = 0;
    for (uint32_t t = 2; t <= 16; ++t)
        if (succeeded(system->checkDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, t, nullptr)))
            type = t;
    ASSERT_NE(type, 0u);
    window::Window* w = window::createWindow("ms", 0, 0, 32, 32);
    PresentParameters pp;
    pp.multiSampleType = type;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = FMT_D24S8;
    Device* device = nullptr;
    ASSERT_EQ(system->createDevice(0, DEVTYPE_HAL, w, 0, &pp, &device), OK);
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // A triangle's slanted edge gets partly covered pixels only with several samples.
    struct V
    {
        float x, y, z, rhw;
        uint32_t c;
    } tri[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {32, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 32, 0.5f, 1, 0xFFFFFFFF}};
    device->setFVF(FVF_XYZRHW | FVF_DIFFUSE);
    device->drawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(V));
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_EQ(device->readBackBuffer(pixels, &width, &height), OK);
    bool partial = false;
    for (size_t i = 0; i < pixels.size(); i += 4)
        partial |= pixels[i] > 0 && pixels[i] < 255;
    EXPECT_TRUE(partial);

    Surface* back = nullptr;
    Surface* copy = nullptr;
    device->getBackBuffer(0, &back);
    ASSERT_EQ(device->createRenderTarget(32, 32, FMT_X8R8G8B8, 0, 0, true, &copy), OK);
    EXPECT_EQ(device->stretchRect(back, nullptr, copy, nullptr, TEXF_NONE), OK);
    LockedRect lr{};
    ASSERT_EQ(copy->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[2 * lr.pitch + 8], 255) << "near the top-left corner is inside";
    copy->unlockRect();
    EXPECT_EQ(device->present(), OK);
    copy->release();
    back->release();
    device->release();
    window::destroyWindow(w);
    system->release();
}
