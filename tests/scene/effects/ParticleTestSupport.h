#pragma once

#include "foundation/Matrix.h"
#include "scene/PerspectiveNode.h"
#include "scene/effects/HVObject.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// An owner node for particle effects. With `axes` set its world matrix is
// those axes with the node's position as translation; otherwise it is the
// node's own matrix. It may hold a HyperVoxel renderer, as objects do.
class ParticleOwner : public PerspectiveNode
{
public:
    ParticleOwner(float x = 0.0f, float y = 0.0f, float z = 0.0f) : PerspectiveNode(nullptr, TYPE_OBJECT, 1)
    {
        position[0].value = x;
        position[1].value = y;
        position[2].value = z;
    }

    HVObject* getHyperVoxels() override { return hyperVoxels.get(); }

    std::optional<Matrix> axes;
    std::unique_ptr<HVObject> hyperVoxels;

protected:
    Matrix computeWorld(double t, bool advanceClock) override
    {
        if (!axes)
            return PerspectiveNode::computeWorld(t, advanceClock);
        Matrix m = *axes;
        const Vector3 p = getPosition(t);
        m.m[12] = p.x;
        m.m[13] = p.y;
        m.m[14] = p.z;
        return m;
    }
};

// A renderer that keeps what it was handed.
class RecordingHyperVoxels : public HVObject
{
public:
    RecordingHyperVoxels() : HVObject(nullptr) {}

    void render(double t, std::span<const Particle> particles, Node* camera) override
    {
        calls.push_back({t, particles.data(), particles.size(), camera});
        int32_t alive = 0;
        for (const Particle& p : particles)
            alive += p.alive ? 1 : 0;
        aliveSeen.push_back(alive);
    }

    struct Call
    {
        double t;
        const Particle* particles;
        size_t count;
        Node* camera;
    };
    std::vector<Call> calls;
    std::vector<int32_t> aliveSeen;
};

// The floats of a record in a fixed order, for comparing bit patterns.
inline std::vector<float> recordFloats(const Particle& p)
{
    return {p.position.x,   p.position.y,     p.position.z,     p.velocity.x,  p.velocity.y,
            p.velocity.z,   p.lifeLeft,       p.motionFactor,   p.vortexFactor, p.thirdFactor};
}
