// Generated objects read, bound and built into device buffers on the real
// GL backend: the digest of every batch's layout, vertex buffer and index
// buffer is pinned, so that work on the speed of the build cannot change a
// single byte of what it makes.
#include "BumpyObject.h"
#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "foundation/Md5.h"
#include "lightwave/LWObjectLoading.h"
#include "platform/window/Window.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/meshes/Subset.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// The hex MD5 of the batches of every layer's mesh, in order: per batch its
// surface's index, counts, formats and both buffers' bytes.
std::string batchDigest(const LWObjectFile& file, size_t* batches)
{
    Md5 md5;
    auto add = [&md5](uint32_t v) { md5.update(&v, sizeof v); };
    *batches = 0;
    for (const std::unique_ptr<Mesh>& layer : file.layers)
    {
        PolyMesh* mesh = layer ? layer->asPolyMesh() : nullptr;
        if (!mesh)
            continue;
        for (const std::unique_ptr<StaticSubset>& subset : mesh->subsets)
        {
            int32_t surface = -1;
            for (int32_t s = 0; s < file.surfaceCount(); ++s)
                if (file.surfaceAt(s) == subset->surface)
                    surface = s;
            add(uint32_t(surface));
            add(subset->numVertices);
            add(subset->primitiveCount);
            add(subset->indexFormat);
            add(subset->format ? subset->format->stride : 0);
            for (const auto& buffer : subset->vertexBuffers)
                if (buffer)
                {
                    add(buffer->length());
                    md5.update(buffer->contents(), buffer->length());
                }
            for (const auto& buffer : subset->indexBuffers)
                if (buffer)
                {
                    add(buffer->length());
                    md5.update(buffer->contents(), buffer->length());
                }
            ++*batches;
        }
    }
    uint8_t digest[16];
    md5.digest(digest);
    std::string hex;
    for (uint8_t b : digest)
    {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}
}

TEST(LWObjectBuildDigest, BuiltBuffersOfGeneratedObjectsStayTheSame)
{
    HeadlessEngine headless{1, 64, 48};
    ASSERT_TRUE(headless.ready()) << window::lastError();
    ReportCapture reports{REPORT_LOAD};
    const struct
    {
        uint32_t side;
        size_t batches;
        const char* digest;
    } cases[] = {
        {40, 13, "6c6f2e8e6f9f726b7c3615fafa67011e"},
        {130, 13, "22fa5e83139be8d3c27f450f71d907e3"},
        // Enough points for the smoothing to take several threads.
        {420, 13, "6949f9d513bd5c4742a7e0bc23c0f0e3"},
    };
    // The build welds and smooths on as many threads as the machine has; one
    // thread and three must give the same bytes.
    struct Limit
    {
        ~Limit() { PolyMesh::buildThreadLimit = 0; }
    } restore;
    for (const unsigned limit : {0u, 1u, 3u})
    {
        for (const auto& c : cases)
        {
            PolyMesh::buildThreadLimit = limit;
            TempDir dir;
            const std::string bytes = lwo::bumpyObject(c.side);
            std::ofstream(dir / "bumps.lwo", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            DiskFile disk((dir.path() + "/").c_str());
            Meta meta("digest", headless.engine.get());
            Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
            LWObjectFile* file = openLWObjectFile(*scene, &disk, "bumps.lwo");
            ASSERT_NE(file, nullptr) << c.side << " threads " << limit;
            for (const std::unique_ptr<Mesh>& layer : file->layers)
            {
                if (layer)
                {
                    ASSERT_TRUE(layer->build(1)) << c.side << " threads " << limit;
                }
            }
            size_t batches = 0;
            const std::string digest = batchDigest(*file, &batches);
            EXPECT_EQ(batches, c.batches) << c.side << " threads " << limit;
            EXPECT_EQ(digest, c.digest) << c.side << " threads " << limit;
        }
    }
}
