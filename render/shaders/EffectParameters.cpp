/*
 * Keeps the transform state and the named shader values of the renderer in step. `LAYOUT` fixes
 * each entry's place in one block of floats, and the constructor has the base class allocate that
 * block and aim the typed members into it. The setters store a matrix and forward it to the
 * device, while bones go only into the block.
 */
#include "render/shaders/EffectParameters.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"

#include <algorithm>
#include <bit>

namespace
{
// The parameters in list order.
const EffectParameterLayout<EffectParameters, float> LAYOUT[] = {
    {"matWorldViewProj", 16, &EffectParameters::matWorldViewProj},
    {"matWorldView", 12, &EffectParameters::matWorldView},
    {"matWorldViewNormalized", 9, &EffectParameters::matWorldViewNormalized},
    {"matWorldWT", 12, &EffectParameters::matWorldWT},
    {"matWorldLightviewLightprojShadowbias", 16, &EffectParameters::matWorldLightviewLightprojShadowbias},
    {"matBone", 288, &EffectParameters::matBone},
    {"time", 1, &EffectParameters::time},
    {"cylindricalScale", 1, &EffectParameters::cylindricalScale},
    {"ambientLightColor", 3, &EffectParameters::ambientLightColor},
    {"distantLightColor", 24, &EffectParameters::distantLightColor},
    {"distantLightDir", 24, &EffectParameters::distantLightDir},
    {"pointLightColor", 24, &EffectParameters::pointLightColor},
    {"pointLightPos", 24, &EffectParameters::pointLightPos},
    {"pointLightAttenuation", 24, &EffectParameters::pointLightAttenuation},
    {"spotLightColor", 24, &EffectParameters::spotLightColor},
    {"spotLightPos", 24, &EffectParameters::spotLightPos},
    {"spotLightDir", 24, &EffectParameters::spotLightDir},
    {"spotLightCosTheta", 8, &EffectParameters::spotLightCosTheta},
    {"spotLightCosThetaMinusCosPhi", 8, &EffectParameters::spotLightCosThetaMinusCosPhi},
    {"spotLightAttenuation", 24, &EffectParameters::spotLightAttenuation},
    {"cameraPos", 3, &EffectParameters::cameraPos},
    {"srfColor", 4, &EffectParameters::srfColor},
    {"srfLighting", 4, &EffectParameters::srfLighting},
    {"srfReflectivity", 3, &EffectParameters::srfReflectivity},
    {"srfAddTransparency", 1, &EffectParameters::srfAddTransparency},
    {"metaTexCOLROpacity", 12, &EffectParameters::metaTexCOLROpacity},
    {"metaTexLUMIOpacity", 4, &EffectParameters::metaTexLUMIOpacity},
    {"metaTexDIFFOpacity", 4, &EffectParameters::metaTexDIFFOpacity},
    {"metaTexREFLOpacity", 4, &EffectParameters::metaTexREFLOpacity},
    {"metaTexSPECOpacity", 4, &EffectParameters::metaTexSPECOpacity},
    {"metaTexTRANOpacity", 4, &EffectParameters::metaTexTRANOpacity},
    {"metaTexBUMPOpacity", 4, &EffectParameters::metaTexBUMPOpacity},
    {"metaTexCOLRgParam", 16, &EffectParameters::metaTexCOLRgParam},
    {"metaTexLUMIgParam", 16, &EffectParameters::metaTexLUMIgParam},
    {"metaTexDIFFgParam", 16, &EffectParameters::metaTexDIFFgParam},
    {"metaTexREFLgParam", 16, &EffectParameters::metaTexREFLgParam},
    {"metaTexSPECgParam", 16, &EffectParameters::metaTexSPECgParam},
    {"metaTexTRANgParam", 16, &EffectParameters::metaTexTRANgParam},
    {"metaTexBUMPgParam", 16, &EffectParameters::metaTexBUMPgParam},
};
}

// `build` runs in the body because the typed members are first initialised to null, which would
// wipe pointers set any earlier. Offsets follow from the counts before an entry: "matWorldView"
// starts at float 16, "matWorldViewNormalized" at 28, "matWorldWT" at 37.
EffectParameters::EffectParameters(Engine* engine) : EffectParameterList(engine)
{
    std::fill(std::begin(textureMatrices), std::end(textureMatrices), Matrix::identity());
    std::fill(std::begin(bones), std::end(bones), Matrix::identity());
    build(*this, LAYOUT);
}

// With no engine or device the call does nothing, yet the setters have already stored the matrix,
// so the state here is kept either way.
void EffectParameters::setTransform(uint32_t state, const Matrix& matrix) const
{
    // `bit_cast` copies the sixteen floats unchanged and compiles only while both matrix types
    // have the same size.
    if (engine && engine->d3ddevice)
        engine->d3ddevice->setTransform(state, std::bit_cast<gfx::Matrix>(matrix));
}

void EffectParameters::setWorld(const Matrix& matrix)
{
    world = matrix;
    setTransform(gfx::TS_WORLD, matrix);
    // The derived matrices are not computed here. If the flag stayed set, those made from the
    // previous world matrix would still pass for current.
    matricesCurrent = false;
}

void EffectParameters::setView(const Matrix& matrix)
{
    view = matrix;
    setTransform(gfx::TS_VIEW, matrix);
    matricesCurrent = false;
}

void EffectParameters::setProjection(const Matrix& matrix)
{
    projection = matrix;
    setTransform(gfx::TS_PROJECTION, matrix);
    matricesCurrent = false;
}

// `matricesCurrent` is left alone, since no derived matrix depends on a texture transform.
void EffectParameters::setTextureTransform(int32_t stage, const Matrix& matrix)
{
    // Tested before the cast below, which would turn a negative stage into a huge state number.
    if (stage < 0 || stage >= TEXTURE_STAGES)
        return;
    textureMatrices[stage] = matrix;
    setTransform(gfx::TS_TEXTURE0 + static_cast<uint32_t>(stage), matrix);
}

// The device gets no bone matrix; the packed copy is what goes to the shaders.
void EffectParameters::setBone(int32_t index, const Matrix& matrix)
{
    if (index < 0 || index >= BONES)
        return;
    bones[index] = matrix;
    // Twelve floats per bone: bone 2 fills floats 24 to 35, and bone 23 ends at 287, the last of
    // the 288. `clear()` frees this memory, so no bone may be set after it.
    matrixPack4x3(matBone + 12 * index, matrix);
}
