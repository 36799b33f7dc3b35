/*
 * Draws the passes that surround the camera's render: a depth map for each light set up for shadow
 * mapping, and the lens flares. renderShadowMaps looks at the scene from the light through
 * drawVisibleObjects, with flags on the engine marking the depth-only pass. renderLensFlares
 * updates every flare, draws them additively over the picture, then issues their queries. Both
 * change device and engine state shared with other rendering, so the order of saving and putting
 * back matters.
 */
#include "scene/Scene.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/shaders/EffectParameters.h"
#include "render/shaders/ShaderStateFlags.h"
#include "scene/LensFlare.h"
#include "scene/Light.h"

#include <bit>

// The shadow-map and lens-flare passes around the scene's render.

namespace
{
// The flare pass runs once per frame and eye: only at the outermost render.
constexpr int32_t FLARE_EYE_DEPTH = 1;
constexpr float QUERY_POINT_SIZE = 4.0f;

// Sets the suppression flag of every light but `except`.
void suppressOthers(std::vector<std::unique_ptr<Light>>& lights, const Light* except, bool suppressed)
{
    for (const std::unique_ptr<Light>& light : lights)
        if (light && light.get() != except)
            light->suppressed = suppressed;
}
}

void Scene::renderShadowMaps(double t)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    // Shadow maps are drawn and sampled as depth textures only.
    if (!device || engine->shadowDepthFormat == 0)
        return;
    gfx::Surface* keptTarget = nullptr;
    gfx::Surface* keptDepth = nullptr;
    bool kept = false;
    for (const std::unique_ptr<Light>& owned : lights)
    {
        Light* light = owned.get();
        if (!light || light->shadowType != Light::SHADOW_MAP || !light->shadowSurface || !light->shadowDepthSurface)
            continue;
        if (!kept)
        {
            // Kept once, before the first map is bound; a later light would find the previous
            // light's surfaces here.
            device->getRenderTarget(0, &keptTarget);
            device->getDepthStencilSurface(&keptDepth);
            kept = true;
        }
        suppressOthers(lights, light, true);
        device->setRenderTarget(0, light->shadowSurface);
        device->setDepthStencilSurface(light->shadowDepthSurface);

        const bool debug = engine->showShadowMap;
        // Colour matters only when the map is to be shown; otherwise it is neither cleared nor
        // written. Depth starts at 1, the far end.
        device->clear(0, nullptr, (debug ? gfx::CLEAR_TARGET : 0u) | gfx::CLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
        device->setRenderState(gfx::RS_LIGHTING, 0);
        device->setRenderState(gfx::RS_ZENABLE, 1);
        device->setRenderState(gfx::RS_ZWRITEENABLE, 1);
        const uint32_t savedMask = engine->colourWriteMask;
        // Set on the engine too, since draw code such as renderLensFlares takes its mask from
        // there, not from the device.
        engine->colourWriteMask = debug ? 0xF : 0;
        device->setRenderState(gfx::RS_COLORWRITEENABLE, engine->colourWriteMask);
        // Keeps renderLensFlares from acting in this pass. It has to return to 0 below, or the
        // camera's flares would stay off.
        engine->shadowPassMode = 1;
        const bool savedDepthOnly = engine->depthOnlyPass;
        engine->depthOnlyPass = true;

        // The inverse of the light's world matrix makes the light the eye.
        engine->effectParameters->setView(light->getInvMatrix(t, true));
        std::vector<AntiPortal*> noOccluders;
        drawVisibleObjects(light, &noOccluders, t);
        renderLensFlares(light, &noOccluders, t);

        engine->depthOnlyPass = savedDepthOnly;
        engine->colourWriteMask = savedMask;
        device->setRenderState(gfx::RS_COLORWRITEENABLE, savedMask);
        engine->shadowPassMode = 0;
        suppressOthers(lights, light, false);
    }
    if (!kept)
        return;
    device->setRenderTarget(0, keptTarget);
    device->setDepthStencilSurface(keptDepth);
    if (keptTarget)
        keptTarget->release();
    if (keptDepth)
        keptDepth->release();
}

void Scene::renderLensFlares(Node* view, std::vector<AntiPortal*>* occluders, double t)
{
    // Flares belong to the camera's view: a mirror or a shadow map neither
    // draws them nor rolls their history.
    if (!engine || !view || renderDepth >= 2 || engine->shadowPassMode != 0)
        return;
    bool any = false;
    // update stands left of the ||, so it runs for every flare even once `any` is true. It also
    // runs before the lensFlares setting is tested, so histories go on while flares are switched
    // off.
    for (const std::unique_ptr<Light>& light : lights)
        if (light && light->lensFlare)
            any = light->lensFlare->update(FLARE_EYE_DEPTH, view, occluders, t) || any;
    gfx::Device* device = engine->d3ddevice;
    if (!any || !engine->lensFlares || !device)
        return;

    *engine->shaderStateFlags->isFogEnabled = 0;
    device->setRenderState(gfx::RS_FOGENABLE, 0);
    uint32_t cullMode = gfx::CULL_CCW;
    device->getRenderState(gfx::RS_CULLMODE, &cullMode);
    device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
    device->setRenderState(gfx::RS_LIGHTING, 0);
    device->setRenderState(gfx::RS_ZWRITEENABLE, 0);
    device->setRenderState(gfx::RS_ALPHATESTENABLE, 0);
    engine->effectParameters->setWorld(Matrix::identity());
    device->setProgram(nullptr);
    // Flares lie over the whole picture: depth is neither tested nor, from above, written.
    device->setRenderState(gfx::RS_ZENABLE, 0);
    device->setRenderState(gfx::RS_COLORWRITEENABLE, engine->colourWriteMask);
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // Additive, weighted by alpha: 0.5 at alpha 0.4 over 0.3 gives 0.2 + 0.3 = 0.5.
    device->setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device->setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    device->setSamplerState(0, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
    device->setSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device->setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    device->setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device->setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device->setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_TFACTOR);
    device->setTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device->setTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device->setTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_TFACTOR);
    device->setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    for (const std::unique_ptr<Light>& light : lights)
        if (light && light->lensFlareFlag && light->lensFlare)
            light->lensFlare->render(FLARE_EYE_DEPTH, view, t);

    // The queries need another set-up: depth is tested, so that the scene can hide the points, but
    // neither colour nor depth is written, so they leave no mark.
    device->setRenderState(gfx::RS_ZENABLE, 1);
    device->setRenderState(gfx::RS_COLORWRITEENABLE, 0);
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->setTexture(0, nullptr);
    // The render state takes raw bits: 4.0f goes in as 0x40800000, where a plain conversion would
    // pass the integer 4.
    device->setRenderState(gfx::RS_POINTSIZE, std::bit_cast<uint32_t>(QUERY_POINT_SIZE));
    for (const std::unique_ptr<Light>& light : lights)
        if (light && light->lensFlareFlag && light->lensFlare)
            light->lensFlare->issueQuery(FLARE_EYE_DEPTH, view, t);

    // The mask, cull mode and view are put back; fog, alpha test and depth writes stay off.
    device->setRenderState(gfx::RS_COLORWRITEENABLE, engine->colourWriteMask);
    device->setRenderState(gfx::RS_CULLMODE, cullMode);
    // The flare quads moved the view: later draws see the scene's again.
    engine->effectParameters->setView(view->getInvMatrix(t, true));
}
