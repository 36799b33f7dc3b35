// The player's surfaces: ambient light and the distant, point and spot
// lights of the draw with their falloff, lit per pixel; the surface colour
// with its COLR layers, the diffuse level with its DIFF layers, luminosity
// and specular highlights; the surface's alpha.
#include "effect.fxh"
#include "lighting.fxh"
#include "surface.fxh"

VARYING vec3 vViewPosition;
VARYING vec3 vViewNormal;

#ifdef VERTEX_SHADER
vec4 standardVertex()
{
    vec3 p = objectPosition();
    vViewPosition = matWorldView * vec4(p, 1.0);
    vViewNormal = matWorldViewNormalized * objectNormal();
    passTexCoords();
    return clipPosition(p);
}

// The program names an entry by specular ("S"), fog ("F") and the number of
// texture interpolators; every one of them draws the same, the switches
// decide.
vec4 vshader0() { return standardVertex(); } vec4 vshader1() { return standardVertex(); } vec4 vshader2() { return standardVertex(); }
vec4 vshader3() { return standardVertex(); } vec4 vshader4() { return standardVertex(); } vec4 vshader5() { return standardVertex(); }
vec4 vshader6() { return standardVertex(); } vec4 vshader7() { return standardVertex(); } vec4 vshader8() { return standardVertex(); }
vec4 vshaderF0() { return standardVertex(); } vec4 vshaderF1() { return standardVertex(); } vec4 vshaderF2() { return standardVertex(); }
vec4 vshaderF3() { return standardVertex(); } vec4 vshaderF4() { return standardVertex(); } vec4 vshaderF5() { return standardVertex(); }
vec4 vshaderF6() { return standardVertex(); } vec4 vshaderF7() { return standardVertex(); } vec4 vshaderF8() { return standardVertex(); }
vec4 vshaderS0() { return standardVertex(); } vec4 vshaderS1() { return standardVertex(); } vec4 vshaderS2() { return standardVertex(); }
vec4 vshaderS3() { return standardVertex(); } vec4 vshaderS4() { return standardVertex(); } vec4 vshaderS5() { return standardVertex(); }
vec4 vshaderS6() { return standardVertex(); } vec4 vshaderS7() { return standardVertex(); } vec4 vshaderS8() { return standardVertex(); }
vec4 vshaderSF0() { return standardVertex(); } vec4 vshaderSF1() { return standardVertex(); } vec4 vshaderSF2() { return standardVertex(); }
vec4 vshaderSF3() { return standardVertex(); } vec4 vshaderSF4() { return standardVertex(); } vec4 vshaderSF5() { return standardVertex(); }
vec4 vshaderSF6() { return standardVertex(); } vec4 vshaderSF7() { return standardVertex(); } vec4 vshaderSF8() { return standardVertex(); }
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    vec3 N = dot(vViewNormal, vViewNormal) > 0.0 ? normalize(vViewNormal) : vec3(0.0);
    vec3 colour = surfaceColour();
    LightSum light = gatherLights(vViewPosition, N);
    vec3 lit = colour * (srfLighting.x + surfaceDiffuse() * (ambientLightColor + light.diffuse));
    if (specularEnabled != 0)
        lit += srfLighting.z * light.specular;
    return vec4(lit, srfColor.a);
}
#endif
