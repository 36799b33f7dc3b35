// The records start where a new surface and texture layer start, and their
// IDs are the render engine's four-character codes, so the binding copies
// fields as they are.
#include "lightwave/LWO2Object.h"
#include "lightwave/LwoReader.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"

#include <gtest/gtest.h>

namespace
{
// Default-constructed records are compared with default render objects field by field, without
// reading a file. Values that can carry an envelope go through expectSame, and vectors are split
// into components first to fit it; plain fields are compared directly. A default changed on one
// side alone therefore fails here, before it can show up as a wrongly bound object.
void expectSame(const LWO2Value& record, const AnimatedFloat& value, const char* what)
{
    EXPECT_FLOAT_EQ(record.value, value.value) << what;
    // The record must name no envelope, so a nonzero default envelope index would fail even with
    // the right number.
    EXPECT_EQ(record.envelope, LWO2_NONE) << what;
}

TEST(LWO2Defaults, SurfaceRecordStartsAsANewSurface)
{
    const LWO2Surface r;
    Surface s(nullptr, "x");
    // The record keeps colour as two parallel arrays, value and envelope, while the surface has
    // one animated value per component. A temporary record pairs the entries of the same index.
    for (int i = 0; i < 3; ++i)
        expectSame({r.color.value[i], r.color.envelope[i]}, s.color[i], "color");
    expectSame(r.luminosity, s.luminosity, "luminosity");
    expectSame(r.diffuse, s.diffuse, "diffuse");
    expectSame(r.specularity, s.specularity, "specularity");
    expectSame(r.glossiness, s.glossiness, "glossiness");
    expectSame(r.reflectivity, s.reflectivity, "reflectivity");
    expectSame(r.transparency, s.transparency, "transparency");
    expectSame(r.additiveTransparency, s.additiveTransparency, "additiveTransparency");
    expectSame(r.refractiveIndex, s.refractiveIndex, "refractiveIndex");
    expectSame(r.colorHighlights, s.colorHighlights, "colorHighlights");
    expectSame(r.bump, s.bump, "bump");
    expectSame(r.vertexColorIntensity, s.vertexColorIntensity, "vertexColorIntensity");
    EXPECT_EQ(r.reflectionOptions, s.reflectionOptions);
    EXPECT_EQ(r.backSurfaceIndex, s.backSurfaceIndex);
    // Neither the sidedness nor the smoothing angle changes a new surface.
    s.setSidedness(r.sidedness);
    s.setSmoothingAngle(r.smoothingAngle);
    // The record holds a sidedness number and an angle, the surface holds flags, so the setters
    // have to run before the two can be compared.
    EXPECT_FALSE(s.doubleSided);
    EXPECT_FALSE(s.smoothing);
}

TEST(LWO2Defaults, BlockRecordStartsAsANewTextureLayer)
{
    const LWO2Block r;
    const TextureLayer t;
    EXPECT_EQ(r.blockType, t.blockType);
    EXPECT_EQ(r.channel, t.channel);
    EXPECT_EQ(r.enabled, t.enabled);
    EXPECT_EQ(r.negative, t.negative);
    EXPECT_EQ(r.opacityType, t.opacityType);
    expectSame(r.opacity, t.opacity, "opacity");
    EXPECT_EQ(r.gradientStart, t.gradientStart);
    EXPECT_EQ(r.gradientEnd, t.gradientEnd);
    for (int i = 0; i < 3; ++i)
    {
        expectSame({r.center.value[i], r.center.envelope[i]}, t.center[i], "center");
        expectSame({r.rotation.value[i], r.rotation.envelope[i]}, t.rotation[i], "rotation");
        expectSame({r.size.value[i], r.size.envelope[i]}, t.size[i], "size");
    }
    EXPECT_EQ(r.matrixValid, t.matrixValid);
    EXPECT_EQ(r.axis, t.axis);
    EXPECT_EQ(r.projection, t.projection);
    EXPECT_EQ(r.wrapWidth, t.wrapWidth);
    EXPECT_EQ(r.wrapHeight, t.wrapHeight);
    EXPECT_EQ(r.antialias, t.antialias);
    EXPECT_EQ(r.antialiasStrength, t.antialiasStrength);
    EXPECT_EQ(r.pixelBlending, t.pixelBlending);
    expectSame(r.amplitude, t.amplitude, "amplitude");
    // No render object is compared here, so the literal itself fixes the default.
    EXPECT_EQ(LWO2GradientKey{}.interpolation, 1);
}

TEST(LWO2Defaults, IdsAreTheFourCharacterCodes)
{
    // ASCII letters are below 0x80, so the top bit of the packed code is clear and the cast to
    // int32_t keeps its value.
    EXPECT_EQ(int32_t(lwoId("IMAP")), TextureLayer::BLOCK_IMAP);
    EXPECT_EQ(int32_t(lwoId("GRAD")), TextureLayer::BLOCK_GRAD);
    EXPECT_EQ(int32_t(lwoId("TRAN")), TextureLayer::CHANNEL_TRAN);
    EXPECT_EQ(int32_t(lwoId("BUMP")), TextureLayer::CHANNEL_BUMP);
}
}
