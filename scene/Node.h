#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "render/EngineResource.h"
#include "render/meshes/TargetLink.h"
#include "render/meshes/WiresMesh.h"
#include "scene/Viewport.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Engine;
class HVObject;
class Mesh;
class SceneBase;

// The scene-graph element: anything with a place in a scene. Nine animated
// transform channels, controllers that aim heading and pitch at a target or
// along the node's path, an optional clock of its own, a parent, and caches
// of the world matrix, its inverse and the projection.
class Node : public EngineResource, public TargetLink
{
public:
    enum Type : int32_t
    {
        TYPE_VIEW = 0,
        TYPE_OBJECT = 1,
        TYPE_LIGHT = 2,
        TYPE_CAMERA = 3,
        TYPE_BONE = 4,
    };
    // Heading and pitch controller codes; any other code is keyframed.
    enum Controller : int32_t
    {
        CONTROLLER_KEYFRAMED = 0,
        CONTROLLER_TARGETED = 1,
        CONTROLLER_ALIGN_TO_PATH = 2,
    };
    // Bits of `rotationLimitFlags`.
    enum : uint32_t
    {
        LIMIT_PITCH = 1,
        LIMIT_HEADING = 2,
        LIMIT_BANK = 4,
    };
    // Axis codes of `rotationOrder`.
    enum : int32_t
    {
        AXIS_X = 0,
        AXIS_Y = 1,
        AXIS_Z = 2,
    };

    Node(SceneBase* scene, int32_t type, int32_t id);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Device objects held by the node (lens-flare queries of lights); none here.
    virtual void releaseDeviceObjects() {}
    virtual void restoreDeviceObjects() {}
    virtual bool isOrthographic() const { return false; }
    // The HyperVoxel renderer that draws the particles of the emitters on
    // this node; only objects hold one.
    virtual HVObject* getHyperVoxels() { return nullptr; }
    // The world matrix at t, from the cache when it was built for t. Any other
    // time is computed without touching the cache. Nodes without a viewing
    // axis ignore withAxis.
    virtual Matrix getMatrix(double t, bool withAxis = false);
    virtual Matrix getInvMatrix(double t, bool withAxis = false);
    // The projection with the depth mapping for this frame's near and far.
    virtual const Matrix* getProjection(double t, float near, float far) = 0;
    // Tests on points and boxes already in this view's clip space.
    virtual bool isPointClipped(const Vector4& p) const = 0;
    virtual bool isBoxClipped(const Vector4 corners[8]) const = 0;
    virtual const Viewport* getViewport() { return &viewport; }
    virtual void invalidate();
    virtual void updateMatrix(double t);
    virtual void updateInvMatrix(double t);
    virtual void updateProjection(double t) = 0;

    Vector3 getPosition(double t);
    // Position setters write the channel values; a limited position is kept
    // inside its box.
    void setPosition(const Vector3& v);
    void translate(const Vector3& delta);
    // v = (−pitch, heading, −bank); with clamp each component is first held
    // inside the limits whose flag is set.
    void setRotation(const Vector3& v, bool clamp);
    void setScale(const Vector3& v);
    void setPositionLimits(const Vector3& min, const Vector3& max);
    void setPitchLimits(float min, float max);
    void setHeadingLimits(float min, float max);
    void setBankLimits(float min, float max);
    // The source's channels at t become this node's constant values, with the
    // pivot, controllers and rotation order; parent, target and envelopes stay.
    void copyTransform(Node& source, double t);
    // The angles (rx, ry, rz) the rotation matrices are built from.
    Vector3 updateControllers(double t);
    // The local matrix at t without clock, target correction and parent.
    Matrix buildLocalMatrix(double t);
    // The rotations that a targeted child cancels of its parent.
    Matrix rotationChain(double t);
    // Draws the link to the target (when there is one) and the extra wire
    // mesh, on the node's renderer.
    void renderWireMeshes(double t);
    // The pivots of this node and of its target in world space at t.
    bool targetLinkEnds(double t, Vector3* from, Vector3* to) override;

    int32_t hController = CONTROLLER_KEYFRAMED;
    int32_t pController = CONTROLLER_KEYFRAMED;
    int32_t bController = CONTROLLER_KEYFRAMED;
    float pathAlignLookAhead = 0.0f;
    Node* parent = nullptr;
    Node* target = nullptr;
    AnimatedFloat position[3];
    AnimatedFloat heading, pitch, bank;
    AnimatedFloat scale[3] = {1.0f, 1.0f, 1.0f};
    Vector3 pivotPosition{0.0f, 0.0f, 0.0f};
    float pivotRotation[3] = {0.0f, 0.0f, 0.0f};
    // Axis codes stored last-applied first: the third entry is applied first.
    int32_t rotationOrder[3] = {AXIS_Y, AXIS_X, AXIS_Z};
    std::string name;
    std::vector<int32_t> excludedLights;
    float sceneNear = 0.0f;
    float sceneFar = 0.0f;
    // Plane normals of mirror and occluder volumes.
    std::vector<Vector3> clipNormals;
    Matrix world = Matrix::identity();
    Matrix invWorld = Matrix::identity();
    Matrix projection = Matrix::identity();
    Viewport viewport;
    bool worldValid = false;
    bool invWorldValid = false;
    bool projectionBaseValid = false;
    bool projectionValid = false;
    float maxFar = FLT_MAX;
    // A second wire mesh drawn with the node; a bone owns the one it puts here.
    Mesh* extraWireMesh = nullptr;
    // The line to the target.
    std::unique_ptr<TargetWiresMesh> targetMesh;
    SceneBase* scene;
    // The renderer; null until the node joins one, when the renderer's
    // start-up values stand in for what the node reads of it.
    Engine* engine = nullptr;
    int32_t type;
    int32_t id;
    bool positionLimited = false;
    Vector3 positionMin{0.0f, 0.0f, 0.0f};
    Vector3 positionMax{0.0f, 0.0f, 0.0f};
    uint32_t rotationLimitFlags = LIMIT_PITCH;
    // Limits in the order pitch, heading, bank.
    float rotationMin[3] = {-1.5707964f, 0.0f, 0.0f};
    float rotationMax[3] = {1.5707964f, 0.0f, 0.0f};
    bool clockEnabled = false;
    bool clockLimited = false;
    float clockTime = 0.0f;
    float clockSpeed = 0.0f;
    float clockAcceleration = 0.0f;
    float clockTargetSpeed = 0.0f;
    float clockMax = 0.0f;
    float clockMin = 0.0f;
    double clockLastTime = 0.0;

protected:
    // The world matrix at scene time t. advanceClock commits the node clock's
    // step; a look at another time leaves the clock as it is.
    virtual Matrix computeWorld(double t, bool advanceClock);
    // The node's own time for scene time t.
    double runClock(double t, bool advanceClock);
    // `engine`, or an engine without devices in its start-up state.
    const Engine& renderEngine() const;
    // Sets the constant position and rotation of a node placed by hand.
    void place(float x, float y, float z, float h, float p, float b);

    // Times the caches were built for.
    double worldTime = 0.0;
    double invWorldTime = 0.0;

private:
    Matrix axisRotation(int32_t code, const Vector3& angles) const;
    Matrix pivotRotationMatrix() const;
    // T(−pivot) · S(scale) · the channel rotations · the pivot rotation.
    Matrix pivotScaleRotation(double t);
    // Own position at t, in the parent's space when there is a parent.
    Vector3 placedPosition(double t);

    // Set while this node's matrix is being built: a target or parent cycle
    // then sees the previous matrix instead of recursing for ever.
    bool m_building = false;
    bool m_chaining = false;
};
