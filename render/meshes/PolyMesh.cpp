#include "render/meshes/PolyMesh.h"

#include "foundation/File.h"
#include "foundation/HugePages.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/NormalSmoother.h"
#include "render/meshes/PolygonTriangulation.h"
#include "render/meshes/Subset.h"
#include "render/meshes/VertexWelder.h"
#include "render/textures/ImageTexture.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace
{
// Batch vertices go to a batch in pieces of this many, so the build never
// holds a second copy of a large surface's vertices.
constexpr size_t VERTEX_CHUNK = 4096;
// Points smoothed by one thread at least: below this many a thread costs
// more than it saves.
constexpr size_t POINTS_PER_THREAD = 1u << 16;
constexpr unsigned MAX_THREADS = 8;
// A batch's triangles are welded in blocks of this many: the build thread
// makes a block's corner vertices, the workers weld them, each the corners
// of its share of the points, and the build thread numbers the result.
constexpr size_t WELD_BLOCK = 4096;
// Blocks between the one being made and the one being numbered.
constexpr size_t WELD_RING = 4;
// Corners welded by one thread at least.
constexpr size_t CORNERS_PER_WELD_THREAD = 1u << 14;

// Threads for `work` items at `perThread` or more each.
unsigned threadsFor(size_t work, size_t perThread)
{
    unsigned most = std::min(std::max(1u, std::thread::hardware_concurrency()), MAX_THREADS);
    if (const unsigned limit = PolyMesh::buildThreadLimit.load(std::memory_order_relaxed); limit > 0)
        most = std::min(most, limit);
    return unsigned(std::clamp<size_t>(most, 1, std::max<size_t>(1, work / perThread)));
}

// The thread that welds the corners at a point. A corner welds only with
// corners at its own point, so each thread welds its points' corners on its
// own, in corner order, with the same result as one welder for all. The
// points are spread by a hash because a block's corners lie at nearby
// points.
uint8_t weldPartOf(uint32_t point, unsigned parts)
{
    return uint8_t((uint64_t(point * 0x9E3779B1u) * parts) >> 32);
}
}

// What one build works on: per polygon its face normal and first corner;
// per polygon corner, numbered in polygon order, its smoothed normal; three
// corner indices, a surface and a polygon per triangle. The rest of a corner's vertex (texture coordinates, colour,
// bone weights) is worked out when its batch takes it, one polygon at a
// time, so that the build never holds a full vertex per corner.
struct PolyMesh::BuildData
{
    std::vector<Vector3> faceNormals;
    std::vector<uint32_t> firstVertex;
    std::vector<Vector3> normals;
    std::vector<uint32_t> indices;
    std::vector<int32_t> triangleSurfaces;
    std::vector<uint32_t> trianglePolygons;
    // The rest data of the weighting bones, the weights' exponent.
    std::vector<BoneRestData> bones;
    double boneExponent = 0.0;
};

std::atomic<unsigned> PolyMesh::buildThreadLimit{0};

PolyMesh::PolyMesh(Engine* engine, LWObjectFile* owner, std::vector<MeshPolygon> polygons,
                   std::vector<Vector3> pointArray)
    : Mesh(engine, owner), pointArray(std::move(pointArray)), polygons(std::move(polygons))
{
    numVertices = pointCount();
}

PolyMesh::~PolyMesh() = default;

void PolyMesh::prepareVertices()
{
    if (points)
        return;
    prepare();
    points = pointArray.data();
}

void PolyMesh::prepare()
{
    computeBoundingSphere(pointArray.data(), pointArray.size());
}

Surface* PolyMesh::surfaceAt(int32_t index) const
{
    return owner ? owner->surfaceAt(index) : nullptr;
}

bool PolyMesh::build(int32_t)
{
    if (built)
        return true;
    makeSubsets();
    built = 1;
    for (const std::unique_ptr<StaticSubset>& subset : subsets)
        if (!subset->built && !subset->build())
            built = 0;
    return built;
}

bool SemiRegMesh::build(int32_t)
{
    if (!built)
    {
        makeSubsets();
        built = 1;
    }
    return true;
}

void PolyMesh::makeSubsets()
{
    if (m_subsetsMade)
        return;
    m_subsetsMade = true;
    numVertices = 0;
    prepareVertices();
    prepare();
    removeDegeneratePolygons();

    BuildData data;
    reserveHugePages(data.faceNormals, polygons.size());
    reserveHugePages(data.firstVertex, polygons.size() + 1);
    uint32_t first = 0;
    for (const MeshPolygon& polygon : polygons)
    {
        Vector3 n = polygonNormal(polygon);
        n.normalize();
        data.faceNormals.push_back(n);
        data.firstVertex.push_back(first);
        first += polygon.cornerCount();
    }
    data.firstVertex.push_back(first);

    triangulate(data);
    smoothNormals(data);
    if (!bones.empty())
        prepareBoneWeights(data.bones, data.boneExponent);
    createSubsets(data);
}

void PolyMesh::removeDegeneratePolygons()
{
    const uint32_t available = uint32_t(pointArray.size());
    size_t kept = 0;
    numVertices = 0;
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        MeshPolygon& polygon = polygons[i];
        if (polygon.polygonIndex < 0)
            polygon.polygonIndex = int32_t(i);
        // The loader does not check the indices; a polygon whose surface or
        // points do not exist could be drawn by no batch.
        const bool drawable =
            polygon.cornerCount() >= 3 && surfaceAt(polygon.surfaceIndex) &&
            std::all_of(polygon.indices.begin(), polygon.indices.end(), [&](uint32_t p) { return p < available; });
        if (!drawable)
            continue;
        polygon.mesh = this;
        numVertices += int32_t(polygon.cornerCount());
        if (kept != i)
            polygons[kept] = std::move(polygon);
        ++kept;
    }
    polygons.resize(kept);
}

void PolyMesh::triangulate(BuildData& data) const
{
    size_t triangles = 0;
    for (const MeshPolygon& polygon : polygons)
        triangles += 2 * (polygon.cornerCount() - 2);
    reserveHugePages(data.indices, 3 * triangles);
    reserveHugePages(data.triangleSurfaces, triangles);
    reserveHugePages(data.trianglePolygons, triangles);
    uint32_t current = 0;
    auto append = [&](uint32_t a, uint32_t b, uint32_t c, int32_t surface) {
        data.indices.insert(data.indices.end(), {a, b, c});
        data.triangleSurfaces.push_back(surface);
        data.trianglePolygons.push_back(current);
    };
    for (size_t p = 0; p < polygons.size(); ++p)
    {
        const MeshPolygon& polygon = polygons[p];
        const Surface* surface = surfaceAt(polygon.surfaceIndex);
        current = uint32_t(p);
        // A back-surface index without a surface counts as none: the front
        // still draws.
        const int32_t back = surfaceAt(surface->backSurfaceIndex) ? surface->backSurfaceIndex : -1;
        const uint32_t first = data.firstVertex[p];
        const std::vector<int> local = triangulatePolygon(polygon);
        for (size_t k = 0; k + 2 < local.size(); k += 3)
        {
            const uint32_t a = first + uint32_t(local[k]), b = first + uint32_t(local[k + 1]),
                           c = first + uint32_t(local[k + 2]);
            append(a, b, c, polygon.surfaceIndex);
            if (back >= 0)
                append(c, b, a, back);
            else if (surface->doubleSided)
                append(c, b, a, polygon.surfaceIndex);
        }
    }
}

void PolyMesh::smoothNormals(BuildData& data) const
{
    // The corners at each point, in corner order, with their polygons:
    // offsets into one list.
    const size_t corners = data.firstVertex.back();
    std::vector<uint32_t> start;
    reserveHugePages(start, pointArray.size() + 1);
    start.resize(pointArray.size() + 1);
    for (const MeshPolygon& polygon : polygons)
        for (uint32_t point : polygon.indices)
            ++start[point + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<uint32_t> atPoint, polygonAt;
    reserveHugePages(atPoint, corners);
    reserveHugePages(polygonAt, corners);
    atPoint.resize(corners);
    polygonAt.resize(corners);
    {
        std::vector<uint32_t> next;
        reserveHugePages(next, pointArray.size());
        next.assign(start.begin(), start.end() - 1);
        for (size_t p = 0; p < polygons.size(); ++p)
            for (uint32_t c = 0; c < polygons[p].cornerCount(); ++c)
            {
                const uint32_t k = next[polygons[p].indices[c]]++;
                atPoint[k] = data.firstVertex[p] + c;
                polygonAt[k] = uint32_t(p);
            }
    }
    reserveHugePages(data.normals, corners);
    data.normals.resize(corners);

    // Each point's corners are smoothed on their own, so the points split
    // into ranges that threads take in any order with the same result.
    auto smoothRange = [&](size_t firstPoint, size_t lastPoint) {
        NormalSmoother smoother;
        std::vector<NormalSmoother::Corner> around;
        std::vector<Vector3> sums;
        for (size_t point = firstPoint; point < lastPoint; ++point)
        {
            const uint32_t begin = start[point], end = start[point + 1];
            if (begin == end)
                continue;
            around.clear();
            for (uint32_t k = begin; k < end; ++k)
            {
                const uint32_t p = polygonAt[k];
                around.push_back({data.faceNormals[p], surfaceAt(polygons[p].surfaceIndex)->smoothingCosine});
            }
            sums.resize(around.size());
            smoother.smooth(around, sums);
            for (uint32_t k = begin; k < end; ++k)
            {
                Vector3 n = sums[k - begin];
                n.normalize();
                data.normals[atPoint[k]] = n;
            }
        }
    };
    const size_t points = pointArray.size();
    const unsigned threads = threadsFor(points, POINTS_PER_THREAD);
    if (threads <= 1)
    {
        smoothRange(0, points);
        return;
    }
    // Running out of memory in a thread ends the build as it would here.
    std::atomic<bool> outOfMemory{false};
    auto guarded = [&](size_t from, size_t to) {
        try
        {
            smoothRange(from, to);
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
    {
        const size_t from = points * t / threads, to = points * (t + 1) / threads;
        try
        {
            workers.emplace_back(guarded, from, to);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: this one smooths the range itself.
            smoothRange(from, to);
        }
    }
    guarded(0, points / threads);
    for (std::thread& worker : workers)
        worker.join();
    if (outOfMemory)
        throw std::bad_alloc();
}

void PolyMesh::makeCornerVertices(const BuildData& data, uint32_t p, std::vector<PolyMeshVertex>& out)
{
    const MeshPolygon& polygon = polygons[p];
    const uint32_t first = data.firstVertex[p];
    const size_t base = out.size();
    out.resize(base + polygon.cornerCount());
    const std::span<PolyMeshVertex> corners(out.data() + base, polygon.cornerCount());
    for (uint32_t c = 0; c < polygon.cornerCount(); ++c)
    {
        PolyMeshVertex& v = corners[c];
        v.position = pointArray[polygon.indices[c]];
        v.normal = data.normals[first + c];
        v.polygon = int32_t(p);
        v.sharedVertex = int32_t(polygon.indices[c]);
    }
    Surface* surface = surfaceAt(polygon.surfaceIndex);
    surface->computeTexCoords(layerNumber, data.faceNormals[p], polygon, corners, 0);
    surface->computeVertexColors(layerNumber, polygon, corners, 0);
    if (!data.bones.empty())
        weighVertices(data.bones, data.boneExponent, corners);
}

// One block of a batch's triangles on its way through the weld: the
// vertices of its polygons' corners; per corner its vertex among them and
// the thread that welds it; per thread, the vertices of its welder that its
// corners weld to, in corner order.
struct PolyMesh::WeldBlock
{
    std::vector<PolyMeshVertex> vertices;
    std::vector<uint32_t> at;
    std::vector<uint8_t> part;
    std::vector<std::vector<uint32_t>> welded;
};

void PolyMesh::createSubsets(BuildData& data)
{
    // The triangles of each surface, in triangle order.
    const size_t surfaceCount = owner ? size_t(owner->surfaceCount()) : 0;
    std::vector<uint32_t> start(surfaceCount + 1, 0);
    for (int32_t s : data.triangleSurfaces)
        ++start[size_t(s) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    // Where one surface has every triangle, its list is the triangles in
    // order and is not made.
    const size_t triangles = data.triangleSurfaces.size();
    const bool oneSurface = std::adjacent_find(start.begin(), start.end(), [triangles](uint32_t a, uint32_t b) {
                                return b - a == triangles;
                            }) != start.end();
    std::vector<uint32_t> bySurface;
    if (!oneSurface)
    {
        reserveHugePages(bySurface, triangles);
        bySurface.resize(triangles);
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (size_t t = 0; t < data.triangleSurfaces.size(); ++t)
            bySurface[next[size_t(data.triangleSurfaces[t])]++] = uint32_t(t);
    }

    // The surfaces' triangle lists are all made; the triangles' surfaces are
    // no longer needed.
    std::vector<int32_t>().swap(data.triangleSurfaces);

    // The blocks the welds work through, kept from one batch to the next.
    WeldBlock ring[WELD_RING];

    for (size_t s = 0; s < surfaceCount; ++s)
    {
        const uint32_t begin = start[s], end = start[s + 1];
        if (begin == end)
            continue;
        Surface* surface = surfaceAt(int32_t(s));
        auto subset = std::make_unique<StaticSubset>(engine, this, surface);
        // Room for the most the batch can take, so that its lists never
        // move while they grow; pages not written take no memory.
        reserveHugePages(subset->indices, 3 * size_t(end - begin));
        if (subset->format)
            reserveHugePages(subset->vertexData, 3 * size_t(end - begin) * subset->format->stride);
        weldSurface(data, surface, oneSurface ? nullptr : bySurface.data() + begin, end - begin, *subset, ring);
        if (subset->indices.empty())
            continue;
        subsets.push_back(std::move(subset));
    }
}


void PolyMesh::makeWeldBlock(const BuildData& data, const uint32_t* triangles, size_t first, size_t count,
                             unsigned parts, WeldBlock& block)
{
    block.vertices.clear();
    block.at.resize(3 * count);
    block.part.resize(3 * count);
    // A polygon's triangles follow one another: its corners' vertices are
    // made once for them all.
    uint32_t polygon = UINT32_MAX;
    size_t base = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const uint32_t t = triangles ? triangles[k] : uint32_t(first + k);
        if (data.trianglePolygons[t] != polygon)
        {
            polygon = data.trianglePolygons[t];
            base = block.vertices.size();
            makeCornerVertices(data, polygon, block.vertices);
        }
        for (size_t i = 0; i < 3; ++i)
        {
            const uint32_t corner = data.indices[3 * size_t(t) + i];
            block.at[3 * k + i] = uint32_t(base + corner - data.firstVertex[polygon]);
            block.part[3 * k + i] = weldPartOf(polygons[polygon].indices[corner - data.firstVertex[polygon]], parts);
        }
    }
}

void PolyMesh::weldSurface(const BuildData& data, Surface* surface, const uint32_t* triangles, size_t count,
                           StaticSubset& subset, WeldBlock* ring)
{
    const unsigned threads = threadsFor(3 * count, CORNERS_PER_WELD_THREAD);
    const size_t blocks = (count + WELD_BLOCK - 1) / WELD_BLOCK;
    // This thread makes the blocks and numbers the welded ones in order;
    // the workers weld them in between, each its part of every block, as
    // soon as it is made. A block's place in the ring (`WELD_RING` of
    // them) is made again once it is numbered.
    std::atomic<unsigned> weldedParts[WELD_RING] = {};
    std::atomic<size_t> madeBlocks{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfMemory{false};
    std::vector<std::unique_ptr<VertexWelder>> welders;
    auto weldPart = [&](WeldBlock& block, unsigned t) {
        try
        {
            VertexWelder& welder = *welders[t];
            std::vector<uint32_t>& welded = block.welded[t];
            welded.clear();
            for (size_t c = 0; c < block.part.size(); ++c)
                if (block.part[c] == t)
                    welded.push_back(welder.weld(block.vertices[block.at[c]]));
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
    };
    auto work = [&](unsigned t) {
        for (size_t b = 0; b < blocks; ++b)
        {
            size_t made = madeBlocks.load(std::memory_order_acquire);
            while (made <= b && !stop.load(std::memory_order_acquire))
            {
                madeBlocks.wait(made, std::memory_order_acquire);
                made = madeBlocks.load(std::memory_order_acquire);
            }
            if (stop.load(std::memory_order_acquire))
                return;
            weldPart(ring[b % WELD_RING], t);
            weldedParts[b % WELD_RING].fetch_add(1, std::memory_order_acq_rel);
            weldedParts[b % WELD_RING].notify_one();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // The workers' welding takes less than the making and numbering here:
    // they are as many as the threads the batch is worth, this one aside.
    for (unsigned t = 0; t < threads && threads > 1; ++t)
    {
        try
        {
            workers.emplace_back(work, t);
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    // However the build ends, the workers leave and are joined.
    struct Finish
    {
        std::atomic<size_t>& madeBlocks;
        std::atomic<bool>& stop;
        std::vector<std::thread>& workers;
        ~Finish()
        {
            stop = true;
            madeBlocks.fetch_add(1);
            madeBlocks.notify_all();
            for (std::thread& worker : workers)
                worker.join();
        }
    } finish{madeBlocks, stop, workers};

    const unsigned parts = std::max<unsigned>(1, unsigned(workers.size()));
    // Per part: its welder's vertices numbered among the batch's.
    std::vector<std::vector<uint32_t>> numbers(parts);
    for (unsigned t = 0; t < parts; ++t)
    {
        welders.push_back(std::make_unique<VertexWelder>(surface->numActiveLayers, 3 * count / parts));
        reserveHugePages(numbers[t], 3 * count / parts / 4 + 16);
    }
    for (size_t b = 0; b < WELD_RING; ++b)
        ring[b].welded.resize(parts);
    uint32_t made = 0;
    std::vector<PolyMeshVertex> chunk;
    auto number = [&](WeldBlock& block) {
        size_t next[MAX_THREADS] = {};
        for (size_t c = 0; c < block.part.size(); c += 3)
        {
            uint32_t batch[3];
            for (size_t i = 0; i < 3; ++i)
            {
                const uint8_t part = block.part[c + i];
                std::vector<uint32_t>& numbered = numbers[part];
                const uint32_t w = block.welded[part][next[part]++];
                if (w == numbered.size())
                {
                    numbered.push_back(made++);
                    chunk.push_back(block.vertices[block.at[c + i]]);
                    if (chunk.size() == VERTEX_CHUNK)
                    {
                        subset.addVertices(chunk.data(), int32_t(chunk.size()));
                        chunk.clear();
                    }
                }
                batch[i] = numbered[w];
            }
            // Corners that weld together leave no triangle.
            if (batch[0] != batch[1] && batch[1] != batch[2] && batch[0] != batch[2])
                subset.addTriangles(batch, 3);
        }
    };
    auto make = [&](size_t b) {
        const size_t first = b * WELD_BLOCK;
        makeWeldBlock(data, triangles ? triangles + first : nullptr, first, std::min(WELD_BLOCK, count - first), parts,
                      ring[b % WELD_RING]);
    };

    if (workers.empty())
    {
        for (size_t b = 0; b < blocks; ++b)
        {
            make(b);
            weldPart(ring[b % WELD_RING], 0);
            if (outOfMemory)
                throw std::bad_alloc();
            number(ring[b % WELD_RING]);
        }
    }
    else
    {
        size_t numbered = 0;
        // Numbers the next block, once its parts are welded; or without
        // waiting, only when they are.
        auto numberNext = [&](bool wait) {
            std::atomic<unsigned>& welded = weldedParts[numbered % WELD_RING];
            unsigned done = welded.load(std::memory_order_acquire);
            if (!wait && done < parts)
                return false;
            while (done < parts)
            {
                welded.wait(done, std::memory_order_acquire);
                done = welded.load(std::memory_order_acquire);
            }
            if (outOfMemory)
                throw std::bad_alloc();
            number(ring[numbered % WELD_RING]);
            ++numbered;
            return true;
        };
        for (size_t b = 0; b < blocks; ++b)
        {
            while (numbered + WELD_RING <= b)
                numberNext(true);
            make(b);
            weldedParts[b % WELD_RING].store(0, std::memory_order_relaxed);
            madeBlocks.store(b + 1, std::memory_order_release);
            madeBlocks.notify_all();
            while (numbered < b && numberNext(false))
            {
            }
        }
        while (numbered < blocks)
            numberNext(true);
    }
    subset.addVertices(chunk.data(), int32_t(chunk.size()));
}

namespace
{
// Below this times the strength, distance^e counts as zero: the weight is
// then the largest float instead of a division by (almost) nothing.
constexpr double NEAR_ZERO = 2.938736052218037e-39;

// Distance from v to the bone's segment from its start along its axis.
double boneDistance(const Vector3& v, const BoneRestData& bone)
{
    const Vector3 w = v - bone.position;
    const Vector3& d = bone.direction;
    const double along = double(w.x) * d.x + double(w.y) * d.y + double(w.z) * d.z;
    const double axisLength = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    if (along < 0.0 || axisLength == 0.0)
        return w.lengthOf();
    const Vector3 u = v - (bone.position + d * bone.length);
    if (double(u.x) * d.x + double(u.y) * d.y + double(u.z) * d.z > 0.0)
        return u.lengthOf();
    return w.cross(d).lengthOf() / axisLength;
}

double boneWeight(double distance, double exponent, const BoneRestData& bone)
{
    const double strength = (bone.scaleStrength ? double(bone.length) : 1.0) * bone.strength;
    if (bone.limitedRange)
    {
        // Without a positive outer limit there is no ramp: full strength
        // inside the inner limit, nothing outside.
        if (!(bone.outer > 0.0f))
            return distance < bone.inner ? strength : 0.0;
        double weight = (bone.outer - distance) / bone.outer;
        if (distance > bone.outer)
            weight = 0.0;
        if (distance < bone.inner)
            weight = strength;
        return weight;
    }
    const double scaled = std::pow(distance, exponent);
    if (scaled <= strength * NEAR_ZERO)
        return FLT_MAX;
    return strength / scaled;
}

struct BoneWeight
{
    uint8_t bone;
    double weight;
};

// Descending weight, bones in list order among equals; a weight that is not
// a number counts as the weakest.
bool stronger(const BoneWeight& a, const BoneWeight& b)
{
    if (std::isnan(b.weight))
        return !std::isnan(a.weight);
    return a.weight > b.weight;
}

// The kept weights made to sum to 1, in double: infinite weights share it;
// a sum that is not positive (or not a number) gives it all to the
// strongest bone.
void normalise(BoneWeight* kept, int count)
{
    int infinite = 0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        infinite += std::isinf(kept[i].weight) && kept[i].weight > 0.0;
        sum += kept[i].weight;
    }
    bool representable = true;
    for (int i = 0; i < count; ++i)
    {
        double& w = kept[i].weight;
        if (infinite > 0)
            w = std::isinf(w) && w > 0.0 ? 1.0 / infinite : 0.0;
        else if (!(sum > 0.0))
            w = i == 0 ? 1.0 : 0.0;
        else
            w /= sum;
        representable = representable && std::fabs(w) <= FLT_MAX;
    }
    // Weights of both signs that almost cancel can leave ratios no float
    // holds: then, too, the strongest bone takes it all.
    if (!representable)
        for (int i = 0; i < count; ++i)
            kept[i].weight = i == 0 ? 1.0 : 0.0;
}
}

void PolyMesh::computeBoneWeights(std::span<PolyMeshVertex> vertices)
{
    std::vector<BoneRestData> rest;
    double exponent = 0.0;
    prepareBoneWeights(rest, exponent);
    if (!rest.empty())
        weighVertices(rest, exponent, vertices);
}

void PolyMesh::prepareBoneWeights(std::vector<BoneRestData>& rest, double& exponent)
{
    const int count = int(std::min<size_t>(bones.size(), MAX_BONES));
    weightsPerVertex = std::min<int32_t>(int32_t(bones.size()), MAX_WEIGHTS);
    // 2^(code − 1): codes 0, 1, 2 give the square root, the distance and
    // its square.
    exponent = std::ldexp(1.0, int(std::clamp<int64_t>(int64_t(boneFalloff) - 1, -1100, 1100)));
    rest.clear();
    for (int i = 0; i < count; ++i)
        rest.push_back(bones[size_t(i)]->restData(0.0));
}

void PolyMesh::weighVertices(const std::vector<BoneRestData>& rest, double exponent,
                             std::span<PolyMeshVertex> vertices) const
{
    const int count = int(rest.size());
    BoneWeight weights[MAX_BONES];
    for (PolyMeshVertex& v : vertices)
    {
        for (int i = 0; i < count; ++i)
            weights[i] = {uint8_t(i), boneWeight(boneDistance(v.position, rest[size_t(i)]), exponent, rest[size_t(i)])};
        std::stable_sort(weights, weights + count, stronger);
        normalise(weights, weightsPerVertex);
        for (int k = 0; k < MAX_WEIGHTS; ++k)
        {
            const bool kept = k < weightsPerVertex;
            v.boneIndices[k] = kept ? weights[k].bone : 0;
            v.boneWeights[k] = kept ? float(weights[k].weight) : 0.0f;
        }
    }
}

Texture* findOrLoadImageTexture(Engine* engine, const File& source, std::vector<std::unique_ptr<Texture>>& list,
                                const std::string& name)
{
    for (const std::unique_ptr<Texture>& texture : list)
        if (texture && texture->name == name)
            return texture.get();
    auto texture = std::make_unique<ImageTexture>(engine);
    const std::unique_ptr<File> file(source.clone());
    // A texture whose file cannot be read goes again at once.
    if (!file || !texture->setFile(name.c_str(), *file, true))
        return nullptr;
    texture->setFlags(texture->flags | TEXTURE_STAGED);
    texture->load();
    list.push_back(std::move(texture));
    return list.back().get();
}

float triangleArea2D(const float a[2], const float b[2], const float c[2])
{
    const auto distance = [](const float p[2], const float q[2]) {
        return std::hypot(double(q[0]) - double(p[0]), double(q[1]) - double(p[1]));
    };
    const double ab = distance(a, b), bc = distance(b, c), ca = distance(c, a);
    const double s = (ab + bc + ca) * 0.5;
    // Rounding takes the product below 0 for some points on one line.
    return float(std::sqrt(std::max(0.0, s * (s - ab) * (s - bc) * (s - ca))));
}

int32_t dominantAxis(const Vector3& v)
{
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    if (x >= y && x >= z)
        return 1;
    if (y >= x && y >= z)
        return 2;
    return 0;
}

Vector3 triangleNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return (b - a).cross(c - a);
}
