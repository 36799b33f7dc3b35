#pragma once

#include "render/textures/Texture.h"

// A render target on every device, drawn into by scenes that the scene
// script redirects. Complete after construction; it lives in the default
// pool and is not recreated around a device reset.
class TargetTexture : public Texture
{
public:
    // The back buffer's size where the device allows any texture size, else 512 × 512.
    TargetTexture(Engine* engine, const char* targetName);
    TargetTexture(Engine* engine, const char* targetName, int32_t targetWidth, int32_t targetHeight);

    Texture* clone() const override;
    void load() override {}

private:
    TargetTexture(const TargetTexture& other) = default;
    void createTargets();
};
