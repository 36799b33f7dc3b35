// The surface's colour and levels with its texture layers. Needs
// effect.fxh. Blend type 0 of a layer mixes the layer over what lies
// below by its opacity and the texel's alpha; the other blend types leave
// the channel as it is here.

float luminance(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

float layerOpacity(int fullOpacity, float opacity, vec4 texel)
{
    return (fullOpacity != 0 ? 1.0 : opacity) * texel.a;
}

vec3 colourLayer(vec3 below, int slot, vec4 texel)
{
    if (metaTexCOLRInvert[slot] != 0)
        texel.rgb = vec3(1.0) - texel.rgb;
    if (metaTexCOLRBlendop[slot] == 0)
        return mix(below, texel.rgb, layerOpacity(metaTexCOLRFullOpacity[slot], metaTexCOLROpacity[slot].x, texel));
    return below;
}

float diffuseLayer(float below, int slot, vec4 texel)
{
    if (metaTexDIFFBlendop[slot] == 0)
        return mix(below, luminance(texel.rgb),
                   layerOpacity(metaTexDIFFFullOpacity[slot], metaTexDIFFOpacity[slot], texel));
    return below;
}

// The vertex's texture-coordinate sets.
VARYING vec2 vTexCoord[8];

#ifdef VERTEX_SHADER
void passTexCoords()
{
    for (int i = 0; i < 8; ++i)
        vTexCoord[i] = texCoordSet(i);
}
#endif

#ifdef PIXEL_SHADER
// Set i; past the eighth the last (sets of layers there are not in the vertex).
vec2 uvOf(int i)
{
    return vTexCoord[min(i, 7)];
}

// The colour of the surface with its COLR layers.
vec3 surfaceColour()
{
    vec3 c = srfColor.rgb;
    if (numTexCOLR > 0)
        c = colourLayer(c, 0, texture(texCOLR0, uvOf(COLR_SET)));
    if (numTexCOLR > 1)
        c = colourLayer(c, 1, texture(texCOLR1, uvOf(COLR_SET + 1)));
    if (numTexCOLR > 2)
        c = colourLayer(c, 2, texture(texCOLR2, uvOf(COLR_SET + 2)));
    if (numTexCOLR > 3)
        c = colourLayer(c, 3, texture(texCOLR3, uvOf(COLR_SET + 3)));
    return c;
}

// The diffuse level with its DIFF layers.
float surfaceDiffuse()
{
    float d = srfLighting.y;
    if (numTexDIFF > 0)
        d = diffuseLayer(d, 0, texture(texDIFF0, uvOf(DIFF_SET)));
    if (numTexDIFF > 1)
        d = diffuseLayer(d, 1, texture(texDIFF1, uvOf(DIFF_SET + 1)));
    if (numTexDIFF > 2)
        d = diffuseLayer(d, 2, texture(texDIFF2, uvOf(DIFF_SET + 2)));
    if (numTexDIFF > 3)
        d = diffuseLayer(d, 3, texture(texDIFF3, uvOf(DIFF_SET + 3)));
    return d;
}
#endif
