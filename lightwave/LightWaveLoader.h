#pragma once

#include "scene/ContentLoader.h"

// The content loader the program installs: object files through the LWO2
// reader and its binding, scene files through the scene reader.
class LightWaveLoader : public ContentLoader
{
public:
    LWObjectFile* openObjectFile(Scene& scene, File* source, const std::string& fileName) override;
    Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName, int32_t layer) override;
    Mesh* loadObjectLayerByName(Scene& scene, File* source, const std::string& fileName,
                                const std::string& layerName) override;
    bool loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                   float progressStart, float progressSpan) override;
};
