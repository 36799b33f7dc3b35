/*
 * Stands in for the content loader so that tests get object files without touching a disk.
 * Constructing the object installs it as the current loader, and destroying it puts the earlier
 * one back. A layer request is noted in requests, then goes through openObjectFile, which finds
 * the file in the scene's meta or builds it there from cube. Meshes and files belong to the meta,
 * so the returned pointers are borrowed.
 */
#pragma once

#include "foundation/Vector.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/ContentLoader.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A content loader that serves every object file whose name ends in ".lwo"
// from memory: layers 0 to 15, each a unit cube of 8 points and 6 quads
// named after the file. The files go into the scene's meta, as the
// real loader's do. It records every layer asked for.
class LwsFakeLoader : public ContentLoader
{
public:
    // Installing hands back the loader that was current. Nested fakes must therefore be destroyed
    // in reverse order, or an outdated pointer is reinstalled.
    LwsFakeLoader() : m_previous(installContentLoader(this)) {}
    ~LwsFakeLoader() override { installContentLoader(m_previous); }
    LwsFakeLoader(const LwsFakeLoader&) = delete;
    LwsFakeLoader& operator=(const LwsFakeLoader&) = delete;

    LWObjectFile* openObjectFile(Scene& scene, File*, const std::string& fileName) override
    {
        Meta* meta = scene.meta;
        if (!meta || fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".lwo") != 0)
            return nullptr;
        // A second request for the same name gets the same file, and so the same mesh pointers.
        if (LWObjectFile* known = meta->findObjectFile(fileName))
            return known;
        auto file = std::make_unique<LWObjectFile>(meta, fileName);
        for (int32_t layer = 0; layer < 16; ++layer)
            file->layers.push_back(cube(file.get(), fileName, layer));
        meta->objectFiles.push_back(std::move(file));
        // The unique_ptr was moved from above and is now null, so the pointer has to come from the
        // list.
        return meta->objectFiles.back().get();
    }

    Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName, int32_t layer) override
    {
        // Noted before the checks, so requests that fail are recorded too.
        requests.emplace_back(fileName, layer);
        LWObjectFile* file = openObjectFile(scene, source, fileName);
        // The sign is tested before the cast, since -1 as size_t would be a huge index.
        if (!file || layer < 0 || size_t(layer) >= file->layers.size())
            return nullptr;
        return file->layers[size_t(layer)].get();
    }

    bool loadScene(const std::string&, Scene&, File*, LoadingProgress*, float, float) override { return false; }

    static std::unique_ptr<Mesh> cube(LWObjectFile* owner, const std::string& name, int32_t layer)
    {
        std::vector<Vector3> points;
        // The bits of i choose the signs of x, y and z: corner 5, binary 101, is (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            points.push_back({i & 4 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 1 ? 0.5f : -0.5f});
        // Two faces per axis, in the order x, y, z, the negative side first except that z also
        // starts with its negative one. The corners run so that the cross product of successive
        // edges points outwards: 0, 1, 3 gives -x.
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        std::vector<MeshPolygon> polygons;
        for (const auto& quad : quads)
        {
            MeshPolygon polygon;
            polygon.indices.assign(std::begin(quad), std::end(quad));
            polygons.push_back(std::move(polygon));
        }
        auto mesh = std::make_unique<PolyMesh>(nullptr, owner, std::move(polygons), std::move(points));
        mesh->name = name;
        mesh->layerNumber = layer;
        return mesh;
    }

    std::vector<std::pair<std::string, int32_t>> requests;

private:
    ContentLoader* m_previous;
};
