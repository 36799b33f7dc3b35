#include "GfxFixture.h"

#include <cmath>
#include <cstring>

using namespace gfx;

TEST_F(GfxFixture, TransformedQuadInUpperHalfLandsInUpperRows)
{
    // Identity transforms: clip-space y from 0 to 1 is the upper half of the screen.
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
    };
    const Vertex quad[4] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000}, {1, 0, 0.5f, 0xFFFF0000}};
    ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), OK);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_LIGHTING, 0);  // unlit: the vertex colour as it is
    ASSERT_EQ(device->setFVF(FVF_XYZ | FVF_DIFFUSE), OK);
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), OK);
    read();
    for (uint32_t y : {0u, HEIGHT / 2 - 1})
        EXPECT_EQ(rgb(WIDTH / 2, y), 0xFF0000u) << "row " << y;
    for (uint32_t y : {HEIGHT / 2, HEIGHT - 1})
        EXPECT_EQ(rgb(WIDTH / 2, y), 0x0000FFu) << "row " << y;
}

TEST_F(GfxFixture, PretransformedQuadCoversExactlyItsPixelRectangle)
{
    clearAll(0xFF000000);
    drawRect(10, 20, 30, 40, 0xFF00FF00);
    read();
    uint32_t covered = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x)
        {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            if (rgb(x, y) == 0x00FF00u)
                ++covered;
            else
                EXPECT_FALSE(inside) << x << "," << y;
        }
    EXPECT_EQ(covered, 20u * 20u);
}

TEST_F(GfxFixture, CullModesFollowScreenWinding)
{
    // Screen-clockwise triangle (top-left, top-right, bottom-left) at the left,
    // the same triangle counter-clockwise at the right.
    const TVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {20, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {0, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const TVertex counter[3] = {{40, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {40, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {60, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    struct Case
    {
        uint32_t cull;
        bool clockwiseShown, counterShown;
    } cases[] = {{CULL_CCW, true, false}, {CULL_CW, false, true}, {CULL_NONE, true, true}};
    for (const Case& c : cases)
    {
        clearAll(0xFF000000);
        device->setRenderState(RS_CULLMODE, c.cull);
        device->setFVF(TVERTEX_FVF);
        device->drawPrimitiveUP(PT_TRIANGLELIST, 1, clockwise, sizeof(TVertex));
        device->drawPrimitiveUP(PT_TRIANGLELIST, 1, counter, sizeof(TVertex));
        read();
        EXPECT_EQ(rgb(3, 3) != 0, c.clockwiseShown) << "cull " << c.cull;
        EXPECT_EQ(rgb(43, 3) != 0, c.counterShown) << "cull " << c.cull;
    }
}

TEST_F(GfxFixture, DepthTestKeepsNearerSurface)
{
    struct Case
    {
        uint32_t zenable, zfunc, zwrite;
        uint32_t expected;
    } cases[] = {
        {1, CMP_LESSEQUAL, 1, 0x00FF00},  // the far red quad fails
        {1, CMP_ALWAYS, 1, 0xFF0000},     // always passes
        {1, CMP_GREATER, 1, 0xFF0000},    // farther passes GREATER
        {0, CMP_LESSEQUAL, 1, 0xFF0000},  // no depth test
        {1, CMP_LESSEQUAL, 0, 0xFF0000},  // near quad wrote no depth
    };
    for (const Case& c : cases)
    {
        device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->setRenderState(RS_ZENABLE, c.zenable);
        device->setRenderState(RS_ZWRITEENABLE, c.zwrite);
        device->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        drawRect(0, 0, 32, 32, 0xFF00FF00, 0.2f);
        device->setRenderState(RS_ZWRITEENABLE, 1);
        device->setRenderState(RS_ZFUNC, c.zfunc);
        drawRect(0, 0, 32, 32, 0xFFFF0000, 0.8f);
        read();
        EXPECT_EQ(rgb(16, 16), c.expected) << "func " << c.zfunc << " enable " << c.zenable;
    }
}

TEST_F(GfxFixture, ViewportDepthRangeMapsPretransformedDepth)
{
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
    drawRect(0, 0, 8, 8, 0xFFFFFFFF, 0.4f);   // passes against 0.5
    drawRect(8, 0, 16, 8, 0xFFFFFFFF, 0.6f);  // fails
    read();
    EXPECT_EQ(rgb(4, 4), 0xFFFFFFu);
    EXPECT_EQ(rgb(12, 4), 0u);
}

TEST_F(GfxFixture, StencilTestLimitsDrawingToMarkedPixels)
{
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    device->setRenderState(RS_STENCILENABLE, 1);
    device->setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->setRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device->setRenderState(RS_COLORWRITEENABLE, 0);
    device->setRenderState(RS_ZWRITEENABLE, 0);
    drawRect(8, 8, 24, 24, 0xFFFFFFFF);
    drawRect(16, 16, 40, 40, 0xFFFFFFFF);  // the overlap gets 2
    device->setRenderState(RS_COLORWRITEENABLE, 0xF);
    device->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    device->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->setRenderState(RS_STENCILREF, 1);
    drawRect(0, 0, WIDTH, HEIGHT, 0xFF00FF00);
    device->setRenderState(RS_STENCILREF, 2);
    drawRect(0, 0, WIDTH, HEIGHT, 0xFFFF0000);
    read();
    EXPECT_EQ(rgb(10, 10), 0x00FF00u);
    EXPECT_EQ(rgb(30, 30), 0x00FF00u);
    EXPECT_EQ(rgb(20, 20), 0xFF0000u);
    EXPECT_EQ(rgb(2, 2), 0u);
    EXPECT_EQ(rgb(50, 10), 0u);
}

TEST_F(GfxFixture, ColourWriteMaskKeepsMaskedChannels)
{
    struct Case
    {
        uint32_t mask, expected;
    } cases[] = {{0x1, 0xFF2040}, {0x2, 0x10FF40}, {0x4, 0x1020FF}, {0x0, 0x102040}, {0x7, 0xFFFFFF}};
    for (const Case& c : cases)
    {
        device->setRenderState(RS_COLORWRITEENABLE, 0xF);
        clearAll(0xFF102040);
        device->setRenderState(RS_COLORWRITEENABLE, c.mask);
        drawRect(0, 0, 8, 8, 0xFFFFFFFF);
        read();
        EXPECT_EQ(rgb(4, 4), c.expected) << "mask " << c.mask;
    }
}

TEST_F(GfxFixture, AlphaBlendingAndAlphaTest)
{
    clearAll(0xFF000000);
    // Alpha from the vertices: with no texture bound the texture argument reads white.
    device->setTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
    device->setRenderState(RS_ALPHABLENDENABLE, 1);
    device->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    drawRect(0, 0, 8, 8, 0x80FFFFFF);
    device->setRenderState(RS_ALPHABLENDENABLE, 0);
    device->setRenderState(RS_ALPHATESTENABLE, 1);
    device->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
    device->setRenderState(RS_ALPHAREF, 0x80);
    drawRect(8, 0, 16, 8, 0x80FFFFFF);  // 0x80 is not greater than 0x80
    drawRect(16, 0, 24, 8, 0x81FFFFFF);
    read();
    const uint32_t blended = rgb(4, 4) & 0xFF;
    EXPECT_NEAR(double(blended), 128.0, 1.0);
    EXPECT_EQ(rgb(12, 4), 0u);
    EXPECT_EQ(rgb(20, 4), 0xFFFFFFu);
}

TEST_F(GfxFixture, ClearHonoursViewportAndRectangles)
{
    clearAll(0xFF000000);
    const Rect rect{4, 4, 8, 8};
    device->clear(1, &rect, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    Viewport v{32, 16, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->setViewport(v), OK);
    clearAll(0xFF00FF00);
    read();
    EXPECT_EQ(rgb(5, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb(8, 8), 0u);
    EXPECT_EQ(rgb(32, 16), 0x00FF00u);
    EXPECT_EQ(rgb(39, 23), 0x00FF00u);
    EXPECT_EQ(rgb(40, 23), 0u);
    EXPECT_EQ(device->clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0), OK);
}

TEST_F(GfxFixture, OcclusionQueryCountsVisibleSamples)
{
    Query* query = nullptr;
    ASSERT_EQ(device->createQuery(QUERYTYPE_OCCLUSION, &query), OK);
    device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    uint32_t samples = 0xFFFFFFFF;
    query->issue(ISSUE_BEGIN);
    drawRect(0, 0, 10, 10, 0xFFFFFFFF, 0.5f);
    query->issue(ISSUE_END);
    while (query->getData(&samples, sizeof samples, GETDATA_FLUSH) == FALSE_RESULT)
    {
    }
    EXPECT_EQ(samples, 100u);

    drawRect(20, 20, 40, 40, 0xFFFFFFFF, 0.1f);  // the occluder
    query->issue(ISSUE_BEGIN);
    drawRect(25, 25, 35, 35, 0xFFFF0000, 0.5f);
    query->issue(ISSUE_END);
    while (query->getData(&samples, sizeof samples, GETDATA_FLUSH) == FALSE_RESULT)
    {
    }
    EXPECT_EQ(samples, 0u);
    query->release();
}

TEST_F(GfxFixture, VertexAndIndexBuffersDrawWith16And32BitIndices)
{
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t color;
    };
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device->createVertexBuffer(8 * sizeof(Vertex), USAGE_WRITEONLY, 0, POOL_MANAGED, &vb), OK);
    Vertex* v = nullptr;
    ASSERT_EQ(vb->lock(0, 0, reinterpret_cast<void**>(&v), 0), OK);
    const float x0[2] = {0, 32};
    const uint32_t colors[2] = {0xFFFF0000, 0xFF00FF00};
    for (int q = 0; q < 2; ++q)
    {
        v[q * 4 + 0] = {x0[q] - 0.5f, -0.5f, 0.5f, 1, colors[q]};
        v[q * 4 + 1] = {x0[q] + 15.5f, -0.5f, 0.5f, 1, colors[q]};
        v[q * 4 + 2] = {x0[q] - 0.5f, 15.5f, 0.5f, 1, colors[q]};
        v[q * 4 + 3] = {x0[q] + 15.5f, 15.5f, 0.5f, 1, colors[q]};
    }
    vb->unlock();
    clearAll(0xFF000000);
    device->setFVF(FVF_XYZRHW | FVF_DIFFUSE);
    device->setStreamSource(0, vb, 0, sizeof(Vertex));
    for (uint32_t format : {uint32_t(FMT_INDEX16), uint32_t(FMT_INDEX32)})
    {
        const uint32_t size = format == FMT_INDEX32 ? 4 : 2;
        IndexBuffer* ib = nullptr;
        ASSERT_EQ(device->createIndexBuffer(6 * size, 0, format, POOL_MANAGED, &ib), OK);
        uint8_t* data = nullptr;
        ASSERT_EQ(ib->lock(0, 0, reinterpret_cast<void**>(&data), 0), OK);
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i)
        {
            if (size == 4)
                std::memcpy(data + 4 * i, &indices[i], 4);
            else
            {
                const uint16_t s = uint16_t(indices[i]);
                std::memcpy(data + 2 * i, &s, 2);
            }
        }
        ib->unlock();
        device->setIndices(ib);
        // The second quad through the base vertex.
        const int32_t base = format == FMT_INDEX16 ? 0 : 4;
        ASSERT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, base, 0, 4, 0, 2), OK);
        // Indices that reach past the buffer are refused, not drawn.
        EXPECT_EQ(device->drawIndexedPrimitive(PT_TRIANGLELIST, 6, 0, 4, 0, 2), INVALIDCALL);
        device->setIndices(nullptr);
        ib->release();
    }
    read();
    EXPECT_EQ(rgb(8, 8), 0xFF0000u);
    EXPECT_EQ(rgb(40, 8), 0x00FF00u);
    EXPECT_EQ(rgb(24, 8), 0u);
    device->setStreamSource(0, nullptr, 0, 0);
    vb->release();
}

TEST_F(GfxFixture, IndexedDrawFromUserMemoryChecksItsIndices)
{
    const TVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                          {7.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                          {-0.5f, 7.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                          {7.5f, 7.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const uint16_t bad[6] = {0, 1, 2, 2, 1, 9};
    clearAll(0xFF000000);
    device->setFVF(TVERTEX_FVF);
    EXPECT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, bad, FMT_INDEX16, v, sizeof(TVertex)),
              INVALIDCALL);
    ASSERT_EQ(device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, v, sizeof(TVertex)), OK);
    read();
    EXPECT_EQ(rgb(4, 4), 0xFFFFFFu);
    EXPECT_EQ(rgb(8, 8), 0u);
}

TEST_F(GfxFixture, StatesReadBackAndResetToDefaults)
{
    uint32_t value = 0;
    device->getRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(CULL_CCW));
    device->getRenderState(RS_ZENABLE, &value);
    EXPECT_EQ(value, 1u) << "with an automatic depth buffer";
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setSamplerState(3, SAMP_ADDRESSU, TADDRESS_BORDER);
    device->setTextureStageState(2, TSS_COLOROP, TOP_MULTIPLYADD);
    device->getRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(CULL_NONE));
    device->getSamplerState(3, SAMP_ADDRESSU, &value);
    EXPECT_EQ(value, uint32_t(TADDRESS_BORDER));
    device->getTextureStageState(2, TSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(TOP_MULTIPLYADD));
    EXPECT_EQ(device->setRenderState(RENDER_STATE_COUNT, 0), INVALIDCALL);

    PresentParameters pp = device->presentParameters();
    ASSERT_EQ(device->reset(&pp), OK);
    device->getRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(CULL_CCW));
    device->getSamplerState(3, SAMP_ADDRESSU, &value);
    EXPECT_EQ(value, uint32_t(TADDRESS_WRAP));
    device->getTextureStageState(2, TSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(TOP_DISABLE));
}

TEST_F(GfxFixture, ForcedLossResetsAndTheNextFrameEqualsThePrevious)
{
    auto frame = [&] {
        device->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        drawRect(5, 6, 30, 20, 0xFFFF8000);
        drawRect(20, 10, 50, 40, 0xFF0080FF, 0.7f);
        EXPECT_EQ(device->present(), OK);
        std::vector<uint8_t> front;
        EXPECT_EQ(device->readFrontBuffer(front, nullptr, nullptr), OK);
        return front;
    };
    const std::vector<uint8_t> before = frame();
    EXPECT_EQ(device->testCooperativeLevel(), OK);
    device->forceDeviceLoss();
    EXPECT_EQ(device->testCooperativeLevel(), DEVICENOTRESET);
    EXPECT_EQ(device->present(), DEVICELOST);
    PresentParameters pp = device->presentParameters();
    ASSERT_EQ(device->reset(&pp), OK);
    EXPECT_EQ(device->testCooperativeLevel(), OK);
    EXPECT_EQ(frame(), before);
}

TEST_F(GfxFixture, FrontBufferHoldsThePresentedFrame)
{
    clearAll(0xFF112233);
    drawRect(0, 0, 8, 4, 0xFFFFFFFF);
    ASSERT_EQ(device->present(), OK);
    clearAll(0xFF000000);
    Surface* shot = nullptr;
    ASSERT_EQ(device->createOffscreenPlainSurface(WIDTH, HEIGHT, FMT_A8R8G8B8, POOL_SYSTEMMEM, &shot), OK);
    ASSERT_EQ(device->getFrontBufferData(shot), OK);
    LockedRect lr{};
    ASSERT_EQ(shot->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(1, 1), 0xFFFFFFu) << "top rows first";
    EXPECT_EQ(pixel(1, 10), 0x112233u);
    shot->unlockRect();
    shot->release();
}

TEST_F(GfxFixture, FrontBufferDataFillsAScreenSizedSurfaceAtTheWindowsPlace)
{
    clearAll(0xFF112233);
    ASSERT_EQ(device->present(), OK);
    Surface* screen = nullptr;
    ASSERT_EQ(device->createOffscreenPlainSurface(WIDTH + 40, HEIGHT + 30, FMT_A8R8G8B8, POOL_SCRATCH, &screen), OK);
    ASSERT_EQ(device->getFrontBufferData(screen), OK);
    const window::Rect at = window::windowRect(win);
    LockedRect lr{};
    ASSERT_EQ(screen->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    auto pixel = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, 4);
        return v & 0xFFFFFF;
    };
    if (at.x >= 0 && at.y >= 0 && at.x < 40 && at.y < 30)
    {
        EXPECT_EQ(pixel(at.x + 1, at.y + 1), 0x112233u);
        EXPECT_EQ(pixel(at.x + int(WIDTH) - 1, at.y + int(HEIGHT) - 1), 0x112233u);
    }
    screen->unlockRect();
    screen->release();
    Surface* wrong = nullptr;
    device->createOffscreenPlainSurface(4, 4, FMT_R5G6B5, POOL_SCRATCH, &wrong);
    EXPECT_EQ(device->getFrontBufferData(wrong), INVALIDCALL);
    wrong->release();
}

TEST_F(GfxFixture, TheBackBufferLocksForReading)
{
    clearAll(0xFF445566);
    drawRect(0, 0, 4, 2, 0xFFFFFFFF);
    Surface* back = nullptr;
    ASSERT_EQ(device->getBackBuffer(0, &back), OK);
    LockedRect lr{};
    ASSERT_EQ(back->lockRect(&lr, nullptr, LOCK_READONLY), OK);
    uint32_t first, below;
    std::memcpy(&first, lr.bits, 4);
    std::memcpy(&below, static_cast<uint8_t*>(lr.bits) + 10 * lr.pitch, 4);
    EXPECT_EQ(first & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(below & 0xFFFFFF, 0x445566u);
    back->unlockRect();
    back->release();
}
