#pragma once

#include <string>

class File;
class LoadingProgress;
class Scene;

// Reads a LightWave scene file into an empty scene; true when it was read.
bool loadLWScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                 float progressStart, float progressSpan);
