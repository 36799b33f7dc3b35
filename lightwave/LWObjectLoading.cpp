#include "lightwave/LWObjectLoading.h"

#include "foundation/File.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <algorithm>
#include <utility>
#include <vector>

LWObjectFile* openLWObjectFile(Scene& scene, File* source, const std::string& fileName)
{
    Meta* meta = scene.meta;
    if (!meta)
    {
        // The meta keeps the object file and its surfaces: without one
        // there is nowhere to put them.
        reportError(REPORT_LOAD,
                    String::format("%s cannot be loaded into a scene without a meta!\n", fileName.c_str()));
        return nullptr;
    }
    if (LWObjectFile* cached = meta->findObjectFile(fileName))
        return cached;
    // A file that could not be read has been reported once; every further
    // use gives nothing without reading or reporting it again.
    if (meta->objectFileFailed(fileName))
        return nullptr;
    if (!source)
    {
        reportError(REPORT_LOAD, String::format("%s could not be opened!\n", fileName.c_str()));
        return nullptr;
    }
    // Damage reported before is read again without a further report.
    const bool damageReported = meta->objectFileDamaged(fileName);
    std::unique_ptr<LWO2Object> object = LWO2Reader::readFile(*source, fileName.c_str(), !damageReported);
    if (!object)
    {
        meta->failedObjectFiles.push_back(fileName);
        return nullptr;
    }
    if (object->damaged && !damageReported)
        meta->damagedObjectFiles.push_back(fileName);
    LWO2Binder binder(*meta, *source);
    meta->objectFiles.push_back(binder.bind(*object, fileName));
    return meta->objectFiles.back().get();
}

Mesh* loadLWObjectLayer(Scene& scene, File* source, const std::string& fileName, int32_t layer)
{
    LWObjectFile* file = openLWObjectFile(scene, source, fileName);
    // A file that could not be read has made its report.
    if (!file)
        return nullptr;
    if (layer >= 0 && size_t(layer) < file->layers.size() && file->layers[size_t(layer)])
        return file->layers[size_t(layer)].get();
    // Every object asking for the same missing layer would say the same.
    if (scene.meta->objectLayerMissing(fileName, layer))
        return nullptr;
    scene.meta->missingLayers.emplace_back(fileName, layer);
    reportError(REPORT_LOAD,
                String::format("%d is not a valid layer number for %s!\n", int(layer), fileName.c_str()));
    return nullptr;
}

Mesh* loadLWObjectLayerByName(Scene& scene, File* source, const std::string& fileName, const std::string& layerName)
{
    // A file that failed before has had its reports.
    const bool failedBefore = scene.meta && scene.meta->objectFileFailed(fileName);
    LWObjectFile* file = openLWObjectFile(scene, source, fileName);
    if (!file)
    {
        if (failedBefore)
            return nullptr;
        reportError(REPORT_LOAD,
                    String::format("%s is not a valid lwo file or file does not exist!\n", fileName.c_str()));
        return nullptr;
    }
    for (const auto& mesh : file->layers)
        if (mesh && mesh->name == layerName)
            return mesh.get();
    reportError(REPORT_LOAD, String::format("%s is not a valid layer name for %s!\n", layerName.c_str(),
                                            fileName.c_str()));
    return nullptr;
}
