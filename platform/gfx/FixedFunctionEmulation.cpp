#include "platform/gfx/FixedFunctionEmulation.h"

#include <cmath>
#include <cstdio>

namespace gfx
{
namespace
{
// Row-vector product a × b.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The matrix that carries normals as `a` carries positions: the inverse
// transpose of its upper 3 × 3, which is the cofactor matrix over the
// determinant. Nine floats, rows first.
void normalMatrix(const Matrix& a, float out[9])
{
    const auto& m = a.m;
    float c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
    const float det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
    const float scale = det != 0.0f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = c[i][j] * scale;
}

void transformPoint(const Vector3& p, const Matrix& m, float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
}

void transformDirection(const Vector3& d, const Matrix& m, float out[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = d.x * m.m[0][j] + d.y * m.m[1][j] + d.z * m.m[2][j];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (length > 0.0f)
        for (int j = 0; j < 3; ++j)
            out[j] /= length;
}

void colorFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void copyColor(const ColorValue& c, float* out)
{
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}
}

FixedFunctionEmulation::~FixedFunctionEmulation()
{
    for (auto& entry : m_variants)
        if (entry.second.program)
            entry.second.program->release();
}

FixedFunctionEmulation::Variant* FixedFunctionEmulation::variantFor(const FixedFunctionKey& key)
{
    std::string bytes = key.bytes();
    if (m_lastVariant && bytes == m_lastKey)
        return m_lastVariant;
    auto found = m_variants.find(bytes);
    if (found != m_variants.end())
    {
        m_lastKey = std::move(bytes);
        return m_lastVariant = &found->second;
    }

    Variant v;
    std::string log;
    ++m_programsBuilt;
    v.program = Program::create(fixedFunctionVertexSource(key), fixedFunctionFragmentSource(key), &log);
    if (!v.program)
        // A build failure is a fault of this layer, not of the caller's
        // data; say so once for the state and skip its draws.
        std::fprintf(stderr, "fixed-function program failed: %s\n", log.c_str());
    else
    {
        const Program& p = *v.program;
        v.world = p.find("uWorld");
        v.worldView = p.find("uWorldView");
        v.worldViewProj = p.find("uWorldViewProj");
        v.normalMatrix = p.find("uNormalMatrix");
        v.viewport = p.find("uViewport");
        v.depthRange = p.find("uDepthRange");
        v.pointSize = p.find("uPointSize");
        v.clipPlanes = p.find("uClipPlanes");
        v.texMatrix = p.find("uTexMatrix");
        v.matDiffuse = p.find("uMatDiffuse");
        v.matAmbient = p.find("uMatAmbient");
        v.matSpecular = p.find("uMatSpecular");
        v.matEmissive = p.find("uMatEmissive");
        v.matPower = p.find("uMatPower");
        v.globalAmbient = p.find("uGlobalAmbient");
        v.lightPos = p.find("uLightPos");
        v.lightDir = p.find("uLightDir");
        v.lightDiffuse = p.find("uLightDiffuse");
        v.lightSpecular = p.find("uLightSpecular");
        v.lightAmbient = p.find("uLightAmbient");
        v.lightAtten = p.find("uLightAtten");
        v.lightSpot = p.find("uLightSpot");
        v.textureFactor = p.find("uTextureFactor");
        v.stageConstant = p.find("uStageConstant");
        v.fogColor = p.find("uFogColor");
        v.fog = p.find("uFog");
        for (uint32_t i = 0; i < TEXTURE_STAGE_COUNT; ++i)
        {
            v.textures[i] = p.find("uTexture" + std::to_string(i));
            v.program->setSamplerUnit(v.textures[i], int(i));
        }
    }
    m_lastVariant = &m_variants.emplace(bytes, v).first->second;
    m_lastKey = std::move(bytes);
    return m_lastVariant;
}

Program* FixedFunctionEmulation::prepare(Device& device, const VertexDeclaration& declaration)
{
    const DeviceState& s = device.state();
    int lightSlots[FixedFunctionKey::MAX_LIGHTS] = {};
    const FixedFunctionKey key = FixedFunctionKey::fromState(s, declaration, lightSlots);
    Variant* v = variantFor(key);
    if (!v->program)
        return nullptr;
    setUniforms(*v, key, s, lightSlots);
    return v->program;
}

void FixedFunctionEmulation::setUniforms(Variant& v, const FixedFunctionKey& key, const DeviceState& s,
                                         const int lightSlots[])
{
    Program& p = *v.program;
    const uint32_t* rs = s.renderStates;
    if (key.pretransformed)
    {
        const float viewport[4] = {float(s.viewport.x), float(s.viewport.y), float(s.viewport.width),
                                   float(s.viewport.height)};
        p.setFloats(v.viewport, viewport, 4);
        const float depthRange[2] = {s.viewport.minZ, s.viewport.maxZ};
        p.setFloats(v.depthRange, depthRange, 2);
    }
    else
    {
        const Matrix worldView = multiply(s.world[0], s.view);
        const Matrix worldViewProj = multiply(worldView, s.projection);
        p.setFloats(v.world, &s.world[0].m[0][0], 16);
        p.setFloats(v.worldView, &worldView.m[0][0], 16);
        p.setFloats(v.worldViewProj, &worldViewProj.m[0][0], 16);
        float clipPlanes[24];
        s.enabledClipPlanes(clipPlanes);
        p.setFloats(v.clipPlanes, clipPlanes, 24);
        p.setFloats(v.texMatrix, &s.texture[0].m[0][0], 16 * int(TEXTURE_STAGE_COUNT));
        if (v.normalMatrix >= 0)
        {
            float normals[9];
            normalMatrix(worldView, normals);
            p.setFloats(v.normalMatrix, normals, 9);
        }
    }
    const float pointSize = bitsFloat(rs[RS_POINTSIZE]);
    p.setFloats(v.pointSize, &pointSize, 1);

    if (key.lighting)
    {
        float material[4];
        copyColor(s.material.diffuse, material);
        p.setFloats(v.matDiffuse, material, 4);
        copyColor(s.material.ambient, material);
        p.setFloats(v.matAmbient, material, 4);
        copyColor(s.material.specular, material);
        p.setFloats(v.matSpecular, material, 4);
        copyColor(s.material.emissive, material);
        p.setFloats(v.matEmissive, material, 4);
        p.setFloats(v.matPower, &s.material.power, 1);
        float ambient[4];
        colorFloats(rs[RS_AMBIENT], ambient);
        p.setFloats(v.globalAmbient, ambient, 3);

        constexpr int N = FixedFunctionKey::MAX_LIGHTS;
        float position[N][3] = {}, direction[N][3] = {}, diffuse[N][4] = {}, specular[N][4] = {},
              ambientLight[N][4] = {}, attenuation[N][4] = {}, spot[N][4] = {};
        for (int i = 0; i < key.lightCount; ++i)
        {
            const Light& l = s.lights[size_t(lightSlots[i])];
            transformPoint(l.position, s.view, position[i]);
            transformDirection(l.direction, s.view, direction[i]);
            copyColor(l.diffuse, diffuse[i]);
            copyColor(l.specular, specular[i]);
            copyColor(l.ambient, ambientLight[i]);
            attenuation[i][0] = l.attenuation0;
            attenuation[i][1] = l.attenuation1;
            attenuation[i][2] = l.attenuation2;
            attenuation[i][3] = l.range;
            spot[i][0] = std::cos(l.theta * 0.5f);
            spot[i][1] = std::cos(l.phi * 0.5f);
            spot[i][2] = l.falloff;
        }
        const int n = key.lightCount;
        p.setFloats(v.lightPos, &position[0][0], 3 * n);
        p.setFloats(v.lightDir, &direction[0][0], 3 * n);
        p.setFloats(v.lightDiffuse, &diffuse[0][0], 4 * n);
        p.setFloats(v.lightSpecular, &specular[0][0], 4 * n);
        p.setFloats(v.lightAmbient, &ambientLight[0][0], 4 * n);
        p.setFloats(v.lightAtten, &attenuation[0][0], 4 * n);
        p.setFloats(v.lightSpot, &spot[0][0], 4 * n);
    }

    float factor[4];
    colorFloats(rs[RS_TEXTUREFACTOR], factor);
    p.setFloats(v.textureFactor, factor, 4);
    if (v.stageConstant >= 0)
    {
        float constants[TEXTURE_STAGE_COUNT][4];
        for (uint32_t i = 0; i < TEXTURE_STAGE_COUNT; ++i)
            colorFloats(s.stageStates[i][TSS_CONSTANT], constants[i]);
        p.setFloats(v.stageConstant, &constants[0][0], 4 * int(TEXTURE_STAGE_COUNT));
    }
    if (key.fog)
    {
        float fogColor[4];
        colorFloats(rs[RS_FOGCOLOR], fogColor);
        p.setFloats(v.fogColor, fogColor, 4);
        const float start = bitsFloat(rs[RS_FOGSTART]), end = bitsFloat(rs[RS_FOGEND]);
        // Equal start and end fog everything beyond them fully.
        const float fog[2] = {end, end != start ? 1.0f / (end - start) : 1e20f};
        p.setFloats(v.fog, fog, 2);
    }
}
}
