#include "platform/gfx/FixedFunctionShader.h"

#include "platform/gfx/Device.h"

#include <cstring>

namespace gfx
{
namespace
{
constexpr uint32_t FOG_LINEAR = 3;

bool knownOp(uint32_t op)
{
    return (op >= TOP_SELECTARG1 && op <= TOP_BLENDCURRENTALPHA) || op == TOP_DOTPRODUCT3 ||
           op == TOP_MULTIPLYADD || op == TOP_LERP;
}

// Which of arguments 0, 1 and 2 an operation reads, as bits.
uint32_t argumentsOf(uint32_t op)
{
    switch (op)
    {
    case TOP_DISABLE: return 0;
    case TOP_SELECTARG1: return 2;
    case TOP_SELECTARG2: return 4;
    case TOP_MULTIPLYADD:
    case TOP_LERP: return 7;
    default: return 6;
    }
}

uint8_t cleanArgument(uint32_t arg)
{
    uint32_t selector = arg & TA_SELECTMASK;
    if (selector > TA_CONSTANT)
        selector = TA_CURRENT;
    return uint8_t(selector | (arg & (TA_COMPLEMENT | TA_ALPHAREPLICATE)));
}

bool readsTexture(uint32_t op, const uint8_t args[3])
{
    if (op == TOP_BLENDTEXTUREALPHA || op == TOP_BLENDTEXTUREALPHAPM)
        return true;
    const uint32_t used = argumentsOf(op);
    for (int i = 0; i < 3; ++i)
        if ((used & (1u << i)) && (args[i] & TA_SELECTMASK) == TA_TEXTURE)
            return true;
    return false;
}

// One colour or alpha operation of a stage, normalised: unused arguments
// are zero, and an operation that reads a texture where none is bound
// passes the current value on, as Direct3D does.
void packOperation(uint32_t op, uint32_t arg0, uint32_t arg1, uint32_t arg2, bool textureBound, uint8_t* outOp,
                   uint8_t outArgs[3])
{
    if (op != TOP_DISABLE && !knownOp(op))
        op = TOP_SELECTARG1, arg1 = TA_CURRENT;
    uint8_t args[3] = {cleanArgument(arg0), cleanArgument(arg1), cleanArgument(arg2)};
    if (!textureBound && readsTexture(op, args))
    {
        op = TOP_SELECTARG1;
        args[1] = TA_CURRENT;
    }
    const uint32_t used = argumentsOf(op);
    for (int i = 0; i < 3; ++i)
        outArgs[i] = (used & (1u << i)) ? args[i] : 0;
    *outOp = uint8_t(op);
}

uint8_t samplerKind(const BaseTexture* texture)
{
    if (!texture)
        return FixedFunctionKey::SAMPLER_NONE;
    switch (texture->kind())
    {
    case BaseTexture::Kind::Texture2D: return FixedFunctionKey::SAMPLER_2D;
    case BaseTexture::Kind::Cube: return FixedFunctionKey::SAMPLER_CUBE;
    case BaseTexture::Kind::Volume: return FixedFunctionKey::SAMPLER_VOLUME;
    }
    return FixedFunctionKey::SAMPLER_NONE;
}

uint8_t componentCount(uint8_t declType)
{
    switch (declType)
    {
    case DECLTYPE_FLOAT1: return 1;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_FLOAT16_2: return 2;
    case DECLTYPE_FLOAT3: return 3;
    default: return 4;
    }
}

uint8_t colorSource(const uint32_t* rs, uint32_t state, bool hasColor0, bool hasColor1)
{
    if (!rs[RS_COLORVERTEX])
        return FixedFunctionKey::FROM_MATERIAL;
    if (rs[state] == MCS_COLOR1 && hasColor0)
        return FixedFunctionKey::FROM_COLOR0;
    if (rs[state] == MCS_COLOR2 && hasColor1)
        return FixedFunctionKey::FROM_COLOR1;
    return FixedFunctionKey::FROM_MATERIAL;
}
}

FixedFunctionKey FixedFunctionKey::fromState(const DeviceState& state, const VertexDeclaration& declaration,
                                             int lightSlots[MAX_LIGHTS])
{
    FixedFunctionKey k;
    std::memset(&k, 0, sizeof k);
    const uint32_t* rs = state.renderStates;
    k.pretransformed = declaration.pretransformed();
    k.hasNormal = declaration.find(DECLUSAGE_NORMAL, 0) != nullptr;
    k.hasColor0 = declaration.find(DECLUSAGE_COLOR, 0) != nullptr;
    k.hasColor1 = declaration.find(DECLUSAGE_COLOR, 1) != nullptr;
    k.lighting = !k.pretransformed && rs[RS_LIGHTING];

    bool readsSpecular = false;
    for (uint32_t s = 0; s < TEXTURE_STAGE_COUNT; ++s)
    {
        const uint32_t* t = state.stageStates[s];
        if (t[TSS_COLOROP] == TOP_DISABLE)
            break;
        Stage& stage = k.stages[s];
        const bool bound = state.textures[s] != nullptr;
        packOperation(t[TSS_COLOROP], t[TSS_COLORARG0], t[TSS_COLORARG1], t[TSS_COLORARG2], bound, &stage.colorOp,
                      &stage.colorArg0);
        // DOTPRODUCT3 writes its result to alpha as well.
        if (stage.colorOp != TOP_DOTPRODUCT3)
            packOperation(t[TSS_ALPHAOP], t[TSS_ALPHAARG0], t[TSS_ALPHAARG1], t[TSS_ALPHAARG2], bound, &stage.alphaOp,
                          &stage.alphaArg0);
        stage.resultTemp = t[TSS_RESULTARG] == TA_TEMP;
        const uint8_t* colorArgs = &stage.colorArg0;
        const uint8_t* alphaArgs = &stage.alphaArg0;
        for (int i = 0; i < 3; ++i)
            readsSpecular |= (colorArgs[i] & TA_SELECTMASK) == TA_SPECULAR ||
                             (alphaArgs[i] & TA_SELECTMASK) == TA_SPECULAR;
        if (readsTexture(stage.colorOp, colorArgs) || readsTexture(stage.alphaOp, alphaArgs))
        {
            stage.sampler = samplerKind(state.textures[s]);
            const uint32_t index = t[TSS_TEXCOORDINDEX];
            stage.coordSet = uint8_t(index & 7);
            const uint32_t generation = index >> 16;
            if (!k.pretransformed && generation <= (TSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16))
                stage.coordGen = uint8_t(generation);
            if (stage.coordGen == 0 && (index & 0xFFFF) < 8)
                if (const VertexElement* e = declaration.find(DECLUSAGE_TEXCOORD, index & 0xFFFF))
                    stage.coordSize = componentCount(e->type);
            const uint32_t flags = t[TSS_TEXTURETRANSFORMFLAGS];
            const uint32_t count = flags & 0xFF;
            if (!k.pretransformed && count >= TTFF_COUNT1 && count <= TTFF_COUNT4)
            {
                stage.transform = uint8_t(count);
                stage.projected = (flags & TTFF_PROJECTED) != 0 && count >= TTFF_COUNT2;
            }
        }
        k.stageCount = uint8_t(s + 1);
    }

    k.specularAdd = rs[RS_SPECULARENABLE] != 0;
    bool generates = false;
    for (int s = 0; s < k.stageCount; ++s)
        generates |= k.stages[s].sampler && k.stages[s].coordGen;
    if (k.lighting || generates)
    {
        k.localViewer = rs[RS_LOCALVIEWER] != 0;
        k.normalizeNormals = rs[RS_NORMALIZENORMALS] != 0;
    }
    if (k.lighting)
    {
        k.specularLighting = k.specularAdd || readsSpecular;
        k.diffuseSource = colorSource(rs, RS_DIFFUSEMATERIALSOURCE, k.hasColor0, k.hasColor1);
        k.ambientSource = colorSource(rs, RS_AMBIENTMATERIALSOURCE, k.hasColor0, k.hasColor1);
        k.specularSource = colorSource(rs, RS_SPECULARMATERIALSOURCE, k.hasColor0, k.hasColor1);
        k.emissiveSource = colorSource(rs, RS_EMISSIVEMATERIALSOURCE, k.hasColor0, k.hasColor1);
        for (size_t i = 0; i < state.lights.size() && k.lightCount < MAX_LIGHTS; ++i)
        {
            const uint32_t type = state.lights[i].type;
            if (i < state.lightEnabled.size() && state.lightEnabled[i] && type >= LIGHT_POINT &&
                type <= LIGHT_DIRECTIONAL)
            {
                lightSlots[k.lightCount] = int(i);
                k.lightTypes[k.lightCount++] = uint8_t(type);
            }
        }
    }
    if (rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_LINEAR)
        // A perspective projection (w from view-space z) fogs on the eye distance.
        k.fog = state.projection.m[2][3] != 0.0f ? FOG_EYE_DEPTH : FOG_DEVICE_DEPTH;
    return k;
}

std::string FixedFunctionKey::bytes() const
{
    return std::string(reinterpret_cast<const char*>(this), sizeof *this);
}

namespace
{
std::string num(int i)
{
    return std::to_string(i);
}

// The texture coordinate of stage s, as four components before any
// transform. Sets with fewer components are extended as Direct3D extends
// them for the texture transform: the component after the last is 1, so
// that the third row of a matrix translates two-component coordinates.
std::string stageCoordinate(const FixedFunctionKey& key, int s)
{
    const FixedFunctionKey::Stage& st = key.stages[s];
    const std::string set = "inTexCoord" + num(st.coordSet);
    switch (st.coordGen)
    {
    case TSS_TCI_CAMERASPACENORMAL >> 16: return "vec4(N, 1.0)";
    case TSS_TCI_CAMERASPACEPOSITION >> 16: return "vec4(P, 1.0)";
    case TSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16: return "vec4(reflect(I, N), 1.0)";
    default: break;
    }
    switch (st.coordSize)
    {
    case 0: return "vec4(0.0, 0.0, 1.0, 0.0)";
    case 1: return "vec4(" + set + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + set + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + set + ".xyz, 1.0)";
    default: return set;
    }
}

bool usesCameraSpace(const FixedFunctionKey& key)
{
    if (key.lighting || key.fog == FixedFunctionKey::FOG_EYE_DEPTH)
        return true;
    for (int s = 0; s < key.stageCount; ++s)
        if (key.stages[s].sampler && key.stages[s].coordGen)
            return true;
    return false;
}

const char* colorOf(uint8_t source, const char* material)
{
    switch (source)
    {
    case FixedFunctionKey::FROM_COLOR0: return "inColor0";
    case FixedFunctionKey::FROM_COLOR1: return "inColor1";
    default: return material;
    }
}

void appendLight(std::string& s, const FixedFunctionKey& key, int i)
{
    const std::string n = num(i);
    const uint8_t type = key.lightTypes[i];
    s += "    {\n";
    if (type == LIGHT_DIRECTIONAL)
        s += "        vec3 L = -uLightDir[" + n + "];\n        float f = 1.0;\n";
    else
    {
        // Range cut-off, then 1 / (a0 + a1 d + a2 d²).
        s += "        vec3 D = uLightPos[" + n + "] - P;\n"
             "        float d = length(D);\n"
             "        vec3 L = d > 0.0 ? D / d : vec3(0.0);\n"
             "        vec4 a = uLightAtten[" + n + "];\n"
             "        float den = a.x + a.y * d + a.z * d * d;\n"
             "        float f = d <= a.w ? (den > 0.0 ? 1.0 / den : 1.0) : 0.0;\n";
        if (type == LIGHT_SPOT)
            // Full inside the inner cone (theta), none outside the outer
            // (phi), ((rho - cos phi/2) / (cos theta/2 - cos phi/2))^falloff between.
            s += "        vec4 c = uLightSpot[" + n + "];\n"
                 "        float rho = dot(-L, uLightDir[" + n + "]);\n"
                 "        f *= rho > c.x ? 1.0 : rho <= c.y ? 0.0 : pow((rho - c.y) / (c.x - c.y), c.z);\n";
    }
    s += "        ambient += f * uLightAmbient[" + n + "].rgb;\n"
         "        float nl = dot(N, L);\n"
         "        if (nl > 0.0)\n"
         "        {\n"
         "            diffuse += f * nl * uLightDiffuse[" + n + "].rgb;\n";
    if (key.specularLighting)
        s += "            vec3 h = L + V;\n"
             "            float nh = dot(h, h) > 0.0 ? dot(N, normalize(h)) : 0.0;\n"
             "            if (nh > 0.0)\n"
             "                specular += f * pow(nh, uMatPower) * uLightSpecular[" + n + "].rgb;\n";
    s += "        }\n    }\n";
}
}

std::string fixedFunctionVertexSource(const FixedFunctionKey& key)
{
    std::string s;
    s += "in vec4 inPosition;\nin vec3 inNormal;\nin vec4 inColor0;\nin vec4 inColor1;\n";
    for (int i = 0; i < 8; ++i)
        s += "in vec4 inTexCoord" + num(i) + ";\n";
    s += "uniform mat4 uWorld;\nuniform mat4 uWorldView;\nuniform mat4 uWorldViewProj;\nuniform mat3 uNormalMatrix;\n"
         "uniform vec4 uViewport;\nuniform vec2 uDepthRange;\nuniform float uPointSize;\nuniform vec4 uClipPlanes[6];\n"
         "uniform mat4 uTexMatrix[8];\n"
         "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\n"
         "uniform vec4 uMatSpecular;\nuniform vec4 uMatEmissive;\n"
         "uniform float uMatPower;\nuniform vec3 uGlobalAmbient;\n"
         "uniform vec3 uLightPos[8];\nuniform vec3 uLightDir[8];\nuniform vec4 uLightDiffuse[8];\n"
         "uniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\nuniform vec4 uLightAtten[8];\n"
         "uniform vec4 uLightSpot[8];\n"
         "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFogDepth;\nout float gl_ClipDistance[6];\n";
    for (int i = 0; i < key.stageCount; ++i)
        if (key.stages[i].sampler)
            s += "out vec4 vTexCoord" + num(i) + ";\n";
    s += "void main()\n{\n";
    if (key.pretransformed)
    {
        // Pixels to clip space; w = 1/rhw keeps interpolation perspective-correct.
        s += "    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;\n"
             "    vec2 ndc = vec2((inPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                    1.0 - (inPosition.y - uViewport.y) / uViewport.w * 2.0);\n"
             "    float range = uDepthRange.y - uDepthRange.x;\n"
             "    float z = range > 0.0 ? (inPosition.z - uDepthRange.x) / range : inPosition.z;\n"
             "    gl_Position = glimPosition(vec4(ndc * w, z * w, w));\n"
             "    for (int i = 0; i < 6; ++i)\n"
             "        gl_ClipDistance[i] = 1.0;\n"
             "    vFogDepth = w;\n"
             "    vDiffuse = inColor0;\n"
             "    vSpecular = inColor1;\n";
    }
    else
    {
        s += "    vec4 position = inPosition;\n"
             "    gl_Position = glimPosition(uWorldViewProj * position);\n"
             "    vec4 world = uWorld * position;\n"
             "    for (int i = 0; i < 6; ++i)\n"
             "        gl_ClipDistance[i] = dot(world, uClipPlanes[i]);\n";
        if (usesCameraSpace(key))
        {
            s += "    vec3 P = (uWorldView * position).xyz;\n";
            s += key.hasNormal ? "    vec3 N = uNormalMatrix * inNormal;\n" : "    vec3 N = vec3(0.0);\n";
            if (key.normalizeNormals)
                s += "    float nn = length(N);\n    if (nn > 0.0)\n        N /= nn;\n";
            // Towards the viewer, and the incident direction from it: the
            // camera looks along +z from the origin of camera space.
            s += key.localViewer ? "    vec3 I = length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0);\n"
                                 : "    vec3 I = vec3(0.0, 0.0, 1.0);\n";
            s += "    vec3 V = -I;\n";
            s += "    vFogDepth = P.z;\n";
        }
        else
            s += "    vFogDepth = 0.0;\n";
        if (key.lighting)
        {
            s += "    vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);\n";
            for (int i = 0; i < key.lightCount; ++i)
                appendLight(s, key, i);
            s += std::string("    vec4 Cd = ") + colorOf(key.diffuseSource, "uMatDiffuse") + ";\n" +
                 "    vec4 Ca = " + colorOf(key.ambientSource, "uMatAmbient") + ";\n" +
                 "    vec4 Cs = " + colorOf(key.specularSource, "uMatSpecular") + ";\n" +
                 "    vec4 Ce = " + colorOf(key.emissiveSource, "uMatEmissive") + ";\n";
            // Direct3D: emissive + ambient × (global + lights' ambient) + diffuse × lights' diffuse.
            s += "    vec3 lit = Ce.rgb + Ca.rgb * (uGlobalAmbient + ambient) + Cd.rgb * diffuse;\n"
                 "    vDiffuse = clamp(vec4(lit, Cd.a), 0.0, 1.0);\n"
                 "    vSpecular = clamp(vec4(Cs.rgb * specular, 0.0), 0.0, 1.0);\n";
        }
        else
            s += "    vDiffuse = inColor0;\n    vSpecular = inColor1;\n";
    }
    s += "    gl_PointSize = uPointSize;\n";
    for (int i = 0; i < key.stageCount; ++i)
    {
        const FixedFunctionKey::Stage& st = key.stages[i];
        if (!st.sampler)
            continue;
        const std::string c = stageCoordinate(key, i);
        if (st.transform)
            s += "    vTexCoord" + num(i) + " = uTexMatrix[" + num(i) + "] * " + c + ";\n";
        else
            s += "    vTexCoord" + num(i) + " = " + c + ";\n";
    }
    s += "}\n";
    return s;
}

namespace
{
std::string argument(int stage, uint8_t arg)
{
    std::string v;
    switch (arg & TA_SELECTMASK)
    {
    case TA_DIFFUSE: v = "vDiffuse"; break;
    case TA_TEXTURE: v = "tex" + num(stage); break;
    case TA_TFACTOR: v = "uTextureFactor"; break;
    case TA_SPECULAR: v = "vSpecular"; break;
    case TA_TEMP: v = "temp"; break;
    case TA_CONSTANT: v = "uStageConstant[" + num(stage) + "]"; break;
    default: v = "current"; break;
    }
    if (arg & TA_COMPLEMENT)
        v = "(vec4(1.0) - " + v + ")";
    if (arg & TA_ALPHAREPLICATE)
        v = "vec4(" + v + ".a)";
    return v;
}

std::string operation(int stage, uint8_t op, const uint8_t* args)
{
    const std::string a0 = argument(stage, args[0]), a1 = argument(stage, args[1]),
                      a2 = argument(stage, args[2]);
    const std::string tex = "tex" + num(stage);
    switch (op)
    {
    case TOP_SELECTARG1: return a1;
    case TOP_SELECTARG2: return a2;
    case TOP_MODULATE: return a1 + " * " + a2;
    case TOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case TOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case TOP_ADD: return a1 + " + " + a2;
    case TOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case TOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case TOP_SUBTRACT: return a1 + " - " + a2;
    case TOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case TOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case TOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case TOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case TOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case TOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case TOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case TOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case TOP_DOTPRODUCT3:
        // The arguments as signed vectors, the sum replicated to every channel.
        return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    default: return "current";
    }
}

const char* samplerType(uint8_t kind)
{
    switch (kind)
    {
    case FixedFunctionKey::SAMPLER_CUBE: return "samplerCube";
    case FixedFunctionKey::SAMPLER_VOLUME: return "sampler3D";
    default: return "sampler2D";
    }
}

// The texture read of a stage: projected coordinates are divided by their
// last transformed component.
std::string textureRead(const FixedFunctionKey::Stage& st, int stage)
{
    const std::string c = "vTexCoord" + num(stage);
    const bool threeD = st.sampler == FixedFunctionKey::SAMPLER_CUBE || st.sampler == FixedFunctionKey::SAMPLER_VOLUME;
    std::string coord = threeD ? c + ".xyz" : c + ".xy";
    if (st.projected)
    {
        static const char* const LAST[5] = {"", ".x", ".y", ".z", ".w"};
        coord = "(" + coord + " / " + c + LAST[st.transform] + ")";
    }
    return "texture(uTexture" + num(stage) + ", " + coord + ")";
}
}

std::string fixedFunctionFragmentSource(const FixedFunctionKey& key)
{
    std::string s;
    s += "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFogDepth;\n"
         "uniform vec4 uTextureFactor;\nuniform vec4 uStageConstant[8];\n"
         "uniform vec4 uFogColor;\nuniform vec2 uFog;  // end, 1 / (end - start)\n"
         "out vec4 outColor;\n";
    for (int i = 0; i < key.stageCount; ++i)
        if (key.stages[i].sampler)
            s += "in vec4 vTexCoord" + num(i) + ";\nuniform " + samplerType(key.stages[i].sampler) + " uTexture" +
                 num(i) + ";\n";
    s += "void main()\n{\n"
         "    vec4 current = vDiffuse;\n"
         "    vec4 temp = vec4(0.0);\n";
    for (int i = 0; i < key.stageCount; ++i)
    {
        const FixedFunctionKey::Stage& st = key.stages[i];
        s += "    {\n";
        if (st.sampler)
            s += "        vec4 tex" + num(i) + " = " + textureRead(st, i) + ";\n";
        s += "        vec4 r;\n";
        s += "        r.rgb = (" + operation(i, st.colorOp, &st.colorArg0) + ").rgb;\n";
        if (st.colorOp == TOP_DOTPRODUCT3)
            s += "        r.a = r.r;\n";
        else if (st.alphaOp == TOP_DISABLE)
            s += "        r.a = current.a;\n";
        else
            s += "        r.a = (" + operation(i, st.alphaOp, &st.alphaArg0) + ").a;\n";
        s += st.resultTemp ? "        temp = clamp(r, 0.0, 1.0);\n" : "        current = clamp(r, 0.0, 1.0);\n";
        s += "    }\n";
    }
    s += "    vec4 c = current;\n";
    if (key.specularAdd)
        s += "    c.rgb = min(c.rgb + vSpecular.rgb, vec3(1.0));\n";
    if (key.fog)
    {
        s += key.fog == FixedFunctionKey::FOG_EYE_DEPTH ? "    float depth = vFogDepth;\n"
                                                        : "    float depth = gl_FragCoord.z;\n";
        s += "    float f = clamp((uFog.x - depth) * uFog.y, 0.0, 1.0);\n"
             "    c.rgb = mix(uFogColor.rgb, c.rgb, f);\n";
    }
    s += "    glimAlphaTest(c.a);\n"
         "    outColor = c;\n"
         "}\n";
    return s;
}
}
