#pragma once

#include "foundation/Matrix.h"
#include "render/shaders/EffectParameterList.h"

#include <cstdint>

// The effect files' per-draw values, uploaded by name to the current
// shaders before every draw, and the transform state they are derived
// from. Producers write the values in place through the typed members
// (each points at its entry's floats); the world, view and projection
// matrices go through the setters, which also hand them to the current
// device and mark the derived matrices stale. The arrays named metaTex…
// have four slots, for the first four layers of a channel.
class EffectParameters : public EffectParameterList<float>
{
public:
    static constexpr int32_t TEXTURE_STAGES = 8;
    static constexpr int32_t BONES = 24;

    explicit EffectParameters(Engine* engine);

    // The setters pass the matrix on to the renderer's current device (when
    // it has one) as its world, view, projection or texture transform.
    void setWorld(const Matrix& matrix);
    void setView(const Matrix& matrix);
    void setProjection(const Matrix& matrix);
    // Stage 0 to 7; any other stage is ignored.
    void setTextureTransform(int32_t stage, const Matrix& matrix);
    // Bone 0 to 23, also written packed 4 × 3 into its slot of "matBone";
    // any other index is ignored.
    void setBone(int32_t index, const Matrix& matrix);

    Matrix world = Matrix::identity();
    Matrix view = Matrix::identity();
    Matrix projection = Matrix::identity();
    Matrix textureMatrices[TEXTURE_STAGES];
    Matrix bones[BONES];
    // The four derived matrices below agree with world, view and projection.
    // Whoever changes one of those three clears it.
    bool matricesCurrent = false;

    float* matWorldViewProj = nullptr;        // [16] (world × view × projection) transposed
    float* matWorldView = nullptr;            // [12] world × view, 4 rows of 3
    float* matWorldViewNormalized = nullptr;  // [9] the rotation part of world × view
    float* matWorldWT = nullptr;              // [12] world, 4 rows of 3
    // [16] world × light view × light projection × shadow bias.
    float* matWorldLightviewLightprojShadowbias = nullptr;
    float* matBone = nullptr;                 // [288] 24 bones, 4 rows of 3
    float* time = nullptr;
    float* cylindricalScale = nullptr;
    float* ambientLightColor = nullptr;       // [3]
    // Eight lights of each kind: rgb, direction, position or three
    // attenuation coefficients per light. [24]
    float* distantLightColor = nullptr;
    float* distantLightDir = nullptr;
    float* pointLightColor = nullptr;
    float* pointLightPos = nullptr;
    float* pointLightAttenuation = nullptr;
    float* spotLightColor = nullptr;
    float* spotLightPos = nullptr;
    float* spotLightDir = nullptr;
    float* spotLightCosTheta = nullptr;             // [8] inner angle
    float* spotLightCosThetaMinusCosPhi = nullptr;  // [8]
    float* spotLightAttenuation = nullptr;          // [24]
    float* cameraPos = nullptr;                     // [3] stays (0, 0, 0)
    float* srfColor = nullptr;                      // [4] colour and alpha
    float* srfLighting = nullptr;                   // [4] luminosity, diffuse, specularity, power
    float* srfReflectivity = nullptr;               // [3]
    float* srfAddTransparency = nullptr;
    float* metaTexCOLROpacity = nullptr;            // [12] (o, o, o) per slot
    // Per slot opacity. [4]
    float* metaTexLUMIOpacity = nullptr;
    float* metaTexDIFFOpacity = nullptr;
    float* metaTexREFLOpacity = nullptr;
    float* metaTexSPECOpacity = nullptr;
    float* metaTexTRANOpacity = nullptr;
    float* metaTexBUMPOpacity = nullptr;
    // Per slot four gradient parameters. [16]
    float* metaTexCOLRgParam = nullptr;
    float* metaTexLUMIgParam = nullptr;
    float* metaTexDIFFgParam = nullptr;
    float* metaTexREFLgParam = nullptr;
    float* metaTexSPECgParam = nullptr;
    float* metaTexTRANgParam = nullptr;
    float* metaTexBUMPgParam = nullptr;

private:
    void setTransform(uint32_t state, const Matrix& matrix) const;
};
