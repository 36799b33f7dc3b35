#pragma once

#include "scene/ContentLoader.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class Meta;

// The content loader the program installs: object files through the LWO2
// reader and its binding, scene files through the scene reader.
//
// It lives as long as the run, so it also remembers what it reported of
// object files in any meta: files that could not be read, which later metas
// of the run neither read nor report again, and the damage and the missing
// layers of files read in spite of damage, which later metas read again
// without reporting them.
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
    // Runs `load` unless the file failed before in this run, with the meta
    // told what the run has reported of the file, and notes what it reported
    // now; gives what `load` gave, or null.
    template <class Load>
    auto unlessFailed(Scene& scene, const std::string& fileName, Load load) -> decltype(load());
    void tell(Meta& meta, const std::string& fileName) const;
    void learn(const Meta& meta, const std::string& fileName);

    // By the files' keys (archiveEntryKey): a file used under several names
    // is one file.
    std::set<std::string> m_failedObjectFiles;
    std::set<std::string> m_damagedObjectFiles;
    std::set<std::pair<std::string, int32_t>> m_missingLayers;
};
