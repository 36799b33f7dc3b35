/*
 * Prepares the device to draw a surface through the fixed-function pipeline. `apply` sends the
 * object's transforms and unbinds the shader program, `setRenderStates` turns the surface's values
 * at a time into a material, and `setTextures` builds a chain of texture stages, each combining
 * its texture with the result of the stage before. The chain ends at a disabled stage, so stages
 * must be filled without gaps. The reflection and projector stages invert the stored view matrix,
 * so the view has to be set before `setTextures` runs.
 */
#include "render/shaders/FVFShaderPair.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/shaders/SurfaceBlend.h"
#include "render/textures/Texture.h"

#include <algorithm>

namespace
{
// The highest specular exponent of the fixed-function pipeline here.
constexpr float MAX_MATERIAL_POWER = 255.0f;

// Alpha is passed separately because `s` must dim only the colour.
gfx::ColorValue scaled(const Color4f& c, double s, float alpha)
{
    return {float(c.r * s), float(c.g * s), float(c.b * s), alpha};
}

// The columns of a layer matrix that give a stage's two coordinates for a
// projection axis.
void coordinateColumns(int32_t axis, int* first, int* second)
{
    // Along X the coordinates come from z and y, along Y from x and z; other axis values use x and
    // y.
    switch (axis)
    {
    case TextureLayer::AXIS_X:
        *first = 2, *second = 1;
        break;
    case TextureLayer::AXIS_Y:
        *first = 0, *second = 2;
        break;
    default:
        *first = 0, *second = 1;
        break;
    }
}

// From a reflection vector to spherical-map coordinates around an axis:
// half of the two components across it, moved to the map's centre.
Matrix sphereMapBias(int32_t axis)
{
    // Vectors are rows, so row 3 holds the offset. Around X, u = 0.5z + 0.5 and v = 0.5y + 0.5:
    // the direction (0, 0, 1) lands at (1, 0.5) and (1, 0, 0) at the centre. Components from −1 to
    // 1 thus cover the map from 0 to 1.
    Matrix b{};
    b(3, 0) = b(3, 1) = 0.5f;
    b(3, 3) = 1.0f;
    if (axis == TextureLayer::AXIS_X)
        b(2, 0) = b(1, 1) = 0.5f;
    else if (axis == TextureLayer::AXIS_Y)
        b(0, 0) = b(2, 1) = 0.5f;
    else
        b(0, 0) = b(1, 1) = 0.5f;
    return b;
}
}

// The operations of a stage, written in this order; UNSET arguments are
// not written.
struct FVFShaderPair::StageOps
{
    static constexpr uint32_t UNSET = ~0u;
    uint32_t colorOp, colorArg0, colorArg1, colorArg2;
    uint32_t alphaOp, alphaArg1, alphaArg2;
    // A negative layer turns its texels' alpha over too (the TRAN layer,
    // whose alpha is its content); the others keep their alpha.
    bool negativeAlpha = false;
};

// A skipped argument keeps its earlier value on the device. That suits COLORARG0, which MODULATE
// does not read and MULTIPLYADD does.
void FVFShaderPair::writeOps(gfx::Device& device, uint32_t stage, const StageOps& ops, bool negative)
{
    // Complements texture arguments only, so a negative layer inverts its texels (0.2 becomes 0.8)
    // but not the result of earlier stages. The mask ignores modifiers such as ALPHAREPLICATE, and
    // UNSET passes through unchanged because its masked bits are not TA_TEXTURE.
    const auto arg = [](uint32_t a, bool complement) {
        return (a & gfx::TA_SELECTMASK) == gfx::TA_TEXTURE && complement ? a | gfx::TA_COMPLEMENT : a;
    };
    const bool negativeAlpha = negative && ops.negativeAlpha;
    const std::pair<uint32_t, uint32_t> states[] = {
        {gfx::TSS_COLOROP, ops.colorOp},
        {gfx::TSS_COLORARG0, arg(ops.colorArg0, negative)},
        {gfx::TSS_COLORARG1, arg(ops.colorArg1, negative)},
        {gfx::TSS_COLORARG2, arg(ops.colorArg2, negative)},
        {gfx::TSS_ALPHAOP, ops.alphaOp},
        {gfx::TSS_ALPHAARG1, arg(ops.alphaArg1, negativeAlpha)},
        {gfx::TSS_ALPHAARG2, arg(ops.alphaArg2, negativeAlpha)},
    };
    for (const auto& [type, value] : states)
        if (value != StageOps::UNSET)
            device.setTextureStageState(stage, type, value);
}

// With no program bound the device uses the material and stage states written by the other
// methods.
bool FVFShaderPair::apply()
{
    engine->setObjectTransforms();
    if (gfx::Device* device = engine->d3ddevice)
        device->setProgram(nullptr);
    return true;
}

void FVFShaderPair::setRenderStates(Surface* surface, double t)
{
    gfx::Device* device = engine->d3ddevice;
    if (!surface || !device)
        return;
    // Textures and vertex colours bring the colour of their own: the
    // material is white under them.
    Color4f c{1.0f, 1.0f, 1.0f, 1.0f};
    const TextureLayer* colr = surface->findLayer(TextureLayer::CHANNEL_COLR, 1);
    // The surface's own colour is used when textures are switched off, or when there are no vertex
    // colours and the first COLR layer is absent or has `opacityType` 3.
    if (!engine->textures || (!surface->hasVertexColors() && (!colr || colr->opacityType == 3)))
        c = surface->getColor(t);
    const float highlights = float(surface->colorHighlights.get(t));
    // Moves the highlight from white at 0 to the surface colour at 1: a red of 0.2 with
    // `highlights` 0.5 gives 1 − 0.8 × 0.5 = 0.6. It is taken before the blend factor scales `c`,
    // so the factor does not reach the highlight.
    const Color4f h{1.0f - (1.0f - c.r) * highlights, 1.0f - (1.0f - c.g) * highlights,
                    1.0f - (1.0f - c.b) * highlights, 1.0f};

    const SurfaceBlend blend = SurfaceBlend::of(*surface, t);
    blend.writeStates(*device);
    c.r *= blend.factor;
    c.g *= blend.factor;
    c.b *= blend.factor;

    const double diffuse = surface->diffuse.get(t);
    const double luminosity = surface->luminosity.get(t);
    const bool colours = surface->hasVertexColors();
    // A vertex colour source replaces the material's value altogether, so `diffuse` acts as a
    // switch here: at 0.6 the vertex colours count in full, at 0.4 the material's white times 0.4
    // is used. Emission follows the same rule with `luminosity`.
    const uint32_t fromVertices = colours && diffuse > 0.5 ? gfx::MCS_COLOR1 : gfx::MCS_MATERIAL;
    device->setRenderState(gfx::RS_AMBIENTMATERIALSOURCE, fromVertices);
    device->setRenderState(gfx::RS_DIFFUSEMATERIALSOURCE, fromVertices);
    const uint32_t emissiveFromVertices = colours && luminosity > 0.5 ? gfx::MCS_COLOR1 : gfx::MCS_MATERIAL;
    device->setRenderState(gfx::RS_EMISSIVEMATERIALSOURCE, emissiveFromVertices);

    const double specularity = surface->specularity.get(t);
    const bool specular = specularity > NO_SPECULARITY;
    gfx::Material m;
    m.diffuse = scaled(c, diffuse, blend.alpha);
    m.ambient = m.diffuse;
    m.specular = scaled(h, specularity, blend.alpha);
    m.emissive = scaled(c, luminosity, blend.alpha);
    // Glossiness is only read when there is a highlight to shape.
    m.power = specular ? specularPower(surface->glossiness.get(t), MAX_MATERIAL_POWER) : 0.0f;
    device->setMaterial(m);
    device->setRenderState(gfx::RS_CULLMODE, engine->cullMode);
    // A SPEC layer adds the highlight in its stage instead.
    device->setRenderState(gfx::RS_SPECULARENABLE, specular && !surface->findLayer(TextureLayer::CHANNEL_SPEC, 1));
}

// The order of the blocks decides the picture, since each stage works on what came before: DIFF
// layers darken the colour but not the highlight or reflection added after them, while TRAN and
// the projected image multiply everything so far. When stages run out, the later effects are
// dropped.
void FVFShaderPair::setTextures(Surface* surface, double t)
{
    gfx::Device* device = engine->d3ddevice;
    if (!surface || !device)
        return;
    // Disabling stage 0 ends the chain at once, leaving the lit material or vertex colour.
    if (!engine->textures)
    {
        device->setTexture(0, nullptr);
        device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        device->setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
        return;
    }
    const uint32_t stages = uint32_t(std::clamp(engine->textureStageCount, 0, int32_t(gfx::TEXTURE_STAGE_COUNT)));
    if (stages == 0)
        return;
    // The last stage the device has is left for the DISABLE that ends the chain.
    uint32_t s = 0;
    // With 8 stages, at most 7 carry textures and `s` ends no higher than 7. With a single stage
    // none does, and stage 0 gets the DISABLE.
    const auto room = [&] { return s + 1 < stages; };

    constexpr uint32_t UNSET = StageOps::UNSET;
    static constexpr StageOps COLOUR = {gfx::TOP_MODULATE, UNSET,          gfx::TA_TEXTURE, gfx::TA_CURRENT,
                                        gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_CURRENT};
    // MODULATE2X doubles the product, so a texel of 0.5 leaves the colour unchanged, darker ones
    // dim it and brighter ones lift it. Alpha is multiplied once.
    static constexpr StageOps DIFFUSE = {gfx::TOP_MODULATE2X, UNSET,          gfx::TA_TEXTURE, gfx::TA_CURRENT,
                                         gfx::TOP_MODULATE,   gfx::TA_TEXTURE, gfx::TA_CURRENT};
    // MULTIPLYADD gives arg0 + arg1 × arg2: the colour so far plus the lit highlight times the
    // texel. Alpha passes through untouched.
    static constexpr StageOps SPECULAR = {gfx::TOP_MULTIPLYADD, gfx::TA_CURRENT, gfx::TA_SPECULAR, gfx::TA_TEXTURE,
                                          gfx::TOP_SELECTARG1,  gfx::TA_CURRENT, gfx::TA_SPECULAR};
    // The texture's alpha is spread over red, green and blue, so it fades the colour together with
    // the alpha.
    static constexpr StageOps TRANSPARENCY = {
        gfx::TOP_MODULATE, UNSET, gfx::TA_TEXTURE | gfx::TA_ALPHAREPLICATE, gfx::TA_CURRENT, gfx::TOP_MODULATE,
        gfx::TA_TEXTURE,   gfx::TA_CURRENT, true};
    // Beyond the edge of a COLR layer in border mode the surface's own colour shows; the other
    // channels pass 0.
    const uint32_t border = surface->getColor(t).toARGB();
    // Layers count from 1, and the first number without a layer ends the channel.
    for (int32_t n = 1; room(); ++n)
    {
        TextureLayer* layer = surface->findLayer(TextureLayer::CHANNEL_COLR, n);
        if (!layer)
            break;
        layerStage(s++, *surface, *layer, border, COLOUR, t);
    }
    for (int32_t n = 1; room(); ++n)
    {
        TextureLayer* layer = surface->findLayer(TextureLayer::CHANNEL_DIFF, n);
        if (!layer)
            break;
        layerStage(s++, *surface, *layer, 0, DIFFUSE, t);
    }
    if (TextureLayer* layer = surface->findLayer(TextureLayer::CHANNEL_SPEC, 1); layer && room())
        layerStage(s++, *surface, *layer, 0, SPECULAR, t);
    if (surface->reflectionImage && surface->reflectionOptions == 2 && engine->reflections && room())
        reflectionStage(s++, *surface, t);
    if (TextureLayer* layer = surface->findLayer(TextureLayer::CHANNEL_TRAN, 1); layer && room())
        layerStage(s++, *surface, *layer, 0, TRANSPARENCY, t);
    if (surface->spotLight && surface->spotLight->projectedImage() && room())
        projectorStage(s++, *surface, t);

    // `s` is now the first unused stage. Stages above it may hold old settings, but the device
    // stops at the disabled one.
    device->setTexture(s, nullptr);
    device->setTextureStageState(s, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->setTextureStageState(s, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
}

void FVFShaderPair::layerStage(uint32_t stage, Surface& surface, TextureLayer& layer, uint32_t border,
                               const StageOps& ops, double t)
{
    gfx::Device& device = *engine->d3ddevice;
    // Comes first because it also sets the stage's transform flags.
    setStageTexture(stage, &layer, border, t);
    // Each layer reads the coordinate set of its slot, so a second layer of
    // a channel has coordinates of its own.
    device.setTextureStageState(stage, gfx::TSS_TEXCOORDINDEX, uint32_t(std::max(surface.activeSlot(&layer), 0)));
    // An animated layer keeps the transform `setStageTexture` gave it.
    if (!layer.isTransformAnimated())
        device.setTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    writeOps(device, stage, ops, layer.negative);
}

void FVFShaderPair::setStageTexture(uint32_t stage, TextureLayer* layer, uint32_t border, double t)
{
    gfx::Device* device = engine->d3ddevice;
    if (!device || !layer)
        return;
    device->setSamplerState(stage, gfx::SAMP_ADDRESSU, uint32_t(layer->addressU));
    device->setSamplerState(stage, gfx::SAMP_ADDRESSV, uint32_t(layer->addressV));
    // The border colour matters only if one of the directions uses border addressing.
    if (layer->addressU == gfx::TADDRESS_BORDER || layer->addressV == gfx::TADDRESS_BORDER)
        device->setSamplerState(stage, gfx::SAMP_BORDERCOLOR, border);
    device->setSamplerState(stage, gfx::SAMP_MIPFILTER, layer->antialias ? gfx::TEXF_LINEAR : gfx::TEXF_NONE);
    device->setSamplerState(stage, gfx::SAMP_MAGFILTER, layer->pixelBlending ? gfx::TEXF_LINEAR : gfx::TEXF_POINT);
    device->setSamplerState(stage, gfx::SAMP_MINFILTER, layer->pixelBlending ? gfx::TEXF_ANISOTROPIC : gfx::TEXF_POINT);
    if (layer->isTransformAnimated())
    {
        const Matrix m = layer->computeTransform(t);
        int first = 0, second = 1;
        coordinateColumns(layer->axis, &first, &second);
        // COUNT2 makes the device read just the first two columns of the result, so the two that
        // belong to the projection axis are moved there. For axis Y, u comes from column 0 and v
        // from column 2. All four rows are copied to keep the translation.
        Matrix stageMatrix{};
        for (int r = 0; r < 4; ++r)
        {
            stageMatrix(r, 0) = m(r, first);
            stageMatrix(r, 1) = m(r, second);
        }
        stageMatrix(3, 3) = 1.0f;
        device->setTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
        engine->effectParameters->setTextureTransform(int32_t(stage), stageMatrix);
    }
    else
        device->setTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    device->setTexture(stage, layer->texture ? layer->texture->getTexture(t) : nullptr);
}

// Adds the image times the reflectivity to the colour so far and keeps its alpha. The caller has
// checked `reflectionImage`.
void FVFShaderPair::reflectionStage(uint32_t stage, Surface& surface, double t)
{
    gfx::Device& device = *engine->d3ddevice;
    device.setTexture(stage, surface.reflectionImage->getTexture(t));
    // Written so that a reflectivity that is no number gives 0.
    const double reflectivity = surface.reflectivity.get(t);
    const double r = reflectivity > 0.0 ? std::min(reflectivity, 1.0) : 0.0;
    // The multiplication repeats one byte in all four channels: 0.5 gives 127, or 0x7F, and so
    // 0x7F7F7F7F. The texture factor is one value for the whole device, so no other stage of the
    // chain can have its own.
    device.setRenderState(gfx::RS_TEXTUREFACTOR, uint32_t(255.0 * r) * 0x01010101u);
    device.setTextureStageState(stage, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device.setTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    static constexpr StageOps REFLECTION = {gfx::TOP_MULTIPLYADD, gfx::TA_CURRENT, gfx::TA_TEXTURE, gfx::TA_TFACTOR,
                                            gfx::TOP_SELECTARG1,  gfx::TA_CURRENT, StageOps::UNSET};
    writeOps(device, stage, REFLECTION, false);
    device.setSamplerState(stage, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
    device.setSamplerState(stage, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);

    // Reflection vectors from camera space back to world directions: the
    // inverse view without its translation: the generated vectors come with
    // w = 1, and a direction must not move with the camera.
    Matrix toWorld;
    matrixInverseAffine(&toWorld, engine->effectParameters->view);
    // Cleared before the bias is multiplied in, as the bias puts its own 0.5 offsets in this row.
    toWorld(3, 0) = toWorld(3, 1) = toWorld(3, 2) = 0.0f;
    int32_t axis = TextureLayer::AXIS_X;
    const TextureLayer* colr = surface.findLayer(TextureLayer::CHANNEL_COLR, 1);
    // The map follows the axis of the first COLR layer unless that layer is cubic or UV mapped;
    // otherwise it lies around X.
    if (colr && colr->projection != TextureLayer::PROJECTION_CUBIC && colr->projection != TextureLayer::PROJECTION_UV)
        axis = colr->axis;
    Matrix m = toWorld;
    // The rotation to the world applies first, then the bias. An axis outside X to Z leaves the
    // plain world direction as coordinates.
    if (axis >= TextureLayer::AXIS_X && axis <= TextureLayer::AXIS_Z)
        matrixMultiplyAffine(&m, toWorld, sphereMapBias(axis));
    engine->effectParameters->setTextureTransform(int32_t(stage), m);
}

// Needs a spotlight with a projected image, which `setTextures` checks. The zero border makes the
// image multiply everything outside its edges to black.
void FVFShaderPair::projectorStage(uint32_t stage, Surface& surface, double t)
{
    gfx::Device& device = *engine->d3ddevice;
    SpotLightSource& light = *surface.spotLight;
    device.setSamplerState(stage, gfx::SAMP_ADDRESSU, gfx::TADDRESS_BORDER);
    device.setSamplerState(stage, gfx::SAMP_ADDRESSV, gfx::TADDRESS_BORDER);
    device.setSamplerState(stage, gfx::SAMP_BORDERCOLOR, 0);
    device.setSamplerState(stage, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
    device.setSamplerState(stage, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
    device.setSamplerState(stage, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
    device.setTexture(stage, light.projectedImage()->getTexture(t));
    // Camera-space positions back to the world, then into the light's image.
    Matrix toWorld, m;
    matrixInverseAffine(&toWorld, engine->effectParameters->view);
    // `worldToImage` is multiplied as a full matrix because its last column carries the divisor
    // for the projection.
    matrixMultiplyAffineByFull(&m, toWorld, light.worldToImage(t));
    engine->effectParameters->setTextureTransform(int32_t(stage), m);
    device.setTextureStageState(stage, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION);
    // All four coordinates, divided by the last: the image's projection.
    device.setTextureStageState(stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT4 | gfx::TTFF_PROJECTED);
    static constexpr StageOps PROJECTION = {gfx::TOP_MODULATE, StageOps::UNSET, gfx::TA_TEXTURE, gfx::TA_CURRENT,
                                            gfx::TOP_MODULATE, gfx::TA_TEXTURE,  gfx::TA_CURRENT};
    writeOps(device, stage, PROJECTION, false);
}
