#include "SurfaceFixtures.h"

#include "foundation/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace surfacetest;

namespace
{
constexpr float HALF_PI = 1.5707963267948966f;

struct Transform
{
    Vector3 center, rotation, size;
};

void setTransform(TextureLayer& layer, const Transform& t)
{
    const float c[3] = {t.center.x, t.center.y, t.center.z};
    const float r[3] = {t.rotation.x, t.rotation.y, t.rotation.z};
    const float s[3] = {t.size.x, t.size.y, t.size.z};
    for (int i = 0; i < 3; ++i)
    {
        layer.center[i].value = c[i];
        layer.rotation[i].value = r[i];
        layer.size[i].value = s[i];
    }
}

void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
}

TEST(TextureLayer, Defaults)
{
    TextureLayer layer;
    EXPECT_EQ(layer.blockType, -1);
    EXPECT_EQ(layer.channel, -1);
    EXPECT_EQ(layer.projection, -1);
    EXPECT_EQ(layer.gradientInput, -1);
    EXPECT_TRUE(layer.enabled);
    EXPECT_TRUE(layer.pixelBlending);
    EXPECT_FLOAT_EQ(layer.opacity.value, 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(layer.size[i].value, 1.0f);
    EXPECT_EQ(layer.addressU, 1);
    EXPECT_EQ(layer.addressV, 1);
    EXPECT_FALSE(layer.matrixValid);
    EXPECT_FALSE(layer.isTransformAnimated());
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(layer.matrix.m[i], 0.0f);
    EXPECT_EQ(layer.matrix.m[15], 1.0f);
}

TEST(TextureLayer, FourCharacterCodesReadInMemoryOrder)
{
    const int32_t tag = TextureLayer::CHANNEL_COLR;
    EXPECT_EQ(std::memcmp(&tag, "COLR", 4), 0);
}

// Expected values worked out by hand from the rotation rows: a heading of a
// quarter turn sends x to −z and z to x, a pitch sends y to −z and z to y, a
// bank sends x to −y and y to x.
TEST(TextureLayer, TransformOfAPoint)
{
    const struct
    {
        const char* name;
        Transform transform;
        Vector3 point, expected;
    } cases[] = {
        {"identity", {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {1, 2, 3}, {1.5f, 2.5f, 3.5f}},
        {"size 2", {{0, 0, 0}, {0, 0, 0}, {2, 2, 2}}, {1, -1, 0}, {1.0f, 0.0f, 0.5f}},
        {"centre", {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}}, {1, 2, 3}, {0.5f, 0.5f, 0.5f}},
        {"heading, x", {{0, 0, 0}, {HALF_PI, 0, 0}, {1, 1, 1}}, {1, 0, 0}, {0.5f, 0.5f, -0.5f}},
        {"heading, z", {{0, 0, 0}, {HALF_PI, 0, 0}, {1, 1, 1}}, {0, 0, 1}, {1.5f, 0.5f, 0.5f}},
        {"pitch, y", {{0, 0, 0}, {0, HALF_PI, 0}, {1, 1, 1}}, {0, 1, 0}, {0.5f, 0.5f, -0.5f}},
        {"pitch, z", {{0, 0, 0}, {0, HALF_PI, 0}, {1, 1, 1}}, {0, 0, 1}, {0.5f, 1.5f, 0.5f}},
        {"bank, x", {{0, 0, 0}, {0, 0, HALF_PI}, {1, 1, 1}}, {1, 0, 0}, {0.5f, -0.5f, 0.5f}},
        {"bank, y", {{0, 0, 0}, {0, 0, HALF_PI}, {1, 1, 1}}, {0, 1, 0}, {1.5f, 0.5f, 0.5f}},
        {"centre, heading and size", {{1, 0, 0}, {HALF_PI, 0, 0}, {2, 2, 2}}, {1, 0, 1}, {1.0f, 0.5f, 0.5f}},
        // A size of 0 leaves its axis unscaled instead of dividing by zero.
        {"size 0", {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}}, {1, 3, 1}, {1.5f, 3.5f, 1.5f}},
    };
    for (const auto& c : cases)
    {
        TextureLayer layer;
        setTransform(layer, c.transform);
        const Matrix m = layer.computeTransform(0.0);
        expectNear(Vector3::transformCoord(c.point, m), c.expected, c.name);
        EXPECT_EQ(m(0, 3), 0.0f) << c.name;
        EXPECT_EQ(m(3, 3), 1.0f) << c.name;
        for (float f : m.m)
            EXPECT_TRUE(std::isfinite(f)) << c.name;
    }
}

TEST(TextureLayer, AnimatedTransformIsEvaluatedAndStored)
{
    TextureLayer layer;
    EXPECT_FALSE(layer.isTransformAnimated());
    layer.center[0].envelope = ramp(0.0f, 2.0f);
    EXPECT_TRUE(layer.isTransformAnimated());
    const Matrix m = layer.computeTransform(0.5);
    EXPECT_FLOAT_EQ(layer.center[0].value, 1.0f);
    expectNear(Vector3::transformCoord({1, 0, 0}, m), {0.5f, 0.5f, 0.5f}, "centre at t = 0.5");

    // Any one of the nine transform values animates the matrix.
    for (int i = 0; i < 9; ++i)
    {
        TextureLayer other;
        AnimatedFloat* values[3] = {other.center, other.rotation, other.size};
        values[i / 3][i % 3].envelope = ramp(1.0f, 3.0f);
        EXPECT_TRUE(other.isTransformAnimated()) << i;
    }
    // Opacity and amplitude do not move the texture.
    TextureLayer faded;
    faded.opacity.envelope = ramp(0.0f, 1.0f);
    faded.amplitude.envelope = ramp(0.0f, 1.0f);
    EXPECT_FALSE(faded.isTransformAnimated());
}

TEST(TextureLayer, MatrixIsBuiltOnceAndKept)
{
    TextureLayer layer;
    layer.projection = TextureLayer::PROJECTION_PLANAR;
    setTransform(layer, {{0, 0, 0}, {0, 0, 0}, {2, 2, 2}});
    const Matrix first = layer.getMatrix();
    EXPECT_TRUE(layer.matrixValid);
    expectNear(Vector3::transformCoord({1, 1, 1}, first), {1, 1, 1}, "planar");
    layer.size[0].value = 4.0f;
    EXPECT_EQ(layer.getMatrix(), first);
}

TEST(TextureLayer, WrappedProjectionsUseRotationAndCentreOnly)
{
    for (int32_t projection : {TextureLayer::PROJECTION_CYLINDRICAL, TextureLayer::PROJECTION_SPHERICAL})
    {
        TextureLayer layer;
        layer.projection = projection;
        setTransform(layer, {{0, 0, 1}, {HALF_PI, 0, 0}, {2, 2, 2}});
        // An envelope is not evaluated here: the stored value is used.
        layer.center[0].envelope = ramp(5.0f, 5.0f);
        expectNear(Vector3::transformCoord({0, 0, 2}, layer.getMatrix()), {1, 0, 0}, "wrapped");
        EXPECT_FLOAT_EQ(layer.center[0].value, 0.0f);
    }
}

TEST(TextureLayer, MatrixFromTheFileIsUsedAsItIs)
{
    for (int32_t projection : {TextureLayer::PROJECTION_PLANAR, TextureLayer::PROJECTION_SPHERICAL})
    {
        TextureLayer layer;
        layer.projection = projection;
        layer.matrix = Matrix::translation(1, 2, 3);
        layer.matrixValid = true;
        EXPECT_EQ(layer.getMatrix(), Matrix::translation(1, 2, 3));
    }
}

TEST(TextureLayer, GradientInputs)
{
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"Previous Layer", 0},           {"Bump", 1},
        {"Slope", 2},                    {"Incidence Angle", 3},
        {"Light Incidence", 4},          {"Distance to Camera", 5},
        {"Distance to Object", 6},       {"X Distance to Object", 7},
        {"Y Distance to Object", 8},     {"Z Distance to Object", 9},
        {"Distance to Pivot Point", 10}, {"X Distance to Pivot Point", 11},
        {"Y Distance to Pivot Point", 12}, {"Z Distance to Pivot Point", 13},
        {"Weight Map", 14},              {"weight map", -1},
        {"", -1},                        {"Bump ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureLayer::findGradientInput(c.name), c.index) << c.name;
}

TEST(TextureLayer, ReleasesItsUVMaps)
{
    auto* map = new PolyMesh::UVMap;
    {
        TextureLayer layer;
        layer.uvMaps.push_back(CountedRef<PolyMesh::UVMap>(map));
        layer.uvMaps.push_back(nullptr);
        layer.uvMaps.push_back(layer.uvMaps[0]);
        EXPECT_EQ(map->refCount, 3);
    }
    EXPECT_EQ(map->refCount, 1);
    map->release();
}
