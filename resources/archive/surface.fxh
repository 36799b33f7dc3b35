// The surface at a pixel: its colour and levels with their texture layers,
// the normal bent by its bump layers, and what the vertex stage hands over
// for them. Needs effect.fxh.
//
// Layers of a channel apply in order, each over what the layers before it
// made, by the layer's blend type:
//   0 normal       mix(below, v, a)
//   1 subtractive  below − v·a
//   2 difference   mix(below, |below − v|, a)
//   3 multiply     mix(below, below·v, a)
//   4 divide       mix(below, below / max(v, 1/255), a)
//   5 alpha        the layer is the alpha of the layer below it:
//                  mix(value under that layer, below, mix(1, lum(v), a))
//   6 displacement moves the coordinates of other layers: the value stays
//   7 additive     below + v·a
// where v is the texel (its luminance for the one-value channels, inverted
// when the layer is negative), a = (full opacity ? 1 : opacity) × the
// texel's alpha. A layer with a gradient input reads its texture along u
// at input × (1 / the gradient's end), v = 0.5, instead of at its
// coordinates.

float luminance(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// The vertex's coordinate sets, positions for the gradient inputs and the
// shadow map, and the normals.
VARYING vec2 vTexCoord[8];
VARYING vec3 vViewPosition;
VARYING vec3 vViewNormal;
VARYING vec3 vObjectPosition;
VARYING vec3 vWorldNormal;
VARYING vec4 vShadowCoord;

#ifdef VERTEX_SHADER
// Everything the pixel stage reads of the vertex; returns the clip position.
vec4 surfaceVertex()
{
    vec3 p = objectPosition();
    vec3 n = objectNormal();
    for (int i = 0; i < 8; ++i)
        vTexCoord[i] = texCoordSet(i);
    vViewPosition = matWorldView * vec4(p, 1.0);
    vViewNormal = matWorldViewNormalized * n;
    vObjectPosition = p;
    vWorldNormal = matWorldWT * vec4(n, 0.0);
    // The shadow matrix maps view space to the shadow map.
    vShadowCoord = vec4(vViewPosition, 1.0) * matWorldLightviewLightprojShadowbias;
    return clipPosition(p);
}
#endif

#ifdef PIXEL_SHADER
// The pixel being shaded, in view space: position, geometric normal (unit,
// or 0 for a mesh without normals), the bumped normal, towards the viewer.
vec3 shadeP;
vec3 shadeGeometricN;
vec3 shadeN;
vec3 shadeV;

// Set i; past the eighth the last (sets of layers there are not in the vertex).
vec2 uvOf(int i)
{
    return vTexCoord[min(i, 7)];
}

// Towards the viewer from view-space point P.
vec3 viewerDirection(vec3 P)
{
    if (isLocalViewer != 0 && dot(P, P) > 0.0)
        return normalize(-P);
    return vec3(0.0, 0.0, -1.0);
}

// Unit direction towards the first light of the draw, or 0.
vec3 firstLightDirection()
{
    if (numActiveDistantLights > 0)
        return normalize(distantLightDir[0]);
    if (numActivePointLights > 0)
        return normalize(pointLightPos[0] - shadeP);
    if (numActiveSpotLights > 0)
        return normalize(spotLightPos[0] - shadeP);
    return vec3(0.0);
}

float angleDegrees(float cosine)
{
    return degrees(acos(clamp(cosine, -1.0, 1.0)));
}

// The value of gradient input `source` at this pixel; `previous` is the
// value the layers before made.
float gradientValue(int source, float previous)
{
    if (source == 0)
        return previous;
    if (source == 1)
        return 1.0 - clamp(dot(shadeN, shadeGeometricN), 0.0, 1.0);
    if (source == 2)
    {
        vec3 n = dot(vWorldNormal, vWorldNormal) > 0.0 ? normalize(vWorldNormal) : vec3(0.0, 1.0, 0.0);
        return angleDegrees(n.y);
    }
    if (source == 3)
        return angleDegrees(dot(shadeN, shadeV));
    if (source == 4)
        return angleDegrees(dot(shadeN, firstLightDirection()));
    if (source == 5)
        return length(shadeP);
    if (source == 6 || source == 10)
        return length(vObjectPosition);
    if (source == 7 || source == 11)
        return abs(vObjectPosition.x);
    if (source == 8 || source == 12)
        return abs(vObjectPosition.y);
    if (source == 9 || source == 13)
        return abs(vObjectPosition.z);
    return 0.0;
}

// The texel of a layer: at its coordinate set, or along its gradient.
vec4 layerTexel(sampler2D s, int set, int source, vec4 gParam, float previous)
{
    if (source < 0)
        return texture(s, uvOf(set));
    float scale = gParam.w != 0.0 ? gParam.w : 1.0;
    return texture(s, vec2(clamp(gradientValue(source, previous) * scale, 0.0, 1.0), 0.5));
}

float layerAmount(int fullOpacity, float opacity, vec4 texel)
{
    return (fullOpacity != 0 ? 1.0 : opacity) * texel.a;
}

vec3 blendLayer(int op, vec3 below, vec3 before, vec3 v, float a)
{
    if (op == 1)
        return below - v * a;
    if (op == 2)
        return mix(below, abs(below - v), a);
    if (op == 3)
        return mix(below, below * v, a);
    if (op == 4)
        return mix(below, below / max(v, vec3(1.0 / 255.0)), a);
    if (op == 5)
        return mix(before, below, mix(1.0, luminance(v), a));
    if (op == 6)
        return below;
    if (op == 7)
        return below + v * a;
    return mix(below, v, a);
}

// One layer over a colour or a level; `before` keeps the value under it.
void colourLayer(inout vec3 c, inout vec3 before, int op, int full, int invert, float opacity, vec4 texel)
{
    if (invert != 0)
        texel.rgb = vec3(1.0) - texel.rgb;
    vec3 next = blendLayer(op, c, before, texel.rgb, layerAmount(full, opacity, texel));
    before = c;
    c = next;
}

void levelLayer(inout float v, inout float before, int op, int full, int invert, float opacity, vec4 texel)
{
    float x = luminance(texel.rgb);
    if (invert != 0)
        x = 1.0 - x;
    float next = blendLayer(op, vec3(v), vec3(before), vec3(x), layerAmount(full, opacity, texel)).x;
    before = v;
    v = next;
}

// The colour of the surface with its COLR layers.
vec3 surfaceColour()
{
    vec3 c = srfColor.rgb, b = c;
    if (numTexCOLR > 0)
        colourLayer(c, b, metaTexCOLRBlendop[0], metaTexCOLRFullOpacity[0], metaTexCOLRInvert[0],
                    metaTexCOLROpacity[0].x,
                    layerTexel(texCOLR0, COLR_SET, metaTexCOLRgInput[0], metaTexCOLRgParam[0], luminance(c)));
    if (numTexCOLR > 1)
        colourLayer(c, b, metaTexCOLRBlendop[1], metaTexCOLRFullOpacity[1], metaTexCOLRInvert[1],
                    metaTexCOLROpacity[1].x,
                    layerTexel(texCOLR1, COLR_SET + 1, metaTexCOLRgInput[1], metaTexCOLRgParam[1], luminance(c)));
    if (numTexCOLR > 2)
        colourLayer(c, b, metaTexCOLRBlendop[2], metaTexCOLRFullOpacity[2], metaTexCOLRInvert[2],
                    metaTexCOLROpacity[2].x,
                    layerTexel(texCOLR2, COLR_SET + 2, metaTexCOLRgInput[2], metaTexCOLRgParam[2], luminance(c)));
    if (numTexCOLR > 3)
        colourLayer(c, b, metaTexCOLRBlendop[3], metaTexCOLRFullOpacity[3], metaTexCOLRInvert[3],
                    metaTexCOLROpacity[3].x,
                    layerTexel(texCOLR3, COLR_SET + 3, metaTexCOLRgInput[3], metaTexCOLRgParam[3], luminance(c)));
    return c;
}

// A level with the layers of its channel.
#define LEVEL_LAYER(CH, K, SAMPLER, SET)                                                                    \
    if (numTex##CH > K)                                                                                     \
        levelLayer(v, b, metaTex##CH##Blendop[K], metaTex##CH##FullOpacity[K], metaTex##CH##Invert[K],     \
                   metaTex##CH##Opacity[K],                                                                 \
                   layerTexel(SAMPLER, SET + K, metaTex##CH##gInput[K], metaTex##CH##gParam[K], v));

float surfaceLuminosity()
{
    float v = srfLighting.x, b = v;
    LEVEL_LAYER(LUMI, 0, texLUMI0, LUMI_SET)
    LEVEL_LAYER(LUMI, 1, texLUMI1, LUMI_SET)
    LEVEL_LAYER(LUMI, 2, texLUMI2, LUMI_SET)
    LEVEL_LAYER(LUMI, 3, texLUMI3, LUMI_SET)
    return v;
}

float surfaceDiffuse()
{
    float v = srfLighting.y, b = v;
    LEVEL_LAYER(DIFF, 0, texDIFF0, DIFF_SET)
    LEVEL_LAYER(DIFF, 1, texDIFF1, DIFF_SET)
    LEVEL_LAYER(DIFF, 2, texDIFF2, DIFF_SET)
    LEVEL_LAYER(DIFF, 3, texDIFF3, DIFF_SET)
    return v;
}

float surfaceSpecularity()
{
    float v = srfLighting.z, b = v;
    LEVEL_LAYER(SPEC, 0, texSPEC0, SPEC_SET)
    LEVEL_LAYER(SPEC, 1, texSPEC1, SPEC_SET)
    LEVEL_LAYER(SPEC, 2, texSPEC2, SPEC_SET)
    LEVEL_LAYER(SPEC, 3, texSPEC3, SPEC_SET)
    return v;
}

float surfaceReflectivity()
{
    float v = srfReflectivity.x, b = v;
    LEVEL_LAYER(REFL, 0, texREFL0, REFL_SET)
    LEVEL_LAYER(REFL, 1, texREFL1, REFL_SET)
    LEVEL_LAYER(REFL, 2, texREFL2, REFL_SET)
    LEVEL_LAYER(REFL, 3, texREFL3, REFL_SET)
    return v;
}

// The transparency the TRAN layers add; the surface's own transparency is
// already in the colour and alpha.
float surfaceTransparency()
{
    float v = 0.0, b = v;
    LEVEL_LAYER(TRAN, 0, texTRAN0, TRAN_SET)
    LEVEL_LAYER(TRAN, 1, texTRAN1, TRAN_SET)
    LEVEL_LAYER(TRAN, 2, texTRAN2, TRAN_SET)
    LEVEL_LAYER(TRAN, 3, texTRAN3, TRAN_SET)
    return clamp(v, 0.0, 1.0);
}

// The bump layers hold normal maps: x along the layer's u, y along its v,
// z out of the surface, each stored as 0.5 + 0.5 × the component.
vec3 bumpLayer(vec3 n, int k, int op, int full, float opacity, vec4 texel)
{
    vec3 m = texel.rgb * 2.0 - 1.0;
    float a = layerAmount(full, opacity, texel);
    if (op == 6)
        return n;
    return mix(n, m, a);
}

// The frame of u, v and the normal at this pixel, from how position and
// coordinates change across the screen; scaled so the longer axis is unit.
mat3 tangentFrame(vec3 N, vec3 P, vec2 uv)
{
    vec3 dp1 = dFdx(P), dp2 = dFdy(P);
    vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, N), dp1perp = cross(N, dp1);
    vec3 T = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 B = dp2perp * duv1.y + dp1perp * duv2.y;
    float m = max(dot(T, T), dot(B, B));
    float s = m > 0.0 ? inversesqrt(m) : 0.0;
    return mat3(T * s, B * s, N);
}

#define BUMP_LAYER(K, SAMPLER)                                                                              \
    if (numTexBUMP > K)                                                                                     \
        n = bumpLayer(n, K, metaTexBUMPBlendop[K], metaTexBUMPFullOpacity[K], metaTexBUMPOpacity[K],      \
                      layerTexel(SAMPLER, BUMP_SET + K, metaTexBUMPgInput[K], metaTexBUMPgParam[K], 0.0));

// The normal N bent by the bump layers, through the frame of the first
// bump layer's coordinates.
vec3 bumpedNormal(vec3 N, vec3 P)
{
    if (numTexBUMP <= 0 || dot(N, N) == 0.0)
        return N;
    vec3 n = vec3(0.0, 0.0, 1.0);
    BUMP_LAYER(0, texBUMP0)
    BUMP_LAYER(1, texBUMP1)
    BUMP_LAYER(2, texBUMP2)
    BUMP_LAYER(3, texBUMP3)
    vec3 bent = tangentFrame(N, P, uvOf(BUMP_SET)) * n;
    return dot(bent, bent) > 0.0 ? normalize(bent) : N;
}

// Sets the pixel's position, normals and viewer direction.
void beginShading()
{
    shadeP = vViewPosition;
    shadeGeometricN = dot(vViewNormal, vViewNormal) > 0.0 ? normalize(vViewNormal) : vec3(0.0);
    shadeV = viewerDirection(shadeP);
    shadeN = bumpedNormal(shadeGeometricN, shadeP);
}

// The reflection of the viewer about the normal, in world space: the
// environments are images of the world around the object.
vec3 worldReflection()
{
    vec3 r = reflect(-shadeV, shadeN);
    mat3 worldFromObject = mat3(matWorldWT);
    mat3 viewFromObject = mat3(matWorldView);
    mat3 viewFromWorld = viewFromObject * inverse(worldFromObject);
    vec3 w = transpose(viewFromWorld) * r;
    return dot(w, w) > 0.0 ? normalize(w) : vec3(0.0, 0.0, 1.0);
}

// The environment seen in the reflection: the cube when there is one, the
// spherical image (longitude along u, from the top down along v) else.
bool environment(out vec3 colour)
{
    colour = vec3(0.0);
    if (cubemapAvailable == 0 && sphericalEnvmapAvailable == 0)
        return false;
    vec3 r = worldReflection();
    if (cubemapAvailable != 0)
        colour = texture(texCUBE0, r).rgb;
    else
        colour = texture(texZIMG0, vec2(0.5 + atan(r.x, r.z) / 6.28318531, acos(clamp(r.y, -1.0, 1.0)) / 3.14159265))
                     .rgb;
    return true;
}
#endif
