/*
 * Runs one scene load through a temporary LwsSceneReader, which holds the scene, source and
 * progress range.
 */
#include "lightwave/LWSceneLoading.h"

#include "lightwave/LwsSceneReader.h"

bool loadLWScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                 float progressStart, float progressSpan)
{
    LwsSceneReader reader(scene, source, progress, progressStart, progressSpan);
    return reader.readFile(fileName);
}
