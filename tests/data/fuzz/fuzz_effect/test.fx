// A small effect for the effect compiler's tests: two vertex entries and
// one pixel entry, switches, parameters, two samplers and an include.
#include "test.fxh"

uniform mat4 matWorldViewProj;
uniform vec4 srfColor;
uniform sampler2D texCOLR0;
uniform sampler2D texDIFF0;

VARYING vec2 uv;

#ifdef VERTEX_SHADER
in vec4 inPosition;
in vec4 inTexCoord0;

vec4 vshader()
{
    uv = inTexCoord0.xy;
    return matWorldViewProj * vec4(inPosition.xyz, 1.0);
}

// The same, mirrored left to right.
vec4 vshaderM()
{
    vec4 p = vshader();
    return vec4(-p.x, p.yzw);
}
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    vec4 c = srfColor;
    if (numTexCOLR > 0)
        c *= texture(texCOLR0, uv);
    if (metaTexDIFFBlendop[1] != 0)
        c.rgb += texture(texDIFF0, uv).rgb;
    return highlight(c);
}
#endif
