/*
 * Reads a mesh's progressive detail data and turns the mesh's size on screen into a face count.
 * The constructor takes the data from the stream once the base holds the polygons, and the first
 * build compares it with the polygons that remain, reporting a mismatch without stopping. In a
 * frame, resetBounds has to come before the transformBounds calls, whose largest extent
 * chooseFaceCount then reads. Building batches and drawing are left to PolyMesh.
 */
#include "render/meshes/PMesh.h"

#include "foundation/File.h"
#include "foundation/Matrix.h"
#include "foundation/Report.h"

#include <algorithm>
#include <cmath>

namespace
{
// One read for a whole array of little-endian 16-bit words; false when
// the stream ends first.
bool readWords(File& stream, std::vector<int32_t>& out, size_t count)
{
    // Counts come from 16-bit words, so at most 65535 entries, or 131070 bytes, are asked for
    // here.
    std::vector<uint8_t> bytes(2 * count);
    if (count && stream.read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        return false;
    out.resize(count);
    // Low byte first and unsigned: bytes 0x34, 0x12 give 0x1234, or 4660.
    for (size_t i = 0; i < count; ++i)
        out[i] = int32_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

bool readWord(File& stream, int32_t& out)
{
    uint8_t bytes[2];
    if (stream.read(bytes, 2) != 2)
        return false;
    out = int32_t(bytes[0] | bytes[1] << 8);
    return true;
}
}

PMesh::PMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons, std::vector<Vector3> pointArray,
             File& stream)
    : PolyMesh(engine, owner, std::move(polygons), std::move(pointArray))
{
    readCollapseData(stream);
}

PMesh::~PMesh() = default;

bool PMesh::readCollapseData(File& stream)
{
    int32_t minimum = 0, permutationLength = 0, collapseLength = 0;
    // The && chain keeps the stream order: each length is read before the array it sizes, and the
    // first failure stops the rest.
    const bool complete = readWord(stream, minimum) && readWord(stream, permutationLength) &&
                          readWords(stream, facePermutation, size_t(permutationLength)) &&
                          readWord(stream, collapseLength) && readWords(stream, collapseMap, size_t(collapseLength));
    if (!complete)
    {
        // Half-read data is no data: nothing of it is kept.
        facePermutation.clear();
        collapseMap.clear();
        minFaceCount = 0;
        return false;
    }
    minFaceCount = minimum;
    return true;
}

bool PMesh::build(int32_t flag)
{
    if (built)
        return true;
    if (!m_checked)
    {
        m_checked = true;
        // Drops undrawable polygons and recounts numVertices, so both comparisons below must
        // follow it. The call inside PolyMesh::build then returns at once.
        makeSubsets();
        // One permutation entry per face that is drawn.
        maxFaceCount = polygonCount();
        if (numVertices != int32_t(collapseMap.size()))
            reportError(REPORT_LOAD, formatStatic("wrong collapse map for %s", name.c_str()));
        if (maxFaceCount != int32_t(facePermutation.size()))
            reportError(REPORT_LOAD, formatStatic("wrong permutation for %s", name.c_str()));
    }
    return PolyMesh::build(flag);
}

void PMesh::resetBounds()
{
    PolyMesh::resetBounds();
    nearestW = FLT_MAX;
    screenExtent = 0.0f;
}

void PMesh::transformBounds(const Matrix& m, Vector4 out[8]) const
{
    // The corners as every mesh projects them, (x, y, z, 1) × m with the
    // same sums, here in line so that measuring costs little more.
    const float* e = m.m;
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    bool behind = false;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3& p = corners[i];
        Vector4& c = out[i];
        c.x = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
        c.y = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
        c.z = p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14];
        c.w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
        // Taken before the test below, so nearestW can be zero or negative.
        nearestW = std::min(nearestW, c.w);
        // A corner on or behind the eye's plane projects mirrored or to
        // infinity: the box then fills the view.
        if (!(c.w > 0.0f))
        {
            behind = true;
            continue;
        }
        const float rhw = 1.0f / c.w;
        const float x = c.x * rhw, y = c.y * rhw;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Normalised units span 2 across the view, hence the half: x from -0.5 to 0.25 gives 0.375.
    const float extent = behind ? 1.0f : std::max((maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    screenExtent = std::max(screenExtent, extent);
}

void PMesh::chooseFaceCount()
{
    if (detailChosen)
        return;
    const int32_t least = std::max(minFaceCount, LEAST_FACE_COUNT);
    float e = screenExtent;
    // Written negated so that a NaN extent also becomes 0.
    if (!(e > 0.0f))
        e = 0.0f;
    e = std::min(e, 1.0f);
    // Rounds down to a quarter: extent 0.6 gives 0.5, so 500 of 1000 faces; below 0.25 it gives 0
    // and the minimum applies.
    const float quarters = std::floor(e * 4.0f) * 0.25f;
    int32_t n = int32_t(quarters * float(maxFaceCount));
    // The cap comes last, so a mesh of 20 faces gets 20, not 28.
    n = std::min(std::max(n, least), maxFaceCount);
    currentFaceCount = n;
    detailChosen = 1;
}

void PMesh::render(double t, MeshOwner* object, Node* view, float distance)
{
    chooseFaceCount();
    PolyMesh::render(t, object, view, distance);
}
