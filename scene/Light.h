#pragma once

#include "foundation/Color4f.h"
#include "platform/gfx/GfxTypes.h"
#include "render/SpotLightSource.h"
#include "scene/AxisViewNode.h"

#include <cstdint>
#include <memory>

class LensFlare;
class Mesh;
class Object;
class Texture;

namespace gfx
{
class Surface;
class Texture;
}

// A scene node that lights objects: a distant, point or spot light with
// animated colour, intensity, range and cone, and a falloff law. It feeds
// both lighting paths: the fixed-function record `d3dLight`, brought up to
// date each frame, and the per-kind light arrays of the effect parameters
// (eight lights of each kind). As a view (a shadow map) it projects with its
// cone over a square viewport of the shadow-map size. The scene decides
// which lights reach which object and in which slot; the surfaces it
// falls on read its images through `SpotLightSource`.
class Light : public AxisViewNode, public SpotLightSource
{
public:
    enum Kind : int32_t
    {
        LIGHT_DISTANT = 0,
        LIGHT_POINT = 1,
        LIGHT_SPOT = 2,
    };
    enum Falloff : int32_t
    {
        FALLOFF_NONE = 0,
        FALLOFF_LINEAR = 1,
        FALLOFF_INVERSE_DISTANCE = 2,
        FALLOFF_INVERSE_SQUARE = 3,
    };
    // `shadowType` of a light that renders a shadow map.
    static constexpr int32_t SHADOW_MAP = 2;
    // An intensity at or below this lights nothing.
    static constexpr float MIN_INTENSITY = 0.000001f;
    // Light slots of each kind in the effect parameters.
    static constexpr int32_t SHADER_SLOTS = 8;

    // Draws one number of the runtime generator for the colour-cycle period.
    Light(SceneBase* scene, int32_t id);
    ~Light() override;

    // The flare's queries and the shadow map's targets go before a device
    // reset and come back after it.
    void releaseDeviceObjects() override;
    void restoreDeviceObjects() override;

    bool isOrthographic() const override { return lightType == LIGHT_DISTANT; }
    // (0, 0) to the shadow-map size, depth 0 to 1.
    const Viewport* getViewport() override;
    void invalidate() override;
    // The spot projection of the cone: 0.75 k and k on the diagonal with
    // k = 1 / tan(cone), w′ = z.
    void updateProjection(double t) override;
    void updateAxisMatrices() override;

    // On: not disabled and not suppressed by another light's shadow pass.
    bool isOn() const { return !disabled && !suppressed; }
    // A point light with the renderer's colour cycling shows one colour of
    // a fixed table per period, drawn at random; any other light its colour.
    Color4f getColor(double t);
    // Brings the fixed-function record's kind up to date and, the first time,
    // makes what the light needs once.
    void fillD3DLight(SceneBase* scene);
    // The fixed-function record for time t; false when the light gives no light.
    bool updateD3DLight(double t, Object* object);
    // Writes the light into slot `slot` of its kind's shader arrays; slots
    // from 8 on write nothing.
    void setShaderConstants(int32_t slot, double t);
    // The falloff-weighted intensity at the mesh's bounding sphere: the
    // weight that ranks lights, NaN counted as 0 and infinity as the
    // largest float.
    float intensityForObject(Object* object, Mesh* mesh, double t);
    // Puts the light into the object's space (`objectLightPosition`,
    // `objectLightDirection`), sets `reachesObject` and returns the length
    // of the direction there; 0 when the light gives no light.
    float prepareForObject(Object* object, Mesh* mesh, double t);
    // As `prepareForObject`, then the direction made unit length and the
    // distance scale set to compensate (both left alone at length 0).
    void normalizeForObject(Object* object, Mesh* mesh, double t);
    // Software lighting of one vertex in the prepared object's space.
    Color4f shadeVertex(const Vector3& position, const Vector3& normal) const;
    // The clip-to-shadow-map-texture matrix for `shadowMapSize` and `shadowBias`.
    void updateShadowBiasMatrix();
    // Whether the light draws a shadow map: a shadow-map light on the shader
    // path of a renderer that has a depth-texture format.
    bool castsShadowMap() const;

    Texture* projectedImage() override { return texProj; }
    Texture* spotPattern() override { return texSpot.get(); }
    gfx::Texture* shadowDepth() override { return smDepth; }
    // Inverse world with the axis × the projection at the light's last
    // depth range × `shadowBiasMatrix`.
    Matrix worldToImage(double t) override;

    // The fixed-function light record.
    gfx::Light d3dLight;
    bool d3dReady = false;
    // Result of the last `prepareForObject`.
    bool reachesObject = false;
    bool disabled = false;
    // Set on every other light while one light's shadow map is drawn.
    bool suppressed = false;
    int32_t lightType = LIGHT_DISTANT;
    // Red, green, blue, 0 to 1.
    AnimatedFloat colour[3];
    AnimatedFloat intensity;
    int32_t falloffType = FALLOFF_NONE;
    AnimatedFloat range = 1.0f;
    // Spot cone half-angle and soft edge width, radians.
    AnimatedFloat coneAngle = 0.5235988f;
    AnimatedFloat edgeAngle = 0.08726646f;
    bool noDiffuse = false;
    bool noSpecular = false;
    // The light has a lens flare.
    bool lensFlareFlag = false;
    int32_t LensFlareFade = 0;
    int32_t LensFlareOptions = 0;
    float FlareNominalDistance = 1.0f;
    AnimatedFloat FlareIntensity;
    AnimatedFloat FlareRotationAngle;
    // Made by `fillD3DLight` when `lensFlareFlag` is set.
    std::unique_ptr<LensFlare> lensFlare;
    // The light's projected image; not owned (the meta holds textures).
    Texture* texProj = nullptr;
    // The scene file's "AffectOpenGL 0".
    bool noOpenGL = false;
    // The spot pattern of a shadow-mapped light.
    std::unique_ptr<Texture> texSpot;
    int32_t shadowType = 0;
    int32_t shadowMapSize = 1024;
    float shadowBias = -0.0001f;
    // The shadow map's colour target and depth texture with their level-0
    // surfaces, one reference each, made on the current device.
    gfx::Texture* shadowTexture = nullptr;
    gfx::Texture* smDepth = nullptr;
    gfx::Surface* shadowSurface = nullptr;
    gfx::Surface* shadowDepthSurface = nullptr;
    // −2^−fuzziness of the scene file.
    float shadowSoftness = 0.0f;
    Matrix shadowBiasMatrix = Matrix::identity();
    // Seconds per cycled colour.
    float colourCyclePeriod;
    int32_t colourCycleIndex = 0;
    int32_t colourCycleFrame = 0;
    // Scratch of `prepareForObject`.
    Vector3 objectLightPosition{0.0f, 0.0f, 0.0f};
    Vector3 objectLightDirection{0.0f, 0.0f, 0.0f};
    float objectDistanceScale = 1.0f;

private:
    // The shadow map's colour target and depth texture, on the current device.
    void createShadowTargets();
    void releaseShadowTargets();
    // The fixed-function record's kind from `lightType`.
    void updateKind();
    // The light's place and forward axis in world space at t: the
    // translation and the axis row of getMatrix(t, true), cached per time.
    void worldFrame(double t, Vector3* position, Vector3* direction);
    // Position and (unit) direction seen from a view: the view matrix
    // applied to the world frame, cached with it.
    void viewFrame(double t, const Matrix& view, Vector3* position, Vector3* direction);
    // The colour times the intensity and the scene's global light intensity.
    Vector3 litColour(double t);

    Vector3 m_worldPosition{0.0f, 0.0f, 0.0f};
    Vector3 m_worldDirection{0.0f, 0.0f, 1.0f};
    double m_frameTime = 0.0;
    bool m_frameValid = false;
    // The view frame is that of the world frame and of `m_frameView`.
    bool m_viewValid = false;
    Matrix m_frameView{};
    Vector3 m_viewPosition{0.0f, 0.0f, 0.0f};
    Vector3 m_viewDirection{0.0f, 0.0f, 1.0f};
    // The spot cosines for the cone and edge they were computed from.
    double m_cosineCone = 0.0;
    double m_cosineEdge = 0.0;
    double m_cosTheta = 1.0;
    double m_cosPhi = 1.0;
};
