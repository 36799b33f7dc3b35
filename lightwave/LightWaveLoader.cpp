#include "lightwave/LightWaveLoader.h"

#include "lightwave/LWObjectLoading.h"
#include "lightwave/LWSceneLoading.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

template <class Load>
auto LightWaveLoader::unlessFailed(Scene& scene, const std::string& fileName, Load load) -> decltype(load())
{
    if (m_failedObjectFiles.count(fileName))
        return nullptr;
    auto loaded = load();
    if (scene.meta && scene.meta->objectFileFailed(fileName))
        m_failedObjectFiles.insert(fileName);
    return loaded;
}

LWObjectFile* LightWaveLoader::openObjectFile(Scene& scene, File* source, const std::string& fileName)
{
    return unlessFailed(scene, fileName, [&] { return openLWObjectFile(scene, source, fileName); });
}

Mesh* LightWaveLoader::loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName,
                                               int32_t layer)
{
    return unlessFailed(scene, fileName, [&] { return loadLWObjectLayer(scene, source, fileName, layer); });
}

Mesh* LightWaveLoader::loadObjectLayerByName(Scene& scene, File* source, const std::string& fileName,
                                             const std::string& layerName)
{
    return unlessFailed(scene, fileName, [&] { return loadLWObjectLayerByName(scene, source, fileName, layerName); });
}

bool LightWaveLoader::loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                                float progressStart, float progressSpan)
{
    return loadLWScene(fileName, scene, source, progress, progressStart, progressSpan);
}
