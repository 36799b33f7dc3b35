/*
 * Creates an empty render-target texture on each device of the engine. Both constructors settle
 * the name and size first and then run the same creation step, which reads that size. No pixels
 * are written here, so the staging, mip and copying steps of the base class are not used.
 */
#include "render/textures/TargetTexture.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"

TargetTexture::TargetTexture(Engine* engine, const char* targetName) : Texture(engine, 3)
{
    name = targetName ? targetName : "";
    const bool anySize = engine && (engine->caps.textureCaps & gfx::PTEXTURECAPS_NONPOW2CONDITIONAL);
    width = anySize ? engine->backBufferWidth : 512;
    height = anySize ? engine->backBufferHeight : 512;
    createTargets();
}

TargetTexture::TargetTexture(Engine* engine, const char* targetName, int32_t targetWidth,
                             int32_t targetHeight)
    : Texture(engine, 3)
{
    name = targetName ? targetName : "";
    width = targetWidth;
    height = targetHeight;
    createTargets();
}

Texture* TargetTexture::clone() const
{
    return new TargetTexture(*this);
}

void TargetTexture::createTargets()
{
    // Drops the staged and mipmapped bits passed to the base constructor, since the target is
    // created directly with a single level.
    flags = 0;
    format = engine ? engine->renderTargetFormat : 0;
    pool = gfx::POOL_DEFAULT;
    levels = 1;
    depth = 1;
    if (width <= 0 || height <= 0)
        return;
    // The slots are still null from the base constructor, so nothing needs releasing. A device
    // that fails keeps a null slot while the others go on.
    for (size_t i = 0; i < textures.size(); ++i)
    {
        gfx::Device* d = device(i);
        gfx::Texture* t = nullptr;
        if (d && gfx::succeeded(d->createTexture(uint32_t(width), uint32_t(height), 1, gfx::USAGE_RENDERTARGET,
                                                 storageFormat(format), gfx::POOL_DEFAULT, &t)))
        {
            textures[i] = t;
            baseTextures[i] = t;
        }
    }
}
