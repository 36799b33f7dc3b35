#include "render/shaders/SurfaceBlend.h"

#include "platform/gfx/Device.h"
#include "render/Surface.h"

#include <algorithm>
#include <cmath>

SurfaceBlend SurfaceBlend::of(Surface& surface, double t)
{
    SurfaceBlend b;
    const double reflectivity = surface.reflectivity.get(t);
    if (reflectivity != 0.0 && surface.reflectionOptions == 0)
    {
        b.blendCase = MIRROR_BACKDROP;
        b.alpha = float(1.0 - reflectivity);
        return b;
    }
    if (!surface.isTransparent(t))
        return b;
    b.blendCase = BLENDED;
    const double transparency = surface.transparency.get(t);
    const TextureLayer* tran = surface.findLayer(TextureLayer::CHANNEL_TRAN, 1);
    b.alphaTest = tran && transparency == 0.0;
    b.alpha = float(1.0 - surface.additiveTransparency.get(t));
    // A TRAN layer of another opacity type supplies the transparency itself.
    if (!tran || tran->opacityType == 3)
    {
        b.factor = float(1.0 - transparency);
        b.alpha *= b.factor;
    }
    return b;
}

void SurfaceBlend::writeStates(gfx::Device& device) const
{
    if (blendCase == OPAQUE)
    {
        device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
        device.setRenderState(gfx::RS_ALPHATESTENABLE, 0);
        device.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        return;
    }
    device.setRenderState(gfx::RS_ZWRITEENABLE, blendCase == MIRROR_BACKDROP);
    device.setRenderState(gfx::RS_ALPHATESTENABLE, 0);
    if (alphaTest)
    {
        device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
        device.setRenderState(gfx::RS_ALPHATESTENABLE, 1);
        device.setRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATER);
        device.setRenderState(gfx::RS_ALPHAREF, 0);
    }
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device.setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    device.setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
}

float specularPower(double glossiness, float limit)
{
    return std::min(float(std::exp2(10.0 * glossiness + 2.0)), limit);
}
