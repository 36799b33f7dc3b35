// The bake pass: the surface's lit colour drawn into its lightmap, the
// coordinate set after the surface's own, added to what the map holds.
#include "effect.fxh"
#include "lighting.fxh"
#include "surface.fxh"

VARYING vec3 vViewPosition;
VARYING vec3 vViewNormal;

#ifdef VERTEX_SHADER
vec4 bakeVertex()
{
    vec3 p = objectPosition();
    vViewPosition = matWorldView * vec4(p, 1.0);
    vViewNormal = matWorldViewNormalized * objectNormal();
    passTexCoords();
    // The lightmap's top row is its first: v grows downwards.
    vec2 uv = texCoordSet(SURFACE_SETS);
    return vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
}

// Named by fog ("F") and the number of shadows.
vec4 vshader0() { return bakeVertex(); } vec4 vshader1() { return bakeVertex(); }
vec4 vshader2() { return bakeVertex(); } vec4 vshader3() { return bakeVertex(); }
vec4 vshader4() { return bakeVertex(); } vec4 vshader5() { return bakeVertex(); }
vec4 vshader6() { return bakeVertex(); } vec4 vshader7() { return bakeVertex(); }
vec4 vshader8() { return bakeVertex(); }
vec4 vshaderF0() { return bakeVertex(); } vec4 vshaderF1() { return bakeVertex(); }
vec4 vshaderF2() { return bakeVertex(); } vec4 vshaderF3() { return bakeVertex(); }
vec4 vshaderF4() { return bakeVertex(); } vec4 vshaderF5() { return bakeVertex(); }
vec4 vshaderF6() { return bakeVertex(); } vec4 vshaderF7() { return bakeVertex(); }
vec4 vshaderF8() { return bakeVertex(); }
#endif

#ifdef PIXEL_SHADER
vec4 pshader()
{
    vec3 N = dot(vViewNormal, vViewNormal) > 0.0 ? normalize(vViewNormal) : vec3(0.0);
    LightSum light = gatherLights(vViewPosition, N);
    return vec4(surfaceColour() * surfaceDiffuse() * (ambientLightColor + light.diffuse), 1.0);
}
#endif
