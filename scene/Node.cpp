/*
 * Builds a node's matrices from its animated channels and caches them for one time each. A request
 * for the cached time returns the stored matrix; any other time is computed aside, without moving
 * the node's clock. Building a world matrix runs the clock, lets the controllers choose the
 * angles, and joins pivot, scale, rotation, position and parent, which may call into the parent
 * and the target. The setters here write channel values but leave the valid flags alone, so a
 * change shows at the cached time only after the node is invalidated.
 */
#include "scene/Node.h"

#include "render/Engine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sets a flag for the lifetime of a scope and restores it afterwards.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_previous; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    matrixMultiplyAffine(&r, a, b);
    return r;
}

Matrix inverse(const Matrix& m)
{
    Matrix r;
    matrixInverseAffine(&r, m);
    return r;
}

// The lower bound is applied last and wins when the bounds are crossed: a value of 5 with lo 3 and
// hi 1 gives 3.
float clampTo(float v, float lo, float hi)
{
    return std::max(lo, std::min(v, hi));
}

Vector3 clampTo(const Vector3& v, const Vector3& lo, const Vector3& hi)
{
    return {clampTo(v.x, lo.x, hi.x), clampTo(v.y, lo.y, hi.y), clampTo(v.z, lo.z, hi.z)};
}
}

Node::Node(SceneBase* scene, int32_t type, int32_t id)
    : targetMesh(std::make_unique<TargetWiresMesh>(nullptr, this)), scene(scene), type(type), id(id)
{
}

Node::~Node() = default;

const Engine& Node::renderEngine() const
{
    // Built on the first call and shared by all nodes; being const, it can only be read.
    static const Engine startUp(nullptr);
    return engine ? *engine : startUp;
}

Matrix Node::getMatrix(double t, bool /*withAxis*/)
{
    // Reached when a target or parent leads back here during a build: the caller gets the last
    // stored matrix, whatever time that was for.
    if (m_building)
        return world;
    if (!worldValid)
    {
        // Recorded here, not in the update, so kinds that build their world
        // their own way keep the cache they filled.
        updateMatrix(t);
        worldTime = t;
    }
    if (t == worldTime)
        return world;
    FlagScope building(m_building);
    return computeWorld(t, false);
}

Matrix Node::getInvMatrix(double t, bool /*withAxis*/)
{
    if (!invWorldValid)
    {
        updateInvMatrix(t);
        invWorldTime = t;
    }
    if (t == invWorldTime)
        return invWorld;
    return inverse(getMatrix(t, false));
}

void Node::place(float x, float y, float z, float h, float p, float b)
{
    position[0].value = x;
    position[1].value = y;
    position[2].value = z;
    heading.value = h;
    pitch.value = p;
    bank.value = b;
}

// Only this node's flags are cleared. Children and nodes that aim at it keep their cached matrices
// and have to be invalidated themselves.
void Node::invalidate()
{
    worldValid = false;
    invWorldValid = false;
    projectionBaseValid = false;
    projectionValid = false;
}

void Node::updateMatrix(double t)
{
    FlagScope building(m_building);
    world = computeWorld(t, true);
    worldTime = t;
    worldValid = true;
}

void Node::updateInvMatrix(double t)
{
    // When the world cache is invalid, this call fills it first and so commits the clock step for
    // t.
    invWorld = inverse(getMatrix(t, false));
    invWorldTime = t;
    invWorldValid = true;
}

// The speed reached at the end of the step applies to the whole step. With clockSpeed 1,
// acceleration 0.5, target speed 2 and dt 4, the speed would be 3, is held at 2, and the clock
// gains 8. Reaching clockMax or clockMin also sets the speed to 0. Without advanceClock the same
// sums are made but not stored, so the next step still starts from the last committed time.
double Node::runClock(double t, bool advanceClock)
{
    if (!clockEnabled)
        return t;
    const double dt = t - clockLastTime;
    float speed = static_cast<float>(clockSpeed + clockAcceleration * dt);
    if ((clockAcceleration > 0.0f && speed > clockTargetSpeed) || (clockAcceleration < 0.0f && speed < clockTargetSpeed))
        speed = clockTargetSpeed;
    float time = static_cast<float>(clockTime + dt * speed);
    if (clockLimited)
    {
        if (time > clockMax)
        {
            time = clockMax;
            speed = 0.0f;
        }
        if (time < clockMin)
        {
            time = clockMin;
            speed = 0.0f;
        }
    }
    if (advanceClock)
    {
        clockSpeed = speed;
        clockTime = time;
        clockLastTime = t;
    }
    return time;
}

// updateControllers hands over pitch and bank negated, so the minus signs here restore the
// channels' own sign. An unknown code contributes no rotation.
Matrix Node::axisRotation(int32_t code, const Vector3& angles) const
{
    switch (code)
    {
    case AXIS_X:
        return Matrix::rotationX(-angles.x);
    case AXIS_Y:
        return Matrix::rotationY(angles.y);
    case AXIS_Z:
        return Matrix::rotationZ(-angles.z);
    default:
        return Matrix::identity();
    }
}

Matrix Node::pivotRotationMatrix() const
{
    // Matrices act on row vectors, so the left factor applies first: Z, then X, then Y.
    return multiply(multiply(Matrix::rotationZ(pivotRotation[2]), Matrix::rotationX(pivotRotation[0])),
                    Matrix::rotationY(pivotRotation[1]));
}

Matrix Node::pivotScaleRotation(double t)
{
    const Vector3 angles = updateControllers(t);
    // The pivot is moved to the origin first, so that scale and rotation act around it.
    Matrix m = multiply(Matrix::translation(-pivotPosition.x, -pivotPosition.y, -pivotPosition.z),
                        Matrix::scaling(float(scale[0].get(t)), float(scale[1].get(t)), float(scale[2].get(t))));
    // The default order of Y, X, Z therefore applies bank, then pitch, then heading.
    for (int i = 2; i >= 0; --i)
        m = multiply(m, axisRotation(rotationOrder[i], angles));
    return multiply(m, pivotRotationMatrix());
}

Matrix Node::buildLocalMatrix(double t)
{
    const Vector3 p = getPosition(t);
    return multiply(pivotScaleRotation(t), Matrix::translation(p.x, p.y, p.z));
}

Matrix Node::computeWorld(double t, bool advanceClock)
{
    // The node's own channels run on its clock; the parent on scene time.
    const double own = runClock(t, advanceClock);
    Matrix m = pivotScaleRotation(own);
    // A targeted pitch is aimed in world terms: cancel the parent's turn.
    if (pController == CONTROLLER_TARGETED && target && parent)
        m = multiply(m, inverse(parent->rotationChain(own)));
    const Vector3 p = getPosition(own);
    // The translation follows the cancelled turn, so the parent still carries the node's offset
    // around even when its rotation is taken out of the node's orientation.
    m = multiply(m, Matrix::translation(p.x, p.y, p.z));
    if (parent)
        m = multiply(m, parent->getMatrix(t, false));
    return m;
}

Vector3 Node::getPosition(double t)
{
    return {float(position[0].get(t)), float(position[1].get(t)), float(position[2].get(t))};
}

Vector3 Node::placedPosition(double t)
{
    const Vector3 p = getPosition(t);
    return parent ? Vector3::transformCoord(p, parent->getMatrix(t, false)) : p;
}

// Heading and pitch choose their source separately, so one may aim while the other is keyframed; a
// targeted channel without a target falls back to its keys. Zero heading looks along +Z: a target
// offset by (1, 0, 1) gives ry = atan2(1, 1), an eighth of a turn.
Vector3 Node::updateControllers(double t)
{
    double rx, ry;
    const bool headingTargeted = hController == CONTROLLER_TARGETED && target;
    const bool pitchTargeted = pController == CONTROLLER_TARGETED && target;
    Vector3 toTarget{0.0f, 0.0f, 0.0f};
    if (headingTargeted || pitchTargeted)
    {
        const Vector3 aim = Vector3::transformCoord(target->pivotPosition, target->getMatrix(t, false));
        toTarget = aim - placedPosition(t);
    }
    Vector3 along{0.0f, 0.0f, 0.0f};
    if (hController == CONTROLLER_ALIGN_TO_PATH || pController == CONTROLLER_ALIGN_TO_PATH)
    {
        const double ahead = t + pathAlignLookAhead;
        Vector3 p0 = getPosition(t);
        Vector3 p1 = getPosition(ahead);
        if (parent)
        {
            // Positions are transformed as directions, which leaves out the parent's translation:
            // the path follows the node's own travel and the parent's turning, not the parent's
            // travel.
            p0 = Vector3::transformNormal(p0, parent->getMatrix(t, false));
            p1 = Vector3::transformNormal(p1, parent->getMatrix(ahead, false));
        }
        along = p1 - p0;
    }

    // atan2 of two zeros is 0, so a target at the node's own place or a path
    // that stands still turns the node to 0 rather than to a non-number.
    if (headingTargeted)
        ry = std::atan2(double(toTarget.x), double(toTarget.z));
    else if (hController == CONTROLLER_ALIGN_TO_PATH)
        ry = std::atan2(double(along.x), double(along.z));
    else
        ry = heading.get(t);

    if (pitchTargeted)
        rx = std::atan2(double(toTarget.y), std::hypot(double(toTarget.x), double(toTarget.z)));
    else if (pController == CONTROLLER_ALIGN_TO_PATH)
        rx = std::atan2(double(along.y), std::hypot(double(along.x), double(along.z)));
    else
        rx = -pitch.get(t);

    const double rz = -bank.get(t);
    return {float(rx), float(ry), float(rz)};
}

Matrix Node::rotationChain(double t)
{
    // A node met again while its own chain is being built adds no turn, which ends the cycle.
    if (m_chaining)
        return Matrix::identity();
    FlagScope chaining(m_chaining);
    const Vector3 angles = updateControllers(t);
    Matrix m = multiply(axisRotation(rotationOrder[1], angles), axisRotation(rotationOrder[2], angles));
    m = multiply(m, pivotRotationMatrix());
    if (parent)
        m = multiply(m, parent->rotationChain(t));
    return m;
}

void Node::setPosition(const Vector3& v)
{
    const Vector3 p = positionLimited ? clampTo(v, positionMin, positionMax) : v;
    position[0].value = p.x;
    position[1].value = p.y;
    position[2].value = p.z;
}

void Node::translate(const Vector3& delta)
{
    const Vector3 current{position[0].value, position[1].value, position[2].value};
    const Vector3 moved = current + delta;
    if (!positionLimited)
    {
        setPosition(moved);
        return;
    }
    // A move whose clamped-off part is longer than a third of what remains is
    // refused: a node pushed straight against the box stays where it is.
    const Vector3 kept = clampTo(moved, positionMin, positionMax);
    // With a limit of 10 on x and the node at 6, a move of 5 loses 1 and keeps 4, and 3 <= 4 lets
    // it go to 10. A move of 6 loses 2, and 6 > 4 leaves the node at 6.
    if (3.0f * (moved - kept).lengthOf() <= (kept - current).lengthOf())
        setPosition(kept);
}

void Node::setRotation(const Vector3& v, bool clamp)
{
    Vector3 r = v;
    if (clamp)
    {
        // The limits bound v.x, which is the negated pitch: limits of -0.5 to 1.0 allow pitch
        // values from -1.0 to 0.5. The pitch flag is set by default, so clamping holds v.x within
        // a quarter turn either way even if no limits were ever given.
        if (rotationLimitFlags & LIMIT_PITCH)
            r.x = clampTo(r.x, rotationMin[0], rotationMax[0]);
        if (rotationLimitFlags & LIMIT_HEADING)
            r.y = clampTo(r.y, rotationMin[1], rotationMax[1]);
        if (rotationLimitFlags & LIMIT_BANK)
            r.z = clampTo(r.z, rotationMin[2], rotationMax[2]);
    }
    heading.value = r.y;
    pitch.value = -r.x;
    bank.value = -r.z;
}

void Node::setScale(const Vector3& v)
{
    scale[0].value = v.x;
    scale[1].value = v.y;
    scale[2].value = v.z;
}

// A node already outside the new box is not moved; the box takes effect when a later setter writes
// the position.
void Node::setPositionLimits(const Vector3& min, const Vector3& max)
{
    positionMin = min;
    positionMax = max;
    positionLimited = true;
}

void Node::setPitchLimits(float min, float max)
{
    rotationMin[0] = min;
    rotationMax[0] = max;
    rotationLimitFlags |= LIMIT_PITCH;
}

void Node::setHeadingLimits(float min, float max)
{
    rotationMin[1] = min;
    rotationMax[1] = max;
    rotationLimitFlags |= LIMIT_HEADING;
}

void Node::setBankLimits(float min, float max)
{
    rotationMin[2] = min;
    rotationMax[2] = max;
    rotationLimitFlags |= LIMIT_BANK;
}

void Node::copyTransform(Node& source, double t)
{
    for (int i = 0; i < 3; ++i)
    {
        // Written straight to the channels, so this node's position and rotation limits are not
        // applied.
        position[i].value = float(source.position[i].get(t));
        scale[i].value = float(source.scale[i].get(t));
        pivotRotation[i] = source.pivotRotation[i];
        rotationOrder[i] = source.rotationOrder[i];
    }
    heading.value = float(source.heading.get(t));
    pitch.value = float(source.pitch.get(t));
    bank.value = float(source.bank.get(t));
    pivotPosition = source.pivotPosition;
    hController = source.hController;
    pController = source.pController;
    bController = source.bController;
    pathAlignLookAhead = source.pathAlignLookAhead;
}

void Node::renderWireMeshes(double t)
{
    // The wire meshes draw on the node's renderer, which the node may have
    // joined after it made them.
    if (target && targetMesh)
    {
        targetMesh->engine = engine;
        targetMesh->render(t, nullptr, this, 0.0f);
    }
    if (extraWireMesh)
    {
        extraWireMesh->engine = engine;
        extraWireMesh->render(t, nullptr, this, 0.0f);
    }
}

bool Node::targetLinkEnds(double t, Vector3* from, Vector3* to)
{
    if (!target)
        return false;
    *from = Vector3::transformCoord(pivotPosition, getMatrix(t));
    *to = Vector3::transformCoord(target->pivotPosition, target->getMatrix(t));
    return true;
}
