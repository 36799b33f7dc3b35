#pragma once

#include "render/meshes/MeshOwner.h"
#include "scene/PerspectiveNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class HVObject;
class Mesh;
class SoundChannel;
class Surface;

// One level of detail: the mesh shown from `switchDistance` on. The mesh
// belongs to its object file; it is null where its load failed, and every
// reader passes over such a level.
struct LODLevel
{
    Mesh* mesh = nullptr;
    float switchDistance = 0.0f;
    bool flag = true;
};

// A scene node that is drawn: meshes by level of detail, the drawing
// options of the scene file, an optional material override and an optional
// 3D sound that follows it. The scene decides whether the object is
// visible; the object draws itself, and its meshes read it as their owner.
class Object : public PerspectiveNode, public MeshOwner
{
public:
    // Bit of `shadowOptions`: the object receives shadows.
    static constexpr uint32_t RECEIVES_SHADOWS = 4;

    Object(SceneBase* scene, int32_t id);
    ~Object() override;

    HVObject* getHyperVoxels() override { return hyperVoxels.get(); }
    Matrix ownerMatrix(double t) override { return getMatrix(t); }
    uint32_t ownerShadowOptions() const override { return shadowOptions; }
    Mesh* ownerFirstMesh() override { return firstMesh(); }
    // The node caches, and the frame's bounds of the first mesh.
    void invalidate() override;
    // Builds the mesh of every level.
    virtual void buildMeshes();
    // Draws the object at t seen from the view: world transform, wires,
    // bones, its drawing options, the level of detail for the view's
    // distance and, when asked, its bounding box.
    virtual void render(double t, Node* view);
    // The deformation of the first mesh's bones (the first `PolyMesh::MAX_BONES`)
    // into the renderer's bone matrices.
    void updateBones(double t);

    // Inserts a level before the first whose distance is not smaller, so
    // levels ascend by distance and the newest of equal ones comes first.
    void addLOD(Mesh* mesh, float switchDistance);
    // The mesh of the first level; null without levels.
    Mesh* firstMesh() const { return lods.empty() ? nullptr : lods.front().mesh; }
    // The LightWave layer of the first level's mesh; −1 without one.
    int32_t layerIndex() const;
    // The mesh to show at a distance from the view: the level below the
    // first whose switch distance the distance reaches, counting down from
    // the farthest level, at most the renderer's `lodLimit` steps.
    Mesh* selectLOD(float distance) const;
    // Places the attached sound at the object: position and direction, an
    // all-round cone, and volume and range from the scale channels X, Y, Z.
    void updateSound(double t);
    // The first mesh's box in red lines, in the current world transform.
    void drawBoundingBox();
    // Takes over the HyperVoxel renderer, deleting the one it replaces.
    void setHyperVoxels(std::unique_ptr<HVObject> renderer);

    // LightWave shadow option bits.
    uint32_t shadowOptions = 7;
    // Fog is switched off while the object is drawn.
    bool noFog = false;
    // Drawn only with the renderer's `showHiddenObjects`, then always solid
    // and never hidden by occluders.
    bool hidden = false;
    // Passed to the effect switch "displacement".
    bool displacement = false;
    // Draws the particles of the emitters on this object.
    std::unique_ptr<HVObject> hyperVoxels;
    // Material override: a surface of the meta (not owned) whose colour
    // becomes `materialColour` whenever the object is drawn.
    Surface* materialSurface = nullptr;
    float materialColour[3] = {0.0f, 0.0f, 0.0f};
    // Kept for the scene reader.
    float objectSetting = 1.0f;
    // Ascending by switch distance.
    std::vector<LODLevel> lods;
    // The attached 3D sound, a channel of the engine's sound device that
    // the scene destroys with itself.
    SoundChannel* sound = nullptr;
};
