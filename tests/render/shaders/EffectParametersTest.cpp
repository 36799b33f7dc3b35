#include "render/shaders/EffectParameters.h"

#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "render/shaders/ShaderStateFlags.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

namespace
{
template <typename T>
size_t totalCount(const EffectParameterList<T>& list)
{
    size_t n = 0;
    for (const EffectParameter<T>& p : list.parameters)
        n += static_cast<size_t>(p.count);
    return n;
}

// The entries lie one after the other, each with its own distinct name.
template <typename T>
void expectPackedAndUnique(const EffectParameterList<T>& list)
{
    std::set<std::string> names;
    const T* next = list.parameters.front().value;
    for (const EffectParameter<T>& p : list.parameters)
    {
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_EQ(p.value, next) << p.name;
        for (int32_t i = 0; i < p.count; ++i)
            EXPECT_EQ(p.value[i], T(0)) << p.name << "[" << i << "]";
        next += p.count;
    }
}
}

TEST(ShaderStateFlags, FiftyOneSwitchesInKeyOrderAllZero)
{
    ShaderStateFlags flags(nullptr);
    ASSERT_EQ(flags.parameters.size(), 51u);
    EXPECT_EQ(totalCount(flags), 149u);
    EXPECT_EQ(flags.valueCount(), 149u);
    size_t singles = 0;
    for (const EffectParameter<int32_t>& p : flags.parameters)
        singles += p.count == 1;
    EXPECT_EQ(singles, 21u);
    expectPackedAndUnique(flags);

    struct Case
    {
        size_t index;
        const char* name;
        int32_t count;
        int32_t* field;
    } cases[] = {
        {0, "bake", 1, flags.bake},
        {8, "pointLightFalloffType", 8, flags.pointLightFalloffType},
        {16, "numTexTRNL", 1, flags.numTexTRNL},
        {18, "numShadows", 1, flags.numShadows},
        {19, "metaTexCOLRFullOpacity", 4, flags.metaTexCOLRFullOpacity},
        {26, "metaTexCOLRInvert", 4, flags.metaTexCOLRInvert},
        {39, "metaTexBUMPBlendop", 4, flags.metaTexBUMPBlendop},
        {46, "metaTexBUMPgInput", 4, flags.metaTexBUMPgInput},
        {47, "sphericalEnvmapAvailable", 1, flags.sphericalEnvmapAvailable},
        {50, "displacement", 1, flags.displacement},
    };
    for (const Case& c : cases)
    {
        const EffectParameter<int32_t>& p = flags.parameters[c.index];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.count, c.count) << c.name;
        EXPECT_EQ(p.value, c.field) << c.name;
        EXPECT_EQ(flags.find(c.name), &p);
    }
    EXPECT_EQ(flags.find("numTexGLOS"), nullptr);

    // A write through the typed member is what the list hands on.
    flags.metaTexDIFFBlendop[3] = 7;
    EXPECT_EQ(flags.find("metaTexDIFFBlendop")->value[3], 7);

    flags.clear();
    EXPECT_TRUE(flags.parameters.empty());
    EXPECT_EQ(flags.valueCount(), 0u);
}

TEST(EffectParameters, ThirtyNineParametersZeroAndIdentityMatrices)
{
    EffectParameters params(nullptr);
    ASSERT_EQ(params.parameters.size(), 39u);
    EXPECT_EQ(totalCount(params), 753u);
    expectPackedAndUnique(params);

    struct Case
    {
        size_t index;
        const char* name;
        int32_t count;
        float* field;
    } cases[] = {
        {0, "matWorldViewProj", 16, params.matWorldViewProj},
        {2, "matWorldViewNormalized", 9, params.matWorldViewNormalized},
        {5, "matBone", 288, params.matBone},
        {6, "time", 1, params.time},
        {17, "spotLightCosTheta", 8, params.spotLightCosTheta},
        {20, "cameraPos", 3, params.cameraPos},
        {25, "metaTexCOLROpacity", 12, params.metaTexCOLROpacity},
        {26, "metaTexLUMIOpacity", 4, params.metaTexLUMIOpacity},
        {32, "metaTexCOLRgParam", 16, params.metaTexCOLRgParam},
        {38, "metaTexBUMPgParam", 16, params.metaTexBUMPgParam},
    };
    for (const Case& c : cases)
    {
        const EffectParameter<float>& p = params.parameters[c.index];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.count, c.count) << c.name;
        EXPECT_EQ(p.value, c.field) << c.name;
    }

    EXPECT_EQ(params.world, Matrix::identity());
    EXPECT_EQ(params.view, Matrix::identity());
    EXPECT_EQ(params.projection, Matrix::identity());
    for (const Matrix& m : params.textureMatrices)
        EXPECT_EQ(m, Matrix::identity());
    for (const Matrix& m : params.bones)
        EXPECT_EQ(m, Matrix::identity());
    EXPECT_FALSE(params.matricesCurrent);
}

TEST(EffectParameters, SettersReachTheCurrentDevice)
{
    HeadlessEngine h(2);
    ASSERT_TRUE(h.ready());
    Engine& e = *h.engine;
    EffectParameters& p = *e.effectParameters;
    auto deviceTransform = [](gfx::Device* d, uint32_t state) {
        gfx::Matrix m;
        EXPECT_EQ(d->getTransform(state, &m), gfx::OK);
        return std::bit_cast<Matrix>(m);
    };

    const Matrix a = Matrix::translation(1, 2, 3) * Matrix::rotationY(0.5f);
    const Matrix b = Matrix::scaling(2, 3, 4);
    const Matrix c = Matrix::rotationX(0.25f);
    p.matricesCurrent = true;
    p.setWorld(a);
    EXPECT_FALSE(p.matricesCurrent);
    p.matricesCurrent = true;
    p.setView(b);
    EXPECT_FALSE(p.matricesCurrent);
    p.matricesCurrent = true;
    p.setProjection(c);
    EXPECT_FALSE(p.matricesCurrent);
    p.setTextureTransform(3, a);
    EXPECT_EQ(p.world, a);
    EXPECT_EQ(p.view, b);
    EXPECT_EQ(p.projection, c);
    EXPECT_EQ(p.textureMatrices[3], a);
    EXPECT_EQ(deviceTransform(e.devices[0], gfx::TS_WORLD), a);
    EXPECT_EQ(deviceTransform(e.devices[0], gfx::TS_VIEW), b);
    EXPECT_EQ(deviceTransform(e.devices[0], gfx::TS_PROJECTION), c);
    EXPECT_EQ(deviceTransform(e.devices[0], gfx::TS_TEXTURE0 + 3), a);
    EXPECT_EQ(deviceTransform(e.devices[1], gfx::TS_WORLD), Matrix::identity());

    // After the head changes, the setters go to the other device.
    e.setCurrentDevice(1);
    p.setWorld(b);
    EXPECT_EQ(deviceTransform(e.devices[1], gfx::TS_WORLD), b);
    EXPECT_EQ(deviceTransform(e.devices[0], gfx::TS_WORLD), a);

    // Out of range stages and bones change nothing.
    p.setTextureTransform(8, b);
    p.setTextureTransform(-1, b);
    EXPECT_EQ(deviceTransform(e.devices[1], gfx::TS_TEXTURE0 + 7), Matrix::identity());
    p.setBone(24, b);
    p.setBone(-1, b);
    for (int i = 0; i < 288; ++i)
        ASSERT_EQ(p.matBone[i], 0.0f) << i;

    // A bone is kept and written 4 × 3 into its slot.
    const Matrix bone = Matrix::rotationZ(0.3f) * Matrix::translation(5, 6, 7);
    p.setBone(23, bone);
    EXPECT_EQ(p.bones[23], bone);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(p.matBone[23 * 12 + row * 3 + col], bone(row, col));
    EXPECT_EQ(p.matBone[22 * 12 + 11], 0.0f);
}
