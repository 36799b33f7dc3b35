#pragma once

#include "render/shaders/EffectParameterList.h"

#include <cstdint>

// The effect files' compile-time switches: which features a shader must
// have. Producers write them before each draw (surface render states,
// scene, lights, objects, meshes); the shader pair turns the whole set into
// one compiled variant, so the list order is the order of the variant key.
// Each member points at its entry's values (one int, or one per slot).
// The channel order of the arrays named metaTex… is COLR, LUMI, DIFF, REFL,
// SPEC, TRAN, BUMP, with four slots for the first four layers of a channel.
class ShaderStateFlags : public EffectParameterList<int32_t>
{
public:
    explicit ShaderStateFlags(Engine* engine);

    int32_t* bake = nullptr;  // the bake pass; nothing sets it
    int32_t* specularEnabled = nullptr;
    int32_t* isFogEnabled = nullptr;
    int32_t* isLocalViewer = nullptr;  // the camera is not orthographic
    int32_t* isCylindricalViewer = nullptr;
    // Lights in use, at most 8 of each kind.
    int32_t* numActiveDistantLights = nullptr;
    int32_t* numActivePointLights = nullptr;
    int32_t* numActiveSpotLights = nullptr;
    // Per light: falloff type 0, 1 or 2. [8]
    int32_t* pointLightFalloffType = nullptr;
    int32_t* spotLightFalloffType = nullptr;
    // The surface's accepted layers per channel.
    int32_t* numTexCOLR = nullptr;
    int32_t* numTexLUMI = nullptr;
    int32_t* numTexDIFF = nullptr;
    int32_t* numTexREFL = nullptr;
    int32_t* numTexSPEC = nullptr;
    int32_t* numTexTRAN = nullptr;
    int32_t* numTexTRNL = nullptr;
    int32_t* numTexBUMP = nullptr;
    int32_t* numShadows = nullptr;  // 0 or 1
    // Per layer slot: 1 when the layer's opacity is at least 0.999999. [4]
    int32_t* metaTexCOLRFullOpacity = nullptr;
    int32_t* metaTexLUMIFullOpacity = nullptr;
    int32_t* metaTexDIFFFullOpacity = nullptr;
    int32_t* metaTexREFLFullOpacity = nullptr;
    int32_t* metaTexSPECFullOpacity = nullptr;
    int32_t* metaTexTRANFullOpacity = nullptr;
    int32_t* metaTexBUMPFullOpacity = nullptr;
    // Per layer slot: the layer's negative flag. [4]
    int32_t* metaTexCOLRInvert = nullptr;
    int32_t* metaTexLUMIInvert = nullptr;
    int32_t* metaTexDIFFInvert = nullptr;
    int32_t* metaTexREFLInvert = nullptr;
    int32_t* metaTexSPECInvert = nullptr;
    int32_t* metaTexTRANInvert = nullptr;
    int32_t* metaTexBUMPInvert = nullptr;
    // Per layer slot: the layer's opacity type. [4]
    int32_t* metaTexCOLRBlendop = nullptr;
    int32_t* metaTexLUMIBlendop = nullptr;
    int32_t* metaTexDIFFBlendop = nullptr;
    int32_t* metaTexREFLBlendop = nullptr;
    int32_t* metaTexSPECBlendop = nullptr;
    int32_t* metaTexTRANBlendop = nullptr;
    int32_t* metaTexBUMPBlendop = nullptr;
    // Per layer slot: the layer's gradient input. [4]
    int32_t* metaTexCOLRgInput = nullptr;
    int32_t* metaTexLUMIgInput = nullptr;
    int32_t* metaTexDIFFgInput = nullptr;
    int32_t* metaTexREFLgInput = nullptr;
    int32_t* metaTexSPECgInput = nullptr;
    int32_t* metaTexTRANgInput = nullptr;
    int32_t* metaTexBUMPgInput = nullptr;
    int32_t* sphericalEnvmapAvailable = nullptr;
    int32_t* cubemapAvailable = nullptr;
    int32_t* numBoneWeights = nullptr;  // of the mesh being drawn
    int32_t* displacement = nullptr;
};
