#pragma once

#include <cstdint>
#include <string>

class File;
class LWObjectFile;
class LoadingProgress;
class Mesh;
class Scene;

// How scenes and metas load LightWave content: object files into the
// meta's cache, and scene files into scenes. lightwave/ implements it and
// installs it where the program is put together; tests install fakes.
// Every operation reports its own failures.
class ContentLoader
{
public:
    virtual ~ContentLoader() = default;

    // The object file of that name from the cache of the scene's meta, or,
    // on first use, the file read through `source`, parsed and appended to
    // that cache. Null when it cannot be read.
    virtual LWObjectFile* openObjectFile(Scene& scene, File* source, const std::string& fileName) = 0;
    // The mesh of a zero-based layer of the object file (opened as above);
    // null when the file cannot be read or has no such layer.
    virtual Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName,
                                          int32_t layer) = 0;
    // The mesh of the first layer of the object file (opened as above)
    // whose full mesh name ("<file>:<number>" and, when the layer has a
    // name, a space and the name) is `layerName`; null when the file cannot
    // be read or has no such layer. A loader that finds layers only by
    // number finds none.
    virtual Mesh* loadObjectLayerByName(Scene& /*scene*/, File* /*source*/, const std::string& /*fileName*/,
                                        const std::string& /*layerName*/)
    {
        return nullptr;
    }
    // Reads a LightWave scene file into an empty scene of a meta, moving
    // `progress` on from `progressStart` by at most `progressSpan`; true when
    // the scene was read.
    virtual bool loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                           float progressStart, float progressSpan) = 0;
};

// The loader scenes and metas use; null until one is installed. Not owned.
ContentLoader* contentLoader();
// Installs a loader (null removes it) and returns the one it replaces.
ContentLoader* installContentLoader(ContentLoader* loader);
