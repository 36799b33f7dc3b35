#include "SceneTestSupport.h"
#include "foundation/Random.h"
#include "render/Engine.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace
{
constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;

// A scene on a renderer without devices, for lights that read the
// renderer's switches and write its effect values.
class LightTest : public ::testing::Test
{
protected:
    LightTest() : meta("lights", &engine), scene(meta.addScene(std::make_unique<Scene>(&meta))) {}

    Light* pointLight(float r, float g, float b, float intensity)
    {
        Light* light = scene->addLight();
        light->lightType = Light::LIGHT_POINT;
        light->colour[0].value = r;
        light->colour[1].value = g;
        light->colour[2].value = b;
        light->intensity.value = intensity;
        return light;
    }

    Engine engine{nullptr};
    Meta meta;
    Scene* scene;
};

void expectColour(const gfx::ColorValue& c, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

Vector3 slot3(const float* array, int slot)
{
    return {array[3 * slot], array[3 * slot + 1], array[3 * slot + 2]};
}
}

TEST_F(LightTest, FixedFunctionRecordByFalloff)
{
    struct Case
    {
        int32_t falloff;
        bool boost;
        float range;
        float attenuation[3];
    };
    const Case cases[] = {
        {0, false, 1e19f, {1, 0, 0}},
        {1, false, 32.403703f, {1, 0, 0.04f}},
        {1, true, 15.275252f, {1, 0, 0.04f}},
        {2, false, 420.0f, {0, 0.1f, 0}},
        {2, true, 840.0f, {0, 0.1f, 0}},
        {3, false, 64.807407f, {0, 0, 0.01f}},
        {3, true, 91.651514f, {0, 0, 0.01f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "falloff " << c.falloff << " boost " << c.boost);
        Light* light = pointLight(1.0f, 0.5f, 0.25f, 2.0f);
        light->range.value = 10.0f;
        light->falloffType = c.falloff;
        engine.lightBoost = c.boost;
        ASSERT_TRUE(light->updateD3DLight(0.0, nullptr));
        const float m = c.boost ? 2.0f : 1.0f;
        expectColour(light->d3dLight.diffuse, 2.0f * m, 1.0f * m, 0.5f * m);
        expectColour(light->d3dLight.specular, 2.0f * m, 1.0f * m, 0.5f * m);
        EXPECT_EQ(light->d3dLight.type, uint32_t(gfx::LIGHT_POINT));
        EXPECT_FLOAT_EQ(light->d3dLight.range, c.range);
        EXPECT_FLOAT_EQ(light->d3dLight.attenuation0, c.attenuation[0]);
        EXPECT_FLOAT_EQ(light->d3dLight.attenuation1, c.attenuation[1]);
        EXPECT_FLOAT_EQ(light->d3dLight.attenuation2, c.attenuation[2]);
    }
}

TEST_F(LightTest, FixedFunctionRecordOfSpotsAndSwitches)
{
    Light* spot = pointLight(1, 1, 1, 1);
    spot->lightType = Light::LIGHT_SPOT;
    spot->coneAngle.value = 30.0f * DEGREE;
    spot->edgeAngle.value = 5.0f * DEGREE;
    spot->noSpecular = true;
    ASSERT_TRUE(spot->updateD3DLight(0.0, nullptr));
    EXPECT_EQ(spot->d3dLight.type, uint32_t(gfx::LIGHT_SPOT));
    EXPECT_FLOAT_EQ(spot->d3dLight.theta, 0.87266463f);
    EXPECT_FLOAT_EQ(spot->d3dLight.phi, 1.0471976f);
    expectColour(spot->d3dLight.specular, 0, 0, 0);

    // The scene's global light intensity scales the colour.
    scene->setGlobalLightIntensity(0.5f);
    ASSERT_TRUE(spot->updateD3DLight(0.0, nullptr));
    expectColour(spot->d3dLight.diffuse, 0.5f, 0.5f, 0.5f);

    spot->intensity.value = 1e-6f;
    EXPECT_FALSE(spot->updateD3DLight(0.0, nullptr));
    spot->intensity.value = 1.0f;
    spot->disabled = true;
    EXPECT_FALSE(spot->updateD3DLight(0.0, nullptr));
    spot->disabled = false;
    engine.lighting = false;
    EXPECT_FALSE(spot->updateD3DLight(0.0, nullptr));
}

TEST_F(LightTest, FixedFunctionDirectionFollowsTheViewAxis)
{
    Light* light = pointLight(1, 1, 1, 1);
    light->lightType = Light::LIGHT_DISTANT;
    light->heading.value = 0.5f;
    light->pitch.value = -0.3f;
    light->position[0].value = 4.0f;
    const Matrix world = light->getMatrix(0.0);
    struct Case
    {
        int32_t axis;
        int row;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}})
    {
        light->viewAxis = c.axis;
        light->axisValid = false;
        ASSERT_TRUE(light->updateD3DLight(0.0, nullptr));
        const gfx::Vector3& d = light->d3dLight.direction;
        // Y looks down its own axis reversed, as the axis turn says.
        const float sign = c.axis == 1 ? -1.0f : 1.0f;
        EXPECT_NEAR(d.x, sign * world(c.row, 0), 1e-6f) << "axis " << c.axis;
        EXPECT_NEAR(d.y, sign * world(c.row, 1), 1e-6f);
        EXPECT_NEAR(d.z, sign * world(c.row, 2), 1e-6f);
        EXPECT_FLOAT_EQ(light->d3dLight.position.x, 4.0f);
    }
    EXPECT_EQ(light->d3dLight.type, uint32_t(gfx::LIGHT_DIRECTIONAL));
}

TEST_F(LightTest, ShaderConstantsFillEightSlots)
{
    EffectParameters& p = *engine.effectParameters;
    ShaderStateFlags& flags = *engine.shaderStateFlags;
    for (int i = 0; i < 10; ++i)
    {
        Light* light = pointLight(0.1f * float(i + 1), 0, 0, 1);
        light->falloffType = Light::FALLOFF_INVERSE_SQUARE;
        light->range.value = 4.0f;
        light->position[0].value = float(i + 1);
        light->setShaderConstants(i, 0.0);
    }
    for (int i = 0; i < 8; ++i)
    {
        expectVectorNear(slot3(p.pointLightColor, i), {0.1f * float(i + 1), 0, 0});
        expectVectorNear(slot3(p.pointLightPos, i), {float(i + 1), 0, 0});
        expectVectorNear(slot3(p.pointLightAttenuation, i), {0, 0, 1.0f / 16.0f});
        // Inverse square shares the inverse-distance code.
        EXPECT_EQ(flags.pointLightFalloffType[i], 2);
    }
    // Nothing else was written: slots 8 and 9 did not spill into the
    // arrays that follow.
    for (const EffectParameter<float>& e : p.parameters)
    {
        const std::string name = e.name;
        if (name == "pointLightColor" || name == "pointLightPos" || name == "pointLightAttenuation")
            continue;
        EXPECT_TRUE(std::all_of(e.value, e.value + e.count, [](float v) { return v == 0.0f; })) << name;
    }
    for (const EffectParameter<int32_t>& e : flags.parameters)
    {
        if (std::string(e.name) == "pointLightFalloffType")
            continue;
        EXPECT_TRUE(std::all_of(e.value, e.value + e.count, [](int32_t v) { return v == 0; })) << e.name;
    }
}

TEST_F(LightTest, ShaderConstantsOfSpotAndDistantLights)
{
    EffectParameters& p = *engine.effectParameters;
    ShaderStateFlags& flags = *engine.shaderStateFlags;
    // A view one unit down the z axis of the world.
    p.setView(Matrix::translation(0, 0, -1));
    scene->setGlobalLightIntensity(0.5f);
    engine.lightBoost = true;  // not applied on the shader path

    Light* spot = pointLight(1, 1, 1, 2);
    spot->lightType = Light::LIGHT_SPOT;
    spot->falloffType = Light::FALLOFF_LINEAR;
    spot->range.value = 4.0f;
    spot->position[1].value = 3.0f;
    spot->coneAngle.value = 0.5f;
    spot->edgeAngle.value = 0.1f;
    spot->setShaderConstants(1, 0.0);
    expectVectorNear(slot3(p.spotLightColor, 1), {1, 1, 1});
    expectVectorNear(slot3(p.spotLightPos, 1), {0, 3, -1});
    expectVectorNear(slot3(p.spotLightDir, 1), {0, 0, -1});
    EXPECT_FLOAT_EQ(p.spotLightCosTheta[1], std::cos(0.4f));
    EXPECT_NEAR(p.spotLightCosThetaMinusCosPhi[1], std::cos(0.4) - std::cos(0.5), 1e-6);
    expectVectorNear(slot3(p.spotLightAttenuation, 1), {1, -0.25f, 0});
    EXPECT_EQ(flags.spotLightFalloffType[1], 1);

    Light* sun = pointLight(0, 1, 0, 1);
    sun->lightType = Light::LIGHT_DISTANT;
    sun->heading.value = std::numbers::pi_v<float> / 2.0f;  // shines along +x
    sun->setShaderConstants(0, 0.0);
    expectVectorNear(slot3(p.distantLightColor, 0), {0, 0.5f, 0});
    expectVectorNear(slot3(p.distantLightDir, 0), {-1, 0, 0});
}

TEST_F(LightTest, ColourCyclingDrawsOncePerPeriod)
{
    runtimeSrand(1);
    Light* light = pointLight(0.2f, 0.3f, 0.4f, 1);
    // The constructor drew 41, an odd number.
    EXPECT_FLOAT_EQ(light->colourCyclePeriod, 1.3043478f);
    engine.lightColourCycling = true;

    struct Case
    {
        double t;
        float r, g, b;
    };
    // 1.4 starts the second period and draws 18467: entry 3.
    const Case cases[] = {{0.5, 1, 1, 1}, {1.4, 0, 0, 1}, {1.5, 0, 0, 1}};
    for (const Case& c : cases)
    {
        const Color4f colour = light->getColor(c.t);
        EXPECT_FLOAT_EQ(colour.r, c.r) << "t " << c.t;
        EXPECT_FLOAT_EQ(colour.g, c.g) << "t " << c.t;
        EXPECT_FLOAT_EQ(colour.b, c.b) << "t " << c.t;
        EXPECT_FLOAT_EQ(colour.a, 1.0f);
    }
    // Only the one draw happened: the generator goes on with its third number.
    EXPECT_EQ(runtimeRand(), 6334);

    // Other kinds, and the switch off, show their own colour.
    light->lightType = Light::LIGHT_SPOT;
    EXPECT_FLOAT_EQ(light->getColor(5.0).g, 0.3f);
    light->lightType = Light::LIGHT_POINT;
    engine.lightColourCycling = false;
    EXPECT_FLOAT_EQ(light->getColor(5.0).b, 0.4f);

    runtimeSrand(2);
    // 45 is odd as well; the seed 3 gives 48, an even number.
    runtimeSrand(3);
    EXPECT_FLOAT_EQ(scene->addLight()->colourCyclePeriod, 1.7391304f);
}

TEST_F(LightTest, ProjectionAndShadowBias)
{
    Light* light = scene->addLight();
    light->coneAngle.value = 30.0f * DEGREE;
    light->updateProjection(0.0);
    Matrix expected{};
    expected(0, 0) = 1.2990381f;
    expected(1, 1) = 1.7320508f;
    expected(2, 2) = 1.0f;
    expected(2, 3) = 1.0f;
    expectMatrixNear(light->projection, expected);
    EXPECT_TRUE(light->projectionBaseValid);

    // A cone of 0 keeps the projection finite.
    light->coneAngle.value = 0.0f;
    light->updateProjection(0.0);
    for (float f : light->projection.m)
        EXPECT_TRUE(std::isfinite(f));

    light->fillD3DLight(scene);
    EXPECT_FLOAT_EQ(light->shadowBiasMatrix(3, 0), 0.50048828f);
    EXPECT_FLOAT_EQ(light->shadowBiasMatrix(3, 1), 0.50048828f);
    EXPECT_FLOAT_EQ(light->shadowBiasMatrix(3, 2), -0.0001f);
    EXPECT_FLOAT_EQ(light->shadowBiasMatrix(1, 1), -0.5f);
    const Viewport* v = light->getViewport();
    EXPECT_EQ(v->width, 1024u);
    EXPECT_EQ(v->height, 1024u);
    EXPECT_TRUE(light->d3dReady);
}

TEST_F(LightTest, ViewAxisMakesTheForwardDirectionZ)
{
    Light* light = scene->addLight();
    light->viewAxis = Node::AXIS_X;
    light->heading.value = 0.7f;
    const Matrix world = light->getMatrix(0.0);
    const Vector3 forward = Vector3::transformNormal({0, 0, 1}, light->getMatrix(0.0, true));
    expectVectorNear(forward, {world(0, 0), world(0, 1), world(0, 2)});
    // With and without the axis the inverse undoes the matrix.
    const Matrix both = light->getMatrix(0.0, true) * light->getInvMatrix(0.0, true);
    expectMatrixNear(both, Matrix::identity(), 1e-6f);
    // A distant light is the one orthographic view.
    EXPECT_TRUE(light->isOrthographic());
    light->lightType = Light::LIGHT_POINT;
    EXPECT_FALSE(light->isOrthographic());
}

TEST_F(LightTest, WeightsStayOrderable)
{
    Object object(scene, 0);
    object.position[2].value = 10.0f;
    // A sphere of radius 5 around (0, 0, 10); (3, 4, 10) lies exactly on it.
    const auto mesh = boxMesh({-3, -4, 0}, {3, 4, 0});
    struct Case
    {
        int32_t falloff;
        float range;
        Vector3 light;
        float weight;
    };
    const Vector3 far{0, 0, 0};
    const Vector3 onSphere{3, 4, 10};
    const Case cases[] = {
        {0, 1, far, 2},
        {1, 20, far, 1.5f},
        {1, 5, far, 0},
        {2, 1, far, 0.4f},
        {3, 1, far, 0.08f},
        // At distance 0 infinite weights count as the largest float...
        {2, 1, onSphere, FLT_MAX},
        {3, 1, onSphere, FLT_MAX},
        // ... and a range of 0 there gives 0 / 0, counted as 0.
        {1, 0, onSphere, 0},
    };
    std::vector<float> weights;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "falloff " << c.falloff << " range " << c.range);
        Light* light = pointLight(1, 1, 1, 2);
        light->falloffType = c.falloff;
        light->range.value = c.range;
        for (int i = 0; i < 3; ++i)
            light->position[i].value = (&c.light.x)[i];
        const float w = light->intensityForObject(&object, mesh.get(), 0.0);
        EXPECT_NEAR(w, c.weight, c.weight * 1e-6f);
        weights.push_back(w);
    }
    std::sort(weights.begin(), weights.end(), std::greater<float>());
    EXPECT_EQ(weights.front(), FLT_MAX);
    EXPECT_EQ(weights.back(), 0.0f);
}

TEST_F(LightTest, ObjectSpaceAndReach)
{
    Object object(scene, 0);
    object.position[2].value = 10.0f;
    object.setScale({2, 2, 2});
    // In the object's space a sphere of radius 5 around its origin.
    const auto mesh = boxMesh({-3, -4, 0}, {3, 4, 0});
    Light* light = pointLight(1, 1, 1, 1);
    light->falloffType = Light::FALLOFF_LINEAR;

    // Scale 2 halves lengths in the object's space: the light's (unit)
    // forward direction has length 0.5 there.
    EXPECT_FLOAT_EQ(light->prepareForObject(&object, mesh.get(), 0.0), 0.5f);
    expectVectorNear(light->objectLightPosition, {0, 0, -5});
    expectVectorNear(light->objectLightDirection, {0, 0, 0.5f});
    // Range 1 × 0.5 × 10 reaches the sphere's surface.
    EXPECT_TRUE(light->reachesObject);
    light->position[2].value = -200.0f;
    light->invalidate();
    light->prepareForObject(&object, mesh.get(), 0.0);
    EXPECT_FALSE(light->reachesObject);
    light->falloffType = Light::FALLOFF_NONE;
    light->prepareForObject(&object, mesh.get(), 0.0);
    EXPECT_TRUE(light->reachesObject);

    light->normalizeForObject(&object, mesh.get(), 0.0);
    expectVectorNear(light->objectLightDirection, {0, 0, 1});
    EXPECT_FLOAT_EQ(light->objectDistanceScale, 4.0f);

    // An excluded light, a disabled one and one at the threshold reach nothing.
    object.excludedLights = {7, light->id};
    EXPECT_EQ(light->prepareForObject(&object, mesh.get(), 0.0), 0.0f);
    EXPECT_FALSE(light->reachesObject);
    object.excludedLights.clear();
    light->intensity.value = 1e-6f;
    light->normalizeForObject(&object, mesh.get(), 0.0);
    EXPECT_FALSE(light->reachesObject);
    EXPECT_TRUE(std::isfinite(light->objectLightDirection.z));
    EXPECT_EQ(light->objectDistanceScale, 1.0f);
}

TEST_F(LightTest, ShadeVertex)
{
    Object object(scene, 0);
    Light* light = pointLight(1, 1, 1, 0.5f);
    light->position[2].value = 5.0f;
    struct Case
    {
        int32_t kind;
        int32_t falloff;
        Vector3 vertex;
        float shade;
    };
    const Case cases[] = {
        {Light::LIGHT_POINT, Light::FALLOFF_NONE, {0, 0, 0}, 1.0f},
        // Range 1 inverse square: 1 / 16 at distance 4, inside the reach
        // √a × R × 6 = 4.24 (a = 0.5, the mean colour).
        {Light::LIGHT_POINT, Light::FALLOFF_INVERSE_SQUARE, {0, 0, 1}, 0.0625f},
        // Beyond that reach nothing.
        {Light::LIGHT_POINT, Light::FALLOFF_INVERSE_SQUARE, {0, 0, 0}, 0.0f},
        // At the light itself: no direction, no light, and no NaN.
        {Light::LIGHT_POINT, Light::FALLOFF_NONE, {0, 0, 5}, 0.0f},
        // The distant light shines along +z, onto the back of the normal.
        {Light::LIGHT_DISTANT, Light::FALLOFF_NONE, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        light->lightType = c.kind;
        light->falloffType = c.falloff;
        ASSERT_TRUE(light->updateD3DLight(0.0, &object));
        light->normalizeForObject(&object, nullptr, 0.0);
        const Color4f shade = light->shadeVertex(c.vertex, {0, 0, 1});
        // The record's colour is the intensity, 0.5.
        EXPECT_NEAR(shade.r, 0.5f * c.shade, 1e-6f) << "kind " << c.kind << " falloff " << c.falloff;
        EXPECT_EQ(shade.a, 1.0f);
    }
    light->lightType = Light::LIGHT_DISTANT;
    const Color4f back = light->shadeVertex({0, 0, 0}, {0, 0, -1});
    EXPECT_FLOAT_EQ(back.r, 0.5f);
}

TEST_F(LightTest, WorldToProjectedImage)
{
    Light* light = scene->addLight();
    light->lightType = Light::LIGHT_SPOT;
    light->coneAngle.value = std::numbers::pi_v<float> / 4.0f;
    light->position[2].value = -10.0f;
    // Through a light's images: world point → (u, v) of the map.
    auto image = [&](const Vector3& p) {
        const Vector4 c = Vector3::transform(p, light->worldToImage(0.0));
        return std::pair<float, float>{c.x / c.w, c.y / c.w};
    };
    const float centre = 0.5f + 0.5f / 1024.0f;
    const auto onAxis = image({0, 0, 0});
    EXPECT_FLOAT_EQ(onAxis.first, centre);
    EXPECT_FLOAT_EQ(onAxis.second, centre);
    // The top of the cone is the top of the map (rows run down).
    const auto top = image({0, 10, 0});
    EXPECT_FLOAT_EQ(top.first, centre);
    EXPECT_NEAR(top.second, centre - 0.5f, 1e-6f);
    // Across, the map covers 4/3 of the cone.
    const auto right = image({10, 0, 0});
    EXPECT_NEAR(right.first, centre + 0.375f, 1e-6f);
    EXPECT_EQ(static_cast<SpotLightSource*>(light)->projectedImage(), nullptr);
}

TEST_F(LightTest, ShaderConstantsFollowTimeAndView)
{
    EffectParameters& p = *engine.effectParameters;
    Object object(scene, 0);
    Light* light = pointLight(1, 1, 1, 1);
    light->position[0].envelope = linearEnvelope(0, 0, 1, 10);
    light->setShaderConstants(0, 0.0);
    expectVectorNear(slot3(p.pointLightPos, 0), {0, 0, 0});
    // The per-object work at a new time comes first, as in a frame.
    light->prepareForObject(&object, nullptr, 0.5);
    light->setShaderConstants(0, 0.5);
    expectVectorNear(slot3(p.pointLightPos, 0), {5, 0, 0});
    p.setView(Matrix::translation(0, -2, 0));
    light->setShaderConstants(0, 0.5);
    expectVectorNear(slot3(p.pointLightPos, 0), {5, -2, 0});
    // A move without a new time shows once the node caches are dropped.
    light->position[1].value = 1.0f;
    light->invalidate();
    light->setShaderConstants(0, 0.5);
    expectVectorNear(slot3(p.pointLightPos, 0), {5, -1, 0});
}
