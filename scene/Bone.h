#pragma once

#include "render/meshes/MeshBone.h"
#include "render/meshes/WiresMesh.h"
#include "scene/PerspectiveNode.h"

#include <memory>

// A skeleton node of an object: an animated node with a rest pose. Bones
// form their own parent chain, apart from the general node parent. A bone
// deforms the mesh that holds it (which owns it) and draws its outline as
// the node's extra wire mesh.
class Bone : public PerspectiveNode, public MeshBone
{
public:
    // The id packs the two numbers as b × 65536 + a, wrapping in 32 bits
    // (unsigned arithmetic: a huge bone count must not overflow).
    // The bone draws on its scene's renderer, so its outline gets that
    // engine from the start.
    Bone(SceneBase* scene, int32_t a, int32_t b);
    ~Bone() override;

    // The start, axis and reach of the rest pose in the object's space.
    BoneRestData restData(double t) override;
    Matrix boneMatrix(double t) override { return getMatrix(t); }

    // The rest matrices are not part of the node caches: `invalidate` leaves
    // them valid, and a loader that changes the rest fields clears `restValid`.
    void updateRestMatrix(double t);
    const Matrix* getInvRestMatrix(double t);

    // Rest position relative to the parent bone.
    Vector3 restPosition{0.0f, 0.0f, 0.0f};
    // Rest rotation angles about X, Y and Z, radians.
    float restRotation[3] = {0.0f, 0.0f, 0.0f};
    float restLength = 1.0f;
    // Influence settings as the scene file gives them.
    float strength = 1.0f;
    bool scaleStrength = false;
    bool limitedRange = false;
    float minRange = 0.0f;
    float maxRange = 1.0f;
    Bone* parentBone = nullptr;
    // Rest matrix in the object's space, and its inverse.
    Matrix restWorld = Matrix::identity();
    Matrix invRestWorld = Matrix::identity();
    bool restValid = false;
    bool invRestValid = false;

protected:
    // The local matrix (no clock, no node parent) on the parent bone's world.
    Matrix computeWorld(double t, bool advanceClock) override;

private:
    std::unique_ptr<BoneWiresMesh> m_wires;
    // Set while the rest matrix is being built, so a cycle of parent bones
    // ends instead of recursing for ever.
    bool m_restBuilding = false;
};
