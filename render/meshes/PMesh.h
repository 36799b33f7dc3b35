#pragma once

#include "render/meshes/PolyMesh.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class File;

// A polygon mesh with progressive-mesh data: a face order and a per-vertex
// collapse map, read from the stream after the polygon data, and a face
// count chosen once a frame from how large the mesh appears on the screen.
// It builds and draws as a polygon mesh; the chosen count is kept for
// whoever reads it, and the draw stays the full one.
//
// Collapse data: unsigned 16-bit little-endian words: the minimum face
// count, the permutation length P, P permutation entries, the collapse-map
// length Q and Q collapse-map entries.
class PMesh : public PolyMesh
{
public:
    // The polygon mesh's arguments, then the stream positioned at the
    // collapse data, which is read at once.
    PMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons, std::vector<Vector3> pointArray,
          File& stream);
    ~PMesh() override;

    // Reads the collapse data from the stream's position. A stream that
    // ends early leaves both arrays empty and the minimum 0, and gives
    // false; the build then reports the data as wrong.
    bool readCollapseData(File& stream);
    // Builds as a polygon mesh; the first time, it also sets the full face
    // count to the polygons kept and reports (load errors) collapse data
    // that does not fit the mesh. True when the batches are ready.
    bool build(int32_t flag) override;
    // Starts the frame's measurement.
    void resetBounds() override;
    // Projects the box corners as every mesh does, and widens the frame's
    // screen extent by their projection.
    void transformBounds(const Matrix& m, Vector4 out[8]) const override;
    // Chooses the frame's face count, then draws as a polygon mesh.
    void render(double t, MeshOwner* object, Node* view, float distance) override;
    // The face count for the frame's screen extent, once a frame: full
    // detail scaled by the extent in quarters, at least the minimum (28 or
    // more) and at most full detail.
    void chooseFaceCount();

    // The lowest face count any choice gives, whatever the stream says.
    static constexpr int32_t LEAST_FACE_COUNT = 28;

    // Measured by `transformBounds` between two `resetBounds`: the smallest
    // w of a projected corner and the largest half extent of a projected
    // box in normalised device units (1 when the box reaches behind the
    // eye).
    mutable float nearestW = FLT_MAX;
    mutable float screenExtent = 0.0f;
    int32_t currentFaceCount = -1;
    int32_t minFaceCount = 0;
    // Polygons at full detail; set by the build.
    int32_t maxFaceCount = 0;
    std::vector<int32_t> facePermutation;
    std::vector<int32_t> collapseMap;

private:
    bool m_checked = false;
};
