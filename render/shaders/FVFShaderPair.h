#pragma once

#include "render/shaders/ShaderPair.h"

#include <cstdint>

class TextureLayer;

namespace gfx
{
class Device;
}

// The player's default drawing path: surfaces through the device's
// fixed-function pipeline, driven in the same order as every pair
// (`setRenderStates`, `apply`, `setTextures`, draw). It compiles nothing:
// the surface becomes a material with blend and material-source states,
// and its layers a chain of texture stages in a fixed channel order.
//
// Besides the per-object matrices, the scene sets the lights on the device
// (SetLight, LightEnable, LIGHTING, AMBIENT) and the surface's
// `spotLight` before the draw.
class FVFShaderPair : public ShaderPair
{
public:
    using ShaderPair::ShaderPair;

    // The per-object transforms; no program. Always true.
    bool apply() override;
    // Material from the surface colour, diffuse, specularity, luminosity
    // and glossiness; blend states as for every pair; cull mode; specular.
    void setRenderStates(Surface* surface, double t) override;
    // Stages from 0: every COLR layer, every DIFF layer, the first SPEC
    // layer, the spherical reflection image, the first TRAN layer, the
    // spot light's projected image; then one stage DISABLE. The chain ends
    // at the device's stage count, its last stage the DISABLE one.
    void setTextures(Surface* surface, double t) override;
    // Sampler states, transform and texture of a layer's stage.
    void setStageTexture(uint32_t stage, TextureLayer* layer, uint32_t border, double t);

private:
    struct StageOps;
    // The colour and alpha operations of a stage; a negative layer's
    // texture arguments take its complement.
    static void writeOps(gfx::Device& device, uint32_t stage, const StageOps& ops, bool negative);
    // The stage of a COLR, DIFF, SPEC or TRAN layer.
    void layerStage(uint32_t stage, Surface& surface, TextureLayer& layer, uint32_t border, const StageOps& ops,
                    double t);
    // The spherical reflection image, mapped by the camera-space reflection vector.
    void reflectionStage(uint32_t stage, Surface& surface, double t);
    // The spot light's projected image, mapped by the camera-space position.
    void projectorStage(uint32_t stage, Surface& surface, double t);
};
