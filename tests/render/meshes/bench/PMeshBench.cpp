/*
 * Times two separate things on a mesh without geometry: parsing collapse data out of an archive,
 * and transforming a bounding box by a perspective matrix. The archive is written once to a
 * temporary directory and then reread from its start in each iteration. The two bounds benchmarks
 * use the same box and matrix, so their times can be compared directly.
 */
#include "../../textures/fuzz/MemoryFile.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "foundation/Matrix.h"
#include "render/meshes/PMesh.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Reading progressive-mesh collapse data of the largest size (65 535
// permutation and 65 535 collapse-map entries) from an opened archive
// entry, and measuring a box against the plain projection of the corners.
namespace
{
constexpr int LENGTH = 65535;

struct Entry
{
    Entry()
    {
        std::vector<uint8_t> data;
        // Words are stored low byte first: 100 becomes the bytes 100, 0.
        auto word = [&](int v) {
            data.push_back(uint8_t(v));
            data.push_back(uint8_t(v >> 8));
        };
        word(100);
        for (int array = 0; array < 2; ++array)
        {
            word(LENGTH);
            // 7919 is odd, so the low 16 bits differ for each i: 0, 7919, 15838 and so on, with no
            // value repeated in an array.
            for (int i = 0; i < LENGTH; ++i)
                word((i * 7919) & 0xFFFF);
        }
        const std::string path = dir / "pm.sar";
        ArchiveWriter writer(new DiskFile(""));
        writer.openArchive(path.c_str());
        writer.create("crowd.pm");
        writer.write(data.data(), uint32_t(data.size()));
        writer.close();
        writer.finish();
        archive.openArchive(path.c_str());
        archive.open("crowd.pm");
    }

    // Declared before the archive so that it is destroyed after it, and the directory outlives the
    // open file.
    TempDir dir;
    ArchiveFile archive{new DiskFile("")};
};

std::unique_ptr<PMesh> emptyMesh()
{
    // The layout Entry writes at its smallest: the leading word and two array lengths of 0, with
    // no entries.
    const uint8_t zeros[6] = {};
    MemoryFile none(zeros, sizeof zeros);
    none.open("none");
    return std::make_unique<PMesh>(nullptr, nullptr, std::vector<MeshPolygon>{}, std::vector<Vector3>{}, none);
}

void BM_ReadCollapseDataFromArchiveEntry(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the archive is written only once.
    static Entry entry;
    auto mesh = emptyMesh();
    for (auto _ : state)
    {
        entry.archive.seek(0);
        if (!mesh->readCollapseData(entry.archive) || mesh->collapseMap.size() != size_t(LENGTH))
            state.SkipWithError("collapse data not read");
        benchmark::DoNotOptimize(mesh->collapseMap.data());
    }
}
BENCHMARK(BM_ReadCollapseDataFromArchiveEntry)->Unit(benchmark::kMicrosecond);

Matrix perspective()
{
    Matrix p{};
    p(0, 0) = p(1, 1) = 1.5f;
    p(2, 2) = 1.0f;
    p(2, 3) = 1.0f;
    // With w = z, depth is 1 - 0.1 / z. The box sits about 6 in front of the camera, so w stays
    // positive at all its corners.
    p(3, 2) = -0.1f;
    return Matrix::rotationY(0.3f) * Matrix::translation(0.5f, -0.2f, 6.0f) * p;
}

std::vector<Vector3> boxPoints()
{
    return {{-1.0f, -2.0f, -0.5f}, {1.5f, 2.0f, 0.5f}};
}

void BM_PMeshTransformBounds(benchmark::State& state)
{
    auto mesh = emptyMesh();
    // The temporary vector lives until the end of this statement, so the pointer is good only
    // during the call.
    mesh->computeBoundingSphere(boxPoints().data(), 2);
    const Matrix m = perspective();
    Vector4 out[8];
    for (auto _ : state)
    {
        mesh->transformBounds(m, out);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(mesh->screenExtent);
    }
}
BENCHMARK(BM_PMeshTransformBounds);

void BM_MeshTransformBounds(benchmark::State& state)
{
    auto mesh = emptyMesh();
    mesh->computeBoundingSphere(boxPoints().data(), 2);
    const Matrix m = perspective();
    Vector4 out[8];
    for (auto _ : state)
    {
        // The qualified name bypasses virtual dispatch, so the base version runs on the same
        // object.
        mesh->Mesh::transformBounds(m, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MeshTransformBounds);
}

BENCHMARK_MAIN();
