// The sum of the textures bound to its samplers, read at their centre.
#include "effect.fxh"

#ifdef VERTEX_SHADER
vec4 vshader()
{
    return vec4(inPosition.xyz, 1.0);
}
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    vec2 c = vec2(0.5);
    vec4 sum = texture(texCOLR0, c) + texture(texDIFF1, c) + texture(texZIMG0, c) + texture(texTRAN0, c);
    // Kept in the program, weighed by 0: what they read must not matter.
    sum += srfAddTransparency * (texture(texZMAP0, vec3(c, 0.5)) + texture(texSPOT0, c));
    return vec4(sum.rgb, 1.0);
}
#endif
