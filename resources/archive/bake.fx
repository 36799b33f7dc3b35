// The bake pass: the surface's lit colour drawn into its lightmap, the
// coordinate set after the surface's own, added to what the map holds.
#include "effect.fxh"
#include "surface.fxh"
#include "lighting.fxh"

#ifdef VERTEX_SHADER
vec4 bakeVertex()
{
    surfaceVertex();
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
// The light the surface receives, shadows included, as it shows without
// the viewer: colour × (luminosity + diffuse × (ambient + diffuse light)).
vec4 pshader()
{
    beginShading();
    LightSum light = gatherLights(shadeP, shadeN, shadeV);
    vec3 lit = surfaceColour() * (surfaceLuminosity() + surfaceDiffuse() * (ambientLightColor + light.diffuse));
    return vec4(lit, 1.0);
}
#endif
