/*
 * Wraps each object-file load in an exchange between the loader's run-wide sets and the scene's
 * meta. The three object entry points pass their load as a lambda to unlessFailed, which calls
 * tell before it and learn after it, so the load finds earlier reports in the meta and new ones
 * outlast that meta. Scene files go straight to loadLWScene without this exchange.
 */
#include "lightwave/LightWaveLoader.h"

#include "foundation/ArchiveFile.h"
#include "lightwave/LWObjectLoading.h"
#include "lightwave/LWSceneLoading.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <cstdint>

template <class Load>
auto LightWaveLoader::unlessFailed(Scene& scene, const std::string& fileName, Load load) -> decltype(load())
{
    // The test uses the key, so a failure under one name also stops loads under other names with
    // that key.
    if (m_failedObjectFiles.count(archiveEntryKey(fileName.c_str())))
        return nullptr;
    // With no meta there is nothing to exchange; the load still runs and reports the missing meta
    // itself.
    if (!scene.meta)
        return load();
    tell(*scene.meta, fileName);
    auto loaded = load();
    learn(*scene.meta, fileName);
    return loaded;
}

void LightWaveLoader::tell(Meta& meta, const std::string& fileName) const
{
    const std::string key = archiveEntryKey(fileName.c_str());
    if (m_damagedObjectFiles.count(key) && !meta.objectFileDamaged(fileName))
        meta.damagedObjectFiles.push_back(fileName);
    // INT32_MIN sorts before every other layer number, so the walk starts at the key's first pair:
    // with (a, 2), (a, 5), (b, 0) and key a it visits 2 and 5.
    for (auto layer = m_missingLayers.lower_bound({key, INT32_MIN});
         layer != m_missingLayers.end() && layer->first == key; ++layer)
        if (!meta.objectLayerMissing(fileName, layer->second))
            meta.missingLayers.emplace_back(fileName, layer->second);
}

void LightWaveLoader::learn(const Meta& meta, const std::string& fileName)
{
    const std::string key = archiveEntryKey(fileName.c_str());
    if (meta.objectFileFailed(fileName))
        m_failedObjectFiles.insert(key);
    if (meta.objectFileDamaged(fileName))
        m_damagedObjectFiles.insert(key);
    for (const auto& layer : meta.missingLayers)
        if (archiveEntryKey(layer.first.c_str()) == key)
            m_missingLayers.emplace(key, layer.second);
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
