#pragma once

#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "render/textures/Texture.h"
#include "scene/PerspectiveNode.h"
#include "scene/effects/FXEmitter.h"
#include "scene/effects/Particle.h"

#include <vector>

// The view of the HyperVoxel drawing tests: a perspective node looking
// along +z whose projection scales x and y by `zoom`, with the depth range
// of a fitted frame.
class HyperVoxelView : public PerspectiveNode
{
public:
    explicit HyperVoxelView(float zoom = 1.0f) : PerspectiveNode(nullptr, TYPE_CAMERA, 1), m_zoom(zoom)
    {
        sceneNear = 0.5f;
        sceneFar = 20.0f;
    }
    void updateProjection(double t) override
    {
        PerspectiveNode::updateProjection(t);
        projection(0, 0) = m_zoom;
        projection(1, 1) = m_zoom;
    }

private:
    float m_zoom;
};

// A texture of one white texel.
class WhiteTexture : public Texture
{
public:
    explicit WhiteTexture(Engine* engine) : Texture(engine, 0) { load(); }
    Texture* clone() const override { return nullptr; }
    void load() override
    {
        create("white", 0, 1, 1);
        writeLevel0({0xFFFFFFFF});
    }
};

// An emitter-sized pool with live records at the given places.
inline std::vector<Particle> poolWith(std::initializer_list<Vector3> positions, size_t first = 1)
{
    std::vector<Particle> pool(FXEmitter::MAX_PARTICLES);
    size_t i = first;
    for (const Vector3& p : positions)
    {
        pool[i].position = p;
        pool[i].alive = 1;
        ++i;
    }
    return pool;
}

// The smallest box around the pixels that differ from `background`;
// empty (count 0) when none do.
struct LitBox
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;

    int width() const { return count ? right - left + 1 : 0; }
    int height() const { return count ? bottom - top + 1 : 0; }
};

inline LitBox litBox(const FrameReadback& frame, uint32_t background)
{
    LitBox box;
    for (int y = 0; y < int(frame.height()); ++y)
        for (int x = 0; x < int(frame.width()); ++x)
            if (frame.rgb(x, y) != background)
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}
