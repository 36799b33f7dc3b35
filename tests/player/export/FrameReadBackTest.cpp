/*
 * Checks that back buffer copies queued in a ring and fetched later hold the same bytes as a
 * direct read of the same frame. Each test opens a device on a small window, draws numbered
 * frames, captures them and takes them back. A copy occupies its place from capture until it is
 * taken, so a full ring refuses more, and copies come out oldest first.
 */
#include "player/export/FrameReadBack.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/System.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace gfx;

namespace
{
constexpr int W = 40, H = 30;

// A device on a window of W × H, multisampled with `samples` (0: none).
struct Head
{
    System* system = System::create();
    window::Window* window = nullptr;
    Device* device = nullptr;

    // If a step fails, `device` stays null; tests must check it before drawing.
    explicit Head(uint32_t samples)
    {
        // The last argument of 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = window::createWindow("read-back", 0, 0, W, H);
        PresentParameters pp;
        pp.multiSampleType = samples;
        if (system && window)
            system->createDevice(0, DEVTYPE_HAL, window, 0, &pp, &device);
    }
    // Releases in reverse order of creation, the device before the window it draws to and the
    // system last. The checks cover a constructor that got only part of the way.
    ~Head()
    {
        if (device)
            device->release();
        if (window)
            window::destroyWindow(window);
        if (system)
            system->release();
    }

    // Frame k: a background of its own and a slanted triangle, whose edge
    // shows whether a multisampled back buffer was resolved.
    void draw(int k)
    {
        // Green is k * 37 modulo 256 and blue is k * 11: frame 7 gives 259 % 256 = 3 and 77, so
        // 0xFF00034D. Blue is not reduced, so from k = 24 (264) it would run into green.
        device->clear(0, nullptr, CLEAR_TARGET, 0xFF000000u | uint32_t(k * 37 % 256) << 8 | uint32_t(k * 11), 1.0f,
                      0);
        // Member order must match the vertex format set below: position with rhw, then colour. The
        // first corner moves right with k, so the slanted edge differs from frame to frame too.
        struct V
        {
            float x, y, z, rhw;
            uint32_t c;
        } tri[3] = {{float(k), 0, 0.5f, 1, 0xFFFFFFFF}, {W, 0, 0.5f, 1, 0xFFFF8000}, {0, H, 0.5f, 1, 0xFF20A0FF}};
        device->setFVF(FVF_XYZRHW | FVF_DIFFUSE);
        device->drawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(V));
    }

    std::vector<uint8_t> readDirectly()
    {
        std::vector<uint8_t> pixels;
        device->readBackBuffer(pixels, nullptr, nullptr);
        return pixels;
    }
};

// Keeps the largest count accepted from 2 to 16 and goes on after a refusal, since supported
// counts need not be consecutive. The result is 0 if none is accepted, which Head takes as no
// multisampling.
uint32_t largestSampleCount(System* system)
{
    uint32_t type = 0;
    for (uint32_t t = 2; t <= 16; ++t)
        if (succeeded(system->checkDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, t, nullptr)))
            type = t;
    return type;
}
}

// Copies read frames later give exactly what reading each back buffer at
// once gives, though later frames have been drawn into it since.
TEST(FrameReadBack, CopiesReadLaterEqualTheBackBufferAsItWasDrawn)
{
    const uint32_t multisampled = [] {
        System* system = System::create();
        const uint32_t type = system ? largestSampleCount(system) : 0;
        if (system)
            system->release();
        return type;
    }();
    for (uint32_t samples : {0u, multisampled})
    {
        SCOPED_TRACE(samples);
        Head head(samples);
        ASSERT_NE(head.device, nullptr);
        // With three places, frames 0 to 2 fill the ring. From k = 3 on, each pass takes frame k -
        // 3 before capturing k; after k = 7 five are taken and frames 5 to 7 remain for the loop
        // below.
        FrameReadBack readBack(3);
        std::vector<std::vector<uint8_t>> expected;
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        int taken = 0;
        for (int k = 0; k < 8; ++k)
        {
            head.draw(k);
            // The reference is read before the frame is presented and the next one is drawn over
            // it.
            expected.push_back(head.readDirectly());
            // Room has to be made before capture, which refuses when the ring is full.
            if (readBack.full())
            {
                ASSERT_EQ(readBack.take(true, pixels, &width, &height), FrameReadBack::Take::Taken);
                EXPECT_EQ(pixels, expected[size_t(taken)]) << "frame " << taken;
                ++taken;
            }
            ASSERT_TRUE(readBack.capture(head.device)) << k;
            head.device->present();
        }
        EXPECT_EQ(readBack.pending(), 3u);
        while (readBack.pending() > 0)
        {
            ASSERT_EQ(readBack.take(true, pixels, &width, &height), FrameReadBack::Take::Taken);
            EXPECT_EQ(width, uint32_t(W));
            EXPECT_EQ(height, uint32_t(H));
            EXPECT_EQ(pixels, expected[size_t(taken)]) << "frame " << taken;
            ++taken;
        }
        EXPECT_EQ(taken, 8);
        // Without multisampling both sample counts are 0, and a second pass would only repeat the
        // first.
        if (samples == 0 && multisampled == 0)
            break;
    }
}

TEST(FrameReadBack, AFullRingRefusesAndAnEmptyOneHasNothingToTake)
{
    Head head(0);
    ASSERT_NE(head.device, nullptr);
    FrameReadBack readBack(2);
    std::vector<uint8_t> pixels;
    // An empty ring answers None even when asked to wait, so a caller can't block on a copy that
    // was never made.
    EXPECT_EQ(readBack.take(true, pixels, nullptr, nullptr), FrameReadBack::Take::None);
    EXPECT_EQ(readBack.take(false, pixels, nullptr, nullptr), FrameReadBack::Take::None);
    EXPECT_FALSE(readBack.capture(nullptr));
    head.draw(1);
    EXPECT_TRUE(readBack.capture(head.device));
    // The same drawn frame is captured twice; two copies are enough to fill this ring.
    EXPECT_TRUE(readBack.capture(head.device));
    EXPECT_TRUE(readBack.full());
    EXPECT_FALSE(readBack.capture(head.device));
    // Once the device has finished the copy it is taken without waiting.
    head.device->present();
    std::vector<uint8_t> drawn = head.readDirectly();
    EXPECT_EQ(readBack.take(true, pixels, nullptr, nullptr), FrameReadBack::Take::Taken);
    EXPECT_EQ(pixels, drawn);
    FrameReadBack::Take second = FrameReadBack::Take::None;
    // Without waiting, None may just mean that the copy isn't finished, so it is asked for again.
    // The limit of 1000 tries makes the test fail rather than hang.
    for (int tries = 0; tries < 1000 && second == FrameReadBack::Take::None; ++tries)
        second = readBack.take(false, pixels, nullptr, nullptr);
    EXPECT_EQ(second, FrameReadBack::Take::Taken);
    EXPECT_EQ(readBack.pending(), 0u);
    // Clearing a ring that is already empty is allowed.
    readBack.clear();
    EXPECT_EQ(readBack.pending(), 0u);
}

// A back buffer that changes size between copies (a reset for a new window
// size) gets copies of its new size.
TEST(FrameReadBack, ABackBufferOfANewSizeIsCopiedAtThatSize)
{
    Head head(0);
    ASSERT_NE(head.device, nullptr);
    FrameReadBack readBack(2);
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    head.draw(2);
    ASSERT_TRUE(readBack.capture(head.device));
    ASSERT_EQ(readBack.take(true, pixels, &width, &height), FrameReadBack::Take::Taken);
    EXPECT_EQ(width, uint32_t(W));
    PresentParameters pp;
    pp.backBufferWidth = 24;
    pp.backBufferHeight = 20;
    // The first copy was taken before this, so nothing is pending when the size changes.
    ASSERT_EQ(head.device->reset(&pp), OK);
    head.draw(3);
    const std::vector<uint8_t> drawn = head.readDirectly();
    ASSERT_TRUE(readBack.capture(head.device));
    ASSERT_EQ(readBack.take(true, pixels, &width, &height), FrameReadBack::Take::Taken);
    // A ring that kept the size of its first copy would still report 40 × 30 here.
    EXPECT_EQ(width, 24u);
    EXPECT_EQ(height, 20u);
    EXPECT_EQ(pixels, drawn);
}
