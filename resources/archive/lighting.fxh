// The surface's lighting in view space: ambient light and the distant,
// point and spot lights of the draw, with their falloff. Needs effect.fxh.

// Diffuse and specular light reaching a point, before the surface's own
// levels scale them.
struct LightSum
{
    vec3 diffuse;
    vec3 specular;
};

// Falloff with distance d by the light's code: 1 linear (1 − d / range,
// never below 0), 2 the inverse of the distance or of its square, else none.
float falloff(int type, vec3 a, float d)
{
    float f = a.x + a.y * d + a.z * d * d;
    if (type == 1)
        return max(f, 0.0);
    if (type == 2)
        return 1.0 / max(f, 1e-6);
    return 1.0;
}

// Towards the viewer from view-space point P.
vec3 viewerDirection(vec3 P)
{
    if (isLocalViewer != 0 && dot(P, P) > 0.0)
        return normalize(-P);
    return vec3(0.0, 0.0, -1.0);
}

// One light of colour c from direction L (unit, towards the light).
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

LightSum gatherLights(vec3 P, vec3 N)
{
    LightSum sum = LightSum(vec3(0.0), vec3(0.0));
    vec3 V = viewerDirection(P);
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
    for (int i = 0; i < 8; ++i)
        if (i < numActiveSpotLights)
        {
            vec3 D = spotLightPos[i] - P;
            float d = length(D);
            if (d > 0.0)
            {
                vec3 L = D / d;
                float f = falloff(spotLightFalloffType[i], spotLightAttenuation[i], d) * spotCone(i, L);
                addLight(sum, spotLightColor[i] * f, L, N, V);
            }
        }
    return sum;
}
