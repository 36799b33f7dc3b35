#include "platform/gfx/BasicFixedFunction.h"

#include <cstdio>

namespace gfx
{
namespace
{
const char* const VERTEX_SOURCE = R"(
in vec4 inPosition;
in vec4 inColor0;
in vec4 inTexCoord0;
uniform mat4 uWorldViewProj;
uniform mat4 uWorld;
uniform int uPretransformed;
uniform vec4 uViewport;    // x, y, width, height in pixels
uniform vec2 uDepthRange;  // minimum and maximum z of the viewport
uniform float uPointSize;
uniform vec4 uClipPlanes[6];
out vec4 vColor;
out vec2 vTexCoord;
out float gl_ClipDistance[6];

void main()
{
    vec4 p;
    if (uPretransformed != 0)
    {
        // Pixels to clip space; w = 1/rhw keeps interpolation perspective-correct.
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 ndc = vec2((inPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                        1.0 - (inPosition.y - uViewport.y) / uViewport.w * 2.0);
        float range = uDepthRange.y - uDepthRange.x;
        float z = range > 0.0 ? (inPosition.z - uDepthRange.x) / range : inPosition.z;
        p = vec4(ndc * w, z * w, w);
        for (int i = 0; i < 6; ++i)
            gl_ClipDistance[i] = 1.0;
    }
    else
    {
        vec4 position = vec4(inPosition.xyz, 1.0);
        p = uWorldViewProj * position;
        vec4 world = uWorld * position;
        for (int i = 0; i < 6; ++i)
            gl_ClipDistance[i] = dot(world, uClipPlanes[i]);
    }
    gl_Position = glimPosition(p);
    gl_PointSize = uPointSize;
    vColor = inColor0;
    vTexCoord = inTexCoord0.xy;
}
)";

const char* const FRAGMENT_SOURCE = R"(
in vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uTexture0;
uniform int uUseTexture;
uniform ivec3 uColorOp;  // operation, first and second argument
uniform ivec3 uAlphaOp;
uniform vec4 uTextureFactor;
out vec4 outColor;

vec4 argument(int a, vec4 texel)
{
    int selector = a & 15;
    vec4 v = selector == 2 ? texel : selector == 3 ? uTextureFactor : vColor;
    if ((a & 16) != 0)
        v = 1.0 - v;
    if ((a & 32) != 0)
        v = vec4(v.a);
    return v;
}

vec4 operation(ivec3 op, vec4 texel)
{
    vec4 a = argument(op.y, texel), b = argument(op.z, texel);
    if (op.x == 2) return a;
    if (op.x == 3) return b;
    if (op.x == 4) return a * b;
    if (op.x == 5) return a * b * 2.0;
    if (op.x == 6) return a * b * 4.0;
    if (op.x == 7) return a + b;
    if (op.x == 10) return a - b;
    return vColor;
}

void main()
{
    // An unbound texture reads as white, so the default stage passes the diffuse colour.
    vec4 texel = uUseTexture != 0 ? texture(uTexture0, vTexCoord) : vec4(1.0);
    vec4 c = vColor;
    if (uColorOp.x != 1)
    {
        c.rgb = operation(uColorOp, texel).rgb;
        if (uAlphaOp.x != 1)
            c.a = operation(uAlphaOp, texel).a;
    }
    c = clamp(c, 0.0, 1.0);
    glimAlphaTest(c.a);
    outColor = c;
}
)";

void colorFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}
}

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

BasicFixedFunction::~BasicFixedFunction()
{
    if (m_program)
        m_program->release();
}

Program* BasicFixedFunction::prepare(Device& device, const VertexDeclaration& declaration)
{
    if (!m_program && !m_failed)
    {
        std::string log;
        m_program = Program::create(VERTEX_SOURCE, FRAGMENT_SOURCE, &log);
        if (!m_program)
        {
            // A build failure here is a fault of the layer itself; say so once.
            std::fprintf(stderr, "fixed-function program failed: %s\n", log.c_str());
            m_failed = true;
            return nullptr;
        }
        Program& p = *m_program;
        m_worldViewProj = p.find("uWorldViewProj");
        m_world = p.find("uWorld");
        m_pretransformed = p.find("uPretransformed");
        m_viewport = p.find("uViewport");
        m_depthRange = p.find("uDepthRange");
        m_pointSize = p.find("uPointSize");
        m_clipPlanes = p.find("uClipPlanes");
        m_useTexture = p.find("uUseTexture");
        m_colorOp = p.find("uColorOp");
        m_alphaOp = p.find("uAlphaOp");
        m_textureFactor = p.find("uTextureFactor");
    }
    if (!m_program)
        return nullptr;
    Program& p = *m_program;
    const DeviceState& s = device.state();
    const Matrix wvp = multiply(multiply(s.world[0], s.view), s.projection);
    p.setFloats(m_worldViewProj, &wvp.m[0][0], 16);
    p.setFloats(m_world, &s.world[0].m[0][0], 16);
    const int pretransformed = declaration.pretransformed() ? 1 : 0;
    p.setInts(m_pretransformed, &pretransformed, 1);
    const float viewport[4] = {float(s.viewport.x), float(s.viewport.y), float(s.viewport.width),
                               float(s.viewport.height)};
    p.setFloats(m_viewport, viewport, 4);
    const float depthRange[2] = {s.viewport.minZ, s.viewport.maxZ};
    p.setFloats(m_depthRange, depthRange, 2);
    const float pointSize = bitsFloat(s.renderStates[RS_POINTSIZE]);
    p.setFloats(m_pointSize, &pointSize, 1);
    p.setFloats(m_clipPlanes, &s.clipPlanes[0][0], 24);
    const int useTexture = s.textures[0] && s.textures[0]->kind() == BaseTexture::Kind::Texture2D ? 1 : 0;
    p.setInts(m_useTexture, &useTexture, 1);
    const uint32_t* stage = s.stageStates[0];
    const int colorOp[3] = {int(stage[TSS_COLOROP]), int(stage[TSS_COLORARG1]), int(stage[TSS_COLORARG2])};
    const int alphaOp[3] = {int(stage[TSS_ALPHAOP]), int(stage[TSS_ALPHAARG1]), int(stage[TSS_ALPHAARG2])};
    p.setInts(m_colorOp, colorOp, 3);
    p.setInts(m_alphaOp, alphaOp, 3);
    float factor[4];
    colorFloats(s.renderStates[RS_TEXTUREFACTOR], factor);
    p.setFloats(m_textureFactor, factor, 4);
    return m_program;
}
}
