/*
 * Defines the integer switches that tell one compiled shader variant from another. Each row of the
 * table ties a switch name to its element count and to the member through which C++ code reads and
 * writes it. The constructor hands the table to the parameter list, and `ShaderPair` then uses the
 * result in two ways: it copies the values as the key of its variant cache, and it passes each
 * switch by name and count to the effect compiler. A new switch therefore needs both a member and
 * a row here.
 */
#include "render/shaders/ShaderStateFlags.h"

namespace
{
// The switches in variant-key order.
const EffectParameterLayout<ShaderStateFlags, int32_t> LAYOUT[] = {
    {"bake", 1, &ShaderStateFlags::bake},
    {"specularEnabled", 1, &ShaderStateFlags::specularEnabled},
    {"isFogEnabled", 1, &ShaderStateFlags::isFogEnabled},
    {"isLocalViewer", 1, &ShaderStateFlags::isLocalViewer},
    {"isCylindricalViewer", 1, &ShaderStateFlags::isCylindricalViewer},
    {"numActiveDistantLights", 1, &ShaderStateFlags::numActiveDistantLights},
    {"numActivePointLights", 1, &ShaderStateFlags::numActivePointLights},
    {"numActiveSpotLights", 1, &ShaderStateFlags::numActiveSpotLights},
    {"pointLightFalloffType", 8, &ShaderStateFlags::pointLightFalloffType},
    {"spotLightFalloffType", 8, &ShaderStateFlags::spotLightFalloffType},
    {"numTexCOLR", 1, &ShaderStateFlags::numTexCOLR},
    {"numTexLUMI", 1, &ShaderStateFlags::numTexLUMI},
    {"numTexDIFF", 1, &ShaderStateFlags::numTexDIFF},
    {"numTexREFL", 1, &ShaderStateFlags::numTexREFL},
    {"numTexSPEC", 1, &ShaderStateFlags::numTexSPEC},
    {"numTexTRAN", 1, &ShaderStateFlags::numTexTRAN},
    {"numTexTRNL", 1, &ShaderStateFlags::numTexTRNL},
    {"numTexBUMP", 1, &ShaderStateFlags::numTexBUMP},
    {"numShadows", 1, &ShaderStateFlags::numShadows},
    {"metaTexCOLRFullOpacity", 4, &ShaderStateFlags::metaTexCOLRFullOpacity},
    {"metaTexLUMIFullOpacity", 4, &ShaderStateFlags::metaTexLUMIFullOpacity},
    {"metaTexDIFFFullOpacity", 4, &ShaderStateFlags::metaTexDIFFFullOpacity},
    {"metaTexREFLFullOpacity", 4, &ShaderStateFlags::metaTexREFLFullOpacity},
    {"metaTexSPECFullOpacity", 4, &ShaderStateFlags::metaTexSPECFullOpacity},
    {"metaTexTRANFullOpacity", 4, &ShaderStateFlags::metaTexTRANFullOpacity},
    {"metaTexBUMPFullOpacity", 4, &ShaderStateFlags::metaTexBUMPFullOpacity},
    {"metaTexCOLRInvert", 4, &ShaderStateFlags::metaTexCOLRInvert},
    {"metaTexLUMIInvert", 4, &ShaderStateFlags::metaTexLUMIInvert},
    {"metaTexDIFFInvert", 4, &ShaderStateFlags::metaTexDIFFInvert},
    {"metaTexREFLInvert", 4, &ShaderStateFlags::metaTexREFLInvert},
    {"metaTexSPECInvert", 4, &ShaderStateFlags::metaTexSPECInvert},
    {"metaTexTRANInvert", 4, &ShaderStateFlags::metaTexTRANInvert},
    {"metaTexBUMPInvert", 4, &ShaderStateFlags::metaTexBUMPInvert},
    {"metaTexCOLRBlendop", 4, &ShaderStateFlags::metaTexCOLRBlendop},
    {"metaTexLUMIBlendop", 4, &ShaderStateFlags::metaTexLUMIBlendop},
    {"metaTexDIFFBlendop", 4, &ShaderStateFlags::metaTexDIFFBlendop},
    {"metaTexREFLBlendop", 4, &ShaderStateFlags::metaTexREFLBlendop},
    {"metaTexSPECBlendop", 4, &ShaderStateFlags::metaTexSPECBlendop},
    {"metaTexTRANBlendop", 4, &ShaderStateFlags::metaTexTRANBlendop},
    {"metaTexBUMPBlendop", 4, &ShaderStateFlags::metaTexBUMPBlendop},
    {"metaTexCOLRgInput", 4, &ShaderStateFlags::metaTexCOLRgInput},
    {"metaTexLUMIgInput", 4, &ShaderStateFlags::metaTexLUMIgInput},
    {"metaTexDIFFgInput", 4, &ShaderStateFlags::metaTexDIFFgInput},
    {"metaTexREFLgInput", 4, &ShaderStateFlags::metaTexREFLgInput},
    {"metaTexSPECgInput", 4, &ShaderStateFlags::metaTexSPECgInput},
    {"metaTexTRANgInput", 4, &ShaderStateFlags::metaTexTRANgInput},
    {"metaTexBUMPgInput", 4, &ShaderStateFlags::metaTexBUMPgInput},
    {"sphericalEnvmapAvailable", 1, &ShaderStateFlags::sphericalEnvmapAvailable},
    {"cubemapAvailable", 1, &ShaderStateFlags::cubemapAvailable},
    {"numBoneWeights", 1, &ShaderStateFlags::numBoneWeights},
    {"displacement", 1, &ShaderStateFlags::displacement},
};
}

// The element counts add up to 149 integers: 8 single switches, 16 falloff types, 9 counts, 112
// metaTex values (28 arrays of 4) and 4 single switches at the end. In row order, `numTexCOLR`
// thus follows 24 earlier values. A count must not exceed the storage its users write:
// `ShaderPair` fills four slots in each metaTex array.
ShaderStateFlags::ShaderStateFlags(Engine* engine) : EffectParameterList(engine)
{
    // The table holds pointers to members, which name a field but no object, so the instance is
    // passed along with it.
    build(*this, LAYOUT);
}
