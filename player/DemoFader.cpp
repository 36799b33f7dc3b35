#include "player/Demo.h"

#include "platform/gfx/Device.h"
#include "player/FadeStep.h"
#include "player/ScreenQuad.h"
#include "player/gui/OverlayStates.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

namespace
{
const Color4f WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// The render and stage states the overlays set, given back afterwards so
// that the scene's next pass and the GUI find what they left.
class OverlayStageStates
{
public:
    explicit OverlayStageStates(gfx::Device& device) : m_device(device)
    {
        for (size_t i = 0; i < RENDER_COUNT; ++i)
            device.getRenderState(RENDER[i], &m_render[i]);
        for (size_t i = 0; i < STAGE_COUNT; ++i)
            device.getTextureStageState(STAGE[i].stage, STAGE[i].state, &m_stage[i]);
    }
    ~OverlayStageStates()
    {
        for (size_t i = 0; i < RENDER_COUNT; ++i)
            m_device.setRenderState(RENDER[i], m_render[i]);
        for (size_t i = 0; i < STAGE_COUNT; ++i)
            m_device.setTextureStageState(STAGE[i].stage, STAGE[i].state, m_stage[i]);
    }
    OverlayStageStates(const OverlayStageStates&) = delete;
    OverlayStageStates& operator=(const OverlayStageStates&) = delete;

private:
    struct StageState
    {
        uint32_t stage, state;
    };
    static constexpr uint32_t RENDER[] = {gfx::RS_ZENABLE,          gfx::RS_ZWRITEENABLE, gfx::RS_ALPHATESTENABLE,
                                          gfx::RS_ALPHABLENDENABLE, gfx::RS_SRCBLEND,     gfx::RS_DESTBLEND};
    static constexpr StageState STAGE[] = {
        {0, gfx::TSS_COLOROP},       {0, gfx::TSS_COLORARG1},     {0, gfx::TSS_ALPHAOP},
        {0, gfx::TSS_ALPHAARG1},     {0, gfx::TSS_TEXCOORDINDEX}, {0, gfx::TSS_TEXTURETRANSFORMFLAGS},
        {1, gfx::TSS_COLOROP},       {1, gfx::TSS_ALPHAOP},
    };
    static constexpr size_t RENDER_COUNT = sizeof RENDER / sizeof RENDER[0];
    static constexpr size_t STAGE_COUNT = sizeof STAGE / sizeof STAGE[0];

    gfx::Device& m_device;
    uint32_t m_render[RENDER_COUNT] = {};
    uint32_t m_stage[STAGE_COUNT] = {};
};

// Blending by the source alpha over the back buffer, without depth, and
// texture stage 0 reading set 0 untransformed; stage 1 off.
void setOverlayBlending(gfx::Device& device)
{
    device.setRenderState(gfx::RS_ZENABLE, 0);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    device.setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    device.setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    device.setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device.setTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
}

// The end of a cross-fade: the faded-to scene alone stays.
void endCrossFade(Demo& demo)
{
    demo.fadeTexture = nullptr;
    // The meta the fade began in may be gone: then there is nothing to end.
    if (!demo.activeMeta)
        return;
    Scene* kept = demo.activeMeta->findScene(demo.fadeSceneName);
    for (const auto& scene : demo.activeMeta->scenes)
        if (scene && scene.get() != kept)
            scene->active = false;
    // The scene draws into the back buffer again; its target texture stays
    // in the meta, where the next render-target command finds it.
    if (kept)
        kept->setRenderTarget(nullptr, nullptr);
}
}

void Demo::drawScreenQuad(Texture* texture, const Color4f& colour, float x0, float y0, float x1, float y1)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device)
        return;
    // Shifted by half a pixel so that texels meet pixels.
    x0 -= 0.5f;
    y0 -= 0.5f;
    x1 -= 0.5f;
    y1 -= 0.5f;
    const uint32_t argb = packColour(colour.r, colour.g, colour.b, colour.a);
    const ScreenVertex vertices[4] = {{x0, y0, 0.5f, 0.5f, argb, 0.0f, 0.0f},
                                      {x1, y0, 0.5f, 0.5f, argb, 1.0f, 0.0f},
                                      {x1, y1, 0.5f, 0.5f, argb, 1.0f, 1.0f},
                                      {x0, y1, 0.5f, 0.5f, argb, 0.0f, 1.0f}};
    drawScreenFan(*device, vertices, texture);
}

void Demo::drawFadeQuad(Texture* texture, const Color4f& colour, float opacity)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device)
        return;
    OverlayStates overlay(*device);
    {
        OverlayStageStates saved(*device);
        setOverlayBlending(*device);
        device->setRenderState(gfx::RS_ZWRITEENABLE, 0);
        // The picture's colour with the fade's opacity; without a picture
        // the vertex colour alone.
        device->setTextureStageState(0, gfx::TSS_COLOROP, texture ? gfx::TOP_SELECTARG1 : gfx::TOP_DISABLE);
        device->setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        device->setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
        device->setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
        const Color4f faded{colour.r, colour.g, colour.b, opacity};
        drawScreenQuad(texture, faded, 0.0f, 0.0f, float(engine->backBufferWidth), float(engine->backBufferHeight));
    }
    // What the frame's later drawing expects.
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device->setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device->setRenderState(gfx::RS_ZENABLE, 1);
    device->setRenderState(gfx::RS_ZWRITEENABLE, 1);
}

void Demo::drawPictureFade()
{
    const FadeStep step = fadeStep(fadeMode, time, fadeStart, fadeDuration, blurMinAlpha);
    fadeMode = step.mode;
    if (step.draw)
        drawFadeQuad(fadeTexture, fadeMode == FADE_BLUR ? WHITE : fadeColor, step.opacity);
    if (step.crossFadeEnded)
        endCrossFade(*this);
}

float Demo::fadeOpacity() const
{
    const FadeStep step = fadeStep(fadeMode, time, fadeStart, fadeDuration, blurMinAlpha);
    return step.draw ? step.opacity : 0.0f;
}

void Demo::drawLogos()
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device || engine->logosDisabled)
        return;
    float logo[4], url[4];
    logoRectangles(engine->backBufferWidth, engine->backBufferHeight, logo, url);
    OverlayStates overlay(*device);
    OverlayStageStates saved(*device);
    setOverlayBlending(*device);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device->setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device->setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    device->setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    if (logoTexture)
        drawScreenQuad(logoTexture.get(), WHITE, logo[0], logo[1], logo[2], logo[3]);
    // The address image is an alpha mask over white.
    device->setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    if (urlTexture)
        drawScreenQuad(urlTexture.get(), WHITE, url[0], url[1], url[2], url[3]);
}

void Demo::logoRectangles(int32_t w, int32_t h, float logo[4], float url[4])
{
    logo[0] = float(w - w / 8 - 5);
    logo[1] = 5.0f;
    logo[2] = float(w - 5);
    logo[3] = float(h / 12 + 5);
    url[0] = float(w - w / 4);
    url[1] = float(h - h / 24);
    url[2] = float(w);
    url[3] = float(h);
}
