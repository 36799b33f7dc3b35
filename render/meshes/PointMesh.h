#pragma once

#include "foundation/Vector.h"
#include "platform/gfx/Buffer.h"
#include "render/meshes/Mesh.h"
#include "render/meshes/SubsetVertexFormat.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A cloud of points drawn as short screen-space streaks: each point is a
// line from where it is projected this frame (opaque white) to where it was
// projected the last time the same view was drawn (transparent black), so
// moving points trail a one-frame streak and still ones show one pixel.
// The points are projected on the processor into pretransformed vertices
// every frame and drawn as one indexed line list with the render states
// and textures of the first surface of the owner's table.
class PointMesh : public Mesh
{
public:
    // The vertex format XYZRHW | DIFFUSE | TEX1: pixels of the target.
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t VERTEX_FVF = 0x144;

    // Takes the points over.
    PointMesh(Engine* engine, LWObjectFile* owner, std::vector<Vector3> points);
    ~PointMesh() override;

    // Computes the bounds and makes, on every device, the index buffer (0,
    // 1, 2, … for the line list) and the vertex buffer with the streaks'
    // colours. False while a buffer could not be made (the next call tries
    // again); without points there is nothing to make.
    bool build(int32_t flag) override;
    void prepareVertices() override {}
    // Projects the points through world × view × projection into the
    // current viewport and draws the streaks of the points in front of the
    // eye. Each view node and stereo eye keeps its own last positions.
    void render(double t, MeshOwner* object, Node* view, float distance) override;
    Vector3* getVertices(double) override { return points; }

    // The box over the points and the sphere around it.
    void computeBounds();
    // The render's first half: projects the points for the view and eye
    // being drawn and writes their streaks into the current device's
    // buffer. Returns the number of streaks written; 0 when there is
    // nothing to draw (no device, buffer or first surface, or no point in
    // front of the eye).
    uint32_t writeStreaks(Node* view);

    int32_t pointCount() const { return int32_t(pointPositions.size()); }

    std::vector<Vector3> pointPositions;

private:
    // Where a point was drawn last: pixel x, y, depth and 1 ÷ w; rhw 0
    // when it was not drawn (its next streak starts at its head).
    struct ScreenPoint
    {
        float x, y, z, rhw;
    };
    // The last positions of one view node and eye.
    using ViewKey = std::pair<const Node*, int32_t>;

    // Writes the streaks of the points in front of the eye, first to last,
    // and returns their number.
    uint32_t projectPoints(Vertex* out, std::vector<ScreenPoint>& previous, const Matrix& m,
                          const gfx::Viewport& viewport) const;

    std::map<ViewKey, std::vector<ScreenPoint>> m_previousScreen;
    // One of each per device of the engine, by device index.
    std::vector<DeviceRef<gfx::VertexBuffer>> m_vertexBuffers;
    std::vector<DeviceRef<gfx::IndexBuffer>> m_indexBuffers;
};
