#pragma once

#include "render/meshes/Mesh.h"

#include <cstdint>

class MeshBone;
class TargetLink;

// Guide lines drawn with the fixed-function pipeline: a few coloured lines
// built on the stack at each render and drawn from memory with lighting
// off, in a world matrix of the kind's own. The world matrix of the
// effect parameters is the same afterwards.
class WiresMesh : public Mesh
{
public:
    using Mesh::Mesh;

    // The box from (−1, −1, −1) to (1, 1, 1), once; always ready.
    bool build(int32_t flag) override;
    void prepareVertices() override {}
    Vector3* getVertices(double) override { return points; }

    // Position and packed ARGB colour: the vertex format 0x42.
    struct LineVertex
    {
        float x, y, z;
        uint32_t color;
    };

protected:
    // Draws `lineCount` lines (two vertices each) in the world matrix `world`.
    void drawLines(const Matrix& world, const LineVertex* vertices, uint32_t lineCount);
};

// A three-axis cross, one unit each way in red, green and blue, at the
// position of the current world matrix and parallel to the world axes:
// the pivot of the interactive camera.
class CrossWiresMesh : public WiresMesh
{
public:
    using WiresMesh::WiresMesh;
    void render(double t, MeshOwner* object, Node* view, float distance) override;
};

// The outline of a skeleton bone in the bone's frame, sized by its rest
// length. The bone owns it and is what it draws.
class BoneWiresMesh : public WiresMesh
{
public:
    BoneWiresMesh(Engine* engine, MeshBone* bone) : WiresMesh(engine, nullptr), bone(bone) {}
    void render(double t, MeshOwner* object, Node* view, float distance) override;

    MeshBone* bone;
};

// A line from a node's pivot to the pivot of the node it is aimed at, in
// world space. The node owns it and gives the two ends.
class TargetWiresMesh : public WiresMesh
{
public:
    TargetWiresMesh(Engine* engine, TargetLink* node) : WiresMesh(engine, nullptr), node(node) {}
    void render(double t, MeshOwner* object, Node* view, float distance) override;

    TargetLink* node;
};
