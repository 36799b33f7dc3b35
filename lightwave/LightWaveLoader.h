#pragma once

#include "scene/ContentLoader.h"

#include <set>
#include <string>

// The content loader the program installs: object files through the LWO2
// reader and its binding, scene files through the scene reader.
//
// It lives as long as the run, so it also remembers which object files
// could not be read in any meta: later metas of the run neither read nor
// report them again.
class LightWaveLoader : public ContentLoader
{
public:
    LWObjectFile* openObjectFile(Scene& scene, File* source, const std::string& fileName) override;
    Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName, int32_t layer) override;
    Mesh* loadObjectLayerByName(Scene& scene, File* source, const std::string& fileName,
                                const std::string& layerName) override;
    bool loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                   float progressStart, float progressSpan) override;

private:
    // Runs `load` unless the file failed before in this run, and notes
    // whether it failed now; gives what `load` gave, or null.
    template <class Load>
    auto unlessFailed(Scene& scene, const std::string& fileName, Load load) -> decltype(load());

    std::set<std::string> m_failedObjectFiles;
};
