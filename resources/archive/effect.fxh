// What every effect file of the player shares: the contract between the
// effect files and the program, the per-draw parameters, the samplers, the
// vertex inputs and the vertex transforms.
//
// The contract
// - Effect files are GLSL 3.30 bodies. One file holds the vertex and the
//   pixel entries; the compiler defines VERTEX_SHADER or PIXEL_SHADER for
//   the stage it compiles, and `VARYING` is `out` in the vertex stage and
//   `in` in the pixel stage. `#include "name"` reads another file of the
//   archive.
// - Entries are found in the text, so every name the program may ask for
//   is written out: a vertex entry is `vec4 name()` returning the clip
//   position, the pixel entry `vec4 pshader()` returning the colour.
//   "standard.fx" has "vshader", "S" (specular), "F" (fog) and 0..8, all 36;
//   "bake.fx" "vshader", "F" and 0..8; the others "vshader". What an entry
//   draws follows from the switches alone: the suffix only names it.
// - Switches ("numTexCOLR", "specularEnabled", the arrays named metaTex…
//   and "Blendop", "FullOpacity", "Invert", "gInput" …) are not declared
//   here: the program puts their values before the file as `const int`
//   (arrays as `const int name[4]`), one compilation per combination.
// - Parameters are the uniforms below, filled by name before every draw.
//   Their types follow the float counts the program uploads, unchanged,
//   and the product form is written next to each matrix: the two mat4 are
//   stored transposed (`vec4(p, 1.0) * M`); in a mat4x3 the rows of the
//   4 × 3 packing become its columns (`M * vec4(p, 1.0)`); the mat3 is
//   stored by rows (`M * n`; `n * M` compiles but applies the transpose).
//   Light arrays hold 8 lights, layer arrays 4 slots. A parameter a file
//   does not use costs nothing.
// - Samplers are single uniforms, never arrays, bound by the last five
//   characters of their name: a channel tag and a digit (layer digit + 1 of
//   that channel), "ZIMG0" (the reflection image), "CUBE0" (the reflection
//   cube), "ZMAP"j and "SPOT"j (the shadow map and spot pattern of shadow j).
// - Table fog and the alpha test apply after the pixel entry, from the
//   device's render states, as Direct3D applies them after a pixel shader:
//   the files do neither.
// - Texture-coordinate sets run by channel: the COLR layers' sets first,
//   then LUMI, DIFF, REFL, SPEC, TRAN, TRNL, BUMP; layer k of a channel
//   reads the set of the counts before it plus k.

// --- per-draw parameters ---------------------------------------------------

uniform mat4 matWorldViewProj;                      // clip = vec4(p, 1.0) * matWorldViewProj
uniform mat4x3 matWorldView;                        // view = matWorldView * vec4(p, 1.0)
uniform mat3 matWorldViewNormalized;                // view normal = matWorldViewNormalized * n
uniform mat4x3 matWorldWT;                          // world = matWorldWT * vec4(p, 1.0)
uniform mat4 matWorldLightviewLightprojShadowbias;  // shadow map = vec4(p, 1.0) * M
uniform mat4x3 matBone[24];                         // object = matBone[i] * vec4(p, 1.0)
uniform float time;
uniform float cylindricalScale;
uniform vec3 ambientLightColor;
// Lights in view space; directions point towards the light.
uniform vec3 distantLightColor[8];
uniform vec3 distantLightDir[8];
uniform vec3 pointLightColor[8];
uniform vec3 pointLightPos[8];
uniform vec3 pointLightAttenuation[8];
uniform vec3 spotLightColor[8];
uniform vec3 spotLightPos[8];
uniform vec3 spotLightDir[8];
uniform float spotLightCosTheta[8];             // inner cone
uniform float spotLightCosThetaMinusCosPhi[8];  // inner less outer
uniform vec3 spotLightAttenuation[8];
uniform vec3 cameraPos;
// Colour premultiplied by the surface's opacity, and its alpha.
uniform vec4 srfColor;
// Luminosity, diffuse, specularity, specular exponent.
uniform vec4 srfLighting;
uniform vec3 srfReflectivity;
uniform float srfAddTransparency;
// Per layer slot of a channel.
uniform vec3 metaTexCOLROpacity[4];
uniform float metaTexLUMIOpacity[4];
uniform float metaTexDIFFOpacity[4];
uniform float metaTexREFLOpacity[4];
uniform float metaTexSPECOpacity[4];
uniform float metaTexTRANOpacity[4];
uniform float metaTexBUMPOpacity[4];
uniform vec4 metaTexCOLRgParam[4];  // w: 1 / the gradient's end
uniform vec4 metaTexLUMIgParam[4];
uniform vec4 metaTexDIFFgParam[4];
uniform vec4 metaTexREFLgParam[4];
uniform vec4 metaTexSPECgParam[4];
uniform vec4 metaTexTRANgParam[4];
uniform vec4 metaTexBUMPgParam[4];

// --- samplers ----------------------------------------------------------------

uniform sampler2D texCOLR0;
uniform sampler2D texCOLR1;
uniform sampler2D texCOLR2;
uniform sampler2D texCOLR3;
uniform sampler2D texLUMI0;
uniform sampler2D texLUMI1;
uniform sampler2D texLUMI2;
uniform sampler2D texLUMI3;
uniform sampler2D texDIFF0;
uniform sampler2D texDIFF1;
uniform sampler2D texDIFF2;
uniform sampler2D texDIFF3;
uniform sampler2D texREFL0;
uniform sampler2D texREFL1;
uniform sampler2D texREFL2;
uniform sampler2D texREFL3;
uniform sampler2D texSPEC0;
uniform sampler2D texSPEC1;
uniform sampler2D texSPEC2;
uniform sampler2D texSPEC3;
uniform sampler2D texTRAN0;
uniform sampler2D texTRAN1;
uniform sampler2D texTRAN2;
uniform sampler2D texTRAN3;
uniform sampler2D texBUMP0;
uniform sampler2D texBUMP1;
uniform sampler2D texBUMP2;
uniform sampler2D texBUMP3;
uniform sampler2D texZIMG0;
uniform sampler2D texSPOT0;
uniform samplerCube texCUBE0;
uniform sampler2DShadow texZMAP0;  // samples as the depth comparison

// --- texture-coordinate sets ------------------------------------------------

const int COLR_SET = 0;
const int LUMI_SET = COLR_SET + numTexCOLR;
const int DIFF_SET = LUMI_SET + numTexLUMI;
const int REFL_SET = DIFF_SET + numTexDIFF;
const int SPEC_SET = REFL_SET + numTexREFL;
const int TRAN_SET = SPEC_SET + numTexSPEC;
const int TRNL_SET = TRAN_SET + numTexTRAN;
const int BUMP_SET = TRNL_SET + numTexTRNL;
const int SURFACE_SETS = BUMP_SET + numTexBUMP;

// --- vertex stage -----------------------------------------------------------

#ifdef VERTEX_SHADER
in vec4 inPosition;
in vec3 inNormal;
in vec4 inBlendIndices;
in vec4 inBlendWeight;
in vec4 inTexCoord0;
in vec4 inTexCoord1;
in vec4 inTexCoord2;
in vec4 inTexCoord3;
in vec4 inTexCoord4;
in vec4 inTexCoord5;
in vec4 inTexCoord6;
in vec4 inTexCoord7;

// Set i of the vertex; (0, 0) past the eighth.
vec2 texCoordSet(int i)
{
    if (i == 0) return inTexCoord0.xy;
    if (i == 1) return inTexCoord1.xy;
    if (i == 2) return inTexCoord2.xy;
    if (i == 3) return inTexCoord3.xy;
    if (i == 4) return inTexCoord4.xy;
    if (i == 5) return inTexCoord5.xy;
    if (i == 6) return inTexCoord6.xy;
    if (i == 7) return inTexCoord7.xy;
    return vec2(0.0);
}

// A point (w 1) or direction (w 0) of the mesh, moved by its bones: the
// first "numBoneWeights" weights of the vertex, each with its bone.
vec3 skinned(vec3 v, float w)
{
    if (numBoneWeights <= 0)
        return v;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i)
        if (i < numBoneWeights)
            sum += inBlendWeight[i] * (matBone[clamp(int(inBlendIndices[i]), 0, 23)] * vec4(v, w));
    return sum;
}

vec3 objectPosition()
{
    return skinned(inPosition.xyz, 1.0);
}

vec3 objectNormal()
{
    return skinned(inNormal, 0.0);
}

// The clip position; the cylindrical viewer bends x around the viewer:
// r = √(x² + w²) (negative behind), x′ = atan(x / w) × r × cylindricalScale,
// w′ = r, and z scaled with w so the depth after the divide stays.
vec4 clipPosition(vec3 p)
{
    vec4 c = vec4(p, 1.0) * matWorldViewProj;
    if (isCylindricalViewer != 0 && c.w != 0.0)
    {
        float r = sqrt(c.x * c.x + c.w * c.w) * sign(c.w);
        c = vec4(atan(c.x / c.w) * r * cylindricalScale, c.y, c.z * r / c.w, r);
    }
    return c;
}
#endif
