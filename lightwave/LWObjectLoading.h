#pragma once

#include <cstdint>
#include <string>

class File;
class LWObjectFile;
class Mesh;
class Scene;

// Object files for scenes: read once per meta and kept in its cache.
LWObjectFile* openLWObjectFile(Scene& scene, File* source, const std::string& fileName);
Mesh* loadLWObjectLayer(Scene& scene, File* source, const std::string& fileName, int32_t layer);
