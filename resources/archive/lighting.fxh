// The surface's lighting in view space: ambient light and the distant,
// point and spot lights of the draw, with their falloff, specular
// highlights and the shadow of the shadow-mapped spot light. Needs
// effect.fxh and surface.fxh.

#ifdef PIXEL_SHADER
// Diffuse and specular light reaching a point, before the surface's own
// levels scale them.
struct LightSum
{
    vec3 diffuse;
    vec3 specular;
};

// Falloff with distance d by the light's code and attenuation a:
// 1 linear, a.x + a.y·d (1 − d / range), never below 0; 2 the inverse of
// a.x + a.y·d + a.z·d² (distance or its square); else none.
float falloff(int type, vec3 a, float d)
{
    float f = a.x + a.y * d + a.z * d * d;
    if (type == 1)
        return max(f, 0.0);
    if (type == 2)
        return 1.0 / max(f, 1e-6);
    return 1.0;
}

// One light of colour c from direction L (unit, towards the light):
// diffuse N·L; specular (N·H)^power with H halfway to the viewer.
void addLight(inout LightSum sum, vec3 c, vec3 L, vec3 N, vec3 V)
{
    float nl = dot(N, L);
    if (nl <= 0.0)
        return;
    sum.diffuse += c * nl;
    if (specularEnabled != 0)
    {
        vec3 h = L + V;
        float nh = dot(h, h) > 0.0 ? max(dot(N, normalize(h)), 0.0) : 0.0;
        sum.specular += c * pow(nh, max(srfLighting.w, 1.0));
    }
}

// Full inside the inner cone, none outside the outer, linear between.
float spotCone(int i, vec3 L)
{
    float rho = dot(L, spotLightDir[i]);
    float width = spotLightCosThetaMinusCosPhi[i];
    if (width <= 0.0)
        return rho >= spotLightCosTheta[i] ? 1.0 : 0.0;
    return clamp((rho - spotLightCosTheta[i]) / width + 1.0, 0.0, 1.0);
}

// The spot light whose shadow map the draw samples: the one the shadow
// matrix sees at its own eye (clip w = 0); −1 without shadows.
int shadowedSpot()
{
    int best = -1;
    float bestW = 3.0e38;
    if (numShadows > 0)
        for (int i = 0; i < 8; ++i)
            if (i < numActiveSpotLights)
            {
                float w = abs((vec4(spotLightPos[i], 1.0) * matWorldLightviewLightprojShadowbias).w);
                if (w < bestW)
                {
                    bestW = w;
                    best = i;
                }
            }
    return best;
}

// How much of the shadow light reaches this pixel: the depth comparison
// with its map, times its spot pattern; nothing behind the light.
float shadowFactor()
{
    if (numShadows <= 0)
        return 1.0;
    if (vShadowCoord.w <= 0.0)
        return 0.0;
    float lit = textureProj(texZMAP0, vShadowCoord);
    float pattern = textureProj(texSPOT0, vShadowCoord.xyw).r;
    return lit * pattern;
}

LightSum gatherLights(vec3 P, vec3 N, vec3 V)
{
    LightSum sum = LightSum(vec3(0.0), vec3(0.0));
    for (int i = 0; i < 8; ++i)
        if (i < numActiveDistantLights)
            addLight(sum, distantLightColor[i], normalize(distantLightDir[i]), N, V);
    for (int i = 0; i < 8; ++i)
        if (i < numActivePointLights)
        {
            vec3 D = pointLightPos[i] - P;
            float d = length(D);
            if (d > 0.0)
                addLight(sum, pointLightColor[i] * falloff(pointLightFalloffType[i], pointLightAttenuation[i], d),
                         D / d, N, V);
        }
    int shadowed = shadowedSpot();
    float shadow = shadowed >= 0 ? shadowFactor() : 1.0;
    for (int i = 0; i < 8; ++i)
        if (i < numActiveSpotLights)
        {
            vec3 D = spotLightPos[i] - P;
            float d = length(D);
            if (d > 0.0)
            {
                vec3 L = D / d;
                float f = falloff(spotLightFalloffType[i], spotLightAttenuation[i], d) * spotCone(i, L);
                if (i == shadowed)
                    f *= shadow;
                addLight(sum, spotLightColor[i] * f, L, N, V);
            }
        }
    return sum;
}
#endif
