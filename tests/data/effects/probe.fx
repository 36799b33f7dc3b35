// Writes what the program uploaded out as pixels: the pixel in column i
// shows value i as grey. Values above 1 are scaled into range.
#include "effect.fxh"

#ifdef VERTEX_SHADER
vec4 vshader()
{
    return vec4(inPosition.xyz, 1.0);
}
#endif

#ifdef PIXEL_SHADER
float probeValue(int i)
{
    if (i < 4)
        return srfColor[i];
    if (i < 7)
        return srfLighting[i - 4];
    if (i == 7)
        return srfLighting.w / 255.0;
    if (i < 20)
        return metaTexCOLROpacity[(i - 8) / 3][(i - 8) % 3];
    if (i < 24)
        return metaTexDIFFOpacity[i - 20];
    if (i < 28)
        return metaTexCOLRgParam[i - 24].w;
    if (i < 32)
        return metaTexLUMIOpacity[i - 28];
    if (i < 36)
        return float(metaTexCOLRFullOpacity[i - 32]);
    if (i < 40)
        return float(metaTexCOLRBlendop[i - 36]) / 8.0;
    if (i == 40)
        return float(numTexCOLR) / 8.0;
    if (i == 41)
        return float(numTexDIFF) / 8.0;
    if (i == 42)
        return srfAddTransparency;
    if (i == 43)
        return srfReflectivity.x;
    if (i == 44)
        return float(specularEnabled);
    return 0.0;
}

vec4 pshader()
{
    float v = probeValue(int(gl_FragCoord.x));
    return vec4(v, v, v, 1.0);
}
#endif
