#include "lightwave/LightWaveLoader.h"

#include "lightwave/LWObjectLoading.h"
#include "lightwave/LWSceneLoading.h"

LWObjectFile* LightWaveLoader::openObjectFile(Scene& scene, File* source, const std::string& fileName)
{
    return openLWObjectFile(scene, source, fileName);
}

Mesh* LightWaveLoader::loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName,
                                               int32_t layer)
{
    return loadLWObjectLayer(scene, source, fileName, layer);
}

Mesh* LightWaveLoader::loadObjectLayerByName(Scene& scene, File* source, const std::string& fileName,
                                             const std::string& layerName)
{
    return loadLWObjectLayerByName(scene, source, fileName, layerName);
}

bool LightWaveLoader::loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                                float progressStart, float progressSpan)
{
    return loadLWScene(fileName, scene, source, progress, progressStart, progressSpan);
}
