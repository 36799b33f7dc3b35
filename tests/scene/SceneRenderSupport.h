#pragma once

#include "SceneTestSupport.h"
#include "foundation/LoadingProgress.h"
#include "render/meshes/Mesh.h"
#include "scene/ContentLoader.h"
#include "scene/Scene.h"

#include <set>
#include <string>
#include <vector>

// A mesh that draws nothing and writes its name into a log each time it is
// drawn: the scene's culling and order show in the log.
class CountingMesh : public Mesh
{
public:
    CountingMesh(Engine* engine, std::vector<std::string>* log, const std::string& meshName, const Vector3& lo,
                 const Vector3& hi)
        : Mesh(engine, nullptr), m_log(log)
    {
        name = meshName;
        const Vector3 points[2] = {lo, hi};
        computeBoundingSphere(points, 2);
    }
    bool build(int32_t /*flag*/) override
    {
        built = 1;
        return true;
    }
    void prepareVertices() override {}
    void render(double /*t*/, MeshOwner* /*object*/, Node* /*view*/, float /*distance*/) override
    {
        if (m_log)
            m_log->push_back(name);
    }
    Vector3* getVertices(double /*t*/) override { return nullptr; }

private:
    std::vector<std::string>* m_log;
};

// A content loader that "reads" a scene file by naming the scene after it
// and adding the objects asked for; the files in `failing` fail.
class FakeContentLoader : public ContentLoader
{
public:
    FakeContentLoader() { m_previous = installContentLoader(this); }
    ~FakeContentLoader() override { installContentLoader(m_previous); }
    FakeContentLoader(const FakeContentLoader&) = delete;
    FakeContentLoader& operator=(const FakeContentLoader&) = delete;

    LWObjectFile* openObjectFile(Scene& /*scene*/, File* /*source*/, const std::string& /*fileName*/) override
    {
        return nullptr;
    }
    Mesh* loadObjectLayerByNumber(Scene& /*scene*/, File* /*source*/, const std::string& /*fileName*/,
                                  int32_t /*layer*/) override
    {
        return nullptr;
    }
    bool loadScene(const std::string& fileName, Scene& scene, File* /*source*/, LoadingProgress* /*progress*/,
                   float progressStart, float progressSpan) override
    {
        loaded.push_back(fileName);
        spans.push_back({progressStart, progressSpan});
        if (failing.count(fileName))
            return false;
        scene.setName(fileName);
        return true;
    }

    std::set<std::string> failing;
    std::vector<std::string> loaded;
    std::vector<std::pair<float, float>> spans;

private:
    ContentLoader* m_previous = nullptr;
};

// Progress values in the order they were shown.
class RecordedProgress : public LoadingProgress
{
public:
    void update(float progress) override { values.push_back(progress); }
    std::vector<float> values;
};
