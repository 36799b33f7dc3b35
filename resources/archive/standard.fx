// The player's surfaces, lit per pixel: ambient light and the distant,
// point and spot lights of the draw with their falloff and the shadow of
// the shadow-mapped spot; the surface colour, luminosity, diffuse and
// specular levels, reflectivity and transparency with their texture
// layers; the normal bent by the bump layers; the reflection of the
// spherical or cube environment; the surface's alpha.
#include "effect.fxh"
#include "surface.fxh"
#include "lighting.fxh"

#ifdef VERTEX_SHADER
vec4 standardVertex()
{
    return surfaceVertex();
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
// colour × (luminosity + diffuse × (ambient + diffuse light)) + specularity
// × specular light, mixed towards the environment by the reflectivity,
// then faded by the TRAN layers' transparency (colour and alpha, as the
// colour is premultiplied).
vec4 pshader()
{
    beginShading();
    vec3 colour = surfaceColour();
    LightSum light = gatherLights(shadeP, shadeN, shadeV);
    vec3 lit = colour * (surfaceLuminosity() + surfaceDiffuse() * (ambientLightColor + light.diffuse));
    if (specularEnabled != 0)
        lit += surfaceSpecularity() * light.specular;
    vec3 env;
    if (environment(env))
        lit = mix(lit, env, clamp(surfaceReflectivity(), 0.0, 1.0));
    float alpha = srfColor.a;
    if (numTexTRAN > 0)
    {
        float t = surfaceTransparency();
        lit *= 1.0 - t;
        alpha *= 1.0 - t;
    }
    return vec4(lit, alpha);
}
#endif
